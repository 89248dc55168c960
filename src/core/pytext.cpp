#include "core/pytext.h"

#include "common/errors.h"

#include <QChar>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qf::core {

// ---- code points -------------------------------------------------------------

std::u32string to_u32(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1; cp = b & 0x1F; min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2; cp = b & 0x0F; min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3; cp = b & 0x07; min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (p[j] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[j] & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            i = ok ? j : std::max(j, i + 1);
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string to_utf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

std::size_t py_len(std::string_view utf8)
{
    return to_u32(utf8).size();
}

std::size_t py_len(const QString& text)
{
    std::size_t n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) ++n;
    }
    return n;
}

// ---- character classes -------------------------------------------------------

namespace {

struct Range {
    char32_t lo;
    char32_t hi;
};

// Characters with the Unicode Lowercase / Uppercase property that are not
// Ll / Lu and have no case mapping that tells them apart (modifier letters,
// ordinal indicators, ...). Characters with a mapping are found by it.
constexpr Range OTHER_LOWER[] = {
    {0x00AA, 0x00AA}, {0x00BA, 0x00BA}, {0x02B0, 0x02B8}, {0x02C0, 0x02C1},
    {0x02E0, 0x02E4}, {0x0345, 0x0345}, {0x037A, 0x037A},
    {0x1D2C, 0x1D6A}, {0x1D78, 0x1D78}, {0x1D9B, 0x1DBF}, {0x2071, 0x2071},
    {0x207F, 0x207F}, {0x2090, 0x209C}, {0x2170, 0x217F}, {0x24D0, 0x24E9},
    {0x2C7C, 0x2C7D}, {0xA69C, 0xA69D}, {0xA770, 0xA770},
    {0xA7F8, 0xA7F9}, {0xAB5C, 0xAB5F}, {0x10780, 0x10780},
    {0x10783, 0x10785}, {0x10787, 0x107B0}, {0x107B2, 0x107BA},
};
constexpr Range OTHER_UPPER[] = {
    {0x2160, 0x216F}, {0x24B6, 0x24CF}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169},
    {0x1F170, 0x1F189},
};

// Ideographs that carry a numeric value (Unihan) and so are numeric as well
// as letters.
constexpr char32_t NUMERIC_IDEOGRAPHS[] = {
    0x3405, 0x3483, 0x382A, 0x3B4D, 0x4E00, 0x4E03, 0x4E07, 0x4E09, 0x4E5D, 0x4E8C, 0x4E94,
    0x4E96, 0x4EBF, 0x4EC0, 0x4EDF, 0x4EE8, 0x4F0D, 0x4F70, 0x5104, 0x5146, 0x5169, 0x516B,
    0x516D, 0x5341, 0x5343, 0x5344, 0x5345, 0x534C, 0x53C1, 0x53C2, 0x53C3, 0x53C4, 0x56DB,
    0x58F1, 0x58F9, 0x5E7A, 0x5EFE, 0x5EFF, 0x5F0C, 0x5F0D, 0x5F0E, 0x5F10, 0x62FE, 0x634C,
    0x67D2, 0x6F06, 0x7396, 0x767E, 0x8086, 0x842C, 0x8CAE, 0x8CB3, 0x8D30, 0x9621, 0x9646,
    0x964C, 0x9678, 0x96F6, 0xF96B, 0xF973, 0xF978, 0xF9B2, 0xF9D1, 0xF9D3, 0xF9FD, 0x20001,
    0x20064, 0x200E2, 0x20121, 0x2092A, 0x20983, 0x2098C, 0x2099C, 0x20AEA, 0x20AFD, 0x20B19,
    0x22390, 0x22998, 0x23B1B, 0x2626D, 0x2F890,
};

template <std::size_t N>
bool in_ranges(const Range (&table)[N], char32_t c)
{
    for (const auto& r : table) {
        if (c < r.lo) return false;
        if (c <= r.hi) return true;
    }
    return false;
}

}  // namespace

bool py_isdecimal(char32_t c)
{
    if (c < 0x80) return c >= '0' && c <= '9';
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

bool py_isdigit(char32_t c)
{
    if (c < 0x80) return c >= '0' && c <= '9';
    return QChar::digitValue(c) >= 0 || QChar::category(c) == QChar::Number_DecimalDigit;
}

bool py_isnumeric(char32_t c)
{
    if (c < 0x80) return c >= '0' && c <= '9';
    switch (QChar::category(c)) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    case QChar::Letter_Other:
        return std::binary_search(std::begin(NUMERIC_IDEOGRAPHS), std::end(NUMERIC_IDEOGRAPHS), c);
    default:
        return false;
    }
}

