// Texts of a document overwritten before their memory goes: the wipe itself,
// members added to a record, and the writer's text as it grows. Copies are
// counted in the process's own memory (under the sanitizer a freed block
// keeps its bytes, so a copy freed unwiped is counted).
#include "common/json_text.h"
#include "common/json_wipe.h"
#include "support/memory_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

using qf::Json;
using qf::testing::MaskedText;

constexpr MaskedText kPassword = "Wq8#Lr2-zVx7!Tn4Pk";

// The password as a record's text, made in place (no other copy of it).
std::string password_text()
{
    std::string out;
    out.reserve(64);
    qf::testing::append_clear(out, kPassword);
    return out;
}

std::size_t copies_in_memory()
{
    return qf::testing::scan_own_memory({qf::testing::utf8_needle(kPassword)}).total();
}

bool all_zero(const std::string& s)
{
    return std::all_of(s.data(), s.data() + s.capacity(), [](char c) { return c == '\0'; });
}

TEST(JsonWipe, EveryTextOfTheDocumentIsOverwrittenToItsCapacityAndTheShapeStays)
{
    Json doc = Json::object();
    doc["short"] = "abc";                                  // in the string's own buffer
    doc["long"] = std::string(100, 'x');
    std::string shrunk(200, 'y');
    shrunk.resize(3);                                      // bytes past its end remain
    doc["list"] = Json::array({Json::object({{"inner", std::move(shrunk)}}), 7, "zz"});
    qf::wipe_json_strings(doc);

    EXPECT_EQ(doc.size(), 3u);
    EXPECT_EQ(doc.begin().key(), "short");                 // names are left
    EXPECT_EQ(doc["list"][1], 7);
    for (const std::string* s : {doc["short"].get_ptr<std::string*>(), doc["long"].get_ptr<std::string*>(),
                                 doc["list"][0]["inner"].get_ptr<std::string*>(), doc["list"][2].get_ptr<std::string*>()}) {
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(all_zero(*s));
    }
    EXPECT_EQ(doc["long"].get_ref<const std::string&>().size(), 100u);

    qf::wipe_json(doc);
    EXPECT_TRUE(doc.is_null());
}

TEST(JsonWipe, MembersAddedToARecordLeaveNoCopyOfItsTexts)
{
    Json record = Json::object();
    record["password"] = password_text();
    // A record read from a file has no spare room: every member added grows it.
    for (int i = 0; i < 40; ++i) {
        qf::make_member_room(record, 1);
        record["field" + std::to_string(i)] = i;
    }
    EXPECT_EQ(record.size(), 41u);
    EXPECT_EQ(record.begin().key(), "password");
    EXPECT_EQ(record["field39"], 39);
    EXPECT_EQ(copies_in_memory(), 1u);   // the record's own
    qf::wipe_json(record);
    EXPECT_EQ(copies_in_memory(), 0u);
}

TEST(JsonWipe, TheWriterLeavesNoCopyButTheTextItReturns)
{
    Json doc = Json::object();
    doc["entries"] = Json::array();
    for (int i = 0; i < 30; ++i) {
        Json entry = Json::object({{"id", "id-" + std::to_string(i)}, {"service", "Service"}});
        if (i == 3) entry["password"] = password_text();
        doc["entries"].push_back(std::move(entry));
    }
    std::string one_line = qf::json_dumps(doc);
    std::string indented = qf::json_dumps_indent(doc);
    std::string appended = "prefix ";
    qf::json_dumps_into(appended, doc);
    // Compared as views: a joined text would be one more copy.
    EXPECT_TRUE(std::string_view(appended).substr(0, 7) == "prefix " &&
                std::string_view(appended).substr(7) == std::string_view(one_line));
    EXPECT_EQ(copies_in_memory(), 4u);   // the document's and the three texts
    for (std::string* text : {&one_line, &indented, &appended}) qf::wipe_bytes(*text);
    qf::wipe_json(doc);
    EXPECT_EQ(copies_in_memory(), 0u);
}

}  // namespace
