// Reading other programs' exports: each real export shape gives the right
// records, the CSV reader's quoting rules, source detection and the column
// guesses, normalisation, and the split into records to import, duplicates
// and weak passwords.
#include "components/import_readers.h"

#include "components/import_fixtures.h"
#include "core/password_score.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::components {
namespace {

using testing::fixture_bytes;
using testing::fixture_path;

// What one run of import_file gives: the source id that was finally used and the preview built
// with it, so a test can check detection and records from the same run.
struct Imported {
    std::string source;  // after auto-detection
    ImportPreview preview;
};

// What the wizard does with a file: read it with the picked source's
// reader, detect the source of a CSV file, guess the mapping, parse.
Imported import_file(const std::string& name, const std::string& picked, const Json& vault = Json::array())
{
    // The pointer is used on the next line without a check, so picked must be an id that
    // find_source knows. Its format then decides which reader the file goes through.
    const ImportSource* source = find_source(picked);
    const ImportData data = load_import_file(fixture_path(name), source->format);
    Imported out{picked, {}};
    // Detection replaces the picked source for CSV data only. firefox.csv picked as "chrome" ends
    // as "firefox", while a JSON or XML file, or a CSV file whose header is not recognised, keeps
    // the picked id.
    if (data.format == SourceFormat::Csv) {
        if (const auto id = detect_source(data.columns).detected()) out.source = std::string(*id);
    }
    // This has to come after detection, because out.source supplies the category of records that
    // bring none. The "My Bank" record of lastpass.csv ends in "Browser" for that reason, although
    // "lastpass" was picked.
    out.preview = parse_entries(&data, guess_mapping(data.columns), out.source, vault);
    return out;
}

// Builds an expected entry. The arguments fill ImportedEntry by position and the first seven are
// all strings, so two swapped ones still compile. Keep this order in step with the struct. Leaving
// out the last two means no TOTP secret and not a favourite.
ImportedEntry E(std::string service, std::string site, std::string username, std::string password, std::string note,
                std::string category, std::string totp = {}, bool favorite = false)
{
    return {std::move(service), std::move(site), std::move(username), std::move(password), std::move(note),
            std::move(category), std::move(totp), favorite};
}

// One export file with the source the user picks, the source id that must come out, and the
// entries in file order. Duplicates are checked by number, not by content.
struct FixtureCase {
    const char* file;
    const char* picked;
    const char* detected;
    std::vector<ImportedEntry> expected;
    std::size_t duplicates;
};

// Runs each export through the whole path of import_file. The passwords carry outer blanks,
// quotes, commas and line breaks, because those are what trimming or wrong unquoting would damage.
// The Firefox records show a second step: their service equals the site, since normalisation falls
// back to it when no service is given.
TEST(ImportFixtures, EveryExportShapeGivesItsRecordsWithPasswordsKeptByteForByte)
{
    const FixtureCase cases[] = {
        {"chrome.csv", "custom_csv", "chrome",
         {E("accounts.google.com", "https://accounts.google.com/signin", "alice@gmail.com", "Tr0ub4dor&3xyz!", "", "Browser"),
          E("github.com", "https://github.com/login", "alice", "pa,ss\"word", "", "Browser"),
          E("example.com", "https://example.com/", "bob", "  spaced secret  ", "", "Browser"),
          E("notes.example.org", "https://notes.example.org/", "carol", "multi\nline", "", "Browser")},
         1},
        // url, httpRealm and formActionOrigin all map to the site: an empty
        // later column leaves the earlier value.
        {"firefox.csv", "chrome", "firefox",
         {E("https://www.mozilla.org", "https://www.mozilla.org", "fox@example.com", "F1refox!Pass#2024", "", "Browser"),
          E("Intranet Realm", "Intranet Realm", "staff", "  realm pass  ", "", "Browser")},
         0},
        // A LastPass file also scores 1.0 for Chrome, listed first: records
        // without a grouping get Chrome's category.
        {"lastpass.csv", "lastpass", "chrome",
         {E("Amazon", "https://www.amazon.com", "shopper@example.com", "Am4zon!Shopping#1", "", "Shopping", "", true),
          E("My Bank", "https://bank.example", "client", "  B4nk pass  ", "Branch: 42", "Browser", "JBFHX9CSUMMI2IFV")},
         0},
        {"1password.csv", "1password", "1password",
         {E("Dropbox", "https://www.dropbox.com", "drop@example.com", "Dr0pb0x!Cloud#55", "Shared folder, team",
            "Password Manager", "", true),
          E("Router", "http://192.168.1.1", "admin", " r0uter pass ", "", "Password Manager",
            "otpauth://totp/Router?secret=JBFHX9CSUMMI2IFV", false)},
         0},
        {"keepass1.csv", "keepass_csv", "keepass_csv",
         {E("Forum", "https://forum.example", "forum_user", "F0rum!Secret#77", "Signed up in 2019", "Password Manager"),
          E("NAS", "http://nas.local", "root", "  nas pass  ", "Line one\nLine two", "Password Manager")},
         0},
        {"bitwarden.json", "bitwarden", "bitwarden",
         {E("Twitter", "https://twitter.com", "bird@example.com", "Tw1tter!Bird#9", "personal account", "Social",
            "JBFHX9CSUMMI2IFV"),
          E("Imported entry", "", "", "  padded bw  ", "", "Bitwarden"),
          E("Forum", "https://forum.example", "poster", "F0rum!Bw#2024", "", "Bitwarden")},
         0},
        // Made by a real exporter: nested groups give paths; the entry's
        // history item is not read.
        {"keepass2.xml", "keepass_xml", "keepass_xml",
         {E("Top Entry", "https://top.example.com", "top@example.com", "Top-Secret-1", "", "Passwords"),
          E("GitHub", "https://github.com", "octo", "New-Gh!t_2025", "Personal account\nsecond line",
            "Passwords/Internet"),
          E("Proton", "https://proton.me", "me@proton.me", "  padded pass  ", "", "Passwords/Internet/Mail"),
          E("Work Mail", "https://mail.corp.example", "boss@corp.example", "Xm4il&Secure#99", "",
            "Passwords/Internet/Mail"),
          E("Bank Ünïcode", "https://bank.example", "client42", "B@nk€_pass", "", "Passwords/Banking")},
         0},
    };
    // No vault is passed, so import_file compares with an empty list and the one duplicate
    // expected for chrome.csv can only come from a repeated record inside that file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Imported got = import_file(c.file, c.picked);
        EXPECT_EQ(got.source, c.detected);
        // Whole lists are compared, so a record that is missing, added or out of order fails as
        // well as a wrong field.
        EXPECT_EQ(got.preview.preview_entries, c.expected);
        EXPECT_EQ(got.preview.duplicates.size(), c.duplicates);
    }
}

