// Score hero, KPI cards, warning list and audit content of the dashboard as
// functions of the document and the clock: the band edges, the empty and
// missing vault, the weak-password warning, events of the last 24 hours
// with the peak hour and the bars, the clipboard threshold, the five listed
// weak entries and the whole-number percentages.
#include "widgets/dashboard_audit.h"
#include "widgets/dashboard_kpi.h"
#include "core/password_score.h"
#include "widgets/dashboard_score.h"
#include "widgets_test_support.h"

using namespace widgets_test;
using namespace qf::widgets;

namespace {

// Metadata defaults to an empty object rather than being left out, so a test can later set or
// erase a key under "metadata" without creating the object first.
Json document_with(const Json& entries, const Json& metadata = Json::object())
{
    return Json{{"version", 1}, {"entries", entries}, {"metadata", metadata}};
}

// Stamps the entry with the current time of the core's clock, so a test has to install its
// FixedClock before calling this; otherwise the entry's age would depend on the real date. An
// empty category leaves the key out, which is not the same as storing "", since the audit counts
// the two as different categories.
Json entry(const std::string& service, const std::string& password, const std::string& category = "")
{
    Json e{{"service", service}, {"password", password}, {"updated", qf::core::now_local().isoformat_seconds()}};
    if (!category.empty()) e["category"] = category;
    return e;
}

// Strong enough that a single fresh entry holding it scores 100. Tests append a digit or a
// character to get further strong passwords that do not count as reuse.
const char* const STRONG = "Vr8#kq2!Lm9@Zx4$Wp";
// A locked vault is given as a document without entries, and is distinct from the null pointer
// that means no document at all. It is built before any test runs, so it must not contain a time
// stamp.
const Json LOCKED = Json{{"version", 1}, {"entries", Json::array()}};

}  // namespace

TEST(DashboardScore, BandEdges)
{
    // Each threshold is tested from both sides: 85, 70, 50 and 30 are the lowest scores of their
    // bands, and 84, 69, 49 and 29 fall to the next one. The two ends, 100 and 0, close the range.
    const struct {
        int score;
        const char* level;
        const char* colour;
    } cases[] = {{100, "EXCELLENT OK", "#22c55e"}, {85, "EXCELLENT OK", "#22c55e"}, {84, "BON OK", "#22c55e"},
                 {70, "BON OK", "#22c55e"},        {69, "MOYEN", "#fbbf24"},        {50, "MOYEN", "#fbbf24"},
                 {49, "FAIBLE Warning:", "#f59e0b"}, {30, "FAIBLE Warning:", "#f59e0b"},
                 {29, "TRÈS FAIBLE [X]", "#ef4444"}, {0, "TRÈS FAIBLE [X]", "#ef4444"}};
    for (const auto& c : cases) EXPECT_EQ(score_band(c.score), (ScoreBand{c.level, c.colour})) << c.score;
}

