/*
 * Scores how alike passwords are and searches a vault's entries for those close to a new one. Each
 * password is first turned into a Prepared form, and blend combines the sequence ratios of two
 * such forms into one rounded score. The vault search also takes a Census of the new password,
 * whose cheap upper bound lets it skip the costly blend for entries that cannot reach the
 * threshold. The diversity summary blends each pair in a list and grades the mean.
 */
#include "generators/similarity.h"

#include "core/pytext.h"
#include "core/settings_core.h"
#include "generators/sequence_ratio.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qf::generators {

namespace {

bool is_ascii(std::string_view text)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // the test.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A password ready for comparison: its lower-cased characters and its shape.
struct Prepared {
    std::u32string lower;
    std::u32string shape;
};

// Fills `out` (reusing its buffers) for `password`.
void prepare_into(Prepared& out, std::string_view password)
{
    // ASCII text needs no decoding, so both forms are filled in one pass over the bytes: "Ab1!"
    // gives "ab1!" and "LLDS". Its classes must stay in step with extract_pattern, or the two
    // paths would score by different rules.
    if (is_ascii(password)) {
        out.lower.resize(password.size());
        out.shape.resize(password.size());
        for (std::size_t i = 0; i < password.size(); ++i) {
            const char c = password[i];
            const bool upper = c >= 'A' && c <= 'Z';
            out.lower[i] = static_cast<char32_t>(upper ? c - 'A' + 'a' : c);
            out.shape[i] = upper || (c >= 'a' && c <= 'z') ? U'L' : (c >= '0' && c <= '9' ? U'D' : U'S');
        }
        return;
    }
    out.lower = core::to_u32(core::py_lower(password));
    // The shape comes from the password as given, not from its lower-cased text.
    out.shape = SimilarityChecker::extract_pattern(core::to_u32(password));
}

Prepared prepare(std::string_view password)
{
    Prepared out;
    prepare_into(out, password);
    return out;
}

double blend(const Prepared& first, const Prepared& second)
{
    const double text_ratio = sequence_ratio(first.lower, second.lower);
    const double shape_ratio = sequence_ratio(first.shape, second.shape);
    // "Summer1" against "summer2": 6 of 7 characters match, so the text ratio is 12/14, the shapes
    // are equal, and 0.7 x 0.857 + 0.3 x 1.0 gives 0.9.
    return core::py_round(0.7 * text_ratio + 0.3 * shape_ratio, 2);
}

// Character counts of a prepared password, for a quick upper bound on its
// similarity with another one: the runs can pair at most min(count) equal
// characters of each kind, in the text and in the shape alike.
struct Census {
    bool ascii = true;
    std::array<std::uint16_t, 128> text{};
    std::array<std::uint16_t, 3> shape{};  // L, D, S
};

std::size_t shape_slot(char32_t c) { return c == U'L' ? 0 : (c == U'D' ? 1 : 2); }

Census census_of(const Prepared& p)
{
    Census out;
    for (char32_t c : p.lower) {
        if (c >= 128) {
            // Leaves the counts incomplete and the shape counts at zero, so a reader must test
            // `ascii` before using them, as surely_below does.
            out.ascii = false;
            return out;
        }
        ++out.text[c];
    }
    for (char32_t c : p.shape) ++out.shape[shape_slot(c)];
    return out;
}

// True when the blend of `fresh` and `other` surely rounds below `threshold`.
bool surely_below(const Census& fresh, const Prepared& fresh_form, const Prepared& other, double threshold)
{
    // False means "not known": the caller then runs the full comparison. The text table has slots
    // for codes below 128 only.
    if (!fresh.ascii) return false;
    std::array<std::uint16_t, 128> left = fresh.text;
    std::size_t text_bound = 0;
    for (char32_t c : other.lower) {
        if (c >= 128) return false;
        // Each count is used up as it is matched, so the bound adds up the smaller count of each
        // character: "aab" against "abb" gives 2.
        if (left[c]) {
            --left[c];
            ++text_bound;
        }
    }
    std::array<std::uint16_t, 3> shapes{};
    for (char32_t c : other.shape) ++shapes[shape_slot(c)];
    std::size_t shape_bound = 0;
    for (std::size_t k = 0; k < 3; ++k) shape_bound += std::min(fresh.shape[k], shapes[k]);
    const double total = static_cast<double>(fresh_form.lower.size() + other.lower.size());
    // A ratio is 2 x matched / total, so the weights 0.7 and 0.3 become 1.4 and 0.6. "abcd1"
    // against "xyz99" shares no character and at most 4 shape marks: 0.6 x 4 / 10 = 0.24, far
    // below 0.75. The margin of 0.01 used below is twice the rounding shift, which leaves room for
    // floating-point error.
    const double bound = (1.4 * static_cast<double>(text_bound) + 0.6 * static_cast<double>(shape_bound)) / total;
    // Rounding to two decimals moves a value by at most 0.005.
    return bound < threshold - 0.01;
}

std::string text_or(const qf::Json& entry, const char* key, const char* fallback)
{
    const auto it = entry.find(key);
    // Only an absent key gives the fallback; a key that is present, even with a null value, goes
    // through json_text_form.
    if (it == entry.end()) return fallback;
    return core::json_text_form(*it);
}

}  // namespace

