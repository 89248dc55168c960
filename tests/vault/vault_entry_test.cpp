/*
 * Checks how vault entries move between their two JSON shapes, the form and the stored record, and
 * how records are searched and filtered. A form first goes through a check that cleans its
 * service, username and note or gives a warning, and the cleaned fields then go with the form into
 * a new record or an edit of an existing one. Generator payloads take a shorter way straight to a
 * record. Ids and times are passed in by the caller, which lets the tests compare whole records.
 * Expected scores come from the real password scorer, so a change in its scale does not break
 * these tests.
 */
#include "vault/vault_entry.h"

#include "core/password_score.h"

#include <gtest/gtest.h>

namespace qf::vault {
namespace {

const QString kNow = "2025-03-04T10:20:30";

int score(const char* password) { return core::score_single_password(password).score; }

TEST(VaultEntry, CheckAndCleanOfTheForm)
{
    struct Case {
        const char* form;
        // Passed straight through as the second argument of the check.
        bool trim_username;
        const char* warning;  // empty: accepted
        const char* service;
        const char* username;
        const char* note;
    };
    // One character over the limit of 10000 named in the warning.
    const std::string long_note(10001, 'n');
    // In order: outer spaces are trimmed; control characters are dropped from the service and
    // username while a tab inside a note stays; a blank service is refused like a missing one;
    // markup characters are refused; numbers become text and null becomes empty. The refused rows
    // expect empty cleaned fields as well.
    const Case cases[] = {
        {R"({"name": "  Mail  ", "username": " bob ", "notes": " hi\n"})", true, "", "Mail", "bob", "hi"},
        {R"({"name": "Ma\u0001il", "username": "b\u0002ob", "notes": "a\tb"})", false, "", "Mail", "bob", "a\tb"},
        {R"({"name": "   ", "username": "bob"})", true, "Le champ Service est obligatoire.", "", "", ""},
        {R"({"username": "bob"})", true, "Le champ Service est obligatoire.", "", "", ""},
        {R"({"name": "<script>"})", true, "Service invalide : Service name contains invalid characters", "", "", ""},
        {R"({"name": 42, "username": null, "notes": 7})", true, "", "42", "", "7"},
    };
    for (const auto& c : cases) {
        const auto out = check_and_clean_entry_form(Json::parse(c.form), c.trim_username);
        EXPECT_EQ(out.ok, std::string(c.warning).empty()) << c.form;
        EXPECT_EQ(out.warning, c.warning) << c.form;
        EXPECT_EQ(out.service, c.service) << c.form;
        EXPECT_EQ(out.username, c.username) << c.form;
        EXPECT_EQ(out.note, c.note) << c.form;
    }
    // Tested apart from the table because the long note is built at run time. The service is
    // valid, so the note is what causes the refusal.
    Json form = Json::object();
    form["name"] = "Mail";
    form["notes"] = long_note;
    const auto out = check_and_clean_entry_form(form, true);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.warning, "Note invalide : Notes are too long (max 10000 characters)");
}

TEST(VaultEntry, FormFromARecordReadsTheOlderKeysToo)
{
    // With no "service" or "note" in the record, the form falls back on "name" and "notes". A null
    // tag list becomes an empty one, the text "yes" becomes true, and the score and the unknown
    // key do not reach the form.
    const Json form = entry_form_from_record(Json::parse(
        R"({"name": "Old", "notes": "older notes", "username": "u", "password": "p", "tags": null,
            "favorite": "yes", "security_score": 80, "unknown": 1})"));
    EXPECT_EQ(form, Json::parse(R"({"name": "Old", "category": "", "tag": "", "site": "", "username": "u",
        "password": "p", "notes": "older notes", "totp_secret": "", "expiry_date": "", "tags": [],
        "favorite": true})"));
    // Where both spellings are present, "service" wins over "name" and "note" over "notes".
    const Json current = entry_form_from_record(
        Json::parse(R"({"service": "New", "name": "Old", "note": "n", "notes": "older", "tags": ["a"]})"));
    EXPECT_EQ(current["name"], "New");
    EXPECT_EQ(current["notes"], "n");
    EXPECT_EQ(current["tags"], Json::parse(R"(["a"])"));
}

TEST(VaultEntry, NewRecordFromAFormHasEveryKeyInOrder)
{
    // The stray values are deliberate: spaces around site, password, tag and date must be trimmed,
    // a "tags" value that is not a list must become an empty list, and the favourite 1 must become
    // true.
    const Json form = Json::parse(R"({"name": "Mail", "category": "Email", "site": " mail.example ",
        "username": "bob", "password": "  Zq8#unusual-pass ", "notes": "n", "tag": " work ", "tags": "not a list",
        "totp_secret": "JBSWY3DP", "expiry_date": " 2030-01-01 ", "favorite": 1})");
    const auto fields = check_and_clean_entry_form(form, true);
    ASSERT_TRUE(fields.ok);
    const Json record = record_from_form(form, fields, "id-1", kNow);
    // The 0 for the score only holds the key's place. Assigning the real score below changes the
    // value and not the position, which the text comparison depends on.
    Json expected = Json::parse(R"({"id": "id-1", "service": "Mail", "category": "Email", "username": "bob",
        "site": "mail.example", "password": "Zq8#unusual-pass", "note": "n", "tag": "work", "tags": [],
        "totp_secret": "JBSWY3DP", "expiry_date": "2030-01-01", "favorite": true, "security_score": 0,
        "created": "2025-03-04T10:20:30", "updated": "2025-03-04T10:20:30"})");
    expected["security_score"] = score("Zq8#unusual-pass");
    EXPECT_EQ(record, expected);
    EXPECT_EQ(json_dumps(record), json_dumps(expected));  // key order is part of the file
}

