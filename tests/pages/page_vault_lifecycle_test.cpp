/*
 * Takes the vault page through creation, unlock, lock, auto-lock and profile switch, with scripted
 * answers standing in for the user's typing. Answers go into prompts.string_answers before the
 * call that asks for them; afterwards the tests look at the page's state, the texts it showed and
 * the vault file. What was written is judged by decrypting the file again with sealcask, not by
 * the page's own copy. An unlock also saves the file, so a test that reads it either waits with
 * wait_for_unlock_save or checks that a lock or a quit right after leaves that save whole.
 */
#include "page_vault_support.h"

#include "app/ui_kit.h"
#include "core/atomic_file.h"
#include "core/debug_manager.h"
#include "core/paths_for_tests.h"
#include "core/settings_manager.h"
#include "sealcask/sealcask.h"
#include "sealcask/testing.h"
#include "support/fixtures.h"
#include "vault/secure_password_dialog.h"
#include "vault/vault_document.h"

#include <limits>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

using namespace qf;
using qf::testing::child;
using qf::testing::field;
using qf::testing::VaultPageTest;

namespace {

// Returns the raw bytes of a sealed sample, so that a test can both put them on disk as the vault
// and decrypt them for comparison.
std::string fixture(const std::string& name) { return core::read_file_bytes(qf::testing::fixture_path("sealcask/" + name)); }

}  // namespace

TEST_F(VaultPageTest, StartsLockedOnTheStoredProfile)
{
    // Stored as the program stores them: the settings file (read by the
    // page's host) and the core's map.
    core::SettingsManager stored;
    // Lower case and a negative number on purpose: the page must turn them into "PERSO" and a
    // delay of 0.
    stored.update(Json{{"vault_default_profile", "perso"}, {"vault_auto_lock_minutes", -3}});
    core::core_settings()["vault_default_profile"] = "perso";
    core::core_settings()["vault_auto_lock_minutes"] = -3;
    // Made only after both stores are filled: the checks below call nothing in between, so the
    // page has to pick up the profile and the delay by itself.
    make_page();
    EXPECT_EQ(page->profile, "PERSO");
    EXPECT_EQ(core::get_vault_profile(), "PERSO");
    EXPECT_EQ(child<QLabel>(*page, "vaultTitle")->text(), "Coffre-fort (Tolvane) – PERSO");
    EXPECT_EQ(page->auto_lock_delay, 0);
    EXPECT_FALSE(page->unlocked);
    EXPECT_EQ(child<QLabel>(*page, "vaultLedText")->text(), "Verrouillé");
    EXPECT_EQ(child<QLabel>(*page, "vaultCryptoInfo")->text(), "Quillforge V14 • AES-256-GCM • PBKDF2-200k");
    // Text that is no number gives the default of five minutes, 5 x 60 = 300 seconds, not the 0
    // that a negative number gives.
    page->set_auto_lock_delay("x");
    EXPECT_EQ(page->auto_lock_delay, 300);
    // A locked vault has no view to switch: the call warns and leaves the mode as it was.
    page->toggle_view_mode();
    EXPECT_EQ(toast_texts("warning"), QStringList{"Unlock vault first"});
    EXPECT_EQ(page->view_mode, "table");
}

// The auto-lock minutes follow the settings' whole-number rule, the key's
// default for what is no number, and never overflow the delay.
TEST_F(VaultPageTest, AutoLockMinutesReadAsTheSettingsRuleSays)
{
    make_page();
    // Fractions are cut, text may carry spaces and a sign, and true counts as 1: 2.9 gives 2 x 60
    // = 120. The last row is held to the most whole minutes whose seconds fit an int; with 32 bits
    // that is 2147483647 / 60 = 35791394 minutes, or 2147483640 seconds.
    const struct {
        Json minutes;
        int seconds;
    } cases[] = {
        {7, 420},      {" 7 ", 420},  {"+2", 120}, {2.9, 120},  {true, 60},
        {-3, 0},       {"x", 300},    {nullptr, 300}, {Json::array(), 300},
        {1000000000000LL, std::numeric_limits<int>::max() / 60 * 60},
    };
    for (const auto& c : cases) {
        page->set_auto_lock_delay(c.minutes);
        EXPECT_EQ(page->auto_lock_delay, c.seconds) << c.minutes.dump();
    }
}

