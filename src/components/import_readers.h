// The import wizard's rules, without a window: reading export files of other
// password managers and browsers, recognising the source of a CSV file,
// guessing the field of each column, turning a raw record into an
// ImportedEntry and splitting the records into those to import, duplicates
// and weak ones.
//
// Readers take the file's bytes and either return what they read or throw a
// qf::Error kind whose text is shown after "Failed to load file: "
// (UnicodeDecodeError for bytes that are not UTF-8, JSONDecodeError, a
// ValueError for malformed XML or an unexpected structure, ImportLimitError
// for a file beyond one of the limits below). They never crash on hostile
// input: the XML reader processes no DTD (a document that carries one is
// refused), resolves no external entity and bounds entity expansion. An
// encrypted Bitwarden export throws EncryptedExportError.
//
// Cost: every reader takes time in proportion to the file's size and keeps
// at most a small multiple of it (CSV values are kept once, in one block,
// never widened to the header; a KeePass group's path is built once per
// group). The limits stop what a hostile file could still make large.
//
// Passwords are never trimmed anywhere here: a password with blanks around
// it is imported exactly as exported. Every other text field is trimmed.
#pragma once

#include "common/errors.h"
#include "common/json_text.h"
#include "components/imported_entry.h"
#include "core/text_checks.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::components {

// ---- limits ---------------------------------------------------------------------

// What an import reads at most. No export of a password manager or a browser
// comes near: they exist to refuse hostile or mistaken files quickly and
// with a clear message, before they cost memory or time.
inline constexpr std::uintmax_t IMPORT_MAX_FILE_BYTES = 64ull * 1024 * 1024;  // 64 MB
inline constexpr std::size_t IMPORT_MAX_RECORDS = 100'000;   // CSV data lines, XML entries, JSON items
inline constexpr std::size_t IMPORT_MAX_COLUMNS = 100;       // fields of a CSV header line (one mapping row each)
inline constexpr std::size_t IMPORT_MAX_FIELD_BYTES = 1024 * 1024;  // one value (1 MB)
inline constexpr std::size_t IMPORT_MAX_NESTING = 100;       // XML elements inside one another
inline constexpr std::size_t IMPORT_MAX_GROUP_PATH = 255;    // characters of a KeePass group path
inline constexpr std::size_t IMPORT_MAX_ATTRIBUTES = 100;    // attributes of one XML element

enum class ImportLimit { FileSize, Records, Columns, FieldSize, Nesting, GroupPath, Attributes };

// A file beyond one of the limits. Its text (English) names the limit;
// import_limit_text() gives it in the user's language.
class ImportLimitError : public qf::ValueError {
public:
    explicit ImportLimitError(ImportLimit which);
    ImportLimit which() const noexcept { return which_; }
    const char* kind() const noexcept override { return "ImportLimitError"; }

private:
    ImportLimit which_;
};

// The sentence that names a limit, in the current language, e.g. "the
// file's header has more than 100 columns (the most an import reads)".
std::string import_limit_text(ImportLimit which);

// Asked to stop by the caller (the wizard was closed while a file was
// read). Never shown.
class ImportCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "import cancelled"; }
};

// Readers look at it now and then and throw ImportCancelled once it is set.
using StopFlag = std::atomic<bool>;

// ---- sources -------------------------------------------------------------------

enum class SourceFormat { Csv, Json, Xml };

struct ImportSource {
    std::string_view id;
    std::string_view name;
    std::string_view icon;     // carried, not shown
    SourceFormat format;
    bool auto_detect;
    std::vector<std::string_view> expected_columns;  // for auto-detection only
};

// The import sources in button and detection order: chrome, firefox,
// lastpass, 1password, keepass_csv, bitwarden, keepass_xml, custom_csv.
extern const std::array<ImportSource, 8> SOURCES;

// The source of an id, or nullptr.
const ImportSource* find_source(std::string_view id);
// Category given to records without one: "Browser" (chrome, firefox),
// "Password Manager" (lastpass, 1password, keepass_csv), else "Imported".
std::string_view default_category_for(std::string_view source_id);

// ---- what a file gave ------------------------------------------------------------

// One record as a reader or a column mapping gives it. Readers fill `notes`;
// a column mapped to notes fills `note`. `favorite` is the text of a mapped
// favourite column.
struct ImportRecord {
    std::string service;
    std::string site;
    std::string username;
    std::string password;
    std::string note;
    std::string notes;
    std::string category;
    std::string totp_secret;
    std::string favorite;
};

struct ImportData {
    SourceFormat format = SourceFormat::Csv;
    // CSV: the column names in file order (as written, not trimmed; a name
    // written twice appears once and takes its last column's values).
    std::vector<std::string> columns;
    // JSON and XML: the records read.
    std::vector<ImportRecord> records;

    // CSV: the value of a column in a record ("" where the line was short).
    std::string_view cell(std::size_t row, std::size_t column) const;
    std::size_t row_count() const { return row_starts_.empty() ? 0 : row_starts_.size() - 1; }
    // CSV values kept, over every record (a line keeps no more values than
    // the header has fields, and a short line only its own).
    std::size_t stored_cells() const { return cell_ends_.size(); }

    // CSV data from values given line by line (tests, small tables).
    static ImportData from_rows(std::vector<std::string> columns, const std::vector<std::vector<std::string>>& rows);

