/*
 * Runs a change of the master password from the dialog to the last backup: the vault is sealed
 * again, a copy from before is kept, and the older backups are offered for re-sealing. Each test
 * starts with a vault and three backups under "old-pass", queues its answers, calls
 * change_master_password and then tries the files with the passwords in play to see which one
 * seals them. The marks in the backup index have to agree with the files. The change runs within
 * that one call, so a stop or a lock halfway is arranged beforehand with a timer or a prompt
 * callback.
 */
#include "page_vault_files_support.h"

#include "core/backup_manager.h"
#include "vault/reencrypt_job.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>

using namespace qf;
using qf::testing::VaultFilesTest;
namespace fs = std::filesystem;
using vault_files_test::opens_with;

namespace {

// Compared as a whole, so the count is part of it: exactly the three backups that SetUp makes,
// without the one made by the change itself.
const QString kOfferFr =
    "Le mot de passe maître a été changé.\n\n3 backup(s) existant(s) sont encore chiffrés avec l'ancien mot de passe."
    "\n\nVoulez-vous les rechiffrer avec le nouveau mot de passe ?\n\nWarning: Cela prendra quelques instants et "
    "nécessite l'ancien mot de passe.";

// Moves a file's write time back, counted from now and not from its present time: two calls with
// 60 seconds leave it 60 seconds old, not 120.
void age(const fs::path& file, std::chrono::seconds by)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() - by);
}

}  // namespace

class MasterChangeTest : public VaultFilesTest {
protected:
    // The open vault under "old-pass" and three backups of the store made
    // under it a minute ago, the middle one compressed.
    void SetUp() override
    {
        VaultFilesTest::SetUp();
        open_vault_with_entries(2, "old-pass");
        // Opening the vault may have left backups of its own in the store; they go first, so that
        // the counts in the offers are known.
        core::BackupManager store(backup_dir());
        // Only the three backups below.
        for (const auto& [name, record] : store.list_backups("index")) store._delete_backup(name);
        for (const bool compress : {false, true, false}) {
            const auto made = store.create_backup(vault_bytes(), "manual", "pro", 2, compress);
            ASSERT_TRUE(made.has_value());
            backups.push_back(*made);
        }
        // Done after the last backup is made, and for everything in the folder, so no file there
        // looks freshly written when a test starts.
        for (const auto& entry : fs::directory_iterator(backup_dir())) age(entry.path(), std::chrono::seconds(60));
        // Taken last and through a new BackupManager, so that it holds what the index says once
        // the setup is complete.
        index_before = core::BackupManager(backup_dir()).list_backups("index");
        vault_before = vault_bytes();
    }

    // Appends the two answers in the order the page asks for them, old password first. Answers
    // left over from an earlier change would be taken before these.
    void answer_dialog(const QString& old_password, const QString& new_password)
    {
        prompts.string_answers.push_back(old_password);
        prompts.string_answers.push_back(new_password);
    }

    // Returns the sealed bytes whatever the compression, which is told from the file name, so that
    // opens_with can be used on each backup alike.
    std::string read_backup(const fs::path& file) const
    {
        const std::string bytes = core::read_file_bytes(file);
        return file.string().ends_with(".gz") ? core::gzip_decompress(bytes) : bytes;
    }

    // The index's mark for a backup, and the index's own (empty when none).
    std::string mark_of(const fs::path& file) const
    {
        // Parsed from the index file itself, so the test sees what was written to disk and not
        // what a manager holds in memory.
        const Json index = json_loads(core::read_file_bytes(backup_dir() / core::BACKUP_METADATA_FILE));
        const Json& record = index["backups"][file.filename().string()];
        return record.contains(kMark) ? record[kMark].get<std::string>() : std::string();
    }
    std::string index_mark() const
    {
        const Json index = json_loads(core::read_file_bytes(backup_dir() / core::BACKUP_METADATA_FILE));
        return index.contains(kMark) ? index[kMark].get<std::string>() : std::string();
    }

