// Rotation reminders: the file the store writes, the due-now and due-soon
// edges, disabled and unknown records, an unreadable file kept aside, and
// the refused day counts.
#include "core/clock.h"
#include "vault/password_rotation.h"
#include "vault_files_support.h"

#include <QDateTime>

using namespace vault_files_test;
using namespace qf::vault;
using qf::core::Clock;

namespace {

// The 482 milliseconds are deliberate: with the 113 extra microseconds from SetUp, the stored
// times end in .482113, which checks that no precision is lost on the way to the file.
const QDateTime T0(QDate(2026, 3, 12), QTime(17, 7, 35, 482));

// Gives each test a store path under the scratch folder and a clock it can move by hand. Time is
// kept in now_ as microseconds since the epoch; at() sets it and later() moves it forward.
class Rotation : public ScratchFolder {
protected:
    void SetUp() override
    {
        // The base class goes first because dir_ is built from root(). The store's folder is just
        // named here; tests that write the file by hand create the folder themselves.
        ScratchFolder::SetUp();
        dir_ = root() / "home" / ".quillforge";
        at(T0, 113);
    }
    // The clock source captures this fixture, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { Clock::reset(); }

    // Sets the clock to `when` plus `extra_micros`.
    void at(const QDateTime& when, qint64 extra_micros = 0)
    {
        // QDateTime stops at milliseconds, so the microseconds are added separately.
        now_ = when.toMSecsSinceEpoch() * 1000 + extra_micros;
        // The lambda reads now_ at every call, which lets later() move time without installing a
        // new source.
        Clock::set_source([this] { return now_; });
    }
    void later(double seconds) { now_ += static_cast<qint64>(seconds * 1e6); }
    fs::path file() const { return dir_ / "password_rotations.json"; }

    fs::path dir_;
    qint64 now_ = 0;
};

TEST_F(Rotation, EnableWritesTheRecordWithItsKeysInOrder)
{
    PasswordRotation store(dir_);
    ASSERT_TRUE(store.enable_rotation("id-1", 90));
    // Compares the whole text, so key order, indentation and the missing final newline are part of
    // the format. The call gave no notice, hence the default of 7 days, and 90 days after 12 March
    // is 10 June at the same microsecond.
    EXPECT_EQ(read(file()), R"({
  "id-1": {
    "enabled": true,
    "interval_days": 90,
    "notify_days_before": 7,
    "next_rotation": "2026-06-10T17:07:35.482113",
    "last_rotation": "2026-03-12T17:07:35.482113",
    "auto_generate": true,
    "notify_enabled": true
  }
})");
    at(T0);  // a whole second: the fraction is left out
    ASSERT_TRUE(store.enable_rotation("id-2", 30, 3));
    const Json saved = qf::json_loads(read(file()));
    // T0 has 482 milliseconds and no extra microseconds here, and the fraction is still written
    // with six digits, .482000. It disappears when the whole fraction is zero, as for id-3 below.
    EXPECT_EQ(saved["id-2"]["last_rotation"], "2026-03-12T17:07:35.482000");
    at(QDateTime(QDate(2026, 3, 12), QTime(17, 7, 35)));
    ASSERT_TRUE(store.enable_rotation("id-3", 30, 3));
    EXPECT_EQ(qf::json_loads(read(file()))["id-3"]["last_rotation"], "2026-03-12T17:07:35");

    // A second store object reads what the first wrote; its change keeps it.
    PasswordRotation other(dir_);
    EXPECT_EQ(other.rotations().size(), 3u);
    ASSERT_TRUE(other.disable_rotation("id-1"));
    // The first store was created before the other one disabled id-1. Its own change must still
    // keep that, so a store has to work from the current file when it writes and not from what it
    // read earlier.
    ASSERT_TRUE(store.enable_rotation("id-4", 60));
    const Json both = qf::json_loads(read(file()));
    EXPECT_FALSE(both["id-1"]["enabled"].get<bool>());
    EXPECT_EQ(both["id-1"]["interval_days"], 90) << "disabling keeps the rest of the record";
    EXPECT_TRUE(both.contains("id-4"));
}

