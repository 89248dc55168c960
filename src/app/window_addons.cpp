/*
 * Wraps the construction of each add-on in a lambda, so nothing is built until the returned
 * factory is called with a window; every panel factory call makes a new panel.
 */
#include "app/window_addons.h"

// Add-on units (one include and one line each).
#include "app/debug_panel.h"
#include "app/keyboard_shortcuts.h"
#include "app/keyboard_shortcuts_app.h"
#include "app/performance_panel.h"

namespace qf::app {

PanelFactory debug_panel_class()
{
    return [](QuillforgeApp* window) -> QWidget* { return new DebugPanel(window); };
}

PanelFactory performance_panel_class()
{
    return [](QuillforgeApp* window) -> QWidget* { return new PerformanceMonitorPanel(window); };
}

ShortcutsFactory keyboard_shortcuts_class()
{
    return [](QuillforgeApp* window) -> QObject* { return create_main_window_shortcuts(window); };
}

}  // namespace qf::app
