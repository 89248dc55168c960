// Shared ground for the main-window tests: fresh data and per-user folders,
// scripted dialogs, an in-memory clipboard, a settable clock, recorded
// restarts, and fake pages that count what the window asks of them.
#pragma once

#include "app/clipboard_access.h"
#include "app/page.h"
#include "app/shell/page_registry.h"
#include "app/page_services.h"
#include "app/shell/quillforge_app.h"
#include "app/ui_kit.h"
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "support/fake_clipboard.h"
#include "support/scripted_prompts.h"
#include "vault/vault_document.h"
#include "wizards/first_launch_wizard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QStyle>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <set>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qf::test {

using qf::testing::FakeClipboard;

// Counts refresh/on_show calls.
class FakePage : public app::Page {
public:
    FakePage(QWidget* area, app::PageHost* window, std::string key) : Page(area, window), key(std::move(key)) {}
    void refresh() override { ++refreshes; }
    void on_show() override { ++shows; }
    std::string key;
    int refreshes = 0;
    int shows = 0;
};

// A vault page steered by the test: unlocked, document and take_payload_when_locked decide its
// answers, while the counters and lists record what the window asked for.
class FakeVaultPage : public FakePage, public app::VaultPageServices {
public:
    using FakePage::FakePage;
    bool unlocked = false;
    qf::Json document = qf::Json::object();
    int locks = 0;
    int table_refreshes = 0;
    int consumes = 0;
    std::vector<bool> consume_feedback;
    // Holds the last payload taken from the host and stays empty until one has been taken.
    std::optional<qf::Json> consumed;
    std::vector<qf::Json> auto_lock_minutes;
    int saves = 0;
    // When set, a locked page still takes the payload and answers stayed_locked instead of leaving
    // it with the host.
    bool take_payload_when_locked = false;

    bool is_unlocked() const override { return unlocked; }
    // Never null, even while locked; after lock_vault it points to an empty object.
    const qf::Json* vault_document() const override { return &document; }
    void mirror_history_record(const std::string& origin, const std::string& details,
                               const std::string& timestamp) override
    {
        // A test may put something other than an object in document, in which case the record is
        // dropped.
        if (document.is_object()) vault::mirror_history_record(document, origin, details, timestamp);
    }
    void lock_vault(bool) override
    {
        // Counted even if the page was already locked, so repeated lock requests show up.
        ++locks;
        unlocked = false;
        document = qf::Json::object();
    }
    void refresh_table() override { ++table_refreshes; }
    int lock_ui_redraws = 0;
    void update_lock_ui() override { ++lock_ui_redraws; }
    app::GeneratorIntake consume_pending_from_generator(bool feedback) override
    {
        // Counted before the checks below, so calls that find nothing to take are recorded too.
        ++consumes;
        consume_feedback.push_back(feedback);
        if (!host()->has_pending_vault_payload()) return app::GeneratorIntake::nothing_pending;
        // Returns before the payload is taken, so it stays pending with the host and a later call
        // after unlocking can still collect it.
        if (!unlocked && !take_payload_when_locked) return app::GeneratorIntake::nothing_pending;
        consumed = host()->take_pending_vault_payload();
        return unlocked ? app::GeneratorIntake::saved : app::GeneratorIntake::stayed_locked;
    }
    // Keeps the raw JSON value, so a test can check its type as well as its number.
    void set_auto_lock_delay(const qf::Json& minutes) override { auto_lock_minutes.push_back(minutes); }
    void save_vault(const std::string&) override { ++saves; }
};

class FakeBackupPage : public FakePage, public app::BackupPageServices {
public:
    using FakePage::FakePage;
    // Each pointer handed over, in call order; the pages are not owned here.
    std::vector<app::Page*> received;
    void set_vault_page(app::Page* vault) override { received.push_back(vault); }
};

class FakeDashboard : public FakePage, public app::DashboardPageServices {
public:
    using FakePage::FakePage;
    std::vector<bool> privacy;
    void apply_privacy_mode(bool hide) override { privacy.push_back(hide); }
};

class FakeHistoryPage : public FakePage, public app::HistoryPageServices {
public:
    using FakePage::FakePage;
    int search_clears = 0;
    void clear_search() override { ++search_clears; }
};

