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

TEST(AtomicFile, FailuresNameTheirKind)
{
    QTemporaryDir tmp;
    const fs::path dir(tmp.path().toStdString());
    EXPECT_THROW(write_file_atomic(dir / "missing" / "x.json", "{}"), qf::FileNotFoundError);
    try {
        read_file_bytes(dir / "nope.json");
        FAIL() << "no error";
    } catch (const qf::Error& e) {
        EXPECT_STREQ(e.kind(), "FileNotFoundError");
    }
}

TEST(AtomicFile, SetAsideKeepsEveryUnreadableCopy)
{
    QTemporaryDir tmp;
    const fs::path target = fs::path(tmp.path().toStdString()) / "settings.json";
    Clock::set_fixed(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    write_file_atomic(target, "{broken");
    auto first = set_aside_unreadable(target);
    write_file_atomic(target, "{broken again");
    auto second = set_aside_unreadable(target);
    Clock::reset();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename().string(), "settings.json.unreadable-20260102_030405");
    EXPECT_NE(*first, *second);
    EXPECT_EQ(read_file_bytes(*first), "{broken");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(set_aside_unreadable(target).has_value());
}

}  // namespace
