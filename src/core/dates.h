// Dates and times as the program stores them.
//
// Stored times are local ISO 8601 texts without a zone, to the second
// ("2026-03-12T17:07:35") or with microseconds ("2026-03-12T17:07:35.482113";
// the fraction is left out when it is zero). This module is the one place
// that formats and reads them.
//
// A DateTime is a wall-clock date and time with microseconds and, rarely, a
// fixed offset from UTC (only when a parsed text carried one). Arithmetic and
// comparisons work on the wall-clock value, as for naive local times: the
// difference between two local times is the difference of their clocks.
#pragma once

#include "common/json_text.h"

#include <QDate>
#include <QDateTime>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qf::core {

class DateTime {
public:
    // 1970-01-01T00:00:00, no zone.
    DateTime() = default;

    // From calendar parts; nothing when a part is out of range.
    static std::optional<DateTime> from_parts(int year, int month, int day, int hour = 0,
                                              int minute = 0, int second = 0,
                                              int microsecond = 0,
                                              std::optional<int> utc_offset_seconds = {});
    // From wall-clock microseconds counted from 1970-01-01T00:00:00 (the
    // clock's reading as if it were UTC).
    static DateTime from_wall_micros(std::int64_t wall_micros,
                                     std::optional<int> utc_offset_seconds = {});
    // The wall-clock time of a QDateTime in its own time spec (milliseconds
    // kept). Local and UTC times give no zone; an offset time keeps it.
    static DateTime from_qdatetime(const QDateTime& value);

    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int microsecond() const;
    QDate date() const;
    // Monday = 0 ... Sunday = 6.
    int weekday() const;

    // Offset from UTC when the parsed text carried one; nothing for the
    // program's own (local) times.
    std::optional<int> utc_offset_seconds() const { return offset_; }
    bool has_zone() const { return offset_.has_value(); }

    // Wall-clock microseconds since 1970-01-01T00:00:00.
    std::int64_t wall_micros() const { return wall_us_; }

    // "YYYY-MM-DDTHH:MM:SS", then ".ffffff" when the microseconds are not
    // zero, then "+HH:MM" when the time has a zone.
    std::string isoformat() const;
    // "YYYY-MM-DDTHH:MM:SS" (fraction dropped, no zone).
    std::string isoformat_seconds() const;
    // strftime-like formatting: %Y %m %d %H %M %S %f %W %j %y %a %A %b %B %p
    // %I %% (English names, as the C locale writes them).
    std::string strftime(std::string_view format) const;

    // As a QDateTime: local time for a zone-less value, otherwise a time at
    // that offset (milliseconds kept, microseconds dropped).
    QDateTime to_qdatetime() const;

    DateTime add_micros(std::int64_t micros) const;
    DateTime add_seconds(double seconds) const;
    DateTime add_days(int days) const;

    // Wall-clock order; the zone is ignored (the program compares zone-less
    // times only).
    auto operator<=>(const DateTime& other) const { return wall_us_ <=> other.wall_us_; }
    bool operator==(const DateTime& other) const
    {
        return wall_us_ == other.wall_us_ && offset_ == other.offset_;
    }

private:
    std::int64_t wall_us_ = 0;
    std::optional<int> offset_;
};

// The local time now, to the microsecond (from Clock::now_micros()).
DateTime now_local();
// The local wall-clock time of an instant given in microseconds since the
// epoch.
DateTime local_from_epoch_micros(std::int64_t epoch_micros);

// Seconds from `earlier` to `later` on the wall clock (negative when
// `later` comes first).
double seconds_between(const DateTime& earlier, const DateTime& later);
// Whole days from `earlier` to `later`, rounded down (a later time two hours
// in the future of `later` gives -1).
std::int64_t whole_days_between(const DateTime& earlier, const DateTime& later);

// The local time now as stored with microseconds: "2026-03-12T17:07:35.482113"
// (fraction left out when zero).
std::string now_iso();
// The local time now as stored to the second: "2026-03-12T17:07:35".
std::string now_iso_seconds();

// Strict ISO 8601 reading of a stored time: "YYYY-MM-DD", optionally
// followed by "T" (or one blank) and HH, HH:MM or HH:MM:SS with an optional
// fraction (digits beyond the sixth dropped), optionally followed by "Z" or
// an offset "+HH", "+HHMM", "+HH:MM" (or "+HH:MM:SS"). No surrounding blanks.
// Nothing when the text does not read.
std::optional<DateTime> from_isoformat(std::string_view text);

// Tolerant reading of a date-time text:
// - every "Z" is removed;
// - a text with a "T" has an offset written with a colon ("+02:00") cut off
//   (the clock time is kept) and is read by from_isoformat; an offset
//   written without a colon ("+0200", "+02") stays and gives the zone;
// - a text without "T" is trimmed and read as "%Y-%m-%d %H:%M:%S" (month,
//   day and hour may have one or two digits);
// - an empty or unreadable text gives nothing. Never throws.
std::optional<DateTime> parse_dt(std::string_view text);
// Same, for a value that may be absent.
std::optional<DateTime> parse_dt(const std::optional<std::string>& text);
// Same, for a JSON field value: a text is read as above; null or any other
// kind of value gives nothing.
std::optional<DateTime> parse_dt(const qf::Json& value);
inline std::optional<DateTime> parse_dt(const char* text)
{
    return text == nullptr ? std::nullopt : parse_dt(std::string_view(text));
}
inline std::optional<DateTime> parse_dt(const std::string& text)
{
    return parse_dt(std::string_view(text));
}
// A value that is already a date-time is returned unchanged.
inline std::optional<DateTime> parse_dt(const DateTime& value)
{
    return value;
}

}  // namespace qf::core
