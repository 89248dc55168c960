// Failures handled in one place.
//
// run_action(widget, tag, fn, report): runs a user action (a button, a menu
// entry, a timer callback) so that nothing reaches the event loop: any
// failure is caught, logged at error level as "[ERROR <tag>] <kind>: <text>"
// and shown as `report` says (nothing by default). True when `fn` ran to
// its end. run_action(widget, Action{...}, fn) is the same with the line's
// other forms: a lead text before the failure, the failure's text without
// its kind. Work that must follow a failure (a fallback value, a clean-up)
// goes after a false return; a report receives the failure itself, and runs
// while it is being handled (std::current_exception() gives it, for a caller
// that must pass it on).
//
// best_effort(tag, fn): runs a step whose failure must not stop its caller
// (a redraw, a closing window, a cache refresh): a failure is caught and
// logged at debug level as "[<tag>] <kind>: <text>". True when `fn` ran to
// its end. A deliberate swallow is always a best_effort with a tag, never an
// empty catch.
//
// `unit` names the logger ("pages.page_vault" logs to
// "Quillforge.pages.page_vault"); the line records the caller's file and line.
#pragma once

#include "app/log.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace qf::app {

// The caught failure: its kind name ("ValueError", ...) and its text.
struct Failure {
    std::string kind;
    std::string text;
};

// How a failed action is shown to the user.
using FailureReport = std::function<void(QWidget* widget, const Failure& failure)>;
// A message box with `title` and `prefix` followed by the failure's text.
FailureReport report_error_box(QString title, QString prefix);
// A toast of `kind` with `prefix` followed by the failure's text.
FailureReport report_toast(QString prefix, QString kind = QStringLiteral("error"));

// How the failure reads at the end of its error line.
enum class FailureText {
    kind_and_text,  // "ValueError: bad length"
    text,           // "bad length"
    text_or_kind,   // "bad length", or "InvalidTag" for a failure without a text
};

// A user action's tag and how its failure is logged and shown.
struct Action {
    std::string_view tag = {};  // none: the line opens with a plain "[ERROR] "
    // The logging unit ("pages.page_vault" logs to "Quillforge.pages.page_vault").
    std::string_view unit = "app";
    // Written between "[ERROR <tag>] " and the failure ("Failed to lock: ").
    std::string_view lead = {};
    FailureText text = FailureText::kind_and_text;
    FailureReport report = {};
};

// The error line of a failed action: "[ERROR <tag>] <lead><failure>", or
// "[ERROR] <lead><failure>" for an action without a tag.
std::string error_line(const Action& action, const Failure& failure);

bool run_action(QWidget* widget, const Action& action, const std::function<void()>& fn,
                LogSite where = LogSite::current());
// An action whose report needs no widget (or that reports nothing).
bool run_action(const Action& action, const std::function<void()>& fn, LogSite where = LogSite::current());

bool run_action(QWidget* widget, std::string_view tag, const std::function<void()>& fn,
                const FailureReport& report = {}, std::string_view unit = "app", LogSite where = LogSite::current());

bool best_effort(std::string_view tag, const std::function<void()>& fn, std::string_view unit = "app",
                 LogSite where = LogSite::current());

}  // namespace qf::app
