/*
 * Shows the debug collector's entries in a floating window and keeps listening to the collector
 * until the window closes or is destroyed. A new entry passes from the collector's callback
 * through the shared relay to the UI thread, where the level filter decides whether it is added to
 * the text. Changing the filter refills the view from the collector, which holds the entries; the
 * view keeps only their formatted text. Closing and destruction share one detach step, which must
 * run before the window goes, since the callback may come from any thread.
 */
#include "app/shell/debug_panel.h"

#include "app/actions.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/shell/quillforge_app.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "common/errors.h"
#include "core/logging.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include <mutex>

namespace qf::app {

namespace {

// Each text serves as button caption, as part of the object name and as the value compared with an
// entry's level, so it must match the collector's spelling exactly. "ALL" is also the starting
// value of filter_var.
const char* const LEVELS[] = {"ALL", "DEBUG", "INFO", "WARN", "ERROR", "TRACE", "UI", "PAGE"};

QPushButton* header_button(const QString& text, const char* fill, const char* hover, QWidget* parent)
{
    // The kit's filled button, at the header's fixed size.
    QPushButton* b = app::styled_button(parent, text, {.fill = fill, .hover = hover, .borderless = true});
    b->setFixedSize(80, 28);
    return b;
}

}  // namespace

// Hands entries from any thread to the window on the UI thread. The window
// clears `target` under the lock before it goes, so a late entry never
// reaches a destroyed window.
struct DebugPanel::Relay {
    // Recursive because the callback holds it while it writes to the window: an entry logged on
    // the same thread during that work would enter the callback again and deadlock on a plain
    // mutex.
    std::recursive_mutex mutex;
    DebugPanel* target = nullptr;
};

DebugPanel::DebugPanel(QuillforgeApp* app, core::DebugManager* debug_in)
    : QWidget(app, Qt::Window | Qt::WindowStaysOnTopHint), parent_app(app),
      debug(debug_in ? debug_in : &core::get_debug_manager())
{
    setObjectName("debug_panel");
    setWindowTitle(QString::fromUtf8("🔍 Quillforge Debug Panel"));
    resize(800, 600);
    // The selector matches the object name set above, so the two must change together.
    setStyleSheet(app::css("QWidget#debug_panel { background-color: @NIGHT_WINDOW; }"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(app::palette::NIGHT_WINDOW));
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(5);

    auto* header = new QFrame(this);
    header->setFixedHeight(50);
    header->setStyleSheet(app::css("background-color: @DEBUG_BAND;"));
    auto* hl = new QHBoxLayout(header);
    auto* title = new QLabel(QString::fromUtf8("🔍 Debug Panel"), header);
    QFont tf("Arial");
    tf.setPointSize(16);
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(app::css("color: @ACCENT_PRIMARY;"));
    hl->addWidget(title);
    hl->addStretch(1);
    hl->setSpacing(2);
    auto* clear = header_button("Clear", app::palette::ACCENT_ERROR, app::palette::BUTTON_DANGER_HOVER, header);
    clear->setObjectName("clear_button");
    auto* exp = header_button("Export", app::palette::ACCENT_SUCCESS, app::palette::BUTTON_SUCCESS_HOVER, header);
    exp->setObjectName("export_button");
    pause_button = header_button(debug->enabled() ? "Pause" : "Resume", app::palette::ACCENT_WARNING,
                                 app::palette::AMBER_600, header);
    pause_button->setObjectName("pause_button");
    hl->addWidget(clear);
    hl->addWidget(exp);
    hl->addWidget(pause_button);
    layout->addWidget(header);

    auto* filter_row = new QFrame(this);
    filter_row->setStyleSheet(
        app::css("QFrame { background-color: @DEBUG_BAND; } QLabel, QRadioButton { color: @TEXT_MAIN; }"));
    auto* fl = new QHBoxLayout(filter_row);
    fl->setSpacing(3);
    auto* flabel = new QLabel("Filter:", filter_row);
    QFont ff("Arial");
    ff.setPointSize(12);
    flabel->setFont(ff);
    fl->addWidget(flabel);
    filter_group_ = new QButtonGroup(this);
    for (const char* level : LEVELS) {
        auto* radio = new QRadioButton(level, filter_row);
        radio->setObjectName(QString("filter_") + level);
        // Checked before the handler is connected: the handler refills log_text, which does not
        // exist yet at this point.
        radio->setChecked(QString(level) == "ALL");
        filter_group_->addButton(radio);
        fl->addWidget(radio);
        connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
            // A change of level toggles two buttons, the old one off and the new one on; only the
            // second may refill the view.
            if (!on) return;
            run_action(this, {.tag = "debug_panel.filter", .unit = "debug_panel", .text = FailureText::text}, [&] {
                filter_var = radio->text();
                _apply_filter();
            });
        });
    }
    fl->addStretch(1);
    layout->addWidget(filter_row);

