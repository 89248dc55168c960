/*
 * Lays out the settings as cards with one row per setting, fills them from the settings manager
 * and writes them back on Save. Values travel through a SettingsForm in both directions:
 * reset_fields() unpacks one into the widgets, form_fields() packs one from them, and the form's
 * own functions convert it from and to stored values. Saving writes the file first, then updates
 * the running program through the host, and a changed language ends in a timed restart. A manual
 * backup takes its own path, storing just the compression choice before it saves the open vault.
 */
#include "pages/page_settings.h"

#include "app/accessibility.h"
#include "app/actions.h"
#include "app/log.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_helpers.h"
#include "app/ui_kit.h"
#include "common/errors.h"
#include "core/backup_manager.h"
#include "core/i18n.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/settings_core.h"
#include "core/settings_keys.h"
#include "core/settings_manager.h"
#include "pages/settings_form.h"
#include "pages/vault_access.h"
#include "vault/vault_session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace qf::pages {

namespace {

// The page's logging unit ("quillforge.page_settings").
constexpr std::string_view kLogUnit = "page_settings";

// A null color leaves the label without a style sheet, so it follows the application's palette;
// titles and setting names use that. The size is in points, not pixels.
QLabel* styled_label(const QString& text, int size, bool bold, const char* color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(size);
    f.setBold(bold);
    label->setFont(f);
    if (color) label->setStyleSheet(QString("color: %1;").arg(color));
    return label;
}

QCheckBox* make_switch(const QString& text, int width, QWidget* parent)
{
    auto* s = new QCheckBox(text, parent);
    s->setStyleSheet(app::check_box_sheet(app::palette::TEXT_MAIN));
    s->setFixedWidth(width);
    return s;
}

// Qt's lightness runs from 0 to 255, so the middle decides: a window colour of #202020 has
// lightness 32 and counts as dark, #F0F0F0 has 240 and counts as light. It is read while a card is
// being built, so a later palette change does not restyle cards already made.
bool is_dark_appearance()
{
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Belongs inside a catch block, where both callers use it, because it describes the error being
// handled. It reports to the log and to stderr.
void log_trace(const char* what)
{
    const std::string text = current_error_text();
    app::log_error(kLogUnit, std::string(what) + ": " + current_error_kind() + ": " + text);
    std::fprintf(stderr, "Traceback (%s): %s: %s\n", what, current_error_kind().c_str(), text.c_str());
}

}  // namespace

// The order is fixed: build() creates the widgets that reset_fields() then fills without null
// checks.
PageSettingsV3::PageSettingsV3(QWidget* content_area, app::PageHost* host) : app::Page(content_area, host)
{
    // The restart goes through a replaceable member, so what happens after a language change can
    // be swapped without touching save_settings(). It may also be emptied, as the timer tests it
    // before the call.
    restart_app = [this] { host_->_restart_app(); };
    build();
    reset_fields();
}

PageSettingsV3::~PageSettingsV3() = default;

// The manager belongs to the host and is asked for at each use; the page keeps no pointer to it.
core::SettingsManager& PageSettingsV3::settings_manager()
{
    return host_->settings_manager();
}

// Forwards to the form's parser, so a number read through the page follows the same rule as one
// read by the form.
std::optional<std::int64_t> PageSettingsV3::parse_entry(const QString& text)
{
    return parse_form_entry(text);
}

bool PageSettingsV3::text_flag_on(const Json& value)
{
    return form_text_flag_on(value);
}

// Adds a card with title and hint to the page and returns the card's layout, which add_row() then
// extends. Rows appear in the order of those calls.
QVBoxLayout* PageSettingsV3::section(QVBoxLayout* parent, const char* title_key, const char* title,
                                     const char* hint_key, const char* hint)
{
    auto* card = new QFrame(this);
    card->setObjectName("settings_card");
    // The selector names the frame by its id, so the border and background do not spread to the
    // labels and controls inside. %1 is left for arg() to fill with the background, which depends
    // on the light or dark appearance.
    card->setStyleSheet(
        QString(app::css("QFrame#settings_card { background-color: %1; border: 1px solid @BG_SECONDARY; "
                         "border-radius: 16px; }"))
            .arg(is_dark_appearance() ? app::palette::GLASS_COLOR : app::palette::LIGHT_BG_SECONDARY));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(styled_label(app::trq(title_key, title), 18, true, nullptr, card));
    // A long hint (the biometrics') wraps on a narrow window.
    QLabel* hint_label = styled_label(app::trq(hint_key, hint), 13, false, app::palette::TEXT_TERTIARY, card);
    hint_label->setWordWrap(true);
    layout->addWidget(hint_label);
    parent->addWidget(card);
    return layout;
}

// Puts name and description at the left and the control at the right. The widgets start as
// children of the page; Qt moves them into the card when the finished row is added to its layout,
// so the caller need not pass the card's frame as their parent.
void PageSettingsV3::add_row(QVBoxLayout* card, const char* label_key, const char* label, const char* desc_key,
                             const char* desc, QWidget* control)
{
    auto* row = new QHBoxLayout();
    auto* text = new QVBoxLayout();
    QLabel* name = styled_label(app::trq(label_key, label), 14, true, nullptr, this);
    // A long setting name wraps like its hint instead of widening every card.
    name->setWordWrap(true);
    // Ties the visible name to its control, which has no label of its own in the layout.
    app::label_widget(name, control);
    text->addWidget(name);
    auto* d = styled_label(app::trq(desc_key, desc), 12, false, app::palette::TEXT_TERTIARY, this);
    d->setWordWrap(true);
    d->setMaximumWidth(720);
    text->addWidget(d);
    // The text takes all the stretch and the control none, so a wider window widens the text while
    // the controls stay lined up at the right edge.
    row->addLayout(text, 1);
    row->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    card->addLayout(row);
}

// Creates the widgets and connects the three buttons, but loads no values. Changing a field has no
// handler here, so edits stay in the widgets until Save; the compression switch is also read by
// Backup now.
void PageSettingsV3::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Makes the content follow the viewport's width. The labels can wrap because of it, and with
    // the horizontal bar switched off a fixed content width could be cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // It scrolls up and down only: the cards follow the page's width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    layout->addWidget(styled_label(app::trq("nav.settings", "Settings"), 32, true, nullptr, this));
    layout->addWidget(styled_label(app::trq("settings.subtitle.v3", "Reliable settings for the beta runtime"), 14,
                                   false, app::palette::TEXT_TERTIARY, this));

