/*
 * Shows a window with a grid of text labels, lets the user pick one and passes it to a callback.
 * The constructor builds the whole window from the ICONS table and wires the keys; a click then
 * only changes the selection and the preview, and confirming calls back and closes. The current
 * choice lives in `selected_`, which the click, the Return key and the callback all share. Each
 * window deletes itself when closed, so a pointer returned by show() must not be used after that.
 */
#include "generators/icon_picker.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/dialog_keys.h"
#include "app/palette.h"
#include "app/text.h"
#include "app/ui_helpers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qf::generators {

// No category holds more than ten labels, so each fills a single grid row. A label may occur
// twice, as "Key" and "Search" do; code that looks a button up by label therefore stops at the
// first one in this order.
const std::vector<std::pair<std::string, std::vector<std::string>>> ICONS = {
    {"Work & Business", {"[WORK]", "[OFFICE]", "[TIE]", "", "[UP]", "[PC]", "Key", "[SCREEN]", "[PHONE]", "[TEL]"}},
    {"Security", {"Locked", "Security", "Key", "[SHIELD]", "Warning:", "ALERT:", "Unlocked", "[SAFE]"}},
    {"Finance", {"[BANK]", "[MONEY]", "[CARD]", "[CASH]", "[EURO]", "[YEN]", "[POUND]", "[COIN]", "Save"}},
    {"Technology",
     {"Save", "[DISK]", "[CD]", "[MOUSE]", "[KEYB]", "[PRINT]", "[WIFI]", "[PLUG]", "[BATT]", "[LOW]"}},
    {"Communication",
     {"[MAIL]", "[MSG]", "[SEND]", "[BOX]", "Import", "Export", "[POST]", "[LETTER]", "[CHAT]", "[NOTE]"}},
    {"Social", {"[USER]", "[USERS]", "[PROF]", "[TEAM]", "[TALK]", "[CHAT]", "[THINK]", "[SPEAK]"}},
    {"Entertainment",
     {"[GAME]", "Target", "[DICE]", "[SLOT]", "[FUN]", "[SHOW]", "", "[FILM]", "[MUSIC]", "[GUITAR]"}},
    {"Home & Life", {"[HOME]", "[HOUSE]", "[BLOCK]", "[OLD]", "[BUILD]", "[TOWER]", "[BED]", "[CHAIR]", "[DOOR]"}},
    {"Travel",
     {"[PLANE]", "[CAR]", "[TAXI]", "[VAN]", "[BUS]", "[TRUCK]", "[RACE]", "[COP]", "[AMBULANCE]", "[FIRE]"}},
    {"Food", {"[BURGER]", "[PIZZA]", "[CHICKEN]", "[CAKE]", "[COOKIE]", "[COFFEE]", "[BEER]", "[WINE]", "[DRINK]"}},
    {"Education", {"[BOOK]", "[READ]", "[WRITE]", "[PEN]", "[RULE]", "[ANGLE]", "[GRAD]", "[SCHOOL]", "[BAG]"}},
    {"Health", {"[PILL]", "[SHOT]", "[DOC]", "[HOSP]", "[MED]", "[BAND]", "[TEMP]"}},
    {"Nature", {"[TREE]", "[PINE]", "[PALM]", "[CACTUS]", "[WHEAT]", "[LEAF]", "[CLOVER]", "[LUCK]"}},
    {"Weather", {"[SUN]", "[CLOUD]", "[STORM]", "[PART]", "[RAIN]", "[SNOW]", "[THUNDER]", "[WIND]"}},
    {"Symbols", {"[HEART]", "", "[SPARKLE]", "[GLOW]", "[FIRE]", "[BOOM]", "OK", "[X]", "Advanced", "[AIM]"}},
    {"Flags", {"[FLAG]", "[FINISH]", "[WHITE]", "[BLACK]", "[LAUNCH]"}},
    {"Other", {"", "[PIN]", "[MARK]", "[TAG]", "[LABEL]", "", "Light", "Search", "Search", "Settings"}},
};

