// Merging another vault into the open one, without a window.
//
// The source is a sealed vault file (a name ending in ".ksb", any case),
// opened with the open vault's master password, or a plain JSON file holding
// a vault document. Records are matched on a logical key (service, username,
// tag; trimmed, lower-cased); an unmatched record is added whole, a matched
// one takes the incoming fields when the incoming record is at least as
// recent. The open document is not touched: the caller gets the merged
// entry list and the counts, puts the list in place and saves.
//
// Incoming records are brought to the entry shape first: a number, flag,
// null, list or map where an entry holds text becomes text (numbers and
// flags in their written form, the rest empty), `tags` becomes a list of
// texts and `favorite` a flag. Passwords are kept exactly as they come.
//
// A score stored by the other file is never trusted: an added record, and a
// matched one whose password is taken over, gets `security_score` computed
// from its password, as a new entry does (an empty password scores 0).
#pragma once

#include "common/json_text.h"
#include "core/dates.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qf::vault {

enum class MergeSourceKind { SealedVault, PlainJson };

struct MergeSource {
    MergeSourceKind kind = MergeSourceKind::PlainJson;
    std::string file_name;  // without folder
    Json document;
};

// SealedVault when the file name, lower-cased, ends in ".ksb".
MergeSourceKind merge_source_kind(const std::filesystem::path& path);

// Reads the source. Every failure is thrown as it comes (qf::InvalidTag for
// another master password, qf::LegacyVaultFormat, qf::FileNotFoundError,
// qf::JSONDecodeError, ...); the caller shows its text.
MergeSource read_merge_source(const std::filesystem::path& path, std::string_view master_password);

enum class MergeSourceProblem {
    NotAMap,        // the source is not a map
    NoEntriesList,  // its `entries` is missing or not a list
};
std::optional<MergeSourceProblem> check_merge_source(const Json& document);

// The logical key: service, username and tag as text, trimmed and
// lower-cased. The key of three empty texts matches nothing.
struct MergeKey {
    std::string service;
    std::string username;
    std::string tag;
    bool empty() const { return service.empty() && username.empty() && tag.empty(); }
    bool operator==(const MergeKey&) const = default;
};
MergeKey merge_key(const Json& entry);

// The record's `updated`, else `created`, read as an ISO 8601 date with an
// optional time (a date alone is midnight) or as "%Y-%m-%d %H:%M:%S"; any
// "Z" or zone offset is dropped, so dates compare as the local times written.
// Nothing for an empty or unreadable text.
std::optional<core::DateTime> merge_date(const Json& entry);

// Brings one incoming record to the entry shape (see above).
void shape_merged_entry(Json& record);

// Fields a newer matching record passes on, in this order.
inline constexpr std::string_view MERGE_TAKEOVER_FIELDS[] = {"service", "category", "username", "tag",
                                                            "password", "note",     "created",  "updated"};

struct MergeCounts {
    int added = 0;
    int updated = 0;
    int unchanged = 0;        // "skipped" in the recorded details
    std::size_t raw = 0;      // items in the incoming `entries` list
    bool operator==(const MergeCounts&) const = default;
};

struct MergeResult {
    Json entries;  // the open document's entries after the merge
    MergeCounts counts;
};

// Merges the incoming document's entries into a copy of the local
// document's entries (an empty list when it has none). Incoming ids are
// kept unless missing, empty or already used (locally or by an earlier
// incoming record); those get a new UUID. Throws qf::ValueError when
// `incoming` fails check_merge_source.
MergeResult merge_vault_entries(const Json& local_document, const Json& incoming);

// The report shown after a merge (lines joined by "\n").
std::string merge_report_text(std::string_view file_name, MergeSourceKind kind, const MergeCounts& counts);

// Details of the recorded action: "file=<name> | added=1 | updated=2 | skipped=3".
std::string merge_action_details(std::string_view file_name, const MergeCounts& counts);

}  // namespace qf::vault
