/*
 * Gives a service name a category and an icon by looking for keywords in it, and condenses a vault
 * document into a short security report. A name first goes to a cache keyed by its exact spelling,
 * then to a memo keyed by its trimmed, lower-cased form, and is matched against the ordered rule
 * table when both miss. Both caches are function statics without a lock, so calls must not overlap
 * between threads. The report is independent of them: it takes its counts from the core metrics
 * and its score from the core scorer.
 */
#include "vault/service_classification.h"

#include "core/vault_metrics.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace qf::vault {
namespace {

struct Rule {
    std::vector<const char*> keywords;
    const char* category;
    const char* icon;
};

// Order decides: the first rule with a matching keyword wins. "microsoft teams" gets "Microsoft /
// Office", although "teams" also stands in the last rule. Keywords must be lower-case, since they
// are looked for in a lower-cased name.
const std::vector<Rule>& rules()
{
    static const std::vector<Rule> table = {
        {{"google", "gmail", "youtube"}, "Google / Cloud", "🌐"},
        {{"microsoft", "outlook", "office", "onedrive", "azure"}, "Microsoft / Office", "🪟"},
        {{"apple", "icloud", "iphone", "mac"}, "Apple / iCloud", "🍎"},
        {{"facebook", "instagram", "tiktok", "twitter", "x.com", "linkedin", "snap"}, "Réseaux sociaux", "💬"},
        {{"netflix", "disney", "prime video", "primevideo", "canal", "mycanal", "spotify", "deezer"},
         "Streaming / Média", "🎬"},
        {{"wifi", "wi-fi", "ssid", "box", "livebox", "freebox", "bbox", "router", "routeur"}, "Réseau / WiFi", "📶"},
        {{"vpn", "fortigate", "stormshield", "pfsense", "opnsense", "firewall"}, "VPN / Sécurité", "[SHIELD]"},
        {{"switch", "cisco", "juniper", "aruba", "hpe"}, "Switch / LAN", "🔌"},
        {{"windows", "win10", "win11"}, "Système Windows", "[PC]"},
        {{"linux", "ubuntu", "debian", "centos", "rocky", "proxmox"}, "Linux / Serveur", "🐧"},
        {{"esxi", "vmware", "hyper-v", "hyperv"}, "Virtualisation", "💾"},
        {{"nas", "synology", "qnap"}, "Stockage / NAS", "💾"},
        {{"banque", "bnp", "bourso", "boursorama", "fortuneo", "société générale", "societe generale", "lcl",
          "credit agricole", "ing"},
         "Banque / Finance", "🏦"},
        {{"binance", "kraken", "crypto", "coinbase"}, "Crypto / Exchange", "🪙"},
        {{"steam", "epic", "gog.com", "battlenet", "origin", "uplay", "psn", "xbox"}, "Jeux / Plateformes", "🎮"},
        {{"github", "gitlab", "bitbucket", "jira", "confluence", "slack", "teams"}, "Dev / Travail", "💻"},
    };
    return table;
}

// Keyed by the trimmed, lower-cased name, so "Gmail" and " gmail " share one entry.
QHash<QString, std::pair<QString, QString>>& memo()
{
    static QHash<QString, std::pair<QString, QString>> m;
    return m;
}

// Names exactly as given, in front of the memo, so a redraw of many rows
// does not trim and lower-case every name again.
QHash<QString, std::pair<QString, QString>>& raw_names()
{
    static QHash<QString, std::pair<QString, QString>> m;
    return m;
}

std::pair<QString, QString> classify_trimmed(const QString& service)
{
    const QString name = service.trimmed().toLower();
    // Blank names leave before the memo is touched, so it holds no empty key.
    if (name.isEmpty()) return {"Divers", "🔐"};
    const auto found = memo().constFind(name);
    if (found != memo().constEnd()) return *found;
    std::pair<QString, QString> result{"Divers", "🔐"};
    for (const Rule& rule : rules()) {
        bool match = false;
        for (const char* kw : rule.keywords) {
            // Matches anywhere in the name, not on whole words. The keywords are decoded as UTF-8
            // because some carry accents.
            if (name.contains(QString::fromUtf8(kw))) {
                match = true;
                break;
            }
        }
        if (match) {
            result = {QString::fromUtf8(rule.category), QString::fromUtf8(rule.icon)};
            break;
        }
    }
    // The default answer is stored too, so an unmatched name is not run through the table again.
    memo().insert(name, result);
    return result;
}

}  // namespace

std::pair<QString, QString> classify_service_and_icon(const QString& service)
{
    const auto raw = raw_names().constFind(service);
    if (raw != raw_names().constEnd()) return *raw;
    std::pair<QString, QString> result = classify_trimmed(service);
    // The many possible spellings of a blank name would each take a slot here, so they are left
    // out.
    if (!service.trimmed().isEmpty()) raw_names().insert(service, result);
    return result;
}

int classification_memo_size() { return static_cast<int>(memo().size()); }

VaultSecurityReport compute_vault_security_report(const Json& vault_data)
{
    // Stands in when the document has no usable list; it must outlive the pointer below, which
    // otherwise points into vault_data to avoid copying the entries.
    const Json empty_list = Json::array();
    const Json* entries = &empty_list;
    Json metadata = nullptr;
    if (vault_data.is_object()) {
        const auto e = vault_data.find("entries");
        if (e != vault_data.end() && e->is_array()) entries = &*e;
        const auto m = vault_data.find("metadata");
        if (m != vault_data.end() && m->is_object()) metadata = *m;
    }
    // Runs outside the try block on purpose: the fallback score needs these counts, so an error
    // here has to reach the caller.
    const core::VaultMetrics metrics = core::analyze_vault_entries(*entries, metadata);
    VaultSecurityReport report;
    report.total = metrics.total;
    report.weak = metrics.weak;
    report.reused = metrics.reused;
    report.old = metrics.old_365;
    try {
        report.score = core::score_vault(*entries, metadata);
    } catch (const std::exception&) {
        // With 3 weak passwords out of 8 this is 100 - 37.5 = 62.5, rounded to 63. An empty vault
        // scores 0, which also avoids a division by zero.
        report.score = metrics.total > 0
                           ? std::clamp(static_cast<int>(std::lround(100.0 - metrics.weak * 100.0 / metrics.total)), 0, 100)
                           : 0;
    }
    report.details = {
        QString("Entrées : %1").arg(report.total),
        QString("Mots de passe faibles : %1").arg(report.weak),
        QString("Mots de passe réutilisés : %1").arg(report.reused),
        QString("Mots de passe de plus d'un an : %1").arg(report.old),
        QString("Score de sécurité : %1/100").arg(report.score),
    };
    return report;
}

}  // namespace qf::vault
