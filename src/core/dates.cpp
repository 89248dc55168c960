/*
 * Converts between calendar dates, ISO texts and one signed count of wall-clock microseconds from
 * 1970-01-01, which is what a DateTime holds beside an optional offset. Texts go through the small
 * digit readers into from_isoformat or parse_dt, and from there into from_parts, where the ranges
 * are checked before the count is built. Accessors and formatters go the other way: they split the
 * count into a day number and a time within the day, and turn the day number back into a date. The
 * offset is carried along and printed but never added to the count, so arithmetic and differences
 * see only the clock reading.
 */
#include "core/dates.h"

#include "core/clock.h"

#include <QTime>

#include <array>
#include <cmath>
#include <cstdio>

namespace qf::core {
namespace {

constexpr std::int64_t US_PER_SECOND = 1'000'000;
constexpr std::int64_t US_PER_DAY = 86'400 * US_PER_SECOND;

// Rounds down where C++ division rounds toward zero. One microsecond before 1970 divided by
// US_PER_DAY must give day -1, not 0, or times before 1970 would land on the wrong day with a
// negative time of day.
std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is taken to start in March, so January and February belong to the year before. The
    // leap day then comes last and shifts no later month.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year: 1 March gives 0, 1 January 306. The -3 wraps in unsigned
    // arithmetic, but the sum with m comes out right for months 3 to 12.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 moves day 0 to 1970-01-01. For that date y is
    // 1969, era 4, yoe 369 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    int year;
    int month;
    int day;
};

// Inverse of days_from_civil: the same shift, the same eras and the same March-based year, undone
// in reverse order. A change to one must be mirrored in the other.
Civil civil_from_days(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = floor_div(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters only on the final day
    // of an era: for doe 146096 it gives 145999 / 365 = 399, where 146000 / 365 would give a year
    // 400 that the era does not have.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March = 0, so 0 to 9 become months 3 to 12, and 10 and 11 become January and
    // February, which get their year back in the next line.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

bool is_leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` indexes the table unchecked and must be 1 to 12; from_parts tests the month before it calls
// this.
int days_in_month(int y, int m)
{
    static constexpr std::array<int, 12> DAYS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : DAYS[static_cast<std::size_t>(m - 1)];
}

std::string two(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// The sign is taken off first so that the divisions work on a positive number: -5400 gives
// "-01:30". Seconds appear only when they are not zero, a form that read_offset accepts too.
std::string offset_text(int offset_seconds)
{
    const char sign = offset_seconds < 0 ? '-' : '+';
    int rest = std::abs(offset_seconds);
    const int hours = rest / 3600;
    rest %= 3600;
    const int minutes = rest / 60;
    const int seconds = rest % 60;
    std::string out(1, sign);
    out += two(hours) + ":" + two(minutes);
    if (seconds != 0) {
        out += ":" + two(seconds);
    }
    return out;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads exactly `n` digits at `pos`.
bool read_fixed(std::string_view s, std::size_t& pos, std::size_t n, int& out)
{
    // The length is tested before any character is read. On failure neither `pos` nor `out`
    // changes, as both are set only after the last digit.
    if (pos + n > s.size()) {
        return false;
    }
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[pos + i];
        if (!is_digit(c)) {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    pos += n;
    out = v;
    return true;
}

// Reads one or two digits at `pos`.
bool read_one_or_two(std::string_view s, std::size_t& pos, int& out)
{
    if (pos >= s.size() || !is_digit(s[pos])) {
        return false;
    }
    int v = s[pos] - '0';
    ++pos;
    // Takes a second digit whenever there is one. A third is left in place, so the caller's test
    // for the next separator rejects it.
    if (pos < s.size() && is_digit(s[pos])) {
        v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    out = v;
    return true;
}

// "+HH", "+HHMM", "+HH:MM", "+HH:MM:SS" (the sign included). Whole text.
std::optional<int> read_offset(std::string_view s)
{
    if (s.empty() || (s[0] != '+' && s[0] != '-')) {
        return std::nullopt;
    }
    const int sign = s[0] == '-' ? -1 : 1;
    std::size_t pos = 1;
    int h = 0;
    int m = 0;
    int sec = 0;
    if (!read_fixed(s, pos, 2, h)) {
        return std::nullopt;
    }
    if (pos < s.size()) {
        // The first separator fixes the style for the rest: "+02:30:15" and "+023015" read, while
        // "+02:3015" and "+0230:15" do not.
        const bool colon = s[pos] == ':';
        if (colon) {
            ++pos;
        }
        if (!read_fixed(s, pos, 2, m)) {
            return std::nullopt;
        }
        if (pos < s.size()) {
            if (colon) {
                if (s[pos] != ':') {
                    return std::nullopt;
                }
                ++pos;
            }
            if (!read_fixed(s, pos, 2, sec)) {
                return std::nullopt;
            }
        }
    }
    if (pos != s.size() || m > 59 || sec > 59) {
        return std::nullopt;
    }
    // Hours have no test of their own; the total bounds them. "+24:00" makes 86400 and is refused,
    // "-05:30" gives -19800.
    const int total = h * 3600 + m * 60 + sec;
    if (total >= 86400) {
        return std::nullopt;
    }
    return sign * total;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns a narrower view of the same characters, so the result is valid only as long as the
// caller's text. A text of blanks alone becomes empty.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Indexed by weekday(), so Monday must stay first. The month tables below are indexed by month -
// 1.
const char* const WEEKDAY_ABBR[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const WEEKDAY_FULL[] = {"Monday",   "Tuesday", "Wednesday", "Thursday",
                                    "Friday",   "Saturday", "Sunday"};
const char* const MONTH_ABBR[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const MONTH_FULL[] = {"January", "February", "March",     "April",
                                  "May",     "June",     "July",      "August",
                                  "September", "October", "November", "December"};

}  // namespace

std::optional<DateTime> DateTime::from_parts(int year, int month, int day, int hour, int minute,
                                             int second, int microsecond,
                                             std::optional<int> utc_offset_seconds)
{
    // The order counts: days_in_month is reached only once the month is known to be 1 to 12.
    // Second 60 is refused, so leap seconds cannot be represented.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month) || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || microsecond < 0 ||
        microsecond > 999'999) {
        return std::nullopt;
    }
    if (utc_offset_seconds && std::abs(*utc_offset_seconds) >= 86400) {
        return std::nullopt;
    }
    const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month),
                                              static_cast<unsigned>(day));
    DateTime dt;
    // The offset is not subtracted here: 12:00 at +02:00 and 12:00 without a zone get the same
    // count. 1970-01-02T00:00:01 gives 86'401'000'000.
    dt.wall_us_ = days * US_PER_DAY +
                  (static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second) * US_PER_SECOND +
                  microsecond;
    dt.offset_ = utc_offset_seconds;
    return dt;
}

// Takes any count without a range check, unlike from_parts, so the result may lie outside years 1
// to 9999.
DateTime DateTime::from_wall_micros(std::int64_t wall_micros, std::optional<int> utc_offset_seconds)
{
    DateTime dt;
    dt.wall_us_ = wall_micros;
    dt.offset_ = utc_offset_seconds;
    return dt;
}

DateTime DateTime::from_qdatetime(const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    std::optional<int> offset;
    if (value.timeSpec() == Qt::OffsetFromUTC) {
        offset = value.offsetFromUtc();
    }
    const auto dt = from_parts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                               t.msec() * 1000, offset);
    // An invalid QDateTime has year 0 and fails in from_parts, as does a year above 9999. Both
    // come back as 1970-01-01T00:00:00 without a zone, which the caller cannot tell from a real
    // value.
    return dt ? *dt : DateTime{};
}

int DateTime::year() const
{
    return civil_from_days(floor_div(wall_us_, US_PER_DAY)).year;
}

int DateTime::month() const
{
    return civil_from_days(floor_div(wall_us_, US_PER_DAY)).month;
}

int DateTime::day() const
{
    return civil_from_days(floor_div(wall_us_, US_PER_DAY)).day;
}

int DateTime::hour() const
{
    // Subtracting the start of the day leaves 0 to just under 24 hours, also before 1970: a count
    // of -1 lies in day -1 and gives hour 23. minute() and second() rely on the same step.
    return static_cast<int>((wall_us_ - floor_div(wall_us_, US_PER_DAY) * US_PER_DAY) /
                            (3600 * US_PER_SECOND));
}

int DateTime::minute() const
{
    const std::int64_t in_day = wall_us_ - floor_div(wall_us_, US_PER_DAY) * US_PER_DAY;
    return static_cast<int>((in_day / (60 * US_PER_SECOND)) % 60);
}

int DateTime::second() const
{
    const std::int64_t in_day = wall_us_ - floor_div(wall_us_, US_PER_DAY) * US_PER_DAY;
    return static_cast<int>((in_day / US_PER_SECOND) % 60);
}

int DateTime::microsecond() const
{
    return static_cast<int>(wall_us_ - floor_div(wall_us_, US_PER_SECOND) * US_PER_SECOND);
}

QDate DateTime::date() const
{
    const Civil c = civil_from_days(floor_div(wall_us_, US_PER_DAY));
    return QDate(c.year, c.month, c.day);
}

int DateTime::weekday() const
{
    // 1970-01-01 was a Thursday (3).
    const std::int64_t days = floor_div(wall_us_, US_PER_DAY);
    // Adding 7 lifts the negative remainder that days before 1970 give. Day -1 makes (-1 + 7 + 3)
    // % 7 = 2, a Wednesday.
    return static_cast<int>(((days % 7) + 7 + 3) % 7);
}

std::string DateTime::isoformat_seconds() const
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year(), month(), day(), hour(),
                  minute(), second());
    return buf;
}

std::string DateTime::isoformat() const
{
    std::string out = isoformat_seconds();
    const int us = microsecond();
    if (us != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, ".%06d", us);
        out += buf;
    }
    if (offset_) {
        out += offset_text(*offset_);
    }
    return out;
}

std::string DateTime::strftime(std::string_view format) const
{
    std::string out;
    out.reserve(format.size() + 16);
    const Civil c = civil_from_days(floor_div(wall_us_, US_PER_DAY));
    // Day number of the date less that of 1 January in the same year, so leap years need no
    // special case.
    const int yday = static_cast<int>(floor_div(wall_us_, US_PER_DAY) -
                                      days_from_civil(c.year, 1, 1));  // 0-based
    const int wd = weekday();
    char buf[16];
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char ch = format[i];
        // A lone '%' at the end has no letter after it and is copied as it stands; the test also
        // keeps the read of the next character inside the text.
        if (ch != '%' || i + 1 >= format.size()) {
            out += ch;
            continue;
        }
        const char spec = format[++i];
        switch (spec) {
        case 'Y':
            std::snprintf(buf, sizeof buf, "%04d", c.year);
            out += buf;
            break;
        case 'y':
            out += two(c.year % 100);
            break;
        case 'm':
            out += two(c.month);
            break;
        case 'd':
            out += two(c.day);
            break;
        case 'H':
            out += two(hour());
            break;
        case 'I': {
            // Hours 0 and 12 both show as 12, and 13 shows as 01.
            const int h12 = hour() % 12;
            out += two(h12 == 0 ? 12 : h12);
            break;
        }
        case 'p':
            out += hour() < 12 ? "AM" : "PM";
            break;
        case 'M':
            out += two(minute());
            break;
        case 'S':
            out += two(second());
            break;
        case 'f':
            std::snprintf(buf, sizeof buf, "%06d", microsecond());
            out += buf;
            break;
        case 'j':
            std::snprintf(buf, sizeof buf, "%03d", yday + 1);
            out += buf;
            break;
        // With 1 January on a Thursday (yday 0, wd 3) the sum is 4 / 7 = 0; the Monday after it
        // (yday 4, wd 0) gives 11 / 7 = 1.
        case 'W':
            // Weeks start on Monday; days before the year's first Monday are
            // week 00.
            out += two((yday + 7 - wd) / 7);
            break;
        case 'a':
            out += WEEKDAY_ABBR[wd];
            break;
        case 'A':
            out += WEEKDAY_FULL[wd];
            break;
        case 'b':
            out += MONTH_ABBR[c.month - 1];
            break;
        case 'B':
            out += MONTH_FULL[c.month - 1];
            break;
        case '%':
            out += '%';
            break;
        // An unknown letter is written out with its '%', so a mistyped format shows in the result
        // instead of losing text.
        default:
            out += '%';
            out += spec;
            break;
        }
    }
    return out;
}

QDateTime DateTime::to_qdatetime() const
{
    const QDate d = date();
    // The division cuts and does not round, so 999'999 microseconds become 999 milliseconds and
    // the second never moves on.
    const QTime t(hour(), minute(), second(), microsecond() / 1000);
    if (offset_) {
        return QDateTime(d, t, Qt::OffsetFromUTC, *offset_);
    }
    return QDateTime(d, t);
}

DateTime DateTime::add_micros(std::int64_t micros) const
{
    DateTime dt = *this;
    dt.wall_us_ += micros;
    return dt;
}

DateTime DateTime::add_seconds(double seconds) const
{
    // Rounds to the nearest microsecond. A plain cast would cut, and a product just below a whole
    // number would lose one.
    return add_micros(static_cast<std::int64_t>(std::llround(seconds * 1e6)));
}

// A day is 24 hours on the clock, so the time of day stays the same even across a change to or
// from summer time.
DateTime DateTime::add_days(int days) const
{
    return add_micros(static_cast<std::int64_t>(days) * US_PER_DAY);
}

DateTime local_from_epoch_micros(std::int64_t epoch_micros)
{
    // The offset is looked up for this very instant, so summer time is respected. Milliseconds
    // serve only that lookup; the full microseconds go into the result, which carries no zone.
    // With an offset of 3600, instant 0 becomes 01:00:00.
    const std::int64_t ms = floor_div(epoch_micros, 1000);
    const int offset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
    return DateTime::from_wall_micros(epoch_micros + static_cast<std::int64_t>(offset) * US_PER_SECOND);
}

DateTime now_local()
{
    return local_from_epoch_micros(Clock::now_micros());
}

double seconds_between(const DateTime& earlier, const DateTime& later)
{
    return static_cast<double>(later.wall_micros() - earlier.wall_micros()) / 1e6;
}

std::int64_t whole_days_between(const DateTime& earlier, const DateTime& later)
{
    return floor_div(later.wall_micros() - earlier.wall_micros(), US_PER_DAY);
}

std::string now_iso()
{
    return now_local().isoformat();
}

std::string now_iso_seconds()
{
    return now_local().isoformat_seconds();
}

std::optional<DateTime> from_isoformat(std::string_view s)
{
    std::size_t pos = 0;
    int y = 0;
    int mo = 0;
    int d = 0;
    // Each `pos++` runs only after the bounds test before it has passed, so the chain steps over
    // the dashes without reading past the end.
    if (!read_fixed(s, pos, 4, y) || pos >= s.size() || s[pos++] != '-' ||
        !read_fixed(s, pos, 2, mo) || pos >= s.size() || s[pos++] != '-' ||
        !read_fixed(s, pos, 2, d)) {
        return std::nullopt;
    }
    if (pos == s.size()) {
        return DateTime::from_parts(y, mo, d);
    }
    if (s[pos] != 'T' && s[pos] != ' ') {
        return std::nullopt;
    }
    ++pos;
    int h = 0;
    int mi = 0;
    int sec = 0;
    int us = 0;
    if (!read_fixed(s, pos, 2, h)) {
        return std::nullopt;
    }
    // Minutes, seconds and fraction are nested, so each can appear only after the one before; what
    // is absent stays 0, and "T17" means 17:00:00.
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!read_fixed(s, pos, 2, mi)) {
            return std::nullopt;
        }
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!read_fixed(s, pos, 2, sec)) {
                return std::nullopt;
            }
            if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
                ++pos;
                std::size_t digits = 0;
                while (pos < s.size() && is_digit(s[pos])) {
                    if (digits < 6) {
                        us = us * 10 + (s[pos] - '0');
                    }
                    ++digits;
                    ++pos;
                }
                if (digits == 0) {
                    return std::nullopt;
                }
                // Scales a short fraction to microseconds: ".5" is read as 5 and multiplied five
                // times to 500'000. With six digits or more the loop does not run.
                for (std::size_t k = digits; k < 6; ++k) {
                    us *= 10;
                }
            }
        }
    }
    std::optional<int> offset;
    // Whatever is left must be a zone as a whole, so trailing blanks or stray characters make the
    // text unreadable.
    if (pos < s.size()) {
        const std::string_view rest = s.substr(pos);
        if (rest == "Z") {
            offset = 0;
        } else {
            offset = read_offset(rest);
            if (!offset) {
                return std::nullopt;
            }
        }
    }
    // The readers test only the shape; month 13 or hour 24 gets this far and is refused in
    // from_parts.
    return DateTime::from_parts(y, mo, d, h, mi, sec, us, offset);
}

std::optional<DateTime> parse_dt(std::string_view text)
{
    try {
        if (text.empty()) {
            return std::nullopt;
        }
        std::string s;
        s.reserve(text.size());
        for (const char c : text) {
            if (c != 'Z') {
                s += c;
            }
        }
        const std::size_t t_pos = s.find('T');
        if (t_pos != std::string::npos) {
            const std::string date_part = s.substr(0, t_pos);
            std::string time_part = s.substr(t_pos + 1);
            // Only the part after the "T" is searched, so the dashes of the date cannot be taken
            // for a sign.
            std::size_t sign = time_part.rfind('+');
            if (sign == std::string::npos) {
                sign = time_part.rfind('-');
            }
            // "17:07:35+02:00" is cut to "17:07:35", and the clock time is not converted. In
            // "17:07:35+0200" no colon follows the sign, so from_isoformat reads an offset of
            // 7200.
            if (sign != std::string::npos && sign != 0 &&
                time_part.find(':', sign + 1) != std::string::npos) {
                time_part.erase(sign);
            }
            return from_isoformat(date_part + "T" + time_part);
        }
        // "%Y-%m-%d %H:%M:%S"
        const std::string_view t = trim(s);
        std::size_t pos = 0;
        int y = 0;
        int mo = 0;
        int d = 0;
        int h = 0;
        int mi = 0;
        int sec = 0;
        // All six parts are required and nothing may follow the seconds. A date alone or a
        // fraction is therefore refused here, though from_isoformat accepts both.
        if (!read_fixed(t, pos, 4, y) || pos >= t.size() || t[pos++] != '-' ||
            !read_one_or_two(t, pos, mo) || pos >= t.size() || t[pos++] != '-' ||
            !read_one_or_two(t, pos, d) || pos >= t.size() || t[pos++] != ' ' ||
            !read_one_or_two(t, pos, h) || pos >= t.size() || t[pos++] != ':' ||
            !read_one_or_two(t, pos, mi) || pos >= t.size() || t[pos++] != ':' ||
            !read_one_or_two(t, pos, sec) || pos != t.size()) {
            return std::nullopt;
        }
        return DateTime::from_parts(y, mo, d, h, mi, sec);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<DateTime> parse_dt(const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    return parse_dt(std::string_view(*text));
}

std::optional<DateTime> parse_dt(const qf::Json& value)
{
    // The type is tested first because get_ref throws when the value is not a string, and this
    // call stands outside the try block of the text overload.
    if (!value.is_string()) {
        return std::nullopt;
    }
    return parse_dt(std::string_view(value.get_ref<const std::string&>()));
}

}  // namespace qf::core