TEST(DashboardScore, HeroWithoutVaultEmptyVaultAndScores)
{
    FixedClock clock(noon_ish());
    // Without a document the optional fields stay unset, which is how the view says "do not
    // touch". The empty vault further down sets them instead, with grey colours and an empty
    // warning text.
    const HeroView none = hero_view(nullptr);
    EXPECT_EQ(none.figure, "—/100");
    EXPECT_EQ(none.bar, 0.0);
    EXPECT_EQ(none.level, "COFFRE VERROUILLÉ");
    EXPECT_EQ(none.trend, "Déverrouillez pour calculer");
    EXPECT_FALSE(none.level_colour || none.bar_colour || none.warning) << "colours and warning left as they are";

    const HeroView empty = hero_view(&LOCKED);
    EXPECT_EQ(empty.figure, "0/100");
    EXPECT_EQ(empty.level, "AUCUNE ENTRÉE");
    EXPECT_EQ(empty.level_colour, "#9ca3af");
    EXPECT_EQ(empty.bar_colour, "#9ca3af");
    EXPECT_EQ(empty.trend, "+ Ajoutez des entrées pour calculer le score");
    // An empty string is a value and clears an earlier warning, unlike the unset field returned
    // for a null document.
    EXPECT_EQ(empty.warning, "");

    const Json strong = document_with(Json::array({entry("Mail", STRONG)}));
    const HeroView best = hero_view(&strong);
    EXPECT_EQ(best.figure, "100/100");
    EXPECT_EQ(best.bar, 1.0);
    EXPECT_EQ(best.level, "EXCELLENT OK");
    EXPECT_EQ(best.trend, " Stable cette semaine");
    EXPECT_EQ(best.warning, "");

    // Four entries sharing a weak password: 100 - 50 - 5 = 45, warned.
    Json weak = document_with(Json::array());
    // All four entries share one password, so both the weak and the reuse deductions apply. The
    // result, 45, lies in the 30 to 49 band, hence the "FAIBLE" level.
    for (int i = 0; i < 4; ++i) weak["entries"].push_back(entry("s" + std::to_string(i), "abc"));
    const HeroView low = hero_view(&weak);
    EXPECT_EQ(low.figure, "45/100");
    EXPECT_EQ(low.level, "FAIBLE Warning:");
    EXPECT_EQ(low.warning, "Warning: 4 mots faibles à corriger");

    // One weak entry among ten scores above 50: no warning.
    Json mostly = document_with(Json::array({entry("weak", "abc")}));
    // The index appended to each password keeps the nine strong ones distinct, so no reuse
    // deduction mixes into the effect of the one weak entry.
    for (int i = 0; i < 9; ++i) mostly["entries"].push_back(entry("s" + std::to_string(i), STRONG + std::to_string(i)));
    const HeroView fine = hero_view(&mostly);
    // std::stoi stops at the slash, so "NN/100" yields NN. Only the lower bound matters here,
    // because the exact score is not what decides this case.
    EXPECT_GE(std::stoi(fine.figure), 50);
    EXPECT_EQ(fine.warning, "");
}

TEST(DashboardScore, ScoreZeroWithEntriesIsTheLowestBandAndFailuresShowErr)
{
    FixedClock clock(noon_ish());
    // Weak, reused, old, empty and copied: every penalty at its cap.
    Json doc = document_with(Json::array(), Json{{"clipboard_copies_24h", 10}});
    const std::string old = qf::core::now_local().add_days(-800).isoformat_seconds();
    // i % 5 gives five different passwords used four times each, which makes all twenty both weak
    // and reused. Together with the five entries without a password that follow, the warning has
    // to count 20 + 5 = 25.
    for (int i = 0; i < 20; ++i) {
        doc["entries"].push_back(Json{{"service", "s"}, {"password", "a" + std::to_string(i % 5)}, {"updated", old}});
    }
    for (int i = 0; i < 5; ++i) doc["entries"].push_back(Json{{"service", "e"}, {"updated", old}});
    const HeroView zero = hero_view(&doc);
    EXPECT_EQ(zero.figure, "0/100");
    EXPECT_EQ(zero.level, "TRÈS FAIBLE [X]");
    EXPECT_EQ(zero.level_colour, "#ef4444");
    EXPECT_EQ(zero.warning, "Warning: 25 mots faibles à corriger") << "empty passwords are weak too";

    // The password is a number instead of a string, so the entry cannot be scored. The bare score
    // function answers 0, the same as for a truly bad vault; only the hero view tells the two
    // apart, by showing "ERR" and leaving the level unset.
    const Json broken = document_with(Json::array({Json{{"password", 42}}}));
    EXPECT_EQ(compute_security_score(&broken), 0);
    const HeroView err = hero_view(&broken);
    EXPECT_EQ(err.figure, "ERR");
    EXPECT_FALSE(err.level.has_value());
}

