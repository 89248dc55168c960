// Recent activity: every record the vault page writes (one per action code
// of the core's labels) classified by its label, the shell's clipboard and
// generator records, the services named after the dash, relative times, and
// the card itself (empty, four, five newest first, button, unreordered list).
#include "widgets/recent_activity_widget.h"
#include "widgets_test_support.h"

#include <QPushButton>

using namespace widgets_test;
using namespace qf::widgets;

namespace {

// The first three fields are passed to vault_record as the page would pass them; the last two are
// the action and the text expected back from the formatter.
struct Case {
    const char* code;
    const char* item;
    const char* details;
    const char* action;
    const char* text;
};

// The record the vault page writes for the case reads as its action and text.
void expect_reads_as_written(const Case& c)
{
    // Builds the record through the shared helper instead of writing it by hand, so the test
    // follows the format of the core's history entries, label and dash included.
    const ActivityItem item = format_activity_from_app(vault_record(c.code, c.item, c.details));
    EXPECT_EQ(item.action, c.action) << c.code << " " << c.details;
    EXPECT_EQ(item.text, c.text) << c.code << " " << c.details;
}

}  // namespace

// The label before the dash must decide, not words found in the details. "Blockchain" and
// "Lockbox" contain "lock", "Address" contains "add", and "Unlock Pro" and "Backup NAS" name other
// actions; a search over the whole text would misclassify them. Labels without an action of their
// own stay "unknown" and are shown as they are.
TEST(RecentActivityRules, EveryVaultActionRecordReadsByItsLabel)
{
    FixedClock clock(noon_ish());
    // Items and details as the vault page passes them for each action; the
    // services are picked to hold the words the rules look for.
    const Case cases[] = {
        {"lock", "", "profile=PRO", "lock", "Locked vault"},
        {"unlock", "", "profile=PRO", "unlock", "Unlocked vault"},
        {"create", "", "profile=LAB", "unknown", "Coffre créé"},
        {"add", "", "[PRO] Blockchain", "add_entry", "Added \"[PRO] Blockchain\""},
        {"edit", "", "[PRO] Address book (Web)", "edit_entry", "Edited \"[PRO] Address book (Web)\""},
        {"delete", "", "[PRO] Unlock Pro (Tools)", "delete_entry", "Deleted \"[PRO] Unlock Pro (Tools)\""},
        {"restore", "", "vault_pro_2026-03-12_17-07-35.ksb", "unknown", "Coffre restauré"},
        {"restore_backup", "", "backup.ksb", "unknown", "Coffre restauré"},
        {"export", "", "export.csv", "unknown", "Coffre exporté"},
        {"import", "", "file=passwords.csv", "unknown", "Import du coffre"},
        {"import_fuse", "", "added=3", "unknown", "Import + fusion du coffre"},
        {"profile", "", "to=LAB", "unknown", "Changement de profil"},
        {"switch_profile", "", "to=PERSO", "unknown", "Changement de profil"},
        {"password", "", "", "change_master_password", "Changed master password"},
        {"change_master_password", "", "backups=3", "change_master_password", "Changed master password"},
        {"panic", "", "", "unknown", "Mode PANIC activé"},
        {"copy", "Mail (Web)", "", "copy_password", "Copied \"Mail (Web)\" password"},
        {"copy_password", "Lockbox (Cloud)", "", "copy_password", "Copied \"Lockbox (Cloud)\" password"},
        {"show", "Mail (Web)", "", "unknown", "Mot de passe affiché"},
        {"show_password", "Backup NAS (Infra)", "", "unknown", "Mot de passe affiché"},
    };
    // Ties the table to the core's labels: adding a label there without a case here stops the
    // test. Only the number is compared, not the codes themselves.
    ASSERT_EQ(std::size(cases), qf::core::VAULT_ACTION_LABELS.size()) << "one case per labelled action code";
    for (const Case& c : cases) expect_reads_as_written(c);
    // Codes without label ("Action coffre"): the page's manual backup, which
    // names only the profile, is a backup; the exports, which name their
    // file, and a bare label are not.
    EXPECT_EQ(format_activity_from_app(vault_record("manual_backup")).text, "Action coffre");
    // All of these share one label, so only the details can tell them apart. A lone "profile="
    // value means a backup; once anything follows it, as in "profile=PRO | x.txt", the record is
    // no longer read as one.
    const Case unlabelled[] = {
        {"manual_backup", "", "profile=PRO", "backup", "Created backup"},
        {"manual_backup", "", "profile=PERSO", "backup", "Created backup"},
        {"export_csv", "", "vault_export.csv mask=True", "unknown", "Action coffre"},
        {"export_audit_report", "", "Quillforge_AuditVault_PRO.txt", "unknown", "Action coffre"},
        {"export_audit_report", "", "profile=PRO | x.txt", "unknown", "Action coffre"},
    };
    for (const Case& c : unlabelled) expect_reads_as_written(c);
}

