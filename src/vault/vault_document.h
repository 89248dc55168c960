// The vault document (the decrypted content of one profile's vault file) and
// its records: entries and timeline events. All are plain maps that go to
// JSON as they are; every writer here leaves the keys it does not handle
// alone, so unknown keys survive any number of saves.
#pragma once

#include "common/json_text.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace qf::vault {

inline constexpr int TIMELINE_MAX_EVENTS = 100;

// {"version": 1, "entries": []}
Json new_vault_document();
// An opened document: `entries` becomes an empty list when missing or not a
// list; every other key stays.
void normalize_opened_document(Json& doc);
// The document's `entries` list (made a list first when it is not one).
Json& entries_of(Json& doc);

// Local time now as stored: to the second ("2025-01-31T14:05:09"), and with
// microseconds (the fraction left out when zero).
QString now_iso_seconds();
QString now_iso_micros();
// Local date today as "YYYY-MM-DD".
QString today_iso();

// Random version-4 UUID in its 36-character form.
QString new_uuid();

// Back-fills run at unlock, in this order.
// Empty or missing `created` becomes now (to the second); then an empty or
// missing `updated` becomes `created`. True when anything was set.
bool ensure_entry_timestamps(Json& doc);
// Every record without an id gets a new UUID; the number of ids given.
int backfill_entry_ids(Json& doc);
// Every record whose `security_score` is missing or 0 and whose password is
// not empty gets the score of its password; the number of scores given.
int backfill_security_scores(Json& doc, const std::function<int(const QString&)>& score);

// The three back-fills above for an opened document, in one pass: each
// record gets its timestamps, then its id, then its score, exactly as the
// three passes would give them (each step writes keys of its own). A large
// list is shared among a few threads, each taking a stretch of records of
// its own; nothing else may use the document until this returns. A step
// that throws is stopped for the rest of its stretch and its first failure
// (lowest position) is handed back; the other steps go on.
struct OpenedBackfills {
    int ids_given = 0;
    std::exception_ptr timestamps_failure;
    std::exception_ptr ids_failure;
    std::exception_ptr scores_failure;
};
OpenedBackfills backfill_opened_entries(Json& doc, const std::function<int(const QString&)>& score);

// Appends a timeline event to `metadata.timeline` (both created when
// missing) and keeps the last 100. Returns the event's timestamp.
QString append_timeline_event(Json& doc, const QString& origin, const QString& action, const QString& details);
// The main window's history record mirrored into the timeline (the map
// made first when missing or not a map, the list likewise; the last 100
// kept): origin "vault" when the record's origin holds "vault" or "coffre"
// (any case), "generator" when it holds "random", "generator" or
// "générateur", else "system"; action the record's origin.
void mirror_history_record(Json& doc, const std::string& origin, const std::string& details,
                           const std::string& timestamp);
// Empties `metadata.timeline` (the metadata made a map first when it is not
// one); nothing for a document that is not a map.
void clear_timeline(Json& doc);
// Copy counter rule for a logged password copy.
void count_clipboard_copy(Json& doc);
// Time of the last unlock.
void mark_unlock(Json& doc);

// Duplicate test: index of the first record whose service equals `service`
// ignoring case (no trimming), whose username equals `username` ignoring
// case when one is given, and whose password equals `password` exactly when
// one is given.
std::optional<int> find_duplicate_entry(const Json& entries, const QString& service, const QString& username = {},
                                        const QString& password = {});
// The same test on one record, the service and username given lower-cased
// (an empty username or password is not compared). The one rule of the
// vault page, the coherent generator's hand-over and the import intake.
bool entry_duplicates(const Json& entry, const QString& lowered_service, const QString& lowered_username,
                      const QString& password);

}  // namespace qf::vault
