// Screen readers and keyboard users: every page and the main dialogs name
// each input, button, table and list in the current language (an emoji or a
// symbol alone is no name), and Tab reaches every enabled action of a page in
// reading order (top to bottom, left to right), never stuck in one widget.
#include "support/widgets.h"
#include "analysis/pdf_export_dialog.h"
#include "app/accessibility.h"
#include "app/shell/page_registry.h"
#include "components/import_wizard.h"
#include "components/vault_cards_view.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "generators/coherent_template_dialogs.h"
#include "generators/coherent_templates.h"
#include "generators/icon_picker.h"
#include "pages/page_vault.h"
#include "pages/page_vault_support.h"
#include "support/fake_page_host.h"
#include "vault/change_password_dialog.h"
#include "vault/rotation_dialog.h"
#include "vault/secure_password_dialog.h"
#include "vault/totp_setup_dialog.h"
#include "vault/vault_entry_dialog.h"
#include "wizards/first_launch_wizard.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <set>

namespace qf::testing {
namespace {

// ---- What is checked -------------------------------------------------------------------

// Inputs, buttons, tables and lists: the widgets a user acts on.
bool is_control(const QWidget* w)
{
    if (qobject_cast<const QScrollBar*>(w) || qobject_cast<const QHeaderView*>(w)) return false;
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w);
}

// Parts of a compound widget (the field of a combo box or a spin box, a
// table's corner button, a field's clear button) that it names and focuses
// itself.
bool is_inner_part(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QLineEdit*>(p) || qobject_cast<const QScrollBar*>(p))
            return true;
        if (qobject_cast<const QAbstractItemView*>(p) && !qobject_cast<const QAbstractItemView*>(w)) {
            // A widget a view shows in a cell is the view's own; its corner
            // button too.
            if (!p->isWindow()) return true;
        }
        if (p->isWindow()) break;
    }
    return false;
}

std::vector<QWidget*> shown_controls(QWidget* window)
{
    std::vector<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible() || !is_control(w) || is_inner_part(w)) continue;
        out.push_back(w);
    }
    return out;
}

// The name a screen reader speaks for `w`: its interface's name, or the
// text of the label that labels it. A combo box's interface "name" on this
// system is its current value, so only its own name or a label counts.
QString spoken_name(QWidget* w)
{
    QString name = w->accessibleName();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (name.isEmpty() && iface && !qobject_cast<QComboBox*>(w)) name = iface->text(QAccessible::Name);
    if (!app::is_spoken_name(name) && iface) {
        for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
            (void)relation;
            if (other && app::is_spoken_name(other->text(QAccessible::Name))) return other->text(QAccessible::Name);
        }
    }
    return name;
}

// A control as the order tests name it: its object name, else its text.
QString tag(QWidget* w)
{
    if (!w->objectName().isEmpty()) return w->objectName();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    return w->accessibleName();
}

// One problem a line, as a failure shows it.
std::string lines(const QStringList& problems) { return problems.join('\n').toStdString(); }

QString describe(QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->placeholderText();
    return QString("%1 '%2' \"%3\"").arg(w->metaObject()->className(), w->objectName(), text);
}

QStringList unnamed_controls(QWidget* window)
{
    QStringList out;
    for (QWidget* w : shown_controls(window))
        if (!app::is_spoken_name(spoken_name(w))) out << describe(w);
    return out;
}

// ---- The Tab walk ----------------------------------------------------------------------

// Where each control lies in the window, taken before the walk (focus may
// scroll a scroll area during it).
std::map<QWidget*, QRect> places(const std::vector<QWidget*>& controls)
{
    std::map<QWidget*, QRect> out;
    for (QWidget* w : controls) out[w] = QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    return out;
}

// The control that holds the focus: the focused widget or the compound
// widget it is part of.
QWidget* focused_control(const std::set<QWidget*>& controls)
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (controls.count(w)) return w;
        if (w->isWindow()) break;
    }
    return QApplication::focusWidget();
}

