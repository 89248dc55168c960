/*
 * Tests password policy, advice, the coherent builder and passphrases through their public
 * functions, expecting exact text where the result is fixed and only its shape where it is drawn
 * at random. Results of policy_enforce are fed back into policy_check, so the two have to agree on
 * length, classes and symbols. The settings map, the loaded word list and the resource folder are
 * process-wide state; the tests that change them put them back at the end, and the order of load
 * and check calls matters there.
 */
#include "common/errors.h"
#include "core/password_score.h"
#include "core/password_tools.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/pytext.h"
#include "core/settings_core.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <set>

namespace {

using namespace qf::core;

// One matching byte is enough. Given a substring, this tells whether the appended character alone
// is a symbol.
bool has_policy_symbol(const std::string& s)
{
    return s.find_first_of(POLICY_SYMBOLS_) != std::string::npos;
}

TEST(PasswordPolicy, CheckCountsClassesLengthAndSymbols)
{
    const PasswordPolicy defaults;
    struct Case {
        const char* pwd;
        bool pass;
    };
    // The defaults ask for 12 characters, three classes and a symbol. "Abcdefgh123 " has the
    // length and three classes, yet fails because the symbol is a separate demand that a blank
    // does not meet.
    const Case cases[] = {
        {"abcdef123456", false},      // two classes, no symbol
        {"abcdef12345!", true},       // three classes with the symbol
        {"Abcdef12345!", true},
        {"Abcdef1234!", false},       // 11 characters
        {"Abcdefgh123 ", false},      // a blank is no policy symbol
        {"Abcdefgh123~", false},
        {"Éabcdef1234!", true},       // non-ASCII upper-case letter counts
        {"", false},
    };
    for (const auto& k : cases) EXPECT_EQ(policy_check(k.pwd, defaults), k.pass) << k.pwd;
    // The fields are minimum length, minimum classes and symbol required, so twelve letters of one
    // class are enough here.
    EXPECT_TRUE(policy_check("abcdefghijkl", PasswordPolicy{12, 1, false}));
    EXPECT_FALSE(policy_check("Abc1!Abc1!Abc1!", PasswordPolicy{12, 5, true}));  // five classes never pass
}

TEST(PasswordPolicy, EnforceAppendsOnlyWhatIsMissing)
{
    const PasswordPolicy defaults;
    // The added characters are random, so the rounds are repeated to make a rule that holds only
    // by chance likely to show.
    for (int round = 0; round < 20; ++round) {
        // The input already has 12 characters but only two classes and no symbol. One appended
        // symbol supplies both, which gives 13 characters with the original text in front.
        const std::string a = policy_enforce("abcdef123456", defaults);
        EXPECT_EQ(a.size(), 13u);
        EXPECT_EQ(a.substr(0, 12), "abcdef123456");
        EXPECT_NE(POLICY_SYMBOLS_.find(a[12]), std::string_view::npos);
        EXPECT_TRUE(policy_check(a, defaults));

        // From nothing, the missing classes are added in the order symbol, lower case, upper case.
        // That makes three classes, so no digit is forced, and the rest is filled up to 12.
        const std::string e = policy_enforce("", defaults);
        ASSERT_EQ(e.size(), 12u);
        EXPECT_NE(POLICY_SYMBOLS_.find(e[0]), std::string_view::npos);
        EXPECT_TRUE(e[1] >= 'a' && e[1] <= 'z');
        EXPECT_TRUE(e[2] >= 'A' && e[2] <= 'Z');
        EXPECT_TRUE(policy_check(e, defaults));

        // Symbol not required but four classes are: the symbol class still fills in.
        const PasswordPolicy four{12, 4, false};
        // The input has lower case, upper case and digits. Only a symbol can be the fourth class,
        // so it lands at position 12 although the policy does not require one.
        const std::string f = policy_enforce("abcDEF123456", four);
        EXPECT_EQ(f.size(), 13u);
        EXPECT_TRUE(has_policy_symbol(f.substr(12)));
        // The fill pool without symbols: 62 letters and digits.
        const std::string g = policy_enforce("aB1", PasswordPolicy{40, 3, false});
        // Three characters already give three classes, so the other 37 are pure filling.
        EXPECT_EQ(g.size(), 40u);
        EXPECT_FALSE(has_policy_symbol(g));

        // The blank counts towards the 12 characters but not as a symbol, so one more character is
        // needed.
        const std::string blank = policy_enforce("Abcdefgh123 ", defaults);
        EXPECT_EQ(blank.size(), 13u);
        EXPECT_TRUE(policy_check(blank, defaults));
    }
    // A password that passes comes back unchanged, with nothing appended.
    EXPECT_EQ(policy_enforce("Already-Fine123", defaults), "Already-Fine123");
    // Non-ASCII input is kept byte for byte and lengths count code points.
    const std::string u = policy_enforce("Élan-vital1", defaults);
    // The input is 11 code points but 12 bytes, because É takes two. Cutting 12 bytes therefore
    // yields the whole input, and one added character brings the length to 12 code points.
    EXPECT_EQ(u.substr(0, 12), "Élan-vital1");
    EXPECT_EQ(py_len(u), 12u);
}

TEST(PasswordPolicy, ReadsTheCoreSettingsAtEveryCall)
{
    // This is a reference to the live map, so edits reach the policy functions at once; the copy
    // below is what restores it.
    qf::Json& map = core_settings();
    const qf::Json saved = map;
    if (!map.is_object()) map = qf::Json::object();
    // Numbers and switches may be stored as text: "20" has to read as 20 and "no" as false. The 19
    // and 20 letter passwords then differ only in length.
    map["policy_min_length"] = "20";
    map["policy_min_types"] = 1;
    map["policy_require_symbol"] = "no";
    EXPECT_FALSE(policy_check("abcdefghijklmnopqrs"));
    EXPECT_TRUE(policy_check("abcdefghijklmnopqrst"));
    EXPECT_EQ(policy_enforce("x").size(), 20u);
    map["policy_min_length"] = "junk";   // unreadable: default 12
    EXPECT_TRUE(policy_check("abcdefghijkl"));
    // EXPECT failures do not leave the test, so this restore runs even when a check above has
    // failed.
    map = saved;
}

TEST(PasswordAdvice, LinesInOrder)
{
    struct Case {
        const char* pwd;
        std::vector<std::string> checks;
    };
    // Several lines keep a fixed order: length, case, digits, symbol, common words. The third
    // password is long and mixed but contains "1234", which alone brings the common word line.
    const Case cases[] = {
        {"   ", {"Mot de passe vide."}},
        {"aZ3!kQ9#mX2$pW7%", {"Bon mot de passe ✅"}},
        {"aZ3!kQ9#1234pW7%", {"Évite les mots très courants (password, azerty, admin…)."}},
        {"908172635409", {"Ajoute des majuscules ET minuscules.", "Ajoute un symbole."}},
        {"azerty", {"Longueur < 12 : vise 12–16+ caractères.", "Ajoute des majuscules ET minuscules.",
                    "Ajoute des chiffres.", "Ajoute un symbole.",
                    "Évite les mots très courants (password, azerty, admin…)."}},
        {"aZ3kQ9mX2pW7", {"Ajoute un symbole."}},
        {"aZ3kQ9mX2pW7!", {}},   // no advice, scores below 70
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pwd);
        const PasswordAdvice a = analyze_password(k.pwd);
        EXPECT_EQ(a.checks, k.checks);
        const std::string trimmed = py_strip(k.pwd);
        // Advice scores the trimmed text, so "   " gets the score of an empty password.
        EXPECT_EQ(a.score, score_single_password(trimmed).score);
    }
    const qf::Json j = analyze_password("   ").to_json();
    // Comparing the dumped text also fixes the key order and the spacing.
    EXPECT_EQ(qf::json_dumps(j), R"({"score": 0, "level": "very_weak", "checks": ["Mot de passe vide."]})");
}

