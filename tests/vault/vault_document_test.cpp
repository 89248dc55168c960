#include "support/fixed_clock.h"
#include "vault/vault_document.h"

#include <gtest/gtest.h>

using namespace qf::vault;
using qf::Json;
using qf::testing::FixedClock;

TEST(VaultDocument, OpenedDocumentKeepsUnknownKeysAndFixesEntries)
{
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
    EXPECT_TRUE(ensure_entry_timestamps(doc));
    const Json& e = doc["entries"];
    EXPECT_EQ(e[0]["updated"], "2024-01-01T00:00:00");
    EXPECT_EQ(e[1]["created"], "2025-01-31T14:05:09");
    EXPECT_EQ(e[1]["updated"], "2025-01-31T14:05:09");
    EXPECT_FALSE(ensure_entry_timestamps(doc));

    EXPECT_EQ(backfill_entry_ids(doc), 2);
    EXPECT_EQ(e[1]["id"], "keep-me");
    EXPECT_EQ(e[0]["id"].get<std::string>().size(), 36u);
    EXPECT_NE(e[0]["id"], e[3]["id"]);

    EXPECT_EQ(backfill_security_scores(doc, [](const QString& p) { return int(p.size()) * 10; }), 1);
    EXPECT_EQ(e[0]["security_score"], 20);
    EXPECT_EQ(e[1]["security_score"], 42);
    EXPECT_FALSE(e[3].contains("security_score"));
    EXPECT_TRUE(e[0]["extra"].get<bool>());
    EXPECT_EQ(e[2], "not a map");
}

TEST(VaultDocument, TimelineKeepsLastHundred)
{
    Json doc = new_vault_document();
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
    EXPECT_EQ(find_duplicate_entry(entries, "github", "", "p1"), 0);
    EXPECT_EQ(find_duplicate_entry(entries, "GITHUB"), 0);
    EXPECT_EQ(find_duplicate_entry(entries, "github", "bob"), std::nullopt);
    EXPECT_EQ(find_duplicate_entry(entries, "github", "", "other"), std::nullopt);
    EXPECT_EQ(find_duplicate_entry(entries, "github", "", "p2"), 1);
    EXPECT_EQ(find_duplicate_entry(entries, " github"), std::nullopt);
    EXPECT_EQ(find_duplicate_entry(entries, "mail", "bob", "x"), 2);
}
