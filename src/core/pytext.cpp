/*
 * Reproduces how Python measures, classifies, trims, rounds, prints and formats values, for text
 * held as UTF-8. Text functions mostly decode with to_u32(), work on code points and encode again
 * with append_utf8(), so a character is never cut in half and malformed bytes come back as U+FFFD.
 * The character classes decide what the strip functions remove and what repr escapes; repr in turn
 * serves py_str(), and py_str() serves the two format functions. Decoding does not throw on bad
 * input, whereas integer rounding and formatting refuse it with qf errors.
 */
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
    // Each round consumes at least one byte and appends exactly one code point, so the result
    // never has more elements than the input has bytes.
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        // Smallest code point that needs this sequence length. It exposes overlong forms: C0 80
        // decodes to 0, below 0x80, and is refused.
        char32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1; cp = b & 0x1F; min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2; cp = b & 0x0F; min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3; cp = b & 0x07; min = 0x10000;
        } else {
            // A continuation byte without a lead, or a byte from F8 up, is replaced on its own and
            // decoding resumes at the next byte.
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
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (p[j] & 0x3F);
        }
        // Refuses broken sequences, overlong forms, values past the end of Unicode and surrogates,
        // which UTF-8 may not encode.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // After a broken sequence j stands on the byte that broke it, and that byte is decoded
            // afresh: E2 82 41 gives U+FFFD and then "A". A complete sequence with a forbidden
            // value is skipped whole, for a single U+FFFD.
            i = ok ? j : std::max(j, i + 1);
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

// Writes the shortest form, the lead byte first: U+20AC becomes E2 82 AC. The value is not
// checked, so callers must pass a valid code point, as to_u32() delivers.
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
    // Counts code points, not bytes: "é" takes two bytes and counts 1. A malformed part counts as
    // the U+FFFD put in its place.
    return to_u32(utf8).size();
}

std::size_t py_len(const QString& text)
{
    std::size_t n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the second half of a surrogate pair, so "a" followed by U+1F600 has three UTF-16
        // units and counts 2. A lone surrogate still counts 1.
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) ++n;
    }
    return n;
}

// ---- character classes -------------------------------------------------------

namespace {

// Both ends are included; a single character has lo equal to hi.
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
// Must stay in ascending order without overlaps, like the table above, because in_ranges() stops
// early.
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
        // In a sorted table no later range can match once c lies below lo. U+00B0 passes 00AA,
        // meets 00BA and ends the search.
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
    // Wider than py_isdecimal(): a character outside the decimal digit category counts too when Qt
    // knows a digit value for it.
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
        // Binary search needs the table in ascending order; a value inserted out of place could
        // make its neighbours unfindable. U+4E00 is found here and is therefore numeric and
        // alphabetic at once.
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
    // py_isnumeric() already takes in the decimal digits, so they need no test of their own.
    return py_isalpha(c) || py_isnumeric(c);
}

