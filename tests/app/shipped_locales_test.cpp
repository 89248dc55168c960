// The translation tables ship beside the built program, one file per table
// in its `locales` folder, and English mode reads them: the sidebar shows
// "Vault", "Settings" and "About".
#include "app_test_support.h"

#include "core/i18n.h"

#include <QPushButton>

namespace qf::test {
namespace {

class ShippedLocalesTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        old_resources_ = core::resource_dir();
        // The folder of the built programs (this test program lies there too).
        core::set_resource_dir_for_tests(core::get_app_dir());
    }
    void TearDown() override
    {
        AppTest::TearDown();
        core::set_resource_dir_for_tests(old_resources_);
        core::clear_translation_cache();
    }
    std::filesystem::path old_resources_;
};

TEST_F(ShippedLocalesTest, BuildFolderHoldsEachTableInItsLocalesFolder)
{
    const auto locales = core::get_app_dir() / "locales";
    ASSERT_TRUE(std::filesystem::is_directory(locales)) << locales;
    for (const char* name : {"en.json", "fr.json", "en_legacy.json"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(locales / name)) << name;
    }
}

TEST_F(ShippedLocalesTest, EnglishModeShowsTheEnglishSidebarAndLegacyTexts)
{
    write_marker();
    write_settings(qf::Json{{"language", "en"}});
    auto& w = make_window();
    EXPECT_EQ(w.nav_buttons.at("vlt")->text(), "Vault");
    EXPECT_EQ(w.nav_buttons.at("prm")->text(), "Settings");
    EXPECT_EQ(w.nav_buttons.at("abt")->text(), "About");
    EXPECT_EQ(core::tr("Annuler"), "Cancel");  // from en_legacy.json

    write_settings(qf::Json{{"language", "fr"}});
    EXPECT_EQ(core::tr("nav.vault", "Coffre-fort"), "Coffre-fort");
}

}  // namespace
}  // namespace qf::test