    // What a user sees of the progress window while the next change runs:
    // the counts shown, then Return (which must do nothing) and `stop_key`
    // (Escape, or Space on the focused Cancel button) once `escape_at`
    // backups are done.
    struct Watched {
        // Each text once per run of equal ones, in the order seen. A count that comes and goes
        // between two looks is missing, so tests should not expect the full series.
        QStringList counts;
        // True if the window was still open and Cancel still enabled after Return, meaning the key
        // neither closed it nor pressed the button.
        bool return_ignored = false;
        bool cancel_focused = false;
        // Set once the keys were sent; it keeps them from being sent twice and tells the test that
        // the wanted count was seen at all.
        bool escaped = false;
        // True if, right after the stop key, the window was still there with Cancel disabled: the
        // stop is taken but the work in hand goes on.
        bool stopping_shown = false;
    };
    // The change does not return until its modal window is done, so the keys have to come from a
    // timer that fires in the meantime. The caller must keep the returned timer alive during the
    // change, and `seen` alive longer than the timer, which writes to it by reference.
    std::unique_ptr<QTimer> watch_progress(Watched& seen, int escape_at, int total,
                                           Qt::Key stop_key = Qt::Key_Escape)
    {
        auto watch = std::make_unique<QTimer>();
        watch->setInterval(2);
        QObject::connect(watch.get(), &QTimer::timeout, [&seen, escape_at, total, stop_key] {
            QWidget* window = QApplication::activeModalWidget();
            // The timer also fires before the progress window opens and while other dialogs are
            // up; those ticks are passed over.
            if (window == nullptr || window->objectName() != "reencryptJobWindow") return;
            auto* count = window->findChild<QLabel*>("reencryptCount");
            auto* cancel = window->findChild<QPushButton*>("reencryptCancel");
            if (count == nullptr || cancel == nullptr) return;
            if (seen.counts.isEmpty() || seen.counts.back() != count->text()) seen.counts << count->text();
            // Needs a tick that sees exactly this text, for example "1 / 8"; if none does, no key
            // is sent and `escaped` stays false.
            if (!seen.escaped && count->text() == QString("%1 / %2").arg(escape_at).arg(total)) {
                // Return goes first: after the stop key Cancel is disabled, and the check that
                // Return did nothing would no longer mean anything.
                QTest::keyClick(window, Qt::Key_Return);
                seen.return_ignored = window->isVisible() && cancel->isEnabled();
                seen.cancel_focused = window->focusWidget() == cancel;
                // Escape is sent to the window, another key to whatever has the focus, so Space
                // stops the job only if Cancel really holds it.
                QWidget* target = stop_key == Qt::Key_Escape ? window : window->focusWidget();
                if (target != nullptr) QTest::keyClick(target, stop_key);
                seen.escaped = true;
                seen.stopping_shown = window->isVisible() && !cancel->isEnabled();
            }
        });
        watch->start();
        return watch;
    }

    // The same key is used in each backup's record and at the top of the index; equal values mean
    // that the backup is sealed with the current password.
    static constexpr const char* kMark = "master_password_set";
    // In order of creation, which the tests rely on: backups[1] is the compressed one.
    std::vector<fs::path> backups;
    std::vector<core::BackupListItem> index_before;
    std::string vault_before;
};

