// File steps of a master-password change: the vault re-sealed under the new
// password with a safety copy under the old one, the way back when a step
// fails, the re-sealing of the profile's older backups and the texts that
// report it.
#include "common/errors.h"
#include "core/backup_manager.h"
#include "core/clock.h"
#include "core/settings_core.h"
#include "core/vault_io.h"
#include "vault/master_change.h"
#include "vault/reencrypt_job.h"
#include "vault_files_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <set>

using namespace vault_files_test;
using namespace qf::vault;

namespace {

// Drives a master-password change through steps whose order matters. backup_files_before_change
// lists the existing backups, reseal_vault_file rewrites the vault and adds a backup of its own,
// plan_reencrypt chooses from the earlier list, and reencrypt_backups re-seals the chosen files
// one by one. Marks in the backup index record which password seals a file, and a later change
// reads them to decide what it can open. The remaining tests cover the background job around the
// re-sealing, the password comparison and the texts shown to the user.
constexpr const char* OLD_PW = "old master pw";
// Both passwords are also searched for in the captured log lines, so they should stay phrases that
// would not turn up there by chance.
constexpr const char* NEW_PW = "brand new pw";

// Looks at the two bytes that open a gzip stream. The size test comes first so that a short or
// empty file is answered with false and not read past its end.
bool gzip_magic(const std::string& bytes) { return bytes.size() > 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b'; }

// Starts with a three-entry vault sealed under OLD_PW and an empty backup folder. target_ carries
// the vault path, profile name and backup folder through the calls.
class MasterChange : public ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        // With compression off, the backup that the change itself makes is plain, and the first
        // test can open its bytes without unpacking them.
        qf::core::core_settings()["backup_compression"] = false;
        target_ = VaultFileTarget{root() / "data" / "vault_pro.ksb", "PRO", root() / "data" / "backups" / "pro"};
        document_ = sample_document(3, "m");
        write(target_.vault_path, seal(document_, OLD_PW));
        // The vault starts with wider rights than 0600, so finding 0600 later shows that the
        // change set the mode and did not inherit it.
        fs::permissions(target_.vault_path, fs::perms(0644));
        fs::create_directories(target_.backup_dir);
    }

    // Three backups under the old password, one of them compressed, an
    // hour old.
    std::vector<fs::path> make_backups()
    {
        qf::core::BackupManager store(target_.backup_dir);
        std::vector<fs::path> made;
        for (int i = 0; i < 3; ++i) {
            // Backups one minute apart get different names in a known order. The fixed clock does
            // not touch the file's own time, which is therefore set separately below.
            qf::core::Clock::set_fixed(QDateTime::currentDateTime().addDays(-1).addSecs(60 * i));
            // The last argument asks for compression, so the third backup is the compressed one.
            const auto path = store.create_backup(seal(sample_document(i + 1, "b"), OLD_PW), "manual", "pro", i + 1,
                                                  i == 2);
            qf::core::Clock::reset();
            EXPECT_TRUE(path);
            fs::last_write_time(*path, fs::file_time_type::clock::now() - std::chrono::hours(1));
            made.push_back(*path);
        }
        return made;
    }
    // Reads the index from disk, so comparisons see what was stored.
    std::string index_bytes() const { return read(target_.backup_dir / qf::core::BACKUP_METADATA_FILE); }

    VaultFileTarget target_;
    Json document_;
};

