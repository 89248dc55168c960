/*
 * Presents an audit report as a score box followed by section cards. show_audit_popup() computes
 * the report from the document and either warns that there is none or opens the window on it. The
 * constructor lays out the score first and then calls _add_audit_section() for each section in
 * report order. Texts are copied into labels, so an open window does not follow later changes to
 * the document.
 */
#include "widgets/audit_window.h"

#include "app/actions.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/ui_helpers.h"
#include "common/errors.h"
#include "widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qf::widgets {

// Adds the card to `column` itself, with a 12 px gap after it, so the caller must not add the
// returned widget again. It touches no window state, only the parent and layout it is given.
QWidget* AuditWindow::_add_audit_section(QWidget* parent, QVBoxLayout* column, const AuditSection& section)
{
    auto* card = make_card(parent, "audit_section", app::palette::dashboard::CARD, 12);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(15, 12, 15, 6);
    inner->setSpacing(3);
    auto* title = app::styled_label(card, qs(section.title), 14, true, app::palette::dashboard::TEXT);
    title->setObjectName("audit_section_title");
    inner->addWidget(title);
    inner->addSpacing(5);
    for (const AuditRow& row : section.rows) {
        auto* line = new QHBoxLayout;
        auto* label = app::styled_label(card, qs(row.label), 11, false, app::palette::dashboard::MUTED);
        label->setObjectName("audit_label");
        auto* value = app::styled_label(card, qs(row.value), 11, true, app::palette::dashboard::TEXT);
        value->setObjectName("audit_value");
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(label);
        // The stretch between the two labels pushes the value to the card's right edge, so values
        // line up whatever the label's length.
        line->addStretch(1);
        line->addWidget(value);
        inner->addLayout(line);
    }
    // These 6 px and the bottom margin of 6 together match the top margin of 12.
    inner->addSpacing(6);
    column->addWidget(card);
    column->addSpacing(12);
    return card;
}

AuditWindow::AuditWindow(QWidget* parent, const AuditReport& report)
    : ReportWindow(parent, "audit_window", app::trq("dashboard.audit.title", "Audit de Sécurité"), QSize(700, 600),
                   app::trq("dashboard.audit.title", " AUDIT DE SÉCURITÉ COMPLET"), app::palette::dashboard::TEXT)
{
    auto* score_box = make_card(body_widget(), "audit_score_box", app::palette::dashboard::CARD, 12,
                                app::palette::dashboard::NEON, 2);
    auto* score_line = new QVBoxLayout(score_box);
    score_line->setContentsMargins(16, 16, 16, 16);
    // The colour comes with the report, so the rule that ties it to the score is not repeated
    // here.
    auto* score = app::styled_label(score_box, qs(report.score_line), 24, true, qs(report.score_colour));
    score->setObjectName("audit_score");
    score->setAlignment(Qt::AlignCenter);
    score_line->addWidget(score);
    body()->addWidget(score_box);
    body()->addSpacing(12);
    for (const AuditSection& section : report.sections) _add_audit_section(body_widget(), body(), section);
    body()->addStretch(1);
}

AuditWindow* show_audit_popup(QWidget* parent, const Json* document)
{
    // Stays null unless the action runs to its end: the locked case returns early, and an error in
    // the audit or the window skips the assignment, which comes last.
    AuditWindow* shown = nullptr;
    app::run_action({.tag = "dashboard.audit", .unit = "widgets.dashboard", .text = app::FailureText::text}, [&] {
        // The pointer goes on unchecked because an empty result from audit_report() is what
        // selects the warning below.
        const std::optional<AuditReport> report = audit_report(document);
        if (!report) {
            app::prompts().show_warning(
                parent, app::trq("dashboard.audit.novault", "Audit"),
                app::trq("dashboard.audit.locked", "Déverrouillez le coffre pour voir l'audit"));
            return;
        }
        auto* window = new AuditWindow(parent, *report);
        window->present();
        shown = window;
    });
    return shown;
}

}  // namespace qf::widgets