TEST_F(MasterChangeTest, ChangeReSealsTheVaultAndTheOlderBackups)
{
    page->session().settle();
    // Set by hand so that the check below can tell a flag cleared by the change from one that was
    // never set.
    page->vault_data["metadata"]["panic_triggered"] = true;
    answer_dialog("old-pass", "new-pass");
    prompts.yes_no_answers = {true};
    page->change_master_password();

    EXPECT_TRUE(prompts.texts("error").isEmpty()) << prompts.texts("error").join("|").toStdString();
    EXPECT_EQ(page->master_password.value(), "new-pass");
    EXPECT_FALSE(opens_with(vault_bytes(), "old-pass"));
    EXPECT_EQ(open_file(vault_path(), "new-pass")["entries"].size(), 2u);
    EXPECT_EQ(open_file(vault_path(), "new-pass")["metadata"]["panic_triggered"], false);
    EXPECT_EQ(last_event()["action"], "change_master_password");
    EXPECT_EQ(last_event()["details"], "profile=PRO");

    const auto copies = safety_copies(".before_master_change_");
    ASSERT_EQ(copies.size(), 1u);
    // The copy must hold the very bytes from before the change, still sealed with the old
    // password: it is the way back if the new one goes wrong.
    EXPECT_EQ(core::read_file_bytes(copies[0]), vault_before);

    // The three older backups, offered in French and re-sealed in their own
    // compression; the index untouched.
    EXPECT_EQ(prompts.texts("yes_no"), QStringList{kOfferFr});
    for (const fs::path& file : backups) {
        SCOPED_TRACE(file.string());
        // Paths and compression stay as they were: only the middle backup ends in ".gz", before
        // and after.
        EXPECT_EQ(file.string().ends_with(".gz"), file == backups[1]);
        EXPECT_TRUE(opens_with(read_backup(file), "new-pass"));
        EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    }
    // The index keeps its three records as they were, each now marked with
    // the password that seals it; the backup of the change itself, already
    // under the new password, was not offered.
    auto index_after = core::BackupManager(backup_dir()).list_backups("index");
    // The three from SetUp and the one made by the change; there may be more, so only the first
    // four are looked at by position.
    ASSERT_GE(index_after.size(), 4u);
    const std::string new_mark = index_mark();
    EXPECT_FALSE(new_mark.empty());
    // The mark is checked and then taken out, so that the rest of each record can be compared with
    // index_before in one go: the re-seal may add the mark and nothing else.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(index_after[i].second[kMark], new_mark);
        index_after[i].second.erase(kMark);
    }
    EXPECT_EQ(std::vector<core::BackupListItem>(index_after.begin(), index_after.begin() + 3), index_before);
    EXPECT_EQ(index_after[3].second["reason"], "master_password_change");
    EXPECT_EQ(toasts.back().first, "success");
    EXPECT_TRUE(toasts.back().second.startsWith("OK 3 backup(s) rechiffré(s) avec succès !"));
}

TEST_F(MasterChangeTest, ARecentBackupUnderTheOldPasswordIsOfferedAndTheReportNamesTheSafetyCopy)
{
    // The unlock's own backup, made a moment ago under the old password.
    const auto fresh = core::BackupManager(backup_dir()).create_backup(vault_bytes(), "auto_save", "pro", 2);
    // Not aged like the other three: a backup must not be left out of the offer just because it is
    // recent, so the count is 3 + 1 = 4.
    ASSERT_TRUE(fresh);
    answer_dialog("old-pass", "new-pass");
    prompts.yes_no_answers = {true};
    page->change_master_password();

    ASSERT_EQ(prompts.texts("yes_no").size(), 1);
    EXPECT_TRUE(prompts.texts("yes_no")[0].contains("\n\n4 backup(s) existant(s)")) << prompts.texts("yes_no")[0].toStdString();
    EXPECT_TRUE(opens_with(read_backup(*fresh), "new-pass"));
    EXPECT_FALSE(opens_with(read_backup(*fresh), "old-pass"));
    for (const fs::path& file : backups) EXPECT_TRUE(opens_with(read_backup(file), "new-pass"));

    const auto copies = safety_copies(".before_master_change_");
    // The safety copy is not re-sealed with the backups, so the report has to tell the user where
    // a file under the old password remains.
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back().first, "success");
    EXPECT_EQ(toasts.back().second,
              "OK 4 backup(s) rechiffré(s) avec succès !\n\nLa copie de sécurité faite avant le changement reste "
              "chiffrée avec l'ancien mot de passe : " +
                  QString::fromStdString(copies[0].string()));
}

