// The widget tests run with the data folder and the per-user folder in a
// temporary folder, so nothing touches the real program folder or home.
#include "core/paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace {

class UiTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<QTemporaryDir>();
        const std::filesystem::path root(dir_->path().toStdString());
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "home");
        std::filesystem::create_directories(root / "resources");
        qf::core::set_data_dir_for_tests(root / "data");
        qf::core::set_user_home_for_tests(root / "home");
        qf::core::set_resource_dir_for_tests(root / "resources");
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new UiTestEnvironment);

}  // namespace
