/*
 * Rates a password by adding points for length and character variety, taking points off for common
 * words, typical runs and repetition, and clamping the sum to 0..100. The functions that take a
 * password all lead to score_single_password(), which gets its level from level_for_score().
 * Length, classes and counts are worked out on code points, word searches on a lower-cased UTF-8
 * copy. Those copies live in ScoreCopies, whose destructor overwrites them on the way out.
 */
#include "core/password_score.h"

#include "common/json_wipe.h"
#include "core/pytext.h"
#include "core/secret.h"

#include <openssl/crypto.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace qf::core {

// Compared with a lower-cased password, so an entry holding a capital would never match.
const std::array<std::string_view, 28> COMMON_PASSWORDS = {
    "admin",    "hello",    "login",    "123456",   "abc123",    "dragon",     "master",
    "monkey",   "qwerty",   "letmein",  "welcome",  "12345678",  "baseball",   "football",
    "iloveyou", "passw0rd", "password", "princess", "starwars",  "sunshine",   "superman",
    "trustno1", "123456789", "password1", "1234567890", "welcome123", "p@ssw0rd", "p@ssword",
};

// Runs are searched for as written: "123" is found in a password, its reverse "321" is not.
const std::array<std::string_view, 36> SEQUENCES = {
    "123", "234", "345", "456", "567", "678", "789", "890", "abc", "bcd", "cde", "def",
    "efg", "fgh", "ghi", "hij", "qwe", "wer", "ert", "rty", "tyu", "yui", "uio", "iop",
    "asd", "sdf", "dfg", "fgh", "ghj", "hjk", "jkl", "zxc", "xcv", "cvb", "vbn", "bnm",
};

// No replacement letter is itself replaced by another pair, so a character changes at most once.
const std::array<std::pair<char, char>, 7> SUBSTITUTIONS = {{
    {'@', 'a'}, {'3', 'e'}, {'1', 'i'}, {'0', 'o'}, {'5', 's'}, {'7', 't'}, {'8', 'b'},
}};

namespace {

bool is_common(std::string_view text)
{
    return std::find(COMMON_PASSWORDS.begin(), COMMON_PASSWORDS.end(), text) != COMMON_PASSWORDS.end();
}

}  // namespace

std::string_view level_for_score(int score)
{
    // Tested from the top down, the first match wins: 70 is strong, 69 is medium.
    if (score >= 85) return LEVEL_VERY_STRONG;
    if (score >= 70) return LEVEL_STRONG;
    if (score >= 50) return LEVEL_MEDIUM;
    if (score >= 30) return LEVEL_WEAK;
    return LEVEL_VERY_WEAK;
}

