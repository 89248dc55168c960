/*
 * Checks the audit report at two depths: the figures that collect_audit_pdf_data draws from a
 * vault document, and the finished PDF as a reader would see it. For the second, PdfText writes a
 * report into its own temporary folder, runs the pdftotext program on it and offers the text for
 * searching, so that program has to be installed. Tests that depend on dates set a FixedClock
 * before anything is collected or drawn, since ages, expiry days and the generation time are all
 * measured from it. The document passed to the collector is changed by it, because computed scores
 * are written back.
 */
#include "analysis/pdf_report.h"

#include "analysis/analysis_test_support.h"
#include "core/password_score.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qf::analysis;
using qf::Json;
using qf::testing::FixedClock;
using qf::testing::entry;

namespace {

// The report of `doc` written to a temporary folder and read back with
// pdftotext (layout kept), one string per page.
class PdfText {
public:
    // Keeps its own copy of the document, so whatever generation writes into it stays out of the
    // caller's; doc() shows the state afterwards. A failure does not throw: the test has to assert
    // ok() before it trusts any text, because has() on an unread report simply answers false.
    explicit PdfText(Json doc, const std::string& profile = "PRO", bool mask = false) : doc_(std::move(doc))
    {
        ok_ = generate_audit_pdf(doc_, file(), profile, mask, &failure_);
        // Reading back is tried only when a file was produced. It can still turn ok_ to false, so
        // ok() covers both the writing and the reading.
        if (ok_) read_back();
    }
    // The report drawn from given figures.
    explicit PdfText(const AuditPdfData& data)
    {
        // This route skips collection and the file writing of generate_audit_pdf: the renderer
        // returns the PDF as bytes, and they are stored here only because pdftotext reads a file.
        const QByteArray bytes = render_audit_pdf(data);
        QFile out(QString::fromStdString(file().string()));
        // Comparing the written count with the size makes a short write count as a failure, not as
        // a damaged PDF that would fail later with a misleading message.
        ok_ = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        // Closing flushes QFile's buffer; without it the separate pdftotext process could read a
        // file that lacks its end.
        out.close();
        if (ok_) read_back();
    }

    bool ok() const { return ok_; }
    const std::string& failure() const { return failure_; }
    const std::string& text() const { return all_; }
    const std::vector<std::string>& pages() const { return pages_; }
    const Json& doc() const { return doc_; }
    // Searches the joined pages for an unbroken run of bytes. A phrase that the layout wraps onto
    // a second line is therefore not found, which ScoreBandKeepsEachSummaryGroupWhole relies on.
    bool has(const std::string& part) const { return all_.find(part) != std::string::npos; }
    // The first text line holding `part` (empty when none).
    std::string line_with(const std::string& part) const
    {
        // Cuts out the line around the first hit. In "ab\ncd\n" the part "d" is at 4, the newline
        // before it at 2 and the one after it at 5, so the result starts at 3, is 2 long and reads
        // "cd". With no newline before the hit the line starts at 0.
        const auto at = all_.find(part);
        if (at == std::string::npos) return {};
        const auto begin = all_.rfind('\n', at);
        const auto end = all_.find('\n', at);
        return all_.substr(begin == std::string::npos ? 0 : begin + 1,
                           (end == std::string::npos ? all_.size() : end) - (begin == std::string::npos ? 0 : begin + 1));
    }

private:
    // Builds the path on first use and keeps it. Both constructors call this before read_back(),
    // which uses file_ directly and would otherwise hand pdftotext an empty name.
    std::filesystem::path file()
    {
        if (file_.empty()) file_ = std::filesystem::path(dir_.path().toStdString()) / "report.pdf";
        return file_;
    }

