/*
 * Classifies exceptions by run-time type; the current_ functions rethrow the one in flight to
 * inspect it, so calling them with none ends in std::terminate.
 */
#include "common/errors.h"

#include <new>

namespace qf {

const char* error_kind(const std::exception& e) noexcept
{
    if (const auto* err = dynamic_cast<const Error*>(&e)) {
        return err->kind();
    }
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return "MemoryError";
    }
    return "Exception";
}

std::string current_error_kind()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return error_kind(e);
    } catch (...) {
        return "Exception";
    }
}

std::string current_error_text()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Reached for thrown values outside std::exception, such as an int, which have no what().
        return "unknown error";
    }
}

}  // namespace qf
