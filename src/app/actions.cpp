/*
 * Runs callables so that no exception leaves them, and turns what was caught into log lines and
 * user messages. The run_action overloads converge on the one taking a widget and an Action, which
 * logs through error_line and then calls the report inside best_effort. An exception is first
 * reduced to a Failure, the form that the log line and the report share.
 */
#include "app/actions.h"

#include "app/log.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_kit.h"

namespace qf::app {
namespace {

// Reads the exception being handled, so it is called only inside a catch block.
Failure current_failure() { return Failure{current_error_kind(), current_error()}; }

// The closing bracket is added here: opening "[" and tag "redraw" give "[redraw] ValueError: bad
// length".
std::string line(std::string_view opening, std::string_view tag, const Failure& failure)
{
    return std::string(opening) + std::string(tag) + "] " + failure.kind + ": " + failure.text;
}

}  // namespace

FailureReport report_error_box(QString title, QString prefix)
{
    // The closure owns both strings, so the report can outlive the call that built it.
    return [title = std::move(title), prefix = std::move(prefix)](QWidget* widget, const Failure& failure) {
        prompts().show_error(widget, title, prefix + qs(failure.text));
    };
}

FailureReport report_toast(QString prefix, QString kind)
{
    return [prefix = std::move(prefix), kind = std::move(kind)](QWidget* widget, const Failure& failure) {
        toast(widget, prefix + qs(failure.text), kind);
    };
}

std::string error_line(const Action& action, const Failure& failure)
{
    // An action without a tag writes the plain "[ERROR] <lead><failure>".
    std::string out = (action.tag.empty() ? std::string("[ERROR] ") : "[ERROR " + std::string(action.tag) + "] ") +
                      std::string(action.lead);
    switch (action.text) {
    case FailureText::kind_and_text: return out + failure.kind + ": " + failure.text;
    case FailureText::text: return out + failure.text;
    case FailureText::text_or_kind: return out + (failure.text.empty() ? failure.kind : failure.text);
    }
    // Reached only by a value outside the enumerators: the line then ends after the lead.
    return out;
}

bool run_action(QWidget* widget, const Action& action, const std::function<void()>& fn, LogSite where)
{
    try {
        fn();
        return true;
    } catch (...) {
        const Failure failure = current_failure();
        // Logged before the report runs, so a failing report cannot lose the line.
        log_error(action.unit, error_line(action, failure), where);
        if (action.report) {
            // The report itself never throws into the event loop either.
            best_effort(
                std::string(action.tag) + ".report", [&] { action.report(widget, failure); }, action.unit, where);
        }
        return false;
    }
}

bool run_action(const Action& action, const std::function<void()>& fn, LogSite where)
{
    return run_action(nullptr, action, fn, where);
}

bool run_action(QWidget* widget, std::string_view tag, const std::function<void()>& fn, const FailureReport& report,
                std::string_view unit, LogSite where)
{
    return run_action(widget, Action{.tag = tag, .unit = unit, .report = report}, fn, where);
}

bool best_effort(std::string_view tag, const std::function<void()>& fn, std::string_view unit, LogSite where)
{
    try {
        fn();
        return true;
    } catch (...) {
        log_debug(unit, line("[", tag, current_failure()), where);
        return false;
    }
}

}  // namespace qf::app
