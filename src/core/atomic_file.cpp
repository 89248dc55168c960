/*
 * Replaces files so that a reader of the target path finds either the old content or the complete
 * new one, and gathers the reading, directory and clean-up helpers that go with it.
 * AtomicFileWriter fills a temporary file beside the target, and commit() flushes it and renames
 * it over the target; a failure or destruction before that removes it. Its descriptor doubles as
 * the state: once fd_ is negative, write() and commit() throw. The name checks recognise the
 * temporary names the writer produces, so that leftovers of a killed process can be removed by
 * age.
 */
#include "core/atomic_file.h"

#include "common/errors.h"
#include "common/large_buffer.h"
#include "core/clock.h"
#include "core/export_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>

namespace qf::core {

void throw_os_error(int err, const std::filesystem::path& path)
{
    // Gives for example "[Errno 2] No such file or directory: '/x'".
    std::string msg = "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path.string() + "'";
    switch (err) {
    case ENOENT: throw FileNotFoundError(msg);
    case EACCES:
    case EPERM: throw PermissionError(msg);
    case EISDIR: throw IsADirectoryError(msg);
    case EEXIST: throw FileExistsError(msg);
    default: throw OSError(msg);
    }
}

namespace {

// Written parts are sent to disk once this much has gathered.
constexpr std::uint64_t WRITEBACK_STEP = 1 << 20;

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path path, const AtomicWriteOptions& options)
    : path_(std::move(path)), export_target_(options.export_target)
{
    const std::filesystem::path dir = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
    const unsigned mode = options.mode.value_or(PRIVATE_FILE_MODE);
    // Recorded before the temporary file exists: a kill at any point after
    // this leaves nothing the next start does not know of.
    if (export_target_) record_unfinished_export(path_);
    // The temporary file sits in the target's own folder because rename() cannot cross file
    // systems. For "a.db" the name looks like ".a.db.tmpAb12Cd", the form
    // is_atomic_temporary_name() tests for, so the two must change together.
    std::string tmpl = (dir / ("." + path_.filename().string() + ".tmpXXXXXX")).string();
    fd_ = ::mkstemp(tmpl.data());
    if (fd_ < 0) {
        // Saved first, since forgetting the export may change errno.
        const int err = errno;
        if (export_target_) forget_unfinished_export(path_);
        throw_os_error(err, path_);
    }
    tmp_ = tmpl;
    // mkstemp() creates the file for the owner only; fchmod() then sets the exact mode, untouched
    // by the umask. A throwing constructor gets no destructor call, so fail() has to clean up
    // itself.
    if (::fchmod(fd_, mode) != 0) fail(errno);
}

AtomicFileWriter::~AtomicFileWriter()
{
    // After commit() or a failure fd_ is already negative, so nothing is removed twice.
    if (fd_ >= 0) discard();
}

void AtomicFileWriter::discard() noexcept
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(tmp_.c_str());
    if (export_target_) forget_unfinished_export(path_);
}

void AtomicFileWriter::fail(int err)
{
    // The error number arrives by value, so the system calls in discard() cannot overwrite it.
    discard();
    throw_os_error(err, path_);
}

