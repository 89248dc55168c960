#include "components/import_readers.h"

#include "common/json_truth.h"
#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/password_score.h"
#include "core/pytext.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace qf::components {

namespace {

core::Logger& logger()
{
    static core::Logger& log = core::get_logger("quillforge.components.import_wizard");
    return log;
}

// ---- sources ----------------------------------------------------------------------

struct AliasRow {
    std::string_view target;
    std::vector<std::string_view> names;
};

// Column names that suggest each target, tried in this order.
const std::array<AliasRow, 8>& aliases()
{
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

// A value read as text: texts as they are, numbers in their written form,
// anything else (null, flags, containers, absent) empty.
std::string scalar_text(const qf::Json& map, std::string_view key)
{
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    if (it == map.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
    if (it->is_number_float()) return qf::json_number_text(it->get<double>());
    return {};
}

const qf::Json& member(const qf::Json& map, std::string_view key)
{
    static const qf::Json null_value;
    if (!map.is_object()) return null_value;
    const auto it = map.find(key);
    return it == map.end() ? null_value : *it;
}

// ---- XML tree -----------------------------------------------------------------------

struct XmlNode {
    QString name;
    QString text;  // character data before the first child element
    std::vector<int> children;
};

// Reads the whole document into a flat tree (no recursion, so depth cannot
// exhaust the stack). Refuses a DTD, so no entity of the file's own is ever
// declared, let alone expanded or fetched.
std::vector<XmlNode> read_xml_tree(std::string_view bytes)
{
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    xml.setEntityExpansionLimit(1024);
    std::vector<XmlNode> nodes;
    std::vector<int> open;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            throw qf::ValueError("XML document type declarations are not accepted (line " +
                                 std::to_string(xml.lineNumber()) + ")");
        case QXmlStreamReader::StartElement: {
            const int index = static_cast<int>(nodes.size());
            nodes.push_back({xml.name().toString(), {}, {}});
            if (!open.empty()) nodes[static_cast<std::size_t>(open.back())].children.push_back(index);
            open.push_back(index);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty()) {
                XmlNode& node = nodes[static_cast<std::size_t>(open.back())];
                if (node.children.empty()) node.text += xml.text();
            }
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        throw qf::ValueError(xml.errorString().toStdString() + ": line " + std::to_string(xml.lineNumber()) +
                             ", column " + std::to_string(xml.columnNumber()));
    }
    if (nodes.empty()) throw qf::ValueError("no element found");
    return nodes;
}

// First direct child named `name`, or -1.
int child_named(const std::vector<XmlNode>& nodes, int parent, const QString& name)
{
    for (int c : nodes[static_cast<std::size_t>(parent)].children) {
        if (nodes[static_cast<std::size_t>(c)].name == name) return c;
    }
    return -1;
}

std::string child_text(const std::vector<XmlNode>& nodes, int parent, const QString& name)
{
    const int c = child_named(nodes, parent, name);
    return c < 0 ? std::string() : nodes[static_cast<std::size_t>(c)].text.toStdString();
}

std::string field(const std::unordered_map<std::string, std::string>& fields, const std::string& key)
{
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// ---- preview signatures ---------------------------------------------------------------

struct Signature {
    std::string service;
    std::string username;
    std::string password;
    bool operator==(const Signature&) const = default;
};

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

const ImportSource* find_source(std::string_view id)
{
    for (const auto& s : SOURCES) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

std::string_view default_category_for(std::string_view source_id)
{
    if (source_id == "chrome" || source_id == "firefox") return "Browser";
    if (source_id == "lastpass" || source_id == "1password" || source_id == "keepass_csv") return "Password Manager";
    return "Imported";
}

// ---- UTF-8 ----------------------------------------------------------------------------

void check_utf8(std::string_view bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const auto fail = [&](std::size_t pos, const char* reason) {
        char head[96];
        std::snprintf(head, sizeof head, "'utf-8' codec can't decode byte 0x%02x in position %zu: ", b[pos], pos);
        throw qf::UnicodeDecodeError(std::string(head) + reason);
    };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) len = 3;
        else if (c >= 0xF0 && c <= 0xF4) len = 4;
        else fail(i, "invalid start byte");
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= n) fail(i, "unexpected end of data");
            const unsigned char d = b[i + k];
            unsigned char lo = 0x80;
            unsigned char hi = 0xBF;
            if (k == 1) {
                if (c == 0xE0) lo = 0xA0;
                else if (c == 0xED) hi = 0x9F;
                else if (c == 0xF0) lo = 0x90;
                else if (c == 0xF4) hi = 0x8F;
            }
            if (d < lo || d > hi) fail(i, "invalid continuation byte");
        }
        i += len;
    }
}

