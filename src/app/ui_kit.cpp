/*
 * Builds the short-lived floating windows of the interface (notices, a busy window, hover tips)
 * and turns an error's kind and text into a French sentence. The windows are animated by
 * single-shot timers, so their fades and delayed deletions advance only while the event loop runs;
 * the busy window therefore has a separate step that paints it before a blocking call. Delayed
 * steps hold guarded pointers, because a window can be destroyed before its timer fires. Open
 * toasts share one list, and the stack is laid out again when one opens and after one is
 * destroyed. The error lookup is a first-match search through a fixed table, so the order of its
 * rows matters.
 */
#include "app/ui_kit.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "common/errors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace qf::app {

namespace {

// Uses the full geometry of the screen the widget is on, including any area a task bar covers. A
// null widget, or one without a screen, falls back to the primary screen, and with no screen at
// all to a fixed rectangle, so callers can do their arithmetic without a check.
QRect screen_rect_for(QWidget* w)
{
    QScreen* screen = nullptr;
    if (w) screen = w->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
}

// Judges by the palette's window colour, whose lightness runs from 0 to 255. Callers read it once
// while building a window, so a window already open keeps its colours if the palette changes.
bool dark_appearance()
{
    const QColor window = QApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

// Runs `steps` opacity steps `interval` ms apart on `window`; the steps
// belong to `context` (the window itself by default).
void fade(QWidget* window, double from, double to, int steps, int interval, QObject* context = nullptr)
{
    // The guard is needed because `context` may be an object other than the window, and the window
    // could then go first.
    QPointer<QWidget> guard(window);
    for (int i = 0; i < steps; ++i) {
        // Needs at least two steps, since it divides by steps - 1. From 0.0 to 1.0 in 11 steps at
        // 20 ms, step 0 gives 0.0 at once, step 5 gives 0.5 after 100 ms and step 10 gives exactly
        // 1.0 after 200 ms.
        const double alpha = from + (to - from) * i / (steps - 1);
        // All the timers are queued up front. Destroying the context object drops those that have
        // not fired yet, which is how a fade can be cancelled while its window lives on.
        QTimer::singleShot(i * interval, context ? context : window, [guard, alpha] {
            if (guard) guard->setWindowOpacity(alpha);
        });
    }
}

}  // namespace

// ---- Toast ------------------------------------------------------------------

std::pair<QString, QString> Toast::style_for(const QString& type)
{
    if (type == "success") return {app::palette::TOAST_SUCCESS, QString::fromUtf8("\u2705")};
    if (type == "error") return {app::palette::ACCENT_ERROR, QString::fromUtf8("\u274C")};
    if (type == "warning") return {app::palette::ACCENT_WARNING, QString::fromUtf8("\u26A0\uFE0F")};
    return {app::palette::ACCENT_PRIMARY, QString::fromUtf8("\u2139\uFE0F")};
}

// Measures each line separately, since the message may hold line breaks. A widest line of 120
// pixels gives 121, one of 400 gives 350 and wraps, and an empty message gives 1, so the label
// never gets a zero width.
int Toast::message_width(const QFontMetrics& metrics, const QString& message)
{
    int widest = 0;
    for (const QString& line : message.split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // A pixel of slack so a line that fits exactly is not wrapped by rounding.
    return std::clamp(widest + 1, 1, WRAP_WIDTH);
}

// Adding the screen's own origin keeps the result right on a second monitor. A 300 x 60 window on
// a 1920 x 1080 screen at the origin lands at (1600, 950), 20 pixels from the right edge and 70
// from the bottom.
QPoint Toast::corner_position(const QRect& screen, const QSize& size)
{
    return {screen.x() + screen.width() - size.width() - 20, screen.y() + screen.height() - size.height() - 70};
}

Toast::Toast(QWidget* parent, const QString& message, const QString& type)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      message_(message),
      kind_(type == "success" || type == "error" || type == "warning" ? type : QString("info"))
{
    setObjectName("qf_toast");
    // The window itself is see-through so that only the rounded panel inside it is seen, without
    // square corners behind it.
    setAttribute(Qt::WA_TranslucentBackground);
    // Keeps the keyboard focus where it is, so a notice does not interrupt someone who is typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    const auto [colour, icon] = style_for(kind_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setObjectName("qf_toast_panel");
    // The rule names the panel by its object name, so the fill and the rounded corners do not
    // spread to the labels inside it.
    panel->setStyleSheet(QStringLiteral("#qf_toast_panel { background-color: %1; border-radius: 10px; border: none; }")
                             .arg(colour));
    outer->addWidget(panel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(15, 12, 15, 12);
    row->setSpacing(10);
    auto* icon_label = new QLabel(icon, panel);
    QFont icon_font("Arial", 20);
    icon_font.setBold(true);
    icon_label->setFont(icon_font);
    icon_label->setStyleSheet("color: white; background: transparent;");
    auto* text_label = new QLabel(message, panel);
    text_label->setObjectName("qf_toast_message");
    text_label->setFont(QFont("Arial", 13));
    text_label->setStyleSheet("color: white; background: transparent;");
    text_label->setWordWrap(true);
    text_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The message wraps at 350 pixels: a word-wrapped label left to itself
    // would pick a narrower width of its own and wrap short messages too.
    text_label->setFixedWidth(Toast::message_width(text_label->fontMetrics(), message));
    row->addWidget(icon_label);
    row->addWidget(text_label, 1);
}

namespace {
// A local static is built on first use, so the sink can be set or read from any other static's
// initialisation without depending on its order.
ToastSink& toast_sink()
{
    static ToastSink sink;
    return sink;
}
}  // namespace

void set_toast_sink_for_tests(ToastSink sink)
{
    toast_sink() = std::move(sink);
}

namespace {

// The toasts on screen, oldest first: the oldest sits at the corner and each
// newer one above the one before it, so none hides another.
std::vector<QPointer<Toast>>& open_toasts()
{
    // Holds guarded pointers and owns nothing: a destroyed toast leaves a null entry, which the
    // next restack removes.
    static std::vector<QPointer<Toast>> toasts;
    return toasts;
}

// Places every open toast of `screen` from the corner upwards, oldest first;
// called when a toast opens and when one closes (the others close the gap).
void restack(const QRect& screen)
{
    auto& toasts = open_toasts();
    toasts.erase(std::remove_if(toasts.begin(), toasts.end(), [](const QPointer<Toast>& t) { return t.isNull(); }),
                 toasts.end());
    int offset = 0;
    for (const QPointer<Toast>& toast : toasts) {
        // Each screen has a stack of its own. Screens are told apart by the rectangle stored on
        // the toast when it opened, not by asking where the toast is now.
        if (toast->property("qf_toast_screen").toRect() != screen) continue;
        toast->move(Toast::stacked_position(screen, toast->size(), offset));
        // With toasts 50 and 60 pixels high, the first sits at offset 0, the second at 60 and a
        // third would sit at 130.
        offset += toast->height() + Toast::STACK_GAP;
    }
}

}  // namespace

QPoint Toast::stacked_position(const QRect& screen, const QSize& size, int below)
{
    const QPoint corner = corner_position(screen, size);
    // Screen coordinates grow downwards, so moving up the stack means subtracting.
    return {corner.x(), corner.y() - below};
}

Toast* Toast::show(QWidget* parent, const QString& message, const QString& type, int duration)
{
    // Leaves before any widget is created, so callers must be ready for a null result while a sink
    // is set.
    if (toast_sink()) {
        toast_sink()(message, type);
        return nullptr;
    }
    auto* toast = new Toast(parent, message, type);
    // The size has to be settled before restacking, because both the toast's own position and the
    // offset of those above it are computed from it.
    toast->adjustSize();
    const QRect screen = screen_rect_for(parent);
    // Must be set before the restack below, which would otherwise skip this toast as belonging to
    // another screen.
    toast->setProperty("qf_toast_screen", screen);
    open_toasts().emplace_back(toast);
    restack(screen);
    // When it closes, the toasts above it move down into its place (once it
    // is gone, on the event loop).
    QObject::connect(toast, &QObject::destroyed, qApp, [screen] {
        // The application is the context because the toast is already being destroyed at this
        // point; the rectangle is captured by value for the same reason.
        QTimer::singleShot(0, qApp, [screen] { restack(screen); });
    });
    // Made transparent before it is shown, so it does not flash at full opacity ahead of the first
    // fade step.
    toast->setWindowOpacity(0.0);
    // The qualified name is required: the static Toast::show hides the inherited method.
    toast->QWidget::show();
    toast->raise();
    QPointer<Toast> guard(toast);
    // Always on top only while it opens.
    QTimer::singleShot(100, toast, [guard] {
        if (!guard) return;
        // Changing a window flag hides a visible window in Qt, so it has to be shown again right
        // after.
        guard->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        guard->QWidget::show();
    });
    fade(toast, 0.0, 1.0, 11, 20);
    // The duration counts from the opening and includes the fade-in; a negative one counts as 0.
    // With 3000 ms the fade-out starts at 3000, reaches zero opacity about 200 ms later, and the
    // toast is deleted at about 3220.
    QTimer::singleShot(std::max(0, duration), toast, [guard] {
        run_action(guard, {.tag = "ui_components.close_toast", .text = FailureText::text}, [&] {
            if (!guard) return;
            fade(guard, 1.0, 0.0, 11, 20);
            // Waits just past the last fade step, which falls at 200 ms. Deleting the toast is
            // also what makes the others move down.
            QTimer::singleShot(220, guard, [guard] {
                if (guard) guard->deleteLater();
            });
        });
    });
    return toast;
}

void toast(QWidget* parent, const QString& message, const QString& kind, int duration_ms)
{
    try {
        Toast::show(parent, message, kind, duration_ms);
    } catch (...) {
        log_debug("ui_components", "[ui_components.toast] toast failed: " + current_error());
    }
}

// ---- LoadingSpinner ---------------------------------------------------------

LoadingSpinner::LoadingSpinner(QWidget* p, const QString& text) : parent(p)
{
    const bool dark = dark_appearance();
    auto* w = new QWidget(p, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setObjectName("qf_spinner");
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(25, 25, 25, 25);
    auto* panel = new QFrame(w);
    panel->setObjectName("qf_spinner_panel");
    panel->setStyleSheet(QStringLiteral("#qf_spinner_panel { background-color: %1; border-radius: 10px;"
                                        " border: 2px solid %2; }")
                             .arg(dark ? app::palette::GRAY13 : app::palette::GRAY90,
                                  dark ? app::palette::GRAY30 : app::palette::GRAY70));
    outer->addWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);
    auto* bar = new QProgressBar(panel);
    // An empty range is how Qt's progress bar is told to show a busy animation instead of a
    // percentage.
    bar->setRange(0, 0);  // endless
    bar->setTextVisible(false);
    bar->setFixedSize(250, 8);
    auto* lbl = new QLabel(text, panel);
    lbl->setFont(QFont("Arial", 13));
    lbl->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(dark ? app::palette::GRAY80 : app::palette::GRAY20));
    lbl->setAlignment(Qt::AlignCenter);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addWidget(lbl);
    window = w;
    progress = bar;
    label = lbl;
    w->adjustSize();
    const QRect screen = screen_rect_for(p);
    // Centred on the parent's screen, not on the parent window: a window 340 pixels wide on a
    // screen 1920 wide starts at x = 790.
    w->move(screen.x() + (screen.width() - w->width()) / 2, screen.y() + (screen.height() - w->height()) / 2);
    w->setWindowOpacity(0.0);
    w->show();
    w->raise();
    QPointer<QWidget> guard(w);
    QTimer::singleShot(100, w, [guard] {
        if (!guard) return;
        guard->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        guard->show();
    });
    // A context apart from the window lets paint_now cancel the fade-in alone. As a child of the
    // window it is also freed with it.
    fade_in_ = new QObject(w);
    fade(w, 0.0, 1.0, 11, 15, fade_in_);
}

void LoadingSpinner::paint_now()
{
    if (!window) return;
    run_action(window, {.tag = "ui_components.operation", .text = FailureText::text}, [&] {
        // Without this, fade-in steps still queued would lower the opacity again after it is set
        // to 1.0. On a second call the pointer is already null and the delete does nothing.
        delete fade_in_.data();
        window->setWindowOpacity(1.0);
        // Wait (briefly) until the windowing system shows the window, then
        // paint it: the caller is about to hold the event loop.
        QElapsedTimer waited;
        waited.start();
        // Handles events in rounds of at most 20 ms until the window is exposed, giving up after
        // about 300 ms. Clicks and keys are held back so the user cannot start another action from
        // here. The window is tested on each round because handling events may destroy it.
        while (waited.elapsed() < 300 && window && !(window->windowHandle() && window->windowHandle()->isExposed()))
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        if (!window) return;
        // repaint() draws at once, whereas update() would only queue a paint event that the
        // blocked loop could not deliver.
        window->repaint();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

// Harmless after an explicit close(), which clears `window` and makes a second call return at
// once.
LoadingSpinner::~LoadingSpinner()
{
    close();
}

void LoadingSpinner::update_text(const QString& text)
{
    run_action(window, {.tag = "ui_components.update_text", .text = FailureText::text}, [&] {
        // The label is a guarded pointer, so a late update after the window is gone changes
        // nothing. The new text is drawn only once the event loop handles the paint event.
        if (label) label->setText(text);
    });
}

void LoadingSpinner::close()
{
    if (!window) return;
    try {
        // A real range ends the busy animation while the window fades.
        if (progress) progress->setRange(0, 1);
        QPointer<QWidget> guard = window;
        fade(window, 1.0, 0.0, 11, 15);
        // The last fade step falls at 150 ms, so deletion at 165 comes just after it.
        QTimer::singleShot(165, window, [guard] {
            if (guard) guard->deleteLater();
        });
    } catch (...) {
        run_action(window, {.tag = "ui_components.operation", .text = FailureText::text},
                   [&] { window->deleteLater(); });
    }
    // Forgotten at once although the window stays on screen until its fade ends; from here on
    // close() and paint_now() do nothing.
    window = nullptr;
}

BusyWindow::BusyWindow(QWidget* parent, const QString& text)
{
    // If the window cannot be built, `spinner_` stays null and the caller's long step goes ahead
    // without it.
    try {
        spinner_ = std::make_unique<LoadingSpinner>(parent, text);
        // Painted before the long step starts, which holds the event loop.
        spinner_->paint_now();
    } catch (...) {
        log_debug("ui_components", "[ui_components.busy_window] not shown: " + current_error());
    }
}

BusyWindow::~BusyWindow()
{
    // Closes explicitly so that an exception is logged here instead of leaving the destructor.
    // After a normal close, destroying the spinner finds nothing left to do.
    try {
        if (spinner_) spinner_->close();
    } catch (...) {
        log_debug("ui_components", "[ui_components.busy_window] close failed: " + current_error());
    }
}

// ---- EnhancedTooltip ----------------------------------------------------------

EnhancedTooltip::EnhancedTooltip(QWidget* w, const QString& t, int d) : QObject(w), widget(w), text(t), delay(d)
{
    // Being a child of the widget, the tooltip object is freed with it. With a null widget no
    // filter is installed, so hovering triggers nothing.
    if (w) w->installEventFilter(this);
}

EnhancedTooltip::~EnhancedTooltip()
{
    // The tip window has no parent, so it would outlive its widget if it were not deleted here.
    if (tooltip_window) tooltip_window->deleteLater();
}

bool EnhancedTooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget) {
        switch (event->type()) {
        case QEvent::Enter:
            on_enter();
            break;
        case QEvent::Leave:
            on_leave();
            break;
        case QEvent::MouseButtonPress:
            // Only a left press dismisses the tip or cancels the pending one; other buttons leave
            // it alone.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) on_leave();
            break;
        default:
            break;
        }
    }
    // The event is only observed: the base class returns false, so the widget still receives it.
    return QObject::eventFilter(watched, event);
}

void EnhancedTooltip::on_enter() { schedule_tooltip(); }

void EnhancedTooltip::on_leave()
{
    unschedule_tooltip();
    hide_tooltip();
}

void EnhancedTooltip::schedule_tooltip()
{
    // Entering again restarts the delay, so at most one timer is pending.
    unschedule_tooltip();
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] {
        run_action({.tag = "ui_components.operation", .text = FailureText::text}, [this] { show_tooltip(); });
    });
    timer->start(delay);
}

void EnhancedTooltip::unschedule_tooltip()
{
    if (timer) {
        // deleteLater() acts only when control returns to the event loop, so the timer is stopped
        // first to keep it from firing in between.
        timer->stop();
        timer->deleteLater();
    }
    timer = nullptr;
}

// Centres the tip above the widget with a gap of 10. For an 80 x 30 widget at (100, 200) and a 120
// x 40 tip, x is 100 + 40 - 60 = 80 and y is 190 - 40 = 150. At y = 30 the tip would start at -20,
// so it goes below instead, at 30 + 30 + 10 = 70.
QPoint EnhancedTooltip::place(const QRect& widget_rect, const QSize& tip, const QSize& screen_size)
{
    int x = widget_rect.x() + widget_rect.width() / 2;
    int y = widget_rect.y() - 10;
    x -= tip.width() / 2;
    if (y - tip.height() < 0) y = widget_rect.y() + widget_rect.height() + 10;
    else y -= tip.height();
    if (x < 10) x = 10;
    // Checked after the left margin, so for a tip too wide for both margins the right one wins.
    if (x + tip.width() > screen_size.width() - 10) x = screen_size.width() - tip.width() - 10;
    return {x, y};
}

void EnhancedTooltip::show_tooltip()
{
    // A tip already on screen is kept, so repeated calls do not stack windows. The widget is
    // tested because its position is needed below.
    if (tooltip_window || text.isEmpty() || !widget) return;
    const bool dark = dark_appearance();
    auto* w = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(w);
    panel->setObjectName("qf_tip_panel");
    panel->setStyleSheet(QStringLiteral("#qf_tip_panel { background-color: %1; border-radius: 8px;"
                                        " border: 1px solid %2; }")
                             .arg(dark ? app::palette::TOOLTIP_FILL_DARK : app::palette::TOOLTIP_FILL_LIGHT,
                                  dark ? app::palette::TOOLTIP_BORDER_DARK : app::palette::TOOLTIP_BORDER_LIGHT));
    outer->addWidget(panel);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(10, 6, 10, 6);
    auto* lbl = new QLabel(text, panel);
    lbl->setFont(QFont("Arial", 11));
    lbl->setWordWrap(true);
    lbl->setMaximumWidth(300);
    lbl->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                           .arg(dark ? app::palette::TOOLTIP_TEXT_DARK : app::palette::TOOLTIP_TEXT_LIGHT));
    inner->addWidget(lbl);
    // Sized before it is placed, since the placement depends on the wrapped text's final size.
    w->adjustSize();
    const QPoint top_left = widget->mapToGlobal(QPoint(0, 0));
    const QRect screen = screen_rect_for(widget);
    w->move(place(QRect(top_left, widget->size()), w->size(), screen.size()));
    w->setWindowOpacity(0.0);
    w->show();
    w->raise();
    tooltip_window = w;
    QPointer<EnhancedTooltip> self(this);
    for (int i = 0; i < 11; ++i) {
        // Rises by tenths to 0.9 and ends at 0.95 after 150 ms, leaving the tip very slightly
        // see-through.
        const double alpha = i < 10 ? i / 10.0 : 0.95;
        // Each step goes through `tooltip_window` instead of capturing the window, so once
        // hide_tooltip clears that pointer the remaining fade-in steps have no effect on the
        // window fading out.
        QTimer::singleShot(i * 15, this, [self, alpha] {
            if (self) self->_set_alpha(alpha);
        });
    }
}