TEST_F(MasterChangeTest, RefusalsChangeNothing)
{
    struct Case {
        const char* what;
        bool read_only;
        std::deque<std::optional<QString>> answers;
        QString toast;  // the one error or warning toast, if any
        QString error;  // the one error box, if any
    };
    // Most refusals come as a toast, the wrong old password as an error box, and a cancelled
    // dialog says nothing. "12345" is one character short of the minimum of six.
    const Case cases[] = {
        {"read-only", true, {QString("old-pass"), QString("new-pass")}, "Cannot change master password in read-only mode.", {}},
        {"cancelled", false, {std::nullopt}, {}, {}},
        {"too short", false, {QString("old-pass"), QString("12345")}, "New password must be at least 6 characters", {}},
        {"same", false, {QString("old-pass"), QString("old-pass")}, "New password must be different from old password", {}},
        {"wrong old", false, {QString("not-it"), QString("new-pass")}, {}, "L'ancien mot de passe maître est incorrect."},
    };
    // The cases share one page and one vault, which works only because each refusal leaves both
    // untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toasts.clear();
        prompts.shown.clear();
        page->read_only = c.read_only;
        // Assigned, not appended: answers that the case before did not use, such as those behind
        // the read-only refusal, must not reach this one.
        prompts.string_answers = c.answers;
        page->change_master_password();
        QStringList shown_toasts;
        for (const auto& [kind, text] : toasts) shown_toasts << text;
        EXPECT_EQ(shown_toasts, c.toast.isEmpty() ? QStringList{} : QStringList{c.toast});
        EXPECT_EQ(prompts.texts("error"), c.error.isEmpty() ? QStringList{} : QStringList{c.error});
        EXPECT_EQ(vault_bytes(), vault_before);
        EXPECT_EQ(page->master_password.value(), "old-pass");
        EXPECT_TRUE(safety_copies(".before_master_change_").empty());
    }
}

TEST_F(MasterChangeTest, FailedSealLeavesTheOldPasswordEverywhere)
{
    // Keeps the vault file from being written until the end of the test, so the seal fails after
    // the passwords were accepted. File systems without such a flag cannot play this case.
    vault_files_test::Immutable frozen(vault_path());
    if (!frozen.ok()) GTEST_SKIP() << "no immutable flag on this file system";
    answer_dialog("old-pass", "new-pass");
    page->change_master_password();
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_TRUE(prompts.texts("error")[0].startsWith(
        "Impossible d'enregistrer le coffre avec le nouveau mot de passe maître : "));
    EXPECT_EQ(page->master_password.value(), "old-pass");
    EXPECT_EQ(vault_bytes(), vault_before);
    // The backups may be offered only once the vault itself is under the new password; otherwise
    // they would be sealed with one that opens no vault.
    EXPECT_TRUE(prompts.texts("yes_no").isEmpty());
    for (const fs::path& file : backups) EXPECT_TRUE(opens_with(read_backup(file), "old-pass"));
}

TEST_F(MasterChangeTest, DeclinedOfferPartialRunAndLockDuringTheOffer)
{
    // Declined: the backups stay under the old password.
    answer_dialog("old-pass", "new-pass");
    // The three parts build on each other: a refused offer here leaves the backups under
    // "old-pass" that the next change cannot open.
    prompts.yes_no_answers = {false};
    page->change_master_password();
    EXPECT_EQ(page->master_password.value(), "new-pass");
    for (const fs::path& file : backups) EXPECT_TRUE(opens_with(read_backup(file), "old-pass"));

    // Next change, from "new-pass": the backups still under "old-pass" and
    // one under a still older password fail and are named; those under
    // "new-pass" are re-sealed.
    const fs::path stranger = backup_dir() / "vault_pro_2020-01-01_00-00-00.ksb";
    // Written straight into the folder and not through a BackupManager, so the index has no record
    // of it; it has to be tried and named all the same.
    vault_files_test::write(stranger, sealed_document(1, "very-old"));
    for (const auto& entry : fs::directory_iterator(backup_dir())) age(entry.path(), std::chrono::seconds(60));
    answer_dialog("new-pass", "third-pass");
    prompts.yes_no_answers = {true};
    prompts.shown.clear();
    page->change_master_password();
    // One warning covers all the failures together, and a backup that cannot be opened keeps its
    // content and its password.
    ASSERT_EQ(prompts.texts("warning").size(), 1) << prompts.texts("error").join("|").toStdString();
    EXPECT_EQ(prompts.shown.back().title, "Partial re-encryption");
    EXPECT_TRUE(prompts.texts("warning")[0].contains("vault_pro_2020-01-01_00-00-00.ksb: "));
    EXPECT_TRUE(opens_with(read_backup(stranger), "very-old"));

    // Locked while the offer is open: nothing is re-sealed.
    for (const auto& entry : fs::directory_iterator(backup_dir())) age(entry.path(), std::chrono::seconds(60));
    answer_dialog("third-pass", "fourth-pass");
    // The answer is yes, so it is the lock alone that has to keep the re-seal from running.
    prompts.yes_no_answers = {true};
    prompts.while_asking = [this] { page->lock_vault(true); };
    prompts.shown.clear();
    page->change_master_password();
    EXPECT_EQ(prompts.texts("warning").size(), 1);
    // Only "fourth-pass" is ruled out: after the steps above the backups need not all be under the
    // same older password.
    for (const fs::path& file : backups) EXPECT_FALSE(opens_with(read_backup(file), "fourth-pass"));
}

