/*
 * Tests a folder of backup files, its JSON index, the gzip helpers and the retention rules,
 * working on real files in a temporary folder. The shared fixture fixes the clock and collects log
 * messages, so file names, time stamps and messages can be compared exactly. Tests act through a
 * store and then check the files on disk, the index read back from disk, and what the store
 * returned or logged. Several open a second store on the same folder to show that the index file,
 * not one object's memory, carries the state. The retention tests turn a table of ages into a
 * folder and index, run one cleanup rule and compare what is left.
 */
#include "common/errors.h"
#include "common/json_text.h"
#include "core/atomic_file.h"
#include "core/backup_manager.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/logging.h"
#include "sealcask/sealcask.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <fcntl.h>
#include <random>
#include <zlib.h>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace qf::core;
using qf::Json;

// Collects messages at every level from Debug up, but keeps those of one logger only, so messages
// from other parts cannot satisfy a check by chance.
class CaptureLog : public LogOutput {
public:
    CaptureLog() : LogOutput(LogLevel::Debug) {}
    void write_record(const LogRecord& record) override
    {
        if (record.logger_name == "Quillforge.backup_manager") {
            lines.push_back(record.message);
        }
    }
    // Needs the whole message to match, so a changed count or file name in a log line fails the
    // test.
    bool has(const std::string& line) const
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    bool has_prefix(const std::string& prefix) const
    {
        // `rfind` with position 0 can only match at the start of the text. This form serves
        // messages that end in an error text the test does not fix.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    std::vector<std::string> lines;
};

// Returns the keys in the order the object holds them. Comparing with a vector therefore checks
// the order of the fields as well as their presence.
std::vector<std::string> keys_of(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Drops the records and keeps the listing order, which is what the sorting checks compare.
std::vector<std::string> names_of(const std::vector<BackupListItem>& items)
{
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.first);
    return names;
}

// Gives each test its own empty root folder, a fixed time and a log capture. Tests change the time
// with `set_now` when they need backups of different ages.
class BackupStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        root_ = fs::path(tmp_.path().toStdString());
        // Only the path is set here. The folder does not exist yet, so tests that place files by
        // hand must create it first.
        dir_ = root_ / "backups" / "pro";
        log_ = std::make_shared<CaptureLog>();
        add_root_output(log_);
        // The extra 482113 microseconds show where the fraction is used: file names stop at
        // 17-07-35, while the record's ISO time ends in 17:07:35.482113.
        set_now(QDateTime(QDate(2026, 3, 12), QTime(17, 7, 35)), 482113);
    }
    void TearDown() override
    {
        // The log output and the clock source are set outside the fixture object, so both must be
        // undone here or the next test would run with this one's time.
        remove_root_output(log_);
        Clock::reset();
    }
    void set_now(const QDateTime& when, qint64 extra_micros = 0)
    {
        // Qt times stop at milliseconds, so the finer part is added separately: milliseconds times
        // 1000, plus `extra_micros`.
        const qint64 micros = when.toMSecsSinceEpoch() * 1000 + extra_micros;
        // The value is captured by copy because the clock calls this function after `set_now` has
        // returned. Time stands still until the next call.
        Clock::set_source([micros] { return micros; });
    }
    // Reads the file each time, so a check sees what was really written and not what a store
    // object remembers.
    Json read_index() const { return qf::json_loads(read_file_bytes(dir_ / BACKUP_METADATA_FILE)); }
    // Replaces the whole index, which lets a test set up records that no store would write itself.
    // Creates the folder if needed.
    void write_index(const Json& index) const
    {
        fs::create_directories(dir_);
        write_file_atomic(dir_ / BACKUP_METADATA_FILE, qf::json_dumps_indent(index));
    }
    // A complete record of a backup made at `when`.
    static Json record_at(const DateTime& when, const char* reason = "auto_save")
    {
        Json r = Json::object();
        r["timestamp"] = when.strftime("%Y-%m-%d_%H-%M-%S");
        r["datetime_iso"] = when.isoformat();
        r["reason"] = reason;
        r["profile"] = "PRO";
        r["entry_count"] = 1;
        // Several tests put a one-byte file beside this record and still expect it to be listed:
        // sizes are taken from the record, not compared with the file.
        r["file_size"] = 4;
        r["original_size"] = 4;
        r["compressed"] = false;
        r["compression_ratio"] = 100.0;
        return r;
    }

    // Deletes the folder with everything in it when the fixture is destroyed, which happens after
    // `TearDown`.
    QTemporaryDir tmp_;
    fs::path root_;
    fs::path dir_;
    std::shared_ptr<CaptureLog> log_;
};

// Follows one backup from the call to the file, its permissions, the index record and the listing.
TEST_F(BackupStore, CreateInEmptyFolderWritesFileAndOrderedRecord)
{
    BackupManager store(dir_);
    EXPECT_FALSE(fs::exists(dir_));  // building the store creates nothing
    const auto path = store.create_backup("SEALED-BYTES", "auto_save", "PRO", 3, false,
                                          Json{{"content_hash", "abc"}});
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->filename(), "vault_pro_2026-03-12_17-07-35.ksb");
    EXPECT_EQ(read_file_bytes(*path), "SEALED-BYTES");
    // The mask drops the file type bits. 0600 means that only the owner can read or write the
    // backup.
    struct stat st {};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const Json index = read_index();
    ASSERT_TRUE(index["backups"].contains("vault_pro_2026-03-12_17-07-35.ksb"));
    // `rec` refers into `index`, so `index` must outlive it. The check before this line makes sure
    // the record is there.
    const Json& rec = index["backups"]["vault_pro_2026-03-12_17-07-35.ksb"];
    EXPECT_EQ(keys_of(rec), (std::vector<std::string>{"timestamp", "datetime_iso", "reason", "profile",
                                                      "entry_count", "file_size", "original_size",
                                                      "compressed", "compression_ratio", "content_hash"}));
    EXPECT_EQ(rec["timestamp"], "2026-03-12_17-07-35");
    EXPECT_EQ(rec["datetime_iso"], "2026-03-12T17:07:35.482113");
    EXPECT_EQ(rec["profile"], "PRO");
    EXPECT_EQ(rec["entry_count"], 3);
    // "SEALED-BYTES" has 12 characters. Without compression the stored and original sizes are
    // equal, which gives a ratio of 100 percent.
    EXPECT_EQ(rec["file_size"], 12);
    EXPECT_EQ(rec["original_size"], 12);
    EXPECT_EQ(rec["compressed"], false);
    // Compared as text because a numeric comparison would also accept the integer 100. The index
    // must hold the floating-point form.
    EXPECT_EQ(qf::json_dumps(rec["compression_ratio"]), "100.0");
    // The index text is the indent-2 form.
    EXPECT_EQ(read_file_bytes(dir_ / BACKUP_METADATA_FILE), qf::json_dumps_indent(index));

    const auto listed = store.list_backups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, "vault_pro_2026-03-12_17-07-35.ksb");
    EXPECT_EQ(listed[0].second, rec);

    // Default profile and reason.
    const auto second = BackupManager(dir_).create_backup("x");
    ASSERT_TRUE(second);
    EXPECT_EQ(BackupManager(dir_).get_backup_info(second->filename().string()).value()["reason"], "manual");
}

