// The two exports of the open vault: the sealed copy of its file and the
// CSV of its entries (passwords masked or clear).
#include "pages/page_vault.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "app/prompts.h"
#include "common/errors.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "vault/vault_document.h"
#include "vault/vault_exports.h"

#include <filesystem>

namespace qf::pages {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnit = "pages.page_vault";

// The chosen path, with `extension` added when the name has none (as the
// dialog's default extension does).
fs::path with_default_extension(const QString& chosen, const char* extension)
{
    fs::path path(chosen.toStdString());
    if (!path.filename().has_extension()) path += extension;
    return path;
}

QString file_name_of(const fs::path& path) { return QString::fromStdString(path.filename().string()); }

}  // namespace

void PageVault::export_vault_gui()
{
    _touch_activity();
    if (!unlocked || !master_password) {
        if (!ensure_unlocked()) return;
    }
    const OperationStart start = operation_start();
    const fs::path vault_path = session_.target().vault_path.empty() ? core::get_vault_path() : session_.target().vault_path;
    std::error_code ec;
    if (!fs::exists(vault_path, ec)) {
        app::prompts().show_warning(this, "Aucun coffre", "Aucun fichier de coffre n'a encore été créé.");
        return;
    }
    const QString title = app::trq("vault.dialog.export_vault_title", "Exporter le coffre chiffré");
    const QString chosen = app::prompts().get_save_file_name(
        this, title, file_name_of(vault_path),
        app::trq("backup.filetype_vault", "Quillforge Vault") + " (*.ksb);;" + app::trq("backup.filetype_all", "All files") + " (*)");
    if (chosen.isEmpty()) return;
    if (!still_in(start, title)) return;
    const fs::path target = with_default_extension(chosen, ".ksb");
    // The added extension can name another profile's vault file.
    if (app::checked_save_target(this, title, QString::fromStdString(target.string())).isEmpty()) return;
    // The copy is of the file as last written (the unlock's save included).
    session_.settle();
    if (!app::run_action(this, "export_vault_gui", [&] { vault::export_sealed_copy(vault_path, target); },
                         app::report_error_box("Erreur d'export", "Impossible d'exporter le coffre : "), kUnit))
        return;
    app::toast(this, app::trq("backup.exported", "Vault exported successfully."), "success");
    _log_vault_action("export", {}, file_name_of(target));
}

void PageVault::export_csv_gui()
{
    _touch_activity();
    if (!unlocked || !master_password) {
        if (!ensure_unlocked()) return;
    }
    const OperationStart start = operation_start();
    if (vault::entries_of(vault_data).empty()) {
        app::prompts().show_warning(this, app::trq("vault.export_csv_title", "Export CSV"),
                                    app::trq("vault.export_csv_empty", "Le coffre est vide — rien à exporter."));
        return;
    }
    // Yes masks, No exports in clear; Cancel, Escape and the close box stop
    // the export (never a clear export by default).
    const QString options_title = app::trq("vault.export_csv_title", "Export CSV — Options");
    const std::optional<bool> mask = app::prompts().ask_yes_no_cancel(
        this, options_title,
        app::trq("vault.export_csv_mask_question", "Voulez-vous masquer les mots de passe dans le fichier CSV ?\n\n"
                                            "Oui → remplacés par '***'\nNon → exportés en clair"));
    if (!mask) return;
    if (!still_in(start, options_title)) return;

    const QString title = "Exporter le coffre en CSV";
    const QString chosen = app::prompts().get_save_file_name(this, title, vault::default_csv_export_name(),
                                                             "CSV files (*.csv);;All files (*)");
    if (chosen.isEmpty()) return;
    if (!still_in(start, title)) return;
    const fs::path target = with_default_extension(chosen, ".csv");
    if (app::checked_save_target(this, title, QString::fromStdString(target.string())).isEmpty()) return;
    std::size_t written = 0;
    if (!app::run_action(this, "export_csv_gui", [&] { written = vault::write_vault_csv(target, vault_data, *mask); },
                         app::report_error_box("Erreur Export CSV", "Impossible d'exporter : "), kUnit))
        return;
    app::toast(this, vault::csv_export_toast(written, *mask), "success");
    _log_vault_action("export_csv", {}, vault::csv_export_details(target, *mask));
}

}  // namespace qf::pages
