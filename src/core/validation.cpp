/*
 * Checks user-typed and imported values against length, character and format rules, and reports
 * the outcome as a result value with a message. The single-value checks stop at the first broken
 * rule, so the order of their tests decides which message appears. The record checks instead
 * gather messages: validate_import_data runs validate_vault_entry on each list item, which turns
 * fields into text with field_text and reuses the service, URL and notes checks. Text is decoded
 * to code points where characters are classified, while searches for single ASCII characters work
 * directly on the UTF-8 bytes. No state is kept between calls.
 */
#include "core/validation.h"

#include "core/pytext.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qf::core {

namespace {

bool ascii_in(char32_t c, std::string_view extra)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The range test must come before the cast: U+012E cut down to one byte is 0x2E, which would
    // pass as a dot.
    return c < 0x80 && extra.find(static_cast<char>(c)) != std::string_view::npos;
}

bool all_ascii_in(std::u32string_view s, std::string_view extra)
{
    // True for empty text, so callers that need at least one character test for that themselves.
    return std::all_of(s.begin(), s.end(), [&](char32_t c) { return ascii_in(c, extra); });
}

bool ascii_letter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// EMAIL_PATTERN over the whole text.
bool matches_email(std::u32string_view s)
{
    // Splitting at the first '@' is enough: a second one would fall in the domain, where '@' is
    // not an accepted character.
    const auto at = s.find(U'@');
    if (at == std::u32string_view::npos || at == 0) return false;
    if (!all_ascii_in(s.substr(0, at), "._%+-")) return false;
    const std::u32string_view domain = s.substr(at + 1);
    if (!all_ascii_in(domain, ".-")) return false;
    // The top level is what follows the last dot: two or more letters, after
    // at least one character.
    const auto dot = domain.rfind(U'.');
    if (dot == std::u32string_view::npos || dot == 0) return false;
    // The top level may hold letters only, so no dot but the last can precede it. For
    // "mail.example.com" this is "com"; a domain ending in a dot leaves it empty and fails the
    // size test.
    const std::u32string_view top = domain.substr(dot + 1);
    return top.size() >= 2 && std::all_of(top.begin(), top.end(), ascii_letter);
}

// URL_PATTERN over the whole text.
bool matches_url(std::u32string_view s)
{
    std::u32string_view rest;
    if (s.substr(0, 7) == U"http://") {
        rest = s.substr(7);
    } else if (s.substr(0, 8) == U"https://") {
        rest = s.substr(8);
    } else {
        return false;
    }
    return !rest.empty() && std::none_of(rest.begin(), rest.end(), py_isspace);
}

// A JSON field as text: absent or null is empty, text is itself, anything
// else its text form.
std::string field_text(const qf::Json& entry, const char* key)
{
    const auto it = entry.find(key);
    // A missing field and a null one both become "", so the callers' tests for empty text cover
    // both.
    if (it == entry.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return py_str(*it);
}

}  // namespace

ValidationResult InputValidator::validate_password(std::string_view password, std::int64_t min_length)
{
    if (password.empty()) return ValidationResult::fail("Password cannot be empty");
    const std::u32string cps = to_u32(password);
    // Signed, to match min_length: a zero or negative minimum compares correctly and merely
    // switches the lower limit off, while empty text has already been refused.
    const auto n = static_cast<std::int64_t>(cps.size());
    if (n < min_length) {
        return ValidationResult::fail("Password must be at least " + std::to_string(min_length) + " characters");
    }
    if (n > 1000) return ValidationResult::fail("Password is too long (max 1000 characters)");
    const bool upper = std::any_of(cps.begin(), cps.end(), py_isupper);
    const bool lower = std::any_of(cps.begin(), cps.end(), py_islower);
    const bool digit = std::any_of(cps.begin(), cps.end(), py_isdigit);
    // Anything that is not alphanumeric counts as special, a space included. "Abcdef1!" meets all
    // four conditions with exactly the default eight characters.
    const bool special = std::any_of(cps.begin(), cps.end(), [](char32_t c) { return !py_isalnum(c); });
    if (!(upper && lower && digit && special)) {
        return ValidationResult::fail("Password must contain uppercase, lowercase, digit, and special character");
    }
    return ValidationResult::ok();
}

