/*
 * Builds the small pieces that windows are put together from: styled labels, buttons, frames,
 * separators, hover tips, a timed password reveal and the logo. The sheet functions turn colours
 * and look structs into style sheet text, and the builders set such text on a new widget. Widgets
 * made here belong to their Qt parent or to the layout's widget, whereas the tooltip window has no
 * parent and is deleted by its SimpleTooltip. Button clicks and the password remask run through
 * run_action; the logo loaders catch failures themselves, log them and return an empty result.
 */
#include "app/ui_helpers.h"

#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/style_widgets.h"
#include "app/text.h"
#include "core/i18n.h"
#include "core/paths.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <filesystem>

namespace qf::app {

QFont ui_fallback::SEC()
{
    QFont f("Arial", 14);
    f.setBold(true);
    return f;
}

QString button_style(const QString& fg, const QString& hover, const QString& text_colour)
{
    // The arguments go in after css() has returned, so css() does not see them: an @ name passed
    // as a colour would stay in the sheet as it is.
    return app::css(
               "QPushButton { background-color: %1; color: %3; border: none; border-radius: 6px;"
               " padding: 6px 10px; }"
               " QPushButton:hover { background-color: %2; }"
               " QPushButton:disabled { color: @GRAY_500; }")
        .arg(fg, hover, text_colour);
}

QLabel* plain_label(QWidget* parent, const QString& text, const QString& style)
{
    auto* label = new QLabel(text, parent);
    // Shows the text literally: "<b>x</b>" appears with its tags, where QLabel's default format
    // would render it as bold.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

QLabel* styled_label(QWidget* parent, const QString& text, const core::UiFont& font, std::string_view colour)
{
    auto* label = new QLabel(text, parent);
    label->setFont(core::to_qfont(font));
    label->setStyleSheet("color: " + qs(colour) + ";");
    return label;
}

QFrame* panel_frame(QWidget* parent, const QString& name, const QString& fill, int radius)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // The #name selector keeps the fill and the rounding to this frame. QLabel is a QFrame too, so
    // a plain QFrame rule would also reach the labels inside. The name must therefore be usable as
    // a style sheet identifier.
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; }").arg(name, fill).arg(radius));
    return frame;
}

QString check_box_sheet(const QString& text_colour)
{
    // The order of the indicator rules matters: where two of equal weight match, the later one
    // wins. A box that is checked and disabled keeps the checked background but takes the disabled
    // border colour, and the focus border comes last of all.
    return css("QCheckBox { color: %1; background: transparent; spacing: 8px; }"
               " QCheckBox::indicator { width: 14px; height: 14px; border: 2px solid @TEXT_TERTIARY;"
               " border-radius: 4px; background: @NIGHT_PANEL; }"
               " QCheckBox::indicator:checked { background: @BUTTON_PRIMARY_HOVER; border-color: @BLUE_300; }"
               " QCheckBox::indicator:disabled { border-color: @SLATE_500; }"
               " QCheckBox:focus { color: @WHITE; }"
               " QCheckBox::indicator:focus { border-color: @SLATE_200; }")
        .arg(text_colour);
}

// Collects the normal state first and leaves out what the look does not set. Fill "#222", text
// "#fff", borderless, radius 6 and no padding or extra give "background: #222; color: #fff;
// border: none; border-radius: 6px;". The extra text is added unchanged, so it must be made of
// whole declarations.
QString button_sheet(const ButtonLook& look)
{
    QString button = QStringLiteral("background: %1; color: %2;").arg(look.fill, look.text);
    if (look.borderless) button += QStringLiteral(" border: none;");
    button += QStringLiteral(" border-radius: %1px;").arg(look.radius);
    if (!look.padding.isEmpty()) button += QStringLiteral(" padding: %1;").arg(look.padding);
    if (!look.extra.isEmpty()) button += QLatin1Char(' ') + look.extra;
    QString sheet = QStringLiteral("QPushButton { %1 }QPushButton:hover { background: %2; }").arg(button, look.hover);
    // With both disabled values empty the rule is left out. With one set, only that property is
    // written and the other keeps its normal value.
    if (!look.disabled_fill.isEmpty() || !look.disabled_text.isEmpty()) {
        QString disabled;
        if (!look.disabled_fill.isEmpty()) disabled += QStringLiteral("background: %1; ").arg(look.disabled_fill);
        if (!look.disabled_text.isEmpty()) disabled += QStringLiteral("color: %1; ").arg(look.disabled_text);
        sheet += QStringLiteral("QPushButton:disabled { %1}").arg(disabled);
    }
    return sheet;
}