TEST(ImportFixtures, EncryptedBitwardenExportIsRefusedWithItsOwnError)
{
    // The reader is called directly on the bytes, without load_import_file. The separate error
    // type lets a caller tell an encrypted export from a damaged one.
    EXPECT_THROW(read_bitwarden_json(fixture_bytes("bitwarden_encrypted.json")), EncryptedExportError);
}

// ---- CSV reader ----------------------------------------------------------------------

// Every record's values, one per column.
std::vector<std::vector<std::string>> rows_of(const ImportData& data)
{
    // The width of each row comes from the columns, not from the fields the record had, so a short
    // record shows up as empty strings at the end and the result can be compared with a plain
    // table.
    std::vector<std::vector<std::string>> rows(data.row_count());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < data.columns.size(); ++c) rows[r].emplace_back(data.cell(r, c));
    return rows;
}

// One CSV text with the header names and rows it must give. The rows are in the shape of rows_of:
// one value per distinct column, so a header with a repeated name has fewer values than fields.
struct CsvCase {
    const char* name;
    std::string text;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

// The repeated name is the least obvious case. With header "x,y,x", the record "1,2,3" gives x = 3
// from the third field. The record "1,2" has no third field and gives x = "", not the 1 of the
// first. A line break inside quotes is also normalised, so CR LF there becomes a single line feed.
TEST(CsvReader, QuotingLineEndsAndShortRows)
{
    const CsvCase cases[] = {
        {"quoted comma, doubled quote, line break", "a,b\n\"x,1\",\"say \"\"hi\"\"\nbye\"\n",
         {"a", "b"}, {{"x,1", "say \"hi\"\nbye"}}},
        {"short row leaves the last columns empty", "a,b,c\n1\n", {"a", "b", "c"}, {{"1", "", ""}}},
        {"values beyond the header are ignored", "a,b\n1,2,3,4\n", {"a", "b"}, {{"1", "2"}}},
        {"blank lines are skipped", "a\n\n1\n\n\n2", {"a"}, {{"1"}, {"2"}}},
        {"CR LF and lone CR end lines, inside quotes too", "a,b\r\n1,\"x\r\ny\"\r2,z\r", {"a", "b"},
         {{"1", "x\ny"}, {"2", "z"}}},
        {"a byte-order mark is dropped", "\xEF\xBB\xBFname,password\nn,p\n", {"name", "password"}, {{"n", "p"}}},
        {"column names are not trimmed", " name ,password\nn,p", {" name ", "password"}, {{"n", "p"}}},
        {"a name written twice takes its last column", "x,y,x\n1,2,3\n1,2\n", {"x", "y"}, {{"3", "2"}, {"", "2"}}},
        {"text after a closing quote is kept", "a\n\"ab\"c\n", {"a"}, {{"abc"}}},
        {"an open quote runs to the end", "a,b\n1,\"open\nstill", {"a", "b"}, {{"1", "open\nstill"}}},
        {"a trailing comma is an empty last field", "a,b\n1,", {"a", "b"}, {{"1", ""}}},
        {"semicolons are not separators", "a;b\n1;2\n", {"a;b"}, {{"1;2"}}},
        {"header without records gives no data", "name,password\n", {"name", "password"}, {}},
        {"empty file", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportData data = read_csv(c.text);
        // Columns are checked apart from rows because a header without records still keeps its
        // names, while an empty text has neither.
        EXPECT_EQ(data.columns, c.columns);
        EXPECT_EQ(rows_of(data), c.rows);
    }
}

// The position is a byte offset from the start of the text, counted from 0 with the header
// included. "name,password" and its line feed take offsets 0 to 13, "x," takes 14 and 15, so the
// bad byte is at 16.
TEST(CsvReader, BytesThatAreNotUtf8AreAnErrorNamingThePosition)
{
    // A try block is used here because the message is checked too, which EXPECT_THROW alone does
    // not do.
    try {
        read_csv("name,password\nx,\xff\n");
        // Reached when nothing was thrown. FAIL also returns from the test, so the checks further
        // down do not run then.
        FAIL() << "no error";
    } catch (const qf::UnicodeDecodeError& e) {
        EXPECT_EQ(e.message(), "'utf-8' codec can't decode byte 0xff in position 16: invalid start byte");
    }
    EXPECT_THROW(read_csv("a\n\xC3"), qf::UnicodeDecodeError);          // cut in the middle of a character
    EXPECT_THROW(read_csv("a\n\xED\xA0\x80"), qf::UnicodeDecodeError);  // a surrogate
    EXPECT_THROW(read_csv("a\n\xC0\xAF"), qf::UnicodeDecodeError);      // an overlong form
    // Well-formed characters of four and two bytes must still pass, so a check that merely refused
    // bytes above 0x7F would fail here.
    EXPECT_NO_THROW(read_csv("a\n\xF0\x9F\x94\x91 é"));
}

// ---- detection and mapping ------------------------------------------------------------

double score_of(const Detection& d, std::string_view id)
{
    // A linear search by id, so the result does not depend on where a source stands in the scores.
    for (const auto& s : d.scores)
        if (s.id == id) return s.score;
    // Lies outside the range of real scores, so a source that was not scored cannot be mistaken
    // for one that scored 0.
    return -1;
}

TEST(SourceDetection, ScoresTiesAndTheHalfThreshold)
{
    // The scores fit the share of a source's own columns found in the header. These four names are
    // all that Chrome needs, but half of the eight that give LastPass its full score below, hence
    // 1.0 against 0.5.
    const Detection chrome = detect_source({"name", "url", "username", "password"});
    EXPECT_DOUBLE_EQ(score_of(chrome, "chrome"), 1.0);
    EXPECT_DOUBLE_EQ(score_of(chrome, "lastpass"), 0.5);
    EXPECT_DOUBLE_EQ(score_of(chrome, "1password"), 0.5);
    EXPECT_EQ(chrome.detected(), "chrome");
    EXPECT_EQ(chrome.scores.size(), 5u) << "only sources that take part in detection are scored";

    const Detection lastpass = detect_source({"url", "username", "password", "totp", "extra", "name", "grouping", "fav"});
    // Columns a source does not know cost it nothing: Chrome stays at 1.0 although this header has
    // more names than its own. That is what makes the tie possible.
    EXPECT_DOUBLE_EQ(score_of(lastpass, "chrome"), 1.0);
    EXPECT_DOUBLE_EQ(score_of(lastpass, "lastpass"), 1.0);
    EXPECT_EQ(lastpass.detected(), "chrome") << "a tie goes to the source listed first";

    const Detection keepass = detect_source({"Account", "Login Name", "Password", "Web Site", "Comments"});
    // A partial match is enough for detection: 5/7 is about 0.71, above the half that is needed,
    // even with two columns absent.
    EXPECT_DOUBLE_EQ(score_of(keepass, "keepass_csv"), 5.0 / 7.0);
    EXPECT_EQ(keepass.detected(), "keepass_csv");

    // Names are compared trimmed and without case.
    EXPECT_EQ(detect_source({" NAME ", "Url", "USERNAME", "password "}).detected(), "chrome");

    const Detection weak = detect_source({"site", "login", "password"});
    // best_score keeps its value when it is too low to count, so a caller can still read 0.25
    // while detected() is empty.
    EXPECT_DOUBLE_EQ(weak.best_score, 0.25);
    EXPECT_FALSE(weak.detected().has_value());
    EXPECT_EQ(detect_source({"a", "b"}).detected(), std::nullopt);
}

// A name must match a whole alias, whatever its case and outer blanks. "Favorites" is ignored
// although "Favorite" is known. Dashes are not simply dropped: "Login-Name" gives username, but
// "E-mail" is ignored while "email" is not. Unknown and empty names give "(ignore)", so such a
// column adds nothing to the records.
TEST(ColumnGuess, AliasesWithUnderscoreAndDashForms)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Login-Name", "username"},    {"TOTP_Secret", "totp_secret"}, {"Favorites", "(ignore)"},
        {"favourites", "favorite"},    {"Favorite", "favorite"},       {" URL ", "site"},
        {"web_site", "site"},          {"formActionOrigin", "site"},   {"one-time-password", "totp_secret"},
        {"E-mail", "(ignore)"},        {"email", "username"},          {"Title", "service"},
        {"Comments", "notes"},         {"grouping", "category"},       {"pwd", "password"},
        {"guid", "(ignore)"},          {"", "(ignore)"},
    };
    for (const auto& [column, target] : cases) EXPECT_EQ(guess_mapping_for_column(column), target) << column;
}