bool py_isalpha(char32_t c)
{
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return QChar::isLetter(c);
}

bool py_isalnum(char32_t c)
{
    return py_isalpha(c) || py_isnumeric(c);
}

bool py_isupper(char32_t c)
{
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    if (QChar::category(c) == QChar::Letter_Uppercase) return true;
    return in_ranges(OTHER_UPPER, c);
}

bool py_islower(char32_t c)
{
    if (c < 0x80) return c >= 'a' && c <= 'z';
    if (QChar::category(c) == QChar::Letter_Lowercase) return true;
    return in_ranges(OTHER_LOWER, c);
}

bool py_isspace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool py_isprintable(char32_t c)
{
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space:
        return false;
    default:
        return true;
    }
}

// ---- case and blanks -----------------------------------------------------------

namespace {

bool is_ascii(std::string_view s)
{
    for (char ch : s) {
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    }
    return true;
}

// UTF-8 to QString keeping every code point (a leading U+FEFF included).
QString qstr(std::string_view s)
{
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (char32_t c : to_u32(s)) {
        if (c >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(static_cast<char16_t>(c)));
        }
    }
    return out;
}

}  // namespace

std::string py_lower(std::string_view text)
{
    if (is_ascii(text)) {
        std::string out(text);
        for (char& ch : out) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        return out;
    }
    return qstr(text).toLower().toStdString();
}

std::string py_upper(std::string_view text)
{
    if (is_ascii(text)) {
        std::string out(text);
        for (char& ch : out) {
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
        return out;
    }
    return qstr(text).toUpper().toStdString();
}

std::string py_capitalize(std::string_view text)
{
    const std::u32string cps = to_u32(text);
    if (cps.empty()) return {};
    std::string out;
    // Title case of the first character (full mapping for "ß" -> "Ss").
    const char32_t first = cps[0];
    if (first == 0xDF) {
        out = "Ss";
    } else {
        append_utf8(out, QChar::toTitleCase(first));
    }
    out += py_lower(to_utf8(std::u32string_view(cps).substr(1)));
    return out;
}

std::string py_lstrip(std::string_view text)
{
    const std::u32string cps = to_u32(text);
    std::size_t b = 0;
    while (b < cps.size() && py_isspace(cps[b])) ++b;
    return to_utf8(std::u32string_view(cps).substr(b));
}

std::string py_rstrip(std::string_view text)
{
    const std::u32string cps = to_u32(text);
    std::size_t e = cps.size();
    while (e > 0 && py_isspace(cps[e - 1])) --e;
    return to_utf8(std::u32string_view(cps).substr(0, e));
}

std::string py_strip(std::string_view text)
{
    const std::u32string cps = to_u32(text);
    std::size_t b = 0;
    std::size_t e = cps.size();
    while (b < e && py_isspace(cps[b])) ++b;
    while (e > b && py_isspace(cps[e - 1])) --e;
    return to_utf8(std::u32string_view(cps).substr(b, e - b));
}

QString py_strip(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && py_isspace(text.at(b).unicode())) ++b;
    while (e > b && py_isspace(text.at(e - 1).unicode())) --e;
    return text.mid(b, e - b);
}

std::string py_prefix(std::string_view text, std::size_t n)
{
    const std::u32string cps = to_u32(text);
    return to_utf8(std::u32string_view(cps).substr(0, std::min(n, cps.size())));
}

// ---- numbers --------------------------------------------------------------------

double py_round(double x, int ndigits)
{
    if (!std::isfinite(x) || x == 0.0) return x;
    if (ndigits > 323) return x;
    if (ndigits < -308) return std::copysign(0.0, x);
    if (ndigits >= 0) {
        // printf converts from the exact binary value and breaks exact ties to
        // even, which is what Python's correctly rounded round() does.
        std::vector<char> buf(static_cast<std::size_t>(ndigits) + 400);
        std::snprintf(buf.data(), buf.size(), "%.*f", ndigits, x);
        return std::copysign(std::strtod(buf.data(), nullptr), x);
    }
    const double scale = std::pow(10.0, -ndigits);
    const double y = std::nearbyint(x / scale) * scale;
    return std::copysign(y, x);
}

