// Python-compatible text helpers.
//
// The program counts, classifies and formats text the way its original
// implementation did: lengths in code points, character classes and case
// mappings after Unicode (as Python's str methods), round() half to even on
// the binary value, repr() of values in messages, "{:,}" grouping,
// str.format with named fields and "{:.1f}" of numbers. Every unit that
// counts, classifies or formats text goes through here.
//
// Texts are UTF-8 std::string; malformed bytes read as U+FFFD.
#pragma once

#include "common/json_text.h"

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qf::core {

// ---- code points -----------------------------------------------------------
std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);
// len(): number of code points.
std::size_t py_len(std::string_view utf8);
std::size_t py_len(const QString& text);
inline std::size_t py_len(const char* utf8) { return py_len(std::string_view(utf8)); }

// ---- character classes (one code point, as Python's str methods) ----------
bool py_isdecimal(char32_t c);   // Nd
bool py_isdigit(char32_t c);     // decimal digits and other digits (superscripts, circled)
bool py_isnumeric(char32_t c);   // any numeric character (fractions, roman numerals, ...)
bool py_isalpha(char32_t c);     // letters (L*)
bool py_isalnum(char32_t c);     // alpha or numeric
bool py_isupper(char32_t c);     // Uppercase property
bool py_islower(char32_t c);     // Lowercase property
bool py_isspace(char32_t c);     // str.isspace() / the blanks strip() removes
bool py_isprintable(char32_t c);

// ---- case and blanks ---------------------------------------------------------
std::string py_lower(std::string_view text);   // full Unicode lower-casing
std::string py_upper(std::string_view text);   // full Unicode upper-casing ("ß" -> "SS")
// First character title-cased, the rest lower-cased.
std::string py_capitalize(std::string_view text);
// strip()/lstrip()/rstrip() without arguments: Unicode white space.
std::string py_strip(std::string_view text);
std::string py_lstrip(std::string_view text);
std::string py_rstrip(std::string_view text);
QString py_strip(const QString& text);
inline std::string py_strip(const char* text) { return py_strip(std::string_view(text)); }
// text[:n] in code points.
std::string py_prefix(std::string_view text, std::size_t n);

// ---- numbers -------------------------------------------------------------------
// round(x, ndigits): half to even on the exact binary value.
double py_round(double x, int ndigits);
// round(x): the nearest whole number, ties to even.
long long py_round_int(double x);
// "{:,}" of a whole number: 1234567 -> "1,234,567".
std::string py_group(long long value);
// "{:,}" of a fraction: 1234.5 -> "1,234.5".
std::string py_group(double value);

// ---- repr() / str() of values --------------------------------------------------
// repr(): None, True, 14, 1.5, 'text' (quotes and escapes as Python), [..], {..}.
std::string py_repr(const qf::Json& value);
std::string py_repr_str(std::string_view text);
// str(): as repr() except that a text is itself.
std::string py_str(const qf::Json& value);

// ---- str.format with named fields ----------------------------------------------
using FormatArgs = std::map<std::string, qf::Json, std::less<>>;
// Fills "{name}" from `args` with str() of its value; "{{" and "}}" stand for
// single braces. An unknown name throws qf::KeyError(name); a positional
// field throws qf::IndexError; a malformed format throws qf::ValueError with
// Python's message, and so does a field with a conversion, a spec, an
// attribute or an index (the program writes none: they are not supported).
// Numbers with fixed decimals ("{:.1f}") go through py_format_value.
std::string py_format(std::string_view fmt, const FormatArgs& args);
// format(value, spec), spec "" (str()) or ".<digits>f"; others: ValueError.
std::string py_format_value(const qf::Json& value, std::string_view spec);

}  // namespace qf::core
