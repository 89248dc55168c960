#include "app/secret_widgets.h"

#include "core/secret.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace qf::app {
namespace {

// What Qt reserves for a masked field's text, with room to spare.
constexpr qsizetype MASKED_FIELD_ROOM = 32;

}  // namespace

void wipe_display_copy(QLineEdit* field)
{
    // A shown field lays out a copy of its text of its own, held twice by
    // its layout, and once by the copy read here. A masked field's display
    // holds its mask characters only.
    if (field != nullptr && field->echoMode() == QLineEdit::Normal) core::wipe_shared(field->displayText(), 3);
}

void mask_field(QLineEdit* field)
{
    if (field == nullptr || field->echoMode() == QLineEdit::Password) return;
    {
        // A masked field's text is given a block of at least 30 characters
        // (Qt's own guard against moving it while it is typed); a smaller
        // block would be moved and freed as it is. The text moves here to a
        // large enough block, the old one wiped.
        const QString current = field->text();
        if (!current.isEmpty() && current.capacity() < MASKED_FIELD_ROOM) {
            QString larger;
            larger.reserve(std::max<qsizetype>(MASKED_FIELD_ROOM, current.size()));
            larger.append(current);
            wipe_display_copy(field);
            core::wipe_shared(current, 2);
            field->setText(larger);
        }
    }
    wipe_display_copy(field);
    field->setEchoMode(QLineEdit::Password);
}

void wipe_field(QLineEdit* field)
{
    if (field == nullptr) return;
    wipe_display_copy(field);
    // Held by the field, by its display (when the text is shown and the
    // display shares it) and by the copy read here.
    core::wipe_shared(field->text(), 3);
    // setText() rather than clear(): it drops the undo steps as well.
    field->setText(QString());
}

void wipe_label_text(QLabel* label, const QString& replacement)
{
    if (label == nullptr) return;
    // Held by the label and by the copy read here; a text others share (a
    // fixed caption) is theirs.
    core::wipe_shared(label->text(), 2);
    label->setText(replacement);
}

}  // namespace qf::app
