#include "app/step_wizard.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QVBoxLayout>
#include <QWidget>

namespace qf::app {

StepWizard::StepWizard(QWidget* parent, int first_step, int last_step)
    : QDialog(parent), current_step(first_step), first_(first_step), last_(last_step)
{}

void StepWizard::set_step_areas(QVBoxLayout* body, QHBoxLayout* progress)
{
    body_ = body;
    progress_ = progress;
}

void StepWizard::show_step(int step)
{
    current_step = step;
    clear_body();
    step_cleared();
    build_step(step);
    redraw_progress();
    step_shown(step);
}

void StepWizard::next_step()
{
    if (!leave_step(current_step, true)) return;
    if (current_step >= last_) {
        finish_steps();
        return;
    }
    show_step(step_after(current_step));
}

void StepWizard::prev_step()
{
    if (!leave_step(current_step, false)) return;
    if (current_step <= first_) return;
    show_step(step_before(current_step));
}

void StepWizard::clear_body()
{
    while (QLayoutItem* item = body_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Layouts go first: a layout told of each child's removal looks
            // for it among all its items, which makes leaving a step of many
            // rows take time in the square of its rows.
            for (auto* child : w->findChildren<QWidget*>()) delete child->layout();
            delete w->layout();
            // The clicked button may live in it: detach now, delete later.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        if (QLayout* l = item->layout()) delete l;
        delete item;
    }
}

void StepWizard::redraw_progress()
{
    while (QLayoutItem* item = progress_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    draw_progress();
}

}  // namespace qf::app
