// Cards mode of the vault page: the cards view over the open document's
// entries, and the read-only details window a card's show button opens.
#include "pages/page_vault.h"

#include "app/dialog_keys.h"
#include "app/log.h"
#include "app/palette.h"
#include "app/secret_widgets.h"
#include "app/ui_helpers.h"
#include "common/json_wipe.h"
#include "components/vault_cards_view.h"
#include "vault/vault_document.h"
#include "vault/vault_json.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qf::pages {
namespace {

constexpr const char* MASK = "••••••••";

// The details window: closes on Escape and by its buttons, never on Return
// (no button is a hidden default). It holds its own copy of the record and
// the label that shows the password on demand: both are wiped with it.
class EntryPopup : public QDialog {
public:
    EntryPopup(QWidget* parent, const Json& record) : QDialog(parent), record_(record)
    {
        app::use_dialog_keys(this, {.press_focused_button = false});
    }
    ~EntryPopup() override
    {
        app::wipe_label_text(password_label);
        wipe_json_strings(record_);
    }
    const Json& record() const { return record_; }
    QLabel* password_label = nullptr;

private:
    Json record_;
};

}  // namespace

void PageVault::build_cards_view()
{
    // Callbacks run from a card's button: each goes through the page's own
    // operation, which finds the vault's record equal to the card's copy.
    components::CardCallbacks callbacks;
    callbacks.on_show = [this](const Json& e) { show_entry_details(e); };
    callbacks.on_copy = [this](const Json& e) { copy_password_from_entry(e); };
    callbacks.on_edit = [this](const Json& e) { edit_entry_from_dict(e); };
    callbacks.on_delete = [this](const Json& e) { delete_entry_from_dict(e); };
    auto* view = new components::VaultCardsView(table_frame, vault::entries_of(vault_data), std::move(callbacks));
    view->setObjectName("cards_view");
    table_frame->layout()->addWidget(view);
    cards_view = view;
    view->show();
}

void PageVault::_show_entry_popup(const Json& entry)
{
    const QString service = vault::json_text(entry, "service");
    auto* win = new EntryPopup(window(), entry);
    win->setObjectName("entry_popup");
    win->setAttribute(Qt::WA_DeleteOnClose);
    win->setModal(false);
    win->setWindowTitle("Details - " + (entry.contains("service") ? service : QStringLiteral("Entry")));
    win->resize(600, 750);
    win->setStyleSheet(app::css("QDialog#entry_popup { background: @NIGHT_DETAILS; }"));

    auto* col = new QVBoxLayout(win);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(12);
    col->addWidget(app::plain_label(win, "🔐 " + (entry.contains("service") ? service : QStringLiteral("Unknown")),
                                    app::css("font: bold 20pt 'Arial'; color: @SKY_400;")));

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    const std::pair<const char*, const char*> rows[] = {{"Username", "username"}, {"Category", "category"},
                                                        {"URL", "site"},          {"Notes", "note"},
                                                        {"Last Updated", "updated"}};
    int r = 0;
    auto add_row = [&](const QString& label, const QString& value) {
        QLabel* l = app::plain_label(win, label + ":", app::css("font: bold 12pt 'Arial'; color: @TEXT_TERTIARY;"));
        l->setFixedWidth(120);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QLabel* v = app::plain_label(win, value, app::css("font: 12pt 'Arial'; color: @TEXT_MAIN;"));
        v->setWordWrap(true);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(l, r, 0);
        grid->addWidget(v, r++, 1);
    };
    for (const auto& [label, key] : rows) {
        add_row(label, entry.contains(key) ? vault::json_text(entry, key) : QStringLiteral("-"));
    }
    add_row("Security Score",
            " " + (entry.contains("security_score") ? vault::json_text(entry, "security_score") : QStringLiteral("0")));
    grid->setColumnStretch(1, 1);
    col->addLayout(grid);

    auto* panel = new QFrame(win);
    panel->setObjectName("popup_password_panel");
    panel->setStyleSheet(app::css("QFrame#popup_password_panel { background: @NIGHT_PANEL; border-radius: 8px; }"));
    auto* prow = new QHBoxLayout(panel);
    prow->setContentsMargins(12, 10, 12, 10);
    prow->addWidget(app::plain_label(
        panel, "Password:", app::css("font: bold 12pt 'Arial'; color: @TEXT_TERTIARY; background: transparent;")));
    QLabel* secret =
        app::plain_label(panel, MASK, app::css("font: 16pt 'Arial'; color: @TEXT_MAIN; background: transparent;"));
    secret->setObjectName("popup_password");
    win->password_label = secret;
    prow->addWidget(secret, 1);
    auto* show = new QPushButton(" Show", panel);
    show->setObjectName("popup_show");
    show->setAutoDefault(false);
    show->setStyleSheet(app::button_style(app::palette::LINE, app::palette::BTN_NEUTRAL_HOVER));
    prow->addWidget(show);
    col->addWidget(panel);
    // The password is read from the window's copy only when asked for.
    connect(show, &QPushButton::clicked, win, [win, secret, show] {
        const bool masked = show->text() == QLatin1String(" Show");
        app::wipe_label_text(secret, masked ? vault::json_text(win->record(), "password") : QString::fromUtf8(MASK));
        show->setText(masked ? " Hide" : " Show");
    });

    col->addStretch(1);
    auto* close = new QPushButton("Close", win);
    close->setObjectName("popup_close");
    close->setAutoDefault(false);
    close->setStyleSheet(app::button_style(app::palette::BG_TERTIARY, app::palette::BORDER));
    // The close box and the button close it once (a second close does nothing).
    connect(close, &QPushButton::clicked, win, &QDialog::close);
    col->addWidget(close, 0, Qt::AlignRight);

    // Raised, focused and on top for its first 100 ms.
    win->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    win->show();
    win->raise();
    win->activateWindow();
    close->setFocus();
    QPointer<QDialog> guard(win);
    QTimer::singleShot(100, win, [guard] {
        if (!guard) return;
        guard->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        guard->show();
    });
}

}  // namespace qf::pages
