/*
 * Exercises the shortcut registry and the quick action palette by handing them callbacks that
 * append a name to a list, then comparing that list with what should have run. Registry tests
 * register patterns, read back the pattern and display strings, and trigger them through
 * `dispatch_key` or real Qt key events. Palette tests type into the search field, move the
 * selection and press Return, so filtering, selection and closing are checked together. In both, a
 * callback that throws must not let its exception reach the caller.
 */
#include "app/keyboard_shortcuts.h"
#include "app/quick_actions.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace qf::app;
using K = KeyboardShortcuts;

namespace {

struct Fired {
    std::vector<std::string> names;
    // The returned closure holds `this`, so the Fired object must stay alive and in place for as
    // long as a key can still reach the registry.
    std::function<void()> note(std::string n)
    {
        return [this, n] { names.push_back(n); };
    }
};

}  // namespace

TEST(KeyboardShortcuts, PatternsAndDisplayStrings)
{
    QWidget root;
    K ks(&root, false);
    // Modifier names are matched without regard to case: "Ctrl" and "shift" give the same pattern
    // parts as "ctrl" and "Shift" would.
    ks.register_shortcut("goto_vault", {"Ctrl", "shift"}, "v", [] {}, "Go to Vault", "Navigation");
    ks.register_shortcut("goto_settings", {"ctrl"}, "comma", [] {});
    ks.register_shortcut("odd", {"ctrl", "hyper"}, "Return", [] {});
    ks.register_shortcut("alone", {}, "esc", [] {});
    EXPECT_EQ(ks.shortcuts[0].second.shortcut_str, "<Control-Shift-v>");
    EXPECT_EQ(ks.shortcuts[1].second.shortcut_str, "<Control-comma>");
    EXPECT_EQ(ks.shortcuts[2].second.shortcut_str, "<Control-Return>");  // unknown modifier left out
    EXPECT_EQ(ks.shortcuts[3].second.shortcut_str, "<Escape>");
    EXPECT_EQ(ks.get_display_string("goto_vault"), "Ctrl+Shift+V");
    EXPECT_EQ(ks.get_display_string("goto_settings"), "Ctrl+COMMA");
    // The display string is built from the registered modifier names, not from the pattern, so
    // "hyper" shows up here although the pattern dropped it.
    EXPECT_EQ(ks.get_display_string("odd"), "Ctrl+Hyper+RETURN");
    EXPECT_EQ(ks.get_display_string("missing"), "");
    EXPECT_EQ(ks.shortcuts[1].second.category, "General");

    // With the flag set, "ctrl" is turned into "cmd" at registration. The stored modifiers, the
    // pattern and the display string therefore all agree on the Command key, and the display joins
    // symbols without a plus sign.
    K mac(&root, true);
    mac.register_shortcut("goto_settings", {"ctrl"}, "comma", [] {});
    mac.register_shortcut("goto_vault", {"ctrl", "shift"}, "v", [] {});
    // "option" and "alt" share one symbol and are not merged, which is why it appears twice.
    mac.register_shortcut("opt", {"option", "alt"}, "x", [] {});
    EXPECT_EQ(mac.shortcuts[0].second.modifiers, std::vector<std::string>{"cmd"});
    EXPECT_EQ(mac.shortcuts[0].second.shortcut_str, "<Command-comma>");
    EXPECT_EQ(mac.get_display_string("goto_settings"), "⌘COMMA");
    EXPECT_EQ(mac.get_display_string("goto_vault"), "⌘⇧V");
    EXPECT_EQ(mac.get_display_string("opt"), "⌥⌥X");
}

TEST(KeyboardShortcuts, ModifiersAreCheckedExactly)
{
    QWidget root;
    K ks(&root, false);
    Fired fired;
    ks.register_shortcut("goto_generator", {"ctrl"}, "g", fired.note("g"));
    ks.register_shortcut("goto_vault", {"ctrl", "shift"}, "v", fired.note("V"));

    struct Case {
        std::string key;
        int state;
        const char* expect;  // nullptr: nothing runs
    };
    const int caps_lock = 2;
    // The state must hold exactly the registered modifiers: Ctrl+Shift+G does not run the Ctrl+G
    // handler. Bits outside the known modifiers are ignored, and so is the case of the key, so "G"
    // with Control and bit 2 still runs "g".
    for (const Case& c : {Case{"g", K::STATE_CONTROL, "g"}, Case{"g", K::STATE_CONTROL | K::STATE_SHIFT, nullptr},
                          Case{"g", K::STATE_CONTROL | K::STATE_ALT, nullptr}, Case{"g", 0, nullptr},
                          Case{"G", K::STATE_CONTROL | caps_lock, "g"},
                          Case{"v", K::STATE_CONTROL | K::STATE_SHIFT, "V"}, Case{"v", K::STATE_CONTROL, nullptr}}) {
        fired.names.clear();
        const bool took = ks.dispatch_key(c.key, c.state);
        EXPECT_EQ(took, c.expect != nullptr) << c.key << " " << c.state;
        EXPECT_EQ(fired.names, c.expect ? std::vector<std::string>{c.expect} : std::vector<std::string>{})
            << c.key << " " << c.state;
    }

    // Real key presses anywhere in the program.
    QLineEdit field(&root);
    fired.names.clear();
    // The events go to a child field rather than to the root the registry was built on. Of the
    // four presses the first and the last match a pattern exactly, hence "g" then "V".
    QTest::keyClick(&field, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fired.names, (std::vector<std::string>{"g", "V"}));
}

