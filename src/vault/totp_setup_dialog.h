// The dialog in which the user types, checks or removes an entry's one-time
// code secret.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qf::vault {

class TotpSetupDialog : public QDialog {
    Q_OBJECT
public:
    TotpSetupDialog(QWidget* parent, const QString& current_secret);

    // Set once the dialog closes through Save or Remove 2FA.
    const std::optional<QString>& answer() const { return answer_; }

    QLineEdit* field() const { return field_; }
    QLabel* status_label() const { return status_; }
    QLabel* preview_label() const { return preview_; }
    QPushButton* save_button() const { return btn_save_; }
    QPushButton* remove_button() const { return btn_remove_; }
    QPushButton* cancel_button() const { return btn_cancel_; }

    // Live check of the field's text.
    void check_secret();
    void on_save();
    void on_remove();

private:
    std::optional<QString> answer_;
    QLineEdit* field_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* preview_ = nullptr;
    QPushButton* btn_save_ = nullptr;
    QPushButton* btn_remove_ = nullptr;
    QPushButton* btn_cancel_ = nullptr;
};

// Modal dialog: the new secret, the empty text (remove the secret) or nothing
// (cancelled).
std::optional<QString> show_totp_setup_dialog(QWidget* parent, const QString& current_secret = {});

}  // namespace qf::vault
