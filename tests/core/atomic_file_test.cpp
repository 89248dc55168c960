/*
 * Checks the atomic file writer and its helpers against real files, each test in a temporary
 * folder of its own. A write goes to a temporary file beside the target and takes the target's
 * place only at the end, so several tests count the folder's entries to find leftovers. The
 * WrittenFile a write returns carries the path, device and inode, which link_written_file() later
 * uses to tell whether the path still names those bytes. Two tests change state shared by the
 * whole process, the fixed clock and the umask, and put it back before they end.
 */
#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/clock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;

TEST(AtomicFile, ReplacesContentAndKeepsOrSetsMode)
{
    QTemporaryDir tmp;
    const fs::path target = fs::path(tmp.path().toStdString()) / "vault.ksb";
    write_file_atomic(target, "first", {0600});
    // No mode is given here, and the file must still end up with the 0600 set by the first write.
    write_file_atomic(target, "second");
    EXPECT_EQ(read_file_bytes(target), "second");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    int count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(target.parent_path())) ++count;
    EXPECT_EQ(count, 1);
}

TEST(AtomicFile, LinksOnlyTheBytesItWrote)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    const fs::path target = dir / "vault.ksb";
    const WrittenFile first = write_file_atomic(target, "first");
    EXPECT_EQ(first.path, target);
    ASSERT_TRUE(link_written_file(first, dir / "linked"));
    EXPECT_EQ(read_file_bytes(dir / "linked"), "first");

    // Once the path names other bytes, no link is made and nothing is left.
    write_file_atomic(target, "second");
    // The second write put a different file at the path, so the inode in first no longer matches.
    // The earlier link still holds "first".
    EXPECT_FALSE(link_written_file(first, dir / "stale"));
    EXPECT_FALSE(fs::exists(dir / "stale"));
    // The path turned into a symbolic link to the bytes written: still refused.
    const WrittenFile real = write_file_atomic(dir / "real", "third");
    fs::remove(target);
    fs::create_symlink(dir / "real", target);
    // Built by hand from the link's path and the real file's identity. A check that followed the
    // link would find a match, so the path itself has to be examined.
    EXPECT_FALSE(link_written_file(WrittenFile{target, real.device, real.inode}, dir / "through"));
    // symlink_status() does not follow links, so even a link that points nowhere would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "through")));
    // A taken name is never replaced.
    EXPECT_FALSE(link_written_file(real, dir / "linked"));
    EXPECT_EQ(read_file_bytes(dir / "linked"), "first");
}

TEST(AtomicFile, PartWriterReplacesOnlyWhenCommitted)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    const fs::path target = dir / "vault.ksb";
    write_file_atomic(target, "old");
    auto entries = [&] {
        int count = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++count;
        return count;
    };
    {
        // Abandoned halfway (the seal failed): the target keeps its bytes and
        // the temporary file goes.
        AtomicFileWriter file(target);
        file.write("new ");
        // The target and the temporary file. When the block ends, the writer is destroyed without
        // a commit and the count drops back to one.
        EXPECT_EQ(entries(), 2);
    }
    EXPECT_EQ(read_file_bytes(target), "old");
    EXPECT_EQ(entries(), 1);

    // Parts large enough to be sent to disk as they come.
    const std::string big(3 << 20, 'x');
    AtomicFileWriter file(target);
    file.write("new ");
    file.write(big);
    file.write("");
    file.write("end");
    EXPECT_EQ(read_file_bytes(target), "old");
    const WrittenFile written = file.commit();
    EXPECT_EQ(read_file_bytes(target), "new " + big + "end");
    ASSERT_TRUE(link_written_file(written, dir / "linked"));
    // The target and its link: the commit has left no temporary file.
    EXPECT_EQ(entries(), 2);
    EXPECT_THROW(file.write("more"), qf::OSError);
}

TEST(AtomicFile, FailuresNameTheirKind)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    // The parent folder is not created on the way. Its absence is reported as a missing file.
    EXPECT_THROW(write_file_atomic(dir / "missing" / "x.json", "{}"), qf::FileNotFoundError);
    try {
        read_file_bytes(dir / "nope.json");
        // Reached only if the read did not throw. Without it the test would pass with no error at
        // all.
        FAIL() << "no error";
    } catch (const qf::Error& e) {
        EXPECT_STREQ(e.kind(), "FileNotFoundError");
    }
}

TEST(AtomicFile, SetAsideKeepsEveryUnreadableCopy)
{
    QTemporaryDir tmp;
    const fs::path target = fs::path(tmp.path().toStdString()) / "settings.json";
    // With the clock fixed, both copies get the same time in their name, so the second has to find
    // another one instead of replacing the first.
    Clock::set_fixed(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    write_file_atomic(target, "{broken");
    auto first = set_aside_unreadable(target);
    write_file_atomic(target, "{broken again");
    auto second = set_aside_unreadable(target);
    // Comes before the fatal check, which could otherwise leave the test early with the clock
    // still fixed for the tests that follow.
    Clock::reset();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename().string(), "settings.json.unreadable-20260102_030405");
    EXPECT_NE(*first, *second);
    EXPECT_EQ(read_file_bytes(*first), "{broken");
    EXPECT_FALSE(fs::exists(target));
    // The file has already been moved away, so there is nothing to set aside and no path is
    // returned.
    EXPECT_FALSE(set_aside_unreadable(target).has_value());
}