TEST(CsvRecords, SeveralColumnsOnOneFieldKeepTheLastNonEmptyValue)
{
    ImportData data = ImportData::from_rows(
        {"url", "realm", "origin", "password"},
        {{"https://a", "", "", "p"}, {"https://b", "", "https://b2", "p"}, {"", "realm", "", "p"}});
    const auto records = build_csv_records(data, {"site", "site", "site", "password"});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].site, "https://a");
    EXPECT_EQ(records[1].site, "https://b2");
    EXPECT_EQ(records[2].site, "realm");

    // Three rows of data still give no records when no column feeds a field, rather than three
    // blank ones.
    EXPECT_TRUE(build_csv_records(data, {"(ignore)", "(ignore)", "(ignore)", "(ignore)"}).empty());
    EXPECT_TRUE(build_csv_records(data, {}).empty()) << "no mapping, no records";
    // A column mapped to notes fills the note; values are trimmed, the
    // password is not.
    data = ImportData::from_rows({"comment", "password"}, {{"  hello  ", "  pw  "}});
    const auto noted = build_csv_records(data, {"notes", "password"});
    // at() throws on an empty result, so a failure shows as a test error instead of undefined
    // behaviour.
    EXPECT_EQ(noted.at(0).note, "hello");
    EXPECT_EQ(noted.at(0).password, "  pw  ");
}

