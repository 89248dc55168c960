/*
 * Keeps one in-memory copy of the settings in step with a JSON file, passing everything through
 * _normalize() on the way in and on the way out. Constructing a manager loads the file; set() and
 * update() change the copy, normalise it and, unless told otherwise, call save(), which replaces
 * the file whole. load() and save() share the identity of the last file known to be readable, so
 * that save() can tell when the file on disk needs checking before it is replaced. The
 * app_settings functions that read or change settings build a short-lived manager on the main
 * file, except get_language(), which asks the language cache that load() and save() feed.
 */
#include "core/settings_manager.h"

#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/pytext.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"

#include <algorithm>

#include <sys/stat.h>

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

// Text form, or the key's default when the value is empty or null.
std::string text_or_default(const Json& v, std::string_view key)
{
    if (empty_or_null(v)) return default_text(key);
    return json_text_form(v);
}

void create_parent(const std::filesystem::path& path)
{
    // A bare file name has an empty parent path, and then there is no folder to create.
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
    return normalize_language(value);
}

std::filesystem::path settings_app_dir()
{
    return app_dir();
}

const Json& SettingsManager::default_settings()
{
    static const Json defaults = setting::defaults_of(setting::manager_keys());
    return defaults;
}

// Starts from the full defaults, so a missing key gets its default and a value that is not an
// object yields the defaults alone. Unknown keys stay in the result, and known keys without a rule
// below, such as accent_color or policy_min_length, pass through as given.
Json SettingsManager::_normalize(const Json& values)
{
    Json s = default_settings();
    if (values.is_object()) json_update(s, values);
    auto at = [&s](std::string_view key) -> Json& { return s[std::string(key)]; };
    // The dark flag wins over the theme name: theme_mode "light" with dark_mode_enabled true
    // becomes "dark", while with false "light" stays and an empty or null name falls back to the
    // default.
    at(setting::THEME_MODE) = _as_bool(at(setting::DARK_MODE_ENABLED))
                                  ? std::string("dark")
                                  : text_or_default(at(setting::THEME_MODE), setting::THEME_MODE);
    at(setting::LANGUAGE) = _normalize_lang(at(setting::LANGUAGE));
    at(setting::USER_MODE) = text_or_default(at(setting::USER_MODE), setting::USER_MODE);
    at(setting::START_PAGE) = text_or_default(at(setting::START_PAGE), setting::START_PAGE);
    at(setting::START_PAGE_USER_SET) = _as_bool(at(setting::START_PAGE_USER_SET));
    at(setting::START_PAGE_MIGRATED_V3) = _as_bool(at(setting::START_PAGE_MIGRATED_V3));
    // One-time move of the old start page: a file with start_page "vlt" and no migration flag
    // comes out with "dash", the user-set mark cleared and the flag true. Once the flag is stored,
    // a later choice of "vlt" is kept.
    if (!at(setting::START_PAGE_MIGRATED_V3).get<bool>()) {
        if (at(setting::START_PAGE) == "vlt") {
            at(setting::START_PAGE) = "dash";
            at(setting::START_PAGE_USER_SET) = false;
        }
        at(setting::START_PAGE_MIGRATED_V3) = true;
    }
    // Durations cannot go below zero: -20 becomes 0, and a value that does not convert to an
    // integer takes the key's default before the limit is applied.
    for (const auto key : {setting::IDLE_LOCK_SEC, setting::VAULT_AUTO_LOCK_MINUTES, setting::CLIPBOARD_CLEAR_SEC}) {
        at(key) = std::max<std::int64_t>(0, _safe_int(at(key), default_int(key)));
    }
    for (const auto key : {setting::CLIPBOARD_AUTO_CLEAR, setting::HIDE_ACTIVITY, setting::DARK_MODE_ENABLED, setting::DEBUG_MODE_ENABLED, setting::PERF_MONITOR,
                           setting::BIOMETRIC_UNLOCK, setting::CONFIRM_SENSITIVE_ACTIONS, setting::LOCK_ON_MINIMIZE, setting::LOCK_ON_FOCUS_OUT,
                           setting::BACKUP_COMPRESSION}) {
        at(key) = _as_bool(at(key));
    }
    // These two modes are stored as the texts "yes" and "no", unlike the JSON booleans above, so
    // their values must not be read as plain booleans.
    for (const auto key : {setting::STEALTH_MODE, setting::PARANO_MODE}) {
        at(key) = _as_bool(at(key)) ? "yes" : "no";
    }
    return s;
}

SettingsManager::SettingsManager(std::optional<std::filesystem::path> p)
    : path(p ? *p : settings_path()), settings(default_settings())
{
    load();
}

