// Quick templates of the random generator: a length and the character
// classes to draw from, applied to any page that offers the same options.
#pragma once

#include <QString>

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

// Sets the page's `len_var`, `var_lower`, `var_upper`, `var_digits`,
// `var_symbols` and `var_avoid_ambiguous` from the template, then, when the
// page has them, the text of its `lbl_len` and the value of its `slider_len`.
// False for an unknown id (nothing changes).
template <typename PageT>
bool apply_template(std::string_view template_id, PageT& page)
{
    const PasswordTemplate* tpl = get_template(template_id);
    if (!tpl) return false;
    page.len_var = tpl->length;
    page.var_lower = tpl->lower;
    page.var_upper = tpl->upper;
    page.var_digits = tpl->digits;
    page.var_symbols = tpl->symbols;
    page.var_avoid_ambiguous = tpl->avoid_ambiguous;
    if constexpr (requires { page.lbl_len->setText(QString()); }) {
        if (page.lbl_len) page.lbl_len->setText(QString::number(tpl->length));
    }
    if constexpr (requires { page.slider_len->setValue(tpl->length); }) {
        if (page.slider_len) page.slider_len->setValue(tpl->length);
    }
    return true;
}

}  // namespace qf::generators
