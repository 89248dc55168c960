/*
 * Holds the text helpers to Python's results for length, character classes, case, rounding, repr
 * and formatting, mostly through tables of inputs and expected outputs. Text is handled by code
 * point, whether it arrives as UTF-8 or as a QString. Formatting that the helpers do not support
 * has to throw, so that no output can quietly differ from Python's. The tests share no state.
 */
#include "common/errors.h"
#include "core/pytext.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

namespace {

using namespace qf::core;
using qf::Json;

TEST(PyText, LengthCountsCodePoints)
{
    EXPECT_EQ(py_len(""), 0u);
    EXPECT_EQ(py_len("abc"), 3u);
    EXPECT_EQ(py_len("Élan"), 4u);
    EXPECT_EQ(py_len("😀x"), 2u);
    // The emoji takes four bytes in UTF-8 and two units in a QString, yet both overloads count it
    // as one.
    EXPECT_EQ(py_len(QString::fromUtf8("😀x")), 2u);
    EXPECT_EQ(py_len(std::string("\xff\xfe", 2)), 2u);  // malformed bytes read as U+FFFD each
    EXPECT_EQ(to_utf8(to_u32("é😀")), "é😀");
}

TEST(PyText, CharacterClassesFollowUnicode)
{
    struct Case {
        char32_t c;
        bool digit, alpha, alnum, upper, lower, space;
    };
    // The classes are independent of each other: Ⓐ is upper case without being a letter, and ½ is
    // alphanumeric without being a letter or a digit. The zero width space is not white space, but
    // the control character \x1c is.
    const Case cases[] = {
        {U'7', true, false, true, false, false, false},
        {U'²', true, false, true, false, false, false},      // superscript two
        {U'٣', true, false, true, false, false, false},      // Arabic-Indic three
        {U'½', false, false, true, false, false, false},     // numeric, not a digit
        {U'é', false, true, true, false, true, false},
        {U'É', false, true, true, true, false, false},
        {U'ǅ', false, true, true, false, false, false},      // title case: neither
        {U'漢', false, true, true, false, false, false},
        {U'ª', false, true, true, false, true, false},       // Other_Lowercase
        {U'Ⓐ', false, false, false, true, false, false},     // Other_Uppercase symbol
        {U'€', false, false, false, false, false, false},
        {U'\u00a0', false, false, false, false, false, true},
        {U'\x1c', false, false, false, false, false, true},
        {U'\u200b', false, false, false, false, false, false},
    };
    for (const auto& k : cases) {
        // Traced as a number, since several of these characters are invisible in a failure
        // message.
        SCOPED_TRACE(static_cast<unsigned>(k.c));
        EXPECT_EQ(py_isdigit(k.c), k.digit);
        EXPECT_EQ(py_isalpha(k.c), k.alpha);
        EXPECT_EQ(py_isalnum(k.c), k.alnum);
        EXPECT_EQ(py_isupper(k.c), k.upper);
        EXPECT_EQ(py_islower(k.c), k.lower);
        EXPECT_EQ(py_isspace(k.c), k.space);
    }
    // 一 is a letter that also has a numeric value, while ² is a digit but not a decimal one.
    EXPECT_TRUE(py_isnumeric(U'一'));
    EXPECT_FALSE(py_isdecimal(U'²'));
}

TEST(PyText, CaseMappingAndStripping)
{
    EXPECT_EQ(py_lower("ÉLAN-Vital"), "élan-vital");
    // Case mapping can change the length: ß becomes two letters, and İ becomes i with a combining
    // dot. A mapping of one character to one would fail here.
    EXPECT_EQ(py_upper("straße"), "STRASSE");
    EXPECT_EQ(py_lower("İ"), "i\u0307");
    EXPECT_EQ(py_lower("\ufeffA"), "\ufeffa");
    // The rest of the text is lowered too, so the second word loses its capital.
    EXPECT_EQ(py_capitalize("hELLO wORLD"), "Hello world");
    EXPECT_EQ(py_capitalize(""), "");
    EXPECT_EQ(py_strip(" \t\n\u3000 a b \u00a0\x1f"), "a b");
    // Stripping follows py_isspace, so zero width spaces stay.
    EXPECT_EQ(py_strip("\u200bx\u200b"), "\u200bx\u200b");
    EXPECT_EQ(py_lstrip("  a  "), "a  ");
    EXPECT_EQ(py_rstrip("  a  "), "  a");
    EXPECT_EQ(py_strip(QString::fromUtf8("\u2003 Bank ")), QString("Bank"));
    // The cut counts characters; three bytes would give only "Él".
    EXPECT_EQ(py_prefix("Élan", 3), "Éla");
    EXPECT_EQ(py_prefix("ab", 3), "ab");
}

TEST(PyText, RoundHalfToEvenOnBinaryValue)
{
    struct Case {
        double x;
        int nd;
        double want;
    };
    // 0.125 and 0.375 are exact in binary and so are true ties, going to the even digits 0.12 and
    // 0.38. A negative digit count rounds left of the point: -2 turns 1234.5 into 1200.
    const Case cases[] = {
        {33.33333, 1, 33.3}, {12.5, 1, 12.5}, {0.125, 2, 0.12}, {0.375, 2, 0.38},
        {2.675, 2, 2.67},    // 2.675 is 2.67499999... in binary
        {0.05, 1, 0.1},      // 0.05000000000000000277 rounds up
        {0.25, 1, 0.2},      {-0.25, 1, -0.2}, {1234.5, -2, 1200.0}, {66.66666666, 1, 66.7},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.x);
        // The comparison is exact, so the result has to be the very double that the literal gives,
        // not one close to it.
        EXPECT_EQ(py_round(k.x, k.nd), k.want);
    }
    EXPECT_EQ(py_round_int(2.5), 2);
    EXPECT_EQ(py_round_int(3.5), 4);
    EXPECT_EQ(py_round_int(-0.5), 0);
    // NaN has no integer value, so it throws.
    EXPECT_THROW(py_round_int(std::nan("")), qf::ValueError);
}

