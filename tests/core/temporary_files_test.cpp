// Temporary files left behind: the start-up clean-up removes what the
// program's writers leave when it is killed mid-write, in the folders it
// owns and beside the exports it was writing, and never a file of the user's.
#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/core_init.h"
#include "core/export_journal.h"
#include "core_test_support.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;
using qf::test::read_text;
using qf::test::ScopedCoreDirs;
using qf::test::write_text;
using qf::testing::files_starting;

class TemporaryFiles : public ::testing::Test {
protected:
    fs::path data() const { return dirs_.data(); }
    // A folder the program does not own, where the user saves exports.
    fs::path documents() const
    {
        const fs::path dir = dirs_.root() / "Documents";
        fs::create_directories(dir);
        return dir;
    }
    // Runs `body` in a child process that ends right after it, as a killed
    // program does: no destructor, no clean-up runs (what `body` creates on
    // the heap is never destroyed).
    static void killed_after(const std::function<void()>& body)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            body();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    ScopedCoreDirs dirs_;
};

TEST_F(TemporaryFiles, AKilledExportsTemporaryFileIsRemovedAtTheNextStart)
{
    const fs::path folder = documents();
    write_text(folder / "passwords.csv", "the user's earlier export");
    // A file of the user's named as the writer names another target's.
    write_text(folder / ".notes.txt.tmpAbC123", "the user's own");
    const std::string csv = "name,username,password\r\nbank,alice,Tr0ub4dor&3\r\nmail,alice,c0rrect-h0rse\r\n";

    killed_after([&] {
        auto* writer = new AtomicFileWriter(folder / "passwords.csv", export_write_options(0600));
        writer->write(csv.substr(0, csv.find("mail,")));  // stopped before the last record
    });
    const auto left = files_starting(folder, ".passwords.csv.tmp");
    ASSERT_EQ(left.size(), 1u);
    ASSERT_NE(read_text(left[0]).find("Tr0ub4dor&3"), std::string::npos);

    // The next start, however soon.
    EXPECT_EQ(remove_interrupted_writes(), 1);
    EXPECT_TRUE(files_starting(folder, ".passwords.csv.tmp").empty());
    EXPECT_EQ(read_text(folder / "passwords.csv"), "the user's earlier export");
    EXPECT_EQ(read_text(folder / ".notes.txt.tmpAbC123"), "the user's own");
    EXPECT_FALSE(fs::exists(data() / UNFINISHED_EXPORTS_FILE));
}

TEST_F(TemporaryFiles, AnExportThatFailsOrIsGivenUpLeavesNoTemporaryFile)
{
    const fs::path folder = documents();
    {
        AtomicFileWriter given_up(folder / "passwords.csv", export_write_options());
        given_up.write("name,password\r\nbank,Tr0ub4dor&3\r\n");
        EXPECT_TRUE(fs::exists(data() / UNFINISHED_EXPORTS_FILE));
    }
    // A folder in the target's place: the rename fails after the content is
    // written.
    fs::create_directories(folder / "report.txt" / "inside");
    EXPECT_THROW(write_file_atomic(folder / "report.txt", "audit", export_write_options()), qf::OSError);
    EXPECT_THROW(write_file_atomic(folder / "missing" / "a.csv", "x", export_write_options()),
                 qf::FileNotFoundError);

    EXPECT_TRUE(files_starting(folder, ".").empty());
    EXPECT_FALSE(fs::exists(folder / "passwords.csv"));
    EXPECT_FALSE(fs::exists(data() / UNFINISHED_EXPORTS_FILE));
}

TEST_F(TemporaryFiles, AnExportFolderOutOfReachIsLookedAtAgainAtALaterStart)
{
    const fs::path drive = dirs_.root() / "usb-drive";  // unplugged at the next start
    killed_after([&] {
        fs::create_directories(drive);
        auto* writer = new AtomicFileWriter(drive / "export.csv", export_write_options());
        writer->write("name,password\r\n");
        fs::rename(drive, dirs_.root() / "unplugged");
    });
    EXPECT_EQ(remove_interrupted_writes(), 0);
    ASSERT_TRUE(fs::exists(data() / UNFINISHED_EXPORTS_FILE));

    fs::rename(dirs_.root() / "unplugged", drive);  // plugged in again
    EXPECT_EQ(remove_interrupted_writes(), 1);
    EXPECT_TRUE(files_starting(drive, ".").empty());
    EXPECT_FALSE(fs::exists(data() / UNFINISHED_EXPORTS_FILE));
}

TEST_F(TemporaryFiles, StartUpClearsEveryWritersLeftoversInTheProgramsFolders)
{
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(30);
    const fs::path pro = data() / "backups" / "pro";
    const fs::path lab = data() / "backups" / "lab";
    const fs::path per_user = dirs_.home() / ".quillforge";
    for (const auto& dir : {pro, lab, per_user}) create_private_dirs(dir);

    struct Case {
        fs::path path;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        // The master-password change's re-sealed backups.
        {pro / "vault_pro_2026-03-12_17-07-35.ksb.tmp", true, true},
        {lab / "vault_lab_2026-03-12_17-07-35-2.ksb.gz.tmp", true, true},
        {pro / "vault_pro_2026-03-12_17-09-00.ksb.tmp", false, false},  // may be written right now
        // The crash-safe writer's, in the per-user folder.
        {per_user / ".password_rotations.json.tmpQ1w2E3", true, true},
        {per_user / ".coherent_templates.json.tmpR4t5Y6", true, true},
        {per_user / ".password_rotations.json.tmpU7i8O9", false, false},  // another copy's, being written
        // Not the writers' names, or not where they write them.
        {per_user / "quillforge.log", true, false},
        {pro / "vault_pro_2026-03-12_17-07-35.ksb", true, false},
        {pro / "notes.tmp", true, false},
        {data() / "vault_pro.ksb.tmp", true, false},
    };
    for (const Case& c : cases) {
        write_text(c.path, "left");
        if (c.old) fs::last_write_time(c.path, old);
    }

    EXPECT_EQ(remove_interrupted_writes(), 4);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
}

}  // namespace
