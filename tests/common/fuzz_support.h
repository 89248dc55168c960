// Mutation-based fuzzing for the readers of outside input. Inputs are small
// fixtures changed a few times each (bytes flipped, replaced, inserted,
// deleted or repeated; JSON tokens, hostile numbers and deep nesting
// spliced in). The test command runs a short fixed number of inputs from a
// fixed seed; a longer run is one flag away:
//
//     test_sealcask --gtest_filter='*Fuzz*' --fuzz-runs=200000 [--fuzz-seed=7]
//
// (or QF_FUZZ_RUNS / QF_FUZZ_SEED in the environment). Each fuzz test prints
// one summary line with its figures.
#pragma once

#include "common/errors.h"
#include "common/json_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qf_test {

namespace fuzz_detail {

// Value of "--<name>=N" on this process's command line, else of the
// environment variable, else `fallback`.
inline std::uint64_t setting(const char* flag, const char* env, std::uint64_t fallback)
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string all = ss.str();
    const std::string prefix = std::string("--") + flag + "=";
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        const std::string arg = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (arg.rfind(prefix, 0) == 0) return std::strtoull(arg.c_str() + prefix.size(), nullptr, 10);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (const char* v = std::getenv(env); v != nullptr && *v != '\0') return std::strtoull(v, nullptr, 10);
    return fallback;
}

}  // namespace fuzz_detail

// Inputs to try: `short_run` in the test command, or the asked-for number.
inline std::uint64_t fuzz_runs(std::uint64_t short_run)
{
    return fuzz_detail::setting("fuzz-runs", "QF_FUZZ_RUNS", short_run);
}

inline std::uint64_t fuzz_seed()
{
    return fuzz_detail::setting("fuzz-seed", "QF_FUZZ_SEED", 20261217);
}

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : rng_(seed) {}

    std::mt19937_64& rng() { return rng_; }

    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }

    // One to four changes stacked on `input`.
    std::string mutate(const std::string& input)
    {
        std::string s = input;
        const std::size_t changes = 1 + below(4);
        for (std::size_t i = 0; i < changes; ++i) change(s);
        return s;
    }

    // A value of a type or size the readers may not expect.
    qf::Json hostile_value()
    {
        switch (below(20)) {
        case 0: return nullptr;
        case 1: return true;
        case 2: return false;
        case 3: return 0;
        case 4: return -1;
        case 5: return 1e300;
        case 6: return -1e300;
        case 7: return std::uint64_t{18446744073709551615ULL};
        case 8: return std::int64_t{-9223372036854775807LL - 1};
        case 9: return 2.5;
        case 10: return "";
        case 11: return "14";
        case 12: return " 1000 ";
        case 13: return "not a date";
        case 14: return "\xc3\xa9\xe2\x82\xac";
        case 15: return qf::Json::array();
        case 16: return qf::Json::object();
        case 17: return qf::Json::array({1, "a", nullptr});
        case 18: return qf::Json{{"k", nullptr}};
        default: {
            qf::Json deep = 1;
            const std::size_t depth = 1 + below(200);
            for (std::size_t i = 0; i < depth; ++i) deep = qf::Json::array({std::move(deep)});
            return deep;
        }
        }
    }

    // Changes one value somewhere in `doc`: replaced by a hostile value,
    // removed, or a member added (named like one found in the document).
    void mutate_structure(qf::Json& doc)
    {
        std::vector<qf::Json*> containers;
        std::vector<std::string> names;
        collect(doc, containers, names);
        if (containers.empty()) {
            doc = hostile_value();
            return;
        }
        qf::Json& c = *containers[below(containers.size())];
        const std::size_t what = below(3);
        if (c.is_object()) {
            auto& members = *c.get_ptr<qf::Json::object_t*>();
            if (what == 2 || members.empty()) {
                const std::string name = names.empty() ? "x" : names[below(names.size())];
                c[name] = hostile_value();
                return;
            }
            const auto it = members.begin() + static_cast<std::ptrdiff_t>(below(members.size()));
            if (what == 0) {
                it->second = hostile_value();
            } else {
                members.erase(it);
            }
        } else {
            auto& items = *c.get_ptr<qf::Json::array_t*>();
            if (what == 2 || items.empty()) {
                items.push_back(hostile_value());
                return;
            }
            const auto it = items.begin() + static_cast<std::ptrdiff_t>(below(items.size()));
            if (what == 0) {
                *it = hostile_value();
            } else {
                items.erase(it);
            }
        }
    }

    // Either byte-level changes of `text`, or a structural change of its
    // document written back (with byte-level changes now and then).
    std::string mutate_text_or_structure(const std::string& text)
    {
        if (below(2) == 0) return mutate(text);
        qf::Json doc;
        try {
            doc = qf::json_loads(text);
        } catch (...) {
            return mutate(text);
        }
        const std::size_t changes = 1 + below(3);
        for (std::size_t i = 0; i < changes; ++i) mutate_structure(doc);
        std::string out;
        try {
            out = below(2) == 0 ? qf::json_dumps(doc) : qf::json_dumps_indent(doc);
        } catch (const qf::ValueError&) {  // nested past what the writer writes
            return mutate(text);
        }
        return below(4) == 0 ? mutate(out) : out;
    }

