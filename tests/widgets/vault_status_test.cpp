// Vault status card: backups from the store (none, a deleted file, the
// compression line read from each record, the size line), relative times,
// the fallback listing, the document size and health lines, and the backup
// button with its rebuild (also when the card is gone first).
#include "core/backup_manager.h"
#include "core/backup_writer.h"
#include "core/pytext.h"
#include "support/scripted_prompts.h"
#include "widgets/vault_status_widget.h"
#include "widgets_test_support.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <future>

using namespace widgets_test;
using namespace qf::widgets;
namespace fs = std::filesystem;

namespace {

class VaultStatus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.isValid());
        dir_ = fs::path(scratch_.path().toStdString()) / "backups" / "pro";
        fs::create_directories(dir_);
    }
    void TearDown() override { qf::core::Clock::reset(); }

    void at(double seconds_from_base)
    {
        qf::core::Clock::set_fixed(noon_ish().addMSecs(static_cast<qint64>(seconds_from_base * 1000)));
    }

    // Moves the clock to the backup's time and leaves it there, so callers go back with at(0)
    // before they measure ages. EXPECT is used because ASSERT cannot return from a function with a
    // result; a failed backup yields an empty name.
    std::string backup(double at_seconds, const std::string& bytes, bool compress)
    {
        at(at_seconds);
        qf::core::BackupManager store(dir_);
        const auto path = store.create_backup(bytes, "manual", "PRO", 1, compress);
        EXPECT_TRUE(path.has_value());
        return path ? path->filename().string() : std::string();
    }

    // The folder is looked up through the fixture on each call, and create_backup stays unset; the
    // button test relies on that for its "Vault page not available" case.
    VaultStatusSources sources(const Json* doc)
    {
        VaultStatusSources s;
        s.document = [doc] { return doc; };
        s.backup_dir = [this] { return dir_; };
        return s;
    }

    QTemporaryDir scratch_;
    fs::path dir_;
};

// Serialised with a space after each colon and comma, this is 29 bytes, the figure the storage
// line is checked against.
const Json EMPTY_DOCUMENT = Json{{"version", 1}, {"entries", Json::array()}};

}  // namespace

TEST_F(VaultStatus, ProfileWithoutBackups)
{
    at(0);
    VaultStatusWidget card(nullptr, sources(&EMPTY_DOCUMENT));
    const auto last = card.findChild<QLabel*>("backup_last");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(), "OK Last: Never");
    EXPECT_EQ(colour_of(last), "#f59e0b");
    EXPECT_EQ(label_texts(&card, "backup_count"), QStringList{QString::fromUtf8("📦 Total: 0 backups")});
    // Lines with nothing to say are left out instead of showing a zero: no compression or size
    // without backups, and no average without entries.
    EXPECT_TRUE(label_texts(&card, "backup_compression").isEmpty());
    EXPECT_TRUE(label_texts(&card, "backup_size").isEmpty());

    // The locked vault's document: 29 bytes, no entries, healthy.
    EXPECT_EQ(label_texts(&card, "storage_size"), QStringList{"Vault size: 29.0 B"});
    EXPECT_EQ(label_texts(&card, "storage_entries"), QStringList{"Entries: 0"});
    EXPECT_TRUE(label_texts(&card, "storage_avg").isEmpty());
    EXPECT_EQ(label_texts(&card, "health_row"),
              (QStringList{"OK Structure: Valid", "OK Encryption: Strong", "OK No weak passwords"}));
}

TEST_F(VaultStatus, SummaryDoesNotWaitForABackupBeingWritten)
{
    backup(-90, std::string(4000, 'a'), false);
    at(0);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // This job blocks the backup queue until the promise is set. It holds its own copy of the
    // shared future, so it does not depend on this function's locals.
    qf::core::post_backup_job([released] { released.wait(); });
    auto summary = std::async(std::launch::async, [this] { return backup_summary(dir_, qf::core::now_local()); });
    const bool answered = summary.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The release must come before the assertion. A future from std::async waits for its task when
    // destroyed, so leaving early with the queue still blocked could hang the test instead of
    // failing it.
    release.set_value();
    ASSERT_TRUE(answered);
    EXPECT_EQ(summary.get().count, 1);
    // Lets the posted job finish here, so that it does not run on into the next test.
    qf::core::wait_for_pending_backups();
}

