/*
 * Reads the export file of a browser or password manager into records, and turns these into a
 * preview of what an import would add. load_import_file() picks a reader by format: the CSV reader
 * fills a compact table of cells, the Bitwarden and KeePass XML readers give finished records in
 * one pass. CSV columns also need a mapping, guessed from their names or given by the caller,
 * before records can be made of them. parse_entries() then normalises the records, sets duplicates
 * apart and marks weak passwords. A passed limit or a raised stop flag ends a reading by an
 * exception.
 */
#include "components/import_readers.h"

#include "app/log.h"
#include "core/atomic_file.h"
#include "core/i18n.h"
#include "core/password_score.h"
#include "core/pytext.h"
#include "core/text_checks.h"

#include <QBuffer>
#include <QByteArray>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace qf::components {

namespace {

constexpr std::string_view kUnit = "components.import_wizard";

// ---- sources ----------------------------------------------------------------------

struct AliasRow {
    std::string_view target;
    std::vector<std::string_view> names;
};

// Column names that suggest each target, tried in this order.
const std::array<AliasRow, 8>& aliases()
{
    // The names are in lower case because guess_mapping_for_column() compares them with a
    // lower-cased column name. The first row that matches wins.
    static const std::array<AliasRow, 8> table = {{
        {"service", {"name", "entry", "label", "title", "account", "service"}},
        {"site", {"url", "site", "domain", "website", "httprealm", "formactionorigin", "web site"}},
        {"username", {"user", "email", "login", "username", "login name"}},
        {"password", {"pwd", "pass", "password"}},
        {"notes", {"note", "extra", "notes", "comment", "comments"}},
        {"category", {"type", "group", "folder", "category", "grouping"}},
        {"totp_secret", {"2fa", "otp", "totp", "otpauth", "totp_secret", "totp secret", "one time password"}},
        {"favorite", {"fav", "starred", "favorite", "favourites"}},
    }};
    return table;
}

// ---- JSON values --------------------------------------------------------------------

const qf::Json& member(const qf::Json& map, std::string_view key)
{
    // One shared null stands for a missing member, so a reference can be returned in both cases.
    // The reference to a found member is good only while `map` is alive and unchanged.
    static const qf::Json null_value;
    if (!map.is_object()) return null_value;
    const auto it = map.find(key);
    return it == map.end() ? null_value : *it;
}

// ---- limits ---------------------------------------------------------------------------

void check_stop(const StopFlag* stop)
{
    // A null pointer means that the reading cannot be stopped. Relaxed order is enough, as nothing
    // else is read on the strength of the flag.
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) throw ImportCancelled();
}

// A size equal to the limit still passes, here and in check_field_size().
void check_file_size(std::uintmax_t size)
{
    if (size > IMPORT_MAX_FILE_BYTES) throw ImportLimitError(ImportLimit::FileSize);
}

void check_field_size(std::size_t size)
{
    if (size > IMPORT_MAX_FIELD_BYTES) throw ImportLimitError(ImportLimit::FieldSize);
}

// Characters (code points) of UTF-8 text.
std::size_t code_points(std::string_view text)
{
    // Counts the bytes that do not continue a character (10xxxxxx), so a two-byte é counts once.
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// ---- XML ------------------------------------------------------------------------------

// Counts the attributes of every tag before the XML reader sees the text: it
// compares each attribute with the tag's earlier ones, so one tag with a
// hundred thousand attributes would take minutes. A linear pass over the
// markup (comments, CDATA sections and processing instructions passed over,
// quoted values read as such); it stops at a DTD, which the reader refuses.
template <typename Char>
void check_xml_attribute_counts(const Char* text, std::size_t n, const StopFlag* stop)
{
    // The callers pass a position below n, so the subtraction cannot wrap around.
    const auto starts = [&](std::size_t at, std::string_view with) {
        if (n - at < with.size()) return false;
        for (std::size_t k = 0; k < with.size(); ++k)
            if (text[at + k] != static_cast<Char>(with[k])) return false;
        return true;
    };
    // Gives the position just after `what`, or n when it does not occur, which ends the outer
    // loop.
    const auto find = [&](std::size_t from, std::string_view what) -> std::size_t {
        for (std::size_t at = from; at < n; ++at)
            if (text[at] == static_cast<Char>(what[0]) && starts(at, what)) return at + what.size();
        return n;
    };
    std::size_t i = 0;
    std::size_t steps = 0;
    while (i < n) {
        // Rounds are counted, not positions: i jumps over whole tags and comments and could miss a
        // test on its own value.
        if ((steps++ & 0xFFFF) == 0) check_stop(stop);
        if (text[i] != Char('<')) {
            ++i;
            continue;
        }
        // The longer openings are tested first, since a comment and a CDATA section also begin
        // with the <! that ends the pass.
        if (starts(i, "<!--")) {
            i = find(i + 4, "-->");
        } else if (starts(i, "<![CDATA[")) {
            i = find(i + 9, "]]>");
        } else if (starts(i, "<?")) {
            i = find(i + 2, "?>");
        } else if (starts(i, "<!")) {
            return;
        } else {
            // Each equals sign outside quotes counts as one attribute: a tag with b="x=1" and
            // c='2' has two, for the sign inside the first value is passed over.
            std::size_t attributes = 0;
            Char quote = 0;
            for (++i; i < n; ++i) {
                const Char c = text[i];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == Char('"') || c == Char('\'')) {
                    quote = c;
                } else if (c == Char('=')) {
                    if (++attributes > IMPORT_MAX_ATTRIBUTES) throw ImportLimitError(ImportLimit::Attributes);
                } else if (c == Char('>') || c == Char('<')) {
                    break;
                }
            }
            // Only > is stepped over. A < that cut the tag short stays, to open the next tag on
            // the next round.
            if (i < n && text[i] == Char('>')) ++i;
        }
    }
}

void check_xml_attributes(std::string_view bytes, const StopFlag* stop)
{
    // UTF-16 and UTF-32 documents are looked at in their own characters.
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The expected first character lets UTF-16 and UTF-32 be recognised without a byte-order mark.
    const auto encoding = QStringConverter::encodingForData(view, u'<');
    if (encoding && *encoding != QStringConverter::Utf8 && *encoding != QStringConverter::Latin1 &&
        *encoding != QStringConverter::System) {
        QStringDecoder decode(*encoding);
        const QString text = decode(view);
        check_xml_attribute_counts(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()),
                                   stop);
        return;
    }
    // In the encodings left, the characters of the markup are single bytes, so the text can be
    // scanned undecoded.
    check_xml_attribute_counts(bytes.data(), bytes.size(), stop);
}

// The KeePass fields an entry's record takes.
enum Field : std::size_t { TITLE, URL, USERNAME, PASSWORD, NOTES, OTP, FIELD_COUNT };

