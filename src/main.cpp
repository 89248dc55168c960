// Quillforge start: streams made safe, core services loaded, settings file
// ensured, then the main window and its event loop. Nothing is written at exit.
#include "app/app_log.h"
#include "app/quillforge_app.h"
#include "core/core_init.h"
#include "core/logging.h"
#include "core/settings_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// A process started without standard output or standard error gets the null
// device in their place, so no later write can fail for lack of a stream.
void ensure_standard_streams()
{
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd < 0) continue;
        if (null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QElapsedTimer startup;
    startup.start();
    ensure_standard_streams();

    qf::core::setup_logging();
    qf::core::load_core();
    qf::core::app_settings::ensure_settings();

    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillforge");

    qf::app::QuillforgeApp window;
    // Logged once the event loop has handled the first show.
    QTimer::singleShot(0, &window, [&startup] {
        qf::app::log::debug("[PERF] Startup: main window shown after " + std::to_string(startup.elapsed()) + " ms");
    });
    return app.exec();
}