// ---- normalisation ---------------------------------------------------------------------

TEST(Normalize, ServiceFallbacksNotesCategoryAndFavourite)
{
    // The same record is changed step by step, so the order of the blocks matters: later calls
    // still see what earlier lines left in it. The service is left empty throughout to walk down
    // its fallbacks: site, then username, then a fixed text.
    ImportRecord r;
    r.password = " p ";
    r.site = "  https://site  ";
    r.username = " user ";
    r.notes = "  from notes ";
    ImportedEntry e = normalize_entry(r, "firefox");
    EXPECT_EQ(e.service, "https://site");
    EXPECT_EQ(e.site, "https://site");
    EXPECT_EQ(e.username, "user");
    EXPECT_EQ(e.password, " p ");
    EXPECT_EQ(e.note, "from notes");
    EXPECT_EQ(e.category, "Browser");

    // With the site gone, the trimmed username becomes the service.
    r.site.clear();
    EXPECT_EQ(normalize_entry(r, "lastpass").service, "user");
    // Blanks alone count as empty, so the last fallback "Imported entry" is used. The empty source
    // id on the next line gives the category "Imported".
    r.username = "  ";
    e = normalize_entry(r, "");
    EXPECT_EQ(e.service, "Imported entry");
    EXPECT_EQ(e.category, "Imported");

    // r.notes still holds "  from notes ", so this shows that note wins when both are filled. In
    // the same way the record's own category wins over Chrome's "Browser".
    r.note = " own note ";
    r.category = " Work ";
    e = normalize_entry(r, "chrome");
    EXPECT_EQ(e.note, "own note");
    EXPECT_EQ(e.category, "Work");

    // A few words mean no, compared without case and outer blanks, and so does an empty text.
    // Other text counts as yes, even "x" or "-1", so a new way of writing no has to be added to
    // those words.
    const std::pair<const char*, bool> flags[] = {{"", false},   {"0", false},  {"false", false}, {"No", false},
                                                  {" OFF ", false}, {"1", true}, {"true", true},   {"yes", true},
                                                  {"x", true},   {"-1", true}};
    for (const auto& [text, flag] : flags) EXPECT_EQ(favorite_from_text(text), flag) << text;
}

