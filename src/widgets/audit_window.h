// The dashboard's security audit window: the score box, one section per
// group of rows, and a close button. Top-level, not modal, transient for
// the dashboard, deleted when closed; Escape closes it.
#pragma once

#include "common/json_text.h"
#include "widgets/dashboard_audit.h"

#include "widgets/report_window.h"

class QVBoxLayout;

namespace qf::widgets {

class AuditWindow : public ReportWindow {
    Q_OBJECT
public:
    AuditWindow(QWidget* parent, const AuditReport& report);

    // One section: a card with its title and one label / value line per row.
    static QWidget* _add_audit_section(QWidget* parent, QVBoxLayout* column, const AuditSection& section);
};

// Without a document: the warning box "Audit" / "Déverrouillez le coffre
// pour voir l'audit" and nullptr. Otherwise a new window with the audit of
// that moment. A failing audit is logged ("[ERROR dashboard.audit] ...")
// and opens nothing.
AuditWindow* show_audit_popup(QWidget* parent, const Json* document);

}  // namespace qf::widgets
