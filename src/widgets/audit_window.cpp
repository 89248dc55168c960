#include "widgets/audit_window.h"

#include "app/prompts.h"
#include "common/errors.h"
#include "widgets/dashboard_palette.h"
#include "widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qf::widgets {

QWidget* AuditWindow::_add_audit_section(QWidget* parent, QVBoxLayout* column, const AuditSection& section)
{
    auto* card = make_card(parent, "audit_section", palette::CARD, 12);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(15, 12, 15, 6);
    inner->setSpacing(3);
    auto* title = make_label(card, qs(section.title), 14, true, palette::TEXT);
    title->setObjectName("audit_section_title");
    inner->addWidget(title);
    inner->addSpacing(5);
    for (const AuditRow& row : section.rows) {
        auto* line = new QHBoxLayout;
        auto* label = make_label(card, qs(row.label), 11, false, palette::MUTED);
        label->setObjectName("audit_label");
        auto* value = make_label(card, qs(row.value), 11, true, palette::TEXT);
        value->setObjectName("audit_value");
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(label);
        line->addStretch(1);
        line->addWidget(value);
        inner->addLayout(line);
    }
    inner->addSpacing(6);
    column->addWidget(card);
    column->addSpacing(12);
    return card;
}

AuditWindow::AuditWindow(QWidget* parent, const AuditReport& report) : QDialog(parent, Qt::Window)
{
    setObjectName("audit_window");
    setWindowTitle(tr_q("dashboard.audit.title", "Audit de Sécurité"));
    setWindowModality(Qt::NonModal);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(700, 600);
    setStyleSheet(QStringLiteral("QDialog#audit_window { background-color: %1; }").arg(palette::CARD2));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    auto* band = make_card(this, "audit_header_band", palette::CARD, 0);
    auto* band_line = new QHBoxLayout(band);
    band_line->setContentsMargins(20, 14, 20, 14);
    auto* header =
        make_label(band, tr_q("dashboard.audit.title", " AUDIT DE SÉCURITÉ COMPLET"), 18, true, palette::TEXT);
    header->setObjectName("audit_header");
    band_line->addWidget(header);
    column->addWidget(band);

    QVBoxLayout* body = nullptr;
    auto* area = make_scroll_area(this, &body);
    body->setContentsMargins(20, 20, 20, 20);
    auto* score_box = make_card(area->widget(), "audit_score_box", palette::CARD, 12);
    score_box->setStyleSheet(QStringLiteral("QFrame#audit_score_box { background-color: %1; border-radius: 12px;"
                                            " border: 2px solid %2; }")
                                 .arg(palette::CARD, palette::NEON));
    auto* score_line = new QVBoxLayout(score_box);
    score_line->setContentsMargins(16, 16, 16, 16);
    auto* score = make_label(score_box, qs(report.score_line), 24, true, qs(report.score_colour));
    score->setObjectName("audit_score");
    score->setAlignment(Qt::AlignCenter);
    score_line->addWidget(score);
    body->addWidget(score_box);
    body->addSpacing(12);
    for (const AuditSection& section : report.sections) _add_audit_section(area->widget(), body, section);
    body->addStretch(1);
    column->addWidget(area, 1);

    close_ = make_button(this, tr_q("dashboard.close", "Fermer"), palette::CARD, palette::BORDER, 12, 40, 11, true);
    close_->setObjectName("audit_close");
    close_->setAutoDefault(true);  // Return presses it while it has the focus
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    auto* below = new QHBoxLayout;
    below->setContentsMargins(20, 0, 20, 0);
    below->addWidget(close_);
    column->addLayout(below);
    close_->setFocus();
}

AuditWindow* show_audit_popup(QWidget* parent, const Json* document)
{
    try {
        const std::optional<AuditReport> report = audit_report(document);
        if (!report) {
            app::prompts().show_warning(parent, tr_q("dashboard.audit.novault", "Audit"),
                                        tr_q("dashboard.audit.locked", "Déverrouillez le coffre pour voir l'audit"));
            return nullptr;
        }
        auto* window = new AuditWindow(parent, *report);
        window->show();
        window->raise();
        window->activateWindow();
        window->close_button()->setFocus();
        return window;
    } catch (...) {
        log_error("dashboard", "[ERROR dashboard.audit] " + current_error_text());
        return nullptr;
    }
}

}  // namespace qf::widgets