    std::size_t size() const { return format == SourceFormat::Csv ? row_count() : records.size(); }
    bool empty() const { return size() == 0; }

private:
    friend class CsvBuilder;
    // Every kept value of every line, one after the other, in `text_`;
    // `cell_ends_` holds where each ends, `row_starts_` the index of each
    // line's first value (and one past the last), `column_field_` the field
    // of the header line that gives each column its values.
    std::string text_;
    std::vector<std::uint32_t> cell_ends_;
    std::vector<std::uint32_t> row_starts_;
    std::vector<std::uint32_t> column_field_;
};

// An encrypted Bitwarden export: it cannot be read without the user's key.
class EncryptedExportError : public qf::ValueError {
public:
    explicit EncryptedExportError(std::string message = "encrypted export")
        : qf::ValueError(std::move(message)) {}
    const char* kind() const noexcept override { return "EncryptedExportError"; }
};

// ---- readers ---------------------------------------------------------------------

// Comma-separated values with double-quote quoting (a doubled quote inside a
// quoted field is one quote; quoted fields may hold commas and line breaks).
// A UTF-8 byte-order mark at the start is dropped; CR LF and lone CR line
// ends read as LF, inside quoted fields too. The first line gives the
// column names; blank lines are skipped; a short line leaves its last
// columns empty; values beyond the header are ignored. No records (or an
// empty file) gives empty data. Limits: file size, records, columns (of the
// header line), value size.
ImportData read_csv(std::string_view bytes, const StopFlag* stop = nullptr);

// The unencrypted Bitwarden JSON export: login items (type 1) only, with
// the folder name as category ("Bitwarden" without one). Limits: file size,
// items, value size (nesting is the JSON reader's own).
ImportData read_bitwarden_json(std::string_view bytes, const StopFlag* stop = nullptr);

// The KeePass 2 XML export: entries of every group, depth first in document
// order, with the group path ("Parent/Child", "KeePass" when empty) as
// category; entries without a title and entries kept in history are left out.
// Limits: file size, entries, nesting, attributes per element, value size,
// group path.
ImportData read_keepass_xml(std::string_view bytes, const StopFlag* stop = nullptr);

// The reader of a format, applied to the file at `path` (read errors reach
// the caller as qf::OSError kinds; a file over the size limit is refused
// before it is read).
ImportData load_import_file(const std::filesystem::path& path, SourceFormat format, const StopFlag* stop = nullptr);

// The UTF-8 check (core/text_checks.h).
using core::check_utf8;

// ---- source detection ------------------------------------------------------------

struct SourceScore {
    std::string_view id;
    double score = 0.0;  // expected columns found / expected columns
};

struct Detection {
    std::vector<SourceScore> scores;  // every auto-detect source, table order
    std::string_view best_id;         // highest score; the first listed on a tie
    double best_score = 0.0;
    // The detected source: best_id when its score is 0.5 or more.
    std::optional<std::string_view> detected() const;
};

// Scores the file's column names (lower-cased and trimmed) against every
// source that takes part in auto-detection.
Detection detect_source(const std::vector<std::string>& columns);

// ---- column mapping --------------------------------------------------------------

inline constexpr std::string_view IGNORE_TARGET = "(ignore)";
// The option menu's targets after "(ignore)", in menu order.
inline constexpr std::array<std::string_view, 8> MAPPING_TARGETS = {
    "service", "username", "password", "site", "notes", "category", "totp_secret", "favorite"};

// The guessed target of a column name (trimmed, lower-cased; "_" and "-"
// also read as blanks), or "(ignore)".
std::string_view guess_mapping_for_column(std::string_view column);

// One target (or "(ignore)") per column of the data, in column order.
using ColumnMapping = std::vector<std::string>;
ColumnMapping guess_mapping(const std::vector<std::string>& columns);

// The records of CSV data under a mapping (a mapping shorter than the
// columns ignores the rest; no mapped column gives no records). Values are
// trimmed, passwords excepted. When several columns map to one target, a
// later empty value never replaces an earlier non-empty one.
std::vector<ImportRecord> build_csv_records(const ImportData& data, const ColumnMapping& mapping);

// ---- normalisation and preview -------------------------------------------------

// A favourite column's text as a flag (core/text_checks.h).
using core::favorite_from_text;

// Trims the texts (not the password), takes `notes` when `note` is empty,
// names an entry without service after its site, else its username, else
// "Imported entry", and gives a record without category the source's
// default category.
ImportedEntry normalize_entry(const ImportRecord& record, std::string_view source_id);

// Weak in the wizard's sense: a score below 60.
inline constexpr int IMPORT_WEAK_SCORE = 60;

struct ImportPreview {
    std::vector<ImportedEntry> preview_entries;  // to import, file order
    std::vector<ImportedEntry> duplicates;       // set aside
    std::vector<ImportedEntry> weak_passwords;   // imported all the same
};

// The preview of step 3: every record of the data (CSV through `mapping`,
// JSON and XML as read) normalised; records without password dropped; a
// record whose (service, username, password) was met earlier in the file or
// belongs to a vault entry (service, else site, trimmed and lower-cased;
// username trimmed and lower-cased; password exact) is a duplicate.
// `vault_entries` is the open vault's `entries` list (anything else counts
// as none). Without data, logs an error line and returns empty lists.
ImportPreview parse_entries(const ImportData* data, const ColumnMapping& mapping, std::string_view source_id,
                            const qf::Json& vault_entries);

}  // namespace qf::components
