// Building blocks shared by the dashboard widgets: the kit's text adapters,
// the trace of a failure, how a widget reports a toast, and the few styled
// pieces (cards, labels, buttons, scroll areas) every card is made of. The
// widget units log through app/log.h under "widgets.<unit>".
//
// Widgets never reach the main window: a toast goes through the ToastFn the
// caller handed over (the real toast on `parent` when none was given).
#pragma once

#include "app/text.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace qf::widgets {

// The kit's text adapters (app/text.h), under the names the cards use.
using app::qs;
using app::utf8;

// The trace of the exception in flight (inside a catch block) on standard
// error, after the log line the caller wrote.
void print_current_trace();

// How a widget shows a toast: (message, kind "success" / "error" / "warning"
// / "info").
using ToastFn = std::function<void(const QString& message, const QString& kind)>;
// Through `toast` when set, else the real toast on `parent`. Never throws.
void show_toast(const ToastFn& toast, QWidget* parent, const QString& message, const QString& kind);

// A frame named `object_name` with a background, a corner radius and an
// optional border (only the frame itself is styled, not its children).
QFrame* make_card(QWidget* parent, const char* object_name, const QString& background, int radius,
                  const QString& border = {}, int border_width = 1);
// The kit's styled label (app::styled_label), under the name the dashboard
// page uses.
QLabel* make_label(QWidget* parent, const QString& text, int point_size, bool bold = false,
                   const QString& colour = {});
// The cards' button: the kit's filled button (app::filled_button) with
// `background` and `hover`, a corner radius, a thin padding, a grey text
// when disabled, never a default button; `height` fixed when > 0.
QPushButton* make_button(QWidget* parent, const QString& text, const QString& background, const QString& hover,
                         int radius, int height = 0, int point_size = 11, bool bold = false);
// A transparent scroll area whose content column is returned in `column`.
// It never scrolls sideways: its content follows its width, so the labels
// in it wrap.
QScrollArea* make_scroll_area(QWidget* parent, QVBoxLayout** column);
// The same for a dashboard card's sections: the area asks its layout for
// the whole height of its content (at least `least_height`), so the card
// shows its sections whole wherever the page has room; only a card held
// shorter than that scrolls.
QScrollArea* make_fitting_scroll_area(QWidget* parent, QVBoxLayout** column, int least_height = 0);
// Deletes every widget and nested layout of `layout` now.
void clear_layout(QLayout* layout);

}  // namespace qf::widgets
