// The main window's table of ten keyboard shortcuts and their actions.
#pragma once

#include <vector>

namespace qf::app {

class KeyboardShortcuts;
class QuickActionsDialog;
class QuillforgeApp;

// A registry over the main window with its ten shortcuts registered.
KeyboardShortcuts* create_main_window_shortcuts(QuillforgeApp* window);
// Registers the table on `shortcuts` (nothing when it is null).
void _setup_shortcuts(QuillforgeApp* window, KeyboardShortcuts* shortcuts);

// The shortcut actions.
void _shortcut_new_entry(QuillforgeApp* window);
void _shortcut_find_entry(QuillforgeApp* window);
void _shortcut_lock_vault(QuillforgeApp* window);
void _shortcut_unlock_vault(QuillforgeApp* window);
QuickActionsDialog* _shortcut_quick_actions(QuillforgeApp* window);
void _shortcut_quit(QuillforgeApp* window);

}  // namespace qf::app
