// The dashboard's frame, refresh and zones. The dock and top-bar actions
// live in page_dashboard_actions.cpp.
#include "pages/page_dashboard.h"
#include "app/text.h"

#include "analysis/password_analytics.h"
#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "common/errors.h"
#include "core/clock.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "core/settings_manager.h"
#include "pages/vault_access.h"
#include "vault/password_rotation.h"
#include "vault/vault_session.h"
#include "widgets/alerts_window.h"
#include "widgets/audit_window.h"
#include "widgets/dashboard_columns.h"
#include "widgets/dashboard_score.h"
#include "widgets/password_scores.h"
#include "widgets/pulse_led.h"
#include "widgets/quick_stats_widget.h"
#include "widgets/recent_activity_widget.h"
#include "widgets/rotation_widget.h"
#include "widgets/vault_status_widget.h"
#include "widgets/widget_kit.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

namespace qf::pages {

namespace pal = app::palette::dashboard;
using widgets::make_button;
using widgets::make_card;
using widgets::make_label;
using widgets::qs;


namespace {

constexpr std::string_view kUnit = "pages.page_dashboard";

// The activity card's canvas: one bar per hour of the clock (0 to 23),
// drawn from the counts of the last refresh at the canvas's current size
// (nothing while it is smaller than 10 px).
class HourlyBarsCanvas : public QWidget {
public:
    // Keeps the pointer and does not copy the counts, so they must stay at the same address for as
    // long as the canvas can paint. The page passes its own hour_counts_ member and overwrites it
    // in place at a refresh.
    HourlyBarsCanvas(QWidget* parent, const widgets::HourCounts* counts) : QWidget(parent), counts_(counts)
    {
        setObjectName("activity_canvas");
        setFixedHeight(40);
        // A QWidget subclass does not draw a style sheet background by itself; without this
        // attribute the colour set on the next line would not show.
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(pal::CARD2));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        app::run_action({.unit = kUnit, .lead = "sparkline: ", .text = app::FailureText::text}, [&] {
            QPainter painter(this);
            // With a pen, drawRect would add an outline around each rectangle and make the bars
            // wider than computed.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(pal::NEON));
            // The size is read at paint time, so a resized canvas gets bars that fit it without a
            // new refresh.
            for (const widgets::BarRect& bar : widgets::hourly_bars(*counts_, width(), height())) {
                painter.drawRect(QRectF(QPointF(bar.x0, bar.y0), QPointF(bar.x1, bar.y1)));
            }
        });
    }

private:
    const widgets::HourCounts* counts_;
};

// Returns the label it was given, so that it can wrap make_label inside a larger expression.
QLabel* centred(QLabel* label)
{
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A centred label of a KPI card, added to its column.
QLabel* card_label(QWidget* parent, QVBoxLayout* column, const QString& text, int size, bool bold, const QString& colour,
                   const char* name)
{
    QLabel* label = centred(make_label(parent, text, size, bold, colour));
    label->setObjectName(name);
    column->addWidget(label);
    return label;
}

QString bar_style(const QString& colour)
{
    return QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 10px; }"
                          "QProgressBar::chunk { background-color: %2; border-radius: 10px; }")
        .arg(pal::BORDER, colour);
}

// Replaces the label's whole style sheet, which is why the transparent background and the absent
// border are stated again with each colour.
void set_colour(QLabel* label, const std::string& colour)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(qs(colour)));
}

// The details zone's grid: the four columns in one row when each gets the
// width its card needs (and at least MIN_COLUMN), else two rows of two,
// else one column under the other; re-placed whenever the zone's width
// changes.
class DetailsZone : public QWidget {
public:
    static constexpr int SPACING = 12;
    static constexpr int MIN_COLUMN = 240;

    explicit DetailsZone(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this))
    {
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setSpacing(SPACING);
    }

    void add_column(QWidget* column)
    {
        columns_.push_back(column);
        // place() returns early when the row length is unchanged, which would leave the new column
        // out of the grid. per_row_for() gives at least 1, so 0 forces the placing.
        per_row_ = 0;
        place(per_row_for(width()));
    }

    int per_row() const { return per_row_; }

    // Columns in a row at `width`.
    int per_row_for(int width) const
    {
        // The columns get equal stretch, so the neediest one sets the width for all. With a need
        // of 240, four in a row take 4 * 240 + 3 * 12 = 996 px and two take 492: a zone of 995 px
        // gets two per row, one of 491 px gets one.
        int need = MIN_COLUMN;
        for (const QWidget* column : columns_) need = std::max(need, column->minimumSizeHint().width());
        for (const int n : {4, 2}) {
            // The first test keeps a row from being planned longer than the number of columns:
            // while three have been added, the answer is at most 2.
            if (n <= static_cast<int>(columns_.size()) && n * need + (n - 1) * SPACING <= width) return n;
        }
        return 1;
    }

    // After the columns' contents change (their widths may too).
    void replace() { place(per_row_for(width())); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place(per_row_for(event->size().width()));
    }

