// Crash-safe file writes for every file the program owns.
//
// The new content goes to a temporary file in the target's own folder, is
// flushed to disk, then renamed over the target: a crash leaves either the
// old file or the new one, never a torn one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qf::core {

struct AtomicWriteOptions {
    // Permission bits of the new file (e.g. 0600 for vault files). When unset,
    // an existing target keeps its mode and a new file gets 0644.
    std::optional<unsigned> mode;
};

// Writes `data` to `path` atomically. Throws qf::OSError kinds
// (FileNotFoundError for a missing folder, PermissionError, OSError) with
// the system's reason; the temporary file never survives a failure.
void write_file_atomic(const std::filesystem::path& path, std::string_view data,
                       const AtomicWriteOptions& options = {});

// Reads a whole file as bytes. Throws FileNotFoundError, PermissionError or
// OSError.
std::string read_file_bytes(const std::filesystem::path& path);

// Moves an unreadable file out of the way before it gets replaced:
// "<name>.unreadable-<YYYYmmdd_HHMMSS>" beside it. Returns the new path, or
// nothing when the file could not be moved (or does not exist).
std::optional<std::filesystem::path> set_aside_unreadable(const std::filesystem::path& path);

}  // namespace qf::core
