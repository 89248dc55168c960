#include "app/window_addons.h"

// Add-on units (one include and one line each).

namespace qf::app {

PanelFactory debug_panel_class()
{
    return {};
}

PanelFactory performance_panel_class()
{
    return {};
}

ShortcutsFactory keyboard_shortcuts_class()
{
    return {};
}

}  // namespace qf::app