TEST_F(Rotation, DueSoonAndDueNowEdges)
{
    PasswordRotation store(dir_);
    ASSERT_TRUE(store.enable_rotation("ninety", 90, 7));
    ASSERT_TRUE(store.enable_rotation("no-notice", 90, 0));
    // With an interval of one day this record would be overdue in all the cases below, so its
    // absence from both lists can come from the disabled flag alone.
    ASSERT_TRUE(store.enable_rotation("off", 1, 7));
    ASSERT_TRUE(store.disable_rotation("off"));
    struct Case {
        double seconds_after_start;
        const char* list;  // where "ninety" is
        const char* key;
        int days;
        bool no_notice_due;
    };
    const double day = 86400;
    // The rotation falls at day 90 and the notice of 7 days opens at day 83, both edges included.
    // Days are whole days rounded down: one second after day 83 there are 6 days 23:59:59 left,
    // which gives 6, and one second before day 91 the record is overdue by 0 days.
    const Case cases[] = {
        {83 * day - 1, "", "", 0, false},
        {83 * day, "due_soon", "days_until", 7, false},
        {83 * day + 1, "due_soon", "days_until", 6, false},
        {90 * day - 1, "due_soon", "days_until", 0, false},
        {90 * day, "due_now", "days_overdue", 0, true},
        {91 * day - 1, "due_now", "days_overdue", 0, true},
        {91 * day, "due_now", "days_overdue", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds_after_start);
        // Time goes back to the start for each case, so the offsets do not add up.
        at(T0, 113);
        later(c.seconds_after_start);
        // A new store per case reads the records from the file. The result is kept in a named
        // variable because the references and the pointers from find point into it.
        const Json pending = PasswordRotation(dir_).check_pending_rotations();
        const Json& now = pending["due_now"];
        const Json& soon = pending["due_soon"];
        const auto find = [](const Json& list, const char* id) -> const Json* {
            for (const Json& item : list) if (item["entry_id"] == id) return &item;
            return nullptr;
        };
        EXPECT_EQ(find(soon, "no-notice"), nullptr) << "notice 0 is never due soon";
        EXPECT_EQ(find(now, "no-notice") != nullptr, c.no_notice_due);
        EXPECT_EQ(find(now, "off"), nullptr);
        EXPECT_EQ(find(soon, "off"), nullptr);
        if (std::string(c.list).empty()) {
            EXPECT_EQ(find(now, "ninety"), nullptr);
            EXPECT_EQ(find(soon, "ninety"), nullptr);
            continue;
        }
        const Json* item = find(pending[c.list], "ninety");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ((*item)[c.key], c.days);
        EXPECT_EQ((*item)["next_rotation"], "2026-06-10T17:07:35.482113");
        // The two lists carry different flags: auto_generate for records that are due,
        // notify_enabled for those that are coming up.
        EXPECT_TRUE((*item)[std::string(c.list) == "due_now" ? "auto_generate" : "notify_enabled"].get<bool>());
    }
    at(T0, 113);
    later(90 * day);
    const Json stats = store.check_pending_rotations()["stats"];
    // The disabled record counts in the total but not as active. At exactly day 90 both active
    // records are due, so none is left in due_soon.
    EXPECT_EQ(qf::json_dumps(stats), R"({"total_rotations": 3, "active": 2, "due_now": 2, "due_soon": 0})");
}

TEST_F(Rotation, RecordsThatCannotBeCheckedArePassedOver)
{
    fs::create_directories(dir_);
    // One bad record must not stop the check of the others. The clock stands at 12 March 17:07, so
    // "a" is 11 days and 17 hours late, giving 11, and "g" has 2 days and almost 7 hours left,
    // giving 2. Both lack their flags and notice, which shows the defaults: the flags read as true
    // and the missing notice still covers 2 days. A date with a UTC offset and a notice stored as
    // text are passed over.
    write(file(), R"({
  "a": {"enabled": true, "next_rotation": "2026-03-01T00:00:00"},
  "b": {"enabled": true, "next_rotation": "not a date"},
  "c": {"enabled": true},
  "d": "not a record",
  "e": {"enabled": true, "next_rotation": "2026-03-01T00:00:00+02:00"},
  "f": {"enabled": true, "next_rotation": "2026-03-15T00:00:00", "notify_days_before": "7"},
  "g": {"enabled": true, "next_rotation": "2026-03-15T00:00:00"}
})");
    ScopedLogCapture log;
    const Json pending = PasswordRotation(dir_).check_pending_rotations();
    EXPECT_EQ(qf::json_dumps(pending["due_now"]),
              R"([{"entry_id": "a", "next_rotation": "2026-03-01T00:00:00", "days_overdue": 11, "auto_generate": true}])");
    EXPECT_EQ(qf::json_dumps(pending["due_soon"]),
              R"([{"entry_id": "g", "next_rotation": "2026-03-15T00:00:00", "days_until": 2, "notify_enabled": true}])");
    // The total counts the entries in the file, including "d", which is not even a record.
    EXPECT_EQ(pending["stats"]["total_rotations"], 7);
    EXPECT_TRUE(log.capture->contains("[Rotation] Error checking b: "));
    EXPECT_TRUE(log.capture->contains("[Rotation] Error checking c: "));
}

