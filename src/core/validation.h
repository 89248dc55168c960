// Checks and cleaning of texts that users type or import before they reach
// the vault document. All messages are English.
#pragma once

#include "common/json_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::core {

struct ValidationResult {
    bool valid = true;
    std::string message;   // empty when valid

    static ValidationResult ok() { return {true, {}}; }
    static ValidationResult fail(std::string why) { return {false, std::move(why)}; }

    explicit operator bool() const { return valid; }
    // "Valid", or the message.
    std::string str() const { return valid ? "Valid" : message; }
};

// A pair (flag, list of error texts) of the record checks.
using ValidationErrors = std::pair<bool, std::vector<std::string>>;

class InputValidator {
public:
    InputValidator() = delete;

    static constexpr std::string_view EMAIL_PATTERN = R"(^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$)";
    static constexpr std::string_view URL_PATTERN = R"(^https?://[^\s]+$)";
    static constexpr std::string_view USERNAME_PATTERN = R"(^[a-zA-Z0-9._-]{3,50}$)";
    static constexpr std::size_t MAX_STRING_LENGTH = 10000;
    static constexpr std::int64_t MAX_ENTRIES = 100000;
    static constexpr std::uintmax_t MAX_FILE_SIZE = 104857600;

    static ValidationResult validate_password(std::string_view password, std::int64_t min_length = 8);
    static ValidationResult validate_email(std::string_view email);
    static ValidationResult validate_url(std::string_view url);
    static ValidationResult validate_username(std::string_view username);
    static ValidationResult validate_service_name(std::string_view name);
    static ValidationResult validate_notes(std::string_view notes);
    static ValidationResult validate_file_path(std::string_view path, bool must_exist = true);
    static ValidationResult validate_entry_count(std::int64_t count);
    static ValidationResult is_safe_filename(std::string_view filename);

    // NULs and control characters below 32 (but line feed and tab) removed,
    // then white space trimmed at both ends.
    static std::string sanitize_string(std::string_view text);

    // Every failure of one entry map (service, username, password, site,
    // notes, category).
    static ValidationErrors validate_vault_entry(const qf::Json& entry);
    // Every failure of a document to import ({"entries": [...]}).
    static ValidationErrors validate_import_data(const qf::Json& data);
};

}  // namespace qf::core