private:
    void place(int per_row)
    {
        // Resizing brings a stream of events, and most leave the row length as it was; those end
        // here without the grid being taken apart.
        if (per_row == per_row_) return;
        per_row_ = per_row;
        // Removing a widget from the layout does not delete it or change its parent, so the
        // columns keep their contents while they move.
        for (QWidget* column : columns_) grid_->removeWidget(column);
        // Stretch belongs to the grid's cells, not to the widgets, and outlives them. Going from
        // four per row to two, columns 2 and 3 would otherwise keep a stretch of 1 and hold half
        // the width empty. Four covers both directions, since four columns one under the other use
        // four rows.
        for (int c = 0; c < 4; ++c) {
            grid_->setColumnStretch(c, 0);
            grid_->setRowStretch(c, 0);
        }
        const int count = static_cast<int>(columns_.size());
        // Fills row by row: with two per row, the column at index 3 goes to row 3 / 2 = 1, place 3
        // % 2 = 1.
        for (int i = 0; i < count; ++i) grid_->addWidget(columns_[static_cast<std::size_t>(i)], i / per_row, i % per_row);
        for (int c = 0; c < per_row; ++c) grid_->setColumnStretch(c, 1);
        // Counts a partly filled last row too: three columns at two per row give rows 0 and 1,
        // since 1 * 2 < 3.
        for (int r = 0; r * per_row < count; ++r) grid_->setRowStretch(r, 1);
    }

    QGridLayout* grid_;
    std::vector<QWidget*> columns_;
    int per_row_ = 0;
};

// A KPI card: fixed height, title at the top left, a centred column below.
QVBoxLayout* kpi_card(QWidget* parent, QHBoxLayout* row, const char* name, const QString& title)
{
    QFrame* card = make_card(parent, name, pal::CARD, 18, pal::BORDER);
    // 140 px high, more only when a font's rows need it (what it shows
    // never changes its height otherwise): the column's rows sit in a row
    // held at least 138 px high, inside the card's 1 px border.
    card->setSizePolicy(card->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    auto* frame_row = new QHBoxLayout(card);
    frame_row->setContentsMargins(0, 0, 0, 0);
    frame_row->addStrut(140 - 2);
    auto* column = new QVBoxLayout();
    // The column is attached to the card's layout before anything is put in it. The callers create
    // their labels with the row's holder as parent, and adding them to this column then moves them
    // under the card.
    frame_row->addLayout(column);
    column->setContentsMargins(12, 8, 12, 6);
    column->setSpacing(0);
    QLabel* heading = make_label(card, title, 11, true, pal::MUTED);
    heading->setContentsMargins(0, 0, 0, 3);
    column->addWidget(heading, 0, Qt::AlignLeft);
    // Equal stretch for each card, so the cards of the row share its width evenly.
    row->addWidget(card, 1);
    return column;
}

}  // namespace

