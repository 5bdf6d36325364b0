/*
 * Clock module, dates: conversions between the broken-down date record (CLOCK_date), seconds
 * since 1 January 1970 (unsigned 32-bit) and the compressed form kv_comp (day number counted
 * from Monday 29 December 1969, time of day in 6-second units), with parsing and formatting.
 *
 * How it works. Seconds and dates convert through a day count; the 32-bit range of seconds
 * covers 1970 to 2106. Adding seconds to a date record works for any year: the date becomes a
 * 64-bit count of proleptic Gregorian days, the seconds are added, and the count turns back into
 * a date. The compressed form keeps the day formula of the file layer (365 y + y/4 - y/100 +
 * y/400 - 719525 with month and day), and its inverse finds the year by a few corrections of an
 * estimate.
 *
 * Invariants: the module keeps no state between calls (the current year for widening two-digit
 * years is read at each use). Tables are constant data.
 */
#include <torvo/clock.h>
#include <torvo/sm.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "foundation/clock_internal.h"
#include "foundation/error_internal.h"

static_assert(sizeof(CLOCK_date) == 8, "CLOCK_date is a fixed 8-byte record");
static_assert(offsetof(CLOCK_date, month) == 2 && offsetof(CLOCK_date, second) == 6);
static_assert(sizeof(kv_comp) == 8);

