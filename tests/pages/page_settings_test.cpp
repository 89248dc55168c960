/*
 * Drives the settings page through its widgets and checks the outcome in settings.json, in the
 * page's own fields and in the toasts it raises. Tests seed the file before they build the page,
 * because the page fills its fields from it, then click Save, Reset or Backup and read the file
 * again. The fixture deletes the file around a test and resets the language, since both would
 * outlive it. An inotify watcher counts opens and replacements of the file, which holds one Save
 * to a single read and a single write.
 */
#include "pages/page_settings.h"

#include "app/ui_kit.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core/settings_manager.h"
#include "pages/page_vault.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

using qf::pages::PageSettingsV3;
namespace fs = std::filesystem;

namespace {

class PageSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the write: an update merges into the stored values, so keys left by an
        // earlier test would otherwise survive.
        fs::remove(qf::core::settings_path());
        write(qf::Json::object());
    }
    void TearDown() override
    {
        fs::remove(qf::core::settings_path());
        // The current language is also held in memory, so deleting the file alone would leave "en"
        // active for the next test.
        qf::core::app_settings::set_language("fr");
    }
    static void write(const qf::Json& values)
    {
        // A separate manager for each call behaves like another unit of the program changing the
        // file behind the page's back.
        qf::core::SettingsManager m;
        m.update(values, true);
    }
    static qf::Json stored()
    {
        // Parses the bytes on disk and not a manager's view of them, so a value that was changed
        // in memory but not written shows up as a failure.
        return qf::json_loads(qf::core::read_file_bytes(qf::core::settings_path()));
    }
    QStringList toasts(QWidget* w) const
    {
        QStringList out;
        // Gives entries such as "success:Settings saved". Toasts are looked up as descendants of
        // w, so one still alive from an earlier click is listed too; check with contains() and not
        // by position.
        for (auto* t : w->findChildren<qf::app::Toast*>()) out << t->kind() + ":" + t->message();
        return out;
    }

    // Handed to the pages as their first argument. It outlives them, because they are locals of
    // the test bodies.
    QWidget area;
    qf::testing::ScriptedPrompts prompts;
};

}  // namespace

// Blank text counts as 0, surrounding spaces and a plus sign are accepted, underscores may group
// digits, and a negative number is raised to 0. Fractions, exponents, units and doubled signs are
// refused.
TEST(PageSettingsParse, WholeNumbersOnly)
{
    struct Case {
        const char* text;
        // nullopt stands for refused text and has to stay distinct from 0, which is a valid entry.
        std::optional<std::int64_t> value;
    };
    // The last two cases fix what happens beyond 64 bits: twenty nines exceed the int64 maximum of
    // about 9.2e18 and are refused, while the same digits with a minus sign still give 0, because
    // any negative number ends there anyway.
    for (const Case& c : {Case{"", 0}, Case{"   ", 0}, Case{" 42 ", 42}, Case{"+7", 7}, Case{"-5", 0},
                          Case{"1_000", 1000}, Case{"0", 0}, Case{"4.5", std::nullopt}, Case{"abc", std::nullopt},
                          Case{"30s", std::nullopt}, Case{"1e3", std::nullopt}, Case{"--1", std::nullopt},
                          Case{"99999999999999999999", std::nullopt}, Case{"-99999999999999999999", 0}}) {
        EXPECT_EQ(PageSettingsV3::parse_entry(c.text), c.value) << c.text;
    }
}

