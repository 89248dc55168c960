/*
 * Checks and completes passwords against a policy, gives French advice on them, and builds
 * passwords from a site name or from random words. Random choices go through secure_randbelow(),
 * mostly by way of pick(), while coherent_digits() and coherent_symbol() draw nothing and depend
 * on their arguments alone. The policy functions without a policy argument read the settings and
 * pass on to the overload that does the work. The passphrase words are shared state:
 * load_passphrase_words() replaces the list that generate_passphrase() draws from, and until then
 * the built-in words serve.
 */
#include "core/password_tools.h"

#include "core/crypto_basics.h"

#include "common/errors.h"
#include "core/password_score.h"
#include "core/paths.h"
#include "core/pytext.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace qf::core {

namespace {

// Draws one element with the secure random source. The sequence must not be empty, and the `auto`
// return type hands back a copy, not a reference into the sequence.
template <typename Seq>
auto pick(const Seq& seq)
{
    return seq[secure_randbelow(static_cast<std::uint32_t>(seq.size()))];
}

constexpr std::string_view LOWER_ASCII = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view UPPER_ASCII = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view DIGITS_ASCII = "0123456789";

bool is_policy_symbol(char32_t c)
{
    // The range test has to come before the cast: U+0121 cut down to one byte would be 0x21 and
    // pass for "!".
    return c < 0x80 && POLICY_SYMBOLS_.find(static_cast<char>(c)) != std::string_view::npos;
}

// A character outside all four classes, such as "~", sets no flag but still counts towards the
// length.
struct PolicyClasses {
    bool lower = false, upper = false, digit = false, symbol = false;
    int count() const { return int(lower) + int(upper) + int(digit) + int(symbol); }
};

PolicyClasses policy_classes(const std::u32string& cps)
{
    PolicyClasses k;
    for (char32_t c : cps) {
        k.lower = k.lower || py_islower(c);
        k.upper = k.upper || py_isupper(c);
        k.digit = k.digit || py_isdigit(c);
        k.symbol = k.symbol || is_policy_symbol(c);
    }
    return k;
}

}  // namespace

// ---- password policy -----------------------------------------------------------------

PasswordPolicy policy_from_settings()
{
    PasswordPolicy p;
    p.min_length = setting_int(setting::POLICY_MIN_LENGTH);
    p.min_types = setting_int(setting::POLICY_MIN_TYPES);
    p.require_symbol = setting_bool(setting::POLICY_REQUIRE_SYMBOL);
    return p;
}

bool policy_check(std::string_view pwd)
{
    return policy_check(pwd, policy_from_settings());
}

bool policy_check(std::string_view pwd, const PasswordPolicy& policy)
{
    const std::u32string cps = to_u32(pwd);
    const PolicyClasses k = policy_classes(cps);
    // Length is counted in code points, so an accented letter of two UTF-8 bytes counts once.
    if (static_cast<std::int64_t>(cps.size()) < policy.min_length) return false;
    // The count never exceeds 4, so a larger min_types refuses every password.
    if (k.count() < policy.min_types) return false;
    if (policy.require_symbol && !k.symbol) return false;
    return true;
}

std::string policy_enforce(std::string_view pwd)
{
    return policy_enforce(pwd, policy_from_settings());
}

// Works by appending only: first a required symbol, then one character for each class still
// needed, then padding up to the minimum length. With the default policy "abc" gets a symbol (2
// classes), a capital (3 classes) and 7 characters from the pool, which makes 12.
std::string policy_enforce(std::string_view pwd, const PasswordPolicy& policy)
{
    std::string pool;
    pool.append(LOWER_ASCII).append(UPPER_ASCII).append(DIGITS_ASCII);
    // Padding draws symbols only when the policy requires one.
    if (policy.require_symbol) pool.append(POLICY_SYMBOLS_);

    std::string out(pwd);
    std::u32string cps = to_u32(pwd);
    // Keeps the text and its code points in step, as the padding loop measures `cps`. What is
    // appended is ASCII, so one byte is one code point.
    auto append = [&](char c) {
        out.push_back(c);
        cps.push_back(static_cast<unsigned char>(c));
    };

    PolicyClasses k = policy_classes(cps);
    if (policy.require_symbol && !k.symbol) {
        append(pick(POLICY_SYMBOLS_));
        // Without this the symbol just added would not be counted and its class would be listed as
        // missing again.
        k.symbol = true;
    }
    std::int64_t count = k.count();
    if (count < policy.min_types) {
        std::vector<std::string_view> missing;
        if (!k.lower) missing.push_back(LOWER_ASCII);
        if (!k.upper) missing.push_back(UPPER_ASCII);
        if (!k.digit) missing.push_back(DIGITS_ASCII);
        if (!k.symbol) missing.push_back(POLICY_SYMBOLS_);
        std::size_t next = 0;
        // The second condition ends the loop when every class is present but min_types asks for
        // more than four.
        while (count < policy.min_types && next < missing.size()) {
            append(pick(missing[next++]));
            ++count;
        }
    }
    while (static_cast<std::int64_t>(cps.size()) < policy.min_length) append(pick(pool));
    return out;
}

