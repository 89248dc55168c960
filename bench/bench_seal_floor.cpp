// Open, seal and save (with its automatic backup) of the vault against the
// floor they cannot go below: one bare Argon2id derivation (t=3, 64 MiB,
// p=4) as libargon2 runs it on its own memory. Every measured operation is paired with a derivation run just
// before it, so the machine's load weighs on both; the figures are medians
// over the runs, and the ratio printed is the median of the per-pair
// ratios (the ratio of the medians follows in brackets).
//
//   bench_seal_floor [runs] [entries...]     defaults: 9 runs; 1000 10000 100000
//
// Targets at 10,000 entries: open <= 1.10 x, seal <= 1.05 x, save with an
// uncompressed backup <= 1.25 x. A save with a compressed backup returns
// within 1.2 x of the save with an uncompressed one, at every size (its
// backup is compressed and written on the backup thread afterwards: the
// time until that backup is listed is shown apart, after each save has
// returned and before anything else is timed). The search index: built
// from scratch within 1.0 x at 100,000 entries, and a save as the vault
// makes it after an edit of one record (the save, then the index brought up
// to date) within 1.0 x at 10,000. Shown for the record are the program's own derivation (libargon2 in memory the
// program maps for it), an open and a derivation whose memory was prepared
// ahead (as the unlock prepares it while the password prompt is open).
#include "bench_support.h"

#include "common/json_text.h"
#include "core/backup_manager.h"
#if __has_include("core/backup_writer.h")
#include "core/backup_writer.h"
#define QF_BACKUP_THREAD 1
#endif
#include "core/clock.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/search_index.h"
#include "core/settings_core.h"
#include "core/vault_io.h"
#include "sealcask/sealcask.h"
#include "sealcask/testing.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qf::Json;
using Steady = std::chrono::steady_clock;

double time_ms(const std::function<void()>& fn)
{
    const auto t0 = Steady::now();
    fn();
    return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

using qf::bench::load_text;
using qf::bench::median;

struct Series {
    const char* name;
    double target;
    std::vector<double> kdf;
    std::vector<double> op;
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
        std::printf("  %-28s %8.1f ms  kdf %7.1f ms  ratio %.3f (of medians %.3f)", name, median(op), median(kdf), r,
                    median(op) / median(kdf));
        if (target > 0) std::printf("  target <= %.2f %s", target, r <= target ? "met" : "NOT met");
        std::printf("\n");
    }
};

