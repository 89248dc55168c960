// The library's fast JSON reader must give exactly what the program's JSON
// reader gives (same values, same number kinds, same member order), and the
// same errors.
#include "sealcask/internal_json_reader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>

using Json = nlohmann::ordered_json;
using sealcask::detail::read_json;

namespace {

// Same value, same kinds of numbers, same member order.
void expect_identical(const Json& a, const Json& b, const std::string& where)
{
    // The library's == treats 1 and 1.0 as equal, and signed and unsigned integers too, so the
    // type has to be compared first.
    ASSERT_EQ(a.type(), b.type()) << where;
    if (a.is_object()) {
        // Equal sizes are required before the walk, since ib is advanced without an end check of
        // its own. Walking both in step is what compares the member order.
        ASSERT_EQ(a.size(), b.size()) << where;
        auto ib = b.begin();
        for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) {
            ASSERT_EQ(ia.key(), ib.key()) << where;
            expect_identical(ia.value(), ib.value(), where + "/" + ia.key());
        }
    } else if (a.is_array()) {
        ASSERT_EQ(a.size(), b.size()) << where;
        for (size_t i = 0; i < a.size(); ++i) expect_identical(a[i], b[i], where + "[" + std::to_string(i) + "]");
    } else if (a.is_number_float()) {
        // Bit-for-bit the same double (NaN never occurs in JSON text).
        EXPECT_EQ(a.get<double>(), b.get<double>()) << where;
        // 0.0 == -0.0 is true, so the sign needs its own check.
        EXPECT_EQ(std::signbit(a.get<double>()), std::signbit(b.get<double>())) << where;
    } else {
        EXPECT_EQ(a, b) << where;
    }
}

// The program's reader runs first and its outcome is the expectation: either a value or an error
// message. A non-empty message means the text was refused, and read_json must then refuse it with
// the same words.
void expect_same_as_program_reader(const std::string& text)
{
    Json expected;
    std::string expected_error;
    try {
        expected = qf::json_loads(text);
    } catch (const qf::JSONDecodeError& e) {
        expected_error = e.message();
    }
    if (!expected_error.empty()) {
        try {
            read_json(text);
            // Reached when read_json returns normally on a text the program's reader refused.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const qf::JSONDecodeError& e) {
            EXPECT_EQ(e.message(), expected_error) << text;
        }
        return;
    }
    expect_identical(read_json(text), expected, text);
}

// Joins up to 23 pieces. Multi-byte characters are drawn whole, so the result stays valid UTF-8,
// and the NUL piece needs its explicit length to be more than an empty string.
std::string random_text(std::mt19937& rng)
{
    static const std::vector<std::string> pieces = {
        "a", "Z", "0", " ", "é", "€", "😀", "\"", "\\", "/", "\n", "\t", "\r", "\b", "\f", std::string("\x01", 1),
        std::string("\x1f", 1), std::string("\0", 1), "abcdefghijklmnop", "'", "\x7f"};
    std::string s;
    const int n = static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
    return s;
}

Json random_value(std::mt19937& rng, int depth)
{
    // Cases 6 and 7 are the containers. Beyond depth 4 the draw stops at 5, so a value at depth 5
    // is a scalar and the recursion ends.
    switch (rng() % (depth > 4 ? 6 : 8)) {
    case 0: return Json(nullptr);
    case 1: return Json(rng() % 2 == 0);
    // At most about 4.3e14 in size (2^32 times 99999), so the product cannot overflow 64 bits.
    case 2: return Json(static_cast<std::int64_t>(rng()) * (rng() % 2 == 0 ? 1 : -1) * static_cast<std::int64_t>(rng() % 100000));
    // The exponent runs from -100 to 99, which keeps the size below 2^131: finite, and so writable
    // as JSON.
    case 3: return Json(std::ldexp(static_cast<double>(rng()), static_cast<int>(rng() % 200) - 100) * (rng() % 2 ? 1 : -1));
    case 4:
    case 5: return Json(random_text(rng));
    case 6: {
        Json a = Json::array();
        const int n = static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i) a.push_back(random_value(rng, depth + 1));
        return a;
    }
    default: {
        Json o = Json::object();
        const int n = static_cast<int>(rng() % 6);
        // A key drawn twice overwrites the earlier value, so the object may end up with fewer than
        // n members.
        for (int i = 0; i < n; ++i) o[random_text(rng)] = random_value(rng, depth + 1);
        return o;
    }
    }
}

}  // namespace

TEST(JsonReader, ReadsLikeTheProgramReader)
{
    // No expected results are listed, because json_loads decides them, including for edge cases
    // such as 1e400 or a repeated key. The second row sits on both sides of the 64-bit limits:
    // 18446744073709551615 is the largest unsigned value, and the next number no longer fits.
    const std::string texts[] = {
        R"({"a": 1, "b": -1, "c": 0, "d": -0, "e": 1.0, "f": -0.0, "g": 1e16, "h": 2.5E-3, "i": 1E+2})",
        R"({"u": 18446744073709551615, "s": -9223372036854775808, "big": 18446744073709551616, "neg": -9223372036854775809})",
        R"({"x": 123456789012345678901234567890, "y": 1e400, "z": 0.1, "w": 5e-324, "v": 1.7976931348623157e308})",
        R"({"k": 1, "k": 2, "j": 3, "k": 4})",
        R"(  {"nested": {"a": [1, [2, [3, {"b": null}]]], "e": {}, "f": []}}  )",
        "{\"esc\": \"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\u20AC \\ud83d\\ude00 \\u0000\"}",
        "{\"raw\": \"é€😀\"}",
        "[1,2 ,3\t,\r\n4]",
        "\"just text\"",
        "true", "false", "null", "0", "-12", "3.25",
        // Malformed: errors must be the program reader's.
        "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{'a': 1}", "[01]", "[1.]", "[.5]", "[-]", "[1e]",
        "[+1]", "[NaN]", "[Infinity]", "[tru]", "[nul]", "\"unterminated", "\"tab\there\"", "\"bad \\x escape\"",
        "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\\u12\"", "[1] 2", "{\"a\": 1} x", "[[[]]",
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t);
        expect_same_as_program_reader(t);
    }
}

TEST(JsonReader, VeryDeepNestingStillReads)
{
    // expect_identical also recurses once per level and holds a longer path string at each, so
    // raising these depths costs stack and memory in the test itself.
    const std::string deep = std::string(2000, '[') + std::string(2000, ']');
    expect_same_as_program_reader(deep);
    const std::string deep_objects = [] {
        std::string s;
        for (int i = 0; i < 1500; ++i) s += "{\"k\": ";
        s += "1";
        for (int i = 0; i < 1500; ++i) s += "}";
        return s;
    }();
    expect_same_as_program_reader(deep_objects);
}

TEST(JsonReader, RandomDocumentsInBothLayouts)
{
    // The fixed seed repeats the same documents on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 rng(20261217);
    for (int i = 0; i < 300; ++i) {
        Json doc = Json::object();
        const int n = static_cast<int>(rng() % 8);
        for (int k = 0; k < n; ++k) doc[random_text(rng)] = random_value(rng, 0);
        const std::string one_line = qf::json_dumps(doc);
        expect_same_as_program_reader(one_line);
        // Compares with the source document as well, which would expose a mistake that both
        // readers share. Here == is enough: a signed 5 in doc may come back unsigned.
        EXPECT_EQ(read_json(one_line), doc) << one_line;
        expect_same_as_program_reader(qf::json_dumps_indent(doc));
        expect_same_as_program_reader(doc.dump(-1, ' ', true));  // \u escapes
    }
}