// Names carry whole seconds, so backups made in the same second need a number at the end, starting
// at 2. An existing file must never be overwritten.
TEST_F(BackupStore, SameSecondBackupsAreBothKept)
{
    BackupManager store(dir_);
    const auto a = store.create_backup("first", "pre_restore", "PRO");
    const auto b = store.create_backup("second", "post_restore", "PRO");
    // Made by a new store object, yet it gets number 3. The next number must come from the folder
    // or index, not from a counter inside one object.
    const auto c = BackupManager(dir_).create_backup("third", "manual", "PRO");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->filename(), "vault_pro_2026-03-12_17-07-35.ksb");
    EXPECT_EQ(b->filename(), "vault_pro_2026-03-12_17-07-35-2.ksb");
    EXPECT_EQ(c->filename(), "vault_pro_2026-03-12_17-07-35-3.ksb");
    EXPECT_EQ(read_file_bytes(*a), "first");
    EXPECT_EQ(read_file_bytes(*b), "second");
    const Json index = read_index();
    EXPECT_EQ(keys_of(index["backups"]),
              (std::vector<std::string>{"vault_pro_2026-03-12_17-07-35.ksb", "vault_pro_2026-03-12_17-07-35-2.ksb",
                                        "vault_pro_2026-03-12_17-07-35-3.ksb"}));
    // The number at the end belongs to the file name only; the recorded time stamp stays the plain
    // second.
    EXPECT_EQ(index["backups"]["vault_pro_2026-03-12_17-07-35-2.ksb"]["timestamp"], "2026-03-12_17-07-35");
    // A compressed one in the same second has its own extension, no suffix.
    const auto gz = store.create_backup("fourth", "manual", "PRO", 0, true);
    ASSERT_TRUE(gz);
    EXPECT_EQ(gz->filename(), "vault_pro_2026-03-12_17-07-35.ksb.gz");
}

// Two store objects work on one folder in turn. Each write must start from the index as it is on
// disk, or the later writer would drop the other's record and the unknown "app" key.
TEST_F(BackupStore, RecordsOfOtherStoresAndForeignKeysSurvive)
{
    BackupManager early(dir_);  // built before anything exists
    Json index = Json::object();
    index["app"] = "kept";
    index["backups"] = Json::object();
    write_index(index);

    BackupManager other(dir_);
    // Different times give the two backups different names, so the key lists below show who wrote
    // which record.
    set_now(QDateTime(QDate(2026, 3, 12), QTime(17, 0, 0)));
    ASSERT_TRUE(other.create_backup("one", "manual", "PRO"));
    set_now(QDateTime(QDate(2026, 3, 12), QTime(17, 5, 0)));
    ASSERT_TRUE(early.create_backup("two", "manual", "PRO"));

    Json after = read_index();
    EXPECT_EQ(keys_of(after), (std::vector<std::string>{"app", "backups"}));
    EXPECT_EQ(after["app"], "kept");
    EXPECT_EQ(keys_of(after["backups"]),
              (std::vector<std::string>{"vault_pro_2026-03-12_17-00-00.ksb", "vault_pro_2026-03-12_17-05-00.ksb"}));

    // A delete through the stale object keeps the other record too.
    other._delete_backup("vault_pro_2026-03-12_17-05-00.ksb");
    // `other` was built before the second backup was made by `early`, but it can still delete that
    // backup, and its own record stays.
    after = read_index();
    EXPECT_EQ(keys_of(after["backups"]), (std::vector<std::string>{"vault_pro_2026-03-12_17-00-00.ksb"}));
    EXPECT_FALSE(fs::exists(dir_ / "vault_pro_2026-03-12_17-05-00.ksb"));
    EXPECT_TRUE(log_->has("[BackupManager] Deleted backup: vault_pro_2026-03-12_17-05-00.ksb"));
    // A name with neither file nor record is not an error, and the same message is logged.
    other._delete_backup("nothing-here.ksb");
    EXPECT_TRUE(log_->has("[BackupManager] Deleted backup: nothing-here.ksb"));
}

// Checks the gzip path both ways: the bytes on disk, the restored content, the sizes in the
// record, and restoring files that have no record.
TEST_F(BackupStore, CompressionRoundTrip)
{
    std::string sealed;
    // Each round adds the same 31 characters, 62000 in all. Such repetitive text packs to well
    // under the 10 percent asked for below.
    for (int i = 0; i < 2000; ++i) sealed += "{\"ciphertext_b64\": \"QUJDRA==\"} ";
    BackupManager store(dir_);
    const auto path = store.create_backup(sealed, "manual", "LAB", 0, true);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "vault_lab_2026-03-12_17-07-35.ksb.gz");
    const std::string on_disk = read_file_bytes(*path);
    // A gzip header is ten bytes long. This must stop the test before the first two bytes are read
    // by index.
    ASSERT_GE(on_disk.size(), 10u);
    EXPECT_EQ(static_cast<unsigned char>(on_disk[0]), 0x1f);  // gzip magic
    EXPECT_EQ(static_cast<unsigned char>(on_disk[1]), 0x8b);
    EXPECT_EQ(gzip_decompress(on_disk), sealed);
    EXPECT_EQ(store.restore_backup(path->filename().string()), sealed);

    const Json rec = *store.get_backup_info(path->filename().string());
    EXPECT_EQ(rec["compressed"], true);
    EXPECT_EQ(rec["file_size"], static_cast<std::int64_t>(on_disk.size()));
    const double ratio = rec["compression_ratio"].get<double>();
    EXPECT_GT(ratio, 0.0);
    EXPECT_LT(ratio, 10.0);
    // The ratio is stored size as a percentage of the original, rounded to one decimal. For
    // example, 310 bytes from 62000 give 310 * 1000 / 62000 = 5, and 5 / 10 = 0.5.
    EXPECT_EQ(qf::json_dumps(rec["compression_ratio"]),
              qf::json_number_text(std::round(on_disk.size() * 1000.0 / sealed.size()) / 10.0));

    const Json stats = store.get_statistics();
    // Stays false although the backup above is compressed: compression was asked for in that one
    // call, and the statistics do not derive this value from the records.
    EXPECT_EQ(stats["compression_enabled"], false);

    // Without a record, the ".gz" ending decides; a damaged stream gives none.
    write_file_atomic(dir_ / "loose.ksb.gz", gzip_compress("loose bytes"));
    EXPECT_EQ(store.restore_backup("loose.ksb.gz"), "loose bytes");
    write_file_atomic(dir_ / "bad.ksb.gz", "not gzip");
    EXPECT_FALSE(store.restore_backup("bad.ksb.gz").has_value());
    EXPECT_TRUE(log_->has_prefix("[BackupManager] Error restoring backup: "));
    EXPECT_FALSE(store.restore_backup("vault_pro_missing.ksb").has_value());
    EXPECT_TRUE(log_->has("[BackupManager] Backup not found: vault_pro_missing.ksb"));
    // Twelve bytes hold the ten-byte header and two bytes of data, with no end of stream and no
    // trailer. A cut stream must throw instead of returning a shorter text.
    EXPECT_THROW(gzip_decompress(gzip_compress("abc").substr(0, 12)), qf::ValueError);
}

