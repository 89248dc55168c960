/*
 * Animates widgets by calling a step function with a progress from 0 to 1. The widget, progress
 * bar and scroll animators hand run_steps a closure to apply at each tick; the transitions and
 * presets start those animators. The closures hold guarded pointers or shared values, not the
 * animator, so a temporary animator can go away while its animation runs. The button effects use
 * no timer: their event filters share the button's fg_color and border_width properties.
 * LoadingSpinner has a repeating timer of its own.
 */
#include "app/animation.h"

#include "app/actions.h"
#include "app/palette.h"
#include "app/ui_kit.h"

#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace qf::app::animations {

// Two mirrored cubic halves that meet at 0.5: t = 0.25 gives 0.0625 and t = 0.75 gives 0.9375.
double AnimationEngine::ease_in_out_cubic(double t)
{
    if (t < 0.5) return 4 * t * t * t;
    return 1 - std::pow(-2 * t + 2, 3) / 2;
}

// Four parabolas with the same steepness n1. As n1 is d1 squared, the first reaches exactly 1 at t
// = 1 / d1; the later ones dip to 0.75, 0.9375 and 0.984375 and climb back to 1, so the pieces
// join without a jump.
double AnimationEngine::ease_out_bounce(double t)
{
    const double n1 = 7.5625;
    const double d1 = 2.75;
    if (t < 1 / d1) return n1 * t * t;
    if (t < 2 / d1) {
        // Shifts t to the middle of this arc, where the square is zero and the curve is at its
        // lowest.
        t -= 1.5 / d1;
        return n1 * t * t + 0.75;
    }
    if (t < 2.5 / d1) {
        t -= 2.25 / d1;
        return n1 * t * t + 0.9375;
    }
    t -= 2.625 / d1;
    return n1 * t * t + 0.984375;
}

// Leaves the 0 to 1 range on purpose of the curve: t = 0.25 gives about -0.1 and t = 0.75 about
// 1.1. A caller must accept values beyond both ends.
double AnimationEngine::ease_in_out_back(double t)
{
    const double c1 = 1.70158;
    const double c2 = c1 * 1.525;
    if (t < 0.5) return (std::pow(2 * t, 2) * ((c2 + 1) * 2 * t - c2)) / 2;
    return (std::pow(2 * t - 2, 2) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
}

double AnimationEngine::ease_out_elastic(double t)
{
    const double c4 = (2 * std::numbers::pi) / 3;
    if (t == 0) return 0;
    // The formula would give about 1.0005 here, so the end value is returned exactly.
    if (t == 1) return 1;
    return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * c4) + 1;
}

// Progress counts ticks of STEP_MS, not measured time, so a busy event loop makes the animation
// longer instead of skipping steps. With a duration of 300 the steps run at 0, 16, ... 288, 304:
// twenty calls, the last one capped to progress 1. A null widget returns at once, without
// on_complete.
void run_steps(QWidget* widget, int duration, std::function<void(double)> step, std::function<void()> on_complete)
{
    if (!widget) return;
    auto* timer = new QTimer(widget);
    timer->setInterval(STEP_MS);
    // Shared because tick is copied into two connections below, and both copies must advance the
    // same count.
    auto elapsed = std::make_shared<int>(0);
    const int total = std::max(0, duration);
    auto tick = [timer, elapsed, total, step = std::move(step), on_complete = std::move(on_complete)] {
        const bool ran = run_action({.tag = "animations.step", .unit = "animations", .text = FailureText::text}, [&] {
            // A zero or negative duration goes straight to progress 1, which also avoids dividing
            // by zero.
            const double progress = total == 0 ? 1.0 : std::min(1.0, static_cast<double>(*elapsed) / total);
            if (step) step(progress);
            if (*elapsed >= total) {
                // Stopped before on_complete runs, so an event loop opened by the callback gets no
                // further ticks.
                timer->stop();
                timer->deleteLater();
                if (on_complete) on_complete();
                return;
            }
            *elapsed += STEP_MS;
        });
        // A step that throws ends the animation: the failure is logged once rather than at each
        // tick, and on_complete is not called if the step itself failed.
        if (!ran) {
            timer->stop();
            timer->deleteLater();
        }
    };
    QObject::connect(timer, &QTimer::timeout, timer, tick);
    timer->start();
    // Gives the first step on the next pass of the event loop instead of after a full interval.
    QTimer::singleShot(0, timer, tick);
}

