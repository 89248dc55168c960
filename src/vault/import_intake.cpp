/*
 * Turns imported records into vault entries and sorts out those already present.
 * imported_entries_to_add converts each record with vault_entry_from_import, compares it with
 * entries of the same service and collects the new ones; add_imported_entries appends these to the
 * document and returns the counts, which import_result_toast puts into words. Comparison works
 * through pointers into both lists, so neither may move its elements while it runs.
 */
#include "vault/import_intake.h"

#include "common/json_wipe.h"
#include "core/password_score.h"
#include "core/pytext.h"
#include "core/secret.h"
#include "vault/vault_document.h"
#include "vault/vault_json.h"

#include <QHash>
#include <QList>
#include <QString>

namespace qf::vault {

namespace {

// The result is stripped, and a text of blanks alone counts as empty: ("  ", " a ") gives "a".
std::string first_non_empty(const std::string& a, const std::string& b)
{
    std::string s = core::py_strip(a);
    return s.empty() ? core::py_strip(b) : s;
}

QString lowered(const Json& entry, std::string_view key) { return json_text(entry, key).toLower(); }

}  // namespace

// Text fields are stripped, but the password is kept exactly, since blanks can be part of it. A
// record without a service is named after its site, or "Unknown" if that is empty too.
Json vault_entry_from_import(const components::ImportedEntry& record)
{
    std::string service = first_non_empty(record.service, record.site);
    if (service.empty()) service = "Unknown";
    std::string category = core::py_strip(record.category);
    if (category.empty()) category = "Other";

    Json entry = Json::object();
    // Room for every member: a growing record would copy its password.
    make_member_room(entry, 16);
    entry["id"] = new_uuid().toStdString();
    entry["service"] = service;
    entry["username"] = core::py_strip(record.username);
    entry["password"] = record.password;
    entry["site"] = core::py_strip(record.site);
    entry["note"] = core::py_strip(record.note);
    entry["category"] = category;
    entry["tag"] = "";
    entry["tags"] = Json::array();
    entry["totp_secret"] = core::py_strip(record.totp_secret);
    entry["favorite"] = record.favorite;
    entry["security_score"] = core::score_single_password(record.password).score;
    entry["created"] = now_iso_micros().toStdString();
    entry["updated"] = now_iso_micros().toStdString();
    return entry;
}

ImportIntake imported_entries_to_add(const Json& entries, const std::vector<components::ImportedEntry>& records)
{
    ImportIntake intake;
    // Static, so the reference below stays valid when `entries` is not a list; the import then has
    // nothing to compare with.
    static const Json no_entries = Json::array();
    const Json& existing_list = entries.is_array() ? entries : no_entries;
    // Records by lower-cased service (the list's, then the batch's), so each
    // record is compared with the ones of its service only (same answer as
    // a walk over the list).
    QHash<QString, QList<const Json*>> by_service;
    for (const Json& e : existing_list) by_service[lowered(e, "service")].append(&e);
    // Needed for correctness, not just speed: by_service keeps pointers into this vector, and a
    // reallocation would leave them dangling. At most one entry is added per record, so this
    // capacity is enough.
    intake.entries.reserve(records.size());

    for (const auto& record : records) {
        // Built before the check, so that the stripped and defaulted service is what gets
        // compared.
        Json entry = vault_entry_from_import(record);
        const QString service = lowered(entry, "service");
        const QString username = lowered(entry, "username");
        QString password = QString::fromStdString(record.password);
        const core::TextWiper wipe_password{password};
        bool duplicate = false;
        for (const Json* existing : by_service.value(service)) {
            if (entry_duplicates(*existing, service, username, password)) {
                duplicate = true;
                break;
            }
        }
        if (duplicate) {
            // The skipped entry holds a copy of the password, so it is wiped before being dropped.
            wipe_json(entry);
            ++intake.result.skipped;
            continue;
        }
        intake.entries.push_back(std::move(entry));
        // Registers the stored entry, so later records in the batch are compared with it too. Two
        // identical new records give added 1, skipped 1.
        by_service[service].append(&intake.entries.back());
        ++intake.result.added;
    }
    return intake;
}

ImportIntakeResult add_imported_entries(Json& document, const std::vector<components::ImportedEntry>& records)
{
    Json& list = entries_of(document);
    ImportIntake intake = imported_entries_to_add(list, records);
    // Appending waits until the comparison is over, because growing the list may move the entries
    // it pointed to.
    for (Json& entry : intake.entries) list.push_back(std::move(entry));
    return intake.result;
}

// With 3 added and 2 skipped the text is "✓ 3 entrées importées, 2 doublons ignorés."; with none
// added the toast is "info" instead of "success".
ImportToast import_result_toast(const ImportIntakeResult& result)
{
    if (result.added > 0 && result.skipped > 0) {
        return {"✓ " + std::to_string(result.added) + " entrées importées, " + std::to_string(result.skipped) +
                    " doublons ignorés.",
                "success"};
    }
    if (result.added > 0) return {"✓ " + std::to_string(result.added) + " entrées importées avec succès !", "success"};
    return {"Aucune nouvelle entrée importée (doublons uniquement).", "info"};
}

}  // namespace qf::vault
