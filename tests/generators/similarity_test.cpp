// Expected similarities were computed outside the program with the
// platform's reference sequence matcher and the blend rule (0.7 text, 0.3
// shape, rounded to two decimals); only the values are kept here.
#include "core/pytext.h"
#include "generators/sequence_ratio.h"
#include "generators/similarity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace qf::generators {
namespace {

// Widens byte by byte, which is right for ASCII only; a multi-byte character would become several
// wrong ones. Tests with other characters use core::to_u32 or U"" literals.
std::u32string u32(std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); }

TEST(SequenceRatio, TiesFavourTheFirstTextSoOrderMatters)
{
    // The ratio is twice the matched characters over both lengths. All common runs here have
    // length 1, so the earliest in the first text wins: "a" ends the second text and leaves
    // nothing to its right, giving 2*1/8. Swapped, "b" is taken first and "d" still matches after
    // it, giving 2*2/8.
    EXPECT_DOUBLE_EQ(sequence_ratio(u32("abcd"), u32("bdca")), 0.25);
    EXPECT_DOUBLE_EQ(sequence_ratio(u32("bdca"), u32("abcd")), 0.5);
    EXPECT_DOUBLE_EQ(sequence_ratio(u32(""), u32("")), 1.0);
    EXPECT_DOUBLE_EQ(sequence_ratio(u32("abc"), u32("")), 0.0);
}

TEST(SequenceRatio, PopularCharactersOfLongSecondTextsAreLeftOutOfTheSearch)
{
    // "x" occurs 200 times in a 202-character second text: it is popular, so
    // the run "ab" is found (and cannot be lengthened) instead of "xxxxxxxxxx".
    const std::u32string first = u32(std::string(10, 'x') + "ab");
    EXPECT_EQ(sequence_match_count(first, u32("ab" + std::string(200, 'x'))), 2u);
    // 2*2/(12+202) = 4/214; below, with ten matches and 199 characters, it is 20/211.
    EXPECT_DOUBLE_EQ(sequence_ratio(first, u32("ab" + std::string(200, 'x'))), 0.018691588785046728);
    // 199 characters: the rule does not apply yet.
    EXPECT_EQ(sequence_match_count(first, u32("ab" + std::string(197, 'x'))), 10u);
    EXPECT_DOUBLE_EQ(sequence_ratio(first, u32("ab" + std::string(197, 'x'))), 0.0947867298578199);
    // A run found without the popular characters is lengthened over them.
    const std::u32string tail = u32(std::string(20, 'x') + "abc");
    // "abc" is found first and then grows backwards over the 20 "x" before it: 3 + 20 = 23.
    EXPECT_EQ(sequence_match_count(tail, u32(std::string(200, 'x') + "abc")), 23u);
}

TEST(Similarity, BlendedValuesMatchTheReference)
{
    // The 80-character pair below blends to the double nearest 0.745, just
    // under it: it rounds to 0.74 although 100 times it is exactly 74.5.
    const std::string common = std::string("abcdefghij") + "abcdefghij" + "abcdefghij" + "abcdefghij" + "abcdefghij" +
                               "abcdefghi";
    struct Case {
        std::string first, second;
        double expected;
    };
    // The third row traced: lower-cased, "_win" and "ban" match, 7 characters of 10, so the text
    // ratio is 14/20 = 0.7. The shapes are equal and count 1.0, so the blend is 0.7*0.7 + 0.3*1.0
    // = 0.79.
    const Case cases[] = {
        {"abcd", "bdca", 0.47},  // blend 0.475 as stored, just under: 0.47
        {"bdca", "abcd", 0.65},
        {"Ban17?_WIN", "Ban42!_WIN", 0.79},
        {"Password1!", "Password1!", 1.0},
        {"PassWord1!", "pASSwORD1!", 1.0},      // case changes neither text nor shape
        {"abc123!!", "XYZ789??", 0.3},          // nothing in common but the shape
        {"", "abc", 0.0},
        {"abc", "", 0.0},
        {"Été2024!", "ete2024!", 0.82},         // Unicode lower-casing; 0.825 stored just under
        {"gmail", "google", 0.53},
        {"Ma1son!Chat", "maison-chat", 0.85},
        {"_AA", "_BcAA", 0.75},
        {"abcdefghijklmn123456", "abcdefghijklmn789!!!", 0.74},
        {common + "12" + std::string(19, '!'), common + "34" + std::string(19, 'z'), 0.74},
        {std::string(10, 'x') + "ab", "ab" + std::string(200, 'x'), 0.05},  // the 200-character rule
        {std::string(10, 'x') + "ab", "ab" + std::string(197, 'x'), 0.1},
    };
    for (const Case& c : cases) {
        // Exact equality is meant: the result must be the same double as the two-decimal literal,
        // so a rounding slip of 0.01 fails.
        EXPECT_EQ(SimilarityChecker::calculate_similarity(c.first, c.second), c.expected)
            << "'" << c.first << "' / '" << c.second << "'";
    }
}

