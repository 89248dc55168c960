/*
 * Exercises the random password page without a main window: roles and templates set the length and
 * character classes, and generate() turns them into a password and an info line. A result has two
 * parts: the first len_var characters are drawn from the chosen classes, and what follows was
 * added to satisfy the password policy. The tests therefore check the drawn part and the additions
 * separately. Draws are random, so most are repeated many times and judged by length and character
 * set. The page gets no host, so no test here may reach a real copy.
 */
#include "pages/page_random.h"

#include "core/password_tools.h"
#include "support/scripted_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <gtest/gtest.h>

#include <memory>

namespace qf::pages {
namespace {

constexpr std::string_view LOOK_ALIKES = "0O1lI";
constexpr std::string_view POLICY_SYMBOLS = "!@#$%^&*()-_=+[]{};:,.<>/?";

// True for empty text as well, so callers check the length separately.
bool all_in(std::string_view text, std::string_view set)
{
    for (char c : text)
        if (set.find(c) == std::string_view::npos) return false;
    return true;
}

bool none_in(std::string_view text, std::string_view set)
{
    for (char c : text)
        if (set.find(c) != std::string_view::npos) return false;
    return true;
}

class RandomPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        area = std::make_unique<QWidget>();
        page = new PageRandom(area.get(), nullptr);
    }

    std::string result() const { return page->result_entry->text().toStdString(); }

    std::unique_ptr<QWidget> area;
    PageRandom* page = nullptr;  // owned by area
};

TEST_F(RandomPage, StartState)
{
    EXPECT_EQ(page->var_role, "Technicien");
    EXPECT_EQ(page->role_menu->currentText(), "Technicien");
    EXPECT_EQ(page->role_code(), "tech");
    EXPECT_EQ(page->len_var, 16);
    EXPECT_EQ(page->slider_len->value(), 16);
    EXPECT_EQ(page->slider_len->minimum(), 8);
    EXPECT_EQ(page->slider_len->maximum(), 32);
    EXPECT_EQ(page->lbl_len->text(), "16");
    for (QCheckBox* box : {page->chk_lower, page->chk_upper, page->chk_digits, page->chk_symbols,
                           page->chk_avoid_ambiguous})
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_TRUE(page->var_symbols && page->var_avoid_ambiguous);
    // Opening the page generates nothing; the field stays empty until generate() or a template
    // runs.
    EXPECT_EQ(page->result_entry->text(), "");
    EXPECT_EQ(page->info_label->text(), "");
    EXPECT_TRUE(page->btn_send->isEnabled());
}

TEST_F(RandomPage, RoleProfilesUnderTheDefaultPolicy)
{
    struct Case {
        QString label;
        int length;
        bool symbols;
    };
    // Each role brings its own length and symbol choice; look-alikes are avoided for all four.
    const std::vector<Case> cases = {
        {"Utilisateur", 12, false}, {"Technicien", 16, true}, {"Admin", 20, true}, {"Infra", 24, true}};
    for (const auto& c : cases) {
        page->on_role_change(c.label);
        EXPECT_EQ(page->len_var, c.length);
        EXPECT_EQ(page->slider_len->value(), c.length);
        EXPECT_EQ(page->lbl_len->text(), QString::number(c.length));
        EXPECT_EQ(page->chk_symbols->isChecked(), c.symbols);
        EXPECT_TRUE(page->chk_avoid_ambiguous->isChecked());
        // The usual alphabet without l, I, O, 0 and 1, matching the option that is on for every
        // role.
        const std::string drawn_set = c.symbols ? "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%&*?+-=_:"
                                                : "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        for (int i = 0; i < 25; ++i) {
            page->generate();
            const std::string pwd = result();
            ASSERT_GE(pwd.size(), size_t(c.length));
            // Only the drawn part is held to this set. The characters after it come from the
            // policy and may lie outside, as the added symbol does for the role without symbols.
            EXPECT_TRUE(all_in(pwd.substr(0, c.length), drawn_set)) << pwd;
            EXPECT_TRUE(core::policy_check(pwd)) << pwd;
            if (!c.symbols) {
                // The drawn 12 are followed by one policy symbol (and one more
                // character only when the draw held a single class).
                EXPECT_TRUE(pwd.size() == 13 || pwd.size() == 14) << pwd;
                // Index 12 is the first place after the 12 drawn characters.
                EXPECT_NE(POLICY_SYMBOLS.find(pwd[12]), std::string_view::npos) << pwd;
            }
        }
    }
    // A label that is not in the menu is read as a code, falling back to tech.
    page->on_role_change("admin");
    // The lower-case code gives the same 20 as the menu label "Admin", while the unknown word
    // below gives the 16 of the technician role.
    EXPECT_EQ(page->len_var, 20);
    page->on_role_change("nonsense");
    EXPECT_EQ(page->len_var, 16);
}

TEST_F(RandomPage, OnlyDigitsAtLengthEight)
{
    // Moving the slider and clearing three boxes leaves digits as the one class, since that box
    // starts ticked.
    page->slider_len->setValue(8);
    page->chk_lower->setChecked(false);
    page->chk_upper->setChecked(false);
    page->chk_symbols->setChecked(false);
    EXPECT_EQ(page->len_var, 8);
    EXPECT_EQ(page->lbl_len->text(), "8");
    for (int i = 0; i < 20; ++i) {
        page->generate();
        const std::string pwd = result();
        // Eight digits do not meet the policy, so four characters follow them: a symbol at index
        // 8, a small letter at index 9, and two more that are not checked here.
        ASSERT_EQ(pwd.size(), 12u) << pwd;
        // 0 and 1 are missing because look-alikes are still being avoided.
        EXPECT_TRUE(all_in(pwd.substr(0, 8), "23456789")) << pwd;
        EXPECT_NE(POLICY_SYMBOLS.find(pwd[8]), std::string_view::npos) << pwd;
        EXPECT_TRUE(pwd[9] >= 'a' && pwd[9] <= 'z') << pwd;
    }
}