TEST_F(MasterChange, VaultAndThreeBackupsEndUnderTheNewPassword)
{
    // Capturing starts before the first step so that the log check at the end covers the whole
    // change.
    ScopedLogCapture log;
    const std::vector<fs::path> backups = make_backups();
    const std::string old_vault = read(target_.vault_path);

    // The list must be taken before the vault is re-sealed. Taken afterwards, it would include the
    // change's own backup, which the old password cannot open.
    const std::vector<std::string> before = backup_files_before_change(target_.backup_dir);
    const MasterChangeResult result = reseal_vault_file(target_, document_, NEW_PW);

    EXPECT_EQ(result.document["entries"], document_["entries"]);
    const std::string sealed = read(target_.vault_path);
    EXPECT_TRUE(opens_with(sealed, NEW_PW));
    EXPECT_FALSE(opens_with(sealed, OLD_PW));
    EXPECT_EQ(mode_of(target_.vault_path), 0600u);
    ASSERT_TRUE(result.safety_copy);
    // rfind with position 0 tests for a prefix. The rest of the name is left open because the
    // clock is not fixed here.
    EXPECT_EQ(result.safety_copy->filename().string().rfind("vault_pro.ksb.before_master_change_", 0), 0u);
    EXPECT_EQ(read(*result.safety_copy), old_vault);
    EXPECT_EQ(mode_of(*result.safety_copy), 0600u);

    // The change's own backup is written under the new password and is too
    // recent to be offered again.
    qf::core::BackupManager store(target_.backup_dir);
    const auto listed = store.list_backups("date");
    // Three earlier backups and the one made by the change. Sorting by date puts the newest first,
    // so front() below is the change's own.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed.front().second["reason"], "master_password_change");
    EXPECT_TRUE(opens_with(read(target_.backup_dir / listed.front().first), NEW_PW));

    // Taken after the vault was re-sealed, so the record of the change's own backup is already in
    // it and later differences come from the backup re-sealing alone.
    const Json records_before = qf::json_loads(index_bytes())["backups"];
    const ReencryptPlan plan = plan_reencrypt(target_.backup_dir, before, "T1");
    const auto& candidates = plan.files;
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates.back(), backups[2]) << "compressed backups come last";
    EXPECT_EQ(plan.earlier, 0u);
    // "T1" names the new password. The index has no mark yet, so the old one is named relative to
    // it as "before T1".
    EXPECT_EQ(plan.old_mark, "before T1");
    // The backups are an hour old, so a re-sealing that let their times move to now would be
    // noticed further down.
    std::map<fs::path, fs::file_time_type> times;
    for (const auto& p : candidates) times[p] = fs::last_write_time(p);

    std::vector<std::pair<std::size_t, std::size_t>> steps;
    const ReencryptReport report = reencrypt_backups(candidates, OLD_PW, NEW_PW, "PRO",
                                                     [&](std::size_t d, std::size_t t) { steps.emplace_back(d, t); },
                                                     {}, ReencryptMarks{plan.backup_dir, plan.old_mark, plan.new_mark});
    EXPECT_EQ(report.succeeded, 3);
    EXPECT_EQ(report.failed, 0);
    // Progress is reported after a backup is done, as the count so far and the total: 1 of 3, 2 of
    // 3, 3 of 3.
    EXPECT_EQ(steps, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
    std::vector<std::string> names;
    for (const auto& p : candidates) names.push_back(p.filename().string());
    EXPECT_EQ(report.resealed, names);
    // The index keeps every record as it was, plus the mark of the password
    // that now seals each re-sealed backup; the change's own backup says
    // nothing (made since the change).
    const Json records_after = qf::json_loads(index_bytes())["backups"];
    ASSERT_EQ(records_after.size(), records_before.size());
    for (auto it = records_after.begin(); it != records_after.end(); ++it) {
        // The mark is set aside and removed, so the remaining fields can be compared with the
        // earlier record unchanged.
        Json bare = it.value();
        const Json mark = bare.contains(qf::core::MASTER_PASSWORD_SET) ? bare[qf::core::MASTER_PASSWORD_SET] : Json();
        bare.erase(qf::core::MASTER_PASSWORD_SET);
        EXPECT_EQ(bare, records_before[it.key()]) << it.key();
        // Three records carry "T1"; the change's own backup has no mark, which shows here as a
        // null value.
        EXPECT_EQ(mark, std::count(names.begin(), names.end(), it.key()) ? Json("T1") : Json()) << it.key();
    }

    for (const fs::path& p : backups) {
        SCOPED_TRACE(p.filename().string());
        const bool compressed = p.extension() == ".gz";
        const std::string bytes = read(p);
        // Re-sealing must keep the form of a file: a .gz backup is unpacked, sealed again and
        // packed again, and a plain one stays plain.
        EXPECT_EQ(gzip_magic(bytes), compressed);
        const std::string opened = compressed ? qf::core::gzip_decompress(bytes) : bytes;
        EXPECT_TRUE(opens_with(opened, NEW_PW));
        EXPECT_FALSE(opens_with(opened, OLD_PW));
        EXPECT_EQ(mode_of(p), 0600u);
        EXPECT_EQ(fs::last_write_time(p), times[p]);
        // A leftover .tmp file would mean that the replacement of the backup was not completed.
        EXPECT_FALSE(fs::exists(fs::path(p.string() + ".tmp")));
    }
    for (const auto& line : log.capture->lines()) {
        EXPECT_EQ(line.find(OLD_PW), std::string::npos) << line;
        EXPECT_EQ(line.find(NEW_PW), std::string::npos) << line;
    }
}