TEST(DashboardKpi, LockedVaultCards)
{
    FixedClock clock(noon_ish());
    const KpiView view = kpi_view(&LOCKED, false, qf::core::now_local());
    EXPECT_EQ(view.top_state, "LOCKED");
    EXPECT_EQ(view.top_colour, "#ef4444");
    EXPECT_EQ(view.vault.state, "Verrouillé");
    EXPECT_EQ(view.vault.icon, "🔒");
    // Locked gives an empty string, which wipes the last-unlock line. The unlocked card without a
    // usable stamp gives an unset value instead, which leaves the line alone.
    EXPECT_EQ(view.vault.last_line, "");
    // An assertion rather than an expectation, because the next lines dereference both parts and
    // must not run if one is unset.
    ASSERT_TRUE(view.activity && view.alerts);
    EXPECT_EQ(view.activity->count_text, "0 actions");
    EXPECT_EQ(view.activity->peak_line, "—");
    EXPECT_EQ(view.alerts->count_text, "0 warning");
    EXPECT_EQ(view.alerts->icons, "");
    EXPECT_FALSE(view.alerts->details_enabled);

    const KpiView none = kpi_view(nullptr, false, qf::core::now_local());
    EXPECT_EQ(none.activity->count_text, "0 actions");
}

TEST(DashboardKpi, UnlockedCardLastUnlockLine)
{
    FixedClock clock(noon_ish());
    const auto now = qf::core::now_local();
    // The stamp carries microseconds to show that they are accepted and that only hour and minute
    // reach the card.
    Json doc = document_with(Json::array(), Json{{"last_unlock", "2026-03-12T09:05:00.123456"}});
    const KpiView view = kpi_view(&doc, true, now);
    EXPECT_EQ(view.top_state, "UNLOCKED");
    EXPECT_EQ(view.vault.state, "Déverrouillé");
    EXPECT_EQ(view.vault.icon, "🔓");
    EXPECT_EQ(view.vault.last_line, "Dernier: 09:05");
    doc["metadata"].erase("last_unlock");
    EXPECT_EQ(kpi_view(&doc, true, now).vault.last_line, std::nullopt) << "kept as it was";
    // A stamp that cannot be parsed is treated like a missing one: no line is produced and nothing
    // is thrown.
    doc["metadata"]["last_unlock"] = "not a time";
    EXPECT_EQ(kpi_view(&doc, true, now).vault.last_line, std::nullopt);
}

