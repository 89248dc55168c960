/*
 * Draws paragraphs, rules and tables down the pages of a PDF, starting a new page when a block
 * does not fit. All drawing shares the cursor `y_`, measured in points from the top of the
 * printable area and turned into device units only when handed to Qt. A table first settles its
 * column widths, then measures each row with layout_cell and row_height, then draws it from those
 * same layouts. The writer must outlive the flow, and finish() ends the painting and tells whether
 * it succeeded.
 */
#include "analysis/pdf_flow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qf::analysis {

namespace {

// Control characters (line breaks included) are drawn as blanks.
QString printable(const QString& text)
{
    // Characters are replaced one for one, never removed, so offsets worked out from the original
    // run lengths still fit the result.
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = QChar(' ');
        }
    }
    return out;
}

QString joined(const std::vector<PdfRun>& runs)
{
    QString out;
    for (const PdfRun& r : runs) out += r.text;
    return out;
}

// The groups of runs kept on one line, as [start, end) in the joined text.
std::vector<std::pair<int, int>> kept_groups(const std::vector<PdfRun>& runs)
{
    // Neighbouring runs with the same non-zero `keep` merge into one group. Runs of 5, 3 and 4
    // characters with `keep` 0, 1 and 1 give one group, [5, 12). The same number used again after
    // a different run starts a new group.
    std::vector<std::pair<int, int>> groups;
    int at = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int end = at + static_cast<int>(runs[i].text.size());
        if (runs[i].keep != 0) {
            if (i > 0 && runs[i - 1].keep == runs[i].keep && !groups.empty()) {
                groups.back().second = end;
            } else {
                groups.emplace_back(at, end);
            }
        }
        at = end;
    }
    return groups;
}

// A line that ends inside a kept group ends before it instead, unless the
// group starts the line (it is then wider than a line and breaks as text).
void end_line_before_split_group(QTextLine& line, const std::vector<std::pair<int, int>>& groups, double width)
{
    const int start = line.textStart();
    const int end = start + line.textLength();
    for (const auto& [from, to] : groups) {
        // With a group at [5, 12) and a line covering [0, 9), the line is shortened to 5
        // characters and the next one starts with the whole group. A group at the line's own start
        // is left alone, since cutting there would leave an empty line.
        if (from > start && from < end && end < to) {
            line.setNumColumns(from - start, width);
            return;
        }
    }
}

}  // namespace

PdfCell pdf_cell(const QString& text, double size, bool bold, const QColor& colour)
{
    PdfCell c;
    // The run is never marked bold itself; the weight sits on the cell, which lets layout_cell
    // keep such a text on its one-line path.
    c.runs = {{text, false}};
    c.size = size;
    c.bold = bold;
    c.colour = colour;
    return c;
}

// A cell's text measured for its column: either one line drawn at once, or
// lines laid out by QTextLayout. Lengths in points.
struct PdfFlow::CellLayout {
    QString text;
    // Null means the text is drawn directly as one line. Shared ownership lets a CellLayout be
    // copied into vectors although QTextLayout itself cannot be copied.
    std::shared_ptr<QTextLayout> layout;  // several runs, or wrapped text
    double line_height = 0;               // points
    double ascent = 0;                    // points
    // With a layout this is the width of its widest line. It stays 0 when layout_cell skips
    // measuring a short left-aligned cell.
    double text_width = 0;                // points (one-line text only)
    int lines = 1;
    double content_height() const { return line_height * lines; }
};

PdfFlow::PdfFlow(QPdfWriter& writer) : writer_(writer)
{
    // Device units per point: a resolution of 144 gives 2. The page size is read once here, so the
    // writer's page size and margins must be set before the flow is built.
    const double k = writer_.resolution() / 72.0;
    width_ = writer_.width() / k;
    height_ = writer_.height() / k;
    painter_ = std::make_unique<QPainter>();
    // When painting cannot start, `ok_` stays false and finish() reports the failure to the
    // caller.
    ok_ = painter_->begin(&writer_);
    if (ok_) painter_->setRenderHint(QPainter::Antialiasing, false);
}

PdfFlow::~PdfFlow()
{
    // Covers a flow dropped without finish(): the painter has to end while the writer still
    // exists.
    if (painter_ && painter_->isActive()) painter_->end();
}

bool PdfFlow::finish()
{
    if (!ok_) return false;
    return painter_->end();
}

