// Quillforge start: freed memory set to go back to the system, streams made
// safe, core services loaded, Qt's own texts in the program's language, the
// data folder's lock taken (one running copy per folder), temporary files
// left by interrupted writes removed, backups they left without a record
// recorded, settings file ensured, then the main window and
// its event loop. Nothing is written at exit but the compressed backups
// still being written. A
// start that fails ends with its error on standard error and exit status 1.
#include "app/log.h"
#include "app/shell/quillforge_app.h"
#include "app/single_instance.h"
#include "common/errors.h"
#include "core/backup_manager.h"
#include "core/backup_writer.h"
#include "core/core_init.h"
#include "core/instance_lock.h"
#include "core/logging.h"
#include "core/memory_release.h"
#include "core/paths.h"
#include "core/qt_translations.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "core/settings_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

void report_start_failure(const std::string& text)
{
    std::fprintf(stderr, "Quillforge could not start: %s\n", text.c_str());
    std::fflush(stderr);
}

// While the program starts, a fatal error of Qt itself (no display to open,
// no platform plugin) ends it like any other start-up failure instead of
// aborting with a core dump.
QtMessageHandler previous_handler = nullptr;

void start_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        report_start_failure(message.toStdString());
        std::_Exit(1);
    }
    if (previous_handler) {
        previous_handler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

// The language the settings file holds ("fr" unless it says "en").
std::string start_language()
{
    return qf::core::_normalize_lang(qf::core::setting_or_default(qf::core::setting::LANGUAGE));
}

}  // namespace

int main(int argc, char** argv)
{
    QElapsedTimer startup;
    startup.start();
    qf::core::set_memory_release_thresholds();
    ensure_standard_streams();
    previous_handler = qInstallMessageHandler(start_message_handler);

    try {
        qf::core::setup_logging();
        qf::core::load_core();

        QApplication app(argc, argv);
        QApplication::setApplicationName("Quillforge");
        const std::string language = start_language();
        qf::core::install_qt_translations(language);

        if (!qf::app::take_data_folder_lock(language)) return 1;
        qf::core::remove_interrupted_writes();
        // A backup written just before the program was stopped, before its
        // record: recorded now, so it is listed and thinned like the others.
        if (const int recorded = qf::core::record_unlisted_backups_of_profiles(qf::core::data_dir())) {
            qf::core::get_logger("quillforge").info("[START] Recorded " + std::to_string(recorded) +
                                                    " backup file(s) that the backup index did not list");
        }
        qf::core::app_settings::ensure_settings();

        qf::app::QuillforgeApp window;
        qInstallMessageHandler(previous_handler);
        // Logged once the event loop has handled the first show.
        QTimer::singleShot(0, &window, [&startup] {
            qf::app::log_debug("app",
                               "[PERF] Startup: main window shown after " + std::to_string(startup.elapsed()) + " ms");
        });
        const int status = app.exec();
        // Compressed backups still being written are finished while the
        // data folder is ours.
        qf::core::wait_for_pending_backups();
        qf::core::release_program_lock();
        return status;
    } catch (...) {
        report_start_failure(qf::current_error_kind() + ": " + qf::current_error_text());
        return 1;
    }
}
