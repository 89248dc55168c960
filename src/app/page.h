// Base of every page the main window shows in its content area.
#pragma once

#include <QFrame>

#include <memory>

namespace qf::app {

class PageHost;

// A page is built with the content area as its parent and the main window's
// services (PageHost) as its host, once, the first time it is shown or asked
// for; the main window keeps it until the program ends. Each time it is
// shown the main window calls refresh() and then on_show(). A page built
// without a host (nullptr) works alone on a standalone host of its own, so
// `host_` is never null.
class Page : public QFrame {
    Q_OBJECT
public:
    Page(QWidget* content_area, PageHost* host);
    ~Page() override;

    virtual void refresh() {}
    virtual void on_show() {}

    PageHost* host() const { return host_; }

private:
    std::unique_ptr<PageHost> own_host_;

protected:
    PageHost* host_;
};

}  // namespace qf::app
