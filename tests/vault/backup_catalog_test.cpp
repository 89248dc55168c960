// The backup browser's rules: listing with filters, row texts, details,
// comparison, statistics, reading a backup back and deleting one, and the
// index names that are never used.
#include "common/errors.h"
#include "core/backup_manager.h"
#include "core/clock.h"
#include "vault/backup_catalog.h"
#include "vault_files_support.h"

#include <QDateTime>

using namespace vault_files_test;
using namespace qf::vault;

namespace {

// The instant that every age in these tests is counted from. A backup made exactly now carries
// 2026-03-12_17-07-35 in its name.
const QDateTime NOW(QDate(2026, 3, 12), QTime(17, 7, 35));

// The same instant in the type the catalog's period filter takes, so the ages given to make() and
// the ages the filter computes agree.
qf::core::DateTime now_dt() { return qf::core::DateTime::from_qdatetime(NOW); }

// Gives each test an empty backups/pro folder inside its own scratch folder. The store writes
// there through make(), and catalog() opens the same folder, so the two meet only through the
// files on disk.
class BackupCatalogTest : public ScratchFolder {
protected:
    // The base class must run first, because it sets the folder root() returns. Without it dir_
    // would be a relative path in the current directory.
    void SetUp() override
    {
        ScratchFolder::SetUp();
        dir_ = root() / "backups" / "pro";
        fs::create_directories(dir_);
    }
    // The clock is shared by the whole process. Resetting it here also covers tests that fix it
    // themselves or stop early at a failed assertion.
    void TearDown() override { qf::core::Clock::reset(); }

    // A backup made `hours_ago` before NOW by the store.
    std::string make(const std::string& reason, int entries, double hours_ago, bool compressed = false,
                     const std::string& password = "pw")
    {
        // The clock is fixed before the store runs, so that the backup is dated in the past. Half
        // an hour gives 1800 seconds, hence 16:37:35.
        qf::core::Clock::set_fixed(NOW.addSecs(static_cast<qint64>(-hours_ago * 3600)));
        qf::core::BackupManager store(dir_);
        // The same count goes into the sealed document and into the record, so what the index says
        // and what opening the backup yields can both be checked against it.
        const auto path = store.create_backup(seal(sample_document(entries, reason), password), reason, "pro",
                                              entries, compressed);
        qf::core::Clock::reset();
        // A fatal assertion cannot be used in a function that returns a value. A failure is
        // recorded and an empty name returned instead.
        EXPECT_TRUE(path);
        return path ? path->filename().string() : std::string();
    }
    // The profile is given in capitals here and in small letters in make(), so these tests also
    // rely on the case not mattering. Each call builds a new catalog.
    BackupCatalog catalog() const { return BackupCatalog(dir_, "PRO"); }

