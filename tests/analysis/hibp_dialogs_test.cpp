/*
 * Runs the breach check dialog, the vault scan dialog and the vault page's buttons, and compares
 * label texts, colours, toasts and call counts with fixed expectations. The fixture replaces toast
 * output, name lookup and the HTTPS request with its own functions, steered by the online and
 * fail_requests switches. A test opens a dialog below the shared parent widget, calls settle() so
 * that the background workers finish and their updates arrive, and then reads the widgets by
 * object name. Two tests swap in their own transport, one of them to send real HTTPS requests to a
 * local server.
 */
#include "analysis/hibp_dialogs.h"
#include "analysis/hibp.h"
#include "analysis/hibp_transport.h"
#include "app/ui_kit.h"
#include "pages/page_vault.h"

#include "range_test_server.h"
#include "support/widgets.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace qf::analysis {
namespace {

// A SHA-1 digest is 40 hex digits. Dropping the first five, which are the part sent to the
// service, leaves the 35 that an answer line carries, in upper case as in the range format.
QByteArray suffix_of(const std::string& password)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(password), QCryptographicHash::Sha1)
        .toHex()
        .toUpper()
        .mid(5);
}

struct Toast {
    QString message, kind;
};

// Answers from a table of breached passwords, counts requests and resolver
// calls, and captures toasts; everything restored afterwards.
class BreachDialogs : public ::testing::Test {
protected:
    // The installed functions capture this, so they must not outlive the fixture; TearDown()
    // replaces them with empty ones.
    void SetUp() override
    {
        app::set_toast_sink_for_tests([this](const QString& m, const QString& k) { toasts.push_back({m, k}); });
        // The online flag stands for the network. The counter shows whether a check got as far as
        // the name lookup, which a blank password must not.
        set_hibp_resolver_for_tests([this](const std::string&, int, double) {
            ++resolves;
            return online.load();
        });
        // The request is ignored: whatever prefix is asked for, the reply lists the whole table. A
        // password is therefore reported as breached only if the code under test finds its own
        // suffix among the lines.
        set_hibp_transport_for_tests([this](const HibpRequest&) {
            ++requests;
            HibpReply reply;
            if (fail_requests.load()) {
                reply.kind = HibpReply::Kind::HttpError;
                reply.error = "Too Many Requests";
                return reply;
            }
            reply.kind = HibpReply::Kind::Answered;
            // Requests may come from several workers at once, so they take turns reading the
            // table.
            std::lock_guard lock(mutex);
            for (const auto& [password, count] : breached)
                reply.body += suffix_of(password) + ":" + QByteArray::number(count) + "\r\n";
            reply.body += QByteArray(35, '0') + ":0\r\n";  // padding
            return reply;
        });
        // Dialogs are opened as children of this widget, which is how dialog() finds them. It is
        // new for each test, so no window carries over from one test to the next.
        parent = std::make_unique<QWidget>();
    }

    void TearDown() override
    {
        // Windows go first, while the replaced functions are still in place; parent itself is
        // destroyed later, with the fixture's members.
        close_all();
        set_hibp_transport_for_tests({});
        set_hibp_resolver_for_tests({});
        app::set_toast_sink_for_tests({});
    }

