/*
 * Presents backup rows to Qt views and, in comparison mode, lets them be ticked. A tick enters
 * through setData(), is kept by name in a ComparisonSelection and comes back from data() as the
 * check state. When a change leaves exactly two names ticked, compare_requested sends them out in
 * ticking order. set_rows() replaces rows, mode and ticks together.
 */
#include "vault/backup_list_model.h"

#include <algorithm>

namespace qf::vault {

std::optional<std::pair<std::string, std::string>> ComparisonSelection::toggle(const std::string& name, bool ticked)
{
    const auto it = std::find(names_.begin(), names_.end(), name);
    if (ticked && it == names_.end()) {
        names_.push_back(name);
    } else if (!ticked && it != names_.end()) {
        names_.erase(it);
    }
    // Ticking A and B gives (A, B), ticking C as well gives nothing, and unticking A then gives
    // (B, C).
    if (names_.size() == 2) return std::make_pair(names_[0], names_[1]);
    return std::nullopt;
}

bool ComparisonSelection::contains(const std::string& name) const
{
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

BackupListModel::BackupListModel(QObject* parent) : QAbstractListModel(parent) {}

void BackupListModel::set_rows(std::vector<BackupRow> rows, bool comparison_mode)
{
    // The ticks are dropped inside the reset, so no view can read one that belongs to the old
    // rows.
    beginResetModel();
    rows_ = std::move(rows);
    comparison_mode_ = comparison_mode;
    selection_.clear();
    endResetModel();
}

int BackupListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant BackupListModel::data(const QModelIndex& index, int role) const
{
    // Rejects a row outside rows_ before it is used as an index.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const BackupRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.title;
    case Qt::AccessibleTextRole: {
        // What a screen reader says of the row: every text it shows.
        QStringList parts{row.title, row.entries, row.size};
        if (!row.ratio.isEmpty()) parts << row.ratio;
        return parts.join(", ");
    }
    case NameRole: return QString::fromStdString(row.name);
    case ShortNameRole: return short_backup_name(row.name);
    case EntriesRole: return row.entries;
    case SizeRole: return row.size;
    case RatioRole: return row.ratio;
    case Qt::CheckStateRole:
        // Without a value for this role, Qt's views draw no check box.
        if (!comparison_mode_) return {};
        return selection_.contains(row.name) ? Qt::Checked : Qt::Unchecked;
    default: return {};
    }
}

bool BackupListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !comparison_mode_ ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    const std::string& name = rows_[static_cast<std::size_t>(index.row())].name;
    const bool ticked = value.value<Qt::CheckState>() == Qt::Checked;
    const auto pair = selection_.toggle(name, ticked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // Sent last, when the tick is stored and announced. pair holds copies of the names, so a
    // receiver may call set_rows() and replace the rows.
    if (pair) emit compare_requested(QString::fromStdString(pair->first), QString::fromStdString(pair->second));
    return true;
}

Qt::ItemFlags BackupListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    // Without this flag a view would show the box but not let the user change it.
    if (index.isValid() && comparison_mode_) f |= Qt::ItemIsUserCheckable;
    return f;
}

QHash<int, QByteArray> BackupListModel::roleNames() const
{
    // Starting from the base names keeps the standard roles, such as display, reachable by name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names[NameRole] = "name";
    names[ShortNameRole] = "shortName";
    names[EntriesRole] = "entries";
    names[SizeRole] = "size";
    names[RatioRole] = "ratio";
    return names;
}

}  // namespace qf::vault