void EnhancedTooltip::_set_alpha(double alpha)
{
    if (!tooltip_window) return;
    run_action(tooltip_window, {.tag = "ui_components._set_alpha", .text = FailureText::text},
               [&] { tooltip_window->setWindowOpacity(alpha); });
}

void EnhancedTooltip::hide_tooltip()
{
    if (!tooltip_window) return;
    QPointer<QWidget> w = tooltip_window;
    // Cleared before the fade-out starts, so a new tip can open while the old one is still
    // disappearing; the local copy carries the old window through its last steps.
    tooltip_window = nullptr;
    for (int i = 0; i < 11; ++i) {
        const double alpha = 1.0 - i / 10.0;
        QTimer::singleShot(i * 10, w, [w, alpha] {
            if (w) w->setWindowOpacity(alpha);
        });
    }
    QTimer::singleShot(110, w, [w] {
        if (w) w->deleteLater();
    });
}

void EnhancedTooltip::_destroy_tooltip()
{
    if (tooltip_window) tooltip_window->deleteLater();
    tooltip_window = nullptr;
}

// Each call adds a separate tooltip with its own event filter. Calling it again on the same widget
// does not replace the earlier text; change `text` on the returned object for that.
EnhancedTooltip* add_tooltip(QWidget* widget, const QString& text, int delay)
{
    return new EnhancedTooltip(widget, text, delay);
}

