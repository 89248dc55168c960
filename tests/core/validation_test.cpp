/*
 * Table-driven checks of the input validators, with inputs placed on both sides of each length
 * limit tested. Single-value validators return a result that converts to bool and carries a
 * message, while the record validators return a verdict with a list of messages. The exact wording
 * is compared, so these tests also fix which check answers first when an input breaks several
 * rules. The record tests build on the single-value ones, whose messages reappear there behind a
 * field or entry prefix.
 */
#include "core/validation.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {

using namespace qf::core;
using IV = InputValidator;
using qf::Json;

// n counts repetitions and not bytes: repeat("é", 100) is 100 characters but 200 bytes in UTF-8.
std::string repeat(std::string_view unit, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
}

// An empty message stands for a valid result, which must then be true, read "Valid" through str()
// and have an empty message field.
void expect_result(const ValidationResult& r, const std::string& message)
{
    if (message.empty()) {
        EXPECT_TRUE(r) << r.message;
        EXPECT_EQ(r.str(), "Valid");
        EXPECT_EQ(r.message, "");
    } else {
        EXPECT_FALSE(r);
        EXPECT_EQ(r.str(), message);
    }
}

TEST(InputValidation, TextChecksAndTheirLimits)
{
    using Check = ValidationResult (*)(std::string_view);
    struct Case {
        Check check;
        std::string input;
        std::string message;   // empty: valid
    };
    // The length is given because a std::string built from the bare literal would end at the null
    // byte and hold just "a".
    const std::string nul("a\0b", 3);
    // Limits on names and notes count characters: 100 times "é" passes although it is 200 bytes
    // long. The URL at the limit has 8 + 2041 = 2049 characters and the long email 250 + 6 = 256,
    // and both are refused. The file name with both a slash and a null byte reports invalid
    // characters, so that check comes before the one for null bytes.
    const Case cases[] = {
        {IV::validate_service_name, "", "Service name cannot be empty"},
        {IV::validate_service_name, repeat("é", 100), ""},
        {IV::validate_service_name, repeat("a", 101), "Service name is too long (max 100 characters)"},
        {IV::validate_service_name, "Bob's", "Service name contains invalid characters"},
        {IV::validate_service_name, "a\\b", "Service name contains invalid characters"},
        {IV::validate_service_name, nul, "Service name contains invalid characters"},
        {IV::validate_service_name, "<b>", "Service name contains invalid characters"},
        {IV::validate_service_name, "A&B / C; Zürich", ""},
        {IV::validate_notes, "", ""},
        {IV::validate_notes, repeat("ü", 10000), ""},
        {IV::validate_notes, repeat("a", 10001), "Notes are too long (max 10000 characters)"},
        {IV::validate_url, "", ""},
        {IV::validate_url, "https://example.com/a?b=c", ""},
        {IV::validate_url, "http://x", ""},
        {IV::validate_url, "https://exa mple.com", "Invalid URL format (must start with http:// or https://)"},
        {IV::validate_url, "https://exa\u3000mple.com", "Invalid URL format (must start with http:// or https://)"},
        {IV::validate_url, "ftp://example.com", "Invalid URL format (must start with http:// or https://)"},
        {IV::validate_url, "https://", "Invalid URL format (must start with http:// or https://)"},
        {IV::validate_url, "https://" + repeat("a", 2041), "URL is too long"},
        {IV::validate_username, "", "Username cannot be empty"},
        {IV::validate_username, "ab", "Username must be at least 3 characters"},
        {IV::validate_username, "abc", ""},
        {IV::validate_username, repeat("a", 50), ""},
        {IV::validate_username, repeat("a", 51), "Username is too long (max 50 characters)"},
        {IV::validate_username, "john doe", "Username can only contain letters, numbers, dots, underscores, and hyphens"},
        {IV::validate_username, "john@x", "Username can only contain letters, numbers, dots, underscores, and hyphens"},
        {IV::validate_username, "jöhn", "Username can only contain letters, numbers, dots, underscores, and hyphens"},
        {IV::validate_username, "j.o_h-n", ""},
        {IV::validate_email, "", "Email cannot be empty"},
        {IV::validate_email, "a.b+c@mail.example.org", ""},
        {IV::validate_email, "a@b.c", "Invalid email format"},
        {IV::validate_email, "a@b.c0m", "Invalid email format"},
        {IV::validate_email, "a@.com", "Invalid email format"},
        {IV::validate_email, "a@..com", ""},       // the pattern lets dots repeat in the domain
        {IV::validate_email, "a@b.co.u", "Invalid email format"},
        {IV::validate_email, "a@com", "Invalid email format"},
        {IV::validate_email, "@b.com", "Invalid email format"},
        {IV::validate_email, "a@b@c.com", "Invalid email format"},
        {IV::validate_email, "a@b.com\n", "Invalid email format"},
        {IV::validate_email, repeat("a", 250) + "@b.com", "Email is too long"},
        {IV::is_safe_filename, "", "Filename cannot be empty"},
        {IV::is_safe_filename, "vault.ksb", ""},
        {IV::is_safe_filename, "a..b", "Filename contains invalid characters"},
        {IV::is_safe_filename, std::string("a/\0b", 4), "Filename contains invalid characters"},
        {IV::is_safe_filename, "a\\b", "Filename contains invalid characters"},
        {IV::is_safe_filename, std::string("a\0b", 3), "Filename contains null bytes"},
        {IV::is_safe_filename, repeat("a", 256), "Filename is too long"},
    };
    for (const auto& k : cases) {
        // Names the failing row by its input, cut to 40 bytes so that the 10001-character rows do
        // not flood the output.
        SCOPED_TRACE(k.input.substr(0, 40));
        expect_result(k.check(k.input), k.message);
    }
}

