/*
 * Tests sealing, opening and backing up a vault on real files, then kills child processes in the
 * middle of saves and checks what is left on disk. A save seals the document, replaces the vault
 * file and then makes a backup: a hard link or copy when plain, or a compressed file written by a
 * background thread. The data folder, home, profile, settings, log outputs and clock are shared by
 * the whole process, so the fixture sets them before a test and puts them back after it. The crash
 * tests start this same executable again with a disabled test that saves in an endless loop, and
 * pass it the data folder through the environment.
 */
#include "common/errors.h"
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/backup_writer.h"
#include "core/clock.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "core/vault_io.h"
#include "sealcask/sealcask.h"
#include "sealcask/testing.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <map>
#include <cstdlib>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;
using qf::Json;

// Collects log messages in memory so that tests can compare them. It is installed as a root output
// and therefore also gets records of other loggers, which write_record() drops.
class CaptureCore : public LogOutput {
public:
    CaptureCore() : LogOutput(LogLevel::Debug) {}
    void write_record(const LogRecord& record) override
    {
        if (record.logger_name == "Quillforge.core") lines.push_back(record.message);
    }
    bool has_prefix(const std::string& prefix) const
    {
        // rfind() with position 0 can match only at the start of the line, which makes it a prefix
        // test that doesn't search the rest.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    std::vector<std::string> lines;
};

// Builds a small vault whose generation number tells one save from another after decryption. For
// example document(7, 3) has generation 7 and the sites site0 to site2.
Json document(int generation, int entries = 1)
{
    Json doc = Json::object();
    doc["version"] = 1;
    doc["entries"] = Json::array();
    for (int i = 0; i < entries; ++i) {
        doc["entries"].push_back(Json{{"site", "site" + std::to_string(i)}, {"password", "pw"}});
    }
    doc["metadata"] = Json{{"generation", generation}};
    return doc;
}

// Gives lower-case hex, the form in which content_hash is stored in a backup record.
std::string sha256_hex(const std::string& data)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

unsigned mode_of(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type bits, so the result compares directly with a mode such as 0600.
    return st.st_mode & 0777;
}

// Gives each test its own data folder and home, the PRO profile, plain backups, a captured log and
// a clock that moves only on request.
class VaultIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        data_ = fs::path(tmp_.path().toStdString()) / "data";
        fs::create_directories(data_);
        set_data_dir_for_tests(data_);
        set_user_home_for_tests(fs::path(tmp_.path().toStdString()) / "home");
        set_vault_profile("PRO");
        // Plain backups are the starting point; tests of compression switch it on, and TearDown()
        // switches it off again.
        core_settings()["backup_compression"] = false;
        log_ = std::make_shared<CaptureCore>();
        add_root_output(log_);
        set_now(QDateTime(QDate(2026, 3, 12), QTime(17, 7, 35)));
    }
    void TearDown() override
    {
        remove_root_output(log_);
        core_settings()["backup_compression"] = false;
        set_vault_profile("PRO");
        set_data_dir_for_tests({});
        set_user_home_for_tests({});
        // The clock source installed by set_now() holds a pointer to this fixture, so it must be
        // gone before the fixture is destroyed.
        Clock::reset();
    }
    void set_now(const QDateTime& when)
    {
        now_micros_ = when.toMSecsSinceEpoch() * 1000;
        // The lambda reads the member on each call, so advance() takes effect without installing a
        // new source.
        Clock::set_source([this] { return now_micros_; });
    }
    // Moves only the simulated clock, by 30,000,000 microseconds for advance(30). File times and
    // real waits are not affected.
    void advance(double seconds) { now_micros_ += static_cast<qint64>(seconds * 1e6); }
    // Builds a new manager for each call, so the answer comes from the folder and not from an
    // earlier listing. The newest backup comes first.
    std::vector<BackupListItem> backups() const { return BackupManager(data_ / "backups" / "pro").list_backups(); }

    QTemporaryDir tmp_;
    fs::path data_;
    qint64 now_micros_ = 0;
    std::shared_ptr<CaptureCore> log_;
};

