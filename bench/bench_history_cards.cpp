// Timing of the cards view, the history page and the rotation store (Qt
// offscreen):
//   - building the cards view of a 1,000-entry vault, and showing it at
//     1280x820 (targets: under 300 ms);
//   - one filter change of the history page over a full timeline (100
//     events) with 500 history records in the main window: the page's
//     whole redraw (events, filter, counts, day groups, list), shown at
//     1280x820 (target: under 30 ms); and the rules alone.
//   - the pending-rotation check over 10,000 records, read from the store's
//     file beforehand (target: under 20 ms), and the file's reading.
// Prints medians in milliseconds (and the eager build of every card, for
// comparison).
#include "analysis/history_timeline.h"
#include "components/vault_cards_view.h"
#include "core/atomic_file.h"
#include "core/dates.h"
#include "core/paths.h"
#include "pages/page_history.h"
#include "pages/vault_access.h"
#include "support/fake_page_host.h"
#include "vault/password_rotation.h"
#include "vault/vault_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Takes the samples by value, so sorting leaves the caller's vector in run order. The vector must
// not be empty. With the odd run counts used here the result is the exact middle sample (7 runs
// give index 3); an even count would give the upper of the two middle ones.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs `f` once and returns its elapsed time, fractions of a millisecond included. Whatever `f`
// returns is dropped, so callers bring results out through reference captures.
template <typename F>
double time_ms(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Every field derives from the index, so each run sees the same vault. The remainders mix full and
// sparse cards: entry 0 has no category and no username but has a TOTP secret, is a favorite and
// scores 30.
qf::Json entries_of(int n)
{
    static const char* services[] = {"Google Drive", "Microsoft Outlook", "GitHub", "Netflix", "Freebox",
                                     "Banque Pop",   "Steam",             "Synology", "Proxmox", "Slack"};
    qf::Json entries = qf::Json::array();
    for (int i = 0; i < n; ++i) {
        qf::Json e = qf::Json::object();
        e["id"] = "id-" + std::to_string(i);
        e["service"] = std::string(services[i % 10]) + " " + std::to_string(i);
        e["category"] = i % 3 == 0 ? "" : (i % 3 == 1 ? "Work" : "Perso");
        e["username"] = i % 4 == 0 ? "" : "user" + std::to_string(i) + "@example.org";
        // The product is an int and fits for indexes up to 271,181, so a much larger vault needs a
        // wider type here.
        e["password"] = "Pw-" + std::to_string(i * 7919) + "-xyZ!";
        e["totp_secret"] = i % 10 == 0 ? "JBFHX9CSUMMI2IFV" : "";
        e["favorite"] = i % 17 == 0;
        e["security_score"] = 30 + i % 70;
        e["updated"] = "2024-06-01T10:00:00";
        entries.push_back(std::move(e));
    }
    return entries;
}

void bench_cards()
{
    const qf::Json entries = entries_of(1000);
    std::vector<double> build, shown, jump;
    for (int run = 0; run < 7; ++run) {
        // A fresh window per run makes every build start without cards. The view is its child and
        // is destroyed with it at the end of the iteration.
        QWidget window;
        window.resize(1280, 820);
        qf::components::VaultCardsView* view = nullptr;
        build.push_back(time_ms([&] { view = new qf::components::VaultCardsView(&window, entries); }));
        view->resize(1000, 700);
        // Adds this run's build time to the showing time, since the target covers both together.
        // Events are processed inside the timed part because `show()` leaves layout and painting
        // to the event loop.
        shown.push_back(build.back() + time_ms([&] {
                            window.show();
                            QApplication::processEvents();
                        }));
        jump.push_back(time_ms([&] {
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
            QApplication::processEvents();
        }));
    }
    std::printf("cards view, 1000 entries: build %.1f ms, build+show %.1f ms (target < 300); "
                "jump to the last row %.1f ms\n",
                median(build), median(shown), median(jump));
    // The window is shown before the clock starts, so the figure below is only what `build_all`
    // adds to an ordinary showing. It is a single run, not a median.
    QWidget window;
    auto* view = new qf::components::VaultCardsView(&window, entries);
    window.show();
    const double eager = time_ms([&] {
        view->build_all();
        QApplication::processEvents();
    });
    std::printf("  (every card built at once instead: %.0f ms more)\n", eager);
}

// A full timeline (100 events) of a vault with 500 history records behind
// it, in the proportions a busy day gives.
qf::Json full_timeline_document()
{
    // Read in parallel with `actions` by the same index. Over 100 events this gives 40 vault, 40
    // generator and 20 system, so no filter comes up empty.
    static const char* origins[] = {"vault", "generator", "system", "vault", "generator"};
    static const char* actions[] = {"copy_password", "Random", "Batch", "Vault", "clipboard:random"};
    qf::Json timeline = qf::Json::array();
    // Read once, so the events lie exactly one hour apart, newest first. The last is 99 hours old,
    // which spreads the timeline over several day groups.
    const qf::core::DateTime now = qf::core::now_local();
    for (int i = 0; i < 100; ++i) {
        timeline.push_back({{"timestamp", now.add_seconds(-3600.0 * i).isoformat()},
                            {"origin", origins[i % 5]},
                            {"action", actions[i % 5]},
                            {"details", "Mail (Perso) #" + std::to_string(i)}});
    }
    return {{"version", 1}, {"entries", qf::Json::array()}, {"metadata", {{"timeline", timeline}}}};
}

// The vault page as the history page sees it: its document.
class TimelineSource : public qf::app::Page, public qf::app::VaultPageServices, public qf::pages::VaultAccess {
public:
    TimelineSource() : Page(nullptr, nullptr) {}
    bool is_unlocked() const override { return true; }
    const qf::Json* vault_document() const override { return &doc; }
    qf::vault::VaultSession& session() override { return vault_session; }
    qf::vault::VaultSession vault_session;
    // Refers to the session's own data, so filling `doc` also fills what `session()` exposes.
    // `vault_session` has to stay declared above it, because members are initialised in
    // declaration order.
    qf::Json& doc = vault_session.vault_data;
};

void bench_history()
{
    const char* filters[] = {"all", "vault", "generator", "system"};
    TimelineSource source;
    source.doc = full_timeline_document();
    qf::testing::FakePageHost host;
    host.page_map["vlt"] = &source;
    for (int i = 0; i < 500; ++i) host.history_list.push_back({{"origin", "Random"}, {"details", std::to_string(i)}});
    // Declared after `source` and `host` so that it is destroyed first: the page inside it was
    // given a pointer to the host, and the host one to the source.
    QWidget window;
    window.resize(1280, 820);
    auto* page = new qf::pages::PageHistory(&window, &host);
    page->resize(1080, 820);
    window.show();
    // Gets the first layout and drawing out of the way, so the runs below time filter changes
    // only.
    QApplication::processEvents();
    std::vector<double> redraw;
    for (int run = 0; run < 41; ++run) {
        redraw.push_back(time_ms([&] {
            // Two successive runs never use the same filter, so from the second run on each call
            // is a real change.
            page->set_filter(filters[run % 4]);
            QApplication::processEvents();
        }));
    }
    std::vector<double> rules;
    for (int run = 0; run < 41; ++run) {
        rules.push_back(time_ms([&] {
            const auto events = qf::analysis::load_timeline_events(source.doc);
            // Every third run also searches for "mail", which occurs in the details of every
            // event, though with a capital M.
            const auto shown = qf::analysis::filter_events(events, filters[run % 4], run % 3 ? "" : "mail");
            const auto counts = qf::analysis::count_events(events, qf::core::now_local());
            const auto groups = qf::analysis::group_by_day(shown, qf::core::now_local().date());
            // Stops the bench if the rules lose events. The total is counted before filtering and
            // must be 100 whatever the filter; the groups come from the filtered events and must
            // not be empty.
            if (counts.total != 100 || groups.empty()) std::abort();
        }));
    }
    std::printf("history page, full timeline, 500 history records: redraw per filter change %.2f ms "
                "(target < 30); rules alone %.2f ms\n",
                median(redraw), median(rules));
}

// 10,000 rotation records, one in ten disabled, their next dates spread from
// 20 days ago to 100 days ahead.
void bench_rotations()
{
    QTemporaryDir tmp;
    const std::filesystem::path store_dir = std::filesystem::path(tmp.path().toStdString()) / ".quillforge";
    std::filesystem::create_directories(store_dir);
    const qf::core::DateTime now = qf::core::now_local();
    qf::Json records = qf::Json::object();
    for (int i = 0; i < 10000; ++i) {
        qf::Json r = qf::Json::object();
        r["enabled"] = i % 10 != 0;
        r["interval_days"] = 90;
        r["notify_days_before"] = 7;
        // Offsets run from -20 to 99 days. Record 25 is due in 5 days, inside its 7-day notice;
        // its last rotation, 85 days ago, is the 90-day interval earlier.
        r["next_rotation"] = now.add_days(i % 120 - 20).add_micros(123456).isoformat();
        r["last_rotation"] = now.add_days(i % 120 - 110).add_micros(123456).isoformat();
        r["auto_generate"] = true;
        r["notify_enabled"] = true;
        // The 12-digit base keeps all keys the same length and in UUID form; adding up to 9,999
        // never changes the digit count.
        records["00000000-0000-4000-8000-" + std::to_string(100000000000 + i)] = std::move(r);
    }
    qf::core::write_file_atomic(store_dir / qf::vault::ROTATION_FILE_NAME, qf::json_dumps_indent(records));
    qf::vault::PasswordRotation store(store_dir);
    std::vector<double> load, check;
    qf::Json pending;
    for (int run = 0; run < 11; ++run) {
        // Reading is timed apart from the check, so the check's figure contains no file access.
        load.push_back(time_ms([&] { store.load_rotations(); }));
        check.push_back(time_ms([&] { pending = store.check_pending_rotations(); }));
    }
    std::printf("pending rotations, 10,000 records: check %.2f ms (target < 20), due now %zu, due soon %zu; "
                "file read %.1f ms\n",
                median(check), pending["due_now"].size(), pending["due_soon"].size(), median(load));
}

}  // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed. Offscreen
    // lets the bench run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench_cards();
    bench_history();
    bench_rotations();
    return 0;
}