bool py_isupper(char32_t c)
{
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    // Title-case letters such as U+01C5 have a category of their own and are neither upper nor
    // lower case here.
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
        // The run of typographic spaces ends at U+200A, so the zero-width space U+200B is not
        // blank and the strip functions keep it.
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool py_isprintable(char32_t c)
{
    // The plain space is the one space that counts as printable. The others, such as U+00A0, fall
    // under Separator_Space below and are escaped by repr_str().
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
    // Enough room in any case: a code point takes no more UTF-16 units than it had UTF-8 bytes.
    out.reserve(static_cast<qsizetype>(s.size()));
    for (char32_t c : to_u32(s)) {
        // Code points beyond 16 bits need a surrogate pair: U+1F600 becomes D83D DE00.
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
    // For pure ASCII, changing single bytes gives the full answer and spares the trip through
    // QString. Empty text takes this path too.
    if (is_ascii(text)) {
        std::string out(text);
        for (char& ch : out) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        return out;
    }
    // QString's case conversion does not depend on the user's locale, so the result is the same on
    // each machine.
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
    // The result can be longer than the input: "ß" becomes "SS".
    return qstr(text).toUpper().toStdString();
}

std::string py_capitalize(std::string_view text)
{
    const std::u32string cps = to_u32(text);
    if (cps.empty()) return {};
    std::string out;
    // Title case of the first character (full mapping for "ß" -> "Ss").
    const char32_t first = cps[0];
    // toTitleCase() maps one character to one character and so cannot yield the two letters needed
    // here.
    if (first == 0xDF) {
        out = "Ss";
    } else {
        append_utf8(out, QChar::toTitleCase(first));
    }
    // The rest is lowered, not kept: "hELLO" gives "Hello". A one-character text leaves an empty
    // rest, which is fine.
    out += py_lower(to_utf8(std::u32string_view(cps).substr(1)));
    return out;
}

std::string py_lstrip(std::string_view text)
{
    const std::u32string cps = to_u32(text);
    std::size_t b = 0;
    while (b < cps.size() && py_isspace(cps[b])) ++b;
    // For a text of blanks only, b equals the size, which substr() accepts and answers with an
    // empty view.
    return to_utf8(std::u32string_view(cps).substr(b));
}

std::string py_rstrip(std::string_view text)
{
    const std::u32string cps = to_u32(text);
    std::size_t e = cps.size();
    while (e > 0 && py_isspace(cps[e - 1])) --e;
    // Only the end moves; blanks at the front stay, and a text of blanks only ends with e at 0.
    return to_utf8(std::u32string_view(cps).substr(0, e));
}

std::string py_strip(std::string_view text)
{
    const std::u32string cps = to_u32(text);
    std::size_t b = 0;
    // The second scan stops at b, so e - b cannot go below zero even when the text is all blanks.
    // For "  a " b ends at 2 and e at 3.
    std::size_t e = cps.size();
    while (b < e && py_isspace(cps[b])) ++b;
    while (e > b && py_isspace(cps[e - 1])) --e;
    return to_utf8(std::u32string_view(cps).substr(b, e - b));
}

QString py_strip(const QString& text)
{
    // Looking at single UTF-16 units is enough: the blanks py_isspace() knows all lie below
    // U+10000 and no surrogate is among them, so a pair is never split.
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && py_isspace(text.at(b).unicode())) ++b;
    while (e > b && py_isspace(text.at(e - 1).unicode())) --e;
    return text.mid(b, e - b);
}

std::string py_prefix(std::string_view text, std::size_t n)
{
    const std::u32string cps = to_u32(text);
    // n counts code points, so a multi-byte character is kept or dropped whole; an n beyond the
    // end returns the whole text.
    return to_utf8(std::u32string_view(cps).substr(0, std::min(n, cps.size())));
}

// ---- numbers --------------------------------------------------------------------

double py_round(double x, int ndigits)
{
    // NaN, infinities and both zeros are their own result; -0.0 keeps its sign.
    if (!std::isfinite(x) || x == 0.0) return x;
    // Neighbouring doubles are never close enough for rounding at more than 323 decimals to change
    // one.
    if (ndigits > 323) return x;
    // The rounding unit is at least 1e309 here, and half of that already exceeds the largest
    // double, so the result is zero with the sign of x.
    if (ndigits < -308) return std::copysign(0.0, x);
    if (ndigits >= 0) {
        // printf converts from the exact binary value and breaks exact ties to
        // even, which is what Python's correctly rounded round() does.
        std::vector<char> buf(static_cast<std::size_t>(ndigits) + 400);
        // The 400 spare characters hold the 309 whole digits of the largest double with sign,
        // point and terminator. Rounding 2.675 to 2 decimals gives 2.67, because the stored binary
        // value lies just below 2.675.
        std::snprintf(buf.data(), buf.size(), "%.*f", ndigits, x);
        return std::copysign(std::strtod(buf.data(), nullptr), x);
    }
    // A negative count rounds to tens, hundreds and so on: 1250 with -2 has scale 100, and 12.5
    // goes to the even 12, giving 1200. nearbyint() follows the current rounding mode, by default
    // ties to even.
    const double scale = std::pow(10.0, -ndigits);
    const double y = std::nearbyint(x / scale) * scale;
    return std::copysign(y, x);
}

long long py_round_int(double x)
{
    // NaN and infinity have no integer value and the cast below would be undefined for them, so
    // they are refused first.
    if (std::isnan(x)) throw qf::ValueError("cannot convert float NaN to integer");
    if (std::isinf(x)) throw qf::OSError("cannot convert float infinity to integer");
    // Ties go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The
    // cast is defined only for results within the range of long long.
    const double r = std::nearbyint(x);
    return static_cast<long long>(r);
}

namespace {

std::string group_digits(std::string_view digits, char sep)
{
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // n - i is the number of digits still to write, so a separator falls before each full
        // group of three: 1234567 gets one with 6 left and one with 3 left. The i > 0 test
        // prevents a leading separator.
        if (i > 0 && (n - i) % 3 == 0) out.push_back(sep);
        out.push_back(digits[i]);
    }
    return out;
}

// Groups the whole part of a plain number text ("-1234.5" -> "-1,234.5").
std::string group_number_text(const std::string& text, char sep)
{
    // The sign is set apart so that it is not counted as a digit; otherwise "-123" would become
    // "-,123".
    std::size_t start = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) start = 1;
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // Only the first run of digits is grouped; decimals or an exponent follow unchanged, and "nan"
    // or "inf" have no such run and come out as they are.
    return text.substr(0, start) + group_digits(std::string_view(text).substr(start, end - start), sep) +
           text.substr(end);
}

