// The single-entry audit popup: the entry's service and username, its
// password's score and level in the level's colour, the length, entropy
// and character types, up to four suggestions, and a Close button. Modal
// (it takes the input grab), 480 x 420, not resizable, centred; it shows
// the content computed by audit_entry and never the password itself.
//
// Keys: Return and Escape close it.
#pragma once

#include "analysis/security_audit.h"
#include "common/json_text.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QWidget;

namespace qf::analysis {

class EntryAuditPopup : public QDialog {
    Q_OBJECT
public:
    EntryAuditPopup(QWidget* parent, const EntryAudit& audit);

    QPointer<QLabel> heading;
    QPointer<QLabel> username;  // null when the entry has none
    QPointer<QLabel> score;
    QPointer<QLabel> level;
    std::vector<QPointer<QLabel>> row_values;  // length, entropy, types
    std::vector<QPointer<QLabel>> suggestions;
    QPointer<QPushButton> close_button;
};

// Opens the popup for `audit` (deleted when closed) and returns at once.
EntryAuditPopup* open_entry_audit_popup(QWidget* parent, const EntryAudit& audit);

// The page's single-entry audit once it has found the entry: computes the
// content and opens the popup; any failure becomes the toast
// "Erreur audit: <error>" (kind error) and gives null.
EntryAuditPopup* show_entry_audit(QWidget* parent, const Json& entry);

}  // namespace qf::analysis