TEST(Similarity, ShapeIsLetterDigitOrOther)
{
    // One class letter per character, by Unicode: "é" counts as a letter and the Arabic digit as a
    // digit, while space and underscore fall under other.
    EXPECT_EQ(SimilarityChecker::extract_pattern(U"aZé9٣ !_"), U"LLLDDSSS");
    EXPECT_DOUBLE_EQ(SimilarityChecker::_check_pattern_similarity("ab12", "xy34"), 1.0);
    EXPECT_DOUBLE_EQ(SimilarityChecker::_check_pattern_similarity("ab12", "!!!!"), 0.0);
}

// A null service or created leaves the key out instead of storing a null, which is how the
// search's fallback texts "Unknown" and "N/A" get tested.
qf::Json entry(const char* service, const char* password, const char* created = nullptr)
{
    qf::Json e = qf::Json::object();
    if (service) e["service"] = service;
    e["password"] = password;
    if (created) e["created"] = created;
    return e;
}

TEST(Similarity, SearchKeepsMatchesAtThresholdMostSimilarFirstInVaultOrder)
{
    const qf::Json entries = qf::Json::array({
        entry("low", "zzzz", "2024-01-01T10:00:00"),          // 0.17
        entry("nas", "Ban17?_NAS", "2024-02-01T10:00:00"),    // 0.86
        entry("empty", ""),                                  // never compared
        entry(nullptr, "Nas17?_WIN"),                        // 0.86, after "nas"
        entry("same", "ban17?_win", "2024-03-01T10:00:00"),   // 1.0
        entry("close", "Ban42!_WIN"),                        // 0.79
        qf::Json("not a map"),
    });
    const qf::Json before = entries;
    const auto matches = SimilarityChecker::find_similar_passwords("Ban17?_WIN", entries);
    // Three of the seven items drop out: "low" by its score, the empty password, and the item that
    // is no object. The two at 0.86 keep their vault order.
    ASSERT_EQ(matches.size(), 4u);
    EXPECT_EQ(matches[0].service, "same");
    EXPECT_EQ(matches[0].similarity, 1.0);
    EXPECT_EQ(matches[0].created, "2024-03-01T10:00:00");
    EXPECT_EQ(matches[1].service, "nas");
    EXPECT_EQ(matches[2].service, "Unknown");
    EXPECT_EQ(matches[2].password, "Nas17?_WIN");
    EXPECT_EQ(matches[2].created, "N/A");
    EXPECT_EQ(matches[3].service, "close");
    EXPECT_EQ(matches[3].similarity, 0.79);
    EXPECT_EQ(entries, before);

    const qf::Json json = matches[3].to_json();
    // Comparing the dumped text pins the key order as well as the values.
    EXPECT_EQ(json.dump(), R"({"service":"close","password":"Ban42!_WIN","similarity":0.79,"created":"N/A"})");
}

