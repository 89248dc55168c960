#include "app/page.h"

namespace qf::app {

Page::Page(QWidget* content_area, QuillforgeApp* app) : QFrame(content_area), app_(app) {}

Page::~Page() = default;

}  // namespace qf::app
