// The built program started as a user starts it, from a copy in a fresh
// folder (its data folder): an ordinary start takes the folder's lock and
// clears what interrupted saves left, a second copy on the same folder is
// turned away, a lock left by a killed run is taken over, a backup that a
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
        fs::create_directories(folder_);
        const fs::path bin = qf::core::get_app_dir();
        for (const char* name : {"quillforge", "libsealcask.so"}) {
            ASSERT_TRUE(fs::exists(bin / name)) << "build the program first: " << (bin / name);
            fs::copy_file(bin / name, folder_ / name);
        }
        fs::copy(bin / "locales", folder_ / "locales", fs::copy_options::recursive);
        // Not a first launch (no wizard); debug lines stay on standard error
        // once the window applies the settings.
        qf::core::write_file_atomic(folder_ / "wizard_complete.json", "{}");
        qf::core::write_file_atomic(folder_ / "settings.json", "{\"debug_mode_enabled\": true}");
    }

    // Starts the copy with its own home folder.
    void start(QProcess& p, const char* platform = "offscreen")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString((fs::path(tmp_.path().toStdString()) / "home").string()));
        env.insert("QT_QPA_PLATFORM", platform);
        env.insert("QF_DEBUG", "1");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QString::fromStdString((folder_ / "quillforge").string()), {});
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