// The progress window stopped from the keyboard: Escape, or Space on its
// Cancel button, which has the focus.
class MasterChangeStopKeyTest : public MasterChangeTest, public ::testing::WithParamInterface<Qt::Key> {};

// The same test runs once per key; the function gives each run a readable name in place of a
// number.
INSTANTIATE_TEST_SUITE_P(Keys, MasterChangeStopKeyTest, ::testing::Values(Qt::Key_Escape, Qt::Key_Space),
                         [](const ::testing::TestParamInfo<Qt::Key>& info) {
                             return info.param == Qt::Key_Escape ? std::string("Escape") : std::string("SpaceOnCancel");
                         });

TEST_P(MasterChangeStopKeyTest, ProgressWindowCountsAndStopsAfterTheBackupInHand)
{
    {
        // Five more make 3 + 5 = 8 backups, enough that the job still has work left when the stop
        // key arrives after the first.
        core::BackupManager store(backup_dir());
        for (int i = 0; i < 5; ++i) {
            const auto made = store.create_backup(vault_bytes(), "manual", "pro", 2, false);
            ASSERT_TRUE(made);
            backups.push_back(*made);
        }
    }
    const int total = static_cast<int>(backups.size());
    answer_dialog("old-pass", "new-pass");
    prompts.yes_no_answers = {true};
    // Declared outside the inner block, which ends the timer first, so the timer never writes to a
    // record that is gone.
    Watched seen;
    {
        const auto watch = watch_progress(seen, 1, total, GetParam());
        page->change_master_password();
    }

    // Without the key having been sent, the checks below would judge a run that was never stopped.
    ASSERT_TRUE(seen.escaped) << seen.counts.join(", ").toStdString();
    EXPECT_EQ(seen.counts.front(), QString("0 / %1").arg(total));
    EXPECT_TRUE(seen.return_ignored);
    EXPECT_TRUE(seen.cancel_focused);
    EXPECT_TRUE(seen.stopping_shown) << "the window stays until the backup in hand is done";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Stopped after the backup in hand: the first one or two re-sealed, the
    // others untouched; each whole under one password, as the index says.
    QStringList resealed;
    for (const fs::path& file : backups) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = read_backup(file);
        const bool is_new = opens_with(bytes, "new-pass");
        // Exactly one of the two passwords must open each backup: both results equal would mean a
        // damaged file or one never sealed properly.
        EXPECT_NE(is_new, opens_with(bytes, "old-pass"));
        // The index must follow the files even after a stop: a backup carries the index's own mark
        // if, and only if, it was re-sealed.
        EXPECT_EQ(mark_of(file) == index_mark(), is_new);
        if (is_new) resealed << QString::fromStdString(file.filename().string());
    }
    // The key is sent at one backup done, and the next may already be in hand by then and is
    // finished first, so one or two are right and three would mean that the stop came too late.
    EXPECT_GE(resealed.size(), 1);
    EXPECT_LE(resealed.size(), 2);

    ASSERT_EQ(prompts.texts("warning").size(), 1);
    EXPECT_EQ(prompts.shown.back().title, "Rechiffrement arrêté");
    const QString report = prompts.texts("warning")[0];
    EXPECT_TRUE(report.startsWith(QString("Rechiffrement arrêté : %1 backup(s) sur %2 rechiffré(s)")
                                      .arg(resealed.size())
                                      .arg(total)))
        << report.toStdString();
    // Each re-sealed backup is named on a line of its own, so the user knows which files now need
    // the new password.
    for (const QString& name : resealed) EXPECT_TRUE(report.contains("\n" + name)) << name.toStdString();
    EXPECT_TRUE(report.contains(QString::fromStdString(safety_copies(".before_master_change_").at(0).string())));
}

