// Merging another vault: the logical key, the date rule, new ids, the shape
// of incoming records, reading the source and the report text.
#include "vault/vault_merge.h"

#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/password_score.h"
#include "sealcask/sealcask.h"
#include "vault/tags.h"
#include "vault/vault_document.h"
#include "vault/vault_json.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace qf::vault {
namespace {

// Starts from the module's own new document and swaps only the entries list, so the members beside
// it stay as a new vault has them. A malformed literal makes Json::parse throw, and the test fails
// there instead of running on an empty list.
Json doc_with(const char* entries_json)
{
    Json doc = new_vault_document();
    doc["entries"] = Json::parse(entries_json);
    return doc;
}

// The source carries an entries list and nothing else. That is enough for merge_vault_entries, so
// a source needs no version or metadata.
Json incoming(const char* entries_json) { return Json{{"entries", Json::parse(entries_json)}}; }

// Expected scores go through the same scorer as the merge. The tests thus pin which password was
// scored, not the scale, and keep holding if the scale changes.
int score(const char* password) { return core::score_single_password(password).score; }

// Accepts the lowercase form of a version 4 UUID: the third group starts with 4 and the fourth
// with 8, 9, a or b. is_string() has to come first, because get<std::string>() throws on a number
// or null.
bool is_uuid(const Json& v)
{
    static const QRegularExpression re("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    return v.is_string() && re.match(QString::fromStdString(v.get<std::string>())).hasMatch();
}

TEST(VaultMerge, UnmatchedRecordsAreAddedWholeAndMatchedOnesTakeTheNewerFields)
{
    // The local key reads (mail, ann, work) once trimmed and lowercased. " MAIL ", "ann" and
    // "Work" give the same key, so I1 meets L1. I2 differs in its service and meets nothing.
    const Json local = doc_with(R"([
        {"id": "L1", "service": "Mail", "username": "Ann", "tag": "work", "password": "old", "site": "https://mail",
         "note": "mine", "category": "Email", "tags": ["work"], "totp_secret": "JBSW", "favorite": true,
         "security_score": 42, "created": "2024-01-01T10:00:00", "updated": "2024-02-01T10:00:00", "extra": 1}])");
    const MergeResult r = merge_vault_entries(local, incoming(R"([
        {"id": "I1", "service": " MAIL ", "username": "ann", "tag": "Work", "password": "  new pass ", "site": "x",
         "note": "theirs", "category": "Mail", "favorite": false, "security_score": 99,
         "created": "2023-01-01T00:00:00", "updated": "2024-02-01T10:00:00"},
        {"id": "I2", "service": "Bank", "username": "ann", "password": "b", "custom": {"k": [1, 2]}}])"));

    // The four figures are added, updated, unchanged and the raw number of incoming records, in
    // that order.
    EXPECT_EQ(r.counts, (MergeCounts{1, 1, 0, 2}));
    ASSERT_EQ(r.entries.size(), 2u);
    const Json& merged = r.entries[0];
    // Equal dates count as newer: the listed fields come over as they are...
    EXPECT_EQ(merged["service"], " MAIL ");
    EXPECT_EQ(merged["username"], "ann");
    EXPECT_EQ(merged["tag"], "Work");
    EXPECT_EQ(merged["password"], "  new pass ");
    EXPECT_EQ(merged["note"], "theirs");
    EXPECT_EQ(merged["category"], "Mail");
    // The creation date comes over although it is earlier than the local 2024-01-01. Once the
    // incoming record wins on its date, the listed fields are copied without being compared one by
    // one.
    EXPECT_EQ(merged["created"], "2023-01-01T00:00:00");
    // ...the new password is scored again (neither the local 42 nor the
    // other file's 99 describes it)...
    EXPECT_EQ(merged["security_score"], score("  new pass "));
    // ...and everything else stays.
    EXPECT_EQ(merged["id"], "L1");
    // The incoming record did carry "site": "x" and "favorite": false. Neither is among the fields
    // that a match takes over, so the local values stand.
    EXPECT_EQ(merged["site"], "https://mail");
    EXPECT_EQ(merged["favorite"], true);
    EXPECT_EQ(merged["totp_secret"], "JBSW");
    EXPECT_EQ(merged["extra"], 1);
    // The added record is compared whole. Unknown members such as "custom" must survive, and the
    // score is the one member the merge puts in; no tags or dates are made up for it.
    Json added = Json::parse(R"({"id": "I2", "service": "Bank", "username": "ann", "password": "b",
                                 "custom": {"k": [1, 2]}})");
    added["security_score"] = score("b");
    EXPECT_EQ(r.entries[1], added);
    EXPECT_EQ(local["entries"][0]["password"], "old") << "the open document is not touched";
}