// zlib's own one-shot gzip stream of `data`, as the store wrote it before it
// compressed in pieces.
std::string zlib_gzip(std::string_view data, int level)
{
    z_stream zs{};
    // A window size of 15 is zlib's largest, 32 KiB; adding 16 asks for a gzip header and trailer
    // instead of zlib's own. Level, memory level and strategy all influence the bytes, and the
    // test compares them exactly.
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // The buffer must hold the whole result, because `deflate` is called once with `Z_FINISH` and
    // only returns `Z_STREAM_END` if everything fitted.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer, which was sized for the worst case, down to the bytes written.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Inflates one gzip member with zlib; the bytes it did not use are left in
// `rest`.
std::string inflate_one_member(std::string_view stream, std::string_view& rest)
{
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
    // A 4 MiB window for the output, reused in each round of the loop. `all` gathers the parts, so
    // the result may be larger than this.
    std::string out(4 << 20, '\0');
    std::string all;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    zs.avail_in = static_cast<uInt>(stream.size());
    int rc = Z_OK;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        // `avail_out` is the space left over, so the difference is what this round produced.
        all.append(out.data(), out.size() - zs.avail_out);
    } while (rc == Z_OK);
    // A complete member ends the loop with `Z_STREAM_END`. A cut or damaged one ends it with an
    // error code, which fails here rather than looping forever.
    EXPECT_EQ(rc, Z_STREAM_END);
    // `total_in` counts the header, data and trailer of this member. What follows would be a
    // second member or stray bytes.
    rest = stream.substr(zs.total_in);
    inflateEnd(&zs);
    return all;
}

// Compares the piecewise compressor with a plain zlib stream for sizes around the piece boundary
// and for large texts, then checks the variant that hands its output to a sink.
TEST(Gzip, LargeInputIsOneMemberOfPiecesCompressedOnSeveralThreads)
{
    // Sealed files are Base64 text: a few MiB of it, and repeated text whose
    // matches reach across the pieces' boundaries.
    std::mt19937 rng(7);
    std::string base64;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The fixed seed gives the same text on each run. The length is no multiple of the piece size,
    // so the last piece is a short one.
    for (std::size_t i = 0; i < 3 * GZIP_PIECE_BYTES + 12345; ++i) base64 += alphabet[rng() % 64];
    std::string repeated;
    while (repeated.size() < 2 * GZIP_PIECE_BYTES + 1) repeated += "{\"site\": \"example\", \"n\": " + std::to_string(repeated.size() % 977) + "} ";
    // Chosen around the boundary: empty, one byte, exactly one piece, and one byte more, which
    // needs a second piece of a single byte. The two long texts follow.
    const std::string cases[] = {std::string(), "a", std::string(GZIP_PIECE_BYTES, 'x'),
                                 std::string(GZIP_PIECE_BYTES + 1, 'y'), base64, repeated};
    for (const std::string& data : cases) {
        SCOPED_TRACE(data.size());
        const std::string gz = gzip_compress(data, 9);
        // RFC 1952: magic, deflate, no flags, the level's extra flags (2 at
        // level 9), Unix; one member whose trailer holds the CRC and size.
        ASSERT_GE(gz.size(), 18u);
        // The length 10 is needed because the expected text contains zero bytes; without it the
        // string would end at the first of them.
        EXPECT_EQ(gz.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10));
        std::string_view rest;
        // Reading a single member must give all the data and leave nothing. Separate members, one
        // per piece, would also decompress to the right text but would leave a rest here.
        EXPECT_EQ(inflate_one_member(gz, rest), data);
        EXPECT_TRUE(rest.empty());
        EXPECT_EQ(gzip_decompress(gz), data);
        // Input up to one piece must match zlib byte for byte. Longer input may differ, but by 64
        // bytes per piece at most: one byte over the boundary gives 1 + 1 = 2 pieces, so 128
        // bytes.
        if (data.size() <= GZIP_PIECE_BYTES) {
            EXPECT_EQ(gz, zlib_gzip(data, 9));  // one piece: exactly zlib's stream
        } else {
            // Within a few bytes per piece of the one-shot stream.
            EXPECT_LE(gz.size(), zlib_gzip(data, 9).size() + 64 * (data.size() / GZIP_PIECE_BYTES + 1));
        }
        // Streamed out part by part, the same bytes.
        std::string streamed;
        // Appending in the order of the calls must give the same stream, so the parts have to
        // reach the sink in file order even when they were compressed in parallel.
        gzip_compress_to(data, 9, [&streamed](std::string_view part) { streamed.append(part); });
        EXPECT_EQ(streamed, gz);
    }
    // A sink that fails stops the compression with its error.
    EXPECT_THROW(gzip_compress_to(base64, 9, [](std::string_view) { throw qf::OSError("disk full"); }), qf::OSError);
}