TEST(PyText, ReprAndStrOfValues)
{
    EXPECT_EQ(py_repr(Json()), "None");
    EXPECT_EQ(py_repr(Json(true)), "True");
    EXPECT_EQ(py_repr(Json(false)), "False");
    EXPECT_EQ(py_repr(Json(14)), "14");
    EXPECT_EQ(py_repr(Json("14")), "'14'");
    EXPECT_EQ(py_repr(Json(1.0)), "1.0");
    // Floats use the shortest digits that read back as the same value, and 1e16 already takes the
    // exponent form.
    EXPECT_EQ(py_repr(Json(0.1)), "0.1");
    EXPECT_EQ(py_repr(Json(1e16)), "1e+16");
    EXPECT_EQ(py_repr(Json("it's")), "\"it's\"");
    // Text holding only single quotes is wrapped in double ones. With both kinds present the
    // wrapper is single, and the inner single quote is escaped.
    EXPECT_EQ(py_repr(Json("a'b\"c")), "'a\\'b\"c'");
    EXPECT_EQ(py_repr(Json("é\n\t\x01\\")), "'é\\n\\t\\x01\\\\'");
    // Invisible characters are escaped, with two hex digits up to \xff and four above, while the
    // printable é stays as it is.
    EXPECT_EQ(py_repr(Json("\u200b\u00a0")), "'\\u200b\\xa0'");
    EXPECT_EQ(py_repr(Json::parse(R"({"a": [1, "x", null], "b": {}})")), "{'a': [1, 'x', None], 'b': {}}");
    // Unlike repr, str gives text without quotes.
    EXPECT_EQ(py_str(Json("14")), "14");
    EXPECT_EQ(py_str(Json(2.5)), "2.5");
}

TEST(PyText, Grouping)
{
    // The LL suffix picks the integer overload; floats keep their fraction, even ".0".
    EXPECT_EQ(py_group(0LL), "0");
    EXPECT_EQ(py_group(999LL), "999");
    EXPECT_EQ(py_group(1000LL), "1,000");
    // The sign is not counted when the digits are grouped by three.
    EXPECT_EQ(py_group(-1234567LL), "-1,234,567");
    EXPECT_EQ(py_group(1234.5), "1,234.5");
    EXPECT_EQ(py_group(1234.0), "1,234.0");
}

