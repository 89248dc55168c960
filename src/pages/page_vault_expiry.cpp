// Expiry alerts after an unlock: a toast and a small window listing the
// entries that expired or expire within 30 days (closed by a lock, and not
// opened for a vault locked before it comes).
#include "pages/page_vault.h"

#include "app/log.h"
#include "app/palette.h"
#include "app/ui_kit.h"
#include "core/dates.h"
#include "pages/page_vault_expiry_list.h"
#include "vault/vault_document.h"
#include "vault/vault_json.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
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
    // The list: a model of the items drawn by one delegate (a frame and two
    // labels per item cost tens of megabytes and over a second for a few
    // thousand items).
    auto* list = new ExpiryListView(panel);
    list->setObjectName("expiryList");
    list->setFixedHeight(260);
    // The list's background on its viewport alone: the frame, the scroll
    // bars and their corner keep the look they have around any list.
    list->viewport()->setStyleSheet(app::css("background: @NIGHT_LIST;"));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setResizeMode(QListView::Adjust);
    // A click on a row half out of sight does not scroll it into view.
    list->setAutoScroll(false);
    // Scrolled by pixels, by the steps of a scroll area.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->verticalScrollBar()->setSingleStep(20);
    list->horizontalScrollBar()->setSingleStep(20);
    auto* model = new ExpiryListModel(list);
    std::vector<ExpiryListModel::Row> rows;
    rows.reserve(items.size());
    for (const ExpiryItem& item : items) rows.push_back({item.service, item.days_left});
    model->set_rows(std::move(rows));
    list->setModel(model);
    list->setItemDelegate(new ExpiryRowDelegate(list));
    col->addWidget(list);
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
