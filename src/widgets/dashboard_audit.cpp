/*
 * Builds the content of the audit window as titled sections of label and value rows, without
 * drawing anything. audit_report first gathers the figures and then formats them into statistics,
 * password strength and advice. The score comes from a function that handles its own failures, but
 * the copy count and the weak count are read without a guard, so their exceptions reach the
 * caller.
 */
#include "widgets/dashboard_audit.h"

#include "analysis/entry_fields.h"
#include "app/palette.h"
#include "core/i18n.h"
#include "widgets/dashboard_alerts.h"
#include "widgets/dashboard_score.h"
#include "widgets/widget_kit.h"

#include <algorithm>

namespace qf::widgets {

// Integer division drops the fraction, so two shares need not add up to 100: 1 of 3 gives 33% and
// 2 of 3 gives 66%. The lower bound of 1 avoids dividing by zero for an empty list, which shows "0
// (0%)".
std::string count_with_percent(long long count, long long total)
{
    const long long percent = count * 100 / std::max(1LL, total);
    return std::to_string(count) + " (" + std::to_string(percent) + "%)";
}

std::optional<AuditReport> audit_report(const Json* document)
{
    if (document == nullptr || !document->is_object()) return std::nullopt;
    AuditReport report;
    report.score = compute_security_score(document);
    report.score_line = "🎯 " + core::tr("dashboard.score.global", "Score Global") + ": " +
                        std::to_string(report.score) + "/100";
    report.score_colour = report.score >= 70 ? app::palette::dashboard::GREEN : app::palette::dashboard::ORANGE;

    // Replaces an entries value that is missing or not a list, so the code below needs no null
    // test.
    static const Json no_entries = Json::array();
    const Json* entries = entries_of(*document);
    if (entries == nullptr) entries = &no_entries;
    // Counts list elements of every type, whereas the category loop and the weak count look at
    // maps only.
    const long long total = static_cast<long long>(entries->size());
    std::vector<std::string> categories;
    for (const Json& entry : *entries) {
        if (!entry.is_object()) continue;
        const std::string category =
            analysis::entry_text(entry, "category", "Sans cat");
        // Entries that yield the fallback text count together as one category.
        if (std::find(categories.begin(), categories.end(), category) == categories.end()) {
            categories.push_back(category);
        }
    }
    const long long copies = clipboard_copies(*document);
    const long long weak = count_weak_entries(*entries);

    report.sections.push_back(
        {" " + core::tr("dashboard.audit.stats", "Statistiques"),
         {{core::tr("dashboard.audit.total", "Total entrées"), std::to_string(total)},
          {core::tr("dashboard.audit.categories", "Catégories"), std::to_string(categories.size())},
          {core::tr("dashboard.audit.clipboard", "Copies clipboard (24h)"), std::to_string(copies)}}});
    report.sections.push_back({"🔐 " + core::tr("dashboard.audit.passwords", "Mots de Passe"),
                               {{core::tr("dashboard.audit.weak", "Faibles"), count_with_percent(weak, total)},
                                {core::tr("dashboard.audit.strong", "Forts"), count_with_percent(total - weak, total)}}});
    AuditSection advice{" " + core::tr("dashboard.audit.recommendations", "Recommandations"), {}};
    if (weak > 0) {
        advice.rows.push_back(
            {"Warning:", core::tr("dashboard.audit.rec1", "Corriger {n} mots de passe faibles", {{"n", weak}})});
    }
    // Advice starts at 11 copies but the clipboard warning at 8, so 8 to 10 copies give a warning
    // in the alerts without a recommendation here.
    if (copies > 10) {
        advice.rows.push_back({"Warning:", core::tr("dashboard.audit.rec2", "Réduire utilisation clipboard")});
    }
    // Must come after both tests, since the all-good row is right only when neither added
    // anything. It also keeps the section from being empty.
    if (advice.rows.empty()) {
        advice.rows.push_back({"OK", core::tr("dashboard.audit.allgood", "Aucune recommandation, tout est parfait !")});
    }
    report.sections.push_back(std::move(advice));
    return report;
}

}  // namespace qf::widgets
