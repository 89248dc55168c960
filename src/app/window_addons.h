// Optional parts of the main window that other units provide: the debug and
// performance windows and the keyboard shortcut registry. Each unit adds one
// line to window_addons.cpp; an empty factory means "unavailable" and the
// main window works without it.
#pragma once

#include <functional>

class QObject;
class QWidget;

namespace qf::app {

class QuillforgeApp;

using PanelFactory = std::function<QWidget*(QuillforgeApp* window)>;
using ShortcutsFactory = std::function<QObject*(QuillforgeApp* window)>;

// DebugPanel over the window (a top-level window), or empty.
PanelFactory debug_panel_class();
// PerformanceMonitorPanel over the window, or empty.
PanelFactory performance_panel_class();
// KeyboardShortcuts over the window with its table registered, or empty.
ShortcutsFactory keyboard_shortcuts_class();

}  // namespace qf::app
