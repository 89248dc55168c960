/*
 * Makes passphrases from built-in French or English word lists and rates a passphrase by its
 * length. make_passphrase() copies the pool of the chosen language, draws words from it with the
 * secure random source, then appends the optional number and symbol. A template only changes some
 * of the options, so it has to be applied before the passphrase is made.
 */
#include "generators/passphrase_rules.h"

#include "app/palette.h"
#include "core/crypto_basics.h"
#include "core/i18n.h"
#include "core/pytext.h"
#include "generators/random_draw.h"

#include <algorithm>

namespace qf::generators {

const WordGroups WORD_LISTS = {
    {"simple", {"chat", "vent", "mer", "nuit", "reve", "ciel", "lune", "rose", "soleil", "porte", "arbre", "livre",
                "chien", "main", "pont", "feu", "voix", "pain", "jour", "lac"}},
    {"nature", {"montagne", "riviere", "foret", "prairie", "cascade", "vallee", "jardin", "ocean", "desert", "volcan",
                "falaise", "plage", "colline", "etang", "glacier"}},
    {"abstract", {"courage", "sagesse", "liberte", "justice", "honneur", "lumiere", "espoir", "silence", "mystere",
                  "harmonie", "infinite", "eternel", "unique", "sublime"}},
    {"action", {"courir", "danser", "voler", "nager", "grimper", "explorer", "creer", "chanter", "construire",
                "decouvrir", "inventer", "proteger", "combattre", "voyager"}},
};

// "cipher" stands in two groups, so it fills two places in the joined pool. Draws are without
// replacement by place, which means that this word can come up twice in one passphrase.
const WordGroups WORD_LISTS_EN = {
    {"simple", {"storm", "flame", "echo", "blade", "frost", "drift", "dawn", "vault", "shade", "spark", "ridge", "creek",
                "mist", "grove", "trail", "swift", "dusk", "flare"}},
    {"nature", {"mountain", "river", "forest", "glacier", "canyon", "ocean", "valley", "desert", "island", "thunder",
                "lightning", "horizon", "boulder", "cavern", "meadow"}},
    {"abstract", {"cipher", "freedom", "silence", "courage", "justice", "wisdom", "honor", "mystery", "harmony",
                  "infinity", "quantum", "bastion", "shadow", "vector"}},
    {"tech", {"kernel", "socket", "router", "matrix", "signal", "network", "beacon", "shield", "cluster", "cipher",
              "proxy", "packet", "stream", "monitor", "docker"}},
};

const std::vector<PassphraseTemplate> PASSPHRASE_TEMPLATES = {
    {"🔒 Secure", 6, true, true},
    {"💼 Business", 4, true, false},
    {"🎮 Gaming", 5, true, true},
    {"📝 Simple", 3, false, false},
};

const std::vector<std::string> PASSPHRASE_EXAMPLES = {
    "copper-lantern-meadow-violin",
    "Garden-Pebble-Elk-Violet",
    "Silver.Harbour.Midnight.73",
    "quiet_river_flows_deeply",
};

namespace {

std::vector<std::string> concatenate(const WordGroups& groups)
{
    std::vector<std::string> pool;
    for (const auto& [name, words] : groups) pool.insert(pool.end(), words.begin(), words.end());
    return pool;
}

}  // namespace

const std::vector<std::string>& passphrase_pool(bool english)
{
    // Both pools are built on the first call, whichever language is asked for, and are then
    // shared. Callers get a reference and must copy before reordering.
    static const std::vector<std::string> french = concatenate(WORD_LISTS);
    static const std::vector<std::string> en = concatenate(WORD_LISTS_EN);
    return english ? en : french;
}

// True only when the text starts with a capital "EN"; searching backwards from position 0 tests
// that one place.
bool is_english_choice(std::string_view language_choice) { return language_choice.rfind("EN", 0) == 0; }

std::string make_passphrase(const PassphraseOptions& options)
{
    // A copy, because the swaps below would otherwise reorder the shared pool.
    std::vector<std::string> pool = passphrase_pool(options.english);
    // Negative counts are raised to 0 before the cast, which would turn them into huge numbers.
    // The upper limit is the pool: 100 words from the 63 French ones give 63.
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(options.words, 0)), pool.size());
    std::string out;
    // Partial Fisher-Yates: the first `count` places end up holding a draw
    // without replacement, in drawing order.
    for (std::size_t i = 0; i < count; ++i) {
        // Picks among the places not yet drawn. With 63 words and i = 2, the draw is 0 to 60 and
        // the pick 2 to 62. The argument stays at least 1 because i is below the pool size.
        const std::size_t pick = i + core::secure_randbelow(static_cast<std::uint32_t>(pool.size() - i));
        std::swap(pool[i], pool[pick]);
        if (i) out += options.separator;
        out += options.capitalize ? core::py_capitalize(pool[i]) : pool[i];
    }
    // 10 plus a draw of 0 to 89 gives 10 to 99, always two digits. No separator goes before it:
    // "chat-lune" may become "chat-lune42".
    if (options.add_numbers) out += std::to_string(10 + core::secure_randbelow(90));
    if (options.add_symbol) out += PASSPHRASE_SYMBOLS[core::secure_randbelow(static_cast<std::uint32_t>(PASSPHRASE_SYMBOLS.size()))];
    return out;
}

PassphraseStrength passphrase_strength(std::string_view passphrase)
{
    const std::size_t length = core::py_len(passphrase);
    struct Band {
        std::size_t below;
        double fill;
        const char* key;
        const char* label;
        const char* colour;
    };
    // The first band whose limit lies above the length wins, so the limits must stay in rising
    // order. Length 14 is weak, 15 is good, 25 is strong, and 35 or more falls through to
    // excellent. Nothing but the length counts.
    static constexpr Band bands[] = {
        {15, 0.3, "passphrase.strength.weak", "Faible", app::palette::ACCENT_ERROR},
        {25, 0.6, "passphrase.strength.good", "Correcte", app::palette::ACCENT_WARNING},
        {35, 0.8, "passphrase.strength.strong", "Solide", app::palette::ACCENT_SUCCESS},
    };
    for (const Band& band : bands) {
        if (length < band.below) return {band.fill, band.key, core::tr(band.key, band.label), band.colour};
    }
    return {1.0, "passphrase.strength.excellent", core::tr("passphrase.strength.excellent", "Excellente"),
            app::palette::TOAST_SUCCESS};
}

// Separator, language and the symbol option keep the values they had.
void apply_passphrase_template(PassphraseOptions& options, const PassphraseTemplate& tpl)
{
    options.words = tpl.words;
    options.capitalize = tpl.capitalize;
    options.add_numbers = tpl.add_numbers;
}

}  // namespace qf::generators
