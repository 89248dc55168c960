// Coherent presets: named sets of system code, format letter ("profile")
// and validity that fill the coherent generator in one click.
//
// The store keeps them in `coherent_templates.json` in the folder it is given
// (the coherent page gives the per-user folder `~/.quillforge`):
//   {"version": "1.0", "last_updated": <local ISO time, microseconds>,
//    "templates": [<preset>, ...]}
// UTF-8, indented by 2, rewritten whole (crash-safe) after every change.
// A preset is a map of texts: id, name, description, system, profile,
// validity, icon, created, and updated once edited.
//
// Reading never writes. A missing file gives the three built-in presets. A
// file that cannot be read or parsed, is not a JSON object, lacks
// `templates` or holds a `templates` that is not a list also gives the
// built-ins, and is set aside ("<name>.unreadable-<stamp>") before the first
// change writes the list back; when it cannot be set aside nothing is
// written. Items of the list that are not maps are skipped; scalar values are
// read as text (null values as absent).
//
// Every change stays in memory for the run; the result of each change tells
// whether the file was written, so the caller can say so.
#pragma once

#include "common/json_text.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf::generators {

// A preset: a map whose values are texts.
using CoherentTemplate = qf::Json;

// What a preset puts into the coherent generator.
struct TemplateValues {
    std::string system;    // "SYS" when the preset has none
    std::string profile;   // the format letter, "A" when the preset has none
    std::string validity;  // days as text, "365" when the preset has none

    bool operator==(const TemplateValues&) const = default;
};

// The six keys a preset edit may change; unset members are left alone.
struct TemplateFields {
    std::optional<std::string> name{}, description{}, system{}, profile{}, validity{}, icon{};
};

// Outcome of a change: whether it was made, and whether the file was written.
struct TemplateChange {
    bool done = false;
    bool saved = false;
    explicit operator bool() const { return done; }
};

struct TemplateAdded {
    CoherentTemplate preset;
    bool saved = false;
};

// The built-in ids, which cannot be deleted.
inline constexpr std::string_view BUILTIN_TEMPLATE_IDS[] = {"work", "personal", "banking"};
bool is_builtin_template(std::string_view id);

// Validity choices the preset dialogs offer.
inline constexpr std::string_view TEMPLATE_VALIDITY_CHOICES[] = {"30", "60", "90", "180", "365", "730"};
// Format letters the dialogs offer.
inline constexpr std::string_view TEMPLATE_PROFILE_CHOICES[] = {"A", "B", "C"};

// The per-user folder the coherent page gives the store.
std::filesystem::path default_templates_folder();

// A preset's value as text, or nothing when absent or not a text.
std::optional<std::string> template_text(const CoherentTemplate& preset, std::string_view key);
// "{icon} {name}" ("" and "Template" when absent).
std::string template_card_title(const CoherentTemplate& preset);
// "System: {system}  •  Profile: {profile}  •  Validity: {validity} days"
// ("N/A" for an absent value).
std::string template_card_details(const CoherentTemplate& preset);

class CoherentTemplates {
public:
    static constexpr const char* FILE_NAME = "coherent_templates.json";

    // Sets the file path and loads the list at once.
    explicit CoherentTemplates(std::filesystem::path folder);

    const std::filesystem::path& templates_file() const { return file_; }

    // The list the file holds, or the built-ins (see above). Records whether
    // the file must be set aside before the next write.
    std::vector<CoherentTemplate> load_templates();
    // Creates the folder and writes the current list; false (and a debug log
    // line) on failure.
    bool save_templates();

    // A new list of the three built-in presets, `created` now.
    static std::vector<CoherentTemplate> _create_default_templates();

    // The store's own list (no copy).
    std::vector<CoherentTemplate>& get_all() { return templates_; }
    const std::vector<CoherentTemplate>& get_all() const { return templates_; }
    // The first preset with that id, or nullptr.
    const CoherentTemplate* get_by_id(std::string_view id) const;

    // Appends a preset with a fresh UUID id and `created` now, then saves.
    TemplateAdded add_template(const std::string& name, const std::string& description, const std::string& system,
                               const std::string& profile, const std::string& validity, const std::string& icon = {});
    // Changes the given keys of the first preset with that id, sets
    // `updated` now and saves; not done (nothing written) for an unknown id.
    TemplateChange update_template(std::string_view id, const TemplateFields& fields);
    // Removes the first preset with that id and saves; not done for a
    // built-in or unknown id.
    TemplateChange delete_template(std::string_view id);
    // The preset's system, profile and validity, or nothing for an unknown id.
    std::optional<TemplateValues> apply_template(std::string_view id) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
    bool set_aside_before_write_ = false;
    std::vector<CoherentTemplate> templates_;
};

}  // namespace qf::generators