std::string float_repr(double v)
{
    // JSON has no notation for the non-finite values, so Python's spellings are supplied before
    // the JSON number text is asked for.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return qf::json_number_text(v);
}

}  // namespace

std::string py_group(long long value)
{
    // Grouping works on the text, so the most negative value needs no negation, which would
    // overflow.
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
    // Goes from the highest of `width` hex digits down, which keeps leading zeros: 0x7 with width
    // 2 gives "07". Bits above that width are dropped, so the caller picks one that fits.
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 0xF]);
}

std::string repr_str(std::string_view text)
{
    const std::u32string cps = to_u32(text);
    bool has_single = false;
    bool has_double = false;
    for (char32_t c : cps) {
        if (c == '\'') has_single = true;
        if (c == '"') has_double = true;
    }
    // Single quotes unless the text holds a single quote and no double one: it's is written
    // "it's". With both kinds present single quotes are used and the inner ones escaped.
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    for (char32_t c : cps) {
        // Only the chosen quote is escaped, besides the backslash. The named escapes that follow
        // must come before the general control character test, or a tab would be written as \x09.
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
            // Plain ASCII is settled here, so the category lookup below is made only for
            // characters from 0x80 up.
            out.push_back(static_cast<char>(c));
        } else if (py_isprintable(c)) {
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

std::string repr_value(const qf::Json& v)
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
        // Kept apart from signed numbers because values above the signed 64-bit maximum would
        // otherwise turn negative.
        return std::to_string(v.get<std::uint64_t>());
    case qf::Json::value_t::number_float:
        return float_repr(v.get<double>());
    case qf::Json::value_t::string:
        return repr_str(v.get_ref<const std::string&>());
    case qf::Json::value_t::array: {
        std::string out = "[";
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ", ";
            first = false;
            // Recurses once per nesting level. Strings inside a container are quoted: ["a", null]
            // gives ['a', None].
            out += repr_value(item);
        }
        return out + "]";
    }
    case qf::Json::value_t::object: {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            if (!first) out += ", ";
            first = false;
            out += repr_str(key);
            out += ": ";
            out += repr_value(item);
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
    return repr_value(value);
}

std::string py_repr_str(std::string_view text)
{
    return repr_str(text);
}

std::string py_str(const qf::Json& value)
{
    // Only a string at the top is left without quotes; inside a list or map it goes through
    // py_repr() and gets them.
    if (value.is_string()) return value.get<std::string>();
    return py_repr(value);
}

// ---- format() ------------------------------------------------------------------------
//
// What the program formats: texts with named fields and no spec (messages,
// the coherent generator's formats) and numbers with a fixed count of
// decimals (".1f": sizes and ratios). Anything else is refused with
// ValueError rather than written in a way Python would not.

namespace {

// The decimals of a ".<digits>f" spec, or ValueError.
int fixed_precision(std::string_view spec)
{
    // The minimum of three characters demands at least one digit, so ".f" is refused.
    if (spec.size() < 3 || spec.front() != '.' || spec.back() != 'f') {
        throw qf::ValueError("Unsupported format specifier '" + std::string(spec) + "' (only '.<digits>f')");
    }
    const std::string_view digits = spec.substr(1, spec.size() - 2);
    int precision = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') throw qf::ValueError("Invalid format specifier");
        precision = precision * 10 + (ch - '0');
        // Tested after each digit, so a long run of digits stops before the int can overflow. 100
        // itself is accepted.
        if (precision > 100) throw qf::ValueError("Precision too big");
    }
    return precision;
}

std::string format_fixed(double v, int precision)
{
    // Spelled out here because printf's text for these values can differ between C libraries.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // %f rounds the exact binary value half to even, as Python does.
    std::vector<char> buf(static_cast<std::size_t>(precision) + 400);
    // The limit of 100 decimals from fixed_precision() keeps the longest number within the buffer.
    // 0.25 with one decimal is an exact tie and gives "0.2".
    std::snprintf(buf.data(), buf.size(), "%.*f", precision, v);
    return buf.data();
}

}  // namespace