// Bitwarden gets the general "Imported" here because its reader already puts "Bitwarden" on
// records without a usable folder, so this default is not what those imports show.
TEST(Normalize, DefaultCategoryBySource)
{
    const std::pair<const char*, const char*> cases[] = {
        {"chrome", "Browser"},           {"firefox", "Browser"},           {"lastpass", "Password Manager"},
        {"1password", "Password Manager"}, {"keepass_csv", "Password Manager"}, {"custom_csv", "Imported"},
        {"", "Imported"},                {"bitwarden", "Imported"}};
    for (const auto& [source, category] : cases) EXPECT_EQ(default_category_for(source), category) << source;
}

// ---- preview -------------------------------------------------------------------------------

ImportData csv(std::vector<std::vector<std::string>> rows)
{
    // Rows give name, URL, username and password in this order, which kMapping below relies on.
    return ImportData::from_rows({"name", "url", "username", "password"}, rows);
}

// Matches the columns of csv() by position. Changing one without the other would put values in the
// wrong fields, a password in the username for example.
const ColumnMapping kMapping = {"service", "site", "username", "password"};

// The first row is kept. The second has the same service and username apart from case and the same
// password, so it is the duplicate. The third differs in the case of its password and is kept. The
// fourth has no password and lands in neither list, so four rows give two entries and one
// duplicate.
TEST(Preview, DuplicatesInTheFileIgnoreCaseOfServiceAndUsernameButNotOfPassword)
{
    const ImportData data = csv({{"Mail", "", "Bob", "Secret-1"},
                                 {"MAIL", "", "bob", "Secret-1"},
                                 {"mail", "", "bob", "SECRET-1"},
                                 {"nopass", "", "x", ""}});
    const ImportPreview p = parse_entries(&data, kMapping, "custom_csv", Json::array());
    ASSERT_EQ(p.preview_entries.size(), 2u);
    EXPECT_EQ(p.preview_entries[0].password, "Secret-1");
    EXPECT_EQ(p.preview_entries[1].password, "SECRET-1");
    ASSERT_EQ(p.duplicates.size(), 1u);
    // The later row is the one set aside; the first occurrence stays in the import.
    EXPECT_EQ(p.duplicates[0].service, "MAIL");
}

