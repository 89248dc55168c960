// Entry operations of the vault page: timestamps back-fill, duplicate test,
// add, edit, delete, the generator hand-over and the card callbacks.
#include "pages/page_vault.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "common/json_wipe.h"
#include "core/i18n.h"
#include "core/secret.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "core/validation.h"
#include "vault/tags.h"
#include "vault/vault_document.h"
#include "vault/vault_entry.h"
#include "vault/vault_entry_dialog.h"
#include "vault/vault_json.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qf::pages {
namespace {

constexpr const char* kUnit = "pages.page_vault";

// Position of the first record equal in content to `copy`.
std::optional<int> find_equal(const Json& entries, const Json& copy)
{
    if (!entries.is_array()) return std::nullopt;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == copy) return static_cast<int>(i);
    return std::nullopt;
}

int find_by_id(const Json& entries, const QString& id)
{
    // An empty id is refused because it would match the first record whose own id reads as empty,
    // which need not be the one meant.
    if (id.isEmpty() || !entries.is_array()) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (vault::json_text(entries[i], "id") == id) return static_cast<int>(i);
    return -1;
}

}  // namespace

bool PageVault::_ensure_entry_timestamps()
{
    // It writes into the records: the unlock's save, if still sealing, lands first.
    session_.settle();
    return vault::ensure_entry_timestamps(vault_data);
}

// Returns a flag and a pointer into vault_data, not a copy. The pointer holds only until the entry
// list changes, so callers should take what they need from it before anything that can wait or
// modify the vault. The log line says whether a password was given, not what it is.
std::pair<bool, const Json*> PageVault::check_duplicate_entry(const QString& service, const QString& username,
                                                              const QString& password) const
{
    // The method is const and cannot create a missing "entries" key, so a missing or non-array
    // value is replaced by this empty list. It is static so that the reference bound to it stays
    // valid.
    static const Json no_entries = Json::array();
    const auto it = vault_data.find("entries");
    const Json& entries = it != vault_data.end() && it->is_array() ? *it : no_entries;
    app::log_debug(kUnit, QString("[duplicate] service=%1 username=%2 password_given=%3")
                              .arg(service, username, password.isEmpty() ? "False" : "True"));
    const auto found = vault::find_duplicate_entry(entries, service, username, password);
    if (!found) return {false, nullptr};
    return {true, &entries[static_cast<std::size_t>(*found)]};
}

void PageVault::add_entry()
{
    trace_press("Add Entry");
    if (read_only) {
        app::prompts().show_warning(
            this, app::trq("vault.readonly_warning", "Mode lecture seule"),
            app::trq("vault.readonly_add",
                     "Le coffre est en mode lecture seule.\nDésactive ce mode pour ajouter une nouvelle entrée."));
        return;
    }
    if (!ensure_unlocked()) return;
    _touch_activity();
    // Remembered so that a vault locked and opened again, or switched, while the form is up can be
    // told from the one the user started with; the unlocked flag alone would look the same in both
    // cases.
    const quint64 generation = vault_generation;

    std::optional<Json> result;
    {
        auto* dialog = new vault::VaultEntryDialog(this, app::trq("vault.dialog.new_entry", "New Entry"));
        // Closing the dialog must not delete it, since its result is still to come back from
        // wait(). deleteLater() below frees it once control returns to the event loop.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        open_entry_dialog = dialog;
        result = dialog->wait();
        dialog->deleteLater();
    }
    if (!result) return;
    // The form's copy of the new record (its password) goes with this call.
    const JsonWiper wipe_form{*result};
    // The vault may have been locked or switched while the form was open.
    if (!unlocked || generation != vault_generation) {
        app::prompts().show_warning(this, app::tr_lang("vault.entry_not_saved_title", "Entrée non enregistrée", "Entry not saved"),
                                    app::tr_lang("vault.entry_not_saved_locked",
                                                 "L'entrée n'a pas été enregistrée : le coffre a été verrouillé pendant la saisie.",
                                                 "The entry was not saved: the vault was locked while the form was open."));
        return;
    }

    // From here on the service and username come from the checked fields, not from the raw form
    // text.
    const vault::CheckedEntryFields fields = vault::check_and_clean_entry_form(*result, true);
    if (!fields.ok) {
        app::toast(this, fields.warning, "warning");
        return;
    }
    const QString& service = fields.service;
    // This trimmed copy serves the duplicate test only; the record itself is built from the form
    // result further down.
    QString password = vault::json_text(*result, "password").trimmed();
    const core::TextWiper wipe_password{password};

    const auto [dup, found] = check_duplicate_entry(service, fields.username, password);
    if (dup) {
        // "(none)" appears when the record has no username key at all; a username that is present
        // but empty is shown empty. The text is copied out here, before the question opens, so the
        // pointer is not needed afterwards.
        const QString found_user = found && found->contains("username") ? vault::json_text(*found, "username") : "(none)";
        if (!app::prompts().ask_yes_no(this, "Duplicate Entry",
                                       QString("An entry for '%1' already exists.\n\nUsername: %2\n\nAdd anyway?")
                                           .arg(service, found_user),
                                       QMessageBox::Warning))
            return;
        // The question is a second wait in which the vault can lock or change, so the test made
        // after the form is repeated before anything is written.
        if (!unlocked || generation != vault_generation) {
            app::prompts().show_warning(this, app::tr_lang("vault.entry_not_saved_title", "Entrée non enregistrée", "Entry not saved"),
                                        app::tr_lang("vault.entry_not_saved_locked",
                                                 "L'entrée n'a pas été enregistrée : le coffre a été verrouillé pendant la saisie.",
                                                 "The entry was not saved: the vault was locked while the form was open."));
            return;
        }
    }

    // The id and the creation time are made here, once the form is accepted and a duplicate is
    // confirmed, so a cancelled form uses up neither.
    session_.add_entry(vault::record_from_form(*result, fields, vault::new_uuid(), vault::now_iso_seconds()));

    _log_vault_action("add", {}, QString("[%1] %2").arg(profile, service));
    // A failed save does not take the entry back out: it stays in memory, as the message says, and
    // only the success toast is skipped.
    if (!save_or_report(app::tr_lang("vault.error.added_not_written",
                                     "L'entrée '%1' a été ajoutée en mémoire mais pas écrite sur le disque.",
                                     "Entry '%1' was added in memory but not written to disk.")
                            .arg(service)))
        return;
    app::toast(this, QString("Entry '%1' added.").arg(service), "success");
}