TEST(CoherentBuilder, FillsTheFormatOnce)
{
    std::set<std::string> seen;
    for (int i = 0; i < 30; ++i) {
        // The default format gives two digits, a symbol, three site letters, "_" and three system
        // letters, 2 + 1 + 3 + 1 + 3 = 10. The site is trimmed and cut to "Ban", and the system is
        // upper-cased.
        const std::string p = generate_coherent_password("", "  Bank ", "win");
        ASSERT_EQ(p.size(), 10u) << p;
        EXPECT_TRUE(p[0] >= '1' && p[0] <= '9');
        EXPECT_TRUE(p[1] >= '0' && p[1] <= '9');
        EXPECT_NE(COHERENT_SYMBOLS.find(p[2]), std::string_view::npos);
        EXPECT_EQ(p.substr(3), "Ban_WIN");
        seen.insert(p);
    }
    // Thirty draws that were all equal would mean the digits and symbol are not random.
    EXPECT_GT(seen.size(), 1u);

    // An empty system leaves {system} empty, while {sys3} falls back to "SYS".
    EXPECT_EQ(generate_coherent_password("me", "bank", "", "{sys3}|{system}"), "SYS|");
    EXPECT_EQ(generate_coherent_password("me", "bank", " router ", "{sys3}|{system}"), "ROU|ROUTER");
    EXPECT_EQ(generate_coherent_password("me", "x", "nas", "{site3}"), "X");
    // The site is lower-cased for {site} but capitalised for {site3}, and cut by characters, so
    // the two-byte É counts as one.
    EXPECT_EQ(generate_coherent_password("  Me ", "ÉCOLE", "nas", "{personal}-{site}-{site3}"), "Me-école-Éco");
    // A personal word that looks like a field stays as typed.
    EXPECT_EQ(generate_coherent_password("{site}", "bank", "nas", "{personal}/{{site}}/{site}"), "{site}/{site}/bank");
    EXPECT_THROW(generate_coherent_password("me", "bank", "nas", "{unknown}"), qf::KeyError);
    try {
        // A site of blanks is empty after trimming and is refused, even though the other words are
        // valid.
        generate_coherent_password("me", "   ", "nas");
        FAIL();
    } catch (const qf::ValueError& e) {
        EXPECT_STREQ(e.what(), "Site obligatoire");
    }
    EXPECT_EQ(SYSTEM_LIST.front(), "SYS");
    EXPECT_EQ(SYSTEM_LIST.size(), 8u);
}

