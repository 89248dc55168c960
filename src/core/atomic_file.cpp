#include "core/atomic_file.h"

#include "common/errors.h"
#include "core/clock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>

namespace qf::core {
namespace {

[[noreturn]] void throw_errno(int err, const std::filesystem::path& path)
{
    std::string msg = "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path.string() + "'";
    switch (err) {
    case ENOENT: throw FileNotFoundError(msg);
    case EACCES:
    case EPERM: throw PermissionError(msg);
    case EISDIR: throw IsADirectoryError(msg);
    default: throw OSError(msg);
    }
}

}  // namespace

void write_file_atomic(const std::filesystem::path& path, std::string_view data, const AtomicWriteOptions& options)
{
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    unsigned mode = 0644;
    struct stat st {};
    if (options.mode) {
        mode = *options.mode;
    } else if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }

    std::string tmpl = (dir / ("." + path.filename().string() + ".tmpXXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        throw_errno(errno, path);
    }
    const std::filesystem::path tmp(tmpl);
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw_errno(err, path);
    };
    if (::fchmod(fd, mode) != 0) fail(errno);
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw_errno(err, path);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw_errno(err, path);
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::string read_file_bytes(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw_errno(errno, path);
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw_errno(err, path);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::filesystem::path> set_aside_unreadable(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return std::nullopt;
    }
    const std::string stamp = Clock::now().toString("yyyyMMdd_HHmmss").toStdString();
    std::filesystem::path target = path;
    target += ".unreadable-" + stamp;
    for (int i = 2; std::filesystem::exists(target, ec); ++i) {
        target = path;
        target += ".unreadable-" + stamp + "-" + std::to_string(i);
    }
    std::filesystem::rename(path, target, ec);
    if (ec) {
        return std::nullopt;
    }
    return target;
}

}  // namespace qf::core
