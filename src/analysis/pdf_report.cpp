/*
 * Turns a vault into a PDF audit report in two stages that share nothing but an AuditPdfData. The
 * first walks the entries once, gathers counts and lists, works out an overall score and sorts the
 * lists; the second places one section after another down the pages through a PdfFlow. The
 * sections cut long lists short without sorting them, so they rely on the order set while
 * gathering. Gathering can also change the vault, because a computed password score is stored back
 * in its entry. Rendering needs a running QGuiApplication and reports trouble by exception, which
 * generate_audit_pdf turns into false and a reason.
 */
#include "analysis/pdf_report.h"

#include "analysis/entry_fields.h"
#include "analysis/pdf_flow.h"
#include "app/log.h"
#include "app/text.h"
#include "common/errors.h"
#include "core/atomic_file.h"
#include "core/dates.h"
#include "core/password_score.h"
#include "core/pytext.h"
#include "core/vault_metrics.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qf::analysis {

namespace {

using core::DateTime;

constexpr std::string_view kUnit = "analysis.pdf_report";

// ---- entry pass ---------------------------------------------------------------------

// The stored score, or the core scorer's score stored in the entry when it
// is 0 or missing (5 x length, capped, and nothing stored when the scorer
// fails).
long long entry_score(Json& e, const std::string& pwd)
{
    // A stored score is trusted as it is, even when there is no password; an empty password
    // without a score gives 0 and is never passed to the scorer.
    long long score = entry_int(e, "security_score");
    if (score != 0 || pwd.empty()) return score;
    try {
        score = core::score_single_password(pwd).score;
        e["security_score"] = score;
    } catch (...) {
        // A password of length 9 gives 45 here and counts as weak (below 50), one of length 12
        // gives 60 and does not; from length 20 on the result stays at 100. The entry keeps its
        // missing score, so the next report tries the scorer again.
        score = std::clamp<long long>(5 * static_cast<long long>(core::py_len(pwd)), 0, 100);
    }
    return score;
}

// No value, rather than 0, means the age is unknown: the date did not parse or carries a time
// zone. The caller then leaves the entry out of the stale list.
std::optional<long long> age_in_days(const Json& e, const DateTime& now)
{
    const std::string when = entry_first_text(e, "updated", "created");
    const auto dt = core::parse_dt(std::string_view(when));
    if (!dt || dt->has_zone()) return std::nullopt;
    return static_cast<long long>(core::whole_days_between(*dt, now));
}

std::string expiry_text_of(const Json& e)
{
    std::string text = entry_text(e, "expiry_date");
    // The entry's own date wins; the one under "metadata" is read only when the first is empty.
    // The key is tested first because e is const here, so looking it up cannot create it.
    if (text.empty() && e.contains("metadata")) text = entry_text(e["metadata"], "expiry_date");
    return core::py_strip(text);
}

// ---- layout -------------------------------------------------------------------------

constexpr double mm(double millimetres) { return millimetres * 72.0 / 25.4; }

QColor colour(const PdfColour& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b)); }
QColor colour(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// These constants must stay above the paragraph styles: objects at namespace scope are initialised
// in the order they are written, and the styles copy the colours.
const QColor DARK = colour(0.04, 0.07, 0.15);
const QColor BLUE = colour(0.15, 0.39, 0.92);
const QColor MUTED = colour(0.39, 0.45, 0.55);
const QColor WHITE = colour(1, 1, 1);
const QColor LIGHT = colour(0.88, 0.91, 0.95);
const QColor GREEN = colour(0.08, 0.72, 0.4);
// Warnings on the white page: the hue of the palette's amber (0.98, 0.75,
// 0.14), darker, as that amber reads poorly on white (1.7:1; this one 5:1).
const QColor AMBER_TEXT = colour(0.55, 0.42, 0.08);
const QColor BAND = colour(0.06, 0.1, 0.2);
const QColor BAND_LINES = colour(0.2, 0.3, 0.45);
const QColor RULE = colour(0.15, 0.25, 0.4);
const QColor ROW_A = colour(0.07, 0.11, 0.21);
const QColor ROW_B = colour(0.05, 0.08, 0.16);
const QColor GRID = colour(0.12, 0.2, 0.32);

// Paragraph styles. Section headings read on the white page in the header
// band's colour.
const PdfTextStyle QF_H2{13, true, DARK, 16, 14, 6};
const PdfTextStyle QF_Body{9, false, LIGHT, 13, 0, 2};
// The values follow the member order of PdfTextStyle: size, bold, colour, line distance, space
// before, space after.
const PdfTextStyle QF_Small{8, false, MUTED, 11, 0, 0};
const PdfTextStyle QF_OK{9, false, GREEN, 13, 0, 2};
const PdfTextStyle QF_Warn{9, false, AMBER_TEXT, 13, 0, 2};

// The long long parameter lets counts, scores and days share one conversion; sizes are cast at the
// call.
QString num(long long n) { return QString::number(n); }

// A section table: the header row (repeated on every page it continues
// on), then the body rows alternating row A and row B.
PdfTable section_table(const std::vector<double>& widths_mm, const QStringList& header,
                       const std::vector<QStringList>& rows)
{
    PdfTable t;
    // Widths come in millimetres and the flow works in points, so 100 mm becomes about 283.5. The
    // sections pass widths that add up to 174 mm, the text width of an A4 page with 18 mm side
    // margins; a changed column should be balanced by another.
    for (const double w : widths_mm) t.widths.push_back(mm(w));
    t.header_rows = 1;
    t.grid = 0.25;
    t.grid_colour = GRID;
    const auto make = [](const QString& text, bool bold, const QColor& fg, const QColor& bg) {
        PdfCell c = pdf_cell(text, 8, bold, fg);
        c.background = bg;
        // Left, top, right, bottom, in points. Wrapping stays on by default, so a long service
        // name makes its row taller instead of widening the column.
        c.padding = QMarginsF(8, 5, 6, 5);
        return c;
    };
    t.rows.reserve(rows.size() + 1);
    std::vector<PdfCell> head;
    for (const QString& h : header) head.push_back(make(h, true, WHITE, BLUE));
    t.rows.push_back(std::move(head));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Counted from the first body row, so the row under the blue header is always row A.
        const QColor& bg = r % 2 == 0 ? ROW_A : ROW_B;
        std::vector<PdfCell> row;
        row.reserve(static_cast<std::size_t>(rows[r].size()));
        for (const QString& text : rows[r]) row.push_back(make(text, false, LIGHT, bg));
        t.rows.push_back(std::move(row));
    }
    return t;
}