    void read_back()
    {
        QProcess p;
        // The layout option keeps the cells of one table row on one text line, which line_with()
        // needs to match a name with its score or action. The final "-" sends the text to standard
        // output, so no second file is involved.
        p.start("pdftotext", {"-layout", "-enc", "UTF-8", QString::fromStdString(file_.string()), "-"});
        // A program that cannot be started, one that runs past 30 seconds and one that reports an
        // error all end here.
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            failure_ = "pdftotext failed: " + p.readAllStandardError().toStdString();
            ok_ = false;
            return;
        }
        std::string page;
        for (const char c : p.readAllStandardOutput().toStdString()) {
            // pdftotext closes each page with a form feed. The page is stored even when it is
            // blank, so that pages().size() stays the real page count.
            if (c == '\f') {
                pages_.push_back(page);
                page.clear();
            } else {
                page += c;
            }
        }
        // After the last form feed nothing is normally left, and the check avoids counting a page
        // that does not exist: "a\fb\f" gives two pages, "a\fb" also two.
        if (!page.empty()) pages_.push_back(page);
        // The form feeds are dropped, so a search over the whole text never meets them.
        for (const auto& pg : pages_) all_ += pg;
    }

    // Deletes the folder with the PDF in it when the object goes; the text already read is held in
    // the strings below.
    QTemporaryDir dir_;
    Json doc_;
    std::filesystem::path file_;
    bool ok_ = false;
    std::string failure_;
    std::vector<std::string> pages_;
    std::string all_;
};

// A password no check may find in the report.
std::string secret(int i) { return "Secret-Pw-" + std::to_string(i) + "!x9Q"; }

}  // namespace

// With no entries the score is 0 and the grade F, not a perfect result, while each section still
// prints its reassuring sentence. Only the expiry section is left out altogether.
TEST(PdfReport, EmptyVaultGivesGradeFAndTheAllClearTexts)
{
    FixedClock clock("2025-06-15T10:30:00");
    const PdfText pdf(Json{{"version", 1}, {"entries", Json::array()}});
    ASSERT_TRUE(pdf.ok()) << pdf.failure();
    EXPECT_TRUE(pdf.failure().empty());
    EXPECT_TRUE(pdf.has("Quillforge"));
    EXPECT_TRUE(pdf.has("SECURITY AUDIT REPORT"));
    // Profile, time and entry count have to share one line, so the next two checks look in that
    // line and not in the whole text.
    const std::string meta = pdf.line_with("Profile: PRO");
    EXPECT_NE(meta.find("Generated: 2025-06-15 10:30"), std::string::npos) << meta;
    EXPECT_NE(meta.find("Total entries: 0"), std::string::npos) << meta;
    EXPECT_TRUE(pdf.has("0/100"));
    EXPECT_TRUE(pdf.has("Grade: F"));
    EXPECT_TRUE(pdf.has("0 weak"));
    EXPECT_TRUE(pdf.has("No weak passwords detected."));
    EXPECT_TRUE(pdf.has("No password reuse detected."));
    EXPECT_TRUE(pdf.has("All passwords updated within 90 days."));
    EXPECT_FALSE(pdf.has("Password Expiry Alerts"));
    EXPECT_TRUE(pdf.has("0 of 0 entries have 2FA configured (0%). Consider enabling 2FA on critical accounts."));
    EXPECT_TRUE(pdf.has("Quillforge Security Audit Report — Generated 2025-06-15 10:30 — All data computed locally. No "
                        "credentials transmitted."));

    // The collector takes a document it may change, so it cannot be given a temporary; the lambda
    // supplies a named one. This document has no "entries" key at all and must give the same
    // result as an empty list.
    const AuditPdfData d = [] {
        Json doc = Json::object();
        return collect_audit_pdf_data(doc);
    }();
    EXPECT_EQ(d.score, 0);
    EXPECT_EQ(d.grade, "F");
    EXPECT_EQ(d.score_colour, (PdfColour{0.87, 0.13, 0.13}));
}