const QFont& PdfFlow::font(double size, bool bold)
{
    // Sizes are told apart to a tenth of a point, so 10.5 is stored under 105. Sizes that round to
    // the same tenth share the font made for the first of them.
    const auto key = std::make_pair(static_cast<int>(std::lround(size * 10)), bold);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        QFont f(QStringLiteral("Helvetica"));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(size);
        f.setBold(bold);
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setKerning(false);
        // One glyph per character: a face with ligatures (DejaVu Sans draws
        // "fi", "fl", "ffi" as one glyph) would otherwise put "ﬁ" into the
        // text a reader copies or searches.
        f.setStyleStrategy(QFont::PreferNoShaping);
        it = fonts_.emplace(key, f).first;
    }
    return it->second;
}

// Only the cursor goes back to the top; nothing is repeated here, so table() redraws its own
// headers after calling this.
void PdfFlow::new_page()
{
    writer_.newPage();
    y_ = 0;
    ++pages_;
}

void PdfFlow::space(double points)
{
    y_ += points;
    // Space left over at a page end is dropped, not carried on: on a page 700 points high, 20
    // points at 690 lead to the top of the next page, not 10 points below it.
    if (y_ > height_) new_page();
}

void PdfFlow::rule(double thickness, const QColor& colour)
{
    const double k = writer_.resolution() / 72.0;
    if (y_ + thickness > height_) new_page();
    painter_->fillRect(QRectF(0, y_ * k, width_ * k, thickness * k), colour);
    y_ += thickness;
}

void PdfFlow::paragraph(const std::vector<PdfRun>& runs, const PdfTextStyle& style)
{
    const double k = writer_.resolution() / 72.0;
    const QString text = printable(joined(runs));
    QTextLayout layout(text, font(style.size, style.bold), &writer_);
    QList<QTextLayout::FormatRange> formats;
    int at = 0;
    for (const PdfRun& r : runs) {
        // A bold run needs its own format only inside a normal paragraph; in a bold one the base
        // font already covers it.
        if (r.bold && !style.bold) {
            QTextCharFormat f;
            f.setFont(font(style.size, true));
            formats.append({at, static_cast<int>(r.text.size()), f});
        }
        // Advances for every run, formatted or not, since formats are placed by their offset in
        // the joined text.
        at += static_cast<int>(r.text.size());
    }
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width_ * k);
        // Lines are placed at fixed multiples of the leading, so a bold run cannot change the line
        // spacing.
        line.setPosition(QPointF(0, lines * style.leading * k));
        ++lines;
    }
    layout.endLayout();
    // An empty paragraph still takes the height of one line.
    const double height = std::max(1, lines) * style.leading;

    // The space before is left out at the top of a page. It also vanishes when the paragraph moves
    // to a new page, because new_page resets the cursor.
    if (y_ > 0) y_ += style.space_before;
    // A paragraph moves as a whole and is not split between pages. The test for `y_ > 0` avoids
    // leaving a blank page before one that is taller than a page.
    if (y_ + height > height_ && y_ > 0) new_page();
    // Each line sits in its leading, the text centred in it.
    const QFontMetricsF fm(font(style.size, style.bold), &writer_);
    const double shift = (style.leading * k - (fm.ascent() + fm.descent())) / 2;
    painter_->setPen(style.colour);
    layout.draw(painter_.get(), QPointF(0, y_ * k + shift));
    y_ += height + style.space_after;
}

