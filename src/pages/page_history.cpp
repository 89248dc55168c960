/*
 * Builds the timeline page once, then redraws it from the vault document through a single path.
 * refresh() loads the events into events_, narrows them by filter and search text into shown_, and
 * hands those to the list model; the filter buttons, search edits and session signals all lead
 * there. The three cards and the CSV export use events_, so a filter does not narrow them, while
 * the list and its own count follow shown_. The session is looked up again at each use, because
 * the vault page may not exist yet when this page is built.
 */
#include "pages/page_history.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/i18n.h"
#include "pages/page_history_model.h"
#include "pages/vault_access.h"
#include "vault/vault_session.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

namespace qf::pages {
namespace {

constexpr const char* kLogUnit = "pages.page_history";

// The hover shade is derived from the button's colour: darker(115) divides its brightness by 1.15.
// paint_filter_buttons() restyles the filter buttons with the same formula, so change both
// together.
QPushButton* button(QWidget* parent, const QString& text, const char* colour)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(app::button_style(colour, QColor(colour).darker(115).name()));
    b->setMinimumHeight(32);
    return b;
}

// One of the three count cards: a coloured box with its title and value.
QLabel* count_card(QWidget* parent, QHBoxLayout* row, const QString& title, const char* colour)
{
    QFrame* card = app::panel_frame(parent, "historyCountCard", colour, 12);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 12, 16, 12);
    col->addWidget(app::plain_label(card, title, "font: 11pt 'Arial'; color: white; background: transparent;"));
    // The dash stands until the first refresh writes a number. The card owns this label through
    // its parent; the caller keeps the returned pointer only to set the text.
    QLabel* value =
        app::plain_label(card, QStringLiteral("—"), "font: bold 24pt 'Arial'; color: white; background: transparent;");
    col->addWidget(value);
    // Equal stretch gives the three cards the same share of the row.
    row->addWidget(card, 1);
    return value;
}

}  // namespace

// The widgets must exist first, since refresh() reads search_entry and writes the cards, the
// labels and the list.
PageHistory::PageHistory(QWidget* content_area, app::PageHost* host) : Page(content_area, host)
{
    build();
    refresh();
}

// The pointer leads into the session's own data and is not a copy. refresh() fetches it anew each
// time and turns it into events at once, so nothing here holds it across a lock or an open.
const Json* PageHistory::document() const
{
    const vault::VaultSession* session = vault_session(*host_);
    return session ? &session->vault_data : nullptr;
}

// Null services mean there is no vault page to save through, and the call then does nothing.
void PageHistory::save_document()
{
    if (app::VaultPageServices* vault = vault_actions(*host_)) vault->save_vault("auto_save");
}

