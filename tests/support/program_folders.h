// A test program's own folders: before the first test, the program's data
// folder, per-user folder and debug log (and, for the widget tests, its
// resource folder) move into a temporary folder that lives for the whole run.
// No test touches the real program folder or home, and test programs run side
// by side never share a file.
#pragma once

#include "core/debug_manager.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace qf::testing {

class ProgramFolders : public ::testing::Environment {
public:
    explicit ProgramFolders(bool with_resources = false) : with_resources_(with_resources) {}

    void SetUp() override
    {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        const std::filesystem::path root(dir_->path().toStdString());
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "home");
        core::set_data_dir_for_tests(root / "data");
        core::set_user_home_for_tests(root / "home");
        if (with_resources_) {
            std::filesystem::create_directories(root / "resources");
            core::set_resource_dir_for_tests(root / "resources");
        }
        // The debug collector writes beside the working folder by default.
        core::get_debug_manager().set_log_file(root / "quillforge_debug.log");
    }
    void TearDown() override { dir_.reset(); }

private:
    bool with_resources_;
    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace qf::testing
