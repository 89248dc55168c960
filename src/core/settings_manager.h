// The settings manager: reads settings.json through the normalisation, holds
// its own copy of the 26 known keys (plus every other key found, carried
// through unchanged, such as the master-password verifier) and writes the
// file whole.
#pragma once

#include "common/json_text.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qf::core {

class SettingsManager;

// What `apply_runtime` pushes onto the main window. The window installs the
// functions it offers; an empty one is skipped.
struct SettingsRuntimeTarget {
    std::function<void(SettingsManager&)> set_settings_manager;
    std::function<void(std::int64_t)> set_idle_lock_sec;
    std::function<void(std::int64_t)> set_clipboard_clear_sec;
    // The window's full runtime apply (`_apply_runtime_preferences`).
    std::function<void(bool refresh_ui)> apply_runtime_preferences;
};

class SettingsManager {
public:
    // `path` defaults to settings_path() (DATA_DIR/settings.json). Loads at once.
    explicit SettingsManager(std::optional<std::filesystem::path> path = std::nullopt);

    // The 26 defaults in their order.
    static const Json& default_settings();

    std::filesystem::path path;
    Json settings;  // always an object

    // Reads the file (creating it with the defaults when missing) and returns
    // the normalised map. Never throws.
    Json load();
    // Writes the normalised map whole; failures reach the caller.
    void save();
    // Stored value or `default_value`; no conversion.
    Json get(std::string_view key, const Json& default_value = nullptr) const;
    // Stored value or the key's default in the key table (settings_keys.h);
    // a key outside the table throws qf::KeyError.
    Json value(std::string_view key) const;
    void set(std::string_view key, const Json& value, bool autosave = true);
    void update(const Json& values, bool autosave = true);
    Json as_dict() const { return settings; }

    void apply_runtime(const SettingsRuntimeTarget& window, bool refresh_ui = false);

    // The normalisation: defaults overlaid with `values`, then every rule.
    static Json _normalize(const Json& values);

private:
    // The file as this manager last read or wrote it, when it was readable:
    // a save right after a load then does not read the file again to check
    // that it may be replaced.
    struct FileIdentity {
        unsigned long long device = 0, inode = 0, size = 0;
        long long mtime_ns = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static std::optional<FileIdentity> identity_of(const std::filesystem::path& file);
    std::optional<FileIdentity> readable_file_;
};

// Normalisation rules.
std::int64_t _safe_int(const Json& value, std::int64_t fallback);
bool _as_bool(const Json& value);
std::string _normalize_lang(const Json& value);

// The settings engine's application folder (same as app_dir()).
std::filesystem::path settings_app_dir();

// The facade through which the start step, the main window, the translation
// lookup and several pages reach the settings. Each call works on a fresh
// manager, which reads the file (and creates it when missing).
namespace app_settings {
std::filesystem::path settings_path();
std::filesystem::path data_dir();
void ensure_settings();
Json load_settings();
void save_settings(const Json& values = Json::object());
// The current language, cached (core's current_language): never reads or
// creates the file once known.
std::string get_language();
void set_language(std::string_view language);
}  // namespace app_settings

}  // namespace qf::core
