/*
 * Checks how an index built from a JSON list of records splits their text into tokens and answers
 * queries with handles. A rebuild fills the index, search or fuzzy_search returns handles of id
 * and position, and resolve_entry leads a handle back to a record in the list. Several tests
 * compare two indexes that reached the same content by different routes, in steps or through
 * repeated rebuilds, and expect equal answers and counters. The index does not watch the list, so
 * edits show up after a rebuild or an explicit add or remove.
 */
#include "core/search_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace qf::core;
using qf::Json;

// Keeps the order of the results, so a direct comparison also checks ranking; where the order is
// not part of the check, callers wrap the answer in sorted().
std::vector<std::string> ids(const SearchResults& results)
{
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(r.id);
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Five records at positions 0 to 4: a, b, one without an id, c, d. The one without an id is left
// out of the index but still takes position 2, so "d" is record four of those held yet has
// position 4.
Json sample()
{
    return Json::parse(R"([
      {"id": "a", "service": "Webmail Pro", "username": "alice", "category": "Email", "note": "work inbox",
       "site": "https://mail.example.com", "tags": ["work", "Urgent"]},
      {"id": "b", "service": "Mail", "username": "bob_smith", "category": "Email", "notes": "personal box",
       "tags": ["home"]},
      {"service": "No id at all", "username": "ghost"},
      {"id": "c", "service": "Élan-Vital_2024", "username": "carol", "category": "Sport", "note": "",
       "notes": "gym membership", "tag": "legacy", "tags": "not a list"},
      {"id": "d", "service": "Bank", "username": "dave", "category": "Finance", "tags": ["work", 5]}
    ])");
}

TEST(SearchIndex, Tokenizer)
{
    // Text is lower-cased first, then cut at whatever is not an ASCII letter or digit. In
    // "Élan-Vital_2024" the É, the dash and the underscore all separate, leaving "lan", "vital"
    // and "2024". Repeats stay, in text order.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Élan-Vital_2024", {"lan", "vital", "2024"}},
        {"", {}},
        {"---", {}},
        {"é", {}},
        {"a b a", {"a", "b", "a"}},
        {"MAIL.Example.COM", {"mail", "example", "com"}},
        {"\u212Aelvin", {"kelvin"}},   // the Kelvin sign lower-cases to k
        {"straße", {"stra", "e"}},
    };
    for (const auto& [text, tokens] : cases) EXPECT_EQ(SearchIndex::tokenize(text), tokens) << text;
}

