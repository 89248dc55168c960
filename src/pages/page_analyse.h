// The password analysis page (key "ana"): examines one password typed into
// a masked field or taken from the clipboard and shows the core's score and
// level in the level's colour, the length, the character types found,
// whether it meets the fixed recommended policy (12 characters, 3 types)
// and the advice lines.
//
// The password is only examined: it is not stored, logged, recorded or
// sent anywhere, and the clipboard is only read (never cleared, never
// recorded). The rules live in analysis/password_analysis.h; the page reads
// its field, calls them and draws. The page has no refresh of its own.
//
// Failures: an empty field and a clipboard without text (or with blanks
// only) show a warning box and leave the previous results shown; any other
// failure while analysing shows the "Erreur Analyse" box with its text.
//
// Keys: Return in the field runs the analysis.
#pragma once

#include "app/page.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qf::pages {

class PageAnalyse : public app::Page {
    Q_OBJECT
public:
    PageAnalyse(QWidget* content_area, app::PageHost* host);

    // Analyses the field's text exactly as typed (surrounding blanks count).
    void analyse();
    // Puts the clipboard's text, trimmed, into the field and analyses it.
    void analyse_clipboard();
    // Shows the field in clear for five seconds, then masks it again.
    void reveal_5s();
    // The advice box.
    QPlainTextEdit* _get_output_widget() const;

    QPointer<QLineEdit> password_entry;
    QPointer<QPushButton> btn_reveal;
    QPointer<QPushButton> btn_clipboard;
    QPointer<QPushButton> btn_analyse;
    QPointer<QLabel> summary_label;
    QPointer<QLabel> length_label;
    QPointer<QLabel> types_label;
    QPointer<QLabel> policy_label;
    QPointer<QLabel> compliance_label;
    QPointer<QPlainTextEdit> advice_box;

private:
    void build();
};

}  // namespace qf::pages
