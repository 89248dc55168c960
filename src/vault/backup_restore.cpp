/*
 * Opens a backup file with its password, then puts the opened bytes in the vault file's place.
 * open_backup_file reads, unpacks and decrypts, and fills gaps in the document; restore_vault_file
 * hands the sealed bytes to a VaultFileReplacement and returns both as a PendingRestore. The new
 * vault file can still be undone until the caller commits.
 */
#include "vault/backup_restore.h"

#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "sealcask/sealcask.h"

#include <system_error>

namespace qf::vault {
namespace {

namespace fs = std::filesystem;

}  // namespace

OpenedBackupFile open_backup_file(const fs::path& chosen, std::string_view password)
{
    OpenedBackupFile out;
    if (chosen.filename().string().ends_with(".gz")) {
        out.sealed = core::gzip_decompress(core::read_file_bytes(chosen));
        out.document = sealcask::decrypt_vault_bytes(out.sealed, password);
    } else {
        std::error_code ec;
        if (!fs::exists(chosen, ec)) {
            throw qf::FileNotFoundError("Coffre introuvable : " + chosen.string());
        }
        out.sealed = core::read_file_bytes(chosen);
        const auto when = fs::last_write_time(chosen, ec);
        if (!ec) out.mtime = when;
        out.document = sealcask::decrypt_vault_bytes(out.sealed, password);
        // Tested for an object first, so that any other document reaches the check below
        // unchanged.
        if (out.document.is_object() && !out.document.contains("version")) {
            out.document["version"] = sealcask::VAULT_FILE_VERSION;
        }
    }
    if (!out.document.is_object()) {
        throw qf::TypeError("Le contenu déchiffré du coffre n'est pas un dict valide");
    }
    // A missing or non-list `entries` becomes an empty list. These fill-ins change `document`
    // alone; `sealed` stays as it was opened.
    const auto entries = out.document.find("entries");
    if (entries == out.document.end() || !entries->is_array()) {
        out.document["entries"] = Json::array();
    }
    if (!out.document.contains("version")) {
        out.document["version"] = 1;
    }
    return out;
}

PendingRestore restore_vault_file(const fs::path& vault_path, const fs::path& chosen, std::string_view password)
{
    // Opening comes first, so a wrong password throws before the replacement is even built.
    OpenedBackupFile opened = open_backup_file(chosen, password);
    VaultFileReplacement file(vault_path, SAFETY_INFIX_RESTORE);
    // A failure here unwinds `file`, which puts the vault file back.
    file.replace(opened.sealed, opened.mtime);
    return PendingRestore{std::move(opened.document), std::move(file)};
}

}  // namespace qf::vault