TEST_F(VaultIo, EmptyPasswordDoesNothing)
{
    // An empty password makes the save return early: no vault, no backup index and no log line.
    save_vault_to_disk(document(1), "");
    EXPECT_FALSE(fs::exists(data_ / "vault_pro.ksb"));
    EXPECT_FALSE(fs::exists(data_ / "backups" / "pro" / BACKUP_METADATA_FILE));
    EXPECT_TRUE(log_->lines.empty());
}

TEST_F(VaultIo, SaveSealsRestrictsBacksUpAndOpensAgain)
{
    // A vault file that had wider rights before.
    write_file_atomic(data_ / "vault_pro.ksb", "old", {0644});
    save_vault_to_disk(document(7, 3), "correct horse");
    const fs::path vault = data_ / "vault_pro.ksb";
    // The mode of the file being replaced, 0644, is not carried over.
    EXPECT_EQ(mode_of(vault), 0600u);

    const Json opened = decrypt_vault_file(vault, "correct horse");
    EXPECT_EQ(opened["metadata"]["generation"], 7);
    EXPECT_EQ(opened["entries"].size(), 3u);
    EXPECT_THROW(decrypt_vault_file(vault, "wrong"), qf::InvalidTag);

    const auto listed = backups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, "vault_pro_2026-03-12_17-07-35.ksb");
    const Json& rec = listed[0].second;
    EXPECT_EQ(rec["reason"], "auto_save");
    EXPECT_EQ(rec["profile"], "PRO");
    EXPECT_EQ(rec["entry_count"], 3);
    // The hash covers the sealed bytes of the vault file, not the readable document.
    EXPECT_EQ(rec["content_hash"], sha256_hex(read_file_bytes(vault)));
    EXPECT_EQ(read_file_bytes(data_ / "backups" / "pro" / listed[0].first), read_file_bytes(vault));
    EXPECT_NE(std::find(log_->lines.begin(), log_->lines.end(),
                        "[Backup] Created: vault_pro_2026-03-12_17-07-35.ksb (reason: auto_save)"),
              log_->lines.end());

    // A manual backup records no content hash.
    advance(1);
    save_vault_to_disk(document(8), "correct horse", "manual");
    const auto after = backups();
    ASSERT_EQ(after.size(), 2u);
    // The list starts with the newest, so the manual backup has moved the earlier one to index 1.
    EXPECT_EQ(after[0].second["reason"], "manual");
    EXPECT_FALSE(after[0].second.contains("content_hash"));
}

TEST_F(VaultIo, AutomaticBackupsAreThrottled)
{
    save_vault_to_disk(document(1), "pw");
    // 30 seconds is inside the 120-second interval, so the second save writes the vault but makes
    // no backup.
    advance(30);
    save_vault_to_disk(document(2), "pw");
    EXPECT_EQ(backups().size(), 1u);
    EXPECT_NE(std::find(log_->lines.begin(), log_->lines.end(), "[Backup] Throttled auto_save (30s < 120s)"),
              log_->lines.end());
    // The vault file itself was still written.
    EXPECT_EQ(decrypt_vault_file(data_ / "vault_pro.ksb", "pw")["metadata"]["generation"], 2);

    // Not throttled right after a manual backup.
    save_vault_to_disk(document(3), "pw", "manual");
    // The clock hasn't moved since the manual save. The interval is measured against an automatic
    // backup made last, so this one goes through, and the count is one, plus the manual, plus
    // this.
    save_vault_to_disk(document(4), "pw");
    EXPECT_EQ(backups().size(), 3u);  // same second: both kept

    // Nor once the interval is over (fresh salt: bytes differ, no dedup).
    advance(121);
    // 121 seconds is just over the interval of 120.
    save_vault_to_disk(document(4), "pw");
    EXPECT_EQ(backups().size(), 4u);
}

