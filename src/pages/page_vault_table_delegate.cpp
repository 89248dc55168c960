/*
 * Paints and measures table cells whose text holds an icon, keeping that icon out of the style's
 * own text layout. sizeHint() and paint() both look up the icon in the cell's text and hand the
 * cell to QStyledItemDelegate when it is not there. Otherwise paint() has the style draw the cell
 * without text, then places the text before the icon, the icon and the text after it from left to
 * right. Both take the icon from icon_pixmap(), which keeps its drawings in Qt's application-wide
 * QPixmapCache.
 */
#include "pages/page_vault_table_delegate.h"

#include "pages/page_vault_table_model.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>

#include <algorithm>

namespace qf::pages {
namespace {

// The icon drawn once in `font` and `colour` (a colour glyph keeps its own
// colours; a text icon takes the pen's).
QPixmap icon_pixmap(const QString& icon, const QFont& font, const QColor& colour, qreal ratio)
{
    // Whatever changes the pixels is part of the key, so a new font, colour or screen ratio draws
    // afresh, as does an entry the cache has evicted.
    const QString key = QStringLiteral("qf-vault-icon:%1:%2:%3:%4")
                            .arg(icon, font.key(), QString::number(colour.rgba()), QString::number(ratio));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    const QFontMetrics metrics(font);
    const QSize size(std::max(1, metrics.horizontalAdvance(icon)), std::max(1, metrics.height()));
    // Allocated in device pixels but painted in logical ones: a 20x16 icon at ratio 2 gets 40x32
    // pixels.
    pixmap = QPixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is shared with the cache.
        QPainter p(&pixmap);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QPointF(0, metrics.ascent()), icon);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

int pixmap_width(const QPixmap& pixmap) { return static_cast<int>(pixmap.width() / pixmap.devicePixelRatioF()); }

}  // namespace

QSize VaultTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString icon = index.data(VaultTableModel::IconRole).toString();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // indexOf() finds an empty string at 0, so an empty icon is turned into "not found" by hand.
    const qsizetype at = icon.isEmpty() ? -1 : opt.text.indexOf(icon);
    if (at < 0) return QStyledItemDelegate::sizeHint(option, index);
    opt.text.remove(at, icon.size());
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    // The colour only selects a cached drawing here; the width does not depend on it.
    const QColor colour = opt.palette.color(QPalette::Text);
    size.rwidth() += pixmap_width(icon_pixmap(icon, opt.font, colour, widget ? widget->devicePixelRatioF() : 1.0));
    return size;
}

void VaultTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString icon = index.data(VaultTableModel::IconRole).toString();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const qsizetype at = icon.isEmpty() ? -1 : opt.text.indexOf(icon);
    if (at < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString before = opt.text.left(at);
    const QString after = opt.text.mid(at + icon.size());
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // The cell without its text (background, selection, focus), then the
    // text where the style puts it (measured without the icon: shaping the
    // icon's glyph is what is slow).
    opt.text = before + after;
    // Asked for while the text is still set, since the style may size the rectangle by it; the
    // text is cleared next so that the style draws none.
    const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                              : QPalette::Inactive;
    const QColor colour =
        opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = text_rect.adjusted(margin, 0, -margin, 0);
    const QFontMetrics metrics(opt.font);

    painter->save();
    painter->setClipRect(text_rect);
    painter->setFont(opt.font);
    painter->setPen(colour);
    const int baseline_top = area.top() + (area.height() - metrics.height()) / 2;
    int x = area.left();
    // QRect::right() is the last pixel inside, so this is the first one outside: left 10 and width
    // 100 give 110.
    const int right = area.right() + 1;
    auto draw_text = [&](const QString& text) {
        if (text.isEmpty() || x >= right) return;
        // Each piece gets only the width left over by the earlier ones, and x moves on by what was
        // really drawn.
        const QString shown = metrics.elidedText(text, opt.textElideMode, right - x);
        painter->drawText(QPoint(x, baseline_top + metrics.ascent()), shown);
        x += metrics.horizontalAdvance(shown);
    };
    draw_text(before);
    if (x < right) {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = icon_pixmap(icon, opt.font, colour, ratio);
        painter->drawPixmap(QPoint(x, baseline_top), pixmap);
        x += pixmap_width(pixmap);
    }
    draw_text(after);
    painter->restore();
}

}  // namespace qf::pages