TEST(InputValidation, PasswordAndCount)
{
    expect_result(IV::validate_password(""), "Password cannot be empty");
    expect_result(IV::validate_password("abcdefg"), "Password must be at least 8 characters");
    // The second argument replaces the default minimum of 8. These four characters hold one of
    // each required class, so a minimum of 3 accepts them and 12 does not.
    expect_result(IV::validate_password("Ab1!", 3), "");
    expect_result(IV::validate_password("Ab1!", 12), "Password must be at least 12 characters");
    expect_result(IV::validate_password("abcdefgh1!"), "Password must contain uppercase, lowercase, digit, and special character");
    // The space is the only character here that is not a letter or digit, so it counts as the
    // special one.
    expect_result(IV::validate_password("Abcdefgh1 "), "");
    // 4 + 997 = 1001 characters, one over the limit.
    expect_result(IV::validate_password("Ab1!" + repeat("x", 997)), "Password is too long (max 1000 characters)");
    expect_result(IV::validate_entry_count(-1), "Entry count cannot be negative");
    expect_result(IV::validate_entry_count(0), "");
    expect_result(IV::validate_entry_count(100000), "");
    // The upper limit is inclusive: 100000 passes and 100001 does not.
    expect_result(IV::validate_entry_count(100001), "Too many entries (max 100000)");
}

TEST(InputValidation, FilePaths)
{
    // QTemporaryDir deletes the folder and its content when it goes out of scope, including the
    // large file made below.
    QTemporaryDir tmp;
    const auto dir = std::filesystem::path(tmp.path().toStdString());
    const auto file = dir / "data.json";
    std::ofstream(file) << "{}";
    expect_result(IV::validate_file_path(""), "File path cannot be empty");
    expect_result(IV::validate_file_path(file.string()), "");
    // An existing directory is accepted, so a caller that needs a regular file has to check that
    // itself.
    expect_result(IV::validate_file_path(dir.string()), "");
    // Two dots in a row are refused anywhere in the text, even inside a file name. This file does
    // not exist either, so the dots are checked before existence.
    expect_result(IV::validate_file_path((dir / "x..json").string()), "Path traversal detected (..)");
    expect_result(IV::validate_file_path((dir / "missing.json").string()), "File not found: " + (dir / "missing.json").string());
    // With false as the second argument the path need not exist, as for a file about to be
    // written.
    expect_result(IV::validate_file_path((dir / "missing.json").string(), false), "");
    expect_result(IV::validate_file_path(std::string("a\0b", 3)), "Invalid path: embedded null byte");
    // Larger than 100 MiB (sparse).
    const auto big = dir / "big.bin";
    // resize_file works on an existing file, so an empty one is created and closed first.
    std::ofstream(big).close();
    std::filesystem::resize_file(big, IV::MAX_FILE_SIZE + 1);
    expect_result(IV::validate_file_path(big.string()), "File is too large (max 100 MB)");
    // Exactly the maximum is still accepted; one byte more was refused above.
    std::filesystem::resize_file(big, IV::MAX_FILE_SIZE);
    expect_result(IV::validate_file_path(big.string()), "");
}

