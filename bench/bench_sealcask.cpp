// Seal and open of a synthetic 10,000-entry vault (about 3 MB of JSON),
// against one bare Argon2id derivation measured in the same run, plus the
// peak memory of an open (each measured in a forked child). Then the JSON
// reader (the library's and the program's) on hostile and large shapes of
// about 10 MB each, with nlohmann's own reader on a smaller object as the
// reference of the member look-up cost it had.
//
// Targets: open <= 1.10 x Argon2id, seal the same; peak memory of an open
// <= 64 MiB + 4 x the file's size; every 10 MB shape read (or refused) in
// under a second, with peak memory proportional to its size: at most 32 x
// (a document of tiny arrays costs about 20 bytes of values per byte of
// text: each value takes 16 bytes and each array or object its own block).
//
// With --memory, the peak memory a seal and an open add at each size given
// (default 100,000 entries), each in a forked child, beside a bare
// derivation's (the open keeps the document it returns; the seal, the file
// it returns).
//
// Usage: bench_sealcask [runs] [--json-only | --memory [entries...]]
#include "bench_support.h"

#include "common/errors.h"
#include "common/json_text.h"
#include "sealcask/sealcask.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

Json synthetic_vault(int entries)
{
    Json doc = Json::object();
    doc["version"] = 14;
    doc["profile"] = "PRO";
    Json list = Json::array();
    for (int i = 0; i < entries; ++i) {
        Json e = Json::object();
        e["site"] = "service-" + std::to_string(i) + ".exemple.fr";
        e["username"] = "utilisateur" + std::to_string(i) + "@courriel.fr";
        e["password"] = "Xq7!pL2#vN9$wR4%" + std::to_string(i * 7919);
        e["notes"] = "Compte créé pour le projet " + std::to_string(i % 97) + ".";
        e["tags"] = Json::array({"pro", i % 3 == 0 ? "banque" : "web"});
        e["category"] = "Professionnel";
        e["favorite"] = i % 11 == 0;
        e["score"] = (i % 100) / 4.0;
        e["created"] = "2025-03-14T09:26:53.589793";
        e["updated"] = "2026-01-02T03:04:05";
        list.push_back(std::move(e));
    }
    doc["entries"] = std::move(list);
    doc["timeline"] = Json::array();
    return doc;
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

using qf::bench::status_kib;

// Peak resident memory added by fn, measured in a forked child: the resident
// size before, then the high-water mark after (reset first where the kernel
// allows it, else the child's maximum resident size).
long peak_extra_kib(const std::function<void()>& fn)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Free heap pages inherited from the parent would be reused without
        // showing: hand them back first.
        malloc_trim(0);
        long before = status_kib("VmRSS");
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        fn();
        long peak = status_kib("VmHWM");
        if (peak < 0) {
            rusage ru{};
            getrusage(RUSAGE_SELF, &ru);
            peak = ru.ru_maxrss;
        }
        const long extra = peak - before;
        ssize_t ignored = write(fds[1], &extra, sizeof extra);
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    long extra = -1;
    if (read(fds[0], &extra, sizeof extra) != static_cast<ssize_t>(sizeof extra)) extra = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return extra;
}

struct Shape {
    const char* name;
    std::string text;
};

std::vector<Shape> json_shapes()
{
    const size_t target = 10u << 20;
    std::vector<Shape> shapes;
    shapes.push_back({"10 MB of '['", std::string(target, '[')});
    auto object_of = [](int members) {
        std::string t = "{";
        for (int i = 0; i < members; ++i) t += "\"key_" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
        t += "\"end\": 0}";
        return t;
    };
    shapes.push_back({"object, 100,000 members", object_of(100000)});
    shapes.push_back({"object, 200,000 members", object_of(200000)});
    shapes.push_back({"object, 10 MB of members", object_of(650000)});
    std::string repeated = "{";
    while (repeated.size() < target) repeated += "\"same\": [1, 2, 3], ";
    repeated += "\"same\": 0}";
    shapes.push_back({"object, one name repeated over 10 MB", repeated});
    shapes.push_back({"one text of 10 MB", "\"" + std::string(target, 'x') + "\""});
    std::string small_arrays = "[";
    while (small_arrays.size() < target) small_arrays += "[1], ";
    small_arrays += "[]]";
    shapes.push_back({"array of small arrays, 10 MB", small_arrays});
    std::string empties = "[";
    while (empties.size() < target) empties += "{},[],";
    empties += "0]";
    shapes.push_back({"array of empty objects and arrays, 10 MB", empties});
    std::string numbers = "[";
    for (int i = 0; numbers.size() < target; ++i) numbers += std::to_string(i) + ".25e-3, ";
    numbers += "0]";
    shapes.push_back({"array of numbers, 10 MB", numbers});
    std::string nest;
    for (int i = 0; i < 255; ++i) nest += "{\"k\": ";
    nest += "1" + std::string(255, '}');
    std::string nests = "[";
    while (nests.size() < target) nests += nest + ", ";
    nests += "0]";
    shapes.push_back({"nesting at the limit, repeated over 10 MB", nests});
    return shapes;
}