TEST_F(VaultPageTest, CreationWithoutVerifierChecksLengthAndConfirmation)
{
    make_page();
    // Asked for after make_page, because building the page sets the profile and the path depends
    // on it.
    const auto vault_file = core::get_vault_path();
    prompts.string_answers = {QString("12345")};
    EXPECT_FALSE(page->ensure_unlocked());
    // Characters are code points: five emoji are five, not ten.
    prompts.string_answers = {QString::fromUtf8("🔑🔑🔑🔑🔑")};
    EXPECT_FALSE(page->ensure_unlocked());
    prompts.string_answers = {std::nullopt};
    EXPECT_FALSE(page->ensure_unlocked());
    prompts.string_answers = {QString("abcdef"), QString("abcdeg")};
    EXPECT_FALSE(page->ensure_unlocked());
    prompts.string_answers = {QString("abcdef"), std::nullopt};
    EXPECT_FALSE(page->ensure_unlocked());
    // Three warnings for the three first answers: five digits, five emoji and a cancelled prompt,
    // which gets the same text as a short password.
    EXPECT_EQ(prompts.texts("warning"),
              (QStringList{"Au moins 6 caractères.", "Au moins 6 caractères.", "Au moins 6 caractères."}));
    // A cancelled confirmation is reported like a wrong one, hence two equal errors.
    EXPECT_EQ(prompts.texts("error"),
              (QStringList{"Les deux saisies ne correspondent pas.", "Les deux saisies ne correspondent pas."}));
    // None of the five refused attempts may leave a file behind, or the next unlock would take it
    // for an existing vault.
    EXPECT_FALSE(std::filesystem::exists(vault_file));

    // Six characters only if the spaces count: trimmed, "ab" would be too short. The password must
    // also be kept with its spaces, since the file is sealed with exactly what was typed.
    prompts.string_answers = {QString("  ab  "), QString("  ab  ")};
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_TRUE(std::filesystem::exists(vault_file));
    EXPECT_EQ(page->master_password.value(), "  ab  ");
    EXPECT_EQ(child<QLabel>(*page, "vaultLedText")->text(), "Déverrouillé");
    const Json& tl = page->vault_data["metadata"]["timeline"];
    ASSERT_EQ(tl.size(), 2u);
    EXPECT_EQ(tl[0]["action"], "create");
    EXPECT_EQ(tl[1]["action"], "unlock");
    EXPECT_EQ(tl[1]["details"], "profile=PRO");
    EXPECT_TRUE(toasts.empty());  // creation shows no toast

    // Already open: no prompt, no record.
    const auto shown = prompts.shown.size();
    EXPECT_TRUE(page->ensure_unlocked());
    EXPECT_EQ(prompts.shown.size(), shown);
    EXPECT_EQ(page->vault_data["metadata"]["timeline"].size(), 2u);
}

