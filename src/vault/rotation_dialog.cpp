/*
 * Shows the reminder settings of one vault entry in a form and hands the edited values to a
 * callback; it writes no storage itself. The constructor fills the fields from the entry's record
 * or from defaults, and stored day counts appear as plain text without a check. save() does the
 * checking: it parses both day boxes, calls on_save_ and closes the dialog if that succeeded.
 * show() is the way to open it as a window that deletes itself on closing.
 */
#include "vault/rotation_dialog.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/dialog_keys.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "common/errors.h"
#include "common/json_truth.h"
#include "core/dates.h"
#include "core/pytext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qf::vault {
namespace {

// The list is a set of suggestions. As the box is editable, setCurrentText() also shows a value
// that is not listed, such as 45, and NoInsert keeps typed values from being added to the list.
QComboBox* day_box(QWidget* parent, const QStringList& values, const QString& current, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(values);
    box->setCurrentText(current);
    box->setFixedWidth(100);
    return box;
}

// Shows the stored value whatever its type. One that is not a plain whole number, such as 12.5, is
// displayed too and is then refused by parse_rotation_days() on saving.
QString stored_text(const std::optional<Json>& record, const char* key, const QString& fallback)
{
    if (!record || !record->is_object()) return fallback;
    const auto it = record->find(key);
    if (it == record->end()) return fallback;
    return app::qs(core::py_str(*it));
}

}  // namespace

// Accepts plain digits with optional white space around them: " 90 " gives 90, while "-5", "+5",
// "3.5" and "36,500" give nothing.
std::optional<int> parse_rotation_days(const QString& text)
{
    const QString trimmed = core::py_strip(text);
    // Six digits make at most 999999, so toInt() below cannot overflow. Leading zeros count
    // towards the length: "000090" is 90, "0000090" is refused.
    if (trimmed.isEmpty() || trimmed.size() > 6) return std::nullopt;
    for (const QChar c : trimmed) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    const int days = trimmed.toInt();
    // The same limits as ROTATION_MIN_DAYS and ROTATION_MAX_DAYS, so the store does not refuse a
    // count accepted here.
    if (days < 0 || days > 36500) return std::nullopt;
    return days;
}

