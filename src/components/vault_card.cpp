/*
 * Builds one card of the vault list from an entry and reports clicks on its four buttons to the
 * caller's callbacks. The constructor copies the entry, picks a style sheet and calls build(),
 * which lays out labels and buttons once from that copy; nothing here refreshes them later. The
 * small readers at the top turn missing or odd fields into defaults, so that only an entry that is
 * not a map is refused. The band table is shared by the style sheet, the badge and
 * card_score_colour, which keeps their colours in step. A click goes through press(), which hands
 * the chosen callback a separate copy of the entry.
 */
#include "components/vault_card.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/text.h"
#include "common/errors.h"
#include "common/json_truth.h"
#include "common/json_wipe.h"
#include "core/i18n.h"
#include "core/settings_core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>

namespace qf::components {
namespace {

constexpr std::string_view kUnit = "components.vault_card";

// Truth of a member, read where it is (a one-time-code secret is not
// copied to be tested).
bool member_truth(const Json& entry, const char* key)
{
    // A missing key counts as false, the same as a stored value that json_truth rejects.
    const auto it = entry.find(key);
    return it != entry.end() && json_truth(*it);
}

// Text of a record field: texts as they are, numbers and flags in their text
// form, nothing for a missing field, null or a container.
QString field_text(const Json& entry, std::string_view key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null() || it->is_structured()) return {};
    return app::qs(core::json_text_form(*it));
}

// Score bands of the badge, highest first.
struct ScoreBand {
    // Inclusive lower bound: a score equal to it belongs to this band.
    double min;
    const char* name;
    const char* colour;
};
// The order matters because band_of takes the first row whose minimum is reached: 80 gives "high",
// 79.5 fails the first test and gives "mid", 59 gives "low". The huge negative minimum lets
// negative scores end in "low" too.
constexpr ScoreBand SCORE_BANDS[] = {{80, "high", app::palette::TOAST_SUCCESS},
                                     {60, "mid", app::palette::ACCENT_WARNING},
                                     {-1e300, "low", app::palette::ACCENT_ERROR}};

const ScoreBand& band_of(double score)
{
    for (const ScoreBand& band : SCORE_BANDS) {
        if (score >= band.min) return band;
    }
    // Reached when no comparison holds, as with NaN; the index must stay that of the lowest band.
    return SCORE_BANDS[2];
}

}  // namespace

// The text is assembled on the first call and the same string is returned afterwards, so palette
// values are read once. The band rules select by object name and property, which makes them more
// specific than the plain QLabel rule; its transparent background therefore does not override the
// badge colour, whatever their order.
const QString& vault_card_style()
{
    static const QString style = [] {
        QString bands;
        for (const ScoreBand& band : SCORE_BANDS) {
            bands += QStringLiteral("QLabel#cardScore[band=\"%1\"] { background: %2; }").arg(band.name, band.colour);
        }
        return bands +
               app::css(
                   "QLabel { background: transparent; }"
                   "QLabel#cardStar { font: bold 16pt 'Arial'; color: @AMBER_400; }"
                   "QLabel#cardIcon { font: 16pt 'Arial'; color: @TEXT_MAIN; }"
                   "QLabel#cardService { font: bold 14pt 'Arial'; color: @TEXT_MAIN; }"
                   "QLabel#cardTotp { font: bold 9pt 'Arial'; color: white; background: @CYAN_700; padding: 1px 4px; }"
                   "QLabel#cardScore { font: bold 11pt 'Arial'; color: white; padding: 1px 4px; }"
                   "QLabel#cardUser { font: 11pt 'Arial'; color: @TEXT_TERTIARY; }"
                   "QLabel#cardMeta { font: 10pt 'Arial'; color: @SLATE_500; }"
                   "QLabel#cardWeak { font: bold 10pt 'Arial'; color: @ACCENT_WARNING; }"
                   "QFrame#cardSeparator { background: @BG_SECONDARY; border: none; }"
                   "QPushButton { border: none; border-radius: 6px; color: white; font: 11pt 'Arial'; padding: 2px 8px; }"
                   "QPushButton#cardAction { background: @BG_TERTIARY; }"
                   "QPushButton#cardAction:hover { background: @BORDER; }"
                   "QPushButton#cardDelete { background: @BTN_DANGER_HOVER; }"
                   "QPushButton#cardDelete:hover { background: @RED_800; }"
                   "QPushButton:focus { border: 1px solid @TEXT_MAIN; }");
    }();
    return style;
}

namespace {

// A one-line label that ends its text with "…" where the card is too narrow
// for it (a long service name, user name or category); its text stays
// whole, and shows whole as its tooltip when cut.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's own painting and draws only the text, so a background, border or padding
    // given to such a label in the sheet would not appear here. The shortened string is local to
    // the paint; text() still returns the full one.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The tooltip is decided on resize only. A text changed later without a resize would keep
        // the previous tooltip.
        setToolTip(fontMetrics().horizontalAdvance(text()) > contentsRect().width() ? text() : QString());
    }
};

