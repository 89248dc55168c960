// File steps of a master-password change: the vault re-sealed under the new
// password with a safety copy under the old one, the way back when a step
// fails, the re-sealing of the profile's older backups and the texts that
// report it.
#include "common/errors.h"
#include "core/backup_manager.h"
#include "core/clock.h"
#include "core/settings_core.h"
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

constexpr const char* OLD_PW = "old master pw";
constexpr const char* NEW_PW = "brand new pw";

bool gzip_magic(const std::string& bytes) { return bytes.size() > 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b'; }

class MasterChange : public ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        qf::core::core_settings()["backup_compression"] = false;
        target_ = VaultFileTarget{root() / "data" / "vault_pro.ksb", "PRO", root() / "data" / "backups" / "pro"};
        document_ = sample_document(3, "m");
        write(target_.vault_path, seal(document_, OLD_PW));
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
            qf::core::Clock::set_fixed(QDateTime::currentDateTime().addDays(-1).addSecs(60 * i));
            const auto path = store.create_backup(seal(sample_document(i + 1, "b"), OLD_PW), "manual", "pro", i + 1,
                                                  i == 2);
            qf::core::Clock::reset();
            EXPECT_TRUE(path);
            fs::last_write_time(*path, fs::file_time_type::clock::now() - std::chrono::hours(1));
            made.push_back(*path);
        }
        return made;
    }
    std::string index_bytes() const { return read(target_.backup_dir / qf::core::BACKUP_METADATA_FILE); }

    VaultFileTarget target_;
    Json document_;
};

TEST_F(MasterChange, VaultAndThreeBackupsEndUnderTheNewPassword)
{
    ScopedLogCapture log;
    const std::vector<fs::path> backups = make_backups();
    const std::string old_vault = read(target_.vault_path);

    const MasterChangeResult result = reseal_vault_file(target_, document_, NEW_PW);

    EXPECT_EQ(result.document["entries"], document_["entries"]);
    const std::string sealed = read(target_.vault_path);
    EXPECT_TRUE(opens_with(sealed, NEW_PW));
    EXPECT_FALSE(opens_with(sealed, OLD_PW));
    EXPECT_EQ(mode_of(target_.vault_path), 0600u);
    ASSERT_TRUE(result.safety_copy);
    EXPECT_EQ(result.safety_copy->filename().string().rfind("vault_pro.ksb.before_master_change_", 0), 0u);
    EXPECT_EQ(read(*result.safety_copy), old_vault);
    EXPECT_EQ(mode_of(*result.safety_copy), 0600u);

    // The change's own backup is written under the new password and is too
    // recent to be offered again.
    qf::core::BackupManager store(target_.backup_dir);
    const auto listed = store.list_backups("date");
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed.front().second["reason"], "master_password_change");
    EXPECT_TRUE(opens_with(read(target_.backup_dir / listed.front().first), NEW_PW));

    const auto candidates = list_reencrypt_candidates(target_.backup_dir);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates.back(), backups[2]) << "compressed backups come last";
    std::map<fs::path, fs::file_time_type> times;
    for (const auto& p : candidates) times[p] = fs::last_write_time(p);

    const std::string index_before = index_bytes();
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    const ReencryptReport report = reencrypt_backups(candidates, OLD_PW, NEW_PW, "PRO",
                                                     [&](std::size_t d, std::size_t t) { steps.emplace_back(d, t); });
    EXPECT_EQ(report.succeeded, 3);
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(steps, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(index_bytes(), index_before) << "the index is not touched";

    for (const fs::path& p : backups) {
        SCOPED_TRACE(p.filename().string());
        const bool compressed = p.extension() == ".gz";
        const std::string bytes = read(p);
        EXPECT_EQ(gzip_magic(bytes), compressed);
        const std::string opened = compressed ? qf::core::gzip_decompress(bytes) : bytes;
        EXPECT_TRUE(opens_with(opened, NEW_PW));
        EXPECT_FALSE(opens_with(opened, OLD_PW));
        EXPECT_EQ(mode_of(p), 0600u);
        EXPECT_EQ(fs::last_write_time(p), times[p]);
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
    Immutable locked(target_.vault_path);
    if (!locked.ok()) GTEST_SKIP() << "no immutable files on this file system";
    EXPECT_THROW(reseal_vault_file(target_, document_, NEW_PW), qf::PermissionError);
    EXPECT_EQ(read(target_.vault_path), old_vault);
    const auto copies = files_starting(target_.vault_path.parent_path(), "vault_pro.ksb.before_master_change_");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read(copies.front()), old_vault);
}

