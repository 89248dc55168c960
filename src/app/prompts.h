// Every message box, question, text prompt and file dialog of the program
// goes through this interface, so tests can answer them without blocking.
//
// The real boxes and text prompts show their texts as plain text: a file
// name or an error text holding markup (from a hostile import file, say) is
// shown as it stands, never drawn as rich text.
#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>
#include <optional>

class QInputDialog;
class QWidget;

namespace qf::app {

// Where Qt's user settings would go once a real file dialog has run: a path
// below a device file, so Qt can neither read nor create its settings file
// (the file dialog's history and last folder stay in memory).
inline constexpr const char* FILE_DIALOG_SETTINGS_FOLDER = "/dev/null";

class Prompts {
public:
    virtual ~Prompts();

    virtual void show_info(QWidget* parent, const QString& title, const QString& text);
    virtual void show_warning(QWidget* parent, const QString& title, const QString& text);
    virtual void show_error(QWidget* parent, const QString& title, const QString& text);
    // Yes/No question; true for Yes. The question icon unless the caller
    // gives another (the warning icon before an irreversible or risky step).
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                            QMessageBox::Icon icon = QMessageBox::Question);
    // Yes/No/Cancel question; nothing for Cancel.
    virtual std::optional<bool> ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text);
    // OK/Cancel question; true for OK.
    virtual bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text);
    // One line of text; nothing when cancelled. `secret` masks the input.
    virtual std::optional<QString> ask_string(QWidget* parent, const QString& title, const QString& prompt,
                                              bool secret = false, const QString& initial = {});
    // File dialogs; an empty text when cancelled. `filter` uses Qt's syntax
    // ("CSV (*.csv);;All files (*)"). The open dialog starts in `directory`
    // when one is given. The real dialogs write no Qt settings file (see
    // FILE_DIALOG_SETTINGS_FOLDER).
    virtual QString get_save_file_name(QWidget* parent, const QString& title, const QString& default_name,
                                       const QString& filter);
    virtual QString get_open_file_name(QWidget* parent, const QString& title, const QString& filter,
                                       const QString& directory = {});
    virtual QString get_existing_directory(QWidget* parent, const QString& title);
};

// The windows the real prompts run (built, not shown), texts in plain text.
std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons);
std::unique_ptr<QInputDialog> make_text_prompt(QWidget* parent, const QString& title, const QString& prompt,
                                               bool secret, const QString& initial);

// The prompts in use (the real dialogs unless a test installed its own).
Prompts& prompts();

// The save dialog's answer as a target the program may write: a file that
// holds a vault or one of its backups (core::is_vault_store_path) is refused
// with a warning through prompts() and an empty text (as if cancelled), so a
// CSV, report or log export can never replace the user's vault.
QString checked_save_target(QWidget* parent, const QString& title, const QString& chosen);
// Test seam: route every prompt to `replacement`; nullptr restores the real
// dialogs. The caller keeps ownership.
void set_prompts_for_tests(Prompts* replacement);

}  // namespace qf::app
