/*
 * Shows a searchable list of named actions in a non-modal window and runs the one picked by key or
 * click. Typing stores the text in search_var and filter_actions derives filtered_actions from it;
 * the arrow keys move selected_index through that list, and both paths end in rebuild_list, which
 * redraws the buttons. Enter and a click meet in execute_action, which finds the action by its
 * label, closes the window and then calls it. The search text, filtered labels and selection
 * belong to this object and not to the window, so they are still there when show() builds a new
 * one.
 */
#include "app/quick_actions.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "common/errors.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qf::app {

namespace {

constexpr const char* kLogUnit = "keyboard_shortcuts";

// Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
bool is_dark_appearance()
{
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

QuickActionsDialog::QuickActionsDialog(QWidget* root_in, std::vector<std::pair<QString, Action>> actions_in,
                                       QObject* owner)
    : QObject(owner ? owner : root_in), root(root_in), actions(std::move(actions_in))
{
    // Reads the member, since actions_in has already been moved from. With no filter applied yet,
    // the list starts with every label in the given order.
    for (const auto& [label, action] : actions) filtered_actions << label;
}

QuickActionsDialog::~QuickActionsDialog()
{
    // The window is a child of root, not of this object, so it would outlive it if owner were
    // destroyed first.
    if (dialog) dialog->deleteLater();
}

void QuickActionsDialog::show()
{
    // A second call while the window is up brings it to the front and leaves its text and
    // selection alone.
    if (dialog && dialog->isVisible()) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    auto* window = new QDialog(root, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("quick_actions");
    window->setModal(false);
    window->setWindowTitle("Quick Actions - Quillforge");
    window->resize(500, 400);
    if (QScreen* screen = root && root->screen() ? root->screen() : QApplication::primaryScreen()) {
        const QSize s = screen->size();
        // 250 and 200 are half the window's width and height, which puts its centre at mid-width
        // and one third of the height. On a 1920 x 1080 screen that gives 960 - 250 = 710 and 360
        // - 200 = 160.
        window->move(s.width() / 2 - 250, s.height() / 3 - 200);
    }
    dialog = window;

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* search = new QLineEdit(window);
    search->setObjectName("quick_actions_search");
    search->setPlaceholderText("Rechercher une action...");
    search->setFixedHeight(40);
    QFont f = search->font();
    f.setPointSize(14);
    search->setFont(f);
    // Set before textChanged is connected, so restoring the earlier text does not run the filter
    // or reset the selection; filtered_actions still matches that text.
    search->setText(search_var);
    auto* search_box = new QVBoxLayout();
    search_box->setContentsMargins(20, 20, 20, 20);
    search_box->addWidget(search);
    layout->addLayout(search_box);
    search_entry_ = search;

    auto* scroll = new QScrollArea(window);
    scroll->setFixedHeight(300);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    list_layout_ = new QVBoxLayout(inner);
    list_layout_->setContentsMargins(0, 0, 0, 0);
    list_layout_->setSpacing(4);
    // The stretch stays last and takes the spare height, which keeps a short list at the top.
    list_layout_->addStretch(1);
    scroll->setWidget(inner);
    list_inner_ = inner;
    auto* list_box = new QVBoxLayout();
    list_box->setContentsMargins(20, 0, 20, 20);
    list_box->addWidget(scroll);
    layout->addLayout(list_box);

    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
        run_action({.tag = "QuickActions", .unit = "keyboard_shortcuts", .text = FailureText::text}, [&] {
            search_var = text;
            filter_actions();
        });
    });
    // The filter sees each key before the line edit does, so the arrows, Enter and Escape can
    // drive the list while the focus stays in the search field.
    search->installEventFilter(this);
    // Needs dialog, list_inner_ and list_layout_ to be set, as rebuild_list returns at once
    // without them.
    rebuild_list();
    window->show();
    search->setFocus();
}

void QuickActionsDialog::filter_actions()
{
    const QString needle = search_var.toLower();
    filtered_actions.clear();
    // The match ignores case and may fall anywhere in the label; an empty needle is contained in
    // every label, so clearing the field brings back the full list.
    for (const auto& [label, action] : actions)
        if (label.toLower().contains(needle)) filtered_actions << label;
    // The old index may lie past the end of the new list, so the selection returns to the first
    // match.
    selected_index = 0;
    rebuild_list();
}

void QuickActionsDialog::select_next()
{
    if (filtered_actions.isEmpty()) return;
    // Wraps from the last entry to the first: with 5 entries, index 4 gives 5 % 5 = 0. The empty
    // check above also prevents a division by zero.
    selected_index = (selected_index + 1) % filtered_actions.size();
    rebuild_list();
}

void QuickActionsDialog::select_previous()
{
    if (filtered_actions.isEmpty()) return;
    // The size is added before the remainder because -1 % 5 is -1 in C++; from index 0 with 5
    // entries this gives (0 - 1 + 5) % 5 = 4.
    selected_index = (selected_index - 1 + filtered_actions.size()) % filtered_actions.size();
    rebuild_list();
}

void QuickActionsDialog::execute_selected()
{
    if (filtered_actions.isEmpty() || selected_index < 0 || selected_index >= filtered_actions.size()) return;
    execute_action(filtered_actions[selected_index]);
}

void QuickActionsDialog::execute_action(const QString& label)
{
    run_action({.tag = "QuickActions",
                .unit = "keyboard_shortcuts",
                .lead = "Failed to execute " + label.toStdString() + ": ",
                .text = FailureText::text},
               [&] {
                   Action action;
                   bool known = false;
                   // Labels serve as keys: when two actions share one, the first in the list runs,
                   // whichever of the two buttons was chosen.
                   for (const auto& [l, a] : actions) {
                       if (l == label) {
                           action = a;
                           known = true;
                           break;
                       }
                   }
                   if (known) {
                       // The window closes before the action starts, so anything the action opens
                       // does not compete with it. An action with an empty callable just closes
                       // the window.
                       close();
                       if (action) action();
                   }
                   log_debug(kLogUnit, "[QuickActions] Executed: " + label.toStdString());
               });
}

void QuickActionsDialog::close()
{
    if (dialog) {
        QDialog* d = dialog;
        // The member is cleared before the window closes, so code reached during the close already
        // finds no dialog and rebuild_list would do nothing.
        dialog = nullptr;
        d->close();  // deleted on close
    }
    // The buttons are children of the window and go with it, so their pointers are dropped here.
    buttons_.clear();
    list_layout_ = nullptr;
}

void QuickActionsDialog::rebuild_list()
{
    if (!dialog || !list_inner_ || !list_layout_) return;
    for (QPushButton* b : buttons_) {
        // deleteLater leaves a button alive until the event loop runs again. Hiding it keeps it
        // off the screen meanwhile, and taking it out of the layout leaves the stretch at index 0,
        // so the new buttons can be inserted from 0 upwards.
        b->hide();
        list_layout_->removeWidget(b);
        b->deleteLater();
    }
    buttons_.clear();
    const bool dark = is_dark_appearance();
    const QString highlight = dark ? app::palette::GRAY30 : app::palette::GRAY75;  // gray30 / gray75
    const QString hover = dark ? app::palette::GRAY35 : app::palette::GRAY70;      // gray35 / gray70
    for (int i = 0; i < filtered_actions.size(); ++i) {
        const QString label = filtered_actions[i];
        auto* button = new QPushButton(label, list_inner_);
        button->setFlat(true);
        button->setProperty("selected", i == selected_index);
        button->setStyleSheet(QString("QPushButton { text-align: left; padding: 6px; margin: 2px 0; "
                                      "background-color: %1; border: none; } "
                                      "QPushButton:hover { background-color: %2; }")
                                  .arg(i == selected_index ? highlight : "transparent", hover));
        // Clicking a button must not take the focus from the search field, where the key handling
        // is installed.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, label] { execute_action(label); });
        // Inserting at i keeps the filtered order and pushes the stretch down: after 3 buttons it
        // sits at index 3.
        list_layout_->insertWidget(i, button);
        buttons_.push_back(button);
    }
}

bool QuickActionsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_entry_ && event->type() == QEvent::KeyPress) {
        bool handled = false;
        const bool ran =
            run_action({.tag = "QuickActions", .unit = "keyboard_shortcuts", .text = FailureText::text}, [&] {
                switch (static_cast<QKeyEvent*>(event)->key()) {
                case Qt::Key_Down:
                    select_next();
                    handled = true;
                    break;
                case Qt::Key_Up:
                    select_previous();
                    handled = true;
                    break;
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    execute_selected();
                    handled = true;
                    break;
                case Qt::Key_Escape:
                    close();
                    handled = true;
                    break;
                default: break;
                }
            });
        // A key handled here goes no further, so QDialog does not act on the same Enter or Escape
        // again. A key is also consumed when run_action returns false; other keys go on to the
        // line edit as typing.
        if (!ran || handled) return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qf::app