TEST(VaultMerge, PasswordsFromTheOtherFileAreScoredAsNewEntriesAre)
{
    // The same password is spelled out again inside the JSON below, so both must be changed
    // together. The floor of 70 keeps its fresh score apart from the stored 3 and 5; without that
    // gap a score carried over by mistake could pass.
    const char* strong = "T7#kq9!Zr2@xLm4$";
    ASSERT_GE(score(strong), 70);
    const Json local = doc_with(R"([
        {"service": "Mail", "password": "abc", "security_score": 3, "updated": "2024-01-01T00:00:00"},
        {"service": "Bank", "password": "abc", "security_score": 3, "updated": "2024-01-01T00:00:00"},
        {"service": "Wiki", "password": "abc", "security_score": 3, "updated": "2024-01-01T00:00:00"}])");
    const MergeResult r = merge_vault_entries(local, incoming(R"([
        {"service": "Mail", "password": "T7#kq9!Zr2@xLm4$", "security_score": 5, "updated": "2024-06-01T00:00:00"},
        {"service": "Bank", "password": "T7#kq9!Zr2@xLm4$", "security_score": 5, "updated": "2023-06-01T00:00:00"},
        {"service": "Wiki", "note": "no password given", "updated": "2024-06-01T00:00:00"},
        {"service": "New", "password": "T7#kq9!Zr2@xLm4$", "security_score": 5},
        {"service": "Empty", "security_score": 90}])"));
    // New and Empty are added, Mail and Wiki updated, Bank unchanged. Wiki counts as updated
    // because its date is newer, even though it brings no password.
    EXPECT_EQ(r.counts, (MergeCounts{2, 2, 1, 5}));
    const struct {
        const char* service;
        const char* password;
        int score;
    } expected[] = {
        {"Mail", strong, score(strong)},  // newer: its password and a fresh score
        {"Bank", "abc", 3},               // older: nothing changes
        {"Wiki", "abc", 3},               // newer without a password: the score still fits
        {"New", strong, score(strong)},   // added: not the other file's 5
        {"Empty", "", 0},                 // added without a password: not the other file's 90
    };
    ASSERT_EQ(r.entries.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].service);
        EXPECT_EQ(r.entries[i]["service"], expected[i].service);
        // json_text reads a missing password as empty text, which the "Empty" record needs:
        // operator[] on a const object must not be used with an absent key.
        EXPECT_EQ(json_text(r.entries[i], "password").toStdString(), expected[i].password);
        // The fallback of -1 tells a record without any score from one that was scored 0, as
        // "Empty" must be.
        EXPECT_EQ(r.entries[i].value("security_score", -1), expected[i].score);
    }
}

// One row of the date table. The dates are fragments of JSON text, not values, so a row can also
// leave a member out or put an unrelated one in its place.
struct DateCase {
    const char* name;
    const char* local_dates;     // JSON members of the local record
    const char* incoming_dates;  // JSON members of the incoming record
    bool replaces;
};

