/*
 * Runs the program's modal boxes, text prompts and file dialogs and turns what the user did into
 * plain results: a bool, an optional or a text. The show and ask methods for buttons pass through
 * run_box, which builds its window with make_message_box, while ask_string runs the one from
 * make_text_prompt. The file dialogs first move Qt's settings path, and a save target is then
 * checked by checked_save_target before the caller sees it. Callers reach the methods through
 * prompts(), which looks at g_override on each call, so a replacement also receives the warning
 * that checked_save_target raises.
 */
#include "app/prompts.h"

#include "app/ui_helpers.h"
#include "core/paths.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>

#include <mutex>

namespace qf::app {

std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons)
{
    auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}

std::unique_ptr<QInputDialog> make_text_prompt(QWidget* parent, const QString& title, const QString& prompt,
                                               bool secret, const QString& initial)
{
    auto dialog = std::make_unique<QInputDialog>(parent);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    dialog->setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    dialog->setTextValue(initial);
    // QInputDialog offers no access to its label, so it is looked up among the children. This has
    // to come after setLabelText, which makes sure the label exists.
    for (QLabel* label : dialog->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    return dialog;
}

namespace {

// Blocks until the box is answered. Escape or closing the window counts as Cancel when the box has
// that button, as No in a Yes/No box and as OK when OK stands alone, so callers compare with the
// agreeing button and treat the rest as a refusal.
QMessageBox::StandardButton run_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons)
{
    const auto box = make_message_box(parent, icon, title, text, buttons);
    box->exec();
    return box->standardButton(box->clickedButton());
}

// Qt's file dialog keeps its history, last folder and sidebar in the user's
// Qt settings (~/.config/QtProject.conf, shared by every Qt program, created
// readable by all): it would record the data and backup folders there. The
// program uses no Qt settings of its own, so their user-scope folder is set
// below a device file, where no folder can be made: the dialog reads nothing
// and writes nothing, and remembers its last folder only while the program
// runs.
void keep_file_dialog_state_in_memory()
{
    static std::once_flag once;
    // QSettings::setPath has no effect on QSettings objects that already exist, so each file
    // dialog method calls this before it opens its dialog. The change holds for the whole process:
    // user-scope settings created later in either format go to the same place.
    std::call_once(once, [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, QString::fromUtf8(FILE_DIALOG_SETTINGS_FOLDER));
        }
    });
}

}  // namespace

// Defined here rather than in the header, which gives the class's virtual table one home.
Prompts::~Prompts() = default;

void Prompts::show_info(QWidget* parent, const QString& title, const QString& text)
{
    run_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
}

void Prompts::show_warning(QWidget* parent, const QString& title, const QString& text)
{
    run_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
}

void Prompts::show_error(QWidget* parent, const QString& title, const QString& text)
{
    run_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
}

bool Prompts::ask_yes_no(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon)
{
    return run_box(parent, icon, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// No is a filled optional holding false, so a caller must test has_value() before the value: a
// bare `if (answer)` is also true for No.
std::optional<bool> Prompts::ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text)
{
    const auto answer =
        run_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) return true;
    if (answer == QMessageBox::No) return false;
    return std::nullopt;  // Cancel, Escape or the window closed
}

bool Prompts::ask_ok_cancel(QWidget* parent, const QString& title, const QString& text)
{
    return run_box(parent, QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

std::optional<QString> Prompts::ask_string(QWidget* parent, const QString& title, const QString& prompt,
                                           bool secret, const QString& initial)
{
    const auto dialog = make_text_prompt(parent, title, prompt, secret, initial);
    // An empty line confirmed with OK comes back as an empty text, distinct from the nullopt of a
    // cancelled prompt.
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    return dialog->textValue();
}

QString Prompts::get_save_file_name(QWidget* parent, const QString& title, const QString& default_name,
                                    const QString& filter)
{
    keep_file_dialog_state_in_memory();
    return checked_save_target(parent, title, QFileDialog::getSaveFileName(parent, title, default_name, filter));
}

QString checked_save_target(QWidget* parent, const QString& title, const QString& chosen)
{
    // The empty text of a cancelled dialog is returned first, so the path test never sees an empty
    // path.
    if (chosen.isEmpty() || !core::is_vault_store_path(std::filesystem::path(chosen.toStdString()))) return chosen;
    prompts().show_warning(parent, title,
                           tr_lang("prompts.vault_file_target",
                                   "Ce fichier contient un coffre ou ses sauvegardes : il ne peut pas être remplacé "
                                   "par un export. Choisissez un autre nom.",
                                   "This file holds a vault or its backups: an export cannot replace it. "
                                   "Choose another name."));
    return {};
}

QString Prompts::get_open_file_name(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& directory)
{
    keep_file_dialog_state_in_memory();
    return QFileDialog::getOpenFileName(parent, title, directory, filter);
}

QString Prompts::get_existing_directory(QWidget* parent, const QString& title)
{
    keep_file_dialog_state_in_memory();
    return QFileDialog::getExistingDirectory(parent, title);
}

namespace {
Prompts* g_override = nullptr;
}

Prompts& prompts()
{
    // The real object is built on the first call and lives until the program ends; it stays
    // available while a replacement is installed.
    static Prompts real;
    return g_override != nullptr ? *g_override : real;
}

void set_prompts_for_tests(Prompts* replacement)
{
    // Only the pointer is kept, so the replacement must outlive its use here, and a test passes
    // nullptr before destroying it.
    g_override = replacement;
}

}  // namespace qf::app