TEST_F(VaultStatus, DeletedFilesAreLeftOutAndCompressionIsReadFromTheRecords)
{
    const std::string sealed(4000, 'a');
    const std::string first = backup(-3 * 3600, sealed, true);
    const std::string gone = backup(-2 * 3600, sealed, false);
    backup(-90, sealed, false);
    // Only the file goes; its record stays in the store's metadata. The summary therefore has to
    // check each record against the folder, or it would count 3.
    fs::remove(dir_ / gone);
    at(0);

    const BackupSummary summary = backup_summary(dir_, qf::core::now_local());
    EXPECT_TRUE(summary.has_backup);
    EXPECT_EQ(summary.last_backup, "1min ago");
    EXPECT_EQ(summary.count, 2);
    // The saving over the two listed backups, the deleted one left out.
    const qf::core::BackupManager store(dir_);
    // The two remaining backups held 2 x 4000 = 8000 bytes before compression. If the compressed
    // file took 40 bytes, the files would total 4040 and the saving would be 100 x (1 - 4040/8000)
    // = 49.5%. It cannot reach 50, as one of the two is not compressed; more than 40 means the
    // first file is under 800 bytes.
    const double files = store.get_backup_info(first)->at("file_size").get<double>() + 4000;
    const double ratio = 100.0 * (1.0 - files / 8000.0);
    EXPECT_EQ(summary.compression, qf::core::py_format_value(Json(qf::core::py_round(ratio, 1)), ".1f") + "%");
    EXPECT_GT(ratio, 40.0);
    // A megabyte is 1048576 bytes here, so these few thousand bytes round to 0.0, the value for
    // which the card drops its size line.
    EXPECT_EQ(summary.total_size_mb, qf::core::py_round(files / 1048576.0, 2));

    // Only uncompressed backups listed: the line reads "Disabled".
    fs::remove(dir_ / first);
    EXPECT_EQ(backup_summary(dir_, qf::core::now_local()).compression, "Disabled");

    VaultStatusWidget card(nullptr, sources(&EMPTY_DOCUMENT));
    EXPECT_EQ(label_texts(&card, "backup_last"), QStringList{"OK Last: 1min ago"});
    EXPECT_EQ(colour_of(card.findChild<QLabel*>("backup_last")), "#10b981");
    EXPECT_EQ(label_texts(&card, "backup_count"), QStringList{QString::fromUtf8("📦 Total: 1 backups")});
    EXPECT_EQ(label_texts(&card, "backup_compression"), QStringList{QString::fromUtf8("📦 Compression: Disabled")});
    EXPECT_TRUE(label_texts(&card, "backup_size").isEmpty()) << "4000 bytes round to 0.0 MB";
}

TEST_F(VaultStatus, SizeLine)
{
    // 1572864 is 1.5 x 1048576, and without compression the file keeps that size, so the line
    // reads exactly 1.5 MB.
    backup(-60, std::string(1572864, 'x'), false);
    at(0);
    VaultStatusWidget card(nullptr, sources(&EMPTY_DOCUMENT));
    EXPECT_EQ(label_texts(&card, "backup_size"), QStringList{QString::fromUtf8("💾 Size: 1.5 MB")});
    EXPECT_EQ(format_size_mb(0.29), "0.29");
    EXPECT_EQ(format_size_mb(2.0), "2.0");
}

TEST_F(VaultStatus, RelativeTimesAndByteTexts)
{
    at(0);
    const auto now = qf::core::now_local();
    const struct {
        double seconds;
        const char* text;
    } times[] = {{90, "1min ago"}, {2 * 3600 + 59 * 60, "2h ago"}, {86400, "1d ago"}, {8 * 86400, "Mar 04"}};
    for (const auto& t : times) EXPECT_EQ(backup_relative_time(now.add_seconds(-t.seconds), now), t.text);

    const struct {
        double bytes;
        const char* text;
    } sizes[] = {{29, "29.0 B"},       {523, "523.0 B"},     {1023, "1023.0 B"},
                 {2048, "2.0 KB"},     {1536, "1.5 KB"},     {1536.0 * 1024 * 1024, "1.5 GB"},
                 {2.0 * (1ull << 40), "2.0 TB"}};
    for (const auto& s : sizes) EXPECT_EQ(format_bytes(s.bytes), s.text) << s.bytes;

    Json doc = EMPTY_DOCUMENT;
    doc["entries"].push_back(Json{{"service", "Mél"}, {"password", "Abcdefg1"}});
    const StorageSummary storage = storage_summary(&doc);
    // The expected size is the byte length of the serialised text, not its number of characters,
    // which matters for the accented service name. With one entry the average is the whole size
    // divided by 1, so both texts agree.
    const std::string text = qf::json_dumps(doc);
    EXPECT_EQ(storage.vault_size, format_bytes(static_cast<double>(text.size())));
    EXPECT_EQ(storage.entries, 1);
    EXPECT_EQ(storage.average, storage.vault_size);
    EXPECT_EQ(storage_summary(nullptr), (StorageSummary{"Unknown", 0, "0 B"}));
}