TEST_F(RandomPage, TemplatesLengthsAndLookAlikes)
{
    struct Case {
        std::string id;
        std::vector<size_t> lengths;  // possible final lengths under the default policy
        bool avoid;
    };
    const std::vector<Case> cases = {
        {"quick", {12}, true},          {"web", {13, 14}, true},       {"email", {15, 16}, true},
        {"gaming", {11, 12}, true},     {"wifi", {17, 18}, true},      {"banking", {16, 17}, true},
        {"admin", {20, 21}, false},     {"crypto", {32, 33}, false},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 15; ++i) {
            // Applying a template also generates, so each round gives a new password with no call
            // to generate().
            page->_apply_template(c.id);
            const std::string pwd = result();
            EXPECT_NE(std::find(c.lengths.begin(), c.lengths.end(), pwd.size()), c.lengths.end())
                << c.id << ": " << pwd;
            // Read after the template has run, since that is what sets it. Look-alikes are ruled
            // out for this many characters only, as the policy's additions come later.
            const int drawn = page->len_var;
            // Without the option, a look-alike may or may not turn up in a single draw, so nothing
            // can be said here; the crypto loop below settles it over many.
            if (c.avoid) {
                EXPECT_TRUE(none_in(pwd.substr(0, drawn), LOOK_ALIKES)) << c.id << ": " << pwd;
            }
        }
        EXPECT_EQ(page->chk_avoid_ambiguous->isChecked(), c.avoid) << c.id;
        EXPECT_EQ(page->slider_len->value(), page->len_var) << c.id;
        EXPECT_EQ(page->lbl_len->text(), QString::number(page->len_var)) << c.id;
    }
    page->_apply_template("quick");
    EXPECT_FALSE(page->chk_upper->isChecked());
    EXPECT_FALSE(page->chk_symbols->isChecked());
    EXPECT_TRUE(page->chk_digits->isChecked());
    // An unknown template changes nothing.
    page->_apply_template("unknown");
    // These are the values left by "quick", so the unknown name neither changed the length nor
    // redrew the label.
    EXPECT_EQ(page->len_var, 8);
    EXPECT_EQ(page->lbl_len->text(), "8");

    // crypto keeps look-alikes in the set: over many draws they show up.
    std::string drawn;
    for (int i = 0; i < 30; ++i) {
        page->_apply_template("crypto");
        // Keeps the 32 drawn characters and drops any addition, which could bring in a look-alike
        // of its own. Thirty rounds give 960 characters, enough to make a miss practically
        // impossible when the set contains them.
        drawn += result().substr(0, 32);
    }
    EXPECT_FALSE(none_in(drawn, LOOK_ALIKES));
}

TEST_F(RandomPage, InfoLineNamesTheSelectedRole)
{
    page->role_menu->setCurrentText("Admin");
    page->on_role_change("Admin");
    // Applied after the role on purpose: a template changes the length and classes, but the info
    // line must still name admin.
    page->_apply_template("web");
    EXPECT_EQ(page->role_menu->currentText(), "Admin");
    // Accepts any score and level, because both vary with the draw; the upper limit of 100 is
    // checked separately below.
    static const QRegularExpression info("^Profil : admin — Score : (\\d+)/100 — (very_weak|weak|medium|strong|very_strong)$");
    const auto match = info.match(page->info_label->text());
    ASSERT_TRUE(match.hasMatch()) << page->info_label->text().toStdString();
    EXPECT_LE(match.captured(1).toInt(), 100);
    EXPECT_TRUE(page->info_label->styleSheet().contains("#")) << page->info_label->styleSheet().toStdString();
}

TEST_F(RandomPage, AllClassesOffIsRefused)
{
    // Takes over the dialogs for this test, so the warning is recorded instead of waiting for a
    // click.
    testing::ScriptedPrompts prompts;
    // A first password is made so that there is something for the refused attempt to leave
    // untouched.
    page->generate();
    const QString previous = page->result_entry->text();
    const QString previous_info = page->info_label->text();
    // The look-alike box is left out: it narrows the classes but is not one itself.
    for (QCheckBox* box : {page->chk_lower, page->chk_upper, page->chk_digits, page->chk_symbols})
        box->setChecked(false);
    page->generate();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "warning");
    EXPECT_EQ(prompts.shown[0].title, "Attention");
    EXPECT_EQ(prompts.shown[0].text, "Sélectionne au moins un type de caractère.");
    EXPECT_EQ(page->result_entry->text(), previous);
    EXPECT_EQ(page->info_label->text(), previous_info);

    page->_apply_template("nope");  // unknown template: nothing changes, nothing generated
    EXPECT_FALSE(page->var_digits);
    // With every class off, generating again would have raised a second warning, so a count still
    // at one shows that the unknown template stopped earlier.
    EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(RandomPage, CopyWithEmptyResultDoesNothing)
{
    page->result_entry->setText("   ");
    page->copy_pwd();  // no main window needed: nothing to copy
    // Getting this far is the check: the page was built without a host, and spaces alone must end
    // the copy before one is needed.
    SUCCEED();
}

}  // namespace
}  // namespace qf::pages
