// Timing of the vault page's whole-vault security audit with a large vault
// (Qt offscreen): from the "Security Audit" click (no row selected) to the
// report window shown and painted. Prints the median in milliseconds.
#include "analysis/audit_report_window.h"
#include "app/ui_kit.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "pages/page_vault.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 10,000 entries: a weak password in every 300th, a reused one in every
// 500th, a stale date in every 400th, an expiry date in every 7th.
qf::Json big_vault(int n)
{
    qf::Json doc = {{"version", 1}, {"entries", qf::Json::array()}};
    for (int i = 0; i < n; ++i) {
        qf::Json e = qf::Json::object();
        e["id"] = "id-" + std::to_string(i);
        e["service"] = "Service " + std::to_string(i);
        e["username"] = "user" + std::to_string(i % 900) + "@example.org";
        e["password"] = i % 300 == 0 ? "abc" + std::to_string(i)
                        : i % 500 == 0 ? std::string("Shared-Pw-2024!")
                                       : "Pw-" + std::to_string(i * 7919) + "-xyZ!q";
        e["note"] = i % 5 == 0 ? "" : "note " + std::to_string(i);
        e["created"] = "2024-01-01T10:00:00";
        e["updated"] = i % 400 == 0 ? "2022-01-01T10:00:00" : "2026-11-01T10:00:00";
        if (i % 7 == 0) e["expiry_date"] = "2027-01-10";
        doc["entries"].push_back(std::move(e));
    }
    return doc;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qf::core::set_data_dir_for_tests(dir.path().toStdString());
    qf::core::set_user_home_for_tests((dir.path() + "/home").toStdString());
    qf::core::reload_core_settings();
    qf::core::set_vault_profile("PRO");
    qf::app::set_toast_sink_for_tests([](const QString&, const QString&) {});
    qf::testing::ScriptedPrompts prompts;

    const int n = 10000;
    qf::pages::PageVault page(nullptr, nullptr);
    page.resize(1300, 800);
    page.show();
    page.session().adopt(big_vault(n), qf::core::Secret(std::string("bench-master-password")));
    page.refresh_table();
    QApplication::processEvents();

    std::vector<double> audit;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer t;
        t.start();
        page.findChild<QPushButton*>("detailAudit")->click();
        QApplication::processEvents();
        audit.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<qf::analysis::AuditReportWindow*>(w)) w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::printf("entries: %d\n", n);
    std::printf("security audit click to report window median: %.1f ms (target < 300)\n", median(audit));
    qf::core::set_data_dir_for_tests({});
    qf::core::set_user_home_for_tests({});
    return 0;
}