// The header band, the meta line and the score band.
void header(PdfFlow& out, const AuditPdfData& d)
{
    // Header band.
    {
        // The band is a table with a single row and no header rows, so nothing of it is repeated
        // on later pages.
        PdfTable t;
        t.widths = {mm(90), mm(84)};
        PdfCell left = pdf_cell("Quillforge", 16, true, WHITE);
        left.background = DARK;
        left.padding = QMarginsF(12, 10, 6, 10);
        PdfCell right = pdf_cell("SECURITY AUDIT REPORT", 9, true, MUTED);
        right.background = DARK;
        right.padding = QMarginsF(6, 10, 12, 10);
        right.align = Qt::AlignRight;
        // Keeps the title on one line; its column grows if the 84 mm are too few for the font that
        // was found.
        right.wrap = false;
        t.rows.push_back({left, right});
        out.table(t);
    }
    out.space(8);

    // Meta line.
    QString meta;
    // Without a profile the line simply starts at "Generated", after the three blanks that
    // otherwise separate the two.
    if (!d.profile.empty()) meta += "Profile: " + app::qs(d.profile);
    meta += "   Generated: " + app::qs(d.generated) + "   Total entries: " + num(d.total_entries);
    out.paragraph(meta, QF_Small);
    out.space(10);
    out.rule(0.5, RULE);
    out.space(10);

    // Score band.
    {
        PdfTable t;
        t.widths = {mm(38), mm(38), mm(98)};
        const QColor sc = colour(d.score_colour);
        // Takes the cell by value, so the caller's cell is left alone and the styled copy is
        // returned. The rule on the right edge separates neighbouring cells, so the last cell goes
        // without it.
        const auto band = [](PdfCell c, bool lined) {
            c.background = BAND;
            c.padding = QMarginsF(14, 12, 6, 12);
            c.wrap = false;
            if (lined) {
                c.right_rule = 0.5;
                c.right_rule_colour = BAND_LINES;
            }
            return c;
        };
        PdfCell summary;
        summary.size = 9;
        summary.colour = LIGHT;
        const std::pair<long long, const char*> groups[] = {{static_cast<long long>(d.weak.size()), " weak"},
                                                            {d.reused_count, " reused"},
                                                            {static_cast<long long>(d.stale.size()), " stale"},
                                                            {d.with_totp, " with 2FA"},
                                                            {d.favorites, " favorites"}};
        // Each group (its number and label) stays whole on a line: the
        // score's cell is often wider than planned at this size, and the
        // summary then wraps.
        int group = 0;
        // The separator keeps the default group 0, so a line may break there. The number and its
        // label share a group from 1 up: "3" in bold and " weak" both carry 1, the next pair
        // carries 2.
        for (const auto& [n, label] : groups) {
            if (!summary.runs.empty()) summary.runs.push_back({QString(" ") + QChar(0x00A0) + " ", false});
            ++group;
            summary.runs.push_back({num(n), true, group});
            summary.runs.push_back({label, false, group});
        }
        PdfCell third = band(summary, false);
        // band() has just switched wrapping off, so it must be switched on again after that call;
        // otherwise the summary would stay on one line and widen its column.
        third.wrap = true;
        t.rows.push_back({band(pdf_cell(num(d.score) + "/100", 36, true, sc), true),
                          band(pdf_cell("Grade: " + app::qs(d.grade), 20, true, sc), true), third});
        out.table(t);
    }
    out.space(14);
}

