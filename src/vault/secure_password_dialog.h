// The small window in which the user types a master password.
#pragma once

#include "core/secret.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace qf::vault {

class SecurePasswordDialog : public QDialog {
    Q_OBJECT
public:
    SecurePasswordDialog(QWidget* parent, const QString& title = {}, const QString& text = {});

    // Runs the window until it closes; the typed text exactly as typed, or
    // nothing when the window was closed without validating.
    std::optional<QString> get_input();

    void validate();
    void _toggle_password_visibility();

    QLineEdit* entry() const { return entry_; }
    QPushButton* toggle_button() const { return btn_toggle_; }
    bool password_visible() const { return password_visible_; }
    const std::optional<QString>& result_text() const { return result_; }

private:
    std::optional<QString> result_;
    QLineEdit* entry_ = nullptr;
    QPushButton* btn_toggle_ = nullptr;
    bool password_visible_ = false;
};

// Asks for a master password through master_prompts()
// (vault/master_prompts.h): the secure window on screen. The typed text is
// handed over as a Secret (its QString is wiped); nothing when cancelled.
std::optional<core::Secret> ask_master_password(QWidget* parent, const QString& title, const QString& text);

}  // namespace qf::vault
