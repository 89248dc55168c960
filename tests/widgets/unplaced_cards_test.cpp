// The four cards no page places yet: the heatmap without recent events, the
// expiring list (today, expired, the ten-card limit, locked vault, View),
// the health gauge and its popups (row limit, closing once, the generated
// replacement going only to the secure copy), and the insights tiles.
#include "widgets/activity_heatmap_widget.h"
#include "widgets/expiring_passwords_widget.h"
#include "widgets/password_health_monitor.h"
#include "widgets/smart_insights_widget.h"
#include "widgets_test_support.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QTest>

using namespace widgets_test;
using namespace qf::widgets;
using qf::analysis::PasswordAnalytics;

namespace {

Json doc_of(const Json& entries, const Json& metadata = Json::object())
{
    return Json{{"version", 1}, {"entries", entries}, {"metadata", metadata}};
}

// The "updated" stamp comes from the current clock, so pin the clock before calling this; the
// entry then counts as changed this week. The low security_score is what the popups print, and it
// does not by itself make an entry weak: SmartInsights expects "0 weak" for two such entries with
// a strong password.
Json fresh(const std::string& service, const std::string& password)
{
    return Json{{"service", service}, {"username", "u-" + service}, {"password", password},
                {"updated", qf::core::now_local().isoformat_seconds()}, {"security_score", 20}};
}

const char* const STRONG = "Vr8#kq2!Lm9@Zx4$Wp";

}  // namespace

TEST(ActivityHeatmap, SevenDaysWithoutRecentEventsDrawNoBar)
{
    FixedClock clock(noon_ish());
    // With the clock at Thursday 12 March the seven rows run from Friday 6 to Thursday 12 March,
    // so an event on 1 February lies outside them and every count is 0.
    const Json old = doc_of(Json::array(), Json{{"timeline", Json::array({Json{{"timestamp", "2026-02-01T10:00:00"}}})}});
    ActivityHeatmapWidget card(nullptr, PasswordAnalytics(old));
    ASSERT_EQ(card.rows().size(), 7u);
    for (const HeatmapRow& row : card.rows()) EXPECT_EQ(row.count, 0);
    for (const HeatBar* bar : card.findChildren<HeatBar*>()) EXPECT_TRUE(bar->bar_rect().isEmpty());
    EXPECT_EQ(label_texts(&card, "heatmap_day").first(), "Fri") << "six days before Thursday 12 March";
    EXPECT_EQ(label_texts(&card, "heatmap_day").last(), "Thu");

    // The bar fraction is the day's count divided by that of the busiest day: Thursday has 2
    // events and gets 2/2 = 1.0, Wednesday has 1 and gets 1/2 = 0.5.
    const Json busy = doc_of(Json::array(), Json{{"timeline", Json::array({Json{{"timestamp", "2026-03-12T09:00:00"}},
                                                                          Json{{"timestamp", "2026-03-12T10:00:00"}},
                                                                          Json{{"timestamp", "2026-03-11T10:00:00"}}})}});
    card.refresh(PasswordAnalytics(busy));
    EXPECT_EQ(card.rows().back(), (HeatmapRow{"Thu", 2, 1.0}));
    EXPECT_EQ(card.rows()[5], (HeatmapRow{"Wed", 1, 0.5}));
    const auto bars = card.findChildren<HeatBar*>();
    // Seven bars after the refresh show that the old ones were replaced, not added to. The last is
    // Thursday's full bar, so in a 200 by 24 widget it fills all but a 2 pixel margin on each
    // side: 196 by 20.
    ASSERT_EQ(bars.size(), 7);
    bars.back()->resize(200, 24);
    EXPECT_EQ(bars.back()->bar_rect(), QRectF(2, 2, 196, 20));
}