// Checks sort orders and statistics on four records, one of which has lost its file.
TEST_F(BackupStore, ListingSkipsMissingFilesAndSorts)
{
    fs::create_directories(dir_);
    const DateTime now = now_local();
    Json index = Json::object();
    index["backups"] = Json::object();
    // Read the three arrays by column: a is 5 hours old with 10 bytes, b 1 hour with 30, c 3 hours
    // with 20, d 2 hours with 30. The loop gives them 4, 3, 2 and 1 entries.
    const char* names[] = {"a.ksb", "b.ksb", "c.ksb", "d.ksb"};
    const int hours[] = {5, 1, 3, 2};
    const int sizes[] = {10, 30, 20, 30};
    for (int i = 0; i < 4; ++i) {
        Json r = record_at(now.add_seconds(-3600.0 * hours[i]), i == 2 ? "manual" : "auto_save");
        r["file_size"] = sizes[i];
        r["entry_count"] = 4 - i;
        index["backups"][names[i]] = r;
        write_file_atomic(dir_ / names[i], std::string(static_cast<std::size_t>(sizes[i]), 'x'));
    }
    write_index(index);
    fs::remove(dir_ / "d.ksb");  // deleted by hand: no longer listed

    BackupManager store(dir_);
    // The default order is newest first: b at 1 hour, c at 3, a at 5.
    EXPECT_EQ(names_of(store.list_backups()), (std::vector<std::string>{"b.ksb", "c.ksb", "a.ksb"}));
    // Largest first: 30, 20, 10. The next check does the same with entry counts 4, 3, 2, and an
    // unknown sort word gives the order of the index.
    EXPECT_EQ(names_of(store.list_backups("size")), (std::vector<std::string>{"b.ksb", "c.ksb", "a.ksb"}));
    EXPECT_EQ(names_of(store.list_backups("entries")), (std::vector<std::string>{"a.ksb", "b.ksb", "c.ksb"}));
    EXPECT_EQ(names_of(store.list_backups("other")), (std::vector<std::string>{"a.ksb", "b.ksb", "c.ksb"}));

    const Json stats = store.get_statistics();
    EXPECT_EQ(keys_of(stats), (std::vector<std::string>{"total_count", "total_size", "total_size_mb", "oldest",
                                                        "newest", "reasons", "compression_enabled", "strategy"}));
    EXPECT_EQ(stats["total_count"], 3);
    // 10 + 30 + 20. The 30 bytes recorded for d are left out, as its file is gone.
    EXPECT_EQ(stats["total_size"], 60);
    // 60 bytes are about 0.00006 MiB, which is rounded to zero.
    EXPECT_EQ(stats["total_size_mb"], 0.0);
    EXPECT_EQ(stats["oldest"], index["backups"]["a.ksb"]["datetime_iso"]);
    EXPECT_EQ(stats["newest"], index["backups"]["b.ksb"]["datetime_iso"]);
    EXPECT_EQ(qf::json_dumps(stats["reasons"]), "{\"auto_save\": 2, \"manual\": 1}");
    EXPECT_EQ(stats["strategy"], "smart");
    // The hand-deleted record stays in the index.
    EXPECT_TRUE(read_index()["backups"].contains("d.ksb"));

    // A store on a folder that does not exist answers with four fields only, and with null for
    // both dates, so callers cannot count on the other fields.
    const Json empty = BackupManager(root_ / "nothing").get_statistics();
    EXPECT_EQ(qf::json_dumps(empty), "{\"total_count\": 0, \"total_size\": 0, \"oldest\": null, \"newest\": null}");
}

// Numbers in the index may be anything JSON can hold. Sizes and counts must be whole, not negative
// and within a signed 64-bit integer, or the record is left out; the others stay.
TEST_F(BackupStore, OutOfRangeNumbersMakeARecordInvalidAndSumsStopAtTheBound)
{
    // Crafted index numbers: each case is one record beside a valid one.
    const struct {
        const char* field;
        Json value;
        // Whether the record still appears. 9223372036854775808 is 2^63, one above the largest
        // signed value, and is refused as a double and as an unsigned integer, while 2^63 - 1
        // passes. 4096.0 passes because it is whole.
        bool listed;
    } cases[] = {
        {"file_size", 1e300, false},
        {"file_size", -1, false},
        {"file_size", 2.5, false},
        {"file_size", 9223372036854775808.0, false},
        {"file_size", Json(std::uint64_t{9223372036854775808ULL}), false},
        {"original_size", -1e300, false},
        {"entry_count", 1e19, false},
        {"file_size", 4096.0, true},
        {"file_size", "4096", true},  // not a number: listed, counted as no size
        {"entry_count", Json(std::int64_t{9223372036854775807LL}), true},
    };
    for (const auto& c : cases) {
        // Starts each case from an empty folder, so no file or record of the previous case is
        // counted.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const DateTime now = now_local();
        Json index = Json::object();
        index["backups"] = Json::object();
        index["backups"]["good.ksb"] = record_at(now.add_seconds(-60));
        Json crafted = record_at(now);
        crafted[c.field] = c.value;
        index["backups"]["crafted.ksb"] = crafted;
        write_file_atomic(dir_ / "good.ksb", "x");
        write_file_atomic(dir_ / "crafted.ksb", "x");
        write_index(index);
        BackupManager store(dir_);
        const std::string what = std::string(c.field) + " = " + qf::json_dumps(c.value);
        // Two records are expected when the crafted one counts and one when it does not. The valid
        // neighbour must survive either way, and sorting by the crafted field must not fail.
        EXPECT_EQ(store.list_backups("size").size(), c.listed ? 2u : 1u) << what;
        EXPECT_EQ(store.list_backups("entries").size(), c.listed ? 2u : 1u) << what;
        EXPECT_EQ(store.get_statistics()["total_count"], c.listed ? 2 : 1) << what;
    }

    // Valid sizes whose sum passes 2^63 - 1: the total stops there.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Json index = Json::object();
    index["backups"] = Json::object();
    for (int i = 0; i < 3; ++i) {
        const std::string name = "big" + std::to_string(i) + ".ksb";
        Json r = record_at(now_local().add_seconds(-i));
        // Two of these already add up to 2^63, one more than fits, so the sum must be limited
        // while adding and not afterwards.
        r["file_size"] = std::int64_t{4611686018427387904LL};  // 2^62
        index["backups"][name] = r;
        write_file_atomic(dir_ / name, "x");
    }
    write_index(index);
    const Json stats = BackupManager(dir_).get_statistics();
    EXPECT_EQ(stats["total_count"], 3);
    EXPECT_EQ(stats["total_size"], std::int64_t{9223372036854775807LL});
    // 2^63 / 2^20 is 2^43, about 8.796e12, so the size in MiB is still worked out from the limited
    // total.
    EXPECT_GT(stats["total_size_mb"].get<double>(), 8.7e12);
}

