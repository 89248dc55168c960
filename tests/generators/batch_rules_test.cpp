/*
 * Pins the rules for making passwords in batches, from reading the requested count to the exported
 * bytes. The set from batch_charset feeds draw_batch, and the lines from batch_export_lines feed
 * batch_csv, so the tests follow the same path. Texts are compared in full, which means a changed
 * word or line ending fails here.
 */
#include "generators/batch_rules.h"

#include <gtest/gtest.h>

#include <map>

namespace qf::generators {
namespace {

TEST(BatchRules, CountParsing)
{
    struct Case {
        const char* text;
        int count;  // 0: refused
        const char* message;
    };
    const char* integer = "Le nombre doit être un entier.";
    const char* range = "Le nombre doit être compris entre 1 et 1000.";
    // Outer blanks, a plus sign, single underscores between digits and full-width digits are
    // accepted. Form decides the message before range does, so a whole number too large for an int
    // still gets the range message.
    const Case cases[] = {
        {" 12 ", 12, ""},  {"+5", 5, ""},   {"1000", 1000, ""}, {"1", 1, ""},   {"1_000", 1000, ""},
        {"１２", 12, ""},   {"\t7\n", 7, ""},
        {"abc", 0, integer}, {"5.0", 0, integer}, {"", 0, integer}, {"  ", 0, integer}, {"+", 0, integer},
        {"1__0", 0, integer}, {"_1", 0, integer}, {"1_", 0, integer}, {"1 2", 0, integer},
        {"0", 0, range}, {"-3", 0, range}, {"1001", 0, range}, {"99999999999999999999", 0, range},
        {"-99999999999999999999", 0, range},
    };
    for (const Case& c : cases) {
        const BatchCount parsed = parse_batch_count(c.text);
        // 0 can stand for a refusal because it lies outside 1 to 1000 itself.
        if (c.count) {
            ASSERT_TRUE(parsed.count) << c.text;
            EXPECT_EQ(*parsed.count, c.count) << c.text;
        } else {
            EXPECT_FALSE(parsed.count) << c.text;
            EXPECT_EQ(parsed.message, c.message) << c.text;
        }
    }
    EXPECT_EQ(batch_invalid_title(), "Valeur invalide");
}

bool only_from(const std::string& text, const std::string& set)
{
    return text.find_first_not_of(set) == std::string::npos;
}

TEST(BatchRules, CharsetFollowsTheProfileAndTheLookAlikeOption)
{
    const std::string user = batch_charset(get_profile("user"), true);
    // The 62 letters and digits lose 0, O, 1, l and I, which leaves 57. The tech profile adds 13
    // symbols to reach 70, or 75 when look-alikes stay.
    EXPECT_EQ(user.size(), 57u);
    EXPECT_EQ(user.find_first_of("0O1lI!@#$%&*?+-=_:"), std::string::npos);
    EXPECT_EQ(batch_charset(get_profile("tech"), true).size(), 70u);
    const std::string all = batch_charset(get_profile("tech"), false);
    EXPECT_EQ(all, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%&*?+-=_:");

    // A user batch: 12 letters and digits, nothing appended.
    for (const std::string& pwd : draw_batch(user, 12, 50)) {
        EXPECT_EQ(pwd.size(), 12u);
        EXPECT_TRUE(only_from(pwd, user)) << pwd;
    }
    EXPECT_TRUE(draw_batch(user, 12, 0).empty());
}

TEST(BatchRules, DrawIsUniformOverTheSet)
{
    const std::string set = batch_charset(get_profile("tech"), true);
    const auto batch = draw_batch(set, 16, 1000);
    ASSERT_EQ(batch.size(), 1000u);
    std::map<char, int> counts;
    for (const std::string& pwd : batch) {
        EXPECT_EQ(pwd.size(), 16u);
        for (char c : pwd) ++counts[c];
    }
    // A character that was not drawn has no key, so the map would be too small. One standard
    // deviation is about 15, which puts the limits 150 and 310 some five deviations from the mean;
    // chance failures are very rare.
    EXPECT_EQ(counts.size(), set.size());
    // 16,000 characters over 70: about 229 each.
    for (const auto& [c, n] : counts) EXPECT_TRUE(n > 150 && n < 310) << c << ": " << n;
}

TEST(BatchRules, ProgressAndHistoryTexts)
{
    std::vector<int> at;
    for (int i = 0; i < 1000; ++i) {
        // i counts from 0, so the total itself is not reached; a text appears at multiples of 100
        // other than 0.
        if (batch_progress_text(i, 1000)) at.push_back(i);
    }
    EXPECT_EQ(at, (std::vector<int>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(batch_progress_text(i, 100));
    EXPECT_EQ(*batch_progress_text(200, 1000), "Génération... 200/1000");
    EXPECT_EQ(batch_spinner_text(12), "Génération de 12 mots de passe...");
    EXPECT_EQ(batch_done_text(12), "12 mots de passe générés OK");
    EXPECT_EQ(batch_history_details("Aléatoire", "tech", 16), "type=Aléatoire, profil=tech, longueur=16");
}

TEST(BatchRules, CsvBytes)
{
    // Each line is trimmed and blank ones are dropped, so three remain. In the CSV a comma or a
    // quote puts the field in quotes and inner quotes are doubled; the masked *** needs neither.
    const auto lines = batch_export_lines("  p1 \n\n\tp,2\r\n   \nq\"x\n");
    ASSERT_EQ(lines, (std::vector<std::string>{"p1", "p,2", "q\"x"}));
    EXPECT_EQ(batch_csv(lines, false), "index,password\r\n1,p1\r\n2,\"p,2\"\r\n3,\"q\"\"x\"\r\n");
    EXPECT_EQ(batch_csv(lines, true), "index,password\r\n1,***\r\n2,***\r\n3,***\r\n");
    EXPECT_EQ(batch_csv({"é€"}, false), "index,password\r\n1,é€\r\n");  // UTF-8, no byte-order mark
    EXPECT_EQ(batch_export_done_text(3, true), "3 mots de passe exportés (masqués).");
    EXPECT_EQ(batch_export_done_text(1, false), "1 mots de passe exportés (en clair).");
    EXPECT_EQ(batch_default_file_name(*core::DateTime::from_parts(2024, 3, 5, 9, 7, 5, 123)),
              "batch_20240305_090705.csv");
    EXPECT_EQ(batch_export_question_text(),
              "Voulez-vous masquer les mots de passe dans le CSV ?\n\n"
              "[Oui]  → Mots de passe remplacés par *** (mode audit)\n"
              "[Non]  → Mots de passe en clair (migration)");
}

TEST(BatchRules, CopyKeepsInnerBlankLines)
{
    // Trimming applies to the ends of the whole text, not to each line as in batch_export_lines,
    // so the empty line and the space before b survive.
    EXPECT_EQ(batch_copy_text("  a\n\n b \n\n"), "a\n\n b");
    EXPECT_EQ(batch_copy_text(" \n\t"), "");
}

}  // namespace
}  // namespace qf::generators
