// Quick stats card: the locked vault's empty document, the trend by
// creation date, distinct reused passwords, categories with their "Other",
// the most accessed and best password sections, and a build that fails
// leaving nothing behind in its column.
#include "common/errors.h"
#include "widgets/quick_stats_widget.h"
#include "widgets_test_support.h"

#include <QVBoxLayout>

using namespace widgets_test;
using namespace qf::widgets;
using qf::analysis::PasswordAnalytics;

namespace {

Json doc_of(const Json& entries) { return Json{{"version", 1}, {"entries", entries}}; }

const char* const STRONG = "Vr8#kq2!Lm9@Zx4$Wp";

}  // namespace

TEST(QuickStats, LockedVaultEmptyDocument)
{
    FixedClock clock(noon_ish());
    // A locked vault reaches the card as an empty document, so every count has to cope with zero
    // entries, including the "0/0 with 2FA" row.
    const Json locked = doc_of(Json::array());
    QuickStatsWidget card(nullptr, PasswordAnalytics(locked));
    EXPECT_EQ(label_texts(&card, "stats_total"), QStringList{QString::fromUtf8("📊 0 Total Entries")});
    EXPECT_EQ(label_texts(&card, "stats_trend"), QStringList{"[->] No changes this week"});
    EXPECT_EQ(label_texts(&card, "security_tag"), (QStringList{"OK", "OK", "INFO"}));
    EXPECT_EQ(label_texts(&card, "security_text"),
              (QStringList{"0 weak password(s)", "0 reused password(s)", "0/0 with 2FA"}));
    EXPECT_EQ(colour_of(card.findChildren<QLabel*>("security_text")[0]), "#22c55e");
    // Sections without content are left out together with their headings, instead of showing a
    // heading over nothing.
    EXPECT_TRUE(label_texts(&card, "categories_heading").isEmpty());
    EXPECT_TRUE(label_texts(&card, "accessed_heading").isEmpty());
    EXPECT_TRUE(label_texts(&card, "best_heading").isEmpty());
}