// b follows a in reading order: lower down, or on the same line further
// right, or higher up in a column further right.
bool reads_after(const QRect& a, const QRect& b)
{
    constexpr int tolerance = 6;
    const bool same_line = b.center().y() >= a.top() && b.center().y() <= a.bottom();
    const bool same_line_back = a.center().y() >= b.top() && a.center().y() <= b.bottom();
    if (same_line || same_line_back) return b.left() >= a.left() - tolerance;
    if (b.center().y() > a.center().y()) return true;
    return b.left() >= a.right() - tolerance;
}

struct TabWalk {
    std::vector<QWidget*> order;  // controls in the order Tab reached them
    QStringList problems;
};

// Presses Tab from the window until the focus comes back to where it began.
TabWalk walk_tab(QWidget* window)
{
    TabWalk walk;
    std::vector<QWidget*> all = shown_controls(window);
    const std::set<QWidget*> controls(all.begin(), all.end());
    const auto where = places(all);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    // Start before the first widget of the focus chain.
    window->setFocus(Qt::OtherFocusReason);
    QWidget* previous = nullptr;
    std::set<QWidget*> seen;
    for (int press = 0; press < 400; ++press) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key_Tab);
        QWidget* now = focused_control(controls);
        if (!now) {
            walk.problems << "Tab leaves the window";
            break;
        }
        if (now == previous) {
            walk.problems << "Tab stays in " + describe(now);
            break;
        }
        if (!seen.insert(now).second) break;  // round trip done
        if (previous && controls.count(previous) && controls.count(now) &&
            !reads_after(where.at(previous), where.at(now))) {
            walk.problems << QString("Tab goes back from %1 at (%2,%3) to %4 at (%5,%6)")
                                 .arg(describe(previous))
                                 .arg(where.at(previous).x())
                                 .arg(where.at(previous).y())
                                 .arg(describe(now))
                                 .arg(where.at(now).x())
                                 .arg(where.at(now).y());
        }
        if (controls.count(now)) walk.order.push_back(now);
        previous = now;
    }
    // The buttons of an exclusive choice are one stop (at the checked one;
    // the arrow keys move within).
    auto reached = [&](QWidget* w) {
        if (seen.count(w)) return true;
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (!b || !b->group() || !b->group()->exclusive()) return false;
        for (QAbstractButton* other : b->group()->buttons())
            if (seen.count(other)) return true;
        return false;
    };
    for (QWidget* w : all) {
        if (w->isEnabled() && !reached(w)) walk.problems << "Tab never reaches " + describe(w);
    }
    return walk;
}

// ---- The screens -----------------------------------------------------------------------

constexpr const char* PAGE_KEYS[] = {"dash", "vlt", "coh", "rnd", "pph", "bat", "prm", "abt", "his", "ana", "bkp"};

class Accessibility : public VaultPageTest {
protected:
    void SetUp() override
    {
        VaultPageTest::SetUp();
        // The shipped translation tables, beside the test program.
        old_resources = core::resource_dir();
        core::set_resource_dir_for_tests(core::get_app_dir());
        host.make_page = [this](const std::string& key) -> app::Page* { return build_page(key); };
    }
    void TearDown() override
    {
        host.page_map.clear();
        page.release();  // the vault page lives in its area
        areas.clear();
        core::app_settings::set_language("fr");
        core::set_resource_dir_for_tests(old_resources);
        core::clear_translation_cache();
        VaultPageTest::TearDown();
    }

    // A page in a window of 1280 x 820, as the main window's content area.
    app::Page* build_page(const std::string& key)
    {
        auto area = std::make_unique<QWidget>();
        area->resize(1280, 820);
        auto* layout = new QVBoxLayout(area.get());
        layout->setContentsMargins(0, 0, 0, 0);
        app::Page* made = app::page_class_for(key)(area.get(), &host);
        layout->addWidget(made);
        if (key == "vlt") page.reset(static_cast<pages::PageVault*>(made));
        areas[key] = std::move(area);
        return made;
    }
    QWidget* show_page(const std::string& key)
    {
        app::Page* p = host.ensure_page_loaded(key);
        EXPECT_NE(p, nullptr) << key;
        if (!p) return nullptr;
        QWidget* area = p->window();
        area->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(area));
        p->refresh();
        p->on_show();
        QApplication::processEvents();
        return area;
    }

    FakePageHost host;
    std::map<std::string, std::unique_ptr<QWidget>> areas;
    std::filesystem::path old_resources;
};

