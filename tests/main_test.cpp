// The built program started as a user starts it, from a copy in a fresh
// folder (its data folder): an ordinary start takes the folder's lock and
// clears what interrupted saves left, a second copy on the same folder is
// turned away, a lock left by a killed run is taken over, lock files that
// show no running holder here do not keep the user out, a backup that a
// stop left without its record is recorded, and a start that fails ends with
// its error and status 1 instead of aborting.
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/instance_lock.h"
#include "core/paths.h"
#include "sealcask/sealcask.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;

class BuiltProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        folder_ = fs::path(tmp_.path().toStdString()) / "program";
        copy_program(folder_);
    }

    // A copy of the program in `folder` (its data folder).
    static void copy_program(const fs::path& folder)
    {
        fs::create_directories(folder);
        const fs::path bin = qf::core::get_app_dir();
        for (const char* name : {"quillforge", "libsealcask.so.1"}) {
            ASSERT_TRUE(fs::exists(bin / name)) << "build the program first: " << (bin / name);
            fs::copy_file(bin / name, folder / name);
        }
        fs::copy(bin / "locales", folder / "locales", fs::copy_options::recursive);
        // Not a first launch (no wizard); debug lines stay on standard error
        // once the window applies the settings.
        qf::core::write_file_atomic(folder / "wizard_complete.json", "{}");
        qf::core::write_file_atomic(folder / "settings.json", "{\"debug_mode_enabled\": true}");
    }

    // Starts the copy with its own home folder.
    void start(QProcess& p, const char* platform = "offscreen")
    {
        start_from(p, folder_, platform);
    }
    void start_from(QProcess& p, const fs::path& folder, const char* platform = "offscreen")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString((fs::path(tmp_.path().toStdString()) / "home").string()));
        env.insert("QT_QPA_PLATFORM", platform);
        env.insert("QF_DEBUG", "1");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QString::fromStdString((folder / "quillforge").string()), {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // Waits until the process's standard error holds `text` (or it ends).
    static bool wait_for_line(QProcess& p, std::string& seen, const std::string& text, int seconds = 60)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            p.waitForReadyRead(100);
            seen += p.readAllStandardError().toStdString();
            if (seen.find(text) != std::string::npos) return true;
            if (p.state() == QProcess::NotRunning) {
                seen += p.readAllStandardError().toStdString();
                return seen.find(text) != std::string::npos;
            }
        }
        return false;
    }

    static void stop(QProcess& p)
    {
        p.kill();
        p.waitForFinished(10000);
    }

    QTemporaryDir tmp_;
    fs::path folder_;
};

TEST_F(BuiltProgram, StartTakesTheLockClearsStaleWritesAndASecondCopyIsTurnedAway)
{
    const fs::path stale = folder_ / ".vault_pro.ksb.tmpK1ll3d";
    qf::core::write_file_atomic(stale, "interrupted save");
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(20));

    QProcess first;
    start(first);
    std::string err;
    ASSERT_TRUE(wait_for_line(first, err, "[PERF] Startup: main window shown")) << err;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(folder_ / qf::core::INSTANCE_LOCK_FILE));

    // A second copy on the same folder says so and does not reach its window.
    QProcess second;
    start(second);
    std::string second_err;
    EXPECT_TRUE(wait_for_line(second, second_err, "Another copy already runs from this data folder")) << second_err;
    EXPECT_EQ(second_err.find("[PERF] Startup"), std::string::npos);
    stop(second);

    // Killed without releasing its lock: the next start takes it over.
    stop(first);
    ASSERT_TRUE(fs::exists(folder_ / qf::core::INSTANCE_LOCK_FILE));
    QProcess third;
    start(third);
    std::string third_err;
    EXPECT_TRUE(wait_for_line(third, third_err, "[PERF] Startup: main window shown")) << third_err;
    stop(third);
}

