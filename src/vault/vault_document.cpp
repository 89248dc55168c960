/*
 * Builds, repairs and updates the vault document in memory; the caller owns the JSON and passes it
 * in by reference. Writers first bring the container they need into shape, replacing a missing or
 * wrongly typed one with an empty one, and then change only their own keys. For a freshly opened
 * document, backfill_opened_entries() fills in timestamps, ids and scores in one pass, built on
 * the same per-record helpers as the three single passes. Later calls add timeline events, count
 * copies and note unlocks under the metadata, while the duplicate test only reads.
 */
#include "vault/vault_document.h"

#include "common/json_wipe.h"
#include "common/stretches.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/secret.h"
#include "vault/vault_json.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace qf::vault {
namespace {

// A metadata value that is not a map is replaced, losing its content. The document itself must
// already be a map (or null, which becomes one): looking up a key by name in any other JSON type
// throws.
Json& metadata_of(Json& doc)
{
    auto it = doc.find("metadata");
    if (it == doc.end() || !it->is_object()) doc["metadata"] = Json::object();
    return doc["metadata"];
}

// Null and the empty string count as missing; any other type counts as present, so a numeric id of
// 0 is kept.
bool is_missing_or_empty(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return true;
    if (it->is_string()) return it->get_ref<const std::string&>().empty();
    return false;
}

// The back-fill steps for one record (each leaves a non-map alone).
bool fill_entry_timestamps(Json& entry, const std::string& now)
{
    if (!entry.is_object()) return false;
    bool changed = false;
    // Members added to a record read from its file (see make_member_room()).
    if (is_missing_or_empty(entry, "created") || is_missing_or_empty(entry, "updated")) make_member_room(entry, 2);
    if (is_missing_or_empty(entry, "created")) {
        entry["created"] = now;
        changed = true;
    }
    if (is_missing_or_empty(entry, "updated")) {
        // Runs after `created` is settled. A record created at 2020-01-02T00:00:00 without
        // `updated` gets that same time, and one lacking both gets `now` twice.
        entry["updated"] = entry["created"];
        changed = true;
    }
    return changed;
}

bool fill_entry_id(Json& entry)
{
    if (!entry.is_object() || !is_missing_or_empty(entry, "id")) return false;
    make_member_room(entry, 1);
    entry["id"] = new_uuid().toStdString();
    return true;
}

bool fill_entry_score(Json& entry, const std::function<int(const QString&)>& score)
{
    if (!entry.is_object()) return false;
    const auto it = entry.find("security_score");
    // Null, 0 and 0.0 all ask for a score; a value of another type, such as a text, is left as it
    // is.
    const bool missing_or_zero = it == entry.end() || it->is_null() || (it->is_number() && it->get<double>() == 0.0);
    if (!missing_or_zero) return false;
    QString password = json_text(entry, "password");
    // Tied to the scope, so the plain copy of the password is wiped on every way out, including
    // when score() throws.
    const core::TextWiper wipe_password{password};
    if (password.isEmpty()) return false;
    make_member_room(entry, 1);
    // A score of 0 is stored and counted as given, yet the next run will compute it again.
    entry["security_score"] = score(password);
    return true;
}

}  // namespace

Json new_vault_document()
{
    Json doc = Json::object();
    doc["version"] = 1;
    doc["entries"] = Json::array();
    return doc;
}

void normalize_opened_document(Json& doc)
{
    // A document that is not a map is replaced whole, whatever it held.
    if (!doc.is_object()) doc = new_vault_document();
    auto it = doc.find("entries");
    if (it == doc.end() || !it->is_array()) doc["entries"] = Json::array();
}

Json& entries_of(Json& doc)
{
    normalize_opened_document(doc);
    return doc["entries"];
}

QString now_iso_seconds()
{
    return QString::fromStdString(core::now_iso_seconds());
}

QString now_iso_micros()
{
    return QString::fromStdString(core::now_iso());
}

QString today_iso()
{
    return QString::fromStdString(core::now_local().strftime("%Y-%m-%d"));
}