TEST_F(Rotation, UnknownIdsAndHistory)
{
    PasswordRotation store(dir_);
    EXPECT_FALSE(store.disable_rotation("nobody"));
    EXPECT_FALSE(fs::exists(file())) << "nothing is written for an unknown id";
    EXPECT_FALSE(store.get_rotation_status("nobody"));
    EXPECT_FALSE(store.record_rotation("nobody"));
    EXPECT_FALSE(store.get_rotation_history("nobody"));

    ASSERT_TRUE(store.enable_rotation("id", 30));
    // The extra 5 seconds make the rounding visible: 10 days have passed, but 19 days 23:59:55
    // remain, so days_until_next is 19 and not 20.
    later(10 * 86400 + 5);
    EXPECT_EQ(qf::json_dumps(*store.get_rotation_history("id")),
              R"({"last_rotation": "2026-03-12", "next_rotation": "2026-04-11", "days_since_last": 10, )"
              R"("days_until_next": 19, "interval_days": 30, "enabled": true})");
    ASSERT_TRUE(store.record_rotation("id"));
    // The new interval runs from the moment of recording, not from the old due date: 22 March
    // 17:07:40 plus 30 days is 21 April, where adding to 11 April would give 11 May.
    EXPECT_EQ((*store.get_rotation_status("id"))["next_rotation"], "2026-04-21T17:07:40.482113");
}

TEST_F(Rotation, UnreadableFileIsSetAsideBeforeTheNextChange)
{
    fs::create_directories(dir_);
    write(file(), "{ this is not json");
    PasswordRotation store(dir_);
    EXPECT_TRUE(store.rotations().empty());
    EXPECT_EQ(read(file()), "{ this is not json") << "reading alone changes nothing";

    ASSERT_TRUE(store.enable_rotation("id", 90));
    const auto aside = files_starting(dir_, "password_rotations.json.unreadable-");
    ASSERT_EQ(aside.size(), 1u);
    // The suffix comes from the clock, down to the second, and the old content is kept unchanged
    // under that name.
    EXPECT_EQ(aside.front().filename(), "password_rotations.json.unreadable-20260312_170735");
    EXPECT_EQ(read(aside.front()), "{ this is not json");
    EXPECT_TRUE(qf::json_loads(read(file())).contains("id"));

    write(file(), "[1, 2]");  // JSON, but not a map of records
    EXPECT_TRUE(PasswordRotation(dir_).enable_rotation("id", 90));
    // The clock has not moved since the first file was set aside, so both would get the same
    // stamp. Two files must remain: the second may not overwrite the first.
    EXPECT_EQ(files_starting(dir_, "password_rotations.json.unreadable-").size(), 2u);
}

TEST_F(Rotation, ChangesThatCannotBeWrittenOrAreOutOfRangeReportFalse)
{
    // The store's folder is a file: nothing can be written there.
    write(root() / "home" / "blocked", "a file");
    // Creating the store on such a path is accepted; the failure appears when a change is saved,
    // and it is reported as false.
    PasswordRotation blocked(root() / "home" / "blocked");
    EXPECT_FALSE(blocked.enable_rotation("id", 90));
    const RotationToast failed = apply_rotation_choice(blocked, "id", "Mail", true, 90, 7);
    EXPECT_EQ(failed.kind, "error");
    EXPECT_EQ(failed.message, "[X] Could not save the rotation settings for Mail");

    PasswordRotation store(dir_);
    // Interval and notice each accept 0 to 36500 days. Each pair breaks one limit by a single day
    // and keeps the other value valid.
    for (const auto& [interval, notice] : {std::pair{-1, 7}, {36501, 7}, {90, -1}, {90, 36501}}) {
        EXPECT_FALSE(store.enable_rotation("id", interval, notice)) << interval << " " << notice;
    }
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(store.enable_rotation("id", 36500, 0));
    EXPECT_TRUE(store.enable_rotation("now", 0, 0));
    // The next rotation equals the present moment and the due edge is inclusive. The record "id"
    // is a hundred years away with no notice, so it is not counted.
    EXPECT_EQ(store.check_pending_rotations()["due_now"].size(), 1u) << "an interval of 0 is due at once";

    const RotationToast on = apply_rotation_choice(store, "id", "Mail", true, 45, 7);
    EXPECT_EQ(on.kind, "success");
    EXPECT_EQ(on.message, "OK Auto-rotation enabled for Mail");
    // Enabling an existing record again replaces its interval, here 36500 by 45.
    EXPECT_EQ((*store.get_rotation_status("id"))["interval_days"], 45);
    const RotationToast off = apply_rotation_choice(store, "id", "Mail", false, 45, 7);
    EXPECT_EQ(off.kind, "info");
    EXPECT_EQ(off.message, "Auto-rotation disabled for Mail");
    // Turning rotation off for an entry that has none is answered like a normal disable, although
    // disable_rotation returns false for an unknown id, and no record is created for it.
    const RotationToast never = apply_rotation_choice(store, "nobody", "Bank", false, 90, 7);
    EXPECT_EQ(never.kind, "info");
    EXPECT_FALSE(store.get_rotation_status("nobody"));
}

}  // namespace
