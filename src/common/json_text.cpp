/*
 * Turns a JSON value into text, or into a byte count, with one recursive walk, and merges objects.
 * write_value() and its helpers are templates over their destination: a std::string grows through
 * append_wiping(), a TextSize only adds up lengths, so a size and the text it stands for come from
 * the same code. The public functions differ in the layout, in where the text goes and in what
 * happens to it when the walk throws.
 */
#include "common/json_text.h"
#include "common/json_size.h"

#include "common/errors.h"
#include "common/json_wipe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qf {
namespace {

// A text written here may hold passwords: it grows through append_wiping().
void put(std::string& out, std::string_view text) { append_wiping(out, text); }

void put(std::string& out, char c) { append_wiping(out, std::string_view(&c, 1)); }

// The writer's output counted instead of kept.
struct TextSize {
    std::size_t bytes = 0;
};

// The type of the first argument picks counting or writing, so both pairs of put() must take the
// same pieces.
void put(TextSize& out, std::string_view text) { out.bytes += text.size(); }

void put(TextSize& out, char) { ++out.bytes; }

// Ordinary characters go out in whole runs, broken only where an escape is needed. In a"b the
// quote at index 1 sends a, then its escape, and the b from index 2 follows after the loop.
template <typename Out>
void write_string(Out& out, const std::string& s)
{
    put(out, '"');
    const size_t n = s.size();
    size_t run = 0;  // start of the current run of characters written as they are
    for (size_t i = 0; i < n; ++i) {
        // Without the cast, UTF-8 bytes would be negative where char is signed, fall below 0x20
        // and be escaped.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        put(out, std::string_view(s).substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"': put(out, "\\\""); break;
        case '\\': put(out, "\\\\"); break;
        case '\n': put(out, "\\n"); break;
        case '\r': put(out, "\\r"); break;
        case '\t': put(out, "\\t"); break;
        case '\b': put(out, "\\b"); break;
        case '\f': put(out, "\\f"); break;
        default: {
            // Six characters and the terminator take 7 bytes, since c is below 0x20 here.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            put(out, buf);
        }
        }
    }
    put(out, std::string_view(s).substr(run, n - run));
    put(out, '"');
}

// An indent of 2 at depth 3 gives a line break and six blanks; an indent of 0 gives line breaks
// alone.
template <typename Out>
void newline(Out& out, const JsonStyle& style, int depth)
{
    put(out, '\n');
    for (int i = 0; i < style.indent * depth; ++i) put(out, ' ');
}

template <typename Out>
void write_value(Out& out, const Json& v, const JsonStyle& style, int depth)
{
    switch (v.type()) {
    case Json::value_t::null: put(out, "null"); return;
    case Json::value_t::boolean: put(out, v.get<bool>() ? "true" : "false"); return;
    case Json::value_t::number_integer: put(out, std::to_string(v.get<std::int64_t>())); return;
    case Json::value_t::number_unsigned: put(out, std::to_string(v.get<std::uint64_t>())); return;
    case Json::value_t::number_float: put(out, json_number_text(v.get<double>())); return;
    case Json::value_t::string: write_string(out, v.get_ref<const std::string&>()); return;
    case Json::value_t::binary: put(out, "null"); return;
    case Json::value_t::discarded: return;
    case Json::value_t::array:
    case Json::value_t::object: break;
    }

    // The reader refuses deeper text, so nothing the program wrote would
    // read back.
    if (depth >= JSON_MAX_DEPTH) {
        // The outermost container has depth 0, so 256 levels are written and the next one is
        // refused. Part of the text may already be in `out` by then.
        throw ValueError("JSON nesting deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels");
    }
    const bool is_object = v.is_object();
    const char open = is_object ? '{' : '[';
    const char close = is_object ? '}' : ']';
    if (v.empty()) {
        put(out, open);
        put(out, close);
        return;
    }
    const bool pretty = style.indent >= 0;
    // With an indent, items end their line before the line break, so the
    // separator loses its trailing blank (", " becomes ",").
    std::string_view item_sep = style.item_separator;
    if (pretty) {
        while (!item_sep.empty() && item_sep.back() == ' ') {
            item_sep.remove_suffix(1);
        }
    }
    put(out, open);
    bool first = true;
    if (is_object) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) put(out, item_sep);
            first = false;
            if (pretty) newline(out, style, depth + 1);
            write_string(out, it.key());
            put(out, style.key_separator);
            write_value(out, it.value(), style, depth + 1);
        }
    } else {
        for (const auto& item : v) {
            if (!first) put(out, item_sep);
            first = false;
            if (pretty) newline(out, style, depth + 1);
            write_value(out, item, style, depth + 1);
        }
    }
    // The closing bracket stands one level further out than the items.
    if (pretty) newline(out, style, depth);
    put(out, close);
}

}  // namespace

