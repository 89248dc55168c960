// Service recognition: exact, partial and heuristic answers, and username
// suggestions.
#include "vault/autofill_intelligence.h"

#include <gtest/gtest.h>

namespace qf::vault {
namespace {

using AI = AutoFillIntelligence;

// One input of analyze_service with the four answers it must give. `detected` is true for an exact
// or partial match and false when the category is a heuristic guess.
struct AnalyzeCase {
    const char* text;
    bool detected;
    // A partial match answers with the name of the known service ("mygithub" gives "github"). An
    // exact match and a guess hand the input back untouched, so "GMail " keeps its capitals and
    // its trailing blank.
    const char* service_name;
    const char* confidence;
    const char* category;
};

TEST(AutoFill, ExactPartialAndHeuristicMatches)
{
    // Partial matching works both ways: "mygithub" contains a known name, while "git" and "ail"
    // are contained in one. Three blanks still count as a partial match and land on gmail, unlike
    // the empty text checked after the loop.
    const AnalyzeCase cases[] = {
        {"GMail ", true, "GMail ", "high", "Email"},
        {"mygithub", true, "github", "medium", "Dev"},
        {"ail", true, "gmail", "medium", "Email"},
        {"git", true, "github", "medium", "Dev"},
        {"   ", true, "gmail", "medium", "Email"},
        {"Crédit Plus", false, "Crédit Plus", "low", "Other"},
        {"Credit Agricole", false, "Credit Agricole", "low", "Banking"},
        {"my ssh box", false, "my ssh box", "low", "Infra"},
        {"Video Club", false, "Video Club", "low", "Streaming"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto a = AI::analyze_service(c.text);
        // An assertion that stops the test, because the lines after it dereference the optional.
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->detected, c.detected);
        EXPECT_EQ(a->service_name, c.service_name);
        EXPECT_EQ(a->confidence, c.confidence);
        EXPECT_EQ(a->suggestions.category, c.category);
    }
    // No text and no value give no answer at all, which callers can tell from a "low" answer in
    // category "Other".
    EXPECT_FALSE(AI::analyze_service("").has_value());
    EXPECT_FALSE(AI::analyze_service(std::nullopt).has_value());
}

TEST(AutoFill, KnownRowsGiveEveryKeyAndTheHeuristicOnlyWhatItsRuleSets)
{
    const auto paypal = AI::analyze_service("PayPal")->suggestions;
    // The whole row is compared, so a field that goes missing fails here. The username hint is an
    // empty text that is present, where the heuristic results below leave it unset.
    EXPECT_EQ(paypal, (ServiceSuggestions{"Banking", "WEB", "", 98, true, "Use strongest possible password + 2FA", "[CARD]"}));
    const auto netflix = AI::analyze_service("netflix")->suggestions;
    // An unset optional never equals a value, so these two lines also prove that the row holds
    // false and an empty note rather than nothing.
    EXPECT_EQ(netflix.require_2fa, false);
    EXPECT_EQ(netflix.security_note, "");
    EXPECT_EQ(AI::analyze_service("proxmox")->suggestions.system, "LINUX");
    EXPECT_EQ(AI::analyze_service("outlook")->suggestions.username_hint, "@outlook.com");

    // The bank rule sets both the 2FA flag and a note. The mail rule below sets the flag alone,
    // and the console rule sets neither but changes the system to LINUX.
    EXPECT_EQ(AI::_analyze_heuristic("la banque postale"),
              (ServiceSuggestions{"Banking", "WEB", std::nullopt, 98, true, "Financial service detected", "[BANK]"}));
    EXPECT_EQ(AI::_analyze_heuristic("webmail"),
              (ServiceSuggestions{"Email", "WEB", std::nullopt, 95, true, std::nullopt, "📝"}));
    EXPECT_EQ(AI::_analyze_heuristic("root console"),
              (ServiceSuggestions{"Infra", "LINUX", std::nullopt, 95, std::nullopt, std::nullopt, "[PC]"}));
    EXPECT_EQ(AI::_analyze_heuristic("playstore"), (ServiceSuggestions{"Gaming", "WEB", std::nullopt, 85, {}, {}, "📝"}))
        << "the first matching rule wins (play before store)";
    // The answer when no rule matches: Other, WEB, 85 and the 📝 icon, with the optional fields
    // unset. "playstore" above shows the same 85 and icon under its own category.
    EXPECT_EQ(AI::_analyze_heuristic("zzz"), (ServiceSuggestions{"Other", "WEB", std::nullopt, 85, {}, {}, "📝"}));
}

TEST(AutoFill, UsernameSuggestions)
{
    // The history holds a three times, b twice, c and d once each. Three places go to the most
    // used names, so d drops out: it ties with c but appears later. The format hint comes first
    // and takes none of the three places.
    const auto got = AI::suggest_username("github", std::vector<std::string>{"a", "b", "a", "c", "b", "a", "d"});
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, (std::vector<UsernameSuggestion>{{"username or email", "Service format", "high"},
                                                     {"a", "Used 3 times", "medium"},
                                                     {"b", "Used 2 times", "medium"},
                                                     {"c", "Used 1 times", "medium"}}));
    // An empty username takes one of the three places without a suggestion.
    const auto blank = AI::suggest_username("zzz", std::vector<std::string>{"", "", "x", "y", "z"});
    // The empty name is counted twice and ranks first, x and y take the two places left, and z
    // finds none. "zzz" adds no format hint.
    EXPECT_EQ(*blank, (std::vector<UsernameSuggestion>{{"x", "Used 1 times", "medium"}, {"y", "Used 1 times", "medium"}}));
    EXPECT_EQ(AI::suggest_username("gmail")->front().value, "@gmail.com");
    // A recognised service with nothing to propose gives an empty list, while an empty service
    // name gives no list.
    EXPECT_TRUE(AI::suggest_username("netflix")->empty());
    EXPECT_FALSE(AI::suggest_username("").has_value());
}

TEST(AutoFill, SuggestionDisplayForTypedServices)
{
    // `expected` holds, in order: whether the category goes into the form, the category, the text
    // to add to the notes (unset to leave them alone), and the toast. No value at all means that
    // nothing is suggested.
    struct Case {
        const char* service;
        const char* notes;
        std::optional<AutoFillSuggestion> expected;
    };
    const Case cases[] = {
        // Exact match: the category goes into the form; every line the row holds.
        {" PayPal ", "",
         AutoFillSuggestion{true, "Banking",
                            "AI Suggestions:\n🏷️ Category: Banking\n🔒 Min strength: 98/100\n"
                            "Warning: 2FA REQUIRED for this service\n📝 Use strongest possible password + 2FA",
                            "[CARD] AutoFill: Banking"}},
        // Existing notes get two line breaks first; blanks alone do not.
        {"netflix", "my note", AutoFillSuggestion{true, "Streaming", "\n\nAI Suggestions:\n🏷️ Category: Streaming\n"
                                                                     "🔒 Min strength: 85/100",
                                                  "[TV] AutoFill: Streaming"}},
        {"netflix", " \n ", AutoFillSuggestion{true, "Streaming", "AI Suggestions:\n🏷️ Category: Streaming\n"
                                                                   "🔒 Min strength: 85/100",
                                                "[TV] AutoFill: Streaming"}},
        // Partial match: notes and toast, the category field is left alone.
        {"my github", "", AutoFillSuggestion{false, "Dev", "AI Suggestions:\n🏷️ Category: Dev\n🔒 Min strength: 95/100\n"
                                                           "Warning: 2FA REQUIRED for this service",
                                             "[PC] AutoFill: Dev"}},
        // Notes that already hold suggestions are not touched.
        {"gmail", "x\nAI Suggestions:\n...", AutoFillSuggestion{true, "Email", std::nullopt, "[MAIL] AutoFill: Email"}},
        // Too short once trimmed, or only a heuristic guess: nothing.
        {" gi ", "", std::nullopt},
        {"Crédit Plus", "", std::nullopt},
        {"my bank", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        // Both sides are optionals, so a suggestion with blank fields does not pass for an absent
        // one.
        EXPECT_EQ(autofill_suggestion(c.service, c.notes), c.expected);
    }
}

}  // namespace
}  // namespace qf::vault
