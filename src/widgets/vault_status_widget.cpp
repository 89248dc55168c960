/*
 * Shows the vault's backups, storage, security and health as one card, from a snapshot taken when
 * the card is built. The constructor makes the outer layout and calls build(), which reads the
 * sources, keeps the results in backup_, storage_ and health_, and lays the sections out from
 * them. A backup click runs the handed-over operation and then schedules rebuild(), which deletes
 * content_ with its children and calls build() again. Button pointers taken from the accessors
 * therefore last only until the next rebuild.
 */
#include "widgets/vault_status_widget.h"

#include "app/log.h"
#include "app/palette.h"
#include "app/prompts.h"
#include "app/ui_helpers.h"
#include "common/errors.h"
#include "core/paths.h"
#include "core/style.h"
#include "widgets/widget_kit.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qf::widgets {
namespace {

constexpr std::string_view kUnit = "widgets.vault_status";

// Returns the layout inside the new card, not the card itself; callers get the frame back through
// parentWidget() when a button needs a parent. The card joins `column` here, so the order of calls
// is the order on screen.
QVBoxLayout* add_section(QWidget* parent, QVBoxLayout* column, const char* name, const QString& heading)
{
    auto* section = make_card(parent, name, app::palette::BG_SECONDARY, 10);
    auto* inner = new QVBoxLayout(section);
    inner->setContentsMargins(12, 8, 12, 10);
    inner->setSpacing(3);
    auto* title = app::styled_label(section, heading, 12, true, app::palette::TEXT_MAIN);
    title->setObjectName("section_heading");
    title->setWordWrap(true);
    inner->addWidget(title);
    column->addWidget(section);
    return inner;
}

// Takes the label's parent from the layout, so `column` must already be installed on a widget, as
// add_section() leaves it. Wrapping makes the label's height depend on its width, which the
// fitting scroll area then measures.
QLabel* add_line(QVBoxLayout* column, const QString& text, const QString& colour, const char* name)
{
    auto* label = app::styled_label(column->parentWidget(), text, 11, false, colour);
    label->setObjectName(name);
    label->setWordWrap(true);
    column->addWidget(label);
    return label;
}

}  // namespace