std::string json_number_text(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Both zeros compare equal to 0.0, so only the sign bit tells them apart.
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest digits that read back to the same double, then laid out the
    // way the original program's number printer did: plain notation while
    // the decimal exponent lies in [-4, 16), scientific outside it.
    char buf[64];
    // The longest result, a sign, 17 digits, a point and an exponent such as e-308, fits easily,
    // so res.ec is not looked at. to_chars() writes no terminator.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    std::string sign;
    if (sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto epos = sci.find('e');
    std::string mantissa = sci.substr(0, epos);
    const int exp10 = std::atoi(sci.c_str() + epos + 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    // 1234.5 arrives as 1.2345e+03: digits 12345, decpt 4. 0.00025 arrives as 2.5e-04: digits 25,
    // decpt -3.
    const int decpt = exp10 + 1;  // value = 0.digits * 10^decpt
    std::string out = sign;
    if (decpt > -4 && decpt <= 16) {
        // Digits 25 with decpt -3 give 0.00025.
        if (decpt <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-decpt), '0');
            out += digits;
        } else if (static_cast<size_t>(decpt) >= digits.size()) {
            // Digits 1 with decpt 3 give 100.0; the added .0 keeps it from reading back as an
            // integer.
            out += digits;
            out.append(static_cast<size_t>(decpt) - digits.size(), '0');
            out += ".0";
        } else {
            // Digits 12345 with decpt 4 give 1234.5.
            out += digits.substr(0, static_cast<size_t>(decpt));
            out += ".";
            out += digits.substr(static_cast<size_t>(decpt));
        }
        return out;
    }
    // 1e16 has decpt 17 and comes here: 1e+16. The exponent has at least two digits, as in
    // 1.5e-07.
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += ".";
        out += digits.substr(1);
    }
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    out += ebuf;
    return out;
}

std::string json_dumps_styled(const Json& value, const JsonStyle& style)
{
    std::string out;
    try {
        write_value(out, value, style, 0);
    } catch (...) {
        // The unfinished text may already hold passwords, and the caller will not get it to wipe.
        wipe_bytes(out);
        throw;
    }
    return out;
}

std::string json_dumps(const Json& value)
{
    return json_dumps_styled(value, JsonStyle{});
}

// When the walk throws, what was appended so far stays in `out`.
void json_dumps_into(std::string& out, const Json& value)
{
    write_value(out, value, JsonStyle{}, 0);
}

// Equals the length of json_dumps() only while both use the same default style.
std::size_t json_dumps_size(const Json& value)
{
    TextSize size;
    write_value(size, value, JsonStyle{}, 0);
    return size.bytes;
}

std::string json_dumps_indent(const Json& value, int indent)
{
    JsonStyle style;
    style.indent = indent;
    return json_dumps_styled(value, style);
}

void json_update(Json& target, const Json& source)
{
    if (!target.is_object() || !source.is_object()) {
        throw TypeError("json_update needs two objects");
    }
    if (&target == &source) return;
    auto& members = *target.get_ptr<Json::object_t*>();
    const auto& added = source.get_ref<const Json::object_t&>();
    // A plain lookup goes through the members in order, so its cost is the product of the sizes:
    // 16 by 16 still goes this way, 17 by 16 (272) builds the index.
    if (members.size() * added.size() <= 256) {
        for (const auto& [key, value] : added) target[key] = value;
        return;
    }
    // Positions of the target's names; the names are looked up through the
    // source's members, which do not move.
    std::unordered_map<std::string_view, std::size_t> where;
    where.reserve(members.size() + added.size());
    // The index needs views of names that stay put; `members` may move its elements when it grows.
    std::vector<std::string> names;  // the target's names, copied once
    names.reserve(members.size());
    for (const auto& m : members) names.push_back(m.first);
    // emplace() keeps the first position of a repeated name, the one a search from the front would
    // find.
    for (std::size_t i = 0; i < names.size(); ++i) where.emplace(names[i], i);
    for (const auto& [key, value] : added) {
        const auto found = where.find(std::string_view(key));
        if (found != where.end()) {
            (members.begin() + static_cast<std::ptrdiff_t>(found->second))->second = value;
        } else {
            where.emplace(std::string_view(key), members.size());
            // The index took members.size() just before, the place this member now gets.
            members.emplace_back(key, value);
        }
    }
}

}  // namespace qf