    log_text = new QPlainTextEdit(this);
    log_text->setObjectName("log_text");
    log_text->setReadOnly(true);
    log_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_text->setStyleSheet(app::css("QPlainTextEdit { background-color: @CONSOLE_BG; color: @TEXT_MAIN; }"));
    QFont mono("Consolas");
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(11);
    log_text->setFont(mono);
    layout->addWidget(log_text, 1);

    stats_label = new QLabel("Logs: 0", this);
    stats_label->setObjectName("stats_label");
    QFont sf("Arial");
    sf.setPointSize(10);
    stats_label->setFont(sf);
    stats_label->setStyleSheet(app::css("color: @GRAY_500;"));
    layout->addWidget(stats_label);

    // Wraps a member function so that it runs through run_action under its own tag: "clear"
    // becomes "debug_panel.clear".
    auto guard = [this](const char* tag, auto fn) {
        return [this, tag, fn] {
            run_action(this,
                       {.tag = std::string("debug_panel.") + tag, .unit = "debug_panel", .text = FailureText::text},
                       [&] { (this->*fn)(); });
        };
    };
    connect(clear, &QPushButton::clicked, this, guard("clear", &DebugPanel::_clear_logs));
    connect(exp, &QPushButton::clicked, this, guard("export", &DebugPanel::_export_logs));
    connect(pause_button, &QPushButton::clicked, this, guard("pause", &DebugPanel::_toggle_pause));

    // Registered only after the widgets exist, because an entry arriving on this thread is written
    // to them at once.
    relay_ = std::make_shared<Relay>();
    relay_->target = this;
    // The callback holds a weak pointer, so the collector does not keep the relay alive after the
    // panel has gone.
    std::weak_ptr<Relay> weak = relay_;
    callback_id_ = debug->register_callback([weak](const core::DebugLogEntry& entry) {
        auto relay = weak.lock();
        if (!relay) return;
        // Held until the entry is shown or queued, so detach_listener() on another thread waits
        // and the target cannot vanish in between.
        std::lock_guard lock(relay->mutex);
        DebugPanel* target = relay->target;
        if (!target) return;
        if (QThread::currentThread() == target->thread()) {
            target->_on_new_log(entry);
        } else {
            // Shown from the event loop, in arrival order; dropped if the
            // window is gone by then.
            QMetaObject::invokeMethod(target, [target, entry] { target->_on_new_log(entry); },
                                      Qt::QueuedConnection);
        }
    });

    for (const auto& entry : debug->get_logs(100)) _display_log(entry);
    show();
}

DebugPanel::~DebugPanel()
{
    // Covers destruction without a close event, such as the parent window deleting its children;
    // after a normal close it finds nothing left to do.
    detach_listener();
}

// May be called repeatedly. Clearing the target comes first, so even if the removal fails, a later
// callback finds null and returns. An id of 0 means that no listener is registered.
void DebugPanel::detach_listener()
{
    if (relay_) {
        std::lock_guard lock(relay_->mutex);
        relay_->target = nullptr;
    }
    if (callback_id_ && debug) {
        best_effort("debug_panel.detach", [&] {
            debug->remove_callback(callback_id_);
        });
        // Reset even when the removal failed, so it is not tried again.
        callback_id_ = 0;
    }
}

QString DebugPanel::level_marker(const std::string& level)
{
    if (level == "DEBUG" || level == "TRACE") return QString::fromUtf8("🔍");
    if (level == "INFO") return QString();
    if (level == "WARN") return "Warning:";
    if (level == "ERROR") return "[X]";
    if (level == "UI") return QString::fromUtf8("\U0001F5A5\uFE0F");
    if (level == "PAGE") return QString::fromUtf8("📄");
    return QString::fromUtf8("•");
}

