// The dashboard's quick-stats card (first detail column), built whole from
// one analytics instance at construction and never updated: the dashboard
// builds a new card with a new instance at each recomputation. The card
// keeps nothing of the analytics, so the document may change afterwards.
//
// Construction fails with the error (qf::TypeError) when the document's
// entries are not a list; nothing of the card outlives that failure.
#pragma once

#include "analysis/password_analytics.h"
#include "widgets/quick_stats_rules.h"

#include <QFrame>

namespace qf::widgets {

class QuickStatsWidget : public QFrame {
    Q_OBJECT
public:
    // `scores`: the refresh's shared password scores, when the caller has
    // them.
    QuickStatsWidget(QWidget* parent, const analysis::PasswordAnalytics& analytics,
                     PasswordScores* scores = nullptr);

    const QuickStatsView& view() const { return view_; }

private:
    QuickStatsView view_;
};

}  // namespace qf::widgets
