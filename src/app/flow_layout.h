// A layout that places its items left to right and starts a new row when the
// next item does not fit in the width it is given, so a bar of buttons wraps
// instead of forcing its window wider. Items keep their own size hints (a
// button as wide as its label); rows are as high as their tallest item.
#pragma once

#include <QLayout>
#include <QList>

namespace qf::app {

class FlowLayout : public QLayout {
public:
    // `spacing` is the gap between items, across and between rows.
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // The widest item: the layout never asks for more width than that.
    QSize minimumSize() const override;
    // All items on one row.
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // Number of rows the items take in `width` (tests, screenshots).
    int row_count(int width) const;

private:
    // Places the items in `rect` (only measures when `apply` is false) and
    // returns the height used; `rows` receives the number of rows.
    int arrange(const QRect& rect, bool apply, int* rows = nullptr) const;

    QList<QLayoutItem*> items_;
};

}  // namespace qf::app
