// The shared reading of a large document gives exactly what the sequential
// reader gives: the same value, or the same error with the same position,
// whatever the text holds where its segments are guessed to start.
#include "common/errors.h"
#include "common/json_text.h"
#include "fuzz_support.h"
#include "json_oracle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qf::Json;
using qf_test::expect_identical;

// A vault-like document of about `entries` x 400 bytes whose texts hold what
// a boundary guess could be fooled by: "}, {" and commas inside strings,
// escaped quotes and backslashes, nested arrays and objects, non-ASCII.
Json vault_like(int entries)
{
    Json doc = Json::object();
    doc["version"] = 14;
    Json list = Json::array();
    for (int i = 0; i < entries; ++i) {
        Json e = Json::object();
        e["id"] = "id-" + std::to_string(i);
        e["service"] = "Service \"" + std::to_string(i) + "\" é";
        e["note"] = i % 3 == 0 ? "a}, {\"fake\": [1, 2]}, {b" : (i % 3 == 1 ? "x\\\\\"}, {\\" : "virgule, encore, ");
        e["tags"] = Json::array({"a,b", "}, {", Json::array({i, -i, 2.5})});
        e["nested"] = Json{{"k", Json{{"deeper", Json::array({Json::object(), Json::array()})}}}};
        e["padding"] = std::string(200, static_cast<char>('a' + i % 26));
        e["score"] = i % 2 == 0 ? Json(i) : Json(i / 4.0);
        list.push_back(std::move(e));
    }
    doc["entries"] = std::move(list);
    doc["metadata"] = Json{{"timeline", Json::array({Json{{"action", "unlock"}}})}};
    return doc;
}

// Either the same value from both readers, or the same error.
void expect_same_reading(const std::string& text, const std::string& where)
{
    std::string sequential_error, shared_error;
    Json sequential, shared;
    try {
        sequential = qf::json_loads(text);
    } catch (const qf::JSONDecodeError& e) {
        sequential_error = e.message();
    }
    try {
        shared = qf::json_loads_parallel(text, 8);
    } catch (const qf::JSONDecodeError& e) {
        shared_error = e.message();
    }
    ASSERT_EQ(shared_error, sequential_error) << where;
    if (sequential_error.empty()) expect_identical(shared, sequential, where);
}

TEST(JsonParallelReader, LargeDocumentsReadAsTheSequentialReaderReadsThem)
{
    const Json doc = vault_like(1500);
    const std::string one_line = qf::json_dumps(doc);
    ASSERT_GT(one_line.size(), 512u * 1024u);
    const Json shared = qf::json_loads_parallel(one_line, 8);
    expect_identical(shared, doc, "one line", /*integer_kinds_apart=*/false);
    EXPECT_EQ(shared["entries"].size(), 1500u);

    struct Case {
        const char* name;
        std::string text;
    };
    std::string big_array = qf::json_dumps(doc["entries"]);
    std::string tail = "\"metadata\": " + qf::json_dumps(doc["metadata"]);
    const Case cases[] = {
        {"indented", qf::json_dumps_indent(doc)},
        {"byte-order mark first", "\xEF\xBB\xBF" + one_line},
        {"the array after another large one", "{\"other\": " + big_array + ", \"entries\": " + big_array + "}"},
        {"the array repeated later (last value kept)", "{\"entries\": " + big_array + ", " + tail + ", \"entries\": [1]}"},
        {"the array repeated earlier", "{\"entries\": [1], \"x\": 2, \"entries\": " + big_array + "}"},
        {"an array of plain values", "{\"n\": [" + [] {
             std::string s;
             for (int i = 0; i < 60000; ++i) s += (i ? ", \"a,b\", " : "\"a,b\", ") + std::to_string(i);
             return s;
         }() + "]}"},
        {"a large text after the array", "{\"entries\": " + big_array + ", \"blob\": \"" + std::string(600000, 'z') +
                                              "\"}"},
        {"whitespace everywhere", "\n{ \"entries\" :\n[\n" + big_array.substr(1, big_array.size() - 2) + "\n]\n}\n"},
    };
    for (const auto& c : cases) expect_same_reading(c.text, c.name);
}

TEST(JsonParallelReader, DamagedLargeDocumentsFailWithTheSequentialReadersError)
{
    const std::string text = qf::json_dumps(vault_like(700));
    ASSERT_GT(text.size(), 256u * 1024u);
    // Faults placed on purpose: in an item near a segment's start, between
    // items, in the array's last item and after the document.
    const std::size_t mid = text.size() / 2;
    const std::size_t boundary = text.find("}, {", mid);
    // Nesting spliced into an item half-way: the item object is at depth 3,
    // so 253 arrays reach the bound of 256 and 254 pass it.
    const std::size_t item = text.find("\"padding\"", mid);
    auto nested = [&](int depth) {
        return text.substr(0, item) + "\"deep\": " + std::string(static_cast<std::size_t>(depth), '[') + "1" +
               std::string(static_cast<std::size_t>(depth), ']') + ", " + text.substr(item);
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a comma doubled between items", text.substr(0, boundary + 1) + "," + text.substr(boundary + 1)},
        {"an item cut short", text.substr(0, boundary - 3) + text.substr(boundary)},
        {"a stray byte in an item", text.substr(0, mid) + "\x01" + text.substr(mid)},
        {"the array left open", text.substr(0, text.rfind("], \"metadata\"")) + ", \"metadata\": {}}"},
        {"extra data after the document", text + " {}"},
        {"a nesting at the bound inside an item", nested(253)},
        {"a nesting past the bound inside an item", nested(254)},
        {"the text cut in the middle", text.substr(0, mid)},
    };
    for (const auto& c : cases) expect_same_reading(c.text, c.name);

    // And byte-level damage anywhere.
    qf_test::Mutator mutator(qf_test::fuzz_seed());
    const std::uint64_t runs = qf_test::fuzz_runs(40);
    for (std::uint64_t i = 0; i < runs; ++i) {
        expect_same_reading(mutator.mutate(text), "mutation " + std::to_string(i));
        if (HasFatalFailure()) return;
    }
}

}  // namespace