TEST(InputValidation, SanitizeString)
{
    // Control characters below the space are dropped, except newline and tab, which stay inside
    // the text. Only the escape byte of "\x1b[0m" goes, so "[0m" remains. Trimming also takes
    // Unicode spaces such as U+00A0 and U+3000, while \x7f and U+0085 in the middle are kept. The
    // literal is split after \x07 because the following "c" would otherwise be read as another hex
    // digit.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"  Gmail  ", "Gmail"},
        {"line1\nline2\tend", "line1\nline2\tend"},
        {"a\rb\x07" "c\x1b[0m", "abc[0m"},
        {std::string("x\0y", 3), "xy"},
        {"\n\t  note \t\n", "note"},
        {"\x01\x02\r", ""},
        {"\u00a0Café\u3000", "Café"},
        {"keep\x7f\u0085inside", "keep\x7f\u0085inside"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(IV::sanitize_string(in), out) << in;
}

TEST(InputValidation, EntryAndImportRecords)
{
    auto errs = IV::validate_vault_entry(Json::object());
    EXPECT_FALSE(errs.first);
    // Checking goes on after the first problem, so one call reports both missing fields.
    EXPECT_EQ(errs.second, (std::vector<std::string>{"Service: Service name cannot be empty", "Password cannot be empty"}));

    // The two-character password passes: stored entries are not held to the minimum length that
    // validate_password applies by default.
    const Json good = {{"service", "Mail"}, {"password", "pw"}, {"site", "https://mail.example"}};
    EXPECT_TRUE(IV::validate_vault_entry(good).first);

    // Each of the six fields breaks one rule, and the messages must come in this field order. The
    // username limit is 255 here, not the 50 of validate_username, since this one belongs to an
    // entry.
    const Json bad = {{"service", "a<b"},          {"username", std::string(256, 'u')},
                      {"password", std::string(1001, 'p')}, {"site", "mail.example"},
                      {"notes", std::string(10001, 'n')},   {"category", std::string(51, 'c')}};
    EXPECT_EQ(IV::validate_vault_entry(bad).second,
              (std::vector<std::string>{"Service: Service name contains invalid characters",
                                        "Username is too long (max 255 characters)",
                                        "Password is too long (max 1000 characters)",
                                        "Site: Invalid URL format (must start with http:// or https://)",
                                        "Notes: Notes are too long (max 10000 characters)",
                                        "Category is too long (max 50 characters)"}));

    // The checks on the outer shape run from the outside in, and each failure gives a single
    // message: first the container, then the key, then the type of its value.
    EXPECT_EQ(IV::validate_import_data(Json::array()), (ValidationErrors{false, {"Data must be a dictionary"}}));
    EXPECT_EQ(IV::validate_import_data(Json::object()), (ValidationErrors{false, {"Missing 'entries' key"}}));
    EXPECT_EQ(IV::validate_import_data({{"entries", 5}}), (ValidationErrors{false, {"'entries' must be a list"}}));
    EXPECT_EQ(IV::validate_import_data({{"entries", Json::array()}}), (ValidationErrors{true, {}}));

    // Entries are numbered from 1, so the faulty second and fourth items appear as 2 and 4.
    // Several errors of one entry are joined with "; " into one message.
    const Json mixed = {{"entries", Json::array({good, Json::object(), good, 7})}};
    EXPECT_EQ(IV::validate_import_data(mixed).second,
              (std::vector<std::string>{"Entry 2: Service: Service name cannot be empty; Password cannot be empty",
                                        "Entry 4: Entry must be a dictionary"}));

    Json many = {{"entries", Json::array()}};
    // The loop includes MAX_ENTRIES itself and so adds 100001 entries, one too many. Each of them
    // is valid, which leaves the count as the sole error.
    for (std::int64_t i = 0; i <= IV::MAX_ENTRIES; ++i) many["entries"].push_back(good);
    EXPECT_EQ(IV::validate_import_data(many), (ValidationErrors{false, {"Too many entries (max 100000)"}}));
}

}  // namespace
