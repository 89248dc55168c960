/*
 * Combines the entries of a second vault with those of the open one and describes the outcome. A
 * source is read by read_merge_source, then merge_vault_entries shapes each incoming record, looks
 * up its logical key in an index of the entries so far, and either appends it or settles the match
 * by date. The counts gathered on the way feed both the report and the recorded details. Nothing
 * is saved here, and the local document is only read.
 */
#include "vault/vault_merge.h"

#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/password_score.h"
#include "core/pytext.h"
#include "core/text_checks.h"
#include "core/vault_io.h"
#include "vault/vault_document.h"
#include "vault/vault_json.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace qf::vault {

namespace {

struct MergeKeyHash {
    std::size_t operator()(const MergeKey& k) const noexcept
    {
        // The running seed is mixed into each step, so the same text in another field normally
        // gives another hash. Equality is still decided by MergeKey's own comparison.
        const std::hash<std::string> h;
        std::size_t seed = h(k.service);
        seed ^= h(k.username) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        seed ^= h(k.tag) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};

// Keys that hold text in an entry.
constexpr std::string_view TEXT_FIELDS[] = {"id",   "service", "category",    "username",    "site",    "password",
                                            "note", "tag",     "totp_secret", "expiry_date", "created", "updated"};

// Going through json_text lets a local entry that stores the number 42 match an incoming "42",
// although local entries are never shaped.
std::string key_part(const Json& entry, std::string_view key)
{
    return core::py_lower(core::py_strip(json_text(entry, key).toStdString()));
}

// Text form of a scalar: texts as they are, numbers and flags written out.
std::string as_text(const Json& value)
{
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
    if (value.is_number_float()) return json_number_text(value.get<double>());
    return {};
}

// A record whose password came from the other file is scored again, as a
// new entry is: the other file's stored score may describe another password.
void score_merged_password(Json& entry)
{
    // A missing password is scored as an empty text, and the score field is created when absent.
    entry["security_score"] = core::score_single_password(json_text(entry, "password").toStdString()).score;
}

}  // namespace

MergeSourceKind merge_source_kind(const std::filesystem::path& path)
{
    const std::string name = core::py_lower(path.filename().string());
    // The length test comes first because a name shorter than four characters would make the start
    // position wrap around.
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".ksb") == 0 ? MergeSourceKind::SealedVault
                                                                            : MergeSourceKind::PlainJson;
}

// The kind comes from the name alone, so a sealed file under another extension goes to the JSON
// parser. The master password is used only for a sealed source. The document's shape is not
// checked here; merge_vault_entries does that.
MergeSource read_merge_source(const std::filesystem::path& path, std::string_view master_password)
{
    MergeSource source;
    source.kind = merge_source_kind(path);
    source.file_name = path.filename().string();
    if (source.kind == MergeSourceKind::SealedVault) {
        source.document = core::decrypt_vault_file(path, master_password);
    } else {
        const std::string bytes = core::read_file_bytes(path);
        // Runs before parsing, so badly encoded bytes are reported as such.
        core::check_utf8(bytes);
        source.document = json_loads(bytes);
    }
    return source;
}

std::optional<MergeSourceProblem> check_merge_source(const Json& document)
{
    if (!document.is_object()) return MergeSourceProblem::NotAMap;
    const auto it = document.find("entries");
    if (it == document.end() || !it->is_array()) return MergeSourceProblem::NoEntriesList;
    return std::nullopt;
}

MergeKey merge_key(const Json& entry)
{
    if (!entry.is_object()) return {};
    return {key_part(entry, "service"), key_part(entry, "username"), key_part(entry, "tag")};
}

std::optional<core::DateTime> merge_date(const Json& entry)
{
    std::string text = json_text(entry, "updated").toStdString();
    // `created` stands in only for an empty `updated`. An `updated` that cannot be read gives no
    // date at all.
    if (text.empty()) text = json_text(entry, "created").toStdString();
    if (text.empty()) return std::nullopt;
    // Zones are dropped: only the clock time written counts.
    auto when = core::from_isoformat(text);
    if (!when) when = core::parse_dt(text);
    if (!when) return std::nullopt;
    // With zones dropped, "2024-05-01T10:00:00+02:00" counts as later than "2024-05-01T09:00:00Z",
    // because 10:00 is compared with 09:00.
    return core::DateTime::from_wall_micros(when->wall_micros());
}

void shape_merged_entry(Json& record)
{
    if (!record.is_object()) return;
    for (const auto key : TEXT_FIELDS) {
        const auto it = record.find(key);
        // Only fields that are present are converted. An absent one stays absent, which later lets
        // the takeover loop leave the local value alone.
        if (it != record.end() && !it->is_string()) *it = as_text(*it);
    }
    if (const auto it = record.find("tags"); it != record.end()) {
        Json tags = Json::array();
        if (it->is_array()) {
            for (const auto& t : *it) {
                if (t.is_string() || t.is_number()) {
                    std::string s = as_text(t);
                    // Blank items are dropped, but a kept item retains its surrounding blanks,
                    // unlike the pieces of a comma-separated text below.
                    if (!core::py_strip(s).empty()) tags.push_back(std::move(s));
                }
            }
        } else if (it->is_string()) {
            const std::string text = it->get<std::string>();
            std::size_t start = 0;
            while (start <= text.size()) {
                // Without a further comma the end of the text closes the piece. For "a, b" the
                // pieces are 0 to 1 and 2 to 4, giving "a" and "b"; start then becomes 5 and the
                // loop ends.
                const std::size_t comma = std::min(text.find(',', start), text.size());
                std::string piece = core::py_strip(std::string_view(text).substr(start, comma - start));
                if (!piece.empty()) tags.push_back(std::move(piece));
                start = comma + 1;
            }
        }
        *it = std::move(tags);
    }
    // Null, a list or a map leaves the flag false.
    if (const auto it = record.find("favorite"); it != record.end() && !it->is_boolean()) {
        bool flag = false;
        if (it->is_number()) flag = it->get<double>() != 0.0;
        else if (it->is_string()) flag = core::favorite_from_text(it->get<std::string>());
        *it = flag;
    }
}

