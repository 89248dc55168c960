#include "app/prompts.h"

#include "app/ui_helpers.h"
#include "core/paths.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace qf::app {

Prompts::~Prompts() = default;

void Prompts::show_info(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void Prompts::show_warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text);
}

void Prompts::show_error(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

bool Prompts::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<bool> Prompts::ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text)
{
    const auto answer = QMessageBox::question(parent, title, text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return std::nullopt;
    return answer == QMessageBox::Yes;
}

bool Prompts::ask_ok_cancel(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<QString> Prompts::ask_string(QWidget* parent, const QString& title, const QString& prompt,
                                           bool secret, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, prompt,
                                               secret ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return text;
}

QString Prompts::get_save_file_name(QWidget* parent, const QString& title, const QString& default_name,
                                    const QString& filter)
{
    return checked_save_target(parent, title, QFileDialog::getSaveFileName(parent, title, default_name, filter));
}

QString checked_save_target(QWidget* parent, const QString& title, const QString& chosen)
{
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
    return QFileDialog::getOpenFileName(parent, title, directory, filter);
}

QString Prompts::get_existing_directory(QWidget* parent, const QString& title)
{
    return QFileDialog::getExistingDirectory(parent, title);
}

namespace {
Prompts* g_override = nullptr;
}

Prompts& prompts()
{
    static Prompts real;
    return g_override != nullptr ? *g_override : real;
}

void set_prompts_for_tests(Prompts* replacement)
{
    g_override = replacement;
}

}  // namespace qf::app
