// A page built without the main window runs on a standalone host of its
// own: it shows no other page, records nothing, copies to the system
// clipboard and reads the settings file.
#include "app/page.h"
#include "app/page_host.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "core/settings_manager.h"
#include "pages/page_random.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace qf;

// Gives each test an empty data folder and an empty clipboard, both of which are otherwise shared
// by the whole process.
class StandaloneHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        core::set_data_dir_for_tests(dir.path().toStdString());
        // Must follow the change of folder, so that the settings held in memory come from the
        // temporary folder and not from the one used before.
        core::reload_core_settings();
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        QApplication::clipboard()->clear();
        // The override goes before `dir` is destroyed and deletes its folder, so no path to a
        // removed folder stays behind.
        core::set_data_dir_for_tests({});
    }
    QTemporaryDir dir;
};

TEST_F(StandaloneHost, AnswersAsAProgramWithoutAWindow)
{
    // Written through a separate manager, so the value read back below shows that the host takes
    // its settings from the file.
    core::SettingsManager().update(Json{{"hide_activity", true}});
    const std::unique_ptr<app::PageHost> host = app::standalone_page_host();
    EXPECT_EQ(host->host_window(), nullptr);
    // Navigation has to be a harmless no-op here, because pages call it without knowing which kind
    // of host they have.
    host->show_page("vlt");
    EXPECT_EQ(host->ensure_page_loaded("vlt"), nullptr);
    EXPECT_TRUE(host->pages().empty());
    host->add_history_entry("Random", "pw", "", "");
    EXPECT_TRUE(host->history().empty());
    EXPECT_EQ(host->deliver_generator_payload_to_vault(app::make_generator_payload("site", "pw", "Random")),
              "unavailable");
    EXPECT_FALSE(host->take_pending_vault_payload().has_value());
    EXPECT_TRUE(host->master_verifier().empty());
    EXPECT_FALSE(host->biometric_ready());
    EXPECT_FALSE(host->biometric_authenticate("x").success);
    EXPECT_EQ(host->settings_manager().value("hide_activity"), true);

    host->secure_copy_to_clipboard("copied", "random");
    EXPECT_EQ(QApplication::clipboard()->text(), "copied");
    // Copying an empty value is how a page clears the clipboard.
    host->secure_copy_to_clipboard({}, "panic");
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

TEST_F(StandaloneHost, APageBuiltWithoutAHostHasOneOfItsOwn)
{
    // The page gets no host, so it must create one itself; generating and copying then work as
    // they do inside the program.
    pages::PageRandom page(nullptr, nullptr);
    ASSERT_NE(page.host(), nullptr);
    EXPECT_EQ(page.host()->host_window(), nullptr);
    page.generate();
    page.copy_pwd();
    EXPECT_FALSE(QApplication::clipboard()->text().isEmpty());
}

}  // namespace