TEST(PdfReport, TextReadsBackAsTypedWithoutLigatures)
{
    // Letter pairs a sans-serif face may draw as one ligature glyph, in cell
    // texts, in bold and in the fixed texts: a reader copies and searches the
    // letters as typed, never "ﬁ" or "ﬄ".
    FixedClock clock("2025-06-15T10:30:00");
    // Scores of 10 to 12 put the three entries in the weak table, which is what gets their names
    // drawn as cell text.
    const PdfText pdf(Json{{"entries", Json::array({
                                           entry("Office Suite", "w1", {{"security_score", 10}}),
                                           entry("Firefly Affluent", "w2", {{"security_score", 11}}),
                                           entry("Shuffle Waffle fjord", "w3", {{"security_score", 12}}),
                                       })}},
                      "PROFIL");
    ASSERT_TRUE(pdf.ok()) << pdf.failure();
    for (const char* typed : {"Office Suite", "Firefly Affluent", "Shuffle Waffle fjord", "Profile: PROFIL",
                              "2FA configured"}) {
        EXPECT_TRUE(pdf.has(typed)) << typed;
    }
    // U+FB00 to U+FB06 (ﬀ ﬁ ﬂ ﬃ ﬄ ﬅ ﬆ) are EF AC 80 to EF AC 86 in UTF-8.
    const std::string& text = pdf.text();
    // The two bytes looked for also begin characters that are not ligatures, so a hit alone proves
    // nothing and the third byte decides. Moving on by one byte finds each later hit too.
    for (std::size_t at = text.find("\xEF\xAC"); at != std::string::npos; at = text.find("\xEF\xAC", at + 1)) {
        // Where char is signed, the byte 0x80 reads as -128 and would never pass the range test
        // below, hence the cast. A sequence cut off by the end of the text gives 0, which is
        // outside the range.
        const auto third = static_cast<unsigned char>(at + 2 < text.size() ? text[at + 2] : 0);
        EXPECT_FALSE(third >= 0x80 && third <= 0x86) << "a ligature glyph at byte " << at << ": "
                                                      << text.substr(at > 20 ? at - 20 : 0, 40);
    }
}

TEST(PdfReport, ScoreBandKeepsEachSummaryGroupWhole)
{
    // At 36 pt a score such as "66/100" is wider than its cell, which widens
    // and narrows the summary beside it; the summary then wraps, moving a
    // group (number and label) to the next line whole, never splitting it.
    for (const int score : {0, 66, 100}) {
        for (const long long n : {1LL, 31LL, 4096LL}) {
            // The figures are set by hand so that score and counts vary independently, including
            // pairs no real vault would give, such as a score of 100 beside 31 weak passwords. The
            // generation time is given as text too, so no fixed clock is needed.
            AuditPdfData d;
            d.profile = "PRO";
            d.generated = "2025-06-15 10:30";
            d.total_entries = n;
            d.score = score;
            d.grade = pdf_grade(score);
            d.score_colour = pdf_score_colour(score);
            // The weak and stale numbers in the summary come from the list sizes, the other three
            // from plain counters. For 4096 the line therefore reads 31 weak, 4096 reused, 26
            // stale, 4096 with 2FA and 4096 favorites, without thousands of table rows to draw.
            d.weak.assign(static_cast<std::size_t>(std::min(n, 31LL)), PdfWeakItem{"Weak", 10});
            d.reused_count = n;
            d.stale.assign(static_cast<std::size_t>(std::min(n, 26LL)), PdfStaleItem{"Stale", 100});
            d.with_totp = n;
            d.favorites = n;
            const PdfText pdf(d);
            ASSERT_TRUE(pdf.ok()) << pdf.failure();
            const std::string count = std::to_string(n);
            const std::string weak = std::to_string(d.weak.size());
            const std::string stale = std::to_string(d.stale.size());
            for (const std::string& group : {weak + " weak", count + " reused", stale + " stale", count + " with 2FA",
                                             count + " favorites"}) {
                // A line break between number and label makes has() fail, so this one search
                // covers both the value and the wrapping. The start of the first page is printed
                // to show where the break fell.
                EXPECT_TRUE(pdf.has(group)) << "score " << score << ", " << n << ": \"" << group
                                            << "\" is split\n" << pdf.pages().front().substr(0, 1500);
            }
        }
    }
}