// The weak passwords (the first 30).
void weak_section(PdfFlow& out, const AuditPdfData& d)
{
    // Weak passwords.
    out.paragraph("Weak Passwords", QF_H2);
    if (d.weak.empty()) {
        out.paragraph("No weak passwords detected.", QF_OK);
    } else {
        std::vector<QStringList> rows;
        // The list arrives sorted by rising score, so the rows shown are the 30 lowest. Scores
        // here lie below 50: under 30 asks for a change at once, 30 to 49 for a stronger password.
        // With 42 weak entries the line below the table reads "… and 12 more."
        for (std::size_t i = 0; i < d.weak.size() && i < 30; ++i) {
            const PdfWeakItem& w = d.weak[i];
            rows.push_back(
                {app::qs(w.name), num(w.score) + "/100", w.score < 30 ? "Change immediately" : "Strengthen"});
        }
        out.table(section_table({100, 22, 52}, {"Service", "Score", "Action"}, rows));
        if (d.weak.size() > 30) {
            out.paragraph(QString("… and ") + num(static_cast<long long>(d.weak.size()) - 30) + " more.", QF_Small);
        }
    }
    out.space(10);
}

// The groups of services sharing a password (the first 20).
void reused_section(PdfFlow& out, const AuditPdfData& d)
{
    // Reused passwords.
    out.paragraph("Reused Passwords", QF_H2);
    if (d.reuse_groups.empty()) {
        out.paragraph("No password reuse detected.", QF_OK);
    } else {
        std::vector<QStringList> rows;
        for (std::size_t i = 0; i < d.reuse_groups.size() && i < 20; ++i) {
            const auto& names = d.reuse_groups[i];
            QStringList shown;
            // At most six names are listed, while the count column gives the full size: a group of
            // nine shows six names and a 9. Groups come in the order their password first appears
            // in the vault, not by size.
            for (std::size_t k = 0; k < names.size() && k < 6; ++k) shown << app::qs(names[k]);
            rows.push_back({shown.join(", "), num(static_cast<long long>(names.size()))});
        }
        out.table(section_table({148, 26}, {"Services sharing the same password", "Count"}, rows));
        if (d.reuse_groups.size() > 20) {
            out.paragraph(QString("… and ") + num(static_cast<long long>(d.reuse_groups.size()) - 20) + " more groups.",
                          QF_Small);
        }
    }
    out.space(10);
}