PageDashboard::PageDashboard(QWidget* content_area, app::PageHost* host) : Page(content_area, host)
{
    setObjectName("page_dashboard");
    setStyleSheet("QFrame#page_dashboard { background: transparent; border: none; }");
    try {
        // Read before the zones are built, since the first refresh already decides by it what the
        // activity column shows. If the setting cannot be read, the flag keeps its initial value
        // and the page is built all the same.
        activity_hidden_ = core::json_truth_flag(host_->settings_manager().value(core::setting::HIDE_ACTIVITY));
    } catch (...) {
        app::log_debug(kUnit, "[dashboard] privacy setting unreadable: " + current_error_text());
    }

    // The zones scroll up and down when the window is too short for them
    // whole (never sideways: they follow the page's width).
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_scroll_ = new QScrollArea(this);
    page_scroll_->setObjectName("dashboard_scroll");
    page_scroll_->setWidgetResizable(true);
    page_scroll_->setFrameShape(QFrame::NoFrame);
    page_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page_scroll_->setStyleSheet("QScrollArea#dashboard_scroll { background: transparent; border: none; }");
    auto* body = new QWidget(page_scroll_);
    body->setObjectName("dashboard_body");
    body->setStyleSheet("QWidget#dashboard_body { background: transparent; }");
    page_scroll_->setWidget(body);
    // The viewport would otherwise fill itself with its palette colour and cover what lies behind
    // the transparent body.
    page_scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(page_scroll_);

    auto* root = new QVBoxLayout(body);
    root->setContentsMargins(16, 10, 16, 12);
    root->setSpacing(0);
    _build_topbar(root);
    _build_hero(root);
    _build_kpi(root);
    _build_details(root);
    _build_dock(root);

    clock_timer = new QTimer(this);
    clock_timer->setInterval(CLOCK_MS);
    connect(clock_timer, &QTimer::timeout, this, [this] { _tick_clock(); });
    clock_timer->start();
    // Called once by hand because the timer first fires after a whole interval; until then the
    // capsule would show a dash.
    _tick_clock();

    // This timer polls the lock state and does not redraw by itself: _auto_refresh() compares the
    // state with the last one seen and draws on a difference.
    auto_refresh_timer = new QTimer(this);
    auto_refresh_timer->setInterval(AUTO_REFRESH_MS);
    connect(auto_refresh_timer, &QTimer::timeout, this, [this] { _auto_refresh(); });
    auto_refresh_timer->start();

    // The first figures come after a delay, so the constructor does not wait for the scores; until
    // then the labels hold their dashes. With this as context object, the call is dropped if the
    // page is destroyed first.
    QTimer::singleShot(FIRST_REFRESH_MS, this, [this] { refresh(); });
}

// Defined here, where PasswordScores is a complete type, because destroying the owned scores_
// needs its full definition.
PageDashboard::~PageDashboard() = default;

void PageDashboard::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // The log line marks the first paint; later paints leave here.
    if (painted_) return;
    painted_ = true;
    // Read by the start-up benchmark.
    app::log_debug(kUnit, "[PERF] Startup: dashboard painted");
}

// ---- Building ----------------------------------------------------------------------

void PageDashboard::_build_topbar(QVBoxLayout* root)
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(12);
    title_label = make_label(bar, app::trq("dashboard.title", "Quillforge • Command Center"), 16, true, pal::TEXT);
    title_label->setObjectName("dashboard_title");
    // On a narrow window the title wraps rather than pushing PANIC out.
    title_label->setWordWrap(true);
    // The title takes the spare width, which keeps the capsule and the panic button at the right
    // edge.
    row->addWidget(title_label, 1);

    QFrame* capsule = make_card(bar, "status_capsule", pal::CARD, 18, pal::BORDER);
    auto* inner = new QHBoxLayout(capsule);
    inner->setContentsMargins(14, 6, 14, 6);
    inner->setSpacing(8);
    status_led = new widgets::PulseLED(capsule, 10);
    status_led->start();
    inner->addWidget(status_led, 0, Qt::AlignVCenter);
    state_label = make_label(capsule, app::trq("dashboard.locked", "LOCKED"), 11, true, pal::TEXT);
    state_label->setObjectName("top_state");
    inner->addWidget(state_label);
    clock_label = make_label(capsule, QStringLiteral("—"), 10, false, pal::MUTED);
    clock_label->setObjectName("top_clock");
    inner->addWidget(clock_label);
    row->addWidget(capsule);

    btn_panic = make_button(bar, app::trq("dashboard.panic", "ALERT: PANIC"), app::palette::BTN_DANGER,
                            app::palette::RED_800, 18, 32, 11, true);
    btn_panic->setObjectName("btn_panic");
    btn_panic->setMinimumWidth(100);
    connect(btn_panic, &QPushButton::clicked, this, [this] { _panic(); });
    row->addWidget(btn_panic);
    root->addWidget(bar);
}