TEST(PdfReport, GradeAndColourBands)
{
    // Pairs of neighbouring scores pin both sides of each border: 90 is still A+ and 89 already A,
    // 40 is still D and 39 already F. A limit moved by one point breaks exactly one row.
    const std::pair<int, const char*> grades[] = {{100, "A+"}, {90, "A+"}, {89, "A"}, {80, "A"}, {79, "B"},
                                                  {70, "B"},   {69, "C"},   {60, "C"}, {59, "D"}, {40, "D"},
                                                  {39, "F"}};
    for (const auto& [score, grade] : grades) EXPECT_EQ(pdf_grade(score), grade) << score;
    // The four scores sit at edges of the grade bands and must give four different colours. The
    // components are compared as exact numbers, so a slight change of shade fails as well.
    EXPECT_EQ(pdf_score_colour(80), (PdfColour{0.08, 0.72, 0.4}));
    EXPECT_EQ(pdf_score_colour(79), (PdfColour{0.98, 0.75, 0.14}));
    EXPECT_EQ(pdf_score_colour(59), (PdfColour{0.98, 0.45, 0.09}));
    EXPECT_EQ(pdf_score_colour(39), (PdfColour{0.87, 0.13, 0.13}));
}

// The numbers add up to one row too many: 29 entries at 40 plus Low-29 and Low-30 make 31 weak
// ones, for 30 rows.
TEST(PdfReport, WeakRowsStopAtThirtyAndNameTheirAction)
{
    FixedClock clock("2025-06-15T10:30:00");
    Json entries = Json::array();
    for (int i = 0; i < 29; ++i) {
        // The number is padded to two digits so that no name is the beginning of another;
        // otherwise a search for "Weak-2" would also hit "Weak-27".
        entries.push_back(entry("Weak-" + std::string(i < 10 ? "0" : "") + std::to_string(i), secret(i),
                                {{"security_score", 40}}));
    }
    // The last three entries test two limits. A score of 29 calls for an immediate change while 30
    // only asks for strengthening, and 50 is no longer weak, so "Fine" may not appear anywhere.
    entries.push_back(entry("Low-29", secret(100), {{"security_score", 29}}));
    entries.push_back(entry("Low-30", secret(101), {{"security_score", 30}}));
    entries.push_back(entry("Fine", secret(102), {{"security_score", 50}}));
    const PdfText pdf(Json{{"entries", entries}});
    ASSERT_TRUE(pdf.ok()) << pdf.failure();

    // Sorted by score: Low-29, Low-30, then the 40s in entry order; the
    // last 40 is the one beyond the limit.
    EXPECT_NE(pdf.line_with("Low-29").find("29/100"), std::string::npos);
    EXPECT_NE(pdf.line_with("Low-29").find("Change immediately"), std::string::npos);
    EXPECT_NE(pdf.line_with("Low-30").find("Strengthen"), std::string::npos);
    // The two low scores take the first two of the 30 rows, which leaves 28 for the entries at 40:
    // Weak-00 to Weak-27. Weak-28 is the one replaced by the closing line.
    EXPECT_TRUE(pdf.has("Weak-27"));
    EXPECT_FALSE(pdf.has("Weak-28"));
    EXPECT_FALSE(pdf.has("Fine"));
    EXPECT_TRUE(pdf.has("… and 1 more."));
    // The summary counts all weak entries, not just the rows shown.
    EXPECT_TRUE(pdf.has("31 weak"));
    // All passwords here come from secret() and share this prefix, so one search covers the whole
    // set.
    EXPECT_FALSE(pdf.has("Secret-Pw-")) << "a password reached the report";
}