// The object name is what ties the label to its rule in the sheet. Plain text format makes a
// stored name such as "<b>x</b>" appear as typed instead of being read as rich text.
QLabel* label(QWidget* parent, const QString& text, const char* name, bool elide = false)
{
    auto* l = elide ? new ElidingLabel(text, parent) : new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The stored score as a number, 0 when absent or not a number.
double score_of(const Json& entry)
{
    const auto it = entry.find("security_score");
    if (it == entry.end() || !it->is_number()) return 0.0;
    return it->get<double>();
}

// Uses the same test as score_of, so the badge shows "0" exactly when the band is computed from
// the fallback 0. A real number keeps its own text form rather than passing through double.
QString score_text(const Json& entry)
{
    const auto it = entry.find("security_score");
    if (it == entry.end() || !it->is_number()) return QStringLiteral("0");
    return field_text(entry, "security_score");
}

}  // namespace

QString card_score_colour(double score) { return QString::fromLatin1(band_of(score).colour); }

// Keeps what precedes the first blank: "day time" becomes "day". A text without a blank is
// returned whole, and one that starts with a blank gives an empty text.
QString card_date_text(const QString& updated)
{
    const qsizetype blank = updated.indexOf(QLatin1Char(' '));
    return blank < 0 ? updated : updated.left(blank);
}

const char* VaultCard::action_name(Action action)
{
    switch (action) {
    case Action::Show: return "Show";
    case Action::Copy: return "Copy";
    case Action::Edit: return "Edit";
    case Action::Delete: return "Delete";
    }
    // Reached only for a value outside the enumeration.
    return "Show";
}

VaultCard::VaultCard(QWidget* parent, const Json& entry, CardCallbacks callbacks)
    : QFrame(parent), callbacks_(std::move(callbacks))
{
    // Checked before anything is stored, since build() and press() look fields up by key. A throw
    // here means the destructor body never runs, but no entry data has been copied yet.
    if (!entry.is_object()) throw qf::TypeError("a vault entry must be a map");
    // build() and later clicks read this copy, so it must be filled before build() is called.
    entry_data_ = entry;
    setObjectName("vaultCard");
    // Cards inside a view take the sheet from their frame (parsed once).
    if (!parent || parent->objectName() != QLatin1String(CARD_FRAME_NAME)) setStyleSheet(vault_card_style());
    build();
}

// Runs before the members are destroyed, while the strings of the card's copy can still be
// overwritten.
VaultCard::~VaultCard() { wipe_json_strings(entry_data_); }

// The enumeration value is the index into buttons_, which build() fills in the same way.
QPushButton* VaultCard::button(Action action) const { return buttons_[static_cast<int>(action)]; }

