// The vault table's row filter: which records become rows, in which order,
// under which key, and when it walks the entries again.
#include "pages/page_vault_table_model.h"
#include "pages/page_vault_table_rows.h"
#include "vault/vault_entry.h"

#include <gtest/gtest.h>

using namespace qf;
using qf::pages::VaultTableRowFilter;

namespace {

// Keeps the order of the rows, so a comparison with the result checks the order as well as the
// choice of records.
std::vector<int> positions(const VaultTableRowFilter::Result& r)
{
    std::vector<int> out;
    for (const auto& row : r.rows) out.push_back(row.position);
    return out;
}

// The tests below name these records by position, 0 to 6. Position 2 is no object, 3 repeats the
// id of 0, 4 has no id and 5 an empty one, and the id of 6 reads like a place. Adding or moving a
// record shifts the expected numbers in several tests.
const Json kEntries = json_loads(R"([
    {"id": "a", "service": "Alpha", "category": " Travail ", "favorite": true, "security_score": 50},
    {"id": "b", "service": "Beta", "category": "perso", "security_score": ""},
    "not a record",
    {"id": "a", "service": "Alpha again", "category": "Travail", "security_score": 40},
    {"service": "No id", "category": 7, "security_score": 10},
    {"id": "", "service": "Empty id", "favorite": 1, "security_score": null},
    {"id": "1", "service": "Numeric id", "category": "Perso", "security_score": 10}
])");

}  // namespace

TEST(VaultTableRowFilter, RowsFollowTheCandidatesAndShowEachKeyOnce)
{
    VaultTableRowFilter filter;
    filter.update(kEntries, 1);
    struct Case {
        const char* name;
        std::optional<std::vector<int>> candidates;
        QString category;
        bool favorites;
        std::vector<int> rows;
        std::vector<int> duplicates;
    };
    // Records without an id are keyed by their place among the candidates:
    // "No id" at place 1 meets the record whose id is "1".
    const Case cases[] = {
        {"every record", std::nullopt, "All", false, {0, 1, 4, 5, 6}, {3}},
        {"candidate order decides which of two ids is kept", std::vector<int>{3, 0, 1}, "All", false, {3, 1}, {0}},
        {"a place that reads as an id shown before", std::vector<int>{6, 4}, "All", false, {6}, {4}},
        {"category trimmed and lower-cased", std::nullopt, "TRAVAIL", false, {0}, {3}},
        {"category of a number by its text", std::nullopt, "7", false, {4}, {}},
        {"unknown category", std::nullopt, "Banque", false, {}, {}},
        {"favourites only", std::nullopt, "All", true, {0, 5}, {}},
        {"positions out of the list are ignored", std::vector<int>{-1, 99, 1}, "All", false, {1}, {}},
    };
    // The key check comes after the category and favourites checks. With "TRAVAIL", positions 0
    // and 3 both pass and share the id "a", so 3 is listed as a duplicate. With favourites only, 3
    // is no favourite and appears in neither list. Positions -1 and 99 and the text at 2 are
    // likewise left out of both.
    for (const Case& c : cases) {
        const auto result = filter.filter(kEntries, c.candidates ? &*c.candidates : nullptr, c.category, c.favorites);
        EXPECT_EQ(positions(result), c.rows) << c.name;
        EXPECT_EQ(result.duplicate_positions, c.duplicates) << c.name;
    }
}