TEST(PdfReport, ReuseGroupsShowSixNamesAndTheWholeCount)
{
    FixedClock clock("2025-06-15T10:30:00");
    Json entries = Json::array();
    // A score of 90 keeps these entries out of the weak table. Otherwise Eight-7 could be printed
    // there and the check that the reuse row stops at six names would fail for the wrong reason.
    const Json strong = {{"security_score", 90}};
    for (int i = 1; i <= 8; ++i) entries.push_back(entry("Eight-" + std::to_string(i), "shared-eight", strong));
    for (int i = 1; i <= 3; ++i) entries.push_back(entry("Three-" + std::to_string(i), "shared-three", strong));
    entries.push_back(entry("Alone", "alone-password", strong));
    Json doc = {{"entries", entries}};
    const AuditPdfData d = collect_audit_pdf_data(doc);
    // A password used once forms no group, so "Alone" adds nothing.
    ASSERT_EQ(d.reuse_groups.size(), 2u);
    EXPECT_EQ(d.reuse_groups[0].size(), 8u);
    // Each entry that shares its password counts, the first one included: 8 + 3 = 11, not 7 + 2.
    EXPECT_EQ(d.reused_count, 11);

    const PdfText pdf(doc);
    ASSERT_TRUE(pdf.ok()) << pdf.failure();
    const std::string row = pdf.line_with("Eight-1");
    EXPECT_NE(row.find("Eight-1, Eight-2, Eight-3, Eight-4, Eight-5, Eight-6"), std::string::npos) << row;
    // The leading space singles out the count column: names such as "Eight-8" have a hyphen before
    // the digit and cannot match. The row shows six names but must still give the size of the
    // whole group.
    EXPECT_NE(row.find(" 8"), std::string::npos) << row;
    EXPECT_FALSE(pdf.has("Eight-7"));
    EXPECT_NE(pdf.line_with("Three-1").find(" 3"), std::string::npos);
    EXPECT_TRUE(pdf.has("11 reused"));
    EXPECT_FALSE(pdf.has("shared-eight"));
}

// Each name states the distance from the clock that its date was chosen for. The dates lie on both
// sides of each limit, and some are given in unusual forms: with spaces around them, inside
// "metadata", with a time zone, or as plain words.
TEST(PdfReport, StaleAgesAndExpiryDays)
{
    FixedClock clock("2025-06-15T10:30:00");
    // Stored scores keep every entry out of the weak list.
    const auto e = [](const char* name, Json extra) {
        // The parameter is a copy, so the score can be added without touching the caller's value.
        // The name doubles as the password, which keeps all passwords distinct and leaves the
        // reuse table empty.
        extra["security_score"] = 90;
        return entry(name, name, extra);
    };
    Json doc = {{"entries", Json::array({
                                e("Age-366", Json{{"updated", "2024-06-14T10:30:00"}}),
                                e("Age-365", Json{{"updated", "2024-06-15T10:30:00"}}),
                                e("Age-90", Json{{"updated", "2025-03-17T10:30:00"}}),
                                e("Age-91", Json{{"updated", ""}, {"created", "2025-03-16 10:30:00"}}),
                                e("Due-today", Json{{"expiry_date", "2025-06-15"}}),
                                e("Due-tomorrow", Json{{"expiry_date", " 2025-06-16 "}}),
                                e("Due-plus31", Json{{"expiry_date", "2025-07-16"}}),
                                e("Due-plus32", Json{{"expiry_date", "2025-07-17"}}),
                                e("Due-meta", Json{{"metadata", {{"expiry_date", "2025-06-20"}}}}),
                                e("Due-zoned", Json{{"expiry_date", "2025-06-20T00:00:00+02:00"}}),
                                e("Due-garbage", Json{{"expiry_date", "soon"}}),
                                e("Due-past", Json{{"expiry_date", "2025-01-01T08:00:00"}}),
                            })}};
    const AuditPdfData d = collect_audit_pdf_data(doc);
    // An age of exactly 90 days is not stale, 91 is. Age-91 has an empty "updated" and so falls
    // back to "created", where a space in place of the T is accepted.
    EXPECT_EQ(d.stale, (std::vector<PdfStaleItem>{{"Age-366", 366}, {"Age-365", 365}, {"Age-91", 91}}));
    // Days are rounded down from the exact difference to the clock at 10:30. Midnight of the same
    // day is 10.5 hours ago and gives -1, that of the next day is 13.5 hours ahead and gives 0.
    // July 16 gives 30 and is the last one listed; July 17 gives 31 and is dropped. The list runs
    // from the longest expired to the furthest ahead, and the date text is kept without its outer
    // spaces. A zoned or unreadable date gives no alert.
    EXPECT_EQ(d.expiry, (std::vector<PdfExpiryItem>{{"Due-past", -166, "2025-01-01T08:00:00"},
                                                     {"Due-today", -1, "2025-06-15"},
                                                     {"Due-tomorrow", 0, "2025-06-16"},
                                                     {"Due-meta", 4, "2025-06-20"},
                                                     {"Due-plus31", 30, "2025-07-16"}}));

    const PdfText pdf(doc);
    ASSERT_TRUE(pdf.ok()) << pdf.failure();
    EXPECT_NE(pdf.line_with("Age-366").find("366 days ago"), std::string::npos);
    // The critical wording starts above 365 days: 366 gets it, while 365 is still only advised to
    // update.
    EXPECT_NE(pdf.line_with("Age-366").find("Critical — update now"), std::string::npos);
    EXPECT_NE(pdf.line_with("Age-365").find("Should update"), std::string::npos);
    EXPECT_FALSE(pdf.has("Age-90"));
    EXPECT_TRUE(pdf.has("Password Expiry Alerts"));
    // Any negative number of days reads as expired, so a password due today is already shown that
    // way, whereas the one due tomorrow still has 0 days.
    EXPECT_NE(pdf.line_with("Due-today").find("EXPIRED"), std::string::npos);
    EXPECT_NE(pdf.line_with("Due-tomorrow").find("0d remaining"), std::string::npos);
    EXPECT_NE(pdf.line_with("Due-plus31").find("30d remaining"), std::string::npos);
    EXPECT_FALSE(pdf.has("Due-plus32"));
    EXPECT_FALSE(pdf.has("Due-zoned"));
}

