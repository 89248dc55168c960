// The start's side of the data folder's lock: a copy running here, or on
// another machine just now, is turned away with a warning; another machine's
// lock left over is offered to the user, and taken over only on Yes.
#include "app/single_instance.h"

#include "core/instance_lock.h"
#include "support/files.h"
#include "support/scripted_prompts.h"
#include "support/temp_folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qf::test {
namespace {

namespace fs = std::filesystem;
using qf::testing::read_text;
using qf::testing::write_text;

// Runs the start's lock check on a temporary data folder, with scripted answers standing in for
// the dialogs. A test puts a lock in place, calls take_data_folder_lock, then checks the returned
// value, the recorded prompts and the text left in the lock file. For another machine's lock the
// file's age decides the outcome: a minute old is refused outright, two days old leads to a
// question.
class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest()
    {
        // Starting from this process's own record fills every field; the pid, host, machine and
        // boot ids are then replaced so that the record describes another computer.
        elsewhere_ = core::LockHolder::self();
        elsewhere_.pid = 4242;
        elsewhere_.host = "laptop-at-home";
        elsewhere_.machine_id = "0f0e0d0c0b0a09080706050403020100";
        elsewhere_.boot_id = "11111111-2222-3333-4444-555555555555";
    }
    // The program lock belongs to the process, not to the fixture, and the takeover test ends
    // while holding it. It is released here, before the members, the folder included, are
    // destroyed.
    ~SingleInstanceTest() override { core::release_program_lock(); }

    fs::path lock_file() const { return dirs_.data() / core::INSTANCE_LOCK_FILE; }
    // Another machine's lock, last touched `ago`.
    void write_elsewhere(std::chrono::system_clock::duration ago)
    {
        write_text(lock_file(), elsewhere_.text());
        // The time is set after the write, because writing would make the file look fresh again.
        fs::last_write_time(lock_file(), fs::file_time_type::clock::now() - ago);
    }

    qf::testing::ScopedCoreDirs dirs_;
    qf::testing::ScriptedPrompts prompts_;
    core::LockHolder elsewhere_;
};

TEST_F(SingleInstanceTest, AnotherMachinesLeftOverLockIsTakenOverOnlyOnYes)
{
    write_elsewhere(std::chrono::hours(48));
    prompts_.yes_no_answers = {false};  // No, or Escape
    EXPECT_FALSE(app::take_data_folder_lock("en"));
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0].kind, "yes_no");
    const QString question = prompts_.shown[0].text;
    EXPECT_TRUE(question.contains("on another computer (laptop-at-home), last seen on ")) << question.toStdString();
    EXPECT_TRUE(question.contains(QString::fromStdString(dirs_.data().string())));
    EXPECT_TRUE(question.endsWith("Use the folder on this computer?"));
    // Declining leaves the other machine's record untouched, so the next call meets the same old
    // lock and asks again.
    EXPECT_EQ(read_text(lock_file()), elsewhere_.text());

    prompts_.yes_no_answers = {true};
    EXPECT_TRUE(app::take_data_folder_lock("fr"));
    // Prompts add up over the whole test, so the second question is at index 1.
    ASSERT_EQ(prompts_.shown.size(), 2u);
    EXPECT_TRUE(prompts_.shown[1].text.contains("sur un autre ordinateur (laptop-at-home), vu pour la dernière fois le "))
        << prompts_.shown[1].text.toStdString();
    // After Yes, the file must name this process instead of the other computer.
    const auto holder = core::LockHolder::parse(read_text(lock_file()));
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid, static_cast<long long>(::getpid()));
    // A further attempt fails even from the same process, which shows that the lock is really held
    // and not merely written to the file.
    EXPECT_FALSE(core::InstanceLock(dirs_.data()).try_acquire());
}

TEST_F(SingleInstanceTest, ACopyRunningHereOrJustNowOnAnotherMachineIsTurnedAway)
{
    {
        SCOPED_TRACE("a copy running here");
        // This lock must stay alive during the call below, since it plays the running copy.
        core::InstanceLock running(dirs_.data());
        ASSERT_TRUE(running.try_acquire());
        EXPECT_FALSE(app::take_data_folder_lock("en"));
        ASSERT_EQ(prompts_.shown.size(), 1u);
        EXPECT_EQ(prompts_.shown[0].kind, "warning");
        EXPECT_TRUE(prompts_.shown[0].text.contains(" is already running from this folder:\n"));
    }
    {
        SCOPED_TRACE("a copy on another machine, touched a minute ago");
        // One minute is recent enough to count as still running, so the user gets a warning and no
        // choice.
        write_elsewhere(std::chrono::minutes(1));
        EXPECT_FALSE(app::take_data_folder_lock("fr"));
        ASSERT_EQ(prompts_.shown.size(), 2u);
        EXPECT_EQ(prompts_.shown[1].kind, "warning");
        EXPECT_TRUE(prompts_.shown[1].text.contains(" est ouvert depuis ce dossier sur un autre ordinateur "
                                                    "(laptop-at-home) :\n"));
        EXPECT_EQ(read_text(lock_file()), elsewhere_.text());
    }
}

}  // namespace
}  // namespace qf::test
