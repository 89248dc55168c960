/*
 * Places, shows and raises a window with the stay-on-top hint set, then a single-shot timer tied
 * to that window clears the hint.
 */
#include "analysis/window_style.h"

#include "app/style_widgets.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qf::analysis {

void open_on_top(QWidget* window, int width, int height, bool fixed_size)
{
    core::center_window(window, width, height);
    if (fixed_size) window->setFixedSize(width, height);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->show();
    window->raise();
    window->activateWindow();
    QPointer<QWidget> guard(window);
    QTimer::singleShot(100, window, [guard] {
        if (!guard) return;
        guard->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        // Changing a window flag hides the window, so it is shown again.
        guard->show();
    });
}

}  // namespace qf::analysis
