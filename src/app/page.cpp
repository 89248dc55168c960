/*
 * Binds a page to the caller's host, or to a standalone one it owns.
 */
#include "app/page.h"

#include "app/page_host.h"

namespace qf::app {

// own_host_ is declared before host_ and so is initialised first; host_ can then borrow its
// pointer.
Page::Page(QWidget* content_area, PageHost* host)
    : QFrame(content_area), own_host_(host ? nullptr : standalone_page_host()), host_(host ? host : own_host_.get())
{
}

Page::~Page() = default;

}  // namespace qf::app
