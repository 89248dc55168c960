// The dashboard's recent-activity card: the five newest records of the
// activity history, each with its icon, coloured text and relative time,
// and "View All History ->" when five are shown.
//
// The card reads the history it is given once, at construction (the list is
// never reordered) and does not update by itself; the dashboard builds a new
// one at each recomputation. Reading failures leave "No recent activity".
#pragma once

#include "core/history.h"
#include "widgets/recent_activity_rules.h"

#include <QFrame>

#include <functional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace qf::widgets {

class RecentActivityWidget : public QFrame {
    Q_OBJECT
public:
    // `history`: the activity history, oldest first; nullptr when there is
    // none to read. `view_all_history` opens the history page (the shell
    // decides whether the privacy setting sends the user to the dashboard).
    RecentActivityWidget(QWidget* parent, const std::vector<core::HistoryEntry>* history,
                         std::function<void()> view_all_history);

    // Height of the list of cards (it grows when its cards need more).
    static constexpr int LIST_HEIGHT = 300;

    const std::vector<ActivityItem>& items() const { return items_; }
    // nullptr unless five items are shown.
    QPushButton* view_all_button() const { return view_all_; }

    void _view_all_history();

private:
    void add_activity_item(QWidget* parent, QVBoxLayout* column, const ActivityItem& item,
                           const core::DateTime& now);

    std::function<void()> view_all_history_;
    std::vector<ActivityItem> items_;
    QPushButton* view_all_ = nullptr;
};

}  // namespace qf::widgets
