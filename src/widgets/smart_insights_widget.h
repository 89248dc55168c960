// The smart-insights card ("[FIRE] Smart Insights"): the analytics' top
// suggestion with its priority, and four counts of the summary. No page
// places it. It keeps nothing of the analytics; refresh() rebuilds it from
// a new instance.
#pragma once

#include "analysis/password_analytics.h"
#include "widgets/unplaced_cards_rules.h"

#include <QFrame>

namespace qf::widgets {

class SmartInsightsWidget : public QFrame {
    Q_OBJECT
public:
    SmartInsightsWidget(QWidget* parent, const analysis::PasswordAnalytics& analytics);
    void refresh(const analysis::PasswordAnalytics& analytics);

private:
    void build(const analysis::PasswordAnalytics& analytics);
    QWidget* content_ = nullptr;
};

}  // namespace qf::widgets