TEST(VaultMerge, DateRule)
{
    // The +09:00 row tells dropping a zone from converting it. As written, 12:00 is later than
    // 11:00 and the local record stays; converted to UTC it would be 03:00 and the incoming one
    // would win. Equal dates replace, but only when the incoming record has a date: with none on
    // either side the local record is kept.
    const DateCase cases[] = {
        {"later incoming wins", R"("updated": "2024-05-01T10:00:00")", R"("updated": "2024-05-01T10:00:01")", true},
        {"earlier incoming loses", R"("updated": "2024-05-01T10:00:00")", R"("updated": "2024-04-30T23:59:59")", false},
        {"equal dates replace", R"("updated": "2024-05-01T10:00:00")", R"("updated": "2024-05-01T10:00:00")", true},
        {"no incoming date never replaces", R"("updated": "")", R"("note": "x")", false},
        {"no incoming date loses to a dated local", R"("updated": "2024-05-01T10:00:00")", R"("updated": "")", false},
        {"a dated incoming replaces an undated local", "\"x\": 0", R"("updated": "2001-01-01T00:00:00")", true},
        {"created stands in for a missing updated", R"("created": "2024-05-01T10:00:00")",
         R"("created": "2024-05-02T00:00:00")", true},
        {"Z is dropped", R"("updated": "2024-05-01T10:00:00")", R"("updated": "2024-05-01T10:00:00Z")", true},
        {"+02:00 compares as the time written", R"("updated": "2024-05-01T10:00:00")",
         R"("updated": "2024-05-01T09:30:00+02:00")", false},
        {"-05:00 compares as the time written", R"("updated": "2024-05-01T10:00:00")",
         R"("updated": "2024-05-01T10:00:00.5-05:00")", true},
        {"a zone on the local side is dropped too", R"("updated": "2024-05-01T12:00:00+09:00")",
         R"("updated": "2024-05-01T11:00:00")", false},
        {"a date alone is midnight", R"("updated": "2024-05-01T00:00:01")", R"("updated": "2024-05-01")", false},
        {"blank-separated form", R"("updated": "2024-05-01T10:00:00")", R"("updated": "2024-05-01 10:00:00")", true},
        {"unreadable text is no date", R"("updated": "2024-05-01T10:00:00")", R"("updated": "yesterday")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fragment is spliced in behind a comma, giving for instance [{"service": "S",
        // "password": "old", "updated": ""}]. The joined string is a temporary that lives to the
        // end of the statement, long enough for doc_with to parse it.
        const Json local = doc_with((std::string(R"([{"service": "S", "password": "old", )") + c.local_dates + "}]").c_str());
        const MergeResult r = merge_vault_entries(
            local, incoming((std::string(R"([{"service": "s", "password": "new", )") + c.incoming_dates + "}]").c_str()));
        EXPECT_EQ(r.entries.size(), 1u);
        EXPECT_EQ(r.entries[0]["password"], c.replaces ? "new" : "old");
        // A matched record raises exactly one of the two counters, so both are checked in either
        // outcome.
        EXPECT_EQ(r.counts.updated, c.replaces ? 1 : 0);
        EXPECT_EQ(r.counts.unchanged, c.replaces ? 0 : 1);
    }
}

TEST(VaultMerge, IdsAreKeptUnlessMissingEmptyOrAlreadyUsed)
{
    const Json local = doc_with(R"([{"id": "A", "service": "one"}])");
    // The six services differ from each other and from "one", so nothing matches and six records
    // are added behind the local one. Only the handling of their ids is under test.
    const MergeResult r = merge_vault_entries(local, incoming(R"([
        {"id": "A", "service": "two"},
        {"id": "B", "service": "three"},
        {"id": "B", "service": "four"},
        {"id": "", "service": "five"},
        {"service": "six"},
        {"id": 7, "service": "seven"}])"));
    ASSERT_EQ(r.entries.size(), 7u);
    EXPECT_TRUE(is_uuid(r.entries[1]["id"])) << "used locally";
    EXPECT_EQ(r.entries[2]["id"], "B");
    EXPECT_TRUE(is_uuid(r.entries[3]["id"])) << "used by an earlier incoming record";
    EXPECT_TRUE(is_uuid(r.entries[4]["id"]));
    EXPECT_TRUE(is_uuid(r.entries[5]["id"]));
    // A numeric id is not replaced by a new one; it is turned into text, so 7 becomes "7".
    EXPECT_EQ(r.entries[6]["id"], "7");
    std::set<std::string> ids;
    // get<std::string>() would throw on an id that is not text, so this loop also proves the type.
    // Seven distinct values show that the new ids clash with neither the kept ones nor each other.
    for (const auto& e : r.entries) ids.insert(e["id"].get<std::string>());
    EXPECT_EQ(ids.size(), 7u);
}

TEST(VaultMerge, KeysAreMatchedTrimmedWithoutCaseAndTheEmptyKeyMatchesNothing)
{
    // The first two local records share the key (git, me, dev). The third has an empty key and the
    // last is no object, yet both stay where they are, which is why added records begin at index
    // 4.
    const Json local = doc_with(R"([
        {"service": "Git", "username": "me", "tag": "dev", "updated": "2024-01-01T00:00:00", "password": "first"},
        {"service": "git ", "username": "ME", "tag": "DEV", "updated": "2024-01-01T00:00:00", "password": "second"},
        {"password": "keyless", "updated": "2024-01-01T00:00:00"},
        "not a record"])");
    const MergeResult r = merge_vault_entries(local, incoming(R"([
        {"service": "GIT", "username": " me", "tag": " Dev ", "password": "new", "updated": "2025-01-01T00:00:00"},
        {"service": "Git", "username": "me", "tag": "other", "password": "tagged", "updated": "2025-01-01T00:00:00"},
        {"password": "keyless too", "updated": "2025-01-01T00:00:00"},
        {"password": "keyless three", "updated": "2025-01-01T00:00:00"},
        42])"));
    // The figures before the total sum to 4, not 5: the incoming 42 is no record, so it is dropped
    // but still counted as raw input. The keyless records are both added, matching neither the
    // local keyless one nor each other.
    EXPECT_EQ(r.counts, (MergeCounts{3, 1, 0, 5}));
    EXPECT_EQ(r.entries[0]["password"], "new") << "the first local record holds a shared key";
    EXPECT_EQ(r.entries[1]["password"], "second");
    EXPECT_EQ(r.entries[2]["password"], "keyless");
    EXPECT_EQ(r.entries[3], "not a record");
    EXPECT_EQ(r.entries[4]["password"], "tagged");
    EXPECT_EQ(r.entries[5]["password"], "keyless too");
    EXPECT_EQ(r.entries[6]["password"], "keyless three");
}