namespace {

constexpr const char* BLUE = app::palette::ACCENT_PRIMARY;
constexpr const char* DARK = app::palette::BG_SECONDARY;

// %1 is the resting background and %2 the hover colour. They are filled in after app::css() has
// returned the text.
QString icon_style(const char* background)
{
    return app::css(
               "QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 0px; }"
               "QPushButton:hover { background: %2; }"
               "QPushButton:focus { border: 2px solid @LIGHT_BG_TERTIARY; }")
        .arg(background, BLUE);
}

QFont sized(int points, bool bold = false)
{
    QFont font;
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// The label's font: `largest` points, or smaller until the label fits
// `width` pixels (text tokens such as "[AMBULANCE]" are much wider than a
// pictogram), but never below 6 points.
QFont fitted(const QString& label, int largest, int width)
{
    QFont font = sized(largest);
    // From 24 points it tries 24, 23 and so on down to 7, and keeps the first size that fits. A
    // label too wide even at 7 points stays at 7, and an empty label has no width, so it keeps the
    // largest size.
    for (int points = largest; points > 6; --points) {
        font.setPointSize(points);
        if (QFontMetrics(font).horizontalAdvance(label) <= width) break;
    }
    return font;
}

}  // namespace

IconPicker* IconPicker::show(QWidget* parent, const QString& current_icon, Callback callback)
{
    auto* picker = new IconPicker(parent, current_icon, std::move(callback));
    // The base class must be named, because the static show() of this class hides QDialog::show().
    picker->QDialog::show();
    picker->raise();
    picker->activateWindow();
    return picker;
}

IconPicker::IconPicker(QWidget* parent, const QString& current_icon, Callback callback)
    : QDialog(parent), selected_(current_icon), callback_(std::move(callback))
{
    // close() also destroys the picker, whether it was confirmed or cancelled, so no caller has to
    // delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("icon_picker");
    setWindowTitle(" Icon Picker");
    resize(600, 500);
    setModal(false);

    auto* outer = new QVBoxLayout(this);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(" Choose an Icon", this);
    title->setFont(sized(16, true));
    header->addWidget(title);
    header->addStretch(1);
    preview_ = new QLabel(current_icon, this);
    preview_->setObjectName("icon_preview");
    preview_->setFixedSize(60, 60);
    preview_->setAlignment(Qt::AlignCenter);
    // 56 of the box's 60 pixels are offered to the text, which leaves a small margin on both
    // sides.
    preview_->setFont(fitted(current_icon, 32, 56));
    preview_->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; color: white;").arg(DARK));
    header->addWidget(preview_);
    outer->addLayout(header);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("icon_scroll");
    scroll_->setWidgetResizable(true);
    // Keeps the scroll area itself out of the Tab order, so that focus lands on the buttons.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setStyleSheet(app::css("QScrollArea#icon_scroll { background: @GLASS_COLOR; border-radius: 12px; }"));
    auto* body = new QWidget(scroll_);
    body->setObjectName("icon_body");
    body->setStyleSheet(app::css("QWidget#icon_body { background: @GLASS_COLOR; }"));
    auto* column = new QVBoxLayout(body);
    // One group for every icon button: arrow keys then move among them.
    auto* group = new QButtonGroup(this);
    // The buttons are not checkable, so the group carries no selection; that is kept in
    // `selected_`.
    group->setExclusive(false);
    for (const auto& [category, labels] : ICONS) {
        auto* heading = new QLabel(QString::fromStdString(category), body);
        heading->setFont(sized(12, true));
        heading->setStyleSheet(app::css("color: @BLUE_400;"));
        column->addWidget(heading);
        auto* grid = new QGridLayout();
        grid->setSpacing(4);
        for (std::size_t place = 0; place < labels.size(); ++place) {
            const QString label = QString::fromStdString(labels[place]);
            auto* button = new QPushButton(label, body);
            button->setFixedSize(50, 50);
            // 46 of the 50 pixels leave room for the 2 pixel focus border on each side.
            button->setFont(fitted(label, 24, 46));
            button->setToolTip(label);
            // Push buttons in a dialog are auto-default unless told otherwise and would react to
            // Return themselves. Return is handled in one place below.
            button->setAutoDefault(false);
            // This property marks a button as an icon for the Return handler and carries its
            // label. It is valid even for an empty label, so those buttons can be picked too.
            button->setProperty("icon_label", label);
            // The pictograph itself is the choice: named by its place.
            button->setAccessibleName(app::trq("a11y.icon_picker.icon", "Icône {number} – {category}",
                                               {{"number", std::to_string(place + 1)}, {"category", category}}));
            button->setAccessibleDescription(label);
            // The highlight is set once, from the icon the picker was opened with; later picks
            // show in the preview. Opening without an icon highlights the buttons with an empty
            // label, since they compare equal.
            button->setStyleSheet(icon_style(label == current_icon ? BLUE : DARK));
            // The label is captured by value because the loop variable is gone by the time of the
            // click.
            connect(button, &QPushButton::clicked, this, [this, label] { select_icon(label); });
            group->addButton(button);
            // Ten icons to a row: place 9 is row 0, column 9, and a place 12 would be row 1,
            // column 2.
            grid->addWidget(button, static_cast<int>(place / 10), static_cast<int>(place % 10));
            // These pointers do not own the buttons, which belong to `body` and go with the
            // window.
            buttons_.push_back(button);
        }
        // Column 10 lies just past the last icon and takes the spare width, so the icons stay
        // packed to the left.
        grid->setColumnStretch(10, 1);
        column->addLayout(grid);
    }
    column->addStretch(1);
    // Comes after the layout is filled, because QScrollArea expects the widget to have its layout
    // already. It also takes ownership of `body`.
    scroll_->setWidget(body);
    outer->addWidget(scroll_, 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    btn_select_ = app::ui_button(this, "OK Select", "success", [this] { confirm(); }, 120);
    btn_select_->setObjectName("btn_select");
    btn_select_->setAutoDefault(false);
    btn_cancel_ = app::ui_button(this, "Cancel", "neutral", [this] { close(); }, 100);
    btn_cancel_->setObjectName("btn_cancel");
    btn_cancel_->setAutoDefault(false);
    // setStyleSheet() replaces the whole sheet, so the focus rule is appended to the style the
    // button already has.
    for (QPushButton* b : {btn_select_, btn_cancel_})
        b->setStyleSheet(b->styleSheet() + app::css(" QPushButton:focus { border: 2px solid @LIGHT_BG_TERTIARY; }"));
    actions->addWidget(btn_select_);
    actions->addWidget(btn_cancel_);
    outer->addLayout(actions);

    // Keep the focused icon in sight while moving with the keyboard.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal covers the whole application: `now` is null when focus leaves it, and may be
        // a widget of another window. Only widgets inside the scrolled body are followed.
        if (now && scroll_ && scroll_->widget() && scroll_->widget()->isAncestorOf(now)) scroll_->ensureWidgetVisible(now);
    });

