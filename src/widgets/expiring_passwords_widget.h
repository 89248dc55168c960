// The expiring-passwords card ("Warning: Expiring Passwords"): entries
// whose metadata expiry date falls within 30 days (or has passed), soonest
// first, at most ten, each with a "View" button that opens the vault page.
// No page places it. It reads the open vault's document when built and at
// each refresh(); a locked or missing vault shows the unlock line.
#pragma once

#include "common/json_text.h"
#include "widgets/unplaced_cards_rules.h"
#include "widgets/widget_kit.h"

#include <QFrame>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace qf::widgets {

struct ExpiringSources {
    // The open vault's document; nullptr without a vault.
    std::function<const Json*()> document;
    // Whether the vault is unlocked.
    std::function<bool()> unlocked;
    // Shows the vault page.
    std::function<void()> show_vault;
    ToastFn toast;
};

class ExpiringPasswordsWidget : public QFrame {
    Q_OBJECT
public:
    ExpiringPasswordsWidget(QWidget* parent, ExpiringSources sources);
    // Rebuilds the list.
    void refresh();
    // The "View" action of a card.
    void _view(const QString& service);

    const std::vector<ExpiringItem>& items() const { return items_; }

private:
    ExpiringSources sources_;
    QVBoxLayout* list_ = nullptr;
    std::vector<ExpiringItem> items_;
};

}  // namespace qf::widgets