TEST(VaultMerge, TwoIncomingRecordsWithOneNewKeyAddThenCompare)
{
    // A record added during the merge takes part in the matching at once. v1 is added, v2 meets it
    // and is newer, v0 meets v2 and is older, which gives one added, one updated, one unchanged.
    const MergeResult r = merge_vault_entries(doc_with("[]"), incoming(R"([
        {"service": "New", "password": "v1", "updated": "2024-01-01T00:00:00"},
        {"service": "new", "password": "v2", "updated": "2024-06-01T00:00:00"},
        {"service": "NEW", "password": "v0", "updated": "2023-01-01T00:00:00"}])"));
    EXPECT_EQ(r.counts, (MergeCounts{1, 1, 1, 3}));
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0]["password"], "v2");
}

TEST(VaultMerge, ADocumentWithoutEntriesGetsAListAndBadSourcesAreNamed)
{
    // A document that lost its list must still accept a merge, so the member is removed here
    // rather than emptied.
    Json local = new_vault_document();
    local.erase("entries");
    const MergeResult r = merge_vault_entries(local, incoming(R"([{"service": "a"}])"));
    EXPECT_EQ(r.entries.size(), 1u);

    EXPECT_EQ(check_merge_source(Json::array()), MergeSourceProblem::NotAMap);
    EXPECT_EQ(check_merge_source(Json::object()), MergeSourceProblem::NoEntriesList);
    EXPECT_EQ(check_merge_source(Json{{"entries", Json::object()}}), MergeSourceProblem::NoEntriesList);
    EXPECT_EQ(check_merge_source(Json{{"entries", Json::array()}, {"other", 1}}), std::nullopt);
    // The merge refuses a bad source by itself too, so a caller that did not ask
    // check_merge_source first gets an exception, not an empty result.
    EXPECT_THROW(merge_vault_entries(local, Json{{"entries", "x"}}), qf::ValueError);
}

