/*
 * Checks two fixed tables, generator profiles and password templates, and the lookups over them.
 * Profile lookups normalise the code and fall back to a valid profile, so they give one for each
 * input tried here. Template lookups report an unknown name instead, as a null pointer or an empty
 * result.
 */
#include "generators/generator_profiles.h"
#include "generators/password_templates.h"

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
        // The labels are a separate table that must keep the same order as the profiles, since
        // both are read with the same index.
        EXPECT_EQ(PROFILE_LABELS[i].code, expected[i].code);
    }
}

TEST(GeneratorProfiles, NormalizeCode)
{
    struct Case {
        std::string value, fallback, expected;
    };
    // Codes are trimmed and lowered before the lookup, and the no-break space U+00A0 counts as a
    // blank. A blank inside is kept, so "ad min" matches nothing and gives the fallback.
    const std::vector<Case> cases = {
        {"admin", "user", "admin"},  {"  ADMIN \t", "user", "admin"}, {"Infra", "tech", "infra"},
        {"", "tech", "tech"},        {"root", "user", "user"},        {"root", "tech", "tech"},
        {"ad min", "tech", "tech"},  {"\u00a0user\u00a0", "tech", "user"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_profile_code(c.value, c.fallback), c.expected) << c.value;
    // Without a second argument the fallback is "user".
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
        // The shortest template has 8 characters (quick) and the longest 32 (crypto), so both
        // bounds are reached.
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

TEST(PasswordTemplates, ApplyGivesThePlainOptions)
{
    // This compares the whole option set at once, so a change to one flag of the template is
    // enough to fail.
    EXPECT_EQ(apply_template("quick"), (PasswordOptions{8, true, false, true, false, true}));
    const auto crypto = apply_template("crypto");
    // Stops the test when there is no result, since the next lines read through it.
    ASSERT_TRUE(crypto);
    EXPECT_EQ(crypto->length, 32);
    EXPECT_FALSE(crypto->avoid_ambiguous);
    EXPECT_FALSE(apply_template("unknown"));
}

}  // namespace
}  // namespace qf::generators
