#include "core/settings_manager.h"

#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/pytext.h"
#include "core/settings_core.h"

#include <algorithm>

namespace qf::core {
namespace {

Logger& engine_log()
{
    static Logger& log = get_logger("quillforge.settings_engine");
    return log;
}

bool empty_or_null(const Json& v)
{
    return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty());
}

// Text form, or `fallback` when the value is empty or null.
std::string text_or(const Json& v, const char* fallback)
{
    if (empty_or_null(v)) return fallback;
    return json_text_form(v);
}

void create_parent(const std::filesystem::path& path)
{
    const auto dir = path.parent_path();
    if (!dir.empty()) create_private_dirs(dir);
}

}  // namespace

std::int64_t _safe_int(const Json& value, std::int64_t fallback)
{
    return json_to_int(value).value_or(fallback);
}

bool _as_bool(const Json& value)
{
    return json_truth_flag(value);
}

std::string _normalize_lang(const Json& value)
{
    std::string text;
    const bool empty = value.is_null() || (value.is_boolean() && !value.get<bool>()) ||
                       (value.is_number() && value.get<double>() == 0.0) ||
                       (value.is_string() && value.get_ref<const std::string&>().empty()) ||
                       ((value.is_array() || value.is_object()) && value.empty());
    text = empty ? "fr" : json_text_form(value);
    std::string lower = py_strip(text);
    for (auto& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return (lower == "en" || lower == "fr") ? lower : "fr";
}

std::filesystem::path settings_app_dir()
{
    return app_dir();
}

const Json& SettingsManager::default_settings()
{
    static const Json defaults = [] {
        Json d = Json::object();
        d["language"] = "fr";
        d["user_mode"] = "advanced";
        d["start_page"] = "dash";
        d["start_page_user_set"] = false;
        d["start_page_migrated_v3"] = false;
        d["idle_lock_sec"] = 300;
        d["vault_auto_lock_minutes"] = 5;
        d["clipboard_clear_sec"] = 30;
        d["clipboard_auto_clear"] = true;
        d["parano_mode"] = "no";
        d["stealth_mode"] = "no";
        d["hide_activity"] = false;
        d["theme_mode"] = "dark";
        d["dark_mode_enabled"] = false;
        d["accent_color"] = "blue";
        d["debug_mode_enabled"] = false;
        d["perf_monitor"] = false;
        d["biometric_unlock"] = false;
        d["vault_default_profile"] = "PRO";
        d["confirm_sensitive_actions"] = true;
        d["lock_on_minimize"] = true;
        d["lock_on_focus_out"] = false;
        d["policy_min_length"] = 12;
        d["policy_min_types"] = 3;
        d["policy_require_symbol"] = 1;
        d["backup_compression"] = false;
        return d;
    }();
    return defaults;
}

Json SettingsManager::_normalize(const Json& values)
{
    Json s = default_settings();
    if (values.is_object()) json_update(s, values);
    s["theme_mode"] = _as_bool(s["dark_mode_enabled"]) ? std::string("dark") : text_or(s["theme_mode"], "dark");
    s["language"] = _normalize_lang(s["language"]);
    s["user_mode"] = text_or(s["user_mode"], "advanced");
    s["start_page"] = text_or(s["start_page"], "dash");
    s["start_page_user_set"] = _as_bool(s["start_page_user_set"]);
    s["start_page_migrated_v3"] = _as_bool(s["start_page_migrated_v3"]);
    if (!s["start_page_migrated_v3"].get<bool>()) {
        if (s["start_page"] == "vlt") {
            s["start_page"] = "dash";
            s["start_page_user_set"] = false;
        }
        s["start_page_migrated_v3"] = true;
    }
    for (const auto& [key, fallback] : {std::pair<const char*, std::int64_t>{"idle_lock_sec", 300},
                                        {"vault_auto_lock_minutes", 5},
                                        {"clipboard_clear_sec", 30}}) {
        s[key] = std::max<std::int64_t>(0, _safe_int(s[key], fallback));
    }
    for (const char* key : {"clipboard_auto_clear", "hide_activity", "dark_mode_enabled", "debug_mode_enabled",
                            "perf_monitor", "biometric_unlock", "confirm_sensitive_actions", "lock_on_minimize",
                            "lock_on_focus_out", "backup_compression"}) {
        s[key] = _as_bool(s[key]);
    }
    for (const char* key : {"stealth_mode", "parano_mode"}) {
        s[key] = _as_bool(s[key]) ? "yes" : "no";
    }
    return s;
}

SettingsManager::SettingsManager(std::optional<std::filesystem::path> p)
    : path(p ? *p : settings_path()), settings(default_settings())
{
    load();
}

Json SettingsManager::load()
{
    try {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            const Json data = json_loads(read_file_bytes(path));
            settings = data.is_object() ? _normalize(data) : default_settings();
        } else {
            settings = default_settings();
            save();
        }
    } catch (...) {
        engine_log().warning("[SETTINGS_ENGINE] load fallback to defaults: " + current_error_text());
        settings = default_settings();
    }
    return settings;
}