// The first vault entry has no service, so its site stands in: "  Example.COM " becomes
// "example.com" and matches the first row's service, and " Ann " matches "ANN". The second entry
// has no site member at all and matches the second row. The text element in the list is passed
// over without an error.
TEST(Preview, VaultEntriesCountByServiceElseSiteTrimmedAndWithoutCase)
{
    const Json vault = Json::parse(R"([
        {"service": "", "site": "  Example.COM ", "username": " Ann ", "password": "pw-1"},
        {"service": "Shop", "username": "ann", "password": "pw-2"},
        "not a record"
    ])");
    const ImportData data = csv({{"example.com", "", "ANN", "pw-1"},
                                 {"shop", "", "Ann", "pw-2"},
                                 {"shop", "", "Ann", "pw-3"},
                                 {"example.com", "", "ann", " pw-1"}});
    const ImportPreview p = parse_entries(&data, kMapping, "chrome", vault);
    EXPECT_EQ(p.duplicates.size(), 2u);
    ASSERT_EQ(p.preview_entries.size(), 2u);
    EXPECT_EQ(p.preview_entries[0].password, "pw-3");
    EXPECT_EQ(p.preview_entries[1].password, " pw-1") << "a blank makes another password";
    // The same four rows differ from one another in service or password, so without usable vault
    // entries none of them is a duplicate.
    EXPECT_TRUE(parse_entries(&data, kMapping, "chrome", Json::object()).duplicates.empty())
        << "anything but a list holds no entries";
}

TEST(Preview, WeakMeansAScoreBelowSixtyAndWeakRecordsAreStillImported)
{
    const std::string at59 = "umFyaZXC8LIxGzYAKA77dlu";
    const std::string at60 = "6NnX8Wf$ra";
    // Both samples are chosen for scores on either side of the limit. Checking that first makes a
    // change in the scoring fail here, where the cause is plain, and not in the weak list below.
    // If it does, pick new samples that score 59 and 60.
    ASSERT_EQ(core::score_single_password(at59).score, 59);
    ASSERT_EQ(core::score_single_password(at60).score, 60);
    const ImportData data = csv({{"a", "", "", at59}, {"b", "", "", at60}});
    const ImportPreview p = parse_entries(&data, kMapping, "chrome", Json::array());
    // The lists overlap: record "a" is in both the preview and the weak list, so their sizes must
    // not be added up to get the number of records.
    EXPECT_EQ(p.preview_entries.size(), 2u);
    ASSERT_EQ(p.weak_passwords.size(), 1u);
    EXPECT_EQ(p.weak_passwords[0].password, at59);
}

TEST(Preview, NoDataGivesEmptyLists)
{
    // A null pointer is accepted as "no file read yet" and gives the same empty result as an
    // ImportData without records, so callers need no check of their own.
    const ImportPreview p = parse_entries(nullptr, kMapping, "chrome", Json::array());
    EXPECT_TRUE(p.preview_entries.empty() && p.duplicates.empty() && p.weak_passwords.empty());
    const ImportData none;
    EXPECT_TRUE(parse_entries(&none, kMapping, "chrome", Json::array()).preview_entries.empty());
}

// ---- Bitwarden ----------------------------------------------------------------------------

TEST(BitwardenReader, OnlyLoginsCountAndBadShapesAreClearErrors)
{
    const ImportData notes = read_bitwarden_json(R"({"encrypted": false, "items": [
        {"type": 2, "name": "note", "secureNote": {"type": 0}},
        {"type": 3, "name": "card", "card": {"number": "4111"}},
        {"type": "1", "name": "a type written as text is not a login"}]})");
    // An item counts as a login when its type is the number 1. Other items are left out without an
    // error, so an export with nothing but notes and cards is simply empty.
    EXPECT_TRUE(notes.empty());
    // A missing item list is the same as an empty one, but a list of the wrong kind is an error,
    // as checked further down.
    EXPECT_TRUE(read_bitwarden_json("{}").empty());

    // Non-text values read as text where they can, never as a crash.
    const ImportData odd = read_bitwarden_json(R"({"items": [
        {"type": 1, "name": 42, "notes": ["x"], "folderId": 7, "login": {"uris": ["not a map"], "password": 1234}},
        {"type": 1, "name": "no login"}, 5, null]})");
    // Two of the four elements are objects of type 1 and give records; 5 and null are skipped. A
    // login without its "login" member still counts, with an empty password. Folder 7 is not
    // defined anywhere, so the category falls back to "Bitwarden".
    ASSERT_EQ(odd.records.size(), 2u);
    EXPECT_EQ(odd.records[0].service, "42");
    EXPECT_EQ(odd.records[0].password, "1234");
    EXPECT_EQ(odd.records[0].category, "Bitwarden");
    EXPECT_EQ(odd.records[1].password, "");

    // The kind of error tells what went wrong: valid JSON of the wrong shape, text that is not
    // JSON, or bytes that are not UTF-8. EXPECT_THROW also accepts types derived from the named
    // one.
    EXPECT_THROW(read_bitwarden_json("[1, 2]"), qf::ValueError);
    EXPECT_THROW(read_bitwarden_json(R"({"items": {"type": 1}})"), qf::ValueError);
    EXPECT_THROW(read_bitwarden_json(R"({"items": [)"), qf::JSONDecodeError);
    EXPECT_THROW(read_bitwarden_json("{\"items\": [], \"x\": \"\xff\"}"), qf::UnicodeDecodeError);
    // The flag alone decides; the empty item list does not turn this into an empty import.
    EXPECT_THROW(read_bitwarden_json(R"({"encrypted": true, "items": []})"), EncryptedExportError);
}

