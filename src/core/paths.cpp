/*
 * Decides where the program keeps its data, resources and vault files, and which vault profile is
 * in use. The overrides and the profile sit in one PathState behind a mutex; without an override,
 * app_dir() gives the executable's folder, and the data, settings and vault paths are built on it.
 * Overrides and profile are read at each call, so a change affects paths asked for later, not
 * those already handed out. The vault getters also create the folders they return or use.
 */
#include "core/paths.h"

#include "common/errors.h"
#include "core/atomic_file.h"

#include <QCoreApplication>

#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace qf::core {
namespace {

// An empty override path means that none is set.
struct PathState {
    std::mutex mutex;
    std::filesystem::path data_override;
    std::filesystem::path home_override;
    std::filesystem::path resource_override;
    std::string profile = PROFILE_PRO;
};

PathState& paths_state()
{
    // Never deleted, so the paths stay usable while other static objects are being destroyed at
    // exit.
    static PathState* s = new PathState();
    return *s;
}

std::filesystem::path resolved(const std::filesystem::path& p)
{
    std::error_code ec;
    // Resolves links in the part of the path that exists, so the folder itself need not exist yet.
    auto r = std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
    return ec ? std::filesystem::absolute(p) : r;
}

std::string lower_ascii(std::string s)
{
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string upper_text(std::string_view s)
{
    // Profiles are ASCII words; other characters never match one anyway.
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

void create_dirs(const std::filesystem::path& dir)
{
    create_private_dirs(dir);
}

}  // namespace

std::filesystem::path get_app_dir()
{
    std::error_code ec;
    // The link names the running binary whatever the working directory. The Qt fallback is tried
    // only when an application object exists, and the current folder comes last.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) {
        return resolved(exe.parent_path());
    }
    if (QCoreApplication::instance()) {
        return resolved(QCoreApplication::applicationDirPath().toStdString());
    }
    return resolved(std::filesystem::current_path());
}

std::filesystem::path app_dir()
{
    // Worked out once, on the first call, so a later change of working directory does not move it.
    static const std::filesystem::path exe_dir = get_app_dir();
    auto& s = paths_state();
    std::lock_guard lock(s.mutex);
    return s.data_override.empty() ? exe_dir : s.data_override;
}

std::filesystem::path data_dir()
{
    return app_dir();
}

void ensure_data_dir()
{
    create_dirs(data_dir());
}

std::filesystem::path settings_path()
{
    return data_dir() / "settings.json";
}

std::filesystem::path history_path()
{
    return data_dir() / "history.json";
}

std::filesystem::path resource_dir()
{
    {
        // The block releases the lock before app_dir() takes the same mutex, which is not
        // recursive; holding it through that call would deadlock.
        auto& s = paths_state();
        std::lock_guard lock(s.mutex);
        if (!s.resource_override.empty()) return s.resource_override;
    }
    return app_dir();
}

std::filesystem::path user_home_dir()
{
    {
        auto& s = paths_state();
        std::lock_guard lock(s.mutex);
        if (!s.home_override.empty()) return s.home_override;
    }
    // An empty HOME is treated like an unset one.
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home);
    }
    return std::filesystem::current_path();
}

void set_vault_profile(std::optional<std::string_view> profile)
{
    std::string p = (!profile || profile->empty()) ? std::string(PROFILE_PRO) : upper_text(*profile);
    // An unknown name falls back to PROFILE_PRO just as a missing one does, so the stored profile
    // is one of the three constants.
    if (p != PROFILE_PRO && p != PROFILE_LAB && p != PROFILE_PERSO) {
        p = PROFILE_PRO;
    }
    auto& s = paths_state();
    std::lock_guard lock(s.mutex);
    s.profile = p;
}

std::string get_vault_profile()
{
    auto& s = paths_state();
    std::lock_guard lock(s.mutex);
    return s.profile;
}

std::filesystem::path get_vault_dir()
{
    auto dir = data_dir();
    create_dirs(dir);
    return dir;
}

std::filesystem::path get_vault_path()
{
    const auto dir = get_vault_dir();
    const std::string profile = get_vault_profile();
    const auto path = dir / ("vault_" + lower_ascii(profile) + ".ksb");
    // Only this profile may use the older name, and only while its own file is absent; once that
    // exists it wins, even if vault.ksb is still there. With neither present the new name is
    // returned.
    if (profile == PROFILE_PRO) {
        std::error_code ec;
        const auto legacy = dir / "vault.ksb";
        if (!std::filesystem::exists(path, ec) && std::filesystem::exists(legacy, ec)) {
            return legacy;
        }
    }
    return path;
}

std::filesystem::path get_vault_backup_dir()
{
    const auto dir = get_vault_dir() / "backups" / lower_ascii(get_vault_profile());
    create_dirs(dir);
    return dir;
}

bool is_vault_store_path(const std::filesystem::path& path)
{
    if (path.empty()) return false;
    std::error_code ec;
    // Both sides are resolved, so a path through a link or ".." still compares equal to the real
    // file.
    const auto target = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) return false;
    const auto dir = std::filesystem::weakly_canonical(data_dir(), ec);
    if (ec) return false;
    for (const char* name : {"vault.ksb", "vault_pro.ksb", "vault_perso.ksb", "vault_lab.ksb"}) {
        if (target == dir / name) return true;
    }
    const auto backups = dir / "backups";
    const auto rel = target.lexically_relative(backups);
    // A file in backups/pro gives a relative path starting with "pro", a sibling of the backups
    // folder one starting with "..". The backups folder itself gives "." and counts as inside.
    return !rel.empty() && *rel.begin() != "..";
}

void override_data_dir(const std::filesystem::path& dir)
{
    auto& s = paths_state();
    std::lock_guard lock(s.mutex);
    // Resolved when set, so a relative folder keeps its meaning if the working directory changes;
    // an empty one removes the override.
    s.data_override = dir.empty() ? std::filesystem::path() : resolved(dir);
}

void override_user_home(const std::filesystem::path& dir)
{
    auto& s = paths_state();
    std::lock_guard lock(s.mutex);
    s.home_override = dir.empty() ? std::filesystem::path() : resolved(dir);
}

void override_resource_dir(const std::filesystem::path& dir)
{
    auto& s = paths_state();
    std::lock_guard lock(s.mutex);
    s.resource_override = dir.empty() ? std::filesystem::path() : resolved(dir);
}

}  // namespace qf::core
