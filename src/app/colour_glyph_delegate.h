// An item delegate for views whose texts carry colour pictographs (the
// vault table's service icons): it draws them from images made once per
// pictograph and font, instead of having the text engine read the colour
// font's bitmap (a PNG) again at every layout of every cell.
//
// Contract:
// - A cell looks as QStyledItemDelegate draws it: the style draws the
//   background and selection; the text is drawn where and how the style
//   draws a single left-aligned line (same margins, vertical centring, pen
//   from the palette by state).
// - Only a cell of a view that selects whole cells (a table), with a
//   left-to-right, left-aligned, one-line text cut at the right end, no
//   decoration or check box, and at least one pictograph drawn in colour is
//   drawn this way, and only while its text fits and it does not hold the
//   focus; every other cell (a few at a time: the focused one, those cut
//   short) is handed to QStyledItemDelegate unchanged. A pictograph whose
//   glyph takes the pen's colour (a plain-font symbol) is drawn as text.
// - The images are kept per font, device pixel ratio and pictograph (a few
//   hundred at most), on the user-interface thread only.
#pragma once

#include <QStyledItemDelegate>

namespace qf::app {

class ColourGlyphDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ColourGlyphDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How many cells this delegate drew from kept images (for tests).
    int cells_drawn_from_images() const { return drawn_from_images_; }

private:
    mutable int drawn_from_images_ = 0;
};

}  // namespace qf::app
