// The history page's rules: events read from the vault timeline, the type
// filter and search, the counts, the day groups and times, the CSV bytes and
// the clearing.
#include "analysis/history_timeline.h"
#include "core/clock.h"
#include "vault/vault_files_support.h"

using namespace qf::analysis;
using namespace vault_files_test;
using qf::core::DateTime;

namespace {

// Wraps a timeline in the smallest document the loader is given here. The value goes in unchecked,
// so a test can also pass null.
Json doc_with(const Json& timeline) { return Json{{"version", 1}, {"entries", Json::array()}, {"metadata", {{"timeline", timeline}}}}; }

// All four keys are written as strings, with details empty unless given. Tests of missing or null
// keys therefore build their Json by hand.
Json event(const std::string& ts, const std::string& origin, const std::string& action, const std::string& details = "")
{
    return Json{{"timestamp", ts}, {"origin", origin}, {"action", action}, {"details", details}};
}

// The result of from_parts is dereferenced unchecked, so callers must pass a date and time that
// exist.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    return *DateTime::from_parts(y, mo, d, h, mi, s, us);
}

}  // namespace

TEST(HistoryTimeline, ReadsEveryMapNewestFirstWithDefaultsAndKeepsTheOrderOfEqualTimes)
{
    // Seven items go in and five events come out: the string and the number are dropped without
    // failing the load. The two events at 10:00:00 on 11 March share a timestamp, so their order
    // in the result shows whether the sort is stable.
    const Json timeline = Json::array({
        event("2026-03-10T09:00:00.000001", "vault", "unlock"),
        "not a map",
        Json{{"timestamp", "2026-03-12T08:00:00"}},  // every other key missing
        event("2026-03-11T10:00:00", "Generator", "Random", "len=16"),
        Json{{"timestamp", "2026-03-11T10:00:00"}, {"origin", "SYSTEM"}, {"action", "Batch"}, {"details", nullptr}},
        42,
        Json{{"origin", "vault"}, {"action", "lock"}},  // no time: sorts last
    });
    // Origins come back in lower case ("SYSTEM" becomes "system") while actions keep their
    // spelling. A missing origin reads "system", a missing action "unknown", and null details
    // become an empty string. The event without a time gets an empty timestamp, which puts it
    // behind every dated one.
    const std::vector<HistoryEvent> expected = {
        {"2026-03-12T08:00:00", "system", "unknown", ""},
        {"2026-03-11T10:00:00", "generator", "Random", "len=16"},
        {"2026-03-11T10:00:00", "system", "Batch", ""},
        {"2026-03-10T09:00:00.000001", "vault", "unlock", ""},
        {"", "vault", "lock", ""},
    };
    EXPECT_EQ(load_timeline_events(doc_with(timeline)), expected);
}

TEST(HistoryTimeline, ADocumentWithoutTimelineHasNoEventsAndABrokenOneIsLogged)
{
    // The capture has to exist before the first load, because the check for silence below covers
    // both of the loads above it.
    ScopedLogCapture log;
    EXPECT_TRUE(load_timeline_events(Json{{"version", 1}, {"entries", Json::array()}}).empty());
    EXPECT_TRUE(load_timeline_events(doc_with(nullptr)).empty());
    // A missing metadata map and a null timeline are normal states of a document, so neither may
    // leave a load_events line in the log.
    EXPECT_FALSE(log.capture->contains("load_events"));

    // Wrong kinds, in contrast to absent values: metadata that is text, and a timeline that is a
    // map or a number. They too give an empty list instead of an exception, but the failure goes
    // to the log.
    const Json cases[] = {
        Json{{"metadata", "text"}},
        Json{{"metadata", {{"timeline", {{"a", 1}}}}}},
        Json{{"metadata", {{"timeline", 7}}}},
    };
    for (const Json& doc : cases) {
        EXPECT_TRUE(load_timeline_events(doc).empty()) << doc;
    }
    EXPECT_TRUE(log.capture->contains("[ERROR] load_events: "));
}