// ---- CSV ------------------------------------------------------------------------------

ImportData read_csv(std::string_view bytes)
{
    check_utf8(bytes);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);

    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> fields;
    std::string value;
    enum class St { StartRecord, StartField, InField, InQuoted, QuoteInQuoted } st = St::StartRecord;

    const auto end_field = [&] {
        fields.push_back(std::move(value));
        value.clear();
    };
    const auto end_record = [&] {
        end_field();
        lines.push_back(std::move(fields));
        fields.clear();
        st = St::StartRecord;
    };

    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        char c = bytes[i];
        if (c == '\r') {
            if (i + 1 < n && bytes[i + 1] == '\n') ++i;
            c = '\n';
        }
        switch (st) {
        case St::StartRecord:
            if (c == '\n') break;  // blank line
            st = St::StartField;
            [[fallthrough]];
        case St::StartField:
            if (c == '"') st = St::InQuoted;
            else if (c == ',') end_field();
            else if (c == '\n') end_record();
            else {
                value += c;
                st = St::InField;
            }
            break;
        case St::InField:
            if (c == ',') {
                end_field();
                st = St::StartField;
            } else if (c == '\n') end_record();
            else value += c;
            break;
        case St::InQuoted:
            if (c == '"') st = St::QuoteInQuoted;
            else value += c;
            break;
        case St::QuoteInQuoted:
            if (c == '"') {
                value += '"';
                st = St::InQuoted;
            } else if (c == ',') {
                end_field();
                st = St::StartField;
            } else if (c == '\n') end_record();
            else {
                // Text after a closing quote is kept, as lenient readers do.
                value += c;
                st = St::InField;
            }
            break;
        }
    }
    // The last line needs no line end; an open quote is closed by the end.
    if (st != St::StartRecord) end_record();

    ImportData data;
    data.format = SourceFormat::Csv;
    if (lines.empty()) return data;
    const std::vector<std::string>& header = lines.front();
    // A name written twice is one column whose value is its last column's.
    std::vector<std::size_t> source_index;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const auto it = std::find(data.columns.begin(), data.columns.end(), header[i]);
        if (it == data.columns.end()) {
            data.columns.push_back(header[i]);
            source_index.push_back(i);
        } else {
            source_index[static_cast<std::size_t>(it - data.columns.begin())] = i;
        }
    }
    data.rows.reserve(lines.size() - 1);
    for (std::size_t r = 1; r < lines.size(); ++r) {
        std::vector<std::string>& line = lines[r];
        std::vector<std::string> row(data.columns.size());
        for (std::size_t c = 0; c < data.columns.size(); ++c) {
            if (source_index[c] < line.size()) row[c] = std::move(line[source_index[c]]);
        }
        data.rows.push_back(std::move(row));
    }
    return data;
}

// ---- Bitwarden JSON ---------------------------------------------------------------------

ImportData read_bitwarden_json(std::string_view bytes)
{
    check_utf8(bytes);
    const qf::Json doc = qf::json_loads(bytes);
    if (!doc.is_object()) throw qf::ValueError("a Bitwarden export is a JSON object; this file holds something else");
    if (qf::json_truth(member(doc, "encrypted"))) throw EncryptedExportError();

    std::unordered_map<std::string, std::string> folders;
    const qf::Json& folder_list = member(doc, "folders");
    if (folder_list.is_array()) {
        for (const auto& f : folder_list) {
            if (f.is_object()) folders[scalar_text(f, "id")] = scalar_text(f, "name");
        }
    }
    const qf::Json& items = member(doc, "items");
    if (!items.is_null() && !items.is_array()) throw qf::ValueError("'items' of the Bitwarden export is not a list");

    ImportData data;
    data.format = SourceFormat::Json;
    if (items.is_array()) {
        for (const auto& item : items) {
            const qf::Json& type = member(item, "type");
            if (!type.is_number() || type.get<double>() != 1.0) continue;
            const qf::Json& login = member(item, "login");
            ImportRecord r;
            r.service = core::py_strip(scalar_text(item, "name"));
            const qf::Json& uris = member(login, "uris");
            if (uris.is_array() && !uris.empty()) r.site = core::py_strip(scalar_text(uris.front(), "uri"));
            r.username = core::py_strip(scalar_text(login, "username"));
            r.password = scalar_text(login, "password");
            r.totp_secret = core::py_strip(scalar_text(login, "totp"));
            r.notes = core::py_strip(scalar_text(item, "notes"));
            const qf::Json& folder_id = member(item, "folderId");
            std::string folder;
            if (!folder_id.is_null()) {
                const auto it = folders.find(scalar_text(item, "folderId"));
                if (it != folders.end()) folder = core::py_strip(it->second);
            }
            r.category = folder.empty() ? std::string("Bitwarden") : folder;
            data.records.push_back(std::move(r));
        }
    }
    logger().debug("[Import Wizard] Bitwarden: " + std::to_string(data.records.size()) + " login entries loaded");
    return data;
}

