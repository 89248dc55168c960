// Timing of the vault page with a large vault (Qt offscreen): a full table
// redraw, one search keystroke's redraw, and an unlock compared with one
// bare Argon2id derivation. Prints medians in milliseconds and the resident
// memory with the vault open.
#include "app/ui_kit.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/paths_for_tests.h"
#include "core/search_index.h"
#include "core/settings_core.h"
#include "core/vault_io.h"
#include "pages/page_vault.h"
#include "sealcask/sealcask.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Takes its own copy, so sorting leaves the caller's list in the order measured. It reads the
// element at size / 2: index 7 of 15, index 1 of 3, the upper of the two middle ones for an even
// count. The list must hold at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the callable once and drops its result. Dividing nanoseconds by 1e6 keeps the fraction of a
// millisecond: 1,500,000 ns gives 1.5.
template <typename F>
double time_ms(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Linux only, through procfs. The prefix is six characters long; stol skips the blanks after it
// and stops at the unit. Gives -1 when the file or the line is absent.
long rss_kib()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Builds each entry from its index alone, so every run measures the same data. Entry 12 becomes
// "GitHub 12" with no category (12 % 3 is 0) and no TOTP secret; entry 10 has one.
qf::Json big_vault(int n)
{
    static const char* services[] = {"Google Drive", "Microsoft Outlook", "GitHub", "Netflix", "Freebox", "Banque Pop",
                                     "Steam", "Synology NAS", "Proxmox", "Slack"};
    qf::Json doc = qf::Json::object();
    doc["version"] = 1;
    qf::Json entries = qf::Json::array();
    for (int i = 0; i < n; ++i) {
        qf::Json e = qf::Json::object();
        e["id"] = "id-" + std::to_string(i);
        e["service"] = std::string(services[i % 10]) + " " + std::to_string(i);
        e["category"] = i % 3 == 0 ? "" : (i % 3 == 1 ? "Work" : "Perso");
        e["username"] = "user" + std::to_string(i) + "@example.org";
        e["site"] = "https://example.org/" + std::to_string(i);
        // Distinct indexes give distinct passwords. The product is an int: 9,999 * 7919 =
        // 79,182,081 fits, and the type holds up to i = 271,181.
        e["password"] = "Pw-" + std::to_string(i * 7919) + "-xyZ!";
        e["note"] = "note " + std::to_string(i);
        e["tag"] = "work, bank";
        e["tags"] = qf::Json::array({"work", "bank"});
        e["totp_secret"] = i % 10 == 0 ? "JBFHX9CSUMMI2IFV" : "";
        e["expiry_date"] = "";
        e["favorite"] = i % 17 == 0;
        e["security_score"] = 40 + i % 60;
        e["created"] = "2024-01-01T10:00:00";
        e["updated"] = "2024-06-01T10:00:00";
        entries.push_back(std::move(e));
    }
    doc["entries"] = std::move(entries);
    return doc;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The folder overrides come before the settings are reloaded and the vault path is asked for,
    // so the run works inside the temporary folder.
    qf::core::set_data_dir_for_tests(dir.path().toStdString());
    qf::core::set_user_home_for_tests((dir.path() + "/home").toStdString());
    qf::core::reload_core_settings();
    qf::core::set_vault_profile("PRO");
    qf::app::set_toast_sink_for_tests([](const QString&, const QString&) {});
    qf::testing::ScriptedPrompts prompts;

    const int n = 10000;
    const std::string password = "bench-master-password";
    // Sealed with the same password the scripted prompt gives later; otherwise the unlocks timed
    // below would fail.
    qf::core::write_file_atomic(qf::core::get_vault_path(), sealcask::encrypt_vault_dict(big_vault(n), password, "PRO"));

    // One bare Argon2id derivation.
    std::vector<double> kdf;
    const std::string salt(32, 'S');
    for (int i = 0; i < 3; ++i) kdf.push_back(time_ms([&] { (void)sealcask::derive_key_argon2id(password, salt); }));

    qf::pages::PageVault page(nullptr, nullptr);
    page.resize(1300, 800);
    page.show();
    std::vector<double> unlock;
    for (int i = 0; i < 3; ++i) {
        // Locking again makes every pass start from a locked page. It stays outside the timed
        // call, as does setting the prompt's answer.
        if (page.unlocked) page.lock_vault(true);
        prompts.string_answers = {QString::fromStdString(password)};
        unlock.push_back(time_ms([&] { page.ensure_unlocked(); }));
    }

    std::vector<double> redraw;
    // The event loop runs inside the timing so that the repaint queued by the refresh is counted
    // too.
    for (int i = 0; i < 15; ++i) redraw.push_back(time_ms([&] {
        page.refresh_table();
        QApplication::processEvents();
    }));

    std::vector<double> keystroke;
    const QString query = "github 12";
    for (int i = 0; i < 15; ++i) {
        // Types the nine-character query one prefix at a time: i = 0 gives "g", i = 8 the whole
        // text, i = 9 "g" again. Setting the text is not timed, the redraw is.
        page.findChild<QLineEdit*>("vaultSearch")->setText(query.left(1 + i % query.size()));
        keystroke.push_back(time_ms([&] {
            page.refresh_table();
            QApplication::processEvents();
        }));
    }

    // The pieces of an unlock, for the record.
    const qf::Json opened = qf::core::decrypt_vault_file(qf::core::get_vault_path(), password);
    std::vector<double> open_ms, save_ms, index_ms;
    for (int i = 0; i < 3; ++i) {
        open_ms.push_back(time_ms([&] { (void)qf::core::decrypt_vault_file(qf::core::get_vault_path(), password); }));
        // Writes back the document opened above, so the next pass opens the file saved here.
        save_ms.push_back(time_ms([&] { qf::core::save_vault_to_disk(opened, password, "auto_save"); }));
        index_ms.push_back(time_ms([&] { qf::core::get_search_index().rebuild(opened["entries"]); }));
    }

    std::printf("entries: %d\n", n);
    std::printf("open file median: %.1f ms, save median: %.1f ms, index rebuild median: %.1f ms\n", median(open_ms),
                median(save_ms), median(index_ms));
    std::printf("refresh_table median: %.2f ms (target < 50)\n", median(redraw));
    std::printf("search keystroke redraw median: %.2f ms (target < 16)\n", median(keystroke));
    std::printf("Argon2id derivation median: %.1f ms\n", median(kdf));
    std::printf("unlock median: %.1f ms = %.2f x derivation (target <= 2.5)\n", median(unlock),
                median(unlock) / median(kdf));
    // The last unlock pass left the page open. The figure covers the whole process, including the
    // separately decrypted document.
    std::printf("RSS with the vault open: %.1f MB (target < 250)\n", static_cast<double>(rss_kib()) / 1024.0);
    qf::core::set_data_dir_for_tests({});
    qf::core::set_user_home_for_tests({});
    return 0;
}