namespace {

constexpr int days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int month_length[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                     {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
constexpr const char *month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/* Day number of 1 January of year 0 in the compressed day formula is -719525 + 1. */
constexpr long comp_day_offset = 719525;
constexpr long seconds_per_day = 86400;

bool is_leap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(long year, int month) { return month_length[is_leap(year) ? 1 : 0][month]; }

/* Proleptic Gregorian days from 1 January 1970 to 1 January of the year (any year). */
long long days_to_year(long year)
{
    long long y = year - 1;
    auto floordiv = [](long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    long long before = 365 * y + floordiv(y, 4) - floordiv(y, 100) + floordiv(y, 400);
    /* same for 1970: 365*1969 + 492 - 19 + 4 = 719162 */
    return before - 719162;
}

/* Days from 1 January 1970 of a date record (any year, Gregorian). */
long long date_to_days(const CLOCK_date &d)
{
    long long days = days_to_year(d.year);
    for (int m = 0; m < d.month && m < 12; ++m)
        days += days_in_month(d.year, m);
    return days + d.day - 1;
}

/* Date record from days since 1 January 1970 and seconds within the day. */
CLOCK_date days_to_date(long long days, long long secs)
{
    /* Estimate the year, then correct by whole years. */
    long long year = 1970 + (days >= 0 ? days / 366 : days / 365 - 1);
    while (days_to_year(year + 1) <= days)
        ++year;
    while (days_to_year(year) > days)
        --year;
    long long d = days - days_to_year(year);
    int month = 0;
    while (month < 11 && d >= days_in_month(year, month)) {
        d -= days_in_month(year, month);
        ++month;
    }
    CLOCK_date out{};
    out.year = static_cast<int16_t>(year);
    out.month = static_cast<uint8_t>(month);
    out.day = static_cast<uint8_t>(d + 1);
    out.hour = static_cast<uint8_t>(secs / 3600);
    out.minute = static_cast<uint8_t>(secs / 60 % 60);
    out.second = static_cast<uint8_t>(secs % 60);
    return out;
}

CLOCK_date from_tm(const struct tm &t)
{
    CLOCK_date d{};
    d.year = static_cast<int16_t>(t.tm_year + 1900);
    d.month = static_cast<uint8_t>(t.tm_mon);
    d.day = static_cast<uint8_t>(t.tm_mday);
    d.hour = static_cast<uint8_t>(t.tm_hour);
    d.minute = static_cast<uint8_t>(t.tm_min);
    d.second = static_cast<uint8_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
    return d;
}

int current_local_year()
{
    time_t now = time(nullptr);
    struct tm t {};
    if (!localtime_r(&now, &t))
        return 1970;
    return t.tm_year + 1900;
}

/* Seconds of a local date record as if it were UTC (for the offset). */
long long local_as_seconds()
{
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    CLOCK_date d = from_tm(t);
    return date_to_days(d) * seconds_per_day + d.hour * 3600L + d.minute * 60L + d.second;
}

bool all_alpha(const char *s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (!std::isalpha(static_cast<unsigned char>(*s)))
            return false;
    return true;
}

} // namespace

/* ---- widening ------------------------------------------------------------------------------ */

int CLOCK__widen_year_at(int y, int current)
{
    if (y < 0)
        return current;
    int c = current / 100, r = current % 100;
    if (r >= 50)
        return y <= r - 50 ? y + 100 * (c + 1) : y + 100 * c;
    return y > r + 50 ? y + 100 * (c - 1) : y + 100 * c;
}

int CLOCK__widen_year(int y) { return CLOCK__widen_year_at(y, current_local_year()); }

/* ---- seconds and the current time ---------------------------------------------------------- */

CLOCK_seconds_t CLOCK_gmt(void) { return static_cast<CLOCK_seconds_t>(time(nullptr)); }

void CLOCK_gmt_decoded_time(CLOCK_date *date)
{
    time_t now = time(nullptr);
    struct tm t {};
    if (!gmtime_r(&now, &t))
        localtime_r(&now, &t);
    *date = from_tm(t);
}

void CLOCK_local_decoded_time(CLOCK_date *date)
{
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    *date = from_tm(t);
}

int CLOCK_local_offset(void)
{
    long long local1, local2, utc;
    do {
        local1 = local_as_seconds();
        utc = static_cast<long long>(time(nullptr));
        local2 = local_as_seconds();
    } while (local1 != local2);
    return static_cast<int>((local1 - utc) / 60);
}

CLOCK_seconds_t *CLOCK_add_time(CLOCK_seconds_t *seconds, CLOCK_seconds_t n)
{
    *seconds += n;
    return seconds;
}

CLOCK_seconds_t *CLOCK_sub_time(CLOCK_seconds_t *seconds, CLOCK_seconds_t n)
{
    *seconds -= n;
    return seconds;
}

CLOCK_seconds_t CLOCK_date_to_time(const CLOCK_date *date)
{
    if (!CLOCK_valid_date(date))
        return 0;
    long year = date->year;
    long long days = 365LL * (year - 1970);
    if (year >= 1970)
        days += (year - 1969) / 4;
    else
        days -= (1972 - year) / 4;
    if (year > 2100)
        days -= 1;
    for (int m = 0; m < date->month; ++m)
        days += days_in_month(year, m);
    days += date->day - 1;
    long long secs = ((days * 24 + date->hour) * 60 + date->minute) * 60 + date->second;
    return static_cast<CLOCK_seconds_t>(static_cast<unsigned long long>(secs));
}

CLOCK_date CLOCK_time_to_date(CLOCK_seconds_t seconds)
{
    /* Within 1970..2106 the Gregorian rule and the four-year rule with 2100 as a common year
       agree, so the conversion goes through the Gregorian day count. */
    return days_to_date(seconds / seconds_per_day, seconds % seconds_per_day);
}

void CLOCK_date_add_seconds(CLOCK_date *date, int32_t n)
{
    if (n == 0)
        return;
    long long total = date_to_days(*date) * seconds_per_day + date->hour * 3600LL +
                      date->minute * 60LL + date->second + n;
    long long days = total / seconds_per_day, secs = total % seconds_per_day;
    if (secs < 0) {
        secs += seconds_per_day;
        days -= 1;
    }
    *date = days_to_date(days, secs);
}

/* ---- checking, comparing, text ------------------------------------------------------------- */

kv_logical CLOCK_valid_date(const CLOCK_date *date)
{
    return date->year != 0 && date->month <= 11 && date->day >= 1 &&
           date->day <= days_in_month(date->year, date->month) && date->hour < 24 &&
           date->minute < 60 && date->second < 60;
}

int CLOCK_compare_dates(const CLOCK_date *a, const CLOCK_date *b)
{
    const int fa[6] = {a->year, a->month, a->day, a->hour, a->minute, a->second};
    const int fb[6] = {b->year, b->month, b->day, b->hour, b->minute, b->second};
    for (int i = 0; i < 6; ++i) {
        if (fa[i] > fb[i])
            return 1;
        if (fa[i] < fb[i])
            return -1;
    }
    return 0;
}

int CLOCK_get_date_string(const CLOCK_date *date, kv_logical numeric, char *buffer)
{
    if (!CLOCK_valid_date(date))
        return 1;
    /* 21 characters hold every date of four-digit years; a longer year is cut, never overrun. */
    char text[64];
    if (numeric)
        snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", date->year, date->month + 1,
                 date->day, date->hour, date->minute, date->second);
    else
        snprintf(text, sizeof text, "%2d-%.3s-%04d %02d:%02d:%02d", date->day,
                 month_names[date->month], date->year, date->hour, date->minute, date->second);
    size_t n = strlen(text);
    if (n > 20)
        n = 20;
    memcpy(buffer, text, n);
    buffer[n] = '\0';
    return 0;
}

int CLOCK_string_to_date(const char *text, CLOCK_date *date)
{
    const size_t len = strlen(text);
    int v[6] = {0, 0, 0, 0, 0, 0};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char extra = 0;
    bool parsed = false;

    /* 1. year/month/day [hour:minute[:second]] */
    int n = sscanf(text, "%d/%d/%d %d:%d:%d%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &extra);
    if (n >= 2) {
        if (n == 3 && len > 11)
            return 2;
        if (n != 3 && n != 5 && n != 6)
            return 2;
        year = v[0], month = v[1], day = v[2];
        hour = n >= 5 ? v[3] : 0, minute = n >= 5 ? v[4] : 0, second = n == 6 ? v[5] : 0;
        parsed = true;
    }

    /* 2. day-Mon-year [hour:minute[:second]]. Taken only when the middle field is a month name:
       a numeric date such as 2001-01-15 goes on to the numeric forms. */
    if (!parsed) {
        char name[4] = {0, 0, 0, 0};
        n = sscanf(text, "%d-%3s-%d %d:%d:%d%c", &v[0], name, &v[2], &v[3], &v[4], &v[5], &extra);
        if (n >= 2 && all_alpha(name)) {
            if (n == 3 && len > 12)
                return 2;
            if (n < 5 && n != 3)
                return 2;
            int m = -1;
            for (int i = 0; i < 12; ++i)
                if (strcasecmp(name, month_names[i]) == 0) {
                    m = i;
                    break;
                }
            if (m < 0)
                return 2;
            day = v[0], month = m + 1, year = v[2];
            hour = n >= 5 ? v[3] : 0, minute = n >= 5 ? v[4] : 0, second = n >= 6 ? v[5] : 0;
            parsed = true;
        }
    }

    /* 3. numeric forms with dashes or blanks between the date fields and colons or blanks
       between the time fields. The form that reads the most fields wins (the earlier on a tie),
       so that a blank form never reads "-01" of a dashed date as a negative number. */
    if (!parsed) {
        static constexpr const char *forms[4] = {"%d-%d-%d %d:%d:%d", "%d-%d-%d %d %d %d",
                                                 "%d %d %d %d:%d:%d", "%d %d %d %d %d %d"};
        int best = 0, bv[6] = {0, 0, 0, 0, 0, 0};
        for (const char *form : forms) {
            int w[6] = {0, 0, 0, 0, 0, 0};
            int k = sscanf(text, form, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]);
            if (k > best) {
                best = k;
                memcpy(bv, w, sizeof bv);
            }
        }
        if (best < 2)
            return 2;
        if (best < 3 || len > 19)
            return 2;
        year = bv[0], month = bv[1], day = bv[2];
        hour = best >= 4 ? bv[3] : 0, minute = best >= 5 ? bv[4] : 0, second = best == 6 ? bv[5] : 0;
    }

    if (year >= 0 && year <= 99)
        year = CLOCK__widen_year(year);
    CLOCK_date d{};
    d.year = static_cast<int16_t>(year);
    d.month = static_cast<uint8_t>(month - 1);
    d.day = static_cast<uint8_t>(day);
    d.hour = static_cast<uint8_t>(hour);
    d.minute = static_cast<uint8_t>(minute);
    d.second = static_cast<uint8_t>(second);
    *date = d;
    /* A field outside its byte would wrap into a valid-looking value: such a date is invalid. */
    bool in_range = year >= -32768 && year <= 32767 && month >= 1 && month <= 12 && day >= 0 &&
                    day <= 255 && hour >= 0 && hour <= 255 && minute >= 0 && minute <= 255 &&
                    second >= 0 && second <= 255;
    return in_range && CLOCK_valid_date(&d) ? 0 : 1;
}

char *CLOCK_format_date_time(const CLOCK_date *date, int time_style, int date_style)
{
    struct tm t {};
    t.tm_year = date->year - 1900;
    t.tm_mon = date->month;
    t.tm_mday = date->day;
    t.tm_hour = date->hour;
    t.tm_min = date->minute;
    t.tm_sec = date->second;
    t.tm_wday = 0;
    t.tm_yday = 0;
    t.tm_isdst = -1;

    char format[64];
    if (time_style == 1 && date_style == 1) {
        struct tm copy = t;
        time_t when = mktime(&copy);
        if (when != static_cast<time_t>(-1))
            localtime_r(&when, &t);
        strcpy(format, "%c");
    } else {
        const char *time_format;
        switch (time_style) {
        case 0: time_format = ""; break;
        case 2: time_format = "%H:%M"; break;
        case 3: time_format = "%I:%M %p"; break;
        case 4: time_format = "%H:%M:%S"; break;
        default: time_format = "%X"; break;
        }
        char date_format[24];
        const char *month = month_names[date->month < 12 ? date->month : 0];
        switch (date_style) {
        case 0: strcpy(date_format, ""); break;
        case 5: strcpy(date_format, "%m/%d/%y"); break;
        case 6: snprintf(date_format, sizeof date_format, "%cd-%s-%cy", '%', month, '%'); break;
        case 7: strcpy(date_format, "%m/%d/%Y"); break;
        case 8: snprintf(date_format, sizeof date_format, "%cd-%s-%cY", '%', month, '%'); break;
        case 9: strcpy(date_format, "%Y/%m/%d"); break;
        case 10: strcpy(date_format, "%m--%d--%y"); break;
        case 11: strcpy(date_format, "%m--%d--%Y"); break;
        default: strcpy(date_format, "%x"); break;
        }
        if (time_style == 0 || date_style == 0)
            snprintf(format, sizeof format, "%s%s", date_format, time_format);
        else
            snprintf(format, sizeof format, "%s %s", date_format, time_format);
    }
    auto *out = static_cast<char *>(SM_alloc(100));
    if (strftime(out, 100, format, &t) == 0)
        out[0] = '\0';
    return out;
}

/* ---- compressed form ----------------------------------------------------------------------- */

void CLOCK_date_to_kv_comp(const CLOCK_date *date, int32_t *day, int32_t *time)
{
    KV_ASSERT(date->hour < 24 && date->minute < 60 && date->second < 60 && date->year >= 0 &&
              date->month < 12 && date->day >= 1 && date->day <= 31);
    *time = date->hour * 600 + date->minute * 10 + date->second / 6;
    long y = date->year < 0 ? -1 : date->year;
    if (y < 100)
        y = CLOCK__widen_year(static_cast<int>(y));
    int month = date->month > 11 ? 0 : date->month;
    int dom = (date->day < 1 || date->day > 31) ? 1 : date->day;
    long d = 365 * y + y / 4 - y / 100 + y / 400 + days_before_month[month] + dom - comp_day_offset;
    if (is_leap(y) && month < 2)
        d -= 1;
    *day = static_cast<int32_t>(d);
}

void CLOCK_kv_comp_to_date(CLOCK_date *date, int32_t day, int32_t time)
{
    CLOCK_date out{};
    if (time >= 0) {
        out.hour = static_cast<uint8_t>(time / 600);
        out.minute = static_cast<uint8_t>(time % 600 / 10);
        out.second = static_cast<uint8_t>(time % 10 * 6);
    }
    out.year = 0;
    out.month = 0;
    out.day = 1;
    if (day < -684000 || day > 11248740) {
        *date = out;
        return;
    }
    long y = 1970 + day / 365;
    long d = 0;
    bool found = false;
    int leap = 0;
    for (int i = 0; i <= 7; ++i) {
        leap = is_leap(y) ? 1 : 0;
        d = day + comp_day_offset - (365 * y + y / 4 - y / 100 + y / 400) + leap;
        if (d > 365 + leap) {
            if (i == 7)
                break;
            y += (d + 364) / 365;
        } else if (d <= 0) {
            if (i == 7)
                break;
            long step = (d - 364) / 365;
            y += step < -1 ? step : -1;
        } else {
            found = true;
            break;
        }
    }
    if (!found) {
        *date = out;
        return;
    }
    int m = 11;
    while (m > 0 && days_before_month[m] >= d)
        --m;
    KV_ASSERT(days_before_month[m] < d);
    long dom = d - days_before_month[m];
    if (leap && m >= 2) {
        dom -= 1;
        if (dom == 0) {
            m -= 1;
            dom = d - days_before_month[m] - 1 + (m == 1 ? 1 : 0);
        }
    }
    out.year = static_cast<int16_t>(y);
    out.month = static_cast<uint8_t>(m);
    out.day = static_cast<uint8_t>(dom);
    *date = out;
}

void CLOCK_ask_kv_comp_time(int32_t *day, int32_t *time)
{
    CLOCK_date now;
    CLOCK_local_decoded_time(&now);
    CLOCK_date_to_kv_comp(&now, day, time);
}

/* ---- Fortran-callable ---------------------------------------------------------------------- */

void clkvm_(const int *hour, const int *minute, const int *month, const int *day, const int *year,
            int *day_number, int *time)
{
    CLOCK_date d{};
    d.hour = static_cast<uint8_t>(*hour);
    d.minute = static_cast<uint8_t>(*minute);
    d.month = static_cast<uint8_t>(static_cast<uint8_t>(*month) - 1);
    d.day = static_cast<uint8_t>(*day);
    d.year = static_cast<int16_t>(*year);
    d.second = 0;
    int32_t dn, t;
    CLOCK_date_to_kv_comp(&d, &dn, &t);
    *day_number = dn;
    *time = t;
}

void clkmv_(const int *day_number, const int *time, int *hour, int *minute, int *month, int *day,
            int *year)
{
    CLOCK_date d;
    CLOCK_kv_comp_to_date(&d, *day_number, *time);
    *hour = d.hour;
    *minute = d.minute;
    *month = d.month + 1;
    *day = d.day;
    *year = d.year % 100;
}

void clkrc_(int *pair)
{
    int32_t day, time;
    CLOCK_ask_kv_comp_time(&day, &time);
    pair[0] = day;
    pair[1] = time;
}

void clkrd_(int *day_number, int *time)
{
    int32_t day, t;
    CLOCK_ask_kv_comp_time(&day, &t);
    *day_number = day;
    *time = t;
}

void clkds_(const int *day_number, char *text)
{
    CLOCK_date d;
    CLOCK_kv_comp_to_date(&d, *day_number, 0);
    char *s = CLOCK_format_date_time(&d, 0, 10);
    size_t n = strlen(s);
    if (MACH__checking_level >= 1 && n != 10) {
        char copy[100];
        snprintf(copy, sizeof copy, "%s", s);
        SM_free(s);
        KV_INTERNAL("Assertion failed %lu ==%s==\n", static_cast<unsigned long>(n), copy);
    }
    char padded[10];
    memset(padded, ' ', sizeof padded);
    memcpy(padded, s, n < 10 ? n : 10);
    memcpy(text, padded, 10);
    SM_free(s);
}