TEST_F(VaultIo, IdenticalSealedBytesAreDeduplicated)
{
    // Sealed once and used twice: sealing the same document again would use a new salt and give
    // other bytes, which could never match.
    const std::string sealed = sealcask::encrypt_vault_dict(document(1), "pw", "PRO");
    _backup_sealed_vault(sealed, document(1), "auto_save", "PRO");
    // Goes well past the 120-second throttle, so that only the comparison of contents can stop the
    // second backup.
    advance(300);
    _backup_sealed_vault(sealed, document(1), "auto_save", "PRO");
    EXPECT_EQ(backups().size(), 1u);
    EXPECT_NE(std::find(log_->lines.begin(), log_->lines.end(), "[Backup] Dedup: contenu identique, backup ignoré"),
              log_->lines.end());
    // A non-automatic reason always backs up.
    _backup_sealed_vault(sealed, document(1), "manual", "PRO");
    EXPECT_EQ(backups().size(), 2u);
}

TEST_F(VaultIo, CompressedBackupFollowsTheSetting)
{
    core_settings()["backup_compression"] = true;
    save_vault_to_disk(document(1), "pw", "manual");
    const auto listed = backups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, "vault_pro_2026-03-12_17-07-35.ksb.gz");
    // The compressed backup holds the same sealed bytes as the vault file, so it needs only
    // decompressing before it can be opened.
    EXPECT_EQ(gzip_decompress(read_file_bytes(data_ / "backups" / "pro" / listed[0].first)),
              read_file_bytes(data_ / "vault_pro.ksb"));
}

TEST_F(VaultIo, CompressedBackupIsWrittenAfterTheSaveReturnsUnderTheSavesTime)
{
    core_settings()["backup_compression"] = true;
    // The backup thread is busy with an earlier job.
    std::promise<void> release;
    // A shared_future can be copied into the job's lambda, which a plain future cannot.
    std::shared_future<void> released = release.get_future().share();
    // Holds up the backup thread until release is set. The job queued by the save below has to
    // wait behind this one.
    post_backup_job([released] { released.wait(); });
    save_vault_to_disk(document(1), "pw", "manual");
    const fs::path expected = data_ / "backups" / "pro" / "vault_pro_2026-03-12_17-07-35.ksb.gz";
    // The save has returned and the vault is written, yet the backup file is not there.
    EXPECT_FALSE(fs::exists(expected));
    const std::string vault_bytes = read_file_bytes(data_ / "vault_pro.ksb");
    // Written later, named after the save.
    advance(30);
    release.set_value();
    // There is no explicit wait here: the listing itself has to take in the backup that was still
    // queued.
    const auto listed = backups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, expected.filename().string());
    EXPECT_EQ(gzip_decompress(read_file_bytes(expected)), vault_bytes);
    // The recorded size is that of the compressed file on disk, not of the vault.
    EXPECT_EQ(listed[0].second["file_size"], static_cast<std::int64_t>(fs::file_size(expected)));
    EXPECT_TRUE(log_->has_prefix("[Backup] Created: vault_pro_2026-03-12_17-07-35.ksb.gz"));

    // An automatic save within the throttle of an automatic backup that is
    // still being written is throttled, as if that backup were done.
    advance(1);
    // The backup before this was manual, so this one is not throttled. The next save comes 60
    // seconds later, inside the 120, and is throttled even if this backup is still being written;
    // the total stays at two.
    save_vault_to_disk(document(2), "pw", "auto_save");
    advance(60);
    save_vault_to_disk(document(3), "pw", "auto_save");
    wait_for_pending_backups();
    EXPECT_EQ(backups().size(), 2u);
    EXPECT_TRUE(log_->has_prefix("[Backup] Throttled auto_save"));
}

// Identifies a file on disk whatever name it was reached by.
struct Inode {
    dev_t device = 0;
    ino_t number = 0;
    nlink_t links = 0;
    // Leaves the link count out, because it changes when another name is added or removed while
    // the file stays the same.
    bool operator==(const Inode& o) const { return device == o.device && number == o.number; }
};

Inode inode_of(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return {st.st_dev, st.st_ino, st.st_nlink};
}

