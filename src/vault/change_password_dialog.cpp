/*
 * Asks for the old and new master password and hands them back as a pair of secrets. The
 * constructor builds three masked fields with their reveal buttons; validate runs
 * check_new_master_password on the texts and either shows a toast and stays open, or stores the
 * pair in result_ and accepts. get_passwords runs the dialog and moves the pair out. The fields
 * are cleared whenever the dialog finishes, so the pair has to be taken from them before accept().
 */
#include "vault/change_password_dialog.h"

#include "app/accessibility.h"
#include "app/dialog_keys.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "core/i18n.h"
#include "vault/master_prompts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>


namespace qf::vault {
namespace {

// %1 and %2 pass through app::css and are filled afterwards, while the @ names are left to
// app::css. Both colours are given in one arg() call, so they are put in together.
QString button_css(const char* colour, const char* hover)
{
    return QString(
               app::css(
                   "QPushButton { background: %1; color: white; border: none; border-radius: 8px; font: 13pt 'Arial'; }"
                   "QPushButton:hover { background: %2; }"
                   "QPushButton:focus { border: 2px solid @TEXT_MAIN; }"))
        .arg(colour, hover);
}

}  // namespace

// The checks run in a fixed order and the first failure wins: an empty old password is reported
// even if the new one is also too short. The length check counts code points, so three emoji, six
// UTF-16 units, count as 3 and are refused. Texts are compared exactly, with no trimming or change
// of case.
std::optional<QString> check_new_master_password(const QString& old_password, const QString& new_password,
                                                 const QString& confirmation)
{
    if (old_password.isEmpty()) return app::trq("vault.error.empty_old", "Old password is required");
    // Lengths in characters (code points), not UTF-16 units.
    if (new_password.toUcs4().size() < MIN_MASTER_PASSWORD_LENGTH) {
        return app::trq("vault.error.password_too_short", "New password must be at least 6 characters");
    }
    if (new_password != confirmation) return app::trq("vault.error.passwords_mismatch", "Passwords don't match");
    if (new_password == old_password) {
        return app::trq("vault.error.same_password", "New password must be different from old password");
    }
    return std::nullopt;
}

ChangePasswordDialog::ChangePasswordDialog(QWidget* page) : QDialog(page), page_(page)
{
    setObjectName("changeMasterPasswordDialog");
    setWindowTitle(app::trq("vault.dialog.change_master_title", "Change Master Password"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(500, 400);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Half of the fixed 500x400 size, so the dialog's middle falls on the centre of the screen
        // area; change both together.
        move(area.center() - QPoint(250, 200));
    }
    // 42 is the character code of the asterisk, shown in place of each typed character.
    setStyleSheet(
        app::css("QDialog { background: @GLASS_COLOR; } QLabel { color: @TEXT_MAIN; font: 13pt 'Arial'; }"
                 "QLineEdit { font: 12pt 'Arial'; padding: 4px; lineedit-password-character: 42; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(6);
    const char* labels[3][2] = {{"vault.dialog.enter_old_master", "Enter old master password:"},
                                {"vault.dialog.enter_new_master", "Enter new master password (min 6 chars):"},
                                {"vault.dialog.confirm_new_master", "Confirm new master password:"}};
    // Addresses of the members, so that the loop can store each field it creates in old_, new_ or
    // confirm_. The order must match `labels`, `names` and the indices flip_visibility expects.
    QLineEdit** fields[3] = {&old_, &new_, &confirm_};
    const char* names[3] = {"oldPassword", "newPassword", "confirmPassword"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(app::trq(labels[i][0], labels[i][1]), this);
        column->addWidget(label);
        auto* row = new QHBoxLayout();
        auto* field = new QLineEdit(this);
        field->setObjectName(names[i]);
        field->setEchoMode(QLineEdit::Password);
        field->setFixedSize(350, 35);
        *fields[i] = field;
        auto* reveal = new QPushButton(" 5s", this);
        reveal->setObjectName(QString("reveal%1").arg(i));
        app::label_widget(label, field);
        app::set_accessible_name(reveal, "a11y.password.show_5s", "Afficher 5 secondes");
        reveal->setFixedSize(80, 35);
        // QDialog makes its push buttons auto-default unless told otherwise, and Return could then
        // press one of them. Here Return is left to the handler installed at the end of the
        // constructor.
        reveal->setAutoDefault(false);
        reveal->setStyleSheet(button_css(app::palette::BTN_NEUTRAL_HOVER, app::palette::GRAY_600));
        reveal_[i] = reveal;
        connect(reveal, &QPushButton::clicked, this, [this, i] { flip_visibility(i); });
        row->addWidget(field);
        row->addWidget(reveal);
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addStretch(1);
    auto* buttons = new QHBoxLayout();
    validate_ = new QPushButton(app::trq("common.validate", "Validate"), this);
    validate_->setObjectName("validateButton");
    validate_->setFixedSize(200, 40);
    validate_->setAutoDefault(false);
    validate_->setStyleSheet(button_css(app::palette::ACCENT_SUCCESS, app::palette::BUTTON_SUCCESS_HOVER));
    cancel_ = new QPushButton(app::trq("common.cancel", "Cancel"), this);
    cancel_->setObjectName("cancelButton");
    cancel_->setFixedSize(200, 40);
    cancel_->setAutoDefault(false);
    cancel_->setStyleSheet(button_css(app::palette::GRAY_500, app::palette::GRAY_600));
    buttons->addWidget(validate_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
    connect(validate_, &QPushButton::clicked, this, &ChangePasswordDialog::validate);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Accepting and rejecting both emit finished, so the typed texts leave the fields however the
    // dialog ends.
    connect(this, &QDialog::finished, this, [this] { clear_fields(); });
    old_->setFocus();
    // Return presses the focused button, elsewhere validates; Escape rejects
    // (QDialog's own handling): nothing is returned.
    app::use_dialog_keys(this, {.on_return = [this] { validate(); }});
}

// Covers a dialog destroyed without having finished. The fields are child widgets, deleted only
// later by the base class, so they still exist here.
ChangePasswordDialog::~ChangePasswordDialog() { clear_fields(); }

void ChangePasswordDialog::clear_fields()
{
    for (QLineEdit* field : {old_, new_, confirm_}) {
        if (field != nullptr) field->clear();
    }
}

void ChangePasswordDialog::flip(QLineEdit* field)
{
    field->setEchoMode(field->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
}

// Each click flips its fields twice, now and after 5 s, so they end in the state they started from
// once the timers have run. For `which` 0, the old password shows at 0 s and is masked again at 5
// s.
void ChangePasswordDialog::flip_visibility(int which)
{
    auto flip_fields = [this, which] {
        if (which == 0) flip(old_);
        if (which == 1) {
            flip(new_);
            flip(confirm_);
        }
        if (which == 2) flip(confirm_);
    };
    flip_fields();
    // With `this` as context, Qt drops the pending call if the dialog is destroyed first, so the
    // lambda never runs on a dead object.
    QTimer::singleShot(5000, this, flip_fields);
}

void ChangePasswordDialog::validate()
{
    QString old_password = old_->text();
    QString new_password = new_->text();
    if (const auto problem = check_new_master_password(old_password, new_password, confirm_->text())) {
        // Shown on the page rather than in the dialog; the fields keep their text, so the user can
        // correct it.
        app::toast(page_, *problem, "error");
        return;
    }
    // Must come before accept(), which ends the dialog and empties the fields. Both texts move
    // into Secrets.
    result_ = MasterPasswordPair{core::Secret::take(old_password), core::Secret::take(new_password)};
    accept();
}

// Blocks in exec() until the dialog closes. After a cancel result_ was never set, so the answer is
// empty.
std::optional<MasterPasswordPair> ChangePasswordDialog::get_passwords()
{
    exec();
    // Takes the pair out and resets result_, so the dialog keeps no passwords and a second run
    // cannot return an old answer.
    return std::exchange(result_, std::nullopt);
}

std::optional<MasterPasswordPair> show_change_password_dialog(QWidget* page)
{
    return master_prompts().ask_password_pair(page);
}

}  // namespace qf::vault
