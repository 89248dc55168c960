// Rotation card: three due-now rows then two due-soon rows named from the
// open vault, the day-count wording, the locked and missing vault, the
// dialog's save (disable, enable with the success toast only when the store
// wrote it) and an unreadable store file.
#include "vault/rotation_dialog.h"
#include "widgets/rotation_widget.h"
#include "widgets_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>

#include <fstream>

using namespace widgets_test;
using namespace qf::widgets;
namespace fs = std::filesystem;

namespace {

// The callback captures this object's address, so a Toasts has to outlive the card that uses it.
// Storing "kind: message" lets one string comparison check both parts.
struct Toasts {
    QStringList seen;
    ToastFn fn()
    {
        return [this](const QString& message, const QString& kind) { seen << kind + ": " + message; };
    }
};

class RotationCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.isValid());
        dir_ = fs::path(scratch_.path().toStdString()) / ".quillforge";
        document_ = Json{{"version", 1}, {"entries", Json::array()}};
        for (const char* id : {"n0", "n1", "n2", "n3", "s30", "s1"}) {
            document_["entries"].push_back(Json{{"id", id}, {"service", std::string("svc-") + id}});
        }
        // These two lines set up the name cases: n0 becomes "svc-n0 (alice)", n1 without a service
        // becomes "Unknown", and n2, left as built, stays "svc-n2".
        document_["entries"][0]["username"] = "alice";
        document_["entries"][1].erase("service");
    }
    // Without the reset, the pinned time would carry over into the next test in the same process.
    void TearDown() override { qf::core::Clock::reset(); }

    void at_days(double days) { qf::core::Clock::set_fixed(noon_ish().addSecs(static_cast<qint64>(days * 86400))); }

    // The lambda holds the pointer, not a copy, so the caller's Json must outlive the card; null
    // stands for a missing vault. dir_ is read during this call, so a test that changes it must do
    // so first.
    RotationSources sources(const Json* doc)
    {
        RotationSources s;
        s.document = [doc] { return doc; };
        s.store_dir = dir_;
        s.toast = toasts_.fn();
        return s;
    }

    // Five due now (0 to 4 days overdue, one of another profile) and three
    // due soon.
    void schedule()
    {
        qf::vault::PasswordRotation store(dir_);
        // An interval of 0 makes a rotation due the moment it is enabled. Enabling n3 with the
        // clock at day -3 therefore leaves it 3 days overdue once the clock is back at day 0.
        for (int k = 0; k <= 3; ++k) {
            at_days(-k);
            ASSERT_TRUE(store.enable_rotation("n" + std::to_string(k), 0, 0));
        }
        at_days(-4);
        ASSERT_TRUE(store.enable_rotation("other-profile", 0, 0));
        // The clock stays at day 0 for the test body. s30 is due soon because its 30 days left
        // fall within 30 days of notice, s1 and s2 because 1 and 2 fall within 7; "later" has 90
        // days left against 7 and is not listed.
        at_days(0);
        ASSERT_TRUE(store.enable_rotation("s30", 30, 30));
        ASSERT_TRUE(store.enable_rotation("s1", 1, 7));
        ASSERT_TRUE(store.enable_rotation("s2", 2, 7));
        ASSERT_TRUE(store.enable_rotation("later", 90, 7));
    }

    QTemporaryDir scratch_;
    fs::path dir_;
    Json document_;
    Toasts toasts_;
};

}  // namespace

TEST_F(RotationCard, ThreeDueNowThenTwoDueSoon)
{
    schedule();
    RotationWidget card(nullptr, sources(&document_));
    // n3, other-profile and s2 also qualify but are cut by the limits of three and two. s30 stands
    // before s1 although it is due later: the rows match the order of enabling, not the nearness
    // of the date.
    const std::vector<RotationRow> expected = {
        {"n0", true, "svc-n0 (alice)", "Overdue by 0 day"},
        {"n1", true, "Unknown", "Overdue by 1 day"},
        {"n2", true, "svc-n2", "Overdue by 2 days"},
        {"s30", false, "svc-s30", "Due in 30 days"},
        {"s1", false, "svc-s1", "Due in 1 day"},
    };
    EXPECT_EQ(card.rows(), expected);
    EXPECT_EQ(card.findChildren<QFrame*>("rotation_due_now").size(), 3);
    EXPECT_EQ(card.findChildren<QFrame*>("rotation_due_soon").size(), 2);
    EXPECT_EQ(label_texts(&card, "rotation_name").first(), QString::fromUtf8("🔴 svc-n0 (alice)"));
    EXPECT_EQ(label_texts(&card, "rotation_name").last(), QString::fromUtf8("🔄 svc-s1"));
    EXPECT_EQ(rotation_status_line(false, 2), "Due in 2 days");
}

