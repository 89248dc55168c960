// The history page's list: day headers and event rows in one list model,
// drawn by one delegate, so a redraw is a model reset rather than a hundred
// rebuilt widgets.
//
// Rows, in order: for each day group its header ("📅 {label}" and the
// group's count text), then one row per event of the group (type icon,
// action in bold, details below it in muted type when not empty, time on
// the right).
#pragma once

#include "analysis/history_timeline.h"

#include <QAbstractListModel>
#include <QDate>
#include <QStyledItemDelegate>

#include <vector>

namespace qf::pages {

class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        bool header = false;
        QString icon;     // event: type icon
        QString title;    // header: "📅 {label}"; event: action
        QString details;  // header: count text; event: details
        QString time;     // event only
    };

    using QAbstractListModel::QAbstractListModel;

    // Rebuilds the rows from the shown events (newest first) grouped by day.
    void set_events(const std::vector<analysis::HistoryEvent>& events, const QDate& today);

    int rowCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the row's texts on one line; ToolTipRole: an event's
    // details.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const std::vector<Row>& rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

class HistoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace qf::pages