TEST(QuickStats, CountsCategoriesAndSections)
{
    FixedClock clock(noon_ish());
    const auto now = qf::core::now_local();
    const std::string today = now.isoformat();
    // Eight days lies just outside the week that the trend counts. Entry A uses it for its
    // creation but is updated today, so counting by the wrong field would raise the result.
    const std::string old = now.add_days(-8).isoformat_seconds();
    const Json entries = Json::array({
        // Three share one password, two another: two distinct reused passwords.
        Json{{"service", "A"}, {"password", "same-one"}, {"category", "Web"}, {"created", old}, {"updated", today}},
        Json{{"service", "B"}, {"password", "same-one"}, {"category", "  "}, {"created", now.add_seconds(-60).isoformat()}},
        Json{{"service", "C"}, {"password", "same-one"}, {"created", "2026-03-12T10:00:00.123456"}},
        Json{{"service", "D"}, {"password", "other"}, {"category", "Web"}, {"totp_secret", "JBSWY3DP"},
             {"metadata", {{"access_count", 3}}}},
        Json{{"service", "E"}, {"password", "other"}, {"category", ""}, {"created", "2026-03-12T10:00:00+01:00"},
             {"metadata", {{"access_count", 9}}}},
        Json{{"password", STRONG}, {"category", "Bank"}, {"metadata", {{"access_count", 3}}}},
        Json{{"service", "Twin"}, {"password", std::string(STRONG) + "1"}, {"category", "Bank"}},
    });
    const Json doc = doc_of(entries);
    const QuickStatsView view = quick_stats_view(PasswordAnalytics(doc), now);
    EXPECT_EQ(view.total, 7);
    // Only B, created a minute ago, and C, created the same day, count. D and the last two entries
    // have no creation time, and E's carries a zone offset.
    EXPECT_EQ(view.recent, 2) << "created eight days ago and edited today does not count; a zoned time is skipped";
    EXPECT_EQ(view.trend_text, "↗ +2 this week");
    ASSERT_TRUE(view.security);
    // The row counts passwords that occur more than once, not the entries using them: five entries
    // share two passwords, so the figure is 2.
    EXPECT_EQ((*view.security)[1], (SecurityRow{"Warning", "2 reused password(s)", "#f97316"}));
    EXPECT_EQ((*view.security)[2].text, "1/7 with 2FA");
    // "Other" collects the blank, missing and empty categories of B, C and E, and leads with 3.
    // Web and Bank are level at 2 and keep the order in which they first appear in the document.
    EXPECT_EQ(view.top_categories,
              (std::vector<std::pair<std::string, long long>>{{"Other", 3}, {"Web", 2}, {"Bank", 2}}));
    // Sorted by access count, with document order deciding between the two entries at 3. The entry
    // without a service is named "Unknown". Entries without a count do not appear.
    EXPECT_EQ(view.most_accessed, (std::vector<std::string>{"  1. E (9x)", "  2. D (3x)", "  3. Unknown (3x)"}));

    // Equal best scores: the earlier entry wins.
    const Json twins = doc_of(Json::array({Json{{"service", "First"}, {"password", STRONG}},
                                           Json{{"service", "Second"}, {"password", STRONG}}}));
    const QuickStatsView best = quick_stats_view(PasswordAnalytics(twins), now);
    ASSERT_TRUE(best.best_password);
    // rfind with position 0 can only match at the very start, so this is a prefix test. What
    // follows the bracket is left open and printed if the check fails.
    EXPECT_EQ(best.best_password->rfind("  First (", 0), 0u) << *best.best_password;

    QuickStatsWidget card(nullptr, PasswordAnalytics(doc));
    EXPECT_EQ(label_texts(&card, "category_line"),
              (QStringList{QString::fromUtf8("  • Other: 3"), QString::fromUtf8("  • Web: 2"),
                           QString::fromUtf8("  • Bank: 2")}));
    EXPECT_EQ(label_texts(&card, "accessed_line").size(), 3);
    EXPECT_EQ(label_texts(&card, "best_heading"), QStringList{" Best Password Strength"});
}

TEST(QuickStats, FourEntriesWebBlankMissingWeb)
{
    // Here the two categories tie at 2, and Web comes first because its first entry precedes the
    // blank one. "Other" therefore has no fixed place at the top or the bottom. No entry has a
    // creation time, so the test needs no fixed clock.
    const Json doc = doc_of(Json::array({Json{{"category", "Web"}}, Json{{"category", " "}}, Json::object(),
                                         Json{{"category", "Web"}}}));
    EXPECT_EQ(quick_stats_view(PasswordAnalytics(doc), qf::core::now_local()).top_categories,
              (std::vector<std::pair<std::string, long long>>{{"Web", 2}, {"Other", 2}}));
}

TEST(QuickStats, AFailedBuildLeavesNothingInItsColumn)
{
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    const Json broken = Json{{"entries", Json{{"not", "a list"}}}};
    // Created outside the try block: wrapping a malformed document must not throw by itself. The
    // error has to come from building the card, which is what the test is about.
    const PasswordAnalytics analytics(broken);
    QWidget* built = nullptr;
    try {
        // The card attaches itself to the column through its parent before its contents are built.
        // When the constructor throws, C++ destroys the finished QWidget base, which detaches it
        // again, and the assignment never happens, so the pointer stays null.
        built = new QuickStatsWidget(&column, analytics);
        layout->addWidget(built);
        FAIL() << "the build should fail";
    } catch (const qf::TypeError& error) {
        EXPECT_NE(std::string(error.what()).find("list"), std::string::npos);
    }
    EXPECT_EQ(built, nullptr);
    // The layout is a child of the column too, but it is not a QWidget, so this search finds only
    // cards or parts of cards left behind.
    EXPECT_TRUE(column.findChildren<QWidget*>().isEmpty()) << "no half-built card left in the column";
}
