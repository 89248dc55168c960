// Test entry point for widget tests: one QApplication on the offscreen
// platform for the whole run (the folders come from the program-folders
// environment, registered by app/ui_test_env.cpp).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
