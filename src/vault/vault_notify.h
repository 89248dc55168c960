// Toasts of the vault workspace. Every toast of the vault units goes through
// here, so tests can read what the user was told.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qf::vault {

// Kinds: "success", "error", "warning", "info".
void show_toast(QWidget* parent, const QString& message, const QString& kind = "info", int duration_ms = 3000);

// Test seam: every toast goes to `sink` instead of the screen while set.
using ToastSink = std::function<void(const QString& message, const QString& kind)>;
void set_toast_sink_for_tests(ToastSink sink);

}  // namespace qf::vault
