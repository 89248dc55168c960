// The window that edits one entry's rotation reminder. Not modal, transient
// for its parent, deleted when closed.
//
// "OK Save" (or Return) reads the switch, the two day counts and the tick
// box and hands them to the save callback, then closes; day counts must be
// whole numbers from 0 to 36,500 (blanks around them allowed), anything else
// gets an error toast naming the bounds and nothing is saved. A failing
// callback leaves the window open. "Cancel" (or Escape, or the close box)
// closes it and calls nothing.
#pragma once

#include "common/json_text.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qf::vault {

// (entry id, enabled, interval in days, notice in days, automatic generation)
using RotationSaveCallback =
    std::function<void(const QString& entry_id, bool enabled, int interval_days, int notify_days_before,
                       bool auto_generate)>;

// A day count typed in the dialog: a whole number from 0 to 36,500, blanks
// around it allowed; nothing otherwise.
std::optional<int> parse_rotation_days(const QString& text);

class RotationDialog : public QDialog {
    Q_OBJECT
public:
    RotationDialog(QWidget* parent, const QString& entry_id, const QString& entry_text,
                   const std::optional<Json>& current, RotationSaveCallback on_save);

    // Builds and shows the window; returns it (it deletes itself on close).
    static RotationDialog* show(QWidget* parent, const QString& entry_id, const QString& entry_text,
                                const std::optional<Json>& current, RotationSaveCallback on_save);

    // "OK Save"; true when the callback ran and the window closed.
    bool save();

    QCheckBox* enable_switch() const { return enable_; }
    QComboBox* interval_box() const { return interval_; }
    QComboBox* notice_box() const { return notice_; }
    QCheckBox* auto_generate_box() const { return auto_generate_; }
    QLabel* next_rotation_label() const { return next_label_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* cancel_button() const { return cancel_; }

private:
    QString entry_id_;
    RotationSaveCallback on_save_;
    QCheckBox* enable_ = nullptr;
    QComboBox* interval_ = nullptr;
    QComboBox* notice_ = nullptr;
    QCheckBox* auto_generate_ = nullptr;
    QLabel* next_label_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace qf::vault