long long py_round_int(double x)
{
    if (std::isnan(x)) throw qf::ValueError("cannot convert float NaN to integer");
    if (std::isinf(x)) throw qf::OSError("cannot convert float infinity to integer");
    const double r = std::nearbyint(x);
    return static_cast<long long>(r);
}

namespace {

std::string group_digits(std::string_view digits, char sep)
{
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(sep);
        out.push_back(digits[i]);
    }
    return out;
}

// Groups the whole part of a plain number text ("-1234.5" -> "-1,234.5").
std::string group_number_text(const std::string& text, char sep)
{
    std::size_t start = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) start = 1;
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return text.substr(0, start) + group_digits(std::string_view(text).substr(start, end - start), sep) +
           text.substr(end);
}

std::string float_repr(double v)
{
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return qf::json_number_text(v);
}

}  // namespace

std::string py_group(long long value)
{
    return group_number_text(std::to_string(value), ',');
}

std::string py_group(double value)
{
    return group_number_text(float_repr(value), ',');
}

// ---- repr() / str() --------------------------------------------------------------

namespace {

void append_hex(std::string& out, char32_t c, int width)
{
    static const char* hex = "0123456789abcdef";
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 0xF]);
}

std::string repr_str(std::string_view text, bool ascii_only)
{
    const std::u32string cps = to_u32(text);
    bool has_single = false;
    bool has_double = false;
    for (char32_t c : cps) {
        if (c == '\'') has_single = true;
        if (c == '"') has_double = true;
    }
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    for (char32_t c : cps) {
        if (c == static_cast<char32_t>(quote) || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            append_hex(out, c, 2);
        } else if (c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (!ascii_only && py_isprintable(c)) {
            append_utf8(out, c);
        } else if (c <= 0xFF) {
            out += "\\x";
            append_hex(out, c, 2);
        } else if (c <= 0xFFFF) {
            out += "\\u";
            append_hex(out, c, 4);
        } else {
            out += "\\U";
            append_hex(out, c, 8);
        }
    }
    out.push_back(quote);
    return out;
}

std::string repr_value(const qf::Json& v, bool ascii_only)
{
    switch (v.type()) {
    case qf::Json::value_t::null:
    case qf::Json::value_t::discarded:
        return "None";
    case qf::Json::value_t::boolean:
        return v.get<bool>() ? "True" : "False";
    case qf::Json::value_t::number_integer:
        return std::to_string(v.get<std::int64_t>());
    case qf::Json::value_t::number_unsigned:
        return std::to_string(v.get<std::uint64_t>());
    case qf::Json::value_t::number_float:
        return float_repr(v.get<double>());
    case qf::Json::value_t::string:
        return repr_str(v.get_ref<const std::string&>(), ascii_only);
    case qf::Json::value_t::array: {
        std::string out = "[";
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ", ";
            first = false;
            out += repr_value(item, ascii_only);
        }
        return out + "]";
    }
    case qf::Json::value_t::object: {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            if (!first) out += ", ";
            first = false;
            out += repr_str(key, ascii_only);
            out += ": ";
            out += repr_value(item, ascii_only);
        }
        return out + "}";
    }
    case qf::Json::value_t::binary:
        break;
    }
    return "b''";
}

}  // namespace

std::string py_repr(const qf::Json& value)
{
    return repr_value(value, false);
}

std::string py_repr_str(std::string_view text)
{
    return repr_str(text, false);
}

std::string py_str(const qf::Json& value)
{
    if (value.is_string()) return value.get<std::string>();
    return py_repr(value);
}

// ---- format() ------------------------------------------------------------------------

