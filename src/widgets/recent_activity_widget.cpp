/*
 * Builds the whole card in one pass of the constructor. The history is read into items_ right
 * after the title is placed, and items_ alone then decides between the placeholder text and the
 * scrolling list, with its button when the list is full. add_activity_item makes one row from one
 * item, using the rules for icon, colour and relative time. Errors from reading the history or
 * from the navigation callback are caught and logged here, so the dashboard does not have to
 * handle them.
 */
#include "widgets/recent_activity_widget.h"

#include "app/log.h"
#include "app/palette.h"
#include "app/ui_helpers.h"
#include "common/errors.h"
#include "core/style.h"
#include "widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qf::widgets {
namespace {

constexpr std::string_view kUnit = "widgets.recent_activity";

}  // namespace

RecentActivityWidget::RecentActivityWidget(QWidget* parent, const std::vector<core::HistoryEntry>* history,
                                           std::function<void()> view_all_history)
    : QFrame(parent), view_all_history_(std::move(view_all_history))
{
    setObjectName("recent_activity");
    // Tied to the object name so that the background stays on this frame and is not inherited by
    // the labels, which are QFrames too.
    setStyleSheet(QStringLiteral("QFrame#recent_activity { background-color: %1; border-radius: 14px; }")
                      .arg(qs(core::GLASS_COLOR)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title =
        app::styled_label(this, QString::fromUtf8("⏱ ") + app::trq("dashboard.recent_activity", "Recent Activity"), 16,
                          true, app::palette::TEXT_MAIN);
    title->setObjectName("recent_activity_title");
    title->setWordWrap(true);
    title->setContentsMargins(15, 15, 15, 10);
    column->addWidget(title);

    // A null history skips the reading and ends in the same placeholder as an empty list.
    if (history != nullptr) {
        try {
            // Throws when a record is not a map, so a single malformed record leaves the card
            // without items.
            items_ = get_recent_history(*history, 5);
            app::log_debug(kUnit, "[RecentActivity] Found " + std::to_string(history->size()) + " records");
        } catch (...) {
            app::log_debug(kUnit, "[RecentActivity] Error getting history: " + current_error_text());
            print_current_trace();
            // Needed when the error comes after the assignment, for instance while the log message
            // is built: the card then shows the placeholder and not a half-reported list.
            items_.clear();
        }
    }

    if (items_.empty()) {
        auto* none = app::styled_label(this, "No recent activity", 12, false, app::palette::GRAY_500);
        none->setObjectName("recent_activity_empty");
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        // Nothing below runs for an empty card, so view_all_ keeps its nullptr.
        return;
    }

    QVBoxLayout* rows = nullptr;
    // The list is 300 px high, and higher when its five cards need more, so
    // they show whole (it never runs under the button below it).
    auto* area = make_fitting_scroll_area(this, &rows, LIST_HEIGHT);
    area->setObjectName("recent_activity_list");
    // The outer column has no margins, so this layout exists to inset the list by 15 px at the
    // sides.
    auto* holder = new QHBoxLayout;
    holder->setContentsMargins(15, 0, 15, 10);
    holder->addWidget(area);
    column->addLayout(holder);
    // Read once, so the ages in all rows are measured from the same moment.
    const core::DateTime now = core::now_local();
    for (const ActivityItem& item : items_) {
        add_activity_item(area->widget(), rows, item, now);
    }
    rows->addStretch(1);

    // Repeats the limit passed to get_recent_history, and the two must change together: with a
    // lower limit the button would never appear. Five items may also be the entire history.
    if (items_.size() == 5) {
        view_all_ = make_button(this, app::trq("dashboard.view_all_history", "View All History ->"),
                                app::palette::ACCENT_PRIMARY, app::palette::BUTTON_PRIMARY_HOVER, 10, 32);
        view_all_->setObjectName("recent_activity_view_all");
        // Passing `this` as the context makes Qt drop the connection with the card, so the lambda
        // cannot run on a destroyed one.
        connect(view_all_, &QPushButton::clicked, this, [this] { _view_all_history(); });
        auto* below = new QHBoxLayout;
        below->setContentsMargins(15, 0, 15, 15);
        below->addWidget(view_all_);
        column->addLayout(below);
    }
    column->addStretch(1);
}

// The 5 px before and after each card add up to 10 px between neighbours.
void RecentActivityWidget::add_activity_item(QWidget* parent, QVBoxLayout* column, const ActivityItem& item,
                                             const core::DateTime& now)
{
    auto* card = make_card(parent, "activity_item", app::palette::BG_SECONDARY, 10);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* icon = app::styled_label(card, qs(activity_icon(item.action)), 14);
    icon->setObjectName("activity_icon");
    auto* text = app::styled_label(card, qs(item.text), 12, true, qs(activity_color(item.action)));
    text->setObjectName("activity_text");
    text->setWordWrap(true);
    top->addWidget(icon);
    top->addWidget(text, 1);
    inner->addLayout(top);
    auto* when =
        app::styled_label(card, qs(format_relative_time(item.time, now)), 10, false, app::palette::TEXT_TERTIARY);
    when->setObjectName("activity_time");
    when->setWordWrap(true);
    inner->addWidget(when);
    column->addSpacing(5);
    column->addWidget(card);
    column->addSpacing(5);
    app::log_debug(kUnit, "[RecentActivity] " + item.action + ": " + item.text);
}

void RecentActivityWidget::_view_all_history()
{
    // Qt does not support exceptions that leave a slot, so they stop here. An empty callback makes
    // the click do nothing.
    try {
        if (view_all_history_) view_all_history_();
    } catch (...) {
        app::log_debug(kUnit, "[RecentActivity] Error navigating to history: " + current_error_text());
    }
}

}  // namespace qf::widgets