// Two identities compare equal when device, inode, size and modification time all match. The time
// is joined into one number of nanoseconds: 2 s and 5 ns give 2000000005. A file that cannot be
// examined has no identity.
std::optional<SettingsManager::FileIdentity> SettingsManager::identity_of(const std::filesystem::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    FileIdentity id;
    id.device = static_cast<unsigned long long>(st.st_dev);
    id.inode = static_cast<unsigned long long>(st.st_ino);
    id.size = static_cast<unsigned long long>(st.st_size);
    id.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

Json SettingsManager::load()
{
    // Forget the earlier identity first, so that a load which fails halfway leaves save() obliged
    // to check the file.
    readable_file_.reset();
    try {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            const auto seen = identity_of(path);
            const Json data = json_loads(read_file_bytes(path));
            settings = data.is_object() ? _normalize(data) : default_settings();
            // The identity is kept only when it is the same before and after the read; a file
            // replaced meanwhile is not the one that was parsed.
            if (seen && identity_of(path) == seen) readable_file_ = seen;
            // Only the main settings file may change the cached language; a manager opened on
            // another path leaves it alone.
            if (path == settings_path()) remember_language(settings);
        } else {
            settings = default_settings();
            save();
        }
    } catch (...) {
        // This also catches a failed save() from the branch that creates a missing file, so the
        // manager still starts with usable defaults in memory.
        engine_log().warning("[SETTINGS_ENGINE] load fallback to defaults: " + current_error_text());
        settings = default_settings();
        if (path == settings_path()) remember_language(settings);
    }
    return settings;
}

void SettingsManager::save()
{
    create_parent(path);
    Json normalized = _normalize(settings);
    // An unreadable file may hold the only copy of the master-password
    // verifier: keep it aside instead of overwriting it. A file unchanged
    // since this manager read it whole is known to be readable.
    if (!readable_file_ || identity_of(path) != readable_file_) set_aside_unreadable_settings(path);
    // The steps after this line run only when the write succeeded. The new identity then spares
    // the next save the check, as long as nobody else touches the file.
    write_file_atomic(path, json_dumps_indent(normalized));
    readable_file_ = identity_of(path);
    settings = std::move(normalized);
    if (path == settings_path()) remember_language(settings);
}

Json SettingsManager::get(std::string_view key, const Json& default_value) const
{
    auto it = settings.find(std::string(key));
    return it == settings.end() ? default_value : *it;
}

// The key table is consulted only when the key is not stored, so an extra key found in the file is
// returned without an error.
Json SettingsManager::value(std::string_view key) const
{
    auto it = settings.find(std::string(key));
    return it == settings.end() ? setting::default_of(key) : *it;
}

// With autosave off, the change lives in this manager only until save() is called. Normalising at
// once means the next get() already sees the corrected value, for instance 0 after setting a
// negative idle time.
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

// The window receives the manager first, then the two durations, then the call for its full
// refresh, so that last step can rely on what came before. An exception from the hand-over or the
// refresh is logged and does not stop the caller.
void SettingsManager::apply_runtime(const SettingsRuntimeTarget& window, bool refresh_ui)
{
    try {
        if (window.set_settings_manager) window.set_settings_manager(*this);
    } catch (...) {
        engine_log().debug("[SETTINGS_ENGINE] settings manager hand-over skipped: " + current_error_text());
    }
    if (window.set_idle_lock_sec) {
        window.set_idle_lock_sec(_safe_int(value(setting::IDLE_LOCK_SEC), default_int(setting::IDLE_LOCK_SEC)));
    }
    if (window.set_clipboard_clear_sec) {
        window.set_clipboard_clear_sec(
            _safe_int(value(setting::CLIPBOARD_CLEAR_SEC), default_int(setting::CLIPBOARD_CLEAR_SEC)));
    }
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
    // The folder is created only when its parent already exists. The path is returned in every
    // case, so a caller cannot take it as proof that the folder is there.
    if (!std::filesystem::is_directory(dir, ec) && dir.has_parent_path() &&
        std::filesystem::is_directory(dir.parent_path(), ec)) {
        try {
            create_private_dirs(dir);  // the folder itself, never its parents
        } catch (...) {
            engine_log().debug("[SETTINGS_ENGINE] data folder not created: " + current_error_text());
        }
    }
    return dir;
}

void ensure_settings()
{
    // Construction does the work: it loads the file and writes the defaults if there is none. The
    // object itself is then dropped.
    SettingsManager manager(settings_path());
}

Json load_settings()
{
    return SettingsManager(settings_path()).as_dict();
}

void save_settings(const Json& values)
{
    // The given values are laid over what the file holds now, so keys they leave out keep their
    // stored values. Anything but an object counts as no change, yet the file is still rewritten
    // in normalised form.
    SettingsManager manager(settings_path());
    manager.update(values.is_object() ? values : Json::object(), true);
}

std::string get_language()
{
    return current_language();
}

void set_language(std::string_view language)
{
    SettingsManager manager(settings_path());
    // Saving also refreshes the cached language, so the next get_language() need not read the
    // file.
    manager.set(setting::LANGUAGE, std::string(language), true);
}

}  // namespace app_settings

}  // namespace qf::core