    fs::path dir_;
};

TEST(BackupTexts, IconsReasonsNamesAndSizes)
{
    // Reasons without an icon of their own, the empty one included, share the parcel.
    const std::pair<const char*, const char*> icons[] = {
        {"manual", "💾"}, {"auto_save", "🔄"}, {"edit_entry", "✏️"}, {"restore", "↩️"},
        {"pre_restore", "📦"}, {"master_password_change", "📦"}, {"", "📦"}};
    for (const auto& [reason, icon] : icons) EXPECT_EQ(reason_icon(reason), QString::fromUtf8(icon)) << reason;

    EXPECT_EQ(display_reason(std::string("auto_save")), "Auto Save");
    EXPECT_EQ(display_reason(std::string("master_password_change")), "Master Password Change");
    // Each word gets one capital and the rest in small letters, whatever the case stored:
    // "POST_restore" becomes "Post Restore".
    EXPECT_EQ(display_reason(std::string("POST_restore")), "Post Restore");
    EXPECT_EQ(display_reason(std::nullopt), "Unknown");

    EXPECT_EQ(short_backup_name("vault_pro_2026-03-12_17-07-35.ksb.gz"), "17-07-35");
    // Only the time is kept, along with the "-2" that tells apart two backups of the same second.
    EXPECT_EQ(short_backup_name("vault_pro_2026-03-12_17-07-35-2.ksb"), "17-07-35-2");
    // Sizes are divided by 1024 and given one decimal: 1536 gives 1.5, and 100 gives 0.098, shown
    // as 0.1. A null size reads as zero.
    EXPECT_EQ(size_kb_text(Json(1536)), "1.5");
    EXPECT_EQ(size_kb_text(Json(100)), "0.1");
    EXPECT_EQ(size_kb_text(Json(2048)), "2.0");
    EXPECT_EQ(size_kb_text(Json()), "0.0");
    EXPECT_EQ(field_label("datetime_iso"), "Datetime Iso");
    EXPECT_EQ(field_value_text(Json(true)), "True");
    EXPECT_EQ(field_value_text(Json(45.5)), "45.5");

    const BackupRow row = make_backup_row(
        "vault_pro_2026-03-12_17-07-35.ksb.gz",
        qf::json_loads(R"({"timestamp": "2026-03-12_17-07-35", "reason": "manual", "entry_count": 12,
                           "file_size": 1536, "compressed": true, "compression_ratio": 45.3})"));
    EXPECT_EQ(row.title, QString::fromUtf8("💾 Manual  •  2026-03-12_17-07-35"));
    EXPECT_EQ(row.entries, QString::fromUtf8("📝 12 entries"));
    EXPECT_EQ(row.size, QString::fromUtf8("💾 1.5 KB"));
    EXPECT_EQ(row.ratio, "[ZIP] 45.3%");
    // A record without any field still makes a row. The title keeps its separator with nothing
    // after it, and the ratio stays empty rather than showing 0%.
    const BackupRow bare = make_backup_row("vault_pro_x.ksb", Json::object());
    EXPECT_EQ(bare.title, QString::fromUtf8("📦 Unknown  •  "));
    EXPECT_EQ(bare.entries, QString::fromUtf8("📝 0 entries"));
    EXPECT_TRUE(bare.ratio.isEmpty());
}

TEST(BackupTexts, OnlyThisProfilesBackupNamesCount)
{
    // The profile's case is ignored, and both the plain and the compressed endings count.
    EXPECT_TRUE(is_backup_file_name("vault_pro_2026-03-12_17-07-35.ksb", "PRO"));
    EXPECT_TRUE(is_backup_file_name("vault_pro_2026-03-12_17-07-35-2.ksb.gz", "pro"));
    // Each name breaks the pattern in its own way: another profile, a path before or inside the
    // name, a wrong or extra ending, the index file itself, or nothing after the prefix.
    for (const char* bad : {"vault_perso_2026-03-12_17-07-35.ksb", "../vault_pro_x.ksb", "vault_pro_x.ksb.tmp",
                            "vault_pro_/x.ksb", ".backup_metadata.json", "vault_pro_.json", "vault_pro_", "notes.ksb"}) {
        EXPECT_FALSE(is_backup_file_name(bad, "PRO")) << bad;
    }
}

TEST_F(BackupCatalogTest, FiltersByReasonThenPeriod)
{
    const std::string recent = make("auto_save", 3, 23);
    const std::string old = make("auto_save", 2, 25);
    const std::string manual = make("manual", 4, 200);
    // Its name is not kept: this one matters only to the totals of four.
    make("pre_restore", 4, 1);

    // The second member of the filter is a position in the list of periods, where 0 sets no limit.
    // Ages are measured from NOW, not from the real clock.
    const auto names = [&](const BackupFilter& f) {
        std::vector<std::string> out;
        for (const auto& row : catalog().rows(f, now_dt())) out.push_back(row.name);
        return out;
    };
    EXPECT_EQ(names({}).size(), 4u);
    // The newest comes first: the 23-hour-old backup precedes the 25-hour-old one.
    EXPECT_EQ(names({"auto_save", 0}), (std::vector<std::string>{recent, old}));
    EXPECT_EQ(names({"auto_save", 1}), (std::vector<std::string>{recent})) << "23 h kept, 25 h dropped";
    EXPECT_EQ(names({"manual", 2}), (std::vector<std::string>{})) << "200 h is more than 7 days";
    EXPECT_EQ(names({"manual", 3}), (std::vector<std::string>{manual}));
    EXPECT_TRUE(names({"unlock", 0}).empty());
    EXPECT_EQ(names({reason_filter_values().front(), 0}).size(), 4u) << "'Tous' keeps every reason";
    EXPECT_EQ(reason_filter_values().size(), 8);
    EXPECT_EQ(period_filter_values().size(), 5);
}

TEST_F(BackupCatalogTest, TwoBackupsOfOneSecondAreTwoRows)
{
    // The clock stays fixed across both calls, so the two backups would get the same name if the
    // store did not tell them apart.
    qf::core::Clock::set_fixed(NOW);
    qf::core::BackupManager store(dir_);
    const auto pre = store.create_backup(seal(sample_document(), "pw"), "pre_restore", "pro", 2);
    const auto post = store.create_backup(seal(sample_document(), "pw"), "post_restore", "pro", 2);
    ASSERT_TRUE(pre && post);
    EXPECT_NE(*pre, *post);
    const auto rows = catalog().rows({}, now_dt());
    ASSERT_EQ(rows.size(), 2u);
    // Titles are looked up rather than compared by position, as the order of two rows of the same
    // second is not part of the rule.
    QStringList titles;
    for (const auto& row : rows) titles << row.title;
    EXPECT_TRUE(titles.contains(QString::fromUtf8("📦 Pre Restore  •  2026-03-12_17-07-35")));
    EXPECT_TRUE(titles.contains(QString::fromUtf8("📦 Post Restore  •  2026-03-12_17-07-35")));
}

TEST_F(BackupCatalogTest, UnsafeOrForeignIndexNamesAreNeverUsed)
{
    const std::string good = make("manual", 1, 1);
    // Real sealed vaults are planted under the refused names. A refusal then has to come from the
    // name, not from a file that is absent or cannot be read.
    write(root() / "backups" / "secret.ksb", seal(sample_document(), "pw"));
    write(dir_ / "vault_perso_2026-03-12_10-00-00.ksb", seal(sample_document(), "pw"));
    Json index = qf::json_loads(read(dir_ / qf::core::BACKUP_METADATA_FILE));
    // The record of the good backup is reused for the planted names, so nothing but the name can
    // make these index entries unacceptable.
    const Json record = index["backups"][good];
    for (const char* name : {"../secret.ksb", "vault_perso_2026-03-12_10-00-00.ksb", ".backup_metadata.json"}) {
        index["backups"][name] = record;
    }
    write(dir_ / qf::core::BACKUP_METADATA_FILE, qf::json_dumps_indent(index));

    BackupCatalog c = catalog();
    ASSERT_EQ(c.all().size(), 1u);
    EXPECT_EQ(c.all().front().first, good);
    for (const std::string name : {"../secret.ksb", "vault_perso_2026-03-12_10-00-00.ksb", ".backup_metadata.json"}) {
        SCOPED_TRACE(name);
        // Reading and deleting refuse the name itself with ValueError. Details and comparison work
        // from the listed backups, where the name does not appear, and give KeyError.
        EXPECT_THROW(c.read_sealed(name), qf::ValueError);
        EXPECT_THROW(c.details(name), qf::KeyError);
        EXPECT_THROW(c.compare(good, name), qf::KeyError);
        EXPECT_THROW(c.delete_backup(name), qf::ValueError);
    }
    // The refused deletions must have left all three targets in place, the index included.
    EXPECT_TRUE(fs::exists(root() / "backups" / "secret.ksb"));
    EXPECT_TRUE(fs::exists(dir_ / "vault_perso_2026-03-12_10-00-00.ksb"));
    EXPECT_TRUE(fs::exists(dir_ / qf::core::BACKUP_METADATA_FILE));
}

TEST_F(BackupCatalogTest, DeleteSucceedsOnlyWhenTheFileIsGone)
{
    const std::string a = make("manual", 1, 2);
    const std::string b = make("manual", 1, 1);
    BackupCatalog c = catalog();
    c.delete_backup(a);
    EXPECT_FALSE(fs::exists(dir_ / a));
    // A new catalog is opened so that the answer comes from the index on disk, not from what `c`
    // remembers.
    EXPECT_FALSE(BackupCatalog(dir_, "PRO").store().get_backup_info(a));

    Immutable locked(dir_ / b);
    if (!locked.ok()) GTEST_SKIP() << "no immutable files on this file system";
    // With the file held in place, the deletion must report an error and keep the record too.
    // Dropping the record alone would leave a backup that the browser no longer lists.
    EXPECT_THROW(c.delete_backup(b), qf::OSError);
    EXPECT_TRUE(fs::exists(dir_ / b));
    EXPECT_TRUE(BackupCatalog(dir_, "PRO").store().get_backup_info(b)) << "the record stays with its file";
}

TEST_F(BackupCatalogTest, ComparisonDetailsAndReading)
{
    // The entry counts drive the comparison: 12 against 15, 9 and again 12. Only the second backup
    // is compressed, which the details and the reading below depend on.
    const std::string a = make("manual", 12, 3);
    const std::string b = make("auto_save", 15, 2, true);
    const std::string nine = make("manual", 9, 1);
    const std::string same = make("manual", 12, 0.5);
    BackupCatalog c = catalog();

    const BackupComparison up = c.compare(a, b);
    EXPECT_EQ(up.left_name, short_backup_name(a));
    EXPECT_EQ(up.right_name, short_backup_name(b));
    EXPECT_EQ(up.left_lines.front(), QString::fromUtf8("📝 Entrées : 12"));
    EXPECT_EQ(up.right_lines.last(), QString::fromUtf8("🔍 Raison : Auto Save"));
    // The difference is right minus left: 15 - 12 gives "+3" and 9 - 12 gives "-3". Equal counts
    // give a bare 0, which does not count as negative.
    EXPECT_EQ(up.difference, QString::fromUtf8("Différence d’entrées : +3"));
    EXPECT_FALSE(up.difference_negative);
    EXPECT_EQ(c.compare(a, nine).difference, QString::fromUtf8("Différence d’entrées : -3"));
    EXPECT_TRUE(c.compare(a, nine).difference_negative);
    EXPECT_EQ(c.compare(a, same).difference, QString::fromUtf8("Différence d’entrées : 0"));
    EXPECT_FALSE(c.compare(a, same).difference_negative);

    const auto details = c.details(b);
    // Stops the test if the list is too short for the fixed positions read below.
    ASSERT_GE(details.size(), 9u);
    EXPECT_EQ(details[0].first, "Timestamp");
    EXPECT_EQ(details[4].first, "Entry Count");
    EXPECT_EQ(details[4].second, "15");
    EXPECT_EQ(details[7].first, "Compressed");
    EXPECT_EQ(details[7].second, "True");

    // This backup was made compressed, so opening it has to unpack the file before unsealing it.
    EXPECT_EQ(c.open_backup(b, "pw")["entries"].size(), 15u);
    // A wrong password has an error type of its own, distinct from the ValueError of a file that
    // cannot be unpacked.
    EXPECT_THROW(c.open_backup(b, "wrong"), qf::InvalidTag);
    // The first two bytes are the gzip signature, so the file passes for compressed but does not
    // unpack. The blank after \x8b is needed: "da" are hex digits and would otherwise join the
    // escape.
    write(dir_ / b, "\x1f\x8b damaged");
    // Written out rather than as EXPECT_THROW because the message is checked as well.
    try {
        c.read_sealed(b);
        ADD_FAILURE() << "read a damaged backup";
    } catch (const qf::ValueError& e) {
        EXPECT_EQ(e.message(), "Impossible de lire la sauvegarde");
    }
}

TEST_F(BackupCatalogTest, StatisticsView)
{
    const BackupStatisticsView empty = statistics_view(catalog().statistics());
    QStringList values;
    for (const auto& item : empty.items) values << item.second;
    // With no backup, each figure has a text to show instead of a blank.
    EXPECT_EQ(values, (QStringList{"0", "0 MB", "N/A", "N/A", QString::fromUtf8("Désactivée"), "N/A"}));
    EXPECT_TRUE(empty.reasons.isEmpty());

    make("manual", 1, 3);
    make("auto_save", 1, 2);
    make("auto_save", 1, 1);
    make("pre_restore", 1, 0.5);
    const BackupStatisticsView full = statistics_view(catalog().statistics());
    EXPECT_EQ(full.items[0].second, "4");
    EXPECT_TRUE(full.items[1].second.endsWith(" MB"));
    EXPECT_NE(full.items[2].second, "N/A");
    EXPECT_EQ(full.items[5].second, "Smart");
    // Reasons are ordered by count, not by age: the manual backup is older, yet Auto Save leads
    // with two.
    EXPECT_EQ(full.reasons.front(), "Auto Save: 2");
    EXPECT_EQ(full.reasons.size(), 3);
}

}  // namespace