QPushButton* styled_button(QWidget* parent, const QString& text, const ButtonLook& look, int min_width, int height)
{
    auto* button = new QPushButton(text, parent);
    if (min_width > 0) button->setMinimumWidth(min_width);
    // A positive height fixes both directions: the button stays at its label's width, but not
    // below min_width, and a layout cannot stretch it. With 0 the layout keeps control of its
    // size.
    if (height > 0) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setFixedHeight(height);
    }
    button->setStyleSheet(button_sheet(look));
    return button;
}

QLabel* styled_label(QWidget* parent, const QString& text, int point_size, bool bold, const QString& colour,
                     int wrap_width)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font("Arial", point_size);
    font.setBold(bold);
    label->setFont(font);
    set_label_colour(label, colour);
    // The label wraps only because both are set: word wrap allows the break and the maximum width
    // forces it. With 0 the text stays on its own lines.
    if (wrap_width > 0) {
        label->setWordWrap(true);
        label->setMaximumWidth(wrap_width);
    }
    return label;
}

// Replaces the label's whole style sheet, so rules set on it earlier are lost. An empty colour
// writes no colour rule and leaves the text to the palette or to a parent's sheet.
void set_label_colour(QLabel* label, const QString& colour)
{
    label->setStyleSheet(colour.isEmpty()
                             ? QStringLiteral("background: transparent; border: none;")
                             : QStringLiteral("color: %1; background: transparent; border: none;").arg(colour));
}

QString filled_sheet(const FilledLook& look)
{
    // The transparent 2px border holds the room that the focus border needs; without it the
    // button's content would shift when focus arrives. Each arg() call fills the lowest marks
    // still open, so the calls must follow the numbers: fill to %1, radius to %2, then padding,
    // hover and focus to %3, %4 and %5.
    QString sheet = QStringLiteral(
                        "QPushButton { background-color: %1; color: white; border: 2px solid transparent;"
                        " border-radius: %2px; padding: %3; }"
                        " QPushButton:hover { background-color: %4; }"
                        " QPushButton:focus { border: 2px solid %5; }")
                        .arg(look.fill)
                        .arg(look.radius)
                        .arg(look.padding, look.hover, look.focus);
    if (!look.disabled_fill.isEmpty() || !look.disabled_text.isEmpty()) {
        sheet += QStringLiteral(" QPushButton:disabled {");
        if (!look.disabled_fill.isEmpty()) sheet += QStringLiteral(" background-color: %1;").arg(look.disabled_fill);
        if (!look.disabled_text.isEmpty()) sheet += QStringLiteral(" color: %1;").arg(look.disabled_text);
        sheet += QStringLiteral(" }");
    }
    return sheet;
}

QPushButton* filled_button(QWidget* parent, const QString& text, const FilledLook& look, int min_width)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(filled_sheet(look));
    QFont font("Arial", look.point_size);
    font.setBold(look.bold);
    button->setFont(font);
    // In a QDialog a push button is auto-default, so the Enter key can press it. Both flags are
    // cleared for a look that must not react to Enter.
    if (!look.auto_default) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    if (min_width > 0) {
        button->setMinimumWidth(min_width);
        // Fixed stops a layout from stretching the button sideways; the vertical policy is read
        // back so that it stays as it was.
        button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
    }
    return button;
}

// The match is exact, and whatever is not one of the three names gets the danger colours, a
// misspelt or capitalised kind included.
ButtonColours ui_button_colours(const QString& kind)
{
    if (kind == "primary") return ui_fallback::BTN_PRIMARY;
    if (kind == "neutral") return ui_fallback::BTN_NEUTRAL;
    if (kind == "success") return ui_fallback::BTN_SUCCESS;
    return ui_fallback::BTN_DANGER;
}

QPushButton* ui_button(QWidget* parent, const QString& text, const QString& kind, std::function<void()> action,
                       int width)
{
    auto* button = new QPushButton(text, parent);
    const ButtonColours colours = ui_button_colours(kind);
    button->setStyleSheet(button_style(colours.fg, colours.hover));
    // Keeps the two colours on the widget as properties, so code that holds only the button can
    // read them without parsing its style sheet.
    button->setProperty("qf_fg", colours.fg);
    button->setProperty("qf_hover", colours.hover);
    // The width is the least it takes; a longer label (another language)
    // widens it to the label's own width.
    button->setMinimumWidth(width > 0 ? width : ui_fallback::BTN_W);
    button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
    // An empty std::function would throw when called, so such a button gets no handler. The action
    // is moved into the connection and lives as long as the button; what it refers to must live as
    // long too.
    if (action) {
        QObject::connect(button, &QPushButton::clicked, button, [button, action = std::move(action)] {
            run_action(button, {.tag = "ui_helpers.operation", .text = FailureText::text}, action);
        });
    }
    return button;
}

