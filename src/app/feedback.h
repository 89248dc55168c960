// An English catalogue of user messages by key, with operations that show
// them as toasts or message boxes, and wrappers for page actions (selection
// required, failures reported, confirmation asked).
#pragma once

#include "common/json_text.h"
#include "core/pytext.h"

#include <QString>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class QWidget;

namespace qf::app {

class UserFeedback {
public:
    static constexpr const char* SUCCESS = "success";
    static constexpr const char* ERROR = "error";
    static constexpr const char* WARNING = "warning";
    static constexpr const char* INFO = "info";

    using Fields = core::FormatArgs;

    // The 39 messages, in catalogue order.
    static const std::vector<std::pair<std::string, std::string>>& MESSAGES();

    // The catalogue's text for `key` (the key itself when it lacks one),
    // with `fields` filled in by name when any are given (a text whose
    // fields do not fill is shown as it stands).
    static QString message_text(const std::string& key, const Fields& fields = {});

    // Shows a text in a kind: a toast for success and info, an error box
    // "Error", a warning box "Warning"; nothing for any other kind.
    static void show_text(QWidget* parent, const QString& text, const std::string& kind = INFO);
    static void show(QWidget* parent, const std::string& key, const std::string& kind = INFO,
                     const Fields& fields = {});
    // A yes/no box "Confirmation"; true for yes.
    static bool confirm(QWidget* parent, const std::string& key, const Fields& fields = {});
    static void show_with_details(QWidget* parent, const QString& title, const QString& message,
                                  const QString& details);

    // Shows the progress message (info) when given, runs the operation,
    // shows `success_key` and returns its result; a failure shows
    // `error_key` with the failure's text as {error} and returns nothing.
    template <typename F>
    static auto operation_with_feedback(QWidget* parent, F&& operation, const std::string& success_key,
                                        const std::string& error_key, const QString& progress_message = {})
    {
        using R = std::invoke_result_t<F&>;
        using Out = std::conditional_t<std::is_void_v<R>, bool, R>;
        if (!progress_message.isEmpty()) show_text(parent, progress_message, INFO);
        try {
            if constexpr (std::is_void_v<R>) {
                operation();
                show(parent, success_key, SUCCESS);
                return std::optional<Out>(true);
            } else {
                std::optional<Out> result(operation());
                show(parent, success_key, SUCCESS);
                return result;
            }
        } catch (...) {
            show(parent, error_key, ERROR, {{"error", current_text()}});
            return std::optional<Out>();
        }
    }

    // Nothing selected: warning `no_selection`, false; more than one when
    // not allowed: warning `multiple_selection`, false; otherwise true.
    static bool validate_selection(QWidget* parent, std::size_t selected_count, bool allow_multiple = false);

    // Success: the success text as a success toast. Otherwise `error_key`
    // with {error} = the failure's text, or "Unknown error".
    static void show_action_result(QWidget* parent, bool success, const QString& success_text,
                                   const std::string& error_key,
                                   const std::optional<std::string>& error = std::nullopt);

    // ---- Wrappers for page actions ---------------------------------------
    // Runs `action` only when there is a selection; otherwise the warning
    // `no_selection` and nothing.
    template <typename F>
    static auto require_selection(QWidget* parent, bool has_selection, F&& action)
    {
        return run_optional([&] { return has_selection; }, [&] { show(parent, "no_selection", WARNING); },
                            std::forward<F>(action));
    }

    // Runs `action`; success shows `success_text` (when given) as a success
    // toast; failure shows `error_text`, or "Operation failed: " and the
    // failure's text, in an error box, logs "[ERROR <name>] <text>" and
    // writes the failure to standard error.
    template <typename F>
    static auto with_error_handling(QWidget* parent, const std::string& action_name, F&& action,
                                    const QString& success_text = {}, const QString& error_text = {})
    {
        using R = std::invoke_result_t<F&>;
        using Out = std::conditional_t<std::is_void_v<R>, bool, R>;
        try {
            std::optional<Out> result;
            if constexpr (std::is_void_v<R>) {
                action();
                result = true;
            } else {
                result = action();
            }
            if (!success_text.isEmpty()) show_text(parent, success_text, SUCCESS);
            return result;
        } catch (...) {
            report_failure(parent, action_name, error_text);
            return std::optional<Out>();
        }
    }

    // Asks `message` (yes/no, "Confirmation"); runs `action` only on yes.
    template <typename F>
    static auto confirm_action(QWidget* parent, const QString& message, F&& action)
    {
        return run_optional([&] { return ask(parent, message); }, [] {}, std::forward<F>(action));
    }

private:
    static std::string current_text();
    static bool ask(QWidget* parent, const QString& message);
    static void report_failure(QWidget* parent, const std::string& action_name, const QString& error_text);

    template <typename Gate, typename Otherwise, typename F>
    static auto run_optional(Gate&& gate, Otherwise&& otherwise, F&& action)
    {
        using R = std::invoke_result_t<F&>;
        using Out = std::conditional_t<std::is_void_v<R>, bool, R>;
        if (!gate()) {
            otherwise();
            return std::optional<Out>();
        }
        if constexpr (std::is_void_v<R>) {
            action();
            return std::optional<Out>(true);
        } else {
            return std::optional<Out>(action());
        }
    }
};

}  // namespace qf::app
