// Error kinds shared by the sealing library and the program.
//
// Every error carries the name of its kind ("ValueError", "InvalidTag", ...)
// so that friendly messages and log lines can tell kinds apart by name, and
// an optional cause (the error it was raised from).
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

// The error kinds cross the sealing library's border: it throws them and the
// program catches them. The library is built with hidden visibility; its
// copies of their type information are exported all the same, so the process
// holds one type for each kind, not one inside the library and one outside.
#define QF_ERROR_TYPE __attribute__((visibility("default")))

namespace qf {

class QF_ERROR_TYPE Error : public std::runtime_error {
public:
    explicit Error(std::string message, std::exception_ptr cause = nullptr)
        : std::runtime_error(message), message_(std::move(message)), cause_(std::move(cause)) {}

    // Name of the error kind, as the user-facing and log texts quote it.
    virtual const char* kind() const noexcept { return "Exception"; }
    // The error's text (what a log line prints after the kind).
    const std::string& message() const noexcept { return message_; }
    // The error this one was raised from, if any.
    const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    std::string message_;
    std::exception_ptr cause_;
};

#define QF_ERROR_KIND(Name, Base)                                                        \
    class QF_ERROR_TYPE Name : public Base {                                             \
    public:                                                                              \
        explicit Name(std::string message = {}, std::exception_ptr cause = nullptr)      \
            : Base(std::move(message), std::move(cause)) {}                              \
        const char* kind() const noexcept override { return #Name; }                     \
    };

QF_ERROR_KIND(TypeError, Error)
QF_ERROR_KIND(ValueError, Error)
QF_ERROR_KIND(AttributeError, Error)
QF_ERROR_KIND(LookupError, Error)
QF_ERROR_KIND(IndexError, LookupError)
QF_ERROR_KIND(RuntimeError, Error)
QF_ERROR_KIND(NotImplementedError, RuntimeError)
QF_ERROR_KIND(TimeoutError, Error)
QF_ERROR_KIND(OSError, Error)
QF_ERROR_KIND(FileNotFoundError, OSError)
QF_ERROR_KIND(FileExistsError, OSError)
QF_ERROR_KIND(PermissionError, OSError)
QF_ERROR_KIND(IsADirectoryError, OSError)
QF_ERROR_KIND(ConnectionError, OSError)
QF_ERROR_KIND(JSONDecodeError, ValueError)
QF_ERROR_KIND(UnicodeDecodeError, ValueError)
QF_ERROR_KIND(UnicodeEncodeError, ValueError)
// Malformed Base64 text (bad padding or length).
QF_ERROR_KIND(Base64DecodeError, ValueError)
// The vault cipher's authentication failure: wrong password or altered file.
QF_ERROR_KIND(InvalidTag, Error)
// Bytes handed to the vault open operation are not a current vault file.
QF_ERROR_KIND(LegacyVaultFormat, Error)

#undef QF_ERROR_KIND

// A missing key. Its text is the key between single quotes, as the original
// program printed a missing-key error ("'salt_b64'").
class QF_ERROR_TYPE KeyError : public LookupError {
public:
    explicit KeyError(std::string_view key, std::exception_ptr cause = nullptr)
        : LookupError(quote(key), std::move(cause)), key_(key) {}
    const char* kind() const noexcept override { return "KeyError"; }
    const std::string& key() const noexcept { return key_; }

private:
    static std::string quote(std::string_view key)
    {
        // Built by appending: GCC 12 at -O2 warns (-Wrestrict) on the
        // concatenation form.
        std::string text;
        text.reserve(key.size() + 2);
        text += '\'';
        text += key;
        text += '\'';
        return text;
    }
    std::string key_;
};

// Kind name of any exception: the error's own kind for ours, "Exception"
// for the rest (std::bad_alloc gives "MemoryError").
const char* error_kind(const std::exception& e) noexcept;
// Kind name of the current exception in flight (inside a catch block).
std::string current_error_kind();
// Text of the current exception in flight (inside a catch block).
std::string current_error_text();

}  // namespace qf
