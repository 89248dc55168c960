/*
 * Reports process ids as 64-bit integers, so that the owner of the foreground window can be
 * compared with this process.
 */
#include "app/foreground_window.h"

#include <QCoreApplication>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qf::app {

std::optional<std::int64_t> foreground_process_id()
{
#ifdef _WIN32
    HWND hwnd = GetForegroundWindow();
    // Windows may have no foreground window, for instance while activation is changing.
    if (!hwnd) return std::nullopt;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return static_cast<std::int64_t>(pid);
#else
    return std::nullopt;
#endif
}

std::int64_t current_process_id()
{
    return static_cast<std::int64_t>(QCoreApplication::applicationPid());
}

}  // namespace qf::app
