#include "app/appearance.h"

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

std::optional<PlatformLook>& platform_look()
{
    static std::optional<PlatformLook> look;
    return look;
}

std::string& applied()
{
    static std::string mode;
    return mode;
}

QPalette dark_palette()
{
    QPalette p;
    const QColor bg("#020617"), panel("#0f172a"), text("#e5e7eb"), muted("#9ca3af"), button("#1f2937"),
        accent("#22d3ee");
    p.setColor(QPalette::Window, panel);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, bg);
    p.setColor(QPalette::AlternateBase, panel);
    p.setColor(QPalette::ToolTipBase, QColor("#0b1220"));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, bg);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Disabled, QPalette::Text, muted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    return p;
}

QPalette light_palette()
{
    QPalette p;
    const QColor bg("#ffffff"), panel("#f3f4f6"), text("#111827"), muted("#6b7280"), button("#e5e7eb"),
        accent("#2563eb");
    p.setColor(QPalette::Window, panel);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, bg);
    p.setColor(QPalette::AlternateBase, panel);
    p.setColor(QPalette::ToolTipBase, QColor("#2b2b2b"));
    p.setColor(QPalette::ToolTipText, QColor("#f0f0f0"));
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Disabled, QPalette::Text, muted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    return p;
}

}  // namespace

std::string apply_appearance(const std::string& requested)
{
    const std::string mode = requested == "light" || requested == "system" ? requested : "dark";
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return mode;
    if (!platform_look()) platform_look() = PlatformLook{app->style()->name(), app->palette()};
    if (mode == applied()) return mode;
    if (mode == "system") {
        if (QStyle* s = QStyleFactory::create(platform_look()->style_name)) app->setStyle(s);
        app->setPalette(platform_look()->palette);
    } else {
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
