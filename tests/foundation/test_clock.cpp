/*
 * Tests of the clock module: dates, seconds, the compressed form, parsing and formatting
 * against the reference table made with Python's datetime (data/make_clock_reference.py), and
 * the timers and function call records.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <torvo/clock.h>
#include <torvo/error.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "foundation/clock_internal.h"
#include "foundation/error_internal.h"

namespace {

// Builds a CLOCK_date from calendar numbers. The month is passed counting from 1 and stored
// counting from 0, so March is held as 2. Nothing is checked, which lets the tests build invalid
// dates such as month 13, stored as 12.
CLOCK_date make(int year, int month1, int day, int hour = 0, int minute = 0, int second = 0)
{
    CLOCK_date d{};
    d.year = static_cast<int16_t>(year);
    d.month = static_cast<uint8_t>(month1 - 1);
    d.day = static_cast<uint8_t>(day);
    d.hour = static_cast<uint8_t>(hour);
    d.minute = static_cast<uint8_t>(minute);
    d.second = static_cast<uint8_t>(second);
    return d;
}

// Prints month + 1 to undo the stored offset, so that dates can be compared as text and a failure
// shows both in readable form.
std::string show(const CLOCK_date &d)
{
    char text[64];
    snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", d.year, d.month + 1, d.day, d.hour,
             d.minute, d.second);
    return text;
}

class Clock : public ::testing::Test {
protected:
    void SetUp() override { SYS_init_basics(); }
};

// Returns the numbers from those lines of the reference file that begin with kind, one vector per
// line. An unreadable file is reported with EXPECT_TRUE because the ASSERT macros need a function
// that returns void; the result is then empty.
std::vector<std::vector<long long>> reference(char kind)
{
    std::ifstream in(KV_TEST_DATA_DIR "/clock_reference.txt");
    EXPECT_TRUE(in.good());
    std::vector<std::vector<long long>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != kind)
            continue;
        std::istringstream fields(line.substr(1));
        std::vector<long long> row;
        long long v;
        while (fields >> v)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

/* ---- against the reference ---------------------------------------------------------------- */

TEST_F(Clock, SecondsAndCompressedFormMatchTheReference1970To2105)
{
    auto rows = reference('T');
    // The lower bound keeps the loop from passing with nothing to check.
    ASSERT_GT(rows.size(), 1900u);
    for (const auto &r : rows) {
        // In a T row r[0] to r[5] are the date and time, r[6] the seconds since 1970, and r[7] and
        // r[8] the compressed day and time.
        CLOCK_date d = make(int(r[0]), int(r[1]), int(r[2]), int(r[3]), int(r[4]), int(r[5]));
        SCOPED_TRACE(show(d));
        ASSERT_TRUE(CLOCK_valid_date(&d));
        EXPECT_EQ(CLOCK_date_to_time(&d), CLOCK_seconds_t(r[6]));
        EXPECT_EQ(show(CLOCK_time_to_date(CLOCK_seconds_t(r[6]))), show(d));
        int32_t day = 0, time = 0;
        CLOCK_date_to_kv_comp(&d, &day, &time);
        EXPECT_EQ(day, r[7]);
        EXPECT_EQ(time, r[8]);
        CLOCK_date back;
        CLOCK_kv_comp_to_date(&back, day, time);
        CLOCK_date expected = d;
        // The compressed time counts in steps of 6 seconds, so the seconds are cut down: 56 / 6 *
        // 6 = 54.
        expected.second = static_cast<uint8_t>(d.second / 6 * 6);
        EXPECT_EQ(show(back), show(expected));
    }
}

