// The dashboard (key "dash"), the program's default start page: one screen
// over the active vault that drives the vault page without leaving it.
//
//   row 0  top bar: title, status capsule (pulsing light, lock state,
//          clock), PANIC
//   row 1  score hero (vault score, band, warning, audit window)
//   row 2  three KPI cards: vault state, the day's activity by hour,
//          alerts (details window)
//   row 3  four detail columns: quick stats, recent activity, vault
//          status, pending rotations (the only row that grows)
//   row 4  dock: Unlock, Add, Lock, More (Restore, Export, Settings)
//
// The page holds no vault data: every step looks the vault page up through
// the host (creating it when needed, so the first refresh creates it) and
// reads its document; a locked vault hands over its empty document. The
// rules of each zone live in src/widgets (dashboard_score, dashboard_kpi,
// dashboard_alerts, dashboard_audit, dashboard_columns); this page reads
// them and draws.
//
// Contract:
// - refresh() recomputes everything unless the refresh cache says the
//   vault is the same and the last computation is at most 5 s old
//   (page_dashboard_cache.h); it logs "[PERF] Using cached dashboard data"
//   or "[PERF] Computing dashboard data (cache miss)" at debug level. One
//   refresh rates each password once for all its zones.
// - The hero, the KPI cards and the detail columns each catch their own
//   failures: a failing detail widget puts the error label in all four
//   columns, the others are unaffected.
// - Timers: the first refresh 100 ms after construction, the lock-state
//   watch every 5 s, the clock every 60 s, the status light every 800 ms
//   and the dock's short delays all belong to this page (or the light), so
//   none fires after it is gone. An open or a lock of the vault session
//   runs the lock-state watch at once, after the vault page has finished.
// - While `hide_activity` is on (the setting at construction, then each
//   apply_privacy_mode) the recent-activity column shows the privacy label,
//   also after later refreshes.
// - Nothing here logs a password, the master password or the cache key.
#pragma once

#include "app/page.h"
#include "app/page_services.h"
#include "common/json_text.h"
#include "pages/page_dashboard_cache.h"
#include "widgets/dashboard_kpi.h"

#include <QPointer>

#include <array>
#include <memory>

class QLabel;
class QMenu;
class QProgressBar;
class QScrollArea;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace qf::vault {
class VaultSession;
}
namespace qf::widgets {
class PulseLED;
class PasswordScores;
}  // namespace qf::widgets

namespace qf::pages {


class PageDashboard : public app::Page, public app::DashboardPageServices {
    Q_OBJECT
public:
    // Delays of the page's timers and dock actions, in milliseconds.
    static constexpr int FIRST_REFRESH_MS = 100;
    static constexpr int AUTO_REFRESH_MS = 5000;
    static constexpr int CLOCK_MS = 60000;
    static constexpr int DOCK_DELAY_MS = 50;
    static constexpr int AFTER_UNLOCK_MS = 250;
    static constexpr int AFTER_ADD_MS = 400;
    static constexpr int AFTER_LOCK_MS = 150;

    PageDashboard(QWidget* content_area, app::PageHost* host);
    ~PageDashboard() override;

    void refresh() override;
    void apply_privacy_mode(bool hide_activity) override;

    // ---- Dock and top bar ---------------------------------------------------------
    void _unlock();
    void _add_entry();
    void _lock();
    void _panic();
    void _show_more_menu();
    void _restore();
    void _export();
    void _settings();

    // ---- Zones --------------------------------------------------------------------
    void _refresh_hero(widgets::PasswordScores* scores = nullptr);
    void _refresh_kpi(widgets::PasswordScores* scores = nullptr);
    // The top bar's state and the vault card, without the rest of a refresh.
    void _refresh_lock_state();
    void _draw_lock_state(const widgets::KpiView& view);
    void _refresh_insights(widgets::PasswordScores* scores = nullptr);
    void _show_alerts();
    void _show_audit_popup();
    // One run of the lock-state watch.
    void _auto_refresh();
    // Shows the local time ("%H:%M") in the top bar.
    void _tick_clock();

    // The vault page, created when needed; nullptr when the host has none.
    app::VaultPageServices* _vault_page();
    // The vault page's document when it is a map; nullptr otherwise.
    Json* _document();

    // ---- Widgets (for the keyboard and for tests) -----------------------------------
    QLabel* title_label = nullptr;
    widgets::PulseLED* status_led = nullptr;
    QLabel* state_label = nullptr;
    QLabel* clock_label = nullptr;
    QPushButton* btn_panic = nullptr;

    QLabel* score_label = nullptr;
    QProgressBar* score_bar = nullptr;
    QLabel* level_label = nullptr;
    QLabel* trend_label = nullptr;
    QLabel* warning_label = nullptr;
    QPushButton* btn_audit = nullptr;

    QLabel* vault_state_label = nullptr;
    QLabel* vault_icon_label = nullptr;
    QLabel* vault_last_label = nullptr;
    QLabel* activity_count_label = nullptr;
    QWidget* activity_canvas = nullptr;
    QLabel* peak_label = nullptr;
    QLabel* alerts_count_label = nullptr;
    QLabel* alerts_icons_label = nullptr;
    QPushButton* btn_details = nullptr;

    std::array<QWidget*, 4> detail_columns{};
    // The zone of the four columns: side by side when each has the width its
    // card needs, else two by two, else one under the other.
    QWidget* details_zone = nullptr;
    // Columns side by side in the details zone at its present width.
    int details_per_row() const;

    QPushButton* btn_unlock = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_lock = nullptr;
    QPushButton* btn_more = nullptr;
    QMenu* more_menu = nullptr;

    QTimer* auto_refresh_timer = nullptr;
    QTimer* clock_timer = nullptr;

    // The lock state the watch saw last (empty until it first sees a page).
    std::optional<bool> last_unlocked_state;
    bool activity_hidden() const { return activity_hidden_; }

protected:
    // The first paint logs "[PERF] Startup: dashboard painted" at debug level.
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* page_scroll_ = nullptr;
    void _build_topbar(QVBoxLayout* root);
    void _build_hero(QVBoxLayout* root);
    void _build_kpi(QVBoxLayout* root);
    void _build_details(QVBoxLayout* root);
    void _build_dock(QVBoxLayout* root);
    // Subscribes once to the vault session's open, lock and changes, when
    // the vault page exists.
    void follow_session();
    // Destroys what a detail column holds.
    void clear_column(int index);
    // Puts `widget` in a detail column, filling it.
    void fill_column(int index, QWidget* widget);
    // The privacy label in the activity column.
    void show_activity_hidden();

    DashboardRefreshCache cache_;
    // The passwords' scores, kept while the vault stays open: a refresh
    // scores only new or changed passwords (forgotten at a lock).
    std::unique_ptr<widgets::PasswordScores> scores_;
    bool activity_hidden_ = false;
    QPointer<vault::VaultSession> session_;
    widgets::HourCounts hour_counts_{};
    bool painted_ = false;
};

}  // namespace qf::pages