int ui_section_title(QGridLayout* grid, const QString& text, int row, int column, int columnspan)
{
    auto* label = new QLabel(text);
    label->setFont(ui_fallback::SEC());
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ui_fallback::TEXT_MAIN));
    label->setContentsMargins(ui_fallback::PAD_X, 10, ui_fallback::PAD_X, 6);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label is made without a parent; adding it to the grid hands it to the widget that the
    // grid lays out.
    if (grid) grid->addWidget(label, row, column, 1, columnspan, Qt::AlignLeft);
    // The next free row: a title in row 4 returns 5, so calls can be chained down the grid.
    return row + 1;
}

std::optional<int> ui_separator(QWidget* parent, QGridLayout* grid, std::optional<int> row, int column,
                                int columnspan, int pady_top, int pady_bottom)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    // The spacing is made of the holder's margins, so the line itself stays 1 pixel high: 8 above
    // and 4 below make a holder 13 pixels high.
    layout->setContentsMargins(ui_fallback::PAD_X, pady_top, ui_fallback::PAD_X, pady_bottom);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    line->setStyleSheet(app::css("background-color: @LINE; border: none;"));
    layout->addWidget(line);
    // Needs both a row and a grid. Otherwise the holder is appended to the parent's own layout, if
    // it has one, and the empty result says that no grid row was used.
    if (row && grid) {
        grid->addWidget(holder, *row, column, 1, columnspan);
        return *row + 1;
    }
    if (parent && parent->layout()) parent->layout()->addWidget(holder);
    return std::nullopt;
}

// ---- SimpleTooltip ----------------------------------------------------------

SimpleTooltip::SimpleTooltip(QWidget* w, const QString& t, int d) : QObject(w), widget(w), text(t), delay(d)
{
    // The tooltip is a child of the widget it watches and is deleted with it, so the creator need
    // not keep it. A null widget leaves it idle.
    if (w) w->installEventFilter(this);
}

SimpleTooltip::~SimpleTooltip()
{
    // The tip window has no parent that would delete it, so a tip still showing has to be removed
    // here.
    if (tip) tip->deleteLater();
}

bool SimpleTooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget) {
        if (event->type() == QEvent::Enter) _schedule();
        else if (event->type() == QEvent::Leave) _hide();
    }
    // The base class returns false, so Enter and Leave are only observed and still reach the
    // widget.
    return QObject::eventFilter(watched, event);
}

void SimpleTooltip::_schedule()
{
    // One timer serves all hovers and starts over each time: with a delay of 500, entering again
    // after 300 ms shows the tip 500 ms after the second entry.
    if (_job) _job->stop();
    else {
        _job = new QTimer(this);
        _job->setSingleShot(true);
        connect(_job, &QTimer::timeout, this, [this] { _show(); });
    }
    _job->start(delay);
}

