#include "generators/generator_profiles.h"
#include "generators/password_templates.h"

#include <QLabel>
#include <QSlider>
#include <gtest/gtest.h>

namespace qf::generators {
namespace {

TEST(GeneratorProfiles, TableInMenuOrder)
{
    ASSERT_EQ(PROFILES.size(), 4u);
    const std::vector<GeneratorProfile> expected = {
        {"user", 12, false}, {"tech", 16, true}, {"admin", 20, true}, {"infra", 24, true}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(PROFILES[i].first, expected[i].code);
        EXPECT_EQ(PROFILES[i].second, expected[i]);
        EXPECT_EQ(PROFILE_LABELS[i].code, expected[i].code);
    }
}

TEST(GeneratorProfiles, NormalizeCode)
{
    struct Case {
        std::string value, fallback, expected;
    };
    const std::vector<Case> cases = {
        {"admin", "user", "admin"},  {"  ADMIN \t", "user", "admin"}, {"Infra", "tech", "infra"},
        {"", "tech", "tech"},        {"root", "user", "user"},        {"root", "tech", "tech"},
        {"ad min", "tech", "tech"},  {"\u00a0user\u00a0", "tech", "user"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_profile_code(c.value, c.fallback), c.expected) << c.value;
    EXPECT_EQ(normalize_profile_code("unknown"), "user");
}

TEST(GeneratorProfiles, GetProfileFollowsNormalisedCode)
{
    EXPECT_EQ(get_profile(" Tech ").length, 16);
    EXPECT_EQ(get_profile("bogus", "tech").code, "tech");
    EXPECT_EQ(get_profile("bogus").code, "user");
    EXPECT_EQ(get_profile("", "infra").length, 24);
    // A fallback that is no profile still yields a profile.
    EXPECT_EQ(get_profile("bogus", "bogus").code, "user");
}

TEST(PasswordTemplates, TableAndLookup)
{
    const std::vector<std::string> order = {"banking", "web", "crypto", "email", "gaming", "wifi", "admin", "quick"};
    const auto& all = get_all_templates();
    ASSERT_EQ(all.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(all[i].first, order[i]);
        const auto* tpl = get_template(order[i]);
        ASSERT_NE(tpl, nullptr);
        EXPECT_GE(tpl->length, 8);
        EXPECT_LE(tpl->length, 32);
        EXPECT_TRUE(tpl->lower);
    }
    EXPECT_EQ(get_template("nope"), nullptr);
    EXPECT_EQ(get_template("quick")->name_fr, "⚡ Rapide");
    EXPECT_FALSE(get_template("quick")->upper);
    EXPECT_FALSE(get_template("crypto")->avoid_ambiguous);
    EXPECT_EQ(get_template("banking")->description, "Ultra-secure for banking (16 chars, all types)");
}

struct BarePage {
    int len_var = 16;
    bool var_lower = false, var_upper = false, var_digits = false, var_symbols = false, var_avoid_ambiguous = false;
};

struct WidgetPage : BarePage {
    QLabel* lbl_len = nullptr;
    QSlider* slider_len = nullptr;
};

TEST(PasswordTemplates, ApplySetsVariablesAndWidgets)
{
    BarePage bare;
    EXPECT_TRUE(apply_template("quick", bare));
    EXPECT_EQ(bare.len_var, 8);
    EXPECT_TRUE(bare.var_lower);
    EXPECT_FALSE(bare.var_upper);
    EXPECT_TRUE(bare.var_digits);
    EXPECT_FALSE(bare.var_symbols);
    EXPECT_TRUE(bare.var_avoid_ambiguous);

    QLabel label("16");
    QSlider slider;
    slider.setRange(8, 32);
    WidgetPage page;
    page.lbl_len = &label;
    page.slider_len = &slider;
    EXPECT_TRUE(apply_template("crypto", page));
    EXPECT_EQ(page.len_var, 32);
    EXPECT_FALSE(page.var_avoid_ambiguous);
    EXPECT_EQ(label.text(), "32");
    EXPECT_EQ(slider.value(), 32);

    EXPECT_FALSE(apply_template("unknown", page));
    EXPECT_EQ(page.len_var, 32);
    EXPECT_EQ(label.text(), "32");
}

}  // namespace
}  // namespace qf::generators
