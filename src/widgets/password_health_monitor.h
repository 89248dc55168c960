// The password health card ("[SHIELD] Password Health Monitor"): a health
// gauge (100 minus 15 per weak, reused or old entry), three counts, and,
// when there are issues, "Fix All Issues" and "View Details" popups. No
// page places it.
//
// The card reads the analytics when it is built or refreshed and keeps the
// three lists it took then (the popups show those), never the analytics
// itself, so the document may change or go away afterwards. A replacement
// generated in the fix popup goes only to the secure clipboard: the entry
// is not changed and the text is never logged.
#pragma once

#include "analysis/password_analytics.h"
#include "widgets/unplaced_cards_rules.h"
#include "widgets/widget_kit.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace qf::widgets {

struct HealthMonitorServices {
    // The window the popups sit over (the card's own window when null).
    QWidget* popup_owner = nullptr;
    // The shell's secure copy: (text, source label).
    std::function<void(const QString& text, const QString& source)> secure_copy;
    ToastFn toast;
};

// One popup of the card: deleted when closed, closed once.
class HealthPopup : public QWidget {
    Q_OBJECT
public:
    HealthPopup(QWidget* owner, const QString& title, QSize size);
    QVBoxLayout* body() const { return body_; }
    QPushButton* close_button() const { return close_; }
    void set_close_button(QPushButton* button);

private:
    QVBoxLayout* body_ = nullptr;
    QPushButton* close_ = nullptr;
};

class PasswordHealthMonitor : public QFrame {
    Q_OBJECT
public:
    PasswordHealthMonitor(QWidget* parent, const analysis::PasswordAnalytics& analytics,
                          HealthMonitorServices services);
    ~PasswordHealthMonitor() override;

    void refresh(const analysis::PasswordAnalytics& analytics);
    // Closes every popup still open.
    void cleanup();

    // "Fix All Issues": a success toast when there is nothing to fix,
    // else the fix popup (returned).
    HealthPopup* _fix_all();
    HealthPopup* _view_details();
    // Generates a replacement for `service` and copies it (fix popup).
    void _generate_for(HealthPopup* popup, const QString& service);

    int score() const { return score_; }
    const HealthIssues& issues() const { return issues_; }
    QPushButton* fix_button() const { return fix_; }
    QPushButton* details_button() const { return details_; }
    std::vector<HealthPopup*> open_popups() const;

private:
    void build(const analysis::PasswordAnalytics& analytics);
    HealthPopup* open_popup(const QString& title, QSize size);
    void add_section(HealthPopup* popup, const HealthSection& section, bool with_buttons);

    HealthMonitorServices services_;
    QWidget* content_ = nullptr;
    HealthIssues issues_;
    int score_ = 100;
    QPushButton* fix_ = nullptr;
    QPushButton* details_ = nullptr;
    std::vector<QPointer<HealthPopup>> popups_;
};

}  // namespace qf::widgets