void AtomicFileWriter::write(std::string_view part)
{
    if (fd_ < 0) throw OSError("[Errno 9] " + std::string(std::strerror(EBADF)) + ": '" + path_.string() + "'");
    const char* p = part.data();
    size_t left = part.size();
    while (left > 0) {
        // write() may take only part of the data or be interrupted by a signal; the loop carries
        // on from the first byte not yet taken.
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    written_ += part.size();
#ifdef __linux__
    // Start writing out what has gathered; the final flush waits for it.
    if (written_ - flushing_from_ >= WRITEBACK_STEP) {
        ::sync_file_range(fd_, static_cast<off64_t>(flushing_from_), static_cast<off64_t>(written_ - flushing_from_),
                          SYNC_FILE_RANGE_WRITE);
        // Moves on whatever the call above returned: it only starts the writing early, and the
        // fsync() in commit() is what guarantees the data.
        flushing_from_ = written_;
    }
#endif
}

WrittenFile AtomicFileWriter::commit()
{
    if (fd_ < 0) throw OSError("[Errno 9] " + std::string(std::strerror(EBADF)) + ": '" + path_.string() + "'");
    // Flushed before the rename, so that after a crash the target name cannot stand for content
    // that never reached the disk.
    if (::fsync(fd_) != 0) fail(errno);
    struct stat written {};
    // Device and inode are read while the file is open. A rename keeps both, so
    // link_written_file() can later tell whether the path still holds this file.
    if (::fstat(fd_, &written) != 0) fail(errno);
    const int fd = fd_;
    // Cleared before close(), so that a failing close() does not lead discard() to close the same
    // descriptor again.
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) fail(errno);
    // From here the target is complete, so the export no longer counts as unfinished. Failures to
    // sync the folder below are not reported.
    if (export_target_) forget_unfinished_export(path_);
    // Make the rename itself durable.
    const std::filesystem::path dir = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return WrittenFile{path_, static_cast<std::uint64_t>(written.st_dev), static_cast<std::uint64_t>(written.st_ino)};
}

WrittenFile write_file_atomic(const std::filesystem::path& path, std::string_view data,
                              const AtomicWriteOptions& options)
{
    AtomicFileWriter file(path, options);
    file.write(data);
    return file.commit();
}

bool link_written_file(const WrittenFile& written, const std::filesystem::path& link_path)
{
    // link() never follows a symbolic link at the source: a path turned
    // into a link since the write fails the identity check below.
    if (::link(written.path.c_str(), link_path.c_str()) != 0) {
        return false;
    }
    struct stat linked {};
    // lstat() looks at the new link itself, so a symbolic link fails the regular-file test instead
    // of being followed. On a mismatch the new name is removed again.
    const bool same = ::lstat(link_path.c_str(), &linked) == 0 && S_ISREG(linked.st_mode) &&
                      static_cast<std::uint64_t>(linked.st_dev) == written.device &&
                      static_cast<std::uint64_t>(linked.st_ino) == written.inode;
    if (!same) {
        ::unlink(link_path.c_str());
    }
    return same;
}

FileReader::FileReader(std::filesystem::path path) : path_(std::move(path))
{
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw_os_error(errno, path_);
    }
    struct stat st {};
    // The size is only a hint for the first buffer of read_rest(). Pipes and devices have no
    // useful one and are read by growing the buffer.
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) size_ = static_cast<size_t>(st.st_size);
}

FileReader::~FileReader()
{
    if (fd_ >= 0) ::close(fd_);
}

