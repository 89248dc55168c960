#include "core/core_init.h"

#include "core/logging.h"
#include "core/password_tools.h"
#include "core/paths.h"
#include "core/settings_core.h"

#include <mutex>

namespace qf::core {
namespace {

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
