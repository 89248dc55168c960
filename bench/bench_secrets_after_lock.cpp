// How many copies of a vault's secrets a lock leaves in the process's memory,
// with the program's allocator (jemalloc in the release build): the vault
// page opens a vault of 22 known passwords (3 with one-time-code secrets),
// is used as a person would (table, detail pane, reveal, copy, entry dialog
// with a typed password, an edit, cards view and a details window), then
// locked; the process's readable and writable memory is then searched for
// every secret in its UTF-8 and UTF-16 forms, at once and again `seconds`
// later (the event loop running meanwhile).
//
//   bench_secrets_after_lock [seconds]    default: 60
//
// The same scenario is the test page_vault_secrets_test, where the
// sanitizer's allocator keeps every freed block (the strict count).
#include "bench_page_env.h"
#include "bench_support.h"

#include "support/vault_secrets_scenario.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace secrets = qf::testing::secrets;

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    qf::bench::offscreen_platform();
    QApplication app(argc, argv);
    const qf::bench::PageBenchEnv env;
    std::printf("bench_secrets_after_lock: %s; load %s\n", qf::bench::allocator_text().c_str(),
                qf::bench::load_text().c_str());

    const secrets::Needles needles = secrets::all_needles();
    secrets::write_vault_file();
    std::printf("before the unlock: %s\n",
                secrets::summary(qf::testing::scan_own_memory(needles.list), needles).c_str());

    int status = 0;
    {
        qf::testing::ScriptedPrompts prompts;
        qf::testing::FakePageHost host;
        qf::pages::PageVault page(nullptr, &host);
        page.resize(1280, 820);
        page.show();
        const std::string failed = secrets::unlock_use_and_lock(page, prompts, host);
        if (!failed.empty()) {
            std::fprintf(stderr, "bench_secrets_after_lock: %s\n", failed.c_str());
            return 1;
        }
        const auto after = qf::testing::scan_own_memory(needles.list);
        std::printf("right after the lock: %s\n", secrets::summary(after, needles).c_str());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < seconds * 1000LL) {
            QApplication::processEvents(QEventLoop::AllEvents, 100);
            QThread::msleep(50);
        }
        const auto later = qf::testing::scan_own_memory(needles.list);
        std::printf("%d s after the lock: %s\n", seconds, secrets::summary(later, needles).c_str());
        if (after.total() != 0 || later.total() != 0) status = 2;
    }
    return status;
}