TEST(HistoryTimeline, FiltersByTypeThenBySearchIgnoringCase)
{
    // The timestamps are mere tags here: filtering doesn't read them as dates, and the expected
    // lists use them to name the surviving events in their original order.
    const std::vector<HistoryEvent> events = {
        {"t5", "generator", "Random", ""},
        {"t4", "generator", "clipboard:random", "masked"},
        {"t3", "system", "Batch", "12 passwords"},
        {"t2", "vault", "copy_password", "Mail ()"},
        {"t1", "vault", "Vault", "Mot de passe copié — Mail ()"},
    };
    struct Case {
        const char* filter;
        const char* search;
        std::vector<std::string> times;
    };
    // "all" lets each type through, and an empty search matches everything left. The search looks
    // in the type, the action and the details: "RANDOM" finds the actions of t5 and t4. Both
    // conditions must hold, so "vault" with "random" finds nothing although two generator events
    // contain the word.
    const Case cases[] = {
        {"all", "", {"t5", "t4", "t3", "t2", "t1"}},
        {"all", "RANDOM", {"t5", "t4"}},
        {"all", "gen", {"t5", "t4"}},        // through the type
        {"all", "MAIL", {"t2", "t1"}},       // through the details
        {"all", "COPIÉ", {"t1"}},            // lower-casing beyond ASCII
        {"vault", "", {"t2", "t1"}},
        {"vault", "random", {}},
        {"system", "batch", {"t3"}},
        {"generator", "masked", {"t4"}},
        {"other", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const HistoryEvent& e : filter_events(events, c.filter, c.search)) got.push_back(e.timestamp);
        EXPECT_EQ(got, c.times) << c.filter << " / " << c.search;
    }
}

TEST(HistoryTimeline, DayLabelsAndTimes)
{
    // Today is passed in, so "Aujourd’hui" and "Hier" don't depend on the day the test runs.
    const QDate today(2026, 3, 12);
    struct Case {
        std::string timestamp;
        QString label;
        QString time;
    };
    // Readable timestamps give a relative or a full date and hours with minutes. Unreadable ones
    // fall back to their own leading characters: ten for the label, five for the time. When too
    // few are left, the label becomes "Date inconnue" and the time a dash, each on its own:
    // "abcdef" has no label but still gives "abcde". A future day gets its full date. With the
    // +02:00 offset converted to UTC, 00:30 would be 22:30 of the day before and read "Hier".
    const Case cases[] = {
        {"2026-03-12T17:07:35.482113", "Aujourd’hui", "17:07"},
        {"2026-03-11T23:59:00", "Hier", "23:59"},
        {"2026-03-04T08:05:00", "March 04, 2026", "08:05"},
        {"2025-12-31T10:00:00Z", "December 31, 2025", "10:00"},
        {"2026-03-12T00:30:00+02:00", "Aujourd’hui", "00:30"},  // its own wall clock
        {"2026-03-13T09:00:00", "March 13, 2026", "09:00"},
        {"abcdefghijkl", "abcdefghij", "abcde"},
        {"ééééééééééé", "éééééééééé", "ééééé"},  // characters, not bytes
        {"abcd", "Date inconnue", "—"},
        {"abcdef", "Date inconnue", "abcde"},
        {"", "Date inconnue", "—"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(day_label(c.timestamp, today), c.label) << c.timestamp;
        EXPECT_EQ(event_time_text(c.timestamp), c.time) << c.timestamp;
    }
}

TEST(HistoryTimeline, GroupsFollowTheFirstEventOfEachDay)
{
    // Events 3 and 6 share a day but are not neighbours, which separates grouping by label from
    // merely cutting the list where the day changes. Event 4 starts with the same date but can't
    // be read as a timestamp.
    const std::vector<HistoryEvent> events = {
        {"2026-03-12T10:00:00", "vault", "a", ""}, {"2026-03-12T09:00:00", "vault", "b", ""},
        {"2026-03-11T23:59:00", "vault", "c", ""}, {"2026-03-01T12:00:00", "vault", "d", ""},
        {"2026-03-01 garbage", "vault", "e", ""},  {"", "vault", "f", ""},
        {"2026-03-01T08:00:00", "vault", "g", ""},  // back to an earlier group
    };
    const auto groups = group_by_day(events, QDate(2026, 3, 12));
    // Has to stop the test on a mismatch: the loop below indexes the five expected pairs by the
    // number of groups returned.
    ASSERT_EQ(groups.size(), 5u);
    // Each group holds positions in the input list, not copies of the events. Event 6 joins event
    // 3 under "March 01, 2026", while event 4 keeps its raw first ten characters as a label and so
    // forms a group of its own.
    const std::pair<QString, std::vector<std::size_t>> expected[] = {
        {"Aujourd’hui", {0, 1}}, {"Hier", {2}}, {"March 01, 2026", {3, 6}}, {"2026-03-01", {4}}, {"Date inconnue", {5}}};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].label, expected[i].first);
        EXPECT_EQ(groups[i].events, expected[i].second) << groups[i].label.toStdString();
    }
}

