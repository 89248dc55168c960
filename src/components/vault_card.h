// One vault entry drawn as a card of the cards view: service, favourite
// star, one-time-code badge, score badge, user name, category, date of the
// last change, a weak-password warning, and four buttons (show, copy, edit,
// delete) that hand the card's own copy of the entry to the caller.
//
// The card only displays. It copies the entry when it is built, so a later
// change of the vault's record never reaches it; its callbacks receive that
// copy. A callback that throws is logged ("[ERROR VaultCard] {Action}
// callback failed: ...") and swallowed; a missing callback only writes the
// debug line of the press.
//
// Fields read (all optional): favorite, service ("Unknown" when absent),
// totp_secret, security_score (0 when absent or not a number), username,
// category ("Other" when absent), updated (shown up to its first blank; a
// value that is not a text is logged "[ERROR vault_card.operation] ..." and
// left out). The constructor throws qf::TypeError for an entry that is not
// a map.
#pragma once

#include "common/json_text.h"

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace qf::components {

// A card button's callback; it receives the card's copy of the entry.
using CardCallback = std::function<void(const Json& entry)>;

struct CardCallbacks {
    CardCallback on_show;
    CardCallback on_copy;
    CardCallback on_edit;
    CardCallback on_delete;
};

// Colour of the score badge: 80 and above green, 60 to 79 amber, below 60 red.
QString card_score_colour(double score);
// Below this stored score a card shows the weak-password warning.
inline constexpr int CARD_WEAK_SCORE = 50;
// The date shown for an `updated` text: the text up to its first blank (the
// whole text when it holds none).
QString card_date_text(const QString& updated);

// The style sheet of a card. A parent named CARD_FRAME_NAME carries it for
// all its cards; a card under any other parent carries its own.
const QString& vault_card_style();
inline constexpr const char* CARD_FRAME_NAME = "vaultCardsFrame";

class VaultCard : public QFrame {
    Q_OBJECT
public:
    enum class Action { Show, Copy, Edit, Delete };

    VaultCard(QWidget* parent, const Json& entry, CardCallbacks callbacks = {});
    // The card's copy of the entry is wiped.
    ~VaultCard() override;

    // Transparent space around the drawn card (half the gap between two
    // cards of a grid).
    static constexpr int MARGIN = 8;

    // The copy taken when the card was built.
    const Json& entry_data() const { return entry_data_; }
    // What a press of the action's button does (log line, then callback).
    void press(Action action);

    // "Show", "Copy", "Edit" or "Delete".
    static const char* action_name(Action action);

    // The card's widgets (absent ones are null: the star without favourite,
    // the badge without one-time code, the user-name line without user
    // name, the date without `updated`, the warning from a score of 50 up).
    QLabel* star_label() const { return star_; }
    QLabel* service_label() const { return service_; }
    QLabel* totp_badge() const { return totp_; }
    QLabel* score_badge() const { return score_; }
    QLabel* username_label() const { return username_; }
    QLabel* category_label() const { return category_; }
    QLabel* date_label() const { return date_; }
    QLabel* weak_label() const { return weak_; }
    QPushButton* button(Action action) const;

protected:
    // The card itself: fill NIGHT_PANEL, corner radius 12, a 1-pixel border
    // BG_SECONDARY, MARGIN inside the widget's edges.
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    Json entry_data_;
    CardCallbacks callbacks_;
    QLabel* star_ = nullptr;
    QLabel* service_ = nullptr;
    QLabel* totp_ = nullptr;
    QLabel* score_ = nullptr;
    QLabel* username_ = nullptr;
    QLabel* category_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* weak_ = nullptr;
    QPushButton* buttons_[4] = {};
};

}  // namespace qf::components
