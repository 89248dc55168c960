// The settings keys: one table of every key the program keeps in
// settings.json with its default, and the two ordered key lists of the two
// live copies of the settings (the core's 16 keys, the settings manager's
// 26). Both default maps are built from them; code names a key through the
// constants below rather than writing its text.
#pragma once

#include "common/json_text.h"

#include <string_view>
#include <vector>

namespace qf::core::setting {

inline constexpr std::string_view LANGUAGE = "language";
inline constexpr std::string_view USER_MODE = "user_mode";
inline constexpr std::string_view START_PAGE = "start_page";
inline constexpr std::string_view START_PAGE_USER_SET = "start_page_user_set";
inline constexpr std::string_view START_PAGE_MIGRATED_V3 = "start_page_migrated_v3";
inline constexpr std::string_view IDLE_LOCK_SEC = "idle_lock_sec";
inline constexpr std::string_view VAULT_AUTO_LOCK_MINUTES = "vault_auto_lock_minutes";
inline constexpr std::string_view CLIPBOARD_CLEAR_SEC = "clipboard_clear_sec";
inline constexpr std::string_view CLIPBOARD_AUTO_CLEAR = "clipboard_auto_clear";
inline constexpr std::string_view PARANO_MODE = "parano_mode";
inline constexpr std::string_view STEALTH_MODE = "stealth_mode";
inline constexpr std::string_view HIDE_ACTIVITY = "hide_activity";
inline constexpr std::string_view THEME_MODE = "theme_mode";
inline constexpr std::string_view DARK_MODE_ENABLED = "dark_mode_enabled";
inline constexpr std::string_view ACCENT_COLOR = "accent_color";
inline constexpr std::string_view DEBUG_MODE_ENABLED = "debug_mode_enabled";
inline constexpr std::string_view PERF_MONITOR = "perf_monitor";
inline constexpr std::string_view BIOMETRIC_UNLOCK = "biometric_unlock";
inline constexpr std::string_view VAULT_DEFAULT_PROFILE = "vault_default_profile";
inline constexpr std::string_view CONFIRM_SENSITIVE_ACTIONS = "confirm_sensitive_actions";
inline constexpr std::string_view LOCK_ON_MINIMIZE = "lock_on_minimize";
inline constexpr std::string_view LOCK_ON_FOCUS_OUT = "lock_on_focus_out";
inline constexpr std::string_view POLICY_MIN_LENGTH = "policy_min_length";
inline constexpr std::string_view POLICY_MIN_TYPES = "policy_min_types";
inline constexpr std::string_view POLICY_REQUIRE_SYMBOL = "policy_require_symbol";
inline constexpr std::string_view BACKUP_COMPRESSION = "backup_compression";
// Written by the first-launch wizard, outside both key lists (no default).
inline constexpr std::string_view VAULT_MASTER_HASH = "vault_master_hash";
inline constexpr std::string_view AUTO_LOCK_MINUTES = "auto_lock_minutes";

// The default of a key of either list. Throws qf::KeyError for any other.
const Json& default_of(std::string_view key);

// The core's 16 keys and the settings manager's 26, each in its order.
const std::vector<std::string_view>& core_keys();
const std::vector<std::string_view>& manager_keys();

// A map of the given keys with their defaults, in the list's order.
Json defaults_of(const std::vector<std::string_view>& keys);

}  // namespace qf::core::setting
