#include "analysis/security_audit.h"

#include "analysis/entry_fields.h"
#include "app/palette.h"
#include "core/dates.h"
#include "core/i18n.h"
#include "core/password_tools.h"
#include "core/pytext.h"
#include "core/vault_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>

namespace qf::analysis {

namespace {

using core::tr;

const Json& entries_of(const Json& doc)
{
    static const Json empty = Json::array();
    if (!doc.is_object()) return empty;
    const auto it = doc.find("entries");
    return it != doc.end() && it->is_array() ? *it : empty;
}

const Json& metadata_of(const Json& doc)
{
    static const Json none = nullptr;
    if (!doc.is_object()) return none;
    const auto it = doc.find("metadata");
    return it == doc.end() ? none : *it;
}

// A stored time read as a local time: every "Z" and a trailing numeric
// offset are dropped; ISO 8601 with a "T", else "%Y-%m-%d %H:%M:%S".
std::optional<core::DateTime> read_local_time(const std::string& text)
{
    std::string s;
    s.reserve(text.size());
    for (const char c : text) {
        if (c != 'Z') s += c;
    }
    const std::size_t t = s.find('T');
    if (t == std::string::npos) return core::parse_dt(std::string_view(s));
    const std::size_t sign = s.find_first_of("+-", t + 1);
    if (sign != std::string::npos) s.erase(sign);
    const auto dt = core::from_isoformat(s);
    if (!dt) return std::nullopt;
    return core::DateTime::from_wall_micros(dt->wall_micros());
}

constexpr std::string_view AUDIT_SYMBOLS = "!@#$%&*?-_=+:/.,;:";

int complexity_kinds(std::u32string_view pwd)
{
    bool lower = false, upper = false, digit = false, symbol = false;
    for (const char32_t c : pwd) {
        lower = lower || core::py_islower(c);
        upper = upper || core::py_isupper(c);
        digit = digit || core::py_isdigit(c);
        symbol = symbol || (c < 0x80 && AUDIT_SYMBOLS.find(static_cast<char>(c)) != std::string_view::npos);
    }
    return int(lower) + int(upper) + int(digit) + int(symbol);
}

std::string count_line(const std::string& label, long long count, int pad = -1)
{
    std::string line = "   • " + label;
    line += pad >= 0 ? std::string(static_cast<std::size_t>(pad), ' ') + ": " : std::string(" : ");
    line += std::to_string(count);
    return line;
}

}  // namespace

std::string VaultAudit::text() const
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string audit_level(int score)
{
    if (score >= 85) return tr("vault.audit.level_excellent", "Excellent");
    if (score >= 70) return tr("vault.audit.level_good", "Good");
    if (score >= 50) return tr("vault.audit.level_medium", "Medium");
    return tr("vault.audit.level_poor", "Poor");
}

std::string audit_level_text(int score)
{
    if (score >= 85) return tr("vault.audit.very_good", "The vault is in very good overall condition.");
    if (score >= 70) return tr("vault.audit.good", "Some improvements are possible, but overall it looks correct.");
    if (score >= 50) return tr("vault.audit.medium", "The vault has several weaknesses, actions are recommended.");
    return tr("vault.audit.poor", "Security level is low, please fix issues promptly.");
}

namespace {

// The priority recommendations: one line per kind of issue the vault has.
std::vector<std::string> priority_recommendations(const core::VaultMetrics& m)
{
    std::vector<std::string> out;
    const std::pair<const char*, const char*> issues[] = {
        {"vault.audit.issue_weak", "{n} weak password(s) (score < 50/100)"},
        {"vault.audit.issue_reused_srv", "{n} password(s) reused across multiple services"},
        {"vault.audit.issue_old_365", "{n} password(s) not changed in over a year"},
        {"vault.audit.issue_old_90", "{n} password(s) not changed in over 90 days"},
        {"vault.audit.issue_empty", "{n} entry/entries without a password"},
    };
    const int metric[] = {m.weak, m.reused, m.old_365, m.old_90, m.empty_pwd};
    for (std::size_t i = 0; i < std::size(issues); ++i) {
        if (metric[i] > 0) out.push_back(tr(issues[i].first, issues[i].second, {{"n", metric[i]}}));
    }

    return out;
}

// The report's counts, the three most reused passwords (their length and
// count) and the user names used on several services.
void count_entries(const Json& entries, VaultAudit& a)
{
    AuditCounts& c = a.counts;
    c.total_entries = static_cast<long long>(entries.size());
    const core::DateTime now = core::now_local();
    std::vector<std::string> reuse_order;
    std::unordered_map<std::string, long long> reuse_count;
    std::vector<std::string> user_order;
    std::unordered_map<std::string, std::set<std::string>> user_services;
    for (const Json& e : entries) {
        if (!e.is_object()) continue;
        const std::string pwd = entry_text(e, "password");
        if (pwd.empty()) {
            ++c.empty_pwd;
        } else {
            const std::u32string chars = core::to_u32(pwd);
            if (chars.size() < 8) {
                ++c.very_short;
            } else if (chars.size() < 12) {
                ++c.short_pwd;
            }
            if (complexity_kinds(chars) <= 2) ++c.low_complexity;
            if (reuse_count[pwd]++ == 0) reuse_order.push_back(pwd);
        }
        if (core::py_strip(entry_text(e, "note")).empty()) ++c.empty_note;

        const std::string when = entry_first_text(e, "updated", "created");
        if (!when.empty()) {
            if (const auto dt = read_local_time(when)) {
                const auto age = core::whole_days_between(*dt, now);
                if (age >= 365) {
                    ++c.old_365;
                } else if (age >= 90) {
                    ++c.old_90;
                }
            }
        }

        const std::string user = core::py_lower(core::py_strip(entry_text(e, "username")));
        if (!user.empty()) {
            std::string service = core::py_strip(entry_text(e, "service"));
            if (service.empty()) service = "Sans nom";
            auto [it, inserted] = user_services.try_emplace(user);
            if (inserted) user_order.push_back(user);
            it->second.insert(std::move(service));
        }
    }

    std::vector<std::pair<std::string, long long>> reused;
    for (const std::string& pwd : reuse_order) {
        if (reuse_count[pwd] > 1) reused.emplace_back(pwd, reuse_count[pwd]);
    }
    c.reused = static_cast<long long>(reused.size());
    std::stable_sort(reused.begin(), reused.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    for (std::size_t i = 0; i < reused.size() && i < 3; ++i) {
        a.reused_examples.push_back({static_cast<long long>(core::py_len(reused[i].first)), reused[i].second});
    }
    for (const std::string& user : user_order) {
        const auto& services = user_services[user];
        if (services.size() > 1) a.multi_usernames.push_back({user, {services.begin(), services.end()}});
    }
    c.multi_usernames = static_cast<long long>(a.multi_usernames.size());
}

// The report text.
std::vector<std::string> report_lines(const VaultAudit& a, std::string_view profile)
{
    const AuditCounts& c = a.counts;
    std::vector<std::string> L;
    L.push_back(tr("vault.audit.profile", "Profil audité") + " : " + std::string(profile));
    L.push_back(tr("vault.audit.total_entries", "Total entries") + " : " + std::to_string(c.total_entries));
    L.emplace_back();
    L.push_back(tr("vault.audit.score_global", "Score global") + " : " + std::to_string(a.score) + "/100 (" + a.level +
                ")");
    L.push_back(a.level_text);
    L.emplace_back();
    if (!a.recommendations.empty()) {
        L.push_back(tr("vault.audit.priority_recommendations", "Recommandations prioritaires :"));
        for (const std::string& r : a.recommendations) L.push_back("   • " + r);
        L.emplace_back();
    }
    L.push_back(tr("vault.audit.length_complexity", "1) Longueur & complexité"));
    L.push_back(count_line(tr("vault.audit.very_short_pwd", "Mots de passe très courts (< 8)"), c.very_short, 13));
    L.push_back(count_line(tr("vault.audit.short_pwd", "Mots de passe courts (8–11)"), c.short_pwd, 17));
    L.push_back(count_line(tr("vault.audit.low_complexity", "Faible complexité (≤ 2 types de caractères)"),
                           c.low_complexity));
    L.emplace_back();
    L.push_back(tr("vault.audit.reuse", "2) Réutilisation"));
    L.push_back(count_line(tr("vault.audit.reused_pwd", "Mots de passe réutilisés (valeur identique)"), c.reused));
    L.push_back(count_line(tr("vault.audit.multi_usernames", "Usernames utilisés sur plusieurs services"),
                           c.multi_usernames, 3));
    L.emplace_back();
    L.push_back(tr("vault.audit.age", "3) Ancienneté"));
    L.push_back(count_line(tr("vault.audit.pwd_365", "Mots de passe > 365 jours"), c.old_365, 19));
    L.push_back(count_line(tr("vault.audit.pwd_90", "Mots de passe > 90 jours"), c.old_90, 20));
    L.emplace_back();
    L.push_back(tr("vault.audit.completeness", "4) Complétude"));
    L.push_back(count_line(tr("vault.audit.no_password", "Entrées sans mot de passe"), c.empty_pwd, 19));
    L.push_back(count_line(tr("vault.audit.no_note", "Entrées sans note"), c.empty_note, 27));
    L.emplace_back();
    if (!a.reused_examples.empty()) {
        L.push_back(tr("vault.audit.reused_examples",
                       "Exemples de mots de passe réutilisés (top 3, valeurs masquées) :"));
        for (std::size_t i = 0; i < a.reused_examples.size(); ++i) {
            const ReusedExample& ex = a.reused_examples[i];
            L.push_back("   " + std::to_string(i + 1) + ". " +
                        std::string(static_cast<std::size_t>(std::min<long long>(ex.length, 12)), '*') + "  (" +
                        tr("vault.audit.used", "utilisé") + " " + std::to_string(ex.count) + " " +
                        tr("vault.audit.times", "fois") + ")");
        }
        L.emplace_back();
    }
    if (!a.multi_usernames.empty()) {
        L.push_back(tr("vault.audit.multi_username_list", "Usernames utilisés sur plusieurs services :"));
        for (std::size_t i = 0; i < a.multi_usernames.size() && i < 5; ++i) {
            const UsernameServices& u = a.multi_usernames[i];
            std::string joined;
            for (const std::string& s : u.services) {
                if (s.empty()) continue;
                if (!joined.empty()) joined += ", ";
                joined += s;
            }
            if (joined.empty()) joined = tr("vault.audit.various_services", "Services divers");
            L.push_back("   - " + u.username + " : " + joined);
        }
        if (a.multi_usernames.size() > 5) {
            L.push_back("   (+ " + std::to_string(a.multi_usernames.size() - 5) + " " +
                        tr("vault.audit.other_usernames", "autres username...") + ")");
        }
        L.emplace_back();
    }
    L.push_back(tr("vault.audit.general_recommendations", "Recommandations générales :"));
    L.push_back(tr("vault.audit.rec1", "- Allonger les mots de passe très courts (< 8) et courts (8–11)."));
    L.push_back(
        tr("vault.audit.rec2", "- Utiliser au moins 3 types de caractères (minuscule, majuscule, chiffre, symbole)."));
    L.push_back(tr("vault.audit.rec3", "- Éviter de réutiliser le même mot de passe sur plusieurs comptes."));
    L.push_back(tr("vault.audit.rec4", "- Renouveler les mots de passe anciens (> 90 jours, en priorité > 365 jours)."));
    L.push_back(
        tr("vault.audit.rec5", "- Remplir les notes pour documenter les comptes sensibles (procédure, contexte)."));
    L.emplace_back();
    L.push_back(
        tr("vault.audit.tip", "Astuce : utilise le générateur intégré du coffre (Standard / Fort / Ultra / Passphrase)"));
    L.push_back(tr("vault.audit.tip2", "pour corriger progressivement les entrées les plus faibles."));
    return L;
}

}  // namespace

VaultAudit build_vault_audit(const Json& vault_data, std::string_view profile)
{
    const Json& entries = entries_of(vault_data);
    const Json& metadata = metadata_of(vault_data);

    VaultAudit a;
    a.score = core::score_vault(entries, metadata);
    a.recommendations = priority_recommendations(core::analyze_vault_entries(entries, metadata));
    count_entries(entries, a);
    a.level = audit_level(a.score);
    a.level_text = audit_level_text(a.score);
    a.lines = report_lines(a, profile);
    return a;
}

// ---- single entry -----------------------------------------------------------------

CharacterClasses character_classes(std::string_view password)
{
    bool lower = false, upper = false, digit = false, symbol = false, other = false;
    for (const char32_t c : core::to_u32(password)) {
        if (c >= U'a' && c <= U'z') {
            lower = true;
        } else if (c >= U'A' && c <= U'Z') {
            upper = true;
        } else if (c >= U'0' && c <= U'9') {
            digit = true;
        } else if (c >= 0x20 && c < 0x7f) {
            symbol = true;
        } else {
            other = true;
        }
    }
    CharacterClasses out;
    const std::pair<bool, std::pair<const char*, int>> classes[] = {
        {lower, {"a-z", 26}}, {upper, {"A-Z", 26}}, {digit, {"0-9", 10}},
        {symbol, {"symboles", 33}},  {other, {"autres", 100}},
    };
    for (const auto& [present, cls] : classes) {
        if (!present) continue;
        out.names.emplace_back(cls.first);
        out.pool += cls.second;
    }
    return out;
}

double entropy_bits(std::string_view password)
{
    const CharacterClasses classes = character_classes(password);
    if (classes.pool == 0) return 0.0;
    return static_cast<double>(core::py_len(password)) * std::log2(static_cast<double>(classes.pool));
}

std::pair<std::string, std::string> entry_level(int score)
{
    if (score >= 85) return {"🟢 Excellent", app::palette::TOAST_SUCCESS};
    if (score >= 70) return {"🟡 " + tr("vault.audit.level_good", "Good"), app::palette::ACCENT_WARNING};
    if (score >= 50) return {"🟠 " + tr("vault.audit.level_medium", "Medium"), app::palette::ORANGE_500};
    return {"🔴 Faible", app::palette::ACCENT_ERROR};
}

EntryAudit audit_entry(const Json& entry)
{
    EntryAudit a;
    const std::string service = entry_text(entry, "service", "?");
    a.title = tr("vault.audit.title", "Security Audit — " + service);
    a.heading = "🔐 " + service;
    a.username = entry_text(entry, "username");
    const std::string pwd = entry_text(entry, "password");
    const core::PasswordAdvice advice = core::analyze_password(pwd);
    a.score = advice.score;
    std::tie(a.level_label, a.level_colour) = entry_level(a.score);
    a.length = static_cast<long long>(core::py_len(pwd));
    a.entropy_bits = entropy_bits(pwd);
    const CharacterClasses classes = character_classes(pwd);
    a.types = classes.names;

    char bits[64];
    std::snprintf(bits, sizeof bits, "%.1f bits", a.entropy_bits);
    std::string types;
    for (const std::string& name : a.types) {
        if (!types.empty()) types += ", ";
        types += name;
    }
    if (types.empty()) types = "aucun";
    a.rows = {
        {tr("vault.audit.length", "Longueur"), std::to_string(a.length) + " caractères"},
        {tr("vault.audit.entropy", "Entropie"), bits},
        {tr("vault.audit.types", "Types de caractères"), types},
    };
    for (std::size_t i = 0; i < advice.checks.size() && i < 4; ++i) a.suggestions.push_back("  • " + advice.checks[i]);
    return a;
}

// ---- notices and texts ----------------------------------------------------------------

std::optional<AuditNotice> vault_audit_refusal(bool unlocked, const Json& vault_data)
{
    if (!unlocked) {
        return AuditNotice{true, tr("vault.locked_title", "Vault locked"),
                           tr("vault.unlock_first", "Unlock the vault first to run the audit."), ""};
    }
    if (entries_of(vault_data).empty()) {
        return AuditNotice{false, "", tr("vault.audit.vault_empty", "Vault is empty, no passwords to analyze."),
                           "success"};
    }
    return std::nullopt;
}

std::optional<AuditNotice> entry_audit_refusal(bool unlocked, bool has_selection, bool entry_found)
{
    if (!unlocked) {
        return AuditNotice{true, tr("vault.locked_title", "Vault locked"),
                           tr("vault.unlock_first", "Unlock the vault first."), ""};
    }
    if (!has_selection) {
        return AuditNotice{false, "", tr("vault.audit.no_selection", "Please select an entry first."), "warning"};
    }
    if (!entry_found) return AuditNotice{false, "", tr("vault.audit.not_found", "Entry not found."), "error"};
    return std::nullopt;
}

std::string audit_report_file_name(std::string_view profile)
{
    return "Quillforge_AuditVault_" + std::string(profile) + "_" + core::now_local().strftime("%Y-%m-%d_%H-%M-%S") +
           ".txt";
}

}  // namespace qf::analysis