TEST(PdfReport, MaskedNamesHideEveryServiceAndShareIdentifiers)
{
    FixedClock clock("2025-06-15T10:30:00");
    // Pins one identifier as a literal. The later checks call the same function as the report and
    // could not notice a changed scheme by themselves.
    EXPECT_EQ(mask_service_name("Mail"), "Service-07ED6C");
    // The scores rise with the position, so the weak list keeps the entry order and weak[3] and
    // weak[4] below are the fourth and fifth entries.
    Json doc = {{"entries", Json::array({
                                entry("Mail", "weak1", {{"security_score", 10}}),
                                entry("Mail", "weak2", {{"security_score", 11}}),
                                entry("Bank", "weak3", {{"security_score", 12}}),
                                Json{{"password", "weak4"}, {"security_score", 13}},  // no name: "Entry #4"
                                Json{{"name", "Legacy"}, {"password", "weak5"}, {"security_score", 14}},
                            })}};
    const AuditPdfData plain = collect_audit_pdf_data(doc);
    // A nameless entry is called by its position counted from one, hence #4 for index 3. An entry
    // that has only a "name" key is listed under that.
    EXPECT_EQ(plain.weak[3].name, "Entry #4");
    EXPECT_EQ(plain.weak[4].name, "Legacy");

    const PdfText pdf(doc, "LAB", true);
    ASSERT_TRUE(pdf.ok()) << pdf.failure();
    for (const char* name : {"Mail", "Bank", "Legacy", "Entry #"}) EXPECT_FALSE(pdf.has(name)) << name;
    const std::string mail = mask_service_name("Mail");
    // The first and the last occurrence differ only if there are at least two. A missing
    // identifier gives the same "not found" value on both sides and fails the check as well.
    EXPECT_NE(pdf.text().find(mail), pdf.text().rfind(mail)) << "two Mail rows share one identifier";
    // The substitute name is masked like a real one, so the position of the entry does not show
    // either.
    EXPECT_TRUE(pdf.has(mask_service_name("Entry #4")));
    EXPECT_TRUE(pdf.has(mask_service_name("Legacy")));
    EXPECT_TRUE(pdf.has("Profile: LAB"));
}

