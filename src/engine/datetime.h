// Local calendar dates and the arithmetic on them (no time zones: the game counts local hours).
#pragma once
#include <cstdint>
#include "platform/platform.h"

namespace eng {

using plat::DateTime;

// Seconds since 1970-01-01 00:00:00 of the same (local) calendar.
int64_t to_seconds(const DateTime& t);
DateTime from_seconds(int64_t s);
DateTime add_seconds(const DateTime& t, int64_t s);
DateTime add_hours(const DateTime& t, int64_t hours);
// A moment from its parts. A part beyond its range carries over into the larger ones, as in
// date arithmetic: hour 24 is 00:00 of the next day, hour -1 is 23:00 of the day before,
// month 13 is January of the next year, day 0 the last day of the month before.
DateTime make_datetime(int year, int month, int day, int hour, int minute, int second);
// Negative when a is earlier than b, 0 when they are the same moment, positive when later.
int compare(const DateTime& a, const DateTime& b);
inline bool earlier(const DateTime& a, const DateTime& b) { return compare(a, b) < 0; }
int days_in_month(int year, int month);
bool valid(const DateTime& t);
// The years a set clock may start in.
inline constexpr int kFirstYear = 1971, kLastYear = 9999;
// Parses exactly "YYYY-MM-DD HH:MM:SS" (two digits for each part but the year, one space, nothing
// before or after); false when it is not a real date and time from kFirstYear to kLastYear.
bool parse_datetime(const char* text, DateTime& out);

}  // namespace eng
