// Service recognition for autofill: reads a service name as typed and
// proposes a category, a system kind, a minimum password strength, whether
// two-factor authentication is expected, a security note, an icon and
// username hints. Stateless; every operation is a class function.
//
// autofill_suggestion() is what the vault page's suggestion display shows
// for a typed service: the category to put in the form (exact matches
// only), the lines to append to the notes and the toast.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::vault {

struct ServiceSuggestions {
    std::string category;
    std::string system;                          // "WEB" or "LINUX"
    std::optional<std::string> username_hint;    // known services: "" when none
    int strength_min = 85;
    std::optional<bool> require_2fa;             // heuristic: only where a rule sets it
    std::optional<std::string> security_note;    // heuristic: only where a rule sets it
    std::string icon;
    bool operator==(const ServiceSuggestions&) const = default;
};

struct ServiceAnalysis {
    bool detected = false;
    std::string service_name;  // the text as typed, or the matched key (partial match)
    std::string confidence;    // "high", "medium" or "low"
    ServiceSuggestions suggestions;
};

struct UsernameSuggestion {
    std::string value;
    std::string reason;
    std::string confidence;
    bool operator==(const UsernameSuggestion&) const = default;
};

struct KnownService {
    std::string_view key;  // lower-case service word
    std::string_view category;
    std::string_view system;
    std::string_view username_hint;
    int strength_min;
    bool require_2fa;
    std::string_view security_note;
    std::string_view icon;
};

class AutoFillIntelligence {
public:
    AutoFillIntelligence() = delete;

    // Known services, in match order.
    static const std::array<KnownService, 20> KNOWN_SERVICES;

    // Nothing for an empty text (or none). Otherwise an exact match of the
    // lower-cased, trimmed text with a key ("high"), else the first key that
    // holds the text or is held by it ("medium"), else the heuristic ("low").
    static std::optional<ServiceAnalysis> analyze_service(std::optional<std::string_view> service);

    // The heuristic's suggestions for a lower-cased, trimmed text: the first
    // rule one of whose words occurs in the text, else "Other".
    static ServiceSuggestions _analyze_heuristic(std::string_view text);

    // The service's username hint ("Service format"), then the three most
    // used usernames ("Used {count} times"). Nothing when the analysis gives
    // nothing.
    static std::optional<std::vector<UsernameSuggestion>> suggest_username(
        std::optional<std::string_view> service, const std::optional<std::vector<std::string>>& existing_usernames = {});
};

// What the suggestion display does for one typed service.
struct AutoFillSuggestion {
    // Put `category` in the form's category field (exact matches only).
    bool set_category = false;
    std::string category;
    // Appended to the notes box; nothing when the box already holds
    // "AI Suggestions:".
    std::optional<std::string> notes_addition;
    // "{icon} AutoFill: {category}" ("Detected" without a category).
    std::string toast;
    bool operator==(const AutoFillSuggestion&) const = default;
};

// Nothing for a text shorter than 3 characters once trimmed, or one that
// matches no known service (the heuristic's guesses are not shown).
// `current_notes` is the notes box's text.
std::optional<AutoFillSuggestion> autofill_suggestion(std::string_view service, std::string_view current_notes);

}  // namespace qf::vault
