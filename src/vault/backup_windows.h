// The backup browser's three small windows: the details of one backup, the
// comparison of two, and the statistics of the folder. Each is transient
// for its parent and not modal, shows the values the backup catalog
// computed (backup_catalog.h) and closes with its "Fermer" button, Return
// on that button, or Escape.
#pragma once

#include "vault/backup_catalog.h"

#include <QDialog>

#include <utility>
#include <vector>

class QLabel;
class QPushButton;

namespace qf::vault {

class BackupDetailsWindow : public QDialog {
    Q_OBJECT
public:
    // "Détails de la sauvegarde", 500x600: "📦 <file name>" and every field.
    BackupDetailsWindow(QWidget* parent, const QString& file_name,
                        const std::vector<std::pair<QString, QString>>& fields);
    QPushButton* close_button() const { return close_; }

private:
    QPushButton* close_ = nullptr;
};

class BackupCompareWindow : public QDialog {
    Q_OBJECT
public:
    // "Comparer des sauvegardes", 700x600: left and right panels and the
    // difference line (green, or red when negative).
    BackupCompareWindow(QWidget* parent, const BackupComparison& comparison);
    QPushButton* close_button() const { return close_; }
    QLabel* difference_label() const { return difference_; }

private:
    QPushButton* close_ = nullptr;
    QLabel* difference_ = nullptr;
};

class BackupStatsWindow : public QDialog {
    Q_OBJECT
public:
    // "Statistiques des sauvegardes", 500x600: the items, then the panel of
    // counts by reason ("Aucune donnée" when there are none).
    BackupStatsWindow(QWidget* parent, const BackupStatisticsView& view);
    QPushButton* close_button() const { return close_; }

private:
    QPushButton* close_ = nullptr;
};

// Show a window (deleted when closed) and return it.
BackupDetailsWindow* show_backup_details(QWidget* parent, const QString& file_name,
                                         const std::vector<std::pair<QString, QString>>& fields);
BackupCompareWindow* show_backup_comparison(QWidget* parent, const BackupComparison& comparison);
BackupStatsWindow* show_backup_statistics(QWidget* parent, const BackupStatisticsView& view);

}  // namespace qf::vault
