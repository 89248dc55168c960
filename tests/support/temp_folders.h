// Temporary folders for tests: a scratch folder removed with the test, and
// the program's data folder and per-user folder pointed at fresh folders for
// a scope (the previous ones come back afterwards). Every test program also
// starts in folders of its own (see the test environments), so tests run in
// parallel never share a file.
#pragma once

#include "core/paths.h"
#include "core/paths_for_tests.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace qf::testing {

class ScopedCoreDirs {
public:
    ScopedCoreDirs() : old_data_(core::data_dir()), old_home_(core::user_home_dir())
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

// A test with a scratch folder of its own.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        root_ = std::filesystem::path(tmp_.path().toStdString());
    }
    const std::filesystem::path& root() const { return root_; }

private:
    QTemporaryDir tmp_;
    std::filesystem::path root_;
};

}  // namespace qf::testing
