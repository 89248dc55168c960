/*
 * Checks the about page's texts, clipboard copies, diagnostic export and folder button in both
 * languages and in normal and stealth mode. Language and mode are process-wide settings that the
 * fixture sets just before it builds a page, and a page built earlier keeps its labels when they
 * change. The executable to hash and the folder opener are replaced through static hooks, so no
 * test hashes the real program or opens a real folder. Because all this state is shared, each
 * test's teardown puts it back.
 */
#include "pages/page_about.h"

#include "core/paths.h"
#include "core/settings_core.h"
#include "core/settings_manager.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>

using qf::pages::PageAbout;
namespace fs = std::filesystem;

namespace {

// Builds pages on demand rather than in SetUp, since language and mode must be chosen before
// construction and some tests compare two pages.
class PageAboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can restore the mode the process started with, whatever a test
        // assigns.
        saved_stealth = qf::core::STEALTH_MODE;
        ASSERT_TRUE(tmp.isValid());
    }
    void TearDown() override
    {
        qf::core::STEALTH_MODE = saved_stealth;
        qf::core::app_settings::set_language("fr");
        // Empty values remove the test hooks; they are static and would otherwise carry over into
        // the next test.
        PageAbout::set_executable_path_for_tests({});
        PageAbout::set_folder_opener_for_tests({});
    }
    std::unique_ptr<PageAbout> make(const char* language, bool stealth)
    {
        qf::core::app_settings::set_language(language);
        qf::core::STEALTH_MODE = stealth ? "yes" : "no";
        // The page has both a parent widget and a unique_ptr owner. The pointers are locals of the
        // test body, so each page dies before the area and detaches itself from it, and nothing is
        // deleted twice.
        return std::make_unique<PageAbout>(&area, nullptr);
    }

    std::string saved_stealth;
    QTemporaryDir tmp;
    QWidget area;
};

}  // namespace

TEST_F(PageAboutTest, NamesLabelsAndDescriptionByLanguageAndMode)
{
    auto en = make("en", false);
    EXPECT_EQ(en->name_label->text(), "Quillforge");
    EXPECT_EQ(en->version_label->text(), QString::fromUtf8("Version V-Beta  •  Mode NORMAL"));
    EXPECT_EQ(en->btn_copy_version->text(), "Copy Version");
    EXPECT_EQ(en->btn_open_folder->text(), "Open Portable Folder");
    const QString desc = en->get_description_text();
    EXPECT_TRUE(desc.startsWith("Quillforge is an advanced password manager"));
    EXPECT_TRUE(desc.contains(QString::fromUtf8("\n  • Batch generation up to 1000 passwords\n")));
    EXPECT_TRUE(desc.endsWith(QString::fromUtf8("  • Sensitive operations designed to minimize leaks\n")));
    // Counts line ends, the closing one included, so a line added to or dropped from the
    // description fails here even if the checked phrases remain.
    EXPECT_EQ(desc.count('\n'), 23);

    auto fr = make("fr", true);
    // Stealth mode swaps the large name for the cover name, while the version information label
    // keeps the real one.
    EXPECT_EQ(fr->name_label->text(), "System Tools Monitor");
    EXPECT_TRUE(fr->version_label->text().endsWith("Mode STEALTH"));
    EXPECT_EQ(fr->version_info_label->text(), "Quillforge V-Beta");
    EXPECT_EQ(fr->btn_copy_version->text(), "Copier version");
    EXPECT_EQ(fr->btn_export->text(), "Exporter diagnostic");
    EXPECT_TRUE(fr->get_description_text().contains(QString::fromUtf8("Sécurité :")));

    // Stealth turned on later: an existing page keeps what it showed.
    qf::core::STEALTH_MODE = "yes";
    // The English page was built in normal mode, so it still shows the real name.
    EXPECT_EQ(en->name_label->text(), "Quillforge");
}

TEST_F(PageAboutTest, CopiesVersionAndCreditsWithDigest)
{
    const fs::path exe = fs::path(tmp.path().toStdString()) / "prog";
    // The temporary stream is closed at the end of this statement, so the three bytes are on disk
    // before the page hashes them.
    std::ofstream(exe) << "abc";
    PageAbout::set_executable_path_for_tests(exe);

    auto stealthy = make("en", true);
    stealthy->copy_version();
    // The copied version follows stealth mode and uses the cover name; the credits copied next
    // keep the real name.
    EXPECT_EQ(QApplication::clipboard()->text(), "System Tools Monitor V-Beta");
    stealthy->copy_credits();
    // The digest is the well-known SHA-256 of "abc", in upper case.
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Quillforge\nVersion: V-Beta\n"
              "SHA256: BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\n");

    PageAbout::set_executable_path_for_tests(fs::path(tmp.path().toStdString()));  // a folder, not a file
    auto fr = make("fr", false);
    fr->copy_credits();
    // A path that cannot be hashed gives N/A instead of an error, and the French text puts a blank
    // before each colon.
    EXPECT_EQ(QApplication::clipboard()->text(), "Quillforge\nVersion : V-Beta\nSHA256 : N/A\n");
    PageAbout::set_executable_path_for_tests(fs::path(tmp.path().toStdString()) / "missing");
    EXPECT_EQ(PageAbout::executable_sha256(), "N/A");
}

