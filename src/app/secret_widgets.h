// Widgets that hold a password (an entry form's field, a revealed password)
// let it go by overwriting it: a widget's text is freed like any text, and
// a freed block keeps its bytes.
#pragma once

#include <QString>

class QLabel;
class QLineEdit;

namespace qf::app {

// Overwrites the field's text and the copy its display holds while the
// text is shown (echo mode Normal), then empties the field; its undo steps
// go with it.
void wipe_field(QLineEdit* field);
// Overwrites the display copy of a shown field (before it is masked again,
// which frees that copy).
void wipe_display_copy(QLineEdit* field);
// Masks a shown field again (echo mode Password) leaving no copy of its
// text behind; its undo steps go.
void mask_field(QLineEdit* field);
// Overwrites the label's text, then shows `replacement`.
void wipe_label_text(QLabel* label, const QString& replacement = {});

}  // namespace qf::app