// The passwords not updated for 90 days (the first 25).
void stale_section(PdfFlow& out, const AuditPdfData& d)
{
    // Stale passwords.
    out.paragraph("Stale Passwords (not updated > 90 days)", QF_H2);
    if (d.stale.empty()) {
        out.paragraph("All passwords updated within 90 days.", QF_OK);
    } else {
        std::vector<QStringList> rows;
        // Sorted by falling age, so these are the 25 oldest. An age of exactly 365 days is still
        // "Should update"; 366 is critical.
        for (std::size_t i = 0; i < d.stale.size() && i < 25; ++i) {
            const PdfStaleItem& s = d.stale[i];
            rows.push_back({app::qs(s.name), num(s.age_days) + " days ago",
                            s.age_days > 365 ? "Critical — update now" : "Should update"});
        }
        out.table(section_table({100, 30, 44}, {"Service", "Last Updated", "Recommendation"}, rows));
    }
    out.space(10);
}

// The expiry alerts, when there are any.
void expiry_section(PdfFlow& out, const AuditPdfData& d)
{
    // Expiry.
    if (!d.expiry.empty()) {
        // Unlike the other sections, this one leaves out its heading too when there is nothing to
        // list. There is no row limit: the table runs over as many pages as it needs. An entry
        // with 0 days left reads "0d remaining", not "EXPIRED".
        out.paragraph("Password Expiry Alerts", QF_H2);
        std::vector<QStringList> rows;
        rows.reserve(d.expiry.size());
        for (const PdfExpiryItem& x : d.expiry) {
            rows.push_back({app::qs(x.name), app::qs(x.expiry_text),
                            x.days_left < 0 ? "EXPIRED" : num(x.days_left) + "d remaining"});
        }
        out.table(section_table({100, 36, 38}, {"Service", "Expiry Date", "Status"}, rows));
        out.space(10);
    }
}

// The one-time-code coverage and the closing line.
void coverage_and_footer(PdfFlow& out, const AuditPdfData& d)
{
    // Coverage by one-time codes.
    out.paragraph("2FA / TOTP Coverage", QF_H2);
    // Multiplying before dividing matters in whole numbers, as 99 / 200 alone would be 0. The
    // percentage is rounded down: 99 of 200 gives 49 and still draws the warning. An empty vault
    // gives 0% instead of dividing by zero.
    const long long coverage = d.total_entries > 0 ? d.with_totp * 100 / d.total_entries : 0;
    const QString line = num(d.with_totp) + " of " + num(d.total_entries) + " entries have 2FA configured (" +
                         num(coverage) + "%). ";
    if (coverage >= 50) {
        out.paragraph(line + "Good coverage.", QF_OK);
    } else {
        out.paragraph(line + "Consider enabling 2FA on critical accounts.", QF_Warn);
    }
    out.space(10);

    out.rule(0.5, RULE);
    out.space(6);
    out.paragraph("Quillforge Security Audit Report — Generated " + app::qs(d.generated) +
                      " — All data computed locally. No credentials transmitted.",
                  QF_Small);
}

// The flow only moves downwards, so the order of these calls is the order on paper.
void build_document(PdfFlow& out, const AuditPdfData& d)
{
    header(out, d);
    weak_section(out, d);
    reused_section(out, d);
    stale_section(out, d);
    expiry_section(out, d);
    coverage_and_footer(out, d);
}

}  // namespace

// The limits are tested from the top down, so each one needs only its lower bound: 79 fails the
// first two and gets a B. Scores below 40 are an F.
std::string pdf_grade(int score)
{
    if (score >= 90) return "A+";
    if (score >= 80) return "A";
    if (score >= 70) return "B";
    if (score >= 60) return "C";
    if (score >= 40) return "D";
    return "F";
}

// Coarser than the grades but with matching limits: A+ and A share green, B and C amber, D is
// orange and F red. Moving a limit in one function without the other would give a grade the wrong
// colour.
PdfColour pdf_score_colour(int score)
{
    if (score >= 80) return {0.08, 0.72, 0.4};
    if (score >= 60) return {0.98, 0.75, 0.14};
    if (score >= 40) return {0.98, 0.45, 0.09};
    return {0.87, 0.13, 0.13};
}

// The label is built from the first three bytes of the name's SHA-256, as six upper-case hex
// digits. The same name gives the same label each time, so a service can still be followed from
// one table to the next.
std::string mask_service_name(std::string_view name)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArray(name.data(), static_cast<qsizetype>(name.size())),
                                                       QCryptographicHash::Sha256);
    return "Service-" + digest.toHex().left(6).toUpper().toStdString();
}

