// The program's JSON reader: the values nlohmann's reader gives (same number
// kinds, same member order), errors that name the position without quoting
// the text, a fixed bound on nesting, and inputs of any shape read in one
// pass (the large shapes are generated here, not stored).
#include "common/errors.h"
#include "common/json_text.h"
#include "json_oracle.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using qf::Json;
using qf_test::expect_identical;
using qf_test::expect_same_as_nlohmann;

// Turns the outcome into a text that can be compared. A text that is wrongly read gives
// "accepted", which matches no expected message and so shows up as a plain mismatch. Other
// exception types are not caught and fail the test.
std::string decode_error(const std::string& text)
{
    try {
        qf::json_loads(text);
    } catch (const qf::JSONDecodeError& e) {
        return e.message();
    }
    return "accepted";
}

// The innermost array is empty, so the depth is exactly the number of opening brackets: 3 gives
// [[[]]].
std::string nested_arrays(int depth)
{
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

// The innermost value is a number, which adds no level: 2 gives {"k": {"k": 1}}, two levels deep.
std::string nested_objects(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i) s += "{\"k\": ";
    s += "1";
    s += std::string(static_cast<size_t>(depth), '}');
    return s;
}

std::string random_text(std::mt19937& rng)
{
    // Multi-byte characters are whole pieces, so a joined text is always valid UTF-8. The control
    // bytes carry an explicit length, which the NUL needs: built from a bare literal it would be
    // an empty string.
    static const std::vector<std::string> pieces = {
        "a", "Z", "0", " ", "é", "€", "😀", "\"", "\\", "/", "\n", "\t", "\r", "\b", "\f", std::string("\x01", 1),
        std::string("\x1f", 1), std::string("\0", 1), "abcdefghijklmnop", "'", "\x7f"};
    std::string s;
    // Between 0 and 23 pieces, so empty texts occur, and as member names too.
    const int n = static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
    return s;
}

Json random_value(std::mt19937& rng, int depth)
{
    // Below depth 5 all eight cases can be drawn; from depth 5 on just the six scalar ones, which
    // ends the recursion. A document built on these values is thus at most six containers deep,
    // counting its outer object, far from the nesting limit. Texts own two cases and come up twice
    // as often as the other kinds.
    switch (rng() % (depth > 4 ? 6 : 8)) {
    case 0: return Json(nullptr);
    case 1: return Json(rng() % 2 == 0);
    case 2:
        // Widened before multiplying: a draw below 2^32 times at most 99,999 stays under 4.3e14,
        // so the product can't overflow 64 bits.
        return Json(static_cast<std::int64_t>(rng()) * (rng() % 2 == 0 ? 1 : -1) *
                    static_cast<std::int64_t>(rng() % 100000));
    case 3:
        // The exponent runs from -100 to 99, so the size stays below 2^131 and the value is
        // finite. JSON has no spelling for infinity or NaN.
        return Json(std::ldexp(static_cast<double>(rng()), static_cast<int>(rng() % 200) - 100) * (rng() % 2 ? 1 : -1));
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
        // A name drawn twice overwrites the earlier value, so the object may hold fewer than n
        // members.
        for (int i = 0; i < n; ++i) o[random_text(rng)] = random_value(rng, depth + 1);
        return o;
    }
    }
}

}  // namespace

TEST(JsonReader, ReadsWhatNlohmannReads)
{
    // No expected values stand here: nlohmann's reader decides each case. The numbers sit on both
    // sides of the integer ranges, such as 18446744073709551615 and the next one up, which no
    // longer fits 64 bits. Among the refused texts are raw bytes that break UTF-8: a stray byte, a
    // cut sequence, an encoded surrogate, an overlong form and a code point above U+10FFFF.
    const std::string texts[] = {
        R"({"a": 1, "b": -1, "c": 0, "d": -0, "e": 1.0, "f": -0.0, "g": 1e16, "h": 2.5E-3, "i": 1E+2})",
        R"({"u": 18446744073709551615, "s": -9223372036854775808, "big": 18446744073709551616, "neg": -9223372036854775809})",
        R"({"x": 123456789012345678901234567890, "z": 0.1, "w": 5e-324, "v": 1.7976931348623157e308, "t": 1e-400})",
        R"({"k": 1, "k": 2, "j": 3, "k": 4})",
        R"(  {"nested": {"a": [1, [2, [3, {"b": null}]]], "e": {}, "f": []}}  )",
        "{\"esc\": \"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\u20AC \\ud83d\\ude00 \\u0000\"}",
        "{\"raw\": \"é€😀\x7f\"}",
        "\xEF\xBB\xBF{\"after\": \"a byte-order mark\"}",
        "[1,2 ,3\t,\r\n4]",
        "\"just text\"",
        "true", "false", "null", "0", "-12", "3.25",
        // Refused by both.
        "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{'a': 1}", "[01]", "[1.]", "[.5]", "[-]", "[1e]",
        "[+1]", "[NaN]", "[Infinity]", "[tru]", "[nul]", "\"unterminated", "\"tab\there\"", "\"bad \\x escape\"",
        "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\\u12\"", "[1] 2", "{\"a\": 1} x", "[[[]]", "[1e400]",
        "\"\xff\"", "\"\xc3\"", "\"\xed\xa0\x80\"", "\"\xc0\xaf\"", "\"\xf4\x90\x80\x80\"", "[\xc3\xa9]",
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t);
        expect_same_as_nlohmann(t);
    }
}

