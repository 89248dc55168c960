// The coherent presets popup and its create and edit dialogs.
//
// The coherent page opens the popup with its presets store and a callback
// that puts a preset's system, format letter and validity into its form (and
// recomputes its preview). Everything else happens here: the popup lists one
// card per preset (built-in presets offer only "OK Use"), creates, edits and
// deletes presets through the store, shows the toasts over the main window
// and, after each change, closes and opens afresh with the updated list.
// When a change cannot be written to the presets file a warning toast says
// that it is kept until the program ends (never the success toast).
//
// The windows are transient to their opener and not modal. Keyboard: Escape
// closes; Return on a focused button presses it; in the create and edit
// dialogs Return in a one-line field or menu confirms (the description box
// takes Return as a line break).
#pragma once

#include "generators/coherent_templates.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qf::generators {

class IconPicker;

// Gives `widget` the keyboard focus (and its window the activation) when it
// still exists; every error is ignored.
void safe_focus(QWidget* widget);
// The same, `delay_ms` later.
void safe_focus_later(QWidget* widget, int delay_ms = 100);

// The warning shown when a change could not be written.
QString templates_not_saved_text();

class TemplateFormDialog;

class CoherentTemplatesPopup : public QDialog {
    Q_OBJECT
public:
    using ApplyFn = std::function<void(const TemplateValues&)>;

    // Opens the popup over `opener` (the coherent page) and returns at once.
    // Toasts go over `toast_parent` (by default the opener's window).
    static CoherentTemplatesPopup* open(QWidget* opener, std::shared_ptr<CoherentTemplates> store, ApplyFn on_apply,
                                        QWidget* toast_parent = nullptr);

    // "OK Use": hands the preset's values to the page, toasts and closes;
    // nothing at all for an unknown id.
    void apply_template(const std::string& id);
    // "+ New Template" and "✏️": the dialogs over this popup. Edit of an
    // unknown id toasts "[X] Template not found" and gives nullptr.
    TemplateFormDialog* create_template();
    TemplateFormDialog* edit_template(const std::string& id);
    // "Delete": asks, deletes, toasts; reopens after a deletion.
    void delete_template(const std::string& id);
    // Closes this popup and opens a new one with the same store and callback.
    CoherentTemplatesPopup* reopen();

    // One card per preset, in store order.
    struct Card {
        std::string id;
        QLabel* title = nullptr;
        QLabel* description = nullptr;  // nullptr when the preset has none
        QLabel* details = nullptr;
        QPushButton* use = nullptr;
        QPushButton* edit = nullptr;    // nullptr for built-in presets
        QPushButton* remove = nullptr;  // nullptr for built-in presets
    };
    const std::vector<Card>& cards() const { return cards_; }
    QPushButton* new_button() const { return btn_new_; }
    QPushButton* close_button() const { return btn_close_; }

private:
    CoherentTemplatesPopup(QWidget* opener, std::shared_ptr<CoherentTemplates> store, ApplyFn on_apply,
                           QWidget* toast_parent);
    void _create_template_card(QWidget* list, const CoherentTemplate& preset);

    QPointer<QWidget> opener_;
    std::shared_ptr<CoherentTemplates> store_;
    ApplyFn on_apply_;
    QPointer<QWidget> toast_parent_;
    std::vector<Card> cards_;
    QPushButton* btn_new_ = nullptr;
    QPushButton* btn_close_ = nullptr;
};

// The create dialog (no id) or the edit dialog (an existing preset's id).
class TemplateFormDialog : public QDialog {
    Q_OBJECT
public:
    // Opens the dialog over `parent` and returns at once. `on_done` runs
    // after a preset was stored (and its toast shown), once the dialog is
    // closing. Edit of an unknown id toasts "[X] Template not found" and
    // gives nullptr.
    static TemplateFormDialog* open_create(QWidget* parent, std::shared_ptr<CoherentTemplates> store,
                                           std::function<void()> on_done = {}, QWidget* toast_parent = nullptr);
    static TemplateFormDialog* open_edit(QWidget* parent, std::shared_ptr<CoherentTemplates> store,
                                         const std::string& id, std::function<void()> on_done = {},
                                         QWidget* toast_parent = nullptr);

    // "OK Create" / "OK Save".
    void submit();
    // " Pick": the icon picker over this dialog; its choice replaces the
    // icon field.
    IconPicker* pick_icon();

    bool is_edit() const { return !id_.empty(); }

    QLineEdit* entry_name = nullptr;
    QLineEdit* entry_icon = nullptr;
    QPushButton* btn_pick = nullptr;
    QPlainTextEdit* txt_description = nullptr;
    QComboBox* combo_system = nullptr;
    QComboBox* menu_profile = nullptr;
    QComboBox* menu_validity = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

private:
    TemplateFormDialog(QWidget* parent, std::shared_ptr<CoherentTemplates> store, std::string id,
                       const CoherentTemplate* preset, std::function<void()> on_done, QWidget* toast_parent);

    std::shared_ptr<CoherentTemplates> store_;
    std::string id_;
    std::function<void()> on_done_;
    QPointer<QWidget> toast_parent_;
    bool finished_ = false;
};

}  // namespace qf::generators
