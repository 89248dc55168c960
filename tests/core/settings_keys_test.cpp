// The one table of settings keys: both key lists take their defaults from
// it, the core's 16 keys all belong to the manager's 26, and both default
// maps come out in their lists' order.
#include "core/settings_keys.h"

#include "common/errors.h"
#include "core/settings_core.h"
#include "core/settings_manager.h"

#include <gtest/gtest.h>

namespace {

using namespace qf::core;

TEST(SettingsKeys, BothDefaultMapsComeFromTheOneTable)
{
    ASSERT_EQ(setting::core_keys().size(), 16u);
    ASSERT_EQ(setting::manager_keys().size(), 26u);
    for (const auto key : setting::core_keys()) {
        EXPECT_NE(std::find(setting::manager_keys().begin(), setting::manager_keys().end(), key),
                  setting::manager_keys().end())
            << key;
    }
    for (const auto* list : {&setting::core_keys(), &setting::manager_keys()}) {
        const qf::Json defaults = setting::defaults_of(*list);
        ASSERT_EQ(defaults.size(), list->size());
        std::size_t i = 0;
        for (auto it = defaults.begin(); it != defaults.end(); ++it, ++i) {
            EXPECT_EQ(it.key(), (*list)[i]);
            EXPECT_EQ(it.value(), setting::default_of(it.key()));
        }
    }
    EXPECT_EQ(core_default_settings(), setting::defaults_of(setting::core_keys()));
    EXPECT_EQ(SettingsManager::default_settings(), setting::defaults_of(setting::manager_keys()));
    EXPECT_EQ(setting::core_keys().front(), setting::VAULT_AUTO_LOCK_MINUTES);
    EXPECT_EQ(setting::manager_keys().front(), setting::LANGUAGE);
    EXPECT_THROW(setting::default_of(setting::VAULT_MASTER_HASH), qf::KeyError);
}

}  // namespace
