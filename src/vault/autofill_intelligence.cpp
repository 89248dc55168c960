/*
 * Turns a typed service name into suggestions for a password form. The trimmed, lower-cased text
 * is tried for equality with a key of a fixed table, then for containment either way, then against
 * word rules. suggest_username() and autofill_suggestion() build on that analysis: the first ranks
 * usernames by frequency, the second drops heuristic guesses and formats the rest as text. Nothing
 * is kept between calls, and the order of the table and of the rules decides which match wins.
 */
#include "vault/autofill_intelligence.h"

#include "core/pytext.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace qf::vault {

namespace {

// The optional fields all come out set here, even when the row holds "" or false, while the
// heuristic leaves some unset. Readers therefore test for an unset value and for an empty text.
ServiceSuggestions suggestions_of(const KnownService& row)
{
    ServiceSuggestions s;
    s.category = std::string(row.category);
    s.system = std::string(row.system);
    s.username_hint = std::string(row.username_hint);
    s.strength_min = row.strength_min;
    s.require_2fa = row.require_2fa;
    s.security_note = std::string(row.security_note);
    s.icon = row.icon.empty() ? std::string("📝") : std::string(row.icon);
    return s;
}

struct HeuristicRule {
    std::vector<std::string_view> words;
    std::string_view category;
    int strength_min;
};

}  // namespace

// Keys must be lower case, since they are compared with lower-cased text. Keep the array size
// equal to the number of rows: a row left out would be filled with an empty key, which every text
// contains, and would catch any name no earlier row matched.
const std::array<KnownService, 20> AutoFillIntelligence::KNOWN_SERVICES = {{
    {"gmail", "Email", "WEB", "@gmail.com", 95, true, "", "[MAIL]"},
    {"outlook", "Email", "WEB", "@outlook.com", 95, true, "", "[MAIL]"},
    {"yahoo", "Email", "WEB", "@yahoo.com", 95, true, "", "[MAIL]"},
    {"facebook", "Social", "WEB", "", 90, true, "", "[USERS]"},
    {"twitter", "Social", "WEB", "", 90, true, "", "[BIRD]"},
    {"instagram", "Social", "WEB", "", 90, true, "", "[CAMERA]"},
    {"linkedin", "Social", "WEB", "", 95, true, "", "[WORK]"},
    {"paypal", "Banking", "WEB", "", 98, true, "Use strongest possible password + 2FA", "[CARD]"},
    {"revolut", "Banking", "WEB", "", 98, true, "Banking service - maximum security", "[BANK]"},
    {"github", "Dev", "WEB", "username or email", 95, true, "", "[PC]"},
    {"gitlab", "Dev", "WEB", "", 95, true, "", "[PC]"},
    {"dropbox", "Cloud", "WEB", "", 90, true, "", "[CLOUD]"},
    {"drive", "Cloud", "WEB", "", 95, true, "", "[CLOUD]"},
    {"netflix", "Streaming", "WEB", "", 85, false, "", "[TV]"},
    {"spotify", "Streaming", "WEB", "", 85, false, "", "[MUSIC]"},
    {"steam", "Gaming", "WEB", "", 90, true, "", "[GAME]"},
    {"epic", "Gaming", "WEB", "", 90, true, "", "[GAME]"},
    {"amazon", "Shopping", "WEB", "", 90, true, "", "[CART]"},
    {"proxmox", "Infra", "LINUX", "", 98, false, "Infrastructure access - critical", "[PC]"},
    {"docker", "Infra", "LINUX", "", 95, false, "", "[DOCKER]"},
}};

std::optional<ServiceAnalysis> AutoFillIntelligence::analyze_service(std::optional<std::string_view> service)
{
    if (!service || service->empty()) return std::nullopt;
    const std::string text = core::py_lower(core::py_strip(*service));
    // The full pass for equality comes first, so an exact key far down the table beats a partial
    // match near its top.
    for (const auto& row : KNOWN_SERVICES) {
        if (row.key == text) return ServiceAnalysis{true, std::string(*service), "high", suggestions_of(row)};
    }
    for (const auto& row : KNOWN_SERVICES) {
        // "my gmail account" holds "gmail"; "git" is held by "github", which stands before
        // "gitlab" and so wins.
        if (text.find(row.key) != std::string::npos || row.key.find(text) != std::string_view::npos) {
            return ServiceAnalysis{true, std::string(row.key), "medium", suggestions_of(row)};
        }
    }
    return ServiceAnalysis{false, std::string(*service), "low", _analyze_heuristic(text)};
}

