// The system clipboard as the secure copy uses it; tests install their own.
// A text this program put on the clipboard (a password, most of the time) is
// overwritten when clear() takes it off, before the clipboard frees it.
#pragma once

#include <QPointer>
#include <QString>

#include <optional>

class QMimeData;

namespace qf::app {

class ClipboardAccess {
public:
    virtual ~ClipboardAccess();
    virtual void clear();
    virtual void set_text(const QString& text);
    // The clipboard's text, nothing when it holds none or cannot be read.
    virtual std::optional<QString> text();

private:
    // What set_text() last put on the clipboard.
    QPointer<QMimeData> placed_;
};

ClipboardAccess& clipboard_access();
// nullptr restores the system clipboard; the caller keeps ownership.
void set_clipboard_for_tests(ClipboardAccess* replacement);

}  // namespace qf::app
