#include "app/page.h"

namespace qf::app {

Page::Page(QWidget* content_area, PageHost* host) : QFrame(content_area), host_(host) {}

Page::~Page() = default;

}  // namespace qf::app
