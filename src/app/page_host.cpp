/*
 * Provides the host for a page that has no main window behind it. Requests that would need the
 * window do nothing or answer with an empty, null or negative result, so a page can make the same
 * calls in both settings. Only the clipboard and the settings do real work. standalone_page_host()
 * makes a new object per call, so two lone pages share neither history nor settings manager.
 */
#include "app/page_host.h"

#include "core/settings_manager.h"

#include <QApplication>
#include <QClipboard>

namespace qf::app {

PageHost::~PageHost() = default;

namespace {

class StandalonePageHost final : public PageHost {
public:
    QWidget* host_window() override { return nullptr; }

    void show_page(const std::string&) override {}
    Page* ensure_page_loaded(const std::string&) override { return nullptr; }
    Page* page(const std::string&) const override { return nullptr; }
    // The interface returns a reference, so an empty map has to exist as a member; nothing here
    // adds to it.
    const std::map<std::string, Page*>& pages() const override { return pages_; }
    void refresh_all() override {}

    void secure_copy_to_clipboard(const std::string& text, const std::string&) override { put_on_clipboard(text); }
    void add_history_entry(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    // The add calls above and below store nothing, so this list holds only what a caller puts in
    // through the reference.
    std::vector<qf::Json>& history() override { return history_; }
    void add_history_entries(const std::vector<HistoryRecord>&) override {}
    void copy_to_clipboard_unrecorded(const std::string& text) override { put_on_clipboard(text); }

    core::SettingsManager& settings_manager() override
    {
        // Created on the first request, then kept: later calls return the same manager, and the
        // reference is good as long as this host lives.
        if (!settings_) settings_ = std::make_unique<core::SettingsManager>();
        return *settings_;
    }
    void apply_settings_runtime(bool) override {}
    std::string current_user_mode() const override { return "simple"; }
    void change_user_mode(const std::string&) override {}

    std::string deliver_generator_payload_to_vault(const GeneratorPayload&, bool, bool) override
    {
        // Tells the generator that the payload was neither stored nor queued, which agrees with
        // has_pending_vault_payload() staying false.
        return "unavailable";
    }
    bool has_pending_vault_payload() const override { return false; }
    std::optional<GeneratorPayload> take_pending_vault_payload() override { return std::nullopt; }

    std::string master_verifier() const override { return {}; }
    void adopt_wizard_master(const std::string&, core::Secret) override {}

    bool biometric_ready() override { return false; }
    void set_biometric_session_password(const core::Secret&) override {}
    std::optional<core::Secret> biometric_session_password() const override { return std::nullopt; }
    void forget_biometric_session_password() override {}
    // The empty braces give success = false and an empty message, so the check counts as not
    // passed.
    BiometricCheck biometric_authenticate(const QString&) override { return {}; }

    void restart_application() override {}
    void _restart_app() override {}

private:
    static void put_on_clipboard(const std::string& text)
    {
        if (QClipboard* clip = QApplication::clipboard()) clip->setText(QString::fromStdString(text));
    }

    std::map<std::string, Page*> pages_;
    std::vector<qf::Json> history_;
    std::unique_ptr<core::SettingsManager> settings_;
};

}  // namespace

std::unique_ptr<PageHost> standalone_page_host() { return std::make_unique<StandalonePageHost>(); }

}  // namespace qf::app