std::optional<Field> field_of(std::string_view key)
{
    // The order must be that of the enumerators, because the index found is cast to a Field. Names
    // match exactly, letter case included.
    static constexpr std::array<std::string_view, FIELD_COUNT> keys = {"Title", "URL", "UserName", "Password", "Notes",
                                                                       "otp"};
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keys[k] == key) return static_cast<Field>(k);
    return std::nullopt;
}

// Groups are listed in the order they open, so `parent`, an index into that list, is always
// smaller than the group's own index. KeePassWalk::records() relies on this.
struct XmlGroup {
    int parent = -1;          // -1: a group at the top of the walk
    bool under_root = false;  // its top group is a child of Root (else of the document element)
    bool named = false;       // its first Name child was met
    std::size_t records = 0;  // entries kept
    std::string name;         // the trimmed text of its first Name child
};

// ---- preview signatures ---------------------------------------------------------------

struct Signature {
    // parse_entries() stores the service and the username in lower case and the password as it is:
    // entries that differ only in the case of a username are the same, those that differ in the
    // case of a password are not.
    std::string service;
    std::string username;
    std::string password;
    bool operator==(const Signature&) const = default;
};

// The running seed is shifted between fields, so the same texts in another order give, as a rule,
// another hash. Equal signatures must keep giving equal hashes.
struct SignatureHash {
    std::size_t operator()(const Signature& s) const noexcept
    {
        const std::hash<std::string> h;
        std::size_t seed = h(s.service);
        seed ^= h(s.username) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        seed ^= h(s.password) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};

// A member that is missing or not text reads as empty.
std::string text_field(const qf::Json& entry, std::string_view key)
{
    const auto& v = member(entry, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

// ---- sources --------------------------------------------------------------------------

const std::array<ImportSource, 8> SOURCES = {{
    {"chrome", "Chrome", "[WEB]", SourceFormat::Csv, true, {"name", "url", "username", "password"}},
    {"firefox", "Firefox", "[FOX]", SourceFormat::Csv, true,
     {"url", "username", "password", "httpRealm", "formActionOrigin", "timeCreated", "timeLastUsed",
      "timePasswordChanged"}},
    {"lastpass", "LastPass", "[LP]", SourceFormat::Csv, true,
     {"url", "username", "password", "totp", "extra", "name", "grouping", "fav"}},
    {"1password", "1Password", "[1P]", SourceFormat::Csv, true, {"Title", "Username", "Password", "URL", "Notes", "Type"}},
    {"keepass_csv", "KeePass (CSV)", "[KP]", SourceFormat::Csv, true,
     {"Account", "Login Name", "Password", "Web Site", "Comments", "Group", "Notes"}},
    {"bitwarden", "Bitwarden (JSON)", "[BW]", SourceFormat::Json, false, {}},
    {"keepass_xml", "KeePass (XML)", "[KX]", SourceFormat::Xml, false, {}},
    {"custom_csv", "Custom CSV", "[CSV]", SourceFormat::Csv, false, {}},
}};

// The id must match exactly. The pointer leads into the constant table, so it stays good while the
// program runs; an unknown id gives null.
const ImportSource* find_source(std::string_view id)
{
    for (const auto& s : SOURCES) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

// Serves records without a category. The Bitwarden and KeePass XML readers fill one in for each
// record, so these are mainly CSV records.
std::string_view default_category_for(std::string_view source_id)
{
    if (source_id == "chrome" || source_id == "firefox") return "Browser";
    if (source_id == "lastpass" || source_id == "1password" || source_id == "keepass_csv") return "Password Manager";
    return "Imported";
}

// ---- limits ----------------------------------------------------------------------------

namespace {

// The commas between groups of digits are replaced for French: 1,234 becomes 1 234.
std::string limit_number(std::uintmax_t value, bool french)
{
    std::string text = core::py_group(static_cast<long long>(value));
    if (!french) return text;
    std::string out;
    for (const char c : text) {
        if (c == ',') out += "\u00a0";  // French groups digits with a no-break space
        else out += c;
    }
    return out;
}

// `value` is in the unit its sentences name: MB for the two sizes, a plain count for the others.
struct LimitText {
    const char* key;
    const char* french;
    const char* english;
    std::uintmax_t value;
};

LimitText limit_text(ImportLimit which)
{
    // Without a default label, a compiler that checks enum switches can report a limit that has no
    // case. The empty text below answers for such a value.
    switch (which) {
    case ImportLimit::FileSize:
        return {"import.limit.file_size", "le fichier dépasse {limit} Mo (la taille maximale d'un fichier à importer)",
                "the file is larger than {limit} MB (the largest file an import reads)",
                IMPORT_MAX_FILE_BYTES / (1024 * 1024)};
    case ImportLimit::Records:
        return {"import.limit.records", "le fichier contient plus de {limit} entrées (le nombre maximal d'un import)",
                "the file holds more than {limit} entries (the most an import reads)", IMPORT_MAX_RECORDS};
    case ImportLimit::Columns:
        return {"import.limit.columns",
                "l'en-tête du fichier a plus de {limit} colonnes (le nombre maximal d'un import)",
                "the file's header has more than {limit} columns (the most an import reads)", IMPORT_MAX_COLUMNS};
    case ImportLimit::FieldSize:
        return {"import.limit.field_size", "une valeur du fichier dépasse {limit} Mo (la taille maximale d'une valeur)",
                "a value in the file is larger than {limit} MB (the largest value an import reads)",
                IMPORT_MAX_FIELD_BYTES / (1024 * 1024)};
    case ImportLimit::Nesting:
        return {"import.limit.nesting",
                "le fichier imbrique ses éléments sur plus de {limit} niveaux (la profondeur maximale d'un import)",
                "the file nests its elements more than {limit} levels deep (the deepest an import reads)",
                IMPORT_MAX_NESTING};
    case ImportLimit::GroupPath:
        return {"import.limit.group_path",
                "un chemin de groupes dépasse {limit} caractères (la longueur maximale d'une catégorie)",
                "a group path is longer than {limit} characters (the longest category an import reads)",
                IMPORT_MAX_GROUP_PATH};
    case ImportLimit::Attributes:
        return {"import.limit.attributes",
                "un élément du fichier a plus de {limit} attributs (le nombre maximal d'un import)",
                "an element of the file has more than {limit} attributes (the most an import reads)",
                IMPORT_MAX_ATTRIBUTES};
    }
    return {"", "", "", 0};
}

// The exception's own message is in English whatever the language set; import_limit_text() gives
// the one to show.
std::string english_limit_text(ImportLimit which)
{
    const LimitText t = limit_text(which);
    return core::format_named(t.english, {{"limit", limit_number(t.value, false)}});
}

}  // namespace

ImportLimitError::ImportLimitError(ImportLimit which) : qf::ValueError(english_limit_text(which)), which_(which) {}

std::string import_limit_text(ImportLimit which)
{
    const LimitText t = limit_text(which);
    // One test picks both the sentence and the digit grouping, so they agree: a language other
    // than English hands the French wording to tr().
    const bool english = core::get_language() == "en";
    return core::tr(t.key, english ? t.english : t.french, {{"limit", limit_number(t.value, !english)}});
}

// ---- CSV ------------------------------------------------------------------------------

// Builds CSV data while the text is read: each value of a line goes once
// into the data's block, and only while the line has not gone beyond the
// header's fields.
class CsvBuilder {
public:
    // `text` is the whole file: the builder takes room once for what it can
    // keep of it instead of growing as it goes.
    CsvBuilder(ImportData& data, std::string_view text) : data_(data)
    {
        // Values only lose characters on the way here (quotes, commas, half of a CR LF), so
        // together they never outgrow the file and this block is not moved while it fills.
        data_.text_.reserve(text.size());
        for (const char c : text) {
            // Upper bounds for set_columns(): commas and line ends inside quotes are counted too,
            // and CR LF counts twice.
            commas_ += c == ',';
            line_ends_ += c == '\n' || c == '\r';
        }
    }

    // A value begins.
    void begin_value()
    {
        keep_ = in_header_ ? true : field_ < width_;
        length_ = 0;
    }
    void add(char c) { add(std::string_view(&c, 1)); }
    // A run of characters of the value, as they stand in the file.
    void add(std::string_view run)
    {
        // The length grows for dropped values as well, so an oversized value in a surplus field is
        // refused like any other.
        length_ += run.size();
        if (length_ > IMPORT_MAX_FIELD_BYTES) throw ImportLimitError(ImportLimit::FieldSize);
        if (!keep_) return;
        if (in_header_) header_value_ += run;
        else data_.text_ += run;
    }
    void end_value()
    {
        if (in_header_) {
            // Tested before the value is added, so a header of exactly the maximum passes.
            if (header_.size() == IMPORT_MAX_COLUMNS) throw ImportLimitError(ImportLimit::Columns);
            header_.push_back(std::move(header_value_));
            // A moved-from string has no guaranteed content; the next name must start empty.
            header_value_.clear();
        } else if (keep_) {
            // Only the end of a cell is stored, its start being the end of the cell before. The
            // offsets have 32 bits, so IMPORT_MAX_FILE_BYTES must stay below 4 GiB.
            data_.cell_ends_.push_back(static_cast<std::uint32_t>(data_.text_.size()));
        }
        // Dropped fields are counted too; begin_value() compares this number with the width.
        ++field_;
    }
    void end_line()
    {
        if (in_header_) {
            set_columns();
            in_header_ = false;
        } else {
            // The list begins with a 0 for the first row and so holds one entry more than there
            // are finished rows. That lets exactly IMPORT_MAX_RECORDS rows in.
            if (data_.row_starts_.size() > IMPORT_MAX_RECORDS) throw ImportLimitError(ImportLimit::Records);
            data_.row_starts_.push_back(static_cast<std::uint32_t>(data_.cell_ends_.size()));
        }
        field_ = 0;
    }

private:
    // A name written twice is one column whose value is its last field's.
    void set_columns()
    {
        // The keys are views into header_, so no name may be moved out before the first loop is
        // done. The header a,b,a gives the columns a and b, read from fields 2 and 1.
        std::unordered_map<std::string_view, std::size_t> column_of;
        column_of.reserve(header_.size());
        std::vector<std::uint32_t> field_of_column;
        std::vector<std::size_t> first_field;
        for (std::size_t i = 0; i < header_.size(); ++i) {
            const auto [it, added] = column_of.emplace(header_[i], field_of_column.size());
            if (added) {
                field_of_column.push_back(static_cast<std::uint32_t>(i));
                first_field.push_back(i);
            } else {
                field_of_column[it->second] = static_cast<std::uint32_t>(i);
            }
        }
        for (const std::size_t i : first_field) data_.columns.push_back(std::move(header_[i]));
        data_.column_field_ = std::move(field_of_column);
        // Counts the fields as written, repeated names included: for a,b,a the width is 3, or the
        // last field, which column a reads, would be dropped.
        width_ = header_.size();
        header_.clear();
        data_.row_starts_.push_back(0);
        // At most one value per comma and line end, and no more per line
        // than the header has fields.
        const std::size_t lines = std::min(line_ends_ + 1, IMPORT_MAX_RECORDS + 1);
        data_.row_starts_.reserve(lines + 1);
        // A header and three rows of two fields, each with its line end, have 4 commas and 4 line
        // ends: 5 lines, and room for min(4 + 5, 5 * 2) = 9 ends where 6 are needed.
        data_.cell_ends_.reserve(std::min(commas_ + lines, lines * std::max<std::size_t>(width_, 1)));
    }

    ImportData& data_;
    bool in_header_ = true;
    bool keep_ = true;
    std::size_t field_ = 0;   // of the line
    std::size_t width_ = 0;   // fields of the header line
    std::size_t length_ = 0;  // of the value
    std::vector<std::string> header_;
    std::string header_value_;
    std::size_t commas_ = 0;     // in the whole file
    std::size_t line_ends_ = 0;  // in the whole file
};

std::string_view ImportData::cell(std::size_t row, std::size_t column) const
{
    // The last entry of row_starts_ closes the last row, hence row + 1. An unknown row or column
    // reads as empty.
    if (row + 1 >= row_starts_.size() || column >= column_field_.size()) return {};
    const std::size_t first = row_starts_[row];
    // Rows a,bb and c give the text abbc, cell ends 1, 3, 4 and row starts 0, 2, 3. Cell (1, 0) is
    // k = 2, the text from 3 to 4; cell (1, 1) is k = 3, past the row, so a short line reads as
    // empty.
    const std::size_t k = first + column_field_[column];
    if (k >= row_starts_[row + 1]) return {};
    const std::size_t begin = k == 0 ? 0 : cell_ends_[k - 1];
    // The view points into this object's text and must not outlive it.
    return std::string_view(text_).substr(begin, cell_ends_[k] - begin);
}

// Builds the same text and offsets as CsvBuilder, but each column is its own field and equal names
// are not merged. Cells beyond the columns are dropped; missing ones read as empty.
ImportData ImportData::from_rows(std::vector<std::string> columns, const std::vector<std::vector<std::string>>& rows)
{
    ImportData data;
    data.format = SourceFormat::Csv;
    // Comes before the move below, which leaves `columns` without a reliable size.
    for (std::size_t c = 0; c < columns.size(); ++c) data.column_field_.push_back(static_cast<std::uint32_t>(c));
    data.columns = std::move(columns);
    data.row_starts_.push_back(0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size() && c < data.columns.size(); ++c) {
            data.text_ += row[c];
            data.cell_ends_.push_back(static_cast<std::uint32_t>(data.text_.size()));
        }
        data.row_starts_.push_back(static_cast<std::uint32_t>(data.cell_ends_.size()));
    }
    return data;
}

// A state machine over the bytes that hands runs of characters and the ends of values and lines to
// CsvBuilder. The first line that is not blank is the header.
ImportData read_csv(std::string_view bytes, const StopFlag* stop)
{
    check_file_size(bytes.size());
    check_utf8(bytes);
    // Left in place, the mark would become part of the first column's name, and no alias or
    // expected column would match it.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);

    ImportData data;
    data.format = SourceFormat::Csv;
    CsvBuilder out(data, bytes);
    // StartRecord and StartField differ at a line end: the first sees a blank line and skips it,
    // the second an empty last value, so a line of a and a comma has two values.
    enum class St { StartRecord, StartField, InField, InQuoted, QuoteInQuoted } st = St::StartRecord;

    // A comma promises another value, even an empty one, so the next is opened at once. After a
    // line end none is opened until a character comes.
    const auto end_field = [&] {
        out.end_value();
        out.begin_value();
    };
    const auto end_record = [&] {
        out.end_value();
        out.end_line();
        st = St::StartRecord;
    };

    const std::size_t n = bytes.size();
    // The characters from `i` on that stand for themselves in a value: up to
    // the next quote, line end or (outside quotes) comma, taken as one run.
    const auto plain_run = [&](std::size_t i, bool quoted) {
        std::size_t end = i;
        while (end < n) {
            const char c = bytes[end];
            if (c == '"' || c == '\n' || c == '\r' || (!quoted && c == ',')) break;
            ++end;
        }
        return end - i;
    };
    // i jumps over whole runs, so the flag is tested once a threshold is passed and not at exact
    // multiples.
    std::size_t next_check = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= next_check) {
            check_stop(stop);
            next_check = i + 0x10000;
        }
        char c = bytes[i];
        // CR LF and a lone CR both count as one line feed, inside quoted values too.
        if (c == '\r') {
            if (i + 1 < n && bytes[i + 1] == '\n') ++i;
            c = '\n';
        }
        switch (st) {
        case St::StartRecord:
            if (c == '\n') break;  // blank line
            out.begin_value();
            st = St::StartField;
            [[fallthrough]];
        case St::StartField:
            if (c == '"') st = St::InQuoted;
            else if (c == ',') end_field();
            else if (c == '\n') end_record();
            else {
                // The character at i has been tested already, so the run is that one plus what
                // follows. For abc and a comma the run is 3 and i moves by 2, leaving the loop's
                // own step to reach the comma.
                const std::size_t run = 1 + plain_run(i + 1, false);
                out.add(bytes.substr(i, run));
                i += run - 1;
                st = St::InField;
            }
            break;
        case St::InField:
            if (c == ',') {
                end_field();
                st = St::StartField;
            } else if (c == '\n') end_record();
            else {
                // A quote inside an unquoted value stands for itself too.
                const std::size_t run = 1 + plain_run(i + 1, false);
                out.add(bytes.substr(i, run));
                i += run - 1;
            }
            break;
        case St::InQuoted:
            // A quote may close the value or be the first of a doubled pair; the next character
            // decides.
            if (c == '"') st = St::QuoteInQuoted;
            else if (c == '\n') out.add('\n');
            else {
                const std::size_t run = 1 + plain_run(i + 1, true);
                out.add(bytes.substr(i, run));
                i += run - 1;
            }
            break;
        case St::QuoteInQuoted:
            // A doubled quote stands for one, and the value goes on: "a""b" reads as a"b.
            if (c == '"') {
                out.add('"');
                st = St::InQuoted;
            } else if (c == ',') {
                end_field();
                st = St::StartField;
            } else if (c == '\n') end_record();
            else {
                // Text after a closing quote is kept, as lenient readers do.
                out.add(c);
                st = St::InField;
            }
            break;
        }
    }
    // The last line needs no line end; an open quote is closed by the end.
    if (st != St::StartRecord) end_record();
    // A file that is empty or has only blank lines never ends a header, so the data has no columns
    // and no rows.
    return data;
}

// ---- Bitwarden JSON ---------------------------------------------------------------------

namespace {

// Reads a Bitwarden export in one pass, keeping only what its records need
// (the folders' ids and names, each login's texts): a document of many
// small values costs no tree of them. Values are read as the document reader
// reads them: a repeated member takes its last value; a value that is not
// text reads as its written number, else as empty.
class BitwardenReader : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit BitwardenReader(const StopFlag* stop) : stop_(stop) {}

