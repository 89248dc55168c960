// The open vault without a widget: open and create through one adopting
// step, save to the pinned file, lock, the action log and the search road.
#include "vault/vault_session.h"

#include "common/errors.h"
#include "core/clock.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/search_index.h"
#include "core/settings_core.h"
#include "core/vault_io.h"
#include "support/log_capture.h"
#include "vault/vault_files_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <functional>
#include <optional>
#include <utility>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qf;
namespace fs = std::filesystem;

namespace {

// Gives each test its own data folder, home folder, profile and clock, plus one session whose
// history goes into a vector. The redirections are process-wide, so TearDown has to undo them.
class VaultSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The folders are redirected before the settings are reloaded, so that the reload reads
        // from the scratch folder and not from the folder of whoever runs the tests.
        core::set_data_dir_for_tests(dir.path().toStdString());
        core::set_user_home_for_tests((dir.path() + "/home").toStdString());
        core::reload_core_settings();
        core::set_vault_profile("PRO");
        // With the clock held still, filled-in dates can be compared exactly: they read
        // 2026-03-12T10:00:00.
        core::Clock::set_fixed(QDateTime(QDate(2026, 3, 12), QTime(10, 0, 0)));
        // The recorder stands in for the history. Each call adds one row in the order origin,
        // password, details, tag, so index 2 of a row is the details text.
        session.set_history_recorder([this](const QString& origin, const QString& password, const QString& details,
                                            const QString& tag) { records.push_back({origin, password, details, tag}); });
    }
    // Runs before the fixture's members are destroyed and puts the process-wide clock and folders
    // back. Without it the next test in the same process would inherit a frozen time and a deleted
    // folder.
    void TearDown() override
    {
        core::Clock::reset();
        core::set_data_dir_for_tests({});
        core::set_user_home_for_tests({});
    }
    // File names use the lowercase profile: "PRO" is stored as vault_pro.ksb.
    fs::path vault_file(const char* profile = "pro") const
    {
        return fs::path(dir.path().toStdString()) / (std::string("vault_") + profile + ".ksb");
    }
    // Decrypts the file through core and not through the session, so a test sees what was really
    // written, not what the session holds in memory.
    Json reopen(const char* password, const char* profile = "pro") const
    {
        return core::decrypt_vault_file(vault_file(profile), password);
    }

    // Declared before the session and therefore destroyed after it. A session that still has a
    // save waiting writes it in its destructor, and the folder must exist until then.
    QTemporaryDir dir;
    vault::VaultSession session;
    std::vector<std::array<QString, 4>> records;
};

