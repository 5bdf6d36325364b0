// Tests of the formatted edit: directives, justification, the weak rounding of reals, repeat
// groups, tabs and limits, dates and times, and the refusal of a translated format whose
// arguments differ from the English text's.
#include <gtest/gtest.h>

#include <torvo/fedit.h>
#include <torvo/sys.h>

#include "files/fedit.h"
#include "tools/kv_test_support.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using kvtest::cm;

/* Every test runs after the library's start-up, with its floating-point traps in force. */
const testing::Environment *const started = testing::AddGlobalTestEnvironment(new kvtest::BasicsStarted);

/* Edits a format with argument addresses; returns the output text. */
template <class... Args>
std::string edit(const std::string &format, Args... args)
{
    // The buffer starts empty because zledit keeps text already in its output, as the "PRE" case
    // below shows; otherwise earlier text would mix with the result.
    CMSG out = cm("");
    CMSG f = cm(format);
    zledit(&out, &f, args...);
    // Checked on every edit, so cases that ask for more, such as a width of 200, also prove that
    // the output stops at 132 characters.
    EXPECT_LE(out.count, 132u);
    return std::string(out.text, out.count);
}

TEST(FeditNumbers, IntegersAndJustification)
{
    int32_t v = -12, ff = 255, eight = 8, one = 1, two = 2, big = 42, min = INT32_MIN;
    // Without '-' the number stands at the left and the fill follows it, zeros included: "-12" in
    // five places becomes "-1200". With '-' the zeros come before the sign.
    EXPECT_EQ(edit("%05i", &v), "-1200");
    EXPECT_EQ(edit("%-05i", &v), "00-12");
    EXPECT_EQ(edit("%-5i|", &v), "  -12|");
    EXPECT_EQ(edit("%5i|", &v), "-12  |");
    EXPECT_EQ(edit("%-#5i", &big), "   42");
    EXPECT_EQ(edit("%1i", &big), "42"); // never cut to the width
    EXPECT_EQ(edit("%h", &ff), "FF");
    // Hexadecimal is written as sign and magnitude, not as two's complement: -12 gives "-C".
    EXPECT_EQ(edit("%H", &v), "-C");
    EXPECT_EQ(edit("%o", &eight), "10");
    EXPECT_EQ(edit("%J %U", &v, &big), "-12 42");
    // One %l consumes two addresses, the high half and the low half: 1 * 65536 + 2 = 65538.
    EXPECT_EQ(edit("%l", &one, &two), "65538");
    // The magnitude 2147483648 does not fit in an int32_t, so this fails if the sign is taken off
    // by a plain 32-bit negation.
    EXPECT_EQ(edit("%i", &min), "-2147483648");
    EXPECT_EQ(edit("%h", &min), "-80000000");
    int32_t width = 6;
    // A '*' takes its width from an address of its own, which comes before the address of the
    // value.
    EXPECT_EQ(edit("%*i|", &width, &big), "42    |");
    EXPECT_EQ(edit("%200i", &big).size(), 132u);
}

