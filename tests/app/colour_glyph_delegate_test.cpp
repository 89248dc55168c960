// The delegate that draws colour pictographs from kept images draws a cell
// as the standard delegate does: same background, same text place, same
// cut with an ellipsis.
#include "app/colour_glyph_delegate.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Paints one cell without showing the view. Both delegates get the same hand-built option and the
// same background, so a difference between two images can come only from the delegate.
QImage draw_cell(const QStyledItemDelegate& delegate, QTableView& view, const QModelIndex& index, int width,
                 bool selected, bool focus)
{
    QStyleOptionViewItem opt;
    opt.initFrom(view.viewport());
    opt.widget = &view;
    opt.rect = QRect(0, 0, width, 26);
    opt.font = view.font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.textElideMode = Qt::ElideRight;
    // QTableView has word wrap on by default and passes it to its delegates; without the flag the
    // text would be laid out differently from a real table cell.
    if (view.wordWrap()) opt.features |= QStyleOptionViewItem::WrapText;
    opt.showDecorationSelected = true;  // as a table sets it
    opt.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected) opt.state |= QStyle::State_Selected;
    if (focus) opt.state |= QStyle::State_HasFocus;
    QImage image(width, 26, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels. Without the fill, places the delegate leaves
    // unpainted could differ at random between two images.
    image.fill(QColor("#101820"));
    QPainter p(&image);
    delegate.paint(&p, opt, index);
    // The painter has to let go of the image before the image is returned.
    p.end();
    return image;
}

// Counts exact differences with no tolerance for colour. Both images must have the same size,
// since the loops run over the size of the first one.
int differing_pixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

}  // namespace

TEST(ColourGlyphDelegate, DrawsCellsAsTheStandardDelegate)
{
    QTableView view;
    view.setStyleSheet("QTableView { background: #101820; color: #e0e6ee; selection-background-color: #203040;"
                       " selection-color: #ffffff; }");
    QStandardItemModel model(1, 1);
    view.setModel(&model);
    view.resize(600, 200);
    // Polishing applies the style sheet to the view, so that draw_cell() reads the final font and
    // colours from it although it is never shown.
    view.ensurePolished();
    QStyledItemDelegate standard;
    qf::app::ColourGlyphDelegate kept;

    struct Case {
        const char* text;
        int width;
        bool selected;
        bool focus;
        bool from_images;  // false: left to the standard drawing
    };
    // The flag from_images follows the text and the state. A cut text, or one without a
    // pictograph, is left to the standard drawing. So is a cell with focus but no selection: the
    // Proxmox text falls back with focus alone and uses the images when selected, while the GitHub
    // row, with both, uses them too.
    const Case cases[] = {
        {"🌐 Google Drive 12", 300, false, false, true},
        {"* 💻 GitHub 3 [2FA]", 300, true, true, false},
        {"🏦 Banque Populaire 456 with a long name that is cut", 150, false, false, false},
        {"🎬 Netflix 3", 60, true, false, false},  // cut inside the plain text
        {"🔐 Intranet RH", 20, false, false, false},  // cut inside the pictograph's width
        {"🐧 Proxmox 🐧 twice", 300, false, true, false},
        {"🐧 Proxmox 🐧 twice", 300, true, false, true},
        {"Mairie de Lyon 🏦 x 🎮 y 💾 z 🪙 w", 400, false, false, true},  // pictographs at uneven places
        {"i🌐l🍎j💬 ffi 🪟", 300, true, false, true},
        {"Plain text without pictograph", 120, false, false, false},
        {"[SHIELD] Fortigate", 300, false, false, false},
    };
    for (const Case& c : cases) {
        model.setData(model.index(0, 0), QString::fromUtf8(c.text));
        const QModelIndex index = model.index(0, 0);
        for (int round = 0; round < 2; ++round) {  // made, then kept
            // The counter runs on over the whole test, so the difference around one drawing is
            // checked: 1 when the images were used, 0 otherwise. This also catches a delegate that
            // gives the right pixels by the wrong path.
            const int before = kept.cells_drawn_from_images();
            const QImage a = draw_cell(standard, view, index, c.width, c.selected, c.focus);
            const QImage b = draw_cell(kept, view, index, c.width, c.selected, c.focus);
            EXPECT_EQ(differing_pixels(a, b), 0) << c.text << " round " << round;
            EXPECT_EQ(kept.cells_drawn_from_images() - before, c.from_images ? 1 : 0) << c.text;
        }
        const QSize sa = standard.sizeHint(QStyleOptionViewItem(), index);
        const QSize sb = kept.sizeHint(QStyleOptionViewItem(), index);
        // Image and text widths may round differently by one pixel, but the height must match
        // exactly, or rows would change height with the delegate.
        EXPECT_LE(std::abs(sa.width() - sb.width()), 1) << c.text;
        EXPECT_EQ(sa.height(), sb.height()) << c.text;
    }
}
