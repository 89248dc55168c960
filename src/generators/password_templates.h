// Quick templates of the random generator: a length and the character
// classes to draw from, applied to any page that offers the same options.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::generators {

struct PasswordTemplate {
    std::string name;     // English button text
    std::string name_fr;  // French button text
    int length = 0;
    bool lower = true;
    bool upper = true;
    bool digits = true;
    bool symbols = true;
    bool avoid_ambiguous = true;
    std::string description;
    std::string description_fr;
};

// Template id to template, in button order: banking, web, crypto, email,
// gaming, wifi, admin, quick.
extern const std::vector<std::pair<std::string, PasswordTemplate>> PASSWORD_TEMPLATES;

// The template of an id, or nullptr.
const PasswordTemplate* get_template(std::string_view template_id);

// The whole table.
const std::vector<std::pair<std::string, PasswordTemplate>>& get_all_templates();

// The options a template sets on a generator page: a length and the
// character classes to draw from.
struct PasswordOptions {
    int length = 0;
    bool lower = true;
    bool upper = true;
    bool digits = true;
    bool symbols = true;
    bool avoid_ambiguous = true;
    bool operator==(const PasswordOptions&) const = default;
};

// The options of a template id, for the page to apply to its own fields;
// nothing for an unknown id.
std::optional<PasswordOptions> apply_template(std::string_view template_id);

}  // namespace qf::generators
