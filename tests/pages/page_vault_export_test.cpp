/*
 * Drives the vault page's two exports, the CSV and the sealed copy, with scripted prompt answers,
 * then checks the files, toasts, warnings and timeline they leave behind. A test opens a vault
 * through the fixture, queues answers in prompts, calls the export on the page and reads back what
 * the recording prompts kept. Answers are queued in the order the page asks: first the masking
 * question or the password, then the file. Recorded prompts add up over a test unless it clears
 * them, so some counts include earlier steps. The timeline in page->vault_data shows whether an
 * export was recorded.
 */
#include "page_vault_files_support.h"

using namespace qf;
using qf::testing::VaultFilesTest;
namespace fs = std::filesystem;
using vault_files_test::mode_of;

namespace {

// Compared whole with the recorded prompt, so accents, arrows and line breaks must match the
// page's text exactly.
const QString kMaskQuestion =
    "Voulez-vous masquer les mots de passe dans le fichier CSV ?\n\nOui → remplacés par '***'\nNon → exportés en clair";

}  // namespace

TEST_F(VaultFilesTest, CsvExportWritesMaskedOrClearAndCancelWritesNothing)
{
    // The vault is open and saved with no entries, so the warning comes from emptiness and not
    // from a lock.
    open_vault_with_entries(0);
    page->export_csv_gui();
    EXPECT_EQ(prompts.texts("warning"), QStringList{"Le coffre est vide — rien à exporter."});

    // The first entry holds what CSV has to quote or flatten: a comma, a double quote and a
    // newline. The second uses the keys name and notes where the first has service and note, and
    // both spellings must land in the same columns.
    entries().push_back(Json{{"service", "Mail, perso"}, {"username", "bob"}, {"password", "p\"w"},
                             {"note", "line1\nline2"}, {"totp_secret", "JBSWY3DP"}, {"favorite", true}});
    entries().push_back(Json{{"name", "Old"}, {"notes", "n"}});
    // The name has no extension, so the export has to add .csv itself. The folder is made here
    // because a missing one is an error, as the last case shows.
    const fs::path out = data_dir() / "exports" / "out";
    fs::create_directories(out.parent_path());

    // Cancel (and Escape or the close box, which answer the same) stops
    // before the file dialog: never a clear export by default.
    prompts.shown.clear();
    // An empty answer queue plays the cancel.
    prompts.yes_no_answers.clear();
    page->export_csv_gui();
    EXPECT_EQ(prompts.texts("yes_no_cancel"), QStringList{kMaskQuestion});
    EXPECT_TRUE(prompts.texts("save").isEmpty());
    // No file chosen: nothing written, nothing recorded.
    const std::size_t events = page->vault_data["metadata"]["timeline"].size();
    // false is the No button, so the flow gets past the masking question to the file dialog, where
    // the empty name means no choice.
    prompts.yes_no_answers = {false};
    prompts.file_answers = {QString()};
    page->export_csv_gui();
    EXPECT_FALSE(fs::exists(out.string() + ".csv"));
    EXPECT_EQ(page->vault_data["metadata"]["timeline"].size(), events);
    ASSERT_EQ(prompts.texts("save").size(), 1);
    EXPECT_TRUE(prompts.texts("save")[0].startsWith("quillforge_export_"));

    // Yes masks; the name gets its default extension.
    prompts.yes_no_answers = {true};
    prompts.file_answers = {QString::fromStdString(out.string())};
    page->export_csv_gui();
    const fs::path csv = out.string() + ".csv";
    // The comma forces quotes around the name, the note's newline becomes a space, true becomes
    // yes, and the totp_secret column stays blank although the first entry has a secret. The
    // second entry has no password and still shows ***, so a masked file does not tell which
    // entries lack one.
    EXPECT_EQ(core::read_file_bytes(csv),
              "name,username,password,site,category,tag,notes,totp_secret,favorite,created,updated\r\n"
              "\"Mail, perso\",bob,***,,,,line1 line2,,yes,,\r\n"
              "Old,,***,,,,n,,,,\r\n");
    EXPECT_EQ(toast_texts("success").back(), "2 entrees exportees en CSV (masques).");
    EXPECT_EQ(last_event()["action"], "export_csv");
    EXPECT_EQ(last_event()["details"], "out.csv mask=True");

    // No exports in clear, for the current user only.
    prompts.yes_no_answers = {false};
    // This path already ends in .csv and names the file just written: the extension must not be
    // doubled, and the clear export replaces the masked one.
    prompts.file_answers = {QString::fromStdString(csv.string())};
    page->export_csv_gui();
    const std::string clear = core::read_file_bytes(csv);
    // CSV doubles a quote inside a quoted field, so p"w is written as "p""w".
    EXPECT_NE(clear.find("\"p\"\"w\""), std::string::npos);
    EXPECT_NE(clear.find("JBSWY3DP"), std::string::npos);
    EXPECT_EQ(mode_of(csv), 0600u);
    EXPECT_EQ(toast_texts("success").back(), "2 entrees exportees en CSV (complet).");
    EXPECT_EQ(last_event()["details"], "out.csv mask=False");

    // A folder that does not exist: the error box, nothing recorded.
    const std::size_t before_failure = page->vault_data["metadata"]["timeline"].size();
    prompts.yes_no_answers = {true};
    prompts.file_answers = {QString::fromStdString((data_dir() / "missing" / "x.csv").string())};
    page->export_csv_gui();
    ASSERT_EQ(prompts.texts("error").size(), 1);
    // Just the prefix is compared, since the rest is the text of the failure.
    EXPECT_TRUE(prompts.texts("error")[0].startsWith("Impossible d'exporter : "));
    EXPECT_EQ(prompts.shown.back().title, "Erreur Export CSV");
    EXPECT_EQ(page->vault_data["metadata"]["timeline"].size(), before_failure);
}