TEST(PdfReport, CellTextsAreShownAsTyped)
{
    FixedClock clock("2025-06-15T10:30:00");
    // If cell texts were taken as markup, the tags would vanish and the entity would turn into a
    // single "&"; the two names cover both cases.
    const PdfText pdf(Json{{"entries", Json::array({
                                       entry("<b>x</b>", "p1", {{"security_score", 10}}),
                                       entry("Tom &amp; Jerry", "p2", {{"security_score", 11}}),
                                   })}});
    ASSERT_TRUE(pdf.ok()) << pdf.failure();
    EXPECT_TRUE(pdf.has("<b>x</b>"));
    EXPECT_TRUE(pdf.has("Tom &amp; Jerry"));
}

TEST(PdfReport, StoresComputedScoresOnlyWhereNoneWasStored)
{
    FixedClock clock("2025-06-15T10:30:00");
    const char* const pwd = "Kqzwpnmx";
    // The expected value is asked from the scorer itself, so a change in its rules does not break
    // this test. The two assertions keep the sample useful: above 0 it differs from the stored
    // zero, and below 50 it counts as weak.
    const int computed = qf::core::score_single_password(pwd).score;
    ASSERT_GT(computed, 0);
    ASSERT_LT(computed, 50);
    Json doc = {{"entries", Json::array({
                                entry("Zero", pwd, {{"security_score", 0}}),
                                entry("Missing", pwd),
                                entry("Kept", pwd, {{"security_score", 77}}),
                                entry("Empty", "", {{"security_score", 0}}),
                            })}};
    const AuditPdfData d = collect_audit_pdf_data(doc);
    const Json& e = doc["entries"];
    // A stored 0 is treated like a missing score and replaced in the document itself, while 77 is
    // kept although the password would score lower. The empty password has nothing to compute and
    // stays at 0.
    EXPECT_EQ(e[0]["security_score"], computed);
    EXPECT_EQ(e[1]["security_score"], computed);
    EXPECT_EQ(e[2]["security_score"], 77);
    EXPECT_EQ(e[3]["security_score"], 0);
    EXPECT_EQ(d.weak.size(), 2u);  // the stored 77 is used, the empty password is not weak
}

TEST(PdfReport, AFailingVaultScorerGivesTheFallbackScore)
{
    FixedClock clock("2025-06-15T10:30:00");
    // A password stored as a number makes the core's vault scorer fail.
    Json fine = {{"entries", Json::array({Json{{"service", "Odd"}, {"password", 12345678}, {"security_score", 90}},
                                          entry("Good", "x", {{"security_score", 90}})})}};
    // Neither entry is weak, reused or expired, so nothing is deducted.
    EXPECT_EQ(collect_audit_pdf_data(fine).score, 100);

    // 100 - (15 x 1 weak + 10 x 2 reused + 8 x 1 expired) / 3 entries x 100, floored at 0.
    Json poor = {{"entries", Json::array({Json{{"service", "Odd"}, {"password", 12345678}, {"security_score", 10}},
                                          entry("A", "same", {{"security_score", 90}, {"expiry_date", "2025-01-01"}}),
                                          entry("B", "same", {{"security_score", 90}})})}};
    // Odd is the weak entry, A and B the two reused ones, and A has also expired: 15 + 20 + 8 = 43
    // points over 3 entries come to about 1433, far more than the 100 available.
    const AuditPdfData d = collect_audit_pdf_data(poor);
    EXPECT_EQ(d.score, 0);
    EXPECT_EQ(d.grade, "F");

    // 200 entries, 3 weak: 100 - 45 / 200 x 100 = 77.5, cut to 77.
    Json mild = {{"entries", Json::array({Json{{"service", "Odd"}, {"password", 12345678}, {"security_score", 90}}})}};
    for (int i = 1; i < 200; ++i) {
        // Entries 1 to 3 are the weak ones. Each password is different and no expiry date is set,
        // so the weak part of the formula is the only one at work.
        const int score = i <= 3 ? 10 : 90;
        mild["entries"].push_back(entry("S" + std::to_string(i), "p" + std::to_string(i), {{"security_score", score}}));
    }
    EXPECT_EQ(collect_audit_pdf_data(mild).score, 77);
}

