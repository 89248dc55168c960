// The floating performance window: shows the main window's performance
// snapshot and refreshes it every 2 seconds while it is open.
#pragma once

#include "common/json_text.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QTimer;

namespace qf::app {

class QuillforgeApp;

class PerformanceMonitorPanel : public QWidget {
    Q_OBJECT
public:
    using SnapshotSource = std::function<Json()>;

    // Opens over `app` and fills the text at once. `source` replaces the
    // main window's snapshot (tests).
    explicit PerformanceMonitorPanel(QuillforgeApp* app, SnapshotSource source = {});
    ~PerformanceMonitorPanel() override;

    // The window's text for a snapshot map (missing keys take their
    // defaults).
    static QString build_text(const Json& snapshot);

    void _refresh();
    void _on_close();

    QPointer<QuillforgeApp> parent_app;
    QPlainTextEdit* text = nullptr;
    QPointer<QTimer> _job;

    static constexpr int REFRESH_MS = 2000;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SnapshotSource source_;
};

}  // namespace qf::app