void PageDashboard::_build_hero(QVBoxLayout* root)
{
    QFrame* hero = make_card(this, "score_hero", pal::CARD, 22, pal::NEON, 2);
    auto* column = new QVBoxLayout(hero);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(4);
    column->addWidget(centred(make_label(hero, app::trq("dashboard.hero.title", "🎯 SCORE SÉCURITÉ GLOBAL"), 14, true,
                                         pal::TEXT)));
    QLabel* explain = make_label(
        hero,
        app::trq("dashboard.hero.score_explain",
             "Score global du coffre  |  Penalites : mots de passe faibles, reutilises, trop anciens"),
        10, false, pal::MUTED);
    explain->setWordWrap(true);
    // The height of a wrapped label depends on its width. Fixing the width at 480 px makes the
    // height it needs known now, so that it can be held as the minimum and no line of the text is
    // cut off.
    explain->setFixedWidth(480);
    explain->setAlignment(Qt::AlignCenter);
    explain->setMinimumHeight(explain->heightForWidth(480));
    column->addWidget(explain, 0, Qt::AlignHCenter);
    score_label = centred(make_label(hero, QStringLiteral("—/100"), 38, true, pal::GREEN));
    score_label->setObjectName("hero_score");
    column->addWidget(score_label);

    score_bar = new QProgressBar(hero);
    score_bar->setObjectName("hero_bar");
    // A thousand steps rather than a hundred, so that the bar can show tenths of a percent;
    // _refresh_hero() scales its fraction to this range, and the two must change together.
    score_bar->setRange(0, 1000);
    score_bar->setValue(0);
    score_bar->setTextVisible(false);
    score_bar->setFixedHeight(16);
    column->addWidget(score_bar);

    level_label = centred(make_label(hero, QStringLiteral("—"), 16, true, pal::GREEN));
    level_label->setObjectName("hero_level");
    column->addWidget(level_label);

    auto* line = new QHBoxLayout();
    trend_label = make_label(hero, app::trq("dashboard.calculating", " Calcul en cours..."), 11, false, pal::MUTED);
    trend_label->setObjectName("hero_trend");
    line->addWidget(trend_label);
    line->addStretch(1);
    warning_label = make_label(hero, QString(), 11, false, pal::ORANGE);
    warning_label->setObjectName("hero_warning");
    line->addWidget(warning_label);
    column->addLayout(line);

    btn_audit = make_button(hero, app::trq("dashboard.hero.audit", " Voir audit complet"), pal::NEON, app::palette::SKY_600,
                            16, 36, 11, true);
    btn_audit->setObjectName("btn_audit");
    connect(btn_audit, &QPushButton::clicked, this, [this] { _show_audit_popup(); });
    column->addWidget(btn_audit);
    // The bar's colour follows the band (set at each refresh).
    score_bar->setStyleSheet(bar_style(pal::GREEN));
    root->addWidget(hero);
    root->addSpacing(10);
}

void PageDashboard::_build_kpi(QVBoxLayout* root)
{
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    QVBoxLayout* vault =
        kpi_card(holder, row, "kpi_vault", QStringLiteral("🔐 ") + app::trq("dashboard.kpi.vault", "VAULT"));
    vault_state_label =
        card_label(holder, vault, app::trq("dashboard.locked", "Locked"), 16, true, pal::TEXT, "kpi_vault_state");
    vault_icon_label = card_label(holder, vault, QStringLiteral("🔒"), 32, false, {}, "kpi_vault_icon");
    vault_last_label =
        card_label(holder, vault, app::trq("dashboard.last", "Last") + ": —", 10, false, pal::MUTED, "kpi_vault_last");

    QVBoxLayout* activity = kpi_card(holder, row, "kpi_activity", app::trq("dashboard.kpi.activity", " ACTIVITÉ"));
    activity->setContentsMargins(15, 8, 15, 6);
    activity_count_label = card_label(holder, activity, QStringLiteral("— ") + app::trq("dashboard.actions", "actions"), 16,
                                      true, pal::TEXT, "kpi_activity_count");
    activity_canvas = new HourlyBarsCanvas(holder, &hour_counts_);
    activity->addWidget(activity_canvas);
    peak_label = card_label(holder, activity, app::trq("dashboard.peak", "Pic") + ": —", 10, false, pal::MUTED, "kpi_peak");

    QVBoxLayout* alerts = kpi_card(holder, row, "kpi_alerts", app::trq("dashboard.kpi.alerts", "Warning: ALERTES"));
    alerts_count_label = card_label(holder, alerts, QStringLiteral("— ") + app::trq("dashboard.warnings", "warnings"), 16,
                                    true, pal::TEXT, "kpi_alerts_count");
    alerts_icons_label = card_label(holder, alerts, QString(), 24, false, pal::ORANGE, "kpi_alerts_icons");
    btn_details = make_button(holder, app::trq("dashboard.details", "Voir détails"), pal::ORANGE, app::palette::ORANGE_600,
                              12, 28, 10);
    btn_details->setObjectName("btn_details");
    btn_details->setFixedWidth(100);
    // Disabled until a refresh has worked out the alerts; _refresh_kpi() then sets it from the
    // view.
    btn_details->setEnabled(false);
    connect(btn_details, &QPushButton::clicked, this, [this] { _show_alerts(); });
    alerts->addWidget(btn_details, 0, Qt::AlignHCenter);

    root->addWidget(holder);
    root->addSpacing(12);
}

