/*
 * Moves the folder first and only then drops or reopens what other units kept of it, so nothing
 * can be refilled from the old place in between.
 */
#include "core/paths_for_tests.h"

#include "core/i18n.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/settings_core.h"

namespace qf::core {

void set_data_dir_for_tests(const std::filesystem::path& dir)
{
    override_data_dir(dir);
    clear_translation_cache();
    forget_current_language();
}

void set_user_home_for_tests(const std::filesystem::path& dir)
{
    override_user_home(dir);
    reopen_log_file();
}

void set_resource_dir_for_tests(const std::filesystem::path& dir)
{
    override_resource_dir(dir);
    clear_translation_cache();
}

}  // namespace qf::core