ValidationResult InputValidator::validate_email(std::string_view email)
{
    if (email.empty()) return ValidationResult::fail("Email cannot be empty");
    const std::u32string cps = to_u32(email);
    // The limit counts code points and is tested before the format, so an overlong address gets
    // the length message whatever its shape.
    if (cps.size() > 255) return ValidationResult::fail("Email is too long");
    if (!matches_email(cps)) return ValidationResult::fail("Invalid email format");
    return ValidationResult::ok();
}

ValidationResult InputValidator::validate_url(std::string_view url)
{
    // An address is optional, so empty text is valid here, unlike in the email and username
    // checks.
    if (url.empty()) return ValidationResult::ok();
    const std::u32string cps = to_u32(url);
    if (cps.size() > 2048) return ValidationResult::fail("URL is too long");
    if (!matches_url(cps)) return ValidationResult::fail("Invalid URL format (must start with http:// or https://)");
    return ValidationResult::ok();
}

ValidationResult InputValidator::validate_username(std::string_view username)
{
    if (username.empty()) return ValidationResult::fail("Username cannot be empty");
    const std::u32string cps = to_u32(username);
    // The length limits also rule out empty text, which all_ascii_in would accept. Both ends are
    // inclusive: 3 and 50 characters pass.
    if (cps.size() < 3) return ValidationResult::fail("Username must be at least 3 characters");
    if (cps.size() > 50) return ValidationResult::fail("Username is too long (max 50 characters)");
    if (!all_ascii_in(cps, "._-")) {
        return ValidationResult::fail("Username can only contain letters, numbers, dots, underscores, and hyphens");
    }
    return ValidationResult::ok();
}

ValidationResult InputValidator::validate_service_name(std::string_view name)
{
    if (name.empty()) return ValidationResult::fail("Service name cannot be empty");
    if (py_len(name) > 100) return ValidationResult::fail("Service name is too long (max 100 characters)");
    // The explicit length 6 keeps the final NUL in the set; built from the literal alone, the view
    // would end before it.
    static constexpr std::string_view INVALID("<>\"'\\\0", 6);
    // A byte search is enough, since bytes of multi-byte UTF-8 characters are 0x80 or above and
    // cannot equal these ASCII ones.
    if (name.find_first_of(INVALID) != std::string_view::npos) {
        return ValidationResult::fail("Service name contains invalid characters");
    }
    return ValidationResult::ok();
}

ValidationResult InputValidator::validate_notes(std::string_view notes)
{
    if (notes.empty()) return ValidationResult::ok();
    // The message spells out the limit, so it must be changed together with MAX_STRING_LENGTH.
    if (py_len(notes) > MAX_STRING_LENGTH) return ValidationResult::fail("Notes are too long (max 10000 characters)");
    return ValidationResult::ok();
}

ValidationResult InputValidator::validate_file_path(std::string_view path, bool must_exist)
{
    if (path.empty()) return ValidationResult::fail("File path cannot be empty");
    // Matches two dots anywhere, not only as a whole path component, so "notes..txt" is refused
    // too.
    if (path.find("..") != std::string_view::npos) return ValidationResult::fail("Path traversal detected (..)");
    // Tested before any file system call, because system paths end at the first NUL and a
    // different file would be looked up.
    if (path.find('\0') != std::string_view::npos) return ValidationResult::fail("Invalid path: embedded null byte");
    // Without must_exist the disk is not touched, so neither existence nor size is checked.
    if (!must_exist) return ValidationResult::ok();
    namespace fs = std::filesystem;
    const fs::path p{std::string(path)};
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    // A missing file can also set ec. Those two codes are let through so that the exists test
    // below reports "File not found"; other errors, such as denied access, give the system's
    // message.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        return ValidationResult::fail("Invalid path: " + ec.message());
    }
    if (!fs::exists(st)) return ValidationResult::fail("File not found: " + std::string(path));
    // Only regular files have their size checked; a directory that exists passes. The limit is 100
    // * 1024 * 1024 bytes, and a file of exactly that size is accepted.
    if (fs::is_regular_file(st)) {
        const auto size = fs::file_size(p, ec);
        if (ec) return ValidationResult::fail("Invalid path: " + ec.message());
        if (size > MAX_FILE_SIZE) return ValidationResult::fail("File is too large (max 100 MB)");
    }
    return ValidationResult::ok();
}

ValidationResult InputValidator::validate_entry_count(std::int64_t count)
{
    // Both 0 and MAX_ENTRIES itself are accepted.
    if (count < 0) return ValidationResult::fail("Entry count cannot be negative");
    if (count > MAX_ENTRIES) return ValidationResult::fail("Too many entries (max 100000)");
    return ValidationResult::ok();
}

