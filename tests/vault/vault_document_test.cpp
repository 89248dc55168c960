/*
 * Checks the functions that repair and update a vault document held as JSON: normalising it after
 * opening, filling in missing timestamps, ids and scores, logging timeline events, counting
 * clipboard copies and finding duplicates. The functions that change a document do so in place,
 * and the tests then read the same object back, often as dumped text so that key order counts too.
 * The back-fill exists as three separate passes and as one combined pass, and the passes serve as
 * the reference for the combined one. A fixed clock makes the written times predictable where a
 * test compares them.
 */
#include "support/fixed_clock.h"
#include "vault/vault_document.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using namespace qf::vault;
using qf::Json;
using qf::testing::FixedClock;

TEST(VaultDocument, OpenedDocumentKeepsUnknownKeysAndFixesEntries)
{
    // The "entries" value of the wrong type becomes an empty list in its old place, while a
    // missing one is added at the end. The dumped text shows both positions.
    Json doc = qf::json_loads(R"({"version": 14, "entries": "oops", "custom": {"k": [1, 2]}})");
    normalize_opened_document(doc);
    EXPECT_EQ(qf::json_dumps(doc), R"({"version": 14, "entries": [], "custom": {"k": [1, 2]}})");
    Json missing = qf::json_loads(R"({"x": 1})");
    normalize_opened_document(missing);
    EXPECT_EQ(qf::json_dumps(missing), R"({"x": 1, "entries": []})");
    EXPECT_EQ(qf::json_dumps(new_vault_document()), R"({"version": 1, "entries": []})");
}

TEST(VaultDocument, BackfillsTimestampsIdsAndScores)
{
    FixedClock clock("2025-01-31T14:05:09");
    Json doc = qf::json_loads(R"({"entries": [
        {"created": "2024-01-01T00:00:00", "password": "pw", "security_score": 0, "extra": true},
        {"service": "b", "updated": "", "id": "keep-me", "security_score": 42, "password": "pw"},
        "not a map",
        {"password": "", "id": ""}
    ]})");
    // The result says whether anything was changed, so the second call below, on a document
    // already filled, must return false.
    EXPECT_TRUE(ensure_entry_timestamps(doc));
    const Json& e = doc["entries"];
    // A missing "updated" takes the entry's own "created" time. The next entry has neither, an
    // empty text counting as missing, so both of its times come from the clock.
    EXPECT_EQ(e[0]["updated"], "2024-01-01T00:00:00");
    EXPECT_EQ(e[1]["created"], "2025-01-31T14:05:09");
    EXPECT_EQ(e[1]["updated"], "2025-01-31T14:05:09");
    EXPECT_FALSE(ensure_entry_timestamps(doc));

    // Two ids are given: entry 0 has none and entry 3 has an empty one. The plain text at index 2
    // is passed over and "keep-me" stays.
    EXPECT_EQ(backfill_entry_ids(doc), 2);
    EXPECT_EQ(e[1]["id"], "keep-me");
    EXPECT_EQ(e[0]["id"].get<std::string>().size(), 36u);
    EXPECT_NE(e[0]["id"], e[3]["id"]);

    // Only entry 0 is scored: its 0 counts as missing here, and "pw" gives 2 * 10 = 20. Entry 1
    // keeps its 42, and entry 3 has an empty password, so it gets no score at all.
    EXPECT_EQ(backfill_security_scores(doc, [](const QString& p) { return int(p.size()) * 10; }), 1);
    EXPECT_EQ(e[0]["security_score"], 20);
    EXPECT_EQ(e[1]["security_score"], 42);
    EXPECT_FALSE(e[3].contains("security_score"));
    EXPECT_TRUE(e[0]["extra"].get<bool>());
    EXPECT_EQ(e[2], "not a map");
}