TEST_F(MasterChangeTest, AfterAStoppedReSealTheNextChangeOffersExactlyWhatItsOldPasswordOpens)
{
    // One more backup in the index, under a still older password.
    const auto ancient =
        core::BackupManager(backup_dir()).create_backup(sealed_document(1, "ancient-pass"), "manual", "pro", 1);
    ASSERT_TRUE(ancient);
    backups.push_back(*ancient);
    // Made after SetUp's ageing, so it gets its minute separately.
    age(*ancient, std::chrono::seconds(60));

    // First change: its re-seal job stops once its first backup is done,
    // as a run killed there would.
    answer_dialog("old-pass", "new-pass");
    prompts.yes_no_answers = {true};
    bool stopped = false;
    {
        QTimer watch;
        watch.setInterval(2);
        // The job does not exist until the change starts it, so the timer looks for it among the
        // page's children and connects to it once, on the first tick that finds it.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* job = page->findChild<vault::ReencryptJob*>();
            if (job == nullptr || stopped) return;
            stopped = true;
            // The direct connection runs the handler inside the emitting call, so the request is
            // made before the job goes on to its next backup. Queued, it could arrive some backups
            // later.
            QObject::connect(
                job, &vault::ReencryptJob::progress, job,
                [job](int done, int) {
                    if (done >= 1) job->request_stop();
                },
                Qt::DirectConnection);
        });
        watch.start();
        page->change_master_password();
    }
    ASSERT_TRUE(stopped);

    // Second change, a minute later.
    for (const auto& entry : fs::directory_iterator(backup_dir())) age(entry.path(), std::chrono::seconds(60));
    // Worked out from the files themselves, before the second change: each backup in the folder
    // that "new-pass" opens, whichever change or job put it there. The name filter leaves out the
    // index file.
    std::vector<fs::path> under_new;
    for (const auto& entry : fs::directory_iterator(backup_dir())) {
        const std::string name = entry.path().filename().string();
        if ((name.ends_with(".ksb") || name.ends_with(".ksb.gz")) && opens_with(read_backup(entry.path()), "new-pass")) {
            under_new.push_back(entry.path());
        }
    }
    prompts.shown.clear();
    toasts.clear();
    answer_dialog("new-pass", "third-pass");
    prompts.yes_no_answers = {true};
    page->change_master_password();

    ASSERT_EQ(prompts.texts("yes_no").size(), 1);
    // The offer's count must be exactly that set: a backup still under "old-pass" or
    // "ancient-pass" would raise it.
    EXPECT_TRUE(prompts.texts("yes_no")[0].startsWith(
        QString("Le mot de passe maître a été changé.\n\n%1 backup(s) existant(s)").arg(under_new.size())))
        << prompts.texts("yes_no")[0].toStdString();
    // No warning at all, since nothing was offered that the old password of this change cannot
    // open.
    EXPECT_TRUE(prompts.texts("warning").isEmpty()) << prompts.texts("warning").join("|").toStdString();
    EXPECT_TRUE(prompts.texts("error").isEmpty()) << prompts.texts("error").join("|").toStdString();
    for (const fs::path& file : under_new) EXPECT_TRUE(opens_with(read_backup(file), "third-pass")) << file;
    // Left out of both changes, the oldest backup still opens with the password it was made with.
    EXPECT_TRUE(opens_with(read_backup(*ancient), "ancient-pass"));
}
