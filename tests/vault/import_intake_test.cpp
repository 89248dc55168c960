// The import hand-off's rules: one wizard record becomes one new vault entry
// unless the vault (or the batch so far) already holds it.
#include "vault/import_intake.h"

#include "core/clock.h"
#include "core/password_score.h"
#include "vault/vault_document.h"

#include <QDateTime>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace qf::vault {
namespace {

using components::ImportedEntry;

// Turns import records into vault entries and checks the stored shape, the duplicate rule and the
// message shown afterwards. add_imported_entries compares a record with the entries already in the
// document, including those the same call has just appended, so the order of a batch decides which
// of two equal records is kept. It returns the counts added and skipped, and import_result_toast
// builds its text from these. The clock is fixed so that the created and updated stamps can be
// compared as exact text.
class ImportIntake : public ::testing::Test {
protected:
    void SetUp() override { core::Clock::set_fixed(QDateTime(QDate(2025, 3, 14), QTime(15, 9, 26, 535))); }
    void TearDown() override { core::Clock::reset(); }
};

TEST_F(ImportIntake, ARecordBecomesAnEntryInTheStoredShape)
{
    // In order: service, site, username, password, note, category, TOTP secret, favorite. The text
    // fields carry outer blanks to show which ones are trimmed, and the category is nothing but
    // blanks so that it falls back to "Other".
    ImportedEntry r{"  Mail ", " https://mail ", " ann ", "  spaced pw  ", " a note ", "  ", " JBSW ", true};
    const Json e = vault_entry_from_import(r);
    std::vector<std::string> keys;
    for (const auto& [k, v] : e.items()) keys.push_back(k);
    // Keys are compared in iteration order, so a moved key fails as surely as a missing one.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "service", "username", "password", "site", "note", "category", "tag",
                                              "tags", "totp_secret", "favorite", "security_score", "created",
                                              "updated"}));
    // The pattern is that of a random (version 4) UUID in lower case: the third group starts with
    // 4 and the fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(QString::fromStdString(e["id"].get<std::string>()))
                    .hasMatch());
    EXPECT_EQ(e["service"], "Mail");
    EXPECT_EQ(e["username"], "ann");
    // Blanks at the ends can be part of a password, so this field is kept exactly as given while
    // the others are trimmed.
    EXPECT_EQ(e["password"], "  spaced pw  ");
    EXPECT_EQ(e["site"], "https://mail");
    EXPECT_EQ(e["note"], "a note");
    EXPECT_EQ(e["category"], "Other");
    EXPECT_EQ(e["tag"], "");
    EXPECT_EQ(e["tags"], Json::array());
    EXPECT_EQ(e["totp_secret"], "JBSW");
    EXPECT_EQ(e["favorite"], true);
    // The 535 milliseconds of the fixed clock appear as six digits, .535000.
    EXPECT_EQ(e["created"], "2025-03-14T15:09:26.535000");
    EXPECT_EQ(e["updated"], "2025-03-14T15:09:26.535000");
    // Scored as a new entry is, on the password as exported.
    EXPECT_EQ(e.value("security_score", -1), core::score_single_password("  spaced pw  ").score);

    // The name falls back in steps: an empty service takes the trimmed site, and with both empty
    // it becomes "Unknown".
    EXPECT_EQ(vault_entry_from_import({"", " https://s ", "", "p", "", "Work", "", false})["service"], "https://s");
    EXPECT_EQ(vault_entry_from_import({"", "", "u", "p", "", "", "", false})["service"], "Unknown");
    // Converting the same record again gives a new id, so ids do not depend on the content.
    EXPECT_NE(vault_entry_from_import(r)["id"], e["id"]);
}

TEST_F(ImportIntake, DuplicatesOfTheVaultAndOfTheBatchAreSkipped)
{
    Json doc = new_vault_document();
    doc["entries"] = Json::parse(R"([
        {"service": "Mail", "username": "Ann", "password": "pw"},
        {"service": "Bank", "username": "", "password": "b"},
        {"service": "Open", "username": "x", "password": ""}])");
    const std::vector<ImportedEntry> batch = {
        {"MAIL", "", "ann", "pw", "", "Imported", "", false},       // same entry: skipped
        {"Mail", "", "ann", "PW", "", "Imported", "", false},       // another password: added
        {"Bank", "", "someone", "b", "", "Imported", "", false},    // vault record without username: added
        {"Open", "", "", "", "", "Imported", "", false},             // no username, no password: service decides
        {"New", "", "u", " p ", "", "Imported", "", false},         // added
        {"new", "", "U", " p ", "", "Imported", "", false},         // same as the record just added: skipped
        {"New", "", "u", "p", "", "Imported", "", false},           // blanks make another password: added
    };
    const ImportIntakeResult result = add_imported_entries(doc, batch);
    // Four added, then three skipped. Rows 1, 4 and 6 are the skipped ones; with the three entries
    // already there the document ends at seven, and the added ones follow in batch order from
    // index 3.
    EXPECT_EQ(result, (ImportIntakeResult{4, 3}));
    ASSERT_EQ(doc["entries"].size(), 7u);
    EXPECT_EQ(doc["entries"][3]["password"], "PW");
    EXPECT_EQ(doc["entries"][4]["username"], "someone");
    EXPECT_EQ(doc["entries"][5]["password"], " p ");
    EXPECT_EQ(doc["entries"][6]["password"], "p");

    // The same answers as the page's duplicate test, record by record.
    Json check = new_vault_document();
    check["entries"] = Json::parse(R"([{"service": "Mail", "username": "Ann", "password": "pw"}])");
    for (const auto& r : batch) {
        const bool expected = find_duplicate_entry(check["entries"], QString::fromStdString(r.service),
                                                   QString::fromStdString(r.username),
                                                   QString::fromStdString(r.password))
                                  .has_value();
        // A fresh copy for each record keeps earlier additions out of the comparison, so a record
        // is judged against the one Mail entry alone.
        Json copy = check;
        EXPECT_EQ(add_imported_entries(copy, {r}).skipped, expected ? 1 : 0) << r.service;
    }

    // A document without "entries" gets an empty array even when the batch is empty.
    Json empty_doc = Json::object();
    EXPECT_EQ(add_imported_entries(empty_doc, {}), (ImportIntakeResult{0, 0}));
    EXPECT_TRUE(empty_doc["entries"].is_array());
}

TEST_F(ImportIntake, ToastTexts)
{
    // The first number is the entries added and the second the duplicates skipped.
    const auto both = import_result_toast({3, 2});
    EXPECT_EQ(both.text, "✓ 3 entrées importées, 2 doublons ignorés.");
    EXPECT_EQ(both.kind, "success");
    // Without duplicates the text drops that part and uses another ending.
    const auto added = import_result_toast({5, 0});
    EXPECT_EQ(added.text, "✓ 5 entrées importées avec succès !");
    EXPECT_EQ(added.kind, "success");
    // Nothing added changes the kind to "info", so an import of duplicates alone is not announced
    // as a success.
    const auto none = import_result_toast({0, 4});
    EXPECT_EQ(none.text, "Aucune nouvelle entrée importée (doublons uniquement).");
    EXPECT_EQ(none.kind, "info");
}

}  // namespace
}  // namespace qf::vault
