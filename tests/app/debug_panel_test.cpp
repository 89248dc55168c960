/*
 * Drives the debug log window with a real DebugManager and the performance window with a snapshot
 * function supplied by the test. Log entries reach the debug window through a listener: at once
 * when logged on the UI thread, through the event loop when logged on another. The listener has to
 * end with the window, whether it is closed or deleted directly. The performance window calls its
 * snapshot function when built and then on a timer, turning the JSON into text. The formatting
 * checks use static functions and need no window.
 */
#include "app/shell/debug_panel.h"
#include "app/shell/performance_panel.h"

#include "common/errors.h"
#include "core/debug_manager.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <thread>

using namespace qf::app;
using qf::core::DebugLogEntry;
using qf::core::DebugManager;

namespace {

// Time and source are fixed, so that whole formatted lines can be compared.
DebugLogEntry entry(const char* level, const char* message, std::optional<std::string> details = std::nullopt)
{
    return DebugLogEntry{"12:00:00.123", level, message, std::move(details), "x.cpp:f:1"};
}

// Gives a test its own manager, with a log file in a temporary directory. The directory is
// declared before the manager and so destroyed after it: the manager goes while its file's
// directory still exists.
class DebugPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The log file is set before logging is enabled, so entries do not go to the manager's
        // default place.
        debug.set_log_file(std::filesystem::path(tmp.path().toStdString()) / "debug.log");
        debug.enable();
    }
    QTemporaryDir tmp;
    DebugManager debug;
};

}  // namespace

// The level is padded to eight characters, so "INFO" is followed by four spaces and the messages
// line up. An unknown level such as "OTHER" gets a bullet and the light grey colour instead of
// failing. Details go on a line of their own after an arrow.
TEST(DebugPanelFormat, LinesPerLevel)
{
    struct Case {
        const char* level;
        const char* line;
        const char* color;
    };
    for (const Case& c : {
             Case{"DEBUG", "[12:00:00.123] 🔍 [DEBUG   ] hello\n", "#6b7280"},
             Case{"INFO", "[12:00:00.123]  [INFO    ] hello\n", "#3b82f6"},
             Case{"WARN", "[12:00:00.123] Warning: [WARN    ] hello\n", "#f59e0b"},
             Case{"ERROR", "[12:00:00.123] [X] [ERROR   ] hello\n", "#ef4444"},
             Case{"TRACE", "[12:00:00.123] 🔍 [TRACE   ] hello\n", "#8b5cf6"},
             Case{"UI", "[12:00:00.123] \U0001F5A5\uFE0F [UI      ] hello\n", "#10b981"},
             Case{"PAGE", "[12:00:00.123] 📄 [PAGE    ] hello\n", "#06b6d4"},
             Case{"OTHER", "[12:00:00.123] • [OTHER   ] hello\n", "#e5e7eb"},
         }) {
        EXPECT_EQ(DebugPanel::format_entry(entry(c.level, "hello")).toStdString(), c.line) << c.level;
        EXPECT_EQ(DebugPanel::level_color(c.level), c.color);
    }
    EXPECT_EQ(DebugPanel::format_entry(entry("INFO", "m", "more")).toStdString(),
              "[12:00:00.123]  [INFO    ] m\n    ↳ more\n");
}

TEST_F(DebugPanelTest, ShowsFiltersClearsAndPauses)
{
    // Logged before the window exists, so it can appear only if the window loads the entries
    // already kept.
    debug.log("INFO", "before");
    DebugPanel panel(nullptr, &debug);
    EXPECT_EQ(panel.windowTitle(), QString::fromUtf8("🔍 Quillforge Debug Panel"));
    EXPECT_TRUE(panel.log_text->toPlainText().contains("before"));
    // Compares with the manager's own count at the moment of the check, so the test does not
    // depend on how many entries the manager adds by itself.
    auto logs_text = [this] { return QString("Logs: %1").arg(debug.log_count()); };
    EXPECT_EQ(panel.stats_label->text(), logs_text());

    debug.log("INFO", "live", std::string("with details"));
    EXPECT_TRUE(panel.log_text->toPlainText().endsWith("live\n    ↳ with details\n"));
    EXPECT_EQ(panel.stats_label->text(), logs_text());

    panel.set_filter("ERROR");
    EXPECT_EQ(panel.filter_var, "ERROR");
    EXPECT_TRUE(panel.log_text->toPlainText().isEmpty());
    const QString before = panel.stats_label->text();
    // An entry the filter hides changes neither the text nor the count label, although the manager
    // keeps it. The label catches up with the next entry that is shown: after "bad" it counts
    // "ignored" as well.
    debug.log("INFO", "ignored");
    EXPECT_TRUE(panel.log_text->toPlainText().isEmpty());
    EXPECT_EQ(panel.stats_label->text(), before);  // unchanged
    debug.log("ERROR", "bad");
    EXPECT_TRUE(panel.log_text->toPlainText().contains("bad"));
    EXPECT_EQ(panel.stats_label->text(), logs_text());

    // The filter goes back to ALL first, so that the note written by the clearing is shown
    // whatever its level. That note is itself a log entry, hence one line and "Logs: 1" rather
    // than zero.
    panel.set_filter("ALL");
    panel.findChild<QPushButton*>("clear_button")->click();
    EXPECT_EQ(panel.log_text->toPlainText().count('\n'), 1);
    EXPECT_TRUE(panel.log_text->toPlainText().contains("Logs cleared"));
    EXPECT_EQ(panel.stats_label->text(), "Logs: 1");

    QPushButton* pause = panel.findChild<QPushButton*>("pause_button");
    EXPECT_EQ(pause->text(), "Pause");
    pause->click();
    EXPECT_EQ(pause->text(), "Resume");
    // Pausing switches off the manager itself, not just the display in this window.
    EXPECT_FALSE(debug.enabled());
    pause->click();
    EXPECT_EQ(pause->text(), "Pause");
}