TEST_F(VaultPageTest, FailedCreationForgetsThePasswordAndSaysWhy)
{
    // A folder where nobody, not even root, can create a file.
    core::set_data_dir_for_tests("/proc/self");
    // The page is made after the data folder has moved, so its vault path already points to the
    // place that cannot be written.
    make_page();
    prompts.string_answers = {QString("abcdef"), QString("abcdef")};
    bool ok = true;
    // The failure may come back as false or as an exception; both count as a refusal here, and the
    // checks below look at the state that is left.
    try {
        ok = page->ensure_unlocked();
    } catch (...) {
        ok = false;
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(page->unlocked);
    // The password was accepted and confirmed before the write failed, so it must be dropped
    // again: no vault stands behind it.
    EXPECT_FALSE(page->master_password.has_value());
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_TRUE(prompts.texts("error")[0].startsWith("Le coffre n'a pas pu être créé : "));
}

TEST_F(VaultPageTest, UnlockWithWrongRightAndOldFormatFiles)
{
    create_open_vault("right-pass");
    page->lock_vault();
    EXPECT_EQ(toast_texts("success").last(), "Coffre verrouillé");
    // A lock has to clear the password and the decrypted entries from the page, not just change
    // the buttons and the light.
    EXPECT_FALSE(page->master_password.has_value());
    EXPECT_TRUE(page->vault_data["entries"].empty());

    prompts.string_answers = {QString("wrong-pass")};
    EXPECT_FALSE(page->ensure_unlocked());
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_EQ(prompts.texts("error")[0],
              "Mot de passe incorrect. Le coffre ne peut pas être déverrouillé.\n\n"
              "Vérifiez votre mot de passe maître et réessayez.");
    EXPECT_FALSE(page->unlocked);

    prompts.string_answers = {QString("")};  // empty answer: quiet cancel
    EXPECT_FALSE(page->ensure_unlocked());
    // Still the one error from the wrong password: an empty answer is not tried as a password.
    EXPECT_EQ(prompts.texts("error").size(), 1);

    prompts.string_answers = {QString("right-pass")};
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_EQ(toast_texts("success").last(), "Coffre déverrouillé OK");
    // The key derivation ran under the UI kit's busy window (still fading out).
    bool spinner_seen = false;
    // The busy window is a top-level widget of its own, so it is looked for in the whole
    // application and not among the page's children. Several may still be there; one with the
    // right text is enough.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != "qf_spinner") continue;
        for (auto* label : w->findChildren<QLabel*>())
            spinner_seen |= label->text() == QString::fromUtf8("Déverrouillage du coffre...");
    }
    EXPECT_TRUE(spinner_seen);
    EXPECT_FALSE(child<QPushButton>(*page, "vaultUnlock")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(*page, "vaultLock")->isEnabled());
    EXPECT_TRUE(page->vault_data["metadata"].contains("last_unlock"));

    // The vault must be locked before its file is replaced: on an open vault ensure_unlocked
    // returns true without asking or reading anything.
    page->lock_vault(true);
    core::write_file_atomic(core::get_vault_path(), "{\"file_version\": 13}");
    // The right password, so that the refusal can only come from the file's format.
    prompts.string_answers = {QString("right-pass")};
    EXPECT_FALSE(page->ensure_unlocked());
    EXPECT_EQ(prompts.shown.back().title, "Ancien format");
    EXPECT_EQ(prompts.shown.back().text,
              "Le coffre est dans un ancien format non compatible V14.\nUne migration sera nécessaire.");
}

// The derivation's memory is prepared while the prompt stays open, and no
// block is left held once the unlock ends, opened or closed.
TEST_F(VaultPageTest, APromptLeftOpenPreparesTheDerivationMemoryAndNothingIsHeldAfter)
{
    // The memory prepared here belongs to Argon2; without that library there is nothing to
    // observe.
    if (!sealcask::HAS_ARGON2) GTEST_SKIP() << "no Argon2 library";
    create_open_vault("right-pass");
    page->lock_vault(true);
    bool ready = false;
    // Sets a callback that runs while the prompt is open and turns the event loop until the memory
    // is ready. After five seconds it gives up, so memory that never comes shows as a failed check
    // and not as a hang. Resetting the flag keeps the second run from passing on the first one's
    // result.
    const auto keep_prompt_open = [this, &ready] {
        ready = false;
        prompts.while_prompting = [&ready] {
            QElapsedTimer open;
            open.start();
            while (open.elapsed() < 5000 && !sealcask::testing::derivation_memory_ready())
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            // Read while the prompt is still open, because by the time ensure_unlocked returns the
            // memory must be gone again.
            ready = sealcask::testing::derivation_memory_ready();
        };
    };
    keep_prompt_open();
    prompts.string_answers = {QString("right-pass")};
    ASSERT_TRUE(page->ensure_unlocked());
    EXPECT_TRUE(ready);
    EXPECT_FALSE(sealcask::testing::derivation_memory_ready());

    page->lock_vault(true);
    keep_prompt_open();
    // The cancelled prompt is the other way out: no derivation uses the memory, yet it must be
    // released just the same.
    prompts.string_answers = {std::nullopt};
    EXPECT_FALSE(page->ensure_unlocked());
    EXPECT_TRUE(ready);
    EXPECT_FALSE(sealcask::testing::derivation_memory_ready());
}

