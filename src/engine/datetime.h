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
int days_in_month(int year, int month);
bool valid(const DateTime& t);
// Parses "YYYY-MM-DD HH:MM:SS"; false when it is not a real date and time.
bool parse_datetime(const char* text, DateTime& out);

}  // namespace eng
