// Every log line of the program (all levels) while alive: the message and the
// error text of each record, safe to read from any thread.
#pragma once

#include "core/logging.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qf::testing {

class LogCapture : public core::LogOutput {
public:
    LogCapture() : LogOutput(core::LogLevel::Debug) {}
    void write_record(const core::LogRecord& record) override
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(record.message + "\n" + record.exception);
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& text) const
    {
        for (const auto& line : lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Registers a capture with the root logger for its life.
struct ScopedLogCapture {
    ScopedLogCapture() : capture(std::make_shared<LogCapture>()) { core::add_root_output(capture); }
    ~ScopedLogCapture() { core::remove_root_output(capture); }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
    std::shared_ptr<LogCapture> capture;
};

}  // namespace qf::testing