    bool null() override { return scalar({}, false, false, true); }
    bool boolean(bool value) override { return scalar({}, value, false, false); }
    bool number_integer(number_integer_t value) override
    {
        // The comparison with 1 serves the item's type, where 1 marks a login. The written number
        // is kept as well, for a name or an id given as a number.
        return scalar(std::to_string(value), value != 0, value == 1, false);
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        return scalar(std::to_string(value), value != 0, value == 1, false);
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        return scalar(qf::json_number_text(value), value != 0.0, value == 1.0, false);
    }
    bool string(string_t& value) override
    {
        // Each string value passes here, so the limit holds also for texts that no record keeps.
        check_field_size(value.size());
        // Must be taken before the move below, which may empty `value`.
        const bool truth = !value.empty();
        return scalar(std::move(value), truth, false, false);
    }
    bool binary(binary_t&) override { return scalar({}, false, false, false); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool key(string_t& name) override
    {
        // A name comes before its value and inside an open object, so there is a frame to hold it
        // until place() reads it.
        Frame& f = frames_.back();
        f.key = std::move(name);
        // A member met again takes its last value: what its earlier value
        // gave is forgotten.
        if (f.role == Role::Top) {
            if (f.key == "items") {
                // Stays at Other until place() has seen what kind of value the member has.
                items_ = ItemsKind::Other;
                items_count_ = 0;
                logins_.clear();
            } else if (f.key == "folders") {
                folders_.clear();
            }
        } else if (f.role == Role::Item && f.key == "login") {
            login_ = {};
        } else if (f.role == Role::Login && f.key == "uris") {
            login_.site.clear();
        }
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override
    {
        // Returning false ends the parse. Only the position is kept, because the parser's own
        // message can quote the text, which may hold passwords.
        error_at_ = position;
        return false;
    }

    // The records, once the whole text is read.
    ImportData finish(std::string_view bytes)
    {
        // Malformed text is reported first, as the other marks may then be incomplete, and an
        // encrypted export is named as such before its items are judged. Missing or null items are
        // accepted and give no records.
        if (error_at_) throw qf::JSONDecodeError(position_text("Invalid JSON text", bytes, *error_at_));
        if (!top_object_) throw qf::ValueError("a Bitwarden export is a JSON object; this file holds something else");
        if (encrypted_) throw EncryptedExportError();
        if (items_ == ItemsKind::Other) throw qf::ValueError("'items' of the Bitwarden export is not a list");
        ImportData data;
        data.format = SourceFormat::Json;
        data.records.reserve(logins_.size());
        for (auto& login : logins_) {
            ImportRecord r;
            r.service = core::py_strip(login.name);
            r.site = core::py_strip(login.site);
            r.username = core::py_strip(login.username);
            // The password alone is not trimmed: blanks at its ends may belong to it.
            r.password = std::move(login.password);
            r.totp_secret = core::py_strip(login.totp);
            r.notes = core::py_strip(login.notes);
            std::string folder;
            // A null folderId and a null folder id both read as empty text. The flag keeps an item
            // without a folder from being put into a folder without an id.
            if (login.has_folder) {
                const auto it = folders_.find(login.folder_id);
                if (it != folders_.end()) folder = core::py_strip(it->second);
            }
            r.category = folder.empty() ? std::string("Bitwarden") : folder;
            data.records.push_back(std::move(r));
        }
        return data;
    }

private:
    // A container's role follows from its parent's role and the member's name, and tells place()
    // what the values inside mean. Containers within Other are Other again, so whole branches of
    // no use are passed over.
    enum class Role : std::uint8_t { Other, Top, Folders, Folder, Items, Item, Login, Uris, Uri, Encrypted };
    enum class ItemsKind : std::uint8_t { Absent, Null, List, Other };
    struct Frame {
        Role role;
        bool object;
        std::string key;        // of the member being read (objects)
        std::size_t count = 0;  // elements met (arrays)
    };
    // A value as the records read it: its text (empty for null, flags and
    // containers, "{" or "[" while a container opens), its truth, whether it
    // is a number equal to 1, whether it is null.
    struct Scalar {
        std::string text;
        bool truth = false;
        bool one = false;
        bool is_null = false;
    };
    struct Login {
        bool is_login = false;
        bool has_folder = false;
        std::string name, notes, folder_id, site, username, password, totp;
    };

    // Where a value stands: the role of the container it opens (Other for
    // a scalar), after what it gives its parent has been taken.
    Role place(const Scalar& v, bool container)
    {
        if (frames_.empty()) {
            // This is the document's own value. Anything but an object leaves the flag false, and
            // finish() refuses the file.
            top_object_ = container && v.text == "{";
            return top_object_ ? Role::Top : Role::Other;
        }
        Frame& f = frames_.back();
        // Counted before the switch, so the first element of a list sees 1.
        if (!f.object) ++f.count;
        switch (f.role) {
        case Role::Top:
            if (f.key == "encrypted") {
                // A container comes with a truth of false, so an empty one leaves the export
                // unencrypted; the first value inside it sets the flag.
                encrypted_ = v.truth;
                return container ? Role::Encrypted : Role::Other;
            }
            if (f.key == "folders") return container && v.text == "[" ? Role::Folders : Role::Other;
            if (f.key == "items") {
                items_ = container && v.text == "[" ? ItemsKind::List : (v.is_null && !container) ? ItemsKind::Null
                                                                                                   : ItemsKind::Other;
                return items_ == ItemsKind::List ? Role::Items : Role::Other;
            }
            return Role::Other;
        case Role::Encrypted:
            encrypted_ = true;  // a container with something in it
            return Role::Other;
        case Role::Folders:
            if (container && v.text == "{") {
                // Emptied here, or a folder without an id or a name would take those of the folder
                // before.
                folder_id_.clear();
                folder_name_.clear();
                return Role::Folder;
            }
            return Role::Other;
        case Role::Folder:
            if (f.key == "id") folder_id_ = scalar_or_empty(v, container);
            else if (f.key == "name") folder_name_ = scalar_or_empty(v, container);
            return Role::Other;
        case Role::Items:
            // Elements of every kind count, not just logins, so the limit bounds the length of the
            // list itself.
            if (++items_count_ > IMPORT_MAX_RECORDS) throw ImportLimitError(ImportLimit::Records);
            if (container && v.text == "{") {
                item_ = {};
                login_ = {};
                return Role::Item;
            }
            return Role::Other;
        case Role::Item:
            // Members may come in any order, so the type is only noted here; close() decides
            // whether the item is kept.
            if (f.key == "type") item_.is_login = !container && v.one;
            else if (f.key == "name") item_.name = scalar_or_empty(v, container);
            else if (f.key == "notes") item_.notes = scalar_or_empty(v, container);
            else if (f.key == "folderId") {
                item_.has_folder = container || !v.is_null;
                item_.folder_id = scalar_or_empty(v, container);
            } else if (f.key == "login") {
                return container && v.text == "{" ? Role::Login : Role::Other;
            }
            return Role::Other;
        case Role::Login:
            if (f.key == "username") login_.username = scalar_or_empty(v, container);
            else if (f.key == "password") login_.password = scalar_or_empty(v, container);
            else if (f.key == "totp") login_.totp = scalar_or_empty(v, container);
            else if (f.key == "uris") return container && v.text == "[" ? Role::Uris : Role::Other;
            return Role::Other;
        case Role::Uris:
            // Only the first address gives the site. When the first element is not an object the
            // site stays empty, even if a later one has an address.
            if (f.count == 1) {
                login_.site.clear();
                return container && v.text == "{" ? Role::Uri : Role::Other;
            }
            return Role::Other;
        case Role::Uri:
            if (f.key == "uri") login_.site = scalar_or_empty(v, container);
            return Role::Other;
        case Role::Other:
            return Role::Other;
        }
        return Role::Other;
    }

    // The text of a container is only its opening bracket and must not end up in a record.
    static std::string scalar_or_empty(const Scalar& v, bool container) { return container ? std::string() : v.text; }

    bool scalar(std::string text, bool truth, bool one, bool is_null)
    {
        place(Scalar{std::move(text), truth, one, is_null}, false);
        return true;
    }
    bool open(bool object)
    {
        // The flag is read once every 1024 containers.
        if ((++containers_ & 0x3FF) == 0) check_stop(stop_);
        // frames_ holds the containers already open, so 256 levels pass and the next one throws.
        if (frames_.size() >= static_cast<std::size_t>(JSON_MAX_DEPTH))
            throw qf::JSONDecodeError("Nesting deeper than 256 levels");
        // Must come before the push: place() takes the last frame for the parent.
        const Role role = place(Scalar{object ? "{" : "[", false, false, false}, true);
        frames_.push_back({role, object, {}, 0});
        return true;
    }
    bool close()
    {
        const Frame f = std::move(frames_.back());
        frames_.pop_back();
        if (f.role == Role::Folder) {
            // A folder id met again takes the last name.
            folders_[folder_id_] = folder_name_;
        } else if (f.role == Role::Item && item_.is_login) {
            // The login's texts wait apart from the item, so that key() can drop them all at once
            // when the item has a second login member.
            item_.username = std::move(login_.username);
            item_.password = std::move(login_.password);
            item_.totp = std::move(login_.totp);
            item_.site = std::move(login_.site);
            logins_.push_back(std::move(item_));
        }
        return true;
    }

    // `at` counts the bytes read, the faulty one included, so one is taken off. Continuation bytes
    // are skipped to count characters: in one line of ASCII, a position of 8 gives column 8 and
    // char 7.
    static std::string position_text(const char* what, std::string_view bytes, std::size_t at)
    {
        at = std::min(at == 0 ? 0 : at - 1, bytes.size());
        std::size_t line = 1, column = 1, chars = 0;
        for (std::size_t i = 0; i < at; ++i) {
            if ((static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) continue;
            ++chars;
            if (bytes[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return std::string(what) + ": line " + std::to_string(line) + " column " + std::to_string(column) + " (char " +
               std::to_string(chars) + ")";
    }

    const StopFlag* stop_;
    std::vector<Frame> frames_;
    std::size_t containers_ = 0;
    std::optional<std::size_t> error_at_;
    bool top_object_ = false;
    bool encrypted_ = false;
    ItemsKind items_ = ItemsKind::Absent;
    std::size_t items_count_ = 0;
    // Looked up only in finish(), because the folders may come after the items in the file.
    std::unordered_map<std::string, std::string> folders_;
    std::string folder_id_, folder_name_;
    Login item_;
    struct {
        std::string username, password, totp, site;
    } login_;
    std::vector<Login> logins_;
};

}  // namespace

ImportData read_bitwarden_json(std::string_view bytes, const StopFlag* stop)
{
    check_file_size(bytes.size());
    check_utf8(bytes);
    BitwardenReader reader(stop);
    // A limit or a stop throws straight through the parser. A syntax error only ends the parse and
    // is recorded in the reader, so the result is not needed here: finish() throws for it.
    nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &reader);
    ImportData data = reader.finish(bytes);
    app::log_debug(kUnit,
                   "[Import Wizard] Bitwarden: " + std::to_string(data.records.size()) + " login entries loaded");
    return data;
}

// ---- KeePass 2 XML ----------------------------------------------------------------------

namespace {

// One reading of a KeePass 2 export, in order, keeping only what the records
// need: the groups (parent, first name), and for each entry its fields and
// its group. Paths are put together at the end, once per group that has
// entries.
class KeePassWalk {
public:
    // Reads every token of `xml`; a bad document or a limit passed throws.
    void read(QXmlStreamReader& xml, const StopFlag* stop)
    {
        std::size_t tokens = 0;
        while (!xml.atEnd()) {
            // The flag is read once every 4096 tokens.
            if ((++tokens & 0xFFF) == 0) check_stop(stop);
            switch (xml.readNext()) {
            case QXmlStreamReader::DTD:
                // Without a document type declaration, the text cannot declare entities of its own
                // to be expanded.
                throw qf::ValueError("XML document type declarations are not accepted (line " +
                                     std::to_string(xml.lineNumber()) + ")");
            case QXmlStreamReader::StartElement: start_element(xml.name()); break;
            case QXmlStreamReader::EndElement: end_element(); break;
            case QXmlStreamReader::Characters: characters(xml); break;
            default: break;
            }
        }
        // atEnd() is true after an error as well as at the real end, so the loop alone does not
        // tell them apart.
        if (xml.hasError()) {
            throw qf::ValueError(xml.errorString().toStdString() + ": line " + std::to_string(xml.lineNumber()) +
                                 ", column " + std::to_string(xml.columnNumber()));
        }
        if (!document_seen) throw qf::ValueError("no element found");
    }

    // The kept entries with their group paths as categories, groups depth
    // first in document order.
    ImportData records()
    {
        // The walk starts at Root when the document element has one, else at
        // the document element: the groups of the other start are left out.
        const auto walked = [&](const XmlGroup& g) { return g.under_root == root_seen; };
        // Lengths first (a deep chain of long names is never spelled out), then
        // the path of each group whose entries are kept, once.
        std::vector<std::size_t> length(groups.size());
        std::vector<std::string> path(groups.size());
        std::vector<bool> built(groups.size(), false);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            XmlGroup& group = groups[g];
            // Trimmed before path_of() reads the names, so the lengths and the paths agree.
            group.name = core::py_strip(group.name);
            const std::size_t own = code_points(group.name);
            const std::size_t parent = group.parent < 0 ? 0 : length[static_cast<std::size_t>(group.parent)];
            // The parent comes earlier in the list, so its length is known. Bc inside A gives 1 +
            // 1 + 2 = 4 for A/Bc; below a parent with an empty path no slash is counted, as
            // path_of() writes none.
            length[g] = parent == 0 ? own : parent + 1 + own;
        }
        // Climbs to the top group and keeps each path it builds. It must run after the length
        // check below: a parent's path is never longer than its child's, so that check also bounds
        // the paths built on the way.
        const std::function<const std::string&(std::size_t)> path_of = [&](std::size_t g) -> const std::string& {
            if (!built[g]) {
                const int parent = groups[g].parent;
                const std::string parent_path = parent < 0 ? std::string() : path_of(static_cast<std::size_t>(parent));
                path[g] = parent_path.empty() ? groups[g].name : parent_path + "/" + groups[g].name;
                built[g] = true;
            }
            return path[g];
        };
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // Only groups that give entries count. A long path that no record uses is no reason to
            // refuse the file.
            if (groups[g].records > 0 && walked(groups[g]) && length[g] > IMPORT_MAX_GROUP_PATH)
                throw ImportLimitError(ImportLimit::GroupPath);
        }

        // Depth first in document order: groups are numbered as they open, so a
        // group's own entries, in order, then those of its sub-groups.
        std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.group < b.group; });
        ImportData data;
        data.format = SourceFormat::Xml;
        data.records.reserve(kept.size());
        for (auto& k : kept) {
            // Left out this late because Root may come after other groups of the document element,
            // so the start is known only once all is read.
            if (!walked(groups[static_cast<std::size_t>(k.group)])) continue;
            const std::string& p = path_of(static_cast<std::size_t>(k.group));
            k.record.category = p.empty() ? std::string("KeePass") : p;
            data.records.push_back(std::move(k.record));
        }
        return data;
    }

private:
    // Document is the outermost element and Start its first Root child. An element inside an Other
    // is Other too, so nothing below an unknown element is taken.
    enum class Role : std::uint8_t { Other, Document, Start, Group, GroupName, Entry, String, Key, Value };
    struct Frame {
        Role role;
        int group;
        bool had_child = false;
    };
    struct Kept {
        int group;
        ImportRecord record;
    };

    // A Value may come before its Key and must then be kept until the Key is known. Once the Key
    // is known, only the values of the wanted fields are copied.
    bool wanted_key() const { return !has_key || field_of(key).has_value(); }

    void start_element(QStringView name)
    {
        if (open.size() >= IMPORT_MAX_NESTING) throw ImportLimitError(ImportLimit::Nesting);
        // A child ends the text of its parent for good. The pointer may also lead into `groups`,
        // which can move when a group is added below, so it must be dropped first.
        capture = nullptr;
        Frame frame{Role::Other, -1};
        if (open.empty()) {
            frame.role = Role::Document;
            document_seen = true;
        } else {
            Frame& parent = open.back();
            parent.had_child = true;
            switch (parent.role) {
            case Role::Document:
                if (name == u"Root" && !root_seen) {
                    frame.role = Role::Start;
                    root_seen = true;
                }
                // Groups directly below the document element are taken as well, for a document
                // without a Root; under_root tells the two kinds apart at the end.
                [[fallthrough]];
            case Role::Start:
                if (name == u"Group") {
                    frame = {Role::Group, static_cast<int>(groups.size())};
                    groups.push_back({-1, parent.role == Role::Start, false, 0, {}});
                }
                break;
            case Role::Group:
                if (name == u"Group") {
                    frame = {Role::Group, static_cast<int>(groups.size())};
                    // A sub-group takes over under_root, so each group knows its start without
                    // climbing to the top.
                    groups.push_back(
                        {parent.group, groups[static_cast<std::size_t>(parent.group)].under_root, false, 0, {}});
                } else if (name == u"Entry") {
                    frame = {Role::Entry, parent.group};
                    // Without this, an entry that lacks a field would take the value of the entry
                    // before.
                    for (auto& f : fields) f.clear();
                } else if (name == u"Name" && !groups[static_cast<std::size_t>(parent.group)].named) {
                    frame = {Role::GroupName, parent.group};
                    // Set even if the name turns out to be empty: a later Name child does not
                    // replace the first.
                    groups[static_cast<std::size_t>(parent.group)].named = true;
                    capture = &groups[static_cast<std::size_t>(parent.group)].name;
                }
                break;
            case Role::Entry:
                // Other children of an entry are passed over with all they hold, so an entry
                // nested inside one of them is not read as a record.
                if (name == u"String") {
                    frame = {Role::String, parent.group};
                    key.clear();
                    value.clear();
                    has_key = has_value = false;
                }
                break;
            case Role::String:
                // The first Key and the first Value of a String count; further ones are ignored.
                if (name == u"Key" && !has_key) {
                    frame = {Role::Key, parent.group};
                    has_key = true;
                    capture = &key;
                } else if (name == u"Value" && !has_value) {
                    frame = {Role::Value, parent.group};
                    has_value = true;
                    if (wanted_key()) capture = &value;
                }
                break;
            default: break;
            }
        }
        // Comes last because `parent` refers into `open`, whose elements this may move.
        open.push_back(frame);
    }

    void end_element()
    {
        // Text after a closed child is not taken either, so a captured text ends at the first
        // child.
        capture = nullptr;
        if (open.empty()) return;
        const Frame frame = open.back();
        open.pop_back();
        // A String without a Key or without a Value changes nothing. A field written twice in an
        // entry takes its last value.
        if (frame.role == Role::String && has_key && has_value) {
            if (const auto f = field_of(key)) fields[*f] = std::move(value);
        } else if (frame.role == Role::Entry) {
            ImportRecord r;
            r.service = core::py_strip(fields[TITLE]);
            // An entry without a title is dropped before it counts towards the limit or its group.
            if (r.service.empty()) return;
            if (kept.size() == IMPORT_MAX_RECORDS) throw ImportLimitError(ImportLimit::Records);
            r.site = core::py_strip(fields[URL]);
            r.username = core::py_strip(fields[USERNAME]);
            r.password = std::move(fields[PASSWORD]);
            r.notes = core::py_strip(fields[NOTES]);
            r.totp_secret = core::py_strip(fields[OTP]);
            ++groups[static_cast<std::size_t>(frame.group)].records;
            kept.push_back({frame.group, std::move(r)});
        }
    }

    void characters(const QXmlStreamReader& xml)
    {
        if (capture != nullptr) {
            // The text of one element can arrive in several pieces, so each is appended and the
            // limit is tested on the sum.
            const QByteArray text = xml.text().toUtf8();
            capture->append(text.constData(), static_cast<std::size_t>(text.size()));
            check_field_size(capture->size());
        }
    }

    std::vector<Frame> open;
    std::vector<XmlGroup> groups;
    std::vector<Kept> kept;
    bool document_seen = false;
    bool root_seen = false;
    // The entry being read and its String being read.
    std::array<std::string, FIELD_COUNT> fields;
    std::string key, value;
    bool has_key = false, has_value = false;
    std::string* capture = nullptr;  // text of the innermost element, until its first child
};

}  // namespace

ImportData read_keepass_xml(std::string_view bytes, const StopFlag* stop)
{
    // There is no UTF-8 check here, unlike in the other two readers: an XML document may use
    // another encoding, which the XML reader decodes.
    check_file_size(bytes.size());
    check_xml_attributes(bytes, stop);

    // The bytes are shared, not copied, so they must outlive the buffer and the reader, which both
    // end with this call.
    QByteArray raw = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&raw);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&device);
    xml.setEntityExpansionLimit(1024);
    // Namespaces play no part in an export: without them, no element costs
    // a search through the declarations in scope.
    xml.setNamespaceProcessing(false);

    KeePassWalk walk;
    walk.read(xml, stop);
    // Moves the kept entries out of the walk, so it can be called only once.
    ImportData data = walk.records();
    app::log_debug(kUnit, "[Import Wizard] KeePass XML: " + std::to_string(data.records.size()) + " entries loaded");
    return data;
}

