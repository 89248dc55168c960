/*
 * Sends key names and modifier states straight to the main window's shortcut table and checks what
 * the window does: change page, lock the vault, open the palette or quit. No real key events are
 * involved, so neither focus nor the window system matters. The pages are the fixture's fakes,
 * which record the calls they get.
 */
#include "app/biometric.h"
#include "app/keyboard_shortcuts.h"
#include "app/shell/keyboard_shortcuts_app.h"
#include "app/quick_actions.h"

#include "app_test_support.h"

namespace {

using K = qf::app::KeyboardShortcuts;

class MainWindowShortcutsTest : public qf::test::AppTest {
protected:
    K& shortcuts()
    {
        // EXPECT is used because gtest's ASSERT macros work only in functions that return void.
        auto* ks = qobject_cast<K*>(window->shortcuts.data());
        EXPECT_NE(ks, nullptr);
        return *ks;
    }
    QStringList toasts()
    {
        QStringList out;
        for (auto* t : window->findChildren<qf::app::Toast*>()) out << t->kind() + ":" + t->message();
        return out;
    }
};

}  // namespace

TEST_F(MainWindowShortcutsTest, TableAndNavigation)
{
    write_marker();
    make_window();
    K& ks = shortcuts();
    ASSERT_EQ(ks.shortcuts.size(), 10u);
    EXPECT_EQ(ks.get_display_string("goto_settings"), "Ctrl+COMMA");
    EXPECT_EQ(ks.get_display_string("goto_vault"), "Ctrl+Shift+V");
    EXPECT_EQ(ks.shortcuts.back().first, "quit_app");

    struct Case {
        std::string key;
        int state;
        std::string page;  // the page shown afterwards
    };
    // The cases run in order on one window, so a key that must do nothing is seen by the page
    // staying as it was. Ctrl+D opens "dash"; Ctrl+Shift+G, Ctrl+Alt+G and plain Ctrl+V then leave
    // it there. Modifiers must match exactly: an extra one is not ignored.
    for (const Case& c : {Case{"g", K::STATE_CONTROL, "rnd"}, Case{"d", K::STATE_CONTROL, "dash"},
                          Case{"g", K::STATE_CONTROL | K::STATE_SHIFT, "dash"},
                          Case{"g", K::STATE_CONTROL | K::STATE_ALT, "dash"},
                          Case{"v", K::STATE_CONTROL, "dash"},
                          Case{"v", K::STATE_CONTROL | K::STATE_SHIFT, "vlt"},
                          Case{"comma", K::STATE_CONTROL, "prm"}}) {
        ks.dispatch_key(c.key, c.state);
        EXPECT_EQ(window->current_page_name, c.page) << c.key << " " << c.state;
    }
}

TEST_F(MainWindowShortcutsTest, LockPaletteAndQuit)
{
    write_marker();
    make_window();
    K& ks = shortcuts();
    window->show_page("dash");
    // With no vault page loaded, the lock key gives a warning and does not load the page just to
    // lock it.
    ks.dispatch_key("l", K::STATE_CONTROL);
    EXPECT_TRUE(toasts().contains("warning:Vault not loaded yet"));

    window->ensure_page_loaded("vlt");
    auto* vault = page_as<qf::test::FakeVaultPage>("vlt");
    ASSERT_NE(vault, nullptr);
    vault->unlocked = true;
    ks.dispatch_key("l", K::STATE_CONTROL);
    EXPECT_EQ(vault->locks, 1);
    EXPECT_TRUE(toasts().contains("success:Vault locked [Ctrl+L]"));
    EXPECT_EQ(window->current_page_name, "dash");  // the current page stays

    ks.dispatch_key("k", K::STATE_CONTROL);
    auto palettes = window->findChildren<qf::app::QuickActionsDialog*>();
    ASSERT_EQ(palettes.size(), 1);
    EXPECT_EQ(palettes[0]->filtered_actions.size(), 8);
    EXPECT_EQ(palettes[0]->filtered_actions[3], "Go to Settings");
    palettes[0]->execute_action("Go to Generator");
    EXPECT_EQ(window->current_page_name, "rnd");

    ks.dispatch_key("q", K::STATE_CONTROL);
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowShortcutsTest, BiometricProbeAtStart)
{
    write_marker();
    make_window();
    ASSERT_TRUE(window->biometric_auth);
    // The number of methods depends on the machine, so the window's list is compared with the
    // probe's own answer and not with a fixed number.
    EXPECT_EQ(window->biometric_available_methods.size(),
              static_cast<std::size_t>(window->biometric_auth->available_methods.size()));
}
