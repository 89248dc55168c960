// The vault page inside the real main window: history records, the secure
// clipboard, the wizard's verifier and the generator hand-over.
#include "app/app_test_support.h"
#include "app/biometric.h"
#include "app/generator_payload.h"
#include "app/ui_kit.h"
#include "core/master_verifier.h"
#include "core/settings_manager.h"
#include "pages/page_random.h"
#include "pages/page_vault.h"
#include "support/toast_capture.h"

#include <QLineEdit>

#include <fstream>

using namespace qf;

namespace {

class VaultPageWindowTest : public test::AppTest {
protected:
    void SetUp() override
    {
        test::AppTest::SetUp();
        use_real_page<pages::PageVault>("vlt");
        write_marker();
        make_window();
        page = dynamic_cast<pages::PageVault*>(window->ensure_page_loaded("vlt"));
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override
    {
        test::AppTest::TearDown();
    }
    QStringList history_details() const
    {
        QStringList out;
        for (const auto& h : window->history()) out << QString::fromStdString(h.value("details", ""));
        return out;
    }

    pages::PageVault* page = nullptr;
    qf::testing::ToastCapture toast_capture;
    std::vector<std::pair<QString, QString>>& toasts = toast_capture.shown;  // (kind, message)
};

}  // namespace

TEST_F(VaultPageWindowTest, CreationRecordsHistoryAndCopyGoesThroughTheSecureClipboard)
{
    prompts.string_answers = {QString("master-1"), QString("master-1")};
    ASSERT_TRUE(page->ensure_unlocked());
    const QStringList details = history_details();
    ASSERT_GE(details.size(), 2);
    EXPECT_EQ(details[details.size() - 2], "Coffre créé — profile=PRO");
    EXPECT_EQ(details.last(), "Coffre déverrouillé — profile=PRO");
    // Each action: the recorder's event, then the page's own.
    const Json& tl = page->vault_data["metadata"]["timeline"];
    ASSERT_EQ(tl.size(), 4u);
    EXPECT_EQ(tl[0]["action"], "Vault");
    EXPECT_EQ(tl[1]["action"], "create");

    page->session().settle();
    page->vault_data["entries"].push_back(json_loads(R"({"id": "1", "service": "Mail", "password": "pw-copy-1"})"));
    page->refresh_table();
    page->select_entry_at(0);
    page->copy_password();
    EXPECT_EQ(clipboard.content.value_or(""), "pw-copy-1");
    EXPECT_TRUE(window->clipboard_clear_pending_ms().has_value());
    EXPECT_EQ(history_details().last(), "Mot de passe copié — Mail ()");
    window->_clipboard_clear_step();
    EXPECT_FALSE(clipboard.content.has_value() && *clipboard.content == "pw-copy-1");
}

TEST_F(VaultPageWindowTest, CreationWithTheWizardVerifier)
{
    window->vault_master_hash = core::make_master_verifier("wizard-pw", 1000);
    prompts.string_answers = {QString("not-it")};
    EXPECT_FALSE(page->ensure_unlocked());
    EXPECT_EQ(prompts.texts("error").last(), "Mot de passe incorrect.\nVeuillez entrer le mot de passe défini dans le wizard.");
    EXPECT_FALSE(std::filesystem::exists(core::get_vault_path()));
    prompts.string_answers = {QString("wizard-pw")};
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_TRUE(std::filesystem::exists(core::get_vault_path()));
}

TEST_F(VaultPageWindowTest, GeneratorPayloadsReachTheVault)
{
    prompts.string_answers = {QString("master-1"), QString("master-1")};
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_EQ(window->deliver_generator_payload_to_vault(app::make_generator_payload("example.org", " Gen-pw-1 ")),
              "saved");
    ASSERT_EQ(page->vault_data["entries"].size(), 1u);
    EXPECT_EQ(page->vault_data["entries"][0]["service"], "example.org");
    EXPECT_EQ(page->vault_data["entries"][0]["password"], "Gen-pw-1");
    EXPECT_FALSE(window->pending_vault_payload.has_value());

    // Same service and password again: warned, added all the same.
    window->deliver_generator_payload_to_vault(app::make_generator_payload("example.org", "Gen-pw-1"));
    EXPECT_EQ(page->vault_data["entries"].size(), 2u);
    bool warned = false;
    for (const auto& [k, m] : toasts) warned |= k == "warning" && m.contains("existe déjà");
    EXPECT_TRUE(warned);

    // Invalid payload: dropped, slot emptied.
    window->pending_vault_payload = app::make_generator_payload(" ", "x");
    page->consume_pending_from_generator(true);
    EXPECT_FALSE(window->pending_vault_payload.has_value());
    EXPECT_EQ(page->vault_data["entries"].size(), 2u);

    // Pending while locked: taken about 300 ms after the next unlock.
    page->lock_vault(true);
    window->pending_vault_payload = app::make_generator_payload("later.org", "Later-pw-2");
    prompts.string_answers = {QString("master-1")};
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_EQ(page->vault_data["entries"].size(), 2u);
    QTest::qWait(600);
    EXPECT_EQ(page->vault_data["entries"].size(), 3u);
}

// A password sent from the random page: whatever road the hand-over takes
// (the vault open, opened through the prompt, left locked, or open with a
// vault file that cannot be written), one toast tells what happened to the
// file, and the error box of a failed save stays beside it.
TEST_F(VaultPageWindowTest, EachHandOverShowsOneToastThatTellsWhatHappenedToTheFile)
{
    use_real_page<pages::PageRandom>("rnd");
    auto* random = dynamic_cast<pages::PageRandom*>(window->ensure_page_loaded("rnd"));
    ASSERT_NE(random, nullptr);
    prompts.string_answers = {QString("master-1"), QString("master-1")};
    ASSERT_TRUE(page->ensure_unlocked());
    const auto send = [&](const QString& password) {
        toasts.clear();
        prompts.shown.clear();
        random->result_entry->setText(password);
        random->send_to_vault();
    };
    using Toast = std::pair<QString, QString>;

    send("Sent-open-1");
    EXPECT_EQ(toasts, (std::vector<Toast>{{"success", "Password added to vault!"}}));

    page->lock_vault(true);
    prompts.string_answers = {QString("master-1")};
    send("Sent-locked-2");
    EXPECT_EQ(toasts, (std::vector<Toast>{{"success", "Password added to vault!"}}));
    ASSERT_TRUE(page->unlocked);
    EXPECT_EQ(page->vault_data["entries"].size(), 2u);

    page->lock_vault(true);
    send("Sent-cancelled-3");  // the prompt is closed
    EXPECT_EQ(toasts, (std::vector<Toast>{{"warning", "The vault stayed locked: nothing was saved."}}));

    // The vault file cannot be written: the entry is only in memory.
    prompts.string_answers = {QString("master-1")};
    ASSERT_TRUE(page->ensure_unlocked());
    const std::filesystem::path file = core::get_vault_path();
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "blocker");
    send("Sent-unwritten-4");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, "error");
    EXPECT_TRUE(toasts[0].second.contains("could not be written")) << toasts[0].second.toStdString();
    EXPECT_EQ(prompts.texts("error").size(), 1);
    EXPECT_EQ(page->vault_data["entries"].size(), 3u);
}