TEST_F(MasterChange, FailedSavePutsTheOldVaultBack)
{
    const std::string old_vault = read(target_.vault_path);
    // The lock allows reading and copying the vault but makes replacing it fail.
    Immutable locked(target_.vault_path);
    if (!locked.ok()) GTEST_SKIP() << "no immutable files on this file system";
    EXPECT_THROW(reseal_vault_file(target_, document_, NEW_PW), qf::PermissionError);
    EXPECT_EQ(read(target_.vault_path), old_vault);
    const auto copies = files_starting(target_.vault_path.parent_path(), "vault_pro.ksb.before_master_change_");
    // The copy is made before the failing save and stays on disk afterwards.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read(copies.front()), old_vault);
}

TEST_F(MasterChange, NonDocumentIsRefusedAndTheVaultStaysUnderTheOldPassword)
{
    const std::string old_vault = read(target_.vault_path);
    // An array is refused by its type and an empty new password by its value. The vault's bytes
    // are compared once after both calls, so neither may have written to it.
    EXPECT_THROW(reseal_vault_file(target_, Json::array(), NEW_PW), qf::TypeError);
    EXPECT_THROW(reseal_vault_file(target_, document_, ""), qf::ValueError);
    EXPECT_EQ(read(target_.vault_path), old_vault);
}

