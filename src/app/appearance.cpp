/*
 * Switches the whole application between a dark look, a light look and the platform's own by
 * setting the style and palette of the QApplication. The look found at the first call is kept
 * before anything is changed, because later switches overwrite it and "system" can only be rebuilt
 * from that copy. The kept look and the last mode applied live in function-local statics, so
 * asking for the current mode again changes nothing.
 */
#include "app/appearance.h"

#include "app/palette.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <optional>

namespace qf::app {

namespace {

struct PlatformLook {
    QString style_name;
    QPalette palette;
};

// Empty until apply_appearance() first finds a QApplication, then filled once and not replaced.
std::optional<PlatformLook>& platform_look()
{
    static std::optional<PlatformLook> look;
    return look;
}

// Starts empty, which equals none of the three modes, so the first request is never taken for a
// repeat.
std::string& applied()
{
    static std::string mode;
    return mode;
}

QPalette dark_palette()
{
    QPalette p;
    const QColor bg(app::palette::DARK_BG), panel(app::palette::GLASS_COLOR), text(app::palette::TEXT_MAIN),
        muted(app::palette::TEXT_MUTED), button(app::palette::LINE), accent(app::palette::NEON_BLUE);
    p.setColor(QPalette::Window, panel);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, bg);
    p.setColor(QPalette::AlternateBase, panel);
    p.setColor(QPalette::ToolTipBase, QColor(app::palette::NIGHT_PANEL));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(app::palette::WHITE));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, bg);
    p.setColor(QPalette::Link, accent);
    // The calls above name no colour group and so set every group; the Disabled colours must come
    // after them or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, muted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    return p;
}

// Sets the same roles as dark_palette(), but gives tooltips a text colour of their own.
QPalette light_palette()
{
    QPalette p;
    const QColor bg(app::palette::WHITE), panel(app::palette::GRAY_100), text(app::palette::GRAY_900),
        muted(app::palette::GRAY_500), button(app::palette::TEXT_MAIN), accent(app::palette::BUTTON_PRIMARY_HOVER);
    p.setColor(QPalette::Window, panel);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, bg);
    p.setColor(QPalette::AlternateBase, panel);
    p.setColor(QPalette::ToolTipBase, QColor(app::palette::TOOLTIP_FILL_LIGHT));
    p.setColor(QPalette::ToolTipText, QColor(app::palette::TOOLTIP_TEXT_LIGHT));
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(app::palette::WHITE));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, QColor(app::palette::WHITE));
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Disabled, QPalette::Text, muted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    return p;
}

}  // namespace

std::string apply_appearance(const std::string& requested)
{
    // The comparison is exact, so "Light" with a capital gives "dark".
    const std::string mode = requested == "light" || requested == "system" ? requested : "dark";
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Nothing is recorded without an application, so a later call with the same mode still does
    // the work.
    if (!app) return mode;
    if (!platform_look()) platform_look() = PlatformLook{app->style()->name(), app->palette()};
    if (mode == applied()) return mode;
    if (mode == "system") {
        // The application takes ownership of the style. A null from the factory leaves the current
        // style in place, and only the palette changes.
        if (QStyle* s = QStyleFactory::create(platform_look()->style_name)) app->setStyle(s);
        app->setPalette(platform_look()->palette);
    } else {
        // Going from dark to light finds Fusion already set, so only the palette is replaced.
        if (app->style()->name().compare("fusion", Qt::CaseInsensitive) != 0) {
            if (QStyle* s = QStyleFactory::create("Fusion")) app->setStyle(s);
        }
        app->setPalette(mode == "light" ? light_palette() : dark_palette());
    }
    applied() = mode;
    return mode;
}

std::string current_appearance()
{
    return applied();
}

}  // namespace qf::app
