// The settings page's form without its widgets: what each field shows for a
// stored settings map, and the values Save writes for what the fields hold.
// Pure functions, tested without a window.
#pragma once

#include "common/json_text.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qf::pages {

// What the fields hold: the menus' and entries' texts and the switches.
struct SettingsForm {
    QString language;
    QString user_mode;
    bool start_on_dashboard = true;  // the start menu's "Dashboard" (else "Vault")
    QString idle_lock_sec;
    QString vault_auto_lock_minutes;
    QString clipboard_clear_sec;
    bool parano = false;
    bool stealth = false;
    bool hide_activity = false;
    bool backup_compression = false;
    bool debug_mode = false;
    bool perf_monitor = false;
};

// The form for a settings map: a missing key shows the key table's default,
// except the language, which shows `current_language`. Paranoid and stealth
// mode read text flags, the other switches only a stored true.
SettingsForm settings_form_of(const Json& settings, std::string_view current_language);

// The values Save writes, in the settings page's order (language, user mode,
// start page and its two marks, the three delays, clipboard clearing, the
// modes and switches; biometric unlock always off), or nothing when an
// entry is not a whole number.
std::optional<Json> settings_form_values(const SettingsForm& form);

// An entry's whole number (blanks ignored, empty = 0, negative = 0), or
// nothing when it is not a whole decimal number.
std::optional<std::int64_t> parse_form_entry(const QString& text);
// How a stored paranoid or stealth value shows: "1", "on", "yes" or "true"
// in any case, a true flag, a non-zero number, a non-empty container.
bool form_text_flag_on(const Json& value);

}  // namespace qf::pages
