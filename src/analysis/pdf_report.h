// The PDF security audit report: one A4 file with the vault score and its
// grade, then the weak, reused, stale and expiring passwords and the
// coverage by one-time codes. Entries are named by their service (or by an
// anonymous "Service-XXXXXX" identifier on request); no password text ever
// reaches the file.
//
// The work is split in two steps, each testable on its own:
// - collect_audit_pdf_data walks the entries once (the only step that
//   touches the document: an entry whose `security_score` is 0 or missing
//   gets its computed score stored, so the callers' live document carries
//   it to the next save);
// - render_audit_pdf draws the lists on Qt's PDF writer (A4 portrait,
//   margins 18 mm left and right and 16 mm top and bottom, text tables
//   whose header row repeats on every page, cell texts as plain text, never
//   markup).
// generate_audit_pdf runs both and writes the file through the crash-safe
// writer (a temporary file in the target's folder, then a rename), so a
// failure never leaves a truncated file in place of an existing one.
//
// Rendering needs a QGuiApplication; everything runs on its thread.
#pragma once

#include "common/json_text.h"

#include <QByteArray>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qf::analysis {

// A colour as red, green and blue fractions from 0 to 1.
struct PdfColour {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const PdfColour&) const = default;
};

struct PdfWeakItem {
    std::string name;
    long long score = 0;
    bool operator==(const PdfWeakItem&) const = default;
};
struct PdfStaleItem {
    std::string name;
    long long age_days = 0;
    bool operator==(const PdfStaleItem&) const = default;
};
struct PdfExpiryItem {
    std::string name;
    long long days_left = 0;  // below 0: expired
    std::string expiry_text;  // as read (trimmed)
    bool operator==(const PdfExpiryItem&) const = default;
};

// Everything the report shows, already sorted.
struct AuditPdfData {
    std::string profile;
    std::string generated;  // now as "%Y-%m-%d %H:%M"
    long long total_entries = 0;
    int score = 0;  // vault score 0..100
    std::string grade;
    PdfColour score_colour;
    std::vector<PdfWeakItem> weak;                       // by score, lowest first
    std::vector<std::vector<std::string>> reuse_groups;  // names sharing one password, first appearance first
    long long reused_count = 0;                          // entries in the groups
    std::vector<PdfStaleItem> stale;                     // by age, oldest first
    std::vector<PdfExpiryItem> expiry;                   // expired and expiring, by days left
    long long with_totp = 0;
    long long favorites = 0;
};

// Grade and colour bands of a vault score.
std::string pdf_grade(int score);
PdfColour pdf_score_colour(int score);

// "Service-" and the first six hexadecimal digits (upper case) of the
// SHA-256 digest of the name's UTF-8 bytes.
std::string mask_service_name(std::string_view name);

// The entry pass and the lists after it. Stores computed scores in entries
// whose `security_score` is 0 or missing (see above).
AuditPdfData collect_audit_pdf_data(Json& vault_data, std::string_view profile = {}, bool mask_services = false);

// The report's PDF bytes. Throws qf::RuntimeError when no QGuiApplication
// runs (the PDF writer is unavailable then).
QByteArray render_audit_pdf(const AuditPdfData& data);

// Writes the report of `vault_data` to `path`. Never throws: returns false
// on any failure, logged as "[PDF] Generation error: ...", with its reason
// in `failure` when given (the file's error names the path and the cause).
bool generate_audit_pdf(Json& vault_data, const std::filesystem::path& path, std::string_view profile = {},
                        bool mask_services = false, std::string* failure = nullptr);

// Proposed file name: "Quillforge_SecurityReport_<profile or vault>_<YYYY-mm-dd_HH-MM>.pdf".
std::string pdf_report_file_name(std::string_view profile);

}  // namespace qf::analysis
