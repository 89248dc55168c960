/*
 * Turns the filtered events into a flat list of day headers and event rows, and draws those rows.
 * set_events() is the only writer of the rows; data() serves them as text for display and
 * accessibility, while the delegate reads the Row structs directly through row_of(). Row heights
 * come from sizeHint() and paint() lays out its text inside them, so the two must be changed
 * together.
 */
#include "pages/page_history_model.h"

#include "app/palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace qf::pages {
namespace {

// Gives null for an index from another kind of model, such as a proxy, or for a row out of range.
// paint() then draws nothing and sizeHint() falls back to a plain event's height. The pointer is
// valid only until the next set_events().
const HistoryListModel::Row* row_of(const QModelIndex& index)
{
    const auto* model = qobject_cast<const HistoryListModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= static_cast<int>(model->rows().size())) return nullptr;
    return &model->rows()[static_cast<std::size_t>(index.row())];
}

QFont font_of(int points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// paint() takes 2 px outside and 4 px inside the card from the top and the bottom. An event of 34
// px therefore keeps 22 px for text, and one of 52 px keeps 40 px, split into two lines of 20.
constexpr int HEADER_HEIGHT = 34;
constexpr int EVENT_HEIGHT = 34;
constexpr int EVENT_WITH_DETAILS_HEIGHT = 52;
constexpr int SIDE = 10;

}  // namespace

void HistoryListModel::set_events(const std::vector<analysis::HistoryEvent>& events, const QDate& today)
{
    // The reset pair must enclose every change to rows_, so that the view drops its old indexes
    // and asks for sizes again.
    beginResetModel();
    rows_.clear();
    const auto groups = analysis::group_by_day(events, today);
    // One row per event plus one header per day: 5 events over 2 days make 7 rows.
    rows_.reserve(events.size() + groups.size());
    for (const analysis::DayGroup& group : groups) {
        rows_.push_back({true, {}, QStringLiteral("📅 ") + group.label, analysis::event_count_text(group.events.size()), {}});
        // A group holds positions in the events vector, not events, so they are valid only for the
        // very vector given to group_by_day().
        for (const std::size_t i : group.events) {
            const analysis::HistoryEvent& event = events[i];
            rows_.push_back({false, analysis::event_type_icon(event.type), QString::fromStdString(event.action),
                             QString::fromStdString(event.details), analysis::event_time_text(event.timestamp)});
        }
    }
    endResetModel();
}

int HistoryListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so any valid parent has zero rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The delegate paints without these texts; they serve accessibility tools, tooltips and other
// readers of the model. An event reads as icon, action, details after a dash when there are any,
// then time.
QVariant HistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (row.header) return row.title + QStringLiteral("  ") + row.details;
        QString text = row.icon + QLatin1Char(' ') + row.title;
        if (!row.details.isEmpty()) text += QStringLiteral(" — ") + row.details;
        return text + QStringLiteral("  ") + row.time;
    }
    // The tooltip gives the details in full, with their line breaks, where the painted line may be
    // cut short.
    if (role == Qt::ToolTipRole && !row.header && !row.details.isEmpty()) return row.details;
    return {};
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex& index) const
{
    // Rows are read, not chosen.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const HistoryListModel::Row* row = row_of(index);
    // The option may carry no width yet, so 400 stands in; the height does not depend on it.
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    if (!row) return {width, EVENT_HEIGHT};
    if (row->header) return {width, HEADER_HEIGHT};
    return {width, row->details.isEmpty() ? EVENT_HEIGHT : EVENT_WITH_DETAILS_HEIGHT};
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const HistoryListModel::Row* row = row_of(index);
    if (!row) return;
    // Each way out below needs its own restore(), or this row's font and pen would leak into the
    // next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QRect r = option.rect;
    if (row->header) {
        const QFont title_font = font_of(12, true);
        painter->setFont(title_font);
        painter->setPen(QColor(app::palette::TEXT_MAIN));
        const QRect title_rect = r.adjusted(SIDE, 8, -SIDE, 0);
        painter->drawText(title_rect, Qt::AlignLeft | Qt::AlignVCenter, row->title);
        // Measured in the title's own font, so the count starts 10 px after the title whatever its
        // length.
        const int title_width = QFontMetrics(title_font).horizontalAdvance(row->title);
        painter->setFont(font_of(10, false));
        painter->setPen(QColor(app::palette::SLATE_500));
        painter->drawText(title_rect.adjusted(title_width + 10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          row->details);
        painter->restore();
        return;
    }
    // The event's own card.
    const QRectF card = QRectF(r).adjusted(SIDE, 2, -SIDE, -2);
    QPainterPath path;
    path.addRoundedRect(card, 8, 8);
    painter->fillPath(path, QColor(app::palette::NIGHT_PANEL));

    const QRect inner = card.toRect().adjusted(10, 4, -12, -4);
    painter->setFont(font_of(14, false));
    painter->setPen(QColor(app::palette::TEXT_MAIN));
    const QRect icon_rect(inner.left(), inner.top(), 28, inner.height());
    painter->drawText(icon_rect, Qt::AlignCenter, row->icon);

    const QFont time_font = font_of(10, false);
    // The time is measured before the action text is placed, because the text gets only what the
    // time leaves free.
    const int time_width = QFontMetrics(time_font).horizontalAdvance(row->time) + 4;
    painter->setFont(time_font);
    painter->setPen(QColor(app::palette::TEXT_TERTIARY));
    painter->drawText(QRect(inner.right() - time_width, inner.top(), time_width, inner.height()),
                      Qt::AlignRight | Qt::AlignVCenter, row->time);

    // For a row 400 px wide the inner area is 358; with a time column of 40 the text gets 358 - 28
    // - 40 - 16 = 274 px. Longer text is elided to that width rather than running under the time.
    const QRect text_rect(icon_rect.right() + 8, inner.top(), inner.width() - icon_rect.width() - time_width - 16,
                          inner.height());
    const QFont action_font = font_of(11, true);
    const QFont details_font = font_of(10, false);
    painter->setFont(action_font);
    painter->setPen(QColor(app::palette::TEXT_MAIN));
    if (row->details.isEmpty()) {
        painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(action_font).elidedText(row->title, Qt::ElideRight, text_rect.width()));
    } else {
        const QRect top(text_rect.left(), text_rect.top(), text_rect.width(), text_rect.height() / 2);
        // QRect::bottom() is top + height - 1, so this line starts on the last pixel row of the
        // upper half. With the action aligned to the bottom and the details to the top, the two
        // lines sit close together.
        const QRect bottom(text_rect.left(), top.bottom(), text_rect.width(), text_rect.height() - top.height());
        painter->drawText(top, Qt::AlignLeft | Qt::AlignBottom,
                          QFontMetrics(action_font).elidedText(row->title, Qt::ElideRight, top.width()));
        painter->setFont(details_font);
        painter->setPen(QColor(app::palette::TEXT_TERTIARY));
        QString details = row->details;
        // drawText() would break at a newline and overflow the half row, so the drawn copy is made
        // a single line; the Row keeps its text.
        details.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter->drawText(bottom, Qt::AlignLeft | Qt::AlignTop,
                          QFontMetrics(details_font).elidedText(details, Qt::ElideRight, bottom.width()));
    }
    painter->restore();
}

}  // namespace qf::pages
