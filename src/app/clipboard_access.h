// The system clipboard as the secure copy uses it; tests install their own.
#pragma once

#include <QString>

#include <optional>

namespace qf::app {

class ClipboardAccess {
public:
    virtual ~ClipboardAccess();
    virtual void clear();
    virtual void set_text(const QString& text);
    // The clipboard's text, nothing when it holds none or cannot be read.
    virtual std::optional<QString> text();
};

ClipboardAccess& clipboard_access();
// nullptr restores the system clipboard; the caller keeps ownership.
void set_clipboard_for_tests(ClipboardAccess* replacement);

}  // namespace qf::app