TEST(VaultMerge, IncomingRecordsAreBroughtToTheEntryShape)
{
    // The first record holds a wrong type in nearly every known field. The other two cover further
    // forms of tags, favorite and score.
    const MergeResult r = merge_vault_entries(doc_with("[]"), incoming(R"([
        {"service": 123, "username": null, "password": 4.5, "note": ["a"], "category": {"x": 1}, "tag": true,
         "site": "ok", "tags": ["Work", 7, null, "", {"x": 1}], "favorite": "false", "security_score": "77",
         "created": 20240101, "updated": null, "metadata": {"system": "WIN"}},
        {"service": "b", "tags": "one, Two ,,three", "favorite": 1, "security_score": 55.6},
        {"service": "c", "tags": 5, "favorite": "yes", "security_score": "strong"}])"));
    ASSERT_EQ(r.entries.size(), 3u);
    const Json& a = r.entries[0];
    // Numbers and booleans become text, while null, a list or an object becomes empty text. Here
    // 123 gives "123" and ["a"] gives "".
    EXPECT_EQ(a["service"], "123");
    EXPECT_EQ(a["username"], "");
    EXPECT_EQ(a["password"], "4.5");
    EXPECT_EQ(a["note"], "");
    EXPECT_EQ(a["category"], "");
    EXPECT_EQ(a["tag"], "True");
    EXPECT_EQ(a["site"], "ok");
    // Within a list, 7 becomes "7" and the null, the empty text and the object are dropped. "Work"
    // keeps its capital; lowering the case is left to normalize_tags, as the check further down
    // shows.
    EXPECT_EQ(a["tags"], Json::parse(R"(["Work", "7"])"));
    // The text "false" has to turn into a real false. Taking any non-empty text as true would mark
    // this record as a favourite, as "yes" rightly does in the third one.
    EXPECT_EQ(a["favorite"], false);
    EXPECT_EQ(a["security_score"], score("4.5")) << "the other file's score is not kept";
    EXPECT_EQ(a["created"], "20240101");
    EXPECT_EQ(a["updated"], "");
    EXPECT_EQ(a["metadata"], Json::parse(R"({"system": "WIN"})"));
    // Tags given as one text are split at commas and trimmed, and the empty piece between the two
    // commas is dropped.
    EXPECT_EQ(r.entries[1]["tags"], Json::parse(R"(["one", "Two", "three"])"));
    EXPECT_EQ(r.entries[1]["favorite"], true);
    EXPECT_EQ(r.entries[1]["security_score"], 0) << "no password";
    EXPECT_EQ(r.entries[2]["tags"], Json::array());
    EXPECT_EQ(r.entries[2]["favorite"], true);
    EXPECT_EQ(r.entries[2].value("security_score", -1), 0);
    // The readers of entries take them without complaint.
    Json doc = new_vault_document();
    doc["entries"] = r.entries;
    const QStringList tags = normalize_tags(doc["entries"][0]);
    EXPECT_TRUE(tags.contains("work") && tags.contains("7")) << tags.join(",").toStdString();
    // The record is looked up by its converted values: the text "123", an empty username and the
    // text "4.5". Had the numbers stayed numbers, the lookup could miss them.
    EXPECT_TRUE(find_duplicate_entry(doc["entries"], "123", "", "4.5").has_value());
    EXPECT_NO_THROW(backfill_security_scores(doc, [](const QString&) { return 1; }));
    EXPECT_NO_THROW(ensure_entry_timestamps(doc));
}

// ---- reading the source -------------------------------------------------------------------

class MergeSourceFile : public ::testing::Test {
protected:
    // The folder belongs to the fixture object. GoogleTest builds a new one for each test, so
    // files do not carry over, and QTemporaryDir removes the folder at the end.
    std::filesystem::path file(const std::string& name) const { return std::filesystem::path(dir_.path().toStdString()) / name; }
    QTemporaryDir dir_;
};