TEST_F(PageSettingsTest, ShowsStoredValues)
{
    write({{"language", "en"}, {"user_mode", "simple"}, {"start_page", "rnd"}, {"idle_lock_sec", 120},
           {"parano_mode", "YES"}, {"stealth_mode", "no"}, {"hide_activity", true}, {"perf_monitor", true},
           {"biometric_unlock", true}});
    PageSettingsV3 page(&area, nullptr);
    EXPECT_EQ(page.lang_menu->currentText(), "en");
    EXPECT_EQ(page.mode_menu->currentText(), "simple");
    EXPECT_EQ(page.start_menu->currentText(), "Vault");  // anything but "dash"
    EXPECT_EQ(page.idle_entry->text(), "120");
    // Neither this key nor the clipboard delay was seeded, so 5 and 30 are the defaults the page
    // falls back to.
    EXPECT_EQ(page.vault_lock_entry->text(), "5");
    EXPECT_EQ(page.clip_entry->text(), "30");
    EXPECT_TRUE(page.parano_switch->isChecked());
    EXPECT_FALSE(page.stealth_switch->isChecked());
    EXPECT_TRUE(page.hide_activity_switch->isChecked());
    EXPECT_TRUE(page.perf_switch->isChecked());
    EXPECT_FALSE(page.debug_switch->isChecked());
    // Stored as true, yet shown off and disabled: the page does not take this flag over from the
    // file, and a later Save writes it as false.
    EXPECT_FALSE(page.biometric_switch->isChecked());
    EXPECT_FALSE(page.biometric_switch->isEnabled());

    struct Flag {
        qf::Json value;
        bool on;
    };
    // Text is compared without regard to case but is not trimmed, so "TRUE" is on and "yes " with
    // its blank is off. Booleans and numbers go by their truth value, and null is off.
    for (const Flag& f : {Flag{"On", true}, Flag{"1", true}, Flag{"TRUE", true}, Flag{"yes ", false},
                          Flag{"no", false}, Flag{true, true}, Flag{1, true}, Flag{0, false}, Flag{nullptr, false}})
        EXPECT_EQ(PageSettingsV3::text_flag_on(f.value), f.on) << f.value.dump();
}

TEST_F(PageSettingsTest, SaveWritesAllSixteenKeysAndKeepsOthers)
{
    // The theme and the master hash have no field on this page; they are here to show that Save
    // merges its keys and does not replace the whole file.
    write({{"language", "fr"}, {"theme_mode", "light"}, {"vault_master_hash", "pbkdf2sha256$1$a$b"},
           {"biometric_unlock", true}, {"clipboard_clear_sec", 15}});
    PageSettingsV3 page(&area, nullptr);
    // Another unit writes the file after the page was built (a profile switch).
    write({{"vault_default_profile", "LAB"}});
    page.start_menu->setCurrentText("Dashboard");
    // The three entries reach 0 by different routes of parse_entry: blank text, a literal zero,
    // and -3 raised to 0.
    page.idle_entry->setText("");
    page.clip_entry->setText("0");
    page.vault_lock_entry->setText("-3");
    page.btn_save->click();
    const qf::Json s = stored();
    EXPECT_EQ(s["idle_lock_sec"], 0);
    EXPECT_EQ(s["vault_auto_lock_minutes"], 0);
    EXPECT_EQ(s["clipboard_clear_sec"], 0);
    // Derived from the delay: 0 seconds means no clearing, so the separate on/off key must follow
    // it.
    EXPECT_EQ(s["clipboard_auto_clear"], false);
    EXPECT_EQ(s["start_page"], "dash");
    EXPECT_EQ(s["start_page_user_set"], true);
    EXPECT_EQ(s["start_page_migrated_v3"], true);
    EXPECT_EQ(s["biometric_unlock"], false);
    // These two flags are stored as the words "yes" and "no", unlike the JSON booleans around
    // them, so they need text_flag_on to be read back.
    EXPECT_EQ(s["parano_mode"], "no");
    EXPECT_EQ(s["stealth_mode"], "no");
    EXPECT_EQ(s["language"], "fr");
    EXPECT_EQ(s["theme_mode"], "light");
    EXPECT_EQ(s["vault_master_hash"], "pbkdf2sha256$1$a$b");
    EXPECT_EQ(s["vault_default_profile"], "LAB");  // not written back to its old value
    EXPECT_EQ(page.vault_lock_entry->text(), "-3");   // the entry still shows what was typed
    EXPECT_TRUE(toasts(&page).contains("success:Settings saved"));
    // A successful save reports through a toast alone; a prompt here would stop the user for
    // nothing.
    EXPECT_TRUE(prompts.shown.empty());
}

