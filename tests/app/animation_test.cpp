/*
 * Runs easing functions, animators, presets, button effects and a spinner, and checks the state
 * they settle in. Easing is checked as plain arithmetic, while timed behaviour is awaited with
 * QTest::qWaitFor, which keeps the event loop running so that timers can fire. Completion
 * callbacks set local flags that end the waits, each limited to 2000 ms.
 */
#include "app/animation.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cmath>

using namespace qf::app::animations;

TEST(AnimationEngine, EasingCurves)
{
    struct Case {
        double (*fn)(double);
        double t;
        double value;
    };
    // The inner values can be worked out by hand. The cubic at 0.25 is 4 * 0.25^3 = 0.0625, and
    // 0.75 mirrors it as 1 - 0.0625. The bounce at 0.2 is 7.5625 * 0.04 = 0.3025. The elastic
    // curve at 0.5 is 1 + 0.5 / 32 = 1.015625, already past its end value.
    for (const Case& c : {Case{AnimationEngine::ease_in_out_cubic, 0, 0}, Case{AnimationEngine::ease_in_out_cubic, 0.25, 0.0625},
                          Case{AnimationEngine::ease_in_out_cubic, 0.5, 0.5}, Case{AnimationEngine::ease_in_out_cubic, 0.75, 0.9375},
                          Case{AnimationEngine::ease_in_out_cubic, 1, 1}, Case{AnimationEngine::ease_out_bounce, 0, 0},
                          Case{AnimationEngine::ease_out_bounce, 0.2, 0.3025}, Case{AnimationEngine::ease_out_bounce, 1, 1},
                          Case{AnimationEngine::ease_in_out_back, 0, 0}, Case{AnimationEngine::ease_in_out_back, 0.5, 0.5},
                          Case{AnimationEngine::ease_in_out_back, 1, 1}, Case{AnimationEngine::ease_out_elastic, 0, 0},
                          Case{AnimationEngine::ease_out_elastic, 1, 1},
                          Case{AnimationEngine::ease_out_elastic, 0.5, std::pow(2, -5) * std::sin(4.25 * 2 * M_PI / 3) + 1}}) {
        EXPECT_NEAR(c.fn(c.t), c.value, 1e-9) << c.t;
    }
    EXPECT_LT(AnimationEngine::ease_in_out_back(0.2), 0.0);  // overshoots below 0
}

TEST(Animation, ShakeAndSlideEndInPlace)
{
    QWidget parent;
    parent.resize(400, 300);
    auto* w = new QWidget(&parent);
    w->setGeometry(50, 20, 100, 30);
    bool done = false;
    // The animator is a temporary that is destroyed before the event loop runs, so the animation
    // has to carry on without it.
    WidgetAnimator(w).shake(10, [&done] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    EXPECT_EQ(w->pos(), QPoint(50, 20));

    // Without this reset the next wait would return at once on the old flag.
    done = false;
    WidgetAnimator(w, 100).slide_in_from_right([&done] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    // The slide ends at x 0, not at the 50 it started from; y keeps its 20.
    EXPECT_EQ(w->pos(), QPoint(0, 20));

    // Kept as a named object because scale() is read after the animation has ended.
    WidgetAnimator scaler(w, 50);
    done = false;
    scaler.scale_in([&done] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    EXPECT_DOUBLE_EQ(scaler.scale(), 1.0);
    EXPECT_EQ(w->size(), QSize(100, 30));  // the scale changes nothing
}

TEST(Animation, ProgressBarEndsOnTarget)
{
    QProgressBar bar;
    bar.setRange(0, 100);
    ProgressBarAnimator anim(&bar);
    anim.animate_to(73, 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() == 73; }, 2000));
    // The target may be seen as soon as it is reached, so this extra time shows that no late step
    // moves the bar off 73.
    QTest::qWait(50);
    EXPECT_EQ(bar.value(), 73);
    EXPECT_EQ(anim.last_value, 73);
}

TEST(Animation, PresetsWrapperAndSwitch)
{
    QWidget parent;
    QPointer<QWidget> doomed = new QWidget(&parent);
    bool called = false;
    AnimationPresets::delete_animation(doomed, [&called] { called = true; });
    // The QPointer turns null when the widget is destroyed, so the wait needs both the callback
    // and the deletion, in either order.
    EXPECT_TRUE(QTest::qWaitFor([&] { return called && !doomed; }, 2000));

    // A widget destroyed mid-animation just stops it.
    auto* gone = new QWidget(&parent);
    AnimationPresets::error_animation(gone);
    delete gone;
    // Gives leftover timer ticks a chance to fire while the widget is already gone.
    QTest::qWait(40);

    int built = 0;
    auto make = animated([&parent, &built]() -> QWidget* {
        ++built;
        return new QWidget(&parent);
    });
    QWidget* made = make();
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(made->testAttribute(Qt::WA_TranslucentBackground));
    AnimationSettings::disable_animations();
    EXPECT_FALSE(AnimationSettings::is_enabled());
    EXPECT_FALSE(make()->testAttribute(Qt::WA_TranslucentBackground));
    // The switch is static and would otherwise stay off for the tests that follow.
    AnimationSettings::enable_animations();
    EXPECT_EQ(AnimationSettings::DURATION_NORMAL, 300);

    QPushButton button(&parent);
    ButtonEffects::add_hover_effect(&button, "#111111", "#222222");
    ButtonEffects::add_press_effect(&button);
    QEvent enter(QEvent::Enter);
    // sendEvent delivers synchronously, so the style sheet can be read on the next line without
    // waiting.
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.styleSheet().contains("#222222"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_TRUE(button.styleSheet().contains("#111111"));
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(button.styleSheet().contains("3px"));
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_TRUE(button.styleSheet().contains("0px"));

    LoadingSpinner spinner(&parent, 40);
    ASSERT_TRUE(spinner.canvas);
    EXPECT_EQ(spinner.canvas->size(), QSize(40, 40));
    // The angle moves only while the event loop runs, so reaching 30 shows that the spinner's
    // timer is ticking.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner.angle() >= 30; }, 2000));
    spinner.hide();
    EXPECT_FALSE(spinner.canvas);
}
