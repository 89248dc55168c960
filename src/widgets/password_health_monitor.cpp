/*
 * Builds the card from the issue lists and score that build() derives, and opens popups that list
 * those issues. build() runs from the constructor and from refresh(), and everything it creates
 * hangs under content_. A popup is filled from issues_ when it opens, so a later refresh leaves an
 * open one as it was. popups_ holds guarded pointers because a popup deletes itself on closing;
 * cleanup(), which the destructor also runs, deletes those still left. The generate buttons of the
 * fix popup lead to _generate_for(), which hands a new password to the secure_copy service.
 */
#include "widgets/password_health_monitor.h"

#include "app/actions.h"
#include "app/dialog_keys.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "common/errors.h"
#include "core/style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qf::widgets {
namespace {

constexpr std::string_view kUnit = "widgets.health_monitor";

}  // namespace

// Qt::Window makes this a separate window although it has an owner; the owner still destroys it.
// Closing also deletes it, so code that keeps a popup beyond one call needs a QPointer, as popups_
// does.
HealthPopup::HealthPopup(QWidget* owner, const QString& title, QSize size) : QWidget(owner, Qt::Window)
{
    setObjectName("health_popup");
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(size);
    setStyleSheet(app::css("QWidget#health_popup { background-color: @NIGHT_DETAILS; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // make_scroll_area hands back the scrolled layout through body_, so body_ can be used only
    // after this call.
    auto* area = make_scroll_area(this, &body_);
    body_->setSpacing(10);
    column->addWidget(area, 1);
    // Escape closes; Return presses the focused button, elsewhere it goes on
    // as in any window.
    app::use_dialog_keys(this, {.escape = app::EscapeKey::close, .return_passes_on = true});
}

// Puts the button in the outer layout, under the scroll area, so it stays in view while the body
// scrolls. Until this is called close_button() returns null. Meant for one call per popup: a
// second would leave both buttons in the layout.
void HealthPopup::set_close_button(QPushButton* button)
{
    close_ = button;
    close_->setAutoDefault(true);  // Return presses it while it has the focus
    layout()->addWidget(close_);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
}

PasswordHealthMonitor::PasswordHealthMonitor(QWidget* parent, const analysis::PasswordAnalytics& analytics,
                                             HealthMonitorServices services)
    : QFrame(parent), services_(std::move(services))
{
    setObjectName("health_monitor");
    setStyleSheet(app::css("QFrame#health_monitor { background-color: %1; border-radius: 18px;"
                           " border: 1px solid @LINE; }")
                      .arg(qs(core::GLASS_COLOR)));
    // build() adds content_ through layout(), so this layout must exist before it runs. Its
    // margins are zero because content_ sets its own.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    build(analytics);
}

// The popups belong to the owner window and not to the card, so without this call they could stay
// open after the card is gone.
PasswordHealthMonitor::~PasswordHealthMonitor() { cleanup(); }

void PasswordHealthMonitor::refresh(const analysis::PasswordAnalytics& analytics)
{
    // Deletes the labels and buttons at once, not through the event loop, so refresh() must not be
    // called from a click handler of the card's own buttons.
    delete content_;
    content_ = nullptr;
    // Both buttons went with content_. build() sets these again only when there are issues, so
    // without the reset they would dangle on a card that has none.
    fix_ = details_ = nullptr;
    build(analytics);
}

void PasswordHealthMonitor::build(const analysis::PasswordAnalytics& analytics)
{
    issues_ = health_issues(analytics);
    const Json& entries = analytics.entries();
    // Entries that are not a list count as zero entries here. The score needs issues_ to be filled
    // first, and the colour below needs the score.
    score_ = health_score(entries.is_array() ? static_cast<long long>(entries.size()) : 0, issues_.count());
    const QString colour = qs(health_colour(score_));

    // One parent for all that build() creates, so that refresh() can drop the lot with a single
    // delete.
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    auto* title = app::styled_label(content_, app::trq("dashboard.health.title", "[SHIELD] Password Health Monitor"),
                                    16, true, app::palette::SKY_400);
    title->setObjectName("health_title");
    column->addWidget(title);

    auto* gauge = make_card(content_, "health_gauge", app::palette::NIGHT_PANEL, 12);
    auto* gauge_column = new QVBoxLayout(gauge);
    gauge_column->setContentsMargins(12, 12, 12, 12);
    auto* figure = app::styled_label(gauge, QString("%1/100").arg(score_), 32, true, colour);
    figure->setObjectName("health_score");
    figure->setAlignment(Qt::AlignCenter);
    auto* bar = new QProgressBar(gauge);
    bar->setObjectName("health_bar");
    bar->setRange(0, 100);
    bar->setValue(score_);
    bar->setTextVisible(false);
    bar->setFixedSize(250, 12);
    // css() resolves the @ names first and arg() then fills %1 with the score's colour. The 6px
    // radius is half the bar's height of 12, which rounds its ends; a score of 70 fills 175 of the
    // 250 pixels.
    bar->setStyleSheet(app::css("QProgressBar { background-color: @BG_SECONDARY; border: none; border-radius: 6px; }"
                                " QProgressBar::chunk { background-color: %1; border-radius: 6px; }")
                           .arg(colour));
    gauge_column->addWidget(figure);
    gauge_column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addWidget(gauge);

    auto* tiles = new QHBoxLayout;
    const struct {
        long long count;
        const char* label;
        const char* colour;
    } counts[] = {{static_cast<long long>(issues_.weak.size()), "Warning: Weak", app::palette::ACCENT_WARNING},
                  {static_cast<long long>(issues_.reused.size()), "🔄 Reused", app::palette::ACCENT_ERROR},
                  {static_cast<long long>(issues_.old.size()), "🕐 Old", app::palette::VIOLET_500}};
    // A count of zero still gets its tile, and the equal stretch keeps the three tiles the same
    // width.
    for (const auto& c : counts) {
        auto* tile = make_card(content_, "health_tile", app::palette::NIGHT_PANEL, 8);
        auto* lines = new QVBoxLayout(tile);
        lines->setContentsMargins(8, 8, 8, 8);
        auto* count = app::styled_label(tile, QString::number(c.count), 20, true, c.colour);
        count->setObjectName("tile_count");
        count->setAlignment(Qt::AlignCenter);
        auto* label = app::styled_label(tile, QString::fromUtf8(c.label), 10, false, app::palette::SLATE_500);
        label->setAlignment(Qt::AlignCenter);
        lines->addWidget(count);
        lines->addWidget(label);
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);

    // Without issues no buttons are made and fix_ and details_ stay null, so users of fix_button()
    // and details_button() must check for that.
    if (issues_.count() > 0) {
        auto* buttons = new QHBoxLayout;
        fix_ = make_button(content_, app::trq("dashboard.health.fix_all", "[TOOLS] Fix All Issues"),
                           app::palette::TOAST_SUCCESS, app::palette::GREEN_600, 8, 32);
        fix_->setObjectName("health_fix_all");
        details_ = make_button(content_, app::trq("dashboard.health.details", " View Details"),
                               app::palette::ACCENT_PRIMARY, app::palette::BUTTON_PRIMARY_HOVER, 8, 32);
        details_->setObjectName("health_details");
        connect(fix_, &QPushButton::clicked, this, [this] { _fix_all(); });
        connect(details_, &QPushButton::clicked, this, [this] { _view_details(); });
        buttons->addWidget(fix_);
        buttons->addWidget(details_);
        column->addLayout(buttons);
    }
    column->addStretch(1);
}

// Returns the popup empty and hidden: the caller adds the body and the close button, then shows
// it. Each call makes a new popup, so several can be open at the same time.
HealthPopup* PasswordHealthMonitor::open_popup(const QString& title, QSize size)
{
    // Closed popups delete themselves; their entries go with them.
    std::erase_if(popups_, [](const QPointer<HealthPopup>& open) { return open.isNull(); });
    // window() is asked at each opening, since the card may have been moved to another window
    // after it was built.
    QWidget* owner = services_.popup_owner != nullptr ? services_.popup_owner : window();
    auto* popup = new HealthPopup(owner, title, size);
    popups_.emplace_back(popup);
    return popup;
}

// With buttons, section.services must run parallel to section.rows and be at least as long,
// because row i takes services[i] without a check. Without buttons services is not read.
void PasswordHealthMonitor::add_section(HealthPopup* popup, const HealthSection& section, bool with_buttons)
{
    // The widget inside the scroll area that carries the body layout; the frame is created as its
    // child.
    QWidget* parent = popup->body()->parentWidget();
    auto* frame = make_card(parent, "health_section", app::palette::NIGHT_PANEL, 8, qs(section.colour));
    auto* lines = new QVBoxLayout(frame);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(4);
    auto* title = app::styled_label(frame, qs(section.title), 14, true, qs(section.colour));
    title->setObjectName("section_title");
    lines->addWidget(title);
    for (std::size_t i = 0; i < section.rows.size(); ++i) {
        auto* line = new QHBoxLayout;
        auto* text = app::styled_label(frame, qs(section.rows[i]), 11, false, app::palette::TEXT_MAIN);
        text->setObjectName("section_row");
        line->addWidget(text, 1);
        if (with_buttons) {
            auto* generate = make_button(frame, QString::fromUtf8("🕐"), app::palette::TOAST_SUCCESS,
                                         app::palette::GREEN_600, 6, 28, 11);
            generate->setObjectName("generate_button");
            generate->setFixedWidth(35);
            // The click comes long after the caller's section list is gone, so the lambda keeps
            // its own copy of the name and a guarded pointer to the popup.
            const QString service = qs(section.services[i]);
            QPointer<HealthPopup> target(popup);
            connect(generate, &QPushButton::clicked, this, [this, target, service] {
                if (target) _generate_for(target, service);
            });
            line->addWidget(generate);
        }
        lines->addLayout(line);
    }
    if (!section.more.empty()) {
        auto* more = app::styled_label(frame, qs(section.more), 10, false, app::palette::SLATE_500);
        more->setObjectName("section_more");
        // Starts from the label's current font, so only the slant changes.
        QFont font = more->font();
        font.setItalic(true);
        more->setFont(font);
        lines->addWidget(more);
    }
    popup->body()->addWidget(frame);
}

HealthPopup* PasswordHealthMonitor::_fix_all()
{
    // The card shows no fix button in this state, so this branch serves direct calls.
    if (issues_.count() == 0) {
        show_toast(services_.toast, this, QString::fromUtf8("No issues to fix! ✅"), "success");
        return nullptr;
    }
    HealthPopup* popup = open_popup("Fix Password Issues", QSize(850, 650));
    // Created under the popup, then moved under the scrolled widget when the body layout takes it.
    auto* heading = app::styled_label(popup, qs(fix_heading(issues_.count())), 20, true, app::palette::SKY_400);
    heading->setObjectName("popup_heading");
    popup->body()->addWidget(heading);
    for (const HealthSection& section : fix_sections(issues_)) add_section(popup, section, true);
    // Keeps the sections together at the top. Notes from _generate_for() are added after this
    // stretch and so appear at the bottom of the body.
    popup->body()->addStretch(1);
    popup->set_close_button(
        make_button(popup, "[X] Close", app::palette::LINE, app::palette::BTN_NEUTRAL_HOVER, 8, 40));
    popup->show();
    popup->raise();
    popup->activateWindow();
    // The focus is set once the window is shown, so that Return closes the popup instead of
    // pressing a generate button.
    popup->close_button()->setFocus();
    return popup;
}

// Has no check for an empty issue list: a direct call then still opens a popup, with the heading
// and whatever detail_sections() returns. Its rows carry no generate buttons.
HealthPopup* PasswordHealthMonitor::_view_details()
{
    HealthPopup* popup = open_popup("Password Health Details", QSize(750, 600));
    auto* heading =
        app::styled_label(popup, QString::fromUtf8("🔍 Password Health Breakdown"), 20, true, app::palette::SKY_400);
    heading->setObjectName("popup_heading");
    popup->body()->addWidget(heading);
    for (const HealthSection& section : detail_sections(issues_)) add_section(popup, section, false);
    popup->body()->addStretch(1);
    popup->set_close_button(make_button(popup, "Close", app::palette::LINE, app::palette::BTN_NEUTRAL_HOVER, 8, 40));
    popup->show();
    popup->raise();
    popup->activateWindow();
    popup->close_button()->setFocus();
    return popup;
}

void PasswordHealthMonitor::_generate_for(HealthPopup* popup, const QString& service)
{
    // After the error line, the failure's trace goes to standard error.
    const app::FailureReport trace = [](QWidget*, const app::Failure&) { print_current_trace(); };
    app::run_action(
        {.tag = "Health",
         .unit = "widgets.health_monitor",
         .lead = "Failed: ",
         .text = app::FailureText::text,
         .report = trace},
        [&] {
            // Checked before anything is generated, so a missing service ends in the failure
            // report with no password made.
            if (!services_.secure_copy) throw RuntimeError("no secure clipboard");
            // The copy comes before the note, so a copy that throws leaves no success message. The
            // password is not stored in the card, and the note names only the service.
            services_.secure_copy(qs(generate_replacement_password()), "health_monitor");
            auto* note = app::styled_label(popup, "OK Password generated for " + service + " and copied to clipboard!",
                                           11, false, app::palette::TOAST_SUCCESS);
            note->setObjectName("generated_note");
            note->setStyleSheet(
                app::css("color: @TOAST_SUCCESS; background-color: @NIGHT_PANEL; border-radius: 6px; padding: 6px;"));
            popup->body()->addWidget(note);
            // The note's own timer: it goes with the note (or the popup).
            QTimer::singleShot(3000, note, [note] { note->deleteLater(); });
        });
}

std::vector<HealthPopup*> PasswordHealthMonitor::open_popups() const
{
    std::vector<HealthPopup*> open;
    for (const auto& popup : popups_) {
        // close() hides a popup at once but its deletion waits for the event loop, so a closed
        // popup may still be non-null here; the visibility test leaves it out.
        if (popup && popup->isVisible()) open.push_back(popup);
    }
    return open;
}

// Deletes the popups directly, without waiting for the event loop. A deleted popup only turns its
// guarded pointer null and does not resize popups_, so the loop stays valid. A second call finds
// the list empty and does nothing.
void PasswordHealthMonitor::cleanup()
{
    for (const auto& popup : popups_) {
        app::run_action(
            {.tag = "health_monitor.cleanup", .unit = "widgets.health_monitor", .text = app::FailureText::text}, [&] {
                if (popup) delete popup.data();
            });
    }
    popups_.clear();
}

}  // namespace qf::widgets
