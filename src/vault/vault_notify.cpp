#include "vault/vault_notify.h"

#include "vault/vault_log.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace qf::vault {
namespace {

ToastSink& sink()
{
    static ToastSink s;
    return s;
}

QString colour_of(const QString& kind)
{
    if (kind == "success") return "#16a34a";
    if (kind == "error") return "#dc2626";
    if (kind == "warning") return "#d97706";
    return "#2563eb";
}

}  // namespace

void set_toast_sink_for_tests(ToastSink s) { sink() = std::move(s); }

void show_toast(QWidget* parent, const QString& message, const QString& kind, int duration_ms)
{
    if (sink()) {
        sink()(message, kind);
        return;
    }
    try {
        auto* label = new QLabel(message, parent, Qt::ToolTip | Qt::FramelessWindowHint);
        label->setAttribute(Qt::WA_DeleteOnClose);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setStyleSheet(QString("QLabel { background: %1; color: white; padding: 10px 16px; border-radius: 8px;"
                                     " font: 11pt 'Arial'; }")
                                 .arg(colour_of(kind)));
        label->adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            label->move(area.right() - label->width() - 24, area.bottom() - label->height() - 48);
        }
        label->show();
        QTimer::singleShot(duration_ms > 0 ? duration_ms : 3000, label, &QLabel::close);
    } catch (...) {
        log_debug("vault.toast", "toast failed");
    }
}

}  // namespace qf::vault
