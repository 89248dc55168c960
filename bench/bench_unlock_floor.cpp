// Unlock of the vault page, from the password given to the table painted,
// against one bare Argon2id derivation (t=3, 64 MiB, p=4, as libargon2
// runs it on its own memory) run just before each unlock; the program's own
// derivation (libargon2 in memory the program maps for it) is timed beside
// it (a second figure: the prompt held open a second first, as a
// person types, which lets the unlock prepare the derivation's memory); then
// search keystrokes and the process's peak memory. Each
// size runs in a child process of its own (Qt offscreen), so the peak
// memory is that size's alone.
//
//   bench_unlock_floor [runs] [entries...]    defaults: 9 runs; 1000 10000 100000
//
// Targets: at 10,000 entries an unlock of at most 1.5 x one derivation; at
// 100,000 an unlock under 0.6 s plus one derivation (at most 5 us per
// entry), a search keystroke under 16 ms and a peak under 400 MB.
#include "bench_support.h"

#include "app/ui_kit.h"
#include "core/atomic_file.h"
#include "core/memory_release.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "pages/page_vault.h"
#include "sealcask/sealcask.h"
#include "support/scripted_prompts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* PASSWORD = "bench-master-password";

using qf::bench::load_text;
using qf::bench::median;

using qf::bench::status_kib;

// Records when the table's viewport is painted with rows in it.
class PaintWatch : public QObject {
public:
    QElapsedTimer* clock = nullptr;
    QAbstractItemModel* model = nullptr;
    qint64 painted_ns = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && painted_ns < 0 && model != nullptr && model->rowCount() > 0)
            painted_ns = clock->nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }
};

