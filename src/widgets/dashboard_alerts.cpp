/*
 * Turns an open document into warnings, then turns those into titled cards for the alerts window.
 * get_warnings reads the copy counter first and then walks the entries, collecting the weak ones
 * so that the message can open with their number. Both steps share one guarded action that appends
 * to a vector declared outside it, so a failure among the entries still leaves the clipboard
 * warning in the result. alert_cards needs only the finished warnings and tells them apart by
 * their kind string.
 */
#include "widgets/dashboard_alerts.h"

#include "analysis/entry_fields.h"
#include "app/actions.h"
#include "app/log.h"
#include "common/errors.h"
#include "core/i18n.h"
#include "core/pytext.h"
#include "widgets/dashboard_score.h"
#include "widgets/widget_kit.h"

#include <charconv>

namespace qf::widgets {
namespace {

constexpr std::string_view kUnit = "widgets.dashboard";
// Caps the listed lines and also gives the remainder: 8 weak entries produce 5 lines and then "et
// 3 autres".
constexpr std::size_t LISTED_WEAK = 5;

// The reason is optional because weak_reason applies its own rules, separate from the is_weak_with
// test that selected the entry. A weak password that is long enough and not a listed word gets a
// line without a reason.
std::string weak_line(const Json& entry, const std::string& password)
{
    std::string line = "  • ";
    line += analysis::entry_text(entry, "service", "Sans nom");
    const std::string category = analysis::entry_text(entry, "category");
    if (!category.empty()) line += " (" + category + ")";
    const std::string reason = weak_reason(password);
    if (!reason.empty()) line += " - " + reason;
    return line + "\n";
}

}  // namespace

// Missing or null data counts as no copies, while metadata of another type, or a counter that
// can't be read, throws. Within get_warnings such an exception ends the action before the entries
// are scanned, so the weak warning is lost as well.
long long clipboard_copies(const Json& document)
{
    if (!document.is_object()) return 0;
    const auto metadata = document.find("metadata");
    if (metadata == document.end() || metadata->is_null()) return 0;
    if (!metadata->is_object()) throw TypeError("metadata is not a map");
    const auto it = metadata->find("clipboard_copies_24h");
    if (it == metadata->end() || it->is_null()) return 0;
    // is_number() is false for a JSON boolean, so without this line a true or false would reach
    // the throw at the end.
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    // The cast cuts towards zero: 7.9 becomes 7, which stays below the warning limit of 8.
    if (it->is_number_float()) return static_cast<long long>(it->get<double>());
    if (it->is_number()) return it->get<long long>();
    if (it->is_string()) {
        const std::string text = core::py_strip(it->get_ref<const std::string&>());
        long long value = 0;
        // from_chars skips no blanks, hence the strip before it, and it stops quietly at the first
        // character that is not a digit. Comparing end with the end of the text is what rejects
        // "12abc"; a number too large for long long is reported through error.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return value;
    }
    throw ValueError("clipboard_copies_24h is not a whole number");
}

// The length test comes first and decides which reason is given: "admin" has 5 characters and is
// reported as too short, while "Password" has 8, passes that test and is then matched in lower
// case as a common word.
std::string weak_reason(const std::string& password)
{
    if (core::py_len(password) < 8) return core::tr("dashboard.weak.reason.short", "trop court (<8 car.)");
    const std::string lower = core::py_lower(password);
    if (lower == "password" || lower == "123456" || lower == "qwerty" || lower == "admin") {
        return core::tr("dashboard.weak.reason.common", "mot commun");
    }
    return {};
}

std::vector<DashboardWarning> get_warnings(const Json* document, PasswordScores* scores)
{
    std::vector<DashboardWarning> warnings;
    if (document == nullptr || !document->is_object()) return warnings;
    app::run_action({.unit = kUnit, .lead = "_get_warnings: ", .text = app::FailureText::text}, [&] {
        const long long copies = clipboard_copies(*document);
        if (copies >= 8) {
            warnings.push_back(
                {"clipboard",
                 core::tr("dashboard.clipboard.warning.msg", "Clipboard copié {count} fois (24h)", {{"count", copies}}) +
                     "\n" + core::tr("dashboard.clipboard.warning.risk", "Warning: Risque de fuite de données") + "\n" +
                     core::tr("dashboard.clipboard.warning.advice", " Conseil : Réduire le délai d'auto-effacement")});
        }
        // The pointers lead into the caller's document, which must stay unchanged until the
        // message is built. The password is kept beside each one so that weak_line need not read
        // it again.
        std::vector<std::pair<const Json*, std::string>> weak;
        if (const Json* entries = entries_of(*document)) {
            for (const Json& entry : *entries) {
                if (!entry.is_object()) continue;
                // Throws for a password that is not text. That ends the whole walk, so weak
                // entries found earlier are not reported either.
                std::string password = entry_password(entry);
                if (is_weak_with(scores, password)) weak.emplace_back(&entry, std::move(password));
            }
        }
        if (!weak.empty()) {
            std::string message =
                core::tr("dashboard.weak.warning.count", "{count} mots de passe faibles détectés",
                         {{"count", static_cast<long long>(weak.size())}}) +
                "\n\n" + core::tr("dashboard.weak.warning.list", " Entrées concernées :") + "\n";
            for (std::size_t i = 0; i < weak.size() && i < LISTED_WEAK; ++i) {
                message += weak_line(*weak[i].first, weak[i].second);
            }
            // Appended piece by piece: GCC 12 at -O2 warns (-Wrestrict) on
            // a literal + string concatenation here.
            if (weak.size() > LISTED_WEAK) {
                message += "  ... ";
                message += core::tr("dashboard.weak.warning.more", "et {n} autres",
                                    {{"n", static_cast<long long>(weak.size() - LISTED_WEAK)}});
                message += "\n";
            }
            message += "\n";
            message += core::tr("dashboard.weak.warning.advice",
                                " Conseil : Utiliser des mots de passe de 12+ caractères avec majuscules, "
                                "chiffres et symboles");
            warnings.push_back({"weak", std::move(message)});
        }
    });
    return warnings;
}

std::string alerts_header(std::size_t count)
{
    return core::tr("dashboard.alerts.header", "Alerts") + ": " + core::tr("dashboard.alerts.title", "ALERTES") + " (" +
           std::to_string(count) + ")";
}

// Gives one card per warning in the same order. Any kind other than "clipboard" gets the weak
// password title, so a new kind needs its own branch here.
std::vector<AlertCard> alert_cards(const std::vector<DashboardWarning>& warnings)
{
    std::vector<AlertCard> cards;
    for (const DashboardWarning& warning : warnings) {
        const bool clipboard = warning.kind == "clipboard";
        const std::string icon = clipboard ? "" : "🔐";
        const std::string title = clipboard ? core::tr("dashboard.clipboard.alert", "CLIPBOARD UTILISÉ FRÉQUEMMENT")
                                            : core::tr("dashboard.weak.alert", "MOTS DE PASSE FAIBLES");
        cards.push_back({icon + " " + title, warning.message});
    }
    return cards;
}

}  // namespace qf::widgets
