// Look and opening of the analysis windows (the audit report, the entry
// audit popup, the PDF options): filled buttons with a visible keyboard
// focus, labels in a fixed font and colour, and the opening step that
// raises a window and keeps it above the others for its first 100 ms.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace qf::analysis {

// A filled button in `colour` (and `hover` under the mouse), white text,
// a light ring while it has the keyboard focus; `width` is the least it
// takes (a longer label widens it), 0 keeps its own.
QPushButton* filled_button(QWidget* parent, const QString& text, const char* colour, const char* hover,
                           int width = 0);

// A label in Arial `size` (bold when asked) and `colour`, on a transparent
// background; `wrap_width` > 0 wraps it at that width.
QLabel* styled_label(QWidget* parent, const QString& text, int size, bool bold, const char* colour,
                     int wrap_width = 0);

// Gives `window` width x height centred on its screen (fixed size when
// asked), shows it raised and focused, on top of the others for 100 ms.
void open_on_top(QWidget* window, int width, int height, bool fixed_size);

// A translated text as a QString.
QString tr_q(const char* key, const char* default_text);

}  // namespace qf::analysis