TEST_F(BuiltProgram, StartRecordsACompleteBackupThatTheIndexDoesNotList)
{
    // A save stopped between the backup file and its record, and another
    // stopped while writing its file.
    const fs::path backups = folder_ / "backups" / "pro";
    fs::create_directories(backups);
    const std::string sealed = sealcask::encrypt_vault_dict(qf::Json{{"entries", qf::Json::array()}}, "pw", "PRO", false);
    const std::string orphan = "vault_pro_2026-03-10_08-00-00.ksb";
    const std::string torn = "vault_pro_2026-03-10_09-00-00.ksb.gz";
    qf::core::write_file_atomic(backups / orphan, sealed);
    qf::core::write_file_atomic(backups / torn, qf::core::gzip_compress(sealed).substr(0, 30));

    QProcess p;
    start(p);
    std::string err;
    ASSERT_TRUE(wait_for_line(p, err, "[PERF] Startup: main window shown")) << err;
    stop(p);

    qf::core::BackupManager store(backups);
    const auto listed = store.list_backups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, orphan);
    EXPECT_EQ(listed[0].second["timestamp"], "2026-03-10_08-00-00");
    EXPECT_EQ(listed[0].second["file_size"], static_cast<std::int64_t>(sealed.size()));
    EXPECT_TRUE(fs::exists(backups / torn)) << "an incomplete file is left alone";
}

TEST_F(BuiltProgram, LockFilesLeftBehindDoNotKeepTheUserOut)
{
    const fs::path lock = folder_ / qf::core::INSTANCE_LOCK_FILE;
    // Qt's lock text: process number, program, host, machine id, boot id.
    auto lock_text = [](qint64 pid, const QString& host, const QByteArray& machine, const QByteArray& boot) {
        return std::to_string(pid) + "\nquillforge\n" + host.toStdString() + "\n" + machine.toStdString() + "\n" +
               boot.toStdString() + "\n";
    };
    const QString host = QSysInfo::machineHostName();
    auto expect_start = [&](const char* what) {
        SCOPED_TRACE(what);
        QProcess p;
        start(p);
        std::string err;
        EXPECT_TRUE(wait_for_line(p, err, "[PERF] Startup: main window shown")) << err;
        stop(p);
    };

    // Empty: the crash came while the lock was written.
    qf::core::write_file_atomic(lock, "");
    expect_start("an empty lock file");

    // The process number of a copy of the program that runs from another
    // folder (and holds that folder).
    const fs::path other = fs::path(tmp_.path().toStdString()) / "other";
    copy_program(other);
    QProcess elsewhere;
    start_from(elsewhere, other);
    std::string elsewhere_err;
    ASSERT_TRUE(wait_for_line(elsewhere, elsewhere_err, "[PERF] Startup: main window shown")) << elsewhere_err;
    qf::core::write_file_atomic(
        lock, lock_text(elsewhere.processId(), host, QSysInfo::machineUniqueId(), QSysInfo::bootUniqueId()));
    expect_start("a copy of the program from another folder");
    stop(elsewhere);

    // Written on another machine two days ago (the folder on a USB stick):
    // the user is asked instead of being turned away.
    qf::core::write_file_atomic(lock, lock_text(4242, "laptop-at-home", "0f0e0d0c0b0a09080706050403020100",
                                                "11111111-2222-3333-4444-555555555555"));
    fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::hours(48));
    QProcess asked;
    start(asked);
    std::string asked_err;
    EXPECT_TRUE(wait_for_line(asked, asked_err, "The data folder's lock was left by another machine (laptop-at-home)"))
        << asked_err;
    EXPECT_EQ(asked_err.find("Another copy already runs"), std::string::npos);
    stop(asked);
}

TEST_F(BuiltProgram, FailedStartEndsWithItsErrorAndStatusOne)
{
    QProcess p;
    start(p, "no-such-platform");
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err;  // not killed by an abort
    EXPECT_EQ(p.exitCode(), 1) << err;
    EXPECT_NE(err.find("Quillforge could not start: "), std::string::npos) << err;
}

}  // namespace