TEST_F(MasterChange, EachBackupThatCannotBeResealedIsReportedAndLeftAsItWas)
{
    make_backups();
    const fs::path older = target_.backup_dir / "vault_pro_2026-01-01_00-00-00.ksb";
    // Sealed under a password this change does not know, so decryption fails its authentication
    // check.
    const std::string older_bytes = seal(sample_document(1, "o"), "an even older pw");
    write(older, older_bytes);
    const fs::path broken = target_.backup_dir / "vault_pro_2026-01-02_00-00-00.ksb.gz";
    write(broken, "\x1f\x8b not really gzip");
    const fs::path locked_path = target_.backup_dir / "vault_pro_2026-01-03_00-00-00.ksb";
    // This one does open with the old password; the lock placed below is what can make it fail, at
    // the writing step.
    const std::string locked_bytes = seal(sample_document(1, "l"), OLD_PW);
    write(locked_path, locked_bytes);
    write(target_.backup_dir / "notes.txt", "not a backup");
    for (const auto& e : fs::directory_iterator(target_.backup_dir)) {
        fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::minutes(5));
    }
    // The lock comes after the loop that sets the times, because an immutable file refuses a new
    // time as well.
    Immutable locked(locked_path);
    const ReencryptPlan plan = plan_reencrypt(target_.backup_dir, backup_files_before_change(target_.backup_dir), "T1");
    const auto& candidates = plan.files;
    // Three regular backups and the older, broken and locked ones. notes.txt and the index are in
    // the same folder but are not candidates.
    ASSERT_EQ(candidates.size(), 6u);

    const ReencryptReport report = reencrypt_backups(candidates, OLD_PW, NEW_PW, "PRO", {}, {},
                                                     ReencryptMarks{plan.backup_dir, plan.old_mark, plan.new_mark});
    // Where files cannot be made immutable, the locked backup is re-sealed like the rest. The
    // expected result is then 2 failed and 4 done, otherwise 3 and 3.
    const int lock_failures = locked.ok() ? 1 : 0;
    EXPECT_EQ(report.failed, 2 + lock_failures);
    EXPECT_EQ(report.succeeded, 4 - lock_failures);
    std::set<std::string> failed_names;
    // A failure line has the form "name: reason", so the part before the first ": " is the file
    // name.
    for (const auto& line : report.failures) failed_names.insert(line.substr(0, line.find(": ")));
    EXPECT_TRUE(failed_names.count(older.filename().string()));
    EXPECT_NE(std::find(report.failures.begin(), report.failures.end(), older.filename().string() + ": InvalidTag"),
              report.failures.end())
        << "an error without a text is named by its kind";
    EXPECT_TRUE(failed_names.count(broken.filename().string()));
    EXPECT_EQ(read(older), older_bytes);
    if (locked.ok()) {
        // When the replacement fails, the old bytes stay and the temporary file is removed, so the
        // backup still opens with the old password.
        EXPECT_EQ(read(locked_path), locked_bytes);
        EXPECT_FALSE(fs::exists(fs::path(locked_path.string() + ".tmp")));
    }
}

TEST_F(MasterChange, EveryBackupFoundBeforeTheChangeIsOfferedWhateverItsAge)
{
    const auto backups = make_backups();
    // The unlock's own backup, a second old, under the old password.
    fs::last_write_time(backups[0], fs::file_time_type::clock::now() - std::chrono::seconds(1));
    // Even a backup one second old is listed, so age plays no part in the choice.
    const std::vector<std::string> before = backup_files_before_change(target_.backup_dir);
    EXPECT_EQ(before.size(), 3u);
    reseal_vault_file(target_, document_, NEW_PW);
    // Written after the change started: under the new password.
    write(target_.backup_dir / "vault_pro_2099-01-01_00-00-00.ksb", seal(document_, NEW_PW));

    // The folder now also holds the change's own backup and the one dated 2099. Neither is in the
    // earlier list, so neither is offered.
    const ReencryptPlan plan = plan_reencrypt(target_.backup_dir, before, "T1");
    EXPECT_EQ(plan.files, backups);
    // Called here without progress, marks or the other optional arguments; re-sealing itself does
    // not depend on them.
    const ReencryptReport report = reencrypt_backups(plan.files, OLD_PW, NEW_PW, "PRO");
    EXPECT_EQ(report.succeeded, 3);
    EXPECT_TRUE(opens_with(read(backups[0]), NEW_PW));
    // A folder that does not exist gives an empty plan and no exception.
    EXPECT_TRUE(plan_reencrypt(root() / "no such folder", before, "T2").files.empty());
}

