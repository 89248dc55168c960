/*
 * Condenses a vault's entries into counts of password problems, then into one score from 0 to 100
 * with a level and a colour. One pass over the entries fills the counts and a tally of passwords,
 * from which reuse is taken afterwards. Scoring reads only the finished metrics, so a caller that
 * holds them can score again without the entries. Nothing is kept between calls.
 */
#include "core/vault_metrics.h"

#include "common/errors.h"
#include "common/json_truth.h"
#include "core/dates.h"
#include "core/password_score.h"
#include "core/pytext.h"
#include "core/settings_core.h"

#include <algorithm>
#include <unordered_map>

namespace qf::core {

namespace {

// The pointer refers into `entry` and lasts only as long as it does. A key holding JSON null gives
// a valid pointer; only a missing key gives nullptr.
const qf::Json* field(const qf::Json& entry, const char* key)
{
    const auto it = entry.find(key);
    return it == entry.end() ? nullptr : &*it;
}

// A missing or null count is 0. Text must be an optional sign and digits once stripped: " +12 "
// passes, while "", "+" and "1.5" throw.
long long read_copy_count(const qf::Json& metadata)
{
    if (!metadata.is_object()) return 0;
    const qf::Json* v = field(metadata, "clipboard_copies_24h");
    if (!v || v->is_null()) return 0;
    if (v->is_string()) {
        const std::string text = py_strip(v->get_ref<const std::string&>());
        std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
        const bool digits = i < text.size() && std::all_of(text.begin() + static_cast<long>(i), text.end(),
                                                           [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) {
            throw qf::ValueError("invalid literal for int() with base 10: " +
                                 py_repr_str(v->get_ref<const std::string&>()));
        }
    } else if (!v->is_number() && !v->is_boolean()) {
        throw qf::TypeError("int() argument must be a string, a bytes-like object or a real number");
    }
    const auto n = json_to_int(*v);
    if (!n) throw qf::ValueError("cannot convert " + py_repr(*v) + " to integer");
    return *n;
}

}  // namespace

VaultMetrics analyze_vault_entries(const qf::Json& entries, const qf::Json& metadata, const PasswordScoreFn& score_of)
{
    VaultMetrics m;
    // The metadata is not read in this case, so a malformed copy count throws only when there are
    // entries.
    if (!entries.is_array() || entries.empty()) return m;  // every count 0, panic false
    const DateTime now = now_local();
    std::unordered_map<std::string, int> seen;
    long long score_sum = 0;
    int scored = 0;

    for (const auto& item : entries) {
        // Counted before the type test, so an item that is not an object still weighs in the
        // percentages' denominator.
        ++m.total;
        if (!item.is_object()) continue;
        const qf::Json* pwd = field(item, "password");
        // An entry without a password is neither scored nor checked for age.
        if (!pwd || !qf::json_truth(*pwd)) {
            ++m.empty_pwd;
            continue;
        }
        if (!pwd->is_string()) throw qf::TypeError("password must be text, not " + py_repr(*pwd));
        const std::string& text = pwd->get_ref<const std::string&>();
        const int score = score_of ? score_of(text) : score_single_password(text).score;
        score_sum += score;
        ++scored;
        if (score < 50) {
            ++m.weak;
        } else {
            ++m.strong;
        }
        ++seen[text];

        const qf::Json* when = field(item, "updated");
        // "created" stands in only when "updated" is missing or falsy; an "updated" that cannot be
        // parsed leaves the entry without an age.
        if (!when || !qf::json_truth(*when)) when = field(item, "created");
        if (when && qf::json_truth(*when) && when->is_string()) {
            const auto dt = parse_dt(std::string_view(when->get_ref<const std::string&>()));
            if (dt && !dt->has_zone()) {
                const auto age = whole_days_between(*dt, now);
                // The two age counts exclude each other: 366 days adds to old_365 alone, 91 to 365
                // days to old_90, and 90 days to neither.
                if (age > 365) {
                    ++m.old_365;
                } else if (age > 90) {
                    ++m.old_90;
                }
            }
        }
    }

    // Counts distinct passwords, not entries: one password shared by three entries adds 1.
    for (const auto& [text, count] : seen) {
        if (count >= 2) ++m.reused;
    }
    // Averages scored passwords only and drops the fraction: 50 and 61 give 55.
    m.avg_pwd_score = scored ? static_cast<int>(score_sum / scored) : 0;
    m.clipboard_24h = read_copy_count(metadata);
    if (metadata.is_object()) {
        const qf::Json* p = field(metadata, "panic_triggered");
        m.panic = p && qf::json_truth(*p);
    }
    if (m.total > 0) {
        m.weak_pct = py_round(static_cast<double>(m.weak * 100) / m.total, 1);
        m.reused_pct = py_round(static_cast<double>(m.reused * 100) / m.total, 1);
    }
    return m;
}

int score_vault(const qf::Json& entries, const qf::Json& metadata, const PasswordScoreFn& score_of)
{
    if (!entries.is_array() || entries.empty()) return 0;
    return score_from_metrics(analyze_vault_entries(entries, metadata, score_of));
}

// Deductions add up, each with its own ceiling. With weak_pct 30, two reused, one old_365, two
// old_90, one empty and 6 copies, 100 loses 25, 10, 5, 2 and 3, leaving 55.
int score_from_metrics(const VaultMetrics& m)
{
    if (m.total == 0) return 0;

    long long score = 100;
    if (m.weak_pct >= 75) {
        score -= 50;
    } else if (m.weak_pct >= 50) {
        score -= 40;
    } else if (m.weak_pct >= 25) {
        score -= 25;
    } else if (m.weak_pct > 0) {
        // Grows with the share and is cut to a whole number: 10.5 costs 8, and 24.9 costs 19,
        // below the 25 of the next band.
        score -= std::min<long long>(20, static_cast<long long>(m.weak_pct * 0.8));
    }
    score -= std::min<long long>(25, 5LL * m.reused);
    score -= std::min<long long>(20, 3LL * m.old_365 + m.old_90);
    score -= std::min<long long>(10, 2LL * m.empty_pwd);
    if (m.clipboard_24h >= 10) {
        score -= 5;
    } else if (m.clipboard_24h >= 5) {
        score -= 3;
    }
    // A ceiling applied after the deductions, not a further one: 90 drops to 60, while 40 stays
    // 40.
    if (m.panic) score = std::min<long long>(score, 60);
    // The deductions can reach 110 together, so the lower bound is needed.
    return static_cast<int>(std::clamp<long long>(score, 0, 100));
}

// Tests run from the highest threshold down, so the order matters. The first text is a lower-case
// key, the second its capitalised label.
std::pair<std::string_view, std::string_view> score_to_level(int score)
{
    if (score >= 85) return {"excellent", "Excellent"};
    if (score >= 70) return {"bon", "Bon"};
    if (score >= 50) return {"moyen", "Moyen"};
    return {"faible", "Faible"};
}

// Shares the 85, 70 and 50 thresholds with score_to_level and splits the lowest level at 30; a
// changed threshold must change in both.
std::string_view score_to_color(int score)
{
    if (score >= 85) return "#22c55e";
    if (score >= 70) return "#84cc16";
    if (score >= 50) return "#eab308";
    if (score >= 30) return "#f97316";
    return "#ef4444";
}

}  // namespace qf::core