// ---- KeePass 2 XML ----------------------------------------------------------------------

ImportData read_keepass_xml(std::string_view bytes)
{
    const std::vector<XmlNode> nodes = read_xml_tree(bytes);
    const QString kGroup = QStringLiteral("Group");
    const QString kEntry = QStringLiteral("Entry");
    const QString kString = QStringLiteral("String");

    int start = child_named(nodes, 0, QStringLiteral("Root"));
    if (start < 0) start = 0;

    ImportData data;
    data.format = SourceFormat::Xml;
    // Depth first in document order: a group's entries, then its sub-groups.
    std::vector<std::pair<int, std::string>> pending;
    const auto push_groups = [&](int parent, const std::string& path) {
        const auto& children = nodes[static_cast<std::size_t>(parent)].children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (nodes[static_cast<std::size_t>(*it)].name == kGroup) pending.emplace_back(*it, path);
        }
    };
    push_groups(start, {});
    while (!pending.empty()) {
        const auto [group, parent_path] = pending.back();
        pending.pop_back();
        const std::string name = core::py_strip(child_text(nodes, group, QStringLiteral("Name")));
        const std::string path = parent_path.empty() ? name : parent_path + "/" + name;
        for (int e : nodes[static_cast<std::size_t>(group)].children) {
            if (nodes[static_cast<std::size_t>(e)].name != kEntry) continue;
            std::unordered_map<std::string, std::string> fields;
            for (int s : nodes[static_cast<std::size_t>(e)].children) {
                if (nodes[static_cast<std::size_t>(s)].name != kString) continue;
                const int key = child_named(nodes, s, QStringLiteral("Key"));
                const int value = child_named(nodes, s, QStringLiteral("Value"));
                if (key < 0 || value < 0) continue;
                fields[nodes[static_cast<std::size_t>(key)].text.toStdString()] =
                    nodes[static_cast<std::size_t>(value)].text.toStdString();
            }
            ImportRecord r;
            r.service = core::py_strip(field(fields, "Title"));
            if (r.service.empty()) continue;
            r.site = core::py_strip(field(fields, "URL"));
            r.username = core::py_strip(field(fields, "UserName"));
            r.password = field(fields, "Password");
            r.notes = core::py_strip(field(fields, "Notes"));
            r.totp_secret = core::py_strip(field(fields, "otp"));
            r.category = path.empty() ? std::string("KeePass") : path;
            data.records.push_back(std::move(r));
        }
        push_groups(group, path);
    }
    logger().debug("[Import Wizard] KeePass XML: " + std::to_string(data.records.size()) + " entries loaded");
    return data;
}

ImportData load_import_file(const std::filesystem::path& path, SourceFormat format)
{
    const std::string bytes = core::read_file_bytes(path);
    switch (format) {
    case SourceFormat::Json: return read_bitwarden_json(bytes);
    case SourceFormat::Xml: return read_keepass_xml(bytes);
    case SourceFormat::Csv: break;
    }
    return read_csv(bytes);
}

// ---- detection and mapping ------------------------------------------------------------

std::optional<std::string_view> Detection::detected() const
{
    if (best_id.empty() || best_score < 0.5) return std::nullopt;
    return best_id;
}