void VaultCard::build()
{
    const Json& e = entry_data_;
    auto* col = new QVBoxLayout(this);
    // MARGIN is the gap left outside the panel drawn by paintEvent; the extra 12 and 10 pixels
    // keep the contents off its border.
    col->setContentsMargins(MARGIN + 12, MARGIN + 10, MARGIN + 12, MARGIN + 10);
    col->setSpacing(4);

    // Header: star, icon, service on the left; score and 2FA badges at the
    // right edge (the 2FA badge outermost).
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    if (member_truth(e, "favorite")) {
        star_ = label(this, QStringLiteral("*"), "cardStar");
        header->addWidget(star_);
    }
    header->addWidget(label(this, QStringLiteral("[K]"), "cardIcon"));
    // "Unknown" stands in for a missing key only; a service stored as null or as a container gives
    // an empty label. The category below follows the same rule with "Other".
    service_ = label(this, e.contains("service") ? field_text(e, "service") : QStringLiteral("Unknown"),
                     "cardService", true);
    // A long name ends in "…" at the card's edge instead of widening the column.
    service_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(service_, 1);
    const double score = score_of(e);
    score_ = label(this, QStringLiteral(" ") + score_text(e), "cardScore");
    // Set before the label is first shown, so the sheet's band selector matches when the style is
    // applied. Changing the property later would need the label to be polished again.
    score_->setProperty("band", band_of(score).name);
    header->addWidget(score_);
    // Only the presence of the secret is shown; its value goes into no label.
    if (member_truth(e, "totp_secret")) {
        totp_ = label(this, QStringLiteral("2FA"), "cardTotp");
        header->addWidget(totp_);
    }
    col->addLayout(header);

    if (member_truth(e, "username")) {
        username_ = label(this, field_text(e, "username"), "cardUser", true);
        username_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        col->addWidget(username_);
    }

    auto* meta = new QHBoxLayout();
    category_ = label(this,
                      QStringLiteral("🏷️ ") +
                          (e.contains("category") ? field_text(e, "category") : QStringLiteral("Other")),
                      "cardMeta", true);
    category_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    meta->addWidget(category_, 1);
    const auto updated = e.find("updated");
    // An absent or false value leaves the date out silently. A value of another type is logged,
    // and the card is still completed without a date.
    if (updated != e.end() && json_truth(*updated)) {
        if (updated->is_string()) {
            date_ = label(this, QStringLiteral("📅 ") + card_date_text(field_text(e, "updated")), "cardMeta");
            meta->addWidget(date_);
        } else {
            app::log_error(kUnit, "[ERROR vault_card.operation] 'updated' is not a text");
        }
    }
    col->addLayout(meta);

    // Tested against its own limit, not the badge bands. An entry without a numeric score is
    // compared as 0.
    if (score < CARD_WEAK_SCORE) {
        weak_ = label(this, QStringLiteral("⚠ ") + app::trq("vault.card.weak_password", "Weak password"), "cardWeak");
        col->addWidget(weak_);
    }
    // Cards of one row share its height: the actions stay at the bottom.
    col->addStretch(1);

    auto* separator = new QFrame(this);
    separator->setObjectName("cardSeparator");
    separator->setFixedHeight(1);
    col->addWidget(separator);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(6);
    struct Small {
        Action action;
        const char* text;
        const char* name_key;  // the name screen readers speak
        const char* name;
    };
    const Small small[] = {{Action::Show, "👁", "a11y.card.show", "Afficher l’entrée"},
                           {Action::Copy, "📋", "a11y.card.copy", "Copier le mot de passe"},
                           {Action::Edit, "📝", "a11y.card.edit", "Modifier l’entrée"}};
    for (const auto& [action, text, name_key, name] : small) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName("cardAction");
        app::set_accessible_name(b, name_key, name);
        // The same three buttons recur on each card, so the description carries the service name
        // to tell them apart. It needs service_ to exist already, and gets the full name even when
        // the label is cut.
        b->setAccessibleDescription(service_->text());
        // Inside a dialog, push buttons are auto-default unless told otherwise, and Enter could
        // then trigger one of them.
        b->setAutoDefault(false);
        b->setFixedSize(40, 28);
        // The lambda captures this value, because the array the loop reads from is gone when
        // build() returns.
        const Action a = action;
        connect(b, &QPushButton::clicked, this, [this, a] { press(a); });
        buttons_[static_cast<int>(action)] = b;
        actions->addWidget(b);
    }
    // The stretch takes the free width, which sets Delete apart at the right edge.
    actions->addStretch(1);
    auto* del = new QPushButton(QStringLiteral("🗑 Delete"), this);
    del->setObjectName("cardDelete");
    del->setAutoDefault(false);
    del->setFixedHeight(28);
    connect(del, &QPushButton::clicked, this, [this] { press(Action::Delete); });
    buttons_[static_cast<int>(Action::Delete)] = del;
    actions->addWidget(del);
    col->addLayout(actions);
}

void VaultCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1e, 0x29, 0x3b), 1));
    painter.setBrush(QColor(0x0b, 0x12, 0x20));
    // A one-pixel pen is centred on its path, so the half pixel makes the line cover whole pixels:
    // on the left, from MARGIN to MARGIN + 1.
    const double inset = MARGIN + 0.5;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
}

// All four buttons end here. The click is logged first, then the callback is chosen; an action
// whose callback was not supplied stops after the log line.
void VaultCard::press(Action action)
{
    const char* name = action_name(action);
    const QString service =
        entry_data_.contains("service") ? field_text(entry_data_, "service") : QStringLiteral("Unknown");
    app::log_debug(kUnit, std::string("[DEBUG VaultCard] ") + name + " clicked for " + service.toStdString());
    const CardCallback* callback = nullptr;
    switch (action) {
    case Action::Show: callback = &callbacks_.on_show; break;
    case Action::Copy: callback = &callbacks_.on_copy; break;
    case Action::Edit: callback = &callbacks_.on_edit; break;
    case Action::Delete: callback = &callbacks_.on_delete; break;
    }
    if (!callback || !*callback) return;
    // The callback may destroy this card (the page rebuilds its view): it gets
    // its own copy of the entry.
    Json copy = entry_data_;
    // Declared after the copy, so it is destroyed first, while the copy still exists, on a normal
    // return as well as when an exception passes through.
    const JsonWiper wipe_copy{copy};
    // The lead names the action in a failure message: for Copy it begins "Copy callback failed: ".
    app::run_action({.tag = "VaultCard",
                     .unit = "components.vault_card",
                     .lead = std::string(name) + " callback failed: ",
                     .text = app::FailureText::text},
                    [&] { (*callback)(copy); });
}

}  // namespace qf::components