    // Must run between opening a dialog and reading its result. An ASSERT returns only from the
    // function it stands in, so a timeout here marks the test as failed but the calling test still
    // goes on.
    static void settle()
    {
        // qWaitFor() keeps the event loop running while it waits, so updates that workers post to
        // the dialogs are handled meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([] { return active_breach_workers() == 0; }, 15000));
        // The worker count can reach zero while a last update is still queued; these extra rounds
        // deliver it before the test looks at the labels.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // findChild() searches all levels below parent and gives null when no dialog has the name.
    QDialog* dialog(const char* name) const { return parent->findChild<QDialog*>(name); }

    // A missing dialog or label comes back as a marker text instead of a null pointer, so the
    // comparison fails with a readable message and the test carries on.
    QString text(const char* dialog_name, const char* label) const
    {
        QDialog* d = dialog(dialog_name);
        if (!d) return "<no dialog>";
        auto* l = d->findChild<QLabel*>(label);
        return l ? l->text() : "<no label>";
    }

    // Takes what follows the first "color: " up to the next semicolon: "color: #ef4444;
    // font-weight: bold" gives "#ef4444". A "background-color: " placed earlier in the style would
    // match first. The dialog and the label must exist, as neither pointer is tested.
    QString colour(const char* dialog_name, const char* label) const
    {
        auto* l = dialog(dialog_name)->findChild<QLabel*>(label);
        return l->styleSheet().section("color: ", 1).section(';', 0, 0);
    }

    // (tag, service, detail) of every row, top to bottom.
    std::vector<std::array<QString, 3>> rows() const
    {
        std::vector<std::array<QString, 3>> out;
        QWidget* list = dialog("hibp_scan_dialog")->findChild<QWidget*>("hibp_rows");
        for (QObject* child : list->children()) {
            auto* row = qobject_cast<QWidget*>(child);
            // children() lists every QObject, layouts included; the cast gives null for those, and
            // the name test drops widgets that are not rows.
            if (!row || row->objectName() != "hibp_row") continue;
            out.push_back({row->findChild<QLabel*>("hibp_row_tag")->text(),
                           row->findChild<QLabel*>("hibp_row_service")->text(),
                           row->findChild<QLabel*>("hibp_row_detail")->text()});
        }
        return out;
    }

    // findChild() returns one match at a time, so the loop repeats until none with that name is
    // left; deleting a dialog also takes it out of parent. Table tests call this after each case,
    // or dialog() could return the window of an earlier one.
    void close_all()
    {
        for (const char* name : {"hibp_check_dialog", "hibp_scan_dialog"})
            while (QDialog* d = dialog(name)) delete d;
    }

    std::unique_ptr<QWidget> parent;
    // Not covered by the mutex; the tests read it only after settle().
    std::vector<Toast> toasts;
    // Changed by the replaced functions while workers run and read by the test, hence atomic.
    std::atomic<int> resolves = 0, requests = 0;
    std::atomic<bool> online = true, fail_requests = false;
    std::mutex mutex;
    // Seven-digit counts make the dialogs show two thousands separators, as in 2,427,985.
    std::map<std::string, long long> breached = {{"password1", 2427985}, {"qwerty", 1234567}};
};

// The two counters pin the order of the steps: a blank password stops before the lookup (0 and 0),
// a failed lookup stops before the request (1 and 0), and anything else makes both (1 and 1).
TEST_F(BreachDialogs, SingleEntryStates)
{
    struct Case {
        const char* name;
        Json entry;
        bool online, fail;
        QString status, colour;
        int resolves, requests;
        bool toast;
    };
    // "  qwerty\t" must give the table's 1,234,567, which works only if the blanks are stripped
    // before hashing. Offline and HTTP error show the same status and toast, so only the request
    // count tells them apart.
    const std::vector<Case> cases = {
        {"no password", {{"service", "Mail"}, {"password", "   "}}, true, false, "No password set", "#64748b", 0, 0,
         false},
        {"compromised, blanks stripped", {{"service", "Mail"}, {"password", "  qwerty\t"}}, true, false,
         "COMPROMISED — found 1,234,567x in breaches", "#ef4444", 1, 1, false},
        {"safe", {{"name", "Bank"}, {"password", "Zq8#unusual-pass"}}, true, false,
         "Safe — not found in any known breach", "#22c55e", 1, 1, false},
        {"offline", {{"service", "Mail"}, {"password", "qwerty"}}, false, false,
         "Could not check — network unavailable", "#f59e0b", 1, 0, true},
        {"HTTP error", {{"service", "Mail"}, {"password", "qwerty"}}, true, true,
         "Could not check — network unavailable", "#f59e0b", 1, 1, true},
    };
    for (const auto& c : cases) {
        // The counters and toasts add up over the whole test, so each case starts them from zero.
        resolves = 0;
        requests = 0;
        toasts.clear();
        online = c.online;
        fail_requests = c.fail;
        show_hibp_check_dialog(parent.get(), c.entry);
        QDialog* d = dialog("hibp_check_dialog");
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_TRUE(d->isModal()) << c.name;
        EXPECT_EQ(d->size(), QSize(420, 260)) << c.name;
        settle();
        EXPECT_EQ(text("hibp_check_dialog", "hibp_status"), c.status) << c.name;
        EXPECT_EQ(colour("hibp_check_dialog", "hibp_status"), c.colour) << c.name;
        EXPECT_EQ(resolves.load(), c.resolves) << c.name;
        EXPECT_EQ(requests.load(), c.requests) << c.name;
        // An ASSERT, because toasts[0] is read next and would be out of range in an empty list.
        ASSERT_EQ(toasts.size(), c.toast ? 1u : 0u) << c.name;
        if (c.toast) {
            EXPECT_EQ(toasts[0].message, "HIBP: connexion réseau indisponible.");
            EXPECT_EQ(toasts[0].kind, "warning");
        }
        close_all();
    }
    // An empty service counts as missing, so the title falls back to the entry's name.
    show_hibp_check_dialog(parent.get(), {{"service", ""}, {"name", "Bank"}, {"password", ""}});
    EXPECT_EQ(dialog("hibp_check_dialog")->windowTitle(), "Breach Check — Bank");
    settle();
}

// Of five entries, the one with only blanks gets no row, which leaves four. " password1 " equals
// "password1" once stripped, so those four rows need only three requests.
TEST_F(BreachDialogs, ScanSharesRequestsAndCountsEveryRow)
{
    const Json vault = Json::parse(R"({"entries": [
        {"service": "Mail", "password": "password1"},
        {"service": "Shop", "password": "   "},
        {"service": "Forum", "password": " password1 "},
        {"name": "Bank", "password": "Zq8#unusual-pass"},
        {"password": "qwerty"}
    ]})");
    show_vault_breach_scan(parent.get(), vault);
    QDialog* d = dialog("hibp_scan_dialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Vault Breach Scan — Have I Been Pwned");
    EXPECT_EQ(d->width(), 540);
    EXPECT_TRUE(d->isModal());
    settle();
    EXPECT_EQ(requests.load(), 3);  // password1 once for two entries
    const auto r = rows();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], (std::array<QString, 3>{"BREACH", "Mail", "Found 2,427,985x in breaches — change immediately"}));
    EXPECT_EQ(r[1], (std::array<QString, 3>{"BREACH", "Forum", "Found 2,427,985x in breaches — change immediately"}));
    EXPECT_EQ(r[2], (std::array<QString, 3>{"SAFE", "Bank", "Not found in any known breach"}));
    // The last entry has neither service nor name and is shown as "Unknown".
    EXPECT_EQ(r[3][0], "BREACH");
    EXPECT_EQ(r[3][1], "Unknown");
    EXPECT_EQ(text("hibp_scan_dialog", "hibp_progress_text"), "4 / 4 checked");
    // Compared with the bar's own maximum, so the test doesn't depend on the scale the dialog
    // uses.
    EXPECT_EQ(d->findChild<QProgressBar*>("hibp_progress")->value(), d->findChild<QProgressBar*>("hibp_progress")->maximum());
    // The summary counts rows, not distinct passwords: password1 twice and qwerty once make 3.
    EXPECT_EQ(text("hibp_scan_dialog", "hibp_summary"), "WARNING: 3 compromised password(s) found — change them now");
    EXPECT_EQ(colour("hibp_scan_dialog", "hibp_summary"), "#ef4444");
    EXPECT_TRUE(toasts.empty());
}

