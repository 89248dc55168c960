// Crash-safe file writes for every file the program owns.
//
// The new content goes to a temporary file in the target's own folder
// (".<name>.tmpXXXXXX"), is flushed to disk, then renamed over the target: a
// crash leaves either the old file or the new one, never a torn one (and at
// worst a stray temporary file, which the next start clears: see
// core_init.h). A write that fails or is given up removes its temporary
// file at once.
//
// Files and folders the program creates are private to the user: files
// 0600, folders 0700.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qf::core {

inline constexpr unsigned PRIVATE_FILE_MODE = 0600;
inline constexpr unsigned PRIVATE_DIR_MODE = 0700;

struct AtomicWriteOptions {
    // Permission bits of the new file. When unset, 0600: an existing target
    // with wider rights is tightened by the write.
    std::optional<unsigned> mode;
    // The target lies outside the program's own folders (an export to a
    // place the user chose): for as long as the temporary file exists, the
    // target is on the list of unfinished exports (export_journal.h), so the
    // next start removes what a killed write left there.
    bool export_target = false;
};

// The options of an export's write: export_target set, with `mode`.
inline AtomicWriteOptions export_write_options(std::optional<unsigned> mode = std::nullopt)
{
    return AtomicWriteOptions{mode, true};
}

// The file a write put in place: its path and the identity (device and
// inode) of what it wrote there, so a later step can tell whether the path
// still names those bytes.
struct WrittenFile {
    std::filesystem::path path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The same crash-safe write, fed part by part: the temporary file is created
// when the writer is, each part is appended as it comes (its writing out to
// disk started at once, so little is left to flush at the end), and
// commit() flushes, renames over `path` and flushes the folder. A writer
// that is not committed removes its temporary file: the target is never
// touched. Throws as write_file_atomic does.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path path, const AtomicWriteOptions& options = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view part);
    WrittenFile commit();

private:
    [[noreturn]] void fail(int err);

    void discard() noexcept;

    std::filesystem::path path_;
    std::filesystem::path tmp_;
    bool export_target_ = false;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    std::uint64_t flushing_from_ = 0;  // start of what is not yet sent to disk
};

// Writes `data` to `path` atomically. Throws qf::OSError kinds
// (FileNotFoundError for a missing folder, PermissionError, OSError) with
// the system's reason; the temporary file never survives a failure.
WrittenFile write_file_atomic(const std::filesystem::path& path, std::string_view data,
                              const AtomicWriteOptions& options = {});

// Gives `link_path` (a new name, in any folder of the same file system) to
// the file `written` put in place, when its path still names those very
// bytes: a hard link, which keeps them however `written.path` is replaced
// later (every write above replaces a file by a rename, never in place).
// Returns false, with nothing left at `link_path`, when the file system
// cannot link (another device, no link support) or the path names other
// bytes by now; the caller then writes a copy. The new name becomes durable
// with the next flushed write in its folder.
bool link_written_file(const WrittenFile& written, const std::filesystem::path& link_path);

// Reads a whole file as bytes. Throws FileNotFoundError, PermissionError or
// OSError.
std::string read_file_bytes(const std::filesystem::path& path);

// Reads a file in steps (its first bytes, then the rest), with the errors
// of read_file_bytes.
class FileReader {
public:
    explicit FileReader(std::filesystem::path path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Up to `at_most` next bytes (fewer at the end of the file).
    std::string read(std::size_t at_most);
    // Appends every byte left to `out`.
    void read_rest(std::string& out);

private:
    // Reads into out[from, ...) until it is full or the file ends; returns
    // the bytes read.
    std::size_t read_into(std::string& out, std::size_t from);

    std::filesystem::path path_;
    int fd_ = -1;
    std::size_t size_ = 0;  // the file's size when opened
    std::size_t done_ = 0;  // bytes read so far
};

// Moves an unreadable file out of the way before it gets replaced:
// "<name>.unreadable-<YYYYmmdd_HHMMSS>" beside it. Returns the new path, or
// nothing when the file could not be moved (or does not exist).
std::optional<std::filesystem::path> set_aside_unreadable(const std::filesystem::path& path);

// Creates `dir` and its missing parents, each new folder with mode 0700;
// existing folders are left as they are. Throws qf::OSError kinds
// (PermissionError, FileNotFoundError, OSError) with the system's reason.
void create_private_dirs(const std::filesystem::path& dir);

// Opens `path` for appending in binary mode: created 0600 when missing, and
// an existing file with wider rights is tightened to 0600. Returns nullptr
// (errno set) when it cannot be opened.
std::FILE* open_private_append(const std::filesystem::path& path);

// True for a name the atomic writer gives its temporary files:
// ".<target name>.tmp" followed by six letters or digits.
bool is_atomic_temporary_name(std::string_view name);
// The same, for the temporary files of one target name only.
bool is_atomic_temporary_name_of(std::string_view name, std::string_view target_name);

// Throws the qf::OSError kind of the system error `err` (FileNotFoundError,
// PermissionError, IsADirectoryError, FileExistsError, else OSError), its
// text "[Errno <n>] <reason>: '<path>'".
[[noreturn]] void throw_os_error(int err, const std::filesystem::path& path);

// Deletes, in `dir` only (not below), the atomic writer's temporary files
// whose last change is older than `min_age`: they are left by a write that
// was interrupted (the program was killed mid-save). Returns how many were
// removed; failures are skipped.
int remove_stale_temporary_files(const std::filesystem::path& dir,
                                 std::chrono::seconds min_age = std::chrono::minutes(10));
// The same for the regular files (never links or folders) whose names
// `is_temporary` accepts.
int remove_stale_temporary_files(const std::filesystem::path& dir,
                                 const std::function<bool(std::string_view name)>& is_temporary,
                                 std::chrono::seconds min_age = std::chrono::minutes(10));

}  // namespace qf::core
