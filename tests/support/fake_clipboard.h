// An in-memory clipboard for widget tests: holds the last text set and
// counts the clears.
#pragma once

#include "app/clipboard_access.h"

#include <QString>

#include <optional>

namespace qf::testing {

class FakeClipboard : public app::ClipboardAccess {
public:
    std::optional<QString> content;
    int clears = 0;
    void clear() override
    {
        content.reset();
        ++clears;
    }
    void set_text(const QString& text) override { content = text; }
    std::optional<QString> text() override { return content; }
};

}  // namespace qf::testing