TEST(HistoryTimeline, CountsTodayTheLastSevenDaysAndAll)
{
    // The late hour matters: both windows start at midnight, not at this time of day. Counted back
    // from 17:07:35, the event at 2026-03-05T00:00:00 would fall out of the week.
    const DateTime now = at(2026, 3, 12, 17, 7, 35);
    EXPECT_EQ(count_events({}, now), (HistoryCounts{0, 0, 0}));
    const std::vector<HistoryEvent> events = {
        {"2026-03-13T08:00:00", "vault", "future", ""},
        {"2026-03-12T00:00:00", "vault", "midnight", ""},
        {"2026-03-11T23:59:59.999999", "vault", "yesterday", ""},
        {"2026-03-05T00:00:00", "vault", "week start", ""},
        {"2026-03-04T23:59:59", "vault", "eight days", ""},
        {"abcdefghijkl", "vault", "unreadable", ""},
        {"", "vault", "no time", ""},
    };
    // Today counts the future event and midnight, as there is no upper bound. The week adds
    // yesterday and 5 March at 00:00, seven days before today's midnight, but not 4 March at
    // 23:59:59. The total is the full list, including the two events without a readable time.
    EXPECT_EQ(count_events(events, now), (HistoryCounts{2, 4, 7}));
}

TEST(HistoryTimeline, CountAndEmptyTexts)
{
    // Zero takes the singular, as French requires; the plural starts at two.
    EXPECT_EQ(event_count_text(0), "0 événement");
    EXPECT_EQ(event_count_text(1), "1 événement");
    EXPECT_EQ(event_count_text(2), "2 événements");

    // An empty history and a filter that hides everything need different advice, so the two flags
    // choose between two pairs of texts.
    const EmptyState nothing = empty_state(false, false);
    EXPECT_EQ(nothing.headline, "Aucun événement pour le moment");
    EXPECT_EQ(nothing.hint, "Commence à utiliser Quillforge pour voir l’activité ici");
    const EmptyState no_match = empty_state(true, true);
    EXPECT_EQ(no_match.headline, "Aucun événement ne correspond");
    EXPECT_EQ(no_match.hint, "Essaie d’ajuster tes filtres");

    EXPECT_EQ(event_type_icon("vault"), "🔐");
    EXPECT_EQ(event_type_icon("generator"), "🎲");
    EXPECT_EQ(event_type_icon("system"), "⚙️");
    EXPECT_EQ(event_type_icon("clipboard"), "📌");
}

// Adds nothing to ScratchFolder. TEST_F takes the suite name from its fixture class, so the suite
// needs a class with this name.
class HistoryCsv : public ScratchFolder {};