TEST(PdfReport, LongTablesRepeatTheirHeaderOnEveryPage)
{
    FixedClock clock("2025-06-15T10:30:00");
    Json entries = Json::array();
    for (int i = 0; i < 150; ++i) {
        // Starting at 1000 gives all names the same length, so none is the beginning of another.
        // The days run from 16 to 25, always two digits, and so stay valid dates inside the alert
        // window.
        entries.push_back(entry("Expiring-" + std::to_string(1000 + i), secret(i),
                                {{"expiry_date", "2025-06-" + std::to_string(16 + i % 10)}, {"totp_secret", "JBSW"}}));
    }
    const PdfText pdf(Json{{"entries", entries}});
    ASSERT_TRUE(pdf.ok()) << pdf.failure();
    ASSERT_GE(pdf.pages().size(), 3u);
    int table_pages = 0;
    for (const std::string& page : pdf.pages()) {
        // Pages without a row of the table need no header and are passed over; the count after the
        // loop makes sure that enough pages were really checked.
        if (page.find("Expiring-") == std::string::npos) continue;
        ++table_pages;
        const auto header = page.find("Service");
        ASSERT_NE(header, std::string::npos) << page;
        // The search begins at "Service", so both headings have to appear in this order.
        EXPECT_NE(page.find("Expiry Date", header), std::string::npos);
        EXPECT_LT(header, page.find("Expiring-")) << "the header comes before the page's first row";
    }
    EXPECT_GE(table_pages, 3);
    // The expiry table has no row limit, and a row lost at a page break would show up here by its
    // number.
    for (int i = 0; i < 150; ++i) EXPECT_TRUE(pdf.has("Expiring-" + std::to_string(1000 + i))) << i;
    EXPECT_TRUE(pdf.has("150 of 150 entries have 2FA configured (100%). Good coverage."));
    EXPECT_FALSE(pdf.has("Secret-Pw-"));
}

TEST(PdfReport, FailureReturnsFalseWithTheReasonAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    const std::filesystem::path root(dir.path().toStdString());
    Json doc = {{"entries", Json::array({entry("Mail", "pw")})}};

    std::string failure;
    // The parent folder does not exist. The reason has to contain both the system's message and
    // the name of the file.
    EXPECT_FALSE(generate_audit_pdf(doc, root / "missing" / "report.pdf", "PRO", false, &failure));
    EXPECT_NE(failure.find("No such file or directory"), std::string::npos) << failure;
    EXPECT_NE(failure.find("report.pdf"), std::string::npos) << failure;

    // A folder in the way of the file: it stays, and no temporary file is left.
    std::filesystem::create_directory(root / "taken.pdf");
    EXPECT_FALSE(generate_audit_pdf(doc, root / "taken.pdf", "PRO", false, &failure));
    EXPECT_FALSE(failure.empty());
    EXPECT_TRUE(std::filesystem::is_directory(root / "taken.pdf"));
    // Hidden files are listed too, because a leftover temporary file may have a name that starts
    // with a dot. The result also proves that the first failed call did not create the "missing"
    // folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"taken.pdf"}));

    // Success replaces an existing file whole.
    const auto file = root / "report.pdf";
    EXPECT_TRUE(generate_audit_pdf(doc, file, "PRO", false, &failure));
    const auto first = std::filesystem::file_size(file);
    EXPECT_TRUE(generate_audit_pdf(doc, file, "PRO", false, &failure));
    // The string still held the text of the earlier failures, so success has to empty it.
    EXPECT_TRUE(failure.empty());
    // The same content gives the same size, which shows that the second call replaced the file and
    // did not append to it.
    EXPECT_EQ(std::filesystem::file_size(file), first);
}

TEST(PdfReport, ProposedFileName)
{
    FixedClock clock("2025-06-15T08:05:09");
    // The time stops at the minutes, so the 9 seconds of the clock are dropped, and a hyphen
    // stands in for the colon. An empty profile is replaced with "vault".
    EXPECT_EQ(pdf_report_file_name("PERSO"), "Quillforge_SecurityReport_PERSO_2025-06-15_08-05.pdf");
    EXPECT_EQ(pdf_report_file_name(""), "Quillforge_SecurityReport_vault_2025-06-15_08-05.pdf");
}