    // The items double as values: form_fields() returns the text of the language and mode menus as
    // it stands, and compares the start page with "Dashboard". Translating an item would therefore
    // change what is stored.
    auto menu = [this](QStringList items, int width) {
        auto* m = new QComboBox(this);
        m->addItems(items);
        m->setFixedWidth(width);
        return m;
    };
    // Accepts any text, as no validator is set. Numbers are checked together when the form is
    // saved.
    auto entry = [this] {
        auto* e = new QLineEdit(this);
        e->setFixedSize(120, 36);
        return e;
    };
    const QString enabled = app::trq("settings.enabled", "Enabled");

    auto* general = section(layout, "settings.general", "General", "settings.general_hint",
                            "Core application preferences");
    lang_menu = menu({"en", "fr"}, 160);
    add_row(general, "settings.language", "Language", "settings.language_desc",
            "Choose the visible language of the application.", lang_menu);
    mode_menu = menu({"simple", "advanced"}, 220);
    add_row(general, "settings.ui_mode", "UI mode", "settings.ui_mode_desc",
            "Switch between simple and advanced workflows.", mode_menu);
    start_menu = menu({"Dashboard", "Vault"}, 220);
    add_row(general, "settings.start_page", "Start page", "settings.start_page_desc",
            "Select which page opens first after startup.", start_menu);

