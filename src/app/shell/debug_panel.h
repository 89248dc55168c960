// The floating debug window: shows the debug collector's entries live, with
// a level filter, and lets the user clear, export, pause and resume the
// collection. Entries logged on a worker thread are handed to the UI thread
// before they touch the window; the window's listener leaves the collector
// however the window is destroyed.
#pragma once

#include "core/debug_manager.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QButtonGroup;

namespace qf::app {

class QuillforgeApp;

class DebugPanel : public QWidget {
    Q_OBJECT
public:
    // Opens over `app` (which may be null in tests), registers the listener
    // and shows the collector's newest 100 entries.
    explicit DebugPanel(QuillforgeApp* app, core::DebugManager* debug = nullptr);
    ~DebugPanel() override;

    // The view's text for one entry (line break included).
    static QString format_entry(const core::DebugLogEntry& entry);
    // The marker and colour of a level.
    static QString level_marker(const std::string& level);
    static QString level_color(const std::string& level);

    void _display_log(const core::DebugLogEntry& entry);
    void _clear_logs();
    void _export_logs();
    void _toggle_pause();
    void _apply_filter();
    void set_filter(const QString& level);
    void _on_close();

    QPointer<QuillforgeApp> parent_app;
    core::DebugManager* debug;
    QString filter_var = "ALL";
    QPlainTextEdit* log_text = nullptr;
    QLabel* stats_label = nullptr;
    QPushButton* pause_button = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Relay;
    void _on_new_log(const core::DebugLogEntry& entry);
    void detach_listener();
    std::shared_ptr<Relay> relay_;
    int callback_id_ = 0;
    QButtonGroup* filter_group_ = nullptr;
};

}  // namespace qf::app