namespace {

struct Spec {
    char32_t fill = ' ';
    char align = 0;      // 0 = type default
    char sign = '-';
    bool zero = false;
    std::size_t width = 0;
    char grouping = 0;   // ',' or '_'
    int precision = -1;
    char type = 0;
};

bool is_align(char32_t c)
{
    return c == '<' || c == '>' || c == '^' || c == '=';
}

Spec parse_spec(std::string_view text)
{
    Spec s;
    const std::u32string cps = to_u32(text);
    std::size_t i = 0;
    const std::size_t n = cps.size();
    if (n >= 2 && is_align(cps[1])) {
        s.fill = cps[0];
        s.align = static_cast<char>(cps[1]);
        i = 2;
    } else if (n >= 1 && is_align(cps[0])) {
        s.align = static_cast<char>(cps[0]);
        i = 1;
    }
    if (i < n && (cps[i] == '+' || cps[i] == '-' || cps[i] == ' ')) s.sign = static_cast<char>(cps[i++]);
    if (i < n && cps[i] == '0') {
        s.zero = true;
        ++i;
    }
    while (i < n && cps[i] >= '0' && cps[i] <= '9') s.width = s.width * 10 + (cps[i++] - '0');
    if (i < n && (cps[i] == ',' || cps[i] == '_')) s.grouping = static_cast<char>(cps[i++]);
    if (i < n && cps[i] == '.') {
        ++i;
        if (i >= n || cps[i] < '0' || cps[i] > '9') throw qf::ValueError("Format specifier missing precision");
        s.precision = 0;
        while (i < n && cps[i] >= '0' && cps[i] <= '9') s.precision = s.precision * 10 + static_cast<int>(cps[i++] - '0');
    }
    if (i < n) {
        if (i + 1 != n || cps[i] >= 0x80) throw qf::ValueError("Invalid format specifier");
        s.type = static_cast<char>(cps[i]);
    }
    if (s.zero && !s.align) {
        s.fill = '0';
        s.align = '=';
    }
    return s;
}

std::string pad(std::string body, const Spec& s, char default_align)
{
    std::string sign;
    if (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ') && s.align == '=') {
        sign = body.substr(0, 1);
        body.erase(0, 1);
    }
    const std::size_t len = py_len(body) + sign.size();
    if (len >= s.width) return sign + body;
    const std::size_t total = s.width - len;
    std::string fill;
    append_utf8(fill, s.fill);
    auto repeat = [&](std::size_t k) {
        std::string r;
        for (std::size_t j = 0; j < k; ++j) r += fill;
        return r;
    };
    const char align = s.align ? s.align : default_align;
    switch (align) {
    case '<': return sign + body + repeat(total);
    case '^': return sign + repeat(total / 2) + body + repeat(total - total / 2);
    case '=': return sign + repeat(total) + body;
    default: return repeat(total) + sign + body;
    }
}

std::string with_sign(std::string digits, bool negative, char sign)
{
    const char lead = negative ? '-' : (sign == '+' || sign == ' ') ? sign : '\0';
    if (lead) digits.insert(digits.begin(), lead);
    return digits;
}

std::string format_float(double v, const Spec& s)
{
    const bool negative = std::signbit(v) && !std::isnan(v);
    const double a = std::fabs(v);
    std::string body;
    char type = s.type;
    if (!std::isfinite(a)) {
        body = std::isnan(a) ? "nan" : "inf";
        if (type == 'F' || type == 'E' || type == 'G') body = std::isnan(a) ? "NAN" : "INF";
        if (type == '%') body += "%";
    } else if (type == 0 && s.precision < 0) {
        body = float_repr(a);
    } else {
        const int prec = s.precision < 0 ? 6 : s.precision;
        std::vector<char> buf(static_cast<std::size_t>(prec) + 400);
        switch (type) {
        case 'f': case 'F':
            std::snprintf(buf.data(), buf.size(), "%.*f", prec, a);
            body = buf.data();
            break;
        case '%':
            std::snprintf(buf.data(), buf.size(), "%.*f", prec, a * 100.0);
            body = std::string(buf.data()) + "%";
            break;
        case 'e': case 'E':
            std::snprintf(buf.data(), buf.size(), type == 'e' ? "%.*e" : "%.*E", prec, a);
            body = buf.data();
            break;
        case 'g': case 'G':
            std::snprintf(buf.data(), buf.size(), type == 'g' ? "%.*g" : "%.*G", prec == 0 ? 1 : prec, a);
            body = buf.data();
            break;
        default: {  // no type, with a precision: as 'g', scientific from exp >= p - 1
            const int p = prec == 0 ? 1 : prec;
            std::snprintf(buf.data(), buf.size(), "%.*e", p - 1, a);
            const std::string sci = buf.data();
            const int exp10 = std::atoi(sci.c_str() + sci.find('e') + 1);
            auto strip_zeros = [](std::string t, bool keep_one) {
                const auto dot = t.find('.');
                if (dot == std::string::npos) return keep_one ? t + ".0" : t;
                while (t.back() == '0') t.pop_back();
                if (t.back() == '.') {
                    if (keep_one) t.push_back('0');
                    else t.pop_back();
                }
                return t;
            };
            if (exp10 < -4 || exp10 >= p - 1) {
                const auto e = sci.find('e');
                body = strip_zeros(sci.substr(0, e), false) + sci.substr(e);
            } else {
                std::snprintf(buf.data(), buf.size(), "%.*f", p - 1 - exp10, a);
                body = strip_zeros(buf.data(), true);
            }
            break;
        }
        }
    }
    if (s.grouping && std::isfinite(a) && body.find('e') == std::string::npos &&
        body.find('E') == std::string::npos) {
        body = group_number_text(body, s.grouping);
    }
    return pad(with_sign(body, negative, s.sign), s, '>');
}

std::string format_int(long double v, bool negative, const std::string& abs_digits, const Spec& s)
{
    switch (s.type) {
    case 0: case 'd': case 'n': {
        if (s.precision >= 0) throw qf::ValueError("Precision not allowed in integer format specifier");
        std::string body = s.grouping ? group_digits(abs_digits, s.grouping) : abs_digits;
        return pad(with_sign(body, negative, s.sign), s, '>');
    }
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case '%':
        return format_float(static_cast<double>(v), s);
    default:
        throw qf::ValueError(std::string("Unknown format code '") + s.type + "' for object of type 'int'");
    }
}

}  // namespace

