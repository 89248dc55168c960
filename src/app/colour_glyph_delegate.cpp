#include "app/colour_glyph_delegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>
#include <vector>

namespace qf::app {
namespace {

// A pictograph drawn once: its image (baseline on a whole pixel row), its
// advance and the line height it asks for.
struct Glyph {
    bool colour = false;
    QImage image;
    qreal advance = 0;
    qreal ascent = 0;
    qreal descent = 0;
    int baseline_row = 0;  // the image's baseline, in logical pixels
};

QHash<QString, Glyph>& glyphs()
{
    static QHash<QString, Glyph> kept;
    return kept;
}

constexpr qsizetype kKeptGlyphs = 512;

QImage draw_text_image(const QTextLayout& layout, QSize pixels, qreal dpr, qreal top, const QColor& pen)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(pen);
    layout.draw(&p, QPointF(0, top));
    p.end();
    return image;
}

const Glyph& glyph_of(const QString& cluster, const QFont& font, qreal dpr)
{
    const QString key = font.key() + QChar(0x1f) + QString::number(dpr) + QChar(0x1f) + cluster;
    auto& kept = glyphs();
    if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    if (kept.size() >= kKeptGlyphs) kept.clear();

    Glyph g;
    QTextLayout layout(cluster, font);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout.endLayout();
    if (line.isValid()) {
        g.advance = line.naturalTextWidth();
        g.ascent = line.ascent();
        g.descent = line.descent();
        g.baseline_row = static_cast<int>(std::ceil(g.ascent));
        const QSize pixels(static_cast<int>(std::ceil((g.advance + 2) * dpr)),
                           static_cast<int>(std::ceil((g.baseline_row + g.descent + 2) * dpr)));
        if (pixels.width() > 0 && pixels.height() > 0) {
            // Drawn with two pens: a colour glyph ignores the pen.
            const qreal top = g.baseline_row - g.ascent;
            QImage dark = draw_text_image(layout, pixels, dpr, top, Qt::black);
            const QImage light = draw_text_image(layout, pixels, dpr, top, Qt::white);
            bool painted = false;
            for (int y = 0; y < dark.height() && !painted; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(dark.constScanLine(y));
                for (int x = 0; x < dark.width(); ++x) {
                    if (qAlpha(row[x]) != 0) {
                        painted = true;
                        break;
                    }
                }
            }
            g.colour = painted && dark == light;
            if (g.colour) g.image = std::move(dark);
        }
    }
    return *kept.insert(key, std::move(g));
}

bool has_surrogate(const QString& text)
{
    for (const QChar c : text)
        if (c.isHighSurrogate()) return true;
    return false;
}

// The text cut into runs of plain text and colour pictographs; false when
// the cell is not one this delegate draws itself.
struct Piece {
    QString text;
    const Glyph* glyph = nullptr;  // set for a colour pictograph
    qreal width = 0;
};

bool drawn_here(const QStyleOptionViewItem& opt)
{
    if (opt.text.isEmpty() || !has_surrogate(opt.text)) return false;
    if (opt.direction != Qt::LeftToRight || opt.textElideMode != Qt::ElideRight) return false;
    // A text that may wrap is taken only where a second line has no room
    // (checked once the line's height is known): it is then cut as one line.
    if (opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)) return false;
    const Qt::Alignment h = opt.displayAlignment & Qt::AlignHorizontal_Mask;
    if (h != Qt::AlignLeft && h != Qt::AlignLeading) return false;
    if (opt.text.contains(QChar::LineSeparator) || opt.text.contains(QLatin1Char('\n'))) return false;
    // The background and focus frame then cover the whole cell, whatever
    // its text (as in a table).
    if (!opt.showDecorationSelected) return false;
    return true;
}

bool split(const QStyleOptionViewItem& opt, qreal dpr, std::vector<Piece>& pieces)
{
    if (!drawn_here(opt)) return false;
    const QFontMetricsF fm(opt.font);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, opt.text);
    qsizetype start = 0;
    QString plain;
    bool any_colour = false;
    const auto flush = [&] {
        if (plain.isEmpty()) return;
        pieces.push_back(Piece{plain, nullptr, fm.horizontalAdvance(plain)});
        plain.clear();
    };
    while (start < opt.text.size()) {
        qsizetype end = clusters.toNextBoundary();
        if (end < 0 || end <= start) end = opt.text.size();
        const QString cluster = opt.text.mid(start, end - start);
        const Glyph* g = has_surrogate(cluster) ? &glyph_of(cluster, opt.font, dpr) : nullptr;
        if (g && g->colour) {
            flush();
            pieces.push_back(Piece{cluster, g, g->advance});
            any_colour = true;
        } else {
            plain += cluster;
        }
        start = end;
    }
    flush();
    return any_colour;
}

