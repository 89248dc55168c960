// Per-test folders: points the data folder and the per-user folder at fresh
// temporary folders and puts the previous ones back afterwards.
#pragma once

#include "core/paths.h"

#include <QTemporaryDir>

#include <filesystem>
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

}  // namespace qf::test