ImportData load_import_file(const std::filesystem::path& path, SourceFormat format, const StopFlag* stop)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Refuses a large file before it is loaded. When the size cannot be had, the readers' own
    // check on the bytes still applies.
    if (!ec) check_file_size(size);
    const std::string bytes = core::read_file_bytes(path);
    check_stop(stop);
    switch (format) {
    case SourceFormat::Json: return read_bitwarden_json(bytes, stop);
    case SourceFormat::Xml: return read_keepass_xml(bytes, stop);
    case SourceFormat::Csv: break;
    }
    return read_csv(bytes, stop);
}

// ---- detection and mapping ------------------------------------------------------------

std::optional<std::string_view> Detection::detected() const
{
    // Half of the expected columns is enough: exactly 0.5 passes.
    if (best_id.empty() || best_score < 0.5) return std::nullopt;
    return best_id;
}

Detection detect_source(const std::vector<std::string>& columns)
{
    std::unordered_set<std::string> names;
    for (const auto& c : columns) names.insert(core::py_lower(core::py_strip(c)));
    Detection d;
    for (const auto& source : SOURCES) {
        // Skipping a source without expected columns also keeps the division below from dividing
        // by zero.
        if (!source.auto_detect || source.expected_columns.empty()) continue;
        std::size_t found = 0;
        for (const auto& expected : source.expected_columns) {
            if (names.count(core::py_lower(expected))) ++found;
        }
        // The columns url, username and password give Chrome 3/4, Firefox and LastPass 3/8 and
        // 1Password 3/6, so Chrome is chosen.
        const double score = static_cast<double>(found) / static_cast<double>(source.expected_columns.size());
        d.scores.push_back({source.id, score});
        // Only a strictly better score replaces the best one, so on a tie the source listed first
        // wins.
        if (d.best_id.empty() || score > d.best_score) {
            d.best_id = source.id;
            d.best_score = score;
        }
    }
    return d;
}