TEST(RecentActivityRules, ShellRecordsAndOddDetails)
{
    // The origin "clipboard:vault" marks a password copied from the vault, so the text says so
    // whatever the details are. The time is taken over unchanged from the record's "ts".
    const Json clipboard = qf::core::make_history_entry(
        "clipboard:vault", "secret", "Copié dans le presse-papiers (effacement dans 30s)", "clipboard");
    EXPECT_EQ(format_activity_from_app(clipboard), (ActivityItem{"copy_password", "Copied password", clipboard["ts"].get<std::string>()}));
    EXPECT_EQ(activity_icon("copy_password"), "");

    // Neither the origin nor the details match a rule, so the details are shown whole and the
    // action is "unknown", which still has an icon and a colour of its own.
    const Json random = qf::core::make_history_entry("Random", "pw", "len=16, role=admin", "");
    const ActivityItem r = format_activity_from_app(random);
    EXPECT_EQ(r.action, "unknown");
    EXPECT_EQ(r.text, "len=16, role=admin");
    EXPECT_EQ(activity_icon(r.action), "📋");
    EXPECT_EQ(activity_color(r.action), "#94a3b8");

    // Holds a whole record rather than the arguments for one, because several cases leave out
    // fields or use origins that vault_record would not produce.
    struct Odd {
        Json record;
        const char* text;
    };
    // Of "clipboard:coherent:extra" only the middle part is named. Matching ignores case, and an
    // unmatched label is trimmed before display. When the dash is followed by "profile=" or just
    // blanks there is no service to quote, so the text falls back to "Added entry". A record
    // without any field gives an empty text, not an error.
    const Odd odd[] = {
        {Json{{"origin", "Generator"}, {"details", "x"}}, "Generated password"},
        {Json{{"origin", "clipboard:coherent:extra"}, {"details", "x"}}, "Copied to clipboard from coherent"},
        {Json{{"origin", "clipboard"}, {"details", "x"}}, "Copied to clipboard"},
        {Json{{"origin", "Vault"}, {"details", "Sauvegarde manuelle — x"}}, "Created backup"},
        {Json{{"origin", "Vault"}, {"details", "  Étrange   — reste"}}, "Étrange"},
        {Json{{"origin", "Vault"}, {"details", "MASTER PASSWORD changed"}}, "Changed master password"},
        {Json{{"details", "Entrée ajoutée — profile=PRO"}}, "Added entry"},
        {Json{{"details", "Entrée ajoutée —   "}}, "Added entry"},
        {Json::object(), ""},
    };
    for (const Odd& o : odd) EXPECT_EQ(format_activity_from_app(o.record).text, o.text) << o.record.dump();
}

TEST(RecentActivityRules, ServiceIsTheTextAfterTheDash)
{
    EXPECT_EQ(extract_service_from_text("Entrée ajoutée — [PRO] Mail"), "[PRO] Mail");
    EXPECT_EQ(extract_service_from_text("Mot de passe copié — Mail (Web) | extra"), "Mail (Web)");
    // Only the part between the first and second dash is taken; a "|" ends it as well. A profile
    // or an empty remainder is not a service and gives no value.
    EXPECT_EQ(extract_service_from_text("a — b — c"), "b");
    EXPECT_EQ(extract_service_from_text("no dash"), std::nullopt);
    EXPECT_EQ(extract_service_from_text("a — profile=PRO"), std::nullopt);
    EXPECT_EQ(extract_service_from_text("a —  | x"), std::nullopt);
    // The label is returned up to the dash with its trailing space, so callers that compare or
    // show it have to trim it themselves.
    EXPECT_EQ(record_action_label("Coffre déverrouillé — profile=PRO"), "Coffre déverrouillé ");
    EXPECT_EQ(record_action_label("plain"), "plain");
}

