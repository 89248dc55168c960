// The backup browser's list as a Qt model: one row per listed backup (the
// catalog's rows, newest first), its texts computed once when the rows are
// set. In comparison mode the rows are checkable and the ticks follow the
// comparison selection. A row's accessible text holds all its texts.
#pragma once

#include "vault/backup_catalog.h"

#include <QAbstractListModel>

#include <optional>
#include <utility>
#include <vector>

namespace qf::vault {

// The backups ticked in comparison mode, in the order they were ticked.
class ComparisonSelection {
public:
    // Adds (once) or removes a backup. Returns the pair (first ticked, second
    // ticked) whenever the change leaves exactly two selected.
    std::optional<std::pair<std::string, std::string>> toggle(const std::string& name, bool ticked);
    void clear() { names_.clear(); }
    bool contains(const std::string& name) const;
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
};

class BackupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,  // file name
        ShortNameRole,                // "17-07-35"
        EntriesRole,                  // "📝 12 entries"
        SizeRole,                     // "💾 1.5 KB"
        RatioRole,                    // "[ZIP] 45.3%" or empty
    };

    explicit BackupListModel(QObject* parent = nullptr);

    // Replaces every row; leaving or entering comparison mode and every new
    // list empty the selection.
    void set_rows(std::vector<BackupRow> rows, bool comparison_mode);
    const std::vector<BackupRow>& rows() const { return rows_; }
    bool comparison_mode() const { return comparison_mode_; }
    const ComparisonSelection& selection() const { return selection_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // Exactly two backups are ticked: left is the first ticked.
    void compare_requested(const QString& left, const QString& right);

private:
    std::vector<BackupRow> rows_;
    bool comparison_mode_ = false;
    ComparisonSelection selection_;
};

}  // namespace qf::vault
