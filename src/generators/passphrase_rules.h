// The passphrase page's rules, apart from its widgets: its own French and
// English word lists, the draw (words without replacement, a trailing number
// and symbol, from the system's secure random source), the length-only
// strength meter and the four quick templates.
//
// The French pool holds 63 different words. The English pool holds 62
// entries for 61 words: "cipher" stands in two groups, so it can come twice
// in one passphrase and comes twice as often as any other word.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::generators {

using WordGroups = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Group name to words, in pool order (simple, nature, abstract, action).
extern const WordGroups WORD_LISTS;
// Group name to words, in pool order (simple, nature, abstract, tech).
extern const WordGroups WORD_LISTS_EN;

// The language's pool: its groups concatenated in order.
const std::vector<std::string>& passphrase_pool(bool english);

// The language menu's choices; English is used exactly when the choice
// begins with "EN".
inline constexpr std::string_view PASSPHRASE_LANGUAGE_FR = "FR — Français";
inline constexpr std::string_view PASSPHRASE_LANGUAGE_EN = "EN — English";
bool is_english_choice(std::string_view language_choice);

// The separator menu's choices: "-", a blank, ".", "_" and nothing.
inline constexpr std::string_view PASSPHRASE_SEPARATORS[] = {"-", " ", ".", "_", ""};
inline constexpr std::string_view PASSPHRASE_SYMBOLS = "!@#$%&*";
inline constexpr int PASSPHRASE_MIN_WORDS = 3;
inline constexpr int PASSPHRASE_MAX_WORDS = 8;

struct PassphraseOptions {
    int words = 4;
    std::string separator = "-";
    bool capitalize = true;
    bool add_numbers = false;
    bool add_symbol = false;
    bool english = false;
};

// min(words, pool size) pool entries drawn without replacement (each
// remaining entry equally likely), capitalised when asked (first letter
// upper-case, the rest lower-case), joined by the separator, then a number
// from 10 to 99 and then one of the seven symbols when asked.
std::string make_passphrase(const PassphraseOptions& options);

// The meter: by length in characters alone.
struct PassphraseStrength {
    double fill = 0.0;
    std::string key;
    std::string label;   // the translated label
    std::string colour;  // for the bar's fill and the label's text
};
PassphraseStrength passphrase_strength(std::string_view passphrase);

struct PassphraseTemplate {
    std::string label;
    int words = 0;
    bool capitalize = false;
    bool add_numbers = false;
};
// "🔒 Secure", "💼 Business", "🎮 Gaming", "📝 Simple", in button order.
extern const std::vector<PassphraseTemplate> PASSPHRASE_TEMPLATES;
// Sets the word count, capitalisation and numbers; separator, language and
// symbol stay as they are.
void apply_passphrase_template(PassphraseOptions& options, const PassphraseTemplate& tpl);

// The sidebar's example passphrases.
extern const std::vector<std::string> PASSPHRASE_EXAMPLES;

}  // namespace qf::generators
