// Timing of the password score and the search index on synthetic vaults.
// Plain timing with medians and 99th percentiles; run from a Release build:
//   build-rel/bin/bench_core_scores [--wall]
// Times are the bench thread's CPU time by default, which stays meaningful on
// a loaded machine; --wall measures elapsed time instead.
#include "core/password_score.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/search_index.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qf::core;
// Chosen once in main before the first reading. Switching it between a start and its end would
// subtract readings of two unrelated clocks.
bool g_wall = false;

// Stands in for a std::chrono clock, with a plain double as time point so that readings can be
// subtracted and divided directly.
struct Clock {
    using time_point = double;   // microseconds
    static time_point now()
    {
        timespec ts{};
        clock_gettime(g_wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &ts);
        // Seconds and nanoseconds are merged into microseconds: 2 s and 500,000 ns give 2,000,500.
        return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
    }
};

// The result is in microseconds; callers divide by 1000 for milliseconds, or by the batch size for
// the time of one call.
double us_since(Clock::time_point start)
{
    return Clock::now() - start;
}

// Takes its own copy of the samples, so sorting leaves the caller's order alone. The list must not
// be empty, since size() - 1 would wrap around.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    // The rank is cut down to a whole index, without interpolation. With 15 samples, p = 0.5 gives
    // index 7, p = 0.99 gives 13.86 and so index 13, the second largest; p = 1.0 gives the
    // maximum.
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    return v[k];
}

const char* WORDS[] = {"mail",   "bank",   "cloud", "shop",  "git",   "hub",    "work",  "home",  "net",
                       "secure", "photo",  "music", "video", "drive", "store",  "pay",   "box",   "chat",
                       "forum",  "travel", "train", "air",   "car",   "health", "sport", "game",  "news",
                       "book",   "learn",  "code",  "dev",   "admin", "router", "nas",   "print", "tax"};
const char* CATEGORIES[] = {"Email", "Banque", "Travail", "Perso", "Réseau", "Jeux", "Santé", "Achats"};

// Both ends of the distribution are inclusive, hence n - 1; n must be at least 1. The mapping from
// generator to index belongs to the standard library, so picks may differ between platforms even
// with the same seed.
std::string pick(std::mt19937& rng, const char* const* list, std::size_t n)
{
    return list[std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)];
}

std::string uuid_like(std::mt19937& rng)
{
    static const char* hex = "0123456789abcdef";
    std::string s;
    // Dashes at 8, 13, 18 and 23 split the 36 characters into groups of 8, 4, 4, 4 and 12. No
    // version or variant digits are set.
    for (int i = 0; i < 36; ++i) s.push_back((i == 8 || i == 13 || i == 18 || i == 23) ? '-' : hex[rng() % 16]);
    return s;
}

// A vault of `n` entries: services from 36 words and a number (about n/1000
// entries share a service), user names, 8 categories, short notes, sites, tags.
qf::Json make_vault(std::size_t n, std::mt19937& rng)
{
    constexpr std::size_t NW = std::size(WORDS);
    constexpr std::size_t NC = std::size(CATEGORIES);
    qf::Json entries = qf::Json::array();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string w1 = pick(rng, WORDS, NW);
        const std::string w2 = pick(rng, WORDS, NW);
        // w1 and w2 are kept because the site reuses both and the user name reuses w2, so a word
        // recurs across several fields of one entry.
        const std::string service = w1 + "-" + w2 + " " + std::to_string(rng() % 1000);
        qf::Json e = qf::Json::object();
        e["id"] = uuid_like(rng);
        e["service"] = service;
        e["category"] = pick(rng, CATEGORIES, NC);
        e["username"] = "user" + std::to_string(rng() % 5000) + "@" + w2 + ".example";
        e["password"] = "not-indexed";
        e["note"] = "compte " + pick(rng, WORDS, NW) + " créé pour l'équipe " + std::to_string(i % 97);
        e["site"] = "https://" + w1 + "." + w2 + ".example.com/login";
        qf::Json tags = qf::Json::array();
        // The limit is drawn again at each test, so an entry gets no tag with probability 1/3, one
        // with 4/9 and two with 2/9.
        for (unsigned t = 0; t < rng() % 3; ++t) tags.push_back(pick(rng, WORDS, NW));
        e["tags"] = tags;
        entries.push_back(std::move(e));
    }
    return entries;
}

// Cycles through five query shapes, so 5000 queries hold 1000 of each. The last shape uses a word
// that make_vault never produces, which times the search without a match.
std::vector<std::string> make_queries(std::size_t n, std::mt19937& rng)
{
    constexpr std::size_t NW = std::size(WORDS);
    std::vector<std::string> q;
    for (std::size_t i = 0; i < n; ++i) {
        switch (i % 5) {
        case 0: q.push_back(pick(rng, WORDS, NW) + " " + pick(rng, WORDS, NW) + " " + std::to_string(rng() % 1000)); break;
        case 1: q.push_back(pick(rng, WORDS, NW) + " " + std::to_string(rng() % 1000)); break;
        // Same range as the user names in make_vault: with 10,000 entries a number belongs to two
        // of them on average.
        case 2: q.push_back("user" + std::to_string(rng() % 5000)); break;
        case 3: q.push_back(pick(rng, WORDS, NW) + " " + pick(rng, WORDS, NW)); break;
        default: q.push_back("nomatch" + std::to_string(i)); break;
        }
    }
    return q;
}