// A run stopped part-way (the process killed between two backups, or one
// backup that cannot be replaced): each backup stays whole under one
// password, the index says which, and the next change offers exactly the
// backups that its old password opens.
TEST_F(MasterChange, InterruptedReSealLeavesMarksThatTheNextChangeFollows)
{
    qf::core::BackupManager store(target_.backup_dir);
    std::vector<fs::path> backups;
    // Six backups a minute apart, the last one compressed. Compressed files come last in a plan,
    // so it is also the sixth to be re-sealed.
    for (int i = 0; i < 6; ++i) {
        qf::core::Clock::set_fixed(QDateTime::currentDateTime().addDays(-2).addSecs(60 * i));
        const auto made = store.create_backup(seal(sample_document(1, "b"), OLD_PW), "auto_save", "pro", 1, i == 5);
        qf::core::Clock::reset();
        ASSERT_TRUE(made);
        backups.push_back(*made);
    }
    const std::vector<std::string> before = backup_files_before_change(target_.backup_dir);
    reseal_vault_file(target_, document_, NEW_PW);
    const ReencryptPlan plan = plan_reencrypt(target_.backup_dir, before, "T1");
    ASSERT_EQ(plan.files.size(), 6u);

    // The fourth backup cannot be replaced; the run is killed after the
    // fifth.
    struct Killed {};
    // Index 3 is the fourth file. Its failure is recorded and the run goes on, so it still counts
    // towards the number done.
    Immutable frozen(plan.files[3]);
    EXPECT_THROW(reencrypt_backups(plan.files, OLD_PW, NEW_PW, "PRO",
                                   [](std::size_t done, std::size_t) {
                                       // Throwing from the progress call stands in for the process
                                       // being killed: it leaves the run at once after the fifth
                                       // backup, so the sixth is not reached. Killed has no base
                                       // class, so a handler for ordinary errors does not catch
                                       // it.
                                       if (done == 5) throw Killed{};
                                   },
                                   {}, ReencryptMarks{plan.backup_dir, plan.old_mark, plan.new_mark}),
                 Killed);
    const std::size_t frozen_count = frozen.ok() ? 1 : 0;

    // A manager created after the interruption reads the marks that the stopped run left behind.
    qf::core::BackupManager after(target_.backup_dir);
    std::size_t under_new = 0;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const std::string name = plan.files[i].filename().string();
        SCOPED_TRACE(name);
        std::string bytes = read(plan.files[i]);
        if (name.ends_with(".gz")) bytes = qf::core::gzip_decompress(bytes);
        const bool is_new = opens_with(bytes, NEW_PW);
        // The two answers must differ, so a file that opens with both passwords fails just as one
        // that opens with neither.
        EXPECT_NE(is_new, opens_with(bytes, OLD_PW)) << "under exactly one password";
        // Files that were not re-sealed must be marked too: the frozen fourth and the unreached
        // sixth both say "before T1". The next change relies on this to leave them out.
        EXPECT_EQ(after.master_password_mark_of(name), is_new ? "T1" : "before T1");
        under_new += is_new ? 1 : 0;
    }
    // Five were attempted. With the fourth frozen, four are under the new password; without
    // support for immutable files, all five.
    EXPECT_EQ(under_new, 5 - frozen_count);

    // The next change, from the new password: it offers the re-sealed
    // backups and the change's own, and knows the others are under an
    // earlier password.
    const Json document = qf::core::decrypt_vault_file(target_.vault_path, NEW_PW);
    // Again listed before the vault is re-sealed. It now has seven names: the six backups and the
    // one made by the first change.
    const std::vector<std::string> before_next = backup_files_before_change(target_.backup_dir);
    reseal_vault_file(target_, document, "third pw");
    const ReencryptPlan next = plan_reencrypt(target_.backup_dir, before_next, "T2");
    EXPECT_EQ(next.old_mark, "T1");
    // Counts the sixth backup and, where freezing works, the fourth. Both are still under the
    // first password, which this change is not given.
    EXPECT_EQ(next.earlier, 1 + frozen_count);
    std::set<std::string> offered;
    for (const auto& p : next.files) offered.insert(p.filename().string());
    for (const std::string& name : before_next) {
        std::string bytes = read(target_.backup_dir / name);
        if (name.ends_with(".gz")) bytes = qf::core::gzip_decompress(bytes);
        // The plan is checked against the files themselves: a backup is offered exactly when the
        // password now being replaced opens it.
        EXPECT_EQ(offered.count(name) == 1, opens_with(bytes, NEW_PW)) << name;
    }
    // The extra one is the first change's own backup. It was sealed under NEW_PW and is offered
    // although no mark was written for it.
    EXPECT_EQ(offered.size(), under_new + 1);
}