qf::Json SimilarMatch::to_json() const
{
    qf::Json out = qf::Json::object();
    out["service"] = service;
    out["password"] = password;
    out["similarity"] = similarity;
    out["created"] = created;
    return out;
}

std::u32string SimilarityChecker::extract_pattern(std::u32string_view password)
{
    std::u32string shape(password.size(), U'S');
    for (std::size_t i = 0; i < password.size(); ++i) {
        if (core::py_isalpha(password[i])) shape[i] = U'L';
        else if (core::py_isdigit(password[i])) shape[i] = U'D';
    }
    return shape;
}

double SimilarityChecker::_check_pattern_similarity(std::string_view first, std::string_view second)
{
    // Upper and lower case both become "L", so no lower-casing is needed. Two empty passwords give
    // 1.0 here, unlike in calculate_similarity.
    return sequence_ratio(extract_pattern(core::to_u32(first)), extract_pattern(core::to_u32(second)));
}

double SimilarityChecker::calculate_similarity(std::string_view first, std::string_view second)
{
    // Without this test two empty passwords would score 1.0, the ratio of two empty texts.
    if (first.empty() || second.empty()) return 0.0;
    return blend(prepare(first), prepare(second));
}

std::vector<SimilarMatch> SimilarityChecker::find_similar_passwords(std::string_view new_password,
                                                                    const qf::Json& entries, double threshold)
{
    std::vector<SimilarMatch> matches;
    if (!entries.is_array()) return matches;
    const Prepared fresh = prepare(new_password);
    const Census fresh_census = census_of(fresh);
    // Kept outside the loop so that its buffers are reused from entry to entry.
    Prepared stored_form;
    for (const qf::Json& entry : entries) {
        if (!entry.is_object()) continue;
        const auto pwd = entry.find("password");
        if (pwd == entry.end() || !pwd->is_string()) continue;
        const std::string& stored = pwd->get_ref<const std::string&>();
        if (stored.empty()) continue;
        double similarity = 0.0;
        // An empty new password leaves the score at 0.0, so entries are then reported only when
        // the threshold is 0 or lower.
        if (!new_password.empty()) {
            prepare_into(stored_form, stored);
            // Only a shortcut: entries that get past it are still tested on their exact rounded
            // score below.
            if (surely_below(fresh_census, fresh, stored_form, threshold)) continue;
            similarity = blend(fresh, stored_form);
        }
        if (similarity < threshold) continue;
        matches.push_back({text_or(entry, "service", "Unknown"), stored, similarity, text_or(entry, "created", "N/A")});
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const SimilarMatch& x, const SimilarMatch& y) { return x.similarity > y.similarity; });
    return matches;
}

PasswordDiversity SimilarityChecker::analyze_password_diversity(const std::vector<std::string>& passwords)
{
    PasswordDiversity out;
    std::vector<Prepared> prepared;
    prepared.reserve(passwords.size());
    // Prepared once per password, because each one takes part in a comparison with every other
    // non-empty one.
    for (const std::string& pwd : passwords) prepared.push_back(prepare(pwd));

    double sum = 0.0;
    long long pairs = 0;
    for (std::size_t i = 0; i < passwords.size(); ++i) {
        for (std::size_t j = i + 1; j < passwords.size(); ++j) {
            // A pair with an empty password counts as 0.0 and still adds to `pairs`, so it lowers
            // the mean. The earlier password in the list is the first text.
            const double similarity =
                passwords[i].empty() || passwords[j].empty() ? 0.0 : blend(prepared[i], prepared[j]);
            sum += similarity;
            ++pairs;
            if (similarity >= DEFAULT_SIMILARITY_THRESHOLD) ++out.similar_pairs;
        }
    }
    out.average_similarity = pairs ? sum / static_cast<double>(pairs) : 0.0;
    // The bands below test this rounded score. Pairs at 0.9, 0.3 and 0.3 have a mean of 0.5, which
    // gives 50.0 and "Moderate"; with fewer than two passwords the score is 100.0.
    out.diversity_score = core::py_round(100.0 * (1.0 - out.average_similarity), 1);
    if (out.diversity_score >= 80) out.recommendation = "Excellent diversity: your passwords are all different.";
    else if (out.diversity_score >= 60) out.recommendation = "Good diversity, but a few passwords look alike.";
    else if (out.diversity_score >= 40) out.recommendation = "Moderate diversity: several passwords are similar.";
    else out.recommendation = "Low diversity: many passwords are too similar; change them.";
    return out;
}

}  // namespace qf::generators
