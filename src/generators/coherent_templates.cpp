/*
 * Keeps a list of presets in memory and mirrors it to one JSON file. The constructor loads the
 * list; add, update and delete change it in memory first and then rewrite the whole file through
 * save_templates, so a failed write leaves the change in the list and shows only in the returned
 * `saved` flag. Loading and saving share set_aside_before_write_: a load that falls back from an
 * unusable file sets it, and the next save moves that file away before writing.
 */
#include "generators/coherent_templates.h"

#include "app/log.h"
#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/dates.h"
#include "core/paths.h"
#include "core/settings_core.h"

#include <QUuid>

#include <algorithm>

namespace qf::generators {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnit = "generators.coherent_templates";

CoherentTemplate make_preset(const char* id, const char* name, const char* description, const char* system,
                             const char* profile, const char* validity, const char* icon, const std::string& created)
{
    CoherentTemplate t = qf::Json::object();
    t["id"] = id;
    t["name"] = name;
    t["description"] = description;
    t["system"] = system;
    t["profile"] = profile;
    t["validity"] = validity;
    t["icon"] = icon;
    t["created"] = created;
    return t;
}

// Scalars become texts; null values are dropped; containers stay as read.
CoherentTemplate normalise_item(const qf::Json& item)
{
    CoherentTemplate out = qf::Json::object();
    for (auto it = item.begin(); it != item.end(); ++it) {
        const qf::Json& value = it.value();
        if (value.is_null()) continue;
        // A validity stored as the number 90 becomes the text "90". Left as a number it would
        // count as absent, since template_text accepts strings only.
        if (value.is_primitive()) out[it.key()] = core::json_text_form(value);
        else out[it.key()] = value;
    }
    return out;
}

// The fallback replaces a missing or non-text value; an empty string counts as present and is
// returned as it is.
std::string text_or(const CoherentTemplate& preset, std::string_view key, std::string_view fallback)
{
    if (auto v = template_text(preset, key)) return *v;
    return std::string(fallback);
}

}  // namespace

// Exact, case-sensitive match: "work" is built in, "Work" is not.
bool is_builtin_template(std::string_view id)
{
    return std::find(std::begin(BUILTIN_TEMPLATE_IDS), std::end(BUILTIN_TEMPLATE_IDS), id) !=
           std::end(BUILTIN_TEMPLATE_IDS);
}

fs::path default_templates_folder() { return core::user_home_dir() / ".quillforge"; }