void PageVault::edit_entry()
{
    if (read_only) {
        app::prompts().show_warning(
            this, app::trq("vault.readonly_warning", "Mode lecture seule"),
            app::trq("vault.readonly_edit",
                     "Le coffre est en mode lecture seule.\nDésactive ce mode pour modifier une entrée."));
        return;
    }
    if (!selected_entry) return;
    if (!ensure_unlocked()) return;
    _touch_activity();
    // Looked up after ensure_unlocked(), so the record comes from the vault as it stands once that
    // call has returned.
    const Json* selected = session_.selected_record();
    if (!selected) return;
    const Json& current = *selected;
    const quint64 generation = vault_generation;
    // Kept as a text copy because the reference to the record may no longer be valid after the
    // form has been open. The id is what finds the record again.
    const QString record_id = vault::json_text(current, "id");

    // Handed as it is to the form (an optional made from a Json would be a
    // copy, freed unwiped).
    std::optional<Json> prefill = vault::entry_form_from_record(current);
    const JsonWiper wipe_prefill{*prefill};

    std::optional<Json> result;
    {
        auto* dialog = new vault::VaultEntryDialog(this, app::trq("vault.dialog.edit_entry", "Edit Entry"), prefill);
        open_entry_dialog = dialog;
        result = dialog->wait();
        dialog->deleteLater();
    }
    if (!result) return;
    const JsonWiper wipe_form{*result};
    if (!unlocked || generation != vault_generation) {
        app::prompts().show_warning(this, app::tr_lang("vault.entry_not_saved_title", "Entrée non enregistrée", "Entry not saved"),
                                    app::tr_lang("vault.entry_not_saved_locked",
                                                 "L'entrée n'a pas été enregistrée : le coffre a été verrouillé pendant la saisie.",
                                                 "The entry was not saved: the vault was locked while the form was open."));
        return;
    }
    // The record may have gone while the form was open.
    Json& live_entries = vault::entries_of(vault_data);
    // The position may have moved while the form was open: a record at 4 is at 3 once an earlier
    // one has been deleted. Searching by id finds it at its new place, and -1 means it has gone.
    const int pos = find_by_id(live_entries, record_id);
    if (pos < 0) {
        app::prompts().show_warning(this, app::tr_lang("vault.entry_not_saved_title", "Entrée non enregistrée", "Entry not saved"),
                                    app::tr_lang("vault.entry_not_saved_deleted",
                                                 "Les modifications n'ont pas été enregistrées : l'entrée a été supprimée entre-temps.",
                                                 "The changes were not saved: the entry was deleted meanwhile."));
        return;
    }
    const Json& rec = live_entries[static_cast<std::size_t>(pos)];

    const vault::CheckedEntryFields fields = vault::check_and_clean_entry_form(*result, false);
    if (!fields.ok) {
        app::toast(this, fields.warning, "warning");
        return;
    }
    const QString& service = fields.service;
    // Read from the stored record before the edit, so the log names the category the entry had,
    // even when the form changes it.
    const QString old_category = QString::fromStdString(
        core::InputValidator::sanitize_string(app::utf8(vault::json_text(rec, "category"))));
    // The edited record replaces the stored one, which is wiped.
    Json edited = rec;
    // If applying the edit throws, the working copy, password included, is still wiped on the way
    // out.
    const JsonWiper wipe_edited{edited};
    vault::apply_entry_edit(edited, *result, fields, vault::now_iso_seconds());
    // The selection follows the position just found, which may differ from the one selected before
    // the form opened.
    selected_entry = pos;
    session_.replace_entry(record_id, std::move(edited));

    _log_vault_action("edit", {}, QString("[%1] %2 (%3)").arg(profile, service, old_category));
    if (!save_or_report(app::tr_lang("vault.error.changed_not_written",
                                     "L'entrée '%1' a été modifiée en mémoire mais pas écrite sur le disque.",
                                     "Entry '%1' was changed in memory but not written to disk.")
                            .arg(service)))
        return;
    // The list is read and searched again because the replacement and the save have run since the
    // last lookup. If the record is not found, update_detail gets a null pointer instead of a
    // stale position.
    Json& after = vault::entries_of(vault_data);
    const int now_pos = find_by_id(after, record_id);
    update_detail(now_pos >= 0 ? &after[static_cast<std::size_t>(now_pos)] : nullptr);
    app::toast(this, QString("Entry '%1' updated.").arg(service), "success");
}

