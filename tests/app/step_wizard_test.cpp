// The step wizard base: moving between steps through its hooks, and what a
// step leaves behind when the next one is drawn.
#include "app/step_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <vector>

namespace qf::app {
namespace {

// Steps 1 to 4; step 2 is skipped both ways while `skip_two`, step 3 may
// refuse to be left forwards, Next on step 4 finishes.
class Steps : public StepWizard {
public:
    // The test class passes no parent and the range 1 to 4, which first_step() and last_step()
    // give back in draw_progress().
    Steps() : StepWizard(nullptr, 1, 4)
    {
        auto* col = new QVBoxLayout(this);
        auto* body = new QVBoxLayout();
        auto* marks = new QHBoxLayout();
        col->addLayout(body);
        col->addLayout(marks);
        set_step_areas(body, marks);
        // The first step is shown here because virtual calls reach these overrides only once the
        // base has been constructed. The areas must be set before it, since the hooks add their
        // widgets to body_layout() and progress_layout().
        show_step(1);
    }
    bool skip_two = false;
    bool three_may_leave = true;
    int finished = 0;
    std::vector<int> shown;
    // A QPointer turns null when its label is destroyed, so a copy taken before a move tells
    // whether the old step is really gone.
    QPointer<QLabel> step_label;
    int marks() const { return progress_layout()->count(); }

protected:
    void build_step(int step) override
    {
        auto* box = new QWidget(this);
        auto* col = new QVBoxLayout(box);
        // The label is a child of the box, so deleting the box takes the label with it.
        step_label = new QLabel(QString::number(step), box);
        col->addWidget(step_label);
        body_layout()->addWidget(box);
    }
    void draw_progress() override
    {
        // One mark per step, so a fresh drawing adds four.
        for (int i = first_step(); i <= last_step(); ++i) progress_layout()->addWidget(new QLabel("o", this));
    }
    void step_shown(int step) override { shown.push_back(step); }
    bool leave_step(int step, bool forward) override { return !(forward && step == 3 && !three_may_leave); }
    int step_after(int step) const override { return step == 1 && skip_two ? 3 : step + 1; }
    int step_before(int step) const override { return step == 3 && skip_two ? 1 : step - 1; }
    void finish_steps() override { ++finished; }
};

TEST(StepWizard, NextAndBackMoveThroughTheHooks)
{
    Steps w;
    ASSERT_EQ(w.current_step, 1);
    w.prev_step();  // nothing before the first step
    EXPECT_EQ(w.current_step, 1);
    w.next_step();
    EXPECT_EQ(w.current_step, 2);
    w.prev_step();
    // Set only once step 1 is current again: step_after() reads the flag at the moment of the
    // move, and the earlier move needed it off to reach step 2.
    w.skip_two = true;
    w.next_step();
    EXPECT_EQ(w.current_step, 3) << "step 2 skipped forwards";
    w.three_may_leave = false;
    w.next_step();
    EXPECT_EQ(w.current_step, 3) << "the step refused to be left";
    w.prev_step();
    EXPECT_EQ(w.current_step, 1) << "backwards is not refused, and skips step 2 too";
    w.three_may_leave = true;
    w.next_step();
    w.next_step();
    EXPECT_EQ(w.current_step, 4);
    EXPECT_EQ(w.finished, 0);
    w.next_step();
    EXPECT_EQ(w.current_step, 4);
    EXPECT_EQ(w.finished, 1) << "Next on the last step finishes";
    // The constructor gives the first 1. The refused moves and the finishing Next add nothing,
    // because no step is shown by them.
    EXPECT_EQ(w.shown, (std::vector<int>{1, 2, 1, 3, 1, 3, 4}));
}

TEST(StepWizard, AStepReplacesThePreviousOneAndItsMarks)
{
    Steps w;
    QPointer<QLabel> first = w.step_label;
    const int marks = w.marks();
    EXPECT_EQ(marks, 4);
    w.next_step();
    QApplication::processEvents();
    // Widgets released with deleteLater() can outlive a plain processEvents() made outside an
    // event loop, so pending deletions are delivered explicitly before the check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the previous step's widgets are gone";
    ASSERT_TRUE(w.step_label);
    EXPECT_EQ(w.step_label->text(), "2");
    EXPECT_EQ(w.marks(), marks) << "the marks are drawn again, not added";
}

}  // namespace
}  // namespace qf::app