// The one-pass back-fill of an opened document gives what the three passes
// give, also on a list long enough to be shared among threads.
TEST(VaultDocument, OnePassBackfillMatchesTheThreePasses)
{
    FixedClock clock("2025-01-31T14:05:09");
    // Each kind takes a different path: values missing, empty, null, already present, and an
    // element that is not a map. The last kind has a score but no password.
    const Json kinds = qf::json_loads(R"([
        {"created": "2024-01-01T00:00:00", "password": "pw", "security_score": 0, "extra": true},
        {"service": "b", "updated": "", "id": "keep-me", "security_score": 42, "password": "pw"},
        "not a map",
        {"password": "", "id": ""},
        {"id": null, "created": "", "updated": "2023-05-05T05:05:05", "password": "abc", "security_score": null},
        {"id": "x", "created": "2020-01-01T00:00:00", "updated": "2020-02-02T00:00:00", "security_score": 7}
    ])");
    const auto score = [](const QString& p) { return int(p.size()) * 10; };
    // Six entries cover each kind once, and 12000 repeat each kind 2000 times.
    for (const std::size_t n : {std::size_t(6), std::size_t(12000)}) {
        Json doc = Json::object();
        doc["entries"] = Json::array();
        for (std::size_t i = 0; i < n; ++i) doc["entries"].push_back(kinds[i % kinds.size()]);
        // The copy is taken before any back-fill, so both ways start from the same document.
        Json three = doc;
        ensure_entry_timestamps(three);
        const int ids = backfill_entry_ids(three);
        backfill_security_scores(three, score);

        const OpenedBackfills filled = backfill_opened_entries(doc, score);
        EXPECT_EQ(filled.ids_given, ids) << n;
        EXPECT_FALSE(filled.timestamps_failure || filled.ids_failure || filled.scores_failure) << n;
        // New ids are random: each is a distinct UUID where the passes gave one.
        std::set<std::string> seen;
        for (std::size_t i = 0; i < n; ++i) {
            const Json& kind = kinds[i % kinds.size()];
            if (!kind.is_object()) continue;
            const Json id = kind.value("id", Json());
            Json& a = doc["entries"][i];
            Json& b = three["entries"][i];
            // These are the kinds whose id is missing, null or empty. Their new ids differ between
            // the two documents, so they are checked here and then erased from both, or the text
            // comparison below could not match.
            if (id.is_null() || id == "") {
                ASSERT_EQ(a["id"].get<std::string>().size(), 36u) << i;
                EXPECT_TRUE(seen.insert(a["id"].get<std::string>()).second) << i;
                a.erase("id");
                b.erase("id");
            }
        }
        // Comparing the dumped text also compares the order of the keys, which the one pass must
        // leave as the three passes do.
        EXPECT_EQ(qf::json_dumps(doc), qf::json_dumps(three)) << n;
    }
}

TEST(VaultDocument, OnePassBackfillReportsTheFirstFailureOfAStepAndGoesOn)
{
    FixedClock clock("2025-01-31T14:05:09");
    Json doc = Json::object();
    doc["entries"] = Json::array();
    for (int i = 0; i < 9000; ++i) doc["entries"].push_back(Json{{"password", "p" + std::to_string(i)}});
    const auto score = [](const QString& p) -> int {
        // Two entries fail, far apart in the list. The failure reported must be the one that comes
        // first in the list, p2500, even if the work is shared out and p8000 is reached earlier.
        if (p == "p2500" || p == "p8000") throw std::runtime_error(p.toStdString());
        return 60;
    };
    const OpenedBackfills filled = backfill_opened_entries(doc, score);
    EXPECT_FALSE(filled.timestamps_failure || filled.ids_failure);
    ASSERT_TRUE(filled.scores_failure);
    try {
        // The failure is held as an exception pointer, so it has to be thrown again to read its
        // message.
        std::rethrow_exception(filled.scores_failure);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "p2500");
    }
    // A failing score does not stop the other steps: all 9000 entries still get their ids.
    EXPECT_EQ(filled.ids_given, 9000);
    const Json& e = doc["entries"];
    // Samples the start of the list, the entry just before the first failure, and the last entry,
    // which lies beyond both failures.
    for (const int i : {0, 2499, 8999}) {
        EXPECT_EQ(e[i]["created"], "2025-01-31T14:05:09") << i;
        EXPECT_EQ(e[i]["updated"], "2025-01-31T14:05:09") << i;
        EXPECT_EQ(e[i]["id"].get<std::string>().size(), 36u) << i;
    }
    EXPECT_EQ(e[0]["security_score"], 60);
    EXPECT_FALSE(e[2500].contains("security_score"));
}

