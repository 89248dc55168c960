/*
 * Paints a round dot and steps its colour with a single-shot timer: start() advances, asks for a
 * repaint and rearms the timer, whose timeout calls start() again until stop().
 */
#include "widgets/pulse_led.h"

#include "app/palette.h"

#include <QPainter>

namespace qf::widgets {

PulseLED::PulseLED(QWidget* parent, int size) : QWidget(parent), size_(size)
{
    setObjectName("pulse_led");
    setFixedSize(size_, size_);
    setFocusPolicy(Qt::NoFocus);
    // Qt no longer clears the background, so paintEvent() must fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setSingleShot(true);
    timer_.setInterval(STEP_MS);
    connect(&timer_, &QTimer::timeout, this, [this] { start(); });
    draw();
}

QColor PulseLED::colour() const { return QColor(COLOURS[static_cast<std::size_t>(index_) % COLOURS.size()]); }

void PulseLED::draw() { update(); }

void PulseLED::start()
{
    index_ = (index_ + 1) % static_cast<int>(COLOURS.size());
    draw();
    timer_.start();
}

void PulseLED::stop() { timer_.stop(); }

void PulseLED::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(app::palette::dashboard::CARD));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour());
    // A 2-pixel margin: size 12 gives a dot 8 pixels wide.
    painter.drawEllipse(QRectF(2, 2, size_ - 4, size_ - 4));
}

}  // namespace qf::widgets
