/*
 * Builds the JSON payloads that carry a generated password to the vault, and chooses the texts
 * shown before and after that hand-over. The random and passphrase builders share one helper,
 * while the coherent builder also works out an expiry and writes it both into the readable notes
 * and into the metadata. Time, vault entries and lock state come in as arguments, so nothing is
 * remembered between calls. On the coherent path, coherent_send_problem() has to run before
 * make_coherent_payload(), which does not itself refuse an empty site or password. Afterwards the
 * raw answer goes through settle_hand_over_answer(), and its result selects the toast.
 */
#include "generators/generator_payloads.h"

#include "common/errors.h"
#include "core/i18n.h"
#include "core/pytext.h"
#include "core/settings_core.h"
#include "generators/typed_input.h"

#include <QRandomGenerator>

#include <cstdio>

namespace qf::generators {

namespace {

// A map that is not an object, a missing key and a null value all give the fallback, so callers
// can pass entries of any shape. An empty string that is present is returned as it is, not
// replaced by the fallback.
std::string json_text_or(const qf::Json& map, const char* key, const char* fallback)
{
    if (!map.is_object()) return fallback;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return fallback;
    return core::json_text_form(*it);
}

app::GeneratorPayload simple_payload(std::string site, std::string_view password, std::string tag, std::string notes)
{
    return app::make_generator_payload(site, std::string(password), "Generated", tag, notes);
}

// now + days, refused outside the calendar (years 1 to 9999).
core::DateTime expiry_after(const core::DateTime& now, long long days)
{
    // This bound comes first because it keeps the later cast to int in range: 999999999 fits in 32
    // bits. Negative counts are allowed down to the same magnitude.
    if (days > 999999999 || days < -999999999)
        throw qf::ValueError("days=" + std::to_string(days) + "; must have magnitude <= 999999999");
    // Both limits are fixed, valid calendar dates, which is what allows the results to be
    // dereferenced without a check.
    const core::DateTime limit_low = *core::DateTime::from_parts(1, 1, 1);
    const core::DateTime limit_high = *core::DateTime::from_parts(9999, 12, 31, 23, 59, 59, 999999);
    const double seconds = static_cast<double>(days) * 86400.0;
    // The distance is compared in seconds before the date is computed, so add_days() is not
    // reached with a result outside the calendar. For example, 3000000 days is about 8213 years,
    // so from 2024 it would end past 9999 and throws. The distance to the low limit is negative,
    // which is how a negative count is checked.
    if (seconds > core::seconds_between(now, limit_high) || seconds < core::seconds_between(now, limit_low))
        throw qf::ValueError("date value out of range");
    return now.add_days(static_cast<int>(days));
}

}  // namespace

std::string generated_site(GeneratorKind kind)
{
    // Eight digits and the closing null make nine bytes. The draw is 32 bits wide, so it needs at
    // most eight digits, and the zero padding keeps the length fixed: 0x2a becomes "0000002a".
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(QRandomGenerator::system()->generate()));
    // Every kind except passphrase gets the random prefix. The coherent payload does not use this
    // function, as its site is typed by the user.
    return std::string(kind == GeneratorKind::passphrase ? "Passphrase Generator_" : "Random Generator_") + hex;
}

app::GeneratorPayload make_random_payload(std::string_view password)
{
    // Blanks around a random password are stripped here, whereas make_passphrase_payload() passes
    // its text on unchanged.
    return simple_payload(generated_site(GeneratorKind::random), core::py_strip(password), "Random Generator",
                          core::tr("random.vault_notes", "Created via random generator."));
}

app::GeneratorPayload make_passphrase_payload(std::string_view passphrase)
{
    return simple_payload(generated_site(GeneratorKind::passphrase), passphrase, "Passphrase Generator",
                          core::tr("passphrase.vault_notes", "Created via passphrase generator."));
}

std::optional<long long> coherent_validity_days(std::string_view choice)
{
    // The comparison ignores surrounding blanks but not case: " Permanent " gives no value, while
    // "permanent" goes on to the number parser.
    if (core::py_strip(choice) == VALIDITY_PERMANENT) return std::nullopt;
    // The size of the number is not checked here. A value too large for the calendar comes back as
    // it is and makes expiry_after() throw.
    return parse_whole_number(choice).value_or(365);
}

