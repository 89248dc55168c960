// The import wizard driven as a user would: sources, the four steps, the
// skipped mapping step of JSON and XML sources, load failures, the hand-off
// and the keyboard.
#include "components/import_wizard.h"

#include "components/import_fixtures.h"
#include "support/scripted_prompts.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

namespace qf::components {
namespace {

using testing::fixture_path;

class ImportWizardTest : public ::testing::Test {
protected:
    ImportWizard& open(Json vault_entries = Json::array())
    {
        vault_ = std::move(vault_entries);
        wizard = std::make_unique<ImportWizard>(
            nullptr, [this] { return vault_; },
            [this](const std::vector<ImportedEntry>& records) {
                calls.push_back(records);
                if (handler_throws) throw std::runtime_error("save failed");
            },
            [this] { ++activity; });
        wizard->show();
        return *wizard;
    }
    QPushButton* source_button(const char* id)
    {
        for (const auto& b : wizard->source_buttons)
            if (b && b->property("source_id").toString() == id) return b;
        ADD_FAILURE() << "no source button " << id;
        return nullptr;
    }
    void pick(const char* id, const std::string& file)
    {
        prompts.file_answers.push_back(file.empty() ? QString() : QString::fromStdString(file));
        source_button(id)->click();
    }
    QString fixture(const char* name) { return QString::fromStdString(fixture_path(name).string()); }
    bool has_label(const QString& text)
    {
        for (auto* l : wizard->content->findChildren<QLabel*>())
            if (l->text() == text) return true;
        return false;
    }
    QStringList preview_lines()
    {
        QStringList out;
        for (auto* l : wizard->content->findChildren<QLabel*>("import_preview_line")) out << l->text();
        return out;
    }

