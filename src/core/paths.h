// Where the program keeps its files.
//
// The data folder is the executable's own folder (portable use): settings,
// vault files (one per profile), history, the first-launch marker and the
// backups lie there. Log files and the per-user stores live under the user's
// home folder. Tests point both folders elsewhere with the seams of
// core/paths_for_tests.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qf::core {

inline constexpr const char* APP_NAME = "Quillforge";
inline constexpr const char* APP_VERSION = "V-Beta";
inline constexpr bool PORTABLE_MODE = false;
// Reported by the diagnostic export; no file of this name is ever used.
inline constexpr const char* CONFIG_FILE = "quillforge.ini";

inline constexpr const char* PROFILE_PRO = "PRO";
inline constexpr const char* PROFILE_PERSO = "PERSO";
inline constexpr const char* PROFILE_LAB = "LAB";

// Folder of the running executable, absolute with links resolved.
std::filesystem::path get_app_dir();

// APP_DIR / DATA_DIR: the application folder (the executable's folder, or
// the test folder). Not created here.
std::filesystem::path app_dir();
std::filesystem::path data_dir();
// Creates the data folder (with parents) when missing; throws the system
// error (qf::OSError kinds) when it cannot.
void ensure_data_dir();
// DATA_DIR/settings.json and DATA_DIR/history.json.
std::filesystem::path settings_path();
std::filesystem::path history_path();
// Folder where optional files shipped with the program are looked up
// (`locales/`, the logo, the passphrase word list).
std::filesystem::path resource_dir();
// The per-user folder (home). Log files and per-user stores live under it.
std::filesystem::path user_home_dir();

// Active vault profile: upper-cased; anything but "PRO", "PERSO" or "LAB"
// (blanks are not removed) becomes "PRO". Nothing is written.
void set_vault_profile(std::optional<std::string_view> profile);
std::string get_vault_profile();

// The data folder, created (with parents) when missing.
std::filesystem::path get_vault_dir();
// The active profile's vault file: DATA_DIR/vault_<profile>.ksb; for "PRO"
// the older DATA_DIR/vault.ksb when only that one exists.
std::filesystem::path get_vault_path();
// DATA_DIR/backups/<profile>, created (with parents) on every call.
std::filesystem::path get_vault_backup_dir();
// True when `path` names a profile's vault file in the data folder
// (vault.ksb, vault_pro.ksb, vault_perso.ksb, vault_lab.ksb) or lies under
// DATA_DIR/backups: files that hold the user's vaults, which no export, report
// or log file may ever overwrite. Links and "." / ".." are resolved first;
// nothing is created.
bool is_vault_store_path(const std::filesystem::path& path);

// ---- Folder overrides -------------------------------------------------------
// Point a folder elsewhere (`dir` made absolute; an empty path restores the
// default). Only the test seams (core/paths_for_tests.h) call these: they also
// tell the units that keep something of the old folder.
void override_data_dir(const std::filesystem::path& dir);
void override_user_home(const std::filesystem::path& dir);
void override_resource_dir(const std::filesystem::path& dir);

}  // namespace qf::core
