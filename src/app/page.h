// Base of every page the main window shows in its content area.
#pragma once

#include <QFrame>

namespace qf::app {

class QuillforgeApp;

// A page is built with the content area as its parent and the main window as
// its owner, once, the first time it is shown or asked for; the main window
// keeps it until the program ends. Each time it is shown the main window
// calls refresh() and then on_show().
class Page : public QFrame {
    Q_OBJECT
public:
    Page(QWidget* content_area, QuillforgeApp* app);
    ~Page() override;

    virtual void refresh() {}
    virtual void on_show() {}

    QuillforgeApp* app() const { return app_; }

protected:
    QuillforgeApp* app_;
};

}  // namespace qf::app