TEST_F(VaultPageTest, OpensAFileOfTheFormatAndKeepsItsUnknownKeys)
{
    // A file sealed by hand (not by this program), with extra keys.
    make_page();
    core::write_file_atomic(core::get_vault_path(), fixture("argon2id_pro.ksb"));
    // Decrypted from the sample and not from the vault path, since the unlock's save writes over
    // the file there.
    const Json original = sealcask::decrypt_vault_bytes(fixture("argon2id_pro.ksb"), "password");
    prompts.string_answers = {QString("password")};
    ASSERT_TRUE(page->ensure_unlocked());
    // The unlock returns before its save is done; reading the file earlier could still give the
    // old content.
    wait_for_unlock_save();

    const Json saved = sealcask::decrypt_vault_bytes(core::read_file_bytes(core::get_vault_path()), "password");
    for (auto it = original.begin(); it != original.end(); ++it) {
        // These two are expected to change: the unlock adds to the metadata and fills gaps in the
        // entries, which are compared key by key below.
        if (it.key() == "entries" || it.key() == "metadata") continue;
        EXPECT_EQ(saved[it.key()], it.value()) << it.key();
    }
    ASSERT_EQ(saved["entries"].size(), original["entries"].size());
    for (std::size_t i = 0; i < original["entries"].size(); ++i) {
        const Json& before = original["entries"][i];
        // An entry that is no object has no keys to compare and gets no back-fill; the size check
        // above already shows that it was kept.
        if (!before.is_object()) continue;
        for (auto it = before.begin(); it != before.end(); ++it) {
            // The keys an unlock may fill in or work out anew; the others must come back as they
            // were.
            if (it.key() == "security_score" || it.key() == "created" || it.key() == "updated" || it.key() == "id")
                continue;
            EXPECT_EQ(saved["entries"][i][it.key()], it.value()) << it.key();
        }
        // Back-fills reached the file.
        EXPECT_FALSE(saved["entries"][i]["id"].get<std::string>().empty());
        EXPECT_FALSE(saved["entries"][i]["created"].get<std::string>().empty());
    }
}

TEST_F(VaultPageTest, BackfillsRunAtUnlockAndReachTheFile)
{
    make_page();
    // The first entry lacks an id, an "updated" date and a score; the second lacks both dates and
    // has an empty password. Keys unknown to the page sit at the top level and inside an entry, to
    // show that the save carries them along.
    const Json doc = json_loads(R"({"version": 3, "entries": [
        {"service": "Old", "password": "Tr0ub4dor&3xyzzy", "created": "2020-01-01T10:00:00", "custom_field": [1]},
        {"service": "NoDates", "password": "", "id": "fixed-id"}
    ], "metadata": {"timeline": [], "panic_triggered": false}, "extra_top": {"a": "b"}})");
    core::write_file_atomic(core::get_vault_path(), sealcask::encrypt_vault_dict(doc, "pw-123456", "PRO"));
    prompts.string_answers = {QString("pw-123456")};
    ASSERT_TRUE(page->ensure_unlocked());
    wait_for_unlock_save();
    const Json saved = sealcask::decrypt_vault_bytes(core::read_file_bytes(core::get_vault_path()), "pw-123456");
    // The document's own version number is not raised by the unlock.
    EXPECT_EQ(saved["version"], 3);
    EXPECT_EQ(saved["extra_top"]["a"], "b");
    EXPECT_EQ(saved["metadata"]["panic_triggered"], false);
    const Json& e0 = saved["entries"][0];
    // A missing "updated" takes the "created" date and not the time of the unlock, so an old entry
    // does not look recently changed.
    EXPECT_EQ(e0["updated"], "2020-01-01T10:00:00");
    EXPECT_EQ(e0["id"].get<std::string>().size(), 36u);
    EXPECT_GT(e0["security_score"].get<int>(), 0);
    EXPECT_EQ(e0["custom_field"], json_loads("[1]"));
    const Json& e1 = saved["entries"][1];
    EXPECT_EQ(e1["id"], "fixed-id");
    // With neither date present, both are filled with one and the same value.
    EXPECT_EQ(e1["created"], e1["updated"]);
    // An empty password gets no score at all, not a score of 0.
    EXPECT_FALSE(e1.contains("security_score"));
}

