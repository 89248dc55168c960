// The import wizard driven as a user would: sources, the four steps, the
// skipped mapping step of JSON and XML sources, load failures and limits,
// the reading off the interface thread, the hand-off and the keyboard.
#include "components/import_wizard.h"

#include "components/import_fixtures.h"
#include "support/scripted_prompts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace qf::components {
namespace {

using testing::fixture_path;

// Every test drives one wizard over a vault list kept in the fixture and looks at what its
// callbacks left in calls and activity. open() has to come first, since the other helpers use the
// wizard without checking that it exists.
class ImportWizardTest : public ::testing::Test {
protected:
    // May be called again within a test. The new wizard then replaces and destroys the old one,
    // while calls, activity and the scripted prompts carry on from the earlier round.
    ImportWizard& open(Json vault_entries = Json::array())
    {
        vault_ = std::move(vault_entries);
        // The wizard gets functions rather than data. The vault list is copied out of vault_ at
        // the moment the wizard asks for it, and handler_throws is read only when the handler
        // runs.
        wizard = std::make_unique<ImportWizard>(
            nullptr, [this] { return vault_; },
            [this](const std::vector<ImportedEntry>& records) {
                // Recorded before the throw, so a confirmation that fails still counts as one
                // call. AFailingHandlerKeepsTheWindowOpenAndCancelNeverCallsIt relies on this
                // order.
                calls.push_back(records);
                if (handler_throws) throw std::runtime_error("save failed");
            },
            [this] { ++activity; });
        wizard->show();
        return *wizard;
    }
    // Finds the button by its source_id property, so a changed caption does not break the lookup.
    // The miss is reported with ADD_FAILURE because the fatal gtest macros cannot be used in a
    // function that returns a value.
    QPushButton* source_button(const char* id)
    {
        for (const auto& b : wizard->source_buttons)
            if (b && b->property("source_id").toString() == id) return b;
        ADD_FAILURE() << "no source button " << id;
        return nullptr;
    }
    // The file is read on another thread: the wizard moves on once its
    // result is back.
    void wait_loaded()
    {
        // Events are handled in slices of up to 20 ms, because the wizard lives on this thread and
        // cannot move on while the thread just sleeps. When nothing is being read, as after a
        // cancelled dialog, the loop ends at once.
        QElapsedTimer t;
        t.start();
        while (wizard->loading() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A fatal assertion leaves only this helper. The calling test goes on and fails on its own
        // checks.
        ASSERT_FALSE(wizard->loading()) << "the file was not read in 30 s";
        // The step it moved on to shows its widgets once the events posted
        // while it was built are handled.
        QCoreApplication::processEvents();
    }
    // The answer is queued before the click, since the click itself asks for the file and starts
    // the read. An empty name becomes a null QString, which stands for a cancelled dialog.
    void pick_without_waiting(const char* id, const std::string& file)
    {
        prompts.file_answers.push_back(file.empty() ? QString() : QString::fromStdString(file));
        source_button(id)->click();
    }
    // For tests that want the step after the load. Those that look at the busy state or use a
    // stalled file call pick_without_waiting() instead.
    void pick(const char* id, const std::string& file)
    {
        pick_without_waiting(id, file);
        wait_loaded();
    }
    // Binary mode keeps the newlines exactly as given. The stream is a temporary that closes at
    // the end of its statement, so the file is complete when the path is returned.
    QString write_file(const QTemporaryDir& dir, const char* name, const std::string& text)
    {
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << text;
        return path;
    }
    QString fixture(const char* name) { return QString::fromStdString(fixture_path(name).string()); }
    // Compares the whole text, not a part of it, and searches the labels at any depth below the
    // current content.
    bool has_label(const QString& text)
    {
        for (auto* l : wizard->content->findChildren<QLabel*>())
            if (l->text() == text) return true;
        return false;
    }
    // Picks the preview labels out by object name, so headings and the summary stay out of the
    // list. The tests compare the order as well as the texts.
    QStringList preview_lines()
    {
        QStringList out;
        for (auto* l : wizard->content->findChildren<QLabel*>("import_preview_line")) out << l->text();
        return out;
    }

    // Declared before the wizard, so it is destroyed after it and the answers outlive the window
    // that asks for them.
    qf::testing::ScriptedPrompts prompts;
    std::unique_ptr<ImportWizard> wizard;
    Json vault_;
    // One element per run of the handler, holding the whole batch. An empty batch therefore
    // differs from no call at all.
    std::vector<std::vector<ImportedEntry>> calls;
    int activity = 0;
    bool handler_throws = false;
};

TEST_F(ImportWizardTest, AllFourStepsWithAChromeExport)
{
    // The service has capitals and a trailing space. It is the only vault entry, so the duplicate
    // reported further down as already in the vault was matched against it.
    open(Json::parse(R"([{"service": "EXAMPLE.com ", "username": "Bob", "password": "  spaced secret  "}])"));
    EXPECT_EQ(wizard->windowTitle(), "Import Wizard");
    EXPECT_EQ(wizard->minimumSize(), QSize(950, 750));
    EXPECT_EQ(wizard->size(), QSize(1000, 800));
    EXPECT_EQ(wizard->current_step, 1);
    EXPECT_FALSE(wizard->back_button->isEnabled());
    // Fatal, because the lines below index up to the eighth button.
    ASSERT_EQ(wizard->source_buttons.size(), 8u);
    EXPECT_EQ(wizard->source_buttons[0]->text(), "Chrome");
    EXPECT_EQ(wizard->source_buttons[7]->text(), "Custom CSV");

    // Custom CSV picked, Chrome's headers found: the source becomes chrome.
    pick("custom_csv", fixture_path("chrome.csv").string());
    EXPECT_EQ(prompts.shown.back().title, "Select file to import");
    EXPECT_EQ(wizard->selected_source, "chrome");
    EXPECT_EQ(wizard->current_step, 2);
    EXPECT_TRUE(has_label("7 entries detected"));
    ASSERT_EQ(wizard->mapping_menus.size(), 4u);
    QStringList guesses;
    for (const auto& m : wizard->mapping_menus) guesses << m->currentText();
    EXPECT_EQ(guesses, QStringList({"service", "site", "username", "password"}));
    // Menu 0 offers nine choices. The count changes when a target field is added or removed.
    EXPECT_EQ(wizard->mapping_menus[0]->count(), 9);

    wizard->next_button->click();
    EXPECT_EQ(wizard->current_step, 3);
    // Seven rows were detected, but three are ready and two are duplicates. The remaining two
    // appear in neither list, so the detected count is not the number that will be imported.
    EXPECT_EQ(wizard->preview_entries.size(), 3u);
    EXPECT_EQ(wizard->duplicates.size(), 2u) << "one inside the file, one already in the vault";
    // The weak count is taken from the wizard itself. This checks that the text agrees with the
    // list, not how many passwords are judged weak.
    EXPECT_EQ(wizard->summary_label->text(),
              QString("\n Import Summary:\n• 3 entries ready to import\n• 2 duplicates found (will be skipped)\n"
                      "• %1 weak passwords detected\n")
                  .arg(wizard->weak_passwords.size()));
    EXPECT_EQ(preview_lines(), QStringList({"• accounts.google.com - alice@gmail.com", "• github.com - alice",
                                            "• notes.example.org - carol"}));

    wizard->next_button->click();
    EXPECT_EQ(wizard->current_step, 4);
    EXPECT_EQ(wizard->next_button->text(), "OK Import");
    EXPECT_EQ(wizard->ready_label->text(),
              "\nOK Everything is ready!\n\n3 entries will be imported.\n\nClick \"Import\" to add them to your vault.\n");
    // The colour marks the steps reached so far, so on step 4 all four circles have it. The next
    // test shows the other side: on step 2, circle index 1 is coloured and index 2 still has the
    // idle colour.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(wizard->step_circles[i]->styleSheet().contains("#3b82f6"));

    wizard->next_button->click();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 3u);
    EXPECT_EQ(calls[0][0].category, "Browser");
    // The comma and the double quote inside the password must come through CSV quoting. A plain
    // split at commas would cut this value in two.
    EXPECT_EQ(calls[0][1].password, "pa,ss\"word");
    EXPECT_FALSE(wizard->isVisible());
    // A lower bound, so a wizard that reports activity more often still passes.
    EXPECT_GE(activity, 5) << "every step marks activity";
}

TEST_F(ImportWizardTest, MappingChoicesCountAndAreReplacedByGuessesOnTheNextVisit)
{
    open();
    pick("chrome", fixture_path("chrome.csv").string());
    EXPECT_EQ(wizard->step_circles[1]->styleSheet().contains("#3b82f6"), true);
    EXPECT_EQ(wizard->step_circles[2]->styleSheet().contains("#334155"), true);
    // Drops the only column mapped to the password. The records are built from the menus when Next
    // is pressed, so the preview comes out empty.
    wizard->mapping_menus[3]->setCurrentText("(ignore)");
    wizard->next_button->click();
    EXPECT_TRUE(wizard->preview_entries.empty()) << "no password column, no record";
    wizard->back_button->click();
    EXPECT_EQ(wizard->current_step, 2);
    // Going back rebuilds the menus from the guesses, so the choice of (ignore) made above is
    // gone.
    EXPECT_EQ(wizard->mapping_menus[3]->currentText(), "password");
    // A file whose best score is below one half keeps the picked source.
    QTemporaryDir dir;
    const std::string path = dir.filePath("custom.csv").toStdString();
    // The semicolon is part of the first name: the header splits at the comma into "Label;x" and
    // "Secret". That gives the two menus expected below, neither with a guess good enough to
    // preselect.
    std::ofstream(path) << "Label;x,Secret\nRouter,hunter2-Long!\n";
    // The wizard is on step 2 here, so one Back reaches the source buttons that pick() needs.
    wizard->back_button->click();
    pick("custom_csv", path);
    EXPECT_EQ(wizard->selected_source, "custom_csv");
    QStringList guesses;
    for (const auto& m : wizard->mapping_menus) guesses << m->currentText();
    EXPECT_EQ(guesses, QStringList({"(ignore)", "(ignore)"}));
    wizard->mapping_menus[0]->setCurrentText("service");
    wizard->mapping_menus[1]->setCurrentText("password");
    wizard->next_button->click();
    ASSERT_EQ(wizard->preview_entries.size(), 1u);
    // The category follows the source: the same kind of CSV record got "Browser" when the source
    // was chrome.
    EXPECT_EQ(wizard->preview_entries[0].category, "Imported");
}

TEST_F(ImportWizardTest, JsonAndXmlSourcesSkipTheMappingStepBothWays)
{
    open();
    pick("keepass_xml", fixture_path("keepass2.xml").string());
    EXPECT_EQ(wizard->current_step, 3);
    EXPECT_EQ(wizard->preview_entries.size(), 5u);
    // From step 3 a single Back lands on step 1, because this source has no mapping step to return
    // to.
    wizard->back_button->click();
    EXPECT_EQ(wizard->current_step, 1);

    pick("bitwarden", "");  // file dialog cancelled: the source stays picked
    EXPECT_EQ(wizard->selected_source, "bitwarden");
    EXPECT_EQ(wizard->current_step, 1);
    pick("bitwarden", fixture_path("bitwarden.json").string());
    EXPECT_EQ(wizard->current_step, 3);
    EXPECT_EQ(wizard->preview_entries.size(), 3u);
}

TEST_F(ImportWizardTest, WithoutAFileTheLaterStepsShowTheirEmptyForms)
{
    open();
    // Next works without a file and follows the selected source. The one selected at the start
    // leads to the mapping step.
    wizard->next_button->click();
    EXPECT_EQ(wizard->current_step, 2);
    EXPECT_TRUE(has_label("No data loaded"));
    wizard->back_button->click();
    // The cancelled dialog still selects the source, and that alone makes the next click go from
    // step 1 to step 3.
    pick("keepass_xml", "");
    wizard->next_button->click();
    EXPECT_EQ(wizard->current_step, 3);
    EXPECT_TRUE(wizard->summary_label->text().contains("• 0 entries ready to import"));
    // Two clicks: the first goes from step 3 to step 4, the second confirms.
    wizard->next_button->click();
    wizard->next_button->click();
    ASSERT_EQ(calls.size(), 1u) << "an empty confirmation still reaches the handler";
    EXPECT_TRUE(calls[0].empty());
}

TEST_F(ImportWizardTest, LoadFailuresShowTheirBoxAndLeaveNoData)
{
    open();
    QTemporaryDir dir;
    const std::string bad = dir.filePath("bad.xml").toStdString();
    // The two elements are never closed, so the parser meets the end of the file inside them.
    std::ofstream(bad) << "<KeePassFile><Root>";
    pick("keepass_xml", bad);
    // Fatal, because the first text is read below.
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_EQ(prompts.shown.back().title, "Error");
    EXPECT_TRUE(prompts.texts("error")[0].startsWith("Failed to load file: "));
    EXPECT_FALSE(wizard->file_data.has_value());
    // A failed load still moves on to the step the source leads to, here the preview, but with no
    // data behind it.
    EXPECT_EQ(wizard->current_step, 3);
    EXPECT_TRUE(wizard->preview_entries.empty());

    wizard->back_button->click();
    // A known case with its own advice, shown as a warning. The error count therefore stays at one
    // until the missing file below.
    pick("bitwarden", fixture_path("bitwarden_encrypted.json").string());
    ASSERT_EQ(prompts.texts("warning").size(), 1);
    EXPECT_EQ(prompts.shown.back().title, "Bitwarden Import");
    EXPECT_EQ(prompts.texts("warning")[0],
              "This Bitwarden export is encrypted.\n\nPlease export an unencrypted JSON from Bitwarden:\n"
              "Settings > Export Vault > File Format: .json (unencrypted)");
    EXPECT_FALSE(wizard->file_data.has_value());

    wizard->back_button->click();
    pick("chrome", dir.filePath("missing.csv").toStdString());
    // The prompts pile up over the whole test: bad.xml gave the first error and the missing file
    // gives the second.
    EXPECT_EQ(prompts.texts("error").size(), 2);
    EXPECT_EQ(wizard->current_step, 2);
    EXPECT_TRUE(has_label("No data loaded"));
}

TEST_F(ImportWizardTest, AFailingHandlerKeepsTheWindowOpenAndCancelNeverCallsIt)
{
    handler_throws = true;
    open();
    pick("bitwarden", fixture_path("bitwarden.json").string());
    // A JSON source is already on step 3 after the load, so this click reaches step 4 and the next
    // one confirms.
    wizard->next_button->click();
    wizard->next_button->click();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(wizard->isVisible());
    wizard->cancel_button->click();
    EXPECT_FALSE(wizard->isVisible());
    // Still the one call from the failed confirmation, so Cancel added none.
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ImportWizardTest, KeyboardReturnPressesTheFocusedButtonAndEscapeCancels)
{
    open();
    // Qt gives keyboard focus inside the active window, so the window is activated before any
    // focus is checked.
    QApplication::setActiveWindow(wizard.get());
    // Step 1 starts on the first source; Tab walks to the next ones.
    EXPECT_EQ(wizard->focusWidget(), wizard->source_buttons[0]);
    // Queued before the Return key below, which presses the source button and so asks for the
    // file.
    prompts.file_answers.push_back(QString::fromStdString(fixture_path("chrome.csv").string()));
    QTest::keyClick(wizard->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(wizard->focusWidget(), wizard->source_buttons[1]);
    QTest::keyClick(wizard->focusWidget(), Qt::Key_Return);  // Firefox: reads the Chrome file, detects Chrome
    wait_loaded();
    EXPECT_EQ(wizard->current_step, 2);
    EXPECT_EQ(wizard->selected_source, "chrome");

    // On a mapping menu Return does not move on: no hidden default button.
    wizard->mapping_menus[0]->setFocus();
    QTest::keyClick(wizard->mapping_menus[0], Qt::Key_Return);
    EXPECT_EQ(wizard->current_step, 2);
    // Tab walks the menus in column order.
    for (std::size_t i = 1; i < wizard->mapping_menus.size(); ++i) {
        QTest::keyClick(wizard->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(wizard->focusWidget(), wizard->mapping_menus[i].data());
    }

    wizard->next_button->setFocus();
    QTest::keyClick(wizard->next_button, Qt::Key_Return);
    EXPECT_EQ(wizard->current_step, 3);
    // Entering the preview puts the focus on Next, which lets the keyboard go straight on without
    // a Tab.
    EXPECT_EQ(wizard->focusWidget(), wizard->next_button);
    // Key_Enter is the key on the number pad, a different code from Key_Return. Both have to press
    // the button.
    QTest::keyClick(wizard->focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(wizard->current_step, 4);

    QTest::keyClick(wizard->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_TRUE(calls.empty());
}

TEST_F(ImportWizardTest, TheFileIsReadOffTheInterfaceThreadWhileTheWizardShowsItIsBusy)
{
    open();
    QApplication::setActiveWindow(wizard.get());
    prompts.file_answers.push_back(fixture("chrome.csv"));
    // No events are handled between this click and wait_loaded(), so the checks in between see the
    // wizard as the click left it, however quickly the file is read.
    source_button("chrome")->click();
    // The click is back before the file is: the window keeps answering.
    EXPECT_TRUE(wizard->loading());
    EXPECT_EQ(wizard->current_step, 1);
    EXPECT_FALSE(wizard->file_data.has_value());
    ASSERT_TRUE(wizard->busy_label);
    EXPECT_FALSE(wizard->busy_label->isHidden());
    EXPECT_EQ(wizard->busy_label->text(), QString::fromUtf8("Lecture du fichier…"));
    for (const auto& b : wizard->source_buttons) EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(wizard->next_button->isEnabled());
    EXPECT_FALSE(wizard->back_button->isEnabled());
    EXPECT_TRUE(wizard->cancel_button->isEnabled());
    // Cancel is the one navigation button still enabled during the read, so the focus moves there
    // and the keyboard stays usable.
    EXPECT_EQ(wizard->focusWidget(), wizard->cancel_button.data());
    // Called directly because a disabled button ignores a click. The step itself has to refuse
    // while a file is being read.
    wizard->next_step();  // Next waits for the file
    EXPECT_EQ(wizard->current_step, 1);

    wait_loaded();
    EXPECT_EQ(wizard->current_step, 2);
    EXPECT_EQ(wizard->mapping_menus.size(), 4u);
    EXPECT_TRUE(wizard->next_button->isEnabled());
    EXPECT_TRUE(wizard->back_button->isEnabled());
    wizard->back_button->click();
    for (const auto& b : wizard->source_buttons) EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(wizard->busy_label);
}

TEST_F(ImportWizardTest, ClosingWhileAFileIsReadDropsItsResult)
{
    QTemporaryDir dir;
    // 3 << 20 is 3,145,728 characters in one row, which gives the reading thread real work while
    // the window closes.
    const QString path = write_file(dir, "wide.csv", "name,password\n" + std::string(3 << 20, 'x'));
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one braced list.
    for (const auto close : {+[](ImportWizard& w) { w.cancel_button->click(); },
                             +[](ImportWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); }}) {
        open();
        prompts.file_answers.push_back(path);
        source_button("chrome")->click();
        ASSERT_TRUE(wizard->loading());
        close(*wizard);
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_FALSE(wizard->loading());
        // Runs the event loop, so a late result has the chance to arrive. Had it been accepted,
        // the step, the data or an error box would show it below.
        QTest::qWait(300);  // the reading thread ends; what it hands back is dropped
        EXPECT_EQ(wizard->current_step, 1);
        EXPECT_FALSE(wizard->file_data.has_value());
        EXPECT_TRUE(prompts.texts("error").isEmpty());
        EXPECT_TRUE(calls.empty());
    }
    // Deleted while it reads: the thread is told to stop.
    open();
    prompts.file_answers.push_back(path);
    source_button("chrome")->click();
    // Destroys the wizard during the read. The wait that follows handles events, so a result still
    // aimed at the deleted window would come to light here.
    wizard.reset();
    QTest::qWait(50);
}

TEST_F(ImportWizardTest, AReadThatHangsNeverHoldsUpTheWindowThatClosesTheWizard)
{
    // A pipe nobody writes to reads like a file on a stalled network folder.
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("stalled.csv").toStdString();
    // Opening a named pipe for reading blocks until some process opens it for writing, so the
    // reading thread stays stuck for as long as the test needs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    open();
    pick_without_waiting("chrome", fifo);
    ASSERT_TRUE(wizard->loading());
    // Should the wizard wait for the read, a writer frees it after 20 s and
    // the test fails instead of hanging.
    std::atomic<bool> closed{false};
    // Set by the writer thread only if its loop of 2000 waits of 10 ms ran out before closed was
    // set.
    std::atomic<bool> rescued{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rescued = !closed;
        std::ofstream(fifo) << "name,password\n";  // ends the read either way
    });
    wizard->cancel_button->click();
    wizard.reset();
    // Reached only once the deletion has returned. If the deletion waited for the read, closed
    // would stay false until the writer gave up, and rescued would become true.
    closed = true;
    // Joined before rescued is checked, so its final value is seen, and before the thread object
    // goes out of scope, since destroying a joinable thread ends the program.
    writer.join();
    EXPECT_FALSE(rescued) << "deleting the wizard waited for the stalled read";
    QTest::qWait(100);  // the reading thread's result goes nowhere
    EXPECT_TRUE(prompts.texts("error").isEmpty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(ImportWizardTest, AFileBeyondALimitIsRefusedWithABoxNamingTheLimit)
{
    QTemporaryDir dir;
    std::string header = "name,password";
    // Adds c2 to c9999 to the first two names, which makes 10,000 columns against the 100 named in
    // the message.
    for (int i = 2; i < 10000; ++i) header += ",c" + std::to_string(i);
    const QString wide = write_file(dir, "wide.csv", header + "\nsite,secret\n");
    std::string nested = "<KeePassFile><Root>";
    // 5000 groups, each inside the one before and none closed. The expected text is the one about
    // depth, so the limit has to act before the unfinished end of the file is reported.
    for (int i = 0; i < 5000; ++i) nested += "<Group><Name>g</Name>";
    const QString deep = write_file(dir, "deep.xml", nested);
    const struct {
        const char* source;
        QString path;
        int step;
        QString text;
    } cases[] = {
        {"custom_csv", wide, 2,
         QString::fromUtf8("Failed to load file: l'en-tête du fichier a plus de 100 colonnes (le nombre maximal "
                           "d'un import)")},
        {"keepass_xml", deep, 3,
         QString::fromUtf8("Failed to load file: le fichier imbrique ses éléments sur plus de 100 niveaux (la profondeur "
                           "maximale d'un import)")},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        pick(c.source, c.path.toStdString());
        ASSERT_FALSE(prompts.shown.empty());
        EXPECT_EQ(prompts.shown.back().kind, "error");
        EXPECT_EQ(prompts.shown.back().title, "Error");
        EXPECT_EQ(prompts.shown.back().text, c.text);
        EXPECT_EQ(wizard->current_step, c.step);
        EXPECT_FALSE(wizard->file_data.has_value());
        EXPECT_TRUE(wizard->mapping_menus.empty());
        // The next case needs the source buttons of step 1. Back goes from 2 to 1 for the CSV
        // source and from 3 straight to 1 for the XML source.
        wizard->back_button->click();
        if (wizard->current_step == 2) wizard->back_button->click();
    }
}

TEST_F(ImportWizardTest, AWideHeaderWithinTheLimitIsMappedAndLeft)
{
    QTemporaryDir dir;
    std::string header = "name,password," + std::string(5000, 'L');
    // Starts at 3 because three names are already there, so the header has exactly
    // IMPORT_MAX_COLUMNS names: the largest width still accepted.
    for (std::size_t i = 3; i < IMPORT_MAX_COLUMNS; ++i) header += ",c" + std::to_string(i);
    // The rows fill only the first two columns. Fields missing at the end of a row do not stop it
    // from becoming a record.
    const QString path = write_file(dir, "wide.csv", header + "\nsite,secret-Value-1\nshop,secret-Value-2\n");
    open();
    pick("custom_csv", path.toStdString());
    ASSERT_EQ(wizard->mapping_menus.size(), IMPORT_MAX_COLUMNS);
    EXPECT_EQ(wizard->mapping_menus[1]->currentText(), "password");
    // A name longer than a line is shown cut short.
    EXPECT_TRUE(has_label(QString(120, 'L') + QString::fromUtf8("…")));
    wizard->next_button->click();
    EXPECT_EQ(wizard->current_step, 3);
    // No column is mapped to a user name, so the part after the dash is empty.
    EXPECT_EQ(preview_lines(), QStringList({"• site - ", "• shop - "}));
    wizard->back_button->click();
    EXPECT_EQ(wizard->mapping_menus.size(), IMPORT_MAX_COLUMNS);
}

}  // namespace
}  // namespace qf::components
