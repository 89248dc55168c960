// Helpers shared by the sealing library's tests.
#pragma once

#include "common/errors.h"
#include "common/json_text.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace sealcask_test {

// Bytes of a file under tests/fixtures/sealcask.
inline std::string fixture(const std::string& name) { return qf::testing::fixture_bytes("sealcask/" + name); }

struct Caught {
    std::string kind;
    std::string message;
    std::exception_ptr cause;
};

// Runs fn and returns the kind, message and cause of the error it throws
// (kind "none" when it throws nothing).
inline Caught catch_error(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const qf::Error& e) {
        return {e.kind(), e.message(), e.cause()};
    } catch (const std::exception& e) {
        return {"std::exception", e.what(), nullptr};
    }
    return {"none", "", nullptr};
}

inline std::string cause_kind(const Caught& c)
{
    if (!c.cause) return "";
    try {
        std::rethrow_exception(c.cause);
    } catch (const std::exception& e) {
        return qf::error_kind(e);
    }
    return "";
}

}  // namespace sealcask_test
