// Animation helpers: easing functions, small animators for widgets,
// progress bars and scrolling, presets for success, error, delete and add
// effects, and a global switch with standard durations. Every animation
// steps on an event-loop timer owned by its widget, so a widget destroyed
// mid-way simply stops it.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QProgressBar;
class QPushButton;
class QScrollArea;

namespace qf::app::animations {

struct AnimationSettings {
    static inline bool ENABLED = true;
    static constexpr int DURATION_FAST = 200;
    static constexpr int DURATION_NORMAL = 300;
    static constexpr int DURATION_SLOW = 500;
    static void disable_animations() { ENABLED = false; }
    static void enable_animations() { ENABLED = true; }
    static bool is_enabled() { return ENABLED; }
};

// Easing of a progress t from 0 to 1.
struct AnimationEngine {
    static double ease_in_out_cubic(double t);
    static double ease_out_bounce(double t);
    static double ease_in_out_back(double t);
    static double ease_out_elastic(double t);
};

inline constexpr int STEP_MS = 16;

// Runs `step(progress)` every 16 ms from 0 to `duration` ms (the last step
// with progress 1), then `on_complete`. The timer belongs to `widget`.
void run_steps(QWidget* widget, int duration, std::function<void(double)> step,
               std::function<void()> on_complete = {});

class WidgetAnimator {
public:
    explicit WidgetAnimator(QWidget* widget, int duration = 300) : widget(widget), duration(duration) {}

    // Makes the widget's fill transparent and raises it at every step.
    void fade_in(std::function<void()> on_complete = {});
    // Moves the widget from x = its width to x = 0 (cubic easing).
    void slide_in_from_right(std::function<void()> on_complete = {});
    // Computes a bounce-eased scale at every step (the widget is unchanged).
    void scale_in(std::function<void()> on_complete = {});
    // Shakes the widget for 300 ms around its x, then puts it back.
    void shake(int intensity = 10, std::function<void()> on_complete = {});

    QPointer<QWidget> widget;
    int duration;
    // The last scale scale_in computed.
    double scale() const { return *scale_; }

private:
    std::shared_ptr<double> scale_ = std::make_shared<double>(0.0);
};

struct TransitionManager {
    static void fade_transition(QWidget* old_page, QWidget* new_page, int duration = 300);
    static void slide_transition(QWidget* old_page, QWidget* new_page, const QString& direction = "left");
};

struct ToastAnimator {
    static void show_animated(QWidget* parent, const QString& message, const QString& category = "info");
};

struct ButtonEffects {
    // Swaps the fill to `hover` while the pointer is over the button.
    static void add_hover_effect(QPushButton* button, const QString& normal, const QString& hover);
    // A 3-pixel border while a mouse button is pressed on it.
    static void add_press_effect(QPushButton* button);
    static void add_ripple_effect(QPushButton*) {}
};

// A size by size canvas with the fill "#0f172a", centred in its parent,
// whose angle advances by 15 degrees every 50 ms until hide() destroys it.
class LoadingSpinner {
public:
    explicit LoadingSpinner(QWidget* parent, int size = 40);
    ~LoadingSpinner();
    LoadingSpinner(const LoadingSpinner&) = delete;
    LoadingSpinner& operator=(const LoadingSpinner&) = delete;
    void hide();
    int angle() const;

    QPointer<QWidget> canvas;

private:
    std::shared_ptr<int> angle_ = std::make_shared<int>(0);
};

class ProgressBarAnimator {
public:
    explicit ProgressBarAnimator(QProgressBar* bar);
    // Moves the bar from its last value to `target` (cubic easing), ending
    // exactly on the target.
    void animate_to(int target, int duration = 500);

    QPointer<QProgressBar> bar;
    int last_value = 0;
};

struct ScrollAnimator {
    // Moves the view's top from where it is towards `target` (a fraction of
    // the scroll range, 0 to 1).
    static void smooth_scroll_to(QScrollArea* area, double target, int duration = 300);
};

struct AnimationPresets {
    static void success_animation(QWidget* widget);
    static void error_animation(QWidget* widget);
    // Fades over 200 ms, then destroys the widget and calls `on_complete`.
    static void delete_animation(QWidget* widget, std::function<void()> on_complete = {});
    static void add_animation(QWidget*) {}
};

// Wraps an operation that builds a widget: while animations are on, the
// widget it returns fades in over `duration`.
template <typename F>
auto animated(F operation, int duration = 300, const QString& easing = "ease_in_out")
{
    (void)easing;
    return [operation = std::move(operation), duration](auto&&... args) {
        auto* result = operation(std::forward<decltype(args)>(args)...);
        if (AnimationSettings::ENABLED && result) WidgetAnimator(result, duration).fade_in();
        return result;
    };
}

}  // namespace qf::app::animations
