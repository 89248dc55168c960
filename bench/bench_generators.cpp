// Timing of the generator units: the similarity of two passwords, the
// similarity search over a vault (what the coherent preview runs on every key
// release), and a batch of 1,000 passwords drawn and scored.
// Plain timing with medians; run from a Release build:
//   build-rel/bin/bench_generators [--wall]
// Times are the bench thread's CPU time by default, which stays meaningful on
// a loaded machine; --wall measures elapsed time instead.
#include "core/password_score.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "generators/batch_rules.h"
#include "generators/coherent_rules.h"
#include "generators/generator_profiles.h"
#include "generators/similarity.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qf::generators;
bool g_wall = false;

double now_us()
{
    timespec ts{};
    clock_gettime(g_wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* verdict(double value, double target) { return value < target ? "OK" : "MISSED"; }

std::string random_password(std::mt19937& rng, std::size_t length)
{
    static const std::string set = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!@#$%&*?+-=_:";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += set[rng() % set.size()];
    return out;
}

// Vault entries with passwords of 8 to 24 characters; about one in ten is a
// coherent-style password, which shares parts with the searched one.
qf::Json make_entries(std::size_t n, std::mt19937& rng)
{
    qf::Json entries = qf::Json::array();
    for (std::size_t i = 0; i < n; ++i) {
        qf::Json e = qf::Json::object();
        e["id"] = std::to_string(i);
        e["service"] = "service-" + std::to_string(i);
        e["username"] = "user" + std::to_string(i % 97);
        e["password"] = i % 10 == 0 ? "Marc" + std::to_string(10 + rng() % 90) + "!Pro_NAS" + random_password(rng, 2)
                                    : random_password(rng, 8 + rng() % 17);
        e["category"] = "Travail";
        e["created"] = "2024-01-01T10:00:00";
        entries.push_back(std::move(e));
    }
    return entries;
}

void bench_pair(std::mt19937& rng)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 1000; ++i) pairs.emplace_back(random_password(rng, 16), random_password(rng, 16));
    std::vector<double> per_call;
    double sink = 0;
    for (int round = 0; round < 200; ++round) {
        const double start = now_us();
        for (const auto& [a, b] : pairs) sink += SimilarityChecker::calculate_similarity(a, b);
        per_call.push_back((now_us() - start) / static_cast<double>(pairs.size()));
    }
    const double m = median(per_call);
    std::printf("calculate_similarity, two 16-character passwords: median %.3f us per call (target < 5 us: %s)\n", m,
                verdict(m, 5.0));
    if (sink < 0) std::printf(" ");
}

void bench_search(std::mt19937& rng)
{
    const qf::Json entries = make_entries(10000, rng);
    std::vector<double> search_ms, preview_ms;
    std::size_t found = 0;
    for (int round = 0; round < 31; ++round) {
        const std::string candidate = "Marc" + std::to_string(10 + rng() % 90) + "!Pro_NAS";
        double start = now_us();
        found += SimilarityChecker::find_similar_passwords(candidate, entries).size();
        search_ms.push_back((now_us() - start) / 1000.0);

        // One preview refresh: builder, policy, page score and the warning.
        start = now_us();
        const CoherentPreview preview = build_coherent_preview("Marc", "proxmox", "NAS", "C");
        const auto warning = similarity_warning(preview.password, entries);
        preview_ms.push_back((now_us() - start) / 1000.0);
        found += warning ? 1 : 0;
    }
    const double s = median(search_ms);
    const double p = median(preview_ms);
    std::printf("find_similar_passwords over 10,000 entries: median %.2f ms (target < 30 ms: %s), %.1f matches "
                "on average\n",
                s, verdict(s, 30.0), static_cast<double>(found) / 31.0);
    std::printf("coherent preview refresh with the warning over 10,000 entries: median %.2f ms (target < 30 ms: %s)\n",
                p, verdict(p, 30.0));

    // Worst case: every vault password shares most characters with the
    // searched one, so no entry can be ruled out by its character counts.
    qf::Json alike = qf::Json::array();
    for (std::size_t i = 0; i < 10000; ++i) {
        alike.push_back({{"service", "s" + std::to_string(i)},
                         {"password", "Marc" + std::to_string(10 + rng() % 90) + "!Pro_NAS" + random_password(rng, 2)}});
    }
    std::vector<double> worst_ms;
    for (int round = 0; round < 11; ++round) {
        const double start = now_us();
        found += SimilarityChecker::find_similar_passwords("Marc42?Pro_NAS", alike).size();
        worst_ms.push_back((now_us() - start) / 1000.0);
    }
    const double w = median(worst_ms);
    std::printf("  worst case, 10,000 look-alike passwords: median %.2f ms (target < 30 ms: %s)\n", w, verdict(w, 30.0));
}

void bench_batch()
{
    const std::string charset = batch_charset(get_profile("infra"), true);
    std::vector<double> ms;
    long long sink = 0;
    for (int round = 0; round < 21; ++round) {
        const double start = now_us();
        const std::vector<std::string> batch = draw_batch(charset, 24, 1000);
        for (const std::string& pwd : batch) sink += qf::core::score_password(pwd).score;
        ms.push_back((now_us() - start) / 1000.0);
    }
    const double m = median(ms);
    std::printf("batch of 1,000 infra passwords (24 characters), drawn and scored: median %.2f ms (target < 1000 ms: "
                "%s)\n",
                m, verdict(m, 1000.0));
    if (sink < 0) std::printf(" ");
}

}  // namespace

int main(int argc, char** argv)
{
    g_wall = argc > 1 && std::string(argv[1]) == "--wall";
    std::printf("timing: %s\n", g_wall ? "elapsed (wall clock)" : "CPU time of the bench thread");
    std::ifstream load("/proc/loadavg");
    std::string loadavg;
    std::getline(load, loadavg);
    std::printf("load average: %s\n", loadavg.c_str());
    // Logging and settings stay out of the real home and program folders.
    QTemporaryDir tmp;
    qf::core::set_data_dir_for_tests(std::filesystem::path(tmp.path().toStdString()));
    qf::core::set_user_home_for_tests(std::filesystem::path(tmp.path().toStdString()));

    std::mt19937 rng(20261217);
    bench_pair(rng);
    bench_search(rng);
    bench_batch();
    return 0;
}