TEST(Similarity, ThresholdComparesTheRoundedValue)
{
    const qf::Json at = qf::Json::array({entry("a", "_BcAA")});
    EXPECT_EQ(SimilarityChecker::find_similar_passwords("_AA", at).size(), 1u);  // 0.7499999... rounds to 0.75
    const qf::Json under = qf::Json::array({entry("b", "abcdefghijklmn789!!!")});
    EXPECT_TRUE(SimilarityChecker::find_similar_passwords("abcdefghijklmn123456", under).empty());  // 0.74
    // The limit is inclusive: the pair refused at the default threshold is kept when the threshold
    // equals its 0.74.
    EXPECT_EQ(SimilarityChecker::find_similar_passwords("abcdefghijklmn123456", under, 0.74).size(), 1u);
    // Two empty texts have a sequence ratio of 1.0, yet an empty password must never be reported
    // as a match.
    EXPECT_TRUE(SimilarityChecker::find_similar_passwords("", qf::Json::array({entry("c", "")})).empty());
    EXPECT_TRUE(SimilarityChecker::find_similar_passwords("abc", qf::Json::object()).empty());
}

TEST(Similarity, SearchShortcutNeverChangesTheResult)
{
    // The search skips entries whose character counts rule a match out; it
    // must keep exactly the entries a full comparison keeps.
    std::mt19937 rng(7);
    const std::string alphabets[] = {"abAB12!_", "abcdefghijKLMNOP0123456789!@#", "aé€Z1 "};
    for (const std::string& alphabet : alphabets) {
        // Drawing from decoded characters keeps "é" and "€" whole; picking bytes could cut them
        // and yield invalid UTF-8.
        const std::u32string chars = core::to_u32(alphabet);
        const auto word = [&](std::size_t length) {
            std::u32string w;
            for (std::size_t i = 0; i < length; ++i) w += chars[rng() % chars.size()];
            return core::to_utf8(w);
        };
        qf::Json entries = qf::Json::array();
        // Lengths run from 1 to 20, never 0: the search skips empty passwords, while the plain
        // comparison below would accept them at threshold 0.0.
        for (int i = 0; i < 300; ++i) entries.push_back(entry(std::to_string(i).c_str(), word(1 + rng() % 20).c_str()));
        for (int round = 0; round < 10; ++round) {
            const std::string fresh = word(1 + rng() % 20);
            for (double threshold : {0.0, 0.3, 0.5, 0.75, 0.9}) {
                std::vector<std::string> expected;
                for (const qf::Json& e : entries) {
                    if (SimilarityChecker::calculate_similarity(fresh, e["password"].get<std::string>()) >= threshold)
                        expected.push_back(e["service"]);
                }
                std::vector<std::string> found;
                for (const SimilarMatch& m : SimilarityChecker::find_similar_passwords(fresh, entries, threshold))
                    found.push_back(m.service);
                // The search orders by similarity and the plain loop by vault position, so both
                // are sorted before comparing. The services are unique numbers, so equal lists
                // mean the same entries.
                std::sort(expected.begin(), expected.end());
                std::sort(found.begin(), found.end());
                EXPECT_EQ(found, expected) << fresh << " at " << threshold;
            }
        }
    }
}

TEST(Similarity, DiversityOfAList)
{
    const PasswordDiversity d =
        SimilarityChecker::analyze_password_diversity({"Sun2024!", "sun2025!", "Moon#77", "Star_2024", "sun2024!"});
    // Five passwords make ten pairs, whose rounded similarities add up to 5.85. The three similar
    // pairs are those among the "sun" variants (1.0, 0.91 and 0.91), and the score is (1 - 0.585)
    // * 100 = 41.5.
    EXPECT_NEAR(d.average_similarity, 0.585, 1e-12);
    EXPECT_EQ(d.similar_pairs, 3);
    EXPECT_EQ(d.diversity_score, 41.5);
    EXPECT_EQ(d.recommendation, "Moderate diversity: several passwords are similar.");

    // A single password forms no pair, so there is nothing to average and the score is the full
    // 100.
    const PasswordDiversity alone = SimilarityChecker::analyze_password_diversity({"only"});
    EXPECT_EQ(alone.similar_pairs, 0);
    EXPECT_EQ(alone.diversity_score, 100.0);
}

}  // namespace
}  // namespace qf::generators