void SimpleTooltip::_show()
{
    // A tip already on screen stops a second one, which would overwrite the pointer and leave the
    // first window without anyone to remove it.
    if (tip || text.isEmpty() || !widget) return;
    try {
        auto* window = new QLabel(text, nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Keeps keyboard focus where it is, so a tip does not interrupt typing.
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        QFont f("Arial", 10);
        window->setFont(f);
        window->setStyleSheet(
            app::css("QLabel { color: @TEXT_MAIN; background-color: @NIGHT_PANEL; padding: 6px 10px; }"));
        // Starts at the widget's lower left corner on the screen: a widget at (100, 200) that is
        // 30 high puts the tip at (110, 236).
        const QPoint origin = widget->mapToGlobal(QPoint(0, widget->height()));
        window->move(origin.x() + 10, origin.y() + 6);
        window->show();
        tip = window;
    } catch (...) {
        tip = nullptr;
    }
}

void SimpleTooltip::_hide()
{
    run_action({.tag = "ui_helpers._hide", .text = FailureText::text}, [&] {
        if (_job) _job->stop();
    });
    run_action({.tag = "ui_helpers.operation", .text = FailureText::text}, [&] {
        if (tip) tip->deleteLater();
    });
    // deleteLater only deletes once the event loop runs again, so the pointer is cleared now.
    // Otherwise _show would take the old window for a visible tip and return.
    tip = nullptr;
}

// ---- reveal_entry_temporarily ---------------------------------------------

void reveal_entry_temporarily(QLineEdit* entry, double seconds, const QString& mask)
{
    if (!entry) return;
    const Action remask{.tag = "ui_helpers._remask", .text = FailureText::text};
    run_action(entry, remask, [&] {
        // A second reveal replaces the first timer: two 5-second reveals started 3 seconds apart
        // mask the text at 8 seconds, not at 5. The old timer exists until the event loop deletes
        // it, so its name is cleared to let the next search find only the new one.
        if (auto* old = entry->findChild<QTimer*>("_reveal_job", Qt::FindDirectChildrenOnly)) {
            old->stop();
            old->deleteLater();
            old->setObjectName(QString());
        }
        entry->setEchoMode(QLineEdit::Normal);
        auto* job = new QTimer(entry);
        job->setObjectName("_reveal_job");
        job->setSingleShot(true);
        // Copied because the timeout comes after this function has returned, when the caller's
        // string may be gone.
        const QString mask_char = mask;
        QObject::connect(job, &QTimer::timeout, entry, [entry, job, mask_char] {
            run_action(entry, {.tag = "ui_helpers._remask", .text = FailureText::text}, [&] {
                // The style property takes the character as a decimal code: a mask of "*" gives
                // 42, and an empty mask gives 8226, the bullet. Only the first character of the
                // mask counts.
                const QString rule = QStringLiteral("lineedit-password-character: %1;")
                                         .arg(mask_char.isEmpty() ? 0x2022 : mask_char.at(0).unicode());
                // Without this test each reveal would append the same rule again and the sheet
                // would keep growing.
                if (!entry->styleSheet().contains(rule))
                    entry->setStyleSheet(entry->styleSheet() + QStringLiteral(" QLineEdit { %1 }").arg(rule));
                entry->setEchoMode(QLineEdit::Password);
                // The timer is deleted later and not at once because this code runs inside its own
                // timeout signal.
                job->deleteLater();
                job->setObjectName(QString());
            });
        });
        // Seconds become whole milliseconds, the rest cut off: 1.5 gives 1500.
        job->start(static_cast<int>(seconds * 1000));
    });
}

// ---- load_logo ------------------------------------------------------------

namespace {
std::filesystem::path resource_folder()
{
    return core::resource_dir();
}
}  // namespace

// Returns the logo as a square of the given size, or nothing when the file is absent or cannot be
// decoded; both cases are logged, so the caller only has to test the result. The proportions are
// not kept: a 200 by 100 image asked for at 50 comes out as 50 by 50.
std::optional<QPixmap> load_logo(int size)
{
    try {
        const auto path = resource_folder() / "quillforge_logo.png";
        const QString qpath = QString::fromStdString(path.string());
        const bool exists = QFileInfo::exists(qpath);
        log_debug("app", "[DEBUG LOGO] Recherche logo à : " + path.string());
        log_debug("app", std::string("[DEBUG LOGO] Fichier existe ? ") + (exists ? "True" : "False"));
        if (!exists) {
            log_debug("app", "[DEBUG LOGO] [ERROR] Logo non trouvé à " + path.string());
            return std::nullopt;
        }
        log_debug("app", "[DEBUG LOGO] OK Logo trouvé ! Chargement...");
        QImageReader reader(qpath);
        QImage image = reader.read();
        // Thrown to reach the handler below, so a decoding failure is logged and returned in the
        // same way as an exception from the calls around it.
        if (image.isNull()) throw std::runtime_error(reader.errorString().toStdString());
        QPixmap pixmap = QPixmap::fromImage(
            image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        log_debug("app", "[DEBUG LOGO] OK Logo chargé avec succès !");
        return pixmap;
    } catch (...) {
        log_debug("app", "[DEBUG LOGO] [ERROR] ERREUR lors du chargement : " + current_error());
        return std::nullopt;
    }
}

QIcon logo_icon()
{
    try {
        const auto path = resource_folder() / "quillforge_logo.png";
        QImageReader reader(QString::fromStdString(path.string()));
        const QImage image = reader.read();
        // There is no separate test for the file: reading a missing one also gives a null image,
        // and the reader's error text tells the cases apart in the log.
        if (image.isNull()) {
            log_debug("app", "[DEBUG LOGO] no window icon: " + reader.errorString().toStdString());
            return {};
        }
        QIcon icon;
        // Each size is scaled from the full image and not from the one before, so losses do not
        // add up. With several sizes stored, Qt can pick a close one for a title bar or a task
        // switcher.
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            icon.addPixmap(QPixmap::fromImage(image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        return icon;
    } catch (...) {
        log_debug("app", "[DEBUG LOGO] no window icon: " + current_error());
        return {};
    }
}

QString tr_lang(const char* key, const char* french, const char* english)
{
    // The language decides only which text goes along as the fallback for the key; a language
    // other than "en" gets the French one.
    const bool en = core::get_language() == "en";
    return QString::fromStdString(core::tr(key, en ? english : french));
}

}  // namespace qf::app