// The index is a file that others can edit, so its names are not to be used as paths before they
// are checked. Listing, restoring, deleting and retention are each tried here.
TEST_F(BackupStore, TamperedNamesNeverReachOtherFiles)
{
    // Files outside the folder that a tampered index points at.
    write_file_atomic(root_ / "victim.ksb", "precious");
    fs::create_directories(dir_);
    const DateTime now = now_local();
    Json index = Json::object();
    index["backups"] = Json::object();
    // Covers climbing out with slashes or backslashes, a bare "..", a detour through a subfolder,
    // and a dot file.
    for (const char* bad : {"../../victim.ksb", "..", "sub/../x.ksb", "..\\victim.ksb", ".backup_metadata.json"}) {
        index["backups"][bad] = record_at(now.add_days(-200));
    }
    // Joining a folder with an absolute path yields the absolute path alone, so this name would
    // lead straight to the file outside.
    index["backups"][(root_ / "victim.ksb").string()] = record_at(now.add_days(-200));
    index["backups"]["ok.ksb"] = record_at(now);
    write_file_atomic(dir_ / "ok.ksb", "ok");
    write_index(index);

    BackupManager store(dir_);
    EXPECT_EQ(names_of(store.list_backups()), (std::vector<std::string>{"ok.ksb"}));
    EXPECT_TRUE(log_->has_prefix("[BackupManager] Skipped index record with an unsafe name: '../../victim.ksb'"));
    // Two levels above `dir_` is `root_`, where victim.ksb really exists. The refusal therefore
    // comes from the name and not from a missing file.
    EXPECT_FALSE(store.restore_backup("../../victim.ksb").has_value());
    store._delete_backup("../../victim.ksb");
    store._delete_backup((root_ / "victim.ksb").string());
    // Retention after a create sees only plain names.
    ASSERT_TRUE(store.create_backup("new", "manual", "PRO"));
    EXPECT_EQ(read_file_bytes(root_ / "victim.ksb"), "precious");
    EXPECT_TRUE(fs::exists(dir_ / BACKUP_METADATA_FILE));
    // The odd record is skipped but not removed: neither the create nor the refused delete takes
    // it out of the index.
    EXPECT_TRUE(read_index()["backups"].contains("../../victim.ksb"));
    EXPECT_TRUE(log_->has_prefix("[BackupManager] Error deleting backup ../../victim.ksb: "));

    for (const char* name : {"vault_pro_2026-03-12_17-07-35.ksb", "a.ksb.gz", "x"}) EXPECT_TRUE(is_plain_file_name(name));
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "c:x", "a..b"}) EXPECT_FALSE(is_plain_file_name(name)) << name;
    // The explicit length keeps the zero byte inside the view. Passed as a C string, the name
    // would shrink to "a" and be accepted.
    EXPECT_FALSE(is_plain_file_name(std::string_view("a\0b", 3)));
}

// Separates two kinds of bad index. Text that does not parse counts as empty and is kept under
// another name before a new index is written; valid JSON of the wrong shape is an error.
TEST_F(BackupStore, UnreadableIndexIsSetAsideBeforeRewrite)
{
    fs::create_directories(dir_);
    write_file_atomic(dir_ / BACKUP_METADATA_FILE, "{not json");
    BackupManager store(dir_);
    EXPECT_TRUE(store.list_backups().empty());
    ASSERT_TRUE(store.create_backup("x", "manual", "PRO"));
    int set_aside = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
        // Only the start of the name is compared, so the check does not depend on what follows
        // ".unreadable".
        if (e.path().filename().string().rfind(std::string(BACKUP_METADATA_FILE) + ".unreadable", 0) == 0) {
            ++set_aside;
            EXPECT_EQ(read_file_bytes(e.path()), "{not json");
        }
    }
    // One copy is expected: listing first and creating afterwards must not set the same file aside
    // twice.
    EXPECT_EQ(set_aside, 1);
    EXPECT_EQ(read_index()["backups"].size(), 1u);

    // An index that parses but holds no "backups" object: listing fails,
    // creating logs and returns nothing.
    write_index(Json::array());
    BackupManager broken(dir_);
    EXPECT_THROW(broken.list_backups(), qf::Error);
    EXPECT_FALSE(broken.create_backup("y", "manual", "PRO").has_value());
    EXPECT_TRUE(log_->has_prefix("[BackupManager] Error creating backup: "));
}

