/*
 * Checks how run_action and best_effort turn an exception thrown by a callable into a log line, an
 * optional report and a false result. The fixture hooks a recording output into the root logger,
 * while ScriptedPrompts collects the dialogs that reports raise. A test runs a throwing or
 * succeeding callable, then compares the captured records, prompts or toasts with exact text.
 * Tests that run several failing actions clear the recorder in between, so that the counts cover
 * one action at a time.
 */
#include "app/actions.h"

#include "app/ui_kit.h"
#include "common/errors.h"
#include "core/logging.h"
#include "support/scripted_prompts.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace qf::app {
namespace {

// Keeps every record the root logger hands out while it lives.
struct RecordedLog : core::LogOutput {
    // The Debug threshold lets in the lines that best_effort and a failing report write, which are
    // expected at that level.
    RecordedLog() : core::LogOutput(core::LogLevel::Debug) {}
    void write_record(const core::LogRecord& record) override
    {
        std::lock_guard lock(mutex);
        records.push_back(record);
    }
    // Records of the kit's log facade for `unit`.
    std::vector<core::LogRecord> from(const std::string& unit) const
    {
        // The name is looked up through get_logger, so the match follows whatever name the logger
        // really carries. This happens before the lock is taken, so no logger code runs while the
        // mutex is held.
        const std::string name = core::get_logger("quillforge." + unit).name();
        std::lock_guard lock(mutex);
        std::vector<core::LogRecord> out;
        for (const auto& r : records)
            if (r.logger_name == name) out.push_back(r);
        // Returning copies lets a test index the result freely after the lock is released, even if
        // more records arrive.
        return out;
    }
    // Mutable because from() is const but still has to lock.
    mutable std::mutex mutex;
    std::vector<core::LogRecord> records;
};

class Actions : public ::testing::Test {
protected:
    void SetUp() override { core::add_root_output(log); }
    void TearDown() override
    {
        // The root logger outlives the fixture, so without this later tests would go on writing
        // into this recorder.
        core::remove_root_output(log);
        // The toast test installs a sink that captures a local vector by reference, and that
        // vector is already gone here. The reset runs after every test, whether or not it set a
        // sink.
        set_toast_sink_for_tests(nullptr);
    }
    std::shared_ptr<RecordedLog> log = std::make_shared<RecordedLog>();
    testing::ScriptedPrompts prompts;
    // Reports receive this widget as their first argument. A QWidget needs a running QApplication
    // before the fixture is built.
    QWidget widget;
};

TEST_F(Actions, FailureIsLoggedWithTagKindAndTextThenReported)
{
    struct Case {
        std::function<void()> fn;
        std::string line;
    };
    // ValueError is logged under its own name, while std::runtime_error appears as the general
    // kind "Exception". The thrown int is no std::exception and carries no text, so it becomes
    // "Exception: unknown error".
    const Case cases[] = {
        {[] { throw ValueError("bad length"); }, "[ERROR vault.operation] ValueError: bad length"},
        {[] { throw std::runtime_error("disk full"); }, "[ERROR vault.operation] Exception: disk full"},
        {[] { throw 42; }, "[ERROR vault.operation] Exception: unknown error"},
    };
    for (const auto& c : cases) {
        // Both recorders are emptied for each case. Without this the second case would find two
        // lines and two prompts, and the size checks would fail.
        log->records.clear();
        prompts.shown.clear();
        EXPECT_FALSE(run_action(&widget, "vault.operation", c.fn, report_error_box("Error", "The operation failed: "),
                                "pages.page_vault"));
        const auto lines = log->from("pages.page_vault");
        // An ASSERT rather than an EXPECT, because lines[0] would be out of range if nothing was
        // logged.
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0].level, core::LogLevel::Error);
        EXPECT_EQ(lines[0].message, c.line);
        EXPECT_EQ(lines[0].filename, "actions_test.cpp");  // the caller's place, not the helper's
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].kind, "error");
        EXPECT_EQ(prompts.shown[0].title, "Error");
        EXPECT_TRUE(prompts.shown[0].text.startsWith("The operation failed: ")) << prompts.shown[0].text.toStdString();
    }
}