    auto* security = section(layout, "settings.security", "Security", "settings.security_hint",
                             "Runtime protection and auto-lock");
    idle_entry = entry();
    add_row(security, "settings.idle_lock", "Idle lock", "settings.idle_lock_desc",
            "Automatically lock the application after inactivity.", idle_entry);
    vault_lock_entry = entry();
    add_row(security, "settings.vault_auto_lock", "Vault auto-lock", "settings.vault_auto_lock_desc",
            "Lock the vault automatically after the selected delay.", vault_lock_entry);
    clip_entry = entry();
    add_row(security, "settings.clipboard_clear", "Clipboard clear", "settings.clipboard_clear_desc",
            "Erase copied secrets from the clipboard after the delay.", clip_entry);
    parano_switch = make_switch(app::trq("settings.parano_mode_switch", "Enabled"), 120, this);
    add_row(security, "settings.parano_mode", "Paranoid mode", "settings.parano_mode_desc",
            "Enable stricter runtime protections when available.", parano_switch);

    auto* privacy = section(layout, "settings.privacy", "Privacy", "settings.privacy_hint",
                            "Branding and local privacy behavior");
    stealth_switch = make_switch(enabled, 120, this);
    add_row(privacy, "settings.stealth_mode", "Stealth mode", "settings.stealth_mode_desc",
            "Use a neutral app and window name.", stealth_switch);
    hide_activity_switch = make_switch(enabled, 120, this);
    add_row(privacy, "settings.hide_activity", "Hide activity history", "settings.hide_activity_desc",
            "Reduce visible activity traces in the interface.", hide_activity_switch);

    auto* bio = section(layout, "settings.biometric", "Biometrics", "settings.biometric_hint",
                        "Biometric unlock — Windows Hello / Touch ID / fingerprint (coming soon)");
    auto* notice = new QFrame(this);
    notice->setObjectName("bio_notice");
    notice->setStyleSheet(
        app::css("QFrame#bio_notice { background-color: @STONE_900; border: 1px solid @AMBER_900; "
                 "border-radius: 8px; }"));
    auto* nl = new QHBoxLayout(notice);
    nl->addWidget(styled_label(QString::fromUtf8("  Biometric unlock — Coming Soon  "), 12, true,
                               app::palette::AMBER_400, notice));
    // Its two lines wrap further on a narrow window.
    QLabel* coming = styled_label("The infrastructure is ready; Windows Hello / Touch ID\n"
                                  "will activate automatically in the next major release.",
                                  11, false, app::palette::STONE_400, notice);
    coming->setWordWrap(true);
    nl->addWidget(coming, 1);
    bio->addWidget(notice);
    biometric_switch = make_switch("Disabled (V31)", 150, this);
    // Off and disabled for good on this page: reset_fields() sets it to off again and
    // form_fields() does not read it, so it has no part in what is saved.
    biometric_switch->setChecked(false);
    biometric_switch->setEnabled(false);
    add_row(bio, "settings.biometric_enable", "Enable biometric unlock for Vault", "settings.biometric_desc",
            "Not yet available — will activate automatically in V31.", biometric_switch);

    auto* backups = section(layout, "settings.backups", "Backups", "settings.backups_hint",
                            "Backup behavior and manual backup");
    compression_switch = make_switch(enabled, 120, this);
    add_row(backups, "settings.backup_compression", "Compress backups (gzip)", "settings.backup_compression_desc",
            "Create smaller .ksb.gz backups while remaining compatible with the vault restore flow.",
            compression_switch);
    // Works with the compression switch as it is shown at the click, so the user need not save the
    // page first.
    btn_backup = new QPushButton(app::trq("settings.backup_now", "Backup now"), this);
    btn_backup->setFixedSize(180, 38);
    btn_backup->setStyleSheet(app::button_sheet({.fill = app::palette::BUTTON_PRIMARY_HOVER,
                                                 .hover = app::palette::BLUE_700,
                                                 .radius = 8,
                                                 .borderless = true}));
    add_row(backups, "settings.backup_now", "Backup now", "settings.backup_now_desc",
            "Create an immediate vault backup with the current compression setting.", btn_backup);