void bench_json(int runs)
{
    std::printf("\nJSON reader, median of %d runs, peak memory in a forked child:\n", runs);
    bool ok = true;
    for (const auto& shape : json_shapes()) {
        std::vector<double> times;
        std::string outcome;
        for (int i = 0; i < runs; ++i) {
            const auto t = Clock::now();
            try {
                const Json doc = qf::json_loads(shape.text);
                outcome = "read";
            } catch (const qf::JSONDecodeError& e) {
                outcome = "refused";
            }
            times.push_back(ms_since(t));
        }
        const long kib = peak_extra_kib([&] {
            try {
                qf::json_loads(shape.text);
            } catch (const qf::JSONDecodeError&) {
            }
        });
        const double mb = shape.text.size() / 1e6;
        const double ms = median(times);
        const double ratio = kib * 1024.0 / static_cast<double>(shape.text.size());
        std::printf("  %-42s %6.2f MB  %8.1f ms  peak %7.1f MiB (%.1f x size)  %s\n", shape.name, mb, ms,
                    kib / 1024.0, ratio, outcome.c_str());
        ok = ok && ms < 1000.0 && ratio <= 32.0;
    }
    // The member look-up cost the earlier reader had (nlohmann's ordered
    // objects look each name up among all earlier ones).
    for (int members : {10000, 20000}) {
        std::string t = "{";
        for (int i = 0; i < members; ++i) t += "\"key_" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
        t += "\"end\": 0}";
        auto start = Clock::now();
        const Json reference = Json::parse(t);
        const double ref_ms = ms_since(start);
        start = Clock::now();
        const Json ours = qf::json_loads(t);
        const double our_ms = ms_since(start);
        std::printf("  object of %d members: nlohmann's reader %.1f ms, this reader %.1f ms (%s)\n", members, ref_ms,
                    our_ms, reference == ours ? "same document" : "DIFFERENT");
    }
    std::printf("%s\n", ok ? "JSON targets met" : "JSON targets NOT met");
}

void bench_memory(const std::vector<int>& sizes)
{
    const std::string password = "correct horse battery staple";
    const std::string salt(sealcask::ARGON2_SALT_LENGTH, 's');
    const long argon_kib = peak_extra_kib([&] { sealcask::derive_key_argon2id(password, salt); });
    std::printf("peak memory added, in a forked child (bare argon2id %.1f MiB):\n", argon_kib / 1024.0);
    for (const int entries : sizes) {
        const Json doc = synthetic_vault(entries);
        const size_t json_size = qf::json_dumps(doc).size();
        std::string sealed = sealcask::encrypt_vault_dict(doc, password, "PRO");
        const long seal_kib = peak_extra_kib([&] { (void)sealcask::encrypt_vault_dict(doc, password, "PRO"); });
        // The open takes the file's bytes over, as the program's open does.
        const long open_kib = peak_extra_kib([&] {
            std::string bytes = sealed;
            (void)sealcask::decrypt_owned_vault_bytes(std::move(bytes), password);
        });
        std::printf("  %6d entries (JSON %.1f MB, file %.1f MB): seal %.1f MiB, open %.1f MiB\n", entries,
                    json_size / 1e6, sealed.size() / 1e6, seal_kib / 1024.0, open_kib / 1024.0);
    }
}

void print_load()
{
    std::ifstream load("/proc/loadavg");
    std::string one;
    load >> one;
    std::printf("machine: %u threads, load average %s (timings are wall-clock)\n", std::thread::hardware_concurrency(),
                one.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const bool json_only = argc > 2 && std::string(argv[2]) == "--json-only";
    if (argc > 2 && std::string(argv[2]) == "--memory") {
        std::vector<int> sizes;
        for (int i = 3; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
        if (sizes.empty()) sizes = {100000};
        print_load();
        bench_memory(sizes);
        return 0;
    }
    if (json_only) {
        print_load();
        bench_json(runs);
        return 0;
    }
    if (!sealcask::HAS_ARGON2) {
        std::fprintf(stderr, "bench_sealcask: the Argon2 library is missing\n");
        return 1;
    }
    const Json doc = synthetic_vault(10000);
    const std::string password = "correct horse battery staple";
    const size_t json_size = qf::json_dumps(doc).size();
    std::string sealed = sealcask::encrypt_vault_dict(doc, password, "PRO");
    if (sealcask::decrypt_vault_bytes(sealed, password) != doc) {
        std::fprintf(stderr, "bench_sealcask: round trip failed\n");
        return 1;
    }
    print_load();
    std::printf("vault: 10000 entries, %.2f MB of JSON, sealed file %.2f MB\n", json_size / 1e6, sealed.size() / 1e6);

    std::vector<double> argon, seal, open;
    const std::string salt(sealcask::ARGON2_SALT_LENGTH, 's');
    for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        const std::string key = sealcask::derive_key_argon2id(password, salt);
        argon.push_back(ms_since(t));

        t = Clock::now();
        sealed = sealcask::encrypt_vault_dict(doc, password, "PRO");
        seal.push_back(ms_since(t));

        t = Clock::now();
        const Json back = sealcask::decrypt_vault_bytes(sealed, password);
        open.push_back(ms_since(t));
    }
    const double a = median(argon), s = median(seal), o = median(open);
    std::printf("medians over %d runs: argon2id %.1f ms, seal %.1f ms, open %.1f ms\n", runs, a, s, o);
    std::printf("ratios to argon2id: seal %.3f (target <= 1.10), open %.3f (target <= 1.10)\n", s / a, o / a);

    const long open_kib = peak_extra_kib([&] { sealcask::decrypt_vault_bytes(sealed, password); });
    const long argon_kib = peak_extra_kib([&] { sealcask::derive_key_argon2id(password, salt); });
    const double budget_mib = 64.0 + 4.0 * sealed.size() / (1024.0 * 1024.0);
    std::printf("peak memory of an open: %.1f MiB (bare argon2id %.1f MiB), budget %.1f MiB (64 MiB + 4 x file)\n",
                open_kib / 1024.0, argon_kib / 1024.0, budget_mib);
    const bool ok = s / a <= 1.10 && o / a <= 1.10 && open_kib / 1024.0 <= budget_mib;
    std::printf("%s\n", ok ? "targets met" : "targets NOT met");
    bench_json(runs);
    return 0;
}