TEST(ExpiringPasswords, ListSoonestFirstAtMostTen)
{
    FixedClock clock(noon_ish());  // Thursday 12 March, 17:07:35
    // Days are counted from the exact time, not by calendar date. Midnight on the 13th is under 7
    // hours away, which gives 0 and reads as "today"; the 17th at 18:00 is 5 days and 52 minutes
    // away, which gives 5. "Far", some 49 days off, is beyond the window, "Broken" has no readable
    // date, and "Own field" keeps its date outside metadata, where it is not looked up.
    Json entries = Json::array({
        Json{{"service", "Tomorrow"}, {"metadata", {{"expiry_date", "2026-03-13"}}}},
        Json{{"service", "Gone"}, {"metadata", {{"expiry_date", "2026-03-09T17:07:35"}}}},
        Json{{"service", "Later"}, {"metadata", {{"expiry_date", "2026-04-01"}}}},
        Json{{"service", "Far"}, {"metadata", {{"expiry_date", "2026-05-01"}}}},
        Json{{"service", "Week"}, {"metadata", {{"expiry_date", "2026-03-17T18:00:00"}}}},
        Json{{"service", "Broken"}, {"metadata", {{"expiry_date", "soon"}}}},
        Json{{"service", "Own field"}, {"expiry_date", "2026-03-13"}},
    });
    const Json doc = doc_of(entries);
    const auto items = expiring_items(doc, qf::core::now_local());
    EXPECT_EQ(items, (std::vector<ExpiringItem>{{"Gone", -3, true}, {"Tomorrow", 0, false}, {"Week", 5, false},
                                                {"Later", 19, false}}));
    EXPECT_EQ(expiry_status(items[0]), (ExpiryStatus{"🔴 Expired 3 days ago", "#ef4444"}));
    EXPECT_EQ(expiry_status(items[1]), (ExpiryStatus{"Warning: Expires today!", "#f59e0b"}));
    EXPECT_EQ(expiry_status(items[2]), (ExpiryStatus{"Warning: Expires in 5 days", "#f59e0b"}));
    EXPECT_EQ(expiry_status(items[3]), (ExpiryStatus{"🟡 Expires in 19 days", "#94a3b8"}));

    // The ten added entries are 7 days away, so the list grows from 4 to 14. Sorted soonest first,
    // the ten cards are Gone, Tomorrow, Week and seven of these; Later, at 19 days, no longer gets
    // one.
    for (int i = 0; i < 10; ++i) {
        entries.push_back(Json{{"service", "Bulk" + std::to_string(i)}, {"metadata", {{"expiry_date", "2026-03-20"}}}});
    }
    const Json many = doc_of(entries);
    // The callbacks refer to these locals, so they are declared before the card and outlive it.
    // Changing "unlocked" later changes what the card sees at its next refresh.
    bool unlocked = true;
    int shown_vault = 0;
    QStringList toasts;
    ExpiringSources sources{[&many] { return &many; }, [&unlocked] { return unlocked; },
                            [&shown_vault] { ++shown_vault; },
                            [&toasts](const QString& m, const QString& k) { toasts << k + ": " + m; }};
    ExpiringPasswordsWidget card(nullptr, sources);
    EXPECT_EQ(card.items().size(), 14u);
    EXPECT_EQ(label_texts(&card, "expiring_service").size(), 10);
    EXPECT_EQ(label_texts(&card, "expiring_status")[1], "Warning: Expires today!");
    // The first card's button is the one found, and the soonest entry is Gone, hence its name in
    // the toast. One click both opens the vault page and reports it.
    button_named(&card, "expiring_view")->click();
    EXPECT_EQ(shown_vault, 1);
    EXPECT_EQ(toasts, QStringList{"info: Opening Gone in Vault"});

    unlocked = false;
    card.refresh();
    EXPECT_EQ(label_texts(&card, "expiring_locked"),
              QStringList{QString::fromUtf8("🔒 Unlock vault to see expiring passwords")});
    unlocked = true;
    const Json calm = doc_of(Json::array({Json{{"service", "x"}}}));
    // The two empty callbacks are for showing the vault and for toasts; building the card must not
    // need them.
    ExpiringPasswordsWidget quiet(nullptr, {[&calm] { return &calm; }, [] { return true; }, {}, {}});
    EXPECT_EQ(label_texts(&quiet, "expiring_none"),
              QStringList{"OK No passwords expiring soon\nAll your passwords are up to date!"});
}