// The vault is taken by non-const reference because entry_score may store scores in it. A vault
// that is not an object, or has no "entries" array, is treated as empty rather than as an error.
AuditPdfData collect_audit_pdf_data(Json& vault_data, std::string_view profile, bool mask_services)
{
    AuditPdfData d;
    d.profile = std::string(profile);
    const DateTime now = core::now_local();
    d.generated = now.strftime("%Y-%m-%d %H:%M");

    static const Json no_entries = Json::array();
    Json* entries_ptr = nullptr;
    if (vault_data.is_object()) {
        const auto it = vault_data.find("entries");
        if (it != vault_data.end() && it->is_array()) entries_ptr = &*it;
    }
    // Only a reference: either the vault's own array or the static empty one, so nothing is copied
    // and scores stored during the loop are visible through it.
    const Json& entries = entries_ptr ? *entries_ptr : no_entries;
    d.total_entries = static_cast<long long>(entries.size());

    std::vector<std::string> reuse_order;
    std::unordered_map<std::string, std::vector<std::string>> reuse;
    std::vector<PdfExpiryItem> expired, expiring;
    std::size_t n = 0;
    for (std::size_t i = 0; entries_ptr && i < entries_ptr->size(); ++i) {
        Json& e = (*entries_ptr)[i];
        // Counted before the check below, so the number in "Entry #3" is the position in the array
        // even when earlier elements are skipped. Skipped elements remain part of total_entries.
        ++n;
        if (!e.is_object()) continue;
        std::string name = entry_text(e, "service");
        if (name.empty()) name = entry_text(e, "name");
        if (name.empty()) name = "Entry #" + std::to_string(n);
        // Applied after the fallbacks, so a name made from the entry's number is masked as well,
        // and before any list takes the name.
        if (mask_services) name = mask_service_name(name);

        const std::string pwd = entry_text(e, "password");
        const long long score = entry_score(e, pwd);
        if (!pwd.empty() && score < 50) d.weak.push_back({name, score});
        if (!pwd.empty()) {
            // The map groups names by password but has no useful order of its own; reuse_order
            // records each password when first met, so that the groups come out the same way on
            // each run.
            auto [it, inserted] = reuse.try_emplace(pwd);
            if (inserted) reuse_order.push_back(pwd);
            it->second.push_back(name);
        }
        // Exactly 90 days is not yet stale; 91 is. An entry without a password can be listed here
        // too, though never as weak or reused.
        if (const auto age = age_in_days(e, now); age && *age > 90) d.stale.push_back({name, *age});

        const std::string expiry = expiry_text_of(e);
        if (!expiry.empty()) {
            const auto when = core::from_isoformat(expiry);
            if (when && !when->has_zone()) {
                // The arguments are the other way round than in age_in_days: a date ahead gives a
                // positive number, a past one a negative. 0 to 30 days is an alert, and anything
                // later is left out.
                const long long left = core::whole_days_between(now, *when);
                if (left < 0) {
                    expired.push_back({name, left, expiry});
                } else if (left <= 30) {
                    expiring.push_back({name, left, expiry});
                }
            }
        }
        if (!entry_text(e, "totp_secret").empty()) ++d.with_totp;
        if (entry_truthy(e, "favorite")) ++d.favorites;
    }

    // Passwords used once are dropped. reused_count adds up entries, not groups: groups of three
    // and two make 5. Only the names pass into the report data, not the password they share.
    for (const std::string& pwd : reuse_order) {
        auto& names = reuse[pwd];
        if (names.size() < 2) continue;
        d.reused_count += static_cast<long long>(names.size());
        d.reuse_groups.push_back(std::move(names));
    }

    // Runs after the loop, so the vault scorer gets the entries with their newly stored scores.
    // Missing or null metadata is replaced by an empty object.
    try {
        static const Json no_metadata = Json::object();
        const Json* metadata = &no_metadata;
        if (vault_data.is_object()) {
            const auto it = vault_data.find("metadata");
            if (it != vault_data.end() && !it->is_null()) metadata = &*it;
        }
        d.score = core::score_vault(entries, *metadata);
    } catch (const std::exception& e) {
        app::log_debug(kUnit, std::string("[PDF] Vault score unavailable, using the fallback: ") + e.what());
        if (entries.empty()) {
            d.score = 100;
        } else {
            // Points are averaged over the entries: 2 weak and 2 reused make 30 + 20 = 50, which
            // among 100 entries is a penalty of 50 and a score of 50, but among 10 entries is
            // capped at 100 and gives 0. The empty vault is handled above, as it would divide by
            // zero.
            const double penalty =
                std::min(100.0, static_cast<double>(15 * static_cast<long long>(d.weak.size()) + 10 * d.reused_count +
                                                    8 * static_cast<long long>(expired.size())) /
                                    static_cast<double>(entries.size()) * 100.0);
            d.score = std::max(0, static_cast<int>(100.0 - penalty));
        }
    }
    // Must follow both ways of setting the score, so that grade and colour also fit the fallback.
    d.grade = pdf_grade(d.score);
    d.score_colour = pdf_score_colour(d.score);

    // Worst first, as the sections print only the start of these lists. The sorts are stable, so
    // entries with equal values keep their order in the vault.
    std::stable_sort(d.weak.begin(), d.weak.end(), [](const auto& a, const auto& b) { return a.score < b.score; });
    std::stable_sort(d.stale.begin(), d.stale.end(),
                     [](const auto& a, const auto& b) { return a.age_days > b.age_days; });
    d.expiry = std::move(expired);
    d.expiry.insert(d.expiry.end(), expiring.begin(), expiring.end());
    // Expired entries have negative days and so come before the expiring ones, the longest overdue
    // at the top.
    std::stable_sort(d.expiry.begin(), d.expiry.end(),
                     [](const auto& a, const auto& b) { return a.days_left < b.days_left; });
    return d;
}

