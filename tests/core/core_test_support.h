// Per-test folders: points the data folder and the per-user folder at fresh
// temporary folders and puts the previous ones back afterwards.
#pragma once

#include "core/paths.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qf::test {

class ScopedCoreDirs {
public:
    ScopedCoreDirs()
        : old_data_(core::data_dir()), old_home_(core::user_home_dir())
    {
        root_ = std::filesystem::path(tmp_.path().toStdString());
        std::filesystem::create_directories(root_ / "data");
        std::filesystem::create_directories(root_ / "home");
        core::set_data_dir_for_tests(root_ / "data");
        core::set_user_home_for_tests(root_ / "home");
    }
    ~ScopedCoreDirs()
    {
        core::set_data_dir_for_tests(old_data_);
        core::set_user_home_for_tests(old_home_);
        core::set_resource_dir_for_tests({});
    }
    ScopedCoreDirs(const ScopedCoreDirs&) = delete;
    ScopedCoreDirs& operator=(const ScopedCoreDirs&) = delete;

    std::filesystem::path root() const { return root_; }
    std::filesystem::path data() const { return core::data_dir(); }
    std::filesystem::path home() const { return core::user_home_dir(); }

private:
    QTemporaryDir tmp_;
    std::filesystem::path root_;
    std::filesystem::path old_data_;
    std::filesystem::path old_home_;
};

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

}  // namespace qf::test
