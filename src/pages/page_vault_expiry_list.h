// The expiry window's list: one small list model of the items (service name
// and days left) drawn by one delegate, so thousands of expiring records
// cost a few bytes each instead of a frame and two labels each.
//
// Contract:
// - expiry_status(days) is the status of an item by its whole days left:
//   below 0 "EXPIRED {n} days ago" (n = -days), state Expired; 0 "Expires
//   TODAY", Today; 1 to 7 "Expires in {d} day(s)", Soon; over 7 "Expires in
//   {d} days", Later.
// - ExpiryListModel holds the rows in the order given. DisplayRole is the
//   service name, StatusRole the status text, StateRole the state (an int of
//   ExpiryState), AccessibleTextRole the name and status together. Rows are
//   enabled only: never selected nor edited.
// - ExpiryRowDelegate draws a row as the window's rows of a frame and two
//   labels were laid out and drawn: the list's layout margins around the
//   rows and its spacing between them, each row a rounded frame (radius 6,
//   1 px border @BG_SECONDARY, background by state: EXPIRED_ROW, TODAY_ROW,
//   SOON_ROW, NIGHT_ROW) holding, inside the layout's margins, the name
//   (Arial 12 bold, TEXT_MAIN) at the left and the status (Arial 10 bold;
//   ACCENT_ERROR, ORANGE_500, ACCENT_WARNING, TEXT_TERTIARY by state) at the
//   right, each on its box of the list's background @NIGHT_LIST as the
//   labels were. Margins and spacing are the view's style's layout metrics.
//   A row is as wide as its name and status need (the view scrolls
//   sideways when one does not fit) and as high as the taller of the two
//   texts; no selection, hover or focus is drawn.
// - ExpiryListView is scrolled by keys as a scroll area is: the arrows by a
//   step, the page keys by a page; it keeps no current row of its own to
//   move to, and hands every other key (Escape, Return) to its window.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

namespace qf::pages {

enum class ExpiryState { Expired, Today, Soon, Later };

struct ExpiryStatus {
    QString text;
    ExpiryState state = ExpiryState::Later;
};

ExpiryStatus expiry_status(qint64 days_left);

class ExpiryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { StatusRole = Qt::UserRole + 1, StateRole };

    struct Row {
        QString service;
        qint64 days_left = 0;
    };

    using QAbstractListModel::QAbstractListModel;

    void set_rows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Row> rows_;
};

class ExpiryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ExpiryListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace qf::pages