QString new_uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool ensure_entry_timestamps(Json& doc)
{
    const std::string now = now_iso_seconds().toStdString();
    bool changed = false;
    // The fill call stands left of `||` on purpose: the other way round, the first changed record
    // would short-circuit the call for all later ones.
    for (auto& entry : entries_of(doc)) changed = fill_entry_timestamps(entry, now) || changed;
    return changed;
}

int backfill_entry_ids(Json& doc)
{
    int count = 0;
    for (auto& entry : entries_of(doc)) count += fill_entry_id(entry) ? 1 : 0;
    return count;
}

int backfill_security_scores(Json& doc, const std::function<int(const QString&)>& score)
{
    int count = 0;
    for (auto& entry : entries_of(doc)) count += fill_entry_score(entry, score) ? 1 : 0;
    return count;
}

// The time is read once, so every record filled in this pass gets the same one. entries_of() may
// rewrite the document and therefore runs before the work is shared out; after that the list keeps
// its length and each record is handled by one stretch. score() can be called from several threads
// at once and must allow it.
OpenedBackfills backfill_opened_entries(Json& doc, const std::function<int(const QString&)>& score)
{
    const std::string now = now_iso_seconds().toStdString();
    Json& list = entries_of(doc);
    const std::size_t n = list.size();

    // One stretch of records: the three steps for each record, a failed
    // step left out for the rest of the stretch.
    struct Stretch {
        int ids_given = 0;
        // Indexed by step: 0 timestamps, 1 ids, 2 scores.
        std::exception_ptr failure[3];
    };
    // Walking a freshly read list is mostly waiting for memory: a few
    // threads share it once it is long enough to repay starting them.
    constexpr std::size_t kPerThread = 1024;
    // One slot per stretch, written only by the thread working on it, so no lock is needed. The
    // count must come from the same n and kPerThread as the run below, or `part` could index past
    // the end.
    std::vector<Stretch> stretches(stretch_parts(n, kPerThread));
    run_in_stretches(n, kPerThread, [&](std::size_t part, std::size_t begin, std::size_t end) {
        Stretch& s = stretches[part];
        for (std::size_t i = begin; i < end; ++i) {
            Json& entry = list[i];
            if (!entry.is_object()) continue;
            // If the id step throws at record 10 of a stretch, records 11 onwards get no id there,
            // but their timestamps and scores are still filled, and other stretches still give
            // ids.
            if (!s.failure[0]) {
                try {
                    fill_entry_timestamps(entry, now);
                } catch (...) {
                    s.failure[0] = std::current_exception();
                }
            }
            if (!s.failure[1]) {
                try {
                    if (fill_entry_id(entry)) ++s.ids_given;
                } catch (...) {
                    s.failure[1] = std::current_exception();
                }
            }
            if (!s.failure[2]) {
                try {
                    fill_entry_score(entry, score);
                } catch (...) {
                    s.failure[2] = std::current_exception();
                }
            }
        }
    });

    OpenedBackfills result;
    // Slots are read in stretch order and a failure already kept is not replaced. Ids given of 3
    // and 5 add up to 8, and if stretches 1 and 2 both failed at scores, the one from stretch 1 is
    // returned.
    for (const Stretch& s : stretches) {
        result.ids_given += s.ids_given;
        if (!result.timestamps_failure) result.timestamps_failure = s.failure[0];
        if (!result.ids_failure) result.ids_failure = s.failure[1];
        if (!result.scores_failure) result.scores_failure = s.failure[2];
    }
    return result;
}

QString append_timeline_event(Json& doc, const QString& origin, const QString& action, const QString& details)
{
    Json& meta = metadata_of(doc);
    auto it = meta.find("timeline");
    if (it == meta.end() || !it->is_array()) meta["timeline"] = Json::array();
    Json& timeline = meta["timeline"];
    const QString timestamp = now_iso_micros();
    Json event = Json::object();
    event["timestamp"] = timestamp.toStdString();
    event["origin"] = origin.toStdString();
    event["action"] = action.toStdString();
    event["details"] = details.toStdString();
    timeline.push_back(std::move(event));
    // New events go at the end, so the oldest are at the front. A stored list of 130 becomes 131
    // with this event, and the first 31 are erased in one go.
    if (timeline.size() > static_cast<std::size_t>(TIMELINE_MAX_EVENTS))
        timeline.erase(timeline.begin(), timeline.begin() + static_cast<long>(timeline.size() - TIMELINE_MAX_EVENTS));
    return timestamp;
}