void PageDashboard::_build_details(QVBoxLayout* root)
{
    auto* zone = new DetailsZone(this);
    zone->setObjectName("details_zone");
    // DetailsZone is local to this source file, so the member holds it under a more general type.
    // fill_column() and details_per_row() cast it back unchecked, so nothing but a DetailsZone may
    // be stored here.
    details_zone = zone;
    // The column widgets are made once and stay; a refresh replaces what is in their layouts.
    // Their index is their meaning to _refresh_insights(): 0 statistics, 1 activity, 2 vault
    // status, 3 rotation.
    for (int i = 0; i < widgets::DETAIL_COLUMNS; ++i) {
        auto* column = new QWidget(zone);
        column->setObjectName(QStringLiteral("detail_column_%1").arg(i));
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        zone->add_column(column);
        detail_columns[static_cast<std::size_t>(i)] = column;
    }
    // The details zone is the one part with stretch, so spare height in the window goes to it.
    root->addWidget(zone, 1);
    root->addSpacing(12);
}

void PageDashboard::_build_dock(QVBoxLayout* root)
{
    QFrame* dock = make_card(this, "dashboard_dock", pal::CARD, 22, pal::BORDER);
    auto* row = new QHBoxLayout(dock);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    const auto add = [&](const QString& text, const char* colour, const char* hover, const char* name) {
        QPushButton* button = make_button(dock, text, colour, hover, 18, 45, 12, true);
        button->setObjectName(name);
        row->addWidget(button, 1);
        return button;
    };
    btn_unlock = add(QStringLiteral("🔓 ") + app::trq("dashboard.btn.unlock", "Unlock"), app::palette::BLUE_700,
                     app::palette::BLUE_800, "dock_unlock");
    btn_add = add(QStringLiteral("+ ") + app::trq("dashboard.btn.add", "Add"), app::palette::GREEN_600,
                  app::palette::GREEN_700, "dock_add");
    btn_lock = add(QStringLiteral("🔒 ") + app::trq("dashboard.btn.lock", "Lock"), app::palette::GRAY_900,
                   app::palette::LINE, "dock_lock");
    btn_more = add(app::trq("dashboard.btn.more", "⋯ Plus"), app::palette::SKY_500, app::palette::SKY_600, "dock_more");
    connect(btn_unlock, &QPushButton::clicked, this, [this] { _unlock(); });
    connect(btn_add, &QPushButton::clicked, this, [this] { _add_entry(); });
    connect(btn_lock, &QPushButton::clicked, this, [this] { _lock(); });
    connect(btn_more, &QPushButton::clicked, this, [this] { _show_more_menu(); });
    root->addWidget(dock);
}

// ---- Vault lookup ----------------------------------------------------------------------

app::VaultPageServices* PageDashboard::_vault_page()
{
    // Each lookup also tries to pick up the session, since none may exist yet when the page is
    // built. The signals are thus connected at the first lookup that finds one.
    app::VaultPageServices* vault_page = vault_actions(*host_, true);
    follow_session();
    return vault_page;
}

// Returns a pointer into the session's live data, not a copy. The methods here ask for it again in
// each call rather than store it, and widgets that outlive a call get a function that looks it up.
Json* PageDashboard::_document()
{
    _vault_page();
    // Null stands for no session as well as for vault data that is not a JSON object; the callers
    // treat both as having no vault to show.
    if (!session_ || !session_->vault_data.is_object()) return nullptr;
    return &session_->vault_data;
}