#include "vault/backup_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

TEST(BackupListModelTest, RowsTicksAndTheComparisonPair)
{
    BackupListModel model;
    // Checks the model's consistency on every change and aborts on a breach. It is declared after
    // the model, so it is destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<BackupRow> rows;
    for (const char* name : {"vault_pro_2026-03-12_17-07-35.ksb", "vault_pro_2026-03-12_16-00-00.ksb.gz",
                             "vault_pro_2026-03-11_09-30-00.ksb"}) {
        rows.push_back(make_backup_row(name, qf::json_loads(R"({"reason": "manual", "entry_count": 3})")));
    }
    model.set_rows(rows, false);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(1).data(BackupListModel::ShortNameRole).toString(), "16-00-00");
    EXPECT_FALSE(model.index(0).data(Qt::CheckStateRole).isValid()) << "no tick box outside comparison mode";
    EXPECT_FALSE(model.setData(model.index(0), Qt::Checked, Qt::CheckStateRole));

    model.set_rows(rows, true);
    QSignalSpy compare(&model, &BackupListModel::compare_requested);
    // The lowest row is ticked first on purpose, so that the order of ticking and the order of the
    // rows give different pairs.
    EXPECT_TRUE(model.setData(model.index(2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(2), Qt::Checked, Qt::CheckStateRole)) << "ticked once only";
    EXPECT_EQ(compare.count(), 0);
    model.setData(model.index(0), Qt::Checked, Qt::CheckStateRole);
    // Stops the test before a signal that was never sent is read.
    ASSERT_EQ(compare.count(), 1);
    EXPECT_EQ(compare[0][0].toString(), "vault_pro_2026-03-11_09-30-00.ksb") << "the first ticked is on the left";
    EXPECT_EQ(compare[0][1].toString(), "vault_pro_2026-03-12_17-07-35.ksb");
    // Sending the request does not clear the ticks.
    EXPECT_EQ(model.index(0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

    // A new listing (a filter change) empties the selection: the next two
    // ticks compare the backups ticked after it.
    model.set_rows(rows, true);
    model.setData(model.index(1), Qt::Checked, Qt::CheckStateRole);
    // Had the earlier ticks survived the new listing, this single tick could already have
    // completed a pair.
    EXPECT_EQ(compare.count(), 1);
    model.setData(model.index(0), Qt::Checked, Qt::CheckStateRole);
    ASSERT_EQ(compare.count(), 2);
    EXPECT_EQ(compare[1][0].toString(), "vault_pro_2026-03-12_16-00-00.ksb.gz");
    model.setData(model.index(0), Qt::Unchecked, Qt::CheckStateRole);
    model.setData(model.index(2), Qt::Checked, Qt::CheckStateRole);
    ASSERT_EQ(compare.count(), 3);
    // Unticking row 0 left row 1 as the only choice, so ticking row 2 completes a new pair and
    // sends a third request.
    EXPECT_EQ(compare[2][1].toString(), "vault_pro_2026-03-11_09-30-00.ksb");
}

}  // namespace
