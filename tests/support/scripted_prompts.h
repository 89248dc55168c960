// Prompts for widget tests: records every dialog and answers from queues
// set up by the test, never blocking.
#pragma once

#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_kit.h"
#include "core/secret.h"
#include "vault/master_prompts.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace qf::testing {

class ScriptedPrompts : public app::Prompts, public vault::MasterPrompts {
public:
    struct Shown {
        QString kind;  // "info", "warning", "error", "yes_no", "string", "save", "open", ...
        QString title;
        QString text;
        // The icon a yes/no question asked for.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    ScriptedPrompts()
    {
        app::set_prompts_for_tests(this);
        vault::set_master_prompts_for_tests(this);
    }
    ~ScriptedPrompts() override
    {
        vault::set_master_prompts_for_tests(nullptr);
        app::set_prompts_for_tests(nullptr);
    }

    std::deque<bool> yes_no_answers;                     // default: false
    std::deque<std::optional<QString>> string_answers;   // default: cancelled
    std::deque<QString> file_answers;                    // default: cancelled
    std::vector<Shown> shown;
    // Runs once, inside the next yes/no question, before it is answered.
    std::function<void()> while_asking;
    // Runs once, inside the next file-open dialog, before it is answered.
    std::function<void()> while_choosing_file;
    // Runs once, inside the next prompt of any kind, before it is answered.
    std::function<void()> while_prompting;

    void show_info(QWidget*, const QString& t, const QString& x) override { shown.push_back({"info", t, x}); }
    void show_warning(QWidget*, const QString& t, const QString& x) override { shown.push_back({"warning", t, x}); }
    void show_error(QWidget*, const QString& t, const QString& x) override { shown.push_back({"error", t, x}); }
    bool ask_yes_no(QWidget*, const QString& t, const QString& x,
                    QMessageBox::Icon icon = QMessageBox::Question) override
    {
        run_while_prompting();
        shown.push_back({"yes_no", t, x, icon});
        if (while_asking) {
            // What happens while the question is open (timers, locks).
            auto hook = std::move(while_asking);
            while_asking = nullptr;
            hook();
        }
        return pop(yes_no_answers, false);
    }
    std::optional<bool> ask_yes_no_cancel(QWidget*, const QString& t, const QString& x) override
    {
        run_while_prompting();
        shown.push_back({"yes_no_cancel", t, x});
        if (yes_no_answers.empty()) return std::nullopt;
        return pop(yes_no_answers, false);
    }
    bool ask_ok_cancel(QWidget*, const QString& t, const QString& x) override
    {
        run_while_prompting();
        shown.push_back({"ok_cancel", t, x});
        return pop(yes_no_answers, false);
    }
    std::optional<QString> ask_string(QWidget*, const QString& t, const QString& p, bool, const QString&) override
    {
        run_while_prompting();
        shown.push_back({"string", t, p});
        return pop(string_answers, std::optional<QString>());
    }
    // A master password: a masked "string" prompt, answered from
    // string_answers.
    std::optional<core::Secret> ask_secret(QWidget* parent, const QString& t, const QString& p) override
    {
        std::optional<QString> typed = ask_string(parent, t, p, true, {});
        if (!typed) return std::nullopt;
        return core::Secret::take(*typed);
    }
    // The change dialog's pair: two masked "string" prompts (old, then new,
    // which also stands for the confirmation), checked as the dialog's
    // Validate checks them; a failed check is toasted on `page` and gives
    // nothing.
    std::optional<vault::MasterPasswordPair> ask_password_pair(QWidget* page) override
    {
        const QString title = app::trq("vault.dialog.change_master_title", "Change Master Password");
        auto old_password = ask_string(page, title, app::trq("vault.dialog.enter_old_master", "Enter old master password:"),
                                       true, {});
        if (!old_password) return std::nullopt;
        auto new_password = ask_string(
            page, title, app::trq("vault.dialog.enter_new_master", "Enter new master password (min 6 chars):"), true, {});
        if (!new_password) return std::nullopt;
        if (const auto problem = vault::check_new_master_password(*old_password, *new_password, *new_password)) {
            app::toast(page, *problem, "error");
            return std::nullopt;
        }
        return vault::MasterPasswordPair{core::Secret::take(*old_password), core::Secret::take(*new_password)};
    }
    // The text of a "save" record is the proposed name.
    QString get_save_file_name(QWidget*, const QString& t, const QString& default_name, const QString&) override
    {
        run_while_prompting();
        shown.push_back({"save", t, default_name});
        // The real dialog's guard: a vault file or backup is refused.
        return app::checked_save_target(nullptr, t, pop(file_answers, QString()));
    }
    QString get_open_file_name(QWidget*, const QString& t, const QString& filter, const QString& directory) override
    {
        // The text holds the starting folder, then the filter.
        run_while_prompting();
        shown.push_back({"open", t, directory + "\n" + filter});
        if (while_choosing_file) {
            // What happens while the file dialog is open (timers, locks).
            auto hook = std::move(while_choosing_file);
            while_choosing_file = nullptr;
            hook();
        }
        return pop(file_answers, QString());
    }
    QString get_existing_directory(QWidget*, const QString& t) override
    {
        run_while_prompting();
        shown.push_back({"directory", t, {}});
        return pop(file_answers, QString());
    }

    // Texts of the shown dialogs of one kind.
    QStringList texts(const QString& kind) const
    {
        QStringList out;
        for (const auto& s : shown)
            if (s.kind == kind) out << s.text;
        return out;
    }

private:
    void run_while_prompting()
    {
        if (!while_prompting) return;
        auto hook = std::move(while_prompting);
        while_prompting = nullptr;
        hook();
    }

    template <typename T>
    static T pop(std::deque<T>& q, T fallback)
    {
        if (q.empty()) return fallback;
        T v = q.front();
        q.pop_front();
        return v;
    }
};

}  // namespace qf::testing