TEST_F(BreachDialogs, ScanSummaries)
{
    struct Case {
        const char* name;
        const char* vault;
        bool online, fail;
        QString progress, summary, colour;
        size_t rows;
        std::vector<QString> toasts;
    };
    // A missing password key is treated like an empty password, and a vault that is not an object
    // like one without entries. In "requests fail" the progress text reaches 2 / 2 because it
    // counts rows dealt with, while the summary reports 0 checked. Offline, the scan stops before
    // any row is added and leaves the summary empty.
    const std::vector<Case> cases = {
        {"all clear", R"({"entries": [{"service": "A", "password": "Zq8#unusual-pass"}]})", true, false,
         "1 / 1 checked", "All clear — 1 passwords checked, 0 breaches found", "#22c55e", 1, {}},
        {"no password anywhere", R"({"entries": [{"service": "A", "password": ""}, {"service": "B"}]})", true, false,
         "0 / 0 checked", "All clear — 0 passwords checked, 0 breaches found", "#22c55e", 0, {}},
        {"not a document", R"([1, 2])", true, false, "0 / 0 checked",
         "All clear — 0 passwords checked, 0 breaches found", "#22c55e", 0, {}},
        // Rows that could not be checked are never counted clean.
        {"requests fail", R"({"entries": [{"service": "A", "password": "x1"}, {"service": "B", "password": "x2"}]})",
         true, true, "2 / 2 checked", "WARNING: 2 password(s) could not be checked — 0 checked, 0 breaches found",
         "#f59e0b", 2, {}},
        {"offline", R"({"entries": [{"service": "A", "password": "x1"}]})", false, false,
         "Réseau indisponible — scan annulé.", "", "#e5e7eb", 0,
         {"HIBP : réseau indisponible — Breach Scan annulé. Vérifiez votre connexion."}},
    };
    for (const auto& c : cases) {
        toasts.clear();
        online = c.online;
        fail_requests = c.fail;
        show_vault_breach_scan(parent.get(), Json::parse(c.vault));
        settle();
        EXPECT_EQ(text("hibp_scan_dialog", "hibp_progress_text"), c.progress) << c.name;
        EXPECT_EQ(text("hibp_scan_dialog", "hibp_summary"), c.summary) << c.name;
        EXPECT_EQ(colour("hibp_scan_dialog", "hibp_summary"), c.colour) << c.name;
        EXPECT_EQ(rows().size(), c.rows) << c.name;
        ASSERT_EQ(toasts.size(), c.toasts.size()) << c.name;
        for (size_t i = 0; i < toasts.size(); ++i) {
            EXPECT_EQ(toasts[i].message, c.toasts[i]) << c.name;
            EXPECT_EQ(toasts[i].kind, "warning") << c.name;
        }
        if (c.fail) {
            for (const auto& row : rows()) {
                EXPECT_EQ(row[0], "SKIP");
                EXPECT_EQ(row[2], "Could not check (network unavailable)");
            }
        }
        close_all();
    }
}

