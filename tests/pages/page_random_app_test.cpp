// The random page inside the main window: history records and the secure
// clipboard.
#include "pages/page_random.h"

#include "app/app_test_support.h"

#include <QLineEdit>
#include <QSlider>

namespace qf::pages {
namespace {

class RandomPageInWindow : public test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The real page has to be registered before make_window(), so that the window builds this
        // one when asked for "rnd". The window keeps ownership, and page is a plain pointer into
        // it.
        use_real_page<PageRandom>("rnd");
        write_marker();
        make_window();
        page = dynamic_cast<PageRandom*>(window->ensure_page_loaded("rnd"));
        ASSERT_NE(page, nullptr);
    }

    PageRandom* page = nullptr;
};

TEST_F(RandomPageInWindow, GenerationIsRecordedWithSliderLengthAndRole)
{
    const size_t before = window->history().size();
    page->on_role_change("Utilisateur");
    page->generate();
    const std::string pwd = page->result_entry->text().toStdString();
    ASSERT_GE(pwd.size(), 13u);  // 12 drawn + the policy symbol
    ASSERT_EQ(window->history().size(), before + 1);
    const Json& rec = window->history().back();
    EXPECT_EQ(rec.value("origin", ""), "Random");
    // The record holds the length asked for, 12, and not that of the finished password, which is
    // longer.
    EXPECT_EQ(rec.value("details", ""), "len=12, role=user");
    EXPECT_EQ(rec.value("tag", ""), "");
    // The whole record is searched as text, so the password would be found in whichever field it
    // had slipped into.
    EXPECT_EQ(qf::json_dumps(rec).find(pwd), std::string::npos);  // only a mask is kept

    page->_apply_template("quick");
    EXPECT_EQ(window->history().back().value("details", ""), "len=8, role=user");
    // Eight characters were drawn and the policy brought the result to 12, while the record still
    // says 8.
    EXPECT_EQ(page->result_entry->text().size(), 12);
}

TEST_F(RandomPageInWindow, CopyGoesThroughTheSecureClipboard)
{
    page->result_entry->setText("  edited-by-hand  ");
    const size_t before = window->history().size();
    page->copy_pwd();
    ASSERT_TRUE(clipboard.content.has_value());
    // The field's text is what gets copied, hand edits included, with the spaces around it
    // removed.
    EXPECT_EQ(*clipboard.content, "edited-by-hand");
    ASSERT_EQ(window->history().size(), before + 1);
    EXPECT_EQ(window->history().back().value("origin", ""), "clipboard:random");
    EXPECT_EQ(window->history().back().value("tag", ""), "clipboard");

    page->result_entry->setText("   ");
    page->copy_pwd();
    // Spaces alone count as nothing to copy: no new record, and the clipboard keeps its earlier
    // content.
    EXPECT_EQ(window->history().size(), before + 1);
    EXPECT_EQ(*clipboard.content, "edited-by-hand");
}

}  // namespace
}  // namespace qf::pages