TEST_F(VaultIo, PlainBackupIsALinkThatKeepsItsBytesAfterLaterSaves)
{
    const fs::path vault = data_ / "vault_pro.ksb";
    const fs::path dir = data_ / "backups" / "pro";
    // The reason "manual" avoids the throttle, so each of the three saves, one second apart, makes
    // a backup.
    save_vault_to_disk(document(1, 3), "pw", "manual");
    const auto first = backups();
    ASSERT_EQ(first.size(), 1u);
    const fs::path backup = dir / first[0].first;
    const std::string bytes = read_file_bytes(vault);
    // The backup is the vault file itself under a second name.
    EXPECT_EQ(inode_of(backup), inode_of(vault));
    // Two names lead to the file: the vault and its backup.
    EXPECT_EQ(inode_of(backup).links, 2u);
    EXPECT_EQ(mode_of(backup), 0600u);
    EXPECT_EQ(first[0].second["file_size"], static_cast<std::int64_t>(bytes.size()));

    // Two more saves replace the vault file; the first backup keeps its bytes.
    advance(1);
    // A save must put a new file in place of the vault name. Writing into the existing file would
    // also change the backup, since both names share the same bytes.
    save_vault_to_disk(document(2, 3), "pw", "manual");
    advance(1);
    save_vault_to_disk(document(3, 3), "pw", "manual");
    EXPECT_EQ(read_file_bytes(backup), bytes);
    // The vault name now leads to another file, so the first backup is the last name left for its
    // bytes.
    EXPECT_EQ(inode_of(backup).links, 1u);
    EXPECT_EQ(decrypt_vault_file(backup, "pw")["metadata"]["generation"], 1);
    EXPECT_EQ(decrypt_vault_file(vault, "pw")["metadata"]["generation"], 3);
    const auto listed = backups();
    ASSERT_EQ(listed.size(), 3u);
    for (const auto& [name, record] : listed) {
        const Json opened = decrypt_vault_file(dir / name, "pw");
        EXPECT_EQ(record["file_size"], static_cast<std::int64_t>(fs::file_size(dir / name))) << name;
        EXPECT_EQ(opened["entries"].size(), 3u) << name;
    }
    EXPECT_EQ(read_file_bytes(dir / listed[0].first), read_file_bytes(vault));
}

TEST_F(VaultIo, BackupIsACopyWhereNoLinkCanBeMade)
{
    // A backup folder on another file system (a memory-backed one).
    const fs::path shm = "/dev/shm";
    std::error_code ec;
    // A hard link cannot cross file systems, so the test needs a folder on another device. The
    // check for the folder comes first, because inode_of() would record a failure if the path
    // didn't exist.
    if (!fs::is_directory(shm, ec) || inode_of(shm).device == inode_of(data_).device) {
        GTEST_SKIP() << "no second file system at hand";
    }
    QTemporaryDir other(QString::fromStdString((shm / "qf-backups-XXXXXX").string()));
    ASSERT_TRUE(other.isValid());
    const fs::path dir = fs::path(other.path().toStdString()) / "pro";
    const fs::path vault = data_ / "vault_pro.ksb";
    // The backup folder is given explicitly, so only the backups land on the other device while
    // the vault stays in the data folder.
    save_vault_to_path(document(1), "pw", vault, "PRO", dir, "manual");
    const auto listed = BackupManager(dir).list_backups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(read_file_bytes(dir / listed[0].first), read_file_bytes(vault));
    EXPECT_EQ(mode_of(dir / listed[0].first), 0600u);
    // A count of one shows that the backup is a separate copy and not a link.
    EXPECT_EQ(inode_of(vault).links, 1u);
}

TEST_F(VaultIo, OlderVaultNameKeepsBeingUsedForPro)
{
    save_vault_to_disk(document(1), "pw");
    fs::rename(data_ / "vault_pro.ksb", data_ / "vault.ksb");
    advance(200);
    save_vault_to_disk(document(2), "pw");
    // For PRO an existing vault.ksb goes on being used. Creating vault_pro.ksb beside it would
    // leave two vaults with different contents.
    EXPECT_FALSE(fs::exists(data_ / "vault_pro.ksb"));
    EXPECT_EQ(decrypt_vault_file(data_ / "vault.ksb", "pw")["metadata"]["generation"], 2);

    set_vault_profile("LAB");
    save_vault_to_disk(document(3), "pw");
    EXPECT_TRUE(fs::exists(data_ / "vault_lab.ksb"));
    // The LAB save happens at the same clock time as the last PRO save and still gets its backup:
    // each profile has its own folder and its own throttle.
    EXPECT_EQ(BackupManager(data_ / "backups" / "lab").list_backups().size(), 1u);
}

