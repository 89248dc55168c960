#include "generators/similarity.h"

#include "core/pytext.h"
#include "core/settings_core.h"
#include "generators/sequence_ratio.h"

#include <algorithm>

namespace qf::generators {

namespace {

bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The lower-cased text as characters (full Unicode lower-casing).
std::u32string lowered(std::string_view text)
{
    if (is_ascii(text)) {
        std::u32string out(text.size(), U'\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            out[i] = static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return out;
    }
    return core::to_u32(core::py_lower(text));
}

std::u32string characters(std::string_view text)
{
    if (is_ascii(text)) return std::u32string(text.begin(), text.end());
    return core::to_u32(text);
}

// A password ready for comparison: its lower-cased characters and its shape.
struct Prepared {
    std::u32string lower;
    std::u32string shape;
};

Prepared prepare(std::string_view password)
{
    return {lowered(password), SimilarityChecker::extract_pattern(characters(password))};
}

double blend(const Prepared& first, const Prepared& second)
{
    const double text_ratio = sequence_ratio(first.lower, second.lower);
    const double shape_ratio = sequence_ratio(first.shape, second.shape);
    return core::py_round(0.7 * text_ratio + 0.3 * shape_ratio, 2);
}

std::string text_or(const qf::Json& entry, const char* key, const char* fallback)
{
    const auto it = entry.find(key);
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
    return sequence_ratio(extract_pattern(characters(first)), extract_pattern(characters(second)));
}

double SimilarityChecker::calculate_similarity(std::string_view first, std::string_view second)
{
    if (first.empty() || second.empty()) return 0.0;
    return blend(prepare(first), prepare(second));
}

std::vector<SimilarMatch> SimilarityChecker::find_similar_passwords(std::string_view new_password,
                                                                    const qf::Json& entries, double threshold)
{
    std::vector<SimilarMatch> matches;
    if (!entries.is_array()) return matches;
    const Prepared fresh = prepare(new_password);
    for (const qf::Json& entry : entries) {
        if (!entry.is_object()) continue;
        const auto pwd = entry.find("password");
        if (pwd == entry.end() || !pwd->is_string()) continue;
        const std::string& stored = pwd->get_ref<const std::string&>();
        if (stored.empty()) continue;
        const double similarity = new_password.empty() ? 0.0 : blend(fresh, prepare(stored));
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
    for (const std::string& pwd : passwords) prepared.push_back(prepare(pwd));

    double sum = 0.0;
    long long pairs = 0;
    for (std::size_t i = 0; i < passwords.size(); ++i) {
        for (std::size_t j = i + 1; j < passwords.size(); ++j) {
            const double similarity =
                passwords[i].empty() || passwords[j].empty() ? 0.0 : blend(prepared[i], prepared[j]);
            sum += similarity;
            ++pairs;
            if (similarity >= DEFAULT_SIMILARITY_THRESHOLD) ++out.similar_pairs;
        }
    }
    out.average_similarity = pairs ? sum / static_cast<double>(pairs) : 0.0;
    out.diversity_score = core::py_round(100.0 * (1.0 - out.average_similarity), 1);
    if (out.diversity_score >= 80) out.recommendation = "Excellent diversity: your passwords are all different.";
    else if (out.diversity_score >= 60) out.recommendation = "Good diversity, but a few passwords look alike.";
    else if (out.diversity_score >= 40) out.recommendation = "Moderate diversity: several passwords are similar.";
    else out.recommendation = "Low diversity: many passwords are too similar; change them.";
    return out;
}

}  // namespace qf::generators