// Opens (reads) and renames onto (writes) of settings.json while it watches
// the data folder.
class SettingsFileWatch {
public:
    // Non-blocking, so that read() fails once the queue is empty and counts() returns instead of
    // waiting for the next event.
    SettingsFileWatch() : fd_(inotify_init1(IN_NONBLOCK))
    {
        // Watches the folder and not the file, because a rename puts a new inode under the name
        // and a watch on the old file would miss it. Folder events also carry the file name that
        // counts() filters on.
        inotify_add_watch(fd_, qf::core::data_dir().c_str(), IN_OPEN | IN_MOVED_TO | IN_CREATE);
    }
    ~SettingsFileWatch() { ::close(fd_); }
    // (reads, writes) of settings.json seen so far.
    std::pair<int, int> counts()
    {
        // Aligned for inotify_event because the bytes are read in place through a cast pointer;
        // one read can return many events.
        alignas(inotify_event) char buf[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // An event about the folder itself has no name and a len of 0. The name is padded
                // with NULs, so it is compared as a C string and not over len bytes.
                if (e->len > 0 && std::string(e->name) == "settings.json") {
                    if (e->mask & IN_OPEN) ++reads_;
                    if (e->mask & (IN_MOVED_TO | IN_CREATE)) ++writes_;
                }
                // Records vary in length: the fixed header is followed by len bytes of name,
                // padding included.
                p += sizeof(inotify_event) + e->len;
            }
        }
        // Reading drains the queue while the totals stay, so a second call gives the counts since
        // construction and not since the previous call.
        return {reads_, writes_};
    }

private:
    int fd_;
    int reads_ = 0;
    int writes_ = 0;
};

TEST_F(PageSettingsTest, SaveReadsTheFileOnceAndWritesItOnce)
{
    write({{"language", "fr"}, {"user_mode", "advanced"}});
    PageSettingsV3 page(&area, nullptr);
    page.lang_menu->setCurrentText("en");
    // Created after the seeding and the page's own loading, so that only the traffic of the click
    // is counted.
    SettingsFileWatch watch;
    page.btn_save->click();
    EXPECT_EQ(watch.counts(), (std::pair<int, int>{1, 1}));
    // The translated texts follow the saved language without reading it.
    EXPECT_EQ(qf::core::get_language(), "en");
    EXPECT_EQ(qf::core::tr("nav.vault", "Coffre-fort"), "Coffre-fort");  // no table here: the default
    EXPECT_EQ(watch.counts(), (std::pair<int, int>{1, 1}));
    EXPECT_EQ(stored()["language"], "en");
    // Changing fr to en started the restart countdown, and this test leaves restart_app as it is,
    // so the timer is stopped before it can run out.
    for (auto* timer : page.findChildren<QTimer*>("restart_timer")) timer->stop();
}

TEST_F(PageSettingsTest, BadNumbersSaveNothing)
{
    PageSettingsV3 page(&area, nullptr);
    // Raw bytes are compared, so even a rewrite with equal values but another layout would be
    // noticed.
    const std::string before = qf::core::read_file_bytes(qf::core::settings_path());
    for (const char* bad : {"4.5", "ten", "30s"}) {
        page.clip_entry->setText(bad);
        page.btn_save->click();
        EXPECT_EQ(qf::core::read_file_bytes(qf::core::settings_path()), before) << bad;
    }
    // One error for each of the three attempts. ASSERT, because the next lines index into the
    // list.
    ASSERT_EQ(prompts.texts("error").size(), 3);
    EXPECT_EQ(prompts.shown[0].title, "Error");
    EXPECT_EQ(prompts.shown[0].text, "Please enter valid numeric values.");
}

