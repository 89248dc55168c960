/*
 * Keeps a read-only text view in step with a snapshot of the main window. A refresh takes JSON
 * from the injected source or, without one, from the parent window, turns it into aligned rows,
 * then arms a one-shot timer for the next round. A failing snapshot becomes text in the view, so
 * the refreshing goes on. Closing stops the timer, makes the main window forget the panel and
 * leaves the deletion to the event loop.
 */
#include "app/shell/performance_panel.h"

#include "app/actions.h"
#include "app/palette.h"
#include "app/shell/quillforge_app.h"
#include "common/errors.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace qf::app {

namespace {

// A value as the window writes it: texts bare, numbers as written in JSON.
QString value_text(const Json& v)
{
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_float()) return QString::fromStdString(json_number_text(v.get<double>()));
    // Tested before the fallback below, which would write booleans and null in JSON spelling, true
    // and null instead of True and None.
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    if (v.is_null()) return "None";
    return QString::fromStdString(json_dumps(v));
}

QString row(const char* label, const QString& value)
{
    // Pads the label to 17 characters so the colons line up: "Uptime" gets 11 spaces. A longer
    // label is not cut.
    return QString(label).leftJustified(17, ' ') + ": " + value;
}

}  // namespace

PerformanceMonitorPanel::PerformanceMonitorPanel(QuillforgeApp* app, SnapshotSource source)
    : QWidget(app, Qt::Window | Qt::WindowStaysOnTopHint), parent_app(app), source_(std::move(source))
{
    setObjectName("performance_monitor_panel");
    setWindowTitle(QString::fromUtf8("📈 Quillforge Performance Monitor"));
    resize(560, 420);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(app::palette::NIGHT_WINDOW));
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    auto* header = new QLabel(QString::fromUtf8("📈 Performance Monitor"), this);
    QFont hf("Arial");
    hf.setPointSize(18);
    hf.setBold(true);
    header->setFont(hf);
    header->setStyleSheet(app::css("color: @BLUE_400;"));
    header->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(header);

    text = new QPlainTextEdit(this);
    text->setObjectName("perf_text");
    text->setReadOnly(true);
    text->setStyleSheet(app::css("QPlainTextEdit { background-color: @CONSOLE_BG; color: @TEXT_MAIN; }"));
    QFont mono("Consolas");
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(12);
    text->setFont(mono);
    layout->addWidget(text, 1);

    // Fills the text before the window is shown, and also arms the first timer.
    _refresh();
    show();
}

PerformanceMonitorPanel::~PerformanceMonitorPanel()
{
    if (_job) _job->stop();
}

QString PerformanceMonitorPanel::build_text(const Json& s)
{
    auto get = [&s](const char* key, const Json& fallback) -> Json {
        // A snapshot that is no object at all reads like an empty one, so each row still appears
        // with its fallback.
        return s.is_object() && s.contains(key) ? s.at(key) : fallback;
    };
    QStringList lines;
    lines << row("Uptime", value_text(get("uptime_sec", 0)) + " s");
    lines << row("Current page", value_text(get("current_page", "unknown")));
    lines << row("Loaded pages", value_text(get("loaded_pages", 0)));
    QStringList keys;
    const Json page_keys = get("page_keys", Json::array());
    if (page_keys.is_array())
        for (const auto& k : page_keys) keys << value_text(k);
    lines << row("Page keys", keys.join(", "));
    lines << row("Idle age", value_text(get("idle_age_sec", 0)) + " s");
    lines << "";
    lines << "Caches:";
    const Json caches = get("caches", Json::object());
    if (caches.is_object())
        for (const auto& [name, count] : caches.items())
            lines << "  - " + QString::fromStdString(name).leftJustified(14, ' ') + ": " + value_text(count);
    return lines.join("\n");
}

void PerformanceMonitorPanel::_refresh()
{
    try {
        Json snapshot;
        if (source_)
            snapshot = source_();
        else if (parent_app)
            snapshot = parent_app->get_performance_snapshot().to_json();
        else
            throw RuntimeError("no main window");
        text->setPlainText(build_text(snapshot));
    } catch (...) {
        text->setPlainText("Performance monitor error: " + QString::fromStdString(current_error_text()));
    }
    // The timer is created once and re-armed after the work is done. Being single-shot, it counts
    // its delay from the end of a refresh, so slow snapshots cannot pile up.
    if (!_job) {
        _job = new QTimer(this);
        _job->setSingleShot(true);
        connect(_job, &QTimer::timeout, this, [this] { _refresh(); });
    }
    _job->start(REFRESH_MS);
}

void PerformanceMonitorPanel::_on_close()
{
    best_effort("performance_panel.close_stop", [&] {
        if (_job) _job->stop();
    });
    // Drops the pointer only; the timer stays a child of the panel and dies with it.
    _job = nullptr;
    best_effort("performance_panel.close_forget", [&] {
        // Cleared now rather than at the deferred deletion, and only if the window still points at
        // this panel, so a newer one stays registered.
        if (parent_app && parent_app->performance_monitor_panel == this) parent_app->performance_monitor_panel = nullptr;
    });
    // Deferred because this can run inside closeEvent(), where the object is still in use.
    deleteLater();
}

void PerformanceMonitorPanel::closeEvent(QCloseEvent* event)
{
    event->accept();
    _on_close();
}

}  // namespace qf::app