// Runs once, from the constructor: a second run would add another layout and connect the buttons
// again.
void PageHistory::build()
{
    setStyleSheet(QStringLiteral("background: transparent;"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(12);

    auto* header = new QHBoxLayout();
    title_label = app::plain_label(this, app::trq("history.timeline_title", "📜 Historique & Timeline"),
                                   app::css("font: bold 22pt 'Arial'; color: @TEXT_MAIN;"));
    // On a narrow window the title wraps beside its buttons.
    title_label->setWordWrap(true);
    header->addWidget(title_label, 1);
    btn_refresh = button(this, QStringLiteral("🔄"), app::palette::INDIGO_500);
    btn_refresh->setFixedWidth(44);
    app::set_accessible_name(btn_refresh, "a11y.history.refresh", "Actualiser");
    btn_export = button(this, app::trq("history.export_csv", "📊 Export CSV"), app::palette::ACCENT_SUCCESS);
    btn_clear = button(this, app::trq("history.clear_all", "🗑️ Tout vider"), app::palette::ACCENT_ERROR);
    for (QPushButton* b : {btn_refresh, btn_export, btn_clear}) header->addWidget(b);
    root->addLayout(header);
    connect(btn_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    connect(btn_export, &QPushButton::clicked, this, [this] { export_csv(); });
    connect(btn_clear, &QPushButton::clicked, this, [this] { clear_history(); });

    auto* cards = new QHBoxLayout();
    cards->setSpacing(12);
    card_today = count_card(this, cards, app::trq("history.card.today", "📅 Aujourd’hui"), app::palette::ACCENT_PRIMARY);
    card_week = count_card(this, cards, app::trq("history.card.week", "📆 Cette semaine"), app::palette::VIOLET_500);
    card_total = count_card(this, cards, app::trq("history.card.total", "📊 Total événements"), app::palette::PINK_500);
    root->addLayout(cards);

    auto* filters = new QHBoxLayout();
    filters->setSpacing(8);
    filters->addWidget(app::plain_label(this, QStringLiteral("🔍"), app::css("font: 14pt 'Arial'; color: @TEXT_MAIN;")));
    search_entry = new QLineEdit(this);
    search_entry->setObjectName("historySearch");
    app::set_accessible_name(search_entry, "a11y.history.search", "Rechercher dans l’historique");
    search_entry->setPlaceholderText(app::trq("history.search_placeholder", "Rechercher un événement..."));
    search_entry->setStyleSheet(
        app::css("QLineEdit { background: @DARK_BG; color: @TEXT_MAIN; border: 1px solid @LINE; border-radius: 8px;"
                 " padding: 4px 8px; font: 12pt 'Arial'; }"));
    search_entry->setMinimumWidth(260);
    // Every edit by the user filters again; the privacy step's clearing does not.
    connect(search_entry, &QLineEdit::textEdited, this, [this] { apply_filter(); });
    filters->addWidget(search_entry, 1);
    filters->addWidget(app::plain_label(this, app::trq("history.filter_label", "Filtre :"),
                                        app::css("font: 12pt 'Arial'; color: @TEXT_MUTED;")));
    const std::pair<const char*, QString> kinds[] = {{"all", app::trq("history.filter.all", "Tous")},
                                                     {"vault", app::trq("history.filter.vault", "Coffre")},
                                                     {"generator", app::trq("history.filter.generator", "Générateur")},
                                                     {"system", app::trq("history.filter.system", "Système")}};
    for (const auto& [key, text] : kinds) {
        QPushButton* b = button(this, text, app::palette::BG_TERTIARY);
        // One string serves as the key in filter_buttons and as the value set_filter() receives.
        // The lambda takes its own copy because this variable is gone by the time of a click.
        const std::string type = key;
        connect(b, &QPushButton::clicked, this, [this, type] { set_filter(type); });
        filter_buttons[type] = b;
        filters->addWidget(b);
    }
    // filter_ starts as "all", so this marks that button active before any click.
    paint_filter_buttons();
    root->addLayout(filters);

    auto* box = new QFrame(this);
    box->setObjectName("historyTimelineBox");
    // The selector names this one frame, so its background and rounded corners do not spread to
    // the frames inside it.
    box->setStyleSheet(app::css("QFrame#historyTimelineBox { background: @GLASS_COLOR; border-radius: 14px; }"));
    auto* box_col = new QVBoxLayout(box);
    box_col->setContentsMargins(12, 12, 12, 12);
    auto* box_head = new QHBoxLayout();
    box_head->addWidget(
        app::plain_label(box, app::trq("history.timeline_label", "📍 Timeline"),
                         app::css("font: bold 14pt 'Arial'; color: @TEXT_MAIN; background: transparent;")),
        1);
    count_label = app::plain_label(box, app::trq("history.count.zero", "0 événement"),
                                   app::css("font: 11pt 'Arial'; color: @TEXT_TERTIARY; background: transparent;"));
    box_head->addWidget(count_label);
    box_col->addLayout(box_head);

    // refresh() picks the stack's pages by number: 0 is the list and 1 the empty state. Keep the
    // two addWidget calls in this order.
    timeline_stack = new QStackedWidget(box);
    timeline_list = new QListView(timeline_stack);
    app::set_accessible_name(timeline_list, "a11y.history.timeline", "Événements de l’historique");
    timeline_list->setObjectName("historyTimeline");
    // setModel() does not take ownership, so the list is made the parent of the model, and
    // likewise of the delegate, to delete them with it.
    timeline_model = new HistoryListModel(timeline_list);
    timeline_list->setModel(timeline_model);
    timeline_list->setItemDelegate(new HistoryRowDelegate(timeline_list));
    timeline_list->setSelectionMode(QAbstractItemView::NoSelection);
    timeline_list->setFocusPolicy(Qt::NoFocus);
    // Row heights differ between events with and without details, so the view must ask the
    // delegate for each row's size.
    timeline_list->setUniformItemSizes(false);
    timeline_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    timeline_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    timeline_stack->addWidget(timeline_list);

    auto* empty = new QWidget(timeline_stack);
    auto* empty_col = new QVBoxLayout(empty);
    // This stretch and the one after the labels centre the message vertically.
    empty_col->addStretch(1);
    empty_icon = app::plain_label(empty, QStringLiteral("📭"), "font: 40pt 'Arial'; background: transparent;");
    empty_headline =
        app::plain_label(empty, {}, app::css("font: bold 14pt 'Arial'; color: @TEXT_MAIN; background: transparent;"));
    empty_hint =
        app::plain_label(empty, {}, app::css("font: 11pt 'Arial'; color: @TEXT_TERTIARY; background: transparent;"));
    for (QLabel* l : {empty_icon, empty_headline, empty_hint}) {
        l->setAlignment(Qt::AlignCenter);
        empty_col->addWidget(l);
    }
    empty_col->addStretch(1);
    timeline_stack->addWidget(empty);
    box_col->addWidget(timeline_stack, 1);
    root->addWidget(box, 1);
}

// Repaints every filter button rather than just two, so the result depends on filter_ alone and
// not on which button was active before.
void PageHistory::paint_filter_buttons()
{
    for (const auto& [type, b] : filter_buttons) {
        const char* colour = type == filter_ ? app::palette::ACCENT_PRIMARY : app::palette::BG_TERTIARY;
        b->setStyleSheet(app::button_style(colour, QColor(colour).darker(115).name()));
    }
}

// Called at each refresh because the session may appear only after this page is built. Once
// session_ is set the early return prevents a second set of connections, which would redraw
// several times per signal. session_ is a QPointer, so it turns null if the session is destroyed,
// and the next refresh subscribes to the new one.
void PageHistory::follow_session()
{
    if (session_) return;
    session_ = vault_session(*host_);
    if (!session_) return;
    // A hidden page skips the work, since it is refreshed when it is shown again.
    auto redraw = [this] {
        if (isVisible()) refresh();
    };
    connect(session_, &vault::VaultSession::opened, this, redraw);
    connect(session_, &vault::VaultSession::locked, this, redraw);
    connect(session_, &vault::VaultSession::changed, this, redraw);
    connect(session_, &vault::VaultSession::saved, this, redraw);
}

// The one place that fills events_ and shown_ and draws from them. Every step starts again from
// the document, so it can be called at any time and leaves no trace of the previous state.
void PageHistory::refresh()
{
    follow_session();
    const Json* doc = document();
    // Without a document the list becomes empty instead of keeping events from an earlier session.
    events_ = doc ? analysis::load_timeline_events(*doc) : std::vector<analysis::HistoryEvent>{};
    const std::string search = search_entry->text().toStdString();
    shown_ = analysis::filter_events(events_, filter_, search);

    // The clock is read once, so the cards and the day groups use the same day even if midnight
    // passes during the redraw.
    const core::DateTime now = core::now_local();
    const analysis::HistoryCounts counts = analysis::count_events(events_, now);
    card_today->setText(QString::number(counts.today));
    card_week->setText(QString::number(counts.week));
    card_total->setText(QString::number(counts.total));
    // With 12 events loaded and 3 matching the filter, this text is made from 3, while the cards
    // above are counted from all 12.
    count_label->setText(analysis::event_count_text(shown_.size()));

    if (shown_.empty()) {
        // The model is emptied too, so the hidden list holds no rows from the previous result.
        timeline_model->set_events({}, now.date());
        // The first flag says whether the timeline has events at all, the second whether a filter
        // or search is in force. An empty timeline with no search gives false, false; a search
        // that matches none of 12 events gives true, true, so the message can tell the two cases
        // apart.
        const analysis::EmptyState state = analysis::empty_state(!events_.empty(), !search.empty() || filter_ != "all");
        empty_headline->setText(state.headline);
        empty_hint->setText(state.hint);
        timeline_stack->setCurrentIndex(1);
        return;
    }
    timeline_model->set_events(shown_, now.date());
    timeline_stack->setCurrentIndex(0);
}

// filter_ must be set first, since both the button colours and the filtering read it. The type is
// not checked: one without a button leaves all the buttons inactive.
void PageHistory::set_filter(const std::string& type)
{
    filter_ = type;
    paint_filter_buttons();
    refresh();
}

void PageHistory::apply_filter() { refresh(); }

void PageHistory::clear_search() { search_entry->clear(); }

void PageHistory::export_csv()
{
    if (events_.empty()) {
        app::toast(this, app::trq("history.toast.no_events_export", "❌ Aucun événement à exporter"), "warning");
        return;
    }
    QString path = app::prompts().get_save_file_name(this, app::trq("history.export_csv", "📊 Export CSV"),
                                                     analysis::default_history_csv_name(core::now_local()),
                                                     QStringLiteral("CSV files (*.csv);;All files (*)"));
    // An empty path means the dialog was cancelled, so the page stays silent.
    if (path.isEmpty()) return;
    // A name typed without extension gets ".csv".
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    // The success message follows the write inside the same action, so a write that throws skips
    // it and the failure message is shown instead.
    const bool exported =
        app::run_action({.unit = kLogUnit, .lead = "export_csv: ", .text = app::FailureText::text}, [&] {
            analysis::write_history_csv(path.toStdString(), events_);
            app::toast(
                this,
                app::trq("history.toast.export_success", "✅ {n} événements exportés en CSV", {{"n", events_.size()}}),
                "success");
        });
    if (!exported) app::toast(this, app::trq("history.toast.export_failed", "❌ Échec de l’export"), "error");
}

// Nothing is touched until the user confirms. The count in the question comes from the last
// refresh.
void PageHistory::clear_history()
{
    if (events_.empty()) {
        app::toast(this, app::trq("history.toast.already_empty", "📭 L’historique est déjà vide"), "info");
        return;
    }
    const QString question =
        app::trq("history.dialog.clear_count_confirm", "Supprimer les {n} événements ?", {{"n", events_.size()}}) +
        QStringLiteral("\n\nCette action est irréversible.");
    if (!app::prompts().ask_yes_no(this, app::trq("history.dialog.clear_title", "Vider l’historique"), question))
        return;
    const bool cleared =
        app::run_action({.unit = kLogUnit, .lead = "clear_history: ", .text = app::FailureText::text}, [&] {
            if (vault::VaultSession* session = vault_session(*host_)) {
                // Clearing changes only the document in memory; the save after it makes the change
                // last, so the order matters.
                session->clear_timeline();
                save_document();
            }
            app::toast(this, app::trq("history.toast.cleared", "🗑️ Historique vidé"), "success");
        });
    if (!cleared)
        app::toast(this, app::trq("history.toast.clear_failed", "❌ Impossible de vider l’historique"), "error");
    // Runs after a failure as well, so the page shows what the session really holds.
    refresh();
}

}  // namespace qf::pages