TEST_F(VaultIo, FailuresOfSealingReachTheCallerAndBackupFailuresDoNot)
{
    save_vault_to_disk(document(1), "pw");
    const std::string before = read_file_bytes(data_ / "vault_pro.ksb");
    // A document that is not an object is refused before the vault on disk is touched.
    EXPECT_THROW(save_vault_to_disk(Json::array(), "pw"), qf::TypeError);
    EXPECT_EQ(read_file_bytes(data_ / "vault_pro.ksb"), before);
    // A document the seal refuses: no folder made, no temporary file left.
    Json bad = document(3);
    // A lone 0xFF byte is not valid UTF-8, so this text cannot be encoded when the document is
    // sealed.
    bad["entries"][0]["note"] = std::string("\xff");
    EXPECT_THROW(save_vault_to_path(bad, "pw", data_ / "other" / "vault.ksb", "PRO", {}, "manual"),
                 qf::UnicodeEncodeError);
    // Sealing comes before any work on disk, so a refused document doesn't even leave the target
    // folder behind.
    EXPECT_FALSE(fs::exists(data_ / "other"));
    EXPECT_THROW(save_vault_to_disk(bad, "pw"), qf::UnicodeEncodeError);
    for (const auto& e : fs::directory_iterator(data_)) {
        EXPECT_FALSE(is_atomic_temporary_name(e.path().filename().string()));
    }
    EXPECT_EQ(read_file_bytes(data_ / "vault_pro.ksb"), before);

    // The backup folder cannot be created: the save still counts.
    fs::remove_all(data_ / "backups");
    // A plain file under the folder's name makes creating the folder fail. The save still
    // succeeds, and the failure shows only in the log.
    write_file_atomic(data_ / "backups", "a file in the way");
    advance(200);
    EXPECT_NO_THROW(save_vault_to_disk(document(2), "pw"));
    EXPECT_EQ(decrypt_vault_file(data_ / "vault_pro.ksb", "pw")["metadata"]["generation"], 2);
    EXPECT_TRUE(log_->has_prefix("[Backup] Error: "));
}

TEST_F(VaultIo, OpeningFillsVersionAndEntries)
{
    try {
        // Uses try and catch because the text of the message is checked as well as its type.
        decrypt_vault_file(data_ / "missing.ksb", "pw");
        FAIL() << "no error";
    } catch (const qf::FileNotFoundError& e) {
        EXPECT_EQ(e.message(), "Coffre introuvable : " + (data_ / "missing.ksb").string());
    }
    Json doc = Json::object();
    // The document has no version and an entries field of the wrong type. Opening fills in version
    // 14 and puts an empty list in place of the text.
    doc["entries"] = "not a list";
    write_file_atomic(data_ / "odd.ksb", sealcask::encrypt_vault_dict(doc, "pw", "PRO"));
    const Json opened = decrypt_vault_file(data_ / "odd.ksb", "pw");
    EXPECT_EQ(opened["version"], 14);
    EXPECT_EQ(opened["entries"], Json::array());
    write_file_atomic(data_ / "legacy.ksb", "KSB1 old binary format");
    // An older format gets an error type of its own, so a caller can tell it from a wrong
    // password, which gives InvalidTag.
    EXPECT_THROW(decrypt_vault_file(data_ / "legacy.ksb", "pw"), qf::LegacyVaultFormat);

    EXPECT_EQ(load_vault(), Json::array());
    EXPECT_EQ(_derive_key("pw", "0123456789abcdef").size(), 32u);
    // Changing the master password counts as an automatic reason, unlike "manual".
    EXPECT_TRUE(is_auto_save_reason("change_master"));
    EXPECT_FALSE(is_auto_save_reason("manual"));
}

