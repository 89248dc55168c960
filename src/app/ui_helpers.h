// Small widget helpers the pages share: buttons coloured by kind, section
// titles, separators, a plain hover tooltip, the temporary reveal of a masked
// field, the look-alike character set and the program's logo.
#pragma once

#include "app/palette.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <string_view>

class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

namespace qf::app {

// This unit's own look (not the core style table).
struct ButtonColours {
    QString fg;
    QString hover;
};
namespace ui_fallback {
inline constexpr int PAD_X = 12;
inline constexpr const char* TEXT_MAIN = app::palette::TEXT_MAIN;
QFont SEC();  // Arial 14 bold
inline constexpr int BTN_W = 120;
inline const ButtonColours BTN_PRIMARY{app::palette::SKY_500, app::palette::SKY_600};
inline const ButtonColours BTN_NEUTRAL{app::palette::LINE, app::palette::BTN_NEUTRAL_HOVER};
inline const ButtonColours BTN_SUCCESS{app::palette::TOAST_SUCCESS, app::palette::GREEN_600};
inline const ButtonColours BTN_DANGER{app::palette::BTN_DANGER, app::palette::RED_800};
}  // namespace ui_fallback

// Look-alike characters that the random and batch generators leave out.
inline constexpr const char* AMBIGUOUS_CHARS = "0O1lI";

// Style sheet of a filled button with a hover colour.
QString button_style(const QString& fg, const QString& hover, const QString& text_colour = "white");

// The look of a styled button (the pages' filled buttons).
struct ButtonLook {
    QString fill = {};
    QString hover = {};  // fill under the mouse
    QString text = "white";
    int radius = 6;
    bool borderless = false;  // "border: none"
    QString padding = {};     // e.g. "0 6px"; empty: the style's own
    QString extra = {};       // more declarations for the button itself
    QString disabled_fill = {};  // empty: no disabled rule for it
    QString disabled_text = {};
};
// Its style sheet.
QString button_sheet(const ButtonLook& look);
// A button of that look; `min_width` > 0 is a minimum (a longer label or
// another language widens it), `height` > 0 fixes the height and keeps the
// width to its label (fixed size policy).
QPushButton* styled_button(QWidget* parent, const QString& text, const ButtonLook& look, int min_width = 0,
                           int height = 0);

// A label showing `text` as plain text (never markup) in the look of the
// style sheet `style`.
QLabel* plain_label(QWidget* parent, const QString& text, const QString& style);
// A label in a font of the core style table and a colour ("color: <colour>;").
QLabel* styled_label(QWidget* parent, const QString& text, const core::UiFont& font, std::string_view colour);
// A frame named `name` filled with `fill`, its corners rounded by `radius`.
QFrame* panel_frame(QWidget* parent, const QString& name, const QString& fill, int radius);
// A label in Arial `point_size` (bold when asked) in `colour` (the inherited
// colour when empty), on a transparent background without a border, shown
// as plain text; `wrap_width` > 0 wraps it at that width.
QLabel* styled_label(QWidget* parent, const QString& text, int point_size, bool bold = false,
                     const QString& colour = {}, int wrap_width = 0);
// Gives a styled label another colour.
void set_label_colour(QLabel* label, const QString& colour);

// The look of a filled button with white text and a visible ring while it
// has the keyboard focus (the analysis windows', the import wizard's and the
// dashboard cards' buttons).
struct FilledLook {
    QString fill{};
    QString hover{};  // fill under the mouse
    int radius = 8;
    QString padding = QStringLiteral("6px 14px");
    QString focus = palette::FOCUS_RING;  // the ring's colour
    QString disabled_fill{};              // empty: no disabled rule for it
    QString disabled_text{};
    int point_size = 11;  // Arial
    bool bold = false;
    // false: Return presses it only when it has the focus and the window's
    // keys say so, never as a dialog's default.
    bool auto_default = true;
};
// Its style sheet.
QString filled_sheet(const FilledLook& look);
// A button of that look; `min_width` > 0 is the least it takes (a longer
// label widens it) and keeps it to that width in a row.
QPushButton* filled_button(QWidget* parent, const QString& text, const FilledLook& look, int min_width = 0);

// Style sheet of a check box on the dark pages: its text in `text_colour`
// and a box with a light outline that shows whether it is ticked or not
// (the style's own box is drawn dark on dark and cannot be seen unticked);
// ticked, the box fills with blue.
QString check_box_sheet(const QString& text_colour);

// A button coloured by kind ("primary", "neutral", "success"; anything else
// takes the danger colours), `width` or 120 pixels wide, not yet placed.
QPushButton* ui_button(QWidget* parent, const QString& text, const QString& kind = "primary",
                       std::function<void()> action = {}, int width = 0);
// Colours of a kind.
ButtonColours ui_button_colours(const QString& kind);

// A section title at `row` of the grid; returns row + 1.
int ui_section_title(QGridLayout* grid, const QString& text, int row = 0, int column = 0, int columnspan = 3);
// A horizontal line. With a grid and a row: placed there, returns row + 1.
// Without a row: appended to `parent`'s layout, returns nothing.
std::optional<int> ui_separator(QWidget* parent, QGridLayout* grid = nullptr, std::optional<int> row = std::nullopt,
                                int column = 0, int columnspan = 3, int pady_top = 10, int pady_bottom = 8);

// A plain tooltip shown `delay` ms after the pointer enters the widget.
class SimpleTooltip : public QObject {
    Q_OBJECT
public:
    SimpleTooltip(QWidget* widget, const QString& text, int delay = 350);
    ~SimpleTooltip() override;

    void _schedule();
    void _show();
    void _hide();

    QPointer<QWidget> widget;
    QString text;
    int delay = 350;
    QPointer<QTimer> _job;
    QPointer<QWidget> tip;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows a masked field in clear and masks it again after `seconds`
// (a second call restarts the delay). Only the drawing changes.
void reveal_entry_temporarily(QLineEdit* entry, double seconds = 5.0, const QString& mask = QStringLiteral("•"));

// Text of a message the program adds of its own (no table text exists in
// either language for it): the language table's text for `key` when there is
// one, else `english` when the program runs in English and `french`
// otherwise, so one box never mixes the two languages.
QString tr_lang(const char* key, const char* french, const char* english);

// The logo `quillforge_logo.png` of the resource folder as a size x size
// picture, or nothing when the file is missing or unreadable.
std::optional<QPixmap> load_logo(int size = 96);
// The same logo as the program's window icon (the system picks the size it
// draws), or a null icon when the file is missing or unreadable.
QIcon logo_icon();

}  // namespace qf::app
