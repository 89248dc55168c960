// Secure clipboard and activity recorder.
#include "app_test_support.h"

namespace qf::test {
namespace {

using app::QuillforgeApp;

// Marker and settings are written before make_window(), so the window is built with the case's
// settings already in place. A test that needs a second window calls window.reset() first and then
// start() again.
class ClipboardTest : public AppTest {
protected:
    QuillforgeApp& start(const qf::Json& settings = qf::Json::object())
    {
        write_marker();
        write_settings(settings);
        return make_window();
    }
};

// With default settings a copy schedules a clear after 30 s (30000 ms) and adds one history record
// whose password field is the mask "*** (clipboard)". The popup and the record both quote the same
// 30 s. The clear step is called directly, so the test does not wait for the timer.
TEST_F(ClipboardTest, CopyRecordsMaskedEntryAndClearsOnlyItsOwnText)
{
    auto& w = start();
    w.secure_copy_to_clipboard("S3cret!pw", "random");
    EXPECT_EQ(clipboard.content, QString("S3cret!pw"));
    EXPECT_EQ(w.clipboard_clear_pending_ms(), std::optional<int>(30000));
    ASSERT_EQ(w.history().size(), 1u);
    const qf::Json& r = w.history().back();
    EXPECT_EQ(r["origin"], "clipboard:random");
    EXPECT_EQ(r["pwd"], "*** (clipboard)");
    EXPECT_EQ(r["tag"], "clipboard");
    EXPECT_EQ(r["details"], "Copié dans le presse-papiers (effacement dans 30s)");
    EXPECT_EQ(r["flagged"], false);
    EXPECT_EQ(r["ts"].get<std::string>(), "2026-03-12T10:00:00");
    EXPECT_EQ(r["time"], "10:00:00");
    EXPECT_EQ(r["id"].get<std::string>().size(), 36u);
    // No part of the password reaches history.json.
    const std::string file = core::read_file_bytes(data() / "history.json");
    // The search is for the first six characters rather than the full password, so a copy cut
    // short after them would be found too.
    EXPECT_EQ(file.find("S3cret"), std::string::npos);
    ASSERT_TRUE(w.clipboard_popup);
    EXPECT_TRUE(w.clipboard_popup->findChild<QLabel*>("qf_clipboard_text")
                    ->text()
                    .contains(QString::fromUtf8("Mot de passe copié depuis : random\nEffacement automatique dans 30 s.")));

    // The clipboard still holds the copied text here, so the step empties it; content without a
    // value means an empty clipboard.
    w._clipboard_clear_step();
    EXPECT_FALSE(clipboard.content.has_value());

    // Another text copied meanwhile stays.
    w.secure_copy_to_clipboard("first", "vault");
    // Setting the content directly plays the part of another program. The step has to compare the
    // clipboard with what was copied ("first") before clearing, or it would wipe a text the user
    // took from elsewhere.
    clipboard.content = QString("someone else's");
    w._clipboard_clear_step();
    EXPECT_EQ(clipboard.content, QString("someone else's"));
}

// Two copies in a row must leave one pending clear and one notice. The delay starts again at the
// full 30000 ms, and the later clear step has to recognise "two", not "one", as its own text.
TEST_F(ClipboardTest, SecondCopyReplacesThePendingClearAndTheNotice)
{
    auto& w = start();
    w.secure_copy_to_clipboard("one", "random");
    // A QPointer turns null when its widget is destroyed, which is how the test sees that the
    // first notice has really gone and not merely been hidden.
    QPointer<QWidget> first_popup = w.clipboard_popup;
    w.secure_copy_to_clipboard("two", "coherent");
    EXPECT_EQ(w.clipboard_clear_pending_ms(), std::optional<int>(30000));
    QApplication::processEvents();
    // Outside a running event loop processEvents() does not carry out deleteLater(), so the
    // deferred deletions are sent explicitly before the first notice is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first_popup);
    EXPECT_TRUE(w.clipboard_popup);
    w._clipboard_clear_step();
    EXPECT_FALSE(clipboard.content.has_value());
}

// Paranoid mode caps the delay at 5 s: 30 becomes 5000 ms and 0 becomes 5000 ms too, while 3 is
// under the cap and stays 3000 ms. The history text follows the configured clipboard_clear_sec and
// not the capped delay, so the first case has 5000 ms pending and "30s" in its record.
TEST_F(ClipboardTest, ParanoidCapAndAutoClearSwitch)
{
    struct Case {
        qf::Json settings;
        // Without a value, no clear is scheduled at all, which differs from a delay of 0.
        std::optional<int> pending;
        // Empty means that the record text ends without the delay in brackets, as for a configured
        // delay of 0.
        std::string details_delay;
    };
    const Case cases[] = {
        {{{"parano_mode", "yes"}, {"clipboard_clear_sec", 30}}, 5000, "30"},
        {{{"parano_mode", "yes"}, {"clipboard_clear_sec", 0}}, 5000, ""},
        {{{"parano_mode", "yes"}, {"clipboard_clear_sec", 3}}, 3000, "3"},
        // Paranoid forces automatic clearing on in the core's map.
        {{{"parano_mode", "yes"}, {"clipboard_clear_sec", 30}, {"clipboard_auto_clear", false}}, 5000, "30"},
        {{{"clipboard_auto_clear", false}, {"clipboard_clear_sec", 30}}, std::nullopt, "30"},
        {{{"clipboard_clear_sec", 12}}, 12000, "12"},
    };
    for (const Case& c : cases) {
        auto& w = start(c.settings);
        w.secure_copy_to_clipboard("pw", "random");
        EXPECT_EQ(w.clipboard_clear_pending_ms(), c.pending) << qf::json_dumps(c.settings);
        const std::string details = w.history().back()["details"];
        if (!c.details_delay.empty())
            EXPECT_EQ(details, "Copié dans le presse-papiers (effacement dans " + c.details_delay + "s)");
        else
            EXPECT_EQ(details, "Copié dans le presse-papiers");
        // The window is dropped before the next case writes its settings, so that no case runs in
        // a window made with another case's settings.
        window.reset();
    }
}

TEST_F(ClipboardTest, AutoClearOffCancelsAnEarlierClear)
{
    auto& w = start();
    w.secure_copy_to_clipboard("pw", "random");
    ASSERT_TRUE(w.clipboard_clear_pending_ms());
    // The switch is changed in the live settings map, not in the file, so the second copy has to
    // read the setting at copy time. It must also cancel the clear left by the first copy.
    core::core_settings()["clipboard_auto_clear"] = false;
    w.secure_copy_to_clipboard("pw2", "random");
    EXPECT_FALSE(w.clipboard_clear_pending_ms());
    EXPECT_FALSE(w.clipboard_popup);  // a delay of 0 closes the notice at once
}

// An empty text acts as a request to clear: the clipboard, the pending clear and the notice all go
// at once. The record count is taken after the first copy, so an extra record for the empty one
// would show.
TEST_F(ClipboardTest, EmptyCopyClearsAtOnceWithoutRecord)
{
    auto& w = start();
    w.secure_copy_to_clipboard("pw", "random");
    const auto records = w.history().size();
    w.secure_copy_to_clipboard("", "panic");
    EXPECT_FALSE(clipboard.content.has_value());
    EXPECT_FALSE(w.clipboard_clear_pending_ms());
    EXPECT_FALSE(w.clipboard_popup);
    EXPECT_EQ(w.history().size(), records);
}

// The mask depends on origin and tag. A generator password shows its length in characters, so
// "ééé" gives 3 although it takes 6 bytes in UTF-8. Vault entries get ten stars whatever the
// length, recognised by the origin ("Coffre/Ajout") or by "vault" inside the tag ("my-vault-tag").
// An empty password gives an empty mask even for the vault.
TEST_F(ClipboardTest, HistoryMasks)
{
    struct Case {
        const char* origin;
        const char* password;
        const char* tag;
        const char* mask;
    };
    const Case cases[] = {
        {"Random", "0123456789abcdef", "", "**** (16 car.)"},
        {"Random", "ééé", "", "**** (3 car.)"},
        {"Vault", "", "vault", ""},
        {"Coffre/Ajout", "pw", "", "**********"},
        {"Batch", "pw", "my-vault-tag", "**********"},
        {"clipboard:random", "pw", "clipboard", "*** (clipboard)"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuillforgeApp::_mask_pwd_for_history(c.origin, c.password, c.tag), c.mask);
    EXPECT_EQ(QuillforgeApp::mask_password(""), "");
    // Four characters are hidden completely; with seven, the first two and last two stay and three
    // dots stand between them.
    EXPECT_EQ(QuillforgeApp::mask_password("abcd"), "••••");
    EXPECT_EQ(QuillforgeApp::mask_password("abcdefg"), "ab•••fg");
}

// The cap is 500, but a call drops at most one record. A file with 600 records therefore stays at
// 600: the new one makes 601, then the oldest, id-0, goes and id-1 becomes the first. Starting
// from an empty file, the 501st call is the first to drop one, which leaves 500.
TEST_F(ClipboardTest, HistoryCapOneRecordDroppedPerCall)
{
    std::vector<qf::Json> old;
    for (int i = 0; i < 600; ++i) old.push_back({{"id", "id-" + std::to_string(i)}, {"origin", "Random"}});
    core::write_file_atomic(data() / "history.json", qf::json_dumps_indent(old));
    auto& w = start();
    ASSERT_EQ(w.history().size(), 600u);
    w.add_history_entry("Random", "pw", "len=2, role=x");
    EXPECT_EQ(w.history().size(), 600u);
    EXPECT_EQ(w.history().front()["id"], "id-1");
    EXPECT_EQ(read_json("history.json").size(), 600u);
    window.reset();

    // The file is emptied while no window exists, so the second window starts from zero records
    // and not from the 600 above.
    core::write_file_atomic(data() / "history.json", "[]");
    auto& w2 = start();
    for (int i = 0; i < 501; ++i) w2.add_history_entry("Random", "pw");
    EXPECT_EQ(w2.history().size(), 500u);
}

TEST_F(ClipboardTest, TimelineMirrorOnlyWhileTheVaultPageExists)
{
    auto& w = start();
    w.add_history_entry("Random", "pw", "len=2, role=dev");
    auto* vault = dynamic_cast<FakeVaultPage*>(w.ensure_page_loaded("vlt"));
    ASSERT_NE(vault, nullptr);
    // The record added before the page was loaded is not copied in afterwards: the timeline starts
    // with the first record made while the page exists.
    EXPECT_FALSE(vault->document.contains("metadata"));

    struct Case {
        const char* origin;
        const char* kind;
    };
    // For clipboard origins the part after the colon decides the kind, so "clipboard:vault" counts
    // as vault and "clipboard:random" as generator. Origins outside these groups, such as "Batch"
    // or "clipboard:passphrase", become system.
    for (const Case& c : {Case{"Vault", "vault"}, Case{"Random", "generator"}, Case{"Batch", "system"},
                          Case{"clipboard:vault", "vault"}, Case{"clipboard:random", "generator"},
                          Case{"clipboard:passphrase", "system"}, Case{"Coffre/Ajout", "vault"}}) {
        w.add_history_entry(c.origin, "", "d");
        const qf::Json& ev = vault->document["metadata"]["timeline"].back();
        EXPECT_EQ(ev["origin"], c.kind) << c.origin;
        EXPECT_EQ(ev["action"], c.origin);
        EXPECT_EQ(ev["details"], "d");
    }
    // Seven events from the loop above plus these 120 make 127, which the timeline cuts to 100.
    for (int i = 0; i < 120; ++i) w.add_history_entry("Batch", "pw");
    EXPECT_EQ(vault->document["metadata"]["timeline"].size(), 100u);
    // The history page is refreshed after every record.
    w.ensure_page_loaded("his");
    w.add_history_entry("Vault", "", "Coffre verrouillé");
    EXPECT_EQ(page_as<FakePage>("his")->refreshes, 1);
}

// Five records go in with a good id, a repeated one, a missing one, the number 0 and an empty
// string. After loading, the five ids must differ; the first "a" is kept and the later one
// replaced.
TEST_F(AppTest, HistoryIdsAreRepairedAndOnlyThenRewritten)
{
    write_marker();
    const std::string dup = R"([{"id": "a", "origin": "x"}, {"id": "a"}, {"origin": "y"}, {"id": 0}, {"id": ""}])";
    core::write_file_atomic(data() / "history.json", dup);
    auto& w = make_window();
    std::set<std::string> ids;
    for (const auto& r : w.history()) ids.insert(qf::json_dumps(r["id"]));
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(w.history()[0]["id"], "a");
    // The new ids are written back to the file, so they stay the same at the next start instead of
    // being made anew.
    EXPECT_EQ(read_json("history.json")[1]["id"], w.history()[1]["id"]);
    window.reset();

    const std::string distinct = R"([{"id": "a"}, {"id": "b"}])";
    core::write_file_atomic(data() / "history.json", distinct);
    make_window();
    // The bytes are compared, not the parsed content, so a rewrite that changed nothing but the
    // spacing would also fail.
    EXPECT_EQ(core::read_file_bytes(data() / "history.json"), distinct);
}

}  // namespace
}  // namespace qf::test