TEST_F(Actions, ErrorLineFormsKeepTheTagLeadAndText)
{
    struct Case {
        Action action;
        std::function<void()> fn;
        std::string line;
    };
    // The message is the bracket, then the lead, then a part chosen by the text setting.
    // FailureText::text gives the text alone, and the default, as in "vault.save", gives kind and
    // text. With text_or_kind an InvalidTag without text falls back to its kind, while
    // ValueError("bad file") keeps "bad file".
    const Case cases[] = {
        {{.tag = "app.operation", .text = FailureText::text},
         [] { throw ValueError("no page"); },
         "[ERROR app.operation] no page"},
        {{.tag = "app.vault_lock", .lead = "Failed to lock vault page: ", .text = FailureText::text},
         [] { throw std::runtime_error("gone"); },
         "[ERROR app.vault_lock] Failed to lock vault page: gone"},
        {{.tag = "Reencrypt", .lead = "Failed: ", .text = FailureText::text_or_kind},
         [] { throw InvalidTag(); },
         "[ERROR Reencrypt] Failed: InvalidTag"},
        {{.tag = "Reencrypt", .lead = "Failed: ", .text = FailureText::text_or_kind},
         [] { throw ValueError("bad file"); },
         "[ERROR Reencrypt] Failed: bad file"},
        {{.tag = "vault.save"},
         [] { throw FileNotFoundError("x.ksb"); },
         "[ERROR vault.save] FileNotFoundError: x.ksb"},
        // Without a tag: the plain opening, no space before its bracket.
        {{.lead = "export_csv: ", .text = FailureText::text},
         [] { throw std::runtime_error("disk full"); },
         "[ERROR] export_csv: disk full"},
    };
    for (const Case& c : cases) {
        log->records.clear();
        EXPECT_FALSE(run_action(c.action, c.fn));
        // None of these actions sets a unit, so their lines are expected under "app".
        const auto lines = log->from("app");
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0].level, core::LogLevel::Error);
        EXPECT_EQ(lines[0].message, c.line);
        EXPECT_EQ(lines[0].filename, "actions_test.cpp");
    }
}

// The report of an action given as a whole receives the failure itself, on
// its unit, after the line; nothing is shown when the action succeeds.
TEST_F(Actions, ActionReportGetsTheFailureOnItsUnit)
{
    std::vector<Failure> seen;
    // The report captures by reference, which is fine because run_action calls it before
    // returning, while seen and the fixture are still alive.
    const Action action{.tag = "VaultCard",
                        .unit = "components.vault_card",
                        .lead = "Copy callback failed: ",
                        .text = FailureText::text,
                        .report = [&](QWidget* w, const Failure& f) {
                            EXPECT_EQ(w, &widget);
                            EXPECT_EQ(log->from("components.vault_card").size(), 1u);  // logged first
                            EXPECT_NE(std::current_exception(), nullptr);              // still being handled
                            seen.push_back(f);
                        }};
    // The successful run comes first and must leave no trace, so the single failure and single log
    // line counted below can only come from the second run.
    EXPECT_TRUE(run_action(&widget, action, [] {}));
    EXPECT_FALSE(run_action(&widget, action, [] { throw 7; }));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "Exception");
    EXPECT_EQ(seen[0].text, "unknown error");
    const auto lines = log->from("components.vault_card");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "[ERROR VaultCard] Copy callback failed: unknown error");
}

TEST_F(Actions, SuccessRunsToTheEndSilently)
{
    int ran = 0;
    EXPECT_TRUE(run_action(&widget, "t", [&] { ++ran; }, report_error_box("E", "P")));
    EXPECT_TRUE(best_effort("t", [&] { ++ran; }));
    // Two increments show that both callables ran, so the empty prompts and log are not the result
    // of skipped work.
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(log->from("app").empty());
}

TEST_F(Actions, NoReportLogsOnlyAndAFailingReportNeverEscapes)
{
    EXPECT_FALSE(run_action(&widget, "random.operation", [] { throw ValueError("x"); }));
    EXPECT_TRUE(prompts.shown.empty());
    ASSERT_EQ(log->from("app").size(), 1u);

    log->records.clear();
    const FailureReport broken = [](QWidget*, const Failure&) { throw std::runtime_error("no screen"); };
    // The nested macros check two things with one call: the exception from the report stays inside
    // run_action, and the result is still false.
    EXPECT_NO_THROW(EXPECT_FALSE(run_action(&widget, "tag", [] { throw ValueError("x"); }, broken)));
    const auto lines = log->from("app");
    // The action's own failure is logged first at Error level, then the report's failure at Debug
    // level under the action's tag with ".report" added.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "[ERROR tag] ValueError: x");
    EXPECT_EQ(lines[1].level, core::LogLevel::Debug);
    EXPECT_EQ(lines[1].message, "[tag.report] Exception: no screen");
}

TEST_F(Actions, ToastReportCarriesTheText)
{
    std::vector<std::pair<QString, QString>> toasts;
    set_toast_sink_for_tests([&](const QString& m, const QString& k) { toasts.emplace_back(m, k); });
    run_action(&widget, "t", [] { throw ValueError("no entries"); }, report_toast("Import failed: "));
    ASSERT_EQ(toasts.size(), 1u);
    // The toast joins prefix and text without the kind, unlike the log line, which would read
    // "ValueError: no entries".
    EXPECT_EQ(toasts[0].first, "Import failed: no entries");
    EXPECT_EQ(toasts[0].second, "error");
}

TEST_F(Actions, BestEffortSwallowsAtDebugLevel)
{
    EXPECT_FALSE(best_effort("app.runtime.names", [] { throw ValueError("no title"); }, "app"));
    const auto lines = log->from("app");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, core::LogLevel::Debug);
    // The Debug form has only the tag in its bracket, without the word ERROR that run_action puts
    // before it.
    EXPECT_EQ(lines[0].message, "[app.runtime.names] ValueError: no title");
    EXPECT_TRUE(prompts.shown.empty());
}

}  // namespace
}  // namespace qf::app
