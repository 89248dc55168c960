// Shared ground of the tests of the vault page's file operations (backup,
// restore, exports, master-password change): a vault page with a recording
// host, sealing with the fast key derivation, and the profile's files.
#pragma once

#include "page_vault_support.h"

#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/paths.h"
#include "core/vault_io.h"
#include "sealcask/sealcask.h"
#include "sealcask/testing.h"
#include "support/fake_page_host.h"
#include "vault/vault_files_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qf::testing {

namespace fs = std::filesystem;

// A host that also reads the vault file at the moment each history record
// arrives (before the save the record makes).
class FileWatchingHost : public FakePageHost {
public:
    std::vector<std::string> vault_bytes_at_record;
    void add_history_entry(const std::string& origin, const std::string& password, const std::string& details = {},
                           const std::string& tag = {}) override
    {
        std::error_code ec;
        const fs::path path = core::get_vault_path();
        vault_bytes_at_record.push_back(fs::exists(path, ec) ? core::read_file_bytes(path) : std::string());
        FakePageHost::add_history_entry(origin, password, details, tag);
    }
};

class VaultFilesTest : public VaultPageTest {
protected:
    void SetUp() override
    {
        VaultPageTest::SetUp();
        // Seals with PBKDF2: the same files, much faster to derive.
        sealcask::testing::simulate_argon2_absent(true);
    }
    void TearDown() override
    {
        VaultPageTest::TearDown();
        sealcask::testing::simulate_argon2_absent(false);
    }

    pages::PageVault* make_hosted_page()
    {
        page = std::make_unique<pages::PageVault>(nullptr, &host);
        return page.get();
    }

    // The open vault with `count` entries, saved.
    void open_vault_with_entries(int count, const QString& password = "secret1")
    {
        if (!page) make_hosted_page();
        create_open_vault(password);
        for (int i = 0; i < count; ++i) {
            entries().push_back(Json{{"id", "e" + std::to_string(i)},
                                     {"service", "svc" + std::to_string(i)},
                                     {"username", "user" + std::to_string(i)},
                                     {"password", "pw" + std::to_string(i)}});
        }
        page->save_vault();
        page->refresh_table();
    }

    fs::path vault_path() const { return core::get_vault_path(); }
    fs::path backup_dir() const { return core::get_vault_backup_dir(); }
    fs::path data_dir() const { return fs::path(dir.path().toStdString()); }
    std::string vault_bytes() const { return core::read_file_bytes(vault_path()); }

    // A sealed document with `count` entries, under `password`.
    static std::string sealed_document(int count, const std::string& password, const std::string& tag = "b")
    {
        return vault_files_test::seal(vault_files_test::sample_document(count, tag), password);
    }

    // The safety copies beside the vault file with `infix` in their name.
    std::vector<fs::path> safety_copies(const std::string& infix) const
    {
        return vault_files_test::files_starting(vault_path().parent_path(), vault_path().filename().string() + infix);
    }

    static Json open_file(const fs::path& path, const std::string& password)
    {
        return core::decrypt_vault_file(path, password);
    }

    const Json& last_event() { return page->vault_data["metadata"]["timeline"].back(); }

    FileWatchingHost host;
};

}  // namespace qf::testing