std::string py_format_value(const qf::Json& value, std::string_view spec_text)
{
    if (spec_text.empty()) return py_str(value);
    const Spec s = parse_spec(spec_text);
    switch (value.type()) {
    case qf::Json::value_t::string: {
        if (s.type != 0 && s.type != 's') {
            throw qf::ValueError(std::string("Unknown format code '") + s.type + "' for object of type 'str'");
        }
        if (s.sign != '-') throw qf::ValueError("Sign not allowed in string format specifier");
        if (s.grouping) throw qf::ValueError(std::string("Cannot specify '") + s.grouping + "' with 's'.");
        if (s.align == '=') throw qf::ValueError("'=' alignment not allowed in string format specifier");
        std::string body = value.get<std::string>();
        if (s.precision >= 0) body = py_prefix(body, static_cast<std::size_t>(s.precision));
        return pad(body, s, '<');
    }
    case qf::Json::value_t::boolean: {
        const bool b = value.get<bool>();
        return format_int(b ? 1 : 0, false, b ? "1" : "0", s);
    }
    case qf::Json::value_t::number_integer: {
        const auto i = value.get<std::int64_t>();
        std::string digits = std::to_string(i);
        const bool negative = i < 0;
        if (negative) digits.erase(0, 1);
        return format_int(static_cast<long double>(i), negative, digits, s);
    }
    case qf::Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        return format_int(static_cast<long double>(u), false, std::to_string(u), s);
    }
    case qf::Json::value_t::number_float:
        if (s.type && std::string_view("fFeEgG%").find(s.type) == std::string_view::npos) {
            throw qf::ValueError(std::string("Unknown format code '") + s.type + "' for object of type 'float'");
        }
        return format_float(value.get<double>(), s);
    case qf::Json::value_t::null:
        throw qf::TypeError("unsupported format string passed to NoneType.__format__");
    case qf::Json::value_t::array:
        throw qf::TypeError("unsupported format string passed to list.__format__");
    default:
        throw qf::TypeError("unsupported format string passed to dict.__format__");
    }
}

