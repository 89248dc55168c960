// Captures every toast the program shows while alive, as (kind, message)
// pairs in the order shown; nothing is drawn.
#pragma once

#include "app/ui_kit.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace qf::testing {

class ToastCapture {
public:
    ToastCapture()
    {
        app::set_toast_sink_for_tests([this](const QString& message, const QString& kind) {
            shown.emplace_back(kind, message);
        });
    }
    ~ToastCapture() { app::set_toast_sink_for_tests(nullptr); }
    ToastCapture(const ToastCapture&) = delete;
    ToastCapture& operator=(const ToastCapture&) = delete;

    // Messages of the toasts of one kind ("success", "warning", ...).
    QStringList texts(const QString& kind) const
    {
        QStringList out;
        for (const auto& [k, m] : shown)
            if (k == kind) out << m;
        return out;
    }

    std::vector<std::pair<QString, QString>> shown;  // (kind, message)
};

}  // namespace qf::testing
