// Timing of the dashboard's computations on a 10,000-entry vault: what a
// cache-miss refresh computes (score hero, KPI cards with the warning list,
// the analytics and the four detail columns' data), then the same with the
// four detail widgets built offscreen, then the dashboard page itself over an
// open vault page: a computed refresh (cache miss) and a cached one (cache
// hit), the first refresh of the open vault and a refresh after one
// password was edited (the page keeps each password's score while the vault
// stays open). Plain timing with medians and 90th percentiles; run from a Release
// build:
//   build/rel/bin/bench_dashboard [--wall] [--runs N] [--entries N]
// Times are the bench thread's CPU time by default, which stays meaningful on
// a loaded machine; --wall measures elapsed time instead. The targets: a
// whole cache-miss refresh under 150 ms, a cache hit under 5 ms.
#include "analysis/password_analytics.h"
#include "core/backup_manager.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/history.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "pages/page_dashboard.h"
#include "pages/page_vault.h"
#include "support/fake_page_host.h"
#include "vault/password_rotation.h"
#include "widgets/dashboard_kpi.h"
#include "widgets/dashboard_score.h"
#include "widgets/password_scores.h"
#include "widgets/quick_stats_rules.h"
#include "widgets/quick_stats_widget.h"
#include "widgets/recent_activity_rules.h"
#include "widgets/recent_activity_widget.h"
#include "widgets/rotation_rules.h"
#include "widgets/rotation_widget.h"
#include "widgets/vault_status_rules.h"
#include "widgets/vault_status_widget.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using qf::Json;
namespace fs = std::filesystem;
bool g_wall = false;