TEST_F(VaultPageTest, AutoLockAfterTheDelayWithoutActivity)
{
    // The clock is fixed before the vault opens, so the last activity and the later checks are
    // read from the same clock and no real time has to pass.
    core::Clock::set_fixed(QDateTime::currentDateTime());
    create_open_vault();
    page->set_auto_lock_delay(1);
    // One minute is 60 seconds: at 59 the vault stays open, and 1.5 more makes 60.5, past the
    // delay. The check is called directly, without waiting for a timer.
    core::Clock::advance_seconds(59);
    page->_auto_lock_check();
    EXPECT_TRUE(page->unlocked);
    core::Clock::advance_seconds(1.5);
    page->_auto_lock_check();
    EXPECT_FALSE(page->unlocked);
    EXPECT_FALSE(page->master_password.has_value());
    EXPECT_TRUE(toast_texts("success").filter("verrouillé").isEmpty());  // silent

    // A delay of 0 never locks.
    create_open_vault();
    page->set_auto_lock_delay(0);
    core::Clock::advance_seconds(100000);
    page->_auto_lock_check();
    EXPECT_TRUE(page->unlocked);
}

TEST_F(VaultPageTest, ProfileSwitchDropsTheOpenVault)
{
    create_open_vault();
    // Given in lower case; the page, the core and the stored setting must all end up with "LAB".
    page->on_profile_change("lab");
    EXPECT_EQ(page->profile, "LAB");
    EXPECT_EQ(core::get_vault_profile(), "LAB");
    EXPECT_FALSE(page->unlocked);
    EXPECT_FALSE(page->master_password.has_value());
    EXPECT_EQ(page->visible_row_count(), 0);
    EXPECT_EQ(child<QLabel>(*page, "vaultTitle")->text(), "Coffre-fort (Tolvane) – LAB");
    EXPECT_EQ(core::setting_str("vault_default_profile", ""), "LAB");
    EXPECT_EQ(page->vault_data["metadata"]["timeline"].back()["details"], "to=LAB");
    // The new profile has no file yet: the next unlock creates it.
    EXPECT_FALSE(std::filesystem::exists(core::get_vault_path()));
}

TEST_F(VaultPageTest, ReadOnlyStaysThroughLocksAndRefusesChanges)
{
    create_open_vault();
    page->on_toggle_read_only(true);
    EXPECT_EQ(prompts.shown.back().title, "Mode lecture seule");
    EXPECT_EQ(child<QLabel>(*page, "vaultLedText")->text(), "Lecture seule");
    page->add_entry();
    EXPECT_EQ(prompts.shown.back().text,
              "Le coffre est en mode lecture seule.\nDésactive ce mode pour ajouter une nouvelle entrée.");
    // An entry is marked as selected first, so that the refusals to edit and delete come from
    // read-only mode and not from a missing selection.
    page->selected_entry = 0;
    page->edit_entry();
    EXPECT_EQ(prompts.shown.back().text,
              "Le coffre est en mode lecture seule.\nDésactive ce mode pour modifier une entrée.");
    page->delete_entry();
    EXPECT_EQ(prompts.shown.back().text,
              "Le coffre est en mode lecture seule.\nDésactive ce mode pour supprimer une entrée.");
    // Read-only is the user's choice for the page, not part of the open vault, so a lock must not
    // reset it.
    page->lock_vault(true);
    EXPECT_TRUE(page->read_only);
}

TEST_F(VaultPageTest, TooltipsComeFromTheUiKit)
{
    make_page();
    const std::pair<QPushButton*, const char*> enhanced[] = {
        {child<QPushButton>(*page, "vaultUnlock"), "Unlock vault with your master password"},
        {child<QPushButton>(*page, "vaultAdd"), "Add a new entry to the vault"},
        {child<QPushButton>(*page, "detailEdit"), "Edit the selected entry"},
        {child<QPushButton>(*page, "detailDelete"), "Delete selected entry (irreversible)"},
        {child<QPushButton>(*page, "vaultImportMerge"), "Import entries from a file"},
        {child<QPushButton>(*page, "detailAudit"), "Analyze security of all entries"},
    };
    for (const auto& [button, text] : enhanced) {
        // The kit's tooltips are children of the button they belong to, which is how they are
        // found here.
        auto* tip = button->findChild<app::EnhancedTooltip*>();
        ASSERT_NE(tip, nullptr) << text;
        EXPECT_EQ(tip->text, text);
        EXPECT_EQ(tip->delay, 500);
        EXPECT_TRUE(button->toolTip().isEmpty()) << text;  // no second, native tooltip
    }
    auto* plain = child<QPushButton>(*page, "detailReveal")->findChild<app::SimpleTooltip*>();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->text, "Affiche 5 secondes puis remasque automatiquement.");
    EXPECT_EQ(plain->delay, 350);
    EXPECT_TRUE(child<QPushButton>(*page, "detailReveal")->toolTip().isEmpty());

    // Never shown: the tooltip has to exist as soon as the dialog is built.
    vault::SecurePasswordDialog prompt(nullptr, "Déverrouillage", "Entrez le mot de passe maître :");
    auto* eye = prompt.toggle_button()->findChild<app::SimpleTooltip*>();
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->text, "Toggle show/hide password");
    EXPECT_EQ(eye->delay, 350);
}

