// What a lock leaves of the vault's secrets in the process's memory: a vault
// of known passwords is opened through the page, used, and locked; then the
// process's own memory (the sanitizer's quarantine of freed blocks
// included) is searched for every password, one-time-code secret and the
// master password, in their UTF-8 and UTF-16 forms.
#include "page_vault_support.h"

#include "support/vault_secrets_scenario.h"

#include <cstdio>

using namespace qf;
using qf::testing::VaultPageTest;
namespace secrets = qf::testing::secrets;

namespace {

class VaultSecretsTest : public VaultPageTest {
protected:
    qf::testing::FakePageHost host;
};

TEST_F(VaultSecretsTest, ALockLeavesNoCopyOfAnyPasswordInTheProcessMemory)
{
    const secrets::Needles needles = secrets::all_needles();
    secrets::write_vault_file();
    {
        const auto before = qf::testing::scan_own_memory(needles.list);
        ASSERT_EQ(before.total(), 0u) << "the test's own set-up left " << secrets::summary(before, needles);
    }

    page = std::make_unique<pages::PageVault>(nullptr, &host);
    page->resize(1280, 820);
    page->show();
    const std::string failed = secrets::unlock_use_and_lock(*page, prompts, host);
    ASSERT_EQ(failed, "");

    const auto after = qf::testing::scan_own_memory(needles.list);
    std::printf("[ secrets  ] after the lock: %s\n", secrets::summary(after, needles).c_str());
    // Where each copy was made and freed, for whoever mends a new one.
    if (after.total() != 0) qf::testing::describe_hits(after);
    EXPECT_EQ(after.total(), 0u) << secrets::summary(after, needles);
}

}  // namespace