TEST_F(PageSettingsTest, ResetPutsBackStoredValues)
{
    write({{"idle_lock_sec", 77}, {"debug_mode_enabled", true}});
    PageSettingsV3 page(&area, nullptr);
    const std::string before = qf::core::read_file_bytes(qf::core::settings_path());
    page.idle_entry->setText("5");
    page.debug_switch->setChecked(false);
    page.mode_menu->setCurrentText("simple");
    page.btn_reset->click();
    EXPECT_EQ(page.idle_entry->text(), "77");
    EXPECT_TRUE(page.debug_switch->isChecked());
    // user_mode was not in the file, so Reset returns to the default "advanced" and not to an
    // empty choice.
    EXPECT_EQ(page.mode_menu->currentText(), "advanced");
    EXPECT_EQ(qf::core::read_file_bytes(qf::core::settings_path()), before);
}

TEST_F(PageSettingsTest, LanguageChangeRestartsTwoSecondsLater)
{
    write({{"language", "en"}});
    PageSettingsV3 page(&area, nullptr);
    int restarts = 0;
    // Replaced before the first save, so that the countdown ends in a counter and not in a real
    // restart.
    page.restart_app = [&restarts] { ++restarts; };
    page.btn_save->click();  // unchanged language: no restart
    EXPECT_EQ(page.findChildren<QTimer*>("restart_timer").size(), 0);

    page.lang_menu->setCurrentText("fr");
    page.btn_save->click();
    EXPECT_EQ(stored()["language"], "fr");
    // The toast is already in French although the page was built in English: the new language
    // applies before the message is made.
    EXPECT_TRUE(toasts(&page).contains(QString::fromUtf8(
        "success:Langue changée en Français — redémarrage dans 2 secondes...")));
    auto timers = page.findChildren<QTimer*>("restart_timer");
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0]->interval(), 2000);
    EXPECT_EQ(restarts, 0);
    // Waits in the event loop, without which the timer could not fire; 4000 ms leaves room beyond
    // the 2000 ms countdown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return restarts == 1; }, 4000));
}

TEST_F(PageSettingsTest, ManualBackupNeedsAnUnlockedVault)
{
    PageSettingsV3 page(&area, nullptr);
    page.btn_backup->click();
    EXPECT_TRUE(toasts(&page).contains("warning:Vault not loaded."));

    qf::pages::PageVault vault(&area, nullptr);
    // Until this callback is set the page has no vault to ask, which is the "not loaded" case
    // above. It returns a pointer into the local vault, so it must not be used after that vault is
    // gone.
    page.vault_session_source = [&vault] { return &vault.session(); };
    vault.unlocked = false;
    page.btn_backup->click();
    EXPECT_TRUE(toasts(&page).contains("warning:Unlock the vault first."));

    vault.unlocked = true;
    // The fields are filled directly in place of a real unlock, giving the backup a password to
    // seal with and a document to seal.
    vault.master_password = qf::core::Secret("correct horse battery");
    vault.vault_data = qf::Json{{"version", 14}, {"entries", qf::Json::array()}};
    page.compression_switch->setChecked(true);
    page.btn_backup->click();
    EXPECT_EQ(stored()["backup_compression"], true);  // stored though Save was not pressed
    qf::core::BackupManager store(qf::core::get_vault_backup_dir());
    const auto listed = store.list_backups("date");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().second["reason"], "manual");
    // The .gz suffix shows that the switch set just before the click already applied to this very
    // backup.
    EXPECT_TRUE(listed.front().first.ends_with(".ksb.gz"));
    EXPECT_TRUE(toasts(&page).contains(
        QString::fromStdString("success:Backup created successfully. (" + listed.front().first + ")")));
    vault.unlocked = false;
    vault.master_password.reset();
}
