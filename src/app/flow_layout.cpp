/*
 * Wraps items into rows with a single walk, arrange, which either measures or places them.
 * heightForWidth and row_count measure, setGeometry places, and because they share the walk the
 * height reported for a width matches the rows later drawn. The layout owns the items in its list
 * until takeAt hands one out.
 */
#include "app/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace qf::app {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

// takeAt(0) returns null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // expandedTo takes the larger width and the larger height separately: 80x20 and 60x30 give
    // 80x30. Hidden items count as empty and take no room.
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize().expandedTo(item->sizeHint()));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    bool first = true;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (first ? 0 : spacing());
        height = std::max(height, hint.height());
        first = false;
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::row_count(int width) const
{
    int rows = 0;
    arrange(QRect(0, 0, width, 0), false, &rows);
    return rows;
}

int FlowLayout::arrange(const QRect& rect, bool apply, int* rows) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int row_height = 0;
    int row_total = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint().expandedTo(item->minimumSize());
        if (row_total == 0) {
            // QRect::right() is the last pixel inside, hence the + 1. In a width of 100 with
            // spacing 8, a second item of 46 starts at 54, ends at 100 and fits; two items of 47
            // would need 102 and wrap.
            row_total = 1;
        } else if (x + hint.width() > area.right() + 1) {
            // Does not fit: a new row (an item wider than the whole width
            // still gets a row of its own).
            x = area.x();
            y += row_height + spacing();
            row_height = 0;
            ++row_total;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + spacing();
        row_height = std::max(row_height, hint.height());
    }
    if (rows) *rows = row_total;
    const QMargins m = contentsMargins();
    // y already includes rect.y() and the top margin. Two rows 30 high with spacing 8 and no
    // margins give 38 + 30 = 68.
    return row_total == 0 ? m.top() + m.bottom() : y + row_height - rect.y() + m.bottom();
}

}  // namespace qf::app