TEST(DashboardKpi, EventsOfTheLastDayPeakHourAndBars)
{
    FixedClock clock(noon_ish());  // 2026-03-12 17:07:35
    const auto now = qf::core::now_local();
    // Four of the seven records count: 09:10, 14:00 and 09:40 of the day, and the one exactly 24
    // hours old, as the limit is inclusive. The older one, the unreadable one and the one with a
    // zone offset are dropped. The list is deliberately not in time order.
    const Json timeline = Json::array({
        Json{{"timestamp", "2026-03-12T09:10:00.500000"}},
        Json{{"timestamp", "2026-03-11T16:00:00"}},  // 25 hours ago
        Json{{"timestamp", "2026-03-12T14:00:00"}},
        Json{{"timestamp", "garbage"}},
        Json{{"timestamp", "2026-03-12T10:00:00+02:00"}},  // a zone: not a local time
        Json{{"timestamp", "2026-03-12T09:40:00"}},
        Json{{"timestamp", "2026-03-11T17:07:35"}},  // exactly 24 hours: counts
    });
    const Json doc = document_with(Json::array(), Json{{"timeline", timeline}});
    const auto events = events_24h(&doc, now);
    ASSERT_EQ(events.size(), 4u);
    const KpiView view = kpi_view(&doc, true, now);
    EXPECT_EQ(view.activity->count_text, "4 actions");
    EXPECT_EQ(view.activity->peak_line, "Pic: 9h");
    // Slots are hours of the day, not hours before now. The two events at 9 therefore share a slot
    // and make the peak, while the event of the previous day at 17:07:35 lands in slot 17.
    EXPECT_EQ(view.activity->per_hour[9], 2);
    EXPECT_EQ(view.activity->per_hour[14], 1);
    EXPECT_EQ(view.activity->per_hour[17], 1);

    // The later hour is filled first, although that has no influence on the array: the choice
    // depends on the hour alone. With no events there is no peak, rather than hour 0.
    HourCounts tie{};
    tie[14] = 1;
    tie[9] = 1;
    EXPECT_EQ(peak_hour(tie), 9) << "equal hours: the earliest of the day";
    EXPECT_EQ(peak_hour(HourCounts{}), std::nullopt);

    const struct {
        const char* stamp;
        std::optional<int> hour;
    } hours[] = {{"2026-03-12T09:10:00", 9}, {"09:10", 9}, {"2026-03-12 09:10:00", std::nullopt},
                 {"2026-03-12T25:00", std::nullopt}, {"", std::nullopt}};
    // The hour is accepted after a "T" or from a bare "09:10". A space as separator, an hour
    // beyond the day such as 25, and an empty stamp all give no hour.
    for (const auto& h : hours) EXPECT_EQ(event_hour(Json{{"timestamp", h.stamp}}), h.hour) << h.stamp;

    HourCounts counts{};
    counts[9] = 2;
    counts[14] = 1;
    EXPECT_TRUE(hourly_bars(counts, 9, 40).empty()) << "not laid out yet";
    EXPECT_TRUE(hourly_bars(HourCounts{}, 240, 40).empty());
    // A width of 240 gives each hour 10 px. Hour 9 starts at 90 and is drawn from 91 to 99, hour
    // 14 from 141 to 149. Heights scale to the busiest hour within 2 px margins: 2 events fill 36
    // px (2 to 38), 1 event takes 18 (20 to 38). Hours without events get no rectangle.
    EXPECT_EQ(hourly_bars(counts, 240, 40), (std::vector<BarRect>{{91, 2, 99, 38}, {141, 20, 149, 38}}));
}

TEST(DashboardWarnings, ClipboardThresholdAndOrder)
{
    FixedClock clock(noon_ish());
    // Seven copies stay one below the clipboard threshold, so only the weak password is reported;
    // the change to 8 below is what adds the second warning.
    Json doc = document_with(Json::array({entry("Mail", "abc")}), Json{{"clipboard_copies_24h", 7}});
    auto warnings = get_warnings(&doc);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].kind, "weak");

    doc["metadata"]["clipboard_copies_24h"] = 8;
    warnings = get_warnings(&doc);
    ASSERT_EQ(warnings.size(), 2u);
    // The clipboard warning comes before the weak one. Cards and icons follow this order, so
    // swapping the two would change what the user sees first.
    EXPECT_EQ(warnings[0], (DashboardWarning{"clipboard", "Clipboard copié 8 fois (24h)\nWarning: Risque de fuite de "
                                                          "données\n Conseil : Réduire le délai d'auto-effacement"}));
    EXPECT_EQ(warnings[1].kind, "weak");
    const KpiView view = kpi_view(&doc, true, qf::core::now_local());
    EXPECT_EQ(view.alerts->count_text, "2 warnings");
    // One icon text per warning, joined without a separator, so its length grows with the count.
    EXPECT_EQ(view.alerts->icons, "Warning:Warning:");
    EXPECT_TRUE(view.alerts->details_enabled);

    // Removing the entries takes away the weak warning and leaves the clipboard one, which also
    // checks the singular: 0 and 1 say "warning", 2 says "warnings".
    doc["entries"] = Json::array();
    EXPECT_EQ(kpi_view(&doc, true, qf::core::now_local()).alerts->count_text, "1 warning");
    EXPECT_TRUE(get_warnings(nullptr).empty());
}