QByteArray render_audit_pdf(const AuditPdfData& data)
{
    // The cast gives null both when no application exists and when it is a plain QCoreApplication,
    // so a console program gets a clear error here before any drawing is tried.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        throw qf::RuntimeError("the PDF writer is unavailable (no graphical application is running)");
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block fixes the order of teardown: the flow goes before the writer it paints
        // on, and the writer before the buffer is closed and the bytes are read.
        QPdfWriter writer(&buffer);
        // 720 units per inch makes ten units per point.
        writer.setResolution(720);
        writer.setCreator("Quillforge");
        writer.setTitle("Quillforge Security Audit Report");
        // The page size and margins have to be set before the PdfFlow is created, since it starts
        // painting at once and takes its text area from this layout.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 16, 18, 16),
                                         QPageLayout::Millimeter));
        PdfFlow out(writer);
        build_document(out, data);
        // Ended explicitly because a destructor could not report that painting failed.
        if (!out.finish()) throw qf::RuntimeError("the PDF writer could not draw the report");
    }
    buffer.close();
    if (bytes.isEmpty()) throw qf::RuntimeError("the PDF writer produced no output");
    return bytes;
}

// Throws nothing from the steps inside the try block: any failure becomes false plus a logged
// reason. Scores stored in vault_data while gathering stay there even when a later step fails.
bool generate_audit_pdf(Json& vault_data, const std::filesystem::path& path, std::string_view profile,
                        bool mask_services, std::string* failure)
{
    try {
        const AuditPdfData data = collect_audit_pdf_data(vault_data, profile, mask_services);
        const QByteArray bytes = render_audit_pdf(data);
        // The whole document is rendered in memory first, so a failed rendering never gets as far
        // as the target path.
        core::write_file_atomic(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                core::export_write_options());
        app::log_debug(kUnit, "[PDF] Report generated: " + path.string());
        if (failure) failure->clear();
        return true;
    } catch (...) {
        // Read inside the handler, while the exception is still the current one. The failure
        // pointer may be null; on success its text is cleared, so an old reason does not linger.
        const std::string reason = qf::current_error_text();
        app::log_exception(kUnit, "[PDF] Generation error: " + reason);
        if (failure) *failure = reason;
        return false;
    }
}

std::string pdf_report_file_name(std::string_view profile)
{
    const std::string name = profile.empty() ? std::string("vault") : std::string(profile);
    // The time is written with a hyphen, not the colon used in the report itself, because Windows
    // does not allow colons in file names.
    return "Quillforge_SecurityReport_" + name + "_" + core::now_local().strftime("%Y-%m-%d_%H-%M") + ".pdf";
}

}  // namespace qf::analysis