ValidationResult InputValidator::is_safe_filename(std::string_view filename)
{
    if (filename.empty()) return ValidationResult::fail("Filename cannot be empty");
    // Both separators are refused on every platform, so the name cannot contain a directory part.
    if (filename.find("..") != std::string_view::npos || filename.find_first_of("/\\") != std::string_view::npos) {
        return ValidationResult::fail("Filename contains invalid characters");
    }
    if (filename.find('\0') != std::string_view::npos) return ValidationResult::fail("Filename contains null bytes");
    if (py_len(filename) > 255) return ValidationResult::fail("Filename is too long");
    return ValidationResult::ok();
}

std::string InputValidator::sanitize_string(std::string_view text)
{
    if (text.empty()) return {};
    std::string kept;
    kept.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the >= 32
        // test; the cast keeps them.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 || c == '\n' || c == '\t') kept.push_back(ch);
    }
    // Trimming has to follow the removal: in "hi " plus a trailing control byte 1, the space only
    // becomes the end of the text once that byte is gone.
    return py_strip(kept);
}

ValidationErrors InputValidator::validate_vault_entry(const qf::Json& entry)
{
    std::vector<std::string> errors;
    // The field checks need an object, so any other kind of value returns with this single error.
    if (!entry.is_object()) {
        errors.emplace_back("Entry must be a dictionary");
        return {false, errors};
    }
    if (const auto r = validate_service_name(field_text(entry, "service")); !r) errors.push_back("Service: " + r.message);

    // Looser than validate_username: an empty name is allowed, there is no character rule, and the
    // limit is 255 instead of 50.
    const std::string username = field_text(entry, "username");
    if (!username.empty() && py_len(username) > 255) errors.emplace_back("Username is too long (max 255 characters)");

    const std::string password = field_text(entry, "password");
    // Stored passwords are checked for presence and length only; the minimum length and character
    // mix of validate_password are not applied.
    if (password.empty()) {
        errors.emplace_back("Password cannot be empty");
    } else if (py_len(password) > 1000) {
        errors.emplace_back("Password is too long (max 1000 characters)");
    }

    const std::string site = field_text(entry, "site");
    if (!site.empty()) {
        if (const auto r = validate_url(site); !r) errors.push_back("Site: " + r.message);
    }
    if (const auto r = validate_notes(field_text(entry, "notes")); !r) errors.push_back("Notes: " + r.message);

    const std::string category = field_text(entry, "category");
    if (!category.empty() && py_len(category) > 50) errors.emplace_back("Category is too long (max 50 characters)");

    const bool ok = errors.empty();
    return {ok, std::move(errors)};
}

ValidationErrors InputValidator::validate_import_data(const qf::Json& data)
{
    if (!data.is_object()) return {false, {"Data must be a dictionary"}};
    std::vector<std::string> errors;
    const auto it = data.find("entries");
    if (it == data.end()) {
        errors.emplace_back("Missing 'entries' key");
    } else {
        const qf::Json& entries = *it;
        if (!entries.is_array()) errors.emplace_back("'entries' must be a list");
        // An object or a string is already an error, yet its size is still checked, so a huge one
        // yields two messages. A string counts its characters; numbers, booleans and null get the
        // type error alone.
        if (entries.is_array() || entries.is_object() || entries.is_string()) {
            const auto count = entries.is_string() ? static_cast<std::int64_t>(py_len(entries.get<std::string>()))
                                                   : static_cast<std::int64_t>(entries.size());
            if (const auto r = validate_entry_count(count); !r) errors.push_back(r.message);
        }
        if (entries.is_array()) {
            std::size_t position = 0;
            for (const auto& item : entries) {
                // Incremented before use, so messages count entries from 1, and valid entries
                // still advance the number.
                ++position;
                const auto [ok, item_errors] = validate_vault_entry(item);
                if (ok) continue;
                std::string line = "Entry " + std::to_string(position) + ": ";
                // Each bad entry becomes one line. A third entry without service and password
                // gives "Entry 3: Service: Service name cannot be empty; Password cannot be
                // empty".
                for (std::size_t i = 0; i < item_errors.size(); ++i) {
                    if (i) line += "; ";
                    line += item_errors[i];
                }
                errors.push_back(std::move(line));
            }
        }
    }
    // Taken before errors is moved into the result, so the flag is true exactly when the list is
    // empty.
    const bool ok = errors.empty();
    return {ok, std::move(errors)};
}

}  // namespace qf::core
