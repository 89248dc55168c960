// The form in which the user types a new vault entry or changes one. It
// validates only that a name or a site was given and never touches the vault
// document: the caller reads `result` once the window has closed.
//
// Keys: no button is a default button. Return in the tag field adds the tag
// and does nothing anywhere else (only a click flips the favourite flag);
// Escape cancels like the Cancel button.
#pragma once

#include "common/json_text.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace qf::vault {

class TagsWidget;
class TOTPWidget;

class VaultEntryDialog : public QDialog {
    Q_OBJECT
public:
    VaultEntryDialog(QWidget* parent, const QString& title = {}, const std::optional<Json>& record = std::nullopt);
    ~VaultEntryDialog() override;

    // Shows the window (not modal) and waits, keeping the event loop
    // running, until it closes; then returns `result`.
    std::optional<Json> wait();

    // Its texts are wiped with the window.
    std::optional<Json> result;

    void on_ok();
    void _on_cancel();
    QString _fav_label() const;
    void _toggle_favorite();
    void _configure_totp();
    // Applies an answer of the setup dialog (nothing = cancelled).
    void apply_totp_answer(const std::optional<QString>& answer);
    void _build_totp_preview();
    void _destroy_totp_preview();

    // Widgets (tests fill them).
    QLineEdit* entry_service = nullptr;
    QLineEdit* entry_category = nullptr;
    QLineEdit* entry_site = nullptr;
    QLineEdit* entry_username = nullptr;
    QLineEdit* entry_password = nullptr;
    QPushButton* btn_show_password = nullptr;
    QPlainTextEdit* txt_notes = nullptr;
    QLineEdit* entry_expiry = nullptr;
    TagsWidget* tags_widget = nullptr;
    QLineEdit* entry_tag_plain = nullptr;
    QPushButton* btn_favorite = nullptr;
    QLabel* lbl_totp_status = nullptr;
    QPushButton* btn_totp = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

    QString totp_secret() const { return totp_secret_; }
    bool favorite() const { return favorite_; }
    TOTPWidget* totp_preview() const { return totp_preview_.get(); }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The form, built top to bottom: the scrolling card and its grid; the
    // favourite button, the service, category, site, user name and tags rows
    // (returns the tags row); the password, notes and expiry rows; the
    // one-time-code rows; the OK and Cancel row. Each adds its rows at `row`.
    QGridLayout* build_panel();
    int build_identity_rows(QGridLayout* grid, int& row, const Json& rec, bool editing);
    void build_secret_rows(QGridLayout* grid, int& row);
    void build_totp_rows(QGridLayout* grid, int& row);
    void build_buttons(QGridLayout* grid, int& row);
    // Shows a stored record's fields in the form.
    void fill_fields(const Json& rec);
    // Overwrites and empties the password field and the one-time-code secret
    // (the window is done with them: accepted, cancelled or destroyed).
    void forget_secrets();
    // Takes the default role from every button of the window.
    void disarm_default_buttons();
    QString totp_secret_;
    bool favorite_ = false;
    QWidget* totp_area_ = nullptr;
    std::unique_ptr<TOTPWidget> totp_preview_;
};

}  // namespace qf::vault
