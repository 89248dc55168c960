// How the program asks for master passwords: the masked prompt (unlock,
// creation, restore of a backup) and the change dialog's pair. The real
// windows unless a test installed its own (tests/support/scripted_prompts.h
// answers from its queues); callers never know which.
#pragma once

#include "core/secret.h"
#include "vault/change_password_dialog.h"

#include <QString>

#include <optional>

class QWidget;

namespace qf::vault {

class MasterPrompts {
public:
    virtual ~MasterPrompts();

    // The secure password window (SecurePasswordDialog): the typed text as a
    // Secret (its QString wiped); nothing when cancelled.
    virtual std::optional<core::Secret> ask_secret(QWidget* parent, const QString& title, const QString& text);
    // The change dialog over `page` (ChangePasswordDialog, which checks the
    // pair and stays open on a failure): the valid pair, or nothing.
    virtual std::optional<MasterPasswordPair> ask_password_pair(QWidget* page);
};

// The master prompts in use.
MasterPrompts& master_prompts();
// Test seam: route both prompts to `replacement`; nullptr restores the real
// windows. The caller keeps ownership.
void set_master_prompts_for_tests(MasterPrompts* replacement);

}  // namespace qf::vault