// Folder names can follow the items that use them, so a category cannot be settled until the
// folders have been read. For repeated members the later value replaces the earlier one whole,
// without merging the two.
TEST(BitwardenReader, MembersAreReadInAnyOrderAndARepeatedMemberTakesItsLastValue)
{
    // Folders after the items, a repeated member, a repeated item list, a
    // folder id written as a number, a first URI that is not a map.
    const ImportData data = read_bitwarden_json(R"({
        "items": [{"type": 1, "name": "dropped with the first list", "login": {"password": "x"}}],
        "items": [
            {"type": 1, "name": "first", "name": " Mail ", "folderId": 7,
             "login": {"password": "old"}, "login": {"username": " ann ", "password": " p ", "uris": [{"uri": "a"}]}},
            {"type": 2, "type": 1.0, "folderId": "f", "login": {"password": "q", "uris": ["x", {"uri": "b"}]}},
            {"type": 1, "folderId": null, "login": {"password": "r", "uris": [{"uri": "u1", "uri": " u2 "}], "uris": []}}],
        "folders": [{"id": 7, "name": " Work "}, {"id": "f", "name": " "}],
        "encrypted": false})");
    // The second item list replaces the first, so "dropped with the first list" is gone. The
    // middle item stays because its last type is 1.0, which equals 1, and not the 2 written before
    // it.
    ASSERT_EQ(data.records.size(), 3u);
    EXPECT_EQ(data.records[0].service, "Mail");
    EXPECT_EQ(data.records[0].username, "ann");
    // Comes from the second "login" member, not "old" from the first. The username beside it is
    // trimmed, the password is not.
    EXPECT_EQ(data.records[0].password, " p ");
    EXPECT_EQ(data.records[0].site, "a");
    EXPECT_EQ(data.records[0].category, "Work");
    EXPECT_EQ(data.records[1].site, "") << "the first URI only, and it is not a map";
    EXPECT_EQ(data.records[1].category, "Bitwarden") << "a blank folder name";
    EXPECT_EQ(data.records[2].site, "") << "the later, empty list of URIs";

    // The flag need not be a boolean: a map with content counts as set and an empty list as not
    // set. When it is repeated, the last value decides, so the next line is read as a plain
    // export.
    EXPECT_THROW(read_bitwarden_json(R"({"encrypted": {"k": 1}, "items": []})"), EncryptedExportError);
    EXPECT_TRUE(read_bitwarden_json(R"({"encrypted": true, "encrypted": [], "items": []})").empty());
    EXPECT_THROW(read_bitwarden_json(R"({"items": [{"type": 1}] "x": 1})"), qf::JSONDecodeError);
    // A number in the item list would normally be skipped, as 5 is above, but this one is too
    // large for a double and fails while the text is being parsed.
    EXPECT_THROW(read_bitwarden_json(R"({"items": [1e400]})"), qf::JSONDecodeError);
    EXPECT_THROW(read_bitwarden_json("\"text\""), qf::ValueError);
}

// ---- KeePass XML ----------------------------------------------------------------------------

std::string entry_xml(const std::string& title, const std::string& password, const std::string& extra = {})
{
    // The values go in as raw XML, so a title or password with & or < has to be escaped by the
    // caller. extra comes after the Password string, which lets a test add a second Password that
    // must replace the first.
    return "<Entry><String><Key>Title</Key><Value>" + title + "</Value></String><String><Key>Password</Key><Value>" +
           password + "</Value></String>" + extra + "</Entry>";
}