void PageDashboard::follow_session()
{
    // Without this check every lookup would connect another set of handlers, and one lock or
    // change would then refresh several times.
    if (session_) return;
    session_ = vault_session(*host_);
    if (!session_) return;
    // Queued: the watch runs once the vault page has finished its open or
    // lock (its action log and save included).
    connect(session_, &vault::VaultSession::opened, this, [this] { _auto_refresh(); }, Qt::QueuedConnection);
    // Not queued, unlike the refresh connected below: with both objects in one thread the ratings
    // are dropped while the signal is being sent, before control returns to the event loop, and
    // the redraw follows later.
    connect(session_, &vault::VaultSession::locked, this, [this] {
        if (scores_) scores_->clear();
    });
    connect(session_, &vault::VaultSession::locked, this, [this] { _auto_refresh(); }, Qt::QueuedConnection);
    // A change of the entries (an add, an edit, a delete, an import...) is
    // drawn at once while the dashboard is shown, else at its next showing,
    // whether or not it was saved.
    connect(session_, &vault::VaultSession::changed, this, [this] {
        // Done even while the page is hidden, so that the refresh at the next showing computes the
        // figures again instead of accepting the cached state.
        cache_.forget_time();
        if (isVisible()) refresh();
    }, Qt::QueuedConnection);
}

// ---- Refresh ---------------------------------------------------------------------------

void PageDashboard::refresh()
{
    // Must come before the key is built: the lookup may set session_ for the first time, and the
    // key reads its unlocked flag.
    Json* document = _document();
    std::optional<DashboardCacheKey> key = dashboard_cache_key(document, session_ && session_->unlocked);
    const double now = core::Clock::now_seconds();
    // The cache holds a key and a time, no figures. A valid key means that the widgets already
    // show this data, so there is nothing to draw.
    if (cache_.is_valid(key, now)) {
        app::log_debug(kUnit, "[PERF] Using cached dashboard data");
        return;
    }
    app::log_debug(kUnit, "[PERF] Computing dashboard data (cache miss)");
    // The key is moved into the cache and must not be read after this line.
    cache_.store(std::move(key), now);
    // Each password is rated once while the vault stays open.
    if (!scores_) scores_ = std::make_unique<widgets::PasswordScores>();
    // Without a document there is nothing left to rate, so ratings from an earlier open vault are
    // not kept.
    if (document == nullptr) scores_->clear();
    _refresh_hero(scores_.get());
    _refresh_kpi(scores_.get());
    _refresh_insights(scores_.get());
}

void PageDashboard::_refresh_hero(widgets::PasswordScores* scores)
{
    const bool drawn = app::run_action({.unit = kUnit, .lead = "refresh_hero: ", .text = app::FailureText::text}, [&] {
        const widgets::HeroView view = widgets::hero_view(_document(), scores);
        // The figure is set at every refresh. The other parts of the view are optional, and one
        // that is absent leaves its widget as it was last drawn.
        score_label->setText(qs(view.figure));
        // Scales the fraction to the bar's range of 0 to 1000; adding 0.5 before the cast rounds
        // to nearest instead of cutting off: 0.7346 gives 734.6 + 0.5 = 735.1, hence 735.
        if (view.bar) score_bar->setValue(static_cast<int>(*view.bar * 1000.0 + 0.5));
        if (view.level) level_label->setText(qs(*view.level));
        if (view.level_colour) set_colour(level_label, *view.level_colour);
        if (view.bar_colour) {
            score_bar->setStyleSheet(bar_style(qs(*view.bar_colour)));
        }
        if (view.trend) trend_label->setText(qs(*view.trend));
        if (view.warning) warning_label->setText(qs(*view.warning));
    });
    // A failed refresh replaces the figure, so that an old score is not taken for the current one.
    // The other labels may keep earlier text.
    if (!drawn) score_label->setText("ERR");
}

void PageDashboard::_refresh_kpi(widgets::PasswordScores* scores)
{
    app::run_action({.tag = "dashboard.operation", .unit = kUnit, .text = app::FailureText::text}, [&] {
        Json* document = _document();
        const bool unlocked = session_ && session_->unlocked;
        const widgets::KpiView view = widgets::kpi_view(document, unlocked, core::now_local(), scores);
        _draw_lock_state(view);
        // An absent activity or alerts part leaves that card, the details button included, as the
        // last refresh drew it.
        if (view.activity) {
            activity_count_label->setText(qs(view.activity->count_text));
            // Overwrites the member the canvas points to; update() then schedules a repaint, which
            // reads the new counts.
            hour_counts_ = view.activity->per_hour;
            activity_canvas->update();
            peak_label->setText(qs(view.activity->peak_line));
        }
        if (view.alerts) {
            alerts_count_label->setText(qs(view.alerts->count_text));
            alerts_icons_label->setText(qs(view.alerts->icons));
            btn_details->setEnabled(view.alerts->details_enabled);
        }
    });
}