TEST_F(Accessibility, EveryPageNamesItsControlsInTheCurrentLanguage)
{
    // A history record, so the history page shows its list.
    host.add_history_entry("random", "x", "details", "tag");
    const std::pair<const char*, QString> vault_table_name[] = {{"fr", QString::fromUtf8("Entrées du coffre")},
                                                                {"en", "Vault entries"}};
    for (const auto& [language, table_name] : vault_table_name) {
        core::app_settings::set_language(language);
        for (const char* key : PAGE_KEYS) {
            QWidget* window = show_page(key);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(lines(unnamed_controls(window)), "") << key << " in " << language;
        }
        EXPECT_EQ(areas["vlt"]->findChild<QWidget*>("vaultTable")->accessibleName(), table_name);
        host.page_map.clear();
        page.release();
        areas.clear();
    }
}

// The open vault with a selected record, in the table and in the cards.
TEST_F(Accessibility, OpenVaultPageNamesItsControlsInBothViews)
{
    QWidget* window = show_page("vlt");
    create_open_vault();
    entries().push_back(Json{{"id", "id-1"}, {"service", "Gmail"}, {"password", "pw-1"}, {"security_score", 70}});
    page->refresh_table();
    qf::testing::child<QTableView>(*page, "vaultTable")->selectRow(0);
    QApplication::processEvents();
    EXPECT_EQ(lines(unnamed_controls(window)), "") << "table";
    page->toggle_view_mode();
    qobject_cast<components::VaultCardsView*>(page->current_cards_view())->build_all();
    QApplication::processEvents();
    EXPECT_EQ(lines(unnamed_controls(window)), "") << "cards";
}

TEST_F(Accessibility, TabReachesEveryActionOfEveryPageInReadingOrder)
{
    for (const char* key : PAGE_KEYS) {
        QWidget* window = show_page(key);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(lines(walk_tab(window).problems), "") << key;
        window->hide();
    }
}

// The walk's own order on two pages, so a change that drops a control from
// the chain or reorders a row shows by name.
TEST_F(Accessibility, TabWalksTheVaultAndBatchPagesInTheirReadingOrder)
{
    QWidget* vault_window = show_page("vlt");
    create_open_vault();
    QApplication::processEvents();
    QStringList vault_order;
    for (QWidget* w : walk_tab(vault_window).order) vault_order << tag(w);
    // The header (read-only switch, then the profile choice at its checked
    // button), the toolbars, the search row, the table, the detail card.
    QStringList reached;
    for (const QString& name : vault_order)
        if (QStringList{"Lecture seule", "PRO", "PERSO", "LAB", "!! PANIC !!", "Changer MDP maître", "vaultSearch",
                        "vaultViewToggle", "vaultTable"}
                .contains(name))
            reached << name;
    EXPECT_EQ(lines(reached), lines({"Lecture seule", "PRO", "!! PANIC !!", "Changer MDP maître", "vaultSearch",
                                     "vaultViewToggle", "vaultTable"}))
        << lines(vault_order);
    vault_window->hide();

    QWidget* batch_window = show_page("bat");
    QStringList batch_order;
    for (QWidget* w : walk_tab(batch_window).order) batch_order << w->objectName();
    const QStringList expected = {"menu_type",  "menu_role",  "entry_count", "entry_length", "chk_avoid_ambiguous",
                                  "btn_generate", "txt_result", "btn_export",  "btn_copy_all"};
    reached.clear();
    for (const QString& name : batch_order)
        if (expected.contains(name)) reached << name;
    EXPECT_EQ(lines(reached), lines(expected));
}

