// Shared set-up of the vault page tests: a temporary data folder and home,
// scripted prompts, captured toasts and helpers to drive the entry dialog.
#pragma once

#include "common/json_text.h"
#include "core/clock.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "pages/page_vault.h"
#include "support/scripted_prompts.h"
#include "support/toast_capture.h"
#include "support/widgets.h"
#include "vault/vault_entry_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qf::testing {

class VaultPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        core::set_data_dir_for_tests(dir.path().toStdString());
        core::set_user_home_for_tests((dir.path() + "/home").toStdString());
        core::reload_core_settings();
        core::set_vault_profile("PRO");
    }
    void TearDown() override
    {
        page.reset();
        core::Clock::reset();
        core::set_data_dir_for_tests({});
        core::set_user_home_for_tests({});
    }

    pages::PageVault* make_page()
    {
        page = std::make_unique<pages::PageVault>(nullptr, nullptr);
        return page.get();
    }

    // Creates the profile's vault with `password` (no verifier) and leaves it open.
    void create_open_vault(const QString& password = "secret1")
    {
        if (!page) make_page();
        prompts.string_answers = {password, password};
        ASSERT_TRUE(page->ensure_unlocked());
    }

    // Lets the event loop run until the unlock's save, sealing on the backup
    // thread, has landed by itself (as a user who waits a moment).
    void wait_for_unlock_save()
    {
        QElapsedTimer waited;
        waited.start();
        while (page->session().has_deferred_save() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(page->session().has_deferred_save()) << "the unlock's save never landed";
    }

    // Answers the next entry dialog from `fill` (then OK), or cancels it.
    void answer_entry_dialog(std::function<void(vault::VaultEntryDialog&)> fill)
    {
        QTimer::singleShot(0, [this, fill] {
            auto* d = shown_child<vault::VaultEntryDialog>(*page, "vaultEntryDialog");
            ASSERT_NE(d, nullptr);
            if (fill) {
                fill(*d);
                d->on_ok();
            } else {
                d->_on_cancel();
            }
        });
    }

    static void fill_basic(vault::VaultEntryDialog& d, const QString& service, const QString& user, const QString& pwd)
    {
        field(d, "entryService")->setText(service);
        field(d, "entryUsername")->setText(user);
        field(d, "entryPassword")->setText(pwd);
    }

    // The records to change by hand: the unlock's save lands first.
    Json& entries() { return page->session().entries(); }
    QStringList toast_texts(const QString& kind) const { return toast_capture.texts(kind); }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    ToastCapture toast_capture;
    std::vector<std::pair<QString, QString>>& toasts = toast_capture.shown;  // (kind, message)
    std::unique_ptr<pages::PageVault> page;
};

}  // namespace qf::testing
