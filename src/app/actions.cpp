#include "app/actions.h"

#include "app/log.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/ui_kit.h"

namespace qf::app {
namespace {

Failure current_failure() { return Failure{current_error_kind(), current_error()}; }

std::string line(std::string_view opening, std::string_view tag, const Failure& failure)
{
    return std::string(opening) + std::string(tag) + "] " + failure.kind + ": " + failure.text;
}

}  // namespace

FailureReport report_error_box(QString title, QString prefix)
{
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

bool run_action(QWidget* widget, std::string_view tag, const std::function<void()>& fn, const FailureReport& report,
                std::string_view unit, LogSite where)
{
    try {
        fn();
        return true;
    } catch (...) {
        const Failure failure = current_failure();
        log_error(unit, line("[ERROR ", tag, failure), where);
        if (report) {
            // The report itself never throws into the event loop either.
            best_effort(std::string(tag) + ".report", [&] { report(widget, failure); }, unit, where);
        }
        return false;
    }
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
