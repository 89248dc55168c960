/*
 * Reads, writes and clears the system clipboard, remembering the data object it last placed so
 * that clear() can overwrite that text first. Callers reach it through clipboard_access(), which
 * gives the test replacement when one is set and otherwise a single shared instance.
 */
#include "app/clipboard_access.h"

#include "core/secret.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qf::app {

ClipboardAccess::~ClipboardAccess() = default;

void ClipboardAccess::clear()
{
    auto* cb = QGuiApplication::clipboard();
    // The pointer comparison limits wiping to data placed here; if another program has since
    // copied something, that content is cleared but not overwritten.
    if (!cb) return;
    // Held by the clipboard's data and by the copy read here.
    if (placed_ && cb->mimeData(QClipboard::Clipboard) == placed_.data()) core::wipe_shared(placed_->text(), 2);
    cb->clear(QClipboard::Clipboard);
}

void ClipboardAccess::set_text(const QString& text)
{
    auto* cb = QGuiApplication::clipboard();
    if (!cb) return;
    // As QClipboard::setText() does it, keeping the data to wipe it later.
    auto* data = new QMimeData;
    data->setText(text);
    // The clipboard owns the data object once it is set; placed_ is a QPointer, so it turns null
    // by itself when the object is deleted.
    placed_ = data;
    cb->setMimeData(data, QClipboard::Clipboard);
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