TEST(VaultEntry, EditKeepsWhatTheFormDoesNotHandle)
{
    // Each row overlays a base form with extra keys and gives the record its own tag text, to show
    // which source decides the category and the tags.
    struct Case {
        const char* form_extra;
        const char* record_tag;
        const char* category;
        const char* tags;
    };
    // A form's list of tags comes first, with "B Two" normalised to "b-two". If that list is
    // empty, the form's tag text is split at the commas, so "x, y" wins over the record's "old".
    // If the form has neither, the record's own text is split.
    const Case cases[] = {
        // An empty category keeps the old one (cleaned).
        {R"({"category": "  ", "tags": ["B Two", "a"]})", "", "Old Cat", R"(["b-two", "a"])"},
        {R"({"category": "New", "tags": [], "tag": "x, y"})", "old", "New", R"(["x", "y"])"},
        // No tags in the form: the record's own tag text.
        {R"({"category": "New"})", "k1,k2", "New", R"(["k1", "k2"])"},
    };
    for (const auto& c : cases) {
        // The id, the creation time and the custom key have no counterpart in the form, so an edit
        // must leave them alone. The category carries spaces and a control character so that the
        // first row can show it being cleaned.
        Json record = Json::parse(R"({"id": "r1", "service": "Mail", "category": " Old Cat\u0001 ",
            "created": "2020-01-01T00:00:00", "custom": {"keep": true}})");
        record["tag"] = c.record_tag;
        Json form = Json::parse(R"({"name": "Mail 2", "username": "  bob ", "password": " pw ", "notes": "n",
            "site": " s ", "expiry_date": "", "totp_secret": "", "favorite": false})");
        // Keys in the row replace or extend those of the base form, and the other keys stay.
        form.update(Json::parse(c.form_extra));
        // The username is not trimmed at this step's request, yet the stored one must still come
        // out as "bob".
        const auto fields = check_and_clean_entry_form(form, false);
        ASSERT_TRUE(fields.ok);
        apply_entry_edit(record, form, fields, kNow);
        EXPECT_EQ(record["id"], "r1") << c.form_extra;
        EXPECT_EQ(record["created"], "2020-01-01T00:00:00");
        EXPECT_EQ(record["custom"], Json::parse(R"({"keep": true})"));
        EXPECT_EQ(record["service"], "Mail 2");
        EXPECT_EQ(record["category"], c.category) << c.form_extra;
        EXPECT_EQ(record["tags"], Json::parse(c.tags)) << c.form_extra;
        EXPECT_EQ(record["username"], "bob");
        EXPECT_EQ(record["password"], "pw");
        EXPECT_EQ(record["site"], "s");
        EXPECT_EQ(record["updated"], "2025-03-04T10:20:30");
        // The score is worked out from the trimmed password "pw", not from " pw " as typed.
        EXPECT_EQ(record["security_score"], score("pw"));
    }
}