    auto* advanced = section(layout, "settings.advanced", "Advanced", "settings.advanced_hint",
                             "Diagnostics and advanced behavior");
    debug_switch = make_switch(enabled, 120, this);
    add_row(advanced, "settings.debug_mode", "Debug mode", "settings.debug_mode_desc",
            "Enable runtime debugging logs and the debug panel.", debug_switch);
    perf_switch = make_switch(enabled, 120, this);
    add_row(advanced, "settings.perf_monitor", "Performance monitor", "settings.perf_monitor_desc",
            "Expose additional timing information for diagnostics.", perf_switch);

    auto* buttons = new QHBoxLayout();
    btn_save = new QPushButton(app::trq("common.save", "Save settings"), this);
    btn_save->setFixedSize(180, 42);
    btn_save->setStyleSheet(app::button_sheet({.fill = app::palette::ACCENT_SUCCESS,
                                               .hover = app::palette::BUTTON_SUCCESS_HOVER,
                                               .radius = 10,
                                               .borderless = true}));
    btn_reset = new QPushButton(app::trq("common.reset", "Reset"), this);
    btn_reset->setFixedSize(140, 42);
    btn_reset->setStyleSheet(app::button_sheet(
        {.fill = app::palette::BG_TERTIARY, .hover = app::palette::BORDER, .radius = 10, .borderless = true}));
    buttons->addWidget(btn_save);
    buttons->addWidget(btn_reset);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // save_settings() and _manual_backup() handle their own failures, so they are connected
    // directly. reset_fields() does not, and is wrapped in an action below.
    connect(btn_save, &QPushButton::clicked, this, [this] { save_settings(); });
    connect(btn_reset, &QPushButton::clicked, this, [this] {
        app::run_action(this, {.tag = "page_settings.reset", .unit = kLogUnit, .text = app::FailureText::text},
                        [this] { reset_fields(); });
    });
    connect(btn_backup, &QPushButton::clicked, this, [this] { _manual_backup(); });
}

// Goes back to the values held by the settings manager, not to factory defaults, and does not read
// the file again. Edits that were not saved are lost. The language is the one in use, passed in
// beside the settings.
void PageSettingsV3::reset_fields()
{
    const SettingsForm form = settings_form_of(settings_manager().settings, core::get_language());
    auto select = [](QComboBox* menu, const QString& value) {
        const int i = menu->findText(value);
        if (i >= 0)
            menu->setCurrentIndex(i);
        else {
            menu->setEditable(true);
            menu->setEditText(value);
            menu->setEditable(false);
        }
    };
    select(lang_menu, form.language);
    select(mode_menu, form.user_mode);
    // This menu has two states, so any stored start page the form does not count as the dashboard
    // shows as "Vault".
    start_menu->setCurrentText(form.start_on_dashboard ? "Dashboard" : "Vault");
    idle_entry->setText(form.idle_lock_sec);
    vault_lock_entry->setText(form.vault_auto_lock_minutes);
    clip_entry->setText(form.clipboard_clear_sec);
    parano_switch->setChecked(form.parano);
    stealth_switch->setChecked(form.stealth);
    hide_activity_switch->setChecked(form.hide_activity);
    compression_switch->setChecked(form.backup_compression);
    debug_switch->setChecked(form.debug_mode);
    perf_switch->setChecked(form.perf_monitor);
    biometric_switch->setChecked(false);
}

// The counterpart of reset_fields(): a new setting needs a line in both, or it is shown without
// being saved or saved without being shown. Numbers are returned as typed, still unchecked.
SettingsForm PageSettingsV3::form_fields() const
{
    SettingsForm form;
    form.language = lang_menu->currentText();
    form.user_mode = mode_menu->currentText();
    form.start_on_dashboard = start_menu->currentText() == "Dashboard";
    form.idle_lock_sec = idle_entry->text();
    form.vault_auto_lock_minutes = vault_lock_entry->text();
    form.clipboard_clear_sec = clip_entry->text();
    form.parano = parano_switch->isChecked();
    form.stealth = stealth_switch->isChecked();
    form.hide_activity = hide_activity_switch->isChecked();
    form.backup_compression = compression_switch->isChecked();
    form.debug_mode = debug_switch->isChecked();
    form.perf_monitor = perf_switch->isChecked();
    return form;
}