TEST(KeyboardShortcuts, FailuresReplacementAndRemoval)
{
    QWidget root;
    K ks(&root, false);
    Fired fired;
    ks.register_shortcut("boom", {"ctrl"}, "b", [] { throw qf::RuntimeError("broken"); });
    // A handler that throws gives the same answer as a key nobody registered: false.
    EXPECT_FALSE(ks.dispatch_key("b", K::STATE_CONTROL));  // logged, nothing escapes

    ks.register_shortcut("first", {"ctrl"}, "k", fired.note("first"));
    ks.register_shortcut("second", {"ctrl"}, "k", fired.note("second"));  // same pattern: replaces the binding
    ks.dispatch_key("k", K::STATE_CONTROL);
    EXPECT_EQ(fired.names, std::vector<std::string>{"second"});
    ks.register_shortcut("second", {"ctrl"}, "j", fired.note("second-j"));  // same name: replaces the record
    // The three records are "boom", "first" and "second". "first" keeps its record even though
    // "second" took over its key pattern.
    EXPECT_EQ(ks.shortcuts.size(), 3u);
    ks.unregister("second");
    // Removing a name that was never registered is a no-op, so the count drops by one, from 3 to
    // 2.
    ks.unregister("nope");
    fired.names.clear();
    EXPECT_FALSE(ks.dispatch_key("j", K::STATE_CONTROL));
    EXPECT_EQ(ks.shortcuts.size(), 2u);

    ks.register_shortcut("a1", {"ctrl"}, "1", [] {}, "One", "Vault");
    ks.register_shortcut("a2", {"ctrl"}, "2", [] {}, "Two", "Navigation");
    ks.register_shortcut("a3", {"ctrl"}, "3", [] {}, "Three", "Vault");
    // Categories come in the order in which they first appear among the records, not sorted:
    // General from "boom" and "first", then Vault, then Navigation. Vault gathers a1 and a3
    // although a2 was registered between them.
    auto cats = ks.get_shortcuts_by_category();
    ASSERT_EQ(cats.size(), 3u);
    EXPECT_EQ(cats[0].first, "General");
    EXPECT_EQ(cats[1].first, "Vault");
    ASSERT_EQ(cats[1].second.size(), 2u);
    EXPECT_EQ(cats[1].second[1].name, "a3");
    EXPECT_EQ(cats[1].second[1].display, "Ctrl+3");
    EXPECT_EQ(cats[1].second[1].description, "Three");

    QDialog* help = ks.show_help();
    EXPECT_EQ(help->windowTitle(), "Raccourcis Clavier - Quillforge");
    EXPECT_FALSE(help->findChildren<QLabel*>("shortcut_display").isEmpty());
    help->close();
}

TEST(QuickActions, FilterMoveRunAndClose)
{
    QWidget root;
    std::vector<std::string> ran;
    auto note = [&ran](std::string n) { return [&ran, n] { ran.push_back(n); }; };
    std::vector<std::pair<QString, QuickActionsDialog::Action>> actions = {
        {"Go to Vault", note("vault")}, {"Go to Generator", note("gen")}, {"New Entry", note("new")},
        {"Lock Vault", note("lock")},   {"Unlock Vault", note("unlock")}};

    struct Case {
        std::vector<int> keys;  // keys pressed after typing "lock"
        const char* expect;
    };
    // Typing "lock" leaves two matches with the first one selected. Down moves to "Unlock Vault",
    // a second Down wraps back to "Lock Vault", and Up from the first wraps to the last.
    for (const Case& c : {Case{{}, "lock"}, Case{{Qt::Key_Down}, "unlock"}, Case{{Qt::Key_Down, Qt::Key_Down}, "lock"},
                          Case{{Qt::Key_Up}, "unlock"}}) {
        QuickActionsDialog palette(&root, actions);
        palette.show();
        ASSERT_TRUE(palette.dialog);
        EXPECT_EQ(palette.dialog->windowTitle(), "Quick Actions - Quillforge");
        EXPECT_EQ(palette.filtered_actions.size(), 5);
        // The filter ignores case and matches inside words, so "LoCk" also finds "Unlock Vault".
        QTest::keyClicks(palette.search_field(), "LoCk");
        EXPECT_EQ(palette.filtered_actions, (QStringList{"Lock Vault", "Unlock Vault"}));
        EXPECT_EQ(palette.buttons().size(), 2u);
        for (int k : c.keys) QTest::keyClick(palette.search_field(), static_cast<Qt::Key>(k));
        ran.clear();
        QTest::keyClick(palette.search_field(), Qt::Key_Return);
        EXPECT_EQ(ran, std::vector<std::string>{c.expect});
        EXPECT_FALSE(palette.dialog);  // closed before the action ran
    }

    QuickActionsDialog palette(&root, actions);
    palette.show();
    QTest::keyClicks(palette.search_field(), "zzz");
    EXPECT_TRUE(palette.filtered_actions.isEmpty());
    ran.clear();
    // With no match there is no selection to run or move. Both keys must leave the empty list
    // alone and keep the palette open.
    QTest::keyClick(palette.search_field(), Qt::Key_Return);
    QTest::keyClick(palette.search_field(), Qt::Key_Down);
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(palette.dialog);
    palette.show();  // still open: raised, not rebuilt
    QTest::keyClick(palette.search_field(), Qt::Key_Escape);
    EXPECT_FALSE(palette.dialog);

    QuickActionsDialog clicked(&root, actions);
    clicked.show();
    ran.clear();
    // A click runs the action of that button whatever the keyboard selection is; unfiltered, index
    // 2 is "New Entry".
    clicked.buttons()[2]->click();
    EXPECT_EQ(ran, std::vector<std::string>{"new"});

    QuickActionsDialog failing(&root, {{"Boom", [] { throw qf::RuntimeError("x"); }}});
    failing.show();
    EXPECT_NO_THROW(failing.execute_selected());
}