TEST(FeditNumbers, Reals)
{
    struct Case {
        const char *format;
        double value;
        const char *text;
    };
    // The rounding adds a tenth of half a unit, then cuts. For one decimal that is 0.005: 0.29
    // becomes 0.295 and prints "0.2", while 0.296 becomes 0.301 and prints "0.3". With %1p the
    // exponent form moves one more digit before the point, so 1.2345E+04 is written as 12.34E+03.
    const Case cases[] = {
        {"%8.2f", 3.14159, "3.14    "},
        {"%.1f", 0.25, "0.2"},     // a tenth of the half unit is added: no rounding up
        {"%.1f", 0.29, "0.2"},
        {"%.1f", 0.296, "0.3"},
        {"%.1f", 9.96, "9.9"},
        {"%.1f", 9.996, "10.0"},   // the carry writes one more digit
        {"%.2f", 0.0999, "0.10"},
        {"%.2f", 0.0096, "0.00"},  // leading digit beyond the precision
        {"%.3f", -0.0123, "-0.012"},
        {"%f", 1.5, "1.500000"},
        {"%f", 0.0, "0.000000"},
        {"%.0f", 7.9, "7"},
        {"%.1f", 1e9, "1.0E+09"},  // above 100000000: exponent form
        {"%.2r", 12345.0, "1.23E+04"},
        {"%1p%.2r", 12345.0, "12.34E+03"},
        {"%.1r", 1e150, "1.0E+150"},
        {"%.1r", 2.5e-7, "2.5E-07"},
        {"%.2r", 0.0, "0.00E+00"},
        {"%.2g", 123456.0, "1.23E+05"},
        {"%.1g", 0.05, "5.0E-02"},
        {"%.1g", 1234.5, "1234.5"},
        {"%.1g", 0.0, "0.0"},
        {"%-10.3f", -2.5, "    -2.500"},
        {"%010.1f", 2.5, "2.50000000"},
        {"%.20f", 1.0, "1.000000000000000"}, // precision above 15 is 15
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(edit(c.format, &c.value), c.text);
    }
    double pi = 3.14159;
    int32_t two = 2, negative = -1;
    // The address of the precision precedes that of the value, in the order the directive names
    // them.
    EXPECT_EQ(edit("%-8.*f", &two, &pi), "    3.14");
    // This differs from a bare %f, which writes six decimals.
    EXPECT_EQ(edit("%.*f", &negative, &pi), "3.1415900"); // a negative precision is 7
    double nan = std::nan(""), inf = -HUGE_VAL;
    EXPECT_EQ(edit("%f %f", &nan, &inf), "NaN -Inf");
}

TEST(FeditText, StringDirectives)
{
    CMSG hello = cm("HELLO WORLD");
    EXPECT_EQ(edit("%c", &hello), "HELLO WORLD");
    // The offset is applied first and the precision second: skipping three characters leaves "LO
    // WORLD", of which four are kept.
    EXPECT_EQ(edit("%3p%.4c", &hello), "LO W");
    EXPECT_EQ(edit("%6p%c", &hello), "WORLD");
    // A precision larger than what is left after the offset takes only the remaining five
    // characters.
    EXPECT_EQ(edit("%6p%.20c", &hello), "WORLD");
    EXPECT_EQ(edit("%20p%c|", &hello), "|"); // offset beyond the count
    EXPECT_EQ(edit("%3p%c%c", &hello, &hello), "LO WORLDHELLO WORLD"); // the offset is reset

    const char array[] = "ABCDEFG WORD";
    EXPECT_EQ(edit("%2p%.3a", array), "CDE");
    // %n ends at the first blank, and with an offset of 8 at the terminator; %a above takes its
    // length from the precision.
    EXPECT_EQ(edit("%n", array), "ABCDEFG");
    EXPECT_EQ(edit("%8p%n", array), "WORD");
    EXPECT_EQ(edit("%.3n", array), "ABC");

    EXPECT_EQ(edit("%s!", "hello"), "hello!");
    EXPECT_EQ(edit("%.3s", "hello"), "hel");
    EXPECT_EQ(edit("%-7s|", "abc"), "    abc|");
    // The cast makes the argument a character pointer instead of a std::nullptr_t; a null one must
    // print as empty text.
    EXPECT_EQ(edit("%s|", static_cast<const char *>(nullptr)), "|");
    // The two quote directives consume no argument, so the single address belongs to %s.
    EXPECT_EQ(edit("%q%s%Q", "x"), "'x'");
    // A width before the second '%' has no effect, and a lone '%' at the end of the format writes
    // nothing.
    EXPECT_EQ(edit("100%% %5% %"), "100% % ");
    // An unknown directive letter is written as it stands, without its '%'.
    EXPECT_EQ(edit("%k"), "k");
}