// ---- advice ------------------------------------------------------------------------

qf::Json PasswordAdvice::to_json() const
{
    qf::Json j = qf::Json::object();
    j["score"] = score;
    j["level"] = level;
    j["checks"] = checks;
    return j;
}

PasswordAdvice analyze_password(std::string_view pwd)
{
    PasswordAdvice advice;
    // Outer whitespace is dropped before rating, so the score can differ from that of the raw
    // text, and a text of blanks alone counts as empty.
    const std::string text = py_strip(pwd);
    if (text.empty()) {
        advice.level = std::string(LEVEL_VERY_WEAK);
        advice.checks.emplace_back("Mot de passe vide.");
        return advice;
    }
    const PasswordScore s = score_single_password(text);
    advice.score = s.score;
    advice.level = s.level;

    const std::u32string cps = to_u32(text);
    const std::string low = py_lower(text);
    if (cps.size() < 12) advice.checks.emplace_back("Longueur < 12 : vise 12–16+ caractères.");
    // A text without any letters equals both its lower and upper forms, so it gets this line as
    // well.
    if (low == text || py_upper(text) == text) advice.checks.emplace_back("Ajoute des majuscules ET minuscules.");
    if (std::none_of(cps.begin(), cps.end(), py_isdigit)) advice.checks.emplace_back("Ajoute des chiffres.");
    // Anything not alphanumeric satisfies this test, a wider notion of symbol than the policy's
    // fixed set.
    if (std::all_of(cps.begin(), cps.end(), py_isalnum)) advice.checks.emplace_back("Ajoute un symbole.");
    static constexpr std::string_view COMMON_WORDS[] = {"password", "azerty", "qwerty", "admin", "1234"};
    // Searched as substrings of the lower-cased text, and separate from the scorer's
    // COMMON_PASSWORDS, which has no "azerty".
    if (std::any_of(std::begin(COMMON_WORDS), std::end(COMMON_WORDS),
                    [&](std::string_view w) { return low.find(w) != std::string::npos; })) {
        advice.checks.emplace_back("Évite les mots très courants (password, azerty, admin…).");
    }
    // The list can stay empty: twelve distinct characters of all four classes may score only 64,
    // which brings neither advice nor praise.
    if (advice.checks.empty() && s.score >= 70) advice.checks.emplace_back("Bon mot de passe ✅");
    return advice;
}

// ---- coherent builder ------------------------------------------------------------------

std::vector<std::string> SYSTEM_LIST = {"SYS", "WIN", "LINUX", "NAS", "ROUTER", "SWITCH", "FW", "APP"};

// With the default format, personal "Jo", site "GitHub" and system "linux" give, for the draws 42
// and "!", "Jo42!Git_LIN".
std::string generate_coherent_password(std::string_view personal, std::string_view site, std::string_view system,
                                       std::string_view fmt)
{
    const std::string personal_v = py_strip(personal);
    const std::string site_v = py_lower(py_strip(site));
    if (site_v.empty()) throw qf::ValueError("Site obligatoire");
    const std::string system_v = py_upper(py_strip(system));

    const std::string site_head = py_prefix(site_v, 3);
    const std::u32string head = to_u32(site_head);
    // The first character is split off by code point, so a multi-byte letter is never cut in half.
    std::string site3 = py_upper(to_utf8(std::u32string_view(head).substr(0, 1))) +
                        to_utf8(std::u32string_view(head).substr(1));
    const std::string sys3 = system_v.empty() ? "SYS" : py_upper(py_prefix(system_v, 3));

    // 10 to 99, so there are two digits without padding.
    const std::string digits = std::to_string(10 + secure_randbelow(90));
    const std::string symbol(1, pick(COHERENT_SYMBOLS));

    const FormatArgs fields{
        {"personal", personal_v}, {"site", site_v},     {"site3", site3},   {"system", system_v},
        {"sys3", sys3},           {"digits", digits},   {"symbol", symbol},
    };
    return py_format(fmt, fields);
}


// The first four hex digits give 0..65535, reduced modulo 100 and padded: "00ff" is 255 and yields
// "55". The arguments are hashed as given, so "GitHub" and "github" are different inputs.
std::string coherent_digits(std::string_view site, std::string_view system)
{
    const std::string h = sha256_hex(std::string(site) + "|" + std::string(system));
    const unsigned long v = std::stoul(h.substr(0, 4), nullptr, 16) % 100;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02lu", v);
    return buf;
}