// ---- Friendly errors ------------------------------------------------------------

const std::vector<std::pair<std::string, std::string>>& ERROR_TRANSLATIONS()
{
    // The first matching row wins, and matching is case-sensitive. The first row must stay first,
    // because the lookup returns it directly for the "InvalidTag" kind.
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"invalid tag", "Mot de passe incorrect. Le coffre ne peut pas être déverrouillé."},
        {"Incorrect decryption", "Mot de passe incorrect. Veuillez réessayer."},
        {"MAC check failed", "Mot de passe incorrect. Le coffre est protégé."},
        {"FileNotFoundError", "Fichier introuvable. Vérifiez que le chemin est correct."},
        {"PermissionError", "Accès refusé. Vérifiez les permissions du fichier."},
        {"IsADirectoryError", "Le chemin spécifié est un dossier, pas un fichier."},
        {"FileExistsError", "Ce fichier existe déjà."},
        {"ValueError", "Valeur invalide. Vérifiez votre saisie."},
        {"invalid literal for int()", "Veuillez entrer un nombre valide."},
        {"could not convert string to float", "Veuillez entrer un nombre décimal valide."},
        {"KeyError", "Donnée manquante. Le fichier est peut-être corrompu."},
        {"JSONDecodeError", "Format de fichier invalide. Le fichier est corrompu."},
        {"UnicodeDecodeError", "Encodage invalide. Le fichier n'est pas au bon format."},
        {"ConnectionError", "Impossible de se connecter. Vérifiez votre connexion."},
        {"Timeout", "Délai d'attente dépassé. Réessayez ultérieurement."},
        {"ConnectionRefusedError", "Connexion refusée par le serveur."},
    };
    return table;
}