// Draws the top-bar capsule and the vault card from one view, so the two agree on the state. Both
// the full refresh and the short _refresh_lock_state() end here.
void PageDashboard::_draw_lock_state(const widgets::KpiView& view)
{
    state_label->setText(qs(view.top_state));
    set_colour(state_label, view.top_colour);
    vault_state_label->setText(qs(view.vault.state));
    set_colour(vault_state_label, view.vault.colour);
    vault_icon_label->setText(qs(view.vault.icon));
    // Without a new last line the label keeps the previous one.
    if (view.vault.last_line) vault_last_label->setText(qs(*view.vault.last_line));
}

void PageDashboard::_refresh_lock_state()
{
    app::run_action({.tag = "dashboard.operation", .unit = kUnit, .text = app::FailureText::text}, [&] {
        widgets::KpiView view;
        // Fills the lock part of an otherwise empty view, the part _draw_lock_state() reads. No
        // scores are passed, so this path rates no passwords.
        widgets::fill_lock_state(view, _document(), session_ && session_->unlocked);
        _draw_lock_state(view);
    });
}

void PageDashboard::clear_column(int index)
{
    QWidget* column = detail_columns[static_cast<std::size_t>(index)];
    widgets::clear_layout(column->layout());
}

// Adds to what the column holds and does not replace it; callers run clear_column() first, or the
// new card would land below the old one.
void PageDashboard::fill_column(int index, QWidget* widget)
{
    detail_columns[static_cast<std::size_t>(index)]->layout()->addWidget(widget);
    // A new card may need a wider column than the one it replaced.
    static_cast<DetailsZone*>(details_zone)->replace();
}

int PageDashboard::details_per_row() const
{
    return static_cast<const DetailsZone*>(details_zone)->per_row();
}

void PageDashboard::show_activity_hidden()
{
    clear_column(1);
    fill_column(1, widgets::make_privacy_label(detail_columns[1]));
}

void PageDashboard::_refresh_insights(widgets::PasswordScores* scores)
{
    Json* document = _document();
    if (document == nullptr) {
        for (int i = 0; i < widgets::COLUMNS_WITHOUT_VAULT; ++i) {
            clear_column(i);
            fill_column(i, widgets::make_unlock_label(detail_columns[static_cast<std::size_t>(i)]));
        }
        // Comes after the loop so that the privacy label is what the activity column ends up with,
        // whatever the loop put there.
        if (activity_hidden_) show_activity_hidden();
        return;
    }
    // The widgets made below call back long after this method has returned. A QPointer turns null
    // when its object is destroyed, so the callbacks can test for that instead of following a
    // dangling pointer.
    QPointer<vault::VaultSession> session = session_;
    // QPointer needs a QObject type, so the services interface is held as the page that implements
    // it, and the actions lambda casts it back. If either cast gives null, the buttons that use it
    // do nothing.
    QPointer<app::Page> vault_page = dynamic_cast<app::Page*>(_vault_page());
    try {
        const analysis::PasswordAnalytics analytics(*document);
        for (int i = 0; i < widgets::DETAIL_COLUMNS; ++i) clear_column(i);

        fill_column(0, new widgets::QuickStatsWidget(detail_columns[0], analytics, scores));

        if (activity_hidden_) {
            fill_column(1, widgets::make_privacy_label(detail_columns[1]));
        } else {
            // A local copy lets the click handler capture the host alone and not this page.
            app::PageHost* host = host_;
            fill_column(1, new widgets::RecentActivityWidget(detail_columns[1], &host->history(),
                                                             [host] { host->show_page("his"); }));
        }

        // Looks the document up at each call instead of capturing the pointer from above, so a
        // widget sees the vault as it is at that moment, and null once there is no session or no
        // object.
        const auto current_document = [session]() -> const Json* {
            if (!session || !session->vault_data.is_object()) return nullptr;
            return &session->vault_data;
        };
        const auto actions = [vault_page]() -> app::VaultPageServices* {
            return dynamic_cast<app::VaultPageServices*>(vault_page.data());
        };
        widgets::VaultStatusSources status;
        status.document = current_document;
        status.create_backup = [actions] {
            if (auto* vault = actions()) vault->create_backup();
        };
        status.change_master_password = [actions] {
            if (auto* vault = actions()) vault->change_master_password();
        };
        fill_column(2, new widgets::VaultStatusWidget(detail_columns[2], std::move(status)));

        widgets::RotationSources rotation;
        rotation.document = current_document;
        rotation.store_dir = vault::default_rotation_dir();
        // The toast appears over the host's window, or over this page when the host has none.
        QPointer<QWidget> toast_parent = host_->host_window() ? host_->host_window() : this;
        rotation.toast = [toast_parent](const QString& message, const QString& kind) {
            app::Toast::show(toast_parent, message, kind);
        };
        fill_column(3, new widgets::RotationWidget(detail_columns[3], std::move(rotation)));
    } catch (...) {
        app::log_error(kUnit, "Error creating V4 widgets: " + current_error_text());
        // Taken as a string inside the handler, while the exception is still current, and shown in
        // each column.
        const std::string error = current_error_text();
        // One failure replaces all the columns, also those already filled: if the rotation widget
        // throws, the statistics, activity and status cards give way to the error text too.
        for (int i = 0; i < widgets::DETAIL_COLUMNS; ++i) {
            clear_column(i);
            fill_column(i, widgets::make_error_label(detail_columns[static_cast<std::size_t>(i)], error));
        }
    }
}

