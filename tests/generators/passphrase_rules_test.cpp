/*
 * Pins the passphrase generator from its word pools up to the finished text. A request is a
 * PassphraseOptions value, which a quick template may alter first; make_passphrase turns it into
 * words from the French or English pool, joined by the separator, with an optional number and then
 * an optional symbol at the end. The draws are random, so the tests check the shape over repeated
 * runs, or counts against wide limits, rather than exact phrases. The strength meter is tested
 * apart, on text length.
 */
#include "generators/passphrase_rules.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace qf::generators {
namespace {

// The comparison is case-sensitive and the pools are lower case, so a capitalised word must be
// lowered before the call.
bool in_pool(const std::string& word, bool english)
{
    const auto& pool = passphrase_pool(english);
    return std::find(pool.begin(), pool.end(), word) != pool.end();
}

TEST(PassphraseRules, PoolsPerLanguage)
{
    const auto& fr = passphrase_pool(false);
    const auto& en = passphrase_pool(true);
    EXPECT_EQ(fr.size(), 63u);
    EXPECT_EQ(std::set<std::string>(fr.begin(), fr.end()).size(), 63u);
    EXPECT_EQ(en.size(), 62u);
    // 62 entries but 61 different words, because "cipher" is held twice; the frequency test below
    // relies on this.
    EXPECT_EQ(std::set<std::string>(en.begin(), en.end()).size(), 61u);
    EXPECT_EQ(std::count(en.begin(), en.end(), "cipher"), 2);
    EXPECT_EQ(fr.front(), "chat");
    EXPECT_EQ(fr.back(), "voyager");
    EXPECT_EQ(en.back(), "docker");
    // Plain a to z also keeps hyphens and spaces out of the words, so splitting a phrase at its
    // separator gives the true word count.
    for (const auto& word : fr) EXPECT_TRUE(QRegularExpression("^[a-z]+$").match(QString::fromStdString(word)).hasMatch());
    EXPECT_TRUE(is_english_choice("EN — English"));
    EXPECT_FALSE(is_english_choice("FR — Français"));
    EXPECT_FALSE(is_english_choice("FR"));
}

TEST(PassphraseRules, StartOptionsGiveFourDistinctCapitalisedFrenchWords)
{
    for (int run = 0; run < 50; ++run) {
        const std::string phrase = make_passphrase(PassphraseOptions{});
        const QStringList words = QString::fromStdString(phrase).split('-');
        ASSERT_EQ(words.size(), 4) << phrase;
        std::set<QString> distinct;
        for (const QString& w : words) {
            EXPECT_TRUE(w.at(0).isUpper()) << phrase;
            EXPECT_EQ(w.mid(1), w.mid(1).toLower()) << phrase;
            EXPECT_TRUE(in_pool(w.toLower().toStdString(), false)) << phrase;
            distinct.insert(w);
        }
        EXPECT_EQ(distinct.size(), 4u) << phrase;
    }
}

TEST(PassphraseRules, OptionsShapeTheText)
{
    PassphraseOptions o;
    o.words = 8;
    o.separator = "";
    o.capitalize = false;
    o.add_numbers = true;
    o.add_symbol = true;
    // With no separator the words run together, so just the tail can be told apart: a number
    // without leading zero, then one symbol.
    const QRegularExpression tail("^[a-z]+([1-9][0-9])[!@#$%&*]$");
    for (int run = 0; run < 50; ++run) {
        const std::string phrase = make_passphrase(o);
        EXPECT_TRUE(tail.match(QString::fromStdString(phrase)).hasMatch()) << phrase;
    }
    // The same object is reused: capitalize is still false from above, so the words can be looked
    // up without lowering them.
    o.words = 3;
    o.separator = " ";
    o.add_numbers = false;
    o.add_symbol = false;
    o.english = true;
    const QStringList words = QString::fromStdString(make_passphrase(o)).split(' ');
    ASSERT_EQ(words.size(), 3);
    for (const QString& w : words) EXPECT_TRUE(in_pool(w.toStdString(), true)) << w.toStdString();
    // More words than the pool holds: the whole pool, each entry once.
    o.words = 100;
    o.english = false;
    EXPECT_EQ(QString::fromStdString(make_passphrase(o)).split(' ').size(), 63);
}

TEST(PassphraseRules, DrawsWithoutReplacementAndWithoutBias)
{
    // French: never the same word twice, even at eight words.
    PassphraseOptions eight;
    // The French pool is used because it has no duplicates; an English phrase could hold "cipher"
    // twice without a repeated draw.
    eight.words = 8;
    eight.capitalize = false;
    // If words were put back after each draw, eight out of 63 would repeat in about 37% of runs,
    // so 200 runs would show it.
    for (int run = 0; run < 200; ++run) {
        const QStringList words = QString::fromStdString(make_passphrase(eight)).split('-');
        EXPECT_EQ(std::set<QString>(words.begin(), words.end()).size(), 8u);
    }
    // English single draws: "cipher" (held twice) comes about twice as often
    // as any other word; every other word about equally often.
    PassphraseOptions one;
    one.words = 1;
    one.capitalize = false;
    one.english = true;
    std::map<std::string, int> counts;
    const int draws = 31000;  // 500 per pool entry
    for (int i = 0; i < draws; ++i) ++counts[make_passphrase(one)];
    // This must come before counts["cipher"], since operator[] would add a missing key and change
    // the size.
    EXPECT_EQ(counts.size(), 61u);
    // Two entries give 1000 expected draws with a standard deviation near 31, so the limits lie
    // almost five deviations away. The other words expect 500 with a deviation near 22, which
    // makes 390 to 610 about as wide.
    EXPECT_GT(counts["cipher"], 850);
    EXPECT_LT(counts["cipher"], 1150);
    for (const auto& [word, n] : counts) {
        if (word == "cipher") continue;
        EXPECT_GT(n, 390) << word;
        EXPECT_LT(n, 610) << word;
    }
    // Numbers 10 to 99 and the seven symbols, all about equally often.
    PassphraseOptions tail;
    tail.words = 0;
    tail.add_numbers = true;
    tail.add_symbol = true;
    std::map<std::string, int> numbers;
    std::map<char, int> symbols;
    for (int i = 0; i < 9000; ++i) {
        const std::string t = make_passphrase(tail);
        // With no words there is no separator either: two digits and one symbol. The slicing below
        // depends on that length.
        ASSERT_EQ(t.size(), 3u);
        ++numbers[t.substr(0, 2)];
        ++symbols[t[2]];
    }
    EXPECT_EQ(numbers.size(), 90u);
    // The keys are text, but with two digits each their order is also the numeric order.
    EXPECT_EQ(numbers.begin()->first, "10");
    EXPECT_EQ(numbers.rbegin()->first, "99");
    // 9000 draws over 90 numbers give about 100 each; over seven symbols, about 1286 each.
    for (const auto& [n, c] : numbers) EXPECT_TRUE(c > 50 && c < 160) << n << ": " << c;
    EXPECT_EQ(symbols.size(), 7u);
    for (const auto& [s, c] : symbols) EXPECT_TRUE(c > 1100 && c < 1480) << s << ": " << c;
}

TEST(PassphraseRules, StrengthMeterByLengthOnly)
{
    struct Case {
        std::size_t length;
        double fill;
        const char* label;
        const char* colour;
    };
    const Case cases[] = {
        {9, 0.3, "Faible", "#ef4444"},      {14, 0.3, "Faible", "#ef4444"},   {15, 0.6, "Correcte", "#f59e0b"},
        {24, 0.6, "Correcte", "#f59e0b"},   {25, 0.8, "Solide", "#10b981"},   {34, 0.8, "Solide", "#10b981"},
        {35, 1.0, "Excellente", "#22c55e"}, {80, 1.0, "Excellente", "#22c55e"},
    };
    // The lengths sit on both sides of each boundary: 14/15, 24/25 and 34/35. Repeating one letter
    // shows that monotony does not lower the rating.
    for (const Case& c : cases) {
        const PassphraseStrength s = passphrase_strength(std::string(c.length, 'a'));
        EXPECT_EQ(s.fill, c.fill) << c.length;
        EXPECT_EQ(s.label, c.label) << c.length;
        EXPECT_EQ(s.colour, c.colour) << c.length;
    }
    // Characters, not bytes: 14 accented letters are still weak.
    EXPECT_EQ(passphrase_strength("éééééééééééééé").label, "Faible");
    EXPECT_EQ(passphrase_strength("merfeulac").label, "Faible");
}

TEST(PassphraseRules, QuickTemplates)
{
    // Stops here on a wrong size, because the code below indexes entries 0 to 3.
    ASSERT_EQ(PASSPHRASE_TEMPLATES.size(), 4u);
    const PassphraseTemplate expected[] = {
        {"🔒 Secure", 6, true, true}, {"💼 Business", 4, true, false}, {"🎮 Gaming", 5, true, true},
        {"📝 Simple", 3, false, false}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(PASSPHRASE_TEMPLATES[i].label, expected[i].label);
        EXPECT_EQ(PASSPHRASE_TEMPLATES[i].words, expected[i].words);
        EXPECT_EQ(PASSPHRASE_TEMPLATES[i].capitalize, expected[i].capitalize);
        EXPECT_EQ(PASSPHRASE_TEMPLATES[i].add_numbers, expected[i].add_numbers);
    }
    // "Simple" turns capitalisation off and draws 3 words; separator,
    // language and symbol stay.
    PassphraseOptions o;
    // Values the template must leave alone are set away from their usual ones, and add_numbers is
    // set to true so that the template's false can be seen to take effect.
    o.separator = ".";
    o.english = true;
    o.add_symbol = true;
    o.add_numbers = true;
    apply_passphrase_template(o, PASSPHRASE_TEMPLATES[3]);
    EXPECT_EQ(o.words, 3);
    EXPECT_FALSE(o.capitalize);
    EXPECT_FALSE(o.add_numbers);
    EXPECT_TRUE(o.add_symbol);
    EXPECT_EQ(o.separator, ".");
    EXPECT_TRUE(o.english);
    EXPECT_TRUE(QRegularExpression("^[a-z]+\\.[a-z]+\\.[a-z]+[!@#$%&*]$")
                    .match(QString::fromStdString(make_passphrase(o)))
                    .hasMatch());
}

}  // namespace
}  // namespace qf::generators
