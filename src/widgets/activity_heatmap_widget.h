// The seven-day activity card ("[FIRE] Activity Heatmap (7 days)"): one row
// per day, oldest first, with its weekday, a bar scaled to the busiest day
// and the count. No page places it. Built from an analytics instance; it
// keeps nothing of it, and refresh() rebuilds it from a new one.
#pragma once

#include "analysis/password_analytics.h"
#include "widgets/unplaced_cards_rules.h"

#include <QFrame>

#include <vector>

class QVBoxLayout;

namespace qf::widgets {

// A bar track (24 px high, radius 6) holding a bar of `fraction` x 98 % of
// its width (20 px high, radius 4, 2 px in from the top-left corner).
class HeatBar : public QWidget {
    Q_OBJECT
public:
    HeatBar(QWidget* parent, double fraction);
    double fraction() const { return fraction_; }
    // The bar's rectangle for the current size; empty when the count is 0.
    QRectF bar_rect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
};

class ActivityHeatmapWidget : public QFrame {
    Q_OBJECT
public:
    ActivityHeatmapWidget(QWidget* parent, const analysis::PasswordAnalytics& analytics);
    void refresh(const analysis::PasswordAnalytics& analytics);
    const std::vector<HeatmapRow>& rows() const { return rows_; }

private:
    void build(const analysis::PasswordAnalytics& analytics);
    QWidget* content_ = nullptr;
    std::vector<HeatmapRow> rows_;
};

}  // namespace qf::widgets
