// Cost of the vault file operations.
//
//   bench_vault_files [runs]
//
// 1. Re-sealing 50 backups of a 1,000-entry vault under a new password (the
//    offer's plan and the index's marks included), against 50 x (one open + one seal) of the sealing library measured in
//    the same run, the two interleaved (target: at most 1.3 x). A second
//    line re-seals the same folder with one backup in five compressed, for
//    information.
// 2. CSV export of 10,000 entries, text and file (target: under 150 ms).
// (The pending-rotation check is timed by bench_history_cards.)
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "sealcask/sealcask.h"
#include "vault/master_change.h"
#include "vault/vault_exports.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qf::Json;
using Clk = std::chrono::steady_clock;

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

Json vault_of(int entries)
{
    Json doc = Json::object();
    doc["version"] = 1;
    doc["entries"] = Json::array();
    for (int i = 0; i < entries; ++i) {
        Json e = Json::object();
        e["id"] = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
        e["service"] = "Service " + std::to_string(i);
        e["username"] = "user" + std::to_string(i) + "@example.com";
        e["password"] = "Pw!" + std::to_string(i * 7919) + "xQz#" + std::to_string(i);
        e["site"] = "service-" + std::to_string(i) + ".example.com";
        e["category"] = "Web";
        e["tag"] = "work, imported";
        e["tags"] = Json::array({"work", "imported"});
        e["note"] = i % 10 == 0 ? "Line one, with a comma\nand \"quotes\"" : "Note for entry " + std::to_string(i);
        e["totp_secret"] = i % 4 == 0 ? "JBSWY3DPEHPK3PXP" : "";
        e["favorite"] = i % 7 == 0;
        e["created"] = "2026-03-12T17:07:35";
        e["updated"] = "2026-03-12T17:07:35";
        doc["entries"].push_back(std::move(e));
    }
    doc["metadata"] = Json{{"timeline", Json::array()}};
    return doc;
}

// 50 backup files sealed under `password`, one in `compress_every`
// compressed (0: none), all an hour old, each with its record in the index
// (the re-seal marks them there).
std::vector<fs::path> fill_backups(const fs::path& dir, const std::string& sealed, int compress_every)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<fs::path> files;
    Json index = Json::object();
    index["backups"] = Json::object();
    for (int i = 0; i < 50; ++i) {
        const bool gz = compress_every > 0 && i % compress_every == 0;
        const std::string time = "2026-03-12_10-" + std::to_string(10 + i) + "-00";
        const fs::path p = dir / ("vault_pro_" + time + ".ksb" + (gz ? ".gz" : ""));
        const std::string bytes = gz ? qf::core::gzip_compress(sealed, 9) : sealed;
        qf::core::write_file_atomic(p, bytes, {0600});
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
        index["backups"][p.filename().string()] =
            Json{{"timestamp", time}, {"datetime_iso", "2026-03-12T10:" + std::to_string(10 + i) + ":00"},
                 {"reason", "auto_save"}, {"profile", "PRO"}, {"entry_count", 1000},
                 {"file_size", static_cast<std::int64_t>(bytes.size())},
                 {"original_size", static_cast<std::int64_t>(sealed.size())}, {"compressed", gz},
                 {"compression_ratio", 100.0}};
        files.push_back(p);
    }
    qf::core::write_file_atomic(dir / qf::core::BACKUP_METADATA_FILE, qf::json_dumps_indent(index));
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir tmp;
    const fs::path root(tmp.path().toStdString());
    qf::core::set_data_dir_for_tests(root / "data");
    qf::core::set_user_home_for_tests(root / "home");
    std::printf("HAS_ARGON2=%d runs=%d\n", sealcask::HAS_ARGON2 ? 1 : 0, runs);

    // 1. Re-sealing 50 backups.
    const Json vault = vault_of(1000);
    const std::string old_pw = "old master password";
    const std::string new_pw = "new master password";
    const std::string sealed = sealcask::encrypt_vault_dict(vault, old_pw, "PRO");
    const auto library_run = [&] {
        for (int i = 0; i < 50; ++i) {
            const Json doc = sealcask::decrypt_vault_bytes(sealed, old_pw);
            const std::string again = sealcask::encrypt_vault_dict(doc, new_pw, "PRO");
            if (again.empty()) std::abort();
        }
    };
    const fs::path dir = root / "backups";
    qf::vault::ReencryptReport report;
    const auto reseal_run = [&] {
        // As a change does it: the backups found before it, the index
        // marked, then each re-sealed with its record's mark kept.
        const qf::vault::ReencryptPlan plan = qf::vault::plan_reencrypt(
            dir, qf::vault::backup_files_before_change(dir), qf::vault::new_master_password_mark());
        report = qf::vault::reencrypt_backups(plan.files, old_pw, new_pw, "PRO", {}, {},
                                              {plan.backup_dir, plan.old_mark, plan.new_mark});
    };
    // The two are interleaved run by run, so a change of the machine's load
    // weighs on both alike.
    const auto compare_runs = [&](int compress_every, double& library_ms, double& reseal_ms) {
        std::vector<double> lib;
        std::vector<double> res;
        for (int i = 0; i < runs; ++i) {
            lib.push_back(median_ms(1, nullptr, library_run));
            res.push_back(median_ms(1, [&] { fill_backups(dir, sealed, compress_every); }, reseal_run));
        }
        std::sort(lib.begin(), lib.end());
        std::sort(res.begin(), res.end());
        library_ms = lib[lib.size() / 2];
        reseal_ms = res[res.size() / 2];
    };
    double library = 0;
    double plain = 0;
    compare_runs(0, library, plain);
    std::printf("library 50 x (open + seal)    median %9.1f ms\n", library);
    std::printf("re-seal 50 plain backups      median %9.1f ms  ratio %.3f (target <= 1.3)  ok=%d failed=%d\n", plain,
                plain / library, report.succeeded, report.failed);
    double library_again = 0;
    double mixed = 0;
    compare_runs(5, library_again, mixed);
    std::printf("re-seal 50, 1 in 5 gzipped    median %9.1f ms  ratio %.3f (information; library %.1f ms)  ok=%d "
                "failed=%d\n",
                mixed, mixed / library_again, library_again, report.succeeded, report.failed);

    // 2. CSV export of 10,000 entries.
    const Json big = vault_of(10000);
    std::size_t bytes = 0;
    const double text = median_ms(runs, nullptr, [&] { bytes = qf::vault::vault_csv_text(big, false).size(); });
    const double file = median_ms(runs, nullptr, [&] { qf::vault::write_vault_csv(root / "export.csv", big, false); });
    std::printf("CSV 10,000 entries text       median %9.1f ms  (%zu bytes)\n", text, bytes);
    std::printf("CSV 10,000 entries to file    median %9.1f ms  (target < 150)\n", file);

    return 0;
}
