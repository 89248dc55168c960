// Timing of the batch page's "Generate" for 1,000 passwords inside the main
// window, history included: the records go to the history in one write (and
// to the open vault's timeline). For comparison, the same 1,000 records added
// one by one, each writing the history file. Plain timing with medians; run
// from a Release build:
//   build/rel/bin/bench_batch_page [--runs N]
// The target: a batch of 1,000 under 1 s.
#include "app/shell/quillforge_app.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "bench_support.h"
#include "pages/page_batch.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double now_ms()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const std::filesystem::path root(scratch.path().toStdString());
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "home");
    qf::core::set_data_dir_for_tests(root / "data");
    qf::core::set_user_home_for_tests(root / "home");
    qf::core::write_file_atomic(root / "data" / "wizard_complete.json", "{}");
    qf::core::reload_core_settings();

    qf::app::QuillforgeApp window;
    auto* page = dynamic_cast<qf::pages::PageBatch*>(window.ensure_page_loaded("bat"));
    if (!page) {
        std::fprintf(stderr, "no batch page\n");
        return 1;
    }
    page->entry_count->setText("1000");

    std::vector<double> batch, one_by_one;
    for (int r = 0; r < runs; ++r) {
        const double t0 = now_ms();
        page->generate_batch();
        batch.push_back(now_ms() - t0);

        const double t1 = now_ms();
        for (int i = 0; i < 1000; ++i)
            window.add_history_entry("Batch", "Xq7!pL2#vN9$wR4%", "type=Aléatoire, profil=tech, longueur=16", "");
        one_by_one.push_back(now_ms() - t1);
    }
    const double b = qf::bench::median(batch);
    const double o = qf::bench::median(one_by_one);
    std::printf("load %s\n", qf::bench::load_text().c_str());
    std::printf("batch of 1000 with history (one write)   median %8.1f ms  (target < 1000 ms)\n", b);
    std::printf("1000 records one by one (1000 writes)    median %8.1f ms  ratio %.1fx\n", o, o / b);
    return 0;
}
