// File helpers for tests: whole-file reads and writes, permission bits,
// a folder's files by prefix, and a folder whose path has a chosen length.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qf::testing {

inline std::string read_text(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_text(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Permission bits of a file (0600, say).
inline unsigned mode_of(const std::filesystem::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// Files of a folder whose name starts with `prefix`.
inline std::vector<std::filesystem::path> files_starting(const std::filesystem::path& dir, const std::string& prefix)
{
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
    }
    return out;
}

// Creates and returns a folder below `base` whose absolute path is exactly
// `length` characters long (nested folders of at most 200 characters), for
// tests that need a path near the system's limit.
inline std::filesystem::path folder_of_length(const std::filesystem::path& base, std::size_t length)
{
    std::filesystem::path dir = base;
    while (dir.string().size() < length) {
        const std::size_t left = length - dir.string().size();  // the "/" takes one
        dir /= std::string(left - 1 <= 200 ? left - 1 : 150, 'd');
    }
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace qf::testing