TEST_F(MasterChange, NonDocumentIsRefusedAndTheVaultStaysUnderTheOldPassword)
{
    const std::string old_vault = read(target_.vault_path);
    EXPECT_THROW(reseal_vault_file(target_, Json::array(), NEW_PW), qf::TypeError);
    EXPECT_THROW(reseal_vault_file(target_, document_, ""), qf::ValueError);
    EXPECT_EQ(read(target_.vault_path), old_vault);
}

TEST_F(MasterChange, EachBackupThatCannotBeResealedIsReportedAndLeftAsItWas)
{
    make_backups();
    const fs::path older = target_.backup_dir / "vault_pro_2026-01-01_00-00-00.ksb";
    const std::string older_bytes = seal(sample_document(1, "o"), "an even older pw");
    write(older, older_bytes);
    const fs::path broken = target_.backup_dir / "vault_pro_2026-01-02_00-00-00.ksb.gz";
    write(broken, "\x1f\x8b not really gzip");
    const fs::path locked_path = target_.backup_dir / "vault_pro_2026-01-03_00-00-00.ksb";
    const std::string locked_bytes = seal(sample_document(1, "l"), OLD_PW);
    write(locked_path, locked_bytes);
    write(target_.backup_dir / "notes.txt", "not a backup");
    for (const auto& e : fs::directory_iterator(target_.backup_dir)) {
        fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::minutes(5));
    }
    Immutable locked(locked_path);
    const auto candidates = list_reencrypt_candidates(target_.backup_dir);
    ASSERT_EQ(candidates.size(), 6u);

    const ReencryptReport report = reencrypt_backups(candidates, OLD_PW, NEW_PW, "PRO");
    const int lock_failures = locked.ok() ? 1 : 0;
    EXPECT_EQ(report.failed, 2 + lock_failures);
    EXPECT_EQ(report.succeeded, 4 - lock_failures);
    std::set<std::string> failed_names;
    for (const auto& line : report.failures) failed_names.insert(line.substr(0, line.find(": ")));
    EXPECT_TRUE(failed_names.count(older.filename().string()));
    EXPECT_NE(std::find(report.failures.begin(), report.failures.end(), older.filename().string() + ": InvalidTag"),
              report.failures.end())
        << "an error without a text is named by its kind";
    EXPECT_TRUE(failed_names.count(broken.filename().string()));
    EXPECT_EQ(read(older), older_bytes);
    if (locked.ok()) {
        EXPECT_EQ(read(locked_path), locked_bytes);
        EXPECT_FALSE(fs::exists(fs::path(locked_path.string() + ".tmp")));
    }
}

TEST_F(MasterChange, RecentBackupsAreNotOffered)
{
    const auto backups = make_backups();
    fs::last_write_time(backups[0], fs::file_time_type::clock::now() - std::chrono::seconds(10));
    fs::last_write_time(backups[1], fs::file_time_type::clock::now() - std::chrono::seconds(31));
    const auto candidates = list_reencrypt_candidates(target_.backup_dir);
    EXPECT_EQ(candidates, (std::vector<fs::path>{backups[1], backups[2]}));
    EXPECT_TRUE(list_reencrypt_candidates(root() / "no such folder").empty());
}