// Takes one page through four states in turn: locked with the prompt cancelled, unlocked with no
// file chosen, copy written, and copy failed. Each step relies on the lock state the previous one
// left.
TEST_F(VaultFilesTest, SealedCopyIsTheVaultFileAsItLayBeforeTheExportsOwnRecord)
{
    open_vault_with_entries(2, "pw-123456");
    page->lock_vault(true);
    const fs::path target = data_dir() / "exports" / "copy.ksb";
    fs::create_directories(target.parent_path());

    // Locked: the unlock prompt comes first; cancelling it writes nothing.
    prompts.string_answers = {std::nullopt};
    page->export_vault_gui();
    EXPECT_TRUE(prompts.texts("save").isEmpty());
    EXPECT_FALSE(fs::exists(target));

    prompts.string_answers = {QString("pw-123456")};
    page->export_vault_gui();  // unlocks, then no file chosen
    ASSERT_TRUE(page->unlocked);
    EXPECT_EQ(prompts.texts("save"), QStringList{"vault_pro.ksb"});
    EXPECT_FALSE(fs::exists(target));

    // The unlock brings a save of its own. Reading the file before that save is done could give
    // bytes the copy no longer matches.
    wait_for_unlock_save();
    const std::string before = vault_bytes();
    prompts.file_answers = {QString::fromStdString(target.string())};
    page->export_vault_gui();
    // Raw bytes are compared, not decrypted contents, so the copy must be the stored file itself.
    EXPECT_EQ(core::read_file_bytes(target), before);
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(toast_texts("success").back(), "Vault exported successfully.");
    EXPECT_EQ(last_event()["action"], "export");
    EXPECT_EQ(last_event()["details"], "copy.ksb");
    EXPECT_NE(vault_bytes(), before);  // the record was saved after the copy

    const std::size_t events = page->vault_data["metadata"]["timeline"].size();
    prompts.file_answers = {QString::fromStdString((data_dir() / "missing" / "copy.ksb").string())};
    page->export_vault_gui();
    ASSERT_EQ(prompts.texts("error").size(), 1);
    EXPECT_TRUE(prompts.texts("error")[0].startsWith("Impossible d'exporter le coffre : "));
    EXPECT_EQ(prompts.shown.back().title, "Erreur d'export");
    EXPECT_EQ(page->vault_data["metadata"]["timeline"].size(), events);
}

TEST_F(VaultFilesTest, ExportsStopWhenTheVaultIsLockedWhileADialogIsOpen)
{
    open_vault_with_entries(1);
    const fs::path out = data_dir() / "x.csv";
    prompts.yes_no_answers = {false};
    prompts.file_answers = {QString::fromStdString(out.string())};
    // The hook runs while a prompt is open. At the first prompt, the masking question, it just
    // replaces itself with one that locks; the second prompt, the file dialog, then triggers the
    // lock. Locking straight away would test an earlier stop.
    prompts.while_prompting = [this] {
        prompts.while_prompting = [this] { page->lock_vault(true); };
    };
    page->export_csv_gui();  // locked while the file dialog is open
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(prompts.texts("warning").size(), 1);

    // The sealed copy, locked while its file dialog is open.
    prompts.string_answers = {QString("secret1")};
    prompts.file_answers = {QString::fromStdString((data_dir() / "copy.ksb").string())};
    // The page is still locked from the first half, so the first prompt is now the password and
    // the second the file dialog. The same two-stage hook therefore locks at the right moment.
    prompts.while_prompting = [this] {
        prompts.while_prompting = [this] { page->lock_vault(true); };
    };
    page->export_vault_gui();
    EXPECT_FALSE(fs::exists(data_dir() / "copy.ksb"));
    // The prompts were not cleared, so two means one more warning than before.
    EXPECT_EQ(prompts.texts("warning").size(), 2);
}

TEST_F(VaultFilesTest, NoExportReplacesAVaultFileOrABackup)
{
    open_vault_with_entries(2);
    // A snapshot taken before the export; in this test the local name hides the fixture's
    // vault_bytes().
    const std::string vault_bytes = core::read_file_bytes(core::get_vault_path());
    const std::string refusal =
        "Ce fichier contient un coffre ou ses sauvegardes : il ne peut pas être remplacé par un export. "
        "Choisissez un autre nom.";

    // A clear CSV chosen over the vault file itself.
    prompts.yes_no_answers = {false};
    prompts.file_answers = {QString::fromStdString(core::get_vault_path().string())};
    page->export_csv_gui();
    EXPECT_EQ(prompts.texts("warning"), QStringList{QString::fromStdString(refusal)});
    EXPECT_EQ(core::read_file_bytes(core::get_vault_path()), vault_bytes);

    // The sealed copy named after another profile's vault, extension added.
    const fs::path perso = data_dir() / "vault_perso.ksb";
    // The content is not a sealed vault, so the refusal cannot depend on being able to read one
    // there.
    core::write_file_atomic(perso, "perso bytes");
    prompts.shown.clear();
    // The chosen name differs from the existing file until .ksb is added. A check made on the name
    // as typed would let vault_perso.ksb be overwritten.
    prompts.file_answers = {QString::fromStdString((data_dir() / "vault_perso").string())};
    page->export_vault_gui();
    EXPECT_EQ(prompts.texts("warning"), QStringList{QString::fromStdString(refusal)});
    EXPECT_EQ(core::read_file_bytes(perso), "perso bytes");
    EXPECT_FALSE(toast_texts("success").contains("Vault exported successfully."));
}