void SettingsManager::save()
{
    create_parent(path);
    Json normalized = _normalize(settings);
    // An unreadable file may hold the only copy of the master-password
    // verifier: keep it aside instead of overwriting it.
    set_aside_unreadable_settings(path);
    write_file_atomic(path, json_dumps_indent(normalized));
    settings = std::move(normalized);
}

Json SettingsManager::get(std::string_view key, const Json& default_value) const
{
    auto it = settings.find(std::string(key));
    return it == settings.end() ? default_value : *it;
}

void SettingsManager::set(std::string_view key, const Json& value, bool autosave)
{
    settings[std::string(key)] = value;
    settings = _normalize(settings);
    if (autosave) save();
}

void SettingsManager::update(const Json& values, bool autosave)
{
    if (values.is_object()) json_update(settings, values);
    settings = _normalize(settings);
    if (autosave) save();
}

void SettingsManager::apply_runtime(const SettingsRuntimeTarget& window, bool refresh_ui)
{
    try {
        if (window.set_settings_manager) window.set_settings_manager(*this);
    } catch (...) {
    }
    if (window.set_idle_lock_sec) window.set_idle_lock_sec(_safe_int(get("idle_lock_sec", 300), 300));
    if (window.set_clipboard_clear_sec) window.set_clipboard_clear_sec(_safe_int(get("clipboard_clear_sec", 30), 30));
    if (window.apply_runtime_preferences) {
        try {
            window.apply_runtime_preferences(refresh_ui);
        } catch (...) {
            engine_log().debug("[SETTINGS_ENGINE] runtime apply skipped: " + current_error_text());
        }
    }
}

namespace app_settings {

std::filesystem::path settings_path()
{
    return settings_app_dir() / "settings.json";
}

std::filesystem::path data_dir()
{
    const auto dir = settings_app_dir();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec) && dir.has_parent_path() &&
        std::filesystem::is_directory(dir.parent_path(), ec)) {
        try {
            create_private_dirs(dir);  // the folder itself, never its parents
        } catch (...) {
        }
    }
    return dir;
}

void ensure_settings()
{
    SettingsManager manager(settings_path());
}

Json load_settings()
{
    return SettingsManager(settings_path()).as_dict();
}

void save_settings(const Json& values)
{
    SettingsManager manager(settings_path());
    manager.update(values.is_object() ? values : Json::object(), true);
}

std::string get_language()
{
    const Json s = load_settings();
    auto it = s.find("language");
    if (it == s.end() || it->is_null()) return "fr";
    return json_text_form(*it);
}

void set_language(std::string_view language)
{
    SettingsManager manager(settings_path());
    manager.set("language", std::string(language), true);
}

}  // namespace app_settings

}  // namespace qf::core
