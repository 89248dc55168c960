// The vault page reaches the main window only through its page host: the
// verifier, the activity records, the secure clipboard, the pending
// generator payload and the kept biometric password all come from the host.
#include "common/errors.h"
#include "core/master_verifier.h"
#include "pages/page_vault_support.h"
#include "support/fake_page_host.h"
#include "support/log_capture.h"

#include <QPushButton>
#include <QTest>

using namespace qf;

namespace {

class VaultPageHostTest : public qf::testing::VaultPageTest {
protected:
    pages::PageVault* make_hosted_page()
    {
        page = std::make_unique<pages::PageVault>(nullptr, &host);
        return page.get();
    }
    qf::testing::FakePageHost host;
};

TEST_F(VaultPageHostTest, CreationAsksTheHostsVerifierAndRecordsThroughTheHost)
{
    host.verifier = core::make_master_verifier("wizard-pw", 1000);
    make_hosted_page();
    prompts.string_answers = {QString("not-it")};
    EXPECT_FALSE(page->ensure_unlocked());
    EXPECT_TRUE(host.records.empty());
    prompts.string_answers = {QString("wizard-pw")};
    ASSERT_TRUE(page->ensure_unlocked());

    ASSERT_EQ(host.records.size(), 2u);
    EXPECT_EQ(host.records[0].origin, "Vault");
    EXPECT_EQ(host.records[0].tag, "vault");
    EXPECT_EQ(host.records[0].password, "");  // a vault record never carries a password
    EXPECT_EQ(host.records[0].details, "Coffre créé — profile=PRO");
    EXPECT_EQ(host.records[1].details, "Coffre déverrouillé — profile=PRO");
}

TEST_F(VaultPageHostTest, CopiesGoThroughTheHostsSecureClipboard)
{
    make_hosted_page();
    create_open_vault("pw-123456");
    entries().push_back(json_loads(R"({"id": "1", "service": "Mail", "category": "Web", "password": "pw-copy-1"})"));
    page->refresh_table();
    page->select_entry_at(0);
    page->copy_password();
    ASSERT_EQ(host.copies.size(), 1u);
    EXPECT_EQ(host.copies[0].text, "pw-copy-1");
    EXPECT_EQ(host.copies[0].source, "vault");
    EXPECT_EQ(host.records.back().details, "Mot de passe copié — Mail (Web)");
}

// A user action of the page that fails midway (here the clipboard refuses
// the copy) is logged once under the action's tag and shown in the page's
// error box with the failure's text; nothing says it succeeded.
TEST_F(VaultPageHostTest, AFailedActionIsLoggedAndShownInThePagesErrorBox)
{
    struct RefusingClipboard : qf::testing::FakePageHost {
        void secure_copy_to_clipboard(const std::string&, const std::string& = {}) override
        {
            throw OSError("clipboard unavailable");
        }
    } refusing;
    page = std::make_unique<pages::PageVault>(nullptr, &refusing);
    create_open_vault("pw-123456");
    entries().push_back(json_loads(R"({"id": "1", "service": "Mail", "category": "Web", "password": "pw-copy-1"})"));
    page->refresh_table();
    page->select_entry_at(0);
    prompts.shown.clear();
    toasts.clear();

    qf::testing::ScopedLogCapture log;
    auto* copy = page->findChild<QPushButton*>("detailCopy");
    ASSERT_NE(copy, nullptr);
    copy->click();

    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "error");
    EXPECT_EQ(prompts.shown[0].title, "Erreur");
    EXPECT_EQ(prompts.shown[0].text, QString::fromUtf8("L'opération a échoué : clipboard unavailable"));
    int lines = 0;
    for (const std::string& line : log.capture->lines())
        if (line.starts_with("[ERROR vault.operation] OSError: clipboard unavailable\n")) ++lines;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(toasts.empty());
    EXPECT_TRUE(page->unlocked);
    page.reset();  // before the host it uses
}

TEST_F(VaultPageHostTest, ThePendingPayloadIsTakenFromTheHostsSlot)
{
    make_hosted_page();
    create_open_vault("pw-123456");
    host.pending = app::make_generator_payload("example.org", " Gen-pw-1 ");
    page->consume_pending_from_generator(true);
    EXPECT_FALSE(host.pending.has_value());
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0]["password"], "Gen-pw-1");
}

TEST_F(VaultPageHostTest, TheBiometricCopyIsKeptOnlyWhenTheHostIsReady)
{
    struct Case {
        const char* name;
        bool method;
        bool setting;
        bool kept;
    };
    const Case cases[] = {
        {"ready", true, true, true},
        {"no method", false, true, false},
        {"setting off", true, false, false},
    };
    for (const Case& c : cases) {
        page.reset();
        std::filesystem::remove(core::get_vault_path());
        host.biometric_method = c.method;
        host.biometric_setting = c.setting;
        host.kept_password.reset();
        make_hosted_page();
        create_open_vault("pw-123456");
        EXPECT_EQ(host.kept_password.has_value(), c.kept) << c.name;
    }

    // Ready: an unlock keeps the copy; a passed check then opens without the
    // prompt, a failed one asks.
    host.biometric_setting = true;
    page->lock_vault(true);
    prompts.string_answers = {QString("pw-123456")};
    ASSERT_TRUE(page->ensure_unlocked());
    ASSERT_TRUE(host.kept_password.has_value());
    EXPECT_EQ(*host.kept_password, "pw-123456");
    page->lock_vault(true);
    host.biometric_answer = {true, {}};
    const auto asked = prompts.texts("string").size();
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_EQ(prompts.texts("string").size(), asked);
    EXPECT_EQ(host.biometric_checks, 1);
    page->lock_vault(true);
    host.biometric_answer = {false, "refused"};
    prompts.string_answers = {QString("pw-123456")};
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_EQ(prompts.texts("string").size(), asked + 1);
}

}  // namespace