// The vault file's identity: a save replaces it (new inode, new time).
std::pair<ino_t, long long> file_stamp(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// Seals the synthetic vault into `file` (in a process of its own, so the
// measuring process never held the document it was built from).
int make_vault(int entries, const char* file)
{
    qf::core::write_file_atomic(file, sealcask::encrypt_vault_dict(qf::bench::bench_vault(entries), PASSWORD, "PRO"));
    return 0;
}

int run_child(int argc, char** argv, int entries, int runs, const char* sealed_file)
{
    // As the program sets it at its start.
    qf::core::set_memory_release_thresholds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on window opacity and raising.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qf::core::set_data_dir_for_tests(dir.path().toStdString());
    qf::core::set_user_home_for_tests((dir.path() + "/home").toStdString());
    qf::core::reload_core_settings();
    qf::core::set_vault_profile("PRO");
    qf::app::set_toast_sink_for_tests([](const QString&, const QString&) {});
    qf::testing::ScriptedPrompts prompts;

    const std::string password = PASSWORD;
    const fs::path vault = qf::core::get_vault_path();
    qf::core::write_file_atomic(vault, qf::core::read_file_bytes(sealed_file));
    const std::string salt(sealcask::ARGON2_SALT_LENGTH, 'S');

    qf::pages::PageVault page(nullptr, nullptr);
    page.resize(1280, 820);
    page.show();
    QApplication::processEvents();
    const long baseline_kib = status_kib("VmRSS");

    QElapsedTimer clock;
    clock.start();
    PaintWatch watch;
    watch.clock = &clock;
    watch.model = page.findChild<QTableView*>("vaultTable")->model();
    page.findChild<QTableView*>("vaultTable")->viewport()->installEventFilter(&watch);

    // Each run: a bare derivation, then an unlock timed from the password
    // given. First with the prompt answered at once; after the keystrokes
    // and the peak memory, again as a person types: the prompt open
    // kTypingMs before the password is given.
    constexpr int kTypingMs = 1000;
    std::vector<double> kdf, ours, unlock, settle, indexed, typed_kdf, typed_unlock;
    const auto run_unlocks = [&](bool typing) {
        for (int i = 0; i < runs; ++i) {
            if (page.unlocked) page.lock_vault(true);
            QApplication::processEvents();
            const auto before = file_stamp(vault);
            (typing ? typed_kdf : kdf).push_back(qf::bench::bare_argon2id_ms());
            if (!typing) {
                QElapsedTimer t;
                t.start();
                (void)sealcask::derive_key_argon2id(password, salt);
                ours.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            }
            prompts.string_answers = {QString::fromStdString(password)};
            watch.painted_ns = -1;
            qint64 start = clock.nsecsElapsed();
            if (typing) {
                prompts.while_prompting = [&] {
                    QElapsedTimer open;
                    open.start();
                    while (open.elapsed() < kTypingMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
                    start = clock.nsecsElapsed();
                };
            }
            if (!page.ensure_unlocked()) {
                std::fprintf(stderr, "bench_unlock_floor: unlock failed\n");
                return false;
            }
            while (watch.painted_ns < 0 && clock.nsecsElapsed() - start < 30'000'000'000LL) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            (typing ? typed_unlock : unlock).push_back(static_cast<double>(watch.painted_ns - start) / 1e6);
            // The unlock's own save (it may follow the paint) before the next run.
            while (file_stamp(vault) == before && clock.nsecsElapsed() - start < 30'000'000'000LL) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            if (!typing) settle.push_back(static_cast<double>(clock.nsecsElapsed() - start) / 1e6);
            // The search index, built on its own thread (a search typed
            // meanwhile waits for it): the keystrokes below are timed once
            // it is in.
            while (page.session().search_would_wait() && clock.nsecsElapsed() - start < 30'000'000'000LL) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            if (!typing) indexed.push_back(static_cast<double>(clock.nsecsElapsed() - start) / 1e6);
            QApplication::processEvents();
        }
        return true;
    };
    if (!run_unlocks(false)) return 1;

    // Search keystrokes: each new prefix of the query, redrawn and painted.
    std::vector<double> keystroke;
    const QString query = "github 12";
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= query.size(); ++i) {
            page.findChild<QLineEdit*>("vaultSearch")->setText(query.left(i));
            QElapsedTimer t;
            t.start();
            page.refresh_table();
            QApplication::processEvents();
            keystroke.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        page.findChild<QLineEdit*>("vaultSearch")->clear();
        page.refresh_table();
        QApplication::processEvents();
    }
    const long peak_kib = status_kib("VmHWM");
    if (!run_unlocks(true)) return 1;

    const double k = median(kdf), u = median(unlock);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < unlock.size(); ++i) ratios.push_back(unlock[i] / kdf[i]);
    std::printf("%d entries (load %s)\n", entries, load_text().c_str());
    std::printf("  unlock to table painted %8.1f ms  kdf %7.1f ms  ratio %.3f (of medians %.3f)%s\n", u, k,
                median(ratios), u / k, entries == 10000 ? (median(ratios) <= 1.5 ? "  target <= 1.5 met" : "  target <= 1.5 NOT met") : "");
    std::printf("  beyond the derivation   %8.1f ms  = %.2f us per entry%s\n", u - k, (u - k) * 1000.0 / entries,
                entries == 100000 ? ((u - k) <= 600.0 ? "  target < 600 ms met" : "  target < 600 ms NOT met") : "");
    std::printf("  unlock to its save done %8.1f ms\n", median(settle));
    std::printf("  unlock to its index in  %8.1f ms (no earlier than its save)\n", median(indexed));
    {
        std::vector<double> own_ratios;
        for (std::size_t i = 0; i < ours.size(); ++i) own_ratios.push_back(ours[i] / kdf[i]);
        std::printf("  program's derivation    %8.1f ms  ratio %.3f; unlock / program's derivation %.3f\n",
                    median(ours), median(own_ratios), u / median(ours));
    }
    {
        std::vector<double> typed_ratios;
        for (std::size_t i = 0; i < typed_unlock.size(); ++i) typed_ratios.push_back(typed_unlock[i] / typed_kdf[i]);
        const double tu = median(typed_unlock), tk = median(typed_kdf);
        std::printf("  the prompt open %d ms first (derivation memory prepared meanwhile):\n"
                    "  unlock to table painted %8.1f ms  kdf %7.1f ms  ratio %.3f (of medians %.3f), beyond %.1f ms\n",
                    kTypingMs, tu, tk, median(typed_ratios), tu / tk, tu - tk);
    }
    std::sort(keystroke.begin(), keystroke.end());
    std::printf("  search keystroke        %8.2f ms median, %.2f ms worst%s\n", median(keystroke), keystroke.back(),
                entries == 100000 ? (keystroke.back() < 16.0 ? "  target < 16 met" : "  target < 16 NOT met") : "");
    std::printf("  memory: %.1f MB before the unlock, peak %.1f MB%s\n", baseline_kib / 1024.0, peak_kib / 1024.0,
                entries == 100000 ? (peak_kib / 1024.0 < 400.0 ? "  target < 400 met" : "  target < 400 NOT met") : "");
    std::fflush(stdout);
    page.findChild<QTableView*>("vaultTable")->viewport()->removeEventFilter(&watch);
    qf::core::set_data_dir_for_tests({});
    qf::core::set_user_home_for_tests({});
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--make") return make_vault(std::atoi(argv[2]), argv[3]);
    if (argc >= 5 && std::string(argv[1]) == "--child") {
        return run_child(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    if (!sealcask::HAS_ARGON2) {
        std::fprintf(stderr, "bench_unlock_floor: the Argon2 library is missing\n");
        return 1;
    }
    std::printf("machine: %u threads, %s, load average %s; medians of %d runs\n", std::thread::hardware_concurrency(),
                qf::bench::allocator_text().c_str(),
                load_text().c_str(), runs);
    std::fflush(stdout);
    char dir_template[] = "/tmp/bench_unlock_floor.XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) return 1;
    const std::string sealed_file = std::string(dir_template) + "/vault.ksb";
    auto run = [&](std::initializer_list<std::string> args) { return qf::bench::run_self(argv[0], args); };
    int status_all = 0;
    for (const int n : sizes) {
        const std::string entries = std::to_string(n), count = std::to_string(runs);
        if (!run({"--make", entries, sealed_file}) || !run({"--child", entries, count, sealed_file})) status_all = 1;
    }
    std::filesystem::remove_all(dir_template);
    std::printf("load average at the end: %s\n", load_text().c_str());
    return status_all;
}