// Sets a file's modification time to a local wall-clock time plus `micros`.
void set_modified(const fs::path& file, const QDateTime& local, qint64 micros = 0)
{
    // Works in microseconds since 1970. Expects a time after that year, as a negative remainder
    // would be no valid nanosecond part.
    const qint64 at = local.toMSecsSinceEpoch() * 1000 + micros;
    // The first entry is the access time, the second the modification time, both set alike. A
    // fraction of 250000 microseconds becomes 250000000 nanoseconds.
    const timespec times[2] = {{static_cast<time_t>(at / 1000000), static_cast<long>(at % 1000000) * 1000},
                               {static_cast<time_t>(at / 1000000), static_cast<long>(at % 1000000) * 1000}};
    // A failed check leaves only this helper; the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Backup files without a record are picked up when the program starts, if name, profile and
// content all fit. Anything else in the folder must be left alone and unlisted.
TEST_F(BackupStore, UnlistedCompleteBackupsAreRecordedAtStartFromTheirFiles)
{
    // One listed backup; then files that a stop between the file and its
    // record, a torn write or another program left.
    ASSERT_TRUE(BackupManager(dir_).create_backup("listed bytes", "manual", "PRO", 2));
    const Json listed_before = read_index()["backups"];
    // Real sealed bytes are needed, because a file is recorded only if its content is a complete
    // sealed file and not just because of its name.
    const std::string sealed =
        sealcask::encrypt_vault_dict(Json{{"entries", Json::array({Json{{"id", "1"}}})}}, "pw", "PRO", false);
    const std::string gz = gzip_compress(sealed);
    struct File {
        std::string name;
        std::string bytes;
        bool recorded;
    };
    const File files[] = {
        {"vault_pro_2026-03-10_08-00-00.ksb", sealed, true},
        {"vault_pro_2026-03-11_09-30-00-2.ksb.gz", gz, true},
        {"vault_pro_2026-03-11_10-00-00.ksb", sealed.substr(0, sealed.size() - 30), false},  // torn
        {"vault_pro_2026-03-11_10-30-00.ksb.gz", gz.substr(0, gz.size() / 2), false},       // torn stream
        {"vault_pro_2026-03-11_11-00-00.ksb", "{\"file_version\": 13, \"kdf\": {}, \"cipher\": {}}", false},
        {"vault_pro_2026-03-11_11-30-00.ksb", "", false},
        {"vault_perso_2026-03-11_12-00-00.ksb", sealed, false},  // not this folder's profile
        {"vault_pro_2026-13-11_12-00-00.ksb", sealed, false},    // no such date
        {"vault_pro_backup.ksb", sealed, false},
        {"vault_pro_2026-03-11_12-00-00.ksb.tmp", sealed, false},
        {"notes.txt", "x", false},
    };
    for (const File& f : files) write_file_atomic(dir_ / f.name, f.bytes);
    // The first file's time fits its name (a quarter second after it); the
    // second's does not (copied later), so its name gives the time.
    set_modified(dir_ / files[0].name, QDateTime(QDate(2026, 3, 10), QTime(8, 0, 0)), 250000);
    // Another profile's folder, seen by the start step too.
    const fs::path perso = root_ / "backups" / "perso";
    fs::create_directories(perso);
    write_file_atomic(perso / "vault_perso_2026-03-09_07-00-00.ksb",
                      sealcask::encrypt_vault_dict(Json{{"entries", Json::array()}}, "pw", "PERSO", false));

    // Takes the root and visits the profile folders below it. Two files in "pro" and one in
    // "perso" make three.
    EXPECT_EQ(record_unlisted_backups_of_profiles(root_), 3);

    const Json index = read_index();
    // The existing record stays first and unchanged, and the new ones are added behind it.
    EXPECT_EQ(keys_of(index["backups"]),
              (std::vector<std::string>{"vault_pro_2026-03-12_17-07-35.ksb", files[0].name, files[1].name}));
    EXPECT_EQ(index["backups"]["vault_pro_2026-03-12_17-07-35.ksb"], listed_before["vault_pro_2026-03-12_17-07-35.ksb"]);
    const Json& plain = index["backups"][files[0].name];
    EXPECT_EQ(keys_of(plain), (std::vector<std::string>{"timestamp", "datetime_iso", "profile", "file_size",
                                                        "original_size", "compressed", "compression_ratio"}))
        << "the reason and the entry count need the password";
    EXPECT_EQ(plain["timestamp"], "2026-03-10_08-00-00");
    EXPECT_EQ(plain["datetime_iso"], "2026-03-10T08:00:00.250000");
    EXPECT_EQ(plain["profile"], "PRO");
    EXPECT_EQ(plain["file_size"], static_cast<std::int64_t>(sealed.size()));
    EXPECT_EQ(plain["original_size"], static_cast<std::int64_t>(sealed.size()));
    EXPECT_EQ(plain["compressed"], false);
    EXPECT_EQ(qf::json_dumps(plain["compression_ratio"]), "100.0");
    const Json& packed = index["backups"][files[1].name];
    // The "-2" at the end of this file's name is not part of its time.
    EXPECT_EQ(packed["timestamp"], "2026-03-11_09-30-00");
    EXPECT_EQ(packed["datetime_iso"], "2026-03-11T09:30:00");
    EXPECT_EQ(packed["compressed"], true);
    EXPECT_EQ(packed["file_size"], static_cast<std::int64_t>(gz.size()));
    // The size of the content after decompression, the same as for the plain file, although only
    // the packed file is on disk.
    EXPECT_EQ(packed["original_size"], static_cast<std::int64_t>(sealed.size()));
    EXPECT_EQ(BackupManager(perso).list_backups().size(), 1u);
    EXPECT_FALSE(fs::exists(root_ / "backups" / "lab")) << "no folder is created";

    // Listed and counted like the others; the incomplete files stay as they
    // were, unlisted; a second start finds nothing to record.
    BackupManager store(dir_);
    EXPECT_EQ(store.list_backups().size(), 3u);
    EXPECT_EQ(store.get_statistics()["total_count"], 3);
    EXPECT_EQ(store.restore_backup(files[1].name), sealed);
    for (const File& f : files) EXPECT_EQ(read_file_bytes(dir_ / f.name), f.bytes) << f.name;
    const std::string index_text = read_file_bytes(dir_ / BACKUP_METADATA_FILE);
    EXPECT_TRUE(BackupManager(dir_).record_unlisted_backups("PRO").empty());
    // The text is compared, not only the records, so a second pass that finds nothing must leave
    // the index exactly as it is.
    EXPECT_EQ(read_file_bytes(dir_ / BACKUP_METADATA_FILE), index_text);

    // Once recorded, retention covers it: a backup left four months ago is
    // thinned once the newest ones that are always kept are newer, the
    // recent ones stay.
    const std::string old_name = "vault_pro_2025-11-01_08-00-00.ksb";
    write_file_atomic(dir_ / old_name, sealed);
    EXPECT_EQ(BackupManager(dir_).record_unlisted_backups("PRO"), std::vector<std::string>{old_name});
    // Makes as many newer backups as the rule always keeps, which pushes the old one, 131 days of
    // age, out of that group. The index is used as the seconds of the time, so each gets its own
    // name.
    for (std::size_t i = 0; i < SMART_KEEP_NEWEST; ++i) {
        set_now(QDateTime(QDate(2026, 3, 12), QTime(18, 0, static_cast<int>(i))));
        ASSERT_TRUE(BackupManager(dir_).create_backup("next bytes", "manual", "PRO", 2));
    }
    EXPECT_FALSE(fs::exists(dir_ / old_name));
    EXPECT_FALSE(read_index()["backups"].contains(old_name));
    // The three from 10 to 12 March are still within the recent days, so they remain beside the
    // new ones.
    EXPECT_EQ(BackupManager(dir_).list_backups().size(), 3u + SMART_KEEP_NEWEST);
}

// Follows the marks through two password changes. The index holds one mark for the password in
// use, and each record may hold the mark of the password its file was sealed under.
TEST_F(BackupStore, MasterPasswordMarksFollowTheFixedFieldsAndOlderIndexesStillRead)
{
    // An index as earlier versions wrote it: no mark anywhere.
    BackupManager store(dir_);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        set_now(QDateTime(QDate(2026, 3, 12), QTime(10, i, 0)));
        const auto made = store.create_backup("b" + std::to_string(i), "auto_save", "PRO", 1, false,
                                              Json{{"content_hash", "h" + std::to_string(i)}});
        ASSERT_TRUE(made);
        names.push_back(made->filename().string());
    }
    // With no change recorded the store's mark is an empty text, while a record without a mark
    // gives no value at all. Callers must keep the two apart.
    EXPECT_EQ(store.master_password_mark(), "");
    EXPECT_FALSE(store.master_password_mark_of(names[0]));

    // A change that found the first two: they were under the password in use
    // before any change the index knows of.
    BackupManager changer(dir_);
    // Returns the mark it gave to the records. As no earlier change is known, it is built from the
    // new one: "before T1". The name without a record is passed over and not added.
    EXPECT_EQ(changer.mark_master_change({names[0], names[1], "vault_pro_gone.ksb"}, "T1"), "before T1");
    Json index = read_index();
    EXPECT_EQ(keys_of(index), (std::vector<std::string>{"backups", MASTER_PASSWORD_SET}));
    EXPECT_EQ(index[MASTER_PASSWORD_SET], "T1");
    EXPECT_EQ(keys_of(index["backups"][names[0]]),
              (std::vector<std::string>{"timestamp", "datetime_iso", "reason", "profile", "entry_count", "file_size",
                                        "original_size", "compressed", "compression_ratio", "content_hash",
                                        MASTER_PASSWORD_SET}));
    EXPECT_EQ(index["backups"][names[1]][MASTER_PASSWORD_SET], "before T1");
    // This backup was not in the list of names, so it stays unmarked until the next change.
    EXPECT_FALSE(index["backups"][names[2]].contains(MASTER_PASSWORD_SET));
    EXPECT_FALSE(index["backups"].contains("vault_pro_gone.ksb"));

    // A re-seal of the second: no mark while its file is replaced, then the
    // new password's, still last.
    EXPECT_TRUE(changer.set_master_password_mark(names[1], std::nullopt));
    // A new store is asked, so the removed mark must already be gone from the file on disk.
    EXPECT_FALSE(BackupManager(dir_).master_password_mark_of(names[1]));
    EXPECT_TRUE(changer.set_master_password_mark(names[1], "T1"));
    // Removing and setting the mark again must put it behind "content_hash", the same place as in
    // a record that was marked once.
    EXPECT_EQ(keys_of(read_index()["backups"][names[1]]).back(), MASTER_PASSWORD_SET);
    EXPECT_FALSE(changer.set_master_password_mark("vault_pro_gone.ksb", "T1"));

    // The next change: marks already there stay, the third (made since the
    // first change) gets the password in use since.
    EXPECT_EQ(BackupManager(dir_).mark_master_change(names, "T2"), "T1");
    BackupManager reader(dir_);
    // The second change replaces the index's own mark, and its old value T1 went to the one record
    // that had none. The first two keep what they had.
    EXPECT_EQ(reader.master_password_mark(), "T2");
    EXPECT_EQ(reader.master_password_mark_of(names[0]), "before T1");
    EXPECT_EQ(reader.master_password_mark_of(names[1]), "T1");
    EXPECT_EQ(reader.master_password_mark_of(names[2]), "T1");
    // Marked records list as before.
    EXPECT_EQ(reader.list_backups().size(), 3u);
}