TEST_F(VaultPageTest, LockUnlockAndAddArePressesInTheDebugCollector)
{
    // The collector is reached through a global function and not through the page, so the test
    // clears its records at both ends and turns it off again.
    auto& dm = core::get_debug_manager();
    create_open_vault();
    auto presses = [&] {
        QStringList out;
        // Only records of level "UI" are presses; whatever else was logged meanwhile is left out.
        for (const auto& e : dm.get_logs(1000))
            if (e.level == "UI") out << QString::fromStdString(e.message);
        return out;
    };
    dm.clear_logs();
    page->lock_vault(true);
    EXPECT_TRUE(presses().isEmpty());  // collector off: nothing
    dm.enable();
    prompts.string_answers = {QString("secret1")};
    page->ensure_unlocked();
    page->lock_vault(true);
    // Set directly, so add_entry is refused and opens no entry dialog. The press must be recorded
    // all the same, since the button was used.
    page->read_only = true;
    page->add_entry();
    dm.disable();
    EXPECT_EQ(presses(), (QStringList{QString::fromUtf8("🖱️ Button clicked: Unlock"), QString::fromUtf8("🖱️ Button clicked: Lock"),
                                      QString::fromUtf8("🖱️ Button clicked: Add Entry")}));
    dm.clear_logs();
}

// The unlock's save seals the file again after the table is on screen: a
// lock or a quit right after the unlock still leaves a file that opens with
// the password and holds every entry.
TEST_F(VaultPageTest, AnUnlockFollowedAtOnceByALockOrAQuitLeavesAWholeFile)
{
    Json doc = json_loads(R"({"version": 14, "entries": [], "metadata": {"timeline": []}})");
    for (int i = 0; i < 40; ++i)
        doc["entries"].push_back(Json{{"id", "id-" + std::to_string(i)}, {"service", "Service " + std::to_string(i)},
                                      {"username", "user"}, {"password", "Pw-" + std::to_string(i) + "-xyzzy!"}});
    // Sealed once for both rounds: each starts from the same bytes, which also serve below to show
    // that the file was written again.
    const std::string sealed = sealcask::encrypt_vault_dict(doc, "pw-123456", "PRO");
    for (const char* then : {"lock", "quit"}) {
        SCOPED_TRACE(then);
        core::write_file_atomic(core::get_vault_path(), sealed);
        make_page();
        page->resize(900, 600);
        page->show();
        prompts.string_answers = {QString("pw-123456")};
        // No wait_for_unlock_save after this, on purpose: the lock or the quit has to come while
        // the save may still be running.
        ASSERT_TRUE(page->ensure_unlocked());
        EXPECT_EQ(page->visible_row_count(), 40);
        // A quit is played by destroying the page, so its teardown has to see the save through.
        if (std::string(then) == "lock") page->lock_vault(true);
        else page.reset();

        const Json saved = sealcask::decrypt_vault_bytes(core::read_file_bytes(core::get_vault_path()), "pw-123456");
        ASSERT_EQ(saved["entries"].size(), 40u);
        for (int i = 0; i < 40; ++i) EXPECT_EQ(saved["entries"][i]["id"], "id-" + std::to_string(i));
        // The unlock's own save landed before the lock or the quit, and the
        // lock wrote nothing over it.
        ASSERT_FALSE(saved["metadata"]["timeline"].empty());
        EXPECT_EQ(saved["metadata"]["timeline"].back()["action"], "unlock");
        // Different bytes with the same entries: the file was really sealed again and is not the
        // one put there at the start.
        EXPECT_NE(core::read_file_bytes(core::get_vault_path()), sealed);
        page.reset();
    }
}
