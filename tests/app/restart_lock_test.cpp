// The program's restart with the data folder's lock in place: every restart
// road gives the lock back before it starts the new process, so the new
// process is not turned away as a second copy.
#include "app_test_support.h"

#include "core/instance_lock.h"

namespace qf::test {
namespace {

using app::QuillforgeApp;

class RestartLockTest : public AppTest {};

TEST_F(RestartLockTest, NewProcessFindsTheLockFreeOnEveryRestartRoad)
{
    write_marker();
    write_settings(qf::Json::object());
    std::vector<bool> lock_free_for_new_process;
    QuillforgeApp::set_process_starter_for_tests([&](const QString& program, const QStringList& args) {
        started.push_back({program, args});
        core::InstanceLock next(data());  // what the new process does first
        lock_free_for_new_process.push_back(next.try_acquire());
        return true;
    });
    auto& w = make_window();

    // After the wizard and after a language change.
    ASSERT_TRUE(core::acquire_program_lock(data()));
    w._restart_app();
    // After a user-mode change.
    ASSERT_TRUE(core::acquire_program_lock(data()));
    w.restart_application();
    // After the wizard completes, 2 s later.
    ASSERT_TRUE(core::acquire_program_lock(data()));
    w.on_wizard_complete(qf::Json{{"mode", "advanced"},
                                  {"auto_lock_minutes", 15},
                                  {"clipboard_clear", true},
                                  {"language", "fr"},
                                  {"master_password", "Tr0ub4dor&3x"}});
    for (int waited = 0; exits.size() < 3 && waited < 15000; waited += 50) QTest::qWait(50);

    EXPECT_EQ(lock_free_for_new_process, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(exits, (std::vector<int>{0, 0, 0}));
    core::release_program_lock();
}

TEST_F(RestartLockTest, ASecondCopyIsTurnedAwayWhileTheFirstRuns)
{
    ASSERT_TRUE(core::acquire_program_lock(data()));
    core::InstanceLock second(data());
    EXPECT_FALSE(second.try_acquire());
    core::release_program_lock();
    EXPECT_TRUE(second.try_acquire());
}

}  // namespace
}  // namespace qf::test
