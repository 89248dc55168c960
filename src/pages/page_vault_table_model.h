// The vault page's entry table as a Qt model: one row per shown record, the
// cell texts computed once per redraw.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

namespace qf::pages {

struct VaultTableRow {
    QString key;       // record id, or its position in the candidate list
    int position = 0;  // position in the document's `entries`
    std::array<QString, 6> cells;
};

class VaultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit VaultTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void set_rows(std::vector<VaultTableRow> rows);
    void clear();
    const VaultTableRow* row_at(int row) const;
    // Row showing the record key, or -1.
    int row_of_key(const QString& key) const;

private:
    std::vector<VaultTableRow> rows_;
};

}  // namespace qf::pages
