// Shared by the benchmarks: medians, the machine's load, and a synthetic
// vault shaped like the program's own documents: every entry carries the fields the vault page writes (id,
// service, username, password, site, category, tags, note, dates, score,
// favourite, one-time code secret on some), service names spread over the
// classification keywords and over plain names, and a full timeline.
#pragma once

#include "common/json_text.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace qf::bench {

// A "kB" field of /proc/self/status ("VmRSS", "VmHWM"), -1 when missing.
inline long status_kib(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The 1-, 5- and 15-minute load averages.
inline std::string load_text()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Which malloc serves the process, as the figures depend on it: jemalloc
// with its page decay (the program's, see src/allocator.cpp), or glibc's.
inline std::string allocator_text()
{
    using MallCtl = int (*)(const char*, void*, size_t*, void*, size_t);
    const auto mallctl = reinterpret_cast<MallCtl>(::dlsym(RTLD_DEFAULT, "mallctl"));
    if (mallctl == nullptr) return "glibc malloc";
    const char* version = "?";
    ssize_t dirty = -1;
    size_t size = sizeof version;
    mallctl("version", &version, &size, nullptr, 0);
    size = sizeof dirty;
    mallctl("opt.dirty_decay_ms", &dirty, &size, nullptr, 0);
    return std::string("jemalloc ") + version + ", dirty_decay_ms " + std::to_string(dirty);
}

// The floor every figure is measured against: one Argon2id derivation (t=3,
// 64 MiB, p=4) exactly as libargon2 runs it on its own (its own memory),
// called straight from the library; -1 when the library is missing. The
// program's derivation hands the library memory of its own and is timed
// apart.
inline double bare_argon2id_ms()
{
    using HashRaw = int (*)(uint32_t, uint32_t, uint32_t, const void*, size_t, const void*, size_t, void*, size_t);
    static const HashRaw hash = [] {
        void* lib = ::dlopen("libargon2.so.1", RTLD_NOW | RTLD_LOCAL);
        return lib == nullptr ? nullptr : reinterpret_cast<HashRaw>(::dlsym(lib, "argon2id_hash_raw"));
    }();
    if (hash == nullptr) return -1;
    static const char password[] = "correct horse battery staple";
    unsigned char salt[32] = {'s'};
    unsigned char key[32];
    const auto t0 = std::chrono::steady_clock::now();
    hash(3, 65536, 4, password, sizeof password - 1, salt, sizeof salt, key, sizeof key);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Runs this benchmark again in a child process with `args` (a vault made
// apart, or one size measured in a process of its own so that its peak
// memory is its own); whether the child ended with status 0.
inline bool run_self(char* argv0, std::initializer_list<std::string> args)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> list{argv0};
        for (const auto& a : args) list.push_back(const_cast<char*>(a.c_str()));
        list.push_back(nullptr);
        ::execv("/proc/self/exe", list.data());
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string bench_uuid(unsigned n)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-8%03x-%012x", n * 2654435761u, n & 0xffff, (n >> 4) & 0xfff,
                  (n >> 8) & 0xfff, n * 40503u);
    return buf;
}

inline Json bench_vault(int entries)
{
    static const char* services[] = {"Google Drive", "Microsoft Outlook", "GitHub", "Netflix", "Freebox",
                                     "Banque Populaire", "Steam", "Synology NAS", "Proxmox", "Slack",
                                     "Atelier Dupont", "Mairie de Lyon", "Cabinet Martin", "Piscine Olympe",
                                     "Librairie Vauban", "Intranet RH"};
    static const char* categories[] = {"", "Travail", "Perso", "Banque", "", "Admin"};
    static const char* tag_sets[][2] = {{"work", "vpn"}, {"perso", "mail"}, {"banque", "2fa"}, {"dev", "ci"}};
    Json doc = Json::object();
    doc["version"] = 14;
    Json list = Json::array();
    for (int i = 0; i < entries; ++i) {
        const unsigned u = static_cast<unsigned>(i);
        Json e = Json::object();
        e["id"] = bench_uuid(u + 1);
        e["service"] = std::string(services[u % 16]) + " " + std::to_string(i);
        e["username"] = "utilisateur." + std::to_string(i) + "@exemple.fr";
        e["password"] = "Xq7!pL2#vN9$" + std::to_string(u * 7919u) + "wR4%";
        e["site"] = "https://service-" + std::to_string(i) + ".exemple.fr/login";
        e["category"] = categories[u % 6];
        e["tags"] = Json::array({tag_sets[u % 4][0], tag_sets[u % 4][1]});
        e["tag"] = "";
        e["note"] = i % 4 == 0 ? "Compte créé pour le projet " + std::to_string(i % 97) + ", accès partagé." : "";
        e["totp_secret"] = i % 10 == 0 ? "JBSWY3DPEHPK3PXP" : "";
        e["expiry_date"] = i % 50 == 0 ? "2027-01-15" : "";
        e["favorite"] = i % 17 == 0;
        e["security_score"] = 35 + static_cast<int>(u % 65);
        e["created"] = "2025-03-14T09:26:53";
        e["updated"] = "2026-01-02T03:04:05";
        list.push_back(std::move(e));
    }
    doc["entries"] = std::move(list);
    Json timeline = Json::array();
    for (int i = 0; i < 100; ++i) {
        timeline.push_back(Json{{"timestamp", "2026-01-02T03:04:05.123456"},
                                {"origin", "vault"},
                                {"action", i % 2 == 0 ? "unlock" : "copy_password"},
                                {"details", "profile=PRO"}});
    }
    doc["metadata"] = Json{{"timeline", std::move(timeline)}, {"last_unlock", "2026-01-02T03:04:05.123456"}};
    return doc;
}

}  // namespace qf::bench