TEST(VaultEntry, RecordFromAGeneratorPayload)
{
    // A payload needs both a site and a password. Blank text counts as missing, and the result is
    // then empty instead of a partial record.
    EXPECT_FALSE(record_from_generator_payload(Json::parse(R"({"site": "  ", "password": "x"})"), "i", kNow));
    EXPECT_FALSE(record_from_generator_payload(Json::parse(R"({"site": "Mail", "password": "  "})"), "i", kNow));
    EXPECT_FALSE(record_from_generator_payload(Json::parse(R"({"password": "x"})"), "i", kNow));

    // The payload has its own key names: "site" becomes the service, "user" the username and
    // "notes" the note. Site and password are trimmed.
    const auto record = record_from_generator_payload(
        Json::parse(R"({"site": " Mail ", "password": " pw1 ", "user": "bob", "category": "Email", "notes": "n",
            "tag": "t", "metadata": {"source": "coherent"}})"),
        "id-9", kNow);
    ASSERT_TRUE(record);
    // This record is smaller than one made from a form: it has no site, tags, totp_secret,
    // expiry_date or favorite key. The metadata goes last, and the text comparison below holds
    // that order.
    Json expected = Json::parse(R"({"id": "id-9", "service": "Mail", "category": "Email", "username": "bob",
        "password": "pw1", "note": "n", "tag": "t", "security_score": 0, "created": "2025-03-04T10:20:30",
        "updated": "2025-03-04T10:20:30", "metadata": {"source": "coherent"}})");
    expected["security_score"] = score("pw1");
    EXPECT_EQ(json_dumps(*record), json_dumps(expected));

    // Metadata that is not a map is left out, and the record is still made.
    const auto no_meta =
        record_from_generator_payload(Json::parse(R"({"site": "A", "password": "b", "metadata": "x"})"), "i", kNow);
    ASSERT_TRUE(no_meta);
    EXPECT_FALSE(no_meta->contains("metadata"));
}

TEST(VaultEntry, TableFilter)
{
    const Json mail = Json::parse(R"({"service": "Mail", "category": " Email ", "username": "Bob",
        "tags": ["work"], "updated": "2025-01-02", "favorite": true, "password": "secret-word"})");
    const Json bank = Json::parse(R"({"service": "Bank", "category": "Finance", "favorite": false})");
    // The text is lower-cased, the category is trimmed, and the parts are joined with single
    // spaces: service, category, username, tags, update time. The password is not among them.
    EXPECT_EQ(entry_search_text(mail), "mail email bob work 2025-01-02");

    struct Case {
        const Json* entry;
        const char* query;
        const char* category;
        bool favorites_only;
        bool shown;
    };
    // "All" switches the category filter off. Other names are compared without regard to case and
    // to the spaces around the entry's category, so "email" finds " Email ". An empty query
    // matches both records.
    const Case cases[] = {
        {&mail, "", "All", false, true},      {&mail, "bob", "All", false, true},
        {&mail, "work", "All", false, true},  {&mail, "2025-01", "All", false, true},
        {&mail, "secret", "All", false, false},  // the password is never searched
        {&mail, "", "email", false, true},    {&mail, "", "Finance", false, false},
        {&mail, "", "All", true, true},       {&bank, "", "All", true, false},
        {&bank, "", "FINANCE", false, true},  {&bank, "mail", "All", false, false},
    };
    for (const auto& c : cases) {
        // An entry is shown when it passes both the text search and the category and favourite
        // filter, so each row may fail on either side.
        const bool shown = entry_matches_search(*c.entry, c.query) &&
                           entry_passes_table_filter(*c.entry, c.category, c.favorites_only);
        EXPECT_EQ(shown, c.shown) << json_dumps(*c.entry) << " / " << c.query << " / " << c.category;
    }
    // An element that is not a map is refused by both functions, even with the widest settings: an
    // empty query and "All".
    const Json not_a_map = Json::parse(R"(["Mail"])");
    EXPECT_FALSE(entry_matches_search(not_a_map, ""));
    EXPECT_FALSE(entry_passes_table_filter(not_a_map, "All", false));
}

TEST(VaultEntry, LacksScore)
{
    // A zero is a score here (the table shows it as it is).
    const std::pair<const char*, bool> cases[] = {
        {R"({})", true},
        {R"({"security_score": null})", true},
        {R"({"security_score": ""})", true},
        {R"({"security_score": 0})", false},
        {R"({"security_score": "42"})", false},
        {R"({"security_score": 87})", false},
        {R"(["security_score"])", true},
    };
    // Null and empty text count as no score, while the text "42" counts as one. The list in the
    // last row holds the key's name as an element but has no such key.
    for (const auto& [text, lacks] : cases) EXPECT_EQ(entry_lacks_score(Json::parse(text)), lacks) << text;
}

}  // namespace
}  // namespace qf::vault
