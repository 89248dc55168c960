#include "pages/page_vault_table_model.h"

#include "core/i18n.h"

namespace qf::pages {

VaultTableModel::VaultTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int VaultTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int VaultTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 6; }

QVariant VaultTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    if (role == Qt::DisplayRole) return rows_[static_cast<std::size_t>(index.row())].cells[static_cast<std::size_t>(index.column())];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(index.column() >= 4 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

QVariant VaultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* keys[][2] = {{"vault.table.service", "Service"},     {"vault.table.category", "Catégorie"},
                                    {"vault.table.username", "Identifiant"}, {"vault.table.tag", "Tag"},
                                    {"vault.table.security", "Sécu"},        {"vault.table.updated", "Dernière maj"}};
    if (section < 0 || section >= 6) return {};
    return QString::fromStdString(core::tr(keys[section][0], keys[section][1]));
}

void VaultTableModel::set_rows(std::vector<VaultTableRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void VaultTableModel::clear() { set_rows({}); }

const VaultTableRow* VaultTableModel::row_at(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(row)];
}

int VaultTableModel::row_of_key(const QString& key) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key) return static_cast<int>(i);
    return -1;
}

}  // namespace qf::pages
