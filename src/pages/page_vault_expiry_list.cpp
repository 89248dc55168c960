/*
 * Shows password expiry rows as a list painted by a delegate instead of one widget per row. The
 * model keeps a service name and a day count per row and works out the status text and state
 * whenever a role is asked for. The delegate reads those roles, measures both texts with the
 * style's layout metrics, and uses the same helpers in sizeHint and paint, so the space reserved
 * and the space drawn agree. A change to a margin, border or font therefore has to go through
 * those helpers. Rows can be read and scrolled but not selected.
 */
#include "pages/page_vault_expiry_list.h"

#include "app/palette.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace qf::pages {

// The tests run from the lowest count upwards, each relying on the ones before it: -3 gives
// "EXPIRED 3 days ago", 0 gives "Expires TODAY", 7 is still Soon with "Expires in 7 day(s)", and 8
// is Later.
ExpiryStatus expiry_status(qint64 days_left)
{
    if (days_left < 0) return {QString("EXPIRED %1 days ago").arg(-days_left), ExpiryState::Expired};
    if (days_left == 0) return {QStringLiteral("Expires TODAY"), ExpiryState::Today};
    if (days_left <= 7) return {QString("Expires in %1 day(s)").arg(days_left), ExpiryState::Soon};
    return {QString("Expires in %1 days").arg(days_left), ExpiryState::Later};
}

void ExpiryListModel::set_rows(std::vector<Row> rows)
{
    // The rows are swapped between the two reset calls so that attached views drop their old
    // indexes and ask for everything again.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ExpiryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root index has children, so a row asked for its own children
    // answers 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ExpiryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.service;
    case StatusRole: return expiry_status(row.days_left).text;
    // Passed as a plain int inside the QVariant; texts_of casts it back to the enum.
    case StateRole: return static_cast<int>(expiry_status(row.days_left).state);
    case Qt::AccessibleTextRole: return row.service + QStringLiteral(": ") + expiry_status(row.days_left).text;
    default: return {};
    }
}

Qt::ItemFlags ExpiryListModel::flags(const QModelIndex& index) const
{
    // Rows are read, not chosen.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

namespace {

// Counted in the row's size as well as drawn, so the frame and the room kept for it change
// together.
constexpr int BORDER = 1;
// The straight edges use this value cut to an int while the arcs use it as it is, so a fractional
// radius would leave the two out of line.
constexpr qreal RADIUS = 6;

struct StateColours {
    const char* text;
    const char* row;
};

// Later leaves the switch and shares the final return with any value outside the enum, so a colour
// pair comes back in each case.
StateColours colours_of(ExpiryState state)
{
    switch (state) {
    case ExpiryState::Expired: return {app::palette::ACCENT_ERROR, app::palette::EXPIRED_ROW};
    case ExpiryState::Today: return {app::palette::ORANGE_500, app::palette::TODAY_ROW};
    case ExpiryState::Soon: return {app::palette::ACCENT_WARNING, app::palette::SOON_ROW};
    case ExpiryState::Later: break;
    }
    return {app::palette::TEXT_TERTIARY, app::palette::NIGHT_ROW};
}

// The fonts the labels' style sheet gave, over the view's own font.
QFont label_font(const QFont& base, int points)
{
    QFont font(base);
    font.setFamilies({QStringLiteral("Arial")});
    font.setPointSize(points);
    font.setBold(true);
    font.setItalic(false);
    return font;
}

// The room a label gives its plain text (its size hint).
QSize text_size(const QFont& font, const QString& text)
{
    // No word-wrap flag is given, so a long name is measured on one line even beyond 2000 pixels.
    // Tabs are expanded here as they are in paint; otherwise the measured width would not fit the
    // drawn text.
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, text)
        .size();
}

// The layout metrics a box layout takes from the style: margins of a layout
// on a widget that is not a window, and spacing between its items.
struct Metrics {
    QMargins margins;
    int row_spacing = 6;
    int text_spacing = 6;
};

// Without a widget or style it falls back to margins of 9 and the default spacings of 6.
Metrics metrics_of(const QWidget* widget)
{
    const QStyle* style = widget ? widget->style() : nullptr;
    Metrics m;
    if (!style) {
        m.margins = {9, 9, 9, 9};
        return m;
    }
    m.margins = {style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, widget),
                 style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, widget),
                 style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, widget),
                 style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, widget)};
    const int vertical = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, widget);
    const int horizontal = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
    // A style may answer with a negative number when it has no single spacing to give; the default
    // of 6 then stays.
    if (vertical >= 0) m.row_spacing = vertical;
    if (horizontal >= 0) m.text_spacing = horizontal;
    return m;
}

