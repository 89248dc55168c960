// The dashboard's alerts window: one card per warning under an "Alerts:
// ALERTES (N)" header, and a close button. Top-level, not modal, transient
// for the dashboard, deleted when closed; Return presses the focused button
// and Escape closes it.
#pragma once

#include "widgets/dashboard_alerts.h"

#include "widgets/report_window.h"

#include <vector>

namespace qf::widgets {

class AlertsWindow : public ReportWindow {
    Q_OBJECT
public:
    AlertsWindow(QWidget* parent, const std::vector<DashboardWarning>& warnings);
};

// With no warning: the information box "Alertes" / "Aucune alerte pour le
// moment" and nothing else (nullptr). Otherwise a new window, shown, raised
// and focused.
AlertsWindow* show_alerts(QWidget* parent, const std::vector<DashboardWarning>& warnings);

}  // namespace qf::widgets
