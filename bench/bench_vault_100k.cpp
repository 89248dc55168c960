// Where a large vault's time and memory go in the vault page: the resident
// and allocated memory after each step of an unlock-lock cycle, the time of
// the lock itself (its texts wiped and freed), and every
// search keystroke timed on its own (first typing after the unlock, then
// the same prefixes again, then a one-letter query and a clear).
//
//   bench_vault_100k [cycles] [entries]    defaults: 3 cycles, 100000 entries
//
// Each run is a child process of its own (Qt offscreen), so its peak is its
// own. "rss" is the resident size, "heap" what malloc has handed out and
// not got back, "arenas" what malloc holds from the system. While the
// expiry check and its window come, every turn of the event loop that holds
// the interface thread over 20 ms is shown (the check, the window's build,
// its first drawing).
//
// BENCH_SPLIT=n: each keystroke also shows the table refresh alone, and n
// repaints of the same rows are timed. BENCH_DIAG=1: after each lock, the
// memory once the expiry window is closed and the search index dropped.
// BENCH_EXPIRY_SHOT=file.png: the expiry window, drawn.
// BENCH_SAMPLE=1: the resident size during each unlock, by 25 ms.
// BENCH_SHOT=file.png: the page with the rows of "github", the second one
// selected, drawn.
#include "bench_support.h"

#include "app/ui_kit.h"
#include "core/atomic_file.h"
#include "core/memory_release.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/search_index.h"
#include "core/settings_core.h"
#include "pages/page_vault.h"
#include "sealcask/sealcask.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* PASSWORD = "bench-master-password";

using qf::bench::status_kib;

void show_memory(const char* step)
{
    std::printf("  %-28s rss %7.1f MB  peak %7.1f MB", step, status_kib("VmRSS") / 1024.0, status_kib("VmHWM") / 1024.0);
#if defined(__GLIBC__)
    if (qf::core::glibc_malloc()) {
        const struct mallinfo2 mi = ::mallinfo2();
        std::printf("  heap %7.1f MB  arenas %7.1f MB  mmapped %6.1f MB", mi.uordblks / 1048576.0,
                    mi.arena / 1048576.0, mi.hblkhd / 1048576.0);
    }
#endif
    std::printf("\n");
    std::fflush(stdout);
}