TEST_F(VaultSessionTest, CreateAndOpenShareTheAdoptingStep)
{
    QSignalSpy opened(&session, &vault::VaultSession::opened);
    // The profile name is brought to capitals, so "pro" and "PRO" mean the same vault.
    session.set_profile("pro");
    EXPECT_EQ(session.profile, "PRO");
    session.create(core::Secret("first-pass"));
    EXPECT_TRUE(session.unlocked);
    ASSERT_TRUE(session.master_password.has_value());
    EXPECT_EQ(*session.master_password, "first-pass");
    EXPECT_EQ(session.vault_generation, 1u);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(reopen("first-pass")["entries"], Json::array());
    EXPECT_EQ(session.target().vault_path, vault_file());

    // A file written elsewhere: opened, migrated, unknown keys kept.
    Json doc = json_loads(R"({"version": 1, "extra": {"k": 1}, "entries": [
        {"service": "Mail", "password": "Tr0ub4dor&3"}, {"id": "x", "service": "Bank", "created": "2024-01-02T03:04:05"}]})");
    // This writes to the active profile's file and so replaces the vault just created, now under
    // another password. The document lacks an id, dates and a score in places, for the opening
    // step to fill in.
    core::save_vault_to_disk(doc, "second-pass", "manual");
    session.lock();
    session.open(core::Secret("second-pass"));
    // Creating made it 1, the lock 2 and this opening 3: the number moves when a vault closes as
    // well as when one opens.
    EXPECT_EQ(session.vault_generation, 3u);
    EXPECT_EQ(opened.count(), 2);
    const Json& entries = session.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(session.vault_data["extra"]["k"], 1);
    // The first record came without an id and gets a 36-character one. Its creation date comes
    // from the clock and its score from its password.
    EXPECT_EQ(entries[0]["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(entries[0]["created"], "2026-03-12T10:00:00");
    EXPECT_GT(entries[0]["security_score"].get<int>(), 0);
    EXPECT_EQ(entries[1]["id"], "x");
    // A missing update date is taken from the record's own creation date, not from the clock.
    EXPECT_EQ(entries[1]["updated"], "2024-01-02T03:04:05");
}

TEST_F(VaultSessionTest, AFailedOpenOrCreateChangesNothing)
{
    session.create(core::Secret("right-pass"));
    session.lock();
    // Read after the lock, since the lock itself raises the number. From here on it must stand
    // still.
    const quint64 generation = session.vault_generation;
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    // The order matters. The wrong password needs the sealed file, which the second case then
    // overwrites; the block after the loop relies on that damaged file still being there.
    const Case cases[] = {
        {"wrong password", [&] { session.open(core::Secret("wrong-pass")); }},
        {"legacy file", [&] {
             vault_files_test::write(vault_file(), "not a vault file");
             session.open(core::Secret("right-pass"));
         }},
    };
    for (const Case& c : cases) {
        EXPECT_ANY_THROW(c.run()) << c.name;
        EXPECT_FALSE(session.unlocked) << c.name;
        EXPECT_FALSE(session.master_password.has_value()) << c.name;
        EXPECT_EQ(session.vault_generation, generation) << c.name;
    }
    // The same failure once more, this time for its kind: callers must be able to tell a file in a
    // foreign format from a wrong password. FAIL() leaves the test if the open succeeds.
    try {
        session.open(core::Secret("right-pass"));
        FAIL() << "a damaged file opened";
    } catch (const LegacyVaultFormat&) {
    } catch (const std::exception& e) {
        FAIL() << "unexpected kind " << error_kind(e);
    }

    // Creation over a folder that cannot take the file: nothing adopted.
    fs::remove(vault_file());
    // A folder under the vault's own name cannot be replaced by renaming a file over it. That
    // holds for root too, unlike a write-protected folder.
    fs::create_directories(vault_file());
    EXPECT_ANY_THROW(session.create(core::Secret("new-pass")));
    EXPECT_FALSE(session.unlocked);
    EXPECT_EQ(session.vault_generation, generation);
}

TEST_F(VaultSessionTest, SaveGoesToThePinnedFileAndLockForgetsEverything)
{
    QSignalSpy saved(&session, &vault::VaultSession::saved);
    QSignalSpy locked(&session, &vault::VaultSession::locked);
    session.create(core::Secret("pw-123456"));
    // Written straight into the list, without add_entry. The save below must pick up such a direct
    // edit as well.
    session.entries().push_back(Json{{"id", "1"}, {"service", "Mail"}, {"password", "p1"}});
    session.selected_entry = 0;
    // The active profile moves on; the open vault still saves to its own file.
    core::set_vault_profile("LAB");
    // LAB is the active profile now, but the session took its target when it created the vault. A
    // save that asked for the active profile again would put this vault's records into another
    // vault's file.
    session.save("manual");
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), "manual");
    EXPECT_EQ(reopen("pw-123456")["entries"].size(), 1u);
    EXPECT_FALSE(fs::exists(vault_file("lab")));

    const quint64 generation = session.vault_generation;
    session.lock();
    EXPECT_EQ(locked.count(), 1);
    EXPECT_FALSE(session.unlocked);
    EXPECT_FALSE(session.master_password.has_value());
    EXPECT_FALSE(session.selected_entry.has_value());
    // The lock leaves an empty document behind, not a null one, so code that reads the entries
    // while locked still finds a list.
    EXPECT_EQ(session.vault_data, json_loads(R"({"version": 1, "entries": []})"));
    // Anything that remembered the earlier number can tell that its vault is gone, even if the
    // same file is opened again later.
    EXPECT_EQ(session.vault_generation, generation + 1);
    EXPECT_TRUE(session.search_positions("mail").empty());

    // Nothing is written while locked.
    session.save();
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(VaultSessionTest, TheActionLogRecordsThenAddsTheTimelineEventThenSaves)
{
    session.create(core::Secret("pw-123456"));
    // The code is trimmed and lowercased only to find its label. The timeline keeps " UNLOCK "
    // exactly as it was passed, as the check on the stored event shows.
    session.log_action(" UNLOCK ", {}, "profile=PRO");
    session.log_action("copy_password", "Mail (Web)");
    // An unknown code is not refused: it gets the general label, and its two detail texts are
    // joined with " | ".
    session.log_action("no_such_code", "a", "b");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (std::array<QString, 4>{"Vault", "", "Coffre déverrouillé — profile=PRO", "vault"}));
    EXPECT_EQ(records[1][2], "Mot de passe copié — Mail (Web)");
    EXPECT_EQ(records[2][2], "Action coffre — a | b");

    // Read from disk with no save call in the test: log_action saved by itself.
    const Json stored = reopen("pw-123456");
    const Json& timeline = stored["metadata"]["timeline"];
    ASSERT_EQ(timeline.size(), 3u);
    EXPECT_EQ(timeline[0]["origin"], "vault");
    EXPECT_EQ(timeline[0]["action"], " UNLOCK ");
    EXPECT_EQ(timeline[1]["details"], "Mail (Web)");
    // Of the three actions only copy_password counts as a clipboard copy.
    EXPECT_EQ(stored["metadata"]["clipboard_copies_24h"], 1);

    // After a lock the record is still made, but nothing is saved.
    session.lock();
    // The history record does not depend on an open vault, but the timeline event does: the file
    // keeps its three events.
    session.log_action("lock", {}, "profile=PRO");
    EXPECT_EQ(records.back()[2], "Coffre verrouillé — profile=PRO");
    EXPECT_EQ(reopen("pw-123456")["metadata"]["timeline"].size(), 3u);
}

