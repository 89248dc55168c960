#include "app/clipboard_access.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qf::app {

ClipboardAccess::~ClipboardAccess() = default;

void ClipboardAccess::clear()
{
    if (auto* cb = QGuiApplication::clipboard()) cb->clear(QClipboard::Clipboard);
}

void ClipboardAccess::set_text(const QString& text)
{
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(text, QClipboard::Clipboard);
}

std::optional<QString> ClipboardAccess::text()
{
    auto* cb = QGuiApplication::clipboard();
    if (!cb) return std::nullopt;
    const QMimeData* data = cb->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}

namespace {
ClipboardAccess* g_clipboard_override = nullptr;
}

ClipboardAccess& clipboard_access()
{
    static ClipboardAccess real;
    return g_clipboard_override ? *g_clipboard_override : real;
}

void set_clipboard_for_tests(ClipboardAccess* replacement)
{
    g_clipboard_override = replacement;
}

}  // namespace qf::app