void WidgetAnimator::fade_in(std::function<void()> on_complete)
{
    QPointer<QWidget> w = widget;
    if (!w) return;
    w->setAttribute(Qt::WA_TranslucentBackground, true);
    w->setAutoFillBackground(false);
    run_steps(
        w, duration,
        [w](double p) {
            (void)AnimationEngine::ease_in_out_cubic(p);
            if (w) w->raise();
        },
        std::move(on_complete));
}

void WidgetAnimator::slide_in_from_right(std::function<void()> on_complete)
{
    QPointer<QWidget> w = widget;
    if (!w) return;
    const int width = w->width();
    // The y read here is applied at each step. For a width of 400, x goes from 400 through 200 at
    // half progress to 0.
    const int y = w->y();
    run_steps(
        w, duration,
        [w, width, y](double p) {
            if (w) w->move(static_cast<int>(std::lround(width * (1 - AnimationEngine::ease_in_out_cubic(p)))), y);
        },
        std::move(on_complete));
}

void WidgetAnimator::scale_in(std::function<void()> on_complete)
{
    // The step shares ownership of the value, so it stays valid when the animator is a temporary,
    // as in success_animation.
    auto scale = scale_;
    run_steps(
        widget, duration, [scale](double p) { *scale = AnimationEngine::ease_out_bounce(p); },
        std::move(on_complete));
}

void WidgetAnimator::shake(int intensity, std::function<void()> on_complete)
{
    QPointer<QWidget> w = widget;
    if (!w) return;
    const int start_x = w->x();
    const int y = w->y();
    run_steps(
        w, 300,
        [w, start_x, y, intensity](double p) {
            if (!w) return;
            // Two full swings that fade out linearly: intensity 15 at progress 0.125 gives 15 * 1
            // * 0.875, rounded to 13 pixels.
            const double offset = intensity * std::sin(4 * std::numbers::pi * p) * (1 - p);
            w->move(start_x + static_cast<int>(std::lround(offset)), y);
        },
        [w, start_x, y, on_complete = std::move(on_complete)] {
            if (w) w->move(start_x, y);
            if (on_complete) on_complete();
        });
}

void TransitionManager::fade_transition(QWidget* old_page, QWidget* new_page, int duration)
{
    if (old_page) WidgetAnimator(old_page, duration).fade_in();
    QPointer<QWidget> incoming = new_page;
    // The incoming page starts at half the duration, so the two animations overlap; the timer is
    // dropped if that page is destroyed first.
    if (incoming)
        QTimer::singleShot(duration / 2, incoming, [incoming, duration] {
            if (incoming) WidgetAnimator(incoming, duration).fade_in();
        });
}

void TransitionManager::slide_transition(QWidget* /*old_page*/, QWidget* new_page, const QString& direction)
{
    if (direction == "left" && new_page) WidgetAnimator(new_page).slide_in_from_right();
}

void ToastAnimator::show_animated(QWidget* parent, const QString& message, const QString& category)
{
    Toast::show(parent, message, category);
}

namespace {

// Parented to its button, which therefore destroys it. The current fill lives in a property of the
// button, not here, so that PressFilter can restyle without losing the hover colour.
class HoverFilter : public QObject {
public:
    HoverFilter(QPushButton* button, QString normal, QString hover)
        : QObject(button), normal_(std::move(normal)), hover_(std::move(hover))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* b = qobject_cast<QPushButton*>(watched)) {
            if (event->type() == QEvent::Enter) b->setProperty("fg_color", hover_);
            if (event->type() == QEvent::Leave) b->setProperty("fg_color", normal_);
            if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) restyle(b);
        }
        // False lets the event go on to the button, which still needs it for its own hover and
        // click handling.
        return false;
    }
    static void restyle(QPushButton* b)
    {
        b->setStyleSheet(QString(app::css("QPushButton { background-color: %1; border: %2px solid @TEXT_TERTIARY; }"))
                             .arg(b->property("fg_color").toString())
                             .arg(b->property("border_width").toInt()));
    }

private:
    QString normal_;
    QString hover_;
};

class PressFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* b = qobject_cast<QPushButton*>(watched)) {
            if (event->type() == QEvent::MouseButtonPress) b->setProperty("border_width", 3);
            if (event->type() == QEvent::MouseButtonRelease) b->setProperty("border_width", 0);
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
                HoverFilter::restyle(b);
        }
        return false;
    }
};

}  // namespace

