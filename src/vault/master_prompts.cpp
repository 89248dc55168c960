/*
 * Routes requests for master passwords to the real dialogs or to an installed replacement. The
 * choice is made on each call to master_prompts, so a replacement affects later calls but not
 * references already obtained.
 */
#include "vault/master_prompts.h"

#include "vault/secure_password_dialog.h"

namespace qf::vault {
namespace {

MasterPrompts*& installed()
{
    static MasterPrompts* replacement = nullptr;
    return replacement;
}

}  // namespace

MasterPrompts::~MasterPrompts() = default;

std::optional<core::Secret> MasterPrompts::ask_secret(QWidget* parent, const QString& title, const QString& text)
{
    SecurePasswordDialog dialog(parent, title, text);
    // A cancelled dialog gives no value, which stays distinct from a typed empty text.
    std::optional<QString> typed = dialog.get_input();
    if (!typed) return std::nullopt;
    return core::Secret::take(*typed);
}

std::optional<MasterPasswordPair> MasterPrompts::ask_password_pair(QWidget* page)
{
    ChangePasswordDialog dialog(page);
    return dialog.get_passwords();
}

MasterPrompts& master_prompts()
{
    static MasterPrompts real;
    MasterPrompts* replacement = installed();
    return replacement ? *replacement : real;
}

void set_master_prompts_for_tests(MasterPrompts* replacement) { installed() = replacement; }

}  // namespace qf::vault
