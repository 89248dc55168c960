// Test entry point for widget tests: one QApplication on the offscreen
// platform for the whole run (the folders come from the program-folders
// environment, registered by app/ui_test_env.cpp). Started by hand, it sees
// the same fonts as under the test command (tests/fontconfig) unless
// FONTCONFIG_FILE says otherwise.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef QF_TEST_FONTCONFIG_FILE
    if (!qEnvironmentVariableIsSet("FONTCONFIG_FILE")) qputenv("FONTCONFIG_FILE", QF_TEST_FONTCONFIG_FILE);
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
