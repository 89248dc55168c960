// The dashboard's warning list and the content of its alerts window.
//
// At most two warnings, in this order: `clipboard` when the metadata's
// `clipboard_copies_24h` is 8 or more, then `weak` when entries have a weak
// password by the core's test (listing the first five, then "... et N
// autres").
#pragma once

#include "common/json_text.h"
#include "widgets/password_scores.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qf::widgets {

struct DashboardWarning {
    std::string kind;  // "clipboard" or "weak"
    std::string message;
    bool operator==(const DashboardWarning&) const = default;
};

// `clipboard_copies_24h` of a document's metadata: 0 when missing or null;
// a whole number (a fraction is cut, a text of digits is read). Throws
// qf::ValueError for any other value.
long long clipboard_copies(const Json& document);

// The warning list of a document; empty without one. A failure is logged
// ("[ERROR] _get_warnings: ...") and the warnings gathered so far are
// returned. The weak test goes through `scores` when given.
std::vector<DashboardWarning> get_warnings(const Json* document, PasswordScores* scores = nullptr);

// The weak entry's line reason: "trop court (<8 car.)" under 8 characters,
// "mot commun" for password / 123456 / qwerty / admin in any case, else "".
std::string weak_reason(const std::string& password);

// One card of the alerts window.
struct AlertCard {
    std::string title;    // icon, a blank, the title
    std::string message;
    bool operator==(const AlertCard&) const = default;
};
// "Alerts: ALERTES (N)".
std::string alerts_header(std::size_t count);
std::vector<AlertCard> alert_cards(const std::vector<DashboardWarning>& warnings);

}  // namespace qf::widgets
