// The clear or masked CSV of the vault's entries and the sealed copy of the
// vault file.
#include "common/errors.h"
#include "core/clock.h"
#include "vault/vault_exports.h"
#include "vault_files_support.h"

#include <QDateTime>

using namespace vault_files_test;
using namespace qf::vault;

namespace {

// The column order of the export, followed by the CRLF that ends each row. The expected texts
// below are built on it.
const char* const HEADER = "name,username,password,site,category,tag,notes,totp_secret,favorite,created,updated\r\n";

// Four elements chosen for the CSV rules: a full record with a comma, a quote and a line break in
// its values, a record with the older keys, an element that is not a record, and one with
// non-ASCII text and a lone carriage return.
Json entries_document()
{
    return qf::json_loads(R"({"version": 1, "entries": [
        {"id": "1", "service": "Mail", "username": "me@x.org", "password": "p,w\"1", "site": "mail.x.org",
         "category": "perso", "tag": "work, urgent", "tags": ["work", "urgent"], "note": "line one\nline two",
         "totp_secret": "JBFHX9CSUMMI2IFV", "favorite": true, "security_score": 80, "expiry_date": "2027-01-01",
         "created": "2025-01-01T10:00:00", "updated": "2025-02-01T10:00:00", "metadata": {"x": 1}},
        {"name": "Old", "notes": "older keys", "username": "", "password": ""},
        "not a record",
        {"service": "Ünïcode", "password": "é€", "note": "carriage\rreturn", "favorite": false}
    ]})");
}

TEST(VaultCsv, ClearTextHasTheElevenColumnsAndMinimalQuoting)
{
    const std::string text = vault_csv_text(entries_document(), false);
    // The quote inside p,w"1 is doubled and the field quoted because of its comma. The line feed
    // in the note becomes a space, so that field needs no quotes, while the lone carriage return
    // is kept and quoted. A true favourite is "yes", and a false or missing one is empty.
    const std::string expected = std::string(HEADER) +
        "Mail,me@x.org,\"p,w\"\"1\",mail.x.org,perso,\"work, urgent\",line one line two,JBFHX9CSUMMI2IFV,yes,"
        "2025-01-01T10:00:00,2025-02-01T10:00:00\r\n"
        "Old,,,,,,older keys,,,,\r\n"
        "Ünïcode,,é€,,,,\"carriage\rreturn\",,,,\r\n";
    EXPECT_EQ(text, expected);
    // The element that is not a record gives no row and is not counted, so four elements make
    // three.
    EXPECT_EQ(csv_record_count(entries_document()), 3u);
}

TEST(VaultCsv, MaskingHidesEveryPasswordAndSecret)
{
    const std::string text = vault_csv_text(entries_document(), true);
    // The password column shows *** even where the password is empty, as for "Old", so a masked
    // file does not reveal which entries have none. The totp_secret column is emptied instead of
    // starred.
    EXPECT_EQ(text, std::string(HEADER) +
                        "Mail,me@x.org,***,mail.x.org,perso,\"work, urgent\",line one line two,,yes,"
                        "2025-01-01T10:00:00,2025-02-01T10:00:00\r\n"
                        "Old,,***,,,,older keys,,,,\r\n"
                        "Ünïcode,,***,,,,\"carriage\rreturn\",,,,\r\n");
    EXPECT_EQ(text.find("JBSWY3DP"), std::string::npos);
}

class VaultExportFiles : public ScratchFolder {};

TEST_F(VaultExportFiles, ClearCsvIsCreatedForTheUserOnlyAndReplacesAnOldFile)
{
    const fs::path clear = root() / "out" / "clear.csv";
    // The old file is longer than nothing and readable by others, so the checks below show that
    // both its content and its mode are replaced: 0644 must not carry over to the export.
    write(clear, "old content that is longer than nothing");
    fs::permissions(clear, fs::perms(0644));
    EXPECT_EQ(write_vault_csv(clear, entries_document(), false), 3u);
    EXPECT_EQ(read(clear), vault_csv_text(entries_document(), false));
    // A UTF-8 byte-order mark takes three bytes, so the first three characters of the header are
    // enough to rule it out.
    EXPECT_EQ(read(clear).substr(0, 3), "nam") << "no byte-order mark";
    EXPECT_EQ(mode_of(clear), 0600u);

    const fs::path masked = root() / "out" / "masked.csv";
    EXPECT_EQ(write_vault_csv(masked, entries_document(), true), 3u);
    EXPECT_EQ(read(masked), vault_csv_text(entries_document(), true));
}

TEST_F(VaultExportFiles, FailedWritesLeaveNothingAtThePath)
{
    // A plain file stands where the path needs a folder, so the write fails whatever rights the
    // user running the tests has.
    write(root() / "blocker", "a file, not a folder");
    const fs::path impossible = root() / "blocker" / "export.csv";
    EXPECT_THROW(write_vault_csv(impossible, entries_document(), false), qf::OSError);
    // The source is missing, and the check below makes sure that no empty target was created
    // before this was noticed.
    EXPECT_THROW(export_sealed_copy(root() / "missing.ksb", root() / "copy.ksb"), qf::FileNotFoundError);
    EXPECT_FALSE(fs::exists(root() / "copy.ksb"));

    const fs::path vault = root() / "vault_pro.ksb";
    // This time the source exists, so the error can only come from the target path.
    write(vault, seal(sample_document(), "pw"));
    EXPECT_THROW(export_sealed_copy(vault, root() / "blocker" / "copy.ksb"), qf::OSError);
}

TEST_F(VaultExportFiles, SealedCopyIsTheVaultFileAsItLies)
{
    const fs::path vault = root() / "vault_pro.ksb";
    const std::string sealed = seal(sample_document(), "pw");
    write(vault, sealed);
    // Puts the vault's time 30 hours back. A copy stamped with the current time would then differ
    // clearly from one that keeps the source's time.
    fs::last_write_time(vault, fs::file_time_type::clock::now() - std::chrono::hours(30));

    const fs::path target = root() / "exports" / "vault_pro.ksb";
    fs::create_directories(target.parent_path());
    export_sealed_copy(vault, target);
    // The bytes must be identical: the copy is not opened and sealed again, so the same password
    // still opens it.
    EXPECT_EQ(read(target), sealed);
    EXPECT_EQ(fs::last_write_time(target), fs::last_write_time(vault));
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_TRUE(opens_with(read(target), "pw"));
}

TEST(VaultExportTexts, NamesToastAndDetails)
{
    // The fixed clock is global state, so it is reset as soon as the name has been checked, or
    // later tests would run at this time.
    qf::core::Clock::set_fixed(QDateTime(QDate(2026, 3, 12), QTime(17, 7, 35)));
    EXPECT_EQ(default_csv_export_name(), "quillforge_export_20260312_170735.csv");
    qf::core::Clock::reset();
    EXPECT_EQ(csv_export_toast(3, true), "3 entrees exportees en CSV (masques).");
    EXPECT_EQ(csv_export_toast(12, false), "12 entrees exportees en CSV (complet).");
    // The details keep the file name and leave out its folder, and they spell the flag with a
    // capital letter, "False" or "True".
    EXPECT_EQ(csv_export_details("/tmp/x/out.csv", false), "out.csv mask=False");
    EXPECT_EQ(csv_export_details("out.csv", true), "out.csv mask=True");
}

}  // namespace