// Ends in one of three ways: a short left-aligned text returned unmeasured, a single measured
// line, or a QTextLayout for wrapped or partly bold text. Height is always the line count times
// 1.2 times the font size.
PdfFlow::CellLayout PdfFlow::layout_cell(const PdfCell& cell, double width)
{
    const double k = writer_.resolution() / 72.0;
    CellLayout out;
    const QFont& base = font(cell.size, cell.bold);
    const QFontMetricsF fm(base, &writer_);
    out.line_height = cell.size * 1.2;
    // Distance from the line's top to the baseline, with the glyphs centred in the line. At size
    // 10 the line is 12 high; an ascent of 9 and a descent of 2 give 9 + (12 - 11) / 2 = 9.5.
    out.ascent = fm.ascent() / k + (out.line_height - (fm.ascent() + fm.descent()) / k) / 2;
    out.text = printable(joined(cell.runs));
    // A bold cell is bold throughout; otherwise bold runs need a layout.
    const bool mixed = !cell.bold && std::any_of(cell.runs.begin(), cell.runs.end(), [](const PdfRun& r) { return r.bold; });
    // The floor of one point keeps the line width positive when the padding takes up the whole
    // column.
    const double inner = std::max(1.0, width - cell.padding.left() - cell.padding.right());
    if (!mixed) {
        // A short text surely fits: no measuring needed to draw it left.
        if (cell.wrap && cell.align == Qt::AlignLeft && out.text.size() * fm.maxWidth() / k <= inner) return out;
        out.text_width = fm.horizontalAdvance(out.text) / k;
        if (!cell.wrap || out.text_width <= inner) return out;
    }
    auto layout = std::make_shared<QTextLayout>(out.text, base, &writer_);
    QList<QTextLayout::FormatRange> formats;
    int at = 0;
    for (const PdfRun& r : cell.runs) {
        if (r.bold && !cell.bold) {
            QTextCharFormat f;
            f.setFont(font(cell.size, r.bold));
            formats.append({at, static_cast<int>(r.text.size()), f});
        }
        at += static_cast<int>(r.text.size());
    }
    layout->setFormats(formats);
    QTextOption option(cell.align);
    option.setWrapMode(cell.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    const auto groups = cell.wrap ? kept_groups(cell.runs) : std::vector<std::pair<int, int>>{};
    layout->beginLayout();
    int lines = 0;
    double natural = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        // A cell that does not wrap gets a width far beyond a page, so it stays on one line;
        // draw_row places it from its measured width.
        line.setLineWidth(cell.wrap ? inner * k : 1e7);
        // Needs the line width set first, because the line's length is known only then, and must
        // precede the width measurement below, because it may shorten the line.
        if (!groups.empty()) end_line_before_split_group(line, groups, inner * k);
        line.setPosition(QPointF(0, lines * out.line_height * k));
        natural = std::max(natural, line.naturalTextWidth() / k);
        ++lines;
    }
    layout->endLayout();
    out.layout = std::move(layout);
    out.lines = std::max(1, lines);
    out.text_width = natural;
    return out;
}

double PdfFlow::row_height(const std::vector<PdfCell>& row, const std::vector<double>& widths,
                           std::vector<CellLayout>& layouts)
{
    // table() passes the same vector for row after row, so the previous row's layouts must go
    // first.
    layouts.clear();
    double height = 0;
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
        layouts.push_back(layout_cell(row[c], widths[c]));
        // The tallest cell sets the row: two lines of 12 points with 3 points of padding above and
        // below need 30. Cells beyond the last column width are ignored.
        height = std::max(height, row[c].padding.top() + layouts.back().content_height() + row[c].padding.bottom());
    }
    return height;
}

// Expects the layouts and height that row_height gave for the same row and widths. It does not
// move `y_`; the caller does that after drawing.
void PdfFlow::draw_row(const std::vector<PdfCell>& row, const std::vector<double>& widths,
                       std::vector<CellLayout>& layouts, double height, const PdfTable& table)
{
    const double k = writer_.resolution() / 72.0;
    QPainter& p = *painter_;
    // Backgrounds first, so no neighbour covers a cell's lines.
    double x = 0;
    for (std::size_t c = 0; c < layouts.size(); ++c) {
        if (row[c].background.isValid()) {
            p.fillRect(QRectF(x * k, y_ * k, widths[c] * k, height * k), row[c].background);
        }
        x += widths[c];
    }
    x = 0;
    for (std::size_t c = 0; c < layouts.size(); ++c) {
        const PdfCell& cell = row[c];
        const CellLayout& l = layouts[c];
        const double w = widths[c];
        // Contents centred vertically in the cell's padded box.
        const double box = height - cell.padding.top() - cell.padding.bottom();
        // In a row 30 high with padding of 3 and 3, a single 12 point line has a box of 24, so it
        // starts 3 + 6 = 9 points below the row's top.
        const double top = y_ + cell.padding.top() + (box - l.content_height()) / 2;
        const double inner = w - cell.padding.left() - cell.padding.right();
        p.setPen(cell.colour);
        if (l.layout) {
            double left = x + cell.padding.left();
            // Wrapped text is already aligned within the column by its layout's text option, so
            // only a line that does not wrap is shifted here.
            if (!cell.wrap && (cell.align & Qt::AlignRight)) left += inner - l.text_width;
            l.layout->draw(&p, QPointF(left * k, top * k));
        } else {
            p.setFont(font(cell.size, cell.bold));
            double left = x + cell.padding.left();
            if (cell.align & Qt::AlignRight) left += inner - l.text_width;
            if (cell.align & Qt::AlignHCenter) left += (inner - l.text_width) / 2;
            // drawText takes the baseline, not the top, hence the added ascent.
            p.drawText(QPointF(left * k, (top + l.ascent) * k), l.text);
        }
        if (cell.right_rule > 0) {
            // The rule is centred on the column's right edge, half of it lying over the next
            // column.
            p.fillRect(QRectF((x + w - cell.right_rule / 2) * k, y_ * k, cell.right_rule * k, height * k),
                       cell.right_rule_colour);
        }
        x += w;
    }
    if (table.grid > 0) {
        // Lines around every cell: the row's top and bottom, then one
        // vertical line at each column edge.
        const double g = table.grid;
        // After the loop above, `x` is the width of all drawn columns. With 200 points and a grid
        // of 1 the line runs from -0.5 to 200.5, which closes the outer corners.
        p.fillRect(QRectF(-g / 2 * k, (y_ - g / 2) * k, (x + g) * k, g * k), table.grid_colour);
        p.fillRect(QRectF(-g / 2 * k, (y_ + height - g / 2) * k, (x + g) * k, g * k), table.grid_colour);
        double edge = 0;
        // One more pass than there are cells, because n columns have n + 1 edges.
        for (std::size_t c = 0; c <= layouts.size(); ++c) {
            p.fillRect(QRectF((edge - g / 2) * k, y_ * k, g * k, height * k), table.grid_colour);
            if (c < layouts.size()) edge += widths[c];
        }
    }
}