// The counter follows the local calendar date, not a sliding 24 hours. With 5 stored for today it
// becomes 6; with any other date, or none, it restarts at 0 and becomes 1.
void count_clipboard_copy(Json& doc)
{
    Json& meta = metadata_of(doc);
    const std::string today = today_iso().toStdString();
    const auto date = meta.find("clipboard_copies_date");
    if (date == meta.end() || !date->is_string() || date->get<std::string>() != today) {
        meta["clipboard_copies_24h"] = 0;
        meta["clipboard_copies_date"] = today;
    }
    long long count = 0;
    const auto c = meta.find("clipboard_copies_24h");
    // A counter that is not a number is treated as 0, so this copy writes 1.
    if (c != meta.end() && c->is_number()) count = c->get<long long>();
    meta["clipboard_copies_24h"] = count + 1;
    meta["last_clipboard_copy"] = now_iso_micros().toStdString();
}

// Unlike append_timeline_event(), this takes the caller's timestamp and ignores a document that is
// not a map.
void mirror_history_record(Json& doc, const std::string& origin, const std::string& details,
                           const std::string& timestamp)
{
    if (!doc.is_object()) return;
    // Looking up a missing key creates it as null, so the single type test that follows covers
    // both a missing and a wrongly typed value.
    Json& metadata = doc["metadata"];
    if (!metadata.is_object()) metadata = Json::object();
    Json& timeline = metadata["timeline"];
    if (!timeline.is_array()) timeline = Json::array();
    const QString o = QString::fromStdString(origin).toLower();
    std::string kind = "system";
    // The vault words are tested first, so an origin of "Vault generator" is filed as "vault".
    if (o.contains("vault") || o.contains("coffre")) kind = "vault";
    else if (o.contains("random") || o.contains("generator") || o.contains(QString::fromUtf8("générateur")))
        kind = "generator";
    Json event = Json::object();
    event["timestamp"] = timestamp;
    event["origin"] = kind;
    event["action"] = origin;
    event["details"] = details;
    timeline.push_back(std::move(event));
    while (timeline.size() > static_cast<std::size_t>(TIMELINE_MAX_EVENTS)) timeline.erase(timeline.begin());
}

void clear_timeline(Json& doc)
{
    if (!doc.is_object()) return;
    Json& meta = doc["metadata"];
    if (!meta.is_object()) meta = Json::object();
    // A fresh list replaces whatever was there, and the other metadata keys stay.
    meta["timeline"] = Json::array();
}

void mark_unlock(Json& doc)
{
    metadata_of(doc)["last_unlock"] = now_iso_micros().toStdString();
}

// The caller must lower-case the service and username: given "Mail", the test would never match,
// since the stored side is lower-cased. The password comes last, so its plain copy is made only
// for a record that already matches on the rest, and that copy is wiped before returning.
bool entry_duplicates(const Json& entry, const QString& lowered_service, const QString& lowered_username,
                      const QString& password)
{
    if (json_text(entry, "service").toLower() != lowered_service) return false;
    if (!lowered_username.isEmpty() && json_text(entry, "username").toLower() != lowered_username) return false;
    if (password.isEmpty()) return true;
    QString stored = json_text(entry, "password");
    const bool same = password == stored;
    core::wipe(stored);
    return same;
}

// Lower-cases the search terms once for the whole list. With the records Mail/ann and mail/bob,
// searching "MAIL" alone gives 0 and "MAIL" with "BOB" gives 1.
std::optional<int> find_duplicate_entry(const Json& entries, const QString& service, const QString& username,
                                        const QString& password)
{
    if (!entries.is_array()) return std::nullopt;
    const QString want_service = service.toLower();
    const QString want_user = username.toLower();
    // Starts at -1 because it is raised before each test, which makes the first record 0.
    int index = -1;
    for (const auto& entry : entries) {
        ++index;
        if (entry_duplicates(entry, want_service, want_user, password)) return index;
    }
    return std::nullopt;
}

}  // namespace qf::vault