// Child side of the crash test: saves generation after generation until it
// is killed. Runs only when the parent starts it.
TEST(VaultCrashChild, DISABLED_SavesInALoop)
{
    // The parent passes the folder through the environment. If this test is started without it,
    // the assertion ends it before the endless loop.
    const char* dir = std::getenv("QF_CRASH_DATA_DIR");
    ASSERT_NE(dir, nullptr);
    set_data_dir_for_tests(dir);
    set_user_home_for_tests(fs::path(dir) / "home");
    set_vault_profile("PRO");
    // The quicker derivation and a large document make the write a large
    // part of every save, so the kills often land inside it.
    sealcask::testing::simulate_argon2_absent(true);
    // Built once outside the loop; each round copies it and changes only the generation.
    const Json base = document(0, 20000);
    // Each new child starts again from 1, which is why the parent checks only that the generation
    // is at least 1.
    for (int generation = 1;; ++generation) {
        Json doc = base;
        doc["metadata"]["generation"] = generation;
        // Uses the default automatic reason, so most of these quick saves are throttled and write
        // the vault without making a backup.
        save_vault_to_disk(doc, "crash-test-pw");
    }
}

// Whether the child is in the middle of writing the vault file (its
// temporary file sits beside the vault).
bool vault_write_in_progress(const fs::path& data)
{
    // With an error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data, ec)) {
        if (e.path().filename().string().rfind(".vault_pro.ksb.tmp", 0) == 0) return true;
    }
    return false;
}

TEST(VaultCrash, KilledSaveLeavesOldOrNewVault)
{
    QTemporaryDir tmp;
    const fs::path data = fs::path(tmp.path().toStdString()) / "data";
    fs::create_directories(data);
    const fs::path vault = data / "vault_pro.ksb";
    // Seeded afresh for each run, so the kills land at other moments each time.
    std::mt19937 rng(std::random_device{}());
    int interrupted_writes = 0;
    int leftovers = 0;
    for (int round = 0; round < 8; ++round) {
        std::error_code ec;
        // Fails in the first round, when there is no vault yet; had_vault keeps that apart from a
        // real time.
        const auto before = fs::last_write_time(vault, ec);
        const bool had_vault = !ec;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QF_CRASH_DATA_DIR", QString::fromStdString(data.string()));
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        child.setProcessEnvironment(env);
        // The child's errors stay visible, while its normal test output is dropped so that it
        // doesn't mix with the parent's.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        // /proc/self/exe leads to the running program, so parent and child are the same build.
        // This ties the test to Linux.
        child.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=VaultCrashChild.DISABLED_SavesInALoop"});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Limits the waiting loops to 60 seconds. When the time is up the child is killed anyway
        // and the checks below decide.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Odd rounds aim at a write and even ones at any moment after a save. Round 0 is even, so
        // a complete vault exists before the first kill that aims at a write.
        if (round % 2 == 1) {
            // Kill it while it writes the vault file.
            while (!vault_write_in_progress(data) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            // Waits 0 to 3 ms so that the kills are spread over the write instead of all hitting
            // its start.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 3)(rng)));
        } else {
            // Let it finish a save, then kill it at a random moment.
            auto saved = [&] {
                std::error_code e;
                const auto now = fs::last_write_time(vault, e);
                // In the first round it is enough that the file exists. Later the old vault is
                // there from the start, so its time must have changed.
                return !e && (!had_vault || now != before);
            };
            while (!saved() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1500)(rng)));
        }
        // Looked up just before the kill, so the write may still finish in between. The total is
        // therefore tested with a lower bound and not an exact number.
        if (vault_write_in_progress(data)) ++interrupted_writes;
        // On Unix this sends SIGKILL, so the child gets no chance to clean up. Waiting for its end
        // means that nothing is still writing during the checks.
        child.kill();
        child.waitForFinished(10000);

        ASSERT_TRUE(fs::exists(vault)) << "round " << round;
        // Decryption throws if the file is cut short or mixed from two saves, so getting a
        // document back shows that it is whole.
        const Json opened = decrypt_vault_file(vault, "crash-test-pw");
        EXPECT_GE(opened["metadata"]["generation"].get<int>(), 1);
        EXPECT_EQ(opened["entries"].size(), 20000u);
        EXPECT_EQ(opened["entries"][19999]["site"], "site19999");
        // The killed write's temporary file is all that is left of it, and
        // the start-up clean-up recognises and removes it.
        for (const auto& e : fs::directory_iterator(data)) {
            // Subfolders such as the backups are skipped; any other regular file beside the vault
            // must be a temporary one.
            if (e.is_regular_file() && e.path() != vault) {
                EXPECT_TRUE(is_atomic_temporary_name(e.path().filename().string())) << e.path();
                ++leftovers;
            }
        }
        // An age of zero also removes files left a moment ago. It has to happen before the next
        // round, or vault_write_in_progress() would take the old file for a new write.
        remove_stale_temporary_files(data, std::chrono::seconds(0));
        for (const auto& e : fs::directory_iterator(data)) {
            EXPECT_TRUE(!e.is_regular_file() || e.path() == vault) << e.path();
        }
    }
    // Without this the test could pass although no kill had ever hit a write.
    EXPECT_GE(interrupted_writes, 1);
    EXPECT_GE(leftovers, 1);
    RecordProperty("interrupted_writes", interrupted_writes);
}