// Retention: ages in days before "now" and whether each backup is kept.
struct RetentionCase {
    // Negative values lie in the future: -0.1 is 2.4 hours after "now".
    double age_days;
    bool kept;
};

// Adds a table-driven run to the fixture. Row i of a table becomes the file and record "b" + i +
// ".ksb", so after ten padding rows the first row of the table is b10.
class Retention : public BackupStore {
protected:
    // The ten newest backups are always kept: tables that check the age
    // classes put ten fresher backups (minutes old, names b0 to b9) first.
    static std::vector<RetentionCase> after_ten_newer(const std::vector<RetentionCase>& table)
    {
        std::vector<RetentionCase> padded;
        // Steps of 0.001 days are 86.4 seconds, so the ten lie between about 1.4 and 14.4 minutes
        // before "now" and are newer than rows of a day or more.
        for (int i = 0; i < 10; ++i) padded.push_back({0.001 * (i + 1), true});
        padded.insert(padded.end(), table.begin(), table.end());
        return padded;
    }

    // Builds the folder from the table and runs the given rule at `now`.
    void run(const std::vector<RetentionCase>& table, const std::string& strategy_run)
    {
        // Some tests call this several times, so leftovers of the previous table must go first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const DateTime now = now_local();
        Json index = Json::object();
        index["backups"] = Json::object();
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::string name = "b" + std::to_string(i) + ".ksb";
            index["backups"][name] = record_at(now.add_seconds(-table[i].age_days * 86400.0));
            write_file_atomic(dir_ / name, "x");
        }
        write_index(index);
        // The rule is called directly. Going through `create_backup` would add one more backup and
        // shift which ones are the newest.
        BackupManager store(dir_);
        if (strategy_run == "smart") store._cleanup_smart();
        if (strategy_run == "simple") store._cleanup_simple();
        if (strategy_run == "gfs") store._cleanup_gfs();
        const Json after = read_index();
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::string name = "b" + std::to_string(i) + ".ksb";
            // File and record are checked one by one, because a rule that removed just one of them
            // would leave the folder and index in disagreement.
            EXPECT_EQ(fs::exists(dir_ / name), table[i].kept) << strategy_run << " age " << table[i].age_days;
            EXPECT_EQ(after["backups"].contains(name), table[i].kept) << strategy_run << " age " << table[i].age_days;
        }
    }
};

TEST_F(Retention, SmartKeepsRecentDailyAndWeekly)
{
    // 23:00 on 20 March: 8.2 and 8.6 days earlier both fall on 12 March.
    set_now(QDateTime(QDate(2026, 3, 20), QTime(23, 0, 0)));
    // The rows are b10 to b16. 8.2 days back is 18:12 on 12 March and 8.6 days back is 08:36, so
    // the newer one stands for that date. 45 days falls in the weekly range, and 100 days is past
    // it.
    run(after_ten_newer(
            {{0, true}, {5, true}, {7.9, true}, {8.2, true}, {8.6, false}, {45, true}, {100, false}}),
        "smart");
    std::vector<std::string> kept;
    for (int i = 0; i < 10; ++i) kept.push_back("b" + std::to_string(i) + ".ksb");
    for (const char* name : {"b10.ksb", "b11.ksb", "b12.ksb", "b13.ksb", "b15.ksb"}) kept.push_back(name);
    EXPECT_EQ(keys_of(read_index()["backups"]), kept);
    EXPECT_TRUE(log_->has("[BackupManager] Deleted backup: b14.ksb"));
    EXPECT_TRUE(log_->has("[BackupManager] Deleted backup: b16.ksb"));
    EXPECT_TRUE(log_->has("[BackupManager] Cleaned up 2 old backups (smart strategy)"));
    // The first number is the ten padding rows plus 0, 5 and 7.9 days. So 7.9 still counts as
    // seven whole days, and the daily range begins with 8.2.
    EXPECT_TRUE(log_->has("[BackupManager] Kept: 13 (7d) + 1 (30d) + 1 (90d)"));
}

