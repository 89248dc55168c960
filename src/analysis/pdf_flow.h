// A small page flow for PDF reports drawn on Qt's PDF writer: paragraphs,
// vertical spaces, horizontal rules and tables placed top to bottom, with a
// new page whenever the next piece does not fit, and the header rows of a
// table repeated at the top of every page it continues on.
//
// Lengths are points (1/72 inch) from the top-left corner of the page's
// text area (the writer's page layout gives the margins). Cell and
// paragraph texts are plain text, drawn as they are (never read as markup);
// control characters are drawn as blanks. Fonts are asked for by family
// name; the system's font configuration supplies the nearest face. Text is
// drawn without ligatures, one glyph per character, so that it copies and
// searches in a PDF reader exactly as typed, whatever face is found.
//
// Built for long tables: each cell is measured once and drawn directly, so
// the time grows with the number of cells only.
#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QString>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QPdfWriter;

namespace qf::analysis {

struct PdfRun {
    QString text;
    bool bold = false;
    // Runs side by side with the same non-zero number form a group that a
    // wrapping cell never splits: a group that does not fit on the rest of
    // a line starts the next one, whole (unless it is wider than a line).
    int keep = 0;
};

// A paragraph style: font, fixed line distance and spaces around it.
struct PdfTextStyle {
    double size = 9;
    bool bold = false;
    QColor colour = Qt::black;
    double leading = 11;
    double space_before = 0;
    double space_after = 0;
};

struct PdfCell {
    std::vector<PdfRun> runs;  // the text; a run may be bold (all are in a bold cell)
    double size = 8;
    bool bold = false;
    QColor colour = Qt::black;
    Qt::Alignment align = Qt::AlignLeft;
    bool wrap = true;       // false: one line; the column widens to hold it
    QColor background;      // invalid: none
    QMarginsF padding;      // left, top, right, bottom
    double right_rule = 0;  // a vertical line on the cell's right edge
    QColor right_rule_colour;
};

// Convenience: a cell holding one plain run.
PdfCell pdf_cell(const QString& text, double size, bool bold, const QColor& colour);

struct PdfTable {
    std::vector<double> widths;  // column widths
    int header_rows = 0;         // repeated at the top of each continued page
    std::vector<std::vector<PdfCell>> rows;
    double grid = 0;  // line width around every cell; 0: none
    QColor grid_colour;
};

class PdfFlow {
public:
    // Starts painting on `writer` (which must outlive the flow).
    explicit PdfFlow(QPdfWriter& writer);
    ~PdfFlow();
    PdfFlow(const PdfFlow&) = delete;
    PdfFlow& operator=(const PdfFlow&) = delete;

    double width() const { return width_; }
    int page_count() const { return pages_; }

    void paragraph(const std::vector<PdfRun>& runs, const PdfTextStyle& style);
    void paragraph(const QString& text, const PdfTextStyle& style) { paragraph({{text, false}}, style); }
    void space(double points);
    void rule(double thickness, const QColor& colour);
    void table(const PdfTable& table);

    // Ends painting; the writer's output is complete afterwards. False when
    // the painter could not be started or ended.
    bool finish();

private:
    struct CellLayout;
    const QFont& font(double size, bool bold);
    CellLayout layout_cell(const PdfCell& cell, double width);
    double row_height(const std::vector<PdfCell>& row, const std::vector<double>& widths,
                      std::vector<CellLayout>& layouts);
    void draw_row(const std::vector<PdfCell>& row, const std::vector<double>& widths,
                  std::vector<CellLayout>& layouts, double height, const PdfTable& table);
    void new_page();

    QPdfWriter& writer_;
    std::unique_ptr<QPainter> painter_;
    double width_ = 0;
    double height_ = 0;
    double y_ = 0;
    int pages_ = 1;
    bool ok_ = false;
    std::map<std::pair<int, bool>, QFont> fonts_;  // (size in tenths of a point, bold)
};

}  // namespace qf::analysis
