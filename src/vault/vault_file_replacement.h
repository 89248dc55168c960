// Replacing a vault file outside the save road (a restore from a backup, a
// change of master password), with a safety copy and a way back.
//
// Building a VaultFileReplacement takes the safety copy at once: when the
// vault file exists, its bytes go to "<vault file><infix><%Y%m%d_%H%M%S>"
// beside it (a later copy in the same second gets "-2", "-3", ...; an
// earlier copy is never replaced), written crash-safely, restricted to the
// current user (0600) and with the vault file's modification time. Nothing
// deletes a safety copy.
//
// Until commit() is called, the object can put the file side back:
// rollback() (also run by the destructor) writes the safety copy's bytes
// over the vault file again, or removes the vault file when none existed
// before. After commit() nothing is ever put back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qf::vault {

inline constexpr std::string_view SAFETY_INFIX_RESTORE = ".before_restore_";
inline constexpr std::string_view SAFETY_INFIX_MASTER_CHANGE = ".before_master_change_";

// Writes the safety copy of `vault_path` (see above) and returns its path;
// nothing when the vault file does not exist. Throws the file system's
// error kinds (qf::OSError family) when the copy cannot be made.
std::optional<std::filesystem::path> make_safety_copy(const std::filesystem::path& vault_path,
                                                      std::string_view infix);

class VaultFileReplacement {
public:
    // Takes the safety copy (throws when it cannot be made: nothing has been
    // changed then).
    VaultFileReplacement(std::filesystem::path vault_path, std::string_view safety_infix);
    ~VaultFileReplacement();
    VaultFileReplacement(VaultFileReplacement&& other) noexcept;
    VaultFileReplacement& operator=(VaultFileReplacement&&) = delete;
    VaultFileReplacement(const VaultFileReplacement&) = delete;
    VaultFileReplacement& operator=(const VaultFileReplacement&) = delete;

    const std::filesystem::path& vault_path() const { return vault_path_; }
    const std::optional<std::filesystem::path>& safety_copy() const { return safety_copy_; }
    bool vault_existed() const { return safety_copy_.has_value(); }

    // Writes `bytes` over the vault file crash-safely (temporary file in the
    // same folder, then rename), mode 0600; `mtime`, when given, becomes the
    // file's modification time. Throws the writer's errors (the old file is
    // then intact).
    void replace(std::string_view bytes,
                 std::optional<std::filesystem::file_time_type> mtime = std::nullopt);

    // The replacement stands: nothing will be put back.
    void commit() { done_ = true; }
    bool committed_or_rolled_back() const { return done_; }

    // Puts the file side back (once; later calls do nothing). Returns false
    // when the vault file could not be put back (logged as a warning).
    bool rollback() noexcept;

private:
    std::filesystem::path vault_path_;
    std::optional<std::filesystem::path> safety_copy_;
    bool done_ = false;
};

}  // namespace qf::vault