std::optional<std::string> coherent_send_problem(const CoherentSendForm& form)
{
    // Fields are stripped the same way as in make_coherent_payload(), so a field holding only
    // blanks is stopped here instead of being sent as an empty text. When both fields are empty,
    // only the password message is returned.
    if (core::py_strip(form.password).empty()) return core::tr("coherent.no_password", "No password to save.");
    if (core::py_strip(form.site).empty()) return core::tr("coherent.site_required", "The 'Site' field is required.");
    return std::nullopt;
}

app::GeneratorPayload make_coherent_payload(const CoherentSendForm& form, const core::DateTime& now)
{
    const std::string site = core::py_strip(form.site);
    const std::string system = core::py_strip(form.system);
    const std::string letter = core::py_strip(form.format_letter);
    const std::string tag = core::py_strip(form.tag);
    const std::optional<long long> days = coherent_validity_days(form.validity);
    // May throw, and does so before any part of the payload exists. The expiry has a value exactly
    // when `days` has one, so the branches below test `days` alone before dereferencing `expiry`.
    const std::optional<core::DateTime> expiry = days ? std::optional(expiry_after(now, *days)) : std::nullopt;

    std::string notes = core::tr("coherent.vault_notes", "Created via coherent generator (profile {profile}).",
                                 {{"profile", letter}});
    notes += "\n\n" + core::tr("coherent.created_on", "Created on") + ": " + now.strftime("%Y-%m-%d %H:%M");
    notes += "\n" + core::tr("coherent.validity", "Validity") + ": ";
    // With a validity of "90" on 2025-01-01 and the built-in texts, the note reads "Validity: 90
    // days", then "Expires on: 2025-04-01".
    if (days) {
        notes += std::to_string(*days) + " " + core::tr("coherent.days", "days");
        notes += "\n" + core::tr("coherent.expires_on", "Expires on") + ": " + expiry->strftime("%Y-%m-%d");
    } else {
        // The constant is written as it stands, without a translation lookup, unlike the labels
        // around it.
        notes += std::string(VALIDITY_PERMANENT);
    }

    qf::Json metadata = qf::Json::object();
    // The metadata keeps the full ISO form of the dates, while the note shows the creation only to
    // the minute and the expiry only to the day.
    metadata["created_date"] = now.isoformat();
    if (days) {
        metadata["expiry_date"] = expiry->isoformat();
        metadata["validity_days"] = *days;
    }
    metadata["system"] = system;
    metadata["profile"] = letter;

    app::GeneratorPayload payload = qf::Json::object();
    payload["site"] = site;
    payload["password"] = core::py_strip(form.password);
    payload["category"] = "";
    payload["user"] = "";
    // The tag was stripped above, so one made only of blanks also keeps the default.
    payload["tag"] = tag.empty() ? std::string("Coherent Generator") : tag;
    payload["notes"] = notes;
    payload["metadata"] = std::move(metadata);
    return payload;
}

std::vector<std::string> reuse_services(std::string_view candidate, const qf::Json& entries)
{
    std::vector<std::string> services;
    if (!entries.is_array()) return services;
    for (const qf::Json& entry : entries) {
        if (!entry.is_object()) continue;
        const auto pwd = entry.find("password");
        // The type test must precede get_ref(), which throws when the value is not a string. The
        // match is on the exact text, so case and blanks count, and an entry without a text
        // password is skipped.
        if (pwd == entry.end() || !pwd->is_string() || pwd->get_ref<const std::string&>() != candidate) continue;
        // Services are not merged: two entries of one service with the same password put its name
        // in the list twice.
        services.push_back(json_text_or(entry, "service", "?"));
    }
    return services;
}

std::string reuse_services_text(const std::vector<std::string>& services)
{
    std::string out;
    // Four services A, B, C and D give "A, B, C...", exactly three give "A, B, C" with no dots,
    // and an empty list gives an empty text.
    for (std::size_t i = 0; i < services.size() && i < 3; ++i) {
        if (i) out += ", ";
        out += services[i];
    }
    if (services.size() > 3) out += "...";
    return out;
}

std::string reuse_question_title() { return core::tr("random.duplicate_title", "Mot de passe déjà utilisé"); }

std::string reuse_question_text(const std::vector<std::string>& services)
{
    return core::tr("random.duplicate_msg", "Ce mot de passe est déjà utilisé par : {services}",
                    {{"services", reuse_services_text(services)}}) +
           "\n\nEnvoyer quand même ?";
}