namespace {

// The password lower-cased as py_lower() does it, leaving no other copy.
std::string lowered(std::string_view pwd)
{
    if (std::all_of(pwd.begin(), pwd.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return py_lower(pwd);
    // Beyond ASCII the lower-casing goes through two QStrings that both hold the password, which
    // is why both are wiped below.
    QString text = QString::fromUtf8(pwd.data(), static_cast<qsizetype>(pwd.size()));
    QString lower = text.toLower();
    std::string out = secret_utf8(lower);
    wipe(lower);
    wipe(text);
    return out;
}

// The working copies of the password, overwritten when the score is made.
struct ScoreCopies {
    std::u32string cps;
    std::string low;
    std::string replaced;
    std::vector<std::pair<char32_t, int>> counts;
    ~ScoreCopies()
    {
        // The whole capacity is overwritten, not just the size, so characters left beyond the
        // current end go too.
        if (cps.capacity() > 0) OPENSSL_cleanse(cps.data(), cps.capacity() * sizeof(char32_t));
        qf::wipe_bytes(low);
        qf::wipe_bytes(replaced);
        if (counts.capacity() > 0) OPENSSL_cleanse(counts.data(), counts.capacity() * sizeof(counts[0]));
    }
};

}  // namespace

PasswordScore score_single_password(std::string_view pwd)
{
    if (pwd.empty()) return {0, std::string(LEVEL_VERY_WEAK)};

    ScoreCopies copies;
    copies.cps = to_u32(pwd);
    const std::u32string& cps = copies.cps;
    const std::size_t n = cps.size();
    copies.low = lowered(pwd);
    const std::string& low = copies.low;

    // Character classes and per-character counts (first-seen order).
    bool has_lower = false, has_upper = false, has_digit = false, has_other = false;
    std::vector<std::pair<char32_t, int>>& counts = copies.counts;
    // There are at most n distinct characters, so the vector never grows and never leaves an old
    // buffer behind that the destructor could not reach.
    counts.reserve(n);
    // Past a few distinct characters, where each count is comes from a
    // hash: a long password of distinct characters (an imported file may
    // hold one) then costs no search per character.
    constexpr std::size_t kSearched = 32;
    std::unordered_map<char32_t, std::size_t> slot;
    for (char32_t c : cps) {
        has_lower = has_lower || py_islower(c);
        has_upper = has_upper || py_isupper(c);
        has_digit = has_digit || py_isdigit(c);
        has_other = has_other || !py_isalnum(c);
        std::size_t at = counts.size();
        if (counts.size() <= kSearched) {
            at = static_cast<std::size_t>(
                std::find_if(counts.begin(), counts.end(), [c](const auto& p) { return p.first == c; }) - counts.begin());
        } else {
            // Filled once, from the entries the linear search has collected; afterwards the map
            // and `counts` grow together.
            if (slot.empty())
                for (std::size_t k = 0; k < counts.size(); ++k) slot.emplace(counts[k].first, k);
            // A new character is entered with the index it is about to get, so `at` equals
            // counts.size() and the branch below appends it. A known one yields its existing
            // index.
            at = slot.emplace(c, counts.size()).first->second;
        }
        if (at == counts.size()) {
            counts.emplace_back(c, 1);
        } else {
            ++counts[at].second;
        }
    }
    const int classes = int(has_lower) + int(has_upper) + int(has_digit) + int(has_other);

    // Two points per code point, so 20 characters already reach the cap of 40.
    long long score = std::min<long long>(40, 2 * static_cast<long long>(n));
    score += 10 * classes;
    if (n >= 16 && classes == 4) score += 15;

    // A whole match costs 40 and a word inside a longer password 25, never both.
    if (is_common(low)) {
        score -= 40;
    } else if (std::any_of(COMMON_PASSWORDS.begin(), COMMON_PASSWORDS.end(), [&](std::string_view w) {
                   return w.size() >= 5 && low.find(w) != std::string::npos;
               })) {
        score -= 25;
    }

    if (std::any_of(SEQUENCES.begin(), SEQUENCES.end(),
                    [&](std::string_view s) { return low.find(s) != std::string::npos; })) {
        score -= 20;
    }

    // Fewer distinct characters than half the length: "aaaa" (1 of 4) is penalised, "aabb" (2 of
    // 4) is not.
    if (static_cast<double>(counts.size()) < static_cast<double>(n) * 0.5) score -= 15;

    copies.replaced = low;
    std::string& replaced = copies.replaced;
    for (const auto& [from, to] : SUBSTITUTIONS) std::replace(replaced.begin(), replaced.end(), from, to);
    // Comes on top of the penalty above. "P@ssw0rd" earns 16 for length and 40 for classes, loses
    // 40 as listed and 30 more as "password", and ends at -14, clamped to 0.
    if (is_common(replaced)) score -= 30;

    const double dn = static_cast<double>(n);
    double entropy = 0.0;
    for (const auto& [c, k] : counts) {
        const double share = k / dn;
        entropy += -share * std::log2(share);
    }
    // Shannon entropy per character times the length: 16 distinct characters give 4 * 16 = 64 bits
    // and add 6 points.
    const double total_bits = entropy * dn;
    if (total_bits > 50) score += std::min<long long>(10, static_cast<long long>(total_bits / 10));

    // The sum can go below zero, or up to 105 (40 + 40 + 15 + 10).
    const int final_score = static_cast<int>(std::clamp<long long>(score, 0, 100));
    return {final_score, std::string(level_for_score(final_score))};
}

int score_of_text(const QString& password)
{
    std::string bytes = secret_utf8(password);
    const int score = score_single_password(bytes).score;
    // ScoreCopies covers only the scorer's own buffers, so this UTF-8 copy is overwritten here.
    qf::wipe_bytes(bytes);
    return score;
}

PasswordScore estimate_password_strength(std::string_view pwd)
{
    return score_single_password(pwd);
}

PasswordScore score_password(std::string_view pwd)
{
    return estimate_password_strength(pwd);
}

bool is_weak_password(std::string_view pwd)
{
    if (pwd.empty()) return true;
    // The same limit as the start of the medium level in level_for_score(); the two have to change
    // together.
    return score_single_password(pwd).score < 50;
}

std::string_view get_level_color(std::string_view level)
{
    if (level == LEVEL_VERY_WEAK) return "#ef4444";
    if (level == LEVEL_WEAK) return "#f97316";
    if (level == LEVEL_MEDIUM) return "#eab308";
    if (level == LEVEL_STRONG || level == LEVEL_VERY_STRONG) return "#22c55e";
    return "#9ca3af";
}

}  // namespace qf::core
