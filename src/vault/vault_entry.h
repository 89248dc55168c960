// The rules of one vault entry, without widgets: the entry form filled from
// a record, the check-and-clean step of a typed form, the record made from
// a form, an edit applied to a record, the record made from a generator
// payload, and the entry table's filter.
//
// Contract:
// - The entry form is the map VaultEntryDialog reads and returns: "name",
//   "category", "tag", "site", "username", "password", "notes",
//   "totp_secret", "expiry_date", "tags" (a list), "favorite" (a flag).
// - Nothing here reads the clock or draws an id: the caller passes the
//   record id and the time text ("YYYY-MM-DDTHH:MM:SS"), so the results are
//   the same for the same input.
// - Records are plain maps written as they are; an edit leaves every key it
//   does not handle alone.
// - Nothing throws for a malformed map: missing or non-text fields read as
//   empty texts.
#pragma once

#include "common/json_text.h"

#include <QString>

#include <optional>

namespace qf::vault {

// ---- The entry form ------------------------------------------------------------

// The form prefilled from a stored record (for an edit): the name is the
// record's "service" (else "name"), the notes its "note" (else "notes").
Json entry_form_from_record(const Json& record);

// The typed texts after the check-and-clean step.
struct CheckedEntryFields {
    bool ok = false;
    // When !ok, the warning shown to the user ("Le champ Service est
    // obligatoire.", "Service invalide : ...", "Note invalide : ...").
    QString warning;
    QString service;
    QString username;
    QString note;
};

// Checks a returned form: a service name is required (after trimming), the
// service name and the note must pass the input validator; then the three
// free-text fields are cleaned (control characters out, blanks stripped).
// `trim_username` trims the user name before the cleaning (a new entry).
CheckedEntryFields check_and_clean_entry_form(const Json& form, bool trim_username);

// ---- Records --------------------------------------------------------------------

// A new record from a checked form: id, service, category, username, site,
// password (trimmed), note, tag, tags, totp_secret, expiry_date, favorite,
// security_score, created and updated (both `now`), in this order.
Json record_from_form(const Json& form, const CheckedEntryFields& fields, const QString& id, const QString& now);

// Applies a checked form to a stored record: an empty category keeps the
// old one (cleaned); the tags come from the form's list, else from its tag
// text, else from the record's tag text (comma separated); "updated"
// becomes `now` and the score is computed again.
void apply_entry_edit(Json& record, const Json& form, const CheckedEntryFields& fields, const QString& now);

// A new record from a generator payload ("site", "password", "user",
// "category", "notes", "tag", "metadata"); nothing when the site or the
// password is empty after trimming.
std::optional<Json> record_from_generator_payload(const Json& payload, const QString& id, const QString& now);

// True when the record has no score to show: none, null or an empty text
// (a zero is a score). The table gives such a record one.
bool entry_lacks_score(const Json& record);

// ---- The entry table's filter ------------------------------------------------------

// The lower-cased text the table's search looks in: service, category,
// username, tag text and "updated", each trimmed, joined by spaces.
QString entry_search_text(const Json& entry);

// True when `entry` (a map) is shown for a search text already trimmed and
// lower-cased (empty: every entry).
bool entry_matches_search(const Json& entry, const QString& lowered_query);

// True when `entry` (a map) passes the category choice ("All" shows every
// category; otherwise the stored category compared trimmed and without
// case) and, when `favorites_only`, is a favourite.
bool entry_passes_table_filter(const Json& entry, const QString& category_choice, bool favorites_only);
// The rule itself on what it reads of a record: its category key (below)
// and its favourite flag. The table reads these once per record and asks
// the rule once per key and flag.
bool table_filter_accepts(const QString& category_key, bool favorite, const QString& category_choice,
                          bool favorites_only);
// A stored category as the filter compares it: trimmed, lower-cased.
QString table_category_key(const QString& category);

}  // namespace qf::vault