TEST_F(RotationCard, LockedOrMissingVault)
{
    schedule();
    // A locked vault is a document with an empty entry list. The five rows remain because they
    // come from the store; the document supplies just the names.
    const Json locked = Json{{"version", 1}, {"entries", Json::array()}};
    RotationWidget card(nullptr, sources(&locked));
    ASSERT_EQ(card.rows().size(), 5u);
    for (const RotationRow& row : card.rows()) EXPECT_EQ(row.name, "Unknown");
    button_named(&card, "rotation_config")->click();
    EXPECT_EQ(toasts_.seen, QStringList{"error: [X] Entry not found"});

    RotationWidget without_vault(nullptr, sources(nullptr));
    EXPECT_EQ(without_vault.rows().front().name, "Unknown");
    without_vault._on_rotate_click("n0");
    EXPECT_EQ(toasts_.seen.last(), "error: [X] Vault not available");
}

TEST_F(RotationCard, SavingTheDialogWritesTheStoreAndRefreshes)
{
    schedule();
    RotationWidget card(nullptr, sources(&document_));
    card._on_rotate_click("n0");
    QPointer<qf::vault::RotationDialog> dialog = card.open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->enable_switch()->isChecked()) << "opened on the entry's current record";
    dialog->enable_switch()->setChecked(false);
    ASSERT_TRUE(dialog->save());
    EXPECT_EQ(toasts_.seen.last(), "info: Auto-rotation disabled for svc-n0 (alice)");
    EXPECT_EQ(card.rows().front().entry_id, "n1") << "the disabled rotation leaves the list";

    // Turned on again with 30 days and 30 days of notice: due soon at once.
    card._on_rotate_click("n0");
    dialog = card.open_dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->enable_switch()->setChecked(true);
    dialog->interval_box()->setCurrentText("30");
    dialog->notice_box()->setCurrentText("30");
    ASSERT_TRUE(dialog->save());
    EXPECT_EQ(toasts_.seen.last(), "success: OK Auto-rotation updated for svc-n0 (alice)");
    // A new store object on the same folder has to read what the dialog wrote, so this checks the
    // saved file and not the card's state.
    const auto pending = qf::vault::PasswordRotation(dir_).check_pending_rotations();
    EXPECT_EQ(pending["due_soon"][0]["entry_id"], "n0");
}

TEST_F(RotationCard, AFailedWriteIsNeverReportedAsSaved)
{
    // The store's folder sits under a file: nothing can be written there.
    const fs::path blocker = fs::path(scratch_.path().toStdString()) / "not-a-folder";
    // A folder cannot be created beneath a regular file, so the store's write fails whatever
    // rights the test process has.
    std::ofstream(blocker) << "x";
    dir_ = blocker / ".quillforge";
    RotationWidget card(nullptr, sources(&document_));
    EXPECT_EQ(label_texts(&card, "rotation_none"), QStringList{"No rotations scheduled"});
    card._on_rotate_click("n0");
    ASSERT_NE(card.open_dialog(), nullptr);
    card.open_dialog()->enable_switch()->setChecked(true);
    card.open_dialog()->interval_box()->setCurrentText("30");
    card.open_dialog()->save();
    EXPECT_EQ(toasts_.seen.last(), "error: [X] Could not save the rotation settings for svc-n0 (alice)");
}

TEST_F(RotationCard, UnreadableStoreListsNothing)
{
    // No store has created the folder yet, and the stream would fail silently without it, leaving
    // a missing file to be tested instead of a broken one.
    fs::create_directories(dir_);
    std::ofstream(dir_ / "password_rotations.json") << "{not json";
    RotationWidget card(nullptr, sources(&document_));
    EXPECT_TRUE(card.rows().empty());
    EXPECT_EQ(label_texts(&card, "rotation_none"), QStringList{"No rotations scheduled"});
}