TEST(SearchIndex, SearchByTokensFieldsAndRelevance)
{
    SearchIndex index;
    const Json entries = sample();
    index.rebuild(entries);
    const Json stats = index.get_stats();
    // Five records went in; the one without an id is not counted.
    EXPECT_EQ(stats["total_entries"], 4);
    EXPECT_TRUE(stats["last_rebuild"].is_number_float());
    EXPECT_EQ(stats["search_count"], 0);

    // Empty or separator-only text: every record held, in order; no counting.
    EXPECT_EQ(ids(index.search("")), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Neither "-" nor "é" yields a token, so both act like the empty query.
    EXPECT_EQ(ids(index.search("-")), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ids(index.search("é")), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(index.get_stats()["search_count"], 0);

    // Whole tokens only; relevance from the service text (part match).
    EXPECT_EQ(sorted(ids(index.search("mail"))), (std::vector<std::string>{"a", "b"}));   // a: from its site
    // "mai" is only the start of the token "mail", and a search does not match beginnings of
    // tokens.
    EXPECT_TRUE(index.search("mai").empty());
    // Found through the category "Email", which both records carry.
    EXPECT_EQ(sorted(ids(index.search("email"))), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ids(index.search("webmail")), (std::vector<std::string>{"a"}));
    // Two words, from two fields (service and tag).
    EXPECT_EQ(ids(index.search("bank work")), (std::vector<std::string>{"d"}));
    // One record must hold all the words: "bank" is in d and "home" in b, so nothing qualifies.
    EXPECT_TRUE(index.search("bank home").empty());
    EXPECT_TRUE(index.search("unknownword").empty());
    // Notes under either key; the legacy single tag text is not indexed.
    EXPECT_EQ(ids(index.search("inbox")), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ids(index.search("personal")), (std::vector<std::string>{"b"}));
    EXPECT_EQ(ids(index.search("gym")), (std::vector<std::string>{"c"}));
    // Record c has "legacy" under "tag", and its "tags" is a text instead of a list; neither puts
    // the word in the index.
    EXPECT_TRUE(index.search("legacy").empty());
    EXPECT_EQ(ids(index.search("VITAL 2024")), (std::vector<std::string>{"c"}));
    // The username of the record without an id.
    EXPECT_TRUE(index.search("ghost").empty());

    // Field restriction.
    EXPECT_EQ(sorted(ids(index.search("work", "tag"))), (std::vector<std::string>{"a", "d"}));
    // "inbox" is in the index, but from the note of a, so limiting the search to tags drops it.
    EXPECT_TRUE(index.search("inbox", "tag").empty());
    EXPECT_EQ(ids(index.search("bob", "username")), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(index.search("bank", "username").empty());
    EXPECT_EQ(sorted(ids(index.search("email", "category"))), (std::vector<std::string>{"a", "b"}));
    // An unknown field name does not restrict the search: "bank" is still found through the
    // service.
    EXPECT_EQ(ids(index.search("bank", "whatever")), (std::vector<std::string>{"d"}));

    // a and b share "email", but only a has "pro", from "Webmail Pro".
    EXPECT_EQ(ids(index.search("email pro")), (std::vector<std::string>{"a"}));

    // The searches above have already raised the counter, so the check is on the difference, not
    // on a fixed number.
    const std::int64_t before = index.get_stats()["search_count"];
    index.search("work");
    EXPECT_EQ(index.get_stats()["search_count"], before + 1);
    index.search("nothing-here");
    EXPECT_EQ(index.get_stats()["search_count"], before + 1);   // empty answers are not counted
}

TEST(SearchIndex, RebuildInStepsEqualsRebuildAtOnce)
{
    const Json entries = sample();
    SearchIndex whole, steps;
    whole.rebuild(entries);
    // Starts with a record that is not in the sample; had begin_rebuild kept it, the empty query
    // and the totals would differ from those of the other index.
    steps.rebuild(Json::array({Json{{"id", "old"}, {"service", "Webmail"}}}));
    steps.begin_rebuild(entries.size());
    steps.add_rebuild_entries(entries, 0, 2);
    steps.add_rebuild_entries(entries, 2, 99);  // past the end: up to the end
    steps.end_rebuild();
    for (const char* query : {"", "work", "mail", "gym", "old"}) {
        EXPECT_EQ(steps.search(query), whole.search(query)) << query;
    }
    for (const char* key : {"total_entries", "total_terms", "index_size_bytes"}) {
        EXPECT_EQ(steps.get_stats()[key], whole.get_stats()[key]) << key;
    }
}

TEST(SearchIndex, RebuildAfterEditsIndexesTheChangedRecordsAsAFreshIndexWould)
{
    Json entries = Json::array();
    // Varied so that tokens are shared by different groups: record 3 is "Mail 3", "user3", "home",
    // while record 4 is "Bank 4", "user4", "work". An edit then has to take a record out of some
    // token lists and leave the others intact.
    for (int i = 0; i < 40; ++i) {
        entries.push_back(Json{{"id", "id" + std::to_string(i)},
                               {"service", (i % 2 ? "Mail " : "Bank ") + std::to_string(i)},
                               {"username", "user" + std::to_string(i % 5)},
                               {"tags", Json::array({i % 3 ? "work" : "home"})}});
    }
    // Lives through all the edits, so each rebuild starts from the content of the one before; the
    // fresh index below has no such past.
    SearchIndex kept;
    kept.rebuild(entries);
    struct Edit {
        const char* what;
        std::function<void(Json&)> apply;
    };
    // The edits add up: each works on the list the previous ones left. Positions therefore mean
    // the list at that moment, and the removal at 5 shifts the records behind it.
    const std::vector<Edit> edits = {
        {"service renamed", [](Json& e) { e[3]["service"] = "Zebra Portal"; }},
        {"only word of a token gone", [](Json& e) { e[7]["username"] = "solo"; }},
        {"note added, then notes only", [](Json& e) {
             e[8]["note"] = "gym membership";
             e[9]["notes"] = "garage code";
         }},
        {"tag list changed", [](Json& e) { e[10]["tags"] = Json::array({"urgent", 5, "work"}); }},
        {"site and category", [](Json& e) {
             e[11]["site"] = "https://intranet.example.com";
             e[11]["category"] = "Finance";
         }},
        {"password only (not indexed)", [](Json& e) { e[12]["password"] = "changed"; }},
        {"record appended", [](Json& e) { e.push_back(Json{{"id", "new"}, {"service", "Fresh"}}); }},
        {"records swapped", [](Json& e) { std::swap(e[0], e[1]); }},
        {"record removed", [](Json& e) { e.erase(e.begin() + 5); }},
        {"many changed", [](Json& e) {
             // Needs an id in every record, which holds here for the generated ones and for the
             // appended "new".
             for (auto& r : e) r["service"] = "Renamed " + r["id"].get<std::string>();
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        edit.apply(entries);
        kept.rebuild(entries);
        SearchIndex fresh;
        fresh.rebuild(entries);
        for (const char* query : {"", "mail", "bank 3", "zebra", "solo", "user2", "gym", "garage", "urgent",
                                  "work", "intranet", "fresh", "renamed", "3"}) {
            // Compared without sorting, so the order of the results has to agree too.
            EXPECT_EQ(kept.search(query), fresh.search(query)) << query;
        }
        EXPECT_EQ(kept.search("finance", "category"), fresh.search("finance", "category"));
        EXPECT_EQ(kept.search("urgent", "tag"), fresh.search("urgent", "tag"));
        EXPECT_EQ(kept.entries(), fresh.entries());
        // Ties among suggestions keep first-indexed order, which may differ between an index with
        // a past and a fresh one, hence the sorting. The limit of 1000 is far above the number of
        // tokens, so nothing is cut off.
        EXPECT_EQ(sorted(kept.get_suggestions("", 1000)), sorted(fresh.get_suggestions("", 1000)));
        for (const char* key : {"total_entries", "total_terms", "index_size_bytes"}) {
            EXPECT_EQ(kept.get_stats()[key], fresh.get_stats()[key]) << key;
        }
    }
}

TEST(SearchIndex, RelevanceCountsRepeatsAndPartMatches)
{
    SearchIndex index;
    index.rebuild(Json::parse(R"([
      {"id": "1", "service": "Other", "tags": ["mail"]},
      {"id": "2", "service": "Webmail", "tags": ["mail"]},
      {"id": "3", "service": "Mail box", "category": "mail"}
    ])"));
    // All three hold the token "mail", record 2 through its tag alone. Ranking then looks for the
    // word inside the service text: "Webmail" and "Mail box" contain it, "Other" does not.
    const SearchResults r = index.search("mail");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.back().id, "1");   // scores 0, the others 10
    // Repeating a word neither drops a record nor changes which one comes last.
    const SearchResults twice = index.search("mail mail");
    EXPECT_EQ(twice.back().id, "1");
    EXPECT_EQ(twice.size(), 3u);
}

TEST(SearchIndex, HandlesResolveAgainstAMovingList)
{
    SearchIndex index;
    Json entries = sample();
    index.rebuild(entries);
    const SearchResults r = index.search("bank");
    ASSERT_EQ(r.size(), 1u);
    // Counted in the full list, including the record without an id.
    EXPECT_EQ(r[0].position, 4u);
    EXPECT_EQ((*resolve_entry(entries, r[0]))["service"], "Bank");
    // The list changes: the handle still finds its record by id, or nothing.
    entries.erase(0);
    // Bank has moved from 4 to 3 and the list now has four records, so the stored position is past
    // the end and the id has to find it.
    EXPECT_EQ((*resolve_entry(entries, r[0]))["service"], "Bank");
    entries.erase(3);
    // The second erase took Bank itself, leaving b, the record without an id, and c.
    EXPECT_EQ(resolve_entry(entries, r[0]), nullptr);
    // Handles travel as JSON too.
    const Json as_json = r;
    EXPECT_EQ(qf::json_dumps(as_json), R"([{"id": "d", "position": 4}])");
    EXPECT_EQ(as_json.get<SearchResults>(), r);
    // A handle made from an id alone has no position, and its JSON leaves the key out.
    EXPECT_EQ(qf::json_dumps(Json(EntryRef{"x"})), R"({"id": "x"})");
    const Json not_a_list = Json::object();
    // Something that is not a list gives a null pointer, as a lost record does.
    EXPECT_EQ(resolve_entry(not_a_list, r[0]), nullptr);
}

TEST(SearchIndex, AddRemoveAndChangesAfterRebuild)
{
    SearchIndex index;
    Json entries = sample();
    index.rebuild(entries);

    // A record changed after the rebuild is found under its old tokens only.
    entries[4]["service"] = "Credit Union";
    EXPECT_EQ(ids(index.search("bank")), (std::vector<std::string>{"d"}));
    EXPECT_TRUE(index.search("credit").empty());

    // Same id again: replaces the record in place; the old tokens still lead to it.
    index.add_entry(Json{{"id", "a"}, {"service", "Renamed"}});
    EXPECT_EQ(ids(index.search("renamed")), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ids(index.search("inbox")), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ids(index.search("")), (std::vector<std::string>{"a", "b", "c", "d"}));

    index.remove_entry("b");
    // Removing an unknown id changes nothing.
    index.remove_entry("missing");
    EXPECT_TRUE(index.search("personal").empty());
    EXPECT_EQ(ids(index.search("")), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(index.get_stats()["total_entries"], 4);   // counters change only at rebuild

    index.add_entry(Json{{"id", "b"}, {"service", "Back"}});
    // A removed id that comes back goes to the end, unlike a replaced one, which keeps its place.
    EXPECT_EQ(ids(index.search("")), (std::vector<std::string>{"a", "c", "d", "b"}));

    // Many adds and removals (the id table grows and reuses its cells).
    for (int i = 0; i < 300; ++i) index.add_entry(Json{{"id", "n" + std::to_string(i)}, {"service", "bulk"}});
    for (int i = 0; i < 300; ++i) {
        // Keeps the multiples of ten: 30 of the 300 stay.
        if (i % 10) index.remove_entry("n" + std::to_string(i));
    }
    EXPECT_EQ(index.search("bulk").size(), 30u);
    // The four records from before plus the 30 kept; size() follows adds and removals, unlike
    // total_entries.
    EXPECT_EQ(index.size(), 34u);
    index.add_entry(Json{{"id", "n1"}, {"service", "again"}});
    EXPECT_EQ(ids(index.search("again")), (std::vector<std::string>{"n1"}));

    // An empty list clears records, tokens and counters alike, including what add_entry put in.
    index.rebuild(Json::array());
    EXPECT_TRUE(index.search("").empty());
    EXPECT_TRUE(index.search("bank").empty());
    EXPECT_EQ(index.get_stats()["total_entries"], 0);
    EXPECT_EQ(index.get_stats()["total_terms"], 0);
    EXPECT_EQ(index.get_stats()["index_size_bytes"], 0);
}

TEST(SearchIndex, FuzzySuggestionsAndSize)
{
    SearchIndex index;
    index.rebuild(Json::parse(R"([
      {"id": "1", "service": "GitHub", "username": "me", "tags": ["git"]},
      {"id": "2", "service": "GitLab", "username": "Gitte"},
      {"id": "3", "service": "Bank", "username": "myself"}
    ])"));
    // Fuzzy search matches parts of tokens, ignoring case. Record 2 matches through both "gitlab"
    // and "gitte" but is listed once.
    EXPECT_EQ(sorted(ids(index.fuzzy_search("GIT"))), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(ids(index.fuzzy_search("self")), (std::vector<std::string>{"3"}));
    EXPECT_EQ(index.fuzzy_search("").size(), 3u);
    // "git" is held by one entry ("1"), "github", "gitlab", "gitte" by one each:
    // ties keep first-indexed order.
    EXPECT_EQ(index.get_suggestions("Git"), (std::vector<std::string>{"github", "git", "gitlab", "gitte"}));
    // The limit cuts the list after it has been ordered.
    EXPECT_EQ(index.get_suggestions("git", 2), (std::vector<std::string>{"github", "git"}));
    EXPECT_TRUE(index.get_suggestions("zzz").empty());

    // Tokens: github me git gitlab gitte bank myself; each under one id of one character.
    const std::int64_t expected = (6 + 2 + 3 + 6 + 5 + 4 + 6) + 7;
    // The token lengths add up to 32 and the seven one-character ids to 7, so 39.
    EXPECT_EQ(index.get_stats()["index_size_bytes"], expected);
    EXPECT_EQ(index.get_stats()["total_terms"], 7);
    // Two calls give the same object, so its users share one index.
    EXPECT_EQ(&get_search_index(), &get_search_index());
}

}  // namespace
