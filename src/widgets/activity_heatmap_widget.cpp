/*
 * Draws a card of labelled bars from analytics data. The constructor makes the outer layout once,
 * then build() computes the rows and puts title and lines into a single content widget. refresh()
 * deletes that widget and calls build() again, so both paths give the same card. Each HeatBar
 * paints itself from a fraction fixed at construction, which is why new data means new bars.
 */
#include "widgets/activity_heatmap_widget.h"

#include "app/palette.h"
#include "app/ui_helpers.h"
#include "core/style.h"
#include "widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qf::widgets {

HeatBar::HeatBar(QWidget* parent, double fraction) : QWidget(parent), fraction_(fraction)
{
    setObjectName("heat_bar");
    setFixedHeight(24);
    setMinimumWidth(60);
}

QRectF HeatBar::bar_rect() const
{
    // A zero or negative fraction gives an empty rectangle, and paintEvent() then draws the track
    // alone.
    if (fraction_ <= 0) return {};
    // At a width of 200, a fraction of 0.5 gives 98 px and 1.0 gives 196 px, which with the 2 px
    // inset ends at 198. The width is read at each call, so the bar follows a resize.
    return QRectF(2, 2, fraction_ * 0.98 * width(), 20);
}

void HeatBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(app::palette::BG_SECONDARY));
    painter.drawRoundedRect(rect(), 6, 6);
    const QRectF bar = bar_rect();
    if (!bar.isEmpty()) {
        painter.setBrush(QColor(app::palette::ACCENT_PRIMARY));
        painter.drawRoundedRect(bar, 4, 4);
    }
}

ActivityHeatmapWidget::ActivityHeatmapWidget(QWidget* parent, const analysis::PasswordAnalytics& analytics)
    : QFrame(parent)
{
    setObjectName("activity_heatmap");
    // The selector names this object because QLabel derives from QFrame: a plain QFrame rule would
    // also style the labels inside.
    setStyleSheet(QStringLiteral("QFrame#activity_heatmap { background-color: %1; border-radius: 14px; }")
                      .arg(qs(core::GLASS_COLOR)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    build(analytics);
}

void ActivityHeatmapWidget::refresh(const analysis::PasswordAnalytics& analytics)
{
    // Deleting the widget also deletes its labels, bars and inner layout, and Qt takes it out of
    // the outer layout. Without this the new content would be stacked below the old.
    delete content_;
    content_ = nullptr;
    build(analytics);
}

void ActivityHeatmapWidget::build(const analysis::PasswordAnalytics& analytics)
{
    rows_ = heatmap_rows(analytics);
    content_ = new QWidget(this);
    // Relies on the outer layout, so the constructor must set it before calling build().
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto* title =
        app::styled_label(content_, "[FIRE] " + app::trq("dashboard.activity_heatmap", "Activity Heatmap (7 days)"), 16,
                          true, app::palette::TEXT_MAIN);
    title->setObjectName("heatmap_title");
    title->setWordWrap(true);
    column->addWidget(title);
    for (const HeatmapRow& row : rows_) {
        auto* line = new QHBoxLayout;
        auto* day = app::styled_label(content_, qs(row.day_name), 11, false, app::palette::TEXT_TERTIARY);
        day->setObjectName("heatmap_day");
        day->setFixedWidth(40);
        day->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* count = app::styled_label(content_, QString::number(row.count), 11, true, app::palette::TEXT_MAIN);
        count->setObjectName("heatmap_count");
        count->setFixedWidth(35);
        line->addWidget(day);
        // The bar alone stretches, between fixed widths of 40 and 35, so bars start at the same x
        // in each row and their lengths can be compared.
        line->addWidget(new HeatBar(content_, row.fraction), 1);
        line->addWidget(count);
        column->addLayout(line);
    }
    column->addStretch(1);
}

}  // namespace qf::widgets