std::string coherent_symbol(std::string_view site, std::string_view system)
{
    // Site and system are swapped compared with coherent_digits(), so the symbol comes from a
    // different hash.
    const std::string h = sha256_hex(std::string(system) + "|" + std::string(site));
    // 8 is the length of COHERENT_SYMBOLS and must follow it. As 256 is a multiple of 8, each
    // symbol has the same share of the byte values.
    const unsigned long v = std::stoul(h.substr(0, 2), nullptr, 16) % 8;
    return std::string(1, COHERENT_SYMBOLS[v]);
}

// ---- passphrases -----------------------------------------------------------------------

namespace {

const std::vector<std::string>& builtin_words()
{
    static const std::vector<std::string> words = {
        "anchor", "maple",  "river",   "lantern", "copper",  "meadow", "falcon", "harbor", "quartz",
        "willow", "ember",  "glacier", "orchid",  "saddle",  "thunder", "velvet", "walnut", "zephyr",
        "basalt", "cobalt", "dune",    "fjord",   "granite", "hazel",   "island", "juniper", "kettle",
        "lagoon", "marble", "nectar",  "oasis",   "pepper",  "quill",   "raven",  "summit", "timber",
        "umber",  "violet", "winter",  "yonder",  "canyon",  "breeze",
    };
    return words;
}

std::vector<std::string>& word_list()
{
    // Starts as a copy of the built-in words, so passphrases work before any file is loaded.
    static std::vector<std::string> words = builtin_words();
    return words;
}

}  // namespace

// Refers to the live list, so a later load changes what the caller sees and invalidates references
// to its words.
const std::vector<std::string>& passphrase_words()
{
    return word_list();
}

std::size_t load_passphrase_words(const std::filesystem::path& file)
{
    std::vector<std::string> words;
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::ostringstream buf;
        buf << in.rdbuf();
        const std::string data = buf.str();
        // A file that is not UTF-8 cannot be read as text: it counts as empty.
        const bool valid = to_utf8(to_u32(data)) == data;
        if (valid) {
            std::size_t start = 0;
            // With `<=` a start at the very end gives one last empty line, which is skipped; `end
            // + 1` then passes the size and ends the loop.
            while (start <= data.size()) {
                std::size_t end = data.find('\n', start);
                if (end == std::string::npos) end = data.size();
                const std::string word = py_strip(std::string_view(data).substr(start, end - start));
                if (!word.empty() && word[0] != '#') words.push_back(word);
                start = end + 1;
            }
        }
    }
    // Taken before the move below, and it stays 0 when the built-in words step in.
    const std::size_t read = words.size();
    word_list() = words.empty() ? builtin_words() : std::move(words);
    return read;
}

void load_default_passphrase_words()
{
    load_passphrase_words(resource_dir() / "passphrase_words.txt");
}

std::string generate_passphrase(int num_words, std::string_view separator, bool capitalize, bool add_number,
                                bool add_symbol)
{
    static const std::vector<std::string> fallback = {"alpha", "bravo", "charlie", "delta"};
    // pick() needs at least one element, which this choice guarantees.
    const std::vector<std::string>& list = word_list().empty() ? fallback : word_list();
    // Zero or a negative count still gives one word.
    const int n = std::max(1, num_words);
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i > 0) out.append(separator);
        // The reference extends the life of the copy pick() returns. Draws are independent, so a
        // word may occur twice.
        const std::string& w = pick(list);
        out += capitalize ? py_capitalize(w) : w;
    }
    if (add_number) {
        char buf[8];
        // Always two digits, 00 to 99, joined to the last word without a separator, as in
        // "Maple-River07".
        std::snprintf(buf, sizeof buf, "%02u", secure_randbelow(100));
        out += buf;
    }
    if (add_symbol) out.push_back(pick(COHERENT_SYMBOLS));
    return out;
}

std::pair<int, std::string> estimate_passphrase_strength(int num_words, std::int64_t wordlist_size)
{
    if (num_words <= 0 || wordlist_size <= 1) return {0, "Très faible"};
    // Each word adds log2(wordlist_size) bits: 4 words from a list of 42 give about 21.6, so a
    // score of 21. Separators, digits and symbols are not counted.
    const double bits = num_words * std::log2(static_cast<double>(wordlist_size));
    const int score = static_cast<int>(std::min(100.0, std::floor(bits)));
    std::string level;
    // The level is chosen from the unrounded bits, not from the score.
    if (bits < 40) level = "Très faible";
    else if (bits < 60) level = "Faible";
    else if (bits < 80) level = "Moyen";
    else if (bits < 100) level = "Fort";
    else level = "Très fort";
    return {score, level};
}

}  // namespace qf::core