// Child side of the crash test with backups: every save makes a backup (a
// hard link to the vault file), until it is killed.
TEST(VaultCrashChild, DISABLED_SavesWithBackupsInALoop)
{
    const char* dir = std::getenv("QF_CRASH_DATA_DIR");
    ASSERT_NE(dir, nullptr);
    set_data_dir_for_tests(dir);
    set_user_home_for_tests(fs::path(dir) / "home");
    set_vault_profile("PRO");
    sealcask::testing::simulate_argon2_absent(true);
    // Compressed backups are compressed and written on the backup thread.
    core_settings()["backup_compression"] = std::getenv("QF_CRASH_COMPRESS") != nullptr;
    const Json base = document(0, 1000);
    // Generations go on from the vault left by the previous child.
    int generation = 0;
    if (fs::exists(get_vault_path())) {
        // Continuing the count lets the parent demand that the generation grows from round to
        // round.
        generation = decrypt_vault_file(get_vault_path(), "crash-test-pw")["metadata"]["generation"].get<int>();
    }
    for (;;) {
        Json doc = base;
        // Raised before use: with generation 5 on disk, the first save here carries 6.
        doc["metadata"]["generation"] = ++generation;
        // A manual save is neither throttled nor compared with the last backup, so each pass
        // through the loop asks for one.
        save_vault_to_disk(doc, "crash-test-pw", "manual");
    }
}