// Where the style puts the line: the text rectangle less its margins, the
// line (as high as its tallest font) placed by the vertical alignment.
struct LinePlace {
    QRect text_rect;
    qreal ascent = 0;
    qreal descent = 0;
};

LinePlace place_line(const QStyleOptionViewItem& opt, const std::vector<Piece>& pieces, const QStyle* style,
                     const QWidget* widget)
{
    LinePlace place;
    const QFontMetricsF fm(opt.font);
    place.ascent = fm.ascent();
    place.descent = fm.descent();
    qreal width = 0;
    for (const Piece& p : pieces) {
        width += p.width;
        if (!p.glyph) continue;
        place.ascent = std::max(place.ascent, p.glyph->ascent);
        place.descent = std::max(place.descent, p.glyph->descent);
    }
    // The style's text rectangle: the text's size (with its margins), no
    // larger than the cell, placed in the cell by the alignment.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QSize text_size(static_cast<int>(std::ceil(width)) + 2 * margin,
                          static_cast<int>(std::ceil(place.ascent + place.descent)));
    const QRect rect = QStyle::alignedRect(opt.direction, opt.displayAlignment, text_size.boundedTo(opt.rect.size()),
                                           opt.rect);
    place.text_rect = rect.adjusted(margin, 0, -margin, 0);
    return place;
}

}  // namespace

ColourGlyphDelegate::ColourGlyphDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void ColourGlyphDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    std::vector<Piece> pieces;
    if (!split(opt, painter->device() ? painter->device()->devicePixelRatioF() : 1.0, pieces)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    QStyleOptionViewItem frame = opt;
    frame.text.clear();
    const LinePlace place = place_line(frame, pieces, style, widget);
    const QRect& box = place.text_rect;
    const int line_height = static_cast<int>(std::ceil(place.ascent + place.descent));
    qreal total = 0;
    for (const Piece& p : pieces) total += p.width;
    // A text cut to its cell, one that may wrap onto a second line, and the
    // focused cell (whose focus frame goes over the text) are left to the
    // standard drawing: few cells at a time.
    const bool cut = total > box.width();
    const bool may_wrap = (opt.features & QStyleOptionViewItem::WrapText) && 2 * line_height <= box.height();
    if (cut || may_wrap || (opt.state & QStyle::State_HasFocus)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Background and selection as the style draws them, without text.
    style->drawControl(QStyle::CE_ItemViewItem, &frame, painter, widget);

    const QRect line_rect = QStyle::alignedRect(Qt::LeftToRight, opt.displayAlignment & Qt::AlignVertical_Mask,
                                                QSize(box.width(), line_height), box);
    const qreal baseline = line_rect.top() + place.ascent;
    const int baseline_px = static_cast<int>(std::lround(baseline));

    QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
    const QColor pen =
        opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);

    ++drawn_from_images_;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(pen);
    qreal x = box.left();
    for (const Piece& p : pieces) {
        if (p.glyph) painter->drawImage(QPointF(std::floor(x), baseline_px - p.glyph->baseline_row), p.glyph->image);
        else painter->drawText(QPointF(x, baseline), p.text);
        x += p.width;
    }
    painter->restore();
}

QSize ColourGlyphDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (const QVariant hint = index.data(Qt::SizeHintRole); hint.isValid()) return hint.value<QSize>();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    std::vector<Piece> pieces;
    const qreal dpr = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
    if (!split(opt, dpr, pieces)) return QStyledItemDelegate::sizeHint(option, index);

    // The style's size for the plain text, widened by the pictographs.
    QString plain;
    qreal plain_width = 0, total = 0, ascent = 0, descent = 0;
    for (const Piece& p : pieces) {
        total += p.width;
        if (p.glyph) {
            ascent = std::max(ascent, p.glyph->ascent);
            descent = std::max(descent, p.glyph->descent);
        } else {
            plain += p.text;
            plain_width += p.width;
        }
    }
    opt.text = plain;
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    size.setWidth(size.width() - static_cast<int>(std::ceil(plain_width)) + static_cast<int>(std::ceil(total)));
    const QFontMetricsF fm(opt.font);
    size.setHeight(std::max(size.height(),
                            static_cast<int>(std::ceil(std::max(ascent, fm.ascent()) + std::max(descent, fm.descent())))));
    return size;
}

}  // namespace qf::app
