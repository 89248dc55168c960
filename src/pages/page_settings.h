// The settings page (key "prm"): every stored setting in six sections,
// written all at once on Save through the settings manager and applied
// live by the main window (a language change restarts the program), Reset
// back to the stored values, and an immediate backup of the unlocked vault.
#pragma once

#include "app/page.h"
#include "common/json_text.h"
#include "pages/settings_form.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qf::core {
class SettingsManager;
}

namespace qf::vault {
class VaultSession;
}

namespace qf::pages {

class PageSettingsV3 : public app::Page {
    Q_OBJECT
public:
    PageSettingsV3(QWidget* content_area, app::PageHost* host);
    ~PageSettingsV3() override;

    void save_settings();
    void reset_fields();
    void _manual_backup();

    // The settings manager in use: the main window's, or the page's own
    // (over settings.json) when there is no main window.
    core::SettingsManager& settings_manager();

    // An entry's whole number (blanks ignored, empty = 0, negative = 0), or
    // nothing when it is not a whole decimal number.
    static std::optional<std::int64_t> parse_entry(const QString& text);
    // How a stored flag shows: parano/stealth read text flags, the others
    // only a true value.
    static bool text_flag_on(const Json& value);

    QComboBox* lang_menu = nullptr;
    QComboBox* mode_menu = nullptr;
    QComboBox* start_menu = nullptr;
    QLineEdit* idle_entry = nullptr;
    QLineEdit* vault_lock_entry = nullptr;
    QLineEdit* clip_entry = nullptr;
    QCheckBox* parano_switch = nullptr;
    QCheckBox* stealth_switch = nullptr;
    QCheckBox* hide_activity_switch = nullptr;
    QCheckBox* biometric_switch = nullptr;
    QCheckBox* compression_switch = nullptr;
    QCheckBox* debug_switch = nullptr;
    QCheckBox* perf_switch = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_reset = nullptr;
    QPushButton* btn_backup = nullptr;

    // What a language change runs 2 s after Save (the main window's
    // restart by default).
    std::function<void()> restart_app;
    // Where the manual backup finds the open vault (the vault page's
    // session, through the host, by default).
    std::function<vault::VaultSession*()> vault_session_source;

private:
    void build();
    QVBoxLayout* section(QVBoxLayout* parent, const char* title_key, const char* title,
                         const char* hint_key, const char* hint);
    void add_row(QVBoxLayout* card, const char* label_key, const char* label, const char* desc_key,
                 const char* desc, QWidget* control);
    vault::VaultSession* find_vault_session();
    // What the fields hold now.
    SettingsForm form_fields() const;
};

}  // namespace qf::pages