// BENCH_SAMPLE=1: the resident size every millisecond of each unlock, shown
// as the highest of each 25 ms.
class RssSampler {
public:
    void start()
    {
        samples_.clear();
        stop_ = false;
        thread_ = std::thread([this] {
            QElapsedTimer t;
            t.start();
            const long page_kib = ::sysconf(_SC_PAGESIZE) / 1024;
            while (!stop_.load()) {
                std::ifstream in("/proc/self/statm");
                long size = 0, resident = 0;
                in >> size >> resident;
                samples_.emplace_back(t.elapsed(), resident * page_kib);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void stop_and_show()
    {
        stop_ = true;
        thread_.join();
        std::map<long, long> bins;
        for (auto [ms, kib] : samples_) bins[ms / 25] = std::max(bins[ms / 25], kib);
        std::printf("  rss by 25 ms:");
        for (auto [bin, kib] : bins) std::printf(" %ld:%.0f", bin * 25, kib / 1024.0);
        std::printf("\n");
    }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<std::pair<long, long>> samples_;
};

int make_vault(int entries, const char* file)
{
    qf::core::write_file_atomic(file, sealcask::encrypt_vault_dict(qf::bench::bench_vault(entries), PASSWORD, "PRO"));
    return 0;
}

// Runs the event loop for ms milliseconds; returns the turns of the loop that
// held the interface thread for more than 20 ms, in order, in milliseconds.
std::vector<double> settle(int ms)
{
    std::vector<double> long_turns;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double turn_ms = static_cast<double>(turn.nsecsElapsed()) / 1e6;
        if (turn_ms > 20) long_turns.push_back(turn_ms);
    }
    return long_turns;
}

int run_child(int argc, char** argv, int cycles, const char* sealed_file)
{
    // As the program sets it at its start.
    qf::core::set_memory_release_thresholds();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qf::core::set_data_dir_for_tests(dir.path().toStdString());
    qf::core::set_user_home_for_tests((dir.path() + "/home").toStdString());
    qf::core::reload_core_settings();
    qf::core::set_vault_profile("PRO");
    qf::app::set_toast_sink_for_tests([](const QString&, const QString&) {});
    qf::testing::ScriptedPrompts prompts;
    const fs::path vault = qf::core::get_vault_path();
    qf::core::write_file_atomic(vault, qf::core::read_file_bytes(sealed_file));

    qf::pages::PageVault page(nullptr, nullptr);
    page.resize(1280, 820);
    page.show();
    QApplication::processEvents();
    show_memory("before the first unlock");

    auto type = [&](const QString& text) {
        page.findChild<QLineEdit*>("vaultSearch")->setText(text);
        QElapsedTimer t;
        t.start();
        page.refresh_table();
        const double refresh = static_cast<double>(t.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        if (qEnvironmentVariableIsSet("BENCH_SPLIT")) std::printf(" (refresh %.1f)", refresh);
        return static_cast<double>(t.nsecsElapsed()) / 1e6;
    };

    for (int cycle = 1; cycle <= cycles; ++cycle) {
        std::printf("cycle %d\n", cycle);
        prompts.string_answers = {QString::fromUtf8(PASSWORD)};
        RssSampler sampler;
        const bool sample = qEnvironmentVariableIsSet("BENCH_SAMPLE");
        if (sample) sampler.start();
        QElapsedTimer t;
        t.start();
        if (!page.ensure_unlocked()) {
            std::fprintf(stderr, "bench_vault_100k: unlock failed\n");
            return 1;
        }
        const double unlock_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        std::printf("  unlock with its save %.1f ms\n", unlock_ms);
        // The search index is built on its own thread (a search typed
        // meanwhile waits for it): the keystrokes are timed once it is in.
        while (page.session().search_would_wait() && t.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("  unlock to its search index in %.1f ms\n", static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (sample) sampler.stop_and_show();
        show_memory("unlocked, saved");

        const QString query = "github 12";
        for (int round = 0; round < 2; ++round) {
            std::printf("  keystrokes, round %d:", round + 1);
            for (int i = 1; i <= query.size(); ++i) std::printf(" '%s' %.1f", qPrintable(query.left(i)), type(query.left(i)));
            std::printf("  clear %.1f\n", type({}));
        }
        if (qEnvironmentVariableIsSet("BENCH_SPLIT")) {
            type("github");
            for (int k = 0; k < qEnvironmentVariableIntValue("BENCH_SPLIT"); ++k) {
                QElapsedTimer p;
                p.start();
                page.findChild<QTableView*>("vaultTable")->viewport()->repaint();
                std::printf("  repaint of the same rows %.1f ms\n", static_cast<double>(p.nsecsElapsed()) / 1e6);
            }
        }
        if (qEnvironmentVariableIsSet("BENCH_SHOT")) {
            type("github");
            page.findChild<QTableView*>("vaultTable")->selectRow(1);
            page.grab().save(qEnvironmentVariable("BENCH_SHOT"));
        }
        // One at a time: the order of a call's arguments is not the order they are written in.
        const double one_letter = type("e");
        const double word = type("exemple");
        const double cleared = type({});
        std::printf("  one letter 'e' %.1f, 'exemple' %.1f, clear %.1f\n", one_letter, word, cleared);
        show_memory("after the keystrokes");
        // The expiry check runs 1.5 s after the unlock, its window 0.5 s later.
        // The turns over 20 ms are the check and the window's build with its
        // first drawing.
        const std::vector<double> long_turns = settle(2500);
        std::printf("  event-loop turns over 20 ms during the expiry check and its window:");
        for (const double turn_ms : long_turns) std::printf(" %.1f ms", turn_ms);
        std::printf("\n");
        show_memory("after the expiry check");
        if (qEnvironmentVariableIsSet("BENCH_EXPIRY_SHOT")) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "expiryDialog" && w->isVisible()) w->grab().save(qEnvironmentVariable("BENCH_EXPIRY_SHOT"));
        }
        QElapsedTimer lock_clock;
        lock_clock.start();
        page.lock_vault(true);
        std::printf("  lock %.1f ms\n", static_cast<double>(lock_clock.nsecsElapsed()) / 1e6);
        QApplication::processEvents();
        show_memory("locked");
        if (qEnvironmentVariableIsSet("BENCH_PAUSE")) ::sleep(static_cast<unsigned>(qEnvironmentVariableIntValue("BENCH_PAUSE")));
        if (qEnvironmentVariableIsSet("BENCH_DIAG")) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "expiryDialog") w->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            qf::core::release_free_memory();
            show_memory("expiry window closed");
            qf::core::get_search_index() = qf::core::SearchIndex{};
            qf::core::release_free_memory();
            show_memory("index memory released");
        }
    }
    qf::core::set_data_dir_for_tests({});
    qf::core::set_user_home_for_tests({});
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--make") return make_vault(std::atoi(argv[2]), argv[3]);
    if (argc >= 4 && std::string(argv[1]) == "--child") return run_child(argc, argv, std::atoi(argv[2]), argv[3]);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int entries = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
    std::printf("%d entries, %d cycles, %s, load average %s\n", entries, cycles, qf::bench::allocator_text().c_str(),
                qf::bench::load_text().c_str());
    std::fflush(stdout);
    char dir_template[] = "/tmp/bench_vault_100k.XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) return 1;
    const std::string sealed_file = std::string(dir_template) + "/vault.ksb";
    auto run = [&](std::initializer_list<std::string> args) { return qf::bench::run_self(argv[0], args); };
    const bool ok =
        run({"--make", std::to_string(entries), sealed_file}) && run({"--child", std::to_string(cycles), sealed_file});
    fs::remove_all(dir_template);
    std::printf("load average at the end: %s\n", qf::bench::load_text().c_str());
    return ok ? 0 : 1;
}