// A service name is the user's own text: the dialogs show it as it was
// typed, never as markup.
TEST_F(BreachDialogs, ServiceNamesShowAsTyped)
{
    // Qt's default label format guesses from the text, and these tags would be taken for rich
    // text; only an explicit PlainText shows them literally.
    const QString name = "<b>Mail</b> & <i>Co</i>";
    show_vault_breach_scan(parent.get(), {{"entries", {{{"service", name.toStdString()}, {"password", "qwerty"}}}}});
    settle();
    auto* service = dialog("hibp_scan_dialog")->findChild<QLabel*>("hibp_row_service");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->text(), name);
    EXPECT_EQ(service->textFormat(), Qt::PlainText);
    close_all();

    show_hibp_check_dialog(parent.get(), {{"service", name.toStdString()}, {"password", "qwerty"}});
    settle();
    // Every label of the dialog is collected, since all of them must be plain text, not just the
    // one with the service name.
    const QList<QLabel*> labels = dialog("hibp_check_dialog")->findChildren<QLabel*>();
    const auto target = std::find_if(labels.begin(), labels.end(),
                                     [&](const QLabel* l) { return l->text() == "Checking password for: " + name; });
    ASSERT_NE(target, labels.end());
    EXPECT_EQ((*target)->textFormat(), Qt::PlainText);
    for (const QLabel* label : labels) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

// Replaces the transport from SetUp(); TearDown() clears this one in the same way.
TEST_F(BreachDialogs, MixedBreachAndUncheckedSaysBoth)
{
    // The first request succeeds, later ones fail.
    set_hibp_transport_for_tests([this](const HibpRequest&) {
        HibpReply reply;
        // The atomic increment hands the value 0 to exactly one request, even if two arrive
        // together. That reply contains only qwerty's suffix, so BREACH in row A also requires the
        // first entry's password to be asked for first.
        if (requests++ == 0) {
            reply.kind = HibpReply::Kind::Answered;
            reply.body = suffix_of("qwerty") + ":5\r\n";
        } else {
            reply.kind = HibpReply::Kind::NoConnection;
            reply.error = "timed out";
        }
        return reply;
    });
    show_vault_breach_scan(parent.get(), Json::parse(R"({"entries": [{"service": "A", "password": "qwerty"},
        {"service": "B", "password": "other"}]})"));
    settle();
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0], "BREACH");
    EXPECT_EQ(r[1][0], "SKIP");
    EXPECT_EQ(text("hibp_scan_dialog", "hibp_summary"),
              "WARNING: 1 compromised password(s) found — change them now; 1 password(s) could not be checked");
}