void ButtonEffects::add_hover_effect(QPushButton* button, const QString& normal, const QString& hover)
{
    if (!button) return;
    button->setProperty("fg_color", normal);
    // Keeps the width set by an earlier add_press_effect, so the two effects can be added in
    // either order.
    if (!button->property("border_width").isValid()) button->setProperty("border_width", 0);
    HoverFilter::restyle(button);
    button->installEventFilter(new HoverFilter(button, normal, hover));
}

void ButtonEffects::add_press_effect(QPushButton* button)
{
    if (!button) return;
    if (!button->property("fg_color").isValid()) button->setProperty("fg_color", "transparent");
    button->setProperty("border_width", 0);
    button->installEventFilter(new PressFilter(button));
}

LoadingSpinner::LoadingSpinner(QWidget* parent, int size)
{
    auto* c = new QWidget(parent);
    c->setObjectName("animation_spinner");
    c->setFixedSize(size, size);
    c->setStyleSheet(app::css("background-color: @GLASS_COLOR;"));
    // Centred once, from the parent's size at this moment: a 40-pixel canvas in a parent 200 wide
    // sits at x = 80.
    if (parent) c->move((parent->width() - size) / 2, (parent->height() - size) / 2);
    c->show();
    canvas = c;
    auto angle = angle_;
    auto* timer = new QTimer(c);
    // The closure shares the angle, since the canvas and its timer outlive this object until the
    // deferred delete. At 345 the next tick wraps to 0, so a turn takes 24 ticks, or 1200 ms.
    QObject::connect(timer, &QTimer::timeout, c, [angle] { *angle = (*angle + 15) % 360; });
    timer->start(50);
}

LoadingSpinner::~LoadingSpinner()
{
    hide();
}

void LoadingSpinner::hide()
{
    // The guarded pointer is null after a first hide, or once the parent has destroyed the canvas,
    // so repeated calls do nothing.
    if (canvas) {
        QWidget* c = canvas;
        canvas = nullptr;
        c->hide();
        c->deleteLater();
    }
}

int LoadingSpinner::angle() const
{
    return *angle_;
}

ProgressBarAnimator::ProgressBarAnimator(QProgressBar* bar_in) : bar(bar_in), last_value(bar_in ? bar_in->value() : 0)
{
}

void ProgressBarAnimator::animate_to(int target, int duration)
{
    QPointer<QProgressBar> b = bar;
    if (!b) return;
    const int start = last_value;
    // Updated before the run ends: the next call starts from this target. Going from 20 to 80,
    // progress 0.25 eases to 0.0625 and shows 24.
    last_value = target;
    run_steps(
        b, duration,
        [b, start, target](double p) {
            if (b) b->setValue(static_cast<int>(std::lround(start + (target - start) * AnimationEngine::ease_in_out_cubic(p))));
        },
        [b, target] {
            if (b) b->setValue(target);
        });
}

void ScrollAnimator::smooth_scroll_to(QScrollArea* area, double target, int duration)
{
    if (!area) return;
    QPointer<QScrollBar> bar = area->verticalScrollBar();
    if (!bar) return;
    // At least 1, so an area with nothing to scroll does not divide by zero.
    const double range = std::max(1, bar->maximum() - bar->minimum());
    const double start = (bar->value() - bar->minimum()) / range;
    const double goal = std::clamp(target, 0.0, 1.0);
    run_steps(area, duration, [bar, start, goal](double p) {
        if (!bar) return;
        const double pos = start + (goal - start) * AnimationEngine::ease_in_out_cubic(p);
        // The limits are read again at each step, so the fraction still holds if the content
        // changes height midway. From 200 to target 0.5 in a range of 0 to 1000, half progress
        // gives 350.
        bar->setValue(bar->minimum() + static_cast<int>(std::lround(pos * (bar->maximum() - bar->minimum()))));
    });
}

void AnimationPresets::success_animation(QWidget* widget)
{
    WidgetAnimator(widget, 400).scale_in();
}

void AnimationPresets::error_animation(QWidget* widget)
{
    WidgetAnimator(widget).shake(15);
}

void AnimationPresets::delete_animation(QWidget* widget, std::function<void()> on_complete)
{
    QPointer<QWidget> w = widget;
    WidgetAnimator(widget, 200).fade_in([w, on_complete = std::move(on_complete)] {
        // Deletion is deferred, so the widget still exists when on_complete runs. Neither happens
        // if the widget is null or is destroyed before the fade ends.
        if (w) w->deleteLater();
        if (on_complete) on_complete();
    });
}

}  // namespace qf::app::animations