TEST(PasswordHealth, GaugeTilesAndButtons)
{
    FixedClock clock(noon_ish());
    // 200 days is past the 90 day limit, so the third entry counts as old while its password is
    // strong. The tiles then read 2 weak, 0 reused and 1 old.
    const std::string old = qf::core::now_local().add_days(-200).isoformat_seconds();
    const Json doc = doc_of(Json::array({fresh("a", "abc"), fresh("b", "xyz"),
                                         Json{{"service", "c"}, {"password", STRONG}, {"updated", old}}}));
    PasswordHealthMonitor card(nullptr, PasswordAnalytics(doc), {});
    EXPECT_EQ(card.score(), 55);
    EXPECT_EQ(label_texts(&card, "health_score"), QStringList{"55/100"});
    EXPECT_EQ(colour_of(card.findChild<QLabel*>("health_score")), "#ef4444");
    EXPECT_EQ(card.findChild<QProgressBar*>("health_bar")->value(), 55);
    EXPECT_EQ(label_texts(&card, "tile_count"), (QStringList{"2", "0", "1"}));
    ASSERT_NE(card.fix_button(), nullptr);
    ASSERT_NE(card.details_button(), nullptr);

    const Json empty = doc_of(Json::array());
    QStringList toasts;
    PasswordHealthMonitor calm(nullptr, PasswordAnalytics(empty),
                               {nullptr, {}, [&toasts](const QString& m, const QString& k) { toasts << k + ": " + m; }});
    // A vault without issues has no fix button, so the test calls _fix_all() directly: it returns
    // null and explains itself with a toast instead of opening an empty popup.
    EXPECT_EQ(calm.score(), 100);
    EXPECT_EQ(calm.fix_button(), nullptr);
    EXPECT_EQ(calm._fix_all(), nullptr);
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8("success: No issues to fix! ✅")});
    EXPECT_EQ(health_colour(80), "#22c55e");
    EXPECT_EQ(health_colour(60), "#f59e0b");
    EXPECT_EQ(health_score(5, 9), 0);
}

