/*
 * Rates the open document and turns the rating into the texts and colours of the hero, and also
 * holds the entry helpers that the alerts and the audit use. hero_view obtains the score, picks
 * its band and counts weak entries only when the score is low. Failures are caught at two levels:
 * one inside the scoring becomes a score of 0 and the hero is still drawn, while one in the
 * remaining steps replaces the whole view with "ERR".
 */
#include "widgets/dashboard_score.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "common/errors.h"
#include "core/i18n.h"
#include "core/vault_metrics.h"
#include "widgets/widget_kit.h"

namespace qf::widgets {
namespace {

constexpr std::string_view kUnit = "widgets.dashboard";

// Named objects rather than temporaries, so that the conditional expressions below yield a
// reference on both sides and do not copy the document's entries or metadata.
const Json EMPTY_LIST = Json::array();
const Json EMPTY_MAP = Json::object();

}  // namespace

// The tests run from the highest limit down, so each needs only its lower bound: 72 fails the
// first, passes the second and is "BON OK". Changing their order would change the bands.
ScoreBand score_band(int score)
{
    if (score >= 85) return {core::tr("dashboard.score.excellent", "EXCELLENT OK"), app::palette::dashboard::GREEN};
    if (score >= 70) return {core::tr("dashboard.score.good", "BON OK"), app::palette::dashboard::GREEN};
    if (score >= 50) return {core::tr("dashboard.score.medium", "MOYEN"), app::palette::dashboard::AMBER};
    if (score >= 30) return {core::tr("dashboard.score.low", "FAIBLE Warning:"), app::palette::dashboard::ORANGE};
    return {core::tr("dashboard.score.verylow", "TRÈS FAIBLE [X]"), app::palette::dashboard::RED};
}

// Returns a pointer into the document, not a copy, so it must not be kept after the document
// changes.
const Json* entries_of(const Json& document)
{
    if (!document.is_object()) return nullptr;
    const auto it = document.find("entries");
    return it != document.end() && it->is_array() ? &*it : nullptr;
}

int compute_security_score(const Json* document, PasswordScores* scores)
{
    if (document == nullptr || !document->is_object()) return 0;
    int score = 0;
    app::run_action({.tag = "dashboard.score", .unit = "widgets.dashboard", .text = app::FailureText::text}, [&] {
        const auto entries = document->find("entries");
        const auto metadata = document->find("metadata");
        core::PasswordScoreFn score_of;
        if (scores != nullptr) score_of = [scores](const std::string& password) { return scores->score(password); };
        // Only a missing key is replaced by an empty value; one that is present with another type
        // is passed on as it is.
        score = core::score_vault(entries == document->end() ? EMPTY_LIST : *entries,
                                  metadata == document->end() ? EMPTY_MAP : *metadata, score_of);
    });
    return score;
}

// Since missing and null both become an empty text, an entry without a password still goes through
// the weak test in count_weak_entries and get_warnings.
std::string entry_password(const Json& entry)
{
    const auto it = entry.find("password");
    if (it == entry.end() || it->is_null()) return {};
    if (!it->is_string()) throw TypeError("password is not text");
    return it->get<std::string>();
}

long long count_weak_entries(const Json& entries, PasswordScores* scores)
{
    long long weak = 0;
    if (!entries.is_array()) return 0;
    for (const Json& entry : entries) {
        // The map test must stay first, so that elements of other types are passed over and never
        // reach entry_password. A single password that is not text throws and the count so far is
        // lost.
        if (entry.is_object() && is_weak_with(scores, entry_password(entry))) ++weak;
    }
    return weak;
}

HeroView hero_view(const Json* document, PasswordScores* scores)
{
    HeroView view;
    if (document == nullptr || !document->is_object()) {
        view.figure = "—/100";
        view.bar = 0.0;
        view.level = core::tr("dashboard.vault.locked", "COFFRE VERROUILLÉ");
        view.trend = core::tr("dashboard.unlock.prompt", "Déverrouillez pour calculer");
        return view;
    }
    const bool drawn = app::run_action({.unit = kUnit, .lead = "refresh_hero: ", .text = app::FailureText::text}, [&] {
        const int score = compute_security_score(document, scores);
        view.figure = std::to_string(score) + "/100";
        view.bar = score / 100.0;
        const auto entries = document->find("entries");
        const bool no_entries = entries == document->end() || entries->is_null() || entries->empty();
        // Both conditions are needed: a score of 0 with entries present is a rating, or a failed
        // one, and belongs in the lowest band instead of being shown as an empty vault.
        if (score == 0 && no_entries) {
            view.level = core::tr("dashboard.noentries", "AUCUNE ENTRÉE");
            view.level_colour = app::palette::dashboard::MUTED;
            view.bar_colour = app::palette::dashboard::MUTED;
            view.trend = core::tr("dashboard.addentries", "+ Ajoutez des entrées pour calculer le score");
            view.warning = "";
            return;
        }
        const ScoreBand band = score_band(score);
        view.level = band.level;
        view.level_colour = band.colour;
        view.bar_colour = band.colour;
        view.trend = core::tr("dashboard.trend", " Stable cette semaine");
        // Clears a warning left by an earlier refresh; an empty optional would keep it on screen
        // after the score has risen to 50 or more.
        view.warning = "";
        if (score < 50) {
            const long long weak = count_weak_entries(entries == document->end() ? EMPTY_LIST : *entries, scores);
            if (weak > 0) {
                view.warning = "Warning: " + std::to_string(weak) + " " +
                               core::tr("dashboard.weak.fix", "mots faibles à corriger");
            }
        }
    });
    // The action may have stopped after filling part of the view, for instance at a non-text
    // password while counting weak entries. A new view with only the figure set leaves the other
    // six elements as they were.
    if (!drawn) return HeroView{"ERR", {}, {}, {}, {}, {}, {}};
    return view;
}

}  // namespace qf::widgets