// Where a row's parts go. The item of the first row starts with the list's
// top margin, the others with the spacing from the row above; the last
// one ends with the list's bottom margin.
struct RowLayout {
    QRect frame;
    QRect name;
    QRect status;
};

struct RowTexts {
    QString name;
    QString status;
    ExpiryState state = ExpiryState::Later;
    QFont name_font;
    QFont status_font;
    QSize name_size;
    QSize status_size;
};

RowTexts texts_of(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    RowTexts t;
    t.name = index.data(Qt::DisplayRole).toString();
    t.status = index.data(ExpiryListModel::StatusRole).toString();
    t.state = static_cast<ExpiryState>(index.data(ExpiryListModel::StateRole).toInt());
    t.name_font = label_font(option.font, 12);
    t.status_font = label_font(option.font, 10);
    t.name_size = text_size(t.name_font, t.name);
    t.status_size = text_size(t.status_font, t.status);
    return t;
}

int content_height(const RowTexts& t)
{
    return std::max(t.name_size.height(), t.status_size.height());
}

// With margins of 9 and texts 20 and 16 high, the frame is 2 + 9 + 20 + 9 = 40 high; the taller
// text decides.
int frame_height(const Metrics& m, const RowTexts& t)
{
    return 2 * BORDER + m.margins.top() + content_height(t) + m.margins.bottom();
}

// With margins of 9, a spacing of 6 and texts 100 and 80 wide, this gives 2 + 9 + 100 + 6 + 80 + 9
// = 206.
int frame_min_width(const Metrics& m, const RowTexts& t)
{
    return 2 * BORDER + m.margins.left() + t.name_size.width() + m.text_spacing + t.status_size.width() +
           m.margins.right();
}

int top_gap(const Metrics& m, const QModelIndex& index)
{
    return index.row() == 0 ? m.margins.top() : m.row_spacing;
}

int bottom_gap(const Metrics& m, const QModelIndex& index)
{
    // With margins of 9, a spacing of 6 and frames 40 high, three rows measure 49, 46 and 55. A
    // single row is both first and last and gets both margins: 58.
    return index.row() == index.model()->rowCount() - 1 ? m.margins.bottom() : 0;
}

RowLayout layout_of(const QRect& item, const Metrics& m, const RowTexts& t, const QModelIndex& index)
{
    RowLayout l;
    // An item 300 wide with margins of 9 gives a frame of 282. In a narrower item the frame keeps
    // its minimum width and runs past the edge instead of squeezing the texts together.
    const int width = std::max(item.width() - m.margins.left() - m.margins.right(), frame_min_width(m, t));
    l.frame = QRect(item.left() + m.margins.left(), item.top() + top_gap(m, index), width, frame_height(m, t));
    const QRect inside = l.frame.adjusted(BORDER + m.margins.left(), BORDER + m.margins.top(),
                                          -BORDER - m.margins.right(), -BORDER - m.margins.bottom());
    // QRect::right() is the last pixel inside, hence the + 1. If the inner area spans 19 to 280
    // and the status is 80 wide, it starts at 201 and ends exactly at 280.
    l.status = QRect(inside.right() + 1 - t.status_size.width(), inside.top(), t.status_size.width(), inside.height());
    // The name takes what is left, so spare width goes to it: 201 - 6 - 19 = 176 in the same
    // example.
    l.name = QRect(inside.left(), inside.top(), l.status.left() - m.text_spacing - inside.left(), inside.height());
    return l;
}

