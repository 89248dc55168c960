// The core's copy of the settings: one process-wide map read from
// settings.json when the core loads (with the core's defaults filled in,
// nothing written), read through tolerant accessors, and written whole by
// `save_settings`. The settings manager (settings_manager.h) keeps the other,
// normalised copy; the main window copies the manager's values in here at
// every runtime apply.
//
// Used from the user-interface thread only.
#pragma once

#include "common/json_text.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qf::core {

// The core's 16 defaults, in their order.
const Json& core_default_settings();

// The core's settings map (SETTINGS). Callers may read and write it.
Json& core_settings();

// Settings mirrors, derived at load and kept in step by the runtime apply.
extern std::string STEALTH_MODE;
extern std::string PARANO_MODE;
extern std::int64_t CLIPBOARD_CLEAR_SEC;
extern std::int64_t IDLE_LOCK_SEC;

// Builds a map from settings.json: a missing, unreadable, malformed or
// non-object file gives the defaults; core keys missing from the file are
// added with their defaults; nothing is written or logged.
Json load_settings();
// Fills core_settings() from load_settings() and derives the mirrors.
void reload_core_settings();
// Sets the four mirrors from the current map.
void derive_settings_mirrors();

// Writes `settings` whole to settings.json (indent 2, no final newline),
// creating the data folder when missing. An existing file that cannot be
// read is set aside first; when it cannot be set aside nothing is written
// (qf::OSError). Failures reach the caller.
void save_settings(const Json& settings);

// Tolerant readers of the core's map. Without a `default_value` the
// fallback is the key's default in the key table (setting::default_of), read
// by the same rule as a stored value; a key outside the table throws
// qf::KeyError. A caller whose fallback differs from the table's names it.
std::int64_t setting_int(std::string_view key, std::int64_t default_value);
std::string setting_str(std::string_view key, std::string_view default_value);
bool setting_bool(std::string_view key, bool default_value);
std::int64_t setting_int(std::string_view key);
std::string setting_str(std::string_view key);
bool setting_bool(std::string_view key);
// Plain look-up: the stored value, or `default_value` when the key is absent.
Json setting_value(std::string_view key, const Json& default_value = nullptr);
// The stored value, or the key's default in the key table.
Json setting_or_default(std::string_view key);

// A key's default in the key table read as a whole number (json_to_int), a
// text (json_text_form) or a flag (json_truth_flag).
std::int64_t default_int(std::string_view key);
std::string default_text(std::string_view key);
bool default_flag(std::string_view key);

// Stores one value, updates its mirror and saves the whole map; failures are
// logged, never raised.
void set_setting(std::string_view key, const Json& value);

// ---- Conversion rules shared with the settings manager ----
// Whole number: ints stay, flags give 1/0, fractions are cut toward zero,
// texts of an optional sign and decimal digits (blanks around allowed)
// convert; anything else gives nothing.
std::optional<std::int64_t> json_to_int(const Json& value);
// Flag rule: flags, non-zero numbers, texts "1"/"y"/"on"/"yes"/"true"
// (trimmed, any case); otherwise the value's truth.
bool json_truth_flag(const Json& value);
// Text form: texts as they are, whole numbers in decimal, flags "True"/"False",
// fractions in their shortest form, null "None", containers as JSON text.
std::string json_text_form(const Json& value);

// ---- The current language ("fr" or "en") ----
// Cached for every translated text: read from settings.json the first time
// (a missing or unreadable file gives "fr"; nothing is ever created), then
// refreshed whenever the program reads the file at load or writes it. A
// translated label therefore never reads settings.json.
std::string current_language();
// The language a settings map holds (the language rule), made current.
void remember_language(const Json& settings);
// Drops the cached language (the next call reads the file again).
void forget_current_language();
// The language rule: the value's text form ("fr" when empty, null, false or
// 0), blanks stripped, lower-cased; "en" and "fr" stay, anything else "fr".
std::string normalize_language(const Json& value);

// ---- The runtime copy of the settings manager's values into the core ----
// Reading rules over a values map, the fallback when the key is absent:
// the flag rule; a whole number, at least 0 (the fallback when it does not
// convert); the text form.
bool runtime_flag(const Json& values, std::string_view key, bool fallback);
std::int64_t runtime_whole(const Json& values, std::string_view key, std::int64_t fallback);
std::string runtime_text(const Json& values, std::string_view key, std::string_view fallback);
// The same with the key table's default as the fallback.
bool runtime_flag(const Json& values, std::string_view key);
std::int64_t runtime_whole(const Json& values, std::string_view key);
std::string runtime_text(const Json& values, std::string_view key);
// The value of `key` in a values map, or the key table's default.
Json runtime_value(const Json& values, std::string_view key);
// Whether a stealth or paranoid value is on: its text form, lower-cased, is
// "1", "on", "yes" or "true".
bool runtime_on(const Json& value);
// Every value replaces the core map's value of the same key (keeping its
// place); the four mirrors follow; paranoid mode forces
// clipboard_auto_clear, lock_on_minimize and lock_on_focus_out on, otherwise
// clipboard_auto_clear takes the value's truth; backup_compression takes
// its truth. Only the core's map changes, never the file.
void copy_settings_into_core(const Json& values);

// Sets an unreadable settings file aside before something replaces it:
// renamed to "<name>.unreadable-<YYYYmmdd_HHMMSS>" with one warning in the
// log. Does nothing when the file is missing or reads as JSON; throws
// qf::OSError when the file is unreadable and stays where it is, so that the
// caller does not replace it.
void set_aside_unreadable_settings(const std::filesystem::path& path);

}  // namespace qf::core
