// For tests that look at the real message boxes a page opens (their icon,
// title and text): while a RealBoxes lives, the program's own dialogs are
// used instead of the scripted ones, and each box that comes up is
// recorded, then answered with a real key press (Escape unless the test
// queued another key).
#pragma once

#include "app/prompts.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <deque>
#include <vector>

namespace qf::testing {

class RealBoxes {
public:
    struct Box {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
    };

    // `scripted` takes the prompts back when this goes.
    explicit RealBoxes(ScriptedPrompts& scripted) : scripted_(scripted)
    {
        app::set_prompts_for_tests(nullptr);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer_open_box(); });
        timer_.start();
    }
    ~RealBoxes() { app::set_prompts_for_tests(&scripted_); }

    std::deque<Qt::Key> keys;  // default: Escape
    std::vector<Box> shown;

private:
    void answer_open_box()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == last_) return;
        last_ = box;
        shown.push_back({box->icon(), box->windowTitle(), box->text()});
        Qt::Key key = Qt::Key_Escape;
        if (!keys.empty()) {
            key = keys.front();
            keys.pop_front();
        }
        QTest::keyClick(box, key);
    }

    ScriptedPrompts& scripted_;
    QTimer timer_;
    QPointer<QMessageBox> last_;
};

}  // namespace qf::testing