double now_us()
{
    timespec ts{};
    clock_gettime(g_wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

const char* WORDS[] = {"mail", "bank", "cloud", "shop", "git", "work", "home", "secure", "photo", "music",
                       "drive", "store", "pay", "chat", "forum", "travel", "health", "game", "news", "code"};
const char* CATEGORIES[] = {"Email", "Banque", "Travail", "Perso", "Réseau", "Jeux", "Santé", "Achats", ""};

std::string random_text(std::mt19937& rng, std::string_view alphabet, int length)
{
    std::string out;
    for (int i = 0; i < length; ++i) out += alphabet[rng() % alphabet.size()];
    return out;
}

// `n` entries: one in five with a weak password, one in twenty sharing a
// password with another, dates spread over two years, one in ten with a
// one-time code; a full timeline of 100 events over the last day.
Json make_vault(std::size_t n, std::mt19937& rng)
{
    const qf::core::DateTime now = qf::core::now_local();
    Json entries = Json::array();
    std::vector<std::string> shared;
    for (std::size_t i = 0; i < n; ++i) {
        Json e = Json::object();
        e["id"] = "id-" + std::to_string(i);
        e["service"] = std::string(WORDS[rng() % std::size(WORDS)]) + " " + std::to_string(i);
        e["username"] = "user" + std::to_string(rng() % 5000) + "@example.org";
        std::string password;
        if (i % 5 == 0) {
            password = random_text(rng, "abcdefghij", 6);
        } else if (i % 20 == 1 && !shared.empty()) {
            password = shared[rng() % shared.size()];
        } else {
            password = random_text(rng, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*", 16);
            if (shared.size() < 200) shared.push_back(password);
        }
        e["password"] = password;
        e["category"] = CATEGORIES[rng() % std::size(CATEGORIES)];
        const std::string created = now.add_seconds(-static_cast<double>(rng() % (730 * 86400))).isoformat();
        e["created"] = created;
        e["updated"] = created;
        e["notes"] = "note " + std::to_string(i);
        e["security_score"] = static_cast<int>(rng() % 100);
        if (i % 10 == 0) e["totp_secret"] = "JBSWY3DPEHPK3PXP";
        entries.push_back(std::move(e));
    }
    Json timeline = Json::array();
    for (int i = 0; i < 100; ++i) {
        timeline.push_back(Json{{"timestamp", now.add_seconds(-static_cast<double>(rng() % 86400)).isoformat()},
                                {"origin", "vault"},
                                {"action", "copy_password"},
                                {"details", "Mail"}});
    }
    return Json{{"version", 1},
                {"entries", std::move(entries)},
                {"metadata", Json{{"timeline", std::move(timeline)}, {"clipboard_copies_24h", 9},
                                  {"last_unlock", now.isoformat()}}}};
}

std::vector<Json> make_history(std::size_t n)
{
    std::vector<Json> history;
    for (std::size_t i = 0; i < n; ++i) {
        history.push_back(qf::core::make_history_entry("Vault", "", "Mot de passe copié — Mail " + std::to_string(i),
                                                       "vault"));
    }
    return history;
}

struct Step {
    const char* name;
    std::function<void()> run;
    std::vector<double> times;
};

int g_sink = 0;

}  // namespace

int main(int argc, char** argv)
{
    int runs = 15;
    std::size_t entries = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wall") == 0) g_wall = true;
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--entries") == 0 && i + 1 < argc) entries = std::stoul(argv[++i]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const fs::path root(scratch.path().toStdString());
    qf::core::set_data_dir_for_tests(root / "data");
    qf::core::set_user_home_for_tests(root / "home");

    std::mt19937 rng(20260312);
    const Json vault = make_vault(entries, rng);
    const std::vector<Json> history = make_history(500);

    // 25 backups of a 1 MB sealed file and 60 rotation records.
    // In the active profile's backup folder, which the page's vault-status
    // card reads.
    const fs::path backups = qf::core::get_vault_backup_dir();
    fs::create_directories(backups);
    {
        const std::string sealed(1 << 20, 'x');
        for (int i = 0; i < 25; ++i) {
            qf::core::Clock::set_fixed(QDateTime::currentDateTime().addSecs(-3600LL * (25 - i)));
            qf::core::BackupManager(backups).create_backup(sealed, "manual", "PRO", 10000, i % 2 == 0);
        }
        qf::core::Clock::reset();
        qf::vault::PasswordRotation store(root / "home" / ".quillforge");
        for (int i = 0; i < 60; ++i) store.enable_rotation("id-" + std::to_string(i * 7), i % 3 == 0 ? 0 : 30, 30);
    }
    const fs::path rotation_dir = root / "home" / ".quillforge";

    // One refresh scores each distinct password once (the scores live for
    // that refresh only).
    std::unique_ptr<qf::widgets::PasswordScores> scores;
    std::vector<Step> steps = {
        {"score hero",
         [&] {
             scores = std::make_unique<qf::widgets::PasswordScores>();
             g_sink += static_cast<int>(qf::widgets::hero_view(&vault, scores.get()).figure.size());
         },
         {}},
        {"KPI cards + warnings",
         [&] {
             g_sink += static_cast<int>(
                 qf::widgets::kpi_view(&vault, true, qf::core::now_local(), scores.get()).top_state.size());
         },
         {}},
        {"analytics + quick stats",
         [&] {
             const qf::analysis::PasswordAnalytics analytics(vault);
             g_sink +=
                 static_cast<int>(qf::widgets::quick_stats_view(analytics, qf::core::now_local(), scores.get()).total);
         },
         {}},
        {"recent activity", [&] { g_sink += static_cast<int>(qf::widgets::get_recent_history(history, 5).size()); }, {}},
        {"vault status",
         [&] {
             g_sink += static_cast<int>(qf::widgets::backup_summary(backups, qf::core::now_local()).count);
             g_sink += static_cast<int>(qf::widgets::storage_summary(&vault).entries);
             g_sink += static_cast<int>(qf::widgets::health_rows(&vault).size());
         },
         {}},
        {"rotations",
         [&] {
             const qf::vault::PasswordRotation store(rotation_dir);
             g_sink += static_cast<int>(qf::widgets::rotation_rows(store.check_pending_rotations(), &vault).size());
         },
         {}},
    };
    std::vector<double> pure_totals;
    std::vector<double> widget_totals;
    for (int r = 0; r < runs; ++r) {
        double total = 0;
        for (Step& step : steps) {
            const double start = now_us();
            step.run();
            const double took = now_us() - start;
            step.times.push_back(took);
            total += took;
        }
        pure_totals.push_back(total);

        // The same refresh with the four detail widgets built offscreen.
        const double start = now_us();
        {
            qf::widgets::PasswordScores refresh_scores;
            g_sink += static_cast<int>(qf::widgets::hero_view(&vault, &refresh_scores).figure.size());
            g_sink += static_cast<int>(
                qf::widgets::kpi_view(&vault, true, qf::core::now_local(), &refresh_scores).top_state.size());
            QWidget columns;
            const qf::analysis::PasswordAnalytics analytics(vault);
            new qf::widgets::QuickStatsWidget(&columns, analytics, &refresh_scores);
            new qf::widgets::RecentActivityWidget(&columns, &history, [] {});
            qf::widgets::VaultStatusSources status;
            status.document = [&vault] { return &vault; };
            status.backup_dir = [&backups] { return backups; };
            new qf::widgets::VaultStatusWidget(&columns, status);
            qf::widgets::RotationSources rotation;
            rotation.document = [&vault] { return &vault; };
            rotation.store_dir = rotation_dir;
            new qf::widgets::RotationWidget(&columns, rotation);
        }
        widget_totals.push_back(now_us() - start);
    }

    std::printf("dashboard refresh on %zu entries, %d runs, %s time (ms)\n", entries, runs,
                g_wall ? "wall" : "thread CPU");
    std::printf("%-28s %10s %10s\n", "step", "median", "p90");
    for (const Step& step : steps) {
        std::printf("%-28s %10.2f %10.2f\n", step.name, percentile(step.times, 0.5) / 1000,
                    percentile(step.times, 0.9) / 1000);
    }
    std::printf("%-28s %10.2f %10.2f\n", "pure part, whole refresh", percentile(pure_totals, 0.5) / 1000,
                percentile(pure_totals, 0.9) / 1000);
    std::printf("%-28s %10.2f %10.2f\n", "with the four widgets", percentile(widget_totals, 0.5) / 1000,
                percentile(widget_totals, 0.9) / 1000);
    std::printf("target: whole cache-miss refresh < 150 ms: %s\n",
                percentile(widget_totals, 0.5) < 150000 ? "met" : "NOT met");

    // The page: an open vault page holding the document, the history on the
    // host, the page shown at 1280 x 820. A miss is forced by moving the
    // clock past the cache's five seconds; the hit follows at once. "with
    // layout" also lets the event loop lay out and paint the new columns.
    qf::core::Clock::set_fixed(QDateTime::currentDateTime());
    qf::testing::FakePageHost host;
    host.history_list = history;
    qf::pages::PageVault vault_page(nullptr, nullptr);
    vault_page.vault_data = vault;
    vault_page.unlocked = true;
    host.page_map["vlt"] = &vault_page;
    qf::pages::PageDashboard dashboard(nullptr, &host);
    dashboard.resize(1280, 820);
    dashboard.show();
    QCoreApplication::processEvents();
    std::vector<double> page_miss, page_miss_painted, page_hit, page_after_edit;
    // The first computed refresh of the open vault, as after an unlock.
    qf::core::Clock::advance_seconds(10);
    double first_start = now_us();
    dashboard.refresh();
    const double page_first = now_us() - first_start;
    Json& edited = vault_page.vault_data["entries"];
    for (int r = 0; r < runs; ++r) {
        // One record's password changed (an edit), then a computed refresh.
        edited[static_cast<std::size_t>(r) % edited.size()]["password"] = "Edited!" + std::to_string(r) + "pw#Q9";
        qf::core::Clock::advance_seconds(10);
        double start = now_us();
        dashboard.refresh();
        page_after_edit.push_back(now_us() - start);
    }
    for (int r = 0; r < runs; ++r) {
        qf::core::Clock::advance_seconds(10);
        double start = now_us();
        dashboard.refresh();
        page_miss.push_back(now_us() - start);
        start = now_us();
        dashboard.refresh();
        page_hit.push_back(now_us() - start);

        qf::core::Clock::advance_seconds(10);
        start = now_us();
        dashboard.refresh();
        QCoreApplication::processEvents();
        page_miss_painted.push_back(now_us() - start);
    }
    qf::core::Clock::reset();
    std::printf("%-28s %10.2f\n", "page, first refresh (open)", page_first / 1000);
    std::printf("%-28s %10.2f %10.2f\n", "page refresh after an edit", percentile(page_after_edit, 0.5) / 1000,
                percentile(page_after_edit, 0.9) / 1000);
    std::printf("%-28s %10.2f %10.2f\n", "page refresh, cache miss", percentile(page_miss, 0.5) / 1000,
                percentile(page_miss, 0.9) / 1000);
    std::printf("%-28s %10.2f %10.2f\n", "  miss with layout, paint", percentile(page_miss_painted, 0.5) / 1000,
                percentile(page_miss_painted, 0.9) / 1000);
    std::printf("%-28s %10.3f %10.3f\n", "page refresh, cache hit", percentile(page_hit, 0.5) / 1000,
                percentile(page_hit, 0.9) / 1000);
    std::printf("target: page cache miss < 150 ms: %s; cache hit < 5 ms: %s\n",
                percentile(page_miss, 0.5) < 150000 ? "met" : "NOT met",
                percentile(page_hit, 0.5) < 5000 ? "met" : "NOT met");
    return g_sink == 42 ? 1 : 0;
}