// Checks the whole form before it writes anything. One bad number, such as "abc" for the idle
// lock, stops the save with an error and leaves the file, the running program and the other fields
// alone.
void PageSettingsV3::save_settings()
{
    app::run_action(
        this, {.tag = "page_settings.save_settings", .unit = kLogUnit, .text = app::FailureText::text}, [this] {
            // Must be read before the update below, which makes the chosen language the current
            // one; read later, the two would be equal and no restart would follow.
            const std::string previous_language = core::get_language();

            const SettingsForm form = form_fields();
            // An empty result means that a field could not be converted. The form is taken whole
            // or not at all.
            const std::optional<Json> form_values = settings_form_values(form);
            if (!form_values) {
                app::prompts().show_error(this, app::trq("common.error", "Error"),
                                          app::trq("settings.invalid_numbers", "Please enter valid numeric values."));
                return;
            }

            // Catches failures of the steps from here on, to show the user a message with the
            // error text. A step after the write can also end up there, and then the file already
            // holds the new values.
            try {
                const std::string language = form.language.toStdString();
                const std::string mode = form.user_mode.toStdString();
                const Json& values = *form_values;

                // Read the file again first: another part of the program (the
                // vault page's profile switch) may have written it since start.
                // One read, one write: the language goes in with the rest (and
                // becomes the current language as the file is written).
                core::SettingsManager& manager = settings_manager();
                manager.load();
                manager.update(values, true);

                // Switching is skipped when the host already runs in the chosen mode. It is run as
                // a best effort, so trouble in the switch does not hold back the runtime settings
                // and the confirmation below.
                if (host_->current_user_mode() != mode) {
                    app::best_effort(
                        "page_settings.change_user_mode", [&] { host_->change_user_mode(mode); },
                        "pages.page_settings");
                }
                // Comes after the write, so the running program is brought in line with what has
                // just been stored.
                host_->apply_settings_runtime(true);

                app::Toast::show(this, app::trq("settings.saved", "Settings saved"), "success");

                // Compares with the language saved at the top. Choosing the same language again
                // takes no restart.
                if (language != previous_language) {
                    const QString name = language == "fr" ? QString::fromUtf8("Français") : QString("English");
                    app::Toast::show(
                        this, QString::fromUtf8("Langue changée en %1 — redémarrage dans 2 secondes...").arg(name),
                        "success", 2000);
                    // Becomes null when the page is destroyed, so the callback can tell whether
                    // there is still a page to work on. The timer is also a child of the page and
                    // is deleted with it.
                    QPointer<PageSettingsV3> self(this);
                    auto* timer = new QTimer(this);
                    timer->setObjectName("restart_timer");
                    timer->setSingleShot(true);
                    connect(timer, &QTimer::timeout, this, [self] {
                        if (!self) return;
                        // By the time the timer fires, save_settings() has returned and its try
                        // block and action are gone. The restart therefore needs an action of its
                        // own to report a failure.
                        app::run_action(
                            self, {.tag = "page_settings.restart", .unit = kLogUnit, .text = app::FailureText::text},
                            [&] {
                                if (self->restart_app) self->restart_app();
                            });
                    });
                    // The 2000 ms match the time given to the toast above, so the message is up
                    // for as long as the wait lasts.
                    timer->start(2000);
                    // If the timer did not start, no restart will come by itself, so the user is
                    // asked to do it by hand.
                    if (!timer->isActive())
                        app::prompts().show_info(this, app::trq("settings.language", "Language"),
                                                 app::trq("settings.restart_required",
                                                          "Redémarrage requis pour appliquer la nouvelle langue."));
                }
            } catch (...) {
                // The error is still the current one after this call, so the message below can
                // read its text again.
                log_trace("save settings failed");
                app::prompts().show_error(this, app::trq("common.error", "Error"),
                                          app::trq("settings.save_failed", "Failed to save settings.") + ": " +
                                              QString::fromStdString(current_error_text()));
            }
        });
}