std::string get_user_friendly_error(const std::string& kind, const std::string& text)
{
    const auto& table = ERROR_TRANSLATIONS();
    // The vault cipher's authentication failure is row 1 whatever its text.
    if (kind == "InvalidTag") return table.front().second;
    // Our time-out kind stands for the "Timeout" condition.
    const std::string effective_kind = kind == "TimeoutError" ? "Timeout" : kind;
    // A key matches anywhere in the text but must equal the whole kind. Kind "ValueError" with the
    // text "invalid literal for int()" stops at the "ValueError" row, which comes earlier. With an
    // empty text only the kind can match.
    for (const auto& [key, message] : table) {
        if (text.find(key) != std::string::npos || effective_kind == key) return message;
    }
    // Shows the kind as it was received but not the error's text, which may hold details such as a
    // path.
    return "Une erreur est survenue. Si le problème persiste, contactez le support.\n\nDétails techniques : " + kind;
}

std::string get_user_friendly_error(const std::exception& error)
{
    return get_user_friendly_error(qf::error_kind(error), error.what());
}

std::string get_user_friendly_error_current()
{
    // Needs an exception being handled, since both the kind and the text are read from it.
    return get_user_friendly_error(qf::current_error_kind(), qf::current_error_text());
}

}  // namespace qf::app
