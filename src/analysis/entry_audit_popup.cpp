/*
 * Lays out an already computed EntryAudit as a dialog. The constructor stacks the content from top
 * to bottom and keeps pointers to the labels it fills; open_entry_audit_popup adds deletion,
 * modality and focus around it; show_entry_audit computes the content first and runs both steps
 * inside the action runner, which turns a failure into a toast.
 */
#include "analysis/entry_audit_popup.h"

#include "analysis/window_style.h"
#include "app/actions.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "common/errors.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qf::analysis {

// Only builds the widgets: a dialog made directly through this constructor is not yet shown, modal
// or self-deleting. Those come from open_entry_audit_popup.
EntryAuditPopup::EntryAuditPopup(QWidget* parent, const EntryAudit& audit) : QDialog(parent)
{
    setObjectName("entry_audit_popup");
    setWindowTitle(app::qs(audit.title));
    setStyleSheet(app::css("QDialog#entry_audit_popup { background-color: @NIGHT_PANEL; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(8);
    heading = app::styled_label(this, app::qs(audit.heading), 16, true, app::palette::TEXT_MAIN);
    column->addWidget(heading);
    // Without a username no label is made, so the `username` pointer stays null.
    if (!audit.username.empty()) {
        username = app::styled_label(this, app::qs(audit.username), 11, false, app::palette::TEXT_TERTIARY);
        column->addWidget(username);
    }

    // Kept in a named variable because both labels below take the raw pointer from constData(),
    // which is valid only while this byte array lives.
    const QByteArray colour = QByteArray::fromStdString(audit.level_colour);
    auto* band = new QFrame(this);
    band->setObjectName("entry_audit_band");
    // The selector names this one frame. QLabel derives from QFrame, so a bare QFrame rule would
    // also style the score and level labels inside it.
    band->setStyleSheet(app::css("QFrame#entry_audit_band { background-color: @GLASS_COLOR; border-radius: 12px; }"));
    auto* band_column = new QVBoxLayout(band);
    band_column->setContentsMargins(12, 8, 12, 8);
    band_column->setSpacing(2);
    score = app::styled_label(band, QString::number(audit.score) + "/100", 36, true, colour.constData());
    level = app::styled_label(band, app::qs(audit.level_label), 14, false, colour.constData());
    band_column->addWidget(score, 0, Qt::AlignHCenter);
    band_column->addWidget(level, 0, Qt::AlignHCenter);
    column->addWidget(band);

    auto* details = new QFrame(this);
    details->setObjectName("entry_audit_details");
    details->setStyleSheet(
        app::css("QFrame#entry_audit_details { background-color: @BG_SECONDARY; border-radius: 10px; }"));
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const auto& [label, value] : audit.rows) {
        grid->addWidget(app::styled_label(details, app::qs(label), 11, false, app::palette::TEXT_TERTIARY), row, 0,
                        Qt::AlignLeft);
        QLabel* v = app::styled_label(details, app::qs(value), 11, true, app::palette::TEXT_MAIN);
        v->setWordWrap(true);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(v, row, 1);
        // Collected in the order of audit.rows, so index 0 is the first grid row; the caption
        // labels are not kept.
        row_values.emplace_back(v);
        ++row;
    }
    column->addWidget(details);

    if (!audit.suggestions.empty()) {
        column->addWidget(app::styled_label(this, app::trq("vault.audit.suggestions", "Suggestions :"), 12, true,
                                            app::palette::TEXT_MAIN));
        for (const std::string& s : audit.suggestions) {
            QLabel* line = app::styled_label(this, app::qs(s), 11, false, app::palette::AMBER_400);
            line->setWordWrap(true);
            column->addWidget(line);
            suggestions.emplace_back(line);
        }
    }
    column->addStretch(1);

    close_button = app::filled_button(this, app::trq("vault.audit.close", "Fermer"),
                                      {.fill = app::palette::BG_TERTIARY, .hover = app::palette::BORDER}, 120);
    close_button->setObjectName("entry_audit_close");
    // accept() also honours WA_DeleteOnClose, so the button frees a popup opened by
    // open_entry_audit_popup just as closing its window does.
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(close_button, 0, Qt::AlignHCenter);
}

EntryAuditPopup* open_entry_audit_popup(QWidget* parent, const EntryAudit& audit)
{
    auto* popup = new EntryAuditPopup(parent, audit);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setWindowModality(Qt::ApplicationModal);
    open_on_top(popup, 480, 420, true);
    popup->close_button->setFocus();
    // Return closes it too, through the focused (or only) button.
    popup->close_button->setDefault(true);
    return popup;
}

EntryAuditPopup* show_entry_audit(QWidget* parent, const Json& entry)
{
    // Stays null unless the whole lambda succeeds: if audit_entry or the opening throws, the
    // assignment is never reached. The lambda writes to this local by reference, so the action has
    // to run before run_action returns.
    EntryAuditPopup* popup = nullptr;
    app::run_action(parent,
                    {.tag = "vault.audit_selected_password",
                     .unit = "analysis.entry_audit_popup",
                     .report = app::report_toast("Erreur audit: ", "error")},
                    [&] { popup = open_entry_audit_popup(parent, audit_entry(entry)); });
    return popup;
}

}  // namespace qf::analysis
