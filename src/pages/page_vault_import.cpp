// Bringing foreign records into the open vault: the import wizard's
// hand-off, the merge of another vault file with its report window, and the
// display of service recognition's suggestions.
//
// The rules live without a window in components/import_readers,
// vault/import_intake, vault/vault_merge and vault/autofill_intelligence;
// this file reads the page's state, calls them, saves and tells the user.
// A modal step (the wizard, the file dialog) lets the page's auto-lock fire:
// the work that follows it lands only in the vault that was open before it.
#include "pages/page_vault.h"

#include "app/log.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "components/import_wizard.h"
#include "core/paths.h"
#include "vault/autofill_intelligence.h"
#include "vault/import_intake.h"
#include "vault/merge_report_window.h"
#include "vault/vault_document.h"
#include "vault/vault_merge.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>

#include <exception>
#include <filesystem>

namespace qf::pages {
namespace {

constexpr const char* kUnit = "pages.page_vault";

void refuse_read_only_import(QWidget* page)
{
    app::toast(page,
               app::tr_lang("vault.readonly_import", "Import interdit en mode lecture seule.",
                            "Import is not allowed in read-only mode."),
               "warning");
}

QString locked_meanwhile_title() { return app::tr_lang("vault.import_cancelled_title", "Import annulé", "Import cancelled"); }

}  // namespace

// ---- Import wizard hand-off -----------------------------------------------------------

void PageVault::open_import_wizard()
{
    _touch_activity();
    if (read_only) {
        refuse_read_only_import(this);
        return;
    }
    if (!unlocked) {
        app::prompts().show_warning(this, app::trq("vault.locked", "Vault Locked"),
                                    app::trq("vault.unlock_first", "Please unlock the vault first"));
        return;
    }
    const quint64 generation = vault_generation;
    QPointer<PageVault> page(this);
    components::ImportWizard::open(
        this,
        [page]() -> Json {
            // The wizard compares its records with the entries open now.
            if (!page || !page->unlocked) return Json::array();
            return vault::entries_of(page->vault_data);
        },
        [page, generation](const std::vector<components::ImportedEntry>& records) {
            if (page) page->on_import_complete(records, generation);
        },
        [page] {
            if (page) page->_touch_activity();
        });
}

void PageVault::on_import_complete(const std::vector<components::ImportedEntry>& records, quint64 generation)
{
    if (records.empty()) return;
    _touch_activity();
    if (read_only) {
        refuse_read_only_import(this);
        return;
    }
    if (!unlocked || generation != vault_generation) {
        app::prompts().show_warning(this, locked_meanwhile_title(),
                                    app::tr_lang("vault.import_cancelled_locked",
                                                 "Le coffre a été verrouillé pendant l'import : aucune entrée n'a été ajoutée.",
                                                 "The vault was locked during the import: no entry was added."));
        return;
    }

    vault::ImportIntake intake = vault::imported_entries_to_add(vault::entries_of(vault_data), records);
    const vault::ImportIntakeResult result = intake.result;
    session_.add_entries(std::move(intake.entries));
    // A failed save is reported as every save of the page is, then passed on
    // to the wizard, which stays open on a failed hand-off.
    std::exception_ptr failed_save;
    if (!save_or_report(app::tr_lang("vault.error.import_not_written",
                                     "Les %1 entrées importées sont seulement en mémoire : elles n'ont pas été "
                                     "écrites sur le disque.",
                                     "The %1 imported entries are only in memory: they were not written to disk.")
                            .arg(result.added),
                        &failed_save))
        std::rethrow_exception(failed_save);
    const vault::ImportToast toast = vault::import_result_toast(result);
    app::toast(this, app::qs(toast.text), app::qs(toast.kind));
}

// ---- Merge of another vault ---------------------------------------------------------------

void PageVault::import_fuse_vault_gui()
{
    // 1. Read-only mode refuses every change.
    if (read_only) {
        app::toast(this, "Import / fusion de coffre interdits en mode lecture seule.", "warning");
        return;
    }
    // 2. An open vault.
    _touch_activity();
    if (!ensure_unlocked()) return;
    const quint64 generation = vault_generation;

    // 3. The source file, from the folder of the profile's vault file.
    QString start_dir;
    try {
        start_dir = app::qs(core::get_vault_path().parent_path().string());
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[merge] no starting folder: ") + e.what());
    }
    const QString filter = QString("Coffre Quillforge (*.ksb);;%1 (*.json);;Tous les fichiers (*)")
                               .arg(app::trq("backup.filetype_json", "JSON (plain export)"));
    const QString chosen = app::prompts().get_open_file_name(
        this, app::trq("vault.dialog.import_merge_title", "Importer un coffre (fusion)"), filter, start_dir);
    if (chosen.isEmpty()) return;
    _touch_activity();
    // The page may have locked (or switched profile) while the dialog was open.
    if (!unlocked || generation != vault_generation || !master_password) {
        app::prompts().show_warning(this, locked_meanwhile_title(),
                                    app::tr_lang("vault.merge_cancelled_locked",
                                                 "Le coffre a été verrouillé pendant le choix du fichier : rien n'a été fusionné.",
                                                 "The vault was locked while the file was being chosen: nothing was merged."));
        return;
    }

    // 4. Read the source.
    vault::MergeSource source;
    try {
        source = vault::read_merge_source(std::filesystem::path(app::utf8(chosen)), master_password->view());
    } catch (...) {
        const std::string detail = app::current_error();
        app::log_warning(kUnit, "[merge] source not read: " + app::current_error_kind());
        app::prompts().show_error(this, "Erreur d'import",
                                  "Impossible de lire ce fichier de coffre.\nMot de passe maître différent, fichier "
                                  "corrompu ou format incompatible.\n\nDétail : " +
                                      app::qs(detail));
        return;
    }

    // 5. Its structure.
    if (const auto problem = vault::check_merge_source(source.document)) {
        if (*problem == vault::MergeSourceProblem::NotAMap) {
            app::toast(this,
                       app::trq("backup.invalid_structure", "The imported file does not contain a valid vault structure."),
                       "error");
        } else {
            app::prompts().show_error(this, "Format invalide", "Le coffre importé ne contient pas de liste 'entries'.");
        }
        return;
    }

    // 6 to 9. The merge itself, then the merged list in place.
    vault::MergeResult merged = vault::merge_vault_entries(vault_data, source.document);
    session_.replace_entries(std::move(merged.entries));
    const vault::MergeCounts counts = merged.counts;

    // 10. One save; a failure leaves the merged records in memory only.
    if (!save_or_report(app::tr_lang("vault.error.merge_not_written",
                                     "Les entrées fusionnées sont seulement en mémoire : elles n'ont pas été écrites "
                                     "sur le disque.",
                                     "The merged entries are only in memory: they were not written to disk.")))
        return;

    // 11 to 13. Record, redraw, report.
    _log_vault_action("import_fuse", {}, app::qs(vault::merge_action_details(source.file_name, counts)));
    QPointer<PageVault> page(this);
    vault::MergeReportWindow::open(this, app::qs(vault::merge_report_text(source.file_name, source.kind, counts)),
                                   profile, [page](const QString& file_name) {
                                       if (page) page->_log_vault_action("export_audit_report", {}, file_name);
                                   });
}

// ---- Service recognition display -------------------------------------------------------------

void PageVault::show_autofill_suggestion(const QString& service, QWidget* category_field, QWidget* notes_box)
{
    try {
        auto* plain_notes = qobject_cast<QPlainTextEdit*>(notes_box);
        auto* rich_notes = qobject_cast<QTextEdit*>(notes_box);
        const QString notes = plain_notes ? plain_notes->toPlainText() : rich_notes ? rich_notes->toPlainText() : QString();
        const auto suggestion = vault::autofill_suggestion(app::utf8(service), app::utf8(notes));
        if (!suggestion) return;

        if (suggestion->set_category && category_field) {
            const QString category = app::qs(suggestion->category);
            if (auto* combo = qobject_cast<QComboBox*>(category_field)) {
                if (combo->isEditable()) {
                    combo->setEditText(category);
                } else {
                    int index = combo->findText(category);
                    if (index < 0) {
                        combo->addItem(category);
                        index = combo->count() - 1;
                    }
                    combo->setCurrentIndex(index);
                }
            } else if (auto* line = qobject_cast<QLineEdit*>(category_field)) {
                if (line->text().isEmpty()) line->setText(category);
            }
        }
        if (suggestion->notes_addition) {
            const QString addition = app::qs(*suggestion->notes_addition);
            if (plain_notes) {
                plain_notes->moveCursor(QTextCursor::End);
                plain_notes->insertPlainText(addition);
            } else if (rich_notes) {
                rich_notes->moveCursor(QTextCursor::End);
                rich_notes->insertPlainText(addition);
            }
        }
        app::toast(this, app::qs(suggestion->toast), "info");
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[AutoFill] ") + e.what());
    }
}

}  // namespace qf::pages
