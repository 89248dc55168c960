/*
 * Guards an overwrite of the vault file with a copy taken beforehand. The constructor saves the
 * current bytes, replace() writes new ones, and commit() makes them final; leaving the scope
 * without commit(), by an exception for instance, brings the old state back. One flag, done_,
 * decides whether anything is still to be undone, and both commit() and rollback() set it.
 */
#include "vault/vault_file_replacement.h"

#include "app/log.h"
#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/dates.h"

#include <system_error>

namespace qf::vault {
namespace {

namespace fs = std::filesystem;

constexpr unsigned OWNER_ONLY = 0600;

void copy_mtime(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    const auto when = fs::last_write_time(from, ec);
    if (!ec) fs::last_write_time(to, when, ec);
}

}  // namespace

std::optional<fs::path> make_safety_copy(const fs::path& vault_path, std::string_view infix)
{
    std::error_code ec;
    if (!fs::exists(vault_path, ec)) {
        return std::nullopt;
    }
    const std::string stamp = core::now_local().strftime("%Y%m%d_%H%M%S");
    const std::string base = vault_path.filename().string() + std::string(infix) + stamp;
    fs::path copy = vault_path.parent_path() / base;
    // The number is added to the base name, not to the last candidate, so a third copy ends in
    // "-3" and not "-2-3".
    for (int n = 2; fs::exists(copy, ec) || ec; ++n) {
        copy = vault_path.parent_path() / (base + "-" + std::to_string(n));
    }
    core::write_file_atomic(copy, core::read_file_bytes(vault_path), {OWNER_ONLY});
    // Must follow the write, which gives the new file the current time.
    copy_mtime(vault_path, copy);
    return copy;
}

// Reads the member, since the parameter has been moved from; vault_path_ must therefore stay
// declared before safety_copy_. If the copy throws, no object exists and no rollback runs.
VaultFileReplacement::VaultFileReplacement(fs::path vault_path, std::string_view safety_infix)
    : vault_path_(std::move(vault_path)), safety_copy_(make_safety_copy(vault_path_, safety_infix))
{
}

VaultFileReplacement::VaultFileReplacement(VaultFileReplacement&& other) noexcept
    : vault_path_(std::move(other.vault_path_)), safety_copy_(std::move(other.safety_copy_)), done_(other.done_)
{
    // Disarms the source, whose destructor would otherwise run a rollback of its own on moved-from
    // paths.
    other.done_ = true;
}

VaultFileReplacement::~VaultFileReplacement()
{
    rollback();
}

void VaultFileReplacement::replace(std::string_view bytes, std::optional<fs::file_time_type> mtime)
{
    // A bare file name has no parent, and an empty path cannot be created as a folder.
    if (vault_path_.has_parent_path()) fs::create_directories(vault_path_.parent_path());
    core::write_file_atomic(vault_path_, bytes, {OWNER_ONLY});
    if (mtime) {
        std::error_code ec;
        fs::last_write_time(vault_path_, *mtime, ec);
    }
}

bool VaultFileReplacement::rollback() noexcept
{
    if (done_) return true;
    // Set before the attempt, so the destructor does not try again after an explicit rollback.
    // True from a later call means nothing is left to do, not that the first attempt worked.
    done_ = true;
    try {
        if (safety_copy_) {
            core::write_file_atomic(vault_path_, core::read_file_bytes(*safety_copy_), {OWNER_ONLY});
            copy_mtime(*safety_copy_, vault_path_);
        } else {
            // No vault file existed before: what was written goes again.
            std::error_code ec;
            // The link itself is examined, so a symbolic link with no target is found and removed
            // too.
            if (fs::exists(fs::symlink_status(vault_path_, ec))) {
                fs::remove(vault_path_, ec);
                if (ec) throw fs::filesystem_error("cannot remove", vault_path_, ec);
            }
        }
        return true;
    } catch (...) {
        try {
            app::log_warning("vault.files", QString::fromStdString("[Vault] Could not put the vault file back: " +
                                                                   current_error_text()));
        } catch (...) {
            // Logging itself failed: nothing more can be reported here.
            return false;
        }
        return false;
    }
}

}  // namespace qf::vault
