/*
 * Reads one vault document on demand and turns its entries into groups, ages and grades. The
 * constructor only finds the entry list and the metadata inside the document; the entry queries
 * then pass through checked_entries, which rejects anything but a list. Reuse queries share
 * group_passwords, while age queries share age_text but differ in the date reader they use. The
 * suggestion and the summary are built from the other public queries, so each walks the entries
 * several times. No query changes the instance, so they can be called in any order.
 */
#include "analysis/password_analytics.h"

#include "analysis/entry_fields.h"
#include "app/log.h"
#include "common/errors.h"
#include "core/dates.h"
#include "core/pytext.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace qf::analysis {

namespace {

using core::DateTime;

constexpr std::string_view kUnit = "analysis.password_analytics";

// The static value lives until the program ends, so the constructor can keep its address in a
// member without owning anything.
const Json& empty_list()
{
    static const Json value = Json::array();
    return value;
}

const Json& empty_map()
{
    static const Json value = Json::object();
    return value;
}

// Gives null both when `map` is not a map and when the key is missing. A key whose value is JSON
// null still gives a pointer, so callers that care must test the value's kind themselves.
const Json* member(const Json& map, const char* key)
{
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

std::string service_of(const Json& e) { return entry_text(e, "service", "Unknown"); }
std::string category_of(const Json& e) { return entry_text(e, "category", "Other"); }

// Strict reading: "Z" becomes "+00:00", then ISO 8601; unreadable or zoned
// texts are logged and give nothing.
std::optional<DateTime> read_strict(const std::string& text)
{
    // "2024-05-01T10:00:00Z" becomes "2024-05-01T10:00:00+00:00", which then counts as zoned and
    // is refused below. The extra reserve leaves room for one such replacement.
    std::string s;
    s.reserve(text.size() + 6);
    for (const char c : text) {
        if (c == 'Z') {
            s += "+00:00";
        } else {
            s += c;
        }
    }
    const auto dt = core::from_isoformat(s);
    if (!dt) {
        app::log_error(kUnit, "[ERROR analytics.operation] Invalid isoformat string: " + core::py_repr_str(s));
        return std::nullopt;
    }
    // Callers compare the result with a local time that has no zone, so a zoned date is refused
    // here instead of being converted.
    if (dt->has_zone()) {
        app::log_error(kUnit, "[ERROR analytics.operation] can't compare offset-naive and offset-aware datetimes");
        return std::nullopt;
    }
    return dt;
}

// Tolerant reading: every "Z" removed, cut at the first "+", then ISO 8601
// with a "T", else "%Y-%m-%d %H:%M:%S". Nothing, silently, when it fails.
std::optional<DateTime> read_tolerant(const std::string& text)
{
    // "2024-05-01T10:00:00+02:00" is cut to "2024-05-01T10:00:00", so the offset is dropped, not
    // applied. An offset written with a minus sign is not cut; the date then keeps its zone and is
    // refused at the end.
    std::string s;
    s.reserve(text.size());
    for (const char c : text) {
        if (c == '+') break;
        if (c != 'Z') s += c;
    }
    std::optional<DateTime> dt;
    if (s.find('T') != std::string::npos) {
        dt = core::from_isoformat(s);
    } else {
        dt = core::parse_dt(std::string_view(s));
    }
    if (!dt || dt->has_zone()) return std::nullopt;
    return dt;
}

// The date text of the old-password rules: `updated`, or `created` only when
// the entry has no `updated` field at all.
std::string age_text(const Json& e)
{
    // The test is for the field's presence, not its content. An `updated` that is null or empty
    // therefore blocks the fallback to `created`, gives an empty text and makes the callers skip
    // the entry.
    if (member(e, "updated")) return entry_text(e, "updated");
    return entry_text(e, "created");
}

bool is_ascii_lower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool is_ascii_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }
bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Classes present among: ASCII lower, ASCII upper, decimal digit (any
// script), anything but an ASCII letter or digit.
int class_count(std::u32string_view pwd)
{
    // "abc123" gives 2 (lower and digit). An accented letter counts only as other, and a decimal
    // digit outside ASCII sets both digit and other, so that single character adds two classes.
    bool lower = false, upper = false, digit = false, other = false;
    for (const char32_t c : pwd) {
        lower = lower || is_ascii_lower(c);
        upper = upper || is_ascii_upper(c);
        digit = digit || core::py_isdecimal(c);
        other = other || !(is_ascii_lower(c) || is_ascii_upper(c) || is_ascii_digit(c));
    }
    return int(lower) + int(upper) + int(digit) + int(other);
}

// Compared with the whole lowered password, not searched for inside it: "Password" matches,
// "password1" does not. Each word is shorter than 12 characters, so a match always comes with a
// length reason too.
constexpr std::array<std::string_view, 6> COMMON_WORDS = {"password", "admin", "123456", "qwerty", "12345678",
                                                          "abc123"};

// Passwords of the entries grouped by text, groups in order of first
// appearance; each group lists entry positions in order.
struct PasswordGroups {
    // The map has no dependable iteration order, so the texts are also listed here; callers walk
    // this list and look each group up in `members`.
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<std::size_t>> members;
};

// `entries` must already be known to be a list, which callers ensure through checked_entries. For
// passwords A, B, A the result is order [A, B] with members A: [0, 2] and B: [1].
PasswordGroups group_passwords(const Json& entries)
{
    PasswordGroups groups;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string pwd = entry_text(entries[i], "password");
        // Without this skip, entries that have no password would form one group and be reported as
        // reusing it.
        if (pwd.empty()) continue;
        auto [it, inserted] = groups.members.try_emplace(std::move(pwd));
        // The text is copied from the map's key because `pwd` may have been moved into the map by
        // the line above.
        if (inserted) groups.order.push_back(it->first);
        it->second.push_back(i);
    }
    return groups;
}

}  // namespace