Detection detect_source(const std::vector<std::string>& columns)
{
    std::unordered_set<std::string> names;
    for (const auto& c : columns) names.insert(core::py_lower(core::py_strip(c)));
    Detection d;
    for (const auto& source : SOURCES) {
        if (!source.auto_detect || source.expected_columns.empty()) continue;
        std::size_t found = 0;
        for (const auto& expected : source.expected_columns) {
            if (names.count(core::py_lower(expected))) ++found;
        }
        const double score = static_cast<double>(found) / static_cast<double>(source.expected_columns.size());
        d.scores.push_back({source.id, score});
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
    mapping.reserve(columns.size());
    for (const auto& c : columns) mapping.emplace_back(guess_mapping_for_column(c));
    return mapping;
}

std::vector<ImportRecord> build_csv_records(const ImportData& data, const ColumnMapping& mapping)
{
    using Slot = std::string ImportRecord::*;
    std::vector<std::pair<std::size_t, Slot>> mapped;
    for (std::size_t i = 0; i < data.columns.size() && i < mapping.size(); ++i) {
        const std::string& t = mapping[i];
        Slot slot = nullptr;
        if (t == "service") slot = &ImportRecord::service;
        else if (t == "username") slot = &ImportRecord::username;
        else if (t == "password") slot = &ImportRecord::password;
        else if (t == "site") slot = &ImportRecord::site;
        else if (t == "notes") slot = &ImportRecord::note;
        else if (t == "category") slot = &ImportRecord::category;
        else if (t == "totp_secret") slot = &ImportRecord::totp_secret;
        else if (t == "favorite") slot = &ImportRecord::favorite;
        if (slot) mapped.emplace_back(i, slot);
    }
    std::vector<ImportRecord> records;
    if (mapped.empty()) return records;
    records.reserve(data.rows.size());
    for (const auto& row : data.rows) {
        ImportRecord r;
        for (const auto& [column, slot] : mapped) {
            const std::string& raw = column < row.size() ? row[column] : std::string();
            std::string value = slot == &ImportRecord::password ? raw : core::py_strip(raw);
            std::string& target = r.*slot;
            if (target.empty() || !value.empty()) target = std::move(value);
        }
        records.push_back(std::move(r));
    }
    return records;
}

// ---- normalisation and preview --------------------------------------------------------

bool favorite_from_text(std::string_view text)
{
    const std::string t = core::py_lower(core::py_strip(text));
    return !(t.empty() || t == "0" || t == "false" || t == "no" || t == "off");
}

ImportedEntry normalize_entry(const ImportRecord& record, std::string_view source_id)
{
    ImportedEntry e;
    e.service = core::py_strip(record.service);
    e.site = core::py_strip(record.site);
    e.username = core::py_strip(record.username);
    e.category = core::py_strip(record.category);
    e.password = record.password;
    e.note = core::py_strip(record.note);
    if (e.note.empty()) e.note = core::py_strip(record.notes);
    e.totp_secret = core::py_strip(record.totp_secret);
    e.favorite = favorite_from_text(record.favorite);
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
        logger().debug("[Import Wizard] ERROR: No file data to parse!");
        return out;
    }
    std::unordered_set<Signature, SignatureHash> seen;
    if (vault_entries.is_array()) {
        seen.reserve(vault_entries.size() + data->size());
        for (const auto& entry : vault_entries) {
            if (!entry.is_object()) continue;
            std::string service = text_field(entry, "service");
            if (service.empty()) service = text_field(entry, "site");
            seen.insert({core::py_lower(core::py_strip(service)), core::py_lower(core::py_strip(text_field(entry, "username"))),
                         text_field(entry, "password")});
        }
    }
    const std::vector<ImportRecord> csv_records =
        data->format == SourceFormat::Csv ? build_csv_records(*data, mapping) : std::vector<ImportRecord>();
    const std::vector<ImportRecord>& records = data->format == SourceFormat::Csv ? csv_records : data->records;
    for (const auto& record : records) {
        ImportedEntry e = normalize_entry(record, source_id);
        if (e.password.empty()) continue;
        Signature sig{core::py_lower(e.service), core::py_lower(e.username), e.password};
        if (!seen.insert(std::move(sig)).second) {
            out.duplicates.push_back(std::move(e));
            continue;
        }
        const bool weak = core::score_single_password(e.password).score < IMPORT_WEAK_SCORE;
        if (weak) out.weak_passwords.push_back(e);
        out.preview_entries.push_back(std::move(e));
    }
    return out;
}

}  // namespace qf::components