// Redirects the process-wide state that the window uses into members of the fixture, and puts it
// back afterwards. No window is built in SetUp, so a test can first write settings, the marker
// file or other page classes and then call make_window.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::filesystem::path(tmp_.path().toStdString());
        std::filesystem::create_directories(root_ / "data");
        std::filesystem::create_directories(root_ / "home");
        // The old folders must be read before they are replaced, since TearDown restores them from
        // these copies.
        old_data_ = core::data_dir();
        old_home_ = core::user_home_dir();
        core::set_data_dir_for_tests(root_ / "data");
        core::set_user_home_for_tests(root_ / "home");
        // Settings are loaded again after the switch, so values from the previous data folder do
        // not leak into the test.
        core::reload_core_settings();
        app::set_clipboard_for_tests(&clipboard);
        // The list is registered by address while still empty; it is filled at the end of SetUp,
        // and use_real_page can change it later.
        app::set_page_classes_for_tests(&classes);
        app::QuillforgeApp::set_process_starter_for_tests([this](const QString& program, const QStringList& args) {
            // Records the command and claims a successful start, so a restart can be checked
            // without launching a process.
            started.push_back({program, args});
            return true;
        });
        app::QuillforgeApp::set_process_exit_for_tests([this](int code) { exits.push_back(code); });
        app::QuillforgeApp::set_quit_for_tests([this] { ++quits; });
        wizards::set_wizard_runner_for_tests([this](app::PageHost*, wizards::WizardCallback cb) {
            ++wizard_runs;
            // The callback is kept rather than called, so the test decides when the wizard
            // finishes.
            wizard_callback = std::move(cb);
        });
        // A fixed time makes timestamps and elapsed times predictable; tests can move it on
        // themselves.
        core::Clock::set_fixed(QDateTime(QDate(2026, 3, 12), QTime(10, 0, 0)));
        classes = default_classes();
    }

    void TearDown() override
    {
        // The window goes first, so that its destructor still meets the test folders, clipboard,
        // clock and process hooks.
        window.reset();
        core::Clock::reset();
        wizards::set_wizard_runner_for_tests({});
        app::QuillforgeApp::set_process_starter_for_tests({});
        app::QuillforgeApp::set_process_exit_for_tests({});
        app::QuillforgeApp::set_quit_for_tests({});
        app::set_page_classes_for_tests(nullptr);
        app::set_clipboard_for_tests(nullptr);
        core::set_data_dir_for_tests(old_data_);
        core::set_user_home_for_tests(old_home_);
        // Comes after the data folder is restored, otherwise the settings would be read from the
        // temporary one again.
        core::reload_core_settings();
    }

    // Builds the list of keys and factories with a fake behind each key. Four keys get fakes with
    // extra services, and the rest share the plain FakePage.
    std::vector<std::pair<std::string, app::PageFactory>> default_classes()
    {
        std::vector<std::pair<std::string, app::PageFactory>> c;
        auto add = [&](const std::string& key, auto make) {
            // The key and maker are captured by value because the factory outlives this call; this
            // is captured to reach created.
            c.push_back({key, [this, key, make](QWidget* area, app::PageHost* w) -> app::Page* {
                             auto* page = make(area, w, key);
                             // Noted only once the page exists, so created lists the pages in the
                             // order they were finished.
                             created.push_back(key);
                             return page;
                         }});
        };
        add("dash", [](QWidget* a, app::PageHost* w, const std::string& k) { return new FakeDashboard(a, w, k); });
        add("vlt", [](QWidget* a, app::PageHost* w, const std::string& k) { return new FakeVaultPage(a, w, k); });
        add("his", [](QWidget* a, app::PageHost* w, const std::string& k) { return new FakeHistoryPage(a, w, k); });
        add("bkp", [](QWidget* a, app::PageHost* w, const std::string& k) { return new FakeBackupPage(a, w, k); });
        for (const char* key : {"coh", "rnd", "pph", "ana", "bat", "prm", "abt"}) {
            add(key, [](QWidget* a, app::PageHost* w, const std::string& k) { return new FakePage(a, w, k); });
        }
        return c;
    }

    // The page under `key` is the real page class, not the fake.
    template <typename RealPage>
    void use_real_page(const std::string& key)
    {
        // Swaps the factory in place, which keeps the page order. An unknown key changes nothing,
        // and real pages are not noted in created. Call it before the window builds the page.
        for (auto& [k, factory] : classes) {
            if (k == key) factory = [](QWidget* area, app::PageHost* w) -> app::Page* { return new RealPage(area, w); };
        }
    }

    std::filesystem::path data() const { return root_ / "data"; }

    void write_settings(const qf::Json& values)
    {
        core::write_file_atomic(data() / "settings.json", qf::json_dumps_indent(values));
        // Writing the file alone would leave the settings already loaded in force.
        core::reload_core_settings();
    }
    qf::Json read_json(const std::string& name) const
    {
        return qf::json_loads(core::read_file_bytes(data() / name));
    }
    void write_marker() { core::write_file_atomic(data() / "wizard_complete.json", "{}"); }

    app::QuillforgeApp& make_window()
    {
        // On a second call the new window is built before the old one is destroyed, and references
        // to the old one become invalid.
        window = std::make_unique<app::QuillforgeApp>();
        return *window;
    }

    template <typename T>
    T* page_as(const std::string& key)
    {
        // Gives null if the page is not a T. The window must already have been made, because it is
        // dereferenced here.
        return dynamic_cast<T*>(window->page(key));
    }

    // Declared first and so destroyed last, which keeps the folder on disk until the other members
    // are gone.
    QTemporaryDir tmp_;
    std::filesystem::path root_, old_data_, old_home_;
    testing::ScriptedPrompts prompts;
    FakeClipboard clipboard;
    std::vector<std::pair<std::string, app::PageFactory>> classes;
    std::vector<std::string> created;
    std::vector<std::pair<QString, QStringList>> started;
    std::vector<int> exits;
    int wizard_runs = 0;
    int quits = 0;
    // Empty until the window has asked for the wizard, so check wizard_runs before calling it.
    wizards::WizardCallback wizard_callback;
    std::unique_ptr<app::QuillforgeApp> window;
};

}  // namespace qf::test