TEST(DashboardWarnings, WeakEntriesListFiveThenTheRest)
{
    FixedClock clock(noon_ish());
    // Length is checked before the common words, so "admin" is reported as too short. The ten
    // repeated letters are weak but neither short nor a listed word, so that line ends without a
    // reason. A missing service becomes "Sans nom", whereas an empty one is printed as it is. The
    // strong entry is skipped and the rest keep document order.
    Json doc = document_with(Json::array({
        Json{{"password", "abc"}},                                        // no service
        entry("Admin", "admin", "Infra"),                                 // short, although common
        entry("Portal", "PassWord", "Web"),                               // common word, 8 characters
        entry("", "aaaaaaaaaa"),                                          // empty service kept
        entry("Strong", STRONG),
        entry("Five", "12345"),
    }));
    const std::string expected =
        "5 mots de passe faibles détectés\n\n Entrées concernées :\n"
        "  • Sans nom - trop court (<8 car.)\n"
        "  • Admin (Infra) - trop court (<8 car.)\n"
        "  • Portal (Web) - mot commun\n"
        "  • \n"
        "  • Five - trop court (<8 car.)\n"
        "\n Conseil : Utiliser des mots de passe de 12+ caractères avec majuscules, chiffres et symboles";
    auto warnings = get_warnings(&doc);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, expected);
    EXPECT_EQ(warnings[0].message.find("autres"), std::string::npos) << "exactly five: no further line";

    // The heading counts all weak entries while the list stops at five, so the sixth shows up only
    // as 6 - 5 = 1 in the closing "... et 1 autres".
    doc["entries"].push_back(entry("Six", "qwerty"));
    warnings = get_warnings(&doc);
    const std::string& six = warnings[0].message;
    EXPECT_NE(six.find("6 mots de passe faibles détectés"), std::string::npos);
    EXPECT_EQ(six.find("Six"), std::string::npos) << "only the first five are named";
    EXPECT_NE(six.find("  • Five - trop court (<8 car.)\n  ... et 1 autres\n\n Conseil"), std::string::npos);
}

TEST(DashboardAudit, CountsPercentagesAndRecommendations)
{
    FixedClock clock(noon_ish());
    // No document gives no report, while an empty one gives a full report of zeros. The audit
    // window relies on this difference to choose between a message box and a window.
    EXPECT_EQ(audit_report(nullptr), std::nullopt);

    const auto locked = audit_report(&LOCKED);
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->score_line, "🎯 Score Global: 0/100");
    EXPECT_EQ(locked->score_colour, "#f59e0b");
    ASSERT_EQ(locked->sections.size(), 3u);
    EXPECT_EQ(locked->sections[0],
              (AuditSection{" Statistiques",
                            {{"Total entrées", "0"}, {"Catégories", "0"}, {"Copies clipboard (24h)", "0"}}}));
    // With no entries the percentage is reported as 0 instead of dividing by zero.
    EXPECT_EQ(locked->sections[1], (AuditSection{"🔐 Mots de Passe", {{"Faibles", "0 (0%)"}, {"Forts", "0 (0%)"}}}));
    EXPECT_EQ(locked->sections[2],
              (AuditSection{" Recommandations", {{"OK", "Aucune recommandation, tout est parfait !"}}}));

    Json doc = document_with(Json::array({entry("a", "abc", "Web"), entry("b", STRONG), entry("c", STRONG + std::string("!"))}),
                             Json{{"clipboard_copies_24h", 11}});
    doc["entries"][1].erase("category");
    // Set directly because entry() would leave out an empty category, and the count below needs
    // one that is present but blank.
    doc["entries"][2]["category"] = "";
    const auto report = audit_report(&doc);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->sections[0].rows[1], (AuditRow{"Catégories", "3"})) << "Web, missing and empty";
    // Percentages are cut, not rounded: 1 of 3 is 33 and 2 of 3 is 66, so the two rows need not
    // add up to 100.
    EXPECT_EQ(report->sections[1].rows, (std::vector<AuditRow>{{"Faibles", "1 (33%)"}, {"Forts", "2 (66%)"}}));
    EXPECT_EQ(report->sections[2].rows, (std::vector<AuditRow>{{"Warning:", "Corriger 1 mots de passe faibles"},
                                                                {"Warning:", "Réduire utilisation clipboard"}}));
    doc["metadata"]["clipboard_copies_24h"] = 10;
    EXPECT_EQ(audit_report(&doc)->sections[2].rows.size(), 1u) << "the clipboard advice needs 11 copies";

    // Guards against computing the share in floating point: 29 / 100.0 * 100 comes out just below
    // 29 and would be cut to 28.
    EXPECT_EQ(count_with_percent(29, 100), "29 (29%)");
    EXPECT_EQ(count_with_percent(0, 0), "0 (0%)");
}

