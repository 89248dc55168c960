// Shared ground of the vault file-operation tests: a scratch folder, sealing
// with the fast key derivation, file modes, immutable files (a path that
// even root cannot replace) and a capture of every log line.
#pragma once

#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/logging.h"
#include "sealcask/sealcask.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/log_capture.h"
#include "support/temp_folders.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vault_files_test {

namespace fs = std::filesystem;
using qf::Json;

inline Json sample_document(int entries = 2, const std::string& tag = "a")
{
    Json doc = Json::object();
    doc["version"] = 1;
    doc["entries"] = Json::array();
    for (int i = 0; i < entries; ++i) {
        doc["entries"].push_back(
            Json{{"id", tag + std::to_string(i)}, {"service", "svc" + std::to_string(i)}, {"password", "pw" + tag}});
    }
    doc["metadata"] = Json{{"timeline", Json::array()}};
    return doc;
}

// Sealed with PBKDF2 (the fast road); opening accepts either derivation.
inline std::string seal(const Json& doc, const std::string& password, const std::string& profile = "PRO")
{
    return sealcask::encrypt_vault_dict(doc, password, profile, false);
}

inline bool opens_with(const std::string& sealed, const std::string& password)
{
    try {
        sealcask::decrypt_vault_bytes(sealed, password);
        return true;
    } catch (...) {
        return false;
    }
}

inline std::string read(const fs::path& path) { return qf::core::read_file_bytes(path); }

inline void write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    qf::core::write_file_atomic(path, bytes);
}

using qf::testing::mode_of;

inline std::string fixture(const std::string& name)
{
    return read(qf::testing::fixture_path("sealcask/" + name));
}

using qf::testing::files_starting;

// Marks a file immutable while alive: nobody, root included, can rename
// over it, write it or remove it. Tests skip when the file system has no
// such flag.
class Immutable {
public:
    explicit Immutable(fs::path path) : path_(std::move(path)) { ok_ = set(true); }
    ~Immutable()
    {
        if (ok_) set(false);
    }
    bool ok() const { return ok_; }

private:
    bool set(bool on)
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    fs::path path_;
    bool ok_ = false;
};

using qf::testing::LogCapture;
using qf::testing::ScopedLogCapture;
using qf::testing::ScratchFolder;

}  // namespace vault_files_test