void PageVault::delete_entry()
{
    if (read_only) {
        app::prompts().show_warning(
            this, app::trq("vault.readonly_warning", "Mode lecture seule"),
            app::trq("vault.readonly_delete",
                     "Le coffre est en mode lecture seule.\nDésactive ce mode pour supprimer une entrée."));
        return;
    }
    const Json* selected = session_.selected_record();
    if (!selected) return;
    // Relies on selected_entry holding a value whenever selected_record() returns a record.
    int pos = *selected_entry;
    // A full copy, because the pointer may not outlive the question. It also serves to find a
    // record without an id again, by its content.
    Json asked = *selected;
    const JsonWiper wipe_asked{asked};
    const QString service = vault::json_text(asked, "service");
    const quint64 generation = vault_generation;
    // The confirmation is on unless the setting turns it off. When it is off there is no question
    // to wait for, so the position taken above is used as it is and the checks in this block do
    // not run.
    if (core::setting_bool(core::setting::CONFIRM_SENSITIVE_ACTIONS, true)) {
        const QString text = app::trq("vault.delete.confirm_message", "Supprimer l'entrée '{service}' ?",
                                    {{"service", app::utf8(service)}});
        if (!app::prompts().ask_yes_no(this, app::trq("vault.delete.confirm_title", "Confirmer la suppression"), text))
            return;
        // The vault may have locked (or been locked and opened again) while
        // the question was open: nothing is deleted, and the user is told.
        if (!unlocked || generation != vault_generation) {
            app::prompts().show_warning(
                this, app::tr_lang("vault.entry_not_deleted_title", "Entrée non supprimée", "Entry not deleted"),
                app::tr_lang("vault.entry_not_deleted_locked",
                             "L'entrée n'a pas été supprimée : le coffre a été verrouillé pendant la question.",
                             "The entry was not deleted: the vault was locked while the question was open."));
            return;
        }
        // Take the record again: the list may have changed meanwhile.
        const QString id = vault::json_text(asked, "id");
        const Json& now = vault::entries_of(vault_data);
        // A record with an id is found by it even if its content has changed meanwhile. One
        // without an id must still equal the copy taken before the question; if it was altered,
        // the result is -1 and nothing is deleted.
        pos = id.isEmpty() ? find_equal(now, asked).value_or(-1) : find_by_id(now, id);
        if (pos < 0) return;
    }
    // The record's texts are wiped once it is logged.
    const QString removed_id = vault::json_text(vault::entries_of(vault_data)[static_cast<std::size_t>(pos)], "id");
    // Removal goes by id where there is one and by position otherwise. The removed record is moved
    // into a local so that the wiper below covers it after the log line has used its texts.
    Json removed = std::move(
        *(removed_id.isEmpty() ? session_.remove_entry_at(pos) : session_.remove_entry(removed_id)));
    const JsonWiper wipe_removed{removed};
    // The record has already left the list at this point. An exception escaping from the log call
    // would skip the selection reset and the save below, leaving the file behind the memory.
    app::best_effort("vault.delete.log", [&] {
        _log_vault_action("delete", {},
                          QString("[%1] %2 (%3)").arg(profile, vault::json_text(removed, "service"),
                                                      vault::json_text(removed, "category")));
    }, kUnit);
    // The old index must not be kept: after record 2 is removed, index 2 means the record that
    // followed it, or none at all if it was the last.
    selected_entry.reset();
    update_detail(nullptr);
    save_or_report(app::tr_lang("vault.error.removed_not_written",
                                "L'entrée '%1' a été retirée en mémoire mais le fichier du coffre n'a pas été écrit.",
                                "Entry '%1' was removed in memory but the vault file was not written.")
                       .arg(service));
}