QString DebugPanel::level_color(const std::string& level)
{
    if (level == "DEBUG") return app::palette::GRAY_500;
    if (level == "INFO") return app::palette::ACCENT_PRIMARY;
    if (level == "WARN") return app::palette::ACCENT_WARNING;
    if (level == "ERROR") return app::palette::ACCENT_ERROR;
    if (level == "TRACE") return app::palette::VIOLET_500;
    if (level == "UI") return app::palette::ACCENT_SUCCESS;
    if (level == "PAGE") return app::palette::ACCENT_INFO;
    return app::palette::TEXT_MAIN;
}

QString DebugPanel::format_entry(const core::DebugLogEntry& entry)
{
    const QString level = QString::fromStdString(entry.level);
    // A WARN entry stamped 12:00:00 with the message "Slow" gives "[12:00:00] Warning: [WARN    ]
    // Slow". INFO has an empty marker, which leaves two spaces there. Padding to 8 never shortens
    // a longer level name.
    QString line = "[" + QString::fromStdString(entry.timestamp) + "] " + level_marker(entry.level) + " [" +
                   level.leftJustified(8, ' ') + "] " + QString::fromStdString(entry.message);
    if (entry.details && !entry.details->empty())
        line += "\n    " + QString::fromUtf8("↳ ") + QString::fromStdString(*entry.details);
    // The closing line break makes the next entry start on its own line, as entries are inserted
    // at the very end of the document.
    return line + "\n";
}

void DebugPanel::_on_new_log(const core::DebugLogEntry& entry)
{
    try {
        _display_log(entry);
    } catch (...) {
        // The window must never make logging fail, and cannot log its own
        // failure: the line would come back here.
    }
}

void DebugPanel::_display_log(const core::DebugLogEntry& entry)
{
    if (filter_var != "ALL" && QString::fromStdString(entry.level) != filter_var) return;
    // A cursor of its own on the document, so the user's selection in the view is not used as the
    // insertion point.
    QTextCursor cursor(log_text->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(QColor(level_color(entry.level)));
    cursor.insertText(format_entry(entry), format);
    log_text->verticalScrollBar()->setValue(log_text->verticalScrollBar()->maximum());
    stats_label->setText("Logs: " + QString::number(static_cast<qulonglong>(debug->log_count())));
}

void DebugPanel::_clear_logs()
{
    log_text->clear();
    // The collector is emptied too; otherwise the next filter change would bring the old entries
    // back.
    debug->clear_logs();
}

void DebugPanel::_export_logs()
{
    QString path = prompts().get_save_file_name(this, "Export Debug Logs", QString(),
                                                "Log files (*.log);;Text files (*.txt)");
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    // "trace" becomes "trace.log", while "trace.txt" keeps its suffix.
    if (QFileInfo(path).suffix().isEmpty()) path += ".log";
    const auto written = debug->export_logs(std::filesystem::path(path.toStdString()));
    if (written) Toast::show(this, "Logs exported to " + QString::fromStdString(written->string()), "success");
}

void DebugPanel::_toggle_pause()
{
    debug->toggle();
    // The caption names what the next click does, by the same rule as in the constructor, so it is
    // read after the toggle.
    pause_button->setText(debug->enabled() ? "Pause" : "Resume");
}

void DebugPanel::_apply_filter()
{
    log_text->clear();
    // The limit applies before the filter: if 3 of the newest 100 entries are errors, "ERROR"
    // shows those 3, even when the collector holds older ones.
    for (const auto& entry : debug->get_logs(100)) _display_log(entry);
}

// Works through the radio button, whose toggled handler sets filter_var and refills the view. An
// unknown level changes nothing, and a level already chosen causes no refill.
void DebugPanel::set_filter(const QString& level)
{
    for (auto* b : filter_group_->buttons())
        if (b->text() == level) b->setChecked(true);
}

void DebugPanel::_on_close()
{
    best_effort("debug_panel.close_detach", [&] {
        detach_listener();
    });
    best_effort("debug_panel.close_forget", [&] {
        // Forgets the panel only if the app still points to this one, so a newer panel is not
        // dropped by mistake.
        if (parent_app && parent_app->debug_panel == this) parent_app->debug_panel = nullptr;
    });
    // Deferred because this runs inside the window's own close event; deleting it here would
    // destroy an object still in use.
    deleteLater();
}

void DebugPanel::closeEvent(QCloseEvent* event)
{
    event->accept();
    _on_close();
}

}  // namespace qf::app