ServiceSuggestions AutoFillIntelligence::_analyze_heuristic(std::string_view text)
{
    // Order settles texts that hit several rules: "bank server" becomes Banking with 98, not Infra
    // with 95.
    static const std::vector<HeuristicRule> rules = {
        {{"bank", "banque", "credit", "card"}, "Banking", 98},
        {{"mail", "email", "@"}, "Email", 95},
        {{"social", "chat", "message"}, "Social", 90},
        {{"game", "gaming", "play"}, "Gaming", 85},
        {{"cloud", "drive", "storage"}, "Cloud", 90},
        {{"stream", "video", "music"}, "Streaming", 85},
        {{"shop", "store", "buy"}, "Shopping", 85},
        {{"server", "ssh", "admin", "root"}, "Infra", 95},
        {{"dev", "git", "code", "api"}, "Dev", 90},
    };
    // This is the result when no rule hits. A rule replaces category and strength, and only some
    // rules touch the rest. username_hint stays unset, so a heuristic result never yields a
    // "Service format" suggestion.
    ServiceSuggestions s;
    s.category = "Other";
    s.system = "WEB";
    s.strength_min = 85;
    s.icon = "📝";
    for (const auto& rule : rules) {
        const bool hit = std::any_of(rule.words.begin(), rule.words.end(),
                                     [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
        if (!hit) continue;
        s.category = std::string(rule.category);
        s.strength_min = rule.strength_min;
        if (rule.category == "Banking") {
            s.require_2fa = true;
            s.security_note = "Financial service detected";
            s.icon = "[BANK]";
        } else if (rule.category == "Email") {
            s.require_2fa = true;
        } else if (rule.category == "Streaming") {
            s.icon = "[TV]";
        } else if (rule.category == "Infra") {
            s.system = "LINUX";
            s.icon = "[PC]";
        }
        break;
    }
    return s;
}

std::optional<std::vector<UsernameSuggestion>> AutoFillIntelligence::suggest_username(
    std::optional<std::string_view> service, const std::optional<std::vector<std::string>>& existing_usernames)
{
    // Empty only for an absent or empty service. A service without hint or usernames gives an
    // empty list instead.
    const auto analysis = analyze_service(service);
    if (!analysis) return std::nullopt;
    std::vector<UsernameSuggestion> out;
    const auto& hint = analysis->suggestions.username_hint;
    if (hint && !hint->empty()) out.push_back({*hint, "Service format", "high"});
    if (existing_usernames) {
        // Counts in order of first appearance; a stable sort keeps that
        // order among equal counts.
        std::vector<std::pair<std::string, int>> counts;
        // Maps a name to its index in counts. The indexes hold while counts only grows at its end;
        // the sort below makes them stale, so do not read the map after it.
        std::unordered_map<std::string, std::size_t> position;
        for (const auto& name : *existing_usernames) {
            // counts.size() is the index a new name is about to get. The names bob, al, al, bob,
            // cy leave bob 2, al 2, cy 1, and bob stays ahead of al.
            const auto [it, fresh] = position.try_emplace(name, counts.size());
            if (fresh) counts.emplace_back(name, 1);
            else ++counts[it->second].second;
        }
        std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (std::size_t i = 0; i < counts.size() && i < 3; ++i) {
            if (counts[i].first.empty()) continue;
            out.push_back({counts[i].first, "Used " + std::to_string(counts[i].second) + " times", "medium"});
        }
    }
    return out;
}

std::optional<AutoFillSuggestion> autofill_suggestion(std::string_view service, std::string_view current_notes)
{
    // Very short texts sit inside keys by chance: "ma" is part of "gmail" and would pass as a
    // partial match.
    if (core::py_len(core::py_strip(service)) < 3) return std::nullopt;
    const auto analysis = AutoFillIntelligence::analyze_service(service);
    if (!analysis || !analysis->detected) return std::nullopt;
    const ServiceSuggestions& s = analysis->suggestions;

    AutoFillSuggestion out;
    out.category = s.category;
    out.set_category = analysis->confidence == "high" && !s.category.empty();
    // The marker prevents a second block, even if the service has changed since the first. The
    // separating blank line is left out when the notes are empty or only white space.
    if (current_notes.find("AI Suggestions:") == std::string_view::npos) {
        std::string text = core::py_strip(current_notes).empty() ? "" : "\n\n";
        text += "AI Suggestions:";
        if (!s.category.empty()) text += "\n🏷️ Category: " + s.category;
        text += "\n🔒 Min strength: " + std::to_string(s.strength_min) + "/100";
        if (s.require_2fa.value_or(false)) text += "\nWarning: 2FA REQUIRED for this service";
        if (s.security_note && !s.security_note->empty()) text += "\n📝 " + *s.security_note;
        out.notes_addition = std::move(text);
    }
    out.toast = s.icon + " AutoFill: " + (s.category.empty() ? std::string("Detected") : s.category);
    return out;
}

}  // namespace qf::vault