TEST_F(VaultSessionTest, TheSearchRoadFollowsTheOpenEntries)
{
    Json doc = json_loads(R"({"version": 1, "entries": [
        {"id": "a", "service": "GitHub", "username": "dev"},
        {"id": "b", "service": "Mail", "notes": "github backup codes"}]})");
    core::save_vault_to_disk(doc, "pw-123456", "manual");
    session.open(core::Secret("pw-123456"));
    // The first record matches by its service, the second by its notes. Results are places in the
    // entries list, not ids.
    EXPECT_EQ(session.search_positions("github"), (std::vector<int>{0, 1}));

    // A change reaches the index with the next save.
    session.entries().push_back(Json{{"id", "c"}, {"service", "Forge"}, {"username", "github"}});
    session.save();
    EXPECT_EQ(session.search_positions("github").size(), 3u);
    EXPECT_EQ(session.search_positions("forge"), (std::vector<int>{2}));
}

TEST_F(VaultSessionTest, EachChangeStartsARevisionSignalsOnceAndLeavesTheFileToTheSave)
{
    session.create(core::Secret("pw-123456"));
    const auto record = [](const std::string& id, const std::string& service) {
        return Json{{"id", id}, {"service", service}, {"password", "pw-" + id}};
    };
    // Both spies are attached after create, so they count only what the changes below do.
    QSignalSpy changed(&session, &vault::VaultSession::changed);
    QSignalSpy saved(&session, &vault::VaultSession::saved);
    session.add_entries({record("a", "Alpha"), record("b", "Bravo"), record("c", "Charlie")});
    EXPECT_EQ(changed.count(), 1) << "one signal for the batch";
    session.selected_entry = 1;  // Bravo
    // Taken after the batch was added. The file still holds the empty vault from create, and the
    // steps must leave these bytes alone.
    const std::string file_before = core::read_file_bytes(vault_file());

    // Joins the service names in list order, so that one comparison covers content, order and
    // length.
    const auto services = [this] {
        std::string out;
        for (const Json& e : session.entries()) out += (out.empty() ? "" : ",") + e.value("service", std::string());
        return out;
    };
    // One change and the state expected after it. The result of run decides whether the revision
    // and the signal count must each rise by one or stay as they are.
    struct Step {
        const char* what;
        std::function<bool()> run;  // false: the step changes nothing
        const char* services;
        std::optional<int> selected;
    };
    // The steps build on each other, so moving one shifts the results after it. Bravo is selected
    // at 1; removing Alpha in front moves the selection to 0, and removing Bravo itself clears it.
    // Setting selected_entry directly returns false, because a selection is no change of the
    // entries.
    const Step steps[] = {
        {"add", [&] { session.add_entry(record("d", "Delta")); return true; }, "Alpha,Bravo,Charlie,Delta", 1},
        {"replace", [&] { return session.replace_entry("c", record("c", "Charlie 2")); }, "Alpha,Bravo,Charlie 2,Delta", 1},
        {"replace of no record", [&] { return session.replace_entry("zz", record("zz", "Zulu")); },
         "Alpha,Bravo,Charlie 2,Delta", 1},
        {"replace without id", [&] { return session.replace_entry("", record("", "Zulu")); },
         "Alpha,Bravo,Charlie 2,Delta", 1},
        {"flag", [&] { return session.set_entry_flag(3, "favorite", true); }, "Alpha,Bravo,Charlie 2,Delta", 1},
        {"flag of no record", [&] { return session.set_entry_flag(9, "favorite", true); }, "Alpha,Bravo,Charlie 2,Delta", 1},
        {"remove before the selection", [&] { return session.remove_entry("a").has_value(); }, "Bravo,Charlie 2,Delta", 0},
        {"remove of no record", [&] { return session.remove_entry("zz").has_value(); }, "Bravo,Charlie 2,Delta", 0},
        {"remove the selected", [&] { return session.remove_entry_at(0).has_value(); }, "Charlie 2,Delta", std::nullopt},
        {"metadata flag", [&] { session.set_metadata_flag("panic_triggered", true); return true; }, "Charlie 2,Delta",
         std::nullopt},
        {"clear the timeline", [&] { session.clear_timeline(); return true; }, "Charlie 2,Delta", std::nullopt},
        {"select Delta", [&] { session.selected_entry = 1; return false; }, "Charlie 2,Delta", 1},
        {"merged list",
         [&] {
             // A copy, not a reference, because replace_entries is about to replace the list it
             // comes from. It brings along the favourite flag that an earlier step set.
             Json delta = session.entries()[1];  // the merge keeps the stored record
             session.replace_entries(Json::array({record("e", "Echo"), delta}));
             return true;
         },
         "Echo,Delta", 1},
    };
    for (const Step& step : steps) {
        // Both figures are read just before the step, so a failing step does not spoil the checks
        // of the ones after it.
        const quint64 revision = session.revision();
        const int signals_before = static_cast<int>(changed.count());
        const bool changes = step.run();
        EXPECT_EQ(services(), step.services) << step.what;
        EXPECT_EQ(session.selected_entry, step.selected) << step.what;
        EXPECT_EQ(session.revision(), revision + (changes ? 1 : 0)) << step.what;
        EXPECT_EQ(changed.count(), signals_before + (changes ? 1 : 0)) << step.what;
    }
    // This is Delta, flagged when it stood at index 3 and now at 1. The flag moved with the
    // record.
    EXPECT_EQ(session.entries()[1]["favorite"], true);
    EXPECT_EQ(session.vault_data["metadata"]["panic_triggered"], true);
    EXPECT_TRUE(session.vault_data["metadata"]["timeline"].empty());

    // No change wrote the file; the save writes them all, and the search
    // finds what the changes left.
    EXPECT_EQ(saved.count(), 0);
    // Compares the bytes and not only the signal count, so a write that sent no signal would show
    // as well.
    EXPECT_EQ(core::read_file_bytes(vault_file()), file_before);
    session.save();
    const Json reopened = reopen("pw-123456");
    ASSERT_EQ(reopened["entries"].size(), 2u);
    EXPECT_EQ(reopened["entries"][0]["service"], "Echo");
    EXPECT_EQ(reopened["entries"][1]["favorite"], true);
    // Echo came in with the merged list and Alpha was removed earlier. After the save the index
    // reflects both.
    EXPECT_EQ(session.search_positions("echo"), (std::vector<int>{0}));
    EXPECT_TRUE(session.search_positions("alpha").empty());
}

