/*
 * Pairs every settings key with its default in one static table and derives the rest from it.
 * default_of() searches that table, manager_keys() copies out its names in table order, and
 * defaults_of() turns a key list into a JSON object by looking up each default. core_keys() is
 * written out by hand in an order of its own, so a key added to the table joins the manager's list
 * by itself, but the core's list only when it is added there too.
 */
#include "core/settings_keys.h"

#include "common/errors.h"

#include <string>
#include <utility>

namespace qf::core::setting {
namespace {

// Every key of both lists with its default, in the settings manager's order.
const std::vector<std::pair<std::string_view, Json>>& table()
{
    static const std::vector<std::pair<std::string_view, Json>> keys = {
        {LANGUAGE, "fr"},
        {USER_MODE, "advanced"},
        {START_PAGE, "dash"},
        {START_PAGE_USER_SET, false},
        {START_PAGE_MIGRATED_V3, false},
        {IDLE_LOCK_SEC, 300},
        {VAULT_AUTO_LOCK_MINUTES, 5},
        {CLIPBOARD_CLEAR_SEC, 30},
        {CLIPBOARD_AUTO_CLEAR, true},
        {PARANO_MODE, "no"},
        {STEALTH_MODE, "no"},
        {HIDE_ACTIVITY, false},
        {THEME_MODE, "dark"},
        {DARK_MODE_ENABLED, false},
        {ACCENT_COLOR, "blue"},
        {DEBUG_MODE_ENABLED, false},
        {PERF_MONITOR, false},
        {BIOMETRIC_UNLOCK, false},
        {VAULT_DEFAULT_PROFILE, "PRO"},
        {CONFIRM_SENSITIVE_ACTIONS, true},
        {LOCK_ON_MINIMIZE, true},
        {LOCK_ON_FOCUS_OUT, false},
        {POLICY_MIN_LENGTH, 12},
        {POLICY_MIN_TYPES, 3},
        {POLICY_REQUIRE_SYMBOL, 1},
        {BACKUP_COMPRESSION, false},
    };
    return keys;
}

}  // namespace

const Json& default_of(std::string_view key)
{
    for (const auto& [name, value] : table()) {
        if (name == key) return value;
    }
    // A key listed in core_keys() but absent from the table ends here as soon as defaults_of() is
    // asked for that list.
    throw qf::KeyError(key);
}

const std::vector<std::string_view>& core_keys()
{
    static const std::vector<std::string_view> keys = {
        VAULT_AUTO_LOCK_MINUTES, VAULT_DEFAULT_PROFILE,     IDLE_LOCK_SEC,     CLIPBOARD_CLEAR_SEC,
        CLIPBOARD_AUTO_CLEAR,    STEALTH_MODE,              PARANO_MODE,       DARK_MODE_ENABLED,
        DEBUG_MODE_ENABLED,      CONFIRM_SENSITIVE_ACTIONS, LOCK_ON_MINIMIZE,  LOCK_ON_FOCUS_OUT,
        POLICY_MIN_LENGTH,       POLICY_MIN_TYPES,          POLICY_REQUIRE_SYMBOL, BACKUP_COMPRESSION,
    };
    return keys;
}

const std::vector<std::string_view>& manager_keys()
{
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> all;
        for (const auto& [name, value] : table()) all.push_back(name);
        return all;
    }();
    return keys;
}

Json defaults_of(const std::vector<std::string_view>& keys)
{
    Json map = Json::object();
    // Members are appended straight to the object's storage, which keeps the list's order but
    // skips the search for an existing key, so a list must not name a key twice.
    auto& members = *map.get_ptr<Json::object_t*>();
    members.reserve(keys.size());
    for (const auto key : keys) members.emplace_back(std::string(key), default_of(key));
    return map;
}

}  // namespace qf::core::setting