TEST(PyText, FormatNamedFields)
{
    const FormatArgs args{{"name", "Bob"}, {"n", 1234567}, {"x", 0.5}, {"flag", true}, {"none", nullptr},
                          {"d", Json::parse(R"({"k": "v"})")}};
    const FormatArgs coherent{
        {"personal", "w"}, {"digits", "42"}, {"symbol", "!"}, {"site3", "Git"}, {"sys3", "WIN"}};
    struct Case {
        const char* fmt;
        // This is a reference, so both argument lists have to outlive the table.
        const FormatArgs& fields;
        const char* want;
    };
    const Case cases[] = {
        {"Hello {name}!", args, "Hello Bob!"},
        {"{{literal}} {name}", args, "{literal} Bob"},
        {"{n}", args, "1234567"},
        {"{x}", args, "0.5"},
        {"{flag} {none}", args, "True None"},
        {"{name}{name}", args, "BobBob"},
        {"{personal}{digits}{symbol}{site3}_{sys3}", coherent, "w42!Git_WIN"},
        {"", args, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.fmt);
        EXPECT_EQ(py_format(k.fmt, k.fields), k.want);
    }
    try {
        py_format("{missing}", args);
        FAIL();
    } catch (const qf::KeyError& e) {
        // The message is the missing name in quotes, as Python's KeyError shows it.
        EXPECT_STREQ(e.what(), "'missing'");
    }
    // Only named fields are supplied, so an automatic or numbered field has nothing to refer to.
    EXPECT_THROW(py_format("{}", args), qf::IndexError);
    EXPECT_THROW(py_format("{0}", args), qf::IndexError);
    EXPECT_THROW(py_format("a } b", args), qf::ValueError);
    EXPECT_THROW(py_format("a {", args), qf::ValueError);
    EXPECT_THROW(py_format("a {name", args), qf::ValueError);
    EXPECT_THROW(py_format("{name:d}", args), qf::ValueError);
    EXPECT_THROW(py_format("{name!z}", args), qf::ValueError);
    // What the program never writes is refused, not written another way
    // than Python would: conversions, specs, attributes and indexes.
    for (const char* fmt : {"{name!r}", "{n:,}", "{x:.1%}", "{x:.2f}", "{name:>5}", "{n:>12,}", "{name:.2}", "{d[k]}", "{d.k}"}) {
        // Several of these are valid in Python, and the fields n, x, name and d do exist, so the
        // error comes from the syntax alone.
        EXPECT_THROW(py_format(fmt, args), qf::ValueError) << fmt;
    }
}

TEST(PyText, FormatValueWithFixedDecimals)
{
    // format(value, ".Nf") as Python writes it: half to even on the exact
    // binary value (0.25 -> 0.2, 0.35 is 0.34999... -> 0.3, 2.675 -> 2.67).
    const std::tuple<Json, const char*, const char*> specs[] = {
        {2.5, ".0f", "2"},      {3.5, ".0f", "4"},        {0.5, ".2f", "0.50"},     {0.25, ".1f", "0.2"},
        {0.35, ".1f", "0.3"},   {2.675, ".2f", "2.67"},   {1023.95, ".1f", "1024.0"}, {-0.05, ".1f", "-0.1"},
        {-0.0, ".1f", "-0.0"},  {5, ".1f", "5.0"},        {true, ".1f", "1.0"},     {1234567.891, ".1f", "1234567.9"},
        {std::numeric_limits<double>::infinity(), ".1f", "inf"},
        {-std::numeric_limits<double>::infinity(), ".1f", "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), ".1f", "nan"},
        {"text", "", "text"},   {14, "", "14"},           {1e-5, "", "1e-05"},
    };
    // Rounding may carry into the whole part, as 1023.95 gives 1024.0. Negative zero keeps its
    // sign, true counts as 1, and an empty spec gives the same text as py_str.
    for (const auto& [v, spec, want] : specs) EXPECT_EQ(py_format_value(v, spec), want) << v << " " << spec;
    // The whole spec has to be a point, digits and f: ".f" lacks the digits, and ".1fx" has text
    // left over.
    for (const char* spec : {",", ".1", ".1%", "f", ".f", ".1e", ">8.1f", ".1fx"}) {
        EXPECT_THROW(py_format_value(Json(1.5), spec), qf::ValueError) << spec;
    }
    EXPECT_THROW(py_format_value(Json("1.5"), ".1f"), qf::ValueError);
    // The error type depends on the value: text with a number spec is a ValueError, null a
    // TypeError.
    EXPECT_THROW(py_format_value(Json(), ".1f"), qf::TypeError);
}

}  // namespace
