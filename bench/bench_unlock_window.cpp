// Unlock as a user meets it: the program's main window on an X display
// (Xvfb), the vault page shown, its unlock button clicked, the password put
// into the real prompt and the prompt's validate button clicked. Timed from
// that click to
//   - the table's rows painted,
//   - the first key the table reacts to: a Down key is posted to the table
//     the moment its rows are painted, as a key the user presses then; it is
//     handled once the interface thread is free,
//   - the unlock's re-seal written (the vault file replaced),
// and, from the paint until 300 ms after the re-seal is written, the longest
// time the interface thread handles no event (a 2 ms timer ticks meanwhile),
// each against one bare Argon2id derivation (t=3, 64 MiB, p=4) run just
// before each unlock. Then, with the vault left open, search keystrokes as
// a user types them into the search field (key events, one key and then
// the wait for the rows): "github" letter by letter, the clear (select all
// and Backspace) and "exemple", a query every record matches, each timed
// from the key event to the table's rows drawn again. Last, the resident
// memory once the vault is locked. Then the same with the vault page alone in a window of
// its own (no dashboard, no history page): the difference in the first key
// is what the other pages do on an unlock. Each size and window runs in a
// process of its own, so its peak memory is its own.
//
//   DISPLAY=:61 bench_unlock_window [runs] [entries...]   defaults: 9 runs; 10000 100000
//
// Targets: at 100,000 entries the rows painted within 0.3 s + one derivation
// and the first key within 100 ms of the paint, a keystroke's rows within
// the search timer (150 ms) + 16 ms, peak memory under 350 MB and under
// 70 MB after the lock; at 10,000 the rows painted within 1.2 x one
// derivation.
#include "bench_support.h"

#include "app/shell/quillforge_app.h"
#include "core/atomic_file.h"
#include "core/memory_release.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "pages/page_vault.h"
#include "sealcask/sealcask.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* PASSWORD = "bench-master-password";
constexpr qint64 kGiveUpNs = 60'000'000'000LL;

using qf::bench::load_text;
using qf::bench::median;

using qf::bench::status_kib;