MergeResult merge_vault_entries(const Json& local_document, const Json& incoming)
{
    // Must come first: the at("entries") calls below rely on the list being there.
    if (const auto problem = check_merge_source(incoming)) {
        throw qf::ValueError(*problem == MergeSourceProblem::NotAMap ? "the merge source is not a vault document"
                                                                     : "the merge source has no 'entries' list");
    }
    MergeResult result;
    result.entries = Json::array();
    if (local_document.is_object()) {
        const auto it = local_document.find("entries");
        if (it != local_document.end() && it->is_array()) result.entries = *it;
    }
    Json& entries = result.entries;

    // Holds positions rather than pointers, because appending to the list may move its elements.
    std::unordered_map<MergeKey, std::size_t, MergeKeyHash> index;
    std::unordered_set<std::string> ids;
    const std::size_t local_count = entries.size();
    index.reserve(local_count + incoming.at("entries").size());
    for (std::size_t i = 0; i < local_count; ++i) {
        const Json& e = entries[i];
        // Items that are not maps stay in the merged list, so positions keep matching it.
        if (!e.is_object()) continue;
        MergeKey key = merge_key(e);
        // When local entries share a key, the first one stays the match for incoming records.
        if (!key.empty()) index.try_emplace(std::move(key), i);
        std::string id = json_text(e, "id").toStdString();
        if (!id.empty()) ids.insert(std::move(id));
    }

    for (const Json& item : incoming.at("entries")) {
        // Counted before the type test, so raw can exceed the sum of the other three counts.
        ++result.counts.raw;
        if (!item.is_object()) continue;
        Json record = item;
        // Shaping comes before the id is read, so a numeric id 12 is compared and stored as "12".
        shape_merged_entry(record);
        std::string id = json_text(record, "id").toStdString();
        if (id.empty() || ids.count(id)) {
            id = new_uuid().toStdString();
            record["id"] = id;
        }
        // Recorded even when the record turns out to match, so a later incoming record with the
        // same id gets a new one.
        ids.insert(id);

        MergeKey key = merge_key(record);
        // A record with an empty key skips the lookup and is always appended; two such records are
        // never merged.
        const auto found = key.empty() ? index.end() : index.find(key);
        if (found == index.end()) {
            score_merged_password(record);
            entries.push_back(std::move(record));
            ++result.counts.added;
            // Indexing the new entry lets a later incoming duplicate update it instead of being
            // added again.
            if (!key.empty()) index.emplace(std::move(key), entries.size() - 1);
            continue;
        }
        Json& local = entries[found->second];
        const auto incoming_date = merge_date(record);
        const auto local_date = merge_date(local);
        // A tie goes to the incoming record, and a dated record beats an undated local one. An
        // incoming record without a readable date never wins, even when the local entry has none
        // either.
        if (incoming_date && (!local_date || *incoming_date >= *local_date)) {
            // Fields outside the list, such as id, site, tags, favorite and totp_secret, keep
            // their local values.
            for (const auto field : MERGE_TAKEOVER_FIELDS) {
                const auto it = record.find(field);
                if (it != record.end()) local[std::string(field)] = *it;
            }
            // Without an incoming password the local one stays, and so does its score.
            if (record.contains("password")) score_merged_password(local);
            ++result.counts.updated;
        } else {
            ++result.counts.unchanged;
        }
    }
    return result;
}

std::string merge_report_text(std::string_view file_name, MergeSourceKind kind, const MergeCounts& counts)
{
    std::string out;
    const auto line = [&out](std::string_view text) {
        out += text;
        out += '\n';
    };
    line("Fichier importé : " + std::string(file_name));
    line(std::string("Type : ") + (kind == MergeSourceKind::SealedVault ? "coffre chiffré (.ksb)" : "JSON clair"));
    line("");
    line("Entrées importées (brutes) : " + std::to_string(counts.raw));
    line("Nouvelles entrées ajoutées : " + std::to_string(counts.added));
    line("Entrées mises à jour      : " + std::to_string(counts.updated));
    line("Entrées inchangées       : " + std::to_string(counts.unchanged));
    line("");
    line("Règles de fusion :");
    line("- Clé logique = (service, identifiant, tag)");
    line("- Si aucun match : l'entrée est ajoutée.");
    line("- Si match : on garde la version avec la date 'updated' la plus récente.");
    line("");
    // Added directly rather than through the helper, so the report does not end in a line feed.
    out += "Tu peux maintenant parcourir le coffre pour vérifier les entrées fusionnées.";
    return out;
}

// Counts of 1, 2 and 3 for a.json give "file=a.json | added=1 | updated=2 | skipped=3"; raw is
// left out.
std::string merge_action_details(std::string_view file_name, const MergeCounts& counts)
{
    return "file=" + std::string(file_name) + " | added=" + std::to_string(counts.added) +
           " | updated=" + std::to_string(counts.updated) + " | skipped=" + std::to_string(counts.unchanged);
}

}  // namespace qf::vault
