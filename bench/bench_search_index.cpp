// The search index against one bare Argon2id derivation (t=3, 64 MiB, p=4)
// run just before each measured step (so the machine's load weighs on
// both); medians over the runs, and the ratio printed is the median of the
// per-pair ratios.
//
//   bench_search_index [runs] [entries...]     defaults: 9 runs; 10000 100000
//
// - full build of the index of a freshly opened vault (target at 100,000
//   entries: within 1.0 x);
// - a save as the vault makes it after an edit of one record: the seal,
//   the vault file and its backup, then the index brought up to date
//   (target at 10,000 entries: within 1.0 x), and the index's part alone.
#include "bench_support.h"

#include "common/json_text.h"
#include "core/clock.h"
#include "core/paths.h"
#include "core/search_index.h"
#include "core/settings_core.h"
#include "core/vault_io.h"
#include "sealcask/sealcask.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qf::Json;
using qf::bench::median;

double time_ms(const std::function<void()>& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Series {
    const char* name;
    double target;
    std::vector<double> kdf, op;
    void add(double k, double o)
    {
        kdf.push_back(k);
        op.push_back(o);
    }
    void print() const
    {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < op.size(); ++i) ratios.push_back(op[i] / kdf[i]);
        const double r = median(ratios);
        std::printf("  %-34s %8.1f ms  kdf %7.1f ms  ratio %.3f", name, median(op), median(kdf), r);
        if (target > 0) std::printf("  target <= %.2f %s", target, r <= target ? "met" : "NOT met");
        std::printf("\n");
    }
};

void run_size(int entries, int runs)
{
    const std::string password = "correct horse battery staple";
    QTemporaryDir tmp;
    const fs::path data = fs::path(tmp.path().toStdString()) / "data";
    fs::create_directories(data);
    qf::core::set_data_dir_for_tests(data);
    qf::core::set_user_home_for_tests(fs::path(tmp.path().toStdString()) / "home");
    qf::core::reload_core_settings();
    qf::core::set_vault_profile("PRO");
    qf::core::set_setting("backup_compression", false);
    // Each save 300 s after the last: every automatic save makes its backup.
    qint64 fake_now = QDateTime(QDate(2026, 3, 12), QTime(12, 0, 0)).toMSecsSinceEpoch() * 1000;
    qf::core::Clock::set_source([&] { return fake_now; });

    Json doc = qf::bench::bench_vault(entries);
    Json& list = doc["entries"];
    std::printf("%d entries, load %s\n", entries, qf::bench::load_text().c_str());
    Series build{"index built from scratch", entries == 100000 ? 1.0 : 0, {}, {}};
    Series save_edit{"save after an edit (+ index)", entries == 10000 ? 1.0 : 0, {}, {}};
    Series index_edit{"  of which the index", 0, {}, {}};
    qf::core::SearchIndex& index = qf::core::get_search_index();
    for (int i = 0; i < runs; ++i) {
        double k = qf::bench::bare_argon2id_ms();
        build.add(k, time_ms([&] {
            qf::core::SearchIndex fresh;
            fresh.rebuild(list);
            index = std::move(fresh);
        }));
        // One record edited as the entry dialog does it.
        Json& edited = list[static_cast<std::size_t>(i * 7919) % list.size()];
        edited["service"] = "Renamed service " + std::to_string(i);
        edited["updated"] = "2026-03-12T12:00:0" + std::to_string(i % 10);
        fake_now += 300LL * 1000000;
        k = qf::bench::bare_argon2id_ms();
        double index_part = 0;
        save_edit.add(k, time_ms([&] {
            qf::core::save_vault_to_disk(doc, password, "auto_save");
            index_part = time_ms([&] { index.rebuild(list); });
        }));
        index_edit.add(k, index_part);
    }
    for (const Series* s : {&build, &save_edit, &index_edit}) s->print();
    index = qf::core::SearchIndex{};
    qf::core::Clock::reset();
    qf::core::set_data_dir_for_tests({});
    qf::core::set_user_home_for_tests({});
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty()) sizes = {10000, 100000};
    if (!sealcask::HAS_ARGON2) {
        std::fprintf(stderr, "bench_search_index: the Argon2 library is missing\n");
        return 1;
    }
    std::printf("machine: %u threads, %s, load average %s; medians of %d runs\n", std::thread::hardware_concurrency(),
                qf::bench::allocator_text().c_str(), qf::bench::load_text().c_str(), runs);
    for (const int n : sizes) run_size(n, runs);
    std::printf("load average at the end: %s\n", qf::bench::load_text().c_str());
    return 0;
}