TEST(FeditLayout, GroupsTabsLimits)
{
    EXPECT_EQ(edit("%3(ab%)"), "ababab");
    EXPECT_EQ(edit("%(ab%)"), "ab");
    EXPECT_EQ(edit("x%)y"), "xy");
    int32_t values[3] = {1, 2, 3};
    // Each pass through the group takes the next address; the arguments are not reused.
    EXPECT_EQ(edit("%3(<%i>%)", &values[0], &values[1], &values[2]), "<1><2><3>");
    // %x moves to a column, not by a distance: after "abc" seven blanks lead to column 10. A
    // column already passed, as in the next case, changes nothing.
    EXPECT_EQ(edit("abc%10x|"), "abc       |");
    EXPECT_EQ(edit("abcdef%3x|"), "abcdef|");
    EXPECT_EQ(edit("%50(abc%)").size(), 132u);
    // An empty body with a huge count must end with no output and without reading any argument.
    EXPECT_EQ(edit("%100000(%)"), "");
    EXPECT_EQ(edit("%8mabcdefghijkl"), "abcdefgh");
    // The limit also shortens text written before it, and it bounds a later tab, as the next case
    // shows with 4 against 200.
    EXPECT_EQ(edit("abcdefghij%8m"), "abcdefgh");
    EXPECT_EQ(edit("%4m%200x"), "    ");
    EXPECT_EQ(edit("%999mab"), "ab");

    CMSG out = cm("PRE");
    CMSG format = cm("%zX");
    zledit(&out, &format);
    EXPECT_EQ(std::string(out.text, out.count), "PREX");
    out = cm("PRE");
    format = cm("X");
    // Unlike the zledit call above, this entry discards what the output held, so "PRE" is gone.
    xledit_(&out, &format);
    EXPECT_EQ(std::string(out.text, out.count), "X");
    out = cm("ABCDEFGH");
    format = cm("%4m%z!");
    zledit(&out, &format);
    // The limit of 4 cuts the text that was there on entry and still leaves no room for the '!'
    // after %z.
    EXPECT_EQ(std::string(out.text, out.count), "ABCD");
}

/* The day number of a civil date: days since Monday 29 December 1969. */
int32_t day_number(int y, unsigned m, unsigned d)
{
    using namespace std::chrono;
    // 1 January 1970 was a Thursday, three days after the Monday that counts as zero. For 7 March
    // 2001 the sum is 11388 + 3 = 11391.
    return int32_t((sys_days(year{y} / month{m} / day{d}) - sys_days(year{1970} / 1 / 1)).count() +
                   3);
}

TEST(FeditDates, Directives)
{
    SYS_init_basics();
    // The expected texts fit times counted in tenths of a minute: 5450 is 545 minutes, or 09:05,
    // and 7549 is 754 whole minutes, or 12:34.
    int32_t day = day_number(2001, 3, 7), time = 7549, morning = 5450;
    // These two values are not dates: -2 prints ten blanks and -3 ten asterisks, for a date and
    // for a time alike.
    int32_t blank = -2, stars = -3;
    EXPECT_EQ(edit("%d", &day), "07-Mar-01");
    EXPECT_EQ(edit("%.5d", &day), "07-Ma");
    EXPECT_EQ(edit("%.20d|", &day), "07-Mar-01|");
    EXPECT_EQ(edit("%y", &day), "03/07/01");
    EXPECT_EQ(edit("%t", &time), "12:34 PM");
    EXPECT_EQ(edit("%t", &morning), "09:05 AM");
    EXPECT_EQ(edit("%w", &time), "12:34");
    EXPECT_EQ(edit("%-12w", &morning), "       09:05");
    EXPECT_EQ(edit("%d", &stars), "**********");
    EXPECT_EQ(edit("%d|", &blank), "          |");
    EXPECT_EQ(edit("%w", &stars), "**********");

    // The value -1 stands for the present moment, so the expected text is built from the local
    // clock.
    int32_t now = -1;
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char expected[16];
    std::strftime(expected, sizeof expected, "%m/%d/%y", &local);
    EXPECT_EQ(edit("%y", &now), expected);
}

/* ---- translation ----------------------------------------------------------------------------- */

