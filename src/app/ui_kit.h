// Shared pieces of user interface for every page: toasts, the busy window,
// hover tooltips and friendly error texts. The smaller widget helpers
// (ui_button, ui_section_title, load_logo, ...) come with ui_helpers.h.
//
// Every toast of the program goes through Toast::show (directly or through
// toast()), so a test can capture them all with set_toast_sink_for_tests.
#pragma once

#include "app/ui_helpers.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QFontMetrics;
class QLabel;
class QProgressBar;
class QTimer;

namespace qf::app {

// Property of a widget the clipboard notice must not cover (set to true):
// the vault's note box.
inline constexpr const char* KEEP_UNCOVERED = "qf_keep_uncovered";

// Test seam: while set, every toast goes to `sink` (message, kind) instead of
// the screen; nullptr restores the screen.
using ToastSink = std::function<void(const QString& message, const QString& kind)>;
void set_toast_sink_for_tests(ToastSink sink);

// A short notification at the bottom-right corner of the screen that fades
// in and out by itself. Kinds: "success", "error", "warning", "info"
// (anything else looks like "info").
class Toast : public QWidget {
    Q_OBJECT
public:
    // The new toast, or nullptr when a test sink took it.
    static Toast* show(QWidget* parent, const QString& message, const QString& type = "info", int duration = 3000);
    static Toast* show(QWidget* parent, const std::string& message, const std::string& type = "info",
                       int duration = 3000)
    {
        return show(parent, QString::fromStdString(message), QString::fromStdString(type), duration);
    }

    // Colour and icon of a kind.
    static std::pair<QString, QString> style_for(const QString& type);
    // Top-left corner for a window of `size` on a screen of `screen`.
    static QPoint corner_position(const QRect& screen, const QSize& size);
    // Toasts open at the same time stack upwards from that corner, oldest at
    // the bottom, STACK_GAP pixels apart; `below` is the height the older
    // toasts (and their gaps) take under this one.
    static constexpr int STACK_GAP = 10;
    static QPoint stacked_position(const QRect& screen, const QSize& size, int below);
    // The message wraps at this width.
    static constexpr int WRAP_WIDTH = 350;
    // Width of the message label: the widest line, at most WRAP_WIDTH.
    static int message_width(const QFontMetrics& metrics, const QString& message);

    QString message() const { return message_; }
    QString kind() const { return kind_; }

private:
    Toast(QWidget* parent, const QString& message, const QString& type);
    QString message_;
    QString kind_;
};

// Shows a toast (Toast::show) and never throws: a toast that cannot be
// shown is logged at debug level.
void toast(QWidget* parent, const QString& message, const QString& kind = QStringLiteral("info"),
           int duration_ms = 3000);

// A small busy window with an endless progress bar, opened around a long step.
class LoadingSpinner {
public:
    explicit LoadingSpinner(QWidget* parent, const QString& text = QStringLiteral("Chargement..."));
    ~LoadingSpinner();
    LoadingSpinner(const LoadingSpinner&) = delete;
    LoadingSpinner& operator=(const LoadingSpinner&) = delete;

    void update_text(const QString& text);
    // For a caller about to block the event loop (a key derivation): ends the
    // fade-in at full opacity and has the window painted now, so it shows
    // during the long step instead of after it.
    void paint_now();
    // Stops the bar, fades the window out and destroys it.
    void close();

    QWidget* parent = nullptr;
    QPointer<QWidget> window;
    QPointer<QProgressBar> progress;
    QPointer<QLabel> label;

private:
    // Context of the pending fade-in steps; deleting it cancels them.
    QPointer<QObject> fade_in_;
};

// The busy window around one long step that holds the event loop (a key
// derivation): shown and painted when built, closed when destroyed. Never
// throws; a window that cannot be shown is logged at debug level.
class BusyWindow {
public:
    BusyWindow(QWidget* parent, const QString& text);
    ~BusyWindow();
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

private:
    std::unique_ptr<LoadingSpinner> spinner_;
};

// A hover tooltip that fades in above its widget after `delay` ms.
class EnhancedTooltip : public QObject {
    Q_OBJECT
public:
    EnhancedTooltip(QWidget* widget, const QString& text, int delay = 500);
    ~EnhancedTooltip() override;

    void on_enter();
    void on_leave();
    void schedule_tooltip();
    void unschedule_tooltip();
    void show_tooltip();
    void hide_tooltip();

    QPointer<QWidget> widget;
    QString text;
    int delay = 500;
    QPointer<QWidget> tooltip_window;
    QPointer<QTimer> timer;

    // Position of a tooltip of `tip` size for a widget at `widget_rect`
    // (screen coordinates) on a screen of `screen_size`.
    static QPoint place(const QRect& widget_rect, const QSize& tip, const QSize& screen_size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _set_alpha(double alpha);
    void _destroy_tooltip();
};

// Builds an EnhancedTooltip owned by the widget.
EnhancedTooltip* add_tooltip(QWidget* widget, const QString& text, int delay = 500);

// Keys matched against an error's text and kind name, in order, with the
// French text shown for each.
const std::vector<std::pair<std::string, std::string>>& ERROR_TRANSLATIONS();

// French sentence for an error (its kind name and text decide).
std::string get_user_friendly_error(const std::exception& error);
std::string get_user_friendly_error(const std::string& kind, const std::string& text);
// For the exception in flight (inside a catch block).
std::string get_user_friendly_error_current();

}  // namespace qf::app
