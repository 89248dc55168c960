// What screen readers and keyboard users need of the pages' widgets: an
// accessible name for every input, icon-only button, table and list (in the
// current language), labels bound to the field they describe, and choices
// among a few buttons exposed as one exclusive choice.
//
// A widget with a visible text of words (a button "Copier") needs nothing
// here; one showing only an emoji or a symbol ("👁️", "🔄", "✕"), a field, a
// table or a list does.
#pragma once

#include <QList>
#include <QPushButton>
#include <QString>

#include <string_view>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QObject;
class QWidget;

namespace qf::app {

// Names `widget` for screen readers with the translation of `key` (default
// `fallback`, as for trq).
void set_accessible_name(QWidget* widget, std::string_view key, std::string_view fallback);

// `label` describes `field`: it becomes the field's buddy (its mnemonic, if
// any, focuses the field) and the field is named by the label's text, without
// its closing colon and blanks ("Recherche :" names the field "Recherche").
// A field that already has a name keeps it.
void label_widget(QLabel* label, QWidget* field);
// A form laid out as a grid: in each row whose first column holds a label
// (alone in that column) and whose second column holds a field, or a row of
// widgets starting with one, the label labels that field (label_widget).
// Rows of other shapes (a title across the columns, a row of buttons) are
// left alone.
void label_grid_rows(QGridLayout* grid);
// A label's text as a name: markup and mnemonics removed, the closing colon
// and blanks dropped.
QString name_from_label(const QString& text);

// A button of a segmented picker: it looks and acts as a push button, and
// screen readers read it as a radio button (named by its text, checked or
// not, selected by a press).
class ChoiceButton : public QPushButton {
    Q_OBJECT
public:
    ChoiceButton(const QString& text, QWidget* parent = nullptr);
};

// Makes `buttons` one exclusive choice: exactly one stays checked (pressing
// the checked one keeps it), Tab stops once in the group, at the checked
// button, and the arrow keys select among them. The group is owned by
// `owner`.
QButtonGroup* exclusive_choice(QObject* owner, const QList<ChoiceButton*>& buttons);

// Whether `text` names something for a listener: it holds at least one
// letter or digit (an emoji or a symbol alone does not).
bool is_spoken_name(const QString& text);

}  // namespace qf::app
