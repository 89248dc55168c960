/*
 * Keeps the record of a finished setup wizard and carries its choices into the settings. The
 * marker file alone decides whether the wizard is due; mark_wizard_complete() writes it and
 * reset_wizard() deletes it. The settings are written separately by apply_wizard_settings(), and
 * neither function calls the other, so a full setup takes both calls. Failures come back as false
 * or as an empty optional.
 */
#include "wizards/first_launch_helper.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "core/atomic_file.h"
#include "core/master_verifier.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "core/settings_manager.h"

#include <cstdio>
#include <filesystem>

namespace qf::wizards {

std::filesystem::path get_wizard_config_path()
{
    return core::data_dir() / "wizard_complete.json";
}

// This form of exists() does not throw: a path that cannot be checked counts as a first launch.
// The file's content plays no part, so even an empty marker ends the first launch.
bool is_first_launch()
{
    std::error_code ec;
    return !std::filesystem::exists(get_wizard_config_path(), ec);
}

bool should_show_wizard()
{
    return is_first_launch();
}

// Picks four named keys, so a master password in `choices` does not reach the file. Missing keys
// take defaults: {"mode": "advanced"} gives user_mode "advanced", 10 minutes, clipboard clearing
// on and "fr". Choices that are not an object give the defaults alone.
std::string wizard_marker_text(const qf::Json& choices)
{
    const qf::Json c = choices.is_object() ? choices : qf::Json::object();
    qf::Json marker = qf::Json::object();
    marker["wizard_completed"] = true;
    marker["wizard_version"] = "1.0";
    marker["user_mode"] = c.contains("mode") ? c["mode"] : qf::Json("simple");
    marker["auto_lock_minutes"] = c.contains("auto_lock_minutes") ? c["auto_lock_minutes"] : qf::Json(10);
    marker["clipboard_clear"] = c.contains("clipboard_clear") ? c["clipboard_clear"] : qf::Json(true);
    marker["language"] = c.contains("language") ? c["language"] : qf::Json("fr");
    return qf::json_dumps_indent(marker);
}

// The folder has to exist before the write. The text is built in full before write_file_atomic()
// is entered, so a failure in building it leaves an existing marker as it was.
bool mark_wizard_complete(const qf::Json& choices)
{
    return app::run_action({.lead = "Cannot save wizard config: ", .text = app::FailureText::text}, [&] {
        core::ensure_data_dir();
        core::write_file_atomic(get_wizard_config_path(), wizard_marker_text(choices));
    });
}

namespace {
std::function<bool(app::PageHost*, const qf::Json&)>& apply_override()
{
    static std::function<bool(app::PageHost*, const qf::Json&)> fn;
    return fn;
}
}  // namespace

void set_apply_wizard_settings_for_tests(std::function<bool(app::PageHost*, const qf::Json&)> replacement)
{
    apply_override() = std::move(replacement);
}

// Starts from the stored settings and overwrites only the keys that the choices affect, so the
// others keep their values. An empty, missing or non-string password leaves the stored verifier
// alone.
bool apply_wizard_settings(app::PageHost* window, const qf::Json& choices)
{
    if (apply_override()) return apply_override()(window, choices);
    const app::Action action{.lead = "Cannot apply wizard settings: ",
                             .text = app::FailureText::text,
                             .report = [](QWidget*, const app::Failure& failure) {
                                 std::fprintf(stderr, "apply_wizard_settings failed: %s\n", failure.text.c_str());
                             }};
    return app::run_action(action, [&] {
        core::SettingsManager manager;
        qf::Json values = manager.as_dict();
        const qf::Json c = choices.is_object() ? choices : qf::Json::object();
        if (c.contains("language")) {
            values[core::setting::LANGUAGE] = c["language"];
            core::app_settings::set_language(core::json_text_form(c["language"]));
        }
        if (c.contains("auto_lock_minutes")) {
            values[core::setting::AUTO_LOCK_MINUTES] = c["auto_lock_minutes"];
            // The recap promises this delay: the vault page's own auto-lock
            // reads `vault_auto_lock_minutes`, so the choice goes there too.
            values[core::setting::VAULT_AUTO_LOCK_MINUTES] = c["auto_lock_minutes"];
        }
        if (c.contains("clipboard_clear")) values[core::setting::CLIPBOARD_AUTO_CLEAR] = c["clipboard_clear"];
        if (c.contains("mode")) values[core::setting::USER_MODE] = c["mode"];
        if (c.contains("master_password") && c["master_password"].is_string() &&
            !c["master_password"].get<std::string>().empty()) {
            const std::string& password = c["master_password"].get_ref<const std::string&>();
            // Made once and given to both the settings and the window, so the two hold the same
            // verifier.
            const std::string verifier = core::make_master_verifier(password);
            values[core::setting::VAULT_MASTER_HASH] = verifier;
            if (window) window->adopt_wizard_master(verifier, core::Secret(password));
        }
        manager.update(values, false);
        manager.save();
        // This check only logs. It does not change the result, and finding no verifier is normal
        // when no password was chosen and none was stored before.
        core::SettingsManager check;
        const qf::Json stored = check.get(core::setting::VAULT_MASTER_HASH, "");
        if (stored.is_string() && !stored.get<std::string>().empty())
            app::log_debug("app", "[DEBUG WIZARD] OK Hash présent après sauvegarde");
        else
            app::log_debug("app", "[DEBUG WIZARD] [ERROR] ERREUR: Hash absent après sauvegarde!");
    });
}

// `config` is assigned only once reading and parsing have both succeeded, so a failure in either
// returns nothing, like an absent file.
std::optional<qf::Json> get_wizard_config()
{
    const auto path = get_wizard_config_path();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::optional<qf::Json> config;
    app::run_action({.lead = "Cannot load wizard config: ", .text = app::FailureText::text},
                    [&] { config = qf::json_loads(core::read_file_bytes(path)); });
    return config;
}

// A missing marker counts as success, since the wizard is due either way. The exists() and
// remove() forms used here throw, so an error ends in the catch and returns false. Settings
// already applied are not touched.
bool reset_wizard(bool confirm)
{
    if (!confirm) {
        app::log_warning("app", "reset_wizard() appelé sans confirm=True — ignoré");
        return false;
    }
    try {
        const auto path = get_wizard_config_path();
        if (std::filesystem::exists(path)) {
            std::filesystem::remove(path);
            app::log_info("app", "Wizard réinitialisé — relancer l'application");
        } else {
            app::log_debug("app", "Wizard déjà non configuré");
        }
        return true;
    } catch (...) {
        app::log_error("app", "Erreur réinitialisation wizard: " + app::current_error());
        return false;
    }
}

}  // namespace qf::wizards