// Holds the row filter to vault::entry_passes_table_filter, asked record by record, so the two
// must change together. The expected rows are computed, not written out: the test proves
// agreement, not what a given choice should show. The ids all differ, since a shared one would
// drop a row that the rule passes.
TEST(VaultTableRowFilter, ItsRowsAreTheRecordsTheTableFilterRulePasses)
{
    const Json entries = json_loads(R"([
        {"id": "1", "service": "A", "category": " Travail ", "favorite": true},
        {"id": "2", "service": "B", "category": "travail"},
        {"id": "3", "service": "C", "category": "Perso", "favorite": "yes"},
        {"id": "4", "service": "D"},
        {"id": "5", "service": "E", "category": 7, "favorite": 1},
        {"id": "6", "service": "F", "category": "", "favorite": false},
        "not a record"
    ])");
    VaultTableRowFilter filter;
    filter.update(entries, 1);
    for (const QString choice : {"All", "Travail", "TRAVAIL", " travail", "perso", "7", "", "Nothing"}) {
        for (const bool favorites : {false, true}) {
            std::vector<int> passing;
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (vault::entry_passes_table_filter(entries[i], choice, favorites)) passing.push_back(static_cast<int>(i));
            EXPECT_EQ(positions(filter.filter(entries, nullptr, choice, favorites)), passing)
                << choice.toStdString() << (favorites ? " favourites" : "");
        }
    }
}

TEST(VaultTableRowFilter, ReportsShownRecordsWithoutAScore)
{
    VaultTableRowFilter filter;
    filter.update(kEntries, 1);
    // An empty text (1) and a null (5) both count as no score. The rows shown are 0, 1, 4, 5 and
    // 6, and the other three carry numbers.
    EXPECT_EQ(filter.filter(kEntries, nullptr, "All", false).unscored_positions, (std::vector<int>{1, 5}));
    // "Perso" shows 1 and 6, whatever their case. Position 6 has a score, and 5, unscored but
    // without this category, is not reported.
    EXPECT_TRUE(filter.filter(kEntries, nullptr, "Perso", false).unscored_positions == std::vector<int>{1});
}

TEST(VaultTableRowFilter, KeysRowsByIdOrPlaceAndListsStoredCategories)
{
    VaultTableRowFilter filter;
    filter.update(kEntries, 1);
    const auto result = filter.filter(kEntries, nullptr, "All", false);
    ASSERT_EQ(result.rows.size(), 5u);
    // A candidate of -1 marks a row keyed by its id, which id_hash then carries.
    EXPECT_EQ(result.rows[0].candidate, -1);
    EXPECT_EQ(result.rows[0].id_hash, VaultTableRowFilter::id_hash("a"));
    EXPECT_EQ(result.rows[2].candidate, 4);   // no id: its place
    EXPECT_EQ(result.rows[3].candidate, 5);   // an empty id counts as none
    // Categories are trimmed but keep their case: " Travail " and "Travail" merge, while "Perso"
    // and "perso" stay apart although the filter treats them alike. The order is by character
    // code, so digits come first, then capitals, then small letters.
    const std::vector<QString> categories{"7", "Perso", "Travail", "perso"};
    EXPECT_EQ(filter.stored_categories(), categories);
}

TEST(VaultTableRowFilter, WalksTheEntriesAgainOnlyWhenTheyMayHaveChanged)
{
    Json entries = json_loads(R"([{"id": "a", "category": "Perso"}])");
    VaultTableRowFilter filter;
    filter.update(entries, 4);
    entries[0]["category"] = "Travail";
    // The old category in the next check is the proof that no walk took place. Code that changes a
    // record in place must therefore pass a new revision, or the filter goes on answering from the
    // earlier walk.
    filter.update(entries, 4);   // same revision and size: kept
    EXPECT_EQ(filter.stored_categories(), std::vector<QString>{"Perso"});
    filter.update(entries, 5);
    EXPECT_EQ(filter.stored_categories(), std::vector<QString>{"Travail"});
    entries.push_back(Json{{"id", "b"}, {"category", "Banque"}});
    filter.update(entries, 5);   // one more record under the same revision
    EXPECT_EQ(filter.stored_categories(), (std::vector<QString>{"Banque", "Travail"}));
    EXPECT_TRUE(filter.holds(5, 2));
    filter.clear();
    EXPECT_FALSE(filter.holds(5, 2));
    // The entries are passed in and hold two records, yet no row comes out: filter relies on what
    // update gathered, so update has to run first.
    EXPECT_TRUE(filter.filter(entries, nullptr, "All", false).rows.empty());
}