TEST_F(MasterChange, WorkerReportsProgressOnTheCallersThread)
{
    const auto backups = make_backups();
    // Created without a parent and not deleted here, because the job removes itself after
    // finishing.
    auto* job = new ReencryptJob(backups, OLD_PW, NEW_PW, "PRO");
    std::vector<int> seen;
    bool on_caller_thread = true;
    std::optional<ReencryptReport> report;
    QObject receiver;
    // The receiver lives in the test's thread, so a signal raised in another thread is queued and
    // its handler runs here. Without this context object the handler could run in the emitting
    // thread and touch seen at the same time as the test.
    QObject::connect(job, &ReencryptJob::progress, &receiver, [&](int done, int) {
        seen.push_back(done);
        on_caller_thread = on_caller_thread && QThread::currentThread() == receiver.thread();
    });
    QObject::connect(job, &ReencryptJob::finished, &receiver, [&](const ReencryptReport& r) { report = r; });
    // Turns null when the job is destroyed, which is how the loop below notices the deletion.
    QPointer<ReencryptJob> alive(job);
    job->start();
    QElapsedTimer timer;
    timer.start();
    // Waits for both the report and the deletion. The limit of 60 seconds turns a job that hangs
    // into a failed test and not an endless one.
    while ((!report || alive) && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Deferred deletions need this explicit call, because processEvents() does not carry them
        // out when no event loop is running.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(report);
    EXPECT_EQ(report->succeeded, 3);
    // The job reports 0 before the first backup, unlike the direct call above, which starts at 1.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(on_caller_thread);
    EXPECT_FALSE(alive) << "the job deletes itself once finished";
    EXPECT_TRUE(opens_with(read(backups[0]), NEW_PW));
}

TEST(MasterChangeCheck, OldPasswordComparison)
{
    EXPECT_TRUE(same_password("mot de passe é", "mot de passe é"));
    EXPECT_FALSE(same_password("mot de passe e", "mot de passe é"));
    // A common beginning is not enough; the lengths must agree too. An accent also counts as a
    // difference, and two empty passwords are equal.
    EXPECT_FALSE(same_password("abc", "abcd"));
    EXPECT_FALSE(same_password("", "x"));
    EXPECT_TRUE(same_password("", ""));
}

TEST(ReencryptTexts, OfferAndOutcomeInBothLanguages)
{
    const ReencryptOffer fr = reencrypt_offer(4, "fr");
    EXPECT_EQ(fr.title, "Rechiffrer les backups ?");
    // Just the beginning is fixed here, so the closing words of the offer can change without
    // breaking the test.
    EXPECT_TRUE(fr.text.startsWith("Le mot de passe maître a été changé.\n\n4 backup(s) existant(s)"));
    EXPECT_EQ(reencrypt_offer(1, "en").title, "Re-encrypt backups?");
    EXPECT_TRUE(reencrypt_offer(1, "en").text.contains("\n\n1 existing backup(s) are still encrypted"));

    // In order: succeeded, failed, failure lines, re-sealed names, total, stopped. Without
    // failures the outcome is a toast.
    ReencryptReport all{3, 0, {}};
    EXPECT_EQ(reencrypt_outcome(all, "fr").kind, "toast");
    EXPECT_EQ(reencrypt_outcome(all, "fr").text, "OK 3 backup(s) rechiffré(s) avec succès !");
    EXPECT_EQ(reencrypt_outcome(all, "en").text, "OK 3 backup(s) re-encrypted successfully!");

    // Six failures but five lines in the expected text: the list of errors is cut after the fifth,
    // while the count still says 6.
    ReencryptReport some{2, 6, {"a: e1", "b: e2", "c: e3", "d: e4", "e: e5", "f: e6"}};
    const ReencryptOutcome partial = reencrypt_outcome(some, "en");
    EXPECT_EQ(partial.kind, "warning");
    EXPECT_EQ(partial.title, "Partial re-encryption");
    EXPECT_EQ(partial.text, "Warning: 2 backup(s) re-encrypted, 6 failed\n\nErrors:\na: e1\nb: e2\nc: e3\nd: e4\ne: e5");
    EXPECT_TRUE(reencrypt_outcome(some, "fr").text.startsWith("Warning: 2 backup(s) rechiffré(s), 6 échec(s)\n\nErreurs:\na: e1\n"));

    // No backup succeeded and one failed, which gives the error title at the end of this test and
    // not the partial warning.
    ReencryptReport none{0, 1, {"x.ksb: InvalidTag"}};
    // A run stopped after two of five: which were re-sealed, how many were
    // left; the safety copy's path ends every report.
    ReencryptReport stopped{2, 0, {}, {"vault_pro_a.ksb", "vault_pro_b.ksb"}, 5, true};
    // Nothing failed, yet stopping early still makes the outcome a warning. The number left is the
    // total less those done, 5 - 2 = 3.
    const ReencryptOutcome cut = reencrypt_outcome(stopped, "en", fs::path("/data/vault_pro.ksb.before_master_change_x"));
    EXPECT_EQ(cut.kind, "warning");
    EXPECT_EQ(cut.title, "Re-encryption stopped");
    EXPECT_EQ(cut.text,
              "Re-encryption stopped: 2 of 5 backup(s) re-encrypted with the new password, 3 left with the old one."
              "\n\nRe-encrypted:\nvault_pro_a.ksb\nvault_pro_b.ksb"
              "\n\nThe safety copy made before the change is still encrypted with the old password: "
              "/data/vault_pro.ksb.before_master_change_x");
    EXPECT_TRUE(reencrypt_outcome(stopped, "fr").text.startsWith(
        "Rechiffrement arrêté : 2 backup(s) sur 5 rechiffré(s) avec le nouveau mot de passe, 3 laissé(s) avec "
        "l'ancien.\n\nRechiffré(s) :\nvault_pro_a.ksb\n"));
    ReencryptReport many{20, 0, {}, {}, 30, true};
    // Twenty names, b0 to b19. The text lists fifteen, up to b14, and sums up the rest as 5 more.
    for (int i = 0; i < 20; ++i) many.resealed.push_back("b" + std::to_string(i));
    EXPECT_TRUE(reencrypt_outcome(many, "en").text.endsWith("\nb14\n… and 5 more"));
    // The note about the safety copy is also added to a full success, since that file stays under
    // the old password whatever happens to the backups.
    EXPECT_TRUE(reencrypt_outcome(all, "fr", fs::path("/d/c")).text.endsWith(
        "\n\nLa copie de sécurité faite avant le changement reste chiffrée avec l'ancien mot de passe : /d/c"));
    // The third argument is the number of backups under a still earlier password, as counted in a
    // plan's earlier field. They are mentioned at the end and are not part of the 2 on offer.
    EXPECT_TRUE(reencrypt_offer(2, "en", 3).text.endsWith(
        "\n\n3 other backup(s) are encrypted with an earlier password, which this change cannot re-encrypt."));
    EXPECT_EQ(reencrypt_outcome(none, "fr").title, "Erreur");
    EXPECT_EQ(reencrypt_outcome(none, "fr").text, "[X] Échec du rechiffrement des backups\n\nErreurs:\nx.ksb: InvalidTag");
    EXPECT_EQ(reencrypt_outcome(none, "en").title, "Error");
    EXPECT_EQ(reencrypt_outcome(none, "en").text, "[X] Failed to re-encrypt backups\n\nErrors:\nx.ksb: InvalidTag");
}

}  // namespace
