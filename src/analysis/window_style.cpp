#include "analysis/window_style.h"

#include "app/palette.h"
#include "app/style_widgets.h"
#include "core/i18n.h"

#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace qf::analysis {

QPushButton* filled_button(QWidget* parent, const QString& text, const char* colour, const char* hover, int width)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(app::css("QPushButton { background-color: %1; color: white; border: 2px solid transparent;"
                                   " border-radius: 8px; padding: 6px 14px; font: 11pt 'Arial'; }"
                                   " QPushButton:hover { background-color: %2; }"
                                   " QPushButton:focus { border: 2px solid @FOCUS_RING; }")
                              .arg(QLatin1String(colour), QLatin1String(hover)));
    // `width` at least, wider when the label needs it.
    if (width > 0) {
        button->setMinimumWidth(width);
        button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
    }
    return button;
}

QLabel* styled_label(QWidget* parent, const QString& text, int size, bool bold, const char* colour, int wrap_width)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font("Arial", size);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(colour)));
    if (wrap_width > 0) {
        label->setWordWrap(true);
        label->setMaximumWidth(wrap_width);
    }
    return label;
}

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
        guard->show();
    });
}

QString tr_q(const char* key, const char* default_text)
{
    return QString::fromStdString(core::tr(key, default_text));
}

}  // namespace qf::analysis