std::string_view guess_mapping_for_column(std::string_view column)
{
    const std::string plain = core::py_lower(core::py_strip(column));
    // Both spellings are tried: totp_secret matches as written, while Login_Name matches only as
    // login name, with a blank.
    std::string spaced = plain;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    std::replace(spaced.begin(), spaced.end(), '-', ' ');
    for (const auto& row : aliases()) {
        for (const auto& name : row.names) {
            if (name == plain || name == spaced) return row.target;
        }
    }
    return IGNORE_TARGET;
}

ColumnMapping guess_mapping(const std::vector<std::string>& columns)
{
    ColumnMapping mapping;
    // One target per column in the same order: the position is what ties a target to its column.
    // Several columns may get the same target.
    mapping.reserve(columns.size());
    for (const auto& c : columns) mapping.emplace_back(guess_mapping_for_column(c));
    return mapping;
}

namespace {

using Slot = std::string ImportRecord::*;

// The mapped columns and the record field each one fills, in column order.
std::vector<std::pair<std::size_t, Slot>> mapped_columns(const ImportData& data, const ColumnMapping& mapping)
{
    std::vector<std::pair<std::size_t, Slot>> mapped;
    // A mapping shorter than the header leaves the last columns out.
    for (std::size_t i = 0; i < data.columns.size() && i < mapping.size(); ++i) {
        const std::string& t = mapping[i];
        // The notes target fills `note`, whereas the Bitwarden and KeePass XML readers fill
        // `notes`; normalize_entry() looks at both.
        Slot slot = nullptr;
        if (t == "service") slot = &ImportRecord::service;
        else if (t == "username") slot = &ImportRecord::username;
        else if (t == "password") slot = &ImportRecord::password;
        else if (t == "site") slot = &ImportRecord::site;
        else if (t == "notes") slot = &ImportRecord::note;
        else if (t == "category") slot = &ImportRecord::category;
        else if (t == "totp_secret") slot = &ImportRecord::totp_secret;
        else if (t == "favorite") slot = &ImportRecord::favorite;
        // An ignored column or an unknown target has no slot and is left out, so its cells are
        // never looked up.
        if (slot) mapped.emplace_back(i, slot);
    }
    return mapped;
}

ImportRecord csv_record(const ImportData& data, const std::vector<std::pair<std::size_t, Slot>>& mapped, std::size_t row)
{
    ImportRecord r;
    for (const auto& [column, slot] : mapped) {
        const std::string_view raw = data.cell(row, column);
        std::string value = slot == &ImportRecord::password ? std::string(raw) : core::py_strip(raw);
        std::string& target = r.*slot;
        // When several columns fill one field, the last value that is not empty wins: x then an
        // empty cell keeps x, x then y gives y.
        if (target.empty() || !value.empty()) target = std::move(value);
    }
    return r;
}

}  // namespace