std::optional<std::string> template_text(const CoherentTemplate& preset, std::string_view key)
{
    if (!preset.is_object()) return std::nullopt;
    const auto it = preset.find(key);
    if (it == preset.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The space is added even without an icon, so a preset holding only the name "Personal" gives "
// Personal".
std::string template_card_title(const CoherentTemplate& preset)
{
    return text_or(preset, "icon", "") + " " + text_or(preset, "name", "Template");
}

std::string template_card_details(const CoherentTemplate& preset)
{
    return "System: " + text_or(preset, "system", "N/A") + "  •  Profile: " + text_or(preset, "profile", "N/A") +
           "  •  Validity: " + text_or(preset, "validity", "N/A") + " days";
}

// file_ is built from the member folder_, not from the moved-from parameter, so folder_ must stay
// declared before file_.
CoherentTemplates::CoherentTemplates(fs::path folder) : folder_(std::move(folder)), file_(folder_ / FILE_NAME)
{
    templates_ = load_templates();
}

std::vector<CoherentTemplate> CoherentTemplates::_create_default_templates()
{
    const std::string now = core::now_iso();
    return {
        make_preset("work", "💼 Work Accounts", "Professional accounts with high security", "WIN", "C", "90", "📝", now),
        make_preset("personal", "👤 Personal", "Personal accounts, moderate security", "NAS", "A", "365", "📝", now),
        make_preset("banking", "[BANK] Banking & Finance", "Maximum security for financial accounts", "SYS", "C", "60",
                    "[BANK]", now),
    };
}

// Returns the list without storing it in templates_; the constructor does that. Each call also
// recomputes the set-aside flag.
std::vector<CoherentTemplate> CoherentTemplates::load_templates()
{
    set_aside_before_write_ = false;
    std::error_code ec;
    // Only a definite "does not exist" counts as a first run. If the check itself fails, the read
    // below is still tried, and an exception there marks the file to be set aside.
    if (!fs::exists(file_, ec) && !ec) return _create_default_templates();
    try {
        const qf::Json doc = qf::json_loads(core::read_file_bytes(file_));
        if (!doc.is_object()) throw qf::TypeError("the presets file does not hold a JSON object");
        const auto list = doc.find("templates");
        if (list == doc.end()) {
            // Nothing to show from it, but its content is kept aside.
            set_aside_before_write_ = true;
            return _create_default_templates();
        }
        if (!list->is_array()) throw qf::TypeError("'templates' is not a list");
        std::vector<CoherentTemplate> out;
        for (const qf::Json& item : *list) {
            if (item.is_object()) out.push_back(normalise_item(item));
        }
        // An empty `templates` array gives an empty list; the built-ins are not added back.
        return out;
    } catch (const std::exception& e) {
        app::log_debug(kUnit, std::string("[Templates] Error loading: ") + e.what());
        set_aside_before_write_ = true;
        return _create_default_templates();
    }
}

bool CoherentTemplates::save_templates()
{
    try {
        fs::create_directories(folder_);
        if (set_aside_before_write_) {
            std::error_code ec;
            // When the check reports an error the file may still be there, so the move is
            // attempted rather than risk overwriting it.
            if (fs::exists(file_, ec) || ec) {
                const auto moved = core::set_aside_unreadable(file_);
                // Throwing here skips the write and leaves the flag set, so the old content stays
                // in place and the next save tries the move again.
                if (!moved) throw qf::OSError("the unreadable presets file could not be set aside: " + file_.string());
                app::log_warning(kUnit, "[Templates] Unreadable presets file set aside as " + moved->string());
            }
            // Cleared only once the old file is moved or known to be gone; later saves then
            // replace the store's own file directly.
            set_aside_before_write_ = false;
        }
        qf::Json doc = qf::Json::object();
        // Loading looks only at `templates`; this value and the time below are not read back.
        doc["version"] = "1.0";
        doc["last_updated"] = core::now_iso();
        qf::Json list = qf::Json::array();
        for (const CoherentTemplate& t : templates_) list.push_back(t);
        doc["templates"] = std::move(list);
        core::write_file_atomic(file_, qf::json_dumps_indent(doc));
        return true;
    } catch (const std::exception& e) {
        app::log_debug(kUnit, std::string("[Templates] Error saving: ") + e.what());
        return false;
    }
}

// The pointer refers into templates_, so adding or deleting a preset can leave it dangling.
const CoherentTemplate* CoherentTemplates::get_by_id(std::string_view id) const
{
    for (const CoherentTemplate& t : templates_) {
        // Comparing optionals keeps a preset without a text id from matching, even when the id
        // sought is empty.
        if (template_text(t, "id") == std::optional<std::string>(std::string(id))) return &t;
    }
    return nullptr;
}

TemplateAdded CoherentTemplates::add_template(const std::string& name, const std::string& description,
                                              const std::string& system, const std::string& profile,
                                              const std::string& validity, const std::string& icon)
{
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    CoherentTemplate preset = make_preset(id.c_str(), name.c_str(), description.c_str(), system.c_str(),
                                          profile.c_str(), validity.c_str(), icon.c_str(), core::now_iso());
    // Stored as a copy, because the caller gets the preset back whether or not the save succeeds.
    templates_.push_back(preset);
    const bool saved = save_templates();
    return {std::move(preset), saved};
}

TemplateChange CoherentTemplates::update_template(std::string_view id, const TemplateFields& fields)
{
    for (CoherentTemplate& t : templates_) {
        if (template_text(t, "id") != std::optional<std::string>(std::string(id))) continue;
        const std::pair<const char*, const std::optional<std::string>*> keys[] = {
            {"name", &fields.name},         {"description", &fields.description}, {"system", &fields.system},
            {"profile", &fields.profile},   {"validity", &fields.validity},       {"icon", &fields.icon},
        };
        for (const auto& [key, value] : keys) {
            // An unset field keeps the old value, while a field set to "" overwrites it with empty
            // text.
            if (*value) t[key] = **value;
        }
        // Stamped even when no field was set.
        t["updated"] = core::now_iso();
        return {true, save_templates()};
    }
    return {};
}

TemplateChange CoherentTemplates::delete_template(std::string_view id)
{
    // Checked before the search, so a built-in id is refused whether or not the list holds it.
    if (is_builtin_template(id)) return {};
    for (auto it = templates_.begin(); it != templates_.end(); ++it) {
        if (template_text(*it, "id") != std::optional<std::string>(std::string(id))) continue;
        templates_.erase(it);
        // Returning at once matters: erase has invalidated the iterator, so the loop must not go
        // on.
        return {true, save_templates()};
    }
    return {};
}

// The fallbacks are usable values, unlike the "N/A" on the card: a preset with only system "WIN"
// gives WIN, A and 365.
std::optional<TemplateValues> CoherentTemplates::apply_template(std::string_view id) const
{
    const CoherentTemplate* t = get_by_id(id);
    if (!t) return std::nullopt;
    return TemplateValues{text_or(*t, "system", "SYS"), text_or(*t, "profile", "A"), text_or(*t, "validity", "365")};
}

}  // namespace qf::generators