RotationDialog::RotationDialog(QWidget* parent, const QString& entry_id, const QString& entry_text,
                               const std::optional<Json>& current, RotationSaveCallback on_save)
    : QDialog(parent), entry_id_(entry_id), on_save_(std::move(on_save))
{
    setObjectName("rotationDialog");
    setWindowTitle(QString::fromUtf8("🔄 Auto-Rotation Configuration"));
    setWindowModality(Qt::NonModal);
    resize(500, 400);
    setStyleSheet(
        app::css("QDialog { background: @GLASS_COLOR; } QLabel, QCheckBox { color: @TEXT_MAIN; font: 12pt 'Arial'; }"
                 "QFrame#form { background: @BG_SECONDARY; border-radius: 12px; }"));
    // Guards the key lookups below: an absent record, or one that is not an object, gets the
    // defaults of a new entry, which are switch off, 90 and 7 days, and auto-generate ticked.
    const bool has_record = current && current->is_object();

    auto* column = new QVBoxLayout(this);
    auto* header = new QLabel(QString::fromUtf8("🔄 Auto-Rotation: ") + entry_text, this);
    header->setObjectName("header");
    header->setStyleSheet("font: bold 16pt 'Arial';");
    column->addWidget(header);

    auto* form = new QFrame(this);
    form->setObjectName("form");
    auto* grid = new QGridLayout(form);
    auto* enable_label = new QLabel("Enable Auto-Rotation:", form);
    enable_label->setStyleSheet("font: bold 13pt 'Arial';");
    enable_ = new QCheckBox(form);
    enable_->setObjectName("enableSwitch");
    enable_->setChecked(has_record && json_truth(current->value("enabled", Json(false))));
    grid->addWidget(enable_label, 0, 0);
    grid->addWidget(enable_, 0, 1);

    grid->addWidget(new QLabel("Rotate every:", form), 1, 0);
    interval_ = day_box(form, {"30", "60", "90", "180", "365"}, stored_text(current, "interval_days", "90"),
                        "intervalBox");
    grid->addWidget(interval_, 1, 1);
    grid->addWidget(new QLabel("days", form), 1, 2);

    grid->addWidget(new QLabel("Notify me:", form), 2, 0);
    notice_ = day_box(form, {"3", "7", "14", "30"}, stored_text(current, "notify_days_before", "7"), "noticeBox");
    grid->addWidget(notice_, 2, 1);
    grid->addWidget(new QLabel("days before", form), 2, 2);
    app::label_grid_rows(grid);

    auto_generate_ = new QCheckBox("Auto-generate new password on rotation date", form);
    auto_generate_->setObjectName("autoGenerateBox");
    // A record without this key counts as ticked, whereas a missing `enabled` counts as off.
    auto_generate_->setChecked(!has_record || json_truth(current->value("auto_generate", Json(true))));
    grid->addWidget(auto_generate_, 3, 0, 1, 3);

    auto* help = new QLabel(QString::fromUtf8("\n How it works:\n"
                                              "• A notification will appear X days before rotation\n"
                                              "• On rotation date, a new password will be generated\n"
                                              "• Old password is kept in history\n"
                                              "• You can rotate manually anytime\n        "),
                            form);
    help->setStyleSheet(app::css("font: 10pt 'Arial'; color: @SLATE_500;"));
    grid->addWidget(help, 4, 0, 1, 3);

    // A disabled record keeps its old date, but no reminder will follow from it, so the line is
    // left out.
    if (has_record && json_truth(current->value("enabled", Json(false)))) {
        // Run as an action of its own, so an unreadable date costs this one line and not the whole
        // dialog.
        app::run_action(
            {.tag = "rotation_dialog.operation", .unit = "vault.rotation_dialog", .text = app::FailureText::text}, [&] {
                const auto next = current->find("next_rotation");
                const auto when = next != current->end() && next->is_string()
                                      ? core::from_isoformat(next->get_ref<const std::string&>())
                                      : std::nullopt;
                // A missing key, a value that is not text and text that does not parse all end
                // here.
                if (!when) throw qf::ValueError("Invalid isoformat string for next_rotation");
                next_label_ =
                    new QLabel(QString::fromUtf8("🔄 Next rotation: ") + app::qs(when->strftime("%Y-%m-%d")), form);
                next_label_->setObjectName("nextRotation");
                next_label_->setStyleSheet(app::css("font: bold 11pt 'Arial'; color: @ACCENT_PRIMARY;"));
                grid->addWidget(next_label_, 5, 0, 1, 3);
            });
    }
    column->addWidget(form, 1);

    auto* buttons = new QHBoxLayout();
    save_ = new QPushButton("OK Save", this);
    save_->setObjectName("saveButton");
    // Qt would otherwise make the buttons of a dialog auto-default and let Return press one of
    // them; the key rules set at the end of the constructor decide that instead.
    save_->setAutoDefault(false);
    save_->setStyleSheet(
        app::css("QPushButton { background: @ACCENT_SUCCESS; color: white; border-radius: 8px; padding: 8px 24px; }"
                 "QPushButton:focus { border: 2px solid @TEXT_MAIN; }"));
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("cancelButton");
    cancel_->setAutoDefault(false);
    cancel_->setStyleSheet(
        app::css("QPushButton { background: @GRAY_500; color: white; border-radius: 8px; padding: 8px 24px; }"
                 "QPushButton:focus { border: 2px solid @TEXT_MAIN; }"));
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    // Return presses the focused button, elsewhere saves; Escape closes.
    app::use_dialog_keys(this, {.escape = app::EscapeKey::close, .on_return = [this] { save(); }});
}

// The returned pointer is valid until the dialog closes, because closing deletes it; a caller that
// keeps it longer needs a QPointer.
RotationDialog* RotationDialog::show(QWidget* parent, const QString& entry_id, const QString& entry_text,
                                     const std::optional<Json>& current, RotationSaveCallback on_save)
{
    auto* dialog = new RotationDialog(parent, entry_id, entry_text, current, std::move(on_save));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qualified because this static show() hides the inherited one.
    dialog->QDialog::show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

// Returns true when the values were handed over and the dialog was closed. In the other cases it
// stays open with the input kept, so the user can correct it or try again.
bool RotationDialog::save()
{
    // Both boxes are parsed before anything is handed over, so one bad count stops the whole save.
    const auto interval = parse_rotation_days(interval_->currentText());
    const auto notice = parse_rotation_days(notice_->currentText());
    if (!interval || !notice) {
        app::toast(this, app::trq("rotation.error.days_range", "Days must be whole numbers from 0 to 36,500."),
                   "error");
        return false;
    }
    if (!app::run_action(
            {.tag = "rotation_dialog.operation", .unit = "vault.rotation_dialog", .text = app::FailureText::text}, [&] {
                // Without a callback there is nothing to do, which counts as success and closes
                // the dialog.
                if (on_save_)
                    on_save_(entry_id_, enable_->isChecked(), *interval, *notice, auto_generate_->isChecked());
            }))
        return false;
    // Closing comes after the callback, which reads the fields. Under WA_DeleteOnClose Qt defers
    // the deletion to the event loop, so returning from here is still valid.
    close();
    return true;
}

}  // namespace qf::vault