TEST_F(HistoryCsv, WritesTheExactBytesOfEveryEventThroughTheCrashSafeWriter)
{
    // Each row tests a separate quoting rule: plain text, a comma, double quotes with a line feed,
    // and a lone carriage return beside non-ASCII text.
    const std::vector<HistoryEvent> events = {
        {"2026-03-12T17:07:35.482113", "vault", "copy_password", "Mail ()"},
        {"2026-03-12T17:00:00", "generator", "clipboard:random", "a,b"},
        {"2026-03-11T09:00:00", "system", "say \"hi\"", "line1\nline2"},
        {"", "vault", "cr\rhere", "Générateur — ok"},
    };
    // Rows end in CRLF, but a line feed inside a field stays as it is. A comma, a quote, a line
    // feed or a carriage return puts the field in quotes, and inner quotes are doubled: say "hi"
    // becomes "say ""hi""". The dash and accents are written as UTF-8 without quotes, and an empty
    // timestamp leaves an empty first field.
    const std::string expected =
        "Timestamp,Type,Action,Details\r\n"
        "2026-03-12T17:07:35.482113,vault,copy_password,Mail ()\r\n"
        "2026-03-12T17:00:00,generator,clipboard:random,\"a,b\"\r\n"
        "2026-03-11T09:00:00,system,\"say \"\"hi\"\"\",\"line1\nline2\"\r\n"
        ",vault,\"cr\rhere\",Générateur — ok\r\n";
    EXPECT_EQ(history_csv(events), expected);
    // With no events the header row is still written.
    EXPECT_EQ(history_csv({}), "Timestamp,Type,Action,Details\r\n");

    const fs::path target = root() / "history.csv";
    // The old content is longer than the new, so a writer that overwrote in place without
    // truncating would leave a tail and fail the comparison.
    write(target, "old content that is longer than the new one, much longer, really");
    write_history_csv(target, events);
    EXPECT_EQ(read(target), expected);
    // A successful write must not leave its temporary file beside the target.
    EXPECT_EQ(files_starting(root(), ".history.csv.tmp").size(), 0u);
    // The missing parent folder is not created; the write fails with an OSError instead.
    EXPECT_THROW(write_history_csv(root() / "missing" / "h.csv", events), qf::OSError);

    // Each part is padded with zeros, so names sort by time, and the microseconds are dropped.
    EXPECT_EQ(default_history_csv_name(at(2026, 3, 2, 7, 8, 9, 5)), "history_20260302_070809.csv");
}

TEST(HistoryTimeline, ClearingEmptiesOnlyTheTimeline)
{
    Json doc = doc_with(Json::array({event("2026-03-12T10:00:00", "vault", "unlock")}));
    // A neighbouring metadata key and an entry are added so that clearing too much would show.
    doc["metadata"]["last_unlock"] = "2026-03-12T10:00:00";
    doc["entries"].push_back(Json{{"id", "1"}});
    clear_timeline(doc);
    EXPECT_EQ(doc["metadata"], (Json{{"timeline", Json::array()}, {"last_unlock", "2026-03-12T10:00:00"}}));
    EXPECT_EQ(doc["entries"].size(), 1u);
    EXPECT_TRUE(load_timeline_events(doc).empty());

    // Without metadata, clearing creates the map and puts an empty timeline in it.
    Json bare = Json{{"version", 1}, {"entries", Json::array()}};
    clear_timeline(bare);
    EXPECT_EQ(bare["metadata"], (Json{{"timeline", Json::array()}}));
    // Metadata of the wrong kind can't hold a timeline, so it is replaced by a fresh map and its
    // text is lost.
    Json odd = Json{{"metadata", "text"}};
    clear_timeline(odd);
    EXPECT_EQ(odd["metadata"], (Json{{"timeline", Json::array()}}));
}
