// The vault page's entry table, its search and filters, the selection, the
// detail pane with its one-time code display and the context menu.
#include "pages/page_vault.h"

#include "analysis/hibp_dialogs.h"
#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/secret_widgets.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "common/json_wipe.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/i18n.h"
#include "core/password_score.h"
#include "core/secret.h"
#include "pages/page_vault_table_model.h"
#include "vault/service_classification.h"
#include "vault/tags.h"
#include "vault/totp_manager.h"
#include "vault/vault_document.h"
#include "vault/vault_entry.h"
#include "vault/vault_json.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

namespace qf::pages {
namespace {

// Turns the open document's entries into table rows and keeps the table, the selection and the
// detail pane in step with each other. refresh_table() narrows the entries by search, category and
// favourites, hands the model row references and then restores the selection by record id. Entries
// are addressed by their position in the document's list, so positions are checked against the
// list's size before use, and the session's revision tells whether facts gathered earlier still
// apply. A selection reaches the pane through on_select_entry() and update_detail(), and the
// latter ends by rebuilding the one-time code display. Passing null to update_detail() empties the
// pane and drops the selection with it.
constexpr const char* kUnit = "pages.page_vault";

// A stored category wins; the one derived from the service name is only for display and is not
// written to the record.
QString shown_category(const Json& entry)
{
    const QString stored = vault::json_text(entry, "category");
    if (!stored.isEmpty()) return stored;
    return vault::classify_service_and_icon(vault::json_text(entry, "service")).first;
}

// A shown record without a score gets one, kept in memory (its row shows
// it; a later save writes it).
void fill_missing_score(vault::VaultSession& session, int position)
{
    // Only read here, through the const overload of entries(); the write goes through the
    // session's own method below.
    const Json& entry = std::as_const(session).entries()[static_cast<std::size_t>(position)];
    if (!vault::entry_lacks_score(entry)) return;
    QString pwd = vault::json_text(entry, "password");
    // Declared after pwd, so it is destroyed before it: the wipe runs while the string still
    // exists, on the early return and when scoring throws as well.
    const core::TextWiper wipe_pwd{pwd};
    if (pwd.isEmpty()) return;
    session.fill_missing_score(position, core::score_of_text(pwd));
}

// Whole days from now to the midnight of an expiry text, rounded down;
// nothing when the text does not read as an ISO date or date-time.
std::optional<qint64> days_until(const QString& text)
{
    const auto when = core::from_isoformat(text.toStdString());
    if (!when) return std::nullopt;
    // Negative once the moment has passed. At 15:00 on the expiry day itself, midnight lies 15
    // hours back, which rounds down to -1; at 15:00 the day before, 9 hours remain and the result
    // is 0.
    return core::whole_days_between(core::now_local(), *when);
}

// The position of `entry` in the list `entries`, when it is one of its items.
std::optional<int> position_in(const Json& entries, const Json* entry)
{
    // The empty check comes before entries[0] is taken below, which needs at least one item.
    if (!entry || !entries.is_array() || entries.empty()) return std::nullopt;
    const Json* first = &entries[0];
    // std::less orders pointers into unrelated objects consistently, which the built-in < does not
    // promise, and `entry` may well point outside this list.
    const std::less<const Json*> before;
    if (before(entry, first) || !before(entry, first + entries.size())) return std::nullopt;
    // The items of a JSON array lie next to each other, so the pointer difference is the index:
    // first + 3 gives 3, while first + size was turned away above.
    return static_cast<int>(entry - first);
}

}  // namespace

// Counts the rows left by the search and filters, not the entries of the vault.
int PageVault::visible_row_count() const { return table_model->rowCount(); }

void PageVault::focus_search() { entry_search->setFocus(); }

// Rebuilds the rows from the document, then brings selection and pane back in line. The order
// matters: the row filter is updated first, the category list is built from it, and only then are
// the rows chosen with the category that list ended up showing.
void PageVault::refresh_table()
{
    _touch_activity();
    // A query over a long list whose search index is still being built on
    // its own thread: the rows follow once the index is in, rather than the
    // window waiting for it.
    search_waits_for_index = false;
    if (unlocked && !entry_search->text().trimmed().isEmpty() && session_.search_would_wait()) {
        search_waits_for_index = true;
        // The rows, the selection and the pane stay as they were; only the flag records that a
        // refresh is still owed.
        return;
    }
    _iid_map.clear();
    if (!unlocked) {
        table_model->clear();
        return;
    }
    // Trimmed as in the waiting test above, so a query of blanks counts as no query in both
    // places.
    const QString query = entry_search->text().trimmed().toLower();
    Json& entries = vault::entries_of(vault_data);
    // What the filter needs of each record, walked again only when the
    // entries may have changed.
    VaultTableRowFilter& filter = table_model->row_filter();
    // A failure here does not end the refresh: whether the facts can be used is decided by holds()
    // further down.
    app::best_effort("vault.table_facts", [&] { filter.update(entries, session_.revision()); }, kUnit);
    app::best_effort("vault.category_filter", [&] { _update_category_filter(); }, kUnit);

    // Candidates as positions in `entries` (none for no query: every record
    // is one): from the search index, else from a walk of the records.
    const bool every_record = query.isEmpty();
    std::vector<int> candidates;
    bool indexed = false;
    if (!every_record && vault::VaultSession::search_available()) {
        try {
            candidates = session_.search_positions(query);
            indexed = true;
        } catch (const std::exception& e) {
            app::log_debug(kUnit, QString("[vault] search index: ") + e.what());
        }
    }
    // Reached when there is no index or its search threw. The slower walk tests each record, so a
    // search still gives an answer.
    if (!every_record && !indexed) {
        candidates.clear();
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            if (vault::entry_matches_search(entries[static_cast<std::size_t>(i)], query)) candidates.push_back(i);
        }
    }