std::vector<ImportRecord> build_csv_records(const ImportData& data, const ColumnMapping& mapping)
{
    const auto mapped = mapped_columns(data, mapping);
    std::vector<ImportRecord> records;
    // With nothing mapped there are no records, rather than one empty record per row.
    if (mapped.empty()) return records;
    records.reserve(data.row_count());
    for (std::size_t row = 0; row < data.row_count(); ++row) records.push_back(csv_record(data, mapped, row));
    return records;
}

// ---- normalisation and preview --------------------------------------------------------

ImportedEntry normalize_entry(const ImportRecord& record, std::string_view source_id)
{
    ImportedEntry e;
    e.service = core::py_strip(record.service);
    e.site = core::py_strip(record.site);
    e.username = core::py_strip(record.username);
    e.category = core::py_strip(record.category);
    // Taken over as it is; the other texts are trimmed.
    e.password = record.password;
    e.note = core::py_strip(record.note);
    if (e.note.empty()) e.note = core::py_strip(record.notes);
    e.totp_secret = core::py_strip(record.totp_secret);
    e.favorite = favorite_from_text(record.favorite);
    // The service is never left empty: it takes the site, else the username, else a fixed name.
    if (e.service.empty()) {
        if (!e.site.empty()) e.service = e.site;
        else if (!e.username.empty()) e.service = e.username;
        else e.service = "Imported entry";
    }
    if (e.category.empty()) e.category = std::string(default_category_for(source_id));
    return e;
}