TEST_F(VaultSessionTest, AFilledScoreAndAMirroredRecordAreNoChangeOfTheEntries)
{
    session.create(core::Secret("pw-123456"));
    // Goes in without a score and add_entry leaves it so; otherwise fill_missing_score would find
    // nothing to fill here.
    session.add_entry(Json{{"id", "a"}, {"service", "Alpha"}, {"password", "x"}});
    session.add_entry(Json{{"id", "b"}, {"service", "Bravo"}, {"password", "y"}, {"security_score", 40}});
    QSignalSpy changed(&session, &vault::VaultSession::changed);
    const quint64 revision = session.revision();

    // Only index 0 takes a score. Index 1 already has 40, and index 5 lies beyond the two records
    // and is ignored.
    session.fill_missing_score(0, 12);
    session.fill_missing_score(1, 99);  // has one: kept
    session.fill_missing_score(5, 99);  // no record
    // The label decides the event's origin: the generator's label is stored under "generator" and
    // keeps its text as the action, while "Vault" is stored under "vault".
    session.mirror_history_record("Générateur aléatoire", "16 car.", "2026-03-12T10:00:00");
    session.mirror_history_record("Vault", "Ajout", "2026-03-12T10:00:01");

    EXPECT_EQ(session.entries()[0]["security_score"], 12);
    EXPECT_EQ(session.entries()[1]["security_score"], 40);
    const Json& timeline = session.vault_data["metadata"]["timeline"];
    ASSERT_EQ(timeline.size(), 2u);
    EXPECT_EQ(timeline[0]["origin"], "generator");
    EXPECT_EQ(timeline[0]["action"], "Générateur aléatoire");
    EXPECT_EQ(timeline[1]["origin"], "vault");
    // Neither filling a score nor mirroring a record reaches the listeners, so filling in a long
    // list does not make views rebuild once per record.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(session.revision(), revision);
}

