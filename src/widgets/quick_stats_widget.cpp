/*
 * Lays out a finished set of figures as a column of Qt labels. The view is computed in the
 * constructor's initializer list, before a child widget exists, and the constructor body takes its
 * figures from view_ alone. Each group of figures goes into its own card inside a scroll area:
 * add_section opens the card and hands back its inner layout, which add_line fills from top to
 * bottom. The totals are shown on every build, while the other four sections appear just when the
 * view holds something for them.
 */
#include "widgets/quick_stats_widget.h"

#include "app/palette.h"
#include "app/ui_helpers.h"
#include "core/style.h"
#include "widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qf::widgets {
namespace {

// Returns the layout inside the new card, not the card itself; code that needs the card reaches it
// through parentWidget(). The 8 px gap is added after the section, so a section that is left out
// leaves no gap behind.
QVBoxLayout* add_section(QWidget* parent, QVBoxLayout* column, const char* name, const QString& background,
                         const QString& border = {})
{
    auto* section = make_card(parent, name, background, 10, border);
    auto* inner = new QVBoxLayout(section);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->setSpacing(3);
    column->addWidget(section);
    column->addSpacing(8);
    return inner;
}

// The label's parent comes from the column, so the column must already be installed on a widget,
// as the layouts from add_section are. A layout not yet attached has no parent widget to give.
QLabel* add_line(QVBoxLayout* column, const QString& text, int size, bool bold, const QString& colour,
                 const char* name)
{
    auto* label = app::styled_label(column->parentWidget(), text, size, bold, colour);
    label->setObjectName(name);
    label->setWordWrap(true);
    column->addWidget(label);
    return label;
}

}  // namespace

// When quick_stats_view throws here, C++ destroys the QFrame base that is already built, and that
// takes the frame back out of its parent.
QuickStatsWidget::QuickStatsWidget(QWidget* parent, const analysis::PasswordAnalytics& analytics,
                                   PasswordScores* scores)
    : QFrame(parent), view_(quick_stats_view(analytics, core::now_local(), scores))
{
    setObjectName("quick_stats");
    // The selector must match the object name set just above. A bare QFrame rule would also paint
    // the labels inside, since QLabel derives from QFrame.
    setStyleSheet(QStringLiteral("QFrame#quick_stats { background-color: %1; border-radius: 14px; }")
                      .arg(qs(core::GLASS_COLOR)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* title = app::styled_label(this, " " + app::trq("dashboard.quick_stats", "Quick Stats"), 16, true,
                                    app::palette::TEXT_MAIN);
    title->setObjectName("quick_stats_title");
    title->setWordWrap(true);
    column->addWidget(title);

    // Filled in by the call below, so nothing can be added to it earlier.
    QVBoxLayout* body = nullptr;
    auto* area = make_fitting_scroll_area(this, &body);
    column->addWidget(area, 1);
    QWidget* content = area->widget();

    QVBoxLayout* totals = add_section(content, body, "totals_section", app::palette::BG_SECONDARY);
    add_line(totals, QString::fromUtf8("📊 %1 Total Entries").arg(view_.total), 14, true, app::palette::TEXT_MAIN,
             "stats_total");
    add_line(totals, qs(view_.trend_text), 11, false, qs(view_.trend_colour), "stats_trend");

    // Tests the optional, not the number of rows: an empty list that is present still shows the
    // heading.
    if (view_.security) {
        QVBoxLayout* security =
            add_section(content, body, "security_section", app::palette::GLASS_COLOR, app::palette::BG_SECONDARY);
        add_line(security, "Security Overview", 12, true, app::palette::SKY_400, "security_heading");
        for (const SecurityRow& row : *view_.security) {
            auto* line = new QHBoxLayout;
            // The parent is given explicitly because `line` belongs to no widget until addLayout
            // attaches it at the end of the loop.
            auto* tag = app::styled_label(security->parentWidget(), qs(row.tag), 10, true, qs(row.colour));
            tag->setObjectName("security_tag");
            tag->setMinimumWidth(40);  // at least 40 px; "Warning" needs more
            auto* text = app::styled_label(security->parentWidget(), qs(row.text), 11, false, qs(row.colour));
            text->setObjectName("security_text");
            text->setWordWrap(true);
            line->addWidget(tag);
            line->addWidget(text, 1);
            security->addLayout(line);
            security->addSpacing(6);
        }
    }
    if (!view_.top_categories.empty()) {
        QVBoxLayout* categories = add_section(content, body, "categories_section", app::palette::BG_SECONDARY);
        add_line(categories, QString::fromUtf8("📂 Top Categories"), 12, true, app::palette::TEXT_MAIN,
                 "categories_heading");
        for (const auto& [name, count] : view_.top_categories) {
            add_line(categories, QString::fromUtf8("  • %1: %2").arg(qs(name)).arg(count), 11, false,
                     app::palette::TEXT_TERTIARY, "category_line");
        }
    }
    if (!view_.most_accessed.empty()) {
        QVBoxLayout* accessed = add_section(content, body, "accessed_section", app::palette::BG_SECONDARY);
        add_line(accessed, QString::fromUtf8("🔑 Most Accessed"), 12, true, app::palette::TEXT_MAIN, "accessed_heading");
        for (const std::string& line : view_.most_accessed)
            add_line(accessed, qs(line), 11, false, app::palette::TEXT_TERTIARY, "accessed_line");
    }
    if (view_.best_password) {
        QVBoxLayout* best = add_section(content, body, "best_section", app::palette::BG_SECONDARY);
        add_line(best, " Best Password Strength", 12, true, app::palette::TEXT_MAIN, "best_heading");
        add_line(best, qs(*view_.best_password), 11, false, app::palette::ACCENT_SUCCESS, "best_line");
    }
    // Takes up the spare height, so the sections stay packed at the top instead of spreading out.
    body->addStretch(1);
}

}  // namespace qf::widgets
