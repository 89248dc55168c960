// Expiry alerts after an unlock: a toast and a small window listing the
// entries that expired or expire within 30 days (closed by a lock, and not
// opened for a vault locked before it comes).
#include "pages/page_vault.h"

#include "app/log.h"
#include "app/palette.h"
#include "app/ui_kit.h"
#include "core/dates.h"
#include "pages/page_vault_bridge.h"
#include "vault/vault_document.h"
#include "vault/vault_json.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qf::pages {
namespace {

constexpr const char* kUnit = "pages.page_vault";

}  // namespace

std::vector<PageVault::ExpiryItem> PageVault::collect_expiry_items() const
{
    std::vector<ExpiryItem> items;
    const core::DateTime now = core::now_local();
    const core::DateTime limit = now.add_days(30);
    const Json& entries = const_cast<PageVault*>(this)->vault_data["entries"];
    if (!entries.is_array()) return items;
    int position = -1;
    for (const auto& e : entries) {
        ++position;
        if (!e.is_object()) continue;
        QString text = vault::json_text(e, "expiry_date");
        if (text.isEmpty()) {
            const auto meta = e.find("metadata");
            if (meta != e.end() && meta->is_object()) text = vault::json_text(*meta, "expiry_date");
        }
        text = text.trimmed();
        if (text.isEmpty()) continue;
        const auto when = core::from_isoformat(text.toStdString());
        if (!when) continue;
        const qint64 days = core::whole_days_between(now, *when);
        if (days >= 0 && *when > limit) continue;
        QString service = vault::json_text(e, "service");
        if (service.isEmpty()) service = "Unknown";
        items.push_back({position, days, service});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ExpiryItem& a, const ExpiryItem& b) { return a.days_left < b.days_left; });
    return items;
}

void PageVault::_check_expiry_on_unlock()
{
    try {
        const auto items = collect_expiry_items();
        if (items.empty()) return;
        const auto expired = std::count_if(items.begin(), items.end(), [](const ExpiryItem& i) { return i.days_left < 0; });
        const auto soon = static_cast<long>(items.size()) - expired;
        if (expired > 0)
            app::toast(this, QString("%1 password(s) EXPIRED + %2 expiring soon").arg(expired).arg(soon), "error",
                       5000);
        else
            app::toast(this, QString("%1 password(s) expiring within 30 days").arg(soon), "warning", 5000);
        // Nothing is shown for a vault locked meanwhile.
        const quint64 generation = vault_generation;
        QTimer::singleShot(500, this, [this, items, generation] {
            if (!unlocked || generation != vault_generation) return;
            try {
                _show_expiry_dialog(items);
            } catch (const std::exception& e) {
                app::log_debug(kUnit, QString("[vault] expiry window: ") + e.what());
            }
        });
    } catch (const std::exception& e) {
        app::log_debug(kUnit, QString("[vault] expiry check: ") + e.what());
    }
}

void PageVault::_show_expiry_dialog(const std::vector<ExpiryItem>& items)
{
    auto* win = new QDialog(this);
    win->setAttribute(Qt::WA_DeleteOnClose);
    // The window names the vault's records: a lock closes it.
    QObject::connect(&session_, &vault::VaultSession::locked, win, &QDialog::close);
    win->setObjectName("expiryDialog");
    win->setWindowTitle("Password Expiry Alerts");
    win->setFixedWidth(480);
    win->resize(480, 400);
    win->setModal(false);
    auto* outer = new QVBoxLayout(win);
    auto* panel = new QFrame(win);
    panel->setObjectName("expiryPanel");
    panel->setStyleSheet(app::css("#expiryPanel { background: @GLASS_COLOR; border-radius: 16px; }"));
    outer->addWidget(panel);
    auto* col = new QVBoxLayout(panel);
    auto* heading = new QLabel("Password Expiry Alerts", panel);
    heading->setStyleSheet(app::css("font: bold 15pt 'Arial'; color: @AMBER_400;"));
    auto* sub = new QLabel("The following entries need attention:", panel);
    sub->setStyleSheet(app::css("font: 11pt 'Arial'; color: @SLATE_500;"));
    col->addWidget(heading);
    col->addWidget(sub);
    auto* scroll = new QScrollArea(panel);
    scroll->setFixedHeight(260);
    scroll->setWidgetResizable(true);
    // One style sheet for the list and its rows (a sheet on each of
    // thousands of rows made a style for each): a row and its status take
    // their colours from the row's state.
    struct State {
        const char* name;
        const char* fg;
        const char* bg;
    };
    static const State states[] = {
        {"expired", app::palette::ACCENT_ERROR, app::palette::EXPIRED_ROW},
        {"today", app::palette::ORANGE_500, app::palette::TODAY_ROW},
        {"soon", app::palette::ACCENT_WARNING, app::palette::SOON_ROW},
        {"later", app::palette::TEXT_TERTIARY, app::palette::NIGHT_ROW},
    };
    QString sheet = app::css("* { background: @NIGHT_LIST; }"
                             "QLabel#expiryName { font: bold 12pt 'Arial'; color: @TEXT_MAIN; }");
    for (const State& state : states) {
        sheet += QString(app::css("#expiryRow[state=\"%1\"] { background: %2; border: 1px solid @BG_SECONDARY;"
                                  " border-radius: 6px; }"
                                  "QLabel#expiryStatus[state=\"%1\"] { font: bold 10pt 'Arial'; color: %3; }"))
                     .arg(state.name, state.bg, state.fg);
    }
    auto* list = new QWidget(scroll);
    list->setStyleSheet(sheet);
    auto* rows = new QVBoxLayout(list);
    for (const ExpiryItem& item : items) {
        QString status;
        const State* state = nullptr;
        const qint64 d = item.days_left;
        if (d < 0) {
            status = QString("EXPIRED %1 days ago").arg(-d);
            state = &states[0];
        } else if (d == 0) {
            status = "Expires TODAY";
            state = &states[1];
        } else if (d <= 7) {
            status = QString("Expires in %1 day(s)").arg(d);
            state = &states[2];
        } else {
            status = QString("Expires in %1 days").arg(d);
            state = &states[3];
        }
        auto* row = new QFrame(list);
        row->setObjectName("expiryRow");
        row->setProperty("state", state->name);
        auto* h = new QHBoxLayout(row);
        auto* name = new QLabel(item.service, row);
        name->setObjectName("expiryName");
        auto* st = new QLabel(status, row);
        st->setObjectName("expiryStatus");
        st->setProperty("state", state->name);
        h->addWidget(name, 1);
        h->addWidget(st);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll);
    auto* dismiss = new QPushButton("Dismiss", panel);
    dismiss->setFixedWidth(100);
    dismiss->setStyleSheet(
        app::css("QPushButton { background: @BTN_NEUTRAL_HOVER; } QPushButton:hover { background: @GRAY_600; }"));
    QObject::connect(dismiss, &QPushButton::clicked, win, &QDialog::close);
    col->addWidget(dismiss, 0, Qt::AlignCenter);
    win->show();
    win->raise();
    win->activateWindow();
}

}  // namespace qf::pages
