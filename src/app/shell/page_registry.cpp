/*
 * Maps short page keys to factories that create the pages, so that the code asking for a page
 * needs no page class. A lookup goes through page_class_for(), which reads the built-in table
 * unless a test has put its own in place.
 */
#include "app/shell/page_registry.h"

#include "app/page.h"
#include "pages/page_batch.h"
#include "pages/page_coherent.h"
#include "pages/page_passphrase.h"
#include "pages/page_random.h"
#include "pages/page_about.h"
#include "pages/page_analyse.h"
#include "pages/page_dashboard.h"
#include "pages/page_backup_browser.h"
#include "pages/page_history.h"
#include "pages/page_settings.h"
#include "pages/page_vault.h"

// Page classes (one include and one line per page).

namespace qf::app {

const std::vector<std::pair<std::string, PageFactory>>& page_classes()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The keys are the ones passed to show_page() elsewhere, such as "vlt"; renaming
    // one means changing those calls too.
    static const std::vector<std::pair<std::string, PageFactory>> classes = {
        {"dash", [](QWidget* area, PageHost* host) -> Page* { return new pages::PageDashboard(area, host); }},
        {"vlt", [](QWidget* area, PageHost* host) -> Page* { return new pages::PageVault(area, host); }},
        {"coh", [](QWidget* area, PageHost* host) -> Page* { return new pages::PageCoherent(area, host); }},
        {"rnd", [](QWidget* area, PageHost* host) -> Page* { return new pages::PageRandom(area, host); }},
        {"pph", [](QWidget* area, PageHost* host) -> Page* { return new pages::PagePassphrase(area, host); }},
        {"bat", [](QWidget* area, PageHost* host) -> Page* { return new pages::PageBatch(area, host); }},
        {"prm", [](QWidget* area, PageHost* host) -> Page* { return new pages::PageSettingsV3(area, host); }},
        {"abt", [](QWidget* area, PageHost* host) -> Page* { return new pages::PageAbout(area, host); }},
        {"his", [](QWidget* area, PageHost* host) -> Page* { return new pages::PageHistory(area, host); }},
        {"ana", [](QWidget* area, PageHost* host) -> Page* { return new pages::PageAnalyse(area, host); }},
        {"bkp", [](QWidget* area, PageHost* host) -> Page* { return new pages::PageBackupBrowser(area, host); }},
    };
    return classes;
}

namespace {
// Only borrowed: the test's table must outlive its use here, and setting null brings the built-in
// one back.
const std::vector<std::pair<std::string, PageFactory>>* g_test_classes = nullptr;
}

void set_page_classes_for_tests(const std::vector<std::pair<std::string, PageFactory>>* classes)
{
    g_test_classes = classes;
}

PageFactory page_class_for(const std::string& key)
{
    // A test table replaces the built-in one entirely, with no fallback for keys it lacks. The
    // first match wins if a key occurs twice.
    for (const auto& [k, factory] : g_test_classes ? *g_test_classes : page_classes()) {
        if (k == key) return factory;
    }
    // An unknown key gives an empty factory, so check the result before calling it.
    return {};
}

}  // namespace qf::app