TEST_F(Retention, SmartWeeksFollowMondayWeeks)
{
    // Friday 20 March 2026 at noon. 40 days earlier: Sunday 8 February (week
    // 05); 38 days: Tuesday 10 February (week 06); 39: Monday 9 (week 06).
    set_now(QDateTime(QDate(2026, 3, 20), QTime(12, 0, 0)));
    // Sunday 8 and Monday 9 February are neighbours but belong to different weeks, so 40 is kept
    // for its week while 39 loses to the newer 38. A backup 2.4 hours in the future counts as
    // recent.
    run(after_ten_newer({{-0.1, true}, {38, true}, {39, false}, {40, true}, {91, false}}), "smart");
}

TEST_F(Retention, SmartAlwaysKeepsTheTenNewestWhateverTheirAge)
{
    // A clock set 400 days ahead, a long absence, and the age classes beyond
    // the ten newest (twelve backups of one date 8 days ago: the ten newest
    // stay, the two older ones go, as their date already kept one).
    const QDateTime base(QDate(2026, 3, 20), QTime(12, 0, 0));
    set_now(base);
    std::vector<RetentionCase> ahead;
    // All are past the last age range, at 400 to 419 days, so only the rule for the ten newest
    // keeps 400 to 409.
    for (int i = 0; i < 20; ++i) ahead.push_back({400.0 + i, i < 10});
    run(ahead, "smart");
    EXPECT_TRUE(log_->has("[BackupManager] Cleaned up 10 old backups (smart strategy)"));
    EXPECT_TRUE(log_->has("[BackupManager] Also kept 10 older among the 10 newest"));

    std::vector<RetentionCase> absence = {{0, true}};
    // The new backup takes one of the ten places, which leaves nine for the old ones.
    for (int i = 0; i < 14; ++i) absence.push_back({200.0 + i, i < 9});
    run(absence, "smart");

    std::vector<RetentionCase> one_date;
    // From 8.05 to 8.16 days back is 10:48 to about 08:10 on 12 March, so all twelve share one
    // date. Those at 8.15 and 8.16 are beyond the ten newest.
    for (int i = 0; i < 12; ++i) one_date.push_back({8.05 + 0.01 * i, i < 10});
    run(one_date, "smart");
}

// The same protection seen through `create_backup`, which runs the retention after each new
// backup.
TEST_F(Retention, SaveWithTheClockFarAheadKeepsEarlierStates)
{
    // Twenty daily backups, then one more made with the clock 400 days ahead.
    const QDateTime base(QDate(2026, 3, 20), QTime(12, 0, 0));
    // Day 0 is 20 days before `base` and day 19 is one day before it. Each create sees backups
    // less than three weeks old with one per date, so nothing is dropped yet.
    for (int day = 0; day < 20; ++day) {
        set_now(base.addDays(day - 20));
        ASSERT_TRUE(BackupManager(dir_).create_backup("day " + std::to_string(day), "manual", "PRO").has_value());
    }
    set_now(base.addDays(400));
    ASSERT_TRUE(BackupManager(dir_).create_backup("ahead", "manual", "PRO").has_value());
    const auto listed = BackupManager(dir_).list_backups();
    // The new one and nine earlier ones: position 1 is day 19, so position 9 is day 11.
    ASSERT_EQ(listed.size(), 10u);
    EXPECT_EQ(BackupManager(dir_).restore_backup(listed[0].first), "ahead");
    EXPECT_EQ(BackupManager(dir_).restore_backup(listed[1].first), "day 19");
    EXPECT_EQ(BackupManager(dir_).restore_backup(listed[9].first), "day 11");
}

TEST_F(Retention, SimpleKeepsThirtyNewestWithinThirtyDays)
{
    std::vector<RetentionCase> table;
    // The oldest is only 3.1 days old, so the limit of thirty backups alone decides here. The
    // second table holds three backups and tests the age limit alone.
    for (int i = 0; i < 32; ++i) table.push_back({i * 0.1, i < 30});
    run(table, "simple");
    EXPECT_TRUE(log_->has("[BackupManager] Cleaned up 2 old backups (simple strategy)"));
    run({{0, true}, {29.9, true}, {30.1, false}}, "simple");
}

TEST_F(Retention, GfsKeepsDayWeekMonthYear)
{
    // Friday 20 March 2026 at noon.
    set_now(QDateTime(QDate(2026, 3, 20), QTime(12, 0, 0)));
    // 0.99 days back is already 19 March, 12:14, but less than a day old. Such backups do not use
    // up the place of their date, so the one 1.2 days back is still kept for 19 March. Beyond
    // that, the newest of each date, week, month or year stays.
    run({{0.5, true},
         {0.99, true},
         {1.2, true},    // 19 March
         {1.4, false},   // 19 March again
         {10, true},     // 10 March, week 10
         {11, false},    // 9 March, week 10
         {40, true},     // February
         {45, false},    // February
         {400, true},    // 2025
         {500, true},    // November 2024
         {510, false}},  // October 2024
        "gfs");
    // The rows at 1.4, 11, 45 and 510 days. The one at 1.4 is the fourth newest, so this rule has
    // no group of newest backups that is always kept.
    EXPECT_TRUE(log_->has("[BackupManager] Cleaned up 4 old backups (GFS strategy)"));
}

// A date that cannot be read leaves the ages unknown, so the smart rule must throw before it
// removes anything.
TEST_F(Retention, UnreadableDateStopsSmartBeforeDeleting)
{
    fs::create_directories(dir_);
    const DateTime now = now_local();
    Json index = Json::object();
    index["backups"] = Json::object();
    index["backups"]["old.ksb"] = record_at(now.add_days(-200));
    Json bad = record_at(now.add_days(-1));
    bad["datetime_iso"] = "yesterday";
    index["backups"]["bad.ksb"] = bad;
    write_file_atomic(dir_ / "old.ksb", "x");
    write_file_atomic(dir_ / "bad.ksb", "x");
    write_index(index);
    BackupManager store(dir_);
    EXPECT_THROW(store._cleanup_smart(), qf::ValueError);
    EXPECT_TRUE(fs::exists(dir_ / "old.ksb"));
    // Inside a create: logged, no path, but the new backup stays recorded.
    EXPECT_FALSE(store.create_backup("new", "manual", "PRO").has_value());
    EXPECT_TRUE(log_->has_prefix("[BackupManager] Error creating backup: Invalid isoformat string"));
    // File and record are written before the retention runs, so its error costs the caller the
    // path but not the backup. An empty result does not mean that nothing was stored.
    EXPECT_TRUE(read_index()["backups"].contains("vault_pro_2026-03-12_17-07-35.ksb"));
    EXPECT_TRUE(fs::exists(dir_ / "old.ksb"));
}

}  // namespace
