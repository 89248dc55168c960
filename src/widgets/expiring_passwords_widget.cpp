/*
 * Shows a scrolling list of cards for passwords near their expiry, each with a button that leads
 * to the vault. The constructor builds the fixed frame and then calls refresh, which empties the
 * list and fills it again with a locked message, an all-clear message or the cards. The document,
 * the lock state and the way to the vault come from callbacks in sources_, so the widget holds no
 * document itself. A click passes the service name to _view, which opens the vault and then shows
 * a toast.
 */
#include "widgets/expiring_passwords_widget.h"

#include "app/actions.h"
#include "app/palette.h"
#include "app/ui_helpers.h"
#include "common/errors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qf::widgets {

ExpiringPasswordsWidget::ExpiringPasswordsWidget(QWidget* parent, ExpiringSources sources)
    : QFrame(parent), sources_(std::move(sources))
{
    setObjectName("expiring_passwords");
    setStyleSheet(app::css("QFrame#expiring_passwords { background-color: @BG_SECONDARY; border-radius: 10px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* title = app::styled_label(this, "Warning: Expiring Passwords", 14, true, app::palette::TEXT_MAIN);
    title->setObjectName("expiring_title");
    column->addWidget(title);
    // Sets list_ as well as returning the area, so it must come before the first use of list_ and
    // before refresh().
    auto* area = make_scroll_area(this, &list_);
    area->setFixedHeight(200);
    list_->setSpacing(6);
    column->addWidget(area);
    column->addStretch(1);
    // refresh has no guard of its own, so an error while reading the entries leaves the
    // constructor; the QFrame base is then destroyed together with its child widgets.
    refresh();
}

void ExpiringPasswordsWidget::refresh()
{
    clear_layout(list_);
    // Emptied before the lock test, so a locked vault leaves no items from the previous refresh in
    // memory here.
    items_.clear();
    QWidget* content = list_->parentWidget();
    // A callback that is not set counts as no document, and likewise as not unlocked below, so
    // both lead to the locked message.
    const Json* doc = sources_.document ? sources_.document() : nullptr;
    const bool unlocked = sources_.unlocked && sources_.unlocked();
    if (doc == nullptr || !unlocked) {
        auto* locked = app::styled_label(content, QString::fromUtf8("🔒 Unlock vault to see expiring passwords"), 11,
                                         false, app::palette::SLATE_500);
        locked->setObjectName("expiring_locked");
        list_->addWidget(locked);
        // The stretch takes up the spare height and keeps the content at the top. Each of the
        // three ways out of refresh has to add it after its last widget.
        list_->addStretch(1);
        return;
    }
    items_ = expiring_items(*doc, core::now_local());
    if (items_.empty()) {
        auto* none = app::styled_label(content, "OK No passwords expiring soon\nAll your passwords are up to date!", 11,
                                       false, app::palette::ACCENT_SUCCESS);
        none->setObjectName("expiring_none");
        list_->addWidget(none);
        list_->addStretch(1);
        return;
    }
    // Only the first EXPIRING_CARDS items get a card, while items_ keeps the full list.
    for (std::size_t i = 0; i < items_.size() && i < EXPIRING_CARDS; ++i) {
        const ExpiringItem& item = items_[i];
        const ExpiryStatus status = expiry_status(item);
        auto* card = make_card(content, "expiring_card", app::palette::BG_TERTIARY, 8);
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(10, 8, 10, 8);
        // Created without a parent; addLayout below hands it over to the card's line, and its
        // stretch of 1 gives the texts the width that the button leaves.
        auto* texts = new QVBoxLayout;
        auto* service = app::styled_label(card, qs(item.service), 12, true, app::palette::TEXT_MAIN);
        service->setObjectName("expiring_service");
        auto* when = app::styled_label(card, qs(status.text), 10, false, qs(status.colour));
        when->setObjectName("expiring_status");
        texts->addWidget(service);
        texts->addWidget(when);
        line->addLayout(texts, 1);
        auto* view =
            make_button(card, "View", app::palette::ACCENT_PRIMARY, app::palette::BUTTON_PRIMARY_HOVER, 6, 28, 10);
        view->setObjectName("expiring_view");
        view->setFixedWidth(60);
        // Copied for the click handler, because item refers into items_, which the next refresh
        // clears.
        const QString name = qs(item.service);
        connect(view, &QPushButton::clicked, this, [this, name] { _view(name); });
        line->addWidget(view, 0, Qt::AlignVCenter);
        list_->addWidget(card);
    }
    list_->addStretch(1);
}

// show_vault takes no argument, so the service name serves only the toast. If show_vault throws,
// the action ends there and no toast claims that the vault is opening.
void ExpiringPasswordsWidget::_view(const QString& service)
{
    app::run_action(
        {.tag = "expiring_passwords.operation", .unit = "widgets.expiring_passwords", .text = app::FailureText::text},
        [&] {
            if (sources_.show_vault) sources_.show_vault();
            show_toast(sources_.toast, this, "Opening " + service + " in Vault", "info");
        });
}

}  // namespace qf::widgets
