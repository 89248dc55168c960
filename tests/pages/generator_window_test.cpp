// The generator pages inside the real main window with the real vault page:
// a coherent password sent to a locked vault (the prompt, then saved or
// cancelled), and the batch page's records and copy of all.
#include "app/app_test_support.h"
#include "app/ui_kit.h"
#include "pages/page_batch.h"
#include "pages/page_coherent.h"
#include "pages/page_vault.h"
#include "support/toast_capture.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace qf;

namespace {

// Fixture that loads the real vault, coherent and batch pages into a window and starts each test
// with an existing but locked vault. A test that needs the vault open must queue one password
// answer first.
class GeneratorWindowTest : public test::AppTest {
protected:
    void SetUp() override
    {
        test::AppTest::SetUp();
        use_real_page<pages::PageVault>("vlt");
        use_real_page<pages::PageCoherent>("coh");
        use_real_page<pages::PageBatch>("bat");
        write_marker();
        make_window();
        vault_page = dynamic_cast<pages::PageVault*>(window->ensure_page_loaded("vlt"));
        ASSERT_NE(vault_page, nullptr);
        // A vault that exists and is locked.
        prompts.string_answers = {QString("master-1"), QString("master-1")};
        // Creating the vault takes two password answers, while the tests below queue just one to
        // open it again.
        ASSERT_TRUE(vault_page->ensure_unlocked());
        vault_page->lock_vault(true);
    }
    QStringList page_toasts()
    {
        QStringList out;
        // Kind and message are joined so that one lookup checks both, as in "success:...".
        for (const auto& [kind, message] : toasts.shown) out << kind + ":" + message;
        return out;
    }
    pages::PageCoherent* coherent()
    {
        auto* page = dynamic_cast<pages::PageCoherent*>(window->ensure_page_loaded("coh"));
        // The site is filled in before generating; it is what the saved entry later shows as its
        // service.
        page->entry_site->setText("intranet");
        page->generate();
        return page;
    }

    pages::PageVault* vault_page = nullptr;
    qf::testing::ToastCapture toasts;
};

TEST_F(GeneratorWindowTest, CoherentSendToALockedVaultPromptsThenSaves)
{
    pages::PageCoherent* page = coherent();
    // Read before sending, so the vault entry is compared with what the page showed and not with
    // the field afterwards.
    const QString password = page->entry_out->text();
    ASSERT_FALSE(password.isEmpty());
    prompts.string_answers = {QString("master-1")};
    page->save_to_vault();
    ASSERT_TRUE(vault_page->unlocked);
    // The vault was created empty, so a single entry can only be the one sent.
    ASSERT_EQ(vault_page->vault_data["entries"].size(), 1u);
    const Json& entry = vault_page->vault_data["entries"][0];
    EXPECT_EQ(entry["service"], "intranet");
    EXPECT_EQ(entry["password"], password.toStdString());
    EXPECT_EQ(entry["tag"], "Coherent Generator");
    EXPECT_EQ(entry["metadata"]["validity_days"], 365);
    EXPECT_TRUE(page_toasts().contains("success:Password saved to vault: intranet"));
}

TEST_F(GeneratorWindowTest, CoherentSendWithTheUnlockCancelledSavesNothing)
{
    pages::PageCoherent* page = coherent();
    const QString password = page->entry_out->text();
    // An empty optional plays the user cancelling the password prompt.
    prompts.string_answers = {std::nullopt};
    page->save_to_vault();
    EXPECT_FALSE(vault_page->unlocked);
    // A payload left pending here could be saved by a later unlock, which the end of the test
    // rules out.
    EXPECT_FALSE(window->pending_vault_payload.has_value());
    EXPECT_TRUE(page_toasts().contains("warning:The vault stayed locked: nothing was saved."));
    EXPECT_EQ(page->entry_out->text(), password);  // still there to send again

    // Unlocked afterwards: nothing was kept back.
    prompts.string_answers = {QString("master-1")};
    ASSERT_TRUE(vault_page->ensure_unlocked());
    // Lets the event loop run, so that a save deferred by a timer would show up before the entries
    // are checked.
    QTest::qWait(400);
    EXPECT_TRUE(vault_page->vault_data["entries"].empty());
}

TEST_F(GeneratorWindowTest, BatchRecordsOnceAndItsCopyIsClearedWithoutARecord)
{
    prompts.string_answers = {QString("master-1")};
    ASSERT_TRUE(vault_page->ensure_unlocked());
    auto* page = dynamic_cast<pages::PageBatch*>(window->ensure_page_loaded("bat"));
    ASSERT_NE(page, nullptr);
    // Counted after the unlock, so records made by opening the vault are not taken for the
    // batch's.
    const std::size_t before = window->history().size();
    page->entry_count->setText("120");
    page->generate_batch();
    ASSERT_EQ(window->history().size(), before + 120);
    EXPECT_EQ(window->history().back()["origin"], "Batch");
    // The history holds a mask and the length, not the password itself.
    EXPECT_EQ(window->history().back()["pwd"], "**** (16 car.)");
    const Json saved = read_json("history.json");
    EXPECT_EQ(saved.size(), window->history().size());
    // Mirrored into the open vault's timeline, which keeps its last 100.
    const Json& timeline = vault_page->vault_data["metadata"]["timeline"];
    // 120 records exceed the limit of 100, so the size is exactly 100 whatever the timeline held
    // before.
    ASSERT_EQ(timeline.size(), 100u);
    EXPECT_EQ(timeline.back()["action"], "Batch");

    const std::size_t records = window->history().size();
    page->copy_all();
    EXPECT_EQ(clipboard.content.value_or(""), page->txt_result->toPlainText());
    EXPECT_EQ(window->history().size(), records);  // no record
    ASSERT_TRUE(window->clipboard_clear_pending_ms().has_value());
    // Runs the clearing step directly instead of waiting out the pending delay.
    window->_clipboard_clear_step();
    EXPECT_FALSE(clipboard.content.has_value());

    // Cleared only while it still holds the batch.
    page->copy_all();
    // Plays another program replacing the clipboard between the copy and the clearing step, which
    // must then leave it alone.
    clipboard.content = QString("something else");
    window->_clipboard_clear_step();
    EXPECT_EQ(clipboard.content.value_or(""), "something else");
}

}  // namespace
