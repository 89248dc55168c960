/*
 * Prepares the core at start and clears what interrupted writes left behind. load_core runs its
 * steps in a fixed order and ends with the word list, taken from the replaceable loader when one
 * is set, so a replacement must be installed before that call. remove_interrupted_writes sweeps
 * several folders and adds up the removals.
 */
#include "core/core_init.h"

#include "core/atomic_file.h"
#include "core/export_journal.h"
#include "core/logging.h"
#include "core/password_tools.h"
#include "core/paths.h"
#include "core/settings_core.h"

#include <mutex>

namespace qf::core {
namespace {

// The master-password change writes each re-sealed backup to
// "<backup>.tmp" before moving it over the backup.
bool is_reseal_temporary_name(std::string_view name)
{
    for (const std::string_view suffix : {std::string_view(".ksb.tmp"), std::string_view(".ksb.gz.tmp")}) {
        // The strict size test leaves out a file named just ".ksb.tmp", which has no backup name
        // before the suffix.
        if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
    }
    return false;
}

std::function<void()>& word_list_loader()
{
    static std::function<void()> loader;
    return loader;
}

}  // namespace

void set_word_list_loader(std::function<void()> loader)
{
    word_list_loader() = std::move(loader);
}

int remove_interrupted_writes()
{
    namespace fs = std::filesystem;
    const fs::path data = data_dir();
    int removed = remove_stale_temporary_files(data);
    const fs::path backups = data / "backups";
    removed += remove_stale_temporary_files(backups);
    std::error_code ec;
    // With no backups folder the iterator equals end and the loop is skipped. Symbolic links are
    // passed over below, so the sweep does not follow them out of this folder.
    for (fs::directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
        removed += remove_stale_temporary_files(it->path());
        removed += remove_stale_temporary_files(it->path(), is_reseal_temporary_name);
    }
    removed += remove_stale_temporary_files(user_home_dir() / ".quillforge");
    if (removed > 0) {
        get_logger("quillforge.core").info("[CLEANUP] Removed " + std::to_string(removed) +
                                           " temporary file(s) left by interrupted saves");
    }
    // Export removals are added after the log line, so the returned total can exceed the logged
    // one.
    return removed + remove_unfinished_exports();
}

void load_core()
{
    setup_logging();
    (void)get_logger("quillforge.core");
    ensure_data_dir();
    reload_core_settings();
    set_vault_profile("PRO");
    derive_settings_mirrors();
    if (auto& loader = word_list_loader()) {
        loader();
    } else {
        load_default_passphrase_words();
    }
}

}  // namespace qf::core
