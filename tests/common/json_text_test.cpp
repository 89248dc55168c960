/*
 * Fixes the exact text the JSON writer gives and how the program's errors identify themselves.
 * Documents are built in memory or parsed, then written in the one-line or indented form and
 * compared character by character with literals. Fractions are also read back to show that nothing
 * is lost, and the computed size is held against the text really written. The last tests check
 * error kinds and the chain from an error to its cause; no test relies on another.
 */
#include "common/errors.h"
#include "common/json_text.h"
#include "common/json_size.h"

#include <gtest/gtest.h>

namespace {

using qf::Json;

TEST(JsonText, OneLineFormUsesSpacedSeparatorsAndKeepsOrder)
{
    // The names are added out of alphabetical order, so a container that sorts them would fail.
    Json doc = Json::object();
    doc["z"] = 1;
    doc["a"] = Json::array({1, "x", nullptr, true});
    doc["m"] = Json::object();
    doc["e"] = Json::array();
    EXPECT_EQ(qf::json_dumps(doc), R"({"z": 1, "a": [1, "x", null, true], "m": {}, "e": []})");
}

TEST(JsonText, IndentFormMatchesTwoSpaceLayout)
{
    Json doc = Json::object();
    doc["a"] = Json::array({1, 2});
    doc["b"] = Json::object({{"c", "d"}});
    doc["e"] = Json::array();
    const std::string expected = "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {\n    \"c\": \"d\"\n  },\n  \"e\": []\n}";
    EXPECT_EQ(qf::json_dumps_indent(doc), expected);
    EXPECT_EQ(qf::json_dumps_indent(Json::object()), "{}");
}

TEST(JsonText, StringsKeepUtf8AndEscapeControlsLowerCase)
{
    Json s = std::string("é/ü \"q\" \\ \n\t\x01\x1f\x7f");
    EXPECT_EQ(qf::json_dumps(s), "\"é/ü \\\"q\\\" \\\\ \\n\\t\\u0001\\u001f\x7f\"");
}

TEST(JsonText, FractionsUseShortestRoundTripForm)
{
    // The cases stand around the switch of notation: 1e15 is written in full and 1e16 with an
    // exponent, 0.0001 in full and 0.00001 as 1e-05. Whole values keep ".0", so they read back as
    // fractions, not integers.
    const std::vector<std::pair<double, std::string>> cases = {
        {1.0, "1.0"},       {0.25, "0.25"},         {1e16, "1e+16"},
        {1e15, "1000000000000000.0"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
        {-2.5, "-2.5"},     {0.1, "0.1"},           {123.456, "123.456"},
        {1.5e-7, "1.5e-07"}, {-0.0, "-0.0"},        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(qf::json_number_text(value), text) << text;
        // Equality takes -0.0 and 0.0 as the same, so the sign of zero is checked by the text
        // comparison alone.
        EXPECT_EQ(qf::json_loads(text).get<double>(), value) << text;
    }
    EXPECT_EQ(qf::json_dumps(qf::json_loads("[1.0, 2, -3]")), "[1.0, 2, -3]");
}

TEST(JsonText, SizeIsTheOneLineTextsSizeWithoutWritingIt)
{
    const Json cases[] = {
        nullptr, true, false, 0, -42, 18446744073709551615ULL, 0.1, -0.0, 1e300, 12345678901234567.0,
        "", "plain", "quote \" backslash \\ tab \t new\nline \r \b \f", std::string("nul \0 ctl \x01\x1f", 12),
        "Élan — 日本 🎉", Json::array(), Json::object(),
        Json::parse(R"({"entries": [{"id": "a", "tags": ["x", "y"], "n": 1.5}, [], {}], "metadata": {"k": null}})"),
    };
    for (const Json& value : cases) {
        EXPECT_EQ(qf::json_dumps_size(value), qf::json_dumps(value).size()) << qf::json_dumps(value);
    }
}

TEST(JsonText, MalformedTextIsJsonDecodeError)
{
    try {
        qf::json_loads("{\"a\": ");
        FAIL() << "no error";
    } catch (const qf::ValueError& e) {
        EXPECT_STREQ(e.kind(), "JSONDecodeError");
    }
}

TEST(ErrorKinds, CarryNameAndCause)
{
    try {
        try {
            throw qf::KeyError("salt_b64");
        } catch (...) {
            // The current exception can be captured only inside the handler; the pointer then
            // keeps the KeyError alive after the handler ends.
            throw qf::LegacyVaultFormat("broken", std::current_exception());
        }
    } catch (const qf::Error& e) {
        EXPECT_STREQ(e.kind(), "LegacyVaultFormat");
        EXPECT_EQ(e.message(), "broken");
        // Must stop the test when there is no cause, because rethrowing a null exception pointer
        // is undefined.
        ASSERT_TRUE(e.cause());
        try {
            std::rethrow_exception(e.cause());
        } catch (const std::exception& inner) {
            EXPECT_STREQ(qf::error_kind(inner), "KeyError");
            EXPECT_STREQ(inner.what(), "'salt_b64'");
        }
    }
    // An exception from outside the program's own hierarchy falls back to the general kind.
    EXPECT_STREQ(qf::error_kind(std::runtime_error("x")), "Exception");
}

}  // namespace