VaultStatusWidget::VaultStatusWidget(QWidget* parent, VaultStatusSources sources)
    : QFrame(parent), sources_(std::move(sources))
{
    setObjectName("vault_status");
    setStyleSheet(QStringLiteral("QFrame#vault_status { background-color: %1; border-radius: 14px; }")
                      .arg(qs(core::GLASS_COLOR)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    build();
}

void VaultStatusWidget::build()
{
    content_ = new QWidget(this);
    content_->setObjectName("vault_status_content");
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    // The pointer is used during this call only, and the results below are kept by value. Null is
    // a valid input for storage_summary() and health_rows().
    const Json* doc = sources_.document ? sources_.document() : nullptr;
    const core::DateTime now = core::now_local();
    std::filesystem::path dir;
    try {
        dir = sources_.backup_dir ? sources_.backup_dir() : core::get_vault_backup_dir();
        backup_ = backup_summary(dir, now);
    } catch (...) {
        app::log_debug(kUnit, "[VaultStatus] Error getting backup info: " + current_error_text());
        print_current_trace();
        // Start from a fresh summary, or a rebuild would keep the previous figures. Its defaults
        // also hide the compression line ("N/A") and the size line (no value), leaving "Unknown"
        // and a count of 0.
        backup_ = BackupSummary{};
        backup_.last_backup = "Unknown";
    }
    storage_ = storage_summary(doc);
    health_ = health_rows(doc);

    auto* title =
        app::styled_label(content_, QString::fromUtf8("💾 ") + app::trq("dashboard.vault_status", "Vault Status"), 16,
                          true, app::palette::TEXT_MAIN);
    title->setObjectName("vault_status_title");
    title->setWordWrap(true);
    column->addWidget(title);
    // The sections show whole; they scroll under the title only when the
    // card is held shorter, rather than being squeezed over each other.
    QVBoxLayout* body = nullptr;
    QScrollArea* area = make_fitting_scroll_area(content_, &body);
    body->setSpacing(8);
    column->addWidget(area, 1);
    // Sections are parented to the scrolled widget, whose layout is `body`; a child of content_
    // would not scroll with them.
    QWidget* sections = area->widget();

    QVBoxLayout* backups = add_section(sections, body, "backups_section", QString::fromUtf8("💾 Backups"));
    add_line(backups, "OK Last: " + qs(backup_.last_backup),
             backup_.has_backup ? app::palette::ACCENT_SUCCESS : app::palette::ACCENT_WARNING, "backup_last");
    add_line(backups, QString::fromUtf8("📦 Total: %1 backups").arg(backup_.count), app::palette::TEXT_TERTIARY,
             "backup_count");
    if (backup_.compression != "N/A") {
        add_line(backups, QString::fromUtf8("📦 Compression: ") + qs(backup_.compression), app::palette::TEXT_TERTIARY,
                 "backup_compression");
    }
    if (backup_.total_size_mb && *backup_.total_size_mb > 0) {
        add_line(backups, QString::fromUtf8("💾 Size: ") + qs(format_size_mb(*backup_.total_size_mb)) + " MB",
                 app::palette::TEXT_TERTIARY, "backup_size");
    }
    backup_button_ = make_button(backups->parentWidget(), app::trq("dashboard.create_backup", "Create Backup Now ->"),
                                 app::palette::ACCENT_PRIMARY, app::palette::BUTTON_PRIMARY_HOVER, 8, 28);
    backup_button_->setObjectName("create_backup");
    connect(backup_button_, &QPushButton::clicked, this, [this] { _create_backup(); });
    backups->addWidget(backup_button_);

    QVBoxLayout* storage = add_section(sections, body, "storage_section", QString::fromUtf8("💽 Storage"));
    add_line(storage, "Vault size: " + qs(storage_.vault_size), app::palette::TEXT_TERTIARY, "storage_size");
    add_line(storage, QString("Entries: %1").arg(storage_.entries), app::palette::TEXT_TERTIARY, "storage_entries");
    if (storage_.entries > 0)
        add_line(storage, "Avg: " + qs(storage_.average) + " per entry", app::palette::TEXT_TERTIARY, "storage_avg");

    QVBoxLayout* security = add_section(sections, body, "security_section", QString::fromUtf8("🔐 Security"));
    add_line(security, "Encryption: AES-256-GCM", app::palette::ACCENT_SUCCESS, "security_encryption");
    add_line(security, "Password changed: Recently", app::palette::TEXT_TERTIARY, "security_changed");
    password_button_ =
        make_button(security->parentWidget(), app::trq("dashboard.change_password", "Change Password ->"),
                    app::palette::VIOLET_500, app::palette::VIOLET_600, 8, 28);
    password_button_->setObjectName("change_password");
    connect(password_button_, &QPushButton::clicked, this, [this] { _change_password(); });
    security->addWidget(password_button_);

    QVBoxLayout* health = add_section(sections, body, "health_section", " Health Check");
    for (const HealthRow& row : health_) {
        add_line(health, QString(row.ok ? "OK " : "Warning: ") + qs(row.text),
                 row.ok ? app::palette::ACCENT_SUCCESS : app::palette::ACCENT_WARNING, "health_row");
    }
    body->addStretch(1);
}

// The content is deleted at once, so the old page has left the layout before build() adds the new
// one. The pointers are cleared first, so if build() throws the accessors give null or a new
// button, never a deleted one. Do not call this from a signal of a widget inside the card: it
// would delete the sender while it is still emitting.
void VaultStatusWidget::rebuild()
{
    try {
        delete content_;
        content_ = nullptr;
        backup_button_ = nullptr;
        password_button_ = nullptr;
        build();
    } catch (...) {
        app::log_debug(kUnit, "[VaultStatus] Error refreshing widget: " + current_error_text());
    }
}

// Rebuilding directly from here would delete the button whose click is being handled, hence the
// timer. It is started after a failed backup too, but not when no backup operation was given: that
// branch returns early.
void VaultStatusWidget::_create_backup()
{
    app::log_debug(kUnit, "[VaultStatus] Create backup clicked");
    if (!sources_.create_backup) {
        app::log_debug(kUnit, "[VaultStatus] No vault page");
        app::prompts().show_error(this, "Error", "Vault page not available");
        return;
    }
    try {
        app::log_debug(kUnit, "[VaultStatus] Calling create_backup");
        sources_.create_backup();
        app::log_debug(kUnit, "[VaultStatus] create_backup returned");
    } catch (...) {
        app::log_debug(kUnit, "[VaultStatus] Error creating backup: " + current_error_text());
        print_current_trace();
    }
    // The new backup shows up once the card is rebuilt; the timer is the
    // card's own, so a card destroyed meanwhile is never rebuilt.
    QTimer::singleShot(500, this, [this] { rebuild(); });
}

// Unlike a backup, this leaves the card as it is, without a rebuild. A missing operation does
// nothing, and an exception is logged here so that it does not escape through the button's signal.
void VaultStatusWidget::_change_password()
{
    try {
        if (sources_.change_master_password) sources_.change_master_password();
    } catch (...) {
        app::log_debug(kUnit, "[VaultStatus] Error changing password: " + current_error_text());
    }
}

}  // namespace qf::widgets