namespace {

const qf::Json& lookup_field(std::string_view field, const FormatArgs& args)
{
    std::size_t end = 0;
    while (end < field.size() && field[end] != '.' && field[end] != '[') ++end;
    const std::string_view base = field.substr(0, end);
    bool numeric = !base.empty();
    for (char ch : base) numeric = numeric && ch >= '0' && ch <= '9';
    if (base.empty() || numeric) {
        const std::string index = base.empty() ? "0" : std::string(base);
        throw qf::IndexError("Replacement index " + index + " out of range for positional args tuple");
    }
    const auto it = args.find(base);
    if (it == args.end()) throw qf::KeyError(base);
    const qf::Json* current = &it->second;
    std::size_t i = end;
    while (i < field.size()) {
        if (field[i] == '.') {
            std::size_t j = i + 1;
            while (j < field.size() && field[j] != '.' && field[j] != '[') ++j;
            const std::string type = current->is_object() ? "dict" : current->is_array() ? "list"
                                   : current->is_string() ? "str" : current->is_null() ? "NoneType"
                                   : current->is_boolean() ? "bool" : current->is_number_float() ? "float" : "int";
            throw qf::AttributeError("'" + type + "' object has no attribute '" + std::string(field.substr(i + 1, j - i - 1)) + "'");
        }
        // field[i] == '['
        const std::size_t close = field.find(']', i);
        if (close == std::string_view::npos) throw qf::ValueError("Missing ']' in format string");
        const std::string key(field.substr(i + 1, close - i - 1));
        bool is_index = !key.empty();
        for (char ch : key) is_index = is_index && ch >= '0' && ch <= '9';
        if (current->is_array() && is_index) {
            const std::size_t k = std::stoul(key);
            if (k >= current->size()) throw qf::IndexError("list index out of range");
            current = &(*current)[k];
        } else if (current->is_object() && !is_index) {
            const auto found = current->find(key);
            if (found == current->end()) throw qf::KeyError(key);
            current = &*found;
        } else {
            throw qf::TypeError("value is not subscriptable with " + py_repr_str(key));
        }
        i = close + 1;
        if (i < field.size() && field[i] != '.' && field[i] != '[') {
            throw qf::ValueError("Only '.' or '[' may follow ']' in format field specifier");
        }
    }
    return *current;
}

}  // namespace

std::string py_format(std::string_view fmt, const FormatArgs& args)
{
    std::string out;
    out.reserve(fmt.size());
    std::size_t i = 0;
    const std::size_t n = fmt.size();
    while (i < n) {
        const char ch = fmt[i];
        if (ch == '}') {
            if (i + 1 < n && fmt[i + 1] == '}') {
                out.push_back('}');
                i += 2;
                continue;
            }
            throw qf::ValueError("Single '}' encountered in format string");
        }
        if (ch != '{') {
            out.push_back(ch);
            ++i;
            continue;
        }
        if (i + 1 < n && fmt[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        // A replacement field; nested fields may stand in its spec.
        std::size_t j = i + 1;
        int depth = 1;
        bool in_bracket = false;
        while (j < n) {
            const char c = fmt[j];
            if (c == '[' && depth == 1) in_bracket = true;
            else if (c == ']' && depth == 1) in_bracket = false;
            else if (c == '{' && !in_bracket) ++depth;
            else if (c == '}' && !in_bracket && --depth == 0) break;
            ++j;
        }
        if (j >= n) {
            throw qf::ValueError(i + 1 >= n ? "Single '{' encountered in format string"
                                            : "expected '}' before end of string");
        }
        const std::string_view inner = fmt.substr(i + 1, j - i - 1);
        i = j + 1;
        // field name up to '!' or ':' (outside brackets)
        std::size_t k = 0;
        bool bracket = false;
        while (k < inner.size()) {
            const char c = inner[k];
            if (c == '[') bracket = true;
            else if (c == ']') bracket = false;
            else if (!bracket && (c == '!' || c == ':')) break;
            ++k;
        }
        const std::string_view name = inner.substr(0, k);
        char conversion = 0;
        std::string_view spec;
        if (k < inner.size() && inner[k] == '!') {
            if (k + 1 >= inner.size()) throw qf::ValueError("end of string while looking for conversion specifier");
            conversion = inner[k + 1];
            k += 2;
            if (k < inner.size() && inner[k] != ':') throw qf::ValueError("expected ':' after conversion specifier");
        }
        if (k < inner.size() && inner[k] == ':') spec = inner.substr(k + 1);

        const qf::Json& value = lookup_field(name, args);
        std::string nested_spec;
        if (spec.find('{') != std::string_view::npos) {
            nested_spec = py_format(spec, args);
            spec = nested_spec;
        }
        switch (conversion) {
        case 0:
            out += py_format_value(value, spec);
            break;
        case 'r':
            out += py_format_value(qf::Json(py_repr(value)), spec);
            break;
        case 's':
            out += py_format_value(qf::Json(py_str(value)), spec);
            break;
        case 'a':
            out += py_format_value(qf::Json(repr_value(value, true)), spec);
            break;
        default:
            throw qf::ValueError(std::string("Unknown conversion specifier ") + conversion);
        }
    }
    return out;
}

}  // namespace qf::core