TEST_F(PageAboutTest, DiagnosticKeysAndExport)
{
    qf::testing::ScriptedPrompts prompts;
    // Plants a sensitive setting, so the export can be checked for listing its key while leaving
    // out its value.
    qf::core::core_settings()["vault_master_hash"] = "pbkdf2sha256$600000$c2FsdA==$a2V5";
    auto page = make("en", true);
    const qf::Json report = page->build_diagnostic();
    std::vector<std::string> keys;
    for (const auto& [k, v] : report.items()) keys.push_back(k);
    // The order matters too: "exported_at" comes before "app_name", so the report keeps insertion
    // order rather than sorting its keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"exported_at", "app_name", "app_version", "stealth_mode",
                                              "runtime_version", "platform", "executable", "argv0", "cwd",
                                              "portable_dir", "config_file", "settings_keys"}));
    EXPECT_EQ(report["app_name"], "System Tools Monitor");
    EXPECT_EQ(report["stealth_mode"], true);
    EXPECT_EQ(report["config_file"], "quillforge.ini");
    EXPECT_EQ(report["portable_dir"], fs::absolute(qf::core::data_dir()).string());
    // 19 characters fit a date and time to the second, such as 2026-03-12T17:07:35, with no
    // fraction or zone.
    EXPECT_EQ(report["exported_at"].get<std::string>().size(), 19u);
    // rfind from position 0 is a prefix test, so the minor Qt version is free to change.
    EXPECT_TRUE(report["runtime_version"].get<std::string>().rfind("Qt 6", 0) == 0);
    const auto& settings_keys = report["settings_keys"];
    EXPECT_TRUE(std::is_sorted(settings_keys.begin(), settings_keys.end()));
    EXPECT_NE(std::find(settings_keys.begin(), settings_keys.end(), "vault_master_hash"), settings_keys.end());

    const QString target = tmp.path() + "/diag";
    // The empty answer cancels the first export; the second names a file without an extension, and
    // the page adds ".json".
    prompts.file_answers = {QString(), target};
    page->export_diagnostic();  // cancelled: nothing written, nothing shown
    // The one recorded item is the file question itself.
    EXPECT_EQ(prompts.shown.size(), 1u);
    page->export_diagnostic();
    QFile written(target + ".json");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_FALSE(text.contains("pbkdf2sha256"));  // key names only, never a value
    EXPECT_TRUE(text.startsWith("{\n  \"exported_at\": "));
    EXPECT_EQ(prompts.shown.back().kind, "info");
    EXPECT_EQ(prompts.shown.back().title, "Diagnostic Exported");
    EXPECT_EQ(prompts.shown.back().text, "File created:\n" + target + ".json");

    prompts.file_answers = {tmp.path() + "/no_such_folder/d.json"};
    page->export_diagnostic();
    // The target's folder does not exist, so the write fails and the user gets an error box rather
    // than the success message.
    EXPECT_EQ(prompts.shown.back().kind, "error");
    EXPECT_EQ(prompts.shown.back().title, "Error");
    EXPECT_TRUE(prompts.shown.back().text.startsWith("Cannot export diagnostic.\n"));
    // The settings are shared by the whole process, and TearDown does not remove this key.
    qf::core::core_settings().erase("vault_master_hash");

    auto fr = make("fr", false);
    prompts.file_answers = {tmp.path() + "/fr.json"};
    fr->export_diagnostic();
    // The last two items shown are the file question and then the confirmation, so the question is
    // second from the end.
    EXPECT_EQ(prompts.shown[prompts.shown.size() - 2].title, "Exporter un diagnostic");
    EXPECT_EQ(prompts.shown.back().title, QString::fromUtf8("Diagnostic exporté"));
}

TEST_F(PageAboutTest, OpensTheProgramFolder)
{
    QStringList opened;
    PageAbout::set_folder_opener_for_tests([&opened](const QString& dir) {
        // Records the folder instead of opening it; the list comparison below also proves that one
        // click makes exactly one call.
        opened << dir;
        return true;
    });
    auto page = make("en", false);
    page->btn_open_folder->click();
    EXPECT_EQ(opened, QStringList{QString::fromStdString(fs::absolute(qf::core::data_dir()).string())});
    // An opener that reports failure must not make the page throw.
    PageAbout::set_folder_opener_for_tests([](const QString&) { return false; });
    EXPECT_NO_THROW(page->open_portable_dir());  // logged only
}