// The vault's profile is one choice among three: screen readers hear radio
// buttons of one group, and a press, by mouse or by keyboard, leaves exactly
// one of them checked (pressing the checked one keeps it checked).
TEST_F(Accessibility, VaultProfilePickerIsOneExclusiveChoice)
{
    QWidget* window = show_page("vlt");
    ASSERT_NE(window, nullptr);
    std::map<QString, QPushButton*> buttons;
    for (auto* b : window->findChildren<QPushButton*>())
        if (b->text() == "PRO" || b->text() == "PERSO" || b->text() == "LAB") buttons[b->text()] = b;
    ASSERT_EQ(buttons.size(), 3u);
    auto checked = [&] {
        QStringList out;
        for (const auto& [name, b] : buttons)
            if (b->isChecked()) out << name;
        return lines(out);
    };
    for (const auto& [name, b] : buttons) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::RadioButton) << name.toStdString();
        EXPECT_TRUE(iface->state().checkable) << name.toStdString();
        EXPECT_EQ(iface->state().checked, b->isChecked()) << name.toStdString();
        EXPECT_EQ(iface->text(QAccessible::Name), name);
    }
    EXPECT_EQ(checked(), "PRO");
    QTest::mouseClick(buttons["PRO"], Qt::LeftButton);
    EXPECT_EQ(checked(), "PRO");
    buttons["LAB"]->setFocus();
    QTest::keyClick(buttons["LAB"], Qt::Key_Space);
    EXPECT_EQ(checked(), "LAB");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(buttons["LAB"])->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(buttons["PRO"])->state().checked);
    QTest::mouseClick(buttons["LAB"], Qt::LeftButton);
    EXPECT_EQ(checked(), "LAB");
    // The arrow keys move the choice, as in any group of radio buttons.
    QTest::keyClick(buttons["LAB"], Qt::Key_Left);
    EXPECT_EQ(checked(), "PERSO");
    EXPECT_TRUE(buttons["PERSO"]->hasFocus());
    QTest::keyClick(buttons["PERSO"], Qt::Key_Left);
    EXPECT_EQ(checked(), "PRO");
    // A screen reader's press selects too.
    QAccessibleInterface* perso = QAccessible::queryAccessibleInterface(buttons["PERSO"]);
    ASSERT_NE(perso->actionInterface(), nullptr);
    perso->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(checked(), "PERSO");
    EXPECT_EQ(core::get_vault_profile(), "PERSO");
}

// ---- Dialogs ---------------------------------------------------------------------------

// The main dialogs, each shown as the user meets it: every control named.
TEST_F(Accessibility, MainDialogsNameTheirControls)
{
    QWidget opener;
    auto store = std::make_shared<generators::CoherentTemplates>(dir.path().toStdString() + "/.quillforge");
    qf::Json vault = qf::Json::object();
    vault["entries"] = qf::Json::array();
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> dialogs = {
        {"master password", [] { return new vault::SecurePasswordDialog(nullptr, "Déverrouillage", "Entrez le mot de passe maître :"); }},
        {"entry", [] { return new vault::VaultEntryDialog(nullptr); }},
        {"change master", [&] { return new vault::ChangePasswordDialog(&opener); }},
        {"rotation", [] { return new vault::RotationDialog(nullptr, "id", "Gmail", std::nullopt, {}); }},
        {"one-time code", [] { return new vault::TotpSetupDialog(nullptr, ""); }},
        {"pdf report", [&] { return new analysis::PdfExportDialog(nullptr, [&] { return &vault; }, "PRO"); }},
        {"import", [] { return new components::ImportWizard(nullptr, [] { return qf::Json::array(); }); }},
        {"templates", [&] { return generators::CoherentTemplatesPopup::open(&opener, store, {}); }},
        {"new template", [&] { return generators::TemplateFormDialog::open_create(&opener, store); }},
        {"icon picker", [&] { return generators::IconPicker::show(&opener); }},
    };
    for (const auto& [name, make] : dialogs) {
        QPointer<QWidget> dialog = make();
        ASSERT_NE(dialog, nullptr) << name;
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(lines(unnamed_controls(dialog)), "") << name;
        delete dialog.data();
    }
}

// Each step of the first-launch wizard names its controls.
TEST_F(Accessibility, FirstLaunchWizardStepsNameTheirControls)
{
    wizards::FirstLaunchWizard wizard(nullptr, [](const std::optional<qf::Json>&) {});
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    for (int step = 0; step <= 5; ++step) {
        wizard.show_step(step);
        QApplication::processEvents();
        EXPECT_EQ(lines(unnamed_controls(&wizard)), "") << "step " << step;
    }
}

// ---- The master-password prompt by keyboard ---------------------------------------------