TEST_F(VaultStatus, HealthRule)
{
    const struct {
        const char* password;
        bool weak;
    } cases[] = {{"abc", true},        {"abcdefgh1", true}, {"", true},         {"Abcdefg1", false},
                 {"ABCDEFG1", true},   {"Ébcdéfg٣", false}, {"Abcdefgh", true}};
    for (const auto& c : cases) EXPECT_EQ(is_weak_for_health(c.password), c.weak) << c.password;

    Json doc = EMPTY_DOCUMENT;
    // The entry with no password at all counts as weak along with "abc", which makes 2.
    doc["entries"] = Json::array({Json{{"password", "abc"}}, Json{{"password", "Abcdefg1"}}, Json::object()});
    EXPECT_EQ(health_rows(&doc).back(), (HealthRow{false, "2 weak passwords"}));
    // A password that is a number and not a string ends the whole check: a single failure row
    // replaces the others instead of a partial result.
    doc["entries"].push_back(Json{{"password", 12345678}});
    EXPECT_EQ(health_rows(&doc), (std::vector<HealthRow>{{false, "Health check failed"}}));
    EXPECT_EQ(health_rows(nullptr), (std::vector<HealthRow>{{false, "Vault not loaded"}}));
    const Json no_list = Json{{"version", 1}};
    EXPECT_EQ(health_rows(&no_list).front(), (HealthRow{false, "Structure: Invalid"}));
}

TEST_F(VaultStatus, FallsBackToTheFolderListing)
{
    backup(-7200, "sealed", false);
    backup(-60, "sealed", true);
    // Opening the stream truncates the store's own metadata, so both records are lost while the
    // backup files stay. The folder listing still gives the count and the latest time, but
    // compression and total size are unknown.
    std::ofstream(dir_ / ".backup_metadata.json") << "[1, 2]";  // parses, but holds no records map
    at(0);
    const BackupSummary summary = backup_summary(dir_, qf::core::now_local());
    EXPECT_TRUE(summary.has_backup);
    EXPECT_EQ(summary.count, 2);
    EXPECT_EQ(summary.compression, "Unknown");
    EXPECT_FALSE(summary.total_size_mb.has_value());

    const BackupSummary missing = backup_summary(dir_ / "nowhere", qf::core::now_local());
    EXPECT_EQ(missing.has_backup, false);
    EXPECT_EQ(missing.last_backup, "Never") << "a missing folder is an empty store";
}

TEST_F(VaultStatus, BackupButtonRebuildsTheCardHalfASecondLater)
{
    at(0);
    // Takes the place of the real message boxes, which would otherwise block the test, and records
    // what was shown.
    qf::testing::ScriptedPrompts prompts;
    VaultStatusWidget without_vault(nullptr, sources(nullptr));
    EXPECT_EQ(label_texts(&without_vault, "health_row"), QStringList{"Warning: Vault not loaded"});
    without_vault.backup_button()->click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "Error");
    EXPECT_EQ(prompts.shown[0].text, "Vault page not available");

    int calls = 0;
    VaultStatusSources s = sources(&EMPTY_DOCUMENT);
    s.create_backup = [this, &calls] {
        // The backup is stamped one second before the base time and the clock is then put back, so
        // the later rebuild sees it as a past backup.
        ++calls;
        backup(-1, "sealed", false);
        at(0);
    };
    VaultStatusWidget card(nullptr, s);
    EXPECT_EQ(card.backup().count, 0);
    card.backup_button()->click();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(card.backup().count, 0) << "not rebuilt at once";
    // Runs the event loop until the card's timer has rebuilt it, with 2 seconds allowed for a
    // delay of about half a second.
    QTRY_COMPARE_WITH_TIMEOUT(card.backup().count, 1, 2000);
    EXPECT_EQ(label_texts(&card, "backup_count"), QStringList{QString::fromUtf8("📦 Total: 1 backups")});

    // A refusing backup (locked vault) still rebuilds; a card destroyed
    // before its timer fires is left alone.
    s.create_backup = [] { throw std::runtime_error("locked"); };
    auto* doomed = new VaultStatusWidget(nullptr, s);
    doomed->backup_button()->click();
    delete doomed;
    // Waits past the half-second delay, so a timer that outlived the deleted card would fire
    // during the test and not after it.
    QTest::qWait(700);
}