// Wrong kinds are not rejected here: a present `entries` is kept as it is, even null, and the
// error comes from the first query that needs it. Both pointers can lead into the document, so it
// must keep these members in place while the instance is used.
PasswordAnalytics::PasswordAnalytics(const Json& vault_data) : vault_data_(&vault_data)
{
    const Json* e = member(vault_data, "entries");
    entries_ = e ? e : &empty_list();
    const Json* m = member(vault_data, "metadata");
    metadata_ = m ? m : &empty_map();
}

// Entry queries come through here before indexing or iterating, so a map or a text under `entries`
// raises an error instead of being walked as if it were a list.
const Json& PasswordAnalytics::checked_entries() const
{
    if (!entries_->is_array()) throw qf::TypeError("vault entries must be a list");
    return *entries_;
}

ReuseMap PasswordAnalytics::get_password_reuse() const
{
    const Json& entries = checked_entries();
    const PasswordGroups groups = group_passwords(entries);
    ReuseMap out;
    for (const std::string& pwd : groups.order) {
        const auto& idx = groups.members.at(pwd);
        // A group of one is a password used once. The result therefore holds one item per shared
        // password, not one per entry.
        if (idx.size() < 2) continue;
        ReusedPassword item{pwd, {}};
        item.entries.reserve(idx.size());
        for (const std::size_t i : idx) item.entries.push_back({service_of(entries[i]), category_of(entries[i])});
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<WeakDetail> PasswordAnalytics::get_weak_passwords_details() const
{
    std::vector<WeakDetail> out;
    for (const Json& e : checked_entries()) {
        const std::string pwd = entry_text(e, "password");
        if (pwd.empty()) continue;
        // Lengths and classes are judged on code points, so an accented letter counts once
        // although it takes several bytes in `pwd`.
        const std::u32string chars = core::to_u32(pwd);
        std::vector<std::string> reasons;
        // The two length reasons exclude each other: 7 characters give too_short, 8 to 11 give
        // short, 12 or more give neither. The later reasons add to them, so "Password" collects
        // short, low_complexity (2 classes) and common_word.
        if (chars.size() < 8) {
            reasons.emplace_back(REASON_TOO_SHORT);
        } else if (chars.size() < 12) {
            reasons.emplace_back(REASON_SHORT);
        }
        if (class_count(chars) < 3) reasons.emplace_back(REASON_LOW_COMPLEXITY);
        const std::string lowered = core::py_lower(pwd);
        if (std::find(COMMON_WORDS.begin(), COMMON_WORDS.end(), lowered) != COMMON_WORDS.end()) {
            reasons.emplace_back(REASON_COMMON_WORD);
        }
        if (reasons.empty()) continue;
        // `security_score` is the stored value and plays no part in the choice; an entry is listed
        // for its reasons alone.
        out.push_back({service_of(e), entry_text(e, "username"), category_of(e), entry_int(e, "security_score"),
                       std::move(reasons), static_cast<long long>(chars.size())});
    }
    return out;
}

std::vector<ReusedDetail> PasswordAnalytics::get_reused_passwords_details() const
{
    const Json& entries = checked_entries();
    const PasswordGroups groups = group_passwords(entries);
    std::vector<ReusedDetail> out;
    for (const std::string& pwd : groups.order) {
        const auto& idx = groups.members.at(pwd);
        if (idx.size() < 2) continue;
        for (const std::size_t i : idx) {
            const Json& e = entries[i];
            // The count is the size of the whole group, this entry included. If two of three
            // entries are identical records, each of those two lists one other service but still
            // has a count of 3.
            ReusedDetail d{service_of(e), entry_text(e, "username"), category_of(e), entry_int(e, "security_score"),
                           {}, static_cast<long long>(idx.size())};
            for (const std::size_t j : idx) {
                // The entry itself, and any record equal to it, is left out.
                if (entries[j] != e) d.reused_with.push_back(service_of(entries[j]));
            }
            out.push_back(std::move(d));
        }
    }
    return out;
}

std::vector<OldDetail> PasswordAnalytics::get_old_passwords_details(int days) const
{
    const Json& entries = checked_entries();
    // One reading of the clock serves both the threshold and the ages, so all entries are judged
    // against the same moment.
    const DateTime now = core::now_local();
    const DateTime threshold = now.add_days(-days);
    std::vector<OldDetail> out;
    for (const Json& e : entries) {
        const std::string text = age_text(e);
        if (text.empty()) continue;
        const auto dt = read_tolerant(text);
        // An entry changed exactly `days` ago is not listed; only strictly older ones are. An
        // unreadable date drops the entry without a log line.
        if (!dt || !(*dt < threshold)) continue;
        out.push_back({service_of(e), entry_text(e, "username"), category_of(e), entry_int(e, "security_score"), text,
                       static_cast<long long>(core::whole_days_between(*dt, now))});
    }
    return out;
}

// Works like get_old_passwords_details but with the strict reader, so the two lists can differ: an
// old entry dated "2020-01-01T00:00:00Z" appears in the details, while here it is logged and
// skipped.
std::vector<OldItem> PasswordAnalytics::get_old_passwords(int days) const
{
    const Json& entries = checked_entries();
    const DateTime now = core::now_local();
    const DateTime threshold = now.add_days(-days);
    std::vector<OldItem> out;
    for (const Json& e : entries) {
        const std::string text = age_text(e);
        if (text.empty()) continue;
        const auto dt = read_strict(text);
        if (!dt || !(*dt < threshold)) continue;
        out.push_back({service_of(e), category_of(e), static_cast<long long>(core::whole_days_between(*dt, now))});
    }
    return out;
}

long long PasswordAnalytics::get_weekly_changes() const
{
    const Json& entries = checked_entries();
    const DateTime threshold = core::now_local().add_days(-7);
    long long count = 0;
    for (const Json& e : entries) {
        // There is no fallback to `created` here: an entry that was never given an `updated` date
        // does not count as a change.
        const std::string text = entry_text(e, "updated");
        if (text.empty()) continue;
        const auto dt = read_strict(text);
        if (dt && *dt >= threshold) ++count;
    }
    return count;
}

// The checks run from most to least pressing and the first that finds something decides. Only age
// and reuse are consulted, and each check makes its own pass over the entries.
Suggestion PasswordAnalytics::get_top_suggestion() const
{
    const std::vector<OldItem> very_old = get_old_passwords(365);
    if (!very_old.empty()) {
        const OldItem* oldest = &very_old.front();
        for (const OldItem& item : very_old) {
            // The strict comparison keeps the first entry in vault order when several have the
            // same age.
            if (item.age_days > oldest->age_days) oldest = &item;
        }
        return {"old_password", "high",
                "Change \"" + oldest->service + "\" (" + std::to_string(oldest->age_days) + " days old)",
                "change_password", *oldest};
    }
    ReuseMap reuse = get_password_reuse();
    if (!reuse.empty()) {
        // Counted before the list is moved into the suggestion. It is the number of distinct
        // shared passwords, not of the entries using them.
        const auto count = static_cast<long long>(reuse.size());
        return {"reused_passwords", "high", "Fix " + std::to_string(count) + " reused passwords", "fix_reuse",
                ReuseSuggestionData{count, std::move(reuse)}};
    }
    // Entries over 365 days old have already been answered above, so what is found here lies
    // between 90 and 365 days.
    std::vector<OldItem> old = get_old_passwords(90);
    if (!old.empty()) {
        const auto count = static_cast<long long>(old.size());
        return {"old_passwords", "medium", "Update " + std::to_string(count) + " passwords (> 90 days)", "update_old",
                OldSuggestionData{count, std::move(old)}};
    }
    return {"all_good", "low", "All passwords are healthy! OK", "", std::monostate{}};
}

// The figures come from separate passes and can overlap: an entry 400 days old counts in both the
// 90 and the 365 day totals. An unreadable `updated` text is logged once by each of the three
// strict date passes.
SummaryStats PasswordAnalytics::get_summary_stats() const
{
    SummaryStats s;
    s.total_entries = static_cast<long long>(checked_entries().size());
    s.weekly_changes = get_weekly_changes();
    s.old_passwords_90 = static_cast<long long>(get_old_passwords(90).size());
    s.old_passwords_365 = static_cast<long long>(get_old_passwords(365).size());
    s.reused_count = static_cast<long long>(get_password_reuse().size());
    s.weak_count = static_cast<long long>(get_weak_passwords_details().size());
    s.categories = get_category_distribution();
    s.strength_dist = get_strength_distribution();
    return s;
}

CategoryCounts PasswordAnalytics::get_category_distribution() const
{
    CategoryCounts out;
    std::unordered_map<std::string, std::size_t> at;
    for (const Json& e : checked_entries()) {
        std::string cat = category_of(e);
        // `out.size()` is the index the new pair is about to get, so the map leads from a category
        // to its place in `out`. It is ignored when the category is already known.
        const auto [it, inserted] = at.try_emplace(cat, out.size());
        if (inserted) out.emplace_back(std::move(cat), 0);
        ++out[it->second].second;
    }
    return out;
}

StrengthDistribution PasswordAnalytics::get_strength_distribution() const
{
    StrengthDistribution d;
    for (const Json& e : checked_entries()) {
        const std::string pwd = entry_text(e, "password");
        // Entries without a password fall in none of the three bands, so the bands can add up to
        // less than the number of entries.
        if (pwd.empty()) continue;
        const int s = _calculate_strength(pwd);
        // The bands are 0 to 49, 50 to 79 and 80 to 100. Twelve characters with three classes
        // score 30 + 45 = 75, medium; a fourth class brings 90, strong.
        if (s < 50) {
            ++d.weak;
        } else if (s < 80) {
            ++d.medium;
        } else {
            ++d.strong;
        }
    }
    return d;
}

int PasswordAnalytics::_calculate_strength(std::string_view password)
{
    if (password.empty()) return 0;
    const std::u32string chars = core::to_u32(password);
    int score = 0;
    // The length steps add up: 8 characters earn 20, 12 earn 30 and 16 earn 40. With 15 for each
    // of the four classes the total is at most 40 + 60 = 100. "abc123" earns nothing for length
    // and 30 for two classes.
    if (chars.size() >= 8) score += 20;
    if (chars.size() >= 12) score += 10;
    if (chars.size() >= 16) score += 10;
    bool lower = false, upper = false, digit = false, other = false;
    for (const char32_t c : chars) {
        lower = lower || is_ascii_lower(c);
        upper = upper || is_ascii_upper(c);
        digit = digit || core::py_isdecimal(c);
        other = other || !(is_ascii_lower(c) || is_ascii_upper(c) || is_ascii_digit(c));
    }
    score += 15 * (int(lower) + int(upper) + int(digit) + int(other));
    return std::min(score, 100);
}

ActivityHeatmap PasswordAnalytics::get_activity_heatmap(int days) const
{
    if (!metadata_->is_object()) throw qf::TypeError("vault metadata must be a map");
    const Json* timeline = member(*metadata_, "timeline");
    // A null timeline is accepted and treated like a missing one; any other value that is not a
    // list is an error.
    if (timeline && !timeline->is_null() && !timeline->is_array()) {
        throw qf::TypeError("vault timeline must be a list");
    }
    const DateTime today = core::now_local();
    ActivityHeatmap out;
    std::unordered_map<std::string, std::size_t> at;
    // Counting down puts the oldest day first and today last. Each day is entered with a zero
    // count, so quiet days still appear; `days` of 0 or less gives an empty result.
    for (int back = days - 1; back >= 0; --back) {
        const DateTime day = today.add_days(-back);
        std::string key = day.strftime("%Y-%m-%d");
        at.emplace(key, out.size());
        out.push_back({std::move(key), {0, day.strftime("%a")}});
    }
    if (!timeline || !timeline->is_array()) return out;
    for (const Json& event : *timeline) {
        const Json* ts = member(event, "timestamp");
        if (!ts || !ts->is_string()) continue;
        // Only the first ten characters are used: "2024-05-01T23:30:00" counts for "2024-05-01",
        // with no zone conversion. Days outside the window are not found and are ignored.
        const auto it = at.find(core::py_prefix(ts->get_ref<const std::string&>(), 10));
        if (it != at.end()) ++out[it->second].second.count;
    }
    return out;
}

}  // namespace qf::analysis