std::string coherent_duplicate_text(std::string_view site, const qf::Json& existing_entry)
{
    // contains() has to come first, because operator[] on a const object must not be given a
    // missing key. Without metadata the value is null, which json_text_or() turns into "N/A"
    // below.
    const qf::Json metadata =
        existing_entry.is_object() && existing_entry.contains("metadata") ? existing_entry["metadata"] : qf::Json();
    return "An entry for '" + std::string(site) + "' already exists in the vault!\n\nExisting:\n  • System: " +
           json_text_or(metadata, "system", "N/A") + "\n  • Profile: " + json_text_or(metadata, "profile", "N/A") +
           "\n  • Created: " + json_text_or(existing_entry, "created", "N/A") + "\n\nDo you want to add it anyway?";
}

std::string warning_title() { return core::tr("common.warning_title", "Warning"); }

std::string settle_hand_over_answer(std::string_view answer, bool vault_unlocked, const qf::Json& entries,
                                    const app::GeneratorPayload& payload)
{
    if (answer != "queued") return std::string(answer);
    // The lock is looked at before the entries, so a locked vault gives "locked" whatever the list
    // holds.
    if (!vault_unlocked) return "locked";
    // Only the payload's texts are stripped; those of the entries are compared as stored. Both
    // must match within the same entry.
    const std::string site = core::py_strip(json_text_or(payload, "site", ""));
    const std::string password = core::py_strip(json_text_or(payload, "password", ""));
    if (entries.is_array()) {
        for (const qf::Json& entry : entries) {
            if (!entry.is_object()) continue;
            if (json_text_or(entry, "service", "") == site && json_text_or(entry, "password", "") == password)
                return "saved";
        }
    }
    // The vault is open but holds no matching entry, so the answer stays undecided. The toast then
    // still asks to unlock the vault.
    return "queued";
}

// Within each kind, an answer that is not one of the four known words falls through to that page's
// error toast. The site appears only in the coherent page's "saved" and "not_written" texts, so
// the other pages can leave it out.
HandOverToast hand_over_toast(GeneratorKind kind, std::string_view answer, std::string_view site)
{
    switch (kind) {
    case GeneratorKind::random:
        if (answer == "saved") return {"success", core::tr("random.toast.saved", "Password added to vault!")};
        if (answer == "queued")
            return {"info",
                    core::tr("random.toast.unlock_then_save", "Unlock the vault to finish saving this password.")};
        if (answer == "locked")
            return {"warning", core::tr("random.toast.stayed_locked", "The vault stayed locked: nothing was saved.")};
        if (answer == "not_written")
            return {"error", core::tr("random.toast.not_written",
                                      "Added to the open vault, but the vault file could not be written.")};
        return {"error", core::tr("random.vault_unavailable", "Vault not available")};
    case GeneratorKind::passphrase:
        if (answer == "saved") return {"success", core::tr("passphrase.saved", "Sauvegardé dans le coffre")};
        if (answer == "queued")
            return {"info", core::tr("passphrase.unlock_then_save",
                                     "Déverrouille le coffre pour terminer l’enregistrement de cette passphrase.")};
        if (answer == "locked")
            return {"warning", core::tr("passphrase.stayed_locked",
                                        "Le coffre est resté verrouillé : rien n’a été enregistré.")};
        if (answer == "not_written")
            return {"error", core::tr("passphrase.not_written",
                                      "Ajoutée au coffre ouvert, mais le fichier du coffre n’a pas pu être écrit.")};
        return {"error", core::tr("passphrase.vault_unavailable", "Coffre indisponible")};
    case GeneratorKind::coherent:
        if (answer == "saved")
            return {"success", core::tr("coherent.saved", "Password saved to vault: {site}", {{"site", site}})};
        if (answer == "queued")
            return {"info",
                    core::tr("coherent.unlock_then_save", "Unlock the vault to finish saving this password.")};
        if (answer == "locked")
            return {"warning", core::tr("coherent.stayed_locked", "The vault stayed locked: nothing was saved.")};
        if (answer == "not_written")
            return {"error", core::tr("coherent.not_written",
                                      "Password added to the open vault, but the vault file could not be written: "
                                      "{site}",
                                      {{"site", site}})};
        return {"error", core::tr("coherent.save_failed", "Unable to access vault.")};
    }
    // Each case above returns for any answer, so this is reached only by a value outside the enum.
    return {"error", ""};
}

std::string nothing_to_send_text(GeneratorKind kind)
{
    // Kinds other than passphrase share the random page's text.
    if (kind == GeneratorKind::passphrase) return core::tr("passphrase.no_value", "Génère d’abord une passphrase");
    return core::tr("random.no_password", "Generate a password first");
}

}  // namespace qf::generators