void run_size(int entries, int runs)
{
    const std::string password = "correct horse battery staple";
    const std::string salt(sealcask::ARGON2_SALT_LENGTH, 's');
    auto kdf = [] { return qf::bench::bare_argon2id_ms(); };
    auto ours = [&] { return time_ms([&] { (void)sealcask::derive_key_argon2id(password, salt); }); };

    QTemporaryDir tmp;
    const fs::path data = fs::path(tmp.path().toStdString()) / "data";
    fs::create_directories(data);
    qf::core::set_data_dir_for_tests(data);
    qf::core::set_user_home_for_tests(fs::path(tmp.path().toStdString()) / "home");
    qf::core::reload_core_settings();
    qf::core::set_vault_profile("PRO");

    const Json doc = qf::bench::bench_vault(entries);
    qf::core::save_vault_to_disk(doc, password, "manual");
    const fs::path vault = qf::core::get_vault_path();
    const std::string sealed = sealcask::encrypt_vault_dict(doc, password, "PRO");
    if (sealcask::decrypt_vault_bytes(sealed, password) != doc) {
        std::fprintf(stderr, "bench_seal_floor: round trip failed\n");
        std::exit(1);
    }
    std::printf("%d entries: JSON %.2f MB, sealed file %.2f MB, load %s\n", entries,
                qf::json_dumps(doc).size() / 1e6, sealed.size() / 1e6, load_text().c_str());

    // Each save is 300 s after the previous one: past the throttle, so every
    // automatic save makes its backup.
    qint64 fake_now = QDateTime(QDate(2026, 3, 12), QTime(12, 0, 0)).toMSecsSinceEpoch() * 1000;
    qf::core::Clock::set_source([&] { return fake_now; });

    Series open{"open (file to document)", entries == 10000 ? 1.10 : 0, {}, {}};
    Series open_prepared{"open, memory prepared", 0, {}, {}};
    Series kdf_ours{"program's derivation", 0, {}, {}};
    Series kdf_prepared{"derivation, prepared", 0, {}, {}};
    // Derivation memory prepared ahead (as while the password prompt is open).
    auto prepare = [] {
        sealcask::prepare_derivation_memory();
        for (int i = 0; i < 1000 && !sealcask::testing::derivation_memory_ready(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    Series seal{"seal", entries == 10000 ? 1.05 : 0, {}, {}};
    Series save{"save + plain backup", entries == 10000 ? 1.25 : 0, {}, {}};
    Series save_gz{"save + gzip backup", 0, {}, {}};
    // The compressed backup's own time after the save returned, and the
    // save with it against the save with a plain backup (paired by run).
    std::vector<double> gz_after, gz_vs_plain;
    Series index_build{"search index built", entries == 100000 ? 1.0 : 0, {}, {}};
    Series save_edit{"save after an edit + index", entries == 10000 ? 1.0 : 0, {}, {}};
    Series index_edit{"  of which the index", 0, {}, {}};
    Json edited = doc;
    Json& edited_list = edited["entries"];
    qf::core::SearchIndex& index = qf::core::get_search_index();
    // The document an open returns is destroyed after the clock stops (it
    // belongs to the caller); the open with its destruction is shown too.
    Series open_destroyed{"open + destroy result", 0, {}, {}};
    Json opened;
    auto open_once = [&] { opened = qf::core::decrypt_vault_file(vault, password); };
    for (int i = 0; i < runs; ++i) {
        double k = kdf();
        open.add(k, time_ms(open_once));
        opened = Json();
        k = kdf();
        open_destroyed.add(k, time_ms([&] {
            open_once();
            opened = Json();
        }));
        k = kdf();
        prepare();
        open_prepared.add(k, time_ms(open_once));
        opened = Json();
        k = kdf();
        kdf_ours.add(k, ours());
        k = kdf();
        prepare();
        kdf_prepared.add(k, ours());
        k = kdf();
        seal.add(k, time_ms([&] { (void)sealcask::encrypt_vault_dict(doc, password, "PRO"); }));
        qf::core::set_setting("backup_compression", false);
        fake_now += 300LL * 1000000;
        k = kdf();
        save.add(k, time_ms([&] { qf::core::save_vault_to_disk(doc, password, "auto_save"); }));
        qf::core::set_setting("backup_compression", true);
        fake_now += 300LL * 1000000;
        k = kdf();
        save_gz.add(k, time_ms([&] { qf::core::save_vault_to_disk(doc, password, "auto_save"); }));
#ifdef QF_BACKUP_THREAD
        gz_after.push_back(time_ms([] { qf::core::wait_for_pending_backups(); }));
#else
        gz_after.push_back(0.0);
#endif
        gz_vs_plain.push_back(save_gz.op.back() / save.op.back());
        qf::core::set_setting("backup_compression", false);
        k = kdf();
        index_build.add(k, time_ms([&] {
            qf::core::SearchIndex fresh;
            fresh.rebuild(edited_list);
            index = std::move(fresh);
        }));
        // One record edited as the entry dialog does it.
        Json& record = edited_list[static_cast<std::size_t>(i) * 7919 % edited_list.size()];
        record["service"] = "Renamed service " + std::to_string(i);
        fake_now += 300LL * 1000000;
        k = kdf();
        double index_part = 0;
        save_edit.add(k, time_ms([&] {
            qf::core::save_vault_to_disk(edited, password, "auto_save");
            index_part = time_ms([&] { index.rebuild(edited_list); });
        }));
        index_edit.add(k, index_part);
    }
    index = qf::core::SearchIndex{};
    qf::core::set_setting("backup_compression", false);
    const auto listed = qf::core::BackupManager(qf::core::get_vault_backup_dir()).list_backups();
    for (const Series* s : {&open, &open_destroyed, &seal, &save, &save_gz, &kdf_ours, &open_prepared, &kdf_prepared,
                            &index_build, &save_edit, &index_edit}) {
        s->print();
    }
    const double gz_ratio = median(gz_vs_plain);
    std::printf("  save + gzip / save + plain: ratio %.3f  target <= 1.20 %s; gzip backup listed %.1f ms after the "
                "save returned\n",
                gz_ratio, gz_ratio <= 1.2 ? "met" : "NOT met", median(gz_after));
    std::printf("  backups made: %zu (expected %d)\n", listed.size(), 3 * runs + 1);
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
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    if (!sealcask::HAS_ARGON2) {
        std::fprintf(stderr, "bench_seal_floor: the Argon2 library is missing\n");
        return 1;
    }
    std::printf("machine: %u threads, %s, load average %s; medians of %d runs\n", std::thread::hardware_concurrency(),
                qf::bench::allocator_text().c_str(),
                load_text().c_str(), runs);
    for (const int n : sizes) run_size(n, runs);
    std::printf("load average at the end: %s\n", load_text().c_str());
    return 0;
}