std::string py_format_value(const qf::Json& value, std::string_view spec)
{
    if (spec.empty()) return py_str(value);
    // The spec is checked before the type, so a malformed one raises ValueError even for null or a
    // list.
    const int precision = fixed_precision(spec);
    switch (value.type()) {
    // A boolean counts as a number once a spec is given: true with ".1f" gives "1.0", but without
    // a spec it gives "True".
    case qf::Json::value_t::boolean: return format_fixed(value.get<bool>() ? 1.0 : 0.0, precision);
    // Integers pass through double, as Python does for "f", so those beyond 2^53 may lose their
    // last digits.
    case qf::Json::value_t::number_integer: return format_fixed(static_cast<double>(value.get<std::int64_t>()), precision);
    case qf::Json::value_t::number_unsigned:
        return format_fixed(static_cast<double>(value.get<std::uint64_t>()), precision);
    case qf::Json::value_t::number_float: return format_fixed(value.get<double>(), precision);
    case qf::Json::value_t::string: throw qf::ValueError("Unknown format code 'f' for object of type 'str'");
    case qf::Json::value_t::null: throw qf::TypeError("unsupported format string passed to NoneType.__format__");
    case qf::Json::value_t::array: throw qf::TypeError("unsupported format string passed to list.__format__");
    default: throw qf::TypeError("unsupported format string passed to dict.__format__");
    }
}

std::string py_format(std::string_view fmt, const FormatArgs& args)
{
    std::string out;
    out.reserve(fmt.size());
    std::size_t i = 0;
    const std::size_t n = fmt.size();
    // Scanning bytes is enough, since no byte of a multi-byte UTF-8 character equals a brace. With
    // name = "x", "{{{name}}}" gives "{", then "x", then "}".
    while (i < n) {
        const char ch = fmt[i];
        // The brace that ends a field is consumed with the field, so one met here must be doubled.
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
        // Must be tested before a field is opened, or "{{" would be read as a field whose name
        // starts with a brace.
        if (i + 1 < n && fmt[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        // The first closing brace ends the field. A nested "{a:{b}}" therefore yields the name
        // "a:{b", which the character check below refuses.
        const std::size_t close = fmt.find('}', i + 1);
        if (close == std::string_view::npos) {
            throw qf::ValueError(i + 1 >= n ? "Single '{' encountered in format string"
                                            : "expected '}' before end of string");
        }
        const std::string_view name = fmt.substr(i + 1, close - i - 1);
        i = close + 1;
        // An empty name leaves this true, so "{}" is handled like "{0}". Arguments exist only by
        // name, which puts any position out of range.
        bool numeric = true;
        for (char c : name) numeric = numeric && c >= '0' && c <= '9';
        if (numeric) {
            const std::string index = name.empty() ? "0" : std::string(name);
            throw qf::IndexError("Replacement index " + index + " out of range for positional args tuple");
        }
        if (name.find_first_of("{!:.[") != std::string_view::npos) {
            throw qf::ValueError("Unsupported replacement field '{" + std::string(name) + "}' (only '{name}')");
        }
        const auto it = args.find(name);
        if (it == args.end()) throw qf::KeyError(name);
        // The inserted text is not scanned again, so braces inside a value are copied as they are.
        out += py_str(it->second);
    }
    return out;
}

}  // namespace qf::core