    // The rows hold the record's position and key; their texts are made by
    // the model for the rows on screen.
    VaultTableRowFilter::Result shown;
    // Without facts for this very revision and size, `shown` stays empty and so does the table,
    // rather than rows being built from positions of another list.
    if (filter.holds(session_.revision(), entries.size())) {
        // Null means no restriction by search, while an empty candidate list means a search that
        // matched nothing; the two must not be confused.
        shown = filter.filter(entries, every_record ? nullptr : &candidates, category_filter->currentText(),
                              favorites_only);
    }
    // Records repeating an id already shown get no row, since rows are found again by that key.
    // They stay in the document and are only logged.
    for (const int pos : shown.duplicate_positions) {
        const Json& e = entries[static_cast<std::size_t>(pos)];
        app::log_debug(kUnit, "[refresh_table] Skipping entry: Item " + vault::json_text(e, "id") +
                                  " already exists | service=" + vault::json_text(e, "service"));
    }
    for (const int pos : shown.unscored_positions) {
        const Json& e = entries[static_cast<std::size_t>(pos)];
        // Caught for each record, so one that cannot be scored does not keep the others from
        // getting theirs.
        try {
            fill_missing_score(session_, pos);
        } catch (const std::exception& ex) {
            app::log_debug(kUnit, QString("[refresh_table] Skipping entry: ") + ex.what() +
                                        " | service=" + vault::json_text(e, "service"));
        }
    }
    // Keep the selected record selected when it is still shown.
    QString selected_key;
    // Remembered by id and read before the rows are replaced, because the record's row number may
    // differ afterwards.
    if (const Json* selected = session_.selected_record()) selected_key = vault::json_text(*selected, "id");
    // Lasts to the end of the method. Replacing the rows may drop the selection, and
    // on_select_entry() would answer an empty selection by resetting selected_entry, which is
    // still needed below.
    const QSignalBlocker block(tree->selectionModel());
    table_model->set_row_refs(std::move(shown.rows), &vault_data);
    // Column widths follow the texts when the table of an opened vault is
    // first filled (then only when its width changes, so filtering, even
    // through a search that shows nothing, does not move them).
    if (columns_fitted_generation != vault_generation && table_model->rowCount() > 0) {
        columns_fitted_generation = vault_generation;
        fit_table_columns();
    }
    // A record without an id cannot be found again after a refresh, so it ends up deselected like
    // one the filter hides.
    const int r = selected_key.isEmpty() ? -1 : table_model->row_of_key(selected_key);
    if (r >= 0) {
        tree->selectionModel()->select(table_model->index(r, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The pane shows the selected record as the document holds it now.
        const int pos = *selected_entry;
        // When vault, revision and position all match, the pane is left alone. Calling
        // update_detail() anyway would mask a password being shown and restart the one-time code
        // display each time the search text changes.
        const bool current = detail_shown && detail_shown->generation == vault_generation &&
                             detail_shown->revision == session_.revision() && detail_shown->position == pos;
        if (!current) update_detail(&entries[static_cast<std::size_t>(pos)]);
    } else if (selected_entry || detail_shown) {
        update_detail(nullptr);
    }
}

void PageVault::follow_document()
{
    if (unlocked) refresh_table();
    else refresh();
}

// Rebuilds the category list only when its values differ. The revision check avoids collecting
// them again, and the comparison with the last list leaves the combo box untouched when an edit
// did not alter the categories.
void PageVault::_update_category_filter()
{
    try {
        // The list only changes with the entries: the table's filter walked
        // them for this revision.
        const quint64 revision = session_.revision();
        if (unlocked && category_values_revision == revision) return;
        // Cleared before the work, so that an exception or missing facts leave no revision
        // recorded and the next call tries again.
        category_values_revision.reset();
        QStringList values = {"All"};
        const VaultTableRowFilter& filter = table_model->row_filter();
        const bool known = unlocked && filter.holds(revision, vault::entries_of(vault_data).size());
        // Without valid facts the list shrinks to "All" alone.
        if (known) {
            for (const QString& c : filter.stored_categories()) values << c;
        }
        if (known) category_values_revision = revision;
        if (values == last_category_values) return;
        last_category_values = values;
        const QString current = category_filter->currentText();
        // clear() and addItems() change the current index and would signal it, while this method
        // runs in the middle of refresh_table().
        const QSignalBlocker block(category_filter);
        category_filter->clear();
        category_filter->addItems(values);
        // The choice is kept by text, as its index may move. With All, Bank, Mail and "Mail"
        // chosen, the index is 2; once no entry has that category, indexOf() gives -1 and the
        // choice falls back to 0, "All". The refresh under way then filters by that.
        const int idx = values.indexOf(current);
        category_filter->setCurrentIndex(idx >= 0 ? idx : 0);
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[vault] _update_category_filter: ") + e.what());
    }
}

// The button is restyled before the refresh, so it shows the new state even when the rows have to
// wait for the search index.
void PageVault::_toggle_favorites_filter()
{
    favorites_only = !favorites_only;
    btn_favorites->setStyleSheet(
        QString("QPushButton { background: %1; color: white; border-radius: 6px; padding: 0 6px; }"
                "QPushButton:hover { background: %2; }")
            .arg(favorites_only ? app::palette::YELLOW_600 : app::palette::BG_SECONDARY,
                 favorites_only ? app::palette::YELLOW_700 : app::palette::BG_TERTIARY));
    refresh_table();
}

void PageVault::_toggle_selected_favorite()
{
    if (!selected_entry) return;
    if (read_only) {
        app::toast(this, "Read-only mode — cannot modify entries.", "warning");
        return;
    }
    const Json* selected = session_.selected_record();
    // The position may no longer lead to a record, hence this second check after the one on
    // selected_entry.
    if (!selected) return;
    const int position = *selected_entry;
    const Json& e = *selected;
    const bool fav = !vault::json_flag(e, "favorite");
    session_.set_entry_flag(position, "favorite", fav);
    // When the save fails, the pane update and the success message are both left out.
    if (!save_or_report(app::tr_lang("vault.error.favorite_not_saved", "Le favori n'a pas été enregistré.",
                                     "The favourite was not saved.")))
        return;
    // Redraws the favourite button from the record's new flag. Like any call of update_detail(),
    // it also masks a password being shown.
    update_detail(&e);
    app::toast(this,
               QString(fav ? "Added to favorites: " : "Removed from favorites: ") + vault::json_text(e, "service"),
               "success");
}

// Takes a position in the document, not a table row. An entry hidden by the search or a filter has
// no row, and then the selection stays as it is.
void PageVault::select_entry_at(int position)
{
    const Json& entries = vault::entries_of(vault_data);
    if (position < 0 || position >= static_cast<int>(entries.size())) return;
    const int row = table_model->row_of_position(position);
    if (row < 0) return;
    tree->selectionModel()->select(table_model->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // select() only marks the row; the current index, from which keyboard navigation goes on, has
    // to be moved separately.
    tree->setCurrentIndex(table_model->index(row, 0));
}

// Translates the first selected table row into the document position kept in selected_entry, and
// shows that record.
void PageVault::on_select_entry()
{
    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        selected_entry.reset();
        update_detail(nullptr);
        return;
    }
    const VaultTableRow* row = table_model->row_at(rows.first().row());
    if (!row) {
        selected_entry.reset();
        update_detail(nullptr);
        return;
    }
    Json& entries = vault::entries_of(vault_data);
    std::optional<int> pos = row->position;
    // The row may date from before the list got shorter: position 5 in a list of 5 entries is out
    // of range, so it counts as no selection and the pane is emptied.
    if (*pos < 0 || *pos >= static_cast<int>(entries.size())) pos.reset();
    selected_entry = pos;
    update_detail(pos ? &entries[static_cast<std::size_t>(*pos)] : nullptr);
}

// Fills the pane from a record, or empties it for null. Every call starts with the password
// masked, whatever was shown before.
void PageVault::update_detail(const Json* entry)
{
    show_password = false;
    // A timer started for the previous entry must not fire while the next one is displayed.
    if (hide_timer) hide_timer->stop();
    if (!entry) {
        detail_shown.reset();
        selected_entry.reset();
        if (tree && tree->selectionModel() && tree->selectionModel()->hasSelection()) {
            // on_select_entry() answers an empty selection by calling this method with null again,
            // so the clearing is done silently.
            const QSignalBlocker block(tree->selectionModel());
            tree->selectionModel()->clearSelection();
            // With its signals blocked, the selection model cannot tell the view that the
            // highlight is gone, so the repaint is asked for here.
            tree->viewport()->update();
        }
        lbl_detail_title->setText(app::trq("vault.right.none_selected", "Aucune entrée sélectionnée"));
        lbl_detail_meta->clear();
        // The label may hold a revealed password, so its text is replaced through the wiping
        // helper instead of a plain setText().
        app::wipe_label_text(lbl_password, app::trq("vault.label.password", "Mot de passe : "));
        txt_note->clear();
        btn_toggle->setEnabled(false);
        btn_toggle->setText(app::trq("vault.right.btn_show", "Afficher"));
        for (QPushButton* b : {btn_copy_pwd, btn_edit, btn_delete, btn_autorotate, btn_favorite, btn_hibp})
            b->setEnabled(false);
        btn_favorite->setText("  Favorite");
        btn_favorite->setStyleSheet(
            app::css("QPushButton { background: @BG_SECONDARY; color: white; border-radius: 6px; padding: 0 6px; }"
                     "QPushButton:disabled { color: @GRAY_500; }"));
        _refresh_detail_totp(nullptr);
        return;
    }
    // Lets refresh_table() recognise a pane that is still current. An entry that is not an item of
    // the list is noted as -1, which equals no valid position, so the next refresh draws it again.
    detail_shown = DetailShown{vault_generation, session_.revision(),
                               position_in(vault::entries_of(vault_data), entry).value_or(-1)};
    const QString service = vault::json_text(*entry, "service");
    // The icon follows the service name even when the record stores a category of its own.
    const auto [auto_category, icon] = vault::classify_service_and_icon(service);
    lbl_detail_title->setText(icon + " " + (service.isEmpty() ? QString("(Sans nom)") : service));

    QStringList meta;
    const QString category = shown_category(*entry);
    if (!category.isEmpty()) meta << app::trq("vault.label.category", "Catégorie") + " : " + category;
    const QString user = vault::json_text(*entry, "username");
    if (!user.isEmpty()) meta << app::trq("vault.label.username", "Identifiant") + " : " + user;
    const QString tag_text = vault::entry_tag_text(*entry);
    if (!tag_text.isEmpty()) meta << app::trq("vault.label.tag", "Tag") + " : " + tag_text;
    const QString created = vault::json_text(*entry, "created");
    if (!created.isEmpty()) meta << app::trq("vault.label.created", "Créé le") + " : " + created;
    const QString updated = vault::json_text(*entry, "updated");
    if (!updated.isEmpty()) meta << app::trq("vault.label.updated", "Dernière maj") + " : " + updated;
    const QString expiry = vault::json_text(*entry, "expiry_date").trimmed();
    if (!expiry.isEmpty()) {
        // Unreadable text is shown as stored. A result of -3 reads "3d ago", 0 to 7 reads "LEFT"
        // with the days, and from 8 on only the date appears. The "d" after %2 is a literal unit.
        const auto d = days_until(expiry);
        if (!d) meta << QString("Expires: %1").arg(expiry);
        else if (*d < 0) meta << QString("EXPIRED — %1 (%2d ago)").arg(expiry).arg(-*d);
        else if (*d <= 7) meta << QString("Expires: %1 — %2d LEFT").arg(expiry).arg(*d);
        else meta << QString("Expires: %1").arg(expiry);
    }
    const QStringList tags = vault::normalize_tags(*entry);
    if (!tags.isEmpty()) {
        QStringList hashed;
        for (const QString& t : tags) hashed << "#" + t;
        meta << "Tags: " + hashed.join("  ");
    }
    lbl_detail_meta->setText(meta.join("\n"));
    // The mask is a fixed text, so it says nothing about the password's length.
    app::wipe_label_text(lbl_password, app::trq("vault.label.password_masked", "Mot de passe : ********"));
    txt_note->setPlainText(vault::json_text(*entry, "note"));
    btn_toggle->setEnabled(true);
    btn_toggle->setText(app::trq("vault.right.btn_show", "Afficher"));
    btn_copy_pwd->setEnabled(true);
    // Showing and copying stay possible in read-only mode; the edit, delete, rotation and
    // favourite buttons do not.
    if (read_only) {
        for (QPushButton* b : {btn_edit, btn_delete, btn_autorotate, btn_favorite}) b->setEnabled(false);
    } else {
        btn_edit->setEnabled(true);
        btn_delete->setEnabled(true);
        btn_autorotate->setEnabled(true);
        btn_favorite->setEnabled(true);
        const bool fav = vault::json_flag(*entry, "favorite");
        btn_favorite->setText(fav ? "* Favorite" : "  Favorite");
        btn_favorite->setStyleSheet(
            QString("QPushButton { background: %1; color: white; border-radius: 6px; padding: 0 6px; }"
                    "QPushButton:hover { background: %2; }")
                .arg(fav ? app::palette::YELLOW_600 : app::palette::BG_SECONDARY,
                     fav ? app::palette::YELLOW_700 : app::palette::BG_TERTIARY));
        // A breach check needs a password to look up, so a blank one leaves the button disabled.
        btn_hibp->setEnabled(vault::json_has_non_blank_text(*entry, "password"));
    }
    _refresh_detail_totp(entry);
}

// Keeps at most one code display: the old one is taken down before anything else, and a new one is
// made only for a record with a secret. Null therefore just removes it.
void PageVault::_refresh_detail_totp(const Json* entry)
{
    try {
        if (detail_totp) {
            // Guarded on its own, so that a failing destroy() does not stop the reset and the
            // creation that follow.
            app::best_effort("vault.totp_destroy", [&] { detail_totp->destroy(); }, kUnit);
            detail_totp.reset();
        }
        if (!entry) return;
        QString stored = vault::json_text(*entry, "totp_secret");
        const QString secret = stored.trimmed();
        core::wipe(stored);
        if (secret.isEmpty()) return;
        detail_totp = std::make_unique<vault::TOTPWidget>(totp_area, secret);
        detail_totp->start();
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[TOTP] detail panel error: ") + e.what());
    }
}

// Offers the entry's actions, or only adding one when nothing is selected. `pos` is in the
// coordinates of the table's viewport, as both indexAt() and the mapping at the end expect.
void PageVault::_show_context_menu(const QPoint& pos)
{
    const QModelIndex index = tree->indexAt(pos);
    // A click on a row selects it first, so the menu acts on the row under the pointer. A click on
    // the empty area keeps the earlier selection and its menu.
    if (index.isValid()) {
        tree->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Called directly so that selected_entry is up to date before the selected record is read
        // below.
        on_select_entry();
    }
    QMenu menu(this);
    menu.setStyleSheet(
        app::css("QMenu { background: @BG_SECONDARY; color: @TEXT_MAIN; border: none; }"
                 "QMenu::item:selected { background: @BUTTON_PRIMARY_HOVER; color: @WHITE; }"));
    if (const Json* selected = session_.selected_record()) {
        const bool fav = vault::json_flag(*selected, "favorite");
        // The actions capture only the page, not the record: each looks up the selection again
        // when chosen, as the pointer read here may be outdated by then.
        menu.addAction(fav ? "Remove from Favorites" : "Add to Favorites  *", this, [this] {
            app::run_action(this, user_action("_toggle_selected_favorite"), [this] { _toggle_selected_favorite(); });
        });
        menu.addSeparator();
        menu.addAction("Copy Password", this,
                       [this] { app::run_action(this, user_action("vault.operation"), [this] { copy_password(); }); });
        menu.addAction("Edit", this,
                       [this] { app::run_action(this, user_action("vault.operation"), [this] { edit_entry(); }); });
        menu.addAction("Delete", this,
                       [this] { app::run_action(this, user_action("vault.operation"), [this] { delete_entry(); }); });
    } else {
        menu.addAction("Add new entry", this,
                       [this] { app::run_action(this, user_action("vault.operation"), [this] { add_entry(); }); });
    }
    // Blocks until the menu closes, which is why the menu can live on the stack.
    menu.exec(tree->viewport()->mapToGlobal(pos));
}

void PageVault::_check_selected_hibp()
{
    try {
        // Reads the document as it is: a stale selection opens nothing.
        const Json* selected = session_.selected_record();
        if (!selected) return;
        // The dialog works on the record itself. Anything thrown while opening it is logged here
        // and does not travel on into the event loop.
        analysis::show_hibp_check_dialog(this, *selected, host());
    } catch (const std::exception& e) {
        app::log_error(kUnit, QString("[HIBP] ") + e.what());
    }
}

void PageVault::scan_vault_hibp()
{
    try {
        // An open vault with its master password at hand goes straight on; otherwise the unlock is
        // requested, and the scan is dropped if that does not succeed.
        if (!(unlocked && master_password) && !ensure_unlocked()) return;
        analysis::show_vault_breach_scan(this, vault_data, host());
    } catch (const std::exception& e) {
        app::log_error(kUnit, QString("[HIBP] scan error: ") + e.what());
    }
}

}  // namespace qf::pages
