#include "analysis/entry_audit_popup.h"

#include "analysis/window_style.h"
#include "app/actions.h"
#include "app/ui_kit.h"
#include "common/errors.h"
#include "core/logging.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qf::analysis {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

EntryAuditPopup::EntryAuditPopup(QWidget* parent, const EntryAudit& audit) : QDialog(parent)
{
    setObjectName("entry_audit_popup");
    setWindowTitle(q(audit.title));
    setStyleSheet(app::css("QDialog#entry_audit_popup { background-color: @NIGHT_PANEL; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(8);
    heading = styled_label(this, q(audit.heading), 16, true, app::palette::TEXT_MAIN);
    column->addWidget(heading);
    if (!audit.username.empty()) {
        username = styled_label(this, q(audit.username), 11, false, app::palette::TEXT_TERTIARY);
        column->addWidget(username);
    }

    const QByteArray colour = QByteArray::fromStdString(audit.level_colour);
    auto* band = new QFrame(this);
    band->setObjectName("entry_audit_band");
    band->setStyleSheet(app::css("QFrame#entry_audit_band { background-color: @GLASS_COLOR; border-radius: 12px; }"));
    auto* band_column = new QVBoxLayout(band);
    band_column->setContentsMargins(12, 8, 12, 8);
    band_column->setSpacing(2);
    score = styled_label(band, QString::number(audit.score) + "/100", 36, true, colour.constData());
    level = styled_label(band, q(audit.level_label), 14, false, colour.constData());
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
        grid->addWidget(styled_label(details, q(label), 11, false, app::palette::TEXT_TERTIARY), row, 0, Qt::AlignLeft);
        QLabel* v = styled_label(details, q(value), 11, true, app::palette::TEXT_MAIN);
        v->setWordWrap(true);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(v, row, 1);
        row_values.emplace_back(v);
        ++row;
    }
    column->addWidget(details);

    if (!audit.suggestions.empty()) {
        column->addWidget(
            styled_label(this, tr_q("vault.audit.suggestions", "Suggestions :"), 12, true, app::palette::TEXT_MAIN));
        for (const std::string& s : audit.suggestions) {
            QLabel* line = styled_label(this, q(s), 11, false, app::palette::AMBER_400);
            line->setWordWrap(true);
            column->addWidget(line);
            suggestions.emplace_back(line);
        }
    }
    column->addStretch(1);

    close_button =
        filled_button(this, tr_q("vault.audit.close", "Fermer"), app::palette::BG_TERTIARY, app::palette::BORDER, 120);
    close_button->setObjectName("entry_audit_close");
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
    EntryAuditPopup* popup = nullptr;
    app::run_action(parent,
                    {.tag = "vault.audit_selected_password",
                     .unit = "analysis.entry_audit_popup",
                     .report = app::report_toast("Erreur audit: ", "error")},
                    [&] { popup = open_entry_audit_popup(parent, audit_entry(entry)); });
    return popup;
}

}  // namespace qf::analysis
