// The dashboard's vault-status card: the profile's backups with a "Create
// Backup Now ->" button, the open document's size, the security block with
// "Change Password ->" and a short health check.
//
// Built whole at construction; a backup click rebuilds the card 500 ms
// later (the timer belongs to the card, so a card replaced meanwhile is
// never touched). The caller hands over the document to read, the backup
// folder and the two vault operations; a missing backup operation means
// there is no vault to back up ("Vault page not available").
#pragma once

#include "common/json_text.h"
#include "widgets/vault_status_rules.h"

#include <QFrame>

#include <filesystem>
#include <functional>
#include <vector>

class QPushButton;

namespace qf::widgets {

struct VaultStatusSources {
    // The open vault's document; nullptr when there is no vault to read.
    std::function<const Json*()> document;
    // The active profile's backup folder (core::get_vault_backup_dir when
    // empty).
    std::function<std::filesystem::path()> backup_dir;
    // The vault's manual backup (it refuses by itself while locked).
    std::function<void()> create_backup;
    // The vault's change of master password (asks for both passwords).
    std::function<void()> change_master_password;
};

class VaultStatusWidget : public QFrame {
    Q_OBJECT
public:
    VaultStatusWidget(QWidget* parent, VaultStatusSources sources);

    // Destroys the card's content and builds it again.
    void rebuild();
    void _create_backup();
    void _change_password();

    const BackupSummary& backup() const { return backup_; }
    const StorageSummary& storage() const { return storage_; }
    const std::vector<HealthRow>& health() const { return health_; }
    QPushButton* backup_button() const { return backup_button_; }
    QPushButton* password_button() const { return password_button_; }

private:
    void build();

    VaultStatusSources sources_;
    QWidget* content_ = nullptr;
    BackupSummary backup_;
    StorageSummary storage_;
    std::vector<HealthRow> health_;
    QPushButton* backup_button_ = nullptr;
    QPushButton* password_button_ = nullptr;
};

}  // namespace qf::widgets
