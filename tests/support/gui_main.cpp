// Test entry point for widget tests: one QApplication on the offscreen
// platform for the whole run.
#include "core/debug_manager.h"
#include "core/paths.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No test touches the real program folder or home: the data folder, the
    // per-user folder (logs) and the debug log live in a temporary folder.
    QTemporaryDir scratch;
    const std::filesystem::path root(scratch.path().toStdString());
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "home");
    qf::core::set_data_dir_for_tests(root / "data");
    qf::core::set_user_home_for_tests(root / "home");
    qf::core::get_debug_manager().set_log_file(root / "quillforge_debug.log");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
