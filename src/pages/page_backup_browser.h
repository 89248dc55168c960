// The backup browser (key "bkp"): the active profile's backups as the
// core's backup store lists them, filtered by reason and period, with a
// restore into the open vault, a delete, the details of one backup, the
// comparison of two and the statistics of the folder.
//
// The rules live in vault/backup_catalog.h (listing, texts, comparison,
// statistics, reading back, deleting; only plain backup names of the folder
// are ever used); the page reads its widgets, calls them and draws.
//
// Restore works on the vault page's session: it is refused while the vault
// is locked or read-only; the open document is first saved with the reason
// "pre_restore", the backup is opened with the current master password and
// becomes the open document, which is saved with the reason "post_restore".
// When that last save fails, the page goes back to the document it had, so
// the vault file and the page agree. After the confirmation question the
// vault must still hold the document it held before; otherwise nothing is
// done.
//
// The list is one view over a model. The current row's actions are real
// buttons (named for assistive technology, reached with Tab from the list);
// the other rows' buttons are drawn alike and answer the mouse. On the list,
// Return shows the current backup's details and Delete asks to delete it.
//
// Failures are shown as the toasts of each action and logged; nothing
// escapes into the event loop.
#pragma once

#include "app/page.h"
#include "app/page_services.h"
#include "vault/backup_catalog.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QModelIndex;
class QPushButton;
class QStackedWidget;

namespace qf::vault {
class BackupListModel;
class VaultSession;
}  // namespace qf::vault

namespace qf::pages {


class PageBackupBrowser : public app::Page, public app::BackupPageServices {
    Q_OBJECT
public:
    PageBackupBrowser(QWidget* content_area, app::PageHost* host);
    ~PageBackupBrowser() override;

    void set_vault_page(app::Page* vault_page) override;
    void on_show() override;
    // Rebuilds the list with the current filters (the comparison selection
    // is emptied with it).
    void refresh_list();

    // The row actions, by backup file name.
    void restore_backup(const std::string& name);
    void delete_backup(const std::string& name);
    void show_details(const std::string& name);
    void compare(const std::string& left, const std::string& right);
    void show_statistics();
    void set_comparison_mode(bool on);

    // The store of the last listing (none before the first).
    const vault::BackupCatalog* backup_mgr() const { return backup_mgr_.get(); }
    vault::BackupListModel* model() const { return model_; }

    // Widgets (for the keyboard and for tests).
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_statistics = nullptr;
    QComboBox* reason_filter = nullptr;
    QComboBox* period_filter = nullptr;
    QCheckBox* compare_switch = nullptr;
    QStackedWidget* list_stack = nullptr;
    QListView* list_view = nullptr;
    QLabel* message_label = nullptr;
    // The last window opened by an action (details, comparison, statistics).
    QPointer<QWidget> last_window;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // Puts the real Restore, Details and Delete buttons on the current row.
    void show_row_actions(const QModelIndex& current, const QModelIndex& previous);
    vault::VaultSession* session() const;
    void show_message(const QString& text, const QString& colour);

    QPointer<app::Page> vault_page_;
    std::unique_ptr<vault::BackupCatalog> backup_mgr_;
    vault::BackupListModel* model_ = nullptr;
};

}  // namespace qf::pages
