// Main window: construction, sidebar, page registry and navigation.
#include "app/shell/quillforge_app.h"

#include "app/actions.h"
#include "app/biometric.h"
#include "app/history_io.h"
#include "app/keyboard_shortcuts.h"
#include "app/shell/keyboard_shortcuts_app.h"
#include "app/log.h"
#include "app/page.h"
#include "app/shell/page_registry.h"
#include "app/page_services.h"
#include "app/palette.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "core/settings_manager.h"
#include "core/style.h"
#include "wizards/first_launch_helper.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedLayout>
#include <QShowEvent>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

namespace qf::app {

namespace {

const char* INACTIVE_FG = app::palette::GRAY_900;
const char* INACTIVE_HOVER = app::palette::LINE;

// Despite its name, `fg` fills the button's normal background (%1) and `hover` its background
// under the mouse (%2); the text colour is the same in both states.
QString nav_style(const QString& fg, const QString& hover)
{
    return app::css(
               "QPushButton { background-color: %1; color: @TEXT_MAIN; border: none; border-radius: 6px;"
               " padding: 7px 10px; text-align: center; }"
               " QPushButton:hover { background-color: %2; }"
               " QPushButton:disabled { color: @GRAY_500; }")
        .arg(fg, hover);
}

std::string new_uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// An id the repair keeps: a non-empty text or a non-zero number.
bool usable_id(const qf::Json& id)
{
    // Booleans are refused here because they are neither text nor number and would otherwise reach
    // the final `return true`.
    if (id.is_null() || id.is_array() || id.is_object() || id.is_boolean()) return false;
    if (id.is_string()) return !id.get<std::string>().empty();
    if (id.is_number()) return id.get<double>() != 0.0;
    return true;
}

// The sidebar's logo: its own size, smaller (square) when the window is too
// short for it and the whole menu, so the name under it and the buttons
// keep their rows.
class SidebarLogo : public QLabel {
public:
    SidebarLogo(QPixmap logo, QWidget* parent) : QLabel(parent), logo_(std::move(logo))
    {
        setAlignment(Qt::AlignCenter);
        setContentsMargins(0, 16, 0, 4);
        setPixmap(logo_);
    }
    // The 20 extra pixels are the top and bottom margins, 16 + 4. The hint comes from the
    // full-size logo, not from the pixmap on display, so shrinking the picture does not shrink the
    // space the label asks for.
    QSize sizeHint() const override { return {logo_.width(), logo_.height() + 20}; }
    // Lets the layout squeeze the label down to the 20 pixels of margin plus a 32-pixel picture.
    QSize minimumSizeHint() const override { return {0, 20 + 32}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // contentsRect() leaves the margins out: with a logo 100 high, a label 72 high has 52
        // left, so the picture becomes 52 x 52. The upper bound keeps the logo from growing past
        // its own size.
        const int side = std::clamp(contentsRect().height(), 0, logo_.height());
        // Does nothing while the height already fits. Scaling starts from the kept original, so
        // repeated resizes do not add up to a blurred picture.
        if (side != pixmap().height())
            setPixmap(logo_.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

private:
    QPixmap logo_;
};

}  // namespace

qf::Json PerformanceSnapshot::to_json() const
{
    qf::Json j = qf::Json::object();
    j["uptime_sec"] = uptime_sec;
    j["current_page"] = current_page;
    j["loaded_pages"] = loaded_pages;
    j["page_keys"] = page_keys;
    j["idle_age_sec"] = idle_age_sec;
    qf::Json c = qf::Json::object();
    // The list of pairs becomes an object keyed by cache name, so a repeated name would keep its
    // last count.
    for (const auto& [k, v] : caches) c[k] = v;
    j["caches"] = c;
    return j;
}

QuillforgeApp::QuillforgeApp() : QMainWindow(nullptr)
{
    // The order matters: build_layout() reads the user mode that load_stored_state() sets, and
    // start_running() may show a page, which needs the container made by build_layout().
    start_state();
    load_stored_state();
    build_layout();
    // 18. Registry: page_registry.cpp holds the classes.
    pages_.clear();
    _vault_backup_connected = false;
    // 19. Shortcuts.
    if (!run_action(this, {.lead = "Failed to initialize shortcuts: ", .text = FailureText::text},
                    [&] { shortcuts = create_main_window_shortcuts(this); }))
        shortcuts = nullptr;
    // 20.
    _wizard_master_password.reset();
    // Comes last because it can create the start page at once, and that page may call back into
    // this window as its host.
    start_running();
}

// The window's first state: first launch or not, the settings, the
// biometric probe, the runtime settings applied, the icon and the minimum
// size.
void QuillforgeApp::start_state()
{
    // 1. First-launch test.
    try {
        _is_first_launch = wizards::should_show_wizard();
    } catch (...) {
        // When the test fails, the program starts as on any later launch, with a visible window
        // and no wizard.
        _is_first_launch = false;
    }
    // 3. First launch: the window stays withdrawn, transparent and 1x1.
    if (_is_first_launch) {
        // Zero opacity is also a marker: together with _is_first_launch it tells showEvent() and
        // _maximize_on_start() that the window is still withdrawn.
        setWindowOpacity(0.0);
        setGeometry(0, 0, 1, 1);
    }
    // 4. Settings manager.
    settings_manager_ = std::make_shared<core::SettingsManager>();
    // 5.
    current_page_name = "dash";
    _started_at_ts = core::Clock::now_seconds();
    // Both times share one clock reading, so uptime and idle age start from the same instant.
    last_activity_ts = _started_at_ts;
    _biometric_session_password.reset();
    // 6. Biometric probe.
    try {
        biometric_auth = std::make_shared<BiometricAuth>();
        biometric_available_methods.clear();
        for (const QString& method : biometric_auth->available_methods)
            biometric_available_methods.push_back(method.toStdString());
    } catch (...) {
        log_debug("app", "[Biometric] Initialization failed: " + current_error());
        // Undoes a partial probe: after a failure there is neither a component nor a method left
        // in the list.
        biometric_auth.reset();
        biometric_available_methods.clear();
    }
    // 7. Runtime apply, twice.
    best_effort("app.init_runtime", [&] {
        core::SettingsRuntimeTarget target;
        // Left empty because the window already holds this manager; the other callbacks copy the
        // delays into its fields and apply the preferences.
        target.set_settings_manager = [](core::SettingsManager&) {};
        target.set_idle_lock_sec = [this](std::int64_t v) { idle_lock_sec = v; };
        target.set_clipboard_clear_sec = [this](std::int64_t v) { clipboard_clear_sec = v; };
        target.apply_runtime_preferences = [this](bool refresh) { _apply_runtime_preferences(refresh); };
        settings_manager_->apply_runtime(target, false);
    });
    // Stands outside the guarded block above, so it still runs when that block stopped partway.
    apply_settings_runtime(false);
    // The logo shipped beside the program is the window's icon (the task bar
    // and the window switcher show it) and the default of every other window.
    if (const QIcon icon = logo_icon(); !icon.isNull()) {
        setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
    }
    // 8-9.
    setMinimumSize(900, 580);
    // The normal minimum of 900 x 580 would force the withdrawn window open to that size, so a
    // first launch lowers the minimum and then shrinks the window again.
    if (_is_first_launch) {
        setMinimumSize(1, 1);
        resize(1, 1);
    }
}

// What the window reads from its files: the user mode, the history (its ids
// repaired) and the master-password verifier.
void QuillforgeApp::load_stored_state()
{
    // 10. User mode.
    const std::string default_mode = core::default_text(core::setting::USER_MODE);
    if (!run_action(this, {.tag = "APP", .lead = "Erreur chargement user_mode: ", .text = FailureText::text}, [&] {
            core::SettingsManager fresh;
            const qf::Json mode = fresh.value(core::setting::USER_MODE);
            // A stored mode that is empty or not a text counts as missing and gives the default; a
            // read that throws ends in the same default through run_action's false result.
            user_mode = mode.is_string() && !mode.get<std::string>().empty() ? mode.get<std::string>() : default_mode;
        }))
        user_mode = default_mode;
    // 11. History and id repair.
    try {
        history_ = load_history_list();
    } catch (...) {
        // A history that cannot be loaded starts empty. The repair below then finds nothing to
        // change, so it does not write an empty list over the stored one.
        history_.clear();
    }
    {
        std::set<std::string> seen;
        bool changed = false;
        for (auto& record : history_) {
            // Only objects can carry an id; anything else stays in the list as it is.
            if (!record.is_object()) continue;
            const qf::Json id = record.contains("id") ? record["id"] : qf::Json();
            // Ids are compared in their JSON form, which keeps the number 5 and the text "5"
            // apart. An empty key means the id cannot be kept.
            const std::string key = usable_id(id) ? qf::json_dumps(id) : std::string();
            // The first record with an id keeps it and later ones get a new one. For the ids "a",
            // "a" and 0, the first stays while the second and third each receive a fresh UUID.
            if (key.empty() || seen.count(key)) {
                std::string fresh_id = new_uuid();
                record["id"] = fresh_id;
                // Stored in the same JSON form as the kept ids, quotes included, or a later
                // comparison with it could not match.
                seen.insert(qf::json_dumps(qf::Json(fresh_id)));
                changed = true;
            } else {
                seen.insert(key);
            }
        }
        // Written back only after a repair. If saving fails, the repaired ids still hold in memory
        // for this run.
        if (changed) {
            best_effort("app.history_id_repair_save", [&] {
                save_history_list(history_);
            });
        }
    }
    // 12.
    last_activity = core::Clock::now_seconds();
    clipboard_popup = nullptr;
    // The run begins locked and without a verifier, so a failed read below leaves exactly that
    // state.
    vault_locked = true;
    vault_master_hash.clear();
    // 13. Verifier.
    run_action(this, {.tag = "APP", .lead = "Erreur chargement hash coffre: ", .text = FailureText::text}, [&] {
        // Reads through a manager of its own, so the window's shared one is not touched here.
        core::SettingsManager fresh;
        // The verifier is outside the key table: no verifier is an empty one.
        const qf::Json stored = fresh.get(core::setting::VAULT_MASTER_HASH, "");
        if (stored.is_string() && !stored.get<std::string>().empty()) vault_master_hash = stored.get<std::string>();
    });
    // 14.
    pending_vault_payload.reset();
    _clipboard_sig.reset();
}

// 15-17. Layout: the sidebar and the content area that holds the pages.
void QuillforgeApp::build_layout()
{
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    sidebar_ = new QFrame(central);
    sidebar_->setObjectName("qf_sidebar");
    sidebar_->setFixedWidth(200);
    sidebar_->setStyleSheet(app::css("#qf_sidebar { background-color: @DARK_BG; }"));
    grid->addWidget(sidebar_, 0, 0);
    build_sidebar(sidebar_);
    container = new QFrame(central);
    container->setObjectName("qf_container");
    container->setStyleSheet(QStringLiteral("#qf_container { background-color: %1; }").arg(QString::fromUtf8(core::DARK_BG.data(), static_cast<qsizetype>(core::DARK_BG.size()))));
    // Constructing the layout with the container as parent installs it there. ensure_page_loaded()
    // and show_page() cast container->layout() back to QStackedLayout without a check, so the type
    // must not change.
    new QStackedLayout(container);
    container->layout()->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(container, 0, 1);
    // The sidebar has a fixed width, so all extra width goes to the pages.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    setCentralWidget(central);
    // Names once the sidebar labels exist.
    _apply_privacy_runtime();
}

// The start: the first-launch wizard or the start page, then the timers
// (maximisation, idle check, foreground watchdog) and the activity filter.
void QuillforgeApp::start_running()
{
    // 21.
    if (_is_first_launch) {
        // The delay lets the constructor finish and the event loop start before the wizard opens.
        QTimer::singleShot(100, this, [this] {
            run_action(this, {.lead = "First launch wizard error: ", .text = FailureText::text},
                       [this] { check_first_launch(); });
        });
    } else {
        // The page is put in place before show(), so the window does not first appear with an
        // empty content area.
        show_start_page();
        resize(1280, 820);
        show();
    }
    // 22. Maximisation.
    QTimer::singleShot(200, this, [this] { _maximize_on_start(); });
    // 23. Activity anywhere in the program.
    qApp->installEventFilter(this);
    // 24. Idle check.
    QTimer::singleShot(5000, this, [this] { check_idle_lock(); });
    // 25. Unmap and focus-out arrive through changeEvent.
    // 26. Foreground watchdog.
    QTimer::singleShot(1000, this, [this] { _focus_loss_watchdog(); });
}

QuillforgeApp::~QuillforgeApp()
{
    // The application object may already be gone when the window is destroyed, hence the test.
    if (qApp) qApp->removeEventFilter(this);
}

core::SettingsManager& QuillforgeApp::settings_manager()
{
    // Creates a manager on demand, so the reference is valid even before one was set. It lasts
    // only as long as its owners: after set_settings_manager() callers should fetch it again
    // instead of keeping the old one.
    if (!settings_manager_) settings_manager_ = std::make_shared<core::SettingsManager>();
    return *settings_manager_;
}

void QuillforgeApp::set_settings_manager(std::shared_ptr<core::SettingsManager> manager)
{
    // A null manager is ignored and the current one stays.
    if (manager) settings_manager_ = std::move(manager);
}

std::string QuillforgeApp::effective_name() const
{
    bool stealth = false;
    // If the setting cannot be read, the flag stays false and the ordinary program name is used.
    best_effort("app.effective_name", [&] { stealth = core::setting_str(core::setting::STEALTH_MODE) == "yes"; });
    return stealth ? "System Tools Monitor" : core::APP_NAME;
}

void QuillforgeApp::build_sidebar(QWidget* sidebar)
{
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(0);
    const std::string name = effective_name();
    if (auto logo = load_logo(100)) {
        auto* logo_label = new SidebarLogo(*logo, sidebar);
        logo_label->setObjectName("qf_sidebar_logo");
        column->addWidget(logo_label);
    } else {
        // Without a logo, this gives the name the same 16 pixels of space above it that the logo's
        // top margin provides.
        column->addSpacing(16);
    }
    lbl_app_name = new QLabel(qs(name), sidebar);
    QFont name_font("Arial", 16);
    name_font.setBold(true);
    lbl_app_name->setFont(name_font);
    lbl_app_name->setStyleSheet(app::css("color: @TEXT_MAIN; background: transparent;"));
    lbl_app_name->setAlignment(Qt::AlignCenter);
    column->addWidget(lbl_app_name);
    auto* version = new QLabel(core::APP_VERSION, sidebar);
    version->setFont(QFont("Arial", 11));
    version->setStyleSheet(app::css("color: @TEXT_MUTED; background: transparent;"));
    version->setAlignment(Qt::AlignCenter);
    version->setContentsMargins(0, 0, 0, 10);
    column->addWidget(version);

    struct Item {
        const char* key;  // nullptr: separator
        const char* tr_key;
        const char* label;
        bool advanced_only;
    };
    static const Item items[] = {
        {"dash", "nav.dashboard", "Dashboard", false},
        {nullptr, nullptr, nullptr, false},
        {"coh", "nav.coherent", "Cohérent", false},
        {"rnd", "nav.random", "Aléatoire", false},
        {"pph", "nav.passphrase", "Passphrases", true},
        {nullptr, nullptr, nullptr, false},
        {"vlt", "nav.vault", "Coffre-fort", false},
        {"ana", "nav.analyse", "Analyse", true},
        {"bat", "nav.batch", "Batch", true},
        {nullptr, nullptr, nullptr, false},
        {"his", "nav.history", "Historique", false},
        {"bkp", "nav.backups", "Backups", false},
        {"prm", "nav.settings", "Paramètres", false},
        {"abt", "nav.about", "À propos", false},
    };
    for (const Item& item : items) {
        if (!item.key) {
            auto* holder = new QWidget(sidebar);
            holder->setObjectName("qf_nav_separator");
            auto* h = new QVBoxLayout(holder);
            h->setContentsMargins(12, 8, 12, 8);
            auto* line = new QFrame(holder);
            line->setFixedHeight(1);
            line->setStyleSheet(app::css("background-color: @GRAY_900; border: none;"));
            h->addWidget(line);
            column->addWidget(holder);
            continue;
        }
        // The mode is read while the sidebar is built. Outside "advanced", three of the eleven
        // entries (pph, ana, bat) get no button and no place in nav_buttons; their pages can still
        // be opened by key.
        if (item.advanced_only && user_mode != "advanced") continue;
        const std::string key = item.key;
        auto* button = new QPushButton(app::trq(item.tr_key, item.label), sidebar);
        button->setObjectName(QStringLiteral("nav_%1").arg(item.key));
        button->setStyleSheet(nav_style(INACTIVE_FG, INACTIVE_HOVER));
        button->setCursor(Qt::PointingHandCursor);
        auto* holder = new QWidget(sidebar);
        auto* h = new QVBoxLayout(holder);
        h->setContentsMargins(10, 4, 10, 4);
        h->addWidget(button);
        column->addWidget(holder);
        // The key is captured by value because the loop variable is gone by the time of the click.
        // run_action handles what a page throws while it is shown, so it does not escape into Qt's
        // signal code.
        connect(button, &QPushButton::clicked, this, [this, key] {
            run_action(this, {.tag = "app.show_page", .text = FailureText::text}, [&] { show_page(key); });
        });
        nav_buttons[key] = button;
    }
    // Takes up the spare height, which keeps the footer at the bottom.
    column->addStretch(1);
    lbl_footer = new QLabel(qs(name + " " + core::APP_VERSION), sidebar);
    lbl_footer->setFont(QFont("Arial", 9));
    lbl_footer->setStyleSheet(app::css("color: @GRAY_500; background: transparent;"));
    lbl_footer->setAlignment(Qt::AlignCenter);
    column->addWidget(lbl_footer);
}

Page* QuillforgeApp::page(const std::string& key) const
{
    const auto it = pages_.find(key);
    return it == pages_.end() ? nullptr : it->second;
}

VaultPageServices* QuillforgeApp::vault_page_services() const
{
    Page* vault = page("vlt");
    if (!vault) return nullptr;
    // The registry knows pages only as Page, so the services are asked for at run time; a vault
    // page without that interface gives nullptr.
    return dynamic_cast<VaultPageServices*>(vault);
}

Page* QuillforgeApp::ensure_page_loaded(const std::string& key)
{
    // Set only on success. A key without a factory, a factory that returns null and an exception
    // all leave it null, which is what the caller receives.
    Page* loaded = nullptr;
    run_action(this, {.tag = "ensure_page_loaded", .text = FailureText::text}, [&] {
        if (Page* existing = page(key)) {
            loaded = existing;
            return;
        }
        const PageFactory factory = page_class_for(key);
        if (!factory) return;
        Page* created = factory(container, this);
        if (!created) return;
        // Registered before the pairing test below, which looks both pages up in the registry and
        // must find the one just made.
        pages_[key] = created;
        auto* stack = static_cast<QStackedLayout*>(container->layout());
        // Loading a page must not change what is on screen, so the current page is noted and put
        // back. It is null for the very first page, which the stack makes current by itself.
        QWidget* shown = stack->currentWidget();
        stack->addWidget(created);
        if (shown) stack->setCurrentWidget(shown);
        // Links the two pages once, whichever is created second: with "bkp" first, the test fails
        // there and succeeds when "vlt" arrives.
        if (!_vault_backup_connected && page("vlt") && page("bkp")) {
            if (auto* backups = dynamic_cast<BackupPageServices*>(page("bkp"))) backups->set_vault_page(page("vlt"));
            _vault_backup_connected = true;
        }
        loaded = created;
    });
    return loaded;
}

void QuillforgeApp::show_page(const std::string& requested)
{
    std::string key = requested;
    bool hide_activity = false;
    try {
        hide_activity = core::json_truth_flag(settings_manager().value(core::setting::HIDE_ACTIVITY));
    } catch (...) {
        // If the setting cannot be read, the history page stays reachable.
        hide_activity = false;
    }
    // Changes the key itself, so the highlighted button and current_page_name also say "dash".
    if (hide_activity && key == "his") key = "dash";
    if (!page(key)) log_debug("app", "[PERF] Creating page on-demand: " + key);
    Page* target = ensure_page_loaded(key);
    if (!target) {
        log_error("app", "[ERROR] Failed to create page '" + key + "'");
        // Leaves early, so the page on display, the active button and current_page_name stay as
        // they were.
        return;
    }
    static_cast<QStackedLayout*>(container->layout())->setCurrentWidget(target);
    target->raise();
    target->refresh();
    target->on_show();
    _set_active_nav(key);
    current_page_name = key;
    // Navigation counts as activity and restarts the idle age shown in the performance snapshot.
    last_activity_ts = core::Clock::now_seconds();
    if (key == "vlt") {
        if (auto* vault = vault_page_services()) {
            if (vault->is_unlocked()) {
                // A failing table redraw must not keep the pending payload below from being taken.
                best_effort("app.show_page.refresh_table", [&] {
                    vault->refresh_table();
                });
            }
            // A hand-over takes its payload itself, right after.
            if (!handing_over_) vault->consume_pending_from_generator();
        }
    }
}

void QuillforgeApp::refresh_all()
{
    for (const char* key : {"dash", "vlt", "his"}) {
        // Looks pages up without creating them. An exception ends the loop, so the pages after the
        // failing one are not refreshed.
        if (Page* p = page(key)) p->refresh();
    }
}

void QuillforgeApp::_set_active_nav(const std::string& key)
{
    // Every button is reset first and one is coloured afterwards, so no record of the previous
    // button is needed. Each reset is guarded separately, so one failure does not stop the others.
    for (auto& [k, button] : nav_buttons) {
        run_action(this, {.tag = "app._set_active_nav", .text = FailureText::text},
                   [&] { button->setStyleSheet(nav_style(INACTIVE_FG, INACTIVE_HOVER)); });
    }
    run_action(this, {.tag = "app.operation", .text = FailureText::text}, [&] {
        const auto it = nav_buttons.find(key);
        // A page whose button was left out of the sidebar highlights nothing, yet its key is still
        // recorded as active below.
        if (it != nav_buttons.end())
            it->second->setStyleSheet(
                nav_style(QString::fromUtf8(core::NEON_BLUE.data(), static_cast<qsizetype>(core::NEON_BLUE.size())),
                          app::palette::BUTTON_PRIMARY_HOVER));
    });
    _nav_active_key = key;
}

PerformanceSnapshot QuillforgeApp::get_performance_snapshot() const
{
    PerformanceSnapshot s;
    const double now = core::Clock::now_seconds();
    // Fractions are cut, so 12.9 seconds report 12, and a clock set back gives 0 instead of a
    // negative uptime.
    s.uptime_sec = std::max<std::int64_t>(0, static_cast<std::int64_t>(now - _started_at_ts));
    s.current_page = current_page_name;
    s.loaded_pages = static_cast<std::int64_t>(pages_.size());
    for (const auto& [k, p] : pages_) s.page_keys.push_back(k);
    std::sort(s.page_keys.begin(), s.page_keys.end());
    s.idle_age_sec = std::max<std::int64_t>(0, static_cast<std::int64_t>(now - last_activity_ts));
    s.caches = {{"search_cache", 0}, {"entry_cache", 0}, {"stats_cache", 0}, {"ui_cache", 0}};
    return s;
}

void QuillforgeApp::show_start_page()
{
    std::string start = "dash";
    try {
        auto& sm = settings_manager();
        // The stored page counts only when the user chose it; otherwise, or when it is empty or
        // not a text, the dashboard opens.
        if (core::json_truth_flag(sm.value(core::setting::START_PAGE_USER_SET))) {
            const qf::Json sp = sm.value(core::setting::START_PAGE);
            start = sp.is_string() && !sp.get<std::string>().empty() ? sp.get<std::string>() : "dash";
        }
    } catch (...) {
        start = "dash";
    }
    show_page(start);
    _schedule_start_page_enforcement(start);
    refresh_all();
}

void QuillforgeApp::_schedule_start_page_enforcement(const std::string& key)
{
    // Kept in a field that the timers read when they fire, so both use the latest target rather
    // than the one at scheduling time.
    _startup_page_target = key.empty() ? "dash" : key;
    // Shows the target again 250 and 1200 ms after scheduling, running its refresh() and on_show()
    // each time, even if another page was opened in between.
    for (int delay : {250, 1200}) {
        QTimer::singleShot(delay, this, [this] {
            try {
                show_page(_startup_page_target);
            } catch (...) {
                log_debug("app", "[START_PAGE] enforcement skipped: " + current_error());
            }
        });
    }
}

void QuillforgeApp::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The window comes to the front and takes the keyboard focus when it is
    // shown (never the withdrawn window of a first launch).
    if (event->spontaneous() || (_is_first_launch && windowOpacity() == 0.0)) return;
    run_action(this, {.tag = "app.operation", .text = FailureText::text}, [&] {
        raise();
        activateWindow();
    });
}

void QuillforgeApp::_maximize_on_start()
{
    run_action(this, {.tag = "app._maximize_on_start", .text = FailureText::text}, [&] {
        // Once the opacity has been raised, a first-launch window may be maximised like any other.
        if (_is_first_launch && windowOpacity() == 0.0) return;  // never reveal the withdrawn window
        // Adds the flag to the present state, so other state bits are kept.
        setWindowState(windowState() | Qt::WindowMaximized);
    });
}

}  // namespace qf::app