// Whether a file whose name starts with `prefix` is in `dir`.
bool file_starting_with(const fs::path& dir, const std::string& prefix)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// Kills children saving with backups (compressed ones when `compressed`)
// at chosen moments and checks the vault and every listed backup.
void check_killed_saves_with_backups(bool compressed)
{
    QTemporaryDir tmp;
    const fs::path data = fs::path(tmp.path().toStdString()) / "data";
    const fs::path backup_dir = data / "backups" / "pro";
    fs::create_directories(data);
    const fs::path vault = data / "vault_pro.ksb";
    std::mt19937 rng(std::random_device{}());
    int last_generation = 0;
    // Kept across the rounds, so a backup checked once needs only its digest compared later and is
    // not decrypted again. The digest is taken after decompression.
    std::map<std::string, std::pair<std::string, int>> verified;  // name -> digest of its bytes, generation
    // Each kind of moment below comes up twice: four kinds in 8 rounds when compressed, three in 6
    // when plain.
    for (int round = 0; round < (compressed ? 8 : 6); ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QF_CRASH_DATA_DIR", QString::fromStdString(data.string()));
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        if (compressed) env.insert("QF_CRASH_COMPRESS", "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=VaultCrashChild.DISABLED_SavesWithBackupsInALoop"});
        ASSERT_TRUE(child.waitForStarted(10000));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Let it make at least one new backup, then kill it: while the vault
        // file, a backup or the index is being written, or at any moment.
        const std::size_t listed_before = BackupManager(backup_dir).list_backups().size();
        while (BackupManager(backup_dir).list_backups().size() <= listed_before &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A compressed backup is also killed while its file is written.
        const char* moments[] = {".vault_pro.ksb.tmp", "..backup_metadata.json.tmp", nullptr, ".vault_pro_"};
        // Plain round 5 gives 5 % 3 = 2, the random moment. Compressed round 7 gives 7 % 4 = 3,
        // the temporary file of the backup itself, which is not reached in plain rounds.
        const char* moment = moments[round % (compressed ? 4 : 3)];
        if (moment != nullptr) {
            // Comparing pointers is enough, since moment was taken from this very array. Only the
            // vault's temporary file lies in the data folder; the others are in the backup folder.
            const fs::path where = moment == moments[0] ? data : backup_dir;
            while (!file_starting_with(where, moment) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            // Up to 2 ms after the file appears, so the kill can land early in the write, late in
            // it or just after it.
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(rng)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 800)(rng)));
        }
        child.kill();
        child.waitForFinished(10000);

        const Json opened = decrypt_vault_file(vault, "crash-test-pw");
        const int generation = opened["metadata"]["generation"].get<int>();
        // The child had to make a new backup before the kill, and the vault is written before its
        // backup, so the generation must have grown.
        EXPECT_GT(generation, last_generation) << "round " << round;
        last_generation = generation;
        EXPECT_EQ(opened["entries"].size(), 1000u);
        // The start step records a backup that the kill left without its
        // record: every backup file of the folder is then listed.
        record_unlisted_backups_of_profiles(data);
        const auto listed = BackupManager(backup_dir).list_backups();
        ASSERT_FALSE(listed.empty());
        std::set<std::string> listed_names;
        for (const auto& item : listed) listed_names.insert(item.first);
        for (const auto& e : fs::directory_iterator(backup_dir)) {
            const std::string name = e.path().filename().string();
            // Gives a value only for names of PRO backups, so the index and temporary files are
            // passed over.
            if (backup_name_time(name, "PRO")) {
                EXPECT_TRUE(listed_names.count(name)) << "round " << round << ": " << name;
            }
        }
        for (const auto& [name, record] : listed) {
            std::string bytes = read_file_bytes(backup_dir / name);
            // Compared before decompression, because the record holds the size of the file as
            // stored.
            EXPECT_EQ(record["file_size"], static_cast<std::int64_t>(bytes.size())) << name;
            EXPECT_EQ(name.ends_with(".gz"), compressed) << name;
            if (compressed) bytes = gzip_decompress(bytes);
            const auto known = verified.find(name);
            if (known != verified.end()) {
                // Later saves never changed a backup's bytes.
                EXPECT_EQ(sha256_hex(bytes), known->second.first) << name;
                continue;
            }
            const Json backup = sealcask::decrypt_vault_bytes(bytes, "crash-test-pw");
            EXPECT_EQ(backup["entries"].size(), 1000u) << name;
            const int backup_generation = backup["metadata"]["generation"].get<int>();
            // A backup is made from a vault already saved, so it can never be ahead of the vault
            // file.
            EXPECT_LE(backup_generation, generation) << name;
            verified[name] = {sha256_hex(bytes), backup_generation};
        }
        // The newest listed backup is the vault as saved last, or the one
        // before; a compressed one may lag behind by the backups being
        // written and waiting (two at most) when the kill came.
        EXPECT_GE(verified[listed.front().first].second, generation - (compressed ? 3 : 1));
        // Both folders are cleared before the next round, so that file_starting_with() reacts to
        // the new child's writes and not to files left by this one.
        remove_stale_temporary_files(data, std::chrono::seconds(0));
        remove_stale_temporary_files(backup_dir, std::chrono::seconds(0));
    }
}

TEST(VaultCrash, KilledSavesLeaveTheVaultAndEveryListedBackupWhole)
{
    // Plain backups are made within the save itself, so a kill can cost at most the newest one.
    check_killed_saves_with_backups(false);
}

TEST(VaultCrash, KilledSavesWithCompressedBackupsLeaveEveryListedBackupWhole)
{
    // Here the backups are written on their own thread, so the check allows the newest one to be
    // up to three generations behind the vault.
    check_killed_saves_with_backups(true);
}

}  // namespace