TEST(KeePassXmlReader, GroupPathsUntitledEntriesAndRepeatedKeys)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><KeePassFile><Root><Group><Name> Database </Name>" +
                            entry_xml("Top", "t") +
                            "<Group><Name>Internet</Name>" + entry_xml("Site", "s",
                                "<String><Key>otp</Key><Value> otpauth://x </Value></String>"
                                "<String><Key>Password</Key><Value>later</Value></String>"
                                "<String><Key>UserName</Key></String>") +
                            entry_xml("  ", "untitled") + "</Group><Group>" + entry_xml("Nameless group", "n") +
                            "</Group></Group><Group><Name>Second</Name>" + entry_xml("Other", "o") +
                            "</Group></Root></KeePassFile>";
    const ImportData data = read_keepass_xml(xml);
    // Five entries are written but four come out: the one whose title is only blanks is dropped,
    // although it has a password. The rest follow document order.
    ASSERT_EQ(data.records.size(), 4u);
    EXPECT_EQ(data.records[0].category, "Database");
    EXPECT_EQ(data.records[1].category, "Database/Internet");
    EXPECT_EQ(data.records[1].password, "later") << "a repeated key replaces the earlier value";
    EXPECT_EQ(data.records[1].totp_secret, "otpauth://x");
    EXPECT_EQ(data.records[1].username, "") << "a String without Value is not read";
    // A nested group without a name adds an empty part, so the slash stays at the end. A nameless
    // group at the top gives "KeePass" instead, as shown below.
    EXPECT_EQ(data.records[2].category, "Database/");
    // The path is cut back when a group ends; otherwise this second top group would appear under
    // "Database".
    EXPECT_EQ(data.records[3].category, "Second");

    // Without Root the walk starts at the document element; a group
    // without name gives "KeePass".
    const ImportData bare = read_keepass_xml("<KeePassFile><Group>" + entry_xml("T", "p") + "</Group></KeePassFile>");
    ASSERT_EQ(bare.records.size(), 1u);
    EXPECT_EQ(bare.records[0].category, "KeePass");
}

TEST(KeePassXmlReader, TheDeclarationDecidesTheEncoding)
{
    // The byte 0xE9 is é in Latin-1 but not valid UTF-8 on its own, so the expected UTF-8 texts
    // below come out only if the declared encoding is followed. The title literal is split after
    // \xe9 because a hex escape takes every hex digit that follows, and the d of "dit" is one.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><KeePassFile><Root><Group><Name>Caf\xe9</Name>" +
                               entry_xml("Cr\xe9" "dit", "p\xe9") + "</Group></Root></KeePassFile>";
    const ImportData data = read_keepass_xml(latin1);
    ASSERT_EQ(data.records.size(), 1u);
    EXPECT_EQ(data.records[0].service, "Crédit");
    EXPECT_EQ(data.records[0].password, "pé");
    EXPECT_EQ(data.records[0].category, "Café");
}

TEST(KeePassXmlReader, HostileOrBrokenDocumentsAreErrorsNotExpansions)
{
    // The entities multiply: lol2 holds ten lol1 and each of those ten lol, so the title would be
    // 300 characters. Even an expansion this small must be refused, not carried out.
    const char* laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">]>"
        "<KeePassFile><Root><Group><Entry><String><Key>Title</Key><Value>&lol2;</Value></String></Entry></Group></Root></KeePassFile>";
    // An entity that points to a local file must end in an error, never as that file's text in a
    // title.
    const char* external =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
        "<KeePassFile><Root><Group><Entry><String><Key>Title</Key><Value>&secret;</Value></String></Entry></Group></Root></KeePassFile>";
    // The last text is well formed up to a second top element, so an error there requires reading
    // to the end before any records are returned. All seven give ValueError, which leaves callers
    // one kind to handle.
    const char* broken[] = {laughs, external, "", "not xml", "<KeePassFile><Root>", "<a></b>",
                            "<KeePassFile><Root><Group><Name>x</Name></Group></Root></KeePassFile><extra/>"};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_THROW(read_keepass_xml(text), qf::ValueError);
    }
}

TEST(ImportFile, ReadErrorsComeAsTheirKinds)
{
    EXPECT_THROW(load_import_file(fixture_path("missing.csv"), SourceFormat::Csv), qf::FileNotFoundError);
    // The format argument picks the reader, not the file's extension: an existing CSV file asked
    // for as JSON fails in the JSON parser, and the next line does the same with JSON read as XML.
    EXPECT_THROW(load_import_file(fixture_path("chrome.csv"), SourceFormat::Json), qf::JSONDecodeError);
    EXPECT_THROW(load_import_file(fixture_path("bitwarden.json"), SourceFormat::Xml), qf::ValueError);
}

}  // namespace
}  // namespace qf::components