// ---- Windows -------------------------------------------------------------------------------

void PageDashboard::_show_alerts()
{
    // The warnings are worked out from the document at the click, not taken from the last refresh,
    // so the window can be more recent than the count on the card.
    app::run_action({.tag = "dashboard.operation", .unit = kUnit, .text = app::FailureText::text},
                    [&] { widgets::show_alerts(this, widgets::get_warnings(_document())); });
}

void PageDashboard::_show_audit_popup()
{
    app::run_action({.tag = "dashboard.operation", .unit = kUnit, .text = app::FailureText::text},
                    [&] { widgets::show_audit_popup(this, _document()); });
}

// ---- Timers --------------------------------------------------------------------------------

void PageDashboard::_auto_refresh()
{
    app::run_action({.tag = "dashboard.operation", .unit = kUnit, .text = app::FailureText::text}, [&] {
        app::VaultPageServices* vault_page = _vault_page();
        // Three cases: empty when there is no vault page, false when locked, true when unlocked.
        // Empty and false compare as different, so a locked vault page that appears counts as a
        // change, while the drawing choice below treats empty like locked.
        std::optional<bool> state;
        if (vault_page) state = vault_page->is_unlocked();
        // Both the timer and the session's queued signals lead here. Whichever comes first draws
        // the change and records it; the other then finds the same state and does nothing.
        if (state != last_unlocked_state) {
            // An unlock while the dashboard is hidden shows its state at
            // once and the rest when the dashboard is next shown (the main
            // window refreshes a page at each showing), so the vault page
            // does not wait for the scores of every password; a lock is
            // drawn whole at once, which empties every zone.
            if (isVisible() || !state.value_or(false)) {
                app::log_debug(kUnit, "[PERF] Vault state changed, refreshing dashboard");
                refresh();
            } else {
                _refresh_lock_state();
            }
            // Recorded after the drawing: if that throws, the old state stays and the next tick
            // tries again.
            last_unlocked_state = state;
        }
    });
}

void PageDashboard::_tick_clock()
{
    app::run_action({.tag = "dashboard._start_clock", .unit = kUnit, .text = app::FailureText::text},
                    [&] { clock_label->setText(core::Clock::now().toString("HH:mm")); });
}

// ---- Privacy -------------------------------------------------------------------------------

void PageDashboard::apply_privacy_mode(bool hide_activity)
{
    try {
        // Set before anything is drawn, because refresh() reaches _refresh_insights(), which reads
        // this flag to choose the content of the activity column.
        activity_hidden_ = hide_activity;
        if (hide_activity) {
            // Hiding swaps one column and needs no new figures, so the cache is left alone.
            show_activity_hidden();
        } else {
            clear_column(1);
            // The vault has not changed, so the cached key could still be valid; refresh() would
            // then return at once and leave the column just cleared empty.
            cache_.forget_time();
            refresh();
        }
    } catch (...) {
        app::log_error(kUnit, "Privacy mode dashboard update failed: " + current_error_text());
    }
}

}  // namespace qf::pages
