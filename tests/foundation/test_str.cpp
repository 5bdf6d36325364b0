// Tests of the string utilities.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include <torvo/error.h>
#include <torvo/sm.h>
#include <torvo/str.h>
#include <torvo/sys.h>

#include "tools/kv_test_support.h"
#include "foundation/error_internal.h"

namespace {

using kvtest::Raised;
using kvtest::raised;

// Checks the string utilities against tables of inputs and exact results, including the sign and
// size of comparison results and the texts of raised errors. The fixture first runs
// SYS_init_basics and then STR_init_module, which fills the case and hex tables that the
// comparisons use. One test does without the fixture, to fix how the functions behave while those
// tables are still zero.
class Str : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        STR_init_module();
    }
};

// Needs a process in which STR_init_module has not run yet. It is defined ahead of the fixture's
// tests, and GoogleTest by default runs suites in the order of their definition.
TEST(StrBeforeStart, TablesAreZeroAndComparisonStaysInsideTheStrings)
{
    EXPECT_EQ(STR_toupper('a'), 0);
    EXPECT_EQ(STR_tolower('A'), 0);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(STR_hex_to_num[c], 0) << c;
    // every character compares equal; a shorter first string ends the walk
    EXPECT_EQ(STR_compare_i("ab", "abc"), 0);
    EXPECT_EQ(STR_compare_i("abc", "xy"), 'c');
}

TEST_F(Str, InitFillsHexTablesExactly)
{
    EXPECT_STREQ(STR_hex_chars, "0123456789abcdef");
    for (int c = 0; c < 256; ++c) {
        // strchr also finds the terminating NUL, so byte 0 would give index 16 without this
        // exception.
        const char *at = c ? std::strchr("0123456789abcdef", c) : nullptr;
        int expected = at ? int(at - "0123456789abcdef") : 0;
        EXPECT_EQ(STR_hex_to_num[c], expected) << "byte " << c;
    }
    EXPECT_EQ(STR_hex_to_num['F'], 0); // upper-case digits are not filled
    EXPECT_EQ(STR_init_module(), std::toupper(255));
}

TEST_F(Str, CaseTablesFollowTheLocale)
{
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ((unsigned char)STR_toupper((unsigned char)c), std::toupper(c));
        EXPECT_EQ((unsigned char)STR_tolower((unsigned char)c), std::tolower(c));
    }
    char out[16];
    STR_copy_uc(out, "aBc-9z");
    EXPECT_STREQ(out, "ABC-9Z");
    STR_copy_lc(out, "aBc-9Z");
    EXPECT_STREQ(out, "abc-9z");
    STR_copy_lc(out, "");
    EXPECT_STREQ(out, "");
}