std::pair<ino_t, long long> file_stamp(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// The rows' first paint, the key posted then and the table's handling of it.
class Watch : public QObject {
public:
    QElapsedTimer* clock = nullptr;
    QTableView* table = nullptr;
    bool armed = false;
    qint64 painted_ns = -1;
    qint64 reacted_ns = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed && painted_ns < 0 && watched == table->viewport() && event->type() == QEvent::Paint &&
            table->model() != nullptr && table->model()->rowCount() > 0) {
            painted_ns = clock->nsecsElapsed();
            QCoreApplication::postEvent(table, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
            QCoreApplication::postEvent(table, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
        } else if (armed && painted_ns >= 0 && reacted_ns < 0 && watched == table &&
                   event->type() == QEvent::KeyPress) {
            reacted_ns = clock->nsecsElapsed();
        }
        return QObject::eventFilter(watched, event);
    }
};

// A keystroke's rows: the model's reset, then the viewport's next paint.
class RowsWatch : public QObject {
public:
    QElapsedTimer* clock = nullptr;
    QTableView* table = nullptr;
    bool reset_seen = false;
    qint64 drawn_ns = -1;

    void arm()
    {
        reset_seen = false;
        drawn_ns = -1;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (reset_seen && drawn_ns < 0 && watched == table->viewport() && event->type() == QEvent::Paint)
            drawn_ns = clock->nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }
};

void click(QWidget* button)
{
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
}

int make_vault(int entries, const char* file)
{
    qf::core::write_file_atomic(file, sealcask::encrypt_vault_dict(qf::bench::bench_vault(entries), PASSWORD, "PRO"));
    return 0;
}

int run_child(int argc, char** argv, int entries, int runs, const char* sealed_file, bool whole_window)
{
    qf::core::set_memory_release_thresholds();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const fs::path root(scratch.path().toStdString());
    fs::create_directories(root / "data");
    fs::create_directories(root / "home");
    qf::core::set_data_dir_for_tests(root / "data");
    qf::core::set_user_home_for_tests(root / "home");
    qf::core::write_file_atomic(root / "data" / "wizard_complete.json", "{}");
    qf::core::reload_core_settings();
    qf::core::set_vault_profile("PRO");

    const fs::path vault = qf::core::get_vault_path();
    qf::core::write_file_atomic(vault, qf::core::read_file_bytes(sealed_file));

    std::unique_ptr<qf::app::QuillforgeApp> window;
    std::unique_ptr<qf::pages::PageVault> alone;
    qf::pages::PageVault* page = nullptr;
    if (whole_window) {
        window = std::make_unique<qf::app::QuillforgeApp>();
        window->resize(1280, 820);
        window->show();
        // After the window's own start (it shows its start page again 1.2 s
        // after it is first shown).
        QElapsedTimer start;
        start.start();
        while (start.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        window->show_page("vlt");
        page = dynamic_cast<qf::pages::PageVault*>(window->page("vlt"));
    } else {
        alone = std::make_unique<qf::pages::PageVault>(nullptr, nullptr);
        alone->resize(1280, 820);
        alone->show();
        page = alone.get();
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (page == nullptr || !page->isVisible()) {
        std::fprintf(stderr, "bench_unlock_window: the vault page is not shown (%s, window %d)\n", window ? window->current_page_name.c_str() : "-", window ? window->isVisible() : -1);
        return 1;
    }
    const long baseline_kib = status_kib("VmRSS");

    QElapsedTimer clock;
    clock.start();
    Watch watch;
    watch.clock = &clock;
    watch.table = page->findChild<QTableView*>("vaultTable");
    if (watch.table == nullptr) {
        std::fprintf(stderr, "bench_unlock_window: no table\n");
        return 1;
    }
    watch.table->viewport()->installEventFilter(&watch);
    watch.table->installEventFilter(&watch);
    QPushButton* unlock = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == "Déverrouiller" || b->text() == "Unlock") unlock = b;
    if (unlock == nullptr) {
        std::fprintf(stderr, "bench_unlock_window: no unlock button\n");
        return 1;
    }

    std::vector<double> kdf, painted, reacted, after_paint, resealed, worst_gap;
    for (int i = 0; i < runs; ++i) {
        if (page->unlocked) page->lock_vault(true);
        QElapsedTimer calm;
        calm.start();
        while (calm.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
        kdf.push_back(qf::bench::bare_argon2id_ms());
        const auto before = file_stamp(vault);

        // The prompt: the password put in, then the validate click.
        qint64 clicked_ns = -1;
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            auto* field = dialog->findChild<QLineEdit*>();
            QPushButton* ok = nullptr;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == "Valider") ok = b;
            if (field == nullptr || ok == nullptr) return;
            answer.stop();
            field->setText(PASSWORD);
            watch.painted_ns = watch.reacted_ns = -1;
            watch.armed = true;
            clicked_ns = clock.nsecsElapsed();
            click(ok);
        });
        answer.start();
        std::vector<qint64> ticks;
        ticks.reserve(100000);
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] { ticks.push_back(clock.nsecsElapsed()); });
        tick.start(2);
        QTimer::singleShot(0, unlock, [unlock] { click(unlock); });
        const qint64 start = clock.nsecsElapsed();
        while ((watch.reacted_ns < 0 || file_stamp(vault) == before) && clock.nsecsElapsed() - start < kGiveUpNs)
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        const qint64 sealed_ns = clock.nsecsElapsed();
        watch.armed = false;
        // The interface thread's longest stall after the paint, from the
        // ticks of the timer while the rest of the unlock's work lands.
        while (clock.nsecsElapsed() - sealed_ns < 300'000'000LL) QApplication::processEvents(QEventLoop::AllEvents, 2);
        tick.stop();
        {
            qint64 gap = 0, last = watch.painted_ns;
            for (const qint64 t : ticks) {
                if (t <= watch.painted_ns) continue;
                gap = std::max(gap, t - last);
                last = t;
            }
            worst_gap.push_back(static_cast<double>(std::max(gap, clock.nsecsElapsed() - last)) / 1e6);
        }
        if (clicked_ns < 0 || watch.painted_ns < 0 || watch.reacted_ns < 0 || !page->unlocked) {
            std::fprintf(stderr, "bench_unlock_window: the unlock did not finish (clicked %d, painted %d, key %d, unlocked %d)\n",
                         clicked_ns >= 0, watch.painted_ns >= 0, watch.reacted_ns >= 0, page->unlocked ? 1 : 0);
            return 1;
        }
        painted.push_back(static_cast<double>(watch.painted_ns - clicked_ns) / 1e6);
        reacted.push_back(static_cast<double>(watch.reacted_ns - clicked_ns) / 1e6);
        after_paint.push_back(static_cast<double>(watch.reacted_ns - watch.painted_ns) / 1e6);
        // The file is checked between events: within a few ms.
        resealed.push_back(static_cast<double>(sealed_ns - clicked_ns) / 1e6);
    }
    // Search keystrokes, the vault still open, once the unlock's own work is
    // done (the dashboard's refresh, the expiry check and its window).
    std::vector<double> typed, cleared, match_all;
    {
        QElapsedTimer calm;
        calm.start();
        while (calm.elapsed() < 4000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window.get() && w != alone.get() && w->isVisible() && qobject_cast<QDialog*>(w)) w->close();
        auto* search = page->findChild<QLineEdit*>("vaultSearch");
        if (search == nullptr) {
            std::fprintf(stderr, "bench_unlock_window: no search field\n");
            return 1;
        }
        RowsWatch rows;
        rows.clock = &clock;
        rows.table = watch.table;
        watch.table->viewport()->installEventFilter(&rows);
        QObject::connect(watch.table->model(), &QAbstractItemModel::modelReset, &rows, [&rows] { rows.reset_seen = true; });
        search->activateWindow();
        search->setFocus();
        const auto key = [&](int code, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            rows.arm();
            const qint64 sent = clock.nsecsElapsed();
            QKeyEvent press(QEvent::KeyPress, code, mods, text);
            QKeyEvent release(QEvent::KeyRelease, code, mods, text);
            QApplication::sendEvent(search, &press);
            QApplication::sendEvent(search, &release);
            while (rows.drawn_ns < 0 && clock.nsecsElapsed() - sent < 3'000'000'000LL)
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            const double ms = rows.drawn_ns < 0 ? 3000.0 : static_cast<double>(rows.drawn_ns - sent) / 1e6;
            // The user's next key comes a moment later.
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 60) QApplication::processEvents(QEventLoop::AllEvents, 5);
            return ms;
        };
        const auto clear = [&] {
            QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
            QApplication::sendEvent(search, &all);
            return key(Qt::Key_Backspace, {});
        };
        for (int round = 0; round < std::max(3, runs / 3); ++round) {
            for (const char c : std::string("github")) typed.push_back(key(Qt::Key_A + (c - 'a'), QString(QChar(c))));
            cleared.push_back(clear());
            for (const char c : std::string("exemple")) match_all.push_back(key(Qt::Key_A + (c - 'a'), QString(QChar(c))));
            cleared.push_back(clear());
        }
        watch.table->viewport()->removeEventFilter(&rows);
    }

    const long peak_kib = status_kib("VmHWM");
    if (page->unlocked) page->lock_vault(true);
    {
        QElapsedTimer calm;
        calm.start();
        while (calm.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const long locked_kib = status_kib("VmRSS");

    const auto ratios = [&](const std::vector<double>& v) {
        std::vector<double> r;
        for (std::size_t i = 0; i < v.size(); ++i) r.push_back(v[i] / kdf[i]);
        return median(r);
    };
    const double k = median(kdf), p = median(painted);
    std::printf("%d entries, %s (load %s)\n", entries, whole_window ? "main window" : "vault page alone",
                load_text().c_str());
    std::printf("  bare derivation            %8.1f ms\n", k);
    std::printf("  click to rows painted      %8.1f ms  ratio %.3f, beyond the derivation %.1f ms%s\n", p,
                ratios(painted), p - k,
                entries == 100000 ? (p - k <= 300.0 ? "  target <= 300 met" : "  target <= 300 NOT met")
                : entries == 10000 ? (ratios(painted) <= 1.2 ? "  target <= 1.2x met" : "  target <= 1.2x NOT met")
                                   : "");
    std::printf("  click to first key handled %8.1f ms  ratio %.3f\n", median(reacted), ratios(reacted));
    std::sort(after_paint.begin(), after_paint.end());
    std::printf("  paint to first key handled %8.1f ms median, %.1f ms worst%s\n", median(after_paint),
                after_paint.back(),
                entries == 100000 ? (median(after_paint) <= 100.0 ? "  target <= 100 met" : "  target <= 100 NOT met")
                                  : "");
    std::printf("  click to re-seal written   %8.1f ms  ratio %.3f\n", median(resealed), ratios(resealed));
    std::printf("  longest stall after paint  %8.1f ms median, %.1f ms worst\n", median(worst_gap),
                *std::max_element(worst_gap.begin(), worst_gap.end()));
    const auto keys_line = [&](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("  %-26s %8.1f ms median, %.1f ms worst (%zu keys)%s\n", what, median(v), v.back(), v.size(),
                    entries == 100000 ? (v.back() <= 166.0 ? "  target <= 150 + 16 met" : "  target <= 150 + 16 NOT met")
                                      : "");
    };
    keys_line("key to rows, \"github\"", typed);
    keys_line("key to rows, clear", cleared);
    keys_line("key to rows, \"exemple\" (all)", match_all);
    std::printf("  memory: %.1f MB before the unlocks, peak %.1f MB%s, %.1f MB after the lock%s\n",
                baseline_kib / 1024.0, peak_kib / 1024.0,
                entries == 100000 ? (peak_kib / 1024.0 < 350.0 ? " (target < 350 met)" : " (target < 350 NOT met)") : "",
                locked_kib / 1024.0,
                entries == 100000 ? (locked_kib / 1024.0 < 70.0 ? " (target < 70 met)" : " (target < 70 NOT met)") : "");
    std::fflush(stdout);
    watch.table->viewport()->removeEventFilter(&watch);
    watch.table->removeEventFilter(&watch);
    window.reset();
    alone.reset();
    qf::core::set_data_dir_for_tests({});
    qf::core::set_user_home_for_tests({});
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--make") return make_vault(std::atoi(argv[2]), argv[3]);
    if (argc >= 6 && std::string(argv[1]) == "--child") {
        return run_child(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]), argv[4], std::string(argv[5]) == "main");
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "bench_unlock_window: needs an X display (DISPLAY), for example Xvfb\n");
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty()) sizes = {10000, 100000};
    if (!sealcask::HAS_ARGON2) {
        std::fprintf(stderr, "bench_unlock_window: the Argon2 library is missing\n");
        return 1;
    }
    std::printf("machine: %u threads, %s, load average %s; medians of %d runs\n", std::thread::hardware_concurrency(),
                qf::bench::allocator_text().c_str(), load_text().c_str(), runs);
    std::fflush(stdout);
    char dir_template[] = "/tmp/bench_unlock_window.XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) return 1;
    const std::string sealed_file = std::string(dir_template) + "/vault.ksb";
    auto run = [&](std::initializer_list<std::string> args) { return qf::bench::run_self(argv[0], args); };
    int status_all = 0;
    for (const int n : sizes) {
        const std::string entries = std::to_string(n), count = std::to_string(runs);
        if (!run({"--make", entries, sealed_file})) status_all = 1;
        for (const char* which : {"main", "page"})
            if (!run({"--child", entries, count, sealed_file, which})) status_all = 1;
    }
    fs::remove_all(dir_template);
    std::printf("load average at the end: %s\n", load_text().c_str());
    return status_all;
}
