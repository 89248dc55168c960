/*
 * Makes the styled frames, labels, buttons and scroll areas of the dashboard cards, and reports
 * errors and toasts. Widgets are created under the parent passed in, which then owns them. Both
 * scroll-area builders send their area through fill_scroll_area(); the fitting one passes a
 * FitScrollArea, which has its height hints asked for again when its content or its width changes.
 */
#include "widgets/widget_kit.h"

#include "app/log.h"
#include "app/palette.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "common/errors.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace qf::widgets {

void print_current_trace()
{
    const std::string line = "Traceback: " + current_error_kind() + ": " + current_error_text() + "\n";
    std::fputs(line.c_str(), stderr);
}

// The catch covers the caller's function as well as the built-in toast, so a failed message does
// not fail the operation it reports on.
void show_toast(const ToastFn& toast, QWidget* parent, const QString& message, const QString& kind)
{
    try {
        if (toast) {
            toast(message, kind);
        } else {
            app::Toast::show(parent, message, kind);
        }
    } catch (...) {
        app::log_debug("widgets.toast", "toast failed: " + current_error_text());
    }
}

QFrame* make_card(QWidget* parent, const char* object_name, const QString& background, int radius,
                  const QString& border, int border_width)
{
    auto* card = new QFrame(parent);
    card->setObjectName(object_name);
    // The first arg() call fills %1 and %2 together, the second fills %3: "backups_section" with
    // radius 10 gives "QFrame#backups_section { ...; border-radius: 10px;". The brace is left open
    // for the border part added next.
    QString style = QStringLiteral("QFrame#%1 { background-color: %2; border-radius: %3px;")
                        .arg(QString::fromLatin1(object_name), background)
                        .arg(radius);
    style += border.isEmpty() ? QStringLiteral(" border: none; }")
                              : QStringLiteral(" border: %1px solid %2; }").arg(border_width).arg(border);
    card->setStyleSheet(style);
    return card;
}

QLabel* make_label(QWidget* parent, const QString& text, int point_size, bool bold, const QString& colour)
{
    return app::styled_label(parent, text, point_size, bold, colour);
}

QPushButton* make_button(QWidget* parent, const QString& text, const QString& background, const QString& hover,
                         int radius, int height, int point_size, bool bold)
{
    auto* button = app::filled_button(parent, text,
                                      {.fill = background,
                                       .hover = hover,
                                       .radius = radius,
                                       .padding = QStringLiteral("2px 10px"),
                                       .disabled_text = app::palette::GRAY_500,
                                       .point_size = point_size,
                                       .bold = bold,
                                       .auto_default = false});
    if (height > 0) button->setFixedHeight(height);
    return button;
}

namespace {

// The scroll area of make_fitting_scroll_area: its size hints take the height its
// content needs at its present width.
class FitScrollArea : public QScrollArea {
public:
    FitScrollArea(QWidget* parent, int least_height) : QScrollArea(parent), least_height_(least_height) {}

    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), content_height()}; }
    // The same height as a minimum, so that a layout does not squeeze the area below its content
    // while it can still give it room.
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), content_height()}; }

protected:
    // QScrollArea::setWidget() installs the area as a filter on its content, which is how these
    // events arrive. A LayoutRequest means the content's needs may have changed; updateGeometry()
    // makes the outer layout ask for the hints again. The base class still gets the event for its
    // own resizing.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // Wrapped labels take another height at another width.
        if (event->oldSize().width() != event->size().width()) updateGeometry();
    }

private:
    // With no frame and least_height_ 0, content whose minimum is 180 but which needs 240 at the
    // present width gives 240. Before the viewport has a width, only the minimum hint counts.
    int content_height() const
    {
        const QWidget* content = widget();
        if (content == nullptr) return least_height_;
        int height = content->minimumSizeHint().height();
        const int width = viewport()->width();
        if (width > 0 && content->hasHeightForWidth()) height = std::max(height, content->heightForWidth(width));
        return std::max(least_height_, height + 2 * frameWidth());
    }

    int least_height_;
};

QScrollArea* fill_scroll_area(QScrollArea* area, QVBoxLayout** column)
{
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet("QScrollArea { background: transparent; border: none; }");
    auto* content = new QWidget(area);
    content->setObjectName("scroll_content");
    content->setStyleSheet("QWidget#scroll_content { background: transparent; }");
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    // The layout is already set on the content at this point, as QScrollArea requires for the
    // content to show.
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    if (column != nullptr) *column = inner;
    return area;
}

}  // namespace

QScrollArea* make_scroll_area(QWidget* parent, QVBoxLayout** column)
{
    return fill_scroll_area(new QScrollArea(parent), column);
}

QScrollArea* make_fitting_scroll_area(QWidget* parent, QVBoxLayout** column, int least_height)
{
    return fill_scroll_area(new FitScrollArea(parent, least_height), column);
}

// Empties the layout but keeps it. Each item is taken out before its widget is deleted; a nested
// layout is its own item, so it is emptied first and then freed by `delete item`. Deletion is
// immediate, so do not call this from a signal of a widget held in the layout.
void clear_layout(QLayout* layout)
{
    if (layout == nullptr) return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) delete widget;
        if (QLayout* nested = item->layout()) clear_layout(nested);
        delete item;
    }
}

}  // namespace qf::widgets
