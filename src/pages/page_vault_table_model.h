// The vault page's entry table as a Qt model: one row per shown record.
//
// Contract:
// - A redraw hands the model the rows it shows (record key and position in
//   the document's `entries`) and the document they come from. The texts of
//   a row (service with its icon, category by classification when none is
//   stored, tags, score, date) are computed when the view first asks for
//   them, so a large vault only pays for the rows on screen; they are kept
//   until the next set_row_refs() or clear().
// - The page hands its rows as small references (set_row_refs(): position,
//   place among the candidates or the hash of the record's id): a row's key
//   text is made only when asked for (row_at(), row_of_key()), so a redraw
//   of many rows makes no text per row.
// - A row whose position no longer holds its record (the document changed
//   before the next redraw) shows empty texts, and row_at() gives nothing
//   for a row keyed by an id its position no longer holds; the model never
//   reads past the list. clear() forgets the document and the filter's
//   facts (row_filter()), giving their memory back.
#pragma once

#include "common/json_text.h"
#include "pages/page_vault_table_rows.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <unordered_map>
#include <vector>

namespace qf::pages {

struct VaultTableRow {
    QString key;       // record id, or its position in the candidate list
    int position = 0;  // position in the document's `entries`
    bool keyed_by_id = true;
};

using VaultRowCells = std::array<QString, 6>;

// The six texts of a record's row: "* " for a favourite, the icon and the
// service ("(Sans nom)" when empty), " [2FA]" with a one-time code secret;
// the stored category, else the classified one; the user name; the tags
// joined by ", " (else `tag`); the score as "n/100" (empty without one); the
// last update.
VaultRowCells vault_row_cells(const Json& entry);

class VaultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:

    explicit VaultTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // `document` (the open vault document) must outlive the rows: the page
    // clears the model when it drops the document.
    void set_row_refs(std::vector<VaultTableRowRef> rows, const Json* document);
    void clear();
    // The row's key and position; kept until the next set_row_refs() or clear().
    const VaultTableRow* row_at(int row) const;
    // Row showing the record key, or -1.
    int row_of_key(const QString& key) const;
    // Row showing the record at `position` of `entries`, or -1.
    int row_of_position(int position) const;
    // The texts of a row (empty when the row is unknown).
    const VaultRowCells& cells_at(int row) const;

    // What the page's filter knows of the open document's records.
    VaultTableRowFilter& row_filter() { return filter_; }

private:
    const Json* entry_of(int row) const;
    QString key_of(int row, const Json* entry) const;

    std::vector<VaultTableRowRef> rows_;
    const Json* document_ = nullptr;
    mutable std::unordered_map<int, VaultRowCells> cells_;
    mutable std::unordered_map<int, VaultTableRow> shown_rows_;
    VaultTableRowFilter filter_;
};

}  // namespace qf::pages