TEST(JsonReader, RandomDocumentsInEveryLayout)
{
    // A fixed seed gives the same documents on each run, so a failure can be repeated.
    std::mt19937 rng(20261217);
    for (int i = 0; i < 300; ++i) {
        Json doc = Json::object();
        const int n = static_cast<int>(rng() % 8);
        for (int k = 0; k < n; ++k) doc[random_text(rng)] = random_value(rng, 0);
        const std::string one_line = qf::json_dumps(doc);
        expect_same_as_nlohmann(one_line);
        // Checked against the document built in memory, not just against the other reader: a text
        // the writer got wrong would be read alike by both and pass the line above.
        EXPECT_EQ(qf::json_loads(one_line), doc) << one_line;
        expect_same_as_nlohmann(qf::json_dumps_indent(doc));
        expect_same_as_nlohmann(doc.dump(-1, ' ', true));  // \u escapes
    }
}

TEST(JsonReader, ErrorsNameThePositionInCharactersAndNeverQuoteTheText)
{
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "Expecting value: line 1 column 1 (char 0)"},
        {"[1,]", "Expecting value: line 1 column 4 (char 3)"},
        {"{\"a\" 1}", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
        {"{\"a\": 1,}", "Expecting property name enclosed in double quotes: line 1 column 9 (char 8)"},
        {"[1 2]", "Expecting ',' delimiter: line 1 column 4 (char 3)"},
        {"\"é\\x\"", "Invalid \\escape: line 1 column 3 (char 2)"},
        {"{\n  \"a\": tru\n}", "Expecting value: line 2 column 8 (char 9)"},
        {"[1] 2", "Extra data: line 1 column 5 (char 4)"},
        {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
        {"\"a\tb\"", "Invalid control character at: line 1 column 3 (char 2)"},
        {"[\"é\xff\"]", "Invalid UTF-8 byte: line 1 column 4 (char 3)"},
        {"\"\\ud800x\"", "Invalid \\uXXXX escape (lone surrogate): line 1 column 2 (char 1)"},
        {"[1e400]", "Number out of range: line 1 column 2 (char 1)"},
        {std::string("{}\0{\"a\": 1}", 11), "Extra data: line 1 column 3 (char 2)"},
        {nested_arrays(300), "Nesting deeper than 256 levels: line 1 column 257 (char 256)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_error(c.text), c.message) << c.text.substr(0, 40);
    }
    // The error comes after the secret value has been read, at the stray word behind it, which is
    // where a message quoting nearby text would reveal it.
    const std::string secret = "{\"password\": \"hunter2\" oops}";
    EXPECT_EQ(decode_error(secret).find("hunter2"), std::string::npos);
}

TEST(JsonReader, NestingIsBoundedForArraysObjectsAndTheirMix)
{
    // The deepest text taken reads and writes back unchanged.
    for (const std::string& deepest : {nested_arrays(qf::JSON_MAX_DEPTH), nested_objects(qf::JSON_MAX_DEPTH)}) {
        // Written as well as read, because the writer has its own depth check and must take all
        // that the reader takes.
        const Json doc = qf::json_loads(deepest);
        EXPECT_EQ(qf::json_loads(qf::json_dumps(doc)), doc);
    }
    std::string mixed;
    // Arrays and objects alternate, which holds the two kinds to one shared count: with separate
    // counts each would reach just half the depth.
    for (int i = 0; i < qf::JSON_MAX_DEPTH + 1; ++i) mixed += (i % 2 == 0) ? "[" : "{\"k\": ";
    for (const std::string& deeper : {nested_arrays(qf::JSON_MAX_DEPTH + 1), nested_objects(qf::JSON_MAX_DEPTH + 1), mixed}) {
        EXPECT_THROW(qf::json_loads(deeper), qf::JSONDecodeError);
    }
    // Ten megabytes of "[" are refused at the limit, not read to their end.
    EXPECT_EQ(decode_error(std::string(10 << 20, '[')), "Nesting deeper than 256 levels: line 1 column 257 (char 256)");
}

TEST(JsonReader, WriterRefusesNestingTheReaderWouldRefuse)
{
    Json deep = Json::array();
    // The loop starts at 1 because the empty array is already one level, so it ends with exactly
    // JSON_MAX_DEPTH levels. Moving the inner value avoids copying the whole chain at each step.
    for (int i = 1; i < qf::JSON_MAX_DEPTH; ++i) deep = Json::array({std::move(deep)});
    EXPECT_NO_THROW(qf::json_dumps(deep));
    // One more array around a copy puts the document a single level over the limit.
    Json deeper = Json::array({deep});
    EXPECT_THROW(qf::json_dumps(deeper), qf::ValueError);
    EXPECT_THROW(qf::json_dumps_indent(deeper), qf::ValueError);
}

TEST(JsonReader, LargeObjectsKeepOrderAndTheRepeatedNameRule)
{
    // 200,000 members, then a repeat of an early, a middle and the last name.
    const int n = 200000;
    std::string text = "{";
    // Each member ends with a comma, so the text is valid only once the repeated names are
    // appended.
    for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    text += "\"k0\": \"first\", \"k100000\": \"middle\", \"k199999\": \"last\"}";
    const Json doc = qf::json_loads(text);
    // A repeat must replace a value, not add a member, so the three extra names leave the size at
    // n. The positions read below depend on this size, hence the assertion that stops the test.
    ASSERT_EQ(doc.size(), static_cast<size_t>(n));
    // The object's underlying container is read by position, since a look-up by name would not
    // show where a member stands.
    const auto& members = doc.get_ref<const Json::object_t&>();
    const auto at = [&](size_t i) { return *(members.begin() + static_cast<std::ptrdiff_t>(i)); };
    EXPECT_EQ(at(0).first, "k0");
    EXPECT_EQ(at(0).second, "first");
    EXPECT_EQ(at(100000).first, "k100000");
    EXPECT_EQ(at(100000).second, "middle");
    // The neighbour of a repeated name keeps its value, so the replacement hit no other place.
    EXPECT_EQ(at(100001).second, 100001);
    EXPECT_EQ(at(n - 1).first, "k199999");
    EXPECT_EQ(at(n - 1).second, "last");

    // Names that differ only past a common prefix, and the empty name.
    const Json small = qf::json_loads(R"({"": 1, "a": 2, "": 3, "ab": 4, "a": 5})");
    // One text shows both halves of the rule: the empty name and "a" keep their first places but
    // take their last values, 3 and 5.
    EXPECT_EQ(qf::json_dumps(small), R"({"": 3, "a": 5, "ab": 4})");
}

TEST(JsonReader, ObjectsOfEverySizeKeepTheRepeatedNameRule)
{
    // Around each size where the look-up of names changes its way.
    for (const int n : {7, 8, 9, 31, 32, 33, 34, 130}) {
        std::string text = "{";
        for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
        // The repeats hit the first, middle and last of the n names: for 7 these are k0, k3 and
        // k6. The name "new" then comes twice in a row, so a name added after those repeats must
        // be found as well.
        text += "\"k0\": \"first\", \"k" + std::to_string(n / 2) + "\": \"middle\", \"k" + std::to_string(n - 1) +
                "\": \"last\", \"new\": 1, \"new\": 2}";
        EXPECT_TRUE(expect_same_as_nlohmann(text)) << n;
        // The n numbered names plus "new"; a missed repeat would make this larger.
        EXPECT_EQ(qf::json_loads(text).size(), static_cast<size_t>(n + 1)) << n;
    }
}

TEST(JsonReader, OtherLargeShapesReadWhole)
{
    const size_t mb = 1 << 20;
    // One long text.
    std::string long_text = "\"" + std::string(4 * mb, 'x') + "é\"";
    // The size is in bytes, and é takes two of them in UTF-8.
    EXPECT_EQ(qf::json_loads(long_text).get_ref<const std::string&>().size(), 4 * mb + 2);
    // Runs long enough to be copied into fresh large pages, at the start of
    // a text and after an escape, with non-ASCII bytes at their ends.
    const std::string run_a = "é" + std::string(9 * mb, 'a') + "€";
    const std::string run_b = std::string(8 * mb, 'b') + "😀";
    // The text holds a backslash and an n, which the reader turns into one newline. The escape
    // splits the string into two long runs that must be joined without losing a byte at the seam.
    EXPECT_EQ(qf::json_loads("[\"" + run_a + "\\n" + run_b + "\"]").at(0).get_ref<const std::string&>(),
              run_a + "\n" + run_b);
    // Many small arrays, and many nested objects side by side at the limit.
    std::string many = "[";
    for (int i = 0; i < 200000; ++i) many += "[1], ";
    many += "[]]";
    EXPECT_EQ(qf::json_loads(many).size(), 200001u);
    std::string wide = "[";
    // Inside the outer array each chain reaches exactly JSON_MAX_DEPTH. Fifty in a row pass only
    // if the depth goes down again when an object closes; a count that only grew would refuse the
    // second one.
    for (int i = 0; i < 50; ++i) wide += nested_objects(qf::JSON_MAX_DEPTH - 1) + ",";
    wide += "0]";
    EXPECT_EQ(qf::json_loads(wide).size(), 51u);
    // Numbers of every kind.
    std::string numbers = "[";
    // Each step adds an integer and a negative fraction with an exponent: 7 gives 7 and -7.5e-3.
    for (int i = 0; i < 100000; ++i) numbers += std::to_string(i) + ", -" + std::to_string(i) + ".5e-3, ";
    numbers += "18446744073709551616]";
    const Json read = qf::json_loads(numbers);
    EXPECT_EQ(read.size(), 200001u);
    // The last number is 2^64, one more than an unsigned 64-bit integer holds, so it is read as a
    // floating-point value.
    EXPECT_TRUE(read.back().is_number_float());
}