// A source set on the page takes precedence, and its answer is final: a null from it is not
// followed by a search through the host. The caller has to deal with null.
vault::VaultSession* PageSettingsV3::find_vault_session()
{
    if (vault_session_source) return vault_session_source();
    return vault_session(*host_, true);
}

// Stores the compression choice, saves the vault and names the newest backup in a toast. The
// preparatory steps may fail without stopping it; a failure of the save itself ends in the outer
// catch, with no success message.
void PageSettingsV3::_manual_backup()
{
    // The whole body sits in a try because the click reaches it directly. An exception must not
    // leave a Qt slot, as the event loop does not handle it and the program would end.
    try {
        vault::VaultSession* open_vault = find_vault_session();
        if (!open_vault) {
            app::Toast::show(this, app::trq("settings.backup_no_vault", "Vault not loaded."), "warning");
            return;
        }
        vault::VaultSession& session = *open_vault;
        // All three must hold: the vault is open, a master password is present, and it is not
        // empty. The order matters too, since the password may not be looked into before it is
        // known to exist.
        if (!session.unlocked || !session.master_password || session.master_password->empty()) {
            app::Toast::show(this, app::trq("settings.backup_locked", "Unlock the vault first."), "warning");
            return;
        }

        // Read once, so that the stored setting, the one in memory and the log line agree even if
        // the switch is changed meanwhile.
        const bool compress = compression_switch->isChecked();
        // The choice is put in three places before the save: the settings file, the settings in
        // memory and the running program. Each has its own try, so when the file cannot be
        // written, for example, the value still reaches memory and the backup goes ahead.
        try {
            core::SettingsManager& manager = settings_manager();
            manager.load();  // the file may have changed since start
            manager.set(core::setting::BACKUP_COMPRESSION, compress, true);
        } catch (...) {
            app::log_debug(kLogUnit, "[BACKUP] compression setting not saved: " + current_error_text());
        }
        try {
            core::core_settings()[core::setting::BACKUP_COMPRESSION] = compress;
        } catch (...) {
            app::log_debug(kLogUnit, "[BACKUP] compression not applied: " + current_error_text());
        }
        try {
            host_->apply_settings_runtime(false);
        } catch (...) {
            app::log_debug(kLogUnit, "[BACKUP] runtime settings not applied: " + current_error_text());
        }

        // Has to follow the steps above, so that the compression choice is in place when the vault
        // is saved.
        session.save("manual");

        std::string name;
        // Looks up the name for the message alone. The save has returned by now, so a failed or
        // empty listing drops the name from the toast but does not turn success into an error.
        try {
            core::BackupManager store(core::get_vault_backup_dir());
            const auto listed = store.list_backups("date");
            // The first entry of the list sorted by date is taken to be the backup just made.
            if (!listed.empty()) name = listed.front().first;
        } catch (...) {
            name.clear();
        }
        QString text = app::trq("settings.backup_done", "Backup created successfully.");
        if (!name.empty()) {
            text += " (" + QString::fromStdString(name) + ")";
            app::log_debug(kLogUnit, "[BACKUP] manual backup created: " + name);
        } else {
            app::log_debug(kLogUnit, std::string("[BACKUP] manual backup created (compression=") +
                                 (compress ? "True" : "False") + ")");
        }
        app::Toast::show(this, text, "success");
    } catch (...) {
        log_trace("manual backup failed");
        // Showing the toast can fail as well, and a throw from inside this handler would leave the
        // slot, so it is caught and logged here.
        try {
            app::Toast::show(this, "Backup error: " + QString::fromStdString(current_error_text()), "error");
        } catch (...) {
            app::log_debug(kLogUnit, "[BACKUP] error toast not shown: " + current_error_text());
        }
    }
}

}  // namespace qf::pages