size_t FileReader::read_into(std::string& out, size_t from)
{
    size_t have = from;
    // Stops only when the buffer is full or the file ends, so a short count tells the caller that
    // the end was reached.
    while (have < out.size()) {
        ssize_t n = ::read(fd_, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_os_error(errno, path_);
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    done_ += have - from;
    return have - from;
}

std::string FileReader::read(size_t at_most)
{
    std::string out(at_most, '\0');
    out.resize(read_into(out, 0));
    return out;
}

void FileReader::read_rest(std::string& out)
{
    // Straight into a buffer of the size left (one more byte shows whether
    // the file grew since); a file that keeps growing is read to its end.
    size_t have = out.size();
    // Text already in the string is kept and the file's bytes follow it. With 100 bytes left and
    // an empty string the buffer is 101; reading 100 leaves it unfilled, which proves the end.
    resize_large_buffer(out, have + (size_ > done_ ? size_ - done_ : 0) + 1);
    for (;;) {
        const size_t n = read_into(out, have);
        have += n;
        if (have < out.size()) break;
        // Grows by half but at least 65536 bytes, so a growing file or one of unknown size does
        // not need a resize for every few bytes.
        out.resize(out.size() + std::max<size_t>(out.size() / 2, 65536));
    }
    out.resize(have);
}

std::string read_file_bytes(const std::filesystem::path& path)
{
    FileReader file(path);
    std::string out;
    file.read_rest(out);
    return out;
}

void create_private_dirs(const std::filesystem::path& dir)
{
    if (dir.empty()) return;
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return;
    const auto parent = dir.parent_path();
    // Parents come first, since mkdir() makes one level only. Folders that already exist keep
    // their mode.
    if (!parent.empty() && parent != dir) create_private_dirs(parent);
    if (::mkdir(dir.c_str(), PRIVATE_DIR_MODE) != 0) {
        const int err = errno;
        // Another process may have created the folder since the check above; that counts as
        // success, while a plain file of that name does not.
        if (err == EEXIST && std::filesystem::is_directory(dir, ec)) return;
        throw_os_error(err, dir);
    }
}

std::FILE* open_private_append(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, PRIVATE_FILE_MODE);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The mode given to open() applies only to a new file. An existing one loses its group and
    // other bits here, for example 0644 becomes 0600.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
        ::fchmod(fd, st.st_mode & 0700);
    }
    std::FILE* f = ::fdopen(fd, "ab");
    if (!f) {
        const int err = errno;
        ::close(fd);
        // close() may change errno, and the caller should see why fdopen() failed.
        errno = err;
    }
    return f;
}

bool is_atomic_temporary_name_of(std::string_view name, std::string_view target_name)
{
    // The exact length rules out longer targets that merely begin alike: for "a.db" it must be 1 +
    // 4 + 4 + 6 = 15.
    return !target_name.empty() && is_atomic_temporary_name(name) &&
           name.size() == 1 + target_name.size() + 4 + 6 && name.substr(1, target_name.size()) == target_name;
}

bool is_atomic_temporary_name(std::string_view name)
{
    // "." + target name (at least one character) + ".tmp" + 6 characters.
    constexpr std::string_view marker = ".tmp";
    // The shortest match has 12 characters; this check also keeps the substr() offsets below in
    // range.
    if (name.size() < 1 + 1 + marker.size() + 6 || name.front() != '.') return false;
    const auto suffix = name.substr(name.size() - 6);
    for (const char c : suffix) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return name.substr(name.size() - 6 - marker.size(), marker.size()) == marker;
}

int remove_stale_temporary_files(const std::filesystem::path& dir, std::chrono::seconds min_age)
{
    return remove_stale_temporary_files(dir, is_atomic_temporary_name, min_age);
}

int remove_stale_temporary_files(const std::filesystem::path& dir,
                                 const std::function<bool(std::string_view name)>& is_temporary,
                                 std::chrono::seconds min_age)
{
    int removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return 0;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const auto& entry = *it;
        const std::string name = entry.path().filename().string();
        // The caller's test sees the bare file name, without its folder.
        if (!is_temporary(name)) continue;
        // Never follow a link or touch a folder that merely looks like one.
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        const auto changed = entry.last_write_time(ec);
        // A younger file may still be in use by a running writer, so it stays, as does one whose
        // time cannot be read.
        if (ec || now - changed < min_age) continue;
        if (std::filesystem::remove(entry.path(), ec) && !ec) ++removed;
    }
    return removed;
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
    // A second file set aside within the same second gets "-2", then "-3". Without the search
    // rename() would replace the earlier one.
    for (int i = 2; std::filesystem::exists(target, ec); ++i) {
        target = path;
        target += ".unreadable-" + stamp + "-" + std::to_string(i);
    }
    std::filesystem::rename(path, target, ec);
    // The result is empty both here and when there was nothing to move; on a failed rename the
    // file stays under its old name.
    if (ec) {
        return std::nullopt;
    }
    return target;
}

}  // namespace qf::core