TEST(RecentActivityRules, RelativeTimes)
{
    FixedClock clock(noon_ish());
    const auto now = qf::core::now_local();
    // Units are cut, not rounded: 359 seconds are 5 minutes, and one second short of seven days is
    // still 6 days. At eight days the date is shown instead. A future time reads as "Just now". A
    // text that cannot be read, or one with a zone offset, is returned unchanged, and an empty one
    // becomes "Unknown time".
    const struct {
        std::string when;
        std::string shown;
    } cases[] = {
        {ago(30), "Just now"},
        {ago(-3600), "Just now"},  // in the future
        {ago(90), "1 minute ago"},
        {ago(5 * 60 + 59), "5 minutes ago"},
        {ago(3600), "1 hour ago"},
        {ago(2 * 3600), "2 hours ago"},
        {ago(86400), "1 day ago"},
        {ago(6 * 86400 + 86399), "6 days ago"},
        {ago(8 * 86400), "Mar 04 at 17:07"},
        {"2026-03-12T17:07:00.250000", "Just now"},
        {"", "Unknown time"},
        {"yesterday", "yesterday"},
        {"2026-03-12T10:00:00+02:00", "2026-03-12T10:00:00+02:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_relative_time(c.when, now), c.shown) << c.when;
}

TEST(RecentActivityWidget, EmptyFourAndFiveRecords)
{
    FixedClock clock(noon_ish());
    // Counts the calls of the navigation callback, so the click at the end can be shown to trigger
    // it exactly once.
    int opened = 0;
    const auto open = [&opened] { ++opened; };

    const std::vector<Json> none;
    RecentActivityWidget empty(nullptr, &none, open);
    EXPECT_EQ(label_texts(&empty, "recent_activity_empty"), QStringList{"No recent activity"});
    EXPECT_EQ(empty.view_all_button(), nullptr);
    // A missing history source is accepted and looks the same as an empty history.
    RecentActivityWidget without_source(nullptr, nullptr, open);
    EXPECT_EQ(label_texts(&without_source, "recent_activity_empty"), QStringList{"No recent activity"});

    std::vector<Json> history;
    for (int i = 0; i < 4; ++i) {
        Json record = vault_record("add", "", "[PRO] Site " + std::to_string(i));
        // Overwrites the time set by the helper, so that the records are 10, 9, 8 and 7 minutes
        // old, in the oldest-first order that the shell keeps.
        record["ts"] = ago(600 - i * 60);
        history.push_back(record);
    }
    RecentActivityWidget four(nullptr, &history, open);
    EXPECT_EQ(label_texts(&four, "activity_text").size(), 4);
    // Four records all fit on the card, so there is nothing more to view and no button is made;
    // the accessor then returns null.
    EXPECT_EQ(four.view_all_button(), nullptr);

    // Two more, one of them older than everything: five shown, newest first.
    Json oldest = vault_record("lock", "", "profile=PRO");
    oldest["ts"] = ago(86400);
    // The day-old record goes into the middle and the newest to the front, so the positions no
    // longer agree with the times. The card has to sort by "ts": showing the last five, or just
    // reversing the list, would give the wrong rows.
    history.insert(history.begin() + 2, oldest);
    Json newest = vault_record("unlock", "", "profile=PRO");
    newest["ts"] = ago(5);
    history.insert(history.begin(), newest);
    // A copy taken before the card is built, since the card receives a pointer to the shell's own
    // list and could otherwise reorder it unnoticed.
    const std::vector<Json> before = history;
    RecentActivityWidget five(nullptr, &history, open);
    EXPECT_EQ(label_texts(&five, "activity_text"),
              (QStringList{"Unlocked vault", "Added \"[PRO] Site 3\"", "Added \"[PRO] Site 2\"",
                           "Added \"[PRO] Site 1\"", "Added \"[PRO] Site 0\""}));
    EXPECT_EQ(label_texts(&five, "activity_time"),
              (QStringList{"Just now", "7 minutes ago", "8 minutes ago", "9 minutes ago", "10 minutes ago"}));
    const auto icons = five.findChildren<QLabel*>("activity_icon");
    ASSERT_EQ(icons.size(), 5);
    EXPECT_EQ(icons[0]->text(), QString::fromUtf8("🔓"));
    EXPECT_EQ(colour_of(five.findChildren<QLabel*>("activity_text")[0]), "#10b981");
    EXPECT_EQ(history, before) << "the shell's list stays oldest first";

    ASSERT_NE(five.view_all_button(), nullptr);
    EXPECT_EQ(five.view_all_button()->text(), "View All History ->");
    five.view_all_button()->click();
    EXPECT_EQ(opened, 1);
}

TEST(RecentActivityWidget, UnreadableHistoryShowsNothingAndNavigationFailuresStayInside)
{
    // The record is an array, so its fields cannot be read by name. The card then falls back to
    // the empty text instead of failing to build.
    const std::vector<Json> broken{Json::array({1, 2})};
    RecentActivityWidget widget(nullptr, &broken, [] { throw std::runtime_error("no history page"); });
    EXPECT_EQ(label_texts(&widget, "recent_activity_empty"), QStringList{"No recent activity"});
    // Called directly because an exception must not travel through Qt's signal handling. The
    // handler has to contain the failure itself, or a missing page could bring down the
    // application on a click.
    EXPECT_NO_THROW(widget._view_all_history());
}