TEST(AtomicFile, RecognisesOnlyItsOwnTemporaryNames)
{
    // A name counts when it has a leading dot, a target name that is not empty, ".tmp" and then
    // exactly six letters or digits.
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {".settings.json.tmpAb12Cd", true},
        {".vault_pro.ksb.tmpZZZZZZ", true},
        {".x.tmp000000", true},
        {".settings.json.tmpAb12C", false},    // five characters
        {".settings.json.tmpAb12C!", false},
        {"settings.json.tmpAb12Cd", false},    // no leading dot
        {"..tmpAb12Cd", false},                // no target name
        {".settings.json.tmp", false},
        {".settings.json", false},
        {"settings.json", false},
        {".backup_metadata.json", false},
        {"vault_pro.ksb", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_atomic_temporary_name(c.name), c.temporary) << c.name;
}

TEST(AtomicFile, StaleTemporaryFilesAreRemovedFromTheFolderOnly)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    const auto now = fs::file_time_type::clock::now();
    // The time is set after the write, which would otherwise stamp the file as new. The ages of 9
    // and 11 minutes lie on either side of the limit.
    auto make = [&](const std::string& name, std::chrono::minutes age) {
        write_file_atomic(dir / name, "x");
        fs::last_write_time(dir / name, now - age);
    };
    make(".settings.json.tmpOld111", std::chrono::minutes(11));
    make(".vault_pro.ksb.tmpOld222", std::chrono::minutes(600));
    make(".history.json.tmpNew333", std::chrono::minutes(9));  // a save may still be writing it
    make("settings.json", std::chrono::minutes(600));
    make(".settings.json.tmpShort", std::chrono::minutes(600));
    // The name fits the pattern, but this is a folder, and only files are removed.
    fs::create_directories(dir / ".folder.tmpAbCdEf");
    fs::create_directories(dir / "sub");
    make("sub/.deeper.json.tmpOld444", std::chrono::minutes(600));
    // A link that looks like a temporary file: neither it nor its target go.
    make("target.json", std::chrono::minutes(600));
    // Its target is 600 minutes old, so an age read through the link would make the link look
    // stale.
    fs::create_symlink(dir / "target.json", dir / ".link.json.tmpOld555");

    // The two old files at the top level. The file in sub stays because subfolders are not
    // searched.
    EXPECT_EQ(remove_stale_temporary_files(dir), 2);
    EXPECT_FALSE(fs::exists(dir / ".settings.json.tmpOld111"));
    EXPECT_FALSE(fs::exists(dir / ".vault_pro.ksb.tmpOld222"));
    for (const char* kept : {".history.json.tmpNew333", "settings.json", ".settings.json.tmpShort",
                             ".folder.tmpAbCdEf", "sub/.deeper.json.tmpOld444", "target.json"}) {
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    }
    EXPECT_TRUE(fs::is_symlink(dir / ".link.json.tmpOld555"));
    EXPECT_EQ(remove_stale_temporary_files(dir / "missing"), 0);
}

TEST(AtomicFile, NewFilesAndFoldersArePrivateAndWiderFilesAreTightened)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    // Under this umask a plainly created file would be readable by others (0666 becomes 0644), so
    // the 0600 below must come from the code. The umask belongs to the whole process and is
    // restored at the end.
    const mode_t old_mask = ::umask(022);
    auto mode = [](const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    };
    create_private_dirs(dir / "a" / "b");
    EXPECT_EQ(mode(dir / "a"), 0700u);
    EXPECT_EQ(mode(dir / "a" / "b"), 0700u);
    ::chmod((dir / "a").c_str(), 0755);
    create_private_dirs(dir / "a" / "c");
    EXPECT_EQ(mode(dir / "a"), 0755u);  // an existing folder is left as it is

    write_file_atomic(dir / "new.json", "{}");
    EXPECT_EQ(mode(dir / "new.json"), 0600u);
    ::chmod((dir / "new.json").c_str(), 0644);
    // Writing without a mode narrows the 0644 set just above back to 0600. A wider mode has to be
    // asked for, as with 0640 below.
    write_file_atomic(dir / "new.json", "{}");
    EXPECT_EQ(mode(dir / "new.json"), 0600u);
    write_file_atomic(dir / "chosen", "x", {0640});
    EXPECT_EQ(mode(dir / "chosen"), 0640u);

    std::FILE* f = open_private_append(dir / "log");
    ASSERT_NE(f, nullptr);
    std::fputs("one\n", f);
    std::fclose(f);
    EXPECT_EQ(mode(dir / "log"), 0600u);
    ::chmod((dir / "log").c_str(), 0664);
    // Opening an existing log narrows its mode too and keeps its content, so both lines are there
    // at the end.
    f = open_private_append(dir / "log");
    ASSERT_NE(f, nullptr);
    std::fputs("two\n", f);
    std::fclose(f);
    EXPECT_EQ(mode(dir / "log"), 0600u);
    EXPECT_EQ(read_file_bytes(dir / "log"), "one\ntwo\n");

    write_file_atomic(dir / "file", "x");
    // The name is taken by a file, which is reported differently from a path that would have to
    // pass through that file.
    EXPECT_THROW(create_private_dirs(dir / "file"), qf::FileExistsError);
    EXPECT_THROW(create_private_dirs(dir / "file" / "below"), qf::OSError);
    ::umask(old_mask);
}

}  // namespace
