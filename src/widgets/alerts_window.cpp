/*
 * Shows dashboard warnings as a column of cards. show_alerts() is the entry: it answers an empty
 * list with a message box and otherwise builds and presents the window. The constructor passes
 * title, size and header to ReportWindow, then fills the body that base class provides with one
 * card per item from alert_cards().
 */
#include "widgets/alerts_window.h"

#include "app/palette.h"
#include "app/prompts.h"
#include "app/ui_helpers.h"
#include "widgets/widget_kit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qf::widgets {

AlertsWindow::AlertsWindow(QWidget* parent, const std::vector<DashboardWarning>& warnings)
    : ReportWindow(parent, "alerts_window", app::trq("dashboard.alerts.title", "Alertes"), QSize(600, 500),
                   qs(alerts_header(warnings.size())), app::palette::dashboard::ORANGE)
{
    body()->setSpacing(12);
    for (const AlertCard& item : alert_cards(warnings)) {
        auto* card = make_card(body_widget(), "alert_card", app::palette::dashboard::CARD, 12,
                               app::palette::dashboard::ORANGE, 2);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 12, 16, 12);
        inner->setSpacing(6);
        auto* title = app::styled_label(card, qs(item.title), 14, true, app::palette::dashboard::TEXT);
        title->setObjectName("alert_title");
        auto* message = app::styled_label(card, qs(item.message), 11, false, app::palette::dashboard::MUTED);
        message->setObjectName("alert_message");
        message->setWordWrap(true);
        // Long messages wrap at 500 px, which leaves room for the card's 16 px side margins within
        // the window's initial width of 600.
        message->setMaximumWidth(500);
        message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        inner->addWidget(title);
        inner->addWidget(message);
        body()->addWidget(card);
    }
    // The stretch takes the spare height, so a few cards stay at the top at their own size.
    body()->addStretch(1);
}

AlertsWindow* show_alerts(QWidget* parent, const std::vector<DashboardWarning>& warnings)
{
    // Tested before the window is built, so callers must expect a null pointer. A returned window
    // deletes itself on closing, so a pointer kept longer has to account for that.
    if (warnings.empty()) {
        app::prompts().show_info(parent, app::trq("dashboard.alerts.title", "Alertes"),
                                 app::trq("dashboard.alerts.none", "Aucune alerte pour le moment"));
        return nullptr;
    }
    auto* window = new AlertsWindow(parent, warnings);
    window->present();
    return window;
}

}  // namespace qf::widgets