TEST_F(MasterChange, WorkerReportsProgressOnTheCallersThread)
{
    const auto backups = make_backups();
    auto* job = new ReencryptJob(backups, OLD_PW, NEW_PW, "PRO");
    std::vector<int> seen;
    bool on_caller_thread = true;
    std::optional<ReencryptReport> report;
    QObject receiver;
    QObject::connect(job, &ReencryptJob::progress, &receiver, [&](int done, int) {
        seen.push_back(done);
        on_caller_thread = on_caller_thread && QThread::currentThread() == receiver.thread();
    });
    QObject::connect(job, &ReencryptJob::finished, &receiver, [&](const ReencryptReport& r) { report = r; });
    QPointer<ReencryptJob> alive(job);
    job->start();
    QElapsedTimer timer;
    timer.start();
    while ((!report || alive) && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(report);
    EXPECT_EQ(report->succeeded, 3);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(on_caller_thread);
    EXPECT_FALSE(alive) << "the job deletes itself once finished";
    EXPECT_TRUE(opens_with(read(backups[0]), NEW_PW));
}

TEST(MasterChangeCheck, OldPasswordComparison)
{
    EXPECT_TRUE(same_password("mot de passe é", "mot de passe é"));
    EXPECT_FALSE(same_password("mot de passe e", "mot de passe é"));
    EXPECT_FALSE(same_password("abc", "abcd"));
    EXPECT_FALSE(same_password("", "x"));
    EXPECT_TRUE(same_password("", ""));
}

TEST(ReencryptTexts, OfferAndOutcomeInBothLanguages)
{
    const ReencryptOffer fr = reencrypt_offer(4, "fr");
    EXPECT_EQ(fr.title, "Rechiffrer les backups ?");
    EXPECT_TRUE(fr.text.startsWith("Le mot de passe maître a été changé.\n\n4 backup(s) existant(s)"));
    EXPECT_EQ(reencrypt_offer(1, "en").title, "Re-encrypt backups?");
    EXPECT_TRUE(reencrypt_offer(1, "en").text.contains("\n\n1 existing backup(s) are still encrypted"));

    ReencryptReport all{3, 0, {}};
    EXPECT_EQ(reencrypt_outcome(all, "fr").kind, "toast");
    EXPECT_EQ(reencrypt_outcome(all, "fr").text, "OK 3 backup(s) rechiffré(s) avec succès !");
    EXPECT_EQ(reencrypt_outcome(all, "en").text, "OK 3 backup(s) re-encrypted successfully!");

    ReencryptReport some{2, 6, {"a: e1", "b: e2", "c: e3", "d: e4", "e: e5", "f: e6"}};
    const ReencryptOutcome partial = reencrypt_outcome(some, "en");
    EXPECT_EQ(partial.kind, "warning");
    EXPECT_EQ(partial.title, "Partial re-encryption");
    EXPECT_EQ(partial.text, "Warning: 2 backup(s) re-encrypted, 6 failed\n\nErrors:\na: e1\nb: e2\nc: e3\nd: e4\ne: e5");
    EXPECT_TRUE(reencrypt_outcome(some, "fr").text.startsWith("Warning: 2 backup(s) rechiffré(s), 6 échec(s)\n\nErreurs:\na: e1\n"));

    ReencryptReport none{0, 1, {"x.ksb: InvalidTag"}};
    EXPECT_EQ(reencrypt_outcome(none, "fr").title, "Erreur");
    EXPECT_EQ(reencrypt_outcome(none, "fr").text, "[X] Échec du rechiffrement des backups\n\nErreurs:\nx.ksb: InvalidTag");
    EXPECT_EQ(reencrypt_outcome(none, "en").title, "Error");
    EXPECT_EQ(reencrypt_outcome(none, "en").text, "[X] Failed to re-encrypt backups\n\nErrors:\nx.ksb: InvalidTag");
}

}  // namespace
