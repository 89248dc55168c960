// The history page (key "his"): the open vault's activity timeline, newest
// first in day groups, filtered by type and by a search text, counted in
// three cards, exported to CSV and emptied on request.
//
// The page reads the timeline of the vault session's document; it never
// reads the activity history file. While the vault is locked the session
// holds an empty document, so the page then shows only the events added
// since the lock. The rules live in analysis/history_timeline.h; the page
// reads its widgets, calls them and draws.
//
// refresh() reloads the events and redraws everything; the main window calls
// it at each show and after each activity record, and the page refreshes
// itself when the vault opens, locks or changes while it is on screen.
#pragma once

#include "analysis/history_timeline.h"
#include "app/page.h"
#include "app/page_services.h"

#include <QPointer>
#include <QString>

#include <map>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace qf::pages {

class HistoryListModel;
}  // namespace qf::pages
namespace qf::vault {
class VaultSession;
}
namespace qf::pages {

class PageHistory : public app::Page, public app::HistoryPageServices {
    Q_OBJECT
public:
    PageHistory(QWidget* content_area, app::PageHost* host);

    void refresh() override;
    // Makes `type` the filter ("all", "vault", "generator", "system"), shows
    // its button as active and refreshes.
    void set_filter(const std::string& type);
    // Refresh with the current search text (each edit of the search field).
    void apply_filter();
    // Writes every event of the last refresh to a chosen CSV file.
    void export_csv();
    // Empties the vault timeline after a confirmation and saves the vault.
    void clear_history();
    // The privacy step: empties the search text and its field (the list is
    // filtered again at the next refresh).
    void clear_search() override;

    // State of the last refresh.
    const std::vector<analysis::HistoryEvent>& events() const { return events_; }
    const std::vector<analysis::HistoryEvent>& shown_events() const { return shown_; }
    const std::string& current_filter() const { return filter_; }

    // Widgets (for the keyboard and for tests).
    QLabel* title_label = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_clear = nullptr;
    QLabel* card_today = nullptr;
    QLabel* card_week = nullptr;
    QLabel* card_total = nullptr;
    QLineEdit* search_entry = nullptr;
    std::map<std::string, QPushButton*> filter_buttons;
    QLabel* count_label = nullptr;
    QStackedWidget* timeline_stack = nullptr;
    QListView* timeline_list = nullptr;
    HistoryListModel* timeline_model = nullptr;
    QLabel* empty_icon = nullptr;
    QLabel* empty_headline = nullptr;
    QLabel* empty_hint = nullptr;

private:
    void build();
    void paint_filter_buttons();
    // The vault page's document, when the vault page exists (it is never
    // created from here); null otherwise.
    const Json* document() const;
    // Saves the vault page's document (nothing while the vault is locked).
    void save_document();
    // Subscribes once to the vault session's signals, when the vault page
    // exists: an open, a lock, a change or a save redraws the page while it
    // is on screen.
    void follow_session();

    std::vector<analysis::HistoryEvent> events_;
    std::vector<analysis::HistoryEvent> shown_;
    std::string filter_ = "all";
    QPointer<vault::VaultSession> session_;
};

}  // namespace qf::pages
