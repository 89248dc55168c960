/*
 * Keeps, in one JSON file in the data folder, the list of exports still being written, and clears
 * up after those that never finished. An entry is added before an export's temporary file exists
 * and taken off when the export ends, so whatever is still listed at start marks an interrupted
 * write. Each change reads the whole list, edits it in memory and writes it back under one mutex.
 * Recording and forgetting turn their failures into warnings, so they cannot stop the export
 * itself.
 */
#include "core/export_journal.h"

#include "common/errors.h"
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/paths.h"

#include <mutex>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace qf::core {
namespace {

namespace fs = std::filesystem;

Logger& journal_log()
{
    static Logger& log = get_logger("quillforge.exports");
    return log;
}

std::mutex& journal_mutex()
{
    static std::mutex mutex;
    return mutex;
}

fs::path journal_path()
{
    return data_dir() / UNFINISHED_EXPORTS_FILE;
}

// {"exports": [{"folder": ..., "name": ...}, ...]}; a missing or unreadable
// list reads as empty.
Json read_list()
{
    Json list = Json::array();
    try {
        const Json doc = json_loads(read_file_bytes(journal_path()));
        // A document that is not an object gives end(), so the next test fails and the list stays
        // empty without an error.
        const auto it = doc.is_object() ? doc.find("exports") : doc.end();
        if (it != doc.end() && it->is_array()) {
            for (const Json& item : *it) {
                // A missing key reads as null here, so it fails the string test instead of
                // throwing. remove_unfinished_exports relies on this filter when it takes both
                // fields as strings unchecked.
                if (item.is_object() && item.value("folder", Json()).is_string() &&
                    item.value("name", Json()).is_string()) {
                    list.push_back(item);
                }
            }
        }
    } catch (const FileNotFoundError&) {
        // No export under way.
    } catch (...) {
        journal_log().warning("[EXPORT] The list of unfinished exports cannot be read: " + current_error_text());
    }
    return list;
}

void write_list(const Json& list)
{
    // No exports is stored as no file at all, which read_list takes as empty. The error code is
    // ignored because the file may already be gone.
    if (list.empty()) {
        std::error_code ec;
        fs::remove(journal_path(), ec);
        return;
    }
    Json doc = Json::object();
    doc["exports"] = list;
    write_file_atomic(journal_path(), json_dumps_indent(doc));
}

// Recording and forgetting both build their entry here, and forgetting finds it by equality, so
// the same target must give the same text. The folder is made absolute because the next start may
// have another working folder: "./out/a.csv" written from /tmp gives folder "/tmp/out" and name
// "a.csv".
Json entry_of(const fs::path& target)
{
    std::error_code ec;
    fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const fs::path absolute = fs::absolute(folder, ec);
    if (!ec) folder = absolute;
    Json entry = Json::object();
    entry["folder"] = folder.lexically_normal().string();
    entry["name"] = target.filename().string();
    return entry;
}

bool is_own_regular_file(const fs::path& path)
{
    struct stat st {};
    // lstat describes a link itself, not what it points to, so a link fails the regular-file test.
    // A path that cannot be examined counts as not ours.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

void record_unfinished_export(const fs::path& target) noexcept
{
    try {
        std::lock_guard guard(journal_mutex());
        Json list = read_list();
        list.push_back(entry_of(target));
        write_list(list);
    } catch (...) {
        // The function is noexcept, so an exception leaving the logger would end the program;
        // hence the second try.
        try {
            journal_log().warning("[EXPORT] The export being written could not be listed: " + current_error_text());
        } catch (...) {
            // Logging itself failed: the export goes on unlisted.
            return;
        }
    }
}

void forget_unfinished_export(const fs::path& target) noexcept
{
    try {
        std::lock_guard guard(journal_mutex());
        Json list = read_list();
        const Json entry = entry_of(target);
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it == entry) {
                list.erase(it);
                write_list(list);
                // Only the first match goes: a target being written twice has two equal entries,
                // and the other write still needs its own.
                return;
            }
        }
    } catch (...) {
        try {
            journal_log().warning("[EXPORT] A finished export could not be taken off the list: " +
                                  current_error_text());
        } catch (...) {
            // Logging itself failed: the next start clears the entry.
            return;
        }
    }
}

int remove_unfinished_exports()
{
    // Held for the whole sweep: an export recorded meanwhile would otherwise be lost when the
    // shortened list is written at the end.
    std::lock_guard guard(journal_mutex());
    const Json list = read_list();
    Json unreached = Json::array();
    int removed = 0;
    for (const Json& entry : list) {
        const fs::path folder = entry["folder"].get<std::string>();
        const std::string name = entry["name"].get<std::string>();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) {
            // A removable drive not plugged in, say: looked at again next time.
            unreached.push_back(entry);
            continue;
        }
        for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const fs::path path = it->path();
            if (!is_atomic_temporary_name_of(path.filename().string(), name) || !is_own_regular_file(path)) continue;
            if (::unlink(path.c_str()) == 0) {
                ++removed;
                journal_log().info("[CLEANUP] Removed the temporary file of an unfinished export: " + path.string());
            }
        }
    }
    try {
        write_list(unreached);
    } catch (...) {
        journal_log().warning("[EXPORT] The list of unfinished exports cannot be written: " + current_error_text());
    }
    return removed;
}

}  // namespace qf::core
