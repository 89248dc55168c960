// The page classes the main window can create, by page key.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace qf::app {

class Page;
class PageHost;

using PageFactory = std::function<Page*(QWidget* content_area, PageHost* host)>;

// Every page class of the program, keyed by page key ("dash", "vlt", ...).
// A key that is not listed has no page class yet.
const std::vector<std::pair<std::string, PageFactory>>& page_classes();

// Factory for a key, or an empty function when the key has no page class.
PageFactory page_class_for(const std::string& key);

// Test seam: look keys up in `classes` instead of the program's table
// (nullptr restores it). The caller keeps ownership.
void set_page_classes_for_tests(const std::vector<std::pair<std::string, PageFactory>>* classes);

}  // namespace qf::app