namespace {

// The biometric service of the window with a stand-in fingerprint tool.
class BiometricVaultTest : public VaultPageWindowTest {
protected:
    void SetUp() override
    {
        VaultPageWindowTest::SetUp();
        ASSERT_TRUE(tools.isValid());
        app::BiometricAuth::set_fprintd_dir_for_tests(tools.path().toStdString());
    }
    void TearDown() override
    {
        app::BiometricAuth::set_fprintd_dir_for_tests({});
        VaultPageWindowTest::TearDown();
    }
    // The fingerprint check answers with `exit_code`; without a tool the
    // system offers no method.
    void fingerprint(std::optional<int> exit_code)
    {
        const auto tool = std::filesystem::path(tools.path().toStdString()) / "fprintd-verify";
        std::filesystem::remove(tool);
        if (exit_code) {
            std::ofstream(tool) << "#!/bin/sh\nexit " << *exit_code << "\n";
            std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        }
        window->biometric_auth = std::make_shared<app::BiometricAuth>("Linux");
    }
    void setting(bool on) { window->settings_manager().set("biometric_unlock", on, false); }
    int password_prompts() const { return static_cast<int>(prompts.texts("string").size()); }

    QTemporaryDir tools;
};

}  // namespace

TEST_F(BiometricVaultTest, TheSystemCheckReleasesTheKeptPasswordAndAFailureAsks)
{
    fingerprint(0);
    setting(true);
    prompts.string_answers = {QString("master-1"), QString("master-1")};
    ASSERT_TRUE(page->ensure_unlocked());
    ASSERT_TRUE(window->_biometric_session_password.has_value());
    ASSERT_EQ(*window->_biometric_session_password, "master-1");

    // A verified finger opens the vault without the prompt.
    page->lock_vault(true);
    const int asked = password_prompts();
    toasts.clear();
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_EQ(password_prompts(), asked);
    ASSERT_TRUE(page->master_password.has_value());
    EXPECT_EQ(*page->master_password, "master-1");
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.front(), (std::pair<QString, QString>{"success", "Biometric authentication successful"}));

    // A refused finger falls back to the prompt.
    page->lock_vault(true);
    fingerprint(1);
    prompts.string_answers = {QString("master-1")};
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_EQ(password_prompts(), asked + 1);

    // A kept password that no longer opens the file is dropped after the
    // failure, so the next attempt asks instead of failing again.
    page->lock_vault(true);
    fingerprint(0);
    window->_biometric_session_password = core::Secret("stale");
    EXPECT_FALSE(page->ensure_unlocked());
    EXPECT_EQ(prompts.shown.back().kind, "error");
    EXPECT_FALSE(window->_biometric_session_password.has_value());
    prompts.string_answers = {QString("master-1")};
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_EQ(password_prompts(), asked + 2);
}

TEST_F(BiometricVaultTest, NoCopyOfThePasswordWithoutAMethodOrWithTheSettingOff)
{
    struct Case {
        const char* name;
        std::optional<int> tool;
        bool on;
    };
    prompts.string_answers = {QString("master-1"), QString("master-1")};
    ASSERT_TRUE(page->ensure_unlocked());
    for (const Case& c : {Case{"no method", std::nullopt, true}, Case{"setting off", 0, false}}) {
        fingerprint(c.tool);
        setting(c.on);
        window->_biometric_session_password.reset();
        page->lock_vault(true);
        prompts.string_answers = {QString("master-1")};
        ASSERT_TRUE(page->ensure_unlocked()) << c.name;
        EXPECT_FALSE(window->_biometric_session_password.has_value()) << c.name;
        EXPECT_EQ(prompts.shown.back().kind, "string") << c.name;  // asked, no check ran
    }
}