TEST(PasswordHealth, FixPopupRowsCloseOnceAndReplacementGoesToTheClipboardOnly)
{
    FixedClock clock(noon_ish());
    Json entries = Json::array();
    // Twelve different passwords, all stamped now, keep the entries out of the reused and old
    // groups, so the popup has the weak section alone. It lists 10 rows and sums up the other 12 -
    // 10 = 2.
    for (int i = 0; i < 12; ++i) entries.push_back(fresh("w" + std::to_string(i), "weak" + std::to_string(i)));
    const Json doc = doc_of(entries);
    QWidget owner;
    QStringList copies;
    QString copied;
    PasswordHealthMonitor card(nullptr, PasswordAnalytics(doc),
                               {&owner, [&](const QString& text, const QString& source) {
                                    copied = text;
                                    copies << source;
                                }, {}});
    // The QPointer turns null when the popup is destroyed, which lets the checks below see the
    // deletion without touching a dead object.
    QPointer<HealthPopup> popup = card._fix_all();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->windowTitle(), "Fix Password Issues");
    EXPECT_EQ(popup->size(), QSize(850, 650));
    EXPECT_EQ(label_texts(popup, "popup_heading"), QStringList{"[TOOLS] Fix 12 Password Issues"});
    EXPECT_EQ(label_texts(popup, "section_title"), QStringList{"Weak Passwords (12)"});
    EXPECT_EQ(label_texts(popup, "section_row").size(), 10);
    EXPECT_EQ(label_texts(popup, "section_row").first(), QString::fromUtf8("🔐 w0 | u-w0 | 20"));
    EXPECT_EQ(label_texts(popup, "section_more"), QStringList{"... and 2 more"});

    // The buttons come in row order, so index 3 belongs to w3. The new password reaches the copy
    // callback alone: the note names the service but not the password, and the document keeps
    // "weak3".
    popup->findChildren<QPushButton*>("generate_button")[3]->click();
    EXPECT_EQ(copies, QStringList{"health_monitor"});
    EXPECT_EQ(copied.size(), 16);
    for (const QChar c : copied) {
        EXPECT_TRUE(QString("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*").contains(c));
    }
    EXPECT_EQ(label_texts(popup, "generated_note"),
              QStringList{"OK Password generated for w3 and copied to clipboard!"});
    EXPECT_EQ(doc["entries"][3]["password"], "weak3") << "the entry is not changed";
    // Return presses the focused button; outside a button it does nothing.
    QApplication::setActiveWindow(popup);
    QPushButton* first = popup->findChildren<QPushButton*>("generate_button")[0];
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(copies.size(), 2);
    EXPECT_TRUE(label_texts(popup, "generated_note").contains("OK Password generated for w0 and copied to clipboard!"));
    popup->findChild<QScrollArea*>()->setFocus();
    // If a generate button acted as the dialog's default, Return here would add a third copy; if
    // Return accepted the dialog, the popup would close. Neither may happen.
    QTest::keyClick(popup->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(copies.size(), 2);
    EXPECT_TRUE(popup->isVisible());

    EXPECT_EQ(card.open_popups().size(), 1u);
    popup->close_button()->click();
    // The popup may still exist after the first click, since deletion can wait for the event loop.
    // A second click in that gap must do no harm, and QTRY_VERIFY runs the loop until the popup is
    // gone.
    if (popup) popup->close_button()->click();
    QTRY_VERIFY(popup.isNull());
    EXPECT_TRUE(card.open_popups().empty());

    // Details: reused rows name up to three other services.
    Json shared = Json::array();
    // Five entries share one password, so row "a" has four others: b, c and d are named and the
    // fourth becomes "+1".
    for (const char* s : {"a", "b", "c", "d", "e"}) shared.push_back(fresh(s, STRONG));
    const Json reuse = doc_of(shared);
    card.refresh(PasswordAnalytics(reuse));
    QPointer<HealthPopup> details = card._view_details();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->windowTitle(), "Password Health Details");
    EXPECT_EQ(label_texts(details, "section_row").first(),
              QString::fromUtf8("🔐 a | u-a | Score: 20 | Shared with: b, c, d +1"));
    QTest::keyClick(details, Qt::Key_Escape);
    QTRY_VERIFY(details.isNull());

    QPointer<HealthPopup> left_open = card._view_details();
    // The pointer is checked straight after this call, without running the event loop, so
    // cleanup() has to delete open popups at once and not schedule it.
    card.cleanup();
    EXPECT_TRUE(left_open.isNull());
}

TEST(SmartInsights, SuggestionAndTiles)
{
    FixedClock clock(noon_ish());
    const Json empty = doc_of(Json::array());
    SmartInsightsWidget card(nullptr, PasswordAnalytics(empty));
    EXPECT_EQ(label_texts(&card, "suggestion_priority"), QStringList{QString::fromUtf8("⚡ LOW")});
    EXPECT_EQ(colour_of(card.findChild<QLabel*>("suggestion_priority")), "#10b981");
    EXPECT_EQ(label_texts(&card, "suggestion_message"), QStringList{"All passwords are healthy! OK"});
    EXPECT_EQ(label_texts(&card, "tile_text"),
              (QStringList{"0 changed this week", "0 > 90 days", "0 reused", "0 weak"}));

    // Two entries sharing one password count as 1 reused, not 2. Both were stamped now, so both
    // count as changed this week, and the reuse raises the suggestion from LOW to HIGH.
    const Json reused = doc_of(Json::array({fresh("a", STRONG), fresh("b", STRONG)}));
    card.refresh(PasswordAnalytics(reused));
    EXPECT_EQ(label_texts(&card, "suggestion_priority"), QStringList{QString::fromUtf8("⚡ HIGH")});
    EXPECT_EQ(label_texts(&card, "suggestion_message"), QStringList{"Fix 1 reused passwords"});
    EXPECT_EQ(label_texts(&card, "tile_text"),
              (QStringList{"2 changed this week", "0 > 90 days", "1 reused", "0 weak"}));
    EXPECT_EQ(priority_colour("medium"), "#f59e0b");
    // A priority the card does not know gets grey instead of failing.
    EXPECT_EQ(priority_colour("other"), "#6b7280");
}