int translate(const CMSG *in, CMSG *out)
{
    struct Pair {
        const char *english, *translation;
    };
    static const Pair pairs[] = {
        {"Count: %i of %s", "Anzahl: %-6i von %.10s"},     // layout changed: accepted
        {"Value %f", "Wert %s"},                           // another argument kind: refused
        {"Two %i %i", "Zwei %i"},                          // fewer arguments: refused
        {"Pair %i %s", "Paar %s %i"},                      // reordered: refused
        {"%3(%i %)", "%4(%i %)"},                          // another repeat count: refused
        {"Name %c at %10x%d", "Name %c bei %20x%d"},       // a tab moved: accepted
        {"Star %*i", "Stern %i"},                          // a '*' width dropped: refused
    };
    // The key is built from the count, since a CMSG carries its length with it.
    std::string key(in->text, in->count);
    for (const Pair &p : pairs)
        if (key == p.english) {
            *out = cm(p.translation);
            // A result of 1 says that the output was filled; on 0 it is left alone and the English
            // text is used.
            return 1;
        }
    return 0;
}

template <class... Args>
std::string nl(const std::string &message, Args... args)
{
    CMSG out = cm("");
    CMSG m = cm(message);
    nledit_(&out, &m, args...);
    return std::string(out.text, out.count);
}

TEST(FeditTranslation, OnlyTranslationsWithTheSameArguments)
{
    int32_t n = 7, day = day_number(2001, 3, 7), width = 4;
    double x = 1.5;
    CMSG name = cm("BOLT");
    EXPECT_EQ(nl("Count: %i of %s", &n, "ten"), "Count: 7 of ten"); // no translator yet

    FEDIT__set_translator(translate);
    EXPECT_EQ(nl("Count: %i of %s", &n, "ten"), "Anzahl:      7 von ten");
    EXPECT_EQ(nl("Value %f", &x), "Value 1.500000");
    EXPECT_EQ(nl("Two %i %i", &n, &n), "Two 7 7");
    EXPECT_EQ(nl("Pair %i %s", &n, "x"), "Pair 7 x");
    // The refused translation would repeat four times and reach for a fourth address that the
    // caller never passed.
    EXPECT_EQ(nl("%3(%i %)", &n, &n, &n), "7 7 7 ");
    // "Name BOLT bei " is 14 characters long, so the tab to column 20 adds six blanks.
    EXPECT_EQ(nl("Name %c at %10x%d", &name, &day),
              "Name BOLT bei       07-Mar-01");
    // Had the shorter translation been accepted, its %i would have taken the address of the width
    // and printed 4.
    EXPECT_EQ(nl("Star %*i", &width, &n), "Star 7   ");
    EXPECT_EQ(nl("Untranslated %i", &n), "Untranslated 7");
    // The translator is global to the process, so it is removed here to keep later edits in
    // English.
    FEDIT__set_translator(nullptr);
    EXPECT_EQ(nl("Count: %i of %s", &n, "ten"), "Count: 7 of ten");
}

TEST(FeditTranslation, ArgumentSignatures)
{
    struct Case {
        const char *a, *b;
        bool same;
    };
    // Directives are equal when they take the same kind of argument; letter case, layout and those
    // without an argument do not count. Groups are compared as written, not expanded: "%2(%i%)"
    // and "%i%i" both take two integers and still differ.
    const Case cases[] = {
        {"%i %j %u %h %o", "%O %H %U %J %I", true}, // all take one integer
        {"%a %n", "%N %A", true},
        {"%d %y", "%Y %D", true},
        {"%t %w", "%W %T", true},
        {"%f %g %r", "%R %G %F", true},
        {"%q%p%m%x%z text", "other %5x", true},
        {"%i", "%l", false},
        {"%i", "%f", false},
        {"%c", "%s", false},
        {"%d", "%t", false},
        {"%.*f", "%.2f", false},
        {"%*x", "%x", false},
        {"%2(%i%)", "%2(%i%)", true},
        {"%2(%i%)", "%i%i", false},
    };
    for (const Case &c : cases) {
        CMSG a = cm(c.a), b = cm(c.b);
        EXPECT_EQ(FEDIT__same_arguments(&a, &b), c.same) << c.a << " / " << c.b;
    }
}

} // namespace
