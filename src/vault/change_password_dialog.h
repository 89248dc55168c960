// The dialog that asks for the old and the new master password.
//
// Modal over the vault page, 500x400, centred on the screen. Three masked
// fields (old, new, confirmation), each with a " 5s" button that flips its
// fields between masked and shown at once and again 5 s later. Validate
// checks, in this order, and shows the first failure as an error toast on
// the page while the dialog stays open: old field empty, new password
// shorter than 6 characters, confirmation different, new equal to old.
// Cancel, Escape and the close box return nothing. Return validates (or
// presses the focused button); no button is a default button.
#pragma once

#include "core/secret.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <utility>

class QLineEdit;
class QPushButton;

namespace qf::vault {

inline constexpr int MIN_MASTER_PASSWORD_LENGTH = 6;

// The pair (old, new) from the dialog's fields, exactly as typed (the typed
// texts are wiped once taken).
using MasterPasswordPair = std::pair<core::Secret, core::Secret>;

// The first failing check's toast text, or nothing when all pass.
std::optional<QString> check_new_master_password(const QString& old_password, const QString& new_password,
                                                 const QString& confirmation);

class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    // `page` receives the toasts and is the dialog's parent.
    explicit ChangePasswordDialog(QWidget* page);
    ~ChangePasswordDialog() override;

    // Runs the dialog until it closes; the pair after a valid Validate, else
    // nothing. The fields are emptied before it returns.
    std::optional<MasterPasswordPair> get_passwords();

    void validate();
    // The " 5s" buttons' flips: 0 old, 1 new (new and confirmation), 2
    // confirmation.
    void flip_visibility(int which);

    QLineEdit* old_field() const { return old_; }
    QLineEdit* new_field() const { return new_; }
    QLineEdit* confirm_field() const { return confirm_; }
    QPushButton* validate_button() const { return validate_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* reveal_button(int which) const { return reveal_[which]; }
    const std::optional<MasterPasswordPair>& result_pair() const { return result_; }

private:
    void flip(QLineEdit* field);
    void clear_fields();

    QWidget* page_ = nullptr;
    QLineEdit* old_ = nullptr;
    QLineEdit* new_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QPushButton* reveal_[3] = {nullptr, nullptr, nullptr};
    QPushButton* validate_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::optional<MasterPasswordPair> result_;
};

// Shows the dialog over `page` and returns its answer (through
// master_prompts(), vault/master_prompts.h).
std::optional<MasterPasswordPair> show_change_password_dialog(QWidget* page);

}  // namespace qf::vault
