/*
 * Converts between calendar fields and a count of seconds, and does date arithmetic and comparison
 * on that count. Adding time goes from fields to seconds and back, so carries over days, months
 * and leap years need no code of their own. The conversions take fields as they come; parsing is
 * where they are validated.
 */
#include "engine/datetime.h"

#include <cctype>
#include <cstring>

namespace eng {

namespace {
// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end; January and February belong
    // to the year before.
    y -= m <= 2;
    // The calendar repeats every 400 years. Subtracting 399 makes the division round down for
    // negative years: -1 gives era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // The 153 / 5 term gives the days before a month counted from March: 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The last constant moves day 0 from 0000-03-01 to 1970-01-01.
    return era * 146097 + int64_t(doe) - 719468;
}
void civil_from_days(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out the leap days, so that dividing by 365 gives the year within the
    // era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}
// Rounds down where plain division rounds towards zero: second -1 falls on day -1 with 86399 left,
// which is 23:59:59 on 1969-12-31.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

bool valid(const DateTime& t) {
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= days_in_month(t.year, t.month) &&
           t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
           t.second < 60;
}

int64_t to_seconds(const DateTime& t) {
    return days_from_civil(t.year, unsigned(t.month), unsigned(t.day)) * 86400 + t.hour * 3600 +
           t.minute * 60 + t.second;
}

DateTime from_seconds(int64_t s) {
    DateTime t;
    const int64_t days = floor_div(s, 86400);
    int64_t rest = s - days * 86400;
    civil_from_days(days, t.year, t.month, t.day);
    t.hour = int(rest / 3600);
    rest %= 3600;
    t.minute = int(rest / 60);
    t.second = int(rest % 60);
    return t;
}

DateTime add_seconds(const DateTime& t, int64_t s) { return from_seconds(to_seconds(t) + s); }

DateTime add_hours(const DateTime& t, int64_t hours) { return add_seconds(t, hours * 3600); }

DateTime make_datetime(int year, int month, int day, int hour, int minute, int second) {
    // Months carry into years first: month 0 of 2024 gives -1 here, hence December 2023.
    const int64_t months = int64_t(month) - 1;
    const int64_t y = year + floor_div(months, 12);
    const unsigned m = unsigned(months - floor_div(months, 12) * 12 + 1);
    // The day is an offset from the 1st, so 31 April becomes 1 May.
    const int64_t days = days_from_civil(y, m, 1) + day - 1;
    return from_seconds(days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second);
}

int compare(const DateTime& a, const DateTime& b) {
    const int64_t sa = to_seconds(a), sb = to_seconds(b);
    return sa < sb ? -1 : sa > sb ? 1 : 0;
}

bool parse_datetime(const char* text, DateTime& out) {
    // Exactly "YYYY-MM-DD HH:MM:SS": digits where the pattern has 9, nothing before or after.
    static constexpr char kPattern[] = "9999-99-99 99:99:99";
    // Checking the length first keeps the loop and number() inside the text.
    if (std::strlen(text) != sizeof kPattern - 1) return false;
    for (size_t i = 0; kPattern[i]; ++i)
        if (kPattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != kPattern[i])
            return false;
    auto number = [&](size_t at, size_t digits) {
        int n = 0;
        for (size_t i = at; i < at + digits; ++i) n = n * 10 + (text[i] - '0');
        return n;
    };
    const DateTime t{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
    if (t.year < kFirstYear || t.year > kLastYear || !valid(t)) return false;
    // On failure out keeps its old value.
    out = t;
    return true;
}

}  // namespace eng