// Both dialogs are deleted before settle() runs, so their workers end with no window to update.
// Being offline, the scan and the single check each still raise one toast, which makes 2.
TEST_F(BreachDialogs, ClosedDialogIgnoresLaterUpdates)
{
    online = false;  // the scan's toast still appears after the window is gone
    show_vault_breach_scan(parent.get(), Json::parse(R"({"entries": [{"service": "A", "password": "x"}]})"));
    delete dialog("hibp_scan_dialog");
    show_hibp_check_dialog(parent.get(), {{"service", "A"}, {"password", "x"}});
    delete dialog("hibp_check_dialog");
    settle();
    EXPECT_EQ(toasts.size(), 2u);
}

TEST_F(BreachDialogs, ScanAgainstLocalHttpsServer)
{
    const QByteArray breached_suffix = suffix_of("password1");
    testing::RangeTestServer server([&](const QByteArray& path) {
        testing::RangeAnswer a;
        if (path.endsWith("/range/00000")) a.status = 500;  // never asked
        // Both prefixes get this same body. Bank comes out as SAFE because its suffix isn't in it,
        // not because the server tells the two requests apart.
        a.body = QByteArray(35, 'F') + ":0\r\n" + breached_suffix + ":2427985\r\n";
        return a;
    });
    const QList<QSslCertificate> ca = {testing::load_cert("ca.crt")};
    const quint16 port = server.port();
    // Port and certificates are captured by value, so workers use their own copies. Only host and
    // port change; path, headers and time limit go through the real client as the checker built
    // them.
    set_hibp_transport_for_tests([port, ca, this](const HibpRequest& request) {
        ++requests;
        HibpRequest local = request;
        local.url.setHost("127.0.0.1");
        local.url.setPort(port);
        return https_get(local, ca);
    });
    show_vault_breach_scan(parent.get(), Json::parse(R"({"entries": [{"service": "Mail", "password": "password1"},
        {"service": "Bank", "password": "Zq8#unusual-pass"}]})"));
    settle();
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0], "BREACH");
    EXPECT_EQ(r[1][0], "SAFE");
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(text("hibp_scan_dialog", "hibp_summary"), "WARNING: 1 compromised password(s) found — change them now");
}

// The page is the parent of the dialogs here, so they are looked up below vault_page. Vault data
// and selection are set directly instead of being loaded through an unlock.
TEST_F(BreachDialogs, VaultPageButtonsOpenTheDialogs)
{
    auto* vault_page = new pages::PageVault(parent.get(), nullptr);
    vault_page->vault_data = Json::parse(R"({"entries": [{"service": "Mail", "password": "qwerty"},
        {"service": "Bank", "password": "Zq8#unusual-pass"}]})");

    vault_page->selected_entry.reset();
    vault_page->_check_selected_hibp();  // nothing selected: no window
    EXPECT_EQ(vault_page->findChild<QDialog*>("hibp_check_dialog"), nullptr);
    // The vault holds two entries, so the valid indexes are 0 and 1; 7 stands for a selection left
    // over from a longer list.
    vault_page->selected_entry = 7;                   // stale index: no window
    vault_page->_check_selected_hibp();
    EXPECT_EQ(vault_page->findChild<QDialog*>("hibp_check_dialog"), nullptr);

    vault_page->selected_entry = 1;
    vault_page->_check_selected_hibp();
    QDialog* check = vault_page->findChild<QDialog*>("hibp_check_dialog");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->windowTitle(), "Breach Check — Bank");
    settle();
    EXPECT_EQ(check->findChild<QLabel*>("hibp_status")->text(), "Safe — not found in any known breach");
    delete check;

    // The scan asks for the password while locked: opened here as after an unlock.
    vault_page->unlocked = true;
    vault_page->master_password = core::Secret("pw");
    // click() calls the connected handler before it returns, so the scan dialog can be looked up
    // right away.
    qf::testing::child<QPushButton>(*vault_page, "vaultBreachScan")->click();
    QDialog* scan = vault_page->findChild<QDialog*>("hibp_scan_dialog");
    ASSERT_NE(scan, nullptr);
    settle();
    EXPECT_EQ(scan->findChild<QLabel*>("hibp_progress_text")->text(), "2 / 2 checked");
    delete scan;
}

}  // namespace
}  // namespace qf::analysis
