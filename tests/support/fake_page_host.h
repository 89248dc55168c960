// A page host for page and wizard tests: records every service a page asks
// for (pages shown, copies, history records, hand-overs, runtime applies,
// restarts) and answers from fields the test sets. No main window is built.
#pragma once

#include "app/page.h"
#include "app/page_host.h"
#include "core/settings_manager.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qf::testing {

// The fields are public so that a test can set some, drive a page and read the others. Some calls
// also change later answers: a new mode, an adopted verifier and a kept password are all given
// back afterwards.
class FakePageHost : public app::PageHost {
public:
    struct Copy {
        std::string text;
        std::string source;
    };
    struct Record {
        std::string origin;
        std::string password;
        std::string details;
        std::string tag;
    };

    // ---- What the test sets ---------------------------------------------------
    QWidget* window = nullptr;
    std::string verifier;
    std::string user_mode = "advanced";
    bool biometric_method = false;            // the system offers a method
    bool biometric_setting = false;           // `biometric_unlock` is on
    BiometricCheck biometric_answer{false, "refused"};
    // Pages the host knows by key, and how to make one on demand.
    std::map<std::string, app::Page*> page_map;
    // Used by ensure_page_loaded() for a key absent from page_map; left empty, such a key gives
    // null.
    std::function<app::Page*(const std::string& key)> make_page;
    std::string delivery_answer = "queued";

    // ---- What the pages did ----------------------------------------------------
    std::vector<std::string> shown;
    std::vector<Copy> copies;
    std::vector<Record> records;
    int history_batches = 0;                  // calls of add_history_entries
    std::vector<std::string> unrecorded_copies;
    // Filled by add_history_entry() without the password, which goes to records alone. Pages get
    // this list by mutable reference through history() and can alter it, while records still holds
    // what was added.
    std::vector<qf::Json> history_list;
    std::vector<qf::Json> deliveries;
    std::vector<bool> runtime_applies;  // refresh_ui of each apply
    std::vector<std::string> mode_changes;
    int refreshes = 0;
    int restarts = 0;
    int plain_restarts = 0;
    int biometric_checks = 0;
    // Empty until adopt_wizard_master() runs, so a test can tell no call from a call with an empty
    // verifier.
    std::optional<std::string> wizard_verifier;
    std::optional<std::string> wizard_password;

    std::optional<app::GeneratorPayload> pending;
    std::optional<core::Secret> kept_password;

    QWidget* host_window() override { return window; }

    void show_page(const std::string& key) override
    {
        // Recorded before the lookup, so shown also lists keys for which no page could be made.
        shown.push_back(key);
        ensure_page_loaded(key);
    }
    app::Page* ensure_page_loaded(const std::string& key) override
    {
        // A page already in the map is returned as is, so make_page is not run again for it. A
        // null result is not stored, and the next request tries again.
        if (app::Page* p = page(key)) return p;
        if (!make_page) return nullptr;
        app::Page* made = make_page(key);
        if (made) page_map[key] = made;
        return made;
    }
    app::Page* page(const std::string& key) const override
    {
        const auto it = page_map.find(key);
        return it == page_map.end() ? nullptr : it->second;
    }
    const std::map<std::string, app::Page*>& pages() const override { return page_map; }
    void refresh_all() override { ++refreshes; }

    void secure_copy_to_clipboard(const std::string& text, const std::string& source = {}) override
    {
        copies.push_back({text, source});
    }
    void add_history_entry(const std::string& origin, const std::string& password, const std::string& details = {},
                           const std::string& tag = {}) override
    {
        records.push_back({origin, password, details, tag});
        history_list.push_back({{"origin", origin}, {"details", details}, {"tag", tag}});
    }
    std::vector<qf::Json>& history() override { return history_list; }
    void add_history_entries(const std::vector<HistoryRecord>& batch) override
    {
        ++history_batches;
        // Each record goes through the single-entry method: a batch of three adds three to records
        // and to history_list but one to history_batches. An empty batch still counts as one.
        for (const auto& r : batch) add_history_entry(r.origin, r.password, r.details, r.tag);
    }
    void copy_to_clipboard_unrecorded(const std::string& text) override { unrecorded_copies.push_back(text); }

    core::SettingsManager& settings_manager() override
    {
        // Built on first use, so a test that never asks for settings constructs no manager; later
        // calls return the same object.
        if (!settings_) settings_ = std::make_unique<core::SettingsManager>();
        return *settings_;
    }
    void apply_settings_runtime(bool refresh_ui = false) override { runtime_applies.push_back(refresh_ui); }
    std::string current_user_mode() const override { return user_mode; }
    void change_user_mode(const std::string& mode) override
    {
        mode_changes.push_back(mode);
        user_mode = mode;
    }

    std::string deliver_generator_payload_to_vault(const app::GeneratorPayload& payload, bool = true,
                                                   bool = true) override
    {
        deliveries.push_back(payload);
        return delivery_answer;
    }
    bool has_pending_vault_payload() const override { return pending.has_value(); }
    std::optional<app::GeneratorPayload> take_pending_vault_payload() override
    {
        // Moving out of an optional leaves it engaged. Without the reset,
        // has_pending_vault_payload() would stay true and a second take would return a moved-from
        // payload instead of nothing.
        auto taken = std::move(pending);
        pending.reset();
        return taken;
    }

    std::string master_verifier() const override { return verifier; }
    void adopt_wizard_master(const std::string& v, core::Secret password) override
    {
        // Both fields get the value: verifier feeds master_verifier() from now on, while
        // wizard_verifier shows that it came through this call.
        verifier = v;
        wizard_verifier = v;
        wizard_password = std::string(password.view());
    }

    bool biometric_ready() override { return biometric_method && biometric_setting; }
    void set_biometric_session_password(const core::Secret& password) override
    {
        // Both biometric flags must be on to keep a password. With either off, the call also drops
        // one kept earlier, so turning biometric_setting off and calling again leaves none.
        if (biometric_ready()) kept_password = password.clone();
        else kept_password.reset();
    }
    std::optional<core::Secret> biometric_session_password() const override
    {
        if (!kept_password) return std::nullopt;
        // A clone goes out, so the kept password stays for later calls until it is forgotten or
        // replaced.
        return kept_password->clone();
    }
    void forget_biometric_session_password() override { kept_password.reset(); }
    BiometricCheck biometric_authenticate(const QString&) override
    {
        // The answer is the one the test set, a refusal by default, whatever the two biometric
        // flags say.
        ++biometric_checks;
        return biometric_answer;
    }

    void restart_application() override { ++restarts; }
    void _restart_app() override { ++plain_restarts; }

private:
    std::unique_ptr<core::SettingsManager> settings_;
};

}  // namespace qf::testing