TEST_F(DebugPanelTest, WorkerEntriesReachTheWindowThroughTheEventLoop)
{
    DebugPanel panel(nullptr, &debug);
    std::thread worker([this] { debug.log("WARN", "from worker"); });
    // Joining first makes sure the entry has been logged before the check. No events are processed
    // in between, so the window must still be without it; processEvents() then delivers it on the
    // UI thread.
    worker.join();
    EXPECT_FALSE(panel.log_text->toPlainText().contains("from worker"));  // not touched off the UI thread
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.log_text->toPlainText().contains("from worker"));
}

// Covers both ways a window can end while the manager lives on. In the first, an entry from a
// worker is still waiting when the window closes; in the second, the window is deleted without
// close(), so its destructor has to take the listener out.
TEST_F(DebugPanelTest, ClosedWindowGetsNothing)
{
    {
        auto* panel = new DebugPanel(nullptr, &debug);
        std::thread worker([this] { debug.log("INFO", "queued then closed"); });
        worker.join();
        panel->close();  // listener out at once; destroyed later
        debug.log("INFO", "after close");
        // The window is destroyed before the remaining events run, so a delivery still waiting for
        // it would meet a window that no longer exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    {
        auto* panel = new DebugPanel(nullptr, &debug);
        delete panel;  // destroyed directly, as the main window may do
    }
    // A listener left behind by either window would be called here.
    EXPECT_NO_THROW(debug.log("INFO", "nobody listens"));
    QCoreApplication::processEvents();
    EXPECT_EQ(debug.get_logs(100).back().message, "nobody listens");
}

TEST_F(DebugPanelTest, ExportAsksForAFile)
{
    qf::testing::ScriptedPrompts prompts;
    DebugPanel panel(nullptr, &debug);
    const QString target = tmp.path() + "/out";
    // The first answer has no suffix, so the export adds ".log"; the empty second answer stands
    // for a cancelled dialog. Two prompts in total means that neither the export nor the cancel
    // brought up a further box.
    prompts.file_answers = {target, QString()};
    panel._export_logs();
    EXPECT_TRUE(QFile::exists(target + ".log"));
    panel._export_logs();  // cancelled: nothing
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].title, "Export Debug Logs");
}

// Missing values fall back to 0, "unknown" or an empty list, and the "Caches:" heading stays even
// with no lines under it. The caches are listed in the order in which the snapshot gives them.
TEST(PerformancePanel, TextFromSnapshot)
{
    qf::Json full = {{"uptime_sec", 42},
                     {"current_page", "vlt"},
                     {"loaded_pages", 2},
                     {"page_keys", {"dash", "vlt"}},
                     {"idle_age_sec", 3},
                     {"caches", {{"search_cache", 0}, {"entry_cache", 0}, {"stats_cache", 0}, {"ui_cache", 0}}}};
    EXPECT_EQ(PerformanceMonitorPanel::build_text(full).toStdString(),
              "Uptime           : 42 s\n"
              "Current page     : vlt\n"
              "Loaded pages     : 2\n"
              "Page keys        : dash, vlt\n"
              "Idle age         : 3 s\n"
              "\n"
              "Caches:\n"
              "  - search_cache  : 0\n"
              "  - entry_cache   : 0\n"
              "  - stats_cache   : 0\n"
              "  - ui_cache      : 0");
    EXPECT_EQ(PerformanceMonitorPanel::build_text(qf::Json::object()).toStdString(),
              "Uptime           : 0 s\n"
              "Current page     : unknown\n"
              "Loaded pages     : 0\n"
              "Page keys        : \n"
              "Idle age         : 0 s\n"
              "\n"
              "Caches:");
}

TEST(PerformancePanel, RefreshesEveryTwoSecondsUntilClosed)
{
    int calls = 0;
    auto* panel = new PerformanceMonitorPanel(nullptr, [&calls]() -> qf::Json {
        // The first call comes from the constructor and succeeds; the second, made through
        // _refresh(), fails. The error replaces the text, and the timer must keep running so that
        // a later snapshot can recover.
        if (++calls == 2) throw qf::RuntimeError("snapshot gone");
        return {{"current_page", "dash"}};
    });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(panel->_job);
    EXPECT_TRUE(panel->_job->isActive());
    EXPECT_EQ(panel->_job->interval(), 2000);
    panel->_refresh();
    EXPECT_EQ(panel->text->toPlainText(), "Performance monitor error: snapshot gone");
    EXPECT_TRUE(panel->_job->isActive());  // still scheduled after a failure
    QPointer<PerformanceMonitorPanel> guard(panel);
    panel->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    // One call from the constructor and one from _refresh(). The two-second timer has no chance to
    // fire here, so a third call would come from the closing itself.
    EXPECT_EQ(calls, 2);
}