void PdfFlow::table(const PdfTable& table)
{
    if (table.rows.empty() || table.widths.empty()) return;
    // Columns of one-line cells widen to hold their text; the widest
    // wrapping column gives up the room.
    std::vector<double> widths = table.widths;
    // Every row is looked at before any is measured for drawing, because a later row can still
    // change the widths and all rows must share them.
    for (const auto& row : table.rows) {
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            if (row[c].wrap) continue;
            const double need = layout_cell(row[c], widths[c]).text_width + row[c].padding.left() +
                                row[c].padding.right();
            if (need <= widths[c]) continue;
            std::size_t donor = widths.size();
            for (std::size_t d = 0; d < widths.size(); ++d) {
                if (d != c && row.size() > d && row[d].wrap && (donor == widths.size() || widths[d] > widths[donor])) {
                    donor = d;
                }
            }
            // With no wrapping cell elsewhere in the row, the column keeps its width.
            if (donor == widths.size()) continue;
            // The donor gives at most half its width, so it never disappears: a column of 60
            // needing 90 beside a donor of 40 gets only 20, ending at 80 and 20. The total table
            // width stays the same.
            const double extra = std::min(need - widths[c], widths[donor] / 2);
            widths[c] += extra;
            widths[donor] -= extra;
        }
    }

    // Keeps the header count between 0 and the number of rows, as it is used below both as a size
    // and as an index.
    const int headers = std::clamp(table.header_rows, 0, static_cast<int>(table.rows.size()));
    std::vector<CellLayout> layouts;
    std::vector<std::vector<CellLayout>> header_layouts(static_cast<std::size_t>(headers));
    std::vector<double> header_heights(static_cast<std::size_t>(headers));
    double header_total = 0;
    // Headers are measured once and their layouts kept, so repeating them on each page costs only
    // the drawing.
    for (int h = 0; h < headers; ++h) {
        header_heights[h] = row_height(table.rows[h], widths, header_layouts[h]);
        header_total += header_heights[h];
    }
    const auto draw_headers = [&] {
        for (int h = 0; h < headers; ++h) {
            draw_row(table.rows[h], widths, header_layouts[h], header_heights[h], table);
            y_ += header_heights[h];
        }
    };

    // The headers and the first body row start together.
    double first = 0;
    if (static_cast<int>(table.rows.size()) > headers) {
        std::vector<CellLayout> tmp;
        first = row_height(table.rows[headers], widths, tmp);
    }
    // With a page of 700, a cursor at 650, headers of 20 and a first row of 40, the end would be
    // 710, so the table starts on a new page. Without this the headers could be left alone at a
    // page's foot.
    if (y_ > 0 && y_ + header_total + first > height_) new_page();
    draw_headers();
    for (std::size_t r = static_cast<std::size_t>(headers); r < table.rows.size(); ++r) {
        const double h = row_height(table.rows[r], widths, layouts);
        // Directly below the headers of a fresh page `y_` equals `header_total`, so a row taller
        // than the remaining page is drawn there. Without that test it would leave a page holding
        // only headers.
        if (y_ + h > height_ && y_ > header_total) {
            new_page();
            draw_headers();
        }
        draw_row(table.rows[r], widths, layouts, h, table);
        y_ += h;
    }
}

}  // namespace qf::analysis