TEST(VaultDocument, TimelineKeepsLastHundred)
{
    Json doc = new_vault_document();
    // Appends a0 to a100, one more than the limit of 100. The oldest, a0, is dropped, so a1 moves
    // to index 0 and a100 is at index 99.
    for (int i = 0; i < 101; ++i) append_timeline_event(doc, "vault", QString("a%1").arg(i), "");
    const Json& tl = doc["metadata"]["timeline"];
    ASSERT_EQ(tl.size(), 100u);
    EXPECT_EQ(tl[0]["action"], "a1");
    EXPECT_EQ(tl[99]["action"], "a100");
    EXPECT_EQ(qf::json_dumps(tl[99]).find("\"origin\": \"vault\""), qf::json_dumps(tl[99]).find("\"origin\""));
}

TEST(VaultDocument, CopyCounterFollowsTheDay)
{
    Json doc = new_vault_document();
    {
        FixedClock clock("2025-03-01T10:00:00");
        count_clipboard_copy(doc);
        count_clipboard_copy(doc);
        EXPECT_EQ(doc["metadata"]["clipboard_copies_24h"], 2);
        EXPECT_EQ(doc["metadata"]["clipboard_copies_date"], "2025-03-01");
        EXPECT_EQ(doc["metadata"]["last_clipboard_copy"], "2025-03-01T10:00:00");
    }
    {
        // Only 23 hours have passed since the last copies, yet the count restarts at 1: it follows
        // the calendar date, not a sliding 24 hours. The fraction .250 is written with six digits,
        // while a whole second, as above, is written with none.
        FixedClock clock("2025-03-02T09:00:00.250");
        count_clipboard_copy(doc);
        EXPECT_EQ(doc["metadata"]["clipboard_copies_24h"], 1);
        EXPECT_EQ(doc["metadata"]["clipboard_copies_date"], "2025-03-02");
        EXPECT_EQ(doc["metadata"]["last_clipboard_copy"], "2025-03-02T09:00:00.250000");
    }
}

TEST(VaultDocument, DuplicateTest)
{
    const Json entries = qf::json_loads(R"([
        {"service": "GitHub", "username": "alice", "password": "p1"},
        {"service": "github", "username": "", "password": "p2"},
        {"service": "Mail", "username": "Bob", "password": "x"}
    ])");
    // An empty username matches whatever the entry holds, the service is compared without regard
    // to case, and the password must be equal. The result is the index of the first match.
    EXPECT_EQ(find_duplicate_entry(entries, "github", "", "p1"), 0);
    // With no password given, the password is not compared, so the first entry for the service
    // matches.
    EXPECT_EQ(find_duplicate_entry(entries, "GITHUB"), 0);
    // Entry 0 belongs to alice and entry 1 has an empty username. An empty username is a wildcard
    // in the query, not in the stored entry.
    EXPECT_EQ(find_duplicate_entry(entries, "github", "bob"), std::nullopt);
    EXPECT_EQ(find_duplicate_entry(entries, "github", "", "other"), std::nullopt);
    EXPECT_EQ(find_duplicate_entry(entries, "github", "", "p2"), 1);
    // The service is not trimmed before comparing, so the leading space prevents a match.
    EXPECT_EQ(find_duplicate_entry(entries, " github"), std::nullopt);
    EXPECT_EQ(find_duplicate_entry(entries, "mail", "bob", "x"), 2);
}
