/*
 * Holds the preset table and turns a preset id into generator settings. apply_template finds the
 * row through get_template and copies its six settings into a PasswordOptions, leaving names and
 * descriptions behind. The table is const, so lookups share it without changing it, and no
 * password is drawn here.
 */
#include "generators/password_templates.h"

namespace qf::generators {

// name, name_fr, length, lower, upper, digits, symbols, avoid_ambiguous,
// description, description_fr
const std::vector<std::pair<std::string, PasswordTemplate>> PASSWORD_TEMPLATES = {
    {"banking",
     {"[BANK] Banking", "[BANK] Bancaire", 16, true, true, true, true, true,
      "Ultra-secure for banking (16 chars, all types)", "Ultra-sécurisé pour banque (16 car, tous types)"}},
    {"web",
     {"🌐 Web", "🌐 Web", 12, true, true, true, false, true, "Easy to type for web services (12 chars, no symbols)",
      "Facile à taper pour services web (12 car, sans symboles)"}},
    {"crypto",
     {"🔐 Crypto", "🔐 Crypto", 32, true, true, true, true, false, "Maximum security for crypto wallets (32 chars)",
      "Sécurité maximale pour wallets crypto (32 car)"}},
    {"email",
     {"📧 Email", "📧 Email", 14, true, true, true, false, true, "Balanced for email accounts (14 chars)",
      "Équilibré pour comptes email (14 car)"}},
    {"gaming",
     {"🎮 Gaming", "🎮 Gaming", 10, true, true, true, false, true, "Short and memorable for gaming (10 chars)",
      "Court et mémorisable pour jeux (10 car)"}},
    {"wifi",
     {"📶 WiFi", "📶 WiFi", 16, true, true, true, false, true, "For WiFi networks (16 chars, no symbols)",
      "Pour réseaux WiFi (16 car, sans symboles)"}},
    {"admin",
     {"⚙️ Admin", "⚙️ Admin", 20, true, true, true, true, false, "For admin/root accounts (20 chars, all types)",
      "Pour comptes admin/root (20 car, tous types)"}},
    {"quick",
     {"⚡ Quick", "⚡ Rapide", 8, true, false, true, false, true, "Quick password for temporary use (8 chars)",
      "Mot de passe rapide pour usage temporaire (8 car)"}},
};

// Scans in table order and compares the id exactly, case included: "wifi" finds a row, "WiFi" does
// not. The pointer goes into the table itself, so the caller must not free it.
const PasswordTemplate* get_template(std::string_view template_id)
{
    for (const auto& [id, tpl] : PASSWORD_TEMPLATES) {
        if (id == template_id) return &tpl;
    }
    return nullptr;
}

const std::vector<std::pair<std::string, PasswordTemplate>>& get_all_templates() { return PASSWORD_TEMPLATES; }

std::optional<PasswordOptions> apply_template(std::string_view template_id)
{
    const PasswordTemplate* tpl = get_template(template_id);
    if (!tpl) return std::nullopt;
    // Filled by position: the values must follow the field order of PasswordOptions, and as five
    // of them are bool, a swapped pair would still compile. "quick" gives 8, true, false, true,
    // false, true.
    return PasswordOptions{tpl->length, tpl->lower, tpl->upper, tpl->digits, tpl->symbols, tpl->avoid_ambiguous};
}

}  // namespace qf::generators
