// Base of a window that shows one step at a time (the first-launch wizard,
// the import wizard): a body that each step fills, a row of progress marks,
// and Back / Next moving between the steps.
//
// A subclass builds its own window around two layouts it hands over with
// set_step_areas() (the body's column and the marks' row), then fills them:
// build_step() for a step's widgets, draw_progress() for the marks. The base
// clears the previous step and marks, and moves: show_step(), next_step(),
// prev_step(). Its hooks decide what moving means for it: leave_step()
// (checks before moving; false stays), step_after() / step_before() (a step
// skipped), finish_steps() (Next on the last step), step_shown() (buttons
// and focus once the step is drawn).
#pragma once

#include <QDialog>

class QHBoxLayout;
class QVBoxLayout;

namespace qf::app {

class StepWizard : public QDialog {
    Q_OBJECT
public:
    // The step shown.
    int current_step = 0;

    // Shows `step`: the previous step's widgets go, build_step(step) fills
    // the body, the marks are drawn again, then step_shown(step).
    void show_step(int step);
    // Next: leave_step(current, true) may stay; on the last step
    // finish_steps(), else the step after.
    void next_step();
    // Back: leave_step(current, false) may stay; nothing on the first step,
    // else the step before.
    void prev_step();

protected:
    StepWizard(QWidget* parent, int first_step, int last_step);

    // The body's column and the marks' row, laid out by the subclass.
    void set_step_areas(QVBoxLayout* body, QHBoxLayout* progress);
    QVBoxLayout* body_layout() const { return body_; }
    QHBoxLayout* progress_layout() const { return progress_; }
    int first_step() const { return first_; }
    int last_step() const { return last_; }

    virtual void build_step(int step) = 0;
    virtual void draw_progress() = 0;
    // After the previous step's widgets went: drop what pointed into them.
    virtual void step_cleared() {}
    virtual void step_shown(int /*step*/) {}
    virtual bool leave_step(int /*step*/, bool /*forward*/) { return true; }
    virtual int step_after(int step) const { return step + 1; }
    virtual int step_before(int step) const { return step - 1; }
    virtual void finish_steps() {}

    // Removes the marks and draws them again (draw_progress()).
    void redraw_progress();

private:
    void clear_body();

    int first_;
    int last_;
    QVBoxLayout* body_ = nullptr;
    QHBoxLayout* progress_ = nullptr;
};

}  // namespace qf::app
