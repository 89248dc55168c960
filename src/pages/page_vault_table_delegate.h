// Draws the vault table's cells as the default delegate does, with one
// difference: the service's icon (a colour emoji, whose glyph the font
// engine decodes from its PNG strike at every paint) is drawn from a pixmap
// made once per icon, font and colour, so a redraw of the table costs the
// same with icons as without.
//
// Contract:
// - The model gives a row's icon under VaultTableModel::IconRole for the
//   cell that shows it; a cell without one, or whose text does not hold it,
//   is drawn by QStyledItemDelegate unchanged.
// - A cell's size is measured the same way: its text without the icon,
//   plus the icon's width.
// - The text around the icon is drawn in the cell's colours, font and
//   alignment, cut with "..." at the right when it does not fit, as the
//   default delegate cuts it (the icon's cell is aligned to the left).
#pragma once

#include <QStyledItemDelegate>

namespace qf::pages {

class VaultTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace qf::pages
