// The dashboard's score hero: the vault score of the open document, its
// band, and what each element of the hero shows after a refresh.
//
// A document pointer of nullptr means there is no vault to read (no vault
// page, or a document that is not a map); a locked vault still hands over
// its empty document.
#pragma once

#include "common/json_text.h"
#include "widgets/password_scores.h"

#include <optional>
#include <string>

namespace qf::widgets {

struct ScoreBand {
    std::string level;   // "EXCELLENT OK", "BON OK", "MOYEN", "FAIBLE Warning:", "TRÈS FAIBLE [X]"
    std::string colour;
    bool operator==(const ScoreBand&) const = default;
};
// 85+, 70-84, 50-69, 30-49, below 30.
ScoreBand score_band(int score);

// score_vault of the document's entries and metadata (rating passwords
// through `scores` when given); 0 without a document. A failure is logged
// ("[ERROR dashboard.score] ...") and gives 0.
int compute_security_score(const Json* document, PasswordScores* scores = nullptr);

// An entry map's password: "" when missing or null. Throws qf::TypeError
// when it is not text.
std::string entry_password(const Json& entry);
// The entries (maps only) whose password is weak by the core's test
// (through `scores` when given). Throws qf::TypeError for a password that
// is not text.
long long count_weak_entries(const Json& entries, PasswordScores* scores = nullptr);
// The document's entries list, or nothing when missing or not a list.
const Json* entries_of(const Json& document);

// What the hero shows after a refresh. An empty optional leaves that
// element as it was.
struct HeroView {
    std::string figure;                      // "72/100", "—/100", "ERR"
    std::optional<double> bar;               // 0..1
    std::optional<std::string> level;
    std::optional<std::string> level_colour;
    std::optional<std::string> bar_colour;
    std::optional<std::string> trend;
    std::optional<std::string> warning;      // "" empties the label
};
// Without a document: "—/100", bar 0, "COFFRE VERROUILLÉ", the unlock
// prompt. No entries: "AUCUNE ENTRÉE" in MUTED. Otherwise the band, the
// fixed trend text and, below 50 with weak entries, "Warning: N mots faibles
// à corriger". A failure is logged ("[ERROR] refresh_hero: ...") and
// shows "ERR" only.
HeroView hero_view(const Json* document, PasswordScores* scores = nullptr);

}  // namespace qf::widgets