private:
    static void collect(qf::Json& v, std::vector<qf::Json*>& containers, std::vector<std::string>& names)
    {
        if (!v.is_structured()) return;
        containers.push_back(&v);
        if (v.is_object()) {
            for (auto it = v.begin(); it != v.end(); ++it) {
                names.push_back(it.key());
                collect(it.value(), containers, names);
            }
        } else {
            for (auto& item : v) collect(item, containers, names);
        }
    }

    void change(std::string& s)
    {
        static const std::vector<std::string> tokens = {
            "[", "]", "{", "}", "\"", ",", ":", " ", "\\", "null", "true", "false", "-0", "0", "1e300", "-1e300",
            "1e400", "1e-400", "18446744073709551616", "-9223372036854775809", "9223372036854775807", "2.5",
            "\"\\u0000\"", "\"\\ud800\"", "\"\\ud83d\\ude00\"", "\xEF\xBB\xBF", "\xff", "\xc3", "\xc3\xa9",
            "\xed\xa0\x80", "{\"\": 1}", "[[[[[[[[", "]]]]]]]]", "\"a\": 1, \"a\": 2", "\"file_version\": 14",
            "\"iterations\": \"1000\"", "\"datetime_iso\": \"2026-03-12T17:07:35\"", "\"file_size\": 1e300",
            "\"language\": \"en\"", "\"origin\": \"vault: unlock\"",
        };
        const std::size_t n = s.size();
        switch (below(9)) {
        case 0:  // flip one bit
            if (n > 0) s[below(n)] ^= static_cast<char>(1u << below(8));
            break;
        case 1:  // replace one byte
            if (n > 0) s[below(n)] = static_cast<char>(rng_());
            break;
        case 2:  // insert a token
        case 3:
            s.insert(below(n + 1), tokens[below(tokens.size())]);
            break;
        case 4: {  // delete a range
            if (n == 0) break;
            const std::size_t at = below(n);
            s.erase(at, 1 + below(std::min<std::size_t>(16, n - at)));
            break;
        }
        case 5: {  // repeat a range
            if (n == 0) break;
            const std::size_t at = below(n);
            const std::size_t len = 1 + below(std::min<std::size_t>(64, n - at));
            const std::string piece = s.substr(at, len);
            s.insert(below(n + 1), piece);
            break;
        }
        case 6:  // cut the end off
            if (n > 0) s.resize(below(n));
            break;
        case 7: {  // nesting at or past the bound
            const std::size_t depth = 200 + below(400);
            const bool objects = below(2) == 0;
            std::string open, close;
            for (std::size_t i = 0; i < depth; ++i) {
                open += objects ? "{\"k\": " : "[";
                close += objects ? "}" : "]";
            }
            const std::size_t at = below(n + 1);
            s.insert(at, open + "1" + close);
            break;
        }
        default: {  // swap in a digit or a quote
            if (n == 0) break;
            const char pick[] = "0123456789\"-.eE";
            s[below(n)] = pick[below(sizeof pick - 1)];
            break;
        }
        }
    }

    std::mt19937_64 rng_;
};

// Outcome counts of a fuzz run, printed as one line.
struct FuzzTally {
    std::string name;
    std::uint64_t runs = 0;
    std::uint64_t accepted = 0;
    std::uint64_t refused = 0;
    std::uint64_t skipped = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    void print() const
    {
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("[fuzz] %s: %llu inputs (%llu accepted, %llu refused, %llu skipped) in %.2f s, seed %llu\n",
                    name.c_str(), static_cast<unsigned long long>(runs), static_cast<unsigned long long>(accepted),
                    static_cast<unsigned long long>(refused), static_cast<unsigned long long>(skipped), secs,
                    static_cast<unsigned long long>(fuzz_seed()));
        std::fflush(stdout);
    }
};

}  // namespace qf_test
