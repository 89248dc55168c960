// Timing of the analysis units on a synthetic vault of 10,000 entries:
// - the whole-vault audit report (the pure part behind the report window,
//   which must show within 300 ms of the click);
// - the PDF audit report, worst case: 30 weak rows (of more), 20 reuse
//   groups (of more), 25 stale rows (of more) and every entry in the expiry
//   table (target: under 2 s and a file under 2 MB);
// - the vault analytics the dashboard refreshes (every operation once).
// Plain wall-clock timing with medians; run from a Release build:
//   build/rel/bin/bench_analysis [--runs N]
// The machine's load average is printed with the figures.
#include "analysis/password_analytics.h"
#include "analysis/pdf_report.h"
#include "analysis/security_audit.h"
#include "core/password_score.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"

#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using qf::Json;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of `fn`, `runs` times.
std::vector<double> time_ms(int runs, const std::function<void()>& fn)
{
    std::vector<double> out;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        out.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return out;
}

std::string random_password(std::mt19937& rng, int length)
{
    static const char* pool = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%&*?-_=+";
    const std::size_t n = std::strlen(pool);
    std::string s;
    for (int i = 0; i < length; ++i) s.push_back(pool[rng() % n]);
    return s;
}

// 10,000 entries: strong passwords with stored scores, 300 weak ones, 60
// groups of three sharing a password, 500 entries last changed more than 90
// days ago, every entry expiring between 5 days ago and 30 days ahead, a
// third with one-time codes, a timeline of 100 events.
Json make_vault(std::size_t n)
{
    std::mt19937 rng(42);
    const char* categories[] = {"Email", "Banque", "Travail", "Perso", "Réseau", "Jeux", "Santé", "Achats"};
    const QDate today = QDate::currentDate();
    Json entries = Json::array();
    std::vector<std::string> shared;
    for (int g = 0; g < 60; ++g) shared.push_back(random_password(rng, 18));
    for (std::size_t i = 0; i < n; ++i) {
        Json e = Json::object();
        e["service"] = "service-" + std::to_string(i) + ".example";
        e["username"] = "user" + std::to_string(i % 700) + "@example.org";
        e["category"] = categories[i % 8];
        std::string pwd;
        if (i < 300) {
            pwd = "weak" + std::to_string(i);
        } else if (i < 480) {
            pwd = shared[(i - 300) / 3];
        } else {
            pwd = random_password(rng, 16 + static_cast<int>(rng() % 8));
        }
        e["password"] = pwd;
        e["security_score"] = qf::core::score_single_password(pwd).score;
        e["note"] = i % 3 ? "note" : "";
        const int age = i % 20 == 0 ? 100 + static_cast<int>(i % 400) : static_cast<int>(i % 80);
        const std::string when = today.addDays(-age).toString(Qt::ISODate).toStdString() + "T10:00:00";
        e["created"] = when;
        e["updated"] = when;
        e["expiry_date"] = today.addDays(static_cast<int>(i % 36) - 5).toString(Qt::ISODate).toStdString();
        if (i % 3 == 0) e["totp_secret"] = "JBSWY3DPEHPK3PXP";
        e["favorite"] = i % 50 == 0;
        entries.push_back(std::move(e));
    }
    Json timeline = Json::array();
    for (int i = 0; i < 100; ++i) {
        timeline.push_back({{"timestamp", today.addDays(-(i % 10)).toString(Qt::ISODate).toStdString() + "T09:00:00"},
                            {"origin", "vault"},
                            {"action", "unlock"},
                            {"details", ""}});
    }
    return {{"version", 1}, {"entries", entries}, {"metadata", {{"timeline", timeline}}}};
}

void report(const char* what, const std::vector<double>& ms, double target_ms)
{
    std::printf("%-44s median %8.1f ms  min %8.1f  max %8.1f  (target < %.0f ms)\n", what, median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), target_ms);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch;
    const std::filesystem::path root(scratch.path().toStdString());
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "home");
    qf::core::set_data_dir_for_tests(root / "data");
    qf::core::set_user_home_for_tests(root / "home");

    const Json vault = make_vault(10000);
    std::printf("vault: %zu entries\n", vault["entries"].size());

    // Audit report (pure part).
    std::size_t lines = 0;
    const auto audit = time_ms(runs, [&] { lines = qf::analysis::build_vault_audit(vault, "PRO").lines.size(); });
    report("audit report, 10,000 entries", audit, 300);
    std::printf("  (%zu report lines)\n", lines);

    // Analytics, every operation as the dashboard widgets call them.
    long long sink = 0;
    const auto analytics = time_ms(runs, [&] {
        const qf::analysis::PasswordAnalytics a(vault);
        sink += static_cast<long long>(a.get_password_reuse().size());
        sink += static_cast<long long>(a.get_weak_passwords_details().size());
        sink += static_cast<long long>(a.get_reused_passwords_details().size());
        sink += static_cast<long long>(a.get_old_passwords_details().size());
        sink += a.get_summary_stats().total_entries;
        sink += static_cast<long long>(a.get_top_suggestion().message.size());
        sink += static_cast<long long>(a.get_activity_heatmap().size());
    });
    report("analytics (all operations), 10,000 entries", analytics, 150);
    const auto quick = time_ms(runs, [&] {
        const qf::analysis::PasswordAnalytics a(vault);
        sink += static_cast<long long>(a.get_password_reuse().size());
        sink += static_cast<long long>(a.get_weak_passwords_details().size());
    });
    report("analytics (quick stats widget part)", quick, 150);

    // PDF report.
    const std::filesystem::path pdf = root / "report.pdf";
    const auto collect = time_ms(runs, [&] {
        Json copy = vault;
        sink += static_cast<long long>(qf::analysis::collect_audit_pdf_data(copy, "PRO").expiry.size());
    });
    report("PDF lists only (entry pass, incl. a copy)", collect, 2000);
    bool ok = true;
    const auto pdf_ms = time_ms(runs, [&] {
        Json copy = vault;
        ok = ok && qf::analysis::generate_audit_pdf(copy, pdf, "PRO");
    });
    report("PDF report written, 10,000 entries", pdf_ms, 2000);
    Json copy = vault;
    const auto data = qf::analysis::collect_audit_pdf_data(copy, "PRO");
    std::printf("  rows: weak %zu (30 shown), reuse groups %zu (20 shown), stale %zu (25 shown), expiry %zu\n",
                data.weak.size(), data.reuse_groups.size(), data.stale.size(), data.expiry.size());
    std::printf("  file: %.2f MB (target < 2 MB), written: %s\n",
                static_cast<double>(std::filesystem::file_size(pdf)) / (1024.0 * 1024.0), ok ? "yes" : "NO");

    double load[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = -1;
        std::fclose(f);
    }
    std::printf("load average: %.2f %.2f %.2f (%d runs each)\n", load[0], load[1], load[2], runs);
    return sink == -1 ? 1 : 0;
}
