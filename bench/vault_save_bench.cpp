// Cost of saving a large vault and of backup retention.
//
//   vault_save_bench [runs]
//
// 1. save_vault_to_disk of a 10,000-entry vault with its automatic backup,
//    against one bare Argon2id derivation measured in the same run
//    (target: at most 1.25 x).
// 2. Retention over 1,000 backup records (target: under 50 ms), both when
//    everything is kept and when most records are thinned out.
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/vault_io.h"
#include "sealcask/sealcask.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;
using qf::Json;
using Clk = std::chrono::steady_clock;

// Times body alone; setup runs before each pass, off the clock, and may be nullptr. The clock is
// steady_clock, so replacing the program's Clock does not disturb the measurement. runs must be at
// least 1, and an even count gives the upper middle value: with 4 runs, the third smallest.
double median_ms(int runs, const std::function<void()>& setup, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (setup) setup();
        const auto t0 = Clk::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(Clk::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

Json big_vault(int entries)
{
    Json doc = Json::object();
    doc["version"] = 1;
    doc["entries"] = Json::array();
    for (int i = 0; i < entries; ++i) {
        Json e = Json::object();
        // The literal is too large for an int, so the sum is done in a wider type. It keeps twelve
        // digits, which gives the id the shape of a UUID: entry 7 ends in 100000000007.
        e["id"] = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
        e["site"] = "service-" + std::to_string(i) + ".example.com";
        e["user"] = "user" + std::to_string(i) + "@example.com";
        e["password"] = "Pw!" + std::to_string(i * 7919) + "xQz#" + std::to_string(i);
        e["category"] = "Web";
        e["tags"] = Json::array({"work", "imported"});
        e["note"] = "Note for entry " + std::to_string(i);
        e["created"] = "2026-03-12T17:07:35";
        e["updated"] = "2026-03-12T17:07:35";
        doc["entries"].push_back(std::move(e));
    }
    doc["metadata"] = Json{{"timeline", Json::array()}};
    return doc;
}

// Rebuilds the folder from nothing, because a retention pass may have removed files and records
// from it. Each record gets a matching file, and the ages run evenly back from now to just short
// of spread_days.
void fill_backups(const fs::path& dir, int count, double spread_days)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    const DateTime now = now_local();
    Json index = Json::object();
    index["backups"] = Json::object();
    for (int i = 0; i < count; ++i) {
        // The double factors come first, so nothing is lost to integer division. With 1,000
        // records, 6 days puts them 518.4 seconds apart and 200 days puts them 4.8 hours apart;
        // record 0 is dated now.
        const DateTime when = now.add_seconds(-spread_days * 86400.0 * i / count);
        // The index at the end keeps names unique even when two records fall in the same second.
        const std::string name = "vault_pro_" + when.strftime("%Y-%m-%d_%H-%M-%S") + "-" + std::to_string(i) + ".ksb";
        Json r = Json::object();
        r["timestamp"] = when.strftime("%Y-%m-%d_%H-%M-%S");
        r["datetime_iso"] = when.isoformat();
        r["reason"] = "auto_save";
        r["profile"] = "PRO";
        r["entry_count"] = 10;
        r["file_size"] = 1;
        r["original_size"] = 1;
        r["compressed"] = false;
        r["compression_ratio"] = 100.0;
        r["content_hash"] = std::string(64, 'a');
        index["backups"][name] = r;
        // One byte is enough to match the file_size of 1 in the record.
        std::FILE* f = std::fopen((dir / name).c_str(), "wb");
        if (f) {
            std::fputc('x', f);
            std::fclose(f);
        }
    }
    write_file_atomic(dir / BACKUP_METADATA_FILE, qf::json_dumps_indent(index));
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number; the lower bound of 1 keeps median_ms from
    // indexing an empty list.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir tmp;
    const fs::path data(tmp.path().toStdString());
    set_data_dir_for_tests(data / "data");
    set_user_home_for_tests(data / "home");
    fs::create_directories(data / "data");

    // 1. Save versus one Argon2id derivation.
    const Json vault = big_vault(10000);
    const std::string salt(32, 's');
    const double kdf = median_ms(runs, nullptr, [&] { sealcask::derive_key_argon2id("master password", salt); });
    // Milliseconds times 1000: the fake time is counted in microseconds.
    qint64 fake_now = QDateTime(QDate(2026, 3, 12), QTime(12, 0, 0)).toMSecsSinceEpoch() * 1000;
    // Captures by reference, so each later step of fake_now is seen by the code that asks the
    // Clock for the time.
    Clock::set_source([&] { return fake_now; });
    const double save = median_ms(
        runs, [&] { fake_now += 300LL * 1000000; },  // past the throttle: every save backs up
        [&] { save_vault_to_disk(vault, "master password", "auto_save"); });
    // Seals the same vault without writing it, so that save minus seal estimates the disk and
    // backup share. The two medians come from separate runs, hence the "~" in the printout.
    const double seal = median_ms(runs, nullptr, [&] { sealcask::encrypt_vault_dict(vault, "master password", "PRO"); });
    const auto backups = BackupManager(get_vault_backup_dir()).list_backups();
    std::printf("argon2id derivation         median %8.1f ms\n", kdf);
    std::printf("save 10,000 entries+backup  median %8.1f ms  ratio %.2f (target <= 1.25)  backups=%zu  HAS_ARGON2=%d\n",
                save, save / kdf, backups.size(), sealcask::HAS_ARGON2 ? 1 : 0);
    std::printf("  of which sealing alone    median %8.1f ms  ratio %.2f; write+restrict+backup ~%.1f ms\n", seal,
                seal / kdf, save - seal);

    // 2. Retention over 1,000 records.
    const fs::path dir = data / "retention";
    // Refilled before every pass, since a cleanup would otherwise find the folder its predecessor
    // had already thinned.
    const double keep_all = median_ms(runs, [&] { fill_backups(dir, 1000, 6.0); },
                                      [&] { BackupManager(dir).cleanup_old_backups(); });
    std::printf("retention 1,000 kept        median %8.1f ms (target < 50)\n", keep_all);
    std::size_t left = 0;
    const double thin = median_ms(runs, [&] { fill_backups(dir, 1000, 200.0); },
                                  [&] {
                                      BackupManager store(dir);
                                      store.cleanup_old_backups();
                                      // Listing the survivors is part of the timed body, so its
                                      // cost is in the figure. The count printed is that of the
                                      // last pass.
                                      left = store.list_backups().size();
                                  });
    std::printf("retention 1,000 over 200 d  median %8.1f ms (target < 50)  kept=%zu\n", thin, left);
    // The time source refers to a local variable, so it has to be dropped before main returns.
    Clock::reset();
    return 0;
}
