/*
 * Turns a vault document into CSV text and writes it out, or copies the sealed file without
 * opening it. Each entry is converted cell by cell into one fixed array of columns, which is then
 * escaped and joined onto a single growing string. The text builder and the counter walk the same
 * list with the same filter, so the count returned matches the rows written. The name, toast and
 * details helpers only format text and touch no file.
 */
#include "vault/vault_exports.h"

#include "common/json_truth.h"
#include "core/atomic_file.h"
#include "core/dates.h"

#include <system_error>

namespace qf::vault {
namespace {

namespace fs = std::filesystem;

// Text of a stored value as the CSV writes it: texts as they are, nothing
// for a missing or null value, other values in their JSON form.
std::string cell_text(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    // A list such as [1, 2] falls through to its JSON text, whose comma then makes append_field
    // quote it.
    if (it->is_boolean()) return it->get<bool>() ? "True" : "False";
    return json_dumps(*it);
}

// `primary`, else `older` when `primary` is missing or empty.
std::string first_of(const Json& entry, const char* primary, const char* older)
{
    std::string value = cell_text(entry, primary);
    return value.empty() ? cell_text(entry, older) : value;
}

// With inner quotes written twice, the text say "hi" comes out as "say ""hi""".
void append_field(std::string& out, const std::string& field)
{
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void append_record(std::string& out, const std::array<std::string, CSV_COLUMNS.size()>& fields)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        append_field(out, fields[i]);
    }
    out += "\r\n";
}

const Json& entries_or_empty(const Json& vault_data)
{
    // The result is a reference, so the fallback must be static: a local array would dangle.
    // Otherwise it points into vault_data and must not outlive it.
    static const Json EMPTY = Json::array();
    if (!vault_data.is_object()) return EMPTY;
    const auto it = vault_data.find("entries");
    return it != vault_data.end() && it->is_array() ? *it : EMPTY;
}

}  // namespace

// Must skip the same items as vault_csv_text; the header row is not counted.
std::size_t csv_record_count(const Json& vault_data)
{
    std::size_t n = 0;
    for (const Json& entry : entries_or_empty(vault_data)) {
        if (entry.is_object()) ++n;
    }
    return n;
}

std::string vault_csv_text(const Json& vault_data, bool mask)
{
    const Json& entries = entries_or_empty(vault_data);
    std::string out;
    out.reserve(128 + entries.size() * 160);
    std::array<std::string, CSV_COLUMNS.size()> fields;
    for (std::size_t i = 0; i < CSV_COLUMNS.size(); ++i) fields[i] = CSV_COLUMNS[i];
    append_record(out, fields);
    for (const Json& entry : entries) {
        if (!entry.is_object()) continue;
        std::string notes = first_of(entry, "note", "notes");
        // Only line feeds change, so a CR LF pair leaves its CR behind and the field is still
        // quoted.
        for (char& c : notes) {
            if (c == '\n') c = ' ';
        }
        const auto favorite = entry.find("favorite");
        // The order must follow CSV_COLUMNS. A value left out at the end would compile and
        // silently give an empty column.
        fields = {first_of(entry, "service", "name"),
                  cell_text(entry, "username"),
                  mask ? std::string("***") : cell_text(entry, "password"),
                  cell_text(entry, "site"),
                  cell_text(entry, "category"),
                  cell_text(entry, "tag"),
                  std::move(notes),
                  mask ? std::string() : cell_text(entry, "totp_secret"),
                  favorite != entry.end() && json_truth(*favorite) ? std::string("yes") : std::string(),
                  cell_text(entry, "created"),
                  cell_text(entry, "updated")};
        append_record(out, fields);
    }
    return out;
}

// A failed write throws before the count is taken, so a returned number means the file is in
// place.
std::size_t write_vault_csv(const fs::path& path, const Json& vault_data, bool mask)
{
    core::write_file_atomic(path, vault_csv_text(vault_data, mask), core::export_write_options(0600));
    return csv_record_count(vault_data);
}

QString default_csv_export_name()
{
    return QString::fromStdString("quillforge_export_" + core::now_local().strftime("%Y%m%d_%H%M%S") + ".csv");
}

QString csv_export_toast(std::size_t count, bool mask)
{
    return QString::number(count) + " entrees exportees en CSV (" + (mask ? "masques" : "complet") + ").";
}

QString csv_export_details(const fs::path& path, bool mask)
{
    return QString::fromStdString(path.filename().string()) + " mask=" + (mask ? "True" : "False");
}

void export_sealed_copy(const fs::path& vault_path, const fs::path& target)
{
    const std::string bytes = core::read_file_bytes(vault_path);
    core::write_file_atomic(target, bytes, core::export_write_options(0600));
    std::error_code ec;
    const auto when = fs::last_write_time(vault_path, ec);
    // Keeping the time is best effort: when it cannot be read or set, the export still succeeds.
    if (!ec) fs::last_write_time(target, when, ec);
}

}  // namespace qf::vault
