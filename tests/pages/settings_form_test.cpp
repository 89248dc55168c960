#include "pages/settings_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf::pages {
namespace {

// A stored map shows as it is: texts, numbers and flags in their text form,
// parano/stealth as text flags, the other switches only for a stored true.
TEST(SettingsForm, ShowsTheStoredValues)
{
    const Json stored = {{"language", "en"},
                         {"user_mode", "simple"},
                         {"start_page", "rnd"},
                         {"idle_lock_sec", 120},
                         {"vault_auto_lock_minutes", 2.5},
                         {"clipboard_clear_sec", "15"},
                         {"parano_mode", "YES"},
                         {"stealth_mode", 1},
                         {"hide_activity", "yes"},
                         {"backup_compression", true},
                         {"debug_mode_enabled", 1},
                         {"perf_monitor", true}};
    const SettingsForm form = settings_form_of(stored, "fr");
    EXPECT_EQ(form.language, "en");
    EXPECT_EQ(form.user_mode, "simple");
    EXPECT_FALSE(form.start_on_dashboard);  // anything but "dash"
    EXPECT_EQ(form.idle_lock_sec, "120");
    EXPECT_EQ(form.vault_auto_lock_minutes, "2.5");
    EXPECT_EQ(form.clipboard_clear_sec, "15");
    EXPECT_TRUE(form.parano);
    EXPECT_TRUE(form.stealth);
    EXPECT_FALSE(form.hide_activity);  // a text is not a stored true
    EXPECT_TRUE(form.backup_compression);
    EXPECT_FALSE(form.debug_mode);  // nor is a number
    EXPECT_TRUE(form.perf_monitor);
}

// Missing keys show the key table's defaults; the language shows the one in
// use.
TEST(SettingsForm, MissingKeysShowTheDefaults)
{
    for (const Json& stored : {Json::object(), Json(nullptr), Json::array()}) {
        const SettingsForm form = settings_form_of(stored, "en");
        EXPECT_EQ(form.language, "en");
        EXPECT_EQ(form.user_mode, "advanced");
        EXPECT_TRUE(form.start_on_dashboard);
        EXPECT_EQ(form.idle_lock_sec, "300");
        EXPECT_EQ(form.vault_auto_lock_minutes, "5");
        EXPECT_EQ(form.clipboard_clear_sec, "30");
        EXPECT_FALSE(form.parano);
        EXPECT_FALSE(form.stealth);
        EXPECT_FALSE(form.hide_activity || form.backup_compression || form.debug_mode || form.perf_monitor);
    }
}

// Save writes the sixteen values in the page's order; the clipboard is
// cleared only with a delay; biometric unlock stays off.
TEST(SettingsForm, ValuesSavedForTheFields)
{
    SettingsForm form = settings_form_of(Json::object(), "fr");
    form.user_mode = "simple";
    form.start_on_dashboard = false;
    form.idle_lock_sec = " 1_000 ";
    form.vault_auto_lock_minutes = "-3";
    form.clipboard_clear_sec = "";
    form.stealth = true;
    form.backup_compression = true;
    const auto values = settings_form_values(form);
    ASSERT_TRUE(values);
    std::vector<std::string> keys;
    for (const auto& [k, v] : values->items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"language", "user_mode", "start_page", "start_page_user_set",
                                              "start_page_migrated_v3", "idle_lock_sec", "vault_auto_lock_minutes",
                                              "clipboard_clear_sec", "clipboard_auto_clear", "parano_mode",
                                              "stealth_mode", "hide_activity", "biometric_unlock", "backup_compression",
                                              "debug_mode_enabled", "perf_monitor"}));
    const Json want = {{"language", "fr"},
                       {"user_mode", "simple"},
                       {"start_page", "vlt"},
                       {"start_page_user_set", true},
                       {"start_page_migrated_v3", true},
                       {"idle_lock_sec", 1000},
                       {"vault_auto_lock_minutes", 0},
                       {"clipboard_clear_sec", 0},
                       {"clipboard_auto_clear", false},
                       {"parano_mode", "no"},
                       {"stealth_mode", "yes"},
                       {"hide_activity", false},
                       {"biometric_unlock", false},
                       {"backup_compression", true},
                       {"debug_mode_enabled", false},
                       {"perf_monitor", false}};
    EXPECT_EQ(*values, want);

    form.clipboard_clear_sec = "20";
    EXPECT_EQ((*settings_form_values(form))["clipboard_auto_clear"], true);

    // One entry that is not a whole number: nothing to save.
    for (const char* bad : {"4.5", "30s", "abc"}) {
        SettingsForm broken = form;
        broken.vault_auto_lock_minutes = bad;
        EXPECT_FALSE(settings_form_values(broken)) << bad;
    }
}

// What the form shows for a saved map saves the same values again.
TEST(SettingsForm, ShownValuesSaveBackUnchanged)
{
    const Json stored = {{"language", "en"},
                         {"user_mode", "simple"},
                         {"start_page", "vlt"},
                         {"idle_lock_sec", 60},
                         {"vault_auto_lock_minutes", 0},
                         {"clipboard_clear_sec", 12},
                         {"parano_mode", "yes"},
                         {"stealth_mode", "no"},
                         {"hide_activity", true},
                         {"backup_compression", false},
                         {"debug_mode_enabled", true},
                         {"perf_monitor", false}};
    const auto values = settings_form_values(settings_form_of(stored, "fr"));
    ASSERT_TRUE(values);
    for (const auto& [k, v] : stored.items()) EXPECT_EQ((*values)[k], v) << k;
}

}  // namespace
}  // namespace qf::pages