TEST(DashboardScore, SharedScoresAgreeWithTheCoreTest)
{
    FixedClock clock(noon_ish());
    PasswordScores scores;
    // The table of kept scores must give the same answers as the core functions, including for the
    // empty password, a short one, a common word and a repeated letter.
    for (const char* password : {"", "abc", "PassWord", "aaaaaaaaaa", STRONG, "Abcdefg1"}) {
        EXPECT_EQ(scores.is_weak(password), qf::core::is_weak_password(password)) << password;
        EXPECT_EQ(scores.score(password), qf::core::score_single_password(password).score) << password;
    }
    Json doc = document_with(Json::array({entry("a", "abc"), entry("b", STRONG), entry("c", "abc")}),
                             Json{{"clipboard_copies_24h", 9}});
    // One table is handed to several functions in turn, so later calls find scores stored by
    // earlier ones. The results must equal those of calls without a table: sharing may save work
    // but must not change a figure or a warning.
    PasswordScores shared;
    EXPECT_EQ(get_warnings(&doc, &shared), get_warnings(&doc));
    EXPECT_EQ(hero_view(&doc, &shared).warning, hero_view(&doc).warning);
    EXPECT_EQ(hero_view(&doc, &shared).figure, hero_view(&doc).figure);
    EXPECT_EQ(compute_security_score(&doc, &shared), compute_security_score(&doc));
}

TEST(DashboardScore, KeptScoresServeLaterRefreshesUntilCleared)
{
    // Enough distinct passwords for the table to grow several times, among
    // them passwords that differ only in a byte or in length.
    std::vector<std::string> passwords;
    // Every third password is a run of 1 to 40 letters "a", which gives just 40 different ones
    // among 1000. The other 2000 are all different through i * 7919, so 2040 distinct passwords
    // are expected, above the 2000 checked below.
    for (int i = 0; i < 3000; ++i) {
        passwords.push_back(i % 3 == 0 ? std::string(static_cast<std::size_t>(i % 40 + 1), 'a')
                                       : "Pw" + std::to_string(i * 7919) + (i % 2 ? "!x" : "#Y"));
    }
    PasswordScores kept;
    for (const std::string& p : passwords) EXPECT_EQ(kept.score(p), qf::core::score_single_password(p).score) << p;
    // Taken after the first pass as the reference for the rest: repeated lookups must leave it
    // unchanged and one unseen password must raise it by exactly one.
    const std::size_t distinct = kept.size();
    EXPECT_GT(distinct, 2000u);
    // A second refresh finds every score and adds none; a new password adds one.
    for (const std::string& p : passwords) EXPECT_EQ(kept.score(p), qf::core::score_single_password(p).score) << p;
    EXPECT_EQ(kept.size(), distinct);
    EXPECT_EQ(kept.score("Tr0ub4dor&3-new"), qf::core::score_single_password("Tr0ub4dor&3-new").score);
    EXPECT_EQ(kept.size(), distinct + 1);
    EXPECT_EQ(kept.score(""), 0);
    // Clearing empties the table but leaves it usable: the next password is scored afresh and
    // takes the only slot.
    kept.clear();
    EXPECT_EQ(kept.size(), 0u);
    EXPECT_EQ(kept.score("abc"), qf::core::score_single_password("abc").score);
    EXPECT_EQ(kept.size(), 1u);
}
