// The first-launch marker `wizard_complete.json` in the data folder and the
// operations around it. "First launch" means exactly that the marker is
// absent; its content is never read back by the running program.
#pragma once

#include "common/json_text.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace qf::app {
class PageHost;
}

namespace qf::wizards {

std::filesystem::path get_wizard_config_path();
bool is_first_launch();
bool should_show_wizard();
// Writes the marker (creating the data folder); false (logged) on failure.
bool mark_wizard_complete(const qf::Json& choices);
// Writes the wizard's choices to settings.json, with a new master-password
// verifier when a password was chosen; the auto-lock choice goes to
// `auto_lock_minutes` and to the vault page's `vault_auto_lock_minutes`, and sets the window's verifier
// fields (`window` may be null). False (logged) on failure.
bool apply_wizard_settings(app::PageHost* window, const qf::Json& choices);
// The marker's content, or nothing when missing or unreadable.
std::optional<qf::Json> get_wizard_config();
// Deletes the marker when `confirm` is true.
bool reset_wizard(bool confirm = false);
// Test seam: replaces apply_wizard_settings (empty restores it).
void set_apply_wizard_settings_for_tests(std::function<bool(app::PageHost*, const qf::Json&)> replacement);

// The marker's exact text for the given choices.
std::string wizard_marker_text(const qf::Json& choices);

}  // namespace qf::wizards
