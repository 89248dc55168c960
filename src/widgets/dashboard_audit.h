// Content of the dashboard's security audit window: the score box, the
// statistics, the weak and strong password counts with their whole-number
// percentages, and the recommendations.
#pragma once

#include "common/json_text.h"

#include <optional>
#include <string>
#include <vector>

namespace qf::widgets {

struct AuditRow {
    std::string label;
    std::string value;
    bool operator==(const AuditRow&) const = default;
};
struct AuditSection {
    std::string title;
    std::vector<AuditRow> rows;
    bool operator==(const AuditSection&) const = default;
};
struct AuditReport {
    int score = 0;
    std::string score_line;    // "🎯 Score Global: 72/100"
    std::string score_colour;  // GREEN from 70, else ORANGE
    std::vector<AuditSection> sections;
};

// "N (P%)" with P the whole part of N / max(1, total) x 100.
std::string count_with_percent(long long count, long long total);

// The audit of a document; nothing without one (the caller shows "Audit" /
// "Déverrouillez le coffre pour voir l'audit"). Throws qf::TypeError for a
// password that is not text and qf::ValueError for an unreadable copy count.
std::optional<AuditReport> audit_report(const Json* document);

}  // namespace qf::widgets