ImportPreview parse_entries(const ImportData* data, const ColumnMapping& mapping, std::string_view source_id,
                            const qf::Json& vault_entries)
{
    ImportPreview out;
    if (data == nullptr || data->empty()) {
        app::log_debug(kUnit, "[Import Wizard] ERROR: No file data to parse!");
        return out;
    }
    // Holds the vault's entries and those already taken from the file, so a repeat within the file
    // is a duplicate too.
    std::unordered_set<Signature, SignatureHash> seen;
    if (vault_entries.is_array()) {
        seen.reserve(vault_entries.size() + data->size());
        for (const auto& entry : vault_entries) {
            if (!entry.is_object()) continue;
            std::string service = text_field(entry, "service");
            // Follows the fallback to the site in normalize_entry(), so a vault entry without a
            // service can still match an imported one.
            if (service.empty()) service = text_field(entry, "site");
            // Must be formed as the signature below: service and username trimmed and in lower
            // case, the password unchanged.
            seen.insert({core::py_lower(core::py_strip(service)), core::py_lower(core::py_strip(text_field(entry, "username"))),
                         text_field(entry, "password")});
        }
    }
    // CSV records are made one at a time, as they are looked at.
    const bool csv = data->format == SourceFormat::Csv;
    const auto mapped = csv ? mapped_columns(*data, mapping) : std::vector<std::pair<std::size_t, Slot>>();
    // The mapping matters to CSV alone; without a mapped column there is nothing to look at.
    const std::size_t count = csv ? (mapped.empty() ? 0 : data->row_count()) : data->records.size();
    out.preview_entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ImportedEntry e = csv ? normalize_entry(csv_record(*data, mapped, i), source_id)
                              : normalize_entry(data->records[i], source_id);
        // An entry without a password appears in none of the lists, not even among the duplicates.
        if (e.password.empty()) continue;
        Signature sig{core::py_lower(e.service), core::py_lower(e.username), e.password};
        // The set takes a signature with its own copies of the texts, so the entry is still whole
        // and can be moved to either list.
        if (!seen.insert(std::move(sig)).second) {
            out.duplicates.push_back(std::move(e));
            continue;
        }
        const bool weak = core::score_single_password(e.password).score < IMPORT_WEAK_SCORE;
        // A weak entry goes into both lists, so it is copied here before the move below empties
        // it.
        if (weak) out.weak_passwords.push_back(e);
        out.preview_entries.push_back(std::move(e));
    }
    return out;
}

}  // namespace qf::components
