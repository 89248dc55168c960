#include "vault/secure_password_dialog.h"

#include "app/accessibility.h"
#include "app/dialog_keys.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/secret_widgets.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "vault/master_prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


namespace qf::vault {
SecurePasswordDialog::SecurePasswordDialog(QWidget* parent, const QString& title, const QString& text)
    : QDialog(parent)
{
    setWindowTitle(title.isEmpty() ? app::trq("vault_dialog.password", "Mot de passe") : title);
    setFixedSize(380, 180);
    // Changing window flags of a shown dialog hides it (and ends a running
    // exec()), so the window is only raised and focused when it opens.
    setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(50, this, [this] {
        raise();
        activateWindow();
        if (entry_) entry_->setFocus();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    auto* panel = new QFrame(this);
    panel->setObjectName("pwdPanel");
    panel->setStyleSheet(app::css("#pwdPanel { background: @GLASS_COLOR; border-radius: 14px; }"));
    auto* col = new QVBoxLayout(panel);
    auto* message = new QLabel(
        text.isEmpty() ? app::tr_lang("vault_dialog.enter_password", "Entrez le mot de passe :", "Enter the password:")
                       : text,
        panel);
    message->setWordWrap(true);
    message->setStyleSheet(app::css("font: 13pt 'Arial'; color: @TEXT_MAIN;"));
    col->addWidget(message);
    auto* ok = new QPushButton(app::tr_lang("vault_dialog.validate", "Valider", "Confirm"), panel);
    ok->setStyleSheet(app::css(
        "QPushButton { background: @BUTTON_PRIMARY_HOVER; color: white; padding: 4px 12px; border-radius: 6px; }"));
    ok->setAutoDefault(false);
    col->addWidget(ok);
    outer->addWidget(panel);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(8, 10, 8, 0);
    entry_ = new QLineEdit(this);
    entry_->setEchoMode(QLineEdit::Password);
    entry_->setStyleSheet("font: 12pt 'Arial'; lineedit-password-character: 8226;");
    btn_toggle_ = new QPushButton("👁️", this);
    btn_toggle_->setFixedSize(50, 32);
    btn_toggle_->setAutoDefault(false);
    new app::SimpleTooltip(btn_toggle_, "Toggle show/hide password");
    btn_toggle_->setStyleSheet(
        app::css("QPushButton { background: @LINE; } QPushButton:hover { background: @BTN_NEUTRAL_HOVER; }"));
    app::label_widget(message, entry_);
    app::set_accessible_name(btn_toggle_, "a11y.password.show", "Afficher le mot de passe");
    row->addWidget(entry_, 1);
    row->addWidget(btn_toggle_);
    outer->addLayout(row);

    connect(ok, &QPushButton::clicked, this, &SecurePasswordDialog::validate);
    connect(btn_toggle_, &QPushButton::clicked, this, &SecurePasswordDialog::_toggle_password_visibility);
    entry_->setFocus();
    // Return (or the keypad's Enter) validates wherever the focus is, the
    // eye button included (Space flips it); Escape closes the window as its
    // title bar does, with nothing typed returned.
    app::use_dialog_keys(this, {.press_focused_button = false,
                                .on_return = [this] { validate(); },
                                .plain_return_only = true});
}

void SecurePasswordDialog::validate()
{
    result_ = entry_->text();
    accept();
}

void SecurePasswordDialog::_toggle_password_visibility()
{
    if (!password_visible_) {
        entry_->setEchoMode(QLineEdit::Normal);
        btn_toggle_->setText("⚫");
        app::set_accessible_name(btn_toggle_, "a11y.password.hide", "Masquer le mot de passe");
    } else {
        app::mask_field(entry_);
        btn_toggle_->setText("👁️");
        app::set_accessible_name(btn_toggle_, "a11y.password.show", "Afficher le mot de passe");
    }
    password_visible_ = !password_visible_;
}

std::optional<QString> SecurePasswordDialog::get_input()
{
    exec();
    // The answer shares the field's text, which the caller wipes once taken
    // (the field lets it go with the window); the copy a shown field lays
    // out is the field's own.
    std::optional<QString> out = std::move(result_);
    result_.reset();
    app::wipe_display_copy(entry_);
    entry_->clear();
    return out;
}

std::optional<core::Secret> ask_master_password(QWidget* parent, const QString& title, const QString& text)
{
    return master_prompts().ask_secret(parent, title, text);
}

}  // namespace qf::vault