// A rounded frame drawn as a style sheet draws "border: 1px solid;
// border-radius: 6px" with a background: the background filled inside the
// middle of the border, the straight edges as strips, each corner as two
// arcs.
void draw_frame(QPainter* painter, const QRect& frame, const QColor& background)
{
    // For a QRectF, right() and bottom() are the true edges, one more than the QRect values. That
    // is why the integer strips below add 1 and the path does not.
    const QRectF r(frame);
    constexpr qreal b = BORDER;
    constexpr qreal R = RADIUS;
    // The diameter of the corner circle along the middle of the border: 2 * 6 - 1 = 11, a radius
    // of 5.5.
    constexpr qreal d = 2 * R - b;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath inside;
    inside.moveTo(r.left() + R, r.top() + b / 2);
    inside.lineTo(r.right() - R, r.top() + b / 2);
    // The path runs clockwise from the top edge. Angles count counter-clockwise from three
    // o'clock, so each corner sweeps by -90.
    inside.arcTo(r.right() - 2 * R + b / 2, r.top() + b / 2, d, d, 90, -90);
    inside.lineTo(r.right() - b / 2, r.bottom() - R);
    inside.arcTo(r.right() - 2 * R + b / 2, r.bottom() - 2 * R + b / 2, d, d, 0, -90);
    inside.lineTo(r.left() + R, r.bottom() - b / 2);
    inside.arcTo(r.left() + b / 2, r.bottom() - 2 * R + b / 2, d, d, 270, -90);
    inside.lineTo(r.left() + b / 2, r.top() + R);
    inside.arcTo(r.left() + b / 2, r.top() + b / 2, d, d, 180, -90);
    inside.closeSubpath();
    painter->fillPath(inside, background);

    const QColor border(app::palette::BG_SECONDARY);
    const int radius = static_cast<int>(R);
    // Smoothing is off for the one-pixel strips so that they stay sharp, and on again for the
    // arcs.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRect(frame.left() + radius, frame.top(), frame.width() - 2 * radius, BORDER), border);
    painter->fillRect(QRect(frame.left() + radius, frame.bottom() + 1 - BORDER, frame.width() - 2 * radius, BORDER),
                      border);
    painter->fillRect(QRect(frame.left(), frame.top() + radius, BORDER, frame.height() - 2 * radius), border);
    painter->fillRect(QRect(frame.right() + 1 - BORDER, frame.top() + radius, BORDER, frame.height() - 2 * radius),
                      border);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(border, b, Qt::SolidLine, Qt::SquareCap));
    painter->setBrush(Qt::NoBrush);
    const qreal left = r.left() + b / 2;
    const qreal top = r.top() + b / 2;
    const qreal right = r.right() - 2 * R + b / 2;
    const qreal bottom = r.bottom() - 2 * R + b / 2;
    // drawArc takes sixteenths of a degree. Each corner is two 45-degree arcs that meet at its
    // middle; here the first runs from 135 to 90 degrees, and its partner below runs from 135 to
    // 180.
    painter->drawArc(QRectF(left, top, d, d), 135 * 16, -45 * 16);
    painter->drawArc(QRectF(right, top, d, d), 45 * 16, 45 * 16);
    painter->drawArc(QRectF(left, bottom, d, d), -90 * 16, -45 * 16);
    painter->drawArc(QRectF(right, bottom, d, d), -90 * 16, 45 * 16);
    painter->drawArc(QRectF(left, top, d, d), 135 * 16, 45 * 16);
    painter->drawArc(QRectF(left, bottom, d, d), 180 * 16, 45 * 16);
    painter->drawArc(QRectF(right, top, d, d), 45 * 16, -45 * 16);
    painter->drawArc(QRectF(right, bottom, d, d), 315 * 16, 45 * 16);
    painter->restore();
}

}  // namespace

QSize ExpiryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid()) return {};
    const Metrics m = metrics_of(option.widget);
    const RowTexts t = texts_of(option, index);
    // The width is the least that fits both texts plus the outer margins, so layout_of gets
    // exactly the minimum frame width back from an item of this size.
    return {m.margins.left() + frame_min_width(m, t) + m.margins.right(),
            top_gap(m, index) + frame_height(m, t) + bottom_gap(m, index)};
}

void ExpiryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid()) return;
    const Metrics m = metrics_of(option.widget);
    const RowTexts t = texts_of(option, index);
    const RowLayout l = layout_of(option.rect, m, t, index);
    const StateColours colours = colours_of(t.state);
    const QColor list_background(app::palette::NIGHT_LIST);

    // The painter is shared with the other rows, so its font and pen are put back at the end.
    painter->save();
    draw_frame(painter, l.frame, QColor(colours.row));
    // The two texts, each on its box of the list's background.
    painter->fillRect(l.name, list_background);
    painter->fillRect(l.status, list_background);
    painter->setFont(t.name_font);
    painter->setPen(QColor(app::palette::TEXT_MAIN));
    painter->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, t.name);
    painter->setFont(t.status_font);
    painter->setPen(QColor(colours.text));
    painter->drawText(l.status, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, t.status);
    painter->restore();
}

// Goes past the item view's own key handling, so the arrow keys move the scroll bars instead of a
// current row, and typed letters start no search.
void ExpiryListView::keyPressEvent(QKeyEvent* event)
{
    // The rows are read, not chosen: keys scroll them.
    QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace qf::pages