/* Texts of every reference moment: formatted in each style, and parsed back from each form. */
TEST_F(Clock, TextsMatchTheReferenceAndParseBack)
{
    std::ifstream in(KV_TEST_DATA_DIR "/clock_reference.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    // An S line holds the texts of the moment given by the T line before it, so d is carried from
    // one pass to the next. Reading the lines through reference() would lose that order.
    CLOCK_date d{};
    int checked = 0;
    while (std::getline(in, line)) {
        if (line[0] == 'T') {
            std::istringstream fields(line.substr(1));
            int v[6];
            for (int &x : v)
                fields >> x;
            d = make(v[0], v[1], v[2], v[3], v[4], v[5]);
            continue;
        }
        if (line[0] != 'S')
            continue;
        std::vector<std::string> texts;
        std::istringstream parts(line.substr(2));
        std::string part;
        while (std::getline(parts, part, '|'))
            texts.push_back(part);
        ASSERT_EQ(texts.size(), 5u) << line;
        SCOPED_TRACE(line);
        // The longest text here has 20 characters, as in " 5-Mar-2001 14:07:09", and the NUL takes
        // the last byte.
        char buffer[21];
        ASSERT_EQ(CLOCK_get_date_string(&d, 1, buffer), 0);
        EXPECT_EQ(texts[0], buffer);
        ASSERT_EQ(CLOCK_get_date_string(&d, 0, buffer), 0);
        EXPECT_EQ(texts[1], buffer);
        char *styled = CLOCK_format_date_time(&d, 4, 8);
        EXPECT_EQ(texts[2], styled);
        SM_free(styled);
        styled = CLOCK_format_date_time(&d, 0, 11);
        EXPECT_EQ(texts[3], styled);
        SM_free(styled);
        // Text 3 is made with time style 0 and carries no time of day, so it could not give back
        // all of d. Text 4 is a form that is parsed here but not compared with formatted output
        // above.
        for (int k : {0, 1, 2, 4}) {
            CLOCK_date parsed{};
            EXPECT_EQ(CLOCK_string_to_date(texts[size_t(k)].c_str(), &parsed), 0) << texts[size_t(k)];
            EXPECT_EQ(show(parsed), show(d)) << texts[size_t(k)];
        }
        ++checked;
    }
    EXPECT_GT(checked, 1900);
}

TEST_F(Clock, CompressedDayNumbersMatchTheReferenceOverWideYears)
{
    for (const auto &r : reference('K')) {
        // A K row holds a date and its day number; the time is midnight both ways, so the whole
        // date has to survive the round trip.
        CLOCK_date d = make(int(r[0]), int(r[1]), int(r[2]));
        SCOPED_TRACE(show(d));
        int32_t day = 0, time = 0;
        CLOCK_date_to_kv_comp(&d, &day, &time);
        EXPECT_EQ(day, r[3]);
        CLOCK_date back;
        CLOCK_kv_comp_to_date(&back, day, 0);
        EXPECT_EQ(show(back), show(d));
    }
}

TEST_F(Clock, AddingSecondsMatchesTheReferenceForAnyYear)
{
    auto rows = reference('A');
    ASSERT_EQ(rows.size(), 1500u);
    for (const auto &r : rows) {
        CLOCK_date d = make(int(r[0]), int(r[1]), int(r[2]), int(r[3]), int(r[4]), int(r[5]));
        // r[6] is the number of seconds to add to the moment in r[0] to r[5]; r[7] to r[12] hold
        // the moment that must result.
        CLOCK_date expected =
            make(int(r[7]), int(r[8]), int(r[9]), int(r[10]), int(r[11]), int(r[12]));
        SCOPED_TRACE(show(d) + " + " + std::to_string(r[6]));
        CLOCK_date_add_seconds(&d, int32_t(r[6]));
        EXPECT_EQ(show(d), show(expected));
    }
}

/* Every day number the inverse accepts, against the C++ calendar. */
TEST_F(Clock, CompressedToDateIsExactOverItsWholeRange)
{
    using namespace std::chrono;
    // Day 0 of the compressed form is 29 December 1969, which makes 1 January 1970 day 3.
    const sys_days day0 = sys_days{year{1969} / December / 29};
    int mismatches = 0;
    // The loop covers 11932741 days, so mismatches are counted and just the first four are
    // reported, rather than making a test assertion for each day.
    for (int32_t n = -684000; n <= 11248740; ++n) {
        CLOCK_date d;
        CLOCK_kv_comp_to_date(&d, n, 0);
        year_month_day ymd{day0 + days{n}};
        if (d.year != int(ymd.year()) || unsigned(d.month) + 1 != unsigned(ymd.month()) ||
            d.day != unsigned(ymd.day())) {
            if (++mismatches < 5)
                ADD_FAILURE() << "day " << n << " gave " << show(d);
        }
    }
    EXPECT_EQ(mismatches, 0);
    CLOCK_date out;
    // One day outside either end the date falls back to 1 January of year 0, while the time is
    // still decoded: 3000 / 600 = 5 hours.
    for (int32_t n : {-684001, 11248741}) {
        CLOCK_kv_comp_to_date(&out, n, 3000);
        EXPECT_EQ(out.year, 0);
        EXPECT_EQ(out.month, 0);
        EXPECT_EQ(out.day, 1);
        EXPECT_EQ(out.hour, 5);
    }
}

/* ---- compressed form ---------------------------------------------------------------------- */

TEST_F(Clock, CompressedFormOfKnownMoments)
{
    int32_t day, time;
    CLOCK_date d = make(1970, 1, 1);
    CLOCK_date_to_kv_comp(&d, &day, &time);
    EXPECT_EQ(day, 3);
    EXPECT_EQ(time, 0);
    // The day is 3 + 365 + 365 + 31 + 28 = 792. The time has 600 units to the hour and 10 to the
    // minute: 12 * 600 + 34 * 10 + 56 / 6 = 7549.
    d = make(1972, 2, 29, 12, 34, 56);
    CLOCK_date_to_kv_comp(&d, &day, &time);
    EXPECT_EQ(day, 792);
    EXPECT_EQ(time, 7549);
    CLOCK_kv_comp_to_date(&d, 792, 7549);
    EXPECT_EQ(show(d), "1972-02-29 12:34:54");
    /* A negative time gives midnight; the hour is not limited to 23. */
    CLOCK_kv_comp_to_date(&d, 792, -5);
    EXPECT_EQ(show(d), "1972-02-29 00:00:00");
    CLOCK_kv_comp_to_date(&d, 792, 14400);
    EXPECT_EQ(d.hour, 24);
}

TEST_F(Clock, CompressedFormAssertsBadFieldsAtCheckingLevelOne)
{
    CLOCK_date d = make(2001, 1, 1, 24, 0, 0);
    int32_t day = 0, time = 0;
    // From checking level 1 on, hour 24 raises; below that it is computed as it stands, 24 * 600 =
    // 14400. catch_errors returns 0 when nothing was raised.
    int code = kv::catch_errors([&] { CLOCK_date_to_kv_comp(&d, &day, &time); });
    if (MACH__checking_level >= 1) {
        EXPECT_EQ(code, ERROR_INTERNAL);
    } else {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(time, 24 * 600);
    }
}

TEST_F(Clock, FortranWrappers)
{
    // The month counts from 1 here, unlike CLOCK_date.month. There is no argument for seconds, so
    // the time is 12 * 600 + 34 * 10 = 7540. Everything goes by pointer, as Fortran passes its
    // arguments by reference.
    int hour = 12, minute = 34, month = 2, day = 29, year = 1972, dn = 0, t = 0;
    clkvm_(&hour, &minute, &month, &day, &year, &dn, &t);
    EXPECT_EQ(dn, 792);
    EXPECT_EQ(t, 7540);
    int h, mi, mo, da, ye;
    clkmv_(&dn, &t, &h, &mi, &mo, &da, &ye);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(mi, 34);
    EXPECT_EQ(mo, 2);
    EXPECT_EQ(da, 29);
    EXPECT_EQ(ye, 72);
    char text[12];
    memset(text, '#', sizeof text);
    clkds_(&dn, text);
    EXPECT_EQ(std::string(text, 10), "02--29--72");
    EXPECT_EQ(text[10], '#'); /* no terminating NUL */
    int pair[2] = {0, 0}, rd = 0, rt = 0;
    clkrc_(pair);
    clkrd_(&rd, &rt);
    CLOCK_date now;
    CLOCK_local_decoded_time(&now);
    int32_t today, now_time;
    CLOCK_date_to_kv_comp(&now, &today, &now_time);
    // The clock is read several times and midnight may pass between two readings, hence the
    // tolerance of one day.
    EXPECT_NEAR(pair[0], today, 1);
    EXPECT_NEAR(rd, today, 1);
    EXPECT_GE(rt, 0);
    EXPECT_LT(rt, 14400);
}

/* ---- seconds ------------------------------------------------------------------------------ */

TEST_F(Clock, SecondsEdges)
{
    EXPECT_EQ(show(CLOCK_time_to_date(0)), "1970-01-01 00:00:00");
    EXPECT_EQ(show(CLOCK_time_to_date(0xFFFFFFFFu)), "2106-02-07 06:28:15");
    CLOCK_date d = make(1970, 1, 1);
    EXPECT_EQ(CLOCK_date_to_time(&d), 0u);
    d = make(1969, 12, 31, 23, 59, 59); /* before 1970: two's complement of -1 */
    EXPECT_EQ(CLOCK_date_to_time(&d), 0xFFFFFFFFu);
    d = make(2001, 2, 29);
    // An impossible date gives 0, the same as the first moment of 1970, so the result alone cannot
    // tell the two apart.
    EXPECT_EQ(CLOCK_date_to_time(&d), 0u);
    CLOCK_seconds_t s = 100;
    EXPECT_EQ(*CLOCK_add_time(&s, 50), 150u);
    // The call before changed s in place, so this starts from 150, and 150 - 200 = -50 wraps to
    // 0xFFFFFFFF - 49.
    EXPECT_EQ(*CLOCK_sub_time(&s, 200), 0xFFFFFFFFu - 49);
    EXPECT_NEAR(double(CLOCK_gmt()), double(time(nullptr)), 2.0);
}

TEST_F(Clock, AddingSecondsAroundCenturyLeapDays)
{
    // 2100 is divisible by 100 but not by 400 and has no 29 February, whereas 2400 has one. From
    // 23:00 on 28 February 2100, one hour reaches midnight of 1 March and two hours reach 01:00.
    struct Case {
        CLOCK_date from;
        int32_t n;
        const char *to;
    } cases[] = {
        {make(2100, 2, 28, 23), 7200, "2100-03-01 01:00:00"},
        {make(2100, 2, 28, 23), 3600, "2100-03-01 00:00:00"},
        {make(2100, 3, 1, 12), -86400, "2100-02-28 12:00:00"},
        {make(2500, 1, 1), -1, "2499-12-31 23:59:59"},
        {make(2400, 2, 28, 12), 86400, "2400-02-29 12:00:00"},
        {make(2001, 5, 5, 5, 5, 5), 0, "2001-05-05 05:05:05"},
        /* across 2100, which the date arithmetic of the file layer got one day wrong */
        {make(2060, 6, 1), 2147483647, "2128-06-20 03:14:07"},
    };
    for (auto &c : cases) {
        CLOCK_date d = c.from;
        CLOCK_date_add_seconds(&d, c.n);
        EXPECT_EQ(show(d), c.to) << show(c.from) << " + " << c.n;
    }
}

TEST_F(Clock, LocalOffsetFollowsTheTimeZone)
{
    // In this form of TZ the number is what must be added to local time to get GMT, so "XXX-2"
    // lies two hours ahead (120 minutes) and "YYY5" five hours behind (-300). tzset makes the C
    // library take up the changed variable.
    setenv("TZ", "XXX-2", 1);
    tzset();
    EXPECT_EQ(CLOCK_local_offset(), 120);
    setenv("TZ", "YYY5", 1);
    tzset();
    EXPECT_EQ(CLOCK_local_offset(), -300);
    // The two readings are two instants: take a pair that an hour boundary did not split, as
    // seen by a second GMT reading after the local one.
    CLOCK_date gmt, local, after;
    for (int attempt = 0; attempt < 3; ++attempt) {
        CLOCK_gmt_decoded_time(&gmt);
        CLOCK_local_decoded_time(&local);
        CLOCK_gmt_decoded_time(&after);
        if (after.hour == gmt.hour)
            break;
    }
    ASSERT_EQ(after.hour, gmt.hour);
    // Five hours behind is -5, or 19 modulo 24; adding 24 keeps the remainder from going negative
    // in the early hours of GMT.
    EXPECT_EQ((local.hour - gmt.hour + 24) % 24, 19);
}

/* ---- checking, comparing, text ------------------------------------------------------------ */

TEST_F(Clock, ValidityAndComparison)
{
    CLOCK_date d = make(2000, 2, 29);
    EXPECT_TRUE(CLOCK_valid_date(&d));
    // These dates break one field at a time: 1900 is no leap year, then come year 0, month 13, 31
    // April, day 0, hour 24, minute 60 and second 60.
    for (CLOCK_date bad : {make(1900, 2, 29), make(0, 1, 1), make(2001, 13, 1), make(2001, 4, 31),
                           make(2001, 1, 0), make(2001, 1, 1, 24), make(2001, 1, 1, 0, 60),
                           make(2001, 1, 1, 0, 0, 60)})
        EXPECT_FALSE(CLOCK_valid_date(&bad)) << show(bad);
    CLOCK_date a = make(2001, 3, 5, 14, 7, 9), b = a;
    EXPECT_EQ(CLOCK_compare_dates(&a, &b), 0);
    b.second = 10;
    EXPECT_EQ(CLOCK_compare_dates(&a, &b), -1);
    EXPECT_EQ(CLOCK_compare_dates(&b, &a), 1);
    b = a;
    // b is now December 2000 against March 2001, so the later month must not outweigh the earlier
    // year.
    b.year = 2000;
    b.month = 11;
    EXPECT_EQ(CLOCK_compare_dates(&a, &b), 1);
}

TEST_F(Clock, DateStrings)
{
    CLOCK_date d = make(2001, 3, 5, 14, 7, 9);
    char buffer[21];
    ASSERT_EQ(CLOCK_get_date_string(&d, 1, buffer), 0);
    EXPECT_STREQ(buffer, "2001/03/05 14:07:09");
    ASSERT_EQ(CLOCK_get_date_string(&d, 0, buffer), 0);
    EXPECT_STREQ(buffer, " 5-Mar-2001 14:07:09");
    strcpy(buffer, "untouched");
    // A day out of range returns 1 and leaves the buffer as it was, so a caller that ignores the
    // result would go on with the old text.
    d.day = 32;
    EXPECT_EQ(CLOCK_get_date_string(&d, 1, buffer), 1);
    EXPECT_STREQ(buffer, "untouched");
    /* a five-digit year fits only cut */
    d = make(12345, 1, 1);
    // " 1-Jan-12345 00:00:00" would take 21 characters; the last one is dropped so that the NUL
    // still fits into the 21 bytes.
    ASSERT_EQ(CLOCK_get_date_string(&d, 0, buffer), 0);
    EXPECT_EQ(strlen(buffer), 20u);
}

TEST_F(Clock, ParsingEveryForm)
{
    struct Case {
        const char *text;
        // 0 means parsed, 1 a readable text with an impossible date such as 31-Feb-2001, and 2 a
        // text that fits no form. An hour without minutes is refused after a date with slashes or
        // a month name, yet accepted when all the numbers are separated by blanks.
        int result;
        const char *date;
    } cases[] = {
        {"2001/01/15", 0, "2001-01-15 00:00:00"},
        {"2001/01/15 10:20", 0, "2001-01-15 10:20:00"},
        {"2001/01/15 10:20:30", 0, "2001-01-15 10:20:30"},
        {"2001/13/01 00:00:00", 1, nullptr},
        {"2001/01/15 10", 2, nullptr},
        {"2001/01/15 10:20:30x", 2, nullptr},
        {"2001/01/15  x", 2, nullptr},
        {"15-jan-2001 10:20", 0, "2001-01-15 10:20:00"},
        {"15-JAN-2001", 0, "2001-01-15 00:00:00"},
        {" 5-Mar-2001 14:07:09", 0, "2001-03-05 14:07:09"},
        {"15-Jan-2001 10", 2, nullptr},
        {"15-Foo-2001", 2, nullptr},
        {"31-Feb-2001", 1, nullptr},
        /* numeric forms, dashes and blanks */
        {"2001-01-15 10:20:30", 0, "2001-01-15 10:20:30"},
        {"2001-01-15", 0, "2001-01-15 00:00:00"},
        {"2001-01-15 10:20", 0, "2001-01-15 10:20:00"},
        {"2001-01-15 10 20 30", 0, "2001-01-15 10:20:30"},
        {"2001 01 15 10 20 30", 0, "2001-01-15 10:20:30"},
        {"2001 01 15 10:20:30", 0, "2001-01-15 10:20:30"},
        {"2001 01 15 10", 0, "2001-01-15 10:00:00"},
        {"2001 01", 2, nullptr},
        {"2001-01-15 10:20:30 extra", 2, nullptr},
        {"2001-02-30", 1, nullptr},
        {"no numbers here", 2, nullptr},
        {"", 2, nullptr},
    };
    for (auto &c : cases) {
        CLOCK_date d{};
        EXPECT_EQ(CLOCK_string_to_date(c.text, &d), c.result) << '"' << c.text << '"';
        if (c.date) {
            EXPECT_EQ(show(d), c.date) << '"' << c.text << '"';
        }
    }
}

TEST_F(Clock, TwoDigitYearsLandWithinFiftyYears)
{
    // A two-digit year goes to the century that puts it at most 50 years ahead: in 2026, 76 gives
    // 2076, exactly 50 ahead, while 77 would be 51 ahead and gives 1977. In 2070, likewise, 20
    // gives 2120 and 21 gives 2021. A negative number yields the current year.
    EXPECT_EQ(CLOCK__widen_year_at(5, 2026), 2005);
    EXPECT_EQ(CLOCK__widen_year_at(80, 2026), 1980);
    EXPECT_EQ(CLOCK__widen_year_at(76, 2026), 2076);
    EXPECT_EQ(CLOCK__widen_year_at(77, 2026), 1977);
    EXPECT_EQ(CLOCK__widen_year_at(-3, 2026), 2026);
    EXPECT_EQ(CLOCK__widen_year_at(10, 2070), 2110);
    EXPECT_EQ(CLOCK__widen_year_at(21, 2070), 2021);
    EXPECT_EQ(CLOCK__widen_year_at(20, 2070), 2120);
    /* parsing widens by the current year */
    CLOCK_date d{};
    ASSERT_EQ(CLOCK_string_to_date("15-Jan-01", &d), 0);
    EXPECT_EQ(d.year, CLOCK__widen_year(1));
}

TEST_F(Clock, FormattingStyles)
{
    const CLOCK_date d = make(2001, 3, 5, 14, 7, 9);
    struct Case {
        // Style 0 leaves its part out, and the unknown style 99 falls back to a plain form,
        // 14:07:09 for the time and 03/05/01 for the date.
        int time_style, date_style;
        const char *text;
    } cases[] = {
        {0, 0, ""},
        {4, 9, "2001/03/05 14:07:09"},
        {0, 9, "2001/03/05"},
        {2, 0, "14:07"},
        {3, 5, "03/05/01 02:07 PM"},
        {0, 6, "05-Mar-01"},
        {0, 7, "03/05/2001"},
        {2, 8, "05-Mar-2001 14:07"},
        {0, 10, "03--05--01"},
        {0, 11, "03--05--2001"},
        {99, 0, "14:07:09"},
        {0, 99, "03/05/01"},
        {1, 1, "Mon Mar  5 14:07:09 2001"},
    };
    for (auto &c : cases) {
        char *text = CLOCK_format_date_time(&d, c.time_style, c.date_style);
        EXPECT_STREQ(text, c.text) << c.time_style << "/" << c.date_style;
        // The text sits in an SM block of 100 bytes whatever its own length, the empty text
        // included.
        EXPECT_EQ(SM_length(text), 100);
        SM_free(text);
    }
}

/* ---- timers ------------------------------------------------------------------------------- */

void burn_cpu(double seconds)
{
    // Spins until the process has used the given amount of CPU time, not wall time, so on a loaded
    // machine it can last longer than that in real time. The volatile variable keeps the additions
    // from being optimised away.
    double start = CLOCK_cpu();
    volatile double x = 0;
    while (CLOCK_cpu() - start < seconds)
        for (int i = 0; i < 100000; ++i)
            x = x + 1.0;
}

TEST_F(Clock, TimersAccumulateCpuAndRealTime)
{
    int id = CLOCK_create_timer(0);
    // The fields start at 1 so that the zeros below show that the call wrote all three.
    CLOCK_timer_reading r{1, 1, 1};
    // The last but one argument says what happens to the timer after the reading: 0 leaves it
    // alone, 1 stops it and 2 deletes it.
    CLOCK_read_timer(id, 0, &r);
    EXPECT_EQ(r.cpu, 0.0);
    EXPECT_EQ(r.unused, 0.0);
    EXPECT_EQ(r.real, 0.0);
    EXPECT_EQ(CLOCK_ask_state_of_timer(id), 0);
    CLOCK_start_timer(id);
    EXPECT_EQ(CLOCK_ask_state_of_timer(id), 1);
    burn_cpu(0.05);
    CLOCK_read_timer(id, 0, &r); /* reading leaves it running */
    EXPECT_EQ(CLOCK_ask_state_of_timer(id), 1);
    // 0.04 instead of the 0.05 burned leaves room for the resolution of the clocks.
    EXPECT_GE(r.cpu, 0.04);
    EXPECT_GE(r.real, 0.04);
    CLOCK_stop_timer(id);
    CLOCK_timer_reading stopped;
    CLOCK_read_timer(id, 0, &stopped);
    CLOCK_timer_reading again;
    burn_cpu(0.02);
    CLOCK_read_timer(id, 0, &again); /* a stopped timer does not move */
    EXPECT_EQ(stopped.real, again.real);
    EXPECT_EQ(stopped.cpu, again.cpu);
    CLOCK_reset_timer(id);
    CLOCK_read_timer(id, 0, &r);
    EXPECT_EQ(r.real, 0.0);
    CLOCK_start_timer(id);
    CLOCK_read_timer(id, 1, &r); /* stops */
    EXPECT_EQ(CLOCK_ask_state_of_timer(id), 0);
    CLOCK_read_timer(id, 2, &r); /* deletes, unchecked */
    EXPECT_EQ(kv::catch_errors([&] { CLOCK_ask_state_of_timer(id); }), CLOCK_ERR_TIMER_INVALID);
}

TEST_F(Clock, TimerMisuseRaises)
{
    // Created with 1, the timer is already running when its id is returned, so even the first
    // start is an error.
    int id = CLOCK_create_timer(1);
    EXPECT_EQ(kv::catch_errors([&] { CLOCK_start_timer(id); }), CLOCK_ERR_TIMER_RUNNING);
    char source[ERROR_SOURCE_NAME_SIZE], message[ERROR_MESSAGE_SIZE];
    int line;
    ERROR_ask_last_error(source, &line, message);
    EXPECT_STREQ(message, ("Attempt to start already running timer, id = " + std::to_string(id)).c_str());
    CLOCK_stop_timer(id);
    EXPECT_EQ(kv::catch_errors([&] { CLOCK_stop_timer(id); }), CLOCK_ERR_TIMER_STOPPED);
    CLOCK_timer_reading r;
    // Reading with 1 includes a stop, so it raises for a stopped timer just as CLOCK_stop_timer
    // does.
    EXPECT_EQ(kv::catch_errors([&] { CLOCK_read_timer(id, 1, &r); }), CLOCK_ERR_TIMER_STOPPED);
    struct Op {
        const char *text;
        void (*run)(int);
    } ops[] = {
        {"start", [](int i) { CLOCK_start_timer(i); }},
        {"stop", [](int i) { CLOCK_stop_timer(i); }},
        {"ask state of", [](int i) { CLOCK_ask_state_of_timer(i); }},
        {"read", [](int i) { CLOCK_timer_reading x; CLOCK_read_timer(i, 0, &x); }},
        {"delete", [](int i) { CLOCK_delete_timer(i); }},
        {"reset", [](int i) { CLOCK_reset_timer(i); }},
    };
    for (auto &op : ops) {
        // The test created a single timer, so id 7 names none; the message check then proves that
        // the operations name themselves correctly.
        EXPECT_EQ(kv::catch_errors([&] { op.run(7); }), CLOCK_ERR_TIMER_INVALID);
        ERROR_ask_last_error(source, &line, message);
        EXPECT_EQ(std::string(message), std::string("Attempt to ") + op.text + " invalid timer, id = 7");
    }
    /* only the low 16 bits of an id count */
    EXPECT_EQ(CLOCK_ask_state_of_timer(id + 0x10000), 0);
}

TEST_F(Clock, TimerTableGrowsByTenAndIsFreedWithTheLastTimer)
{
    std::vector<int> ids;
    // Ten timers fill the first step of the table and the eleventh forces a second, hence 20 slots
    // for ids 0 to 10.
    for (int i = 0; i < 11; ++i)
        ids.push_back(CLOCK_create_timer(0));
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(ids.back(), 10);
    EXPECT_EQ(CLOCK__ask_timer_slots(), 20);
    CLOCK_delete_timer(3);
    EXPECT_EQ(CLOCK_create_timer(0), 3); /* the first free slot is reused */
    // Slot 3 was deleted and taken again above, so all eleven deletes are valid. The last of them
    // frees the table, and the next timer starts over with id 0 and ten slots.
    for (int id : ids)
        CLOCK_delete_timer(id);
    EXPECT_EQ(CLOCK__ask_timer_slots(), 0);
    EXPECT_EQ(CLOCK__ask_live_timers(), 0);
    EXPECT_EQ(CLOCK_create_timer(0), 0);
    EXPECT_EQ(CLOCK__ask_timer_slots(), 10);
}

TEST_F(Clock, CpuTimes)
{
    burn_cpu(0.03);
    double user, system;
    CLOCK_cpu_times(&user, &system);
    /* the burn is measured in user plus system time; a loaded machine may move it between */
    EXPECT_GE(user + system, 0.025);
    EXPECT_GE(system, 0.0);
    // CPU time goes on between the two readings, so they are compared with a tolerance.
    EXPECT_NEAR(CLOCK_cpu_user(), user, 0.05);
    EXPECT_GE(CLOCK_cpu(), CLOCK_cpu_user());
    /* millisecond resolution */
    EXPECT_NEAR(user * 1000, std::round(user * 1000), 1e-6);
}

/* ---- function call records ---------------------------------------------------------------- */

TEST_F(Clock, FunctionRecordsAndTheirTotals)
{
    CLOCK_function_record_set *set = CLOCK_new_function_record_set();
    CLOCK_add_function_call_record(set, "alpha", 0.5, 1.5);
    // After the name come the CPU time and then the real time. A known name adds to its record:
    // 0.5 + 0.25 = 0.75 CPU and 1.5 + 2.0 = 3.5 real.
    CLOCK_add_function_call_record(set, "alpha", 0.25, 2.0);
    EXPECT_EQ(set->count, 1);
    EXPECT_EQ(set->records[0]->calls, 2);
    EXPECT_DOUBLE_EQ(set->records[0]->real, 3.5);
    EXPECT_DOUBLE_EQ(set->records[0]->cpu, 0.75);
    for (int i = 0; i < 20; ++i) { /* grows past 16 entries */
        // This buffer is overwritten in the next pass and gone after the loop, while the names f17
        // to f19 are read from the records later, so the set has to keep copies of its own.
        char name[16];
        snprintf(name, sizeof name, "f%d", i);
        CLOCK_add_function_call_record(set, name, 0.0, i);
    }
    EXPECT_EQ(set->count, 21);
    int calls;
    double cpu, real;
    CLOCK_total_function_record_set(set, &calls, &cpu, &real);
    // Two calls of alpha and 20 others make 22, and the real times 0 to 19 add up to 190.
    EXPECT_EQ(calls, 22);
    EXPECT_DOUBLE_EQ(real, 3.5 + 190.0);
    int n = 0;
    // Measure 1 ranks by real time and measure 2 by CPU time, largest first, while 3 raises. The
    // returned array is the caller's to free with SM_free; the records it points to remain in use
    // by the set.
    CLOCK_function_record **top = CLOCK__top_records(set, 1, 3, &n);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(top[0]->name, "f19");
    EXPECT_STREQ(top[1]->name, "f18");
    EXPECT_STREQ(top[2]->name, "f17");
    SM_free(top);
    top = CLOCK__top_records(set, 2, 2, &n);
    EXPECT_STREQ(top[0]->name, "alpha");
    EXPECT_STREQ(top[1]->name, "f0"); /* equal measures keep their order */
    SM_free(top);
    EXPECT_EQ(kv::catch_errors([&] { CLOCK__top_records(set, 3, 2, &n); }), ERROR_INTERNAL);
    CLOCK_del_function_record_set(set);
}

TEST_F(Clock, RealTimeReportLayout)
{
    // The log name is set before ERROR_init_module, so that the report lands in the file the test
    // reads back.
    ERROR_set_system_log("report.log");
    ERROR_init_module();
    CLOCK_function_record_set *set = CLOCK_new_function_record_set();
    CLOCK_add_function_call_record(set, "short_call", 0.125, 0.5);
    CLOCK_add_function_call_record(set, "long_call", 90000.5, 100000.25);
    // Three calls are asked for but the set holds two, so the heading says top 2, and the longer
    // real time comes first. 0.125 prints as 0.12 and the sum 90000.625 as 90000.62, since both
    // are exact ties that round to the even digit.
    CLOCK_print_real_time_report(set, 3, "Saving");
    CLOCK_del_function_record_set(set);
    std::ifstream in("report.log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string expected =
        "================================================================\n"
        "Saving: report for top 2 calls in operation:\n"
        "\n"
        "----------------------------------------------------------------\n"
        "Function Name                      Calls   CPU total  Real total\n"
        "----------------------------------------------------------------\n"
        "long_call                              1    90000.50   100000.25\n"
        "short_call                             1        0.12        0.50\n"
        "----------------------------------------------------------------\n"
        "TOTALS ACROSS ALL CALLS                2    90000.62   100000.75\n"
        "================================================================\n";
    // The report is searched for instead of compared with the whole log, which may hold other
    // lines as well.
    EXPECT_NE(log.find(expected), std::string::npos) << log;
}

} // namespace