    // Return confirms: on a focused icon it picks that icon first (a click,
    // or Space, only picks it); on Cancel it cancels. Escape cancels.
    app::use_dialog_keys(this, {.escape = app::EscapeKey::close,
                                .press_focused_button = false,
                                .on_return = [this] {
                                    QWidget* focus = focusWidget();
                                    if (focus == btn_cancel_) {
                                        close();
                                        return;
                                    }
                                    // With focus on the select button, or on no button at all, the
                                    // property test fails and the selection is confirmed
                                    // unchanged.
                                    if (auto* icon = qobject_cast<QPushButton*>(focus);
                                        icon && icon->property("icon_label").isValid())
                                        select_icon(icon->property("icon_label").toString());
                                    confirm();
                                }});

    QPointer<IconPicker> self(this);
    // The window is shown only after the constructor returns, so the focus is set a little later
    // from a timer. The guarded pointer is null if the picker has gone by then.
    QTimer::singleShot(100, this, [self] {
        app::run_action(
            {.tag = "icon_picker.safe_focus", .unit = "generators.icon_picker", .text = app::FailureText::text}, [&] {
                if (!self) return;
                // The select button takes the focus when no icon carries the current label. With
                // an empty selection the loop finds the first empty label, the fourth place of
                // "Work & Business".
                QWidget* target = self->btn_select_;
                for (QPushButton* button : self->buttons_) {
                    if (button->property("icon_label").toString() == self->selected_) {
                        target = button;
                        break;
                    }
                }
                self->activateWindow();
                target->setFocus(Qt::OtherFocusReason);
            });
    });
}

void IconPicker::select_icon(const QString& label)
{
    selected_ = label;
    // The font is worked out again for each label, since a long token needs a smaller size than a
    // short one.
    preview_->setFont(fitted(label, 32, 56));
    preview_->setText(label);
}

void IconPicker::confirm()
{
    app::run_action({.tag = "icon_picker", .unit = "generators.icon_picker", .text = app::FailureText::text}, [&] {
        // The test matters because show() allows an empty callback, and calling one would throw.
        // The callback receives a reference to a member of the picker, so it must copy the text to
        // keep it.
        if (callback_) callback_(selected_);
    });
    // Closing comes last, so the picker still exists while the callback runs.
    close();
}

}  // namespace qf::generators