TEST(VaultTableModelRefs, RowsNameTheirRecordUntilItMoves)
{
    Json document = json_loads(R"({"entries": [{"id": "a", "service": "Alpha"}, {"service": "No id"},
                                                {"id": "c", "service": "Gamma"}]})");
    pages::VaultTableModel model;
    model.row_filter().update(document["entries"], 1);
    model.set_row_refs(model.row_filter().filter(document["entries"], nullptr, "All", false).rows, &document);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.row_at(0)->key, "a");
    // The record without an id takes its place, 1, as key text. keyed_by_id tells such a key from
    // a real id "1".
    EXPECT_EQ(model.row_at(1)->key, "1");
    EXPECT_FALSE(model.row_at(1)->keyed_by_id);
    EXPECT_EQ(model.row_of_key("c"), 2);
    EXPECT_EQ(model.row_of_key("1"), 1);
    EXPECT_EQ(model.row_of_key("b"), -1);
    EXPECT_EQ(model.row_of_position(2), 2);
    EXPECT_TRUE(model.cells_at(2)[0].contains("Gamma"));

    // The first record goes before the next redraw: the rows at its place
    // and past the list name nothing.
    document["entries"].erase(0);
    // After the erase the list is "No id", "Gamma". Position 0 now holds a record that does not
    // match the hash of "a", and position 2 is past the end. Gamma still exists at position 1, but
    // a row does not go looking for a record that moved.
    model.set_row_refs({{0, -1, VaultTableRowFilter::id_hash("a")}, {2, -1, VaultTableRowFilter::id_hash("c")}},
                       &document);
    EXPECT_EQ(model.row_at(0), nullptr);
    EXPECT_EQ(model.row_at(1), nullptr);
    EXPECT_EQ(model.cells_at(0)[0], "");
    EXPECT_EQ(model.row_of_key("a"), -1);
    model.clear();
    // The filter held revision 1 with three records since the update above, so clearing the model
    // also empties its row filter.
    EXPECT_FALSE(model.row_filter().holds(1, 3));
}

TEST(VaultTableRowFilter, ALongListFindsSharedKeysAcrossItsWholeLength)
{
    // Long enough to be walked in several stretches: the keys that meet
    // lie far apart.
    Json entries = Json::array();
    // Even positions get "Travail" and odd ones "Perso", 10000 of each. The records altered below
    // all lie at even positions, which keeps the "perso" count untouched.
    for (int i = 0; i < 20000; ++i) {
        entries.push_back(Json{{"id", "r" + std::to_string(i)}, {"category", i % 2 ? "Perso" : "Travail"}});
    }
    entries[19000]["id"] = "r3";          // a text id held twice
    entries[12000]["id"] = 7;             // a number keys its row by its text...
    entries[15000]["id"] = "7";           // ...which a text id meets
    entries[17000].erase("id");           // keyed by its place...
    entries[18000]["id"] = "17000";       // ...which an id reads like
    entries[16000] = "not a record";
    VaultTableRowFilter filter;
    filter.update(entries, 1);
    const auto all = filter.filter(entries, nullptr, "All", false);
    // In each pair the record further down gives way: 15000 to the number 7 at 12000, 18000 to the
    // place 17000, and 19000 to "r3" at position 3. The list comes in rising position, not in the
    // order the pairs were set up.
    EXPECT_EQ(all.duplicate_positions, (std::vector<int>{15000, 18000, 19000}));
    // The four missing rows are the three duplicates and the text at 16000, which is no record and
    // so is not listed as a duplicate.
    EXPECT_EQ(all.rows.size(), 20000u - 4);
    EXPECT_EQ(filter.filter(entries, nullptr, "perso", false).rows.size(), 10000u);
    EXPECT_EQ(filter.stored_categories(), (std::vector<QString>{"Perso", "Travail"}));
}
