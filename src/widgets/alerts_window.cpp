#include "widgets/alerts_window.h"

#include "app/prompts.h"
#include "widgets/dashboard_palette.h"
#include "widgets/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qf::widgets {

AlertsWindow::AlertsWindow(QWidget* parent, const std::vector<DashboardWarning>& warnings)
    : QDialog(parent, Qt::Window)
{
    setObjectName("alerts_window");
    setWindowTitle(tr_q("dashboard.alerts.title", "Alertes"));
    setWindowModality(Qt::NonModal);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(600, 500);
    setStyleSheet(QStringLiteral("QDialog#alerts_window { background-color: %1; }").arg(palette::CARD2));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    auto* band = make_card(this, "alerts_header_band", palette::CARD, 0);
    auto* band_line = new QHBoxLayout(band);
    band_line->setContentsMargins(20, 14, 20, 14);
    auto* header = make_label(band, qs(alerts_header(warnings.size())), 18, true, palette::ORANGE);
    header->setObjectName("alerts_header");
    band_line->addWidget(header);
    column->addWidget(band);

    QVBoxLayout* cards = nullptr;
    auto* area = make_scroll_area(this, &cards);
    cards->setContentsMargins(20, 20, 20, 20);
    cards->setSpacing(12);
    for (const AlertCard& item : alert_cards(warnings)) {
        auto* card = make_card(area->widget(), "alert_card", palette::CARD, 12);
        card->setStyleSheet(QStringLiteral("QFrame#alert_card { background-color: %1; border-radius: 12px;"
                                           " border: 2px solid %2; }")
                                .arg(palette::CARD, palette::ORANGE));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 12, 16, 12);
        inner->setSpacing(6);
        auto* title = make_label(card, qs(item.title), 14, true, palette::TEXT);
        title->setObjectName("alert_title");
        auto* message = make_label(card, qs(item.message), 11, false, palette::MUTED);
        message->setObjectName("alert_message");
        message->setWordWrap(true);
        message->setMaximumWidth(500);
        message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        inner->addWidget(title);
        inner->addWidget(message);
        cards->addWidget(card);
    }
    cards->addStretch(1);
    column->addWidget(area, 1);

    close_ = make_button(this, tr_q("dashboard.close", "Fermer"), palette::CARD, palette::BORDER, 12, 40, 11, true);
    close_->setObjectName("alerts_close");
    close_->setAutoDefault(true);  // Return presses it while it has the focus
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    auto* below = new QHBoxLayout;
    below->setContentsMargins(20, 0, 20, 0);
    below->addWidget(close_);
    column->addLayout(below);
    close_->setFocus();
}

AlertsWindow* show_alerts(QWidget* parent, const std::vector<DashboardWarning>& warnings)
{
    if (warnings.empty()) {
        app::prompts().show_info(parent, tr_q("dashboard.alerts.title", "Alertes"),
                                 tr_q("dashboard.alerts.none", "Aucune alerte pour le moment"));
        return nullptr;
    }
    auto* window = new AlertsWindow(parent, warnings);
    window->show();
    window->raise();
    window->activateWindow();
    window->close_button()->setFocus();
    return window;
}

}  // namespace qf::widgets