TEST_F(VaultSessionTest, ASnapshotPutsTheOpenStateBack)
{
    session.create(core::Secret("old-pass"));
    // This record is not saved before the snapshot is taken, so the restore has to bring it back
    // from memory, not from the file.
    session.entries().push_back(Json{{"id", "1"}, {"service", "Kept"}});
    vault::VaultSession::Snapshot before = session.snapshot();
    QSignalSpy changed(&session, &vault::VaultSession::changed);

    // The password and the document are overwritten directly, leaving the session in a changed
    // state that restore must undo as a whole.
    session.master_password = core::Secret("new-pass");
    session.vault_data = json_loads(R"({"version": 1, "entries": []})");
    const quint64 generation = session.vault_generation;
    session.restore(std::move(before));
    ASSERT_TRUE(session.master_password.has_value());
    EXPECT_EQ(*session.master_password, "old-pass");
    ASSERT_EQ(session.entries().size(), 1u);
    EXPECT_EQ(session.entries()[0]["service"], "Kept");
    // Restoring counts as a new open state. The number goes forward and not back to its earlier
    // value, so work begun in between cannot pass for current.
    EXPECT_EQ(session.vault_generation, generation + 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(session.search_positions("kept"), (std::vector<int>{0}));
}

}  // namespace

namespace {

// Adds a numbered vault to the fixture for saves that are put off. Such a save is either waiting,
// after log_action with deferred timing, or held, once start_deferred_save has begun sealing; a
// lock treats the two differently.
class VaultSessionDeferredSave : public VaultSessionTest {
protected:
    // A vault of `n` entries written to the active profile's file.
    std::string write_vault(int n)
    {
        // Record i gets the id "e" plus i and the service "GitHub " plus i. "github" therefore
        // finds the whole list and a number finds the record at that place. The returned bytes
        // show later whether the file was rewritten.
        Json doc = json_loads(R"({"version": 14, "entries": []})");
        for (int i = 0; i < n; ++i)
            doc["entries"].push_back(Json{{"id", "e" + std::to_string(i)}, {"service", "GitHub " + std::to_string(i)}});
        core::save_vault_to_disk(doc, "pw-123456", "manual");
        return core::read_file_bytes(vault_file());
    }
    // Reads the events in stored order, so comparing the lists also checks which action came
    // first.
    static std::vector<std::string> timeline_actions(const Json& doc)
    {
        std::vector<std::string> out;
        for (const Json& e : doc["metadata"]["timeline"]) out.push_back(e["action"].get<std::string>());
        return out;
    }
};

TEST_F(VaultSessionDeferredSave, TheWaitingSaveKeepsItsPlaceBeforeEveryOtherSave)
{
    const std::string before = write_vault(30);
    session.open(core::Secret("pw-123456"));
    QSignalSpy saved(&session, &vault::VaultSession::saved);
    // Deferred timing puts off only the file: the history record is made at once, while the bytes
    // on disk stay as they were.
    session.log_action("unlock", {}, "profile=PRO", vault::VaultSession::SaveTiming::deferred);
    EXPECT_TRUE(session.has_deferred_save());
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(core::read_file_bytes(vault_file()), before);
    EXPECT_EQ(saved.count(), 0);

    session.run_deferred_save();
    EXPECT_FALSE(session.has_deferred_save());
    Json stored = reopen("pw-123456");
    EXPECT_EQ(stored["entries"].size(), 30u);
    EXPECT_EQ(timeline_actions(stored), (std::vector<std::string>{"unlock"}));
    // The index was built while the file was sealed.
    EXPECT_EQ(session.search_positions("github").size(), 30u);
    // Records 17 and 27 also contain a 7 but are not found: a digit inside a number is no match.
    EXPECT_EQ(session.search_positions("7"), (std::vector<int>{7}));

    // Another save first writes the waiting one, then its own.
    session.log_action("unlock", {}, "profile=PRO", vault::VaultSession::SaveTiming::deferred);
    session.entries().push_back(Json{{"id", "new"}, {"service", "Forge"}});
    session.save("manual");
    // The first save is the one run above. The call to save then made two: the waiting one as
    // "auto_save", followed by its own as "manual".
    ASSERT_EQ(saved.count(), 3);
    EXPECT_EQ(saved[1][0].toString(), "auto_save");
    EXPECT_EQ(saved[2][0].toString(), "manual");
    stored = reopen("pw-123456");
    EXPECT_EQ(stored["entries"].size(), 31u);
    EXPECT_EQ(timeline_actions(stored), (std::vector<std::string>{"unlock", "unlock"}));
    EXPECT_EQ(session.search_positions("forge"), (std::vector<int>{30}));
}

TEST_F(VaultSessionDeferredSave, ALockDropsTheWaitingSaveAndADestroyedSessionWritesIt)
{
    const std::string before = write_vault(12);
    session.open(core::Secret("pw-123456"));
    session.log_action("unlock", {}, "profile=PRO", vault::VaultSession::SaveTiming::deferred);
    // The save is only waiting, its sealing not begun, so the lock drops it and the unlock event
    // is lost. A save that had been started would be written first.
    session.lock();
    EXPECT_FALSE(session.has_deferred_save());
    session.run_deferred_save();
    // The file is still the one that was opened, whole.
    EXPECT_EQ(core::read_file_bytes(vault_file()), before);
    EXPECT_EQ(reopen("pw-123456")["entries"].size(), 12u);

    {
        // A second session in its own block, so that the closing brace destroys it with a save
        // still waiting. The bytes are compared inside the block to show that the destructor does
        // the writing.
        vault::VaultSession quitting;
        quitting.open(core::Secret("pw-123456"));
        quitting.log_action("unlock", {}, "profile=PRO", vault::VaultSession::SaveTiming::deferred);
        EXPECT_EQ(core::read_file_bytes(vault_file()), before);
    }
    const Json stored = reopen("pw-123456");
    EXPECT_EQ(stored["entries"].size(), 12u);
    // One event, not two: the one dropped by the lock must not come back through the second
    // session.
    EXPECT_EQ(timeline_actions(stored), (std::vector<std::string>{"unlock"}));
}

TEST_F(VaultSessionDeferredSave, SearchPositionsNameTheRecordsWhetherTheIndexIsCurrentOrBehind)
{
    write_vault(6);
    session.open(core::Secret("pw-123456"));
    // Built from the entries as they are: the index's places are the records'.
    EXPECT_EQ(session.search_positions("github"), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(session.search_positions("4"), (std::vector<int>{4}));

    // A record taken out moves the ones after it; the index is behind until
    // the next save, so each result is found again by its id.
    ASSERT_TRUE(session.remove_entry_at(1));
    // "GitHub 4" stood at 4 and moved to 3 when record 1 was taken out. The index still says 4,
    // which now holds "GitHub 5", so using its places directly would name the wrong record.
    EXPECT_EQ(session.search_positions("4"), (std::vector<int>{3}));
    EXPECT_EQ(session.search_positions("5"), (std::vector<int>{4}));
    EXPECT_EQ(session.search_positions("github").size(), 5u);
    // The index still knows the removed record, but its id is no longer in the list, so the hit is
    // left out.
    EXPECT_TRUE(session.search_positions("1").empty());

    session.save("manual");
    EXPECT_EQ(session.search_positions("4"), (std::vector<int>{3}));
    EXPECT_EQ(session.search_positions("github"), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(VaultSessionDeferredSave, AHeldSaveSealsWhileTheDocumentIsReadAndLandsBeforeAnyChange)
{
    const std::string before = write_vault(40);
    session.open(core::Secret("pw-123456"));
    QSignalSpy saved(&session, &vault::VaultSession::saved);
    session.log_action("unlock", {}, "profile=PRO", vault::VaultSession::SaveTiming::deferred);
    // Starts sealing without waiting for it. The save stays outstanding until it lands through the
    // event loop, settle(), a change, a lock or the destructor.
    session.start_deferred_save();
    // Held: the document is read meanwhile (the search joins the index
    // only); nothing lands without the event loop or a change.
    EXPECT_TRUE(session.has_deferred_save());
    EXPECT_EQ(session.search_positions("7"), (std::vector<int>{7}));
    // as_const selects the read-only entries(), since the other overload hands out a list that can
    // be written to. The count below shows that this read landed nothing.
    EXPECT_EQ(std::as_const(session).entries().size(), 40u);
    EXPECT_EQ(saved.count(), 0);

    // A change waits for the held save and lands it first: the held save
    // sealed the document as it was, with the unlock's event only.
    session.add_entry(Json{{"id", "new"}, {"service", "Forge"}});
    EXPECT_FALSE(session.has_deferred_save());
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved[0][0].toString(), "auto_save");
    Json stored = reopen("pw-123456");
    // 40 and not 41: the held save must not contain the record whose adding made it land. That
    // record reaches the file with the next save.
    EXPECT_EQ(stored["entries"].size(), 40u);
    EXPECT_EQ(timeline_actions(stored), (std::vector<std::string>{"unlock"}));
    EXPECT_NE(core::read_file_bytes(vault_file()), before);

    session.save("manual");
    ASSERT_EQ(saved.count(), 2);
    EXPECT_EQ(reopen("pw-123456")["entries"].size(), 41u);
    EXPECT_EQ(session.search_positions("forge"), (std::vector<int>{40}));
}

TEST_F(VaultSessionDeferredSave, AHeldSaveLandsByItselfAndALockOrQuitWaitsForIt)
{
    write_vault(25);
    session.open(core::Secret("pw-123456"));
    QSignalSpy saved(&session, &vault::VaultSession::saved);
    session.log_action("unlock", {}, "profile=PRO", vault::VaultSession::SaveTiming::deferred);
    session.start_deferred_save();
    // The landing comes through the event loop, so the loop has to be turned by hand. The limit of
    // 20 seconds makes a save that never lands fail the test instead of hanging it.
    QElapsedTimer waited;
    waited.start();
    while (session.has_deferred_save() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(session.has_deferred_save());
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(timeline_actions(reopen("pw-123456")), (std::vector<std::string>{"unlock"}));
    EXPECT_EQ(session.search_positions("github").size(), 25u);

    // A lock right after the start: the held save is written whole, then
    // the document is dropped.
    session.log_action("unlock", {}, "profile=PRO", vault::VaultSession::SaveTiming::deferred);
    session.start_deferred_save();
    // Unlike a save that was merely waiting, one already started is not dropped: the lock waits
    // for it, and the second unlock event is in the file.
    session.lock();
    EXPECT_FALSE(session.has_deferred_save());
    EXPECT_EQ(saved.count(), 2);
    EXPECT_TRUE(session.entries().empty());
    EXPECT_EQ(timeline_actions(reopen("pw-123456")), (std::vector<std::string>{"unlock", "unlock"}));
    // Its queued landing, run later, finds nothing to land.
    QCoreApplication::processEvents();
    // Still two. A landing that ran again after the lock could write a document that has already
    // been emptied.
    EXPECT_EQ(saved.count(), 2);

    {
        vault::VaultSession quitting;
        quitting.open(core::Secret("pw-123456"));
        quitting.log_action("unlock", {}, "profile=PRO", vault::VaultSession::SaveTiming::deferred);
        // The session is destroyed while its save is held. The third event in the file shows that
        // the destructor waited for the sealing to finish.
        quitting.start_deferred_save();
    }
    EXPECT_EQ(timeline_actions(reopen("pw-123456")), (std::vector<std::string>{"unlock", "unlock", "unlock"}));
}

TEST_F(VaultSessionDeferredSave, ASearchWaitsOnlyWhileTheHeldSaveOrTheIndexAfterItIsUnderWay)
{
    write_vault(25);
    // Puts the process-wide threshold back from a destructor, because a failing ASSERT returns
    // from the test early and would skip a plain call at the end.
    struct Restore {
        ~Restore() { vault::VaultSession::set_long_indexed_list_for_tests(vault::VaultSession::kLongIndexedList); }
    } restore;
    // The vault has exactly 25 records, so a list counts as long from the threshold itself
    // upwards.
    vault::VaultSession::set_long_indexed_list_for_tests(25);  // a long list here
    QSignalSpy ready(&session, &vault::VaultSession::search_index_ready);
    const auto unlock = [this] {
        session.open(core::Secret("pw-123456"));
        session.log_action("unlock", {}, "profile=PRO", vault::VaultSession::SaveTiming::deferred);
        session.start_deferred_save();
    };

    // Landed by itself, the held save starts the index on a thread of its
    // own; a search would wait until that index is in.
    unlock();
    EXPECT_TRUE(session.search_would_wait());
    QElapsedTimer waited;
    waited.start();
    while (ready.count() == 0 && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(ready.count(), 1);
    EXPECT_FALSE(session.has_deferred_save());
    EXPECT_FALSE(session.search_would_wait());
    // The count of builds tells who built the index. It stays the same across the next search, so
    // that search used the index made in the background.
    const auto built = core::get_search_index().build_count();
    EXPECT_EQ(session.search_positions("github").size(), 25u);
    EXPECT_EQ(core::get_search_index().build_count(), built);  // the thread's index answered

    // Landed through settle() (before a change or a lock), it starts no
    // index: the next search builds it, and a search left waiting is told.
    unlock();
    EXPECT_TRUE(session.search_would_wait());
    const auto before_settle = core::get_search_index().build_count();
    // Lands the save at once without starting an index: the count of builds stays put. The ready
    // signal is still sent, otherwise a search that was waiting would go on waiting.
    session.settle();
    EXPECT_EQ(core::get_search_index().build_count(), before_settle);
    EXPECT_EQ(ready.count(), 2);
    EXPECT_FALSE(session.search_would_wait());
    const auto before_search = core::get_search_index().build_count();
    EXPECT_EQ(session.search_positions("github").size(), 25u);
    // One more build: with no index made in the background, the search had to build it itself.
    EXPECT_EQ(core::get_search_index().build_count(), before_search + 1);
}

TEST_F(VaultSessionDeferredSave, AHeldSaveThatFailsIsLoggedAndLeavesTheVaultOpen)
{
    write_vault(5);
    session.open(core::Secret("pw-123456"));
    // The vault file's name is taken by a folder: the write cannot replace it.
    fs::remove(vault_file());
    // Done after the open, which still needed the real file. Opening is over by now, so only the
    // coming save meets the folder.
    fs::create_directory(vault_file());
    // Must exist before the save starts, since the failure is told only through the log; settle()
    // does not throw it at the caller.
    qf::testing::ScopedLogCapture log;
    QSignalSpy saved(&session, &vault::VaultSession::saved);
    session.log_action("unlock", {}, "profile=PRO", vault::VaultSession::SaveTiming::deferred);
    session.start_deferred_save();
    session.settle();
    // A failed save does not stay outstanding, so later changes and searches are not held up by
    // it.
    EXPECT_FALSE(session.has_deferred_save());
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(log.capture->contains("[ERROR _log_event]"));
    EXPECT_TRUE(session.unlocked);
    // The failure costs the file write alone: the records in memory and the search over them
    // remain usable.
    EXPECT_EQ(session.entries().size(), 5u);
    EXPECT_EQ(session.search_positions("github").size(), 5u);
}

}  // namespace