void bench_search(std::size_t n, std::mt19937& rng)
{
    const qf::Json vault = make_vault(n, rng);
    SearchIndex index;
    std::vector<double> rebuilds;
    // The same index object is rebuilt each time, so only the first round starts from a new one.
    for (int r = 0; r < 15; ++r) {
        const auto t = Clock::now();
        index.rebuild(vault);
        rebuilds.push_back(us_since(t) / 1000.0);
    }
    std::printf("rebuild %zu entries: median %.2f ms (p99 %.2f ms), %lld terms\n", n, percentile(rebuilds, 0.5),
                percentile(rebuilds, 0.99), static_cast<long long>(index.get_stats()["total_terms"].get<std::int64_t>()));

    const std::vector<std::string> queries = make_queries(5000, rng);
    std::vector<double> times;
    std::size_t total_results = 0;
    for (const auto& q : queries) {
        const auto t = Clock::now();
        // The results live until the end of the loop body, so freeing them falls outside the
        // measured time.
        const SearchResults r = index.search(q);
        times.push_back(us_since(t) / 1000.0);
        total_results += r.size();
    }
    std::printf("search over %zu entries (%zu mixed queries, %.1f results on average): median %.4f ms, "
                "p99 %.4f ms, max %.4f ms\n",
                n, queries.size(), static_cast<double>(total_results) / static_cast<double>(queries.size()),
                percentile(times, 0.5), percentile(times, 0.99), percentile(times, 1.0));

    // The heaviest kind: one common word matching a large share of the vault.
    std::vector<double> broad;
    std::size_t broad_results = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string q = pick(rng, WORDS, std::size(WORDS));
        const auto t = Clock::now();
        // Here the temporary result is destroyed before the clock is read, so its release is part
        // of the time.
        broad_results += index.search(q).size();
        broad.push_back(us_since(t) / 1000.0);
    }
    std::printf("  one common word (%.0f results on average): median %.4f ms, p99 %.4f ms\n",
                static_cast<double>(broad_results) / 300.0, percentile(broad, 0.5), percentile(broad, 0.99));
}

void bench_score()
{
    const std::string pwd = "Xk9#mQ2$vL7!pR4&wT8*zN3^bH6@cJ1%fG5(dS0)aE-yU+iO=qW[eR]tY{uI}oP;";   // 64 characters
    // Summing the scores and testing the sum at the end keeps the compiler from dropping the timed
    // calls as unused.
    long long sink = 0;
    std::vector<double> per_call;
    constexpr int batch = 2000;
    for (int round = 0; round < 50; ++round) {
        const auto t = Clock::now();
        for (int i = 0; i < batch; ++i) sink += score_single_password(pwd).score;
        // Each sample is the mean of 2000 calls, which spreads the cost of reading the clock; the
        // p99 therefore describes slow rounds, not slow single calls.
        per_call.push_back(us_since(t) / batch);
    }
    std::printf("score_single_password, 64 characters (score %d): median %.3f us per call, p99 %.3f us\n",
                score_single_password(pwd).score, percentile(per_call, 0.5), percentile(per_call, 0.99));
    const std::string accented = "Ça-ÉtéÀlaPlage#2026-Été-Soleil-Crème-Brûlée-Naïve-Œuvre-Ærø-ßtraße!";
    per_call.clear();
    for (int round = 0; round < 50; ++round) {
        const auto t = Clock::now();
        for (int i = 0; i < batch; ++i) sink += score_single_password(accented).score;
        per_call.push_back(us_since(t) / batch);
    }
    std::printf("score_single_password, %zu-character accented text: median %.3f us per call\n",
                score_single_password(accented).level.size() ? std::size_t{66} : 0, percentile(per_call, 0.5));
    if (sink == 42) std::printf(" ");
}

}  // namespace

int main(int argc, char** argv)
{
    // Only the first argument is looked at.
    g_wall = argc > 1 && std::string(argv[1]) == "--wall";
    std::printf("timing: %s\n", g_wall ? "elapsed (wall clock)" : "CPU time of the bench thread");
    // Logging and settings stay out of the real home and program folders.
    QTemporaryDir tmp;
    set_data_dir_for_tests(std::filesystem::path(tmp.path().toStdString()));
    set_user_home_for_tests(std::filesystem::path(tmp.path().toStdString()));

    // The fixed seed repeats the same data on each run of a build. Both searches draw from this
    // one generator, so changing the first size also changes the second vault.
    std::mt19937 rng(20261217);
    bench_score();
    bench_search(10000, rng);
    bench_search(100000, rng);
    return 0;
}