// Return validates wherever the focus is (the eye button included, which
// Space flips), Escape closes with nothing returned, and no button is a
// default that Return would press instead.
TEST_F(Accessibility, MasterPasswordPromptAnswersReturnAndEscape)
{
    struct Case {
        const char* name;
        bool focus_eye;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<QString> result;
    };
    const Case cases[] = {
        {"Return in the field", false, Qt::Key_Return, Qt::NoModifier, QString(" pass word ")},
        {"keypad Enter in the field", false, Qt::Key_Enter, Qt::KeypadModifier, QString(" pass word ")},
        {"Return on the eye button", true, Qt::Key_Return, Qt::NoModifier, QString(" pass word ")},
        {"Escape in the field", false, Qt::Key_Escape, Qt::NoModifier, std::nullopt},
        {"Escape on the eye button", true, Qt::Key_Escape, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        vault::SecurePasswordDialog prompt(nullptr, "Déverrouillage", "Entrez le mot de passe maître :");
        for (auto* b : prompt.findChildren<QPushButton*>()) {
            EXPECT_FALSE(b->isDefault()) << c.name << ": " << b->text().toStdString();
            EXPECT_FALSE(b->autoDefault()) << c.name << ": " << b->text().toStdString();
        }
        bool closed_by_key = false;
        QTimer::singleShot(0, &prompt, [&] {
            QTest::keyClicks(prompt.entry(), " pass word ");
            if (c.focus_eye) {
                prompt.toggle_button()->setFocus();
                QTest::keyClick(prompt.toggle_button(), Qt::Key_Space);
                EXPECT_TRUE(prompt.password_visible()) << c.name;
            }
            QWidget* target = c.focus_eye ? static_cast<QWidget*>(prompt.toggle_button()) : prompt.entry();
            QTest::keyClick(target, c.key, c.modifiers);
            closed_by_key = !prompt.isVisible();
            if (!closed_by_key) prompt.reject();  // so the test goes on
        });
        const std::optional<QString> answer = prompt.get_input();
        EXPECT_TRUE(closed_by_key) << c.name;
        EXPECT_EQ(answer, c.result) << c.name;
    }
}

// ---- The entry dialog by keyboard ------------------------------------------------------

// A new entry is typed from the first field on, whatever else the dialog
// shows above it: typing fills Service (Space never presses the favourite
// button), Tab goes on to Category, Shift+Tab comes back, and Escape closes
// the dialog with nothing returned.
TEST_F(Accessibility, EntryDialogTakesTypingInItsFirstFieldAndTabsDownItsForm)
{
    vault::VaultEntryDialog dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClicks(QApplication::focusWidget(), "Amazon Web Services");
    EXPECT_EQ(dialog.entry_service->text(), "Amazon Web Services");
    EXPECT_FALSE(dialog.favorite());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.entry_category);
    QTest::keyClicks(QApplication::focusWidget(), "Dev");
    EXPECT_EQ(dialog.entry_category->text(), "Dev");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog.entry_service);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.result.has_value());
}

// ---- The first-launch wizard by keyboard ----------------------------------------------

// After each step the keyboard is on the way forward: typing the master
// password twice and Return reach the settings step, where Space presses
// Finish (not Back), and on the last step Space presses its start button.
TEST_F(Accessibility, FirstLaunchWizardKeepsTheKeyboardOnTheWayForward)
{
    std::optional<qf::Json> finished;
    bool called = false;
    wizards::FirstLaunchWizard wizard(nullptr, [&](const std::optional<qf::Json>& config) {
        called = true;
        finished = config;
    });
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    wizard.activateWindow();
    QApplication::setActiveWindow(&wizard);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    // The first step's first button, French, takes Space.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(wizard.current_step, 1);
    EXPECT_EQ(core::app_settings::get_language(), "fr");
    // (Events run between keys, as between a user's key presses: a new
    // step's widgets show then.)
    for (int step = 1; step < 3; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
    }
    ASSERT_EQ(wizard.current_step, 3);
    QTest::keyClicks(QApplication::focusWidget(), "Str0ng!Master#2026");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "Str0ng!Master#2026");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(wizard.current_step, 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_EQ(wizard.current_step, 5) << "Space on the settings step went elsewhere than Finish";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(called);
}

}  // namespace
}  // namespace qf::testing
