/*
 * Turns a stored settings map into the texts and switches a form shows, and turns the form back
 * into values to store. Reading is lenient: a value of an unexpected type becomes a text or an off
 * switch. Writing is strict about the three delays, where one unreadable entry stops the whole
 * result. The two directions must agree on each key's stored type, or a saved setting would show
 * differently when read again.
 */
#include "pages/settings_form.h"

#include "core/settings_keys.h"

#include <QRegularExpression>

#include <string>

namespace qf::pages {
namespace {

// Null, arrays and objects give an empty text, which parse_form_entry later reads as 0 if the
// field is a delay.
QString shown_text(const Json& v)
{
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer()) return QString::number(v.get<std::int64_t>());
    if (v.is_number_float()) return QString::fromStdString(json_number_text(v.get<double>()));
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    return {};
}

bool stored_true(const Json& v)
{
    // The type is tested first because get<bool>() throws on other types; a stored "yes" or 1
    // therefore shows as off.
    return v.is_boolean() && v.get<bool>();
}

}  // namespace

std::optional<std::int64_t> parse_form_entry(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    // Underscores may only stand singly between digits: "1_000" gives 1000, while "_5", "5_",
    // "1__0" and "1.5" are refused.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+(_[0-9]+)*$"));
    if (!whole.match(t).hasMatch()) return std::nullopt;
    QString digits = t;
    digits.remove('_');
    bool ok = false;
    // The pattern has matched, so only overflow can clear ok: 9223372036854775808 is refused,
    // -9223372036854775809 gives 0.
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok) {
        // Beyond 64 bits: a negative one is 0 all the same; a positive one
        // cannot be stored.
        if (digits.startsWith('-')) return 0;
        return std::nullopt;
    }
    return value < 0 ? 0 : static_cast<std::int64_t>(value);
}

bool form_text_flag_on(const Json& value)
{
    if (value.is_string()) {
        // The text is not trimmed, and "2" is off although the number 2 is on.
        const QString s = QString::fromStdString(value.get<std::string>()).toLower();
        return s == "1" || s == "on" || s == "yes" || s == "true";
    }
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    if (value.is_array() || value.is_object()) return !value.empty();
    return false;
}

SettingsForm settings_form_of(const Json& settings, std::string_view current_language)
{
    namespace setting = core::setting;
    // A key stored as null counts as present, so it shows empty instead of its default.
    auto get = [&settings](std::string_view key) -> Json {
        return settings.is_object() && settings.contains(key) ? settings.at(key) : setting::default_of(key);
    };
    SettingsForm form;
    // The language menu shows the language in use when the map has none,
    // not the table's default.
    form.language =
        shown_text(settings.is_object() && settings.contains(setting::LANGUAGE) ? settings.at(setting::LANGUAGE)
                                                                                : Json(std::string(current_language)));
    form.user_mode = shown_text(get(setting::USER_MODE));
    // Any text other than "dash" selects the vault, and the next save replaces it with "vlt".
    form.start_on_dashboard = shown_text(get(setting::START_PAGE)) == "dash";
    form.idle_lock_sec = shown_text(get(setting::IDLE_LOCK_SEC));
    form.vault_auto_lock_minutes = shown_text(get(setting::VAULT_AUTO_LOCK_MINUTES));
    form.clipboard_clear_sec = shown_text(get(setting::CLIPBOARD_CLEAR_SEC));
    form.parano = form_text_flag_on(get(setting::PARANO_MODE));
    form.stealth = form_text_flag_on(get(setting::STEALTH_MODE));
    form.hide_activity = stored_true(get(setting::HIDE_ACTIVITY));
    form.backup_compression = stored_true(get(setting::BACKUP_COMPRESSION));
    form.debug_mode = stored_true(get(setting::DEBUG_MODE_ENABLED));
    form.perf_monitor = stored_true(get(setting::PERF_MONITOR));
    return form;
}

std::optional<Json> settings_form_values(const SettingsForm& form)
{
    namespace setting = core::setting;
    const auto idle = parse_form_entry(form.idle_lock_sec);
    const auto vault_minutes = parse_form_entry(form.vault_auto_lock_minutes);
    const auto clip = parse_form_entry(form.clipboard_clear_sec);
    // Checked before the map is built, so a bad entry never yields partial values.
    if (!idle || !vault_minutes || !clip) return std::nullopt;
    Json values = Json::object();
    values[setting::LANGUAGE] = form.language.toStdString();
    values[setting::USER_MODE] = form.user_mode.toStdString();
    values[setting::START_PAGE] = form.start_on_dashboard ? "dash" : "vlt";
    values[setting::START_PAGE_USER_SET] = true;
    values[setting::START_PAGE_MIGRATED_V3] = true;
    values[setting::IDLE_LOCK_SEC] = *idle;
    values[setting::VAULT_AUTO_LOCK_MINUTES] = *vault_minutes;
    values[setting::CLIPBOARD_CLEAR_SEC] = *clip;
    // Follows the delay just parsed: 30 gives true; 0, an empty or a negative entry gives false.
    values[setting::CLIPBOARD_AUTO_CLEAR] = *clip > 0;
    // These two are stored as texts that form_text_flag_on reads back; the plain switches below
    // must stay booleans, since stored_true shows any text as off.
    values[setting::PARANO_MODE] = form.parano ? "yes" : "no";
    values[setting::STEALTH_MODE] = form.stealth ? "yes" : "no";
    values[setting::HIDE_ACTIVITY] = form.hide_activity;
    values[setting::BIOMETRIC_UNLOCK] = false;
    values[setting::BACKUP_COMPRESSION] = form.backup_compression;
    values[setting::DEBUG_MODE_ENABLED] = form.debug_mode;
    values[setting::PERF_MONITOR] = form.perf_monitor;
    return values;
}

}  // namespace qf::pages