// Turns a payload handed over by the generator into a saved entry and tells the caller by the
// return value how far it got. The payload is taken from the host before the unlock is asked for,
// so when the vault stays locked this call's copy is wiped on return. show_feedback silences the
// invalid-data and success toasts, but the duplicate warning and a failed save do not depend on
// it.
app::GeneratorIntake PageVault::consume_pending_from_generator(bool show_feedback)
{
    using app::GeneratorIntake;
    if (!host_->has_pending_vault_payload()) return GeneratorIntake::nothing_pending;
    std::optional<Json> payload = host_->take_pending_vault_payload();
    if (!payload) return GeneratorIntake::nothing_pending;
    const JsonWiper wipe_payload{*payload};
    if (!ensure_unlocked(show_feedback)) return GeneratorIntake::stayed_locked;
    std::optional<Json> entry =
        vault::record_from_generator_payload(*payload, vault::new_uuid(), vault::now_iso_seconds());
    if (!entry) {
        if (show_feedback)
            app::toast(this, app::trq("backup.invalid_data", "Invalid data received from the generator."), "warning");
        return GeneratorIntake::invalid;
    }
    // Copied out because the entry is moved into the session below, while the log line and the
    // messages still need the service name.
    const QString service = vault::json_text(*entry, "service");
    QString password = vault::json_text(*entry, "password");
    const core::TextWiper wipe_password{password};

    const Json& entries = vault::entries_of(vault_data);
    // Only service and password are compared, so entries with different usernames also count as a
    // match. A match warns but does not stop the add, and the loop ends at the first one so that a
    // single toast appears.
    for (const auto& e : entries) {
        if (vault::json_text(e, "service") != service) continue;
        QString stored = vault::json_text(e, "password");
        const bool same = stored == password;
        // Each stored password read for the comparison is wiped straight away, before the loop
        // goes on or stops.
        core::wipe(stored);
        if (same) {
            app::toast(this, QString("⚠ '%1' avec ce mot de passe existe déjà dans le vault.").arg(service), "warning",
                       3000);
            break;
        }
    }
    session_.add_entry(std::move(*entry));
    _log_vault_action("add", {}, QString("[%1] %2").arg(profile, service));
    if (!save_or_report(app::tr_lang("vault.error.added_not_written",
                                     "L'entrée '%1' a été ajoutée en mémoire mais pas écrite sur le disque.",
                                     "Entry '%1' was added in memory but not written to disk.")
                            .arg(service)))
        return GeneratorIntake::not_written;
    update_detail(nullptr);
    if (show_feedback)
        app::toast(this, app::trq("backup.entry_added", "Password added to vault successfully."), "success");
    return GeneratorIntake::saved;
}

// In cards mode the record is passed straight to the popup. In any other mode its position is
// needed, so it is searched by content, and a record no longer in the vault is ignored without a
// message.
void PageVault::show_entry_details(const Json& entry)
{
    if (view_mode == "cards") {
        _show_entry_popup(entry);
        return;
    }
    const auto pos = find_equal(vault::entries_of(vault_data), entry);
    if (!pos) return;
    // The table is rebuilt first so that the selection is made on its current rows.
    refresh_table();
    select_entry_at(*pos);
}

// The caller passes a record, not a position, so it is matched by its whole content; of two
// identical records the first is edited. The selection is set before edit_entry() runs its own
// read-only and unlock checks, so it stays changed even if the edit is refused or cancelled.
void PageVault::edit_entry_from_dict(const Json& entry)
{
    const auto pos = find_equal(vault::entries_of(vault_data), entry);
    if (!pos) {
        app::log_error(kUnit, "[ERROR vault] Entry not found in vault_data");
        app::toast(this, "Entry not found", "error");
        return;
    }
    selected_entry = *pos;
    edit_entry();
}

// Finds the record by content as edit_entry_from_dict does, then leaves the read-only check and
// the confirmation to delete_entry(). The argument is not read after the search, so it does not
// matter if it refers to the very record being removed.
void PageVault::delete_entry_from_dict(const Json& entry)
{
    const auto pos = find_equal(vault::entries_of(vault_data), entry);
    if (!pos) {
        app::log_error(kUnit, "[ERROR vault] Entry not found in vault_data");
        app::toast(this, "Entry not found", "error");
        return;
    }
    selected_entry = *pos;
    delete_entry();
}

}  // namespace qf::pages