TEST_F(MergeSourceFile, SealedVaultsOpenWithTheMasterPasswordAndOtherFilesReadAsJson)
{
    const Json doc = Json{{"version", 1}, {"entries", Json::parse(R"([{"service": "s", "password": " p "}])")}};
    // The capital suffix shows that the file's kind is told without regard to case. The last
    // argument, false, picks the fast key derivation, which opening accepts as well.
    core::write_file_atomic(file("other.KSB"), sealcask::encrypt_vault_dict(doc, "master", "LAB", false));
    const MergeSource sealed = read_merge_source(file("other.KSB"), "master");
    EXPECT_EQ(sealed.kind, MergeSourceKind::SealedVault);
    EXPECT_EQ(sealed.file_name, "other.KSB");
    EXPECT_EQ(sealed.document["entries"][0]["password"], " p ");
    // A wrong password surfaces as its own error type, distinct from the errors for unreadable or
    // missing files below.
    EXPECT_THROW(read_merge_source(file("other.KSB"), "another"), qf::InvalidTag);

    core::write_file_atomic(file("plain.json"), R"({"entries": [{"service": "j"}], "ignored": true})");
    const MergeSource plain = read_merge_source(file("plain.json"), "master");
    EXPECT_EQ(plain.kind, MergeSourceKind::PlainJson);
    EXPECT_EQ(plain.document["entries"][0]["service"], "j");

    // A compressed backup chosen by hand is read as JSON and fails.
    core::write_file_atomic(file("vault_pro_2024.ksb.gz"), std::string("\x1f\x8b\x08\x00\x00", 5));
    // The kind goes by the last suffix. The name contains ".ksb", but it ends in ".gz" and so
    // counts as JSON.
    EXPECT_EQ(merge_source_kind(file("vault_pro_2024.ksb.gz")), MergeSourceKind::PlainJson);
    EXPECT_THROW(read_merge_source(file("vault_pro_2024.ksb.gz"), "master"), qf::ValueError);
    core::write_file_atomic(file("text.ksb"), "not sealed");
    // A .ksb file that is not sealed fails; it is not tried as JSON instead.
    EXPECT_THROW(read_merge_source(file("text.ksb"), "master"), qf::Error);
    EXPECT_THROW(read_merge_source(file("missing.json"), "master"), qf::FileNotFoundError);
}

// ---- report ---------------------------------------------------------------------------------

TEST(MergeReport, ExactTextAndRecordedDetails)
{
    // 3 + 2 + 1 is 6 while the raw total is 7, as after a merge that dropped a non-record. The
    // report must print the total as given, not a sum.
    const MergeCounts counts{3, 2, 1, 7};
    EXPECT_EQ(merge_report_text("backup.ksb", MergeSourceKind::SealedVault, counts),
              "Fichier importé : backup.ksb\n"
              "Type : coffre chiffré (.ksb)\n"
              "\n"
              "Entrées importées (brutes) : 7\n"
              "Nouvelles entrées ajoutées : 3\n"
              "Entrées mises à jour      : 2\n"
              "Entrées inchangées       : 1\n"
              "\n"
              "Règles de fusion :\n"
              "- Clé logique = (service, identifiant, tag)\n"
              "- Si aucun match : l'entrée est ajoutée.\n"
              "- Si match : on garde la version avec la date 'updated' la plus récente.\n"
              "\n"
              "Tu peux maintenant parcourir le coffre pour vérifier les entrées fusionnées.");
    // The line breaks on both sides make the match cover the whole type line, so extra words on
    // that line would fail.
    EXPECT_NE(merge_report_text("x.json", MergeSourceKind::PlainJson, counts).find("\nType : JSON clair\n"),
              std::string::npos);
    // "skipped" takes the unchanged count, not the number of records that were dropped for their
    // shape.
    EXPECT_EQ(merge_action_details("x.json", counts), "file=x.json | added=3 | updated=2 | skipped=1");
}

}  // namespace
}  // namespace qf::vault