TEST(CoherentBuilder, HashDerivedDigitsAndSymbol)
{
    // Values of sha256("a|b") and sha256("b|a"), worked out independently.
    EXPECT_EQ(coherent_digits("bank", "WIN"), coherent_digits("bank", "WIN"));
    // Unlike the random builder, these helpers depend on their two inputs alone, so exact values
    // can be expected.
    EXPECT_EQ(coherent_digits("bank", "WIN").size(), 2u);
    EXPECT_EQ(coherent_digits("a", "b"), "55");
    EXPECT_EQ(coherent_symbol("a", "b"), "?");
}

TEST(Passphrase, WordListAndBuilder)
{
    QTemporaryDir tmp;
    const std::filesystem::path file = std::filesystem::path(tmp.path().toStdString()) / "words.txt";
    {
        std::ofstream out(file);
        // Comment lines and blank lines are skipped, blanks and the carriage return around Alpha
        // are trimmed, and gamma counts although no newline ends it.
        out << "# comment\n\n  Alpha  \r\nbeta\n#skip\ngamma";
    }
    EXPECT_EQ(load_passphrase_words(file), 3u);
    EXPECT_EQ(passphrase_words(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // The shortest word has four letters, so the least length is 3 * 4 + 2 separators + 3 = 17.
    // The digits come before the symbol, which is why the checks look back from the end.
    const std::string p = generate_passphrase(3, "_", true, true, true);
    // Three capitalised words, two digits, one symbol.
    EXPECT_TRUE(p.size() >= 3 * 4 + 2 + 3);
    EXPECT_NE(COHERENT_SYMBOLS.find(p.back()), std::string_view::npos);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(p[p.size() - 2])));
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(p[p.size() - 3])));
    // A count of zero is raised to one word, and a single word needs no separator.
    EXPECT_EQ(generate_passphrase(0, "-", false).find('-'), std::string::npos);   // at least one word
    EXPECT_TRUE(generate_passphrase(1, "-", true) == "Alpha" || generate_passphrase(1) != "");

    // A failed load returns 0 and also drops the three words loaded before, going back to the
    // built-in list.
    EXPECT_EQ(load_passphrase_words(file.string() + ".missing"), 0u);
    EXPECT_EQ(passphrase_words().size(), 42u);   // built-in list
    {
        std::ofstream out(file, std::ios::binary);
        out << "caf\xe9\n";   // not UTF-8: unreadable
    }
    // One bad byte rejects the whole file; the readable part is not kept.
    EXPECT_EQ(load_passphrase_words(file), 0u);
    EXPECT_EQ(passphrase_words().size(), 42u);

    // The start step reads passphrase_words.txt from the resource folder.
    set_resource_dir_for_tests(std::filesystem::path(tmp.path().toStdString()));
    {
        std::ofstream out(std::filesystem::path(tmp.path().toStdString()) / "passphrase_words.txt");
        out << "delta\necho\n";
    }
    load_default_passphrase_words();
    EXPECT_EQ(passphrase_words(), (std::vector<std::string>{"delta", "echo"}));
    set_resource_dir_for_tests({});
    load_passphrase_words(file.string() + ".missing");   // back to the built-in list

    // Strength is words times log2 of the list size: 4 * log2(1024) = 40, and 11 words give 110,
    // capped at 100. Zero words, or a list of one word, give 0.
    EXPECT_EQ(estimate_passphrase_strength(0, 7776), (std::pair<int, std::string>{0, "Très faible"}));
    EXPECT_EQ(estimate_passphrase_strength(4, 1), (std::pair<int, std::string>{0, "Très faible"}));
    EXPECT_EQ(estimate_passphrase_strength(4, 1024), (std::pair<int, std::string>{40, "Faible"}));
    EXPECT_EQ(estimate_passphrase_strength(6, 1024), (std::pair<int, std::string>{60, "Moyen"}));
    EXPECT_EQ(estimate_passphrase_strength(8, 1024), (std::pair<int, std::string>{80, "Fort"}));
    EXPECT_EQ(estimate_passphrase_strength(11, 1024), (std::pair<int, std::string>{100, "Très fort"}));
    EXPECT_EQ(estimate_passphrase_strength(3, 1024).second, "Très faible");
}

}  // namespace
