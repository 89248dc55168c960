// Click-to-hidden of the vault page's PANIC button beside its Lock button,
// with a large vault open (Qt offscreen, the real key derivation): from the
// click to the moment the table is empty and the detail pane shows nothing
// ("emptied"), and to the first paint of the table after that ("on
// screen"), when no secret of the vault is drawn any more. Also the whole
// click (panic writes its flag to the vault file before the key goes).
// Medians of 9 rounds of each, alternated, in one run.
//
//   bench_panic_lock [entries]        (default 40,000)
#include "bench_support.h"

#include "app/ui_kit.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/settings_core.h"
#include "core/vault_io.h"
#include "pages/page_vault.h"
#include "pages/page_vault_table_model.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* PASSWORD = "bench-master-password";

// The page's PANIC button, found by the text it shows.
QPushButton* panic_button(const QWidget& page)
{
    for (QPushButton* b : page.findChildren<QPushButton*>())
        if (b->text() == "!! PANIC !!") return b;
    return nullptr;
}

// Times, from the click, of the emptied table and detail pane and of the
// table's first paint after that.
class HiddenClock : public QObject {
public:
    HiddenClock(qf::pages::PageVault& page) : page_(page)
    {
        connect(page.findChild<QTableView*>("vaultTable")->model(), &QAbstractItemModel::modelReset, this, [this] { check(); });
        page.findChild<QTableView*>("vaultTable")->viewport()->installEventFilter(this);
    }
    void start()
    {
        clock_.start();
        emptied_ms = painted_ms = -1;
    }
    double emptied_ms = -1;
    double painted_ms = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && emptied_ms >= 0 && painted_ms < 0 && watched == page_.findChild<QTableView*>("vaultTable")->viewport())
            painted_ms = elapsed();
        return false;
    }

private:
    void check()
    {
        if (emptied_ms >= 0 || !clock_.isValid()) return;
        if (page_.visible_row_count() == 0) emptied_ms = elapsed();
    }
    double elapsed() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }

    qf::pages::PageVault& page_;
    QElapsedTimer clock_;
};

struct Round {
    double emptied = 0, painted = 0, click = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const int entries = argc > 1 ? std::atoi(argv[1]) : 40000;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qf::core::set_data_dir_for_tests(dir.path().toStdString());
    qf::core::set_user_home_for_tests((dir.path() + "/home").toStdString());
    qf::core::reload_core_settings();
    qf::core::set_vault_profile("PRO");
    qf::app::set_toast_sink_for_tests([](const QString&, const QString&) {});
    qf::testing::ScriptedPrompts prompts;

    const qf::Json document = qf::bench::bench_vault(entries);
    qf::core::save_vault_to_disk(document, PASSWORD, "auto_save");

    qf::pages::PageVault page(nullptr, nullptr);
    page.resize(1280, 820);
    page.show();
    QApplication::processEvents();
    HiddenClock hidden(page);

    // Opens the vault, shows a record and its password, and paints it all.
    auto open_and_show = [&] {
        page.session().adopt(document, qf::core::Secret(std::string(PASSWORD)));
        // As the unlock leaves them: Lock on, Unlock off (a disabled button
        // ignores its click).
        page.findChild<QPushButton*>("vaultUnlock")->setEnabled(false);
        page.findChild<QPushButton*>("vaultLock")->setEnabled(true);
        page.refresh_table();
        page.select_entry_at(3);
        page.reveal_password_5s();
        QApplication::processEvents();
    };
    auto measure = [&](QPushButton* button) {
        open_and_show();
        Round r;
        QElapsedTimer t;
        hidden.start();
        t.start();
        button->click();
        r.click = static_cast<double>(t.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        r.emptied = hidden.emptied_ms;
        r.painted = hidden.painted_ms;
        if (page.unlocked || r.emptied < 0 || r.painted < 0) {
            std::fprintf(stderr, "bench_panic_lock: the click did not hide the vault (unlocked %d, emptied %.1f, painted %.1f)\n",
                         int(page.unlocked), r.emptied, r.painted);
            std::exit(1);
        }
        return r;
    };

    std::vector<double> lock_emptied, lock_painted, lock_click, panic_emptied, panic_painted, panic_click;
    for (int i = 0; i < 9; ++i) {
        const Round lock = measure(page.findChild<QPushButton*>("vaultLock"));
        const Round panic = measure(panic_button(page));
        lock_emptied.push_back(lock.emptied);
        lock_painted.push_back(lock.painted);
        lock_click.push_back(lock.click);
        panic_emptied.push_back(panic.emptied);
        panic_painted.push_back(panic.painted);
        panic_click.push_back(panic.click);
    }
    using qf::bench::median;
    std::printf("vault page, %d entries; load %s; %s\n", entries, qf::bench::load_text().c_str(),
                qf::bench::allocator_text().c_str());
    std::printf("medians of 9, ms from the click   emptied   on screen   whole click\n");
    std::printf("  Lock                             %7.1f   %9.1f   %11.1f\n", median(lock_emptied),
                median(lock_painted), median(lock_click));
    std::printf("  PANIC                            %7.1f   %9.1f   %11.1f\n", median(panic_emptied),
                median(panic_painted), median(panic_click));
    std::printf("PANIC / Lock, on screen: %.2f\n", median(panic_painted) / median(lock_painted));
    return 0;
}
