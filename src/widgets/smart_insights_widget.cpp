/*
 * Shows one suggestion card above a two-column grid of count tiles, both computed from an
 * analytics object that is read during the call and not stored. Everything visible hangs under the
 * single child content_, so refresh() can replace the whole display by deleting that child and
 * calling build() again. The constructor installs the outer layout first, because build() adds
 * content_ to it through layout().
 */
#include "widgets/smart_insights_widget.h"

#include "app/palette.h"
#include "app/ui_helpers.h"
#include "core/pytext.h"
#include "core/style.h"
#include "widgets/widget_kit.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qf::widgets {

SmartInsightsWidget::SmartInsightsWidget(QWidget* parent, const analysis::PasswordAnalytics& analytics)
    : QFrame(parent)
{
    setObjectName("smart_insights");
    setStyleSheet(QStringLiteral("QFrame#smart_insights { background-color: %1; border-radius: 14px; }")
                      .arg(qs(core::GLASS_COLOR)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    build(analytics);
}

void SmartInsightsWidget::refresh(const analysis::PasswordAnalytics& analytics)
{
    // Deleting the widget also deletes its child labels and takes it out of the outer layout. The
    // pointer is cleared because build() queries the analytics before it assigns a new one; if a
    // query threw, the next refresh would otherwise delete the same widget twice.
    delete content_;
    content_ = nullptr;
    build(analytics);
}

void SmartInsightsWidget::build(const analysis::PasswordAnalytics& analytics)
{
    // Both results are fetched before any widget is created, so an exception here leaves no
    // half-built content.
    const analysis::Suggestion suggestion = analytics.get_top_suggestion();
    const analysis::SummaryStats summary = analytics.get_summary_stats();
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* title = app::styled_label(content_, "[FIRE] " + app::trq("dashboard.smart_insights", "Smart Insights"), 16,
                                    true, app::palette::TEXT_MAIN);
    title->setObjectName("insights_title");
    title->setWordWrap(true);
    column->addWidget(title);

    auto* card = make_card(content_, "suggestion_card", app::palette::BG_SECONDARY, 10);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(12, 10, 12, 10);
    auto* priority = app::styled_label(card, QString::fromUtf8("⚡ ") + qs(core::py_upper(suggestion.priority)), 10,
                                       true, qs(priority_colour(suggestion.priority)));
    priority->setObjectName("suggestion_priority");
    auto* message = app::styled_label(card, qs(suggestion.message), 13, false, app::palette::TEXT_MAIN);
    message->setObjectName("suggestion_message");
    message->setWordWrap(true);
    message->setMaximumWidth(350);
    inner->addWidget(priority);
    inner->addWidget(message);
    column->addWidget(card);

    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    int index = 0;
    for (const InsightTile& tile : insight_tiles(summary)) {
        auto* box = make_card(content_, "insight_tile", app::palette::BG_SECONDARY, 8);
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(10, 8, 10, 8);
        auto* icon = app::styled_label(box, qs(tile.icon), 18);
        icon->setObjectName("tile_icon");
        auto* text = app::styled_label(box, qs(tile.text), 11, false, app::palette::TEXT_TERTIARY);
        text->setObjectName("tile_text");
        text->setWordWrap(true);
        lines->addWidget(icon);
        lines->addWidget(text);
        // Tiles fill the grid row by row: index 2 goes to row 1, column 0, and index 3 to row 1,
        // column 1.
        grid->addWidget(box, index / 2, index % 2);
        ++index;
    }
    column->addLayout(grid);
    column->addStretch(1);
}

}  // namespace qf::widgets