    qf::testing::ScriptedPrompts prompts;
    std::unique_ptr<ImportWizard> wizard;
    Json vault_;
    std::vector<std::vector<ImportedEntry>> calls;
    int activity = 0;
    bool handler_throws = false;
};

TEST_F(ImportWizardTest, AllFourStepsWithAChromeExport)
{
    open(Json::parse(R"([{"service": "EXAMPLE.com ", "username": "Bob", "password": "  spaced secret  "}])"));
    EXPECT_EQ(wizard->windowTitle(), "Import Wizard");
    EXPECT_EQ(wizard->minimumSize(), QSize(950, 750));
    EXPECT_EQ(wizard->size(), QSize(1000, 800));
    EXPECT_EQ(wizard->current_step, 1);
    EXPECT_FALSE(wizard->back_button->isEnabled());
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
    EXPECT_EQ(wizard->mapping_menus[0]->count(), 9);

    wizard->next_button->click();
    EXPECT_EQ(wizard->current_step, 3);
    EXPECT_EQ(wizard->preview_entries.size(), 3u);
    EXPECT_EQ(wizard->duplicates.size(), 2u) << "one inside the file, one already in the vault";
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
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(wizard->step_circles[i]->styleSheet().contains("#3b82f6"));

    wizard->next_button->click();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 3u);
    EXPECT_EQ(calls[0][0].category, "Browser");
    EXPECT_EQ(calls[0][1].password, "pa,ss\"word");
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_GE(activity, 5) << "every step marks activity";
}

TEST_F(ImportWizardTest, MappingChoicesCountAndAreReplacedByGuessesOnTheNextVisit)
{
    open();
    pick("chrome", fixture_path("chrome.csv").string());
    EXPECT_EQ(wizard->step_circles[1]->styleSheet().contains("#3b82f6"), true);
    EXPECT_EQ(wizard->step_circles[2]->styleSheet().contains("#334155"), true);
    wizard->mapping_menus[3]->setCurrentText("(ignore)");
    wizard->next_button->click();
    EXPECT_TRUE(wizard->preview_entries.empty()) << "no password column, no record";
    wizard->back_button->click();
    EXPECT_EQ(wizard->current_step, 2);
    EXPECT_EQ(wizard->mapping_menus[3]->currentText(), "password");
    // A file whose best score is below one half keeps the picked source.
    QTemporaryDir dir;
    const std::string path = dir.filePath("custom.csv").toStdString();
    std::ofstream(path) << "Label;x,Secret\nRouter,hunter2-Long!\n";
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
    EXPECT_EQ(wizard->preview_entries[0].category, "Imported");
}

TEST_F(ImportWizardTest, JsonAndXmlSourcesSkipTheMappingStepBothWays)
{
    open();
    pick("keepass_xml", fixture_path("keepass2.xml").string());
    EXPECT_EQ(wizard->current_step, 3);
    EXPECT_EQ(wizard->preview_entries.size(), 5u);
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
    wizard->next_button->click();
    EXPECT_EQ(wizard->current_step, 2);
    EXPECT_TRUE(has_label("No data loaded"));
    wizard->back_button->click();
    pick("keepass_xml", "");
    wizard->next_button->click();
    EXPECT_EQ(wizard->current_step, 3);
    EXPECT_TRUE(wizard->summary_label->text().contains("• 0 entries ready to import"));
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
    std::ofstream(bad) << "<KeePassFile><Root>";
    pick("keepass_xml", bad);
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_EQ(prompts.shown.back().title, "Error");
    EXPECT_TRUE(prompts.texts("error")[0].startsWith("Failed to load file: "));
    EXPECT_FALSE(wizard->file_data.has_value());
    EXPECT_EQ(wizard->current_step, 3);
    EXPECT_TRUE(wizard->preview_entries.empty());

    wizard->back_button->click();
    pick("bitwarden", fixture_path("bitwarden_encrypted.json").string());
    ASSERT_EQ(prompts.texts("warning").size(), 1);
    EXPECT_EQ(prompts.shown.back().title, "Bitwarden Import");
    EXPECT_EQ(prompts.texts("warning")[0],
              "This Bitwarden export is encrypted.\n\nPlease export an unencrypted JSON from Bitwarden:\n"
              "Settings > Export Vault > File Format: .json (unencrypted)");
    EXPECT_FALSE(wizard->file_data.has_value());

    wizard->back_button->click();
    pick("chrome", dir.filePath("missing.csv").toStdString());
    EXPECT_EQ(prompts.texts("error").size(), 2);
    EXPECT_EQ(wizard->current_step, 2);
    EXPECT_TRUE(has_label("No data loaded"));
}

TEST_F(ImportWizardTest, AFailingHandlerKeepsTheWindowOpenAndCancelNeverCallsIt)
{
    handler_throws = true;
    open();
    pick("bitwarden", fixture_path("bitwarden.json").string());
    wizard->next_button->click();
    wizard->next_button->click();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(wizard->isVisible());
    wizard->cancel_button->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ImportWizardTest, KeyboardReturnPressesTheFocusedButtonAndEscapeCancels)
{
    open();
    QApplication::setActiveWindow(wizard.get());
    // Step 1 starts on the first source; Tab walks to the next ones.
    EXPECT_EQ(wizard->focusWidget(), wizard->source_buttons[0]);
    prompts.file_answers.push_back(QString::fromStdString(fixture_path("chrome.csv").string()));
    QTest::keyClick(wizard->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(wizard->focusWidget(), wizard->source_buttons[1]);
    QTest::keyClick(wizard->focusWidget(), Qt::Key_Return);  // Firefox: reads the Chrome file, detects Chrome
    EXPECT_EQ(wizard->current_step, 2);
    EXPECT_EQ(wizard->selected_source, "chrome");

    // On a mapping menu Return does not move on: no hidden default button.
    wizard->mapping_menus[0]->setFocus();
    QTest::keyClick(wizard->mapping_menus[0], Qt::Key_Return);
    EXPECT_EQ(wizard->current_step, 2);

    wizard->next_button->setFocus();
    QTest::keyClick(wizard->next_button, Qt::Key_Return);
    EXPECT_EQ(wizard->current_step, 3);
    EXPECT_EQ(wizard->focusWidget(), wizard->next_button);
    QTest::keyClick(wizard->focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(wizard->current_step, 4);

    QTest::keyClick(wizard->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace qf::components