TEST_F(Str, CompareIgnoringCase)
{
    // A mismatch gives the difference of the upper-case characters: "abd" against "ABC" is 'D' -
    // 'C' = 1. If the second string ends first, the result is the first string's character as it
    // stands, so 'c' and not 'C'.
    struct Case {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"ABC", "abc", 0},   {"ab", "abc", -'C'}, {"abc", "ab", 'c'},   {"", "", 0},
        {"abd", "ABC", 1},   {"a", "", 'a'},      {"", "x", -'X'},      {"File", "FILE", 0},
        {"\xe9", "a", int((signed char)0xe9) - 'A'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(STR_compare_i(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST_F(Str, CompareIgnoringCaseLimited)
{
    // A limit of zero or less compares nothing and gives 0. "abc" and "ABD" are equal over 2
    // characters and differ by -1 at the third. Unlike the unlimited comparison, a second string
    // that ends first gives the upper-case 'C'.
    struct Case {
        const char *a, *b;
        int n, expected;
    } cases[] = {
        {"abc", "xyz", 0, 0},  {"abc", "xyz", -3, 0}, {"abc", "ABD", 2, 0},  {"abc", "ABD", 3, -1},
        {"ab", "abc", 5, -'C'}, {"abc", "ab", 5, 'C'}, {"abc", "ABC", 9, 0}, {"", "", 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(STR_ncompare_i(c.a, c.b, c.n), c.expected) << c.a << " / " << c.b << " " << c.n;
}

TEST_F(Str, WildcardMatching)
{
    // An escape at the end of a pattern matches nothing, not even itself, and an escaped letter
    // still ignores case in the blind variant.
    struct Case {
        const char *pattern, *string;
        bool exact, blind;
    } cases[] = {
        {"a*c", "abbbc", true, true},  {"a*c", "ac", true, true},    {"a?c", "ac", false, false},
        {"a?c", "abc", true, true},    {"a\\*", "a*", true, true},   {"a\\*", "ab", false, false},
        {"**", "", true, true},        {"*", "anything", true, true}, {"", "", true, true},
        {"", "a", false, false},       {"a", "", false, false},      {"A*C", "abc", false, true},
        {"a\\", "a\\", false, false},  {"*x", "ab", false, false},   {"*b*d", "abcd", true, true},
        {"a*b*c", "aXbYbZc", true, true}, {"a\\?", "a?", true, true}, {"a\\?", "ab", false, false},
        {"a**", "a", true, true},      {"?", "", false, false},      {"x\\Y", "xy", false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bool(STR_compare_wildcard('\\', '*', '?', c.pattern, c.string)), c.exact)
            << c.pattern << " ~ " << c.string;
        EXPECT_EQ(bool(STR_compare_wildcard_i('\\', '*', '?', c.pattern, c.string)), c.blind)
            << c.pattern << " ~i " << c.string;
    }
}

TEST_F(Str, WildcardTestOrderAndNulEscape)
{
    // the any-string test comes first: '*' as both wildcards still means any string
    EXPECT_TRUE(STR_compare_wildcard('\\', '*', '*', "a*", "abc"));
    // any-character before escape
    EXPECT_TRUE(STR_compare_wildcard('?', '*', '?', "a?", "ab"));
    // a NUL escape escapes nothing
    EXPECT_TRUE(STR_compare_wildcard('\0', '%', '_', "a%z", "abcz"));
    EXPECT_FALSE(STR_compare_wildcard('\0', '%', '_', "a_", "a"));
}

TEST_F(Str, FindLastOccurrence)
{
    char aaa[] = "aaa";
    // Overlapping matches count: "aa" occurs in "aaa" at 0 and 1, and the later one is returned.
    EXPECT_EQ(STR_find_last_occurrence(aaa, "aa"), aaa + 1);
    char abc[] = "abcabcab";
    EXPECT_EQ(STR_find_last_occurrence(abc, "bc"), abc + 4);
    EXPECT_EQ(STR_find_last_occurrence(abc, "x"), nullptr);
    EXPECT_EQ(STR_find_last_occurrence(abc, "abcabcabc"), nullptr);
}

TEST_F(Str, SprintfFitsOrRaisesWithoutOverrun)
{
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(STR_sprintf(buffer, 4, "%s", "abc"), 3);
    EXPECT_STREQ(buffer, "abc");

    std::memset(buffer, '#', sizeof buffer);
    // "1234" needs 5 bytes with its NUL but only 4 are allowed. The '#' bytes from index 4 on show
    // that nothing was written past the limit.
    Raised r = raised([&] { STR_sprintf(buffer, 4, "%d", 1234); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "String overwrite error: resultant length 5 string was 4");
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(buffer[i], '#') << i;

    // Even an empty text needs one byte for its NUL.
    r = raised([&] { STR_sprintf(buffer, 0, "%s", ""); });
    EXPECT_EQ(r.message, "String overwrite error: resultant length 1 string was 0");
}

TEST_F(Str, StripWhitespace)
{
    EXPECT_EQ(STR_strip_ending_whitespace(nullptr), nullptr);
    EXPECT_EQ(STR_strip_ending_whitespace(""), nullptr);
    EXPECT_EQ(STR_strip_ending_whitespace(" \t "), nullptr);
    // Blanks go from both ends, while those inside stay. The result is a new string that the
    // caller frees, even when nothing had to be removed, as for "x".
    const char *sources[] = {" x ", "x", "\n\tx y\r\n"};
    const char *expected[] = {"x", "x", "x y"};
    for (int i = 0; i < 3; ++i) {
        char *s = STR_strip_ending_whitespace(sources[i]);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, expected[i]);
        EXPECT_NE(s, sources[i]);
        SM_free(s);
    }
}

} // namespace
