// Translation lookup. A text is asked for by a dotted key with a built-in
// default ("nav.vault", "Coffre-fort"), or by its French text alone (older
// screens). The language ("fr" or "en") is the settings' current language,
// cached and refreshed whenever the settings are read at load or saved, so a
// text never reads settings.json; optional tables `locales/fr.json`, `locales/en.json` and
// `locales/en_legacy.json` in the resource folder supply translations.
#pragma once

#include <concepts>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace qf::core {

// Text form of a named field's value.
class TrValue {
public:
    TrValue(std::string_view text) : text_(text) {}
    TrValue(const char* text) : text_(text ? text : "None") {}
    TrValue(const std::string& text) : text_(text) {}
    TrValue(bool flag) : text_(flag ? "True" : "False") {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    TrValue(T number) : text_(std::to_string(number)) {}
    TrValue(double number);
    // An error gives its message.
    TrValue(const std::exception& error);
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

struct TrField {
    std::string name;
    TrValue value;
};
using TrFields = std::vector<TrField>;

// With a default: the language table's non-empty text for `key`, else the
// default. Named fields fill "{name}" placeholders ("{{" and "}}" give
// braces); a text that cannot be filled is returned unfilled and one error
// is logged. Never throws.
std::string tr(std::string_view key, std::string_view default_text, const TrFields& fields = {});
// Without a default: in English the legacy table's text for the French
// `text`, else `text` itself.
std::string tr(std::string_view text);
std::string tr_fields(std::string_view text, const TrFields& fields);

// "fr" or "en": the settings' current language (cached).
std::string get_language();

// Forgets the loaded tables (tests, or a changed resource folder).
void clear_translation_cache();

// Fills named placeholders the way `tr` does; throws qf::KeyError for an
// unknown field and qf::ValueError for a malformed text.
std::string format_named(std::string_view text, const TrFields& fields);

}  // namespace qf::core
