/*
 * TEXT strings: creation and release, conversion out, measures, comparison, navigation, edits,
 * numbers and the formatter, with their level-0 and level-1 behaviour.
 */
#include "tests/foundation/text_test_support.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>

#include <torvo/rdebug.h>

using namespace text_test;

namespace {

// Runs the TEXT calls on ordinary, empty, null and malformed input and checks both faces of
// misuse: a raise at checking level 1 or above, a fallback result at level 0. raised captures the
// code and message of a call, expect_raise_at_level_one judges them by the current level, and the
// level 0 branches then look at the fallback. Text releases its string at the end of its scope,
// while plain TEXT_p_t results are freed by hand. Tests that finish with TEXT_mm_validate_freed
// therefore need their Text objects gone first.
class Texts : public TextTest {};

/* The outcome of a call at the current checking level: at level 1 or above the raise
   (number and message), at level 0 no raise. */
void expect_raise_at_level_one(const Raised &r, int number, const char *message)
{
    if (level() >= 1) {
        EXPECT_EQ(r.code, number);
        // A null message skips the text comparison, while an empty string demands that the raised
        // message is empty.
        if (message) {
            EXPECT_EQ(r.message, message);
        }
    } else {
        EXPECT_EQ(r.code, 0) << r.message;
    }
}

TEST_F(Texts, ModuleStateAndTrivialOperations)
{
    EXPECT_EQ(TEXT_ask_locale_index(), 0);
    EXPECT_EQ(TEXT_ask_raise_error(), 1);
    EXPECT_EQ(TEXT_error_raise_error(0), 0);
    // The setter returns the new value, and the getter confirms that it was stored.
    EXPECT_EQ(TEXT_ask_raise_error(), 0);
    EXPECT_EQ(TEXT_to_utf8(12345), 12345);
    TEXT_set_scramble();
    TEXT_init_module(); /* a second start does nothing */
    EXPECT_STREQ(ERROR_decode(1510004), "The current locale is not yet supported by Quorvelland");
    EXPECT_STREQ(ERROR_decode(1510021), "The ASCII locale does not support 8-bit characters. ");
    // This number lies within the module's range but has no text, so decoding gives null. The base
    // belongs to the whole range, so 1510013 leads back to 1510000.
    EXPECT_EQ(ERROR_decode(1510009), nullptr);
    EXPECT_EQ(ERROR_ask_base(1510013), 1510000);
}

TEST_F(Texts, CreationFromLocaleAndUtf8)
{
    Text a(TEXT_init_string("plain ascii"));
    EXPECT_STREQ(a.get(), "plain ascii");
    Text u("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(TEXT_count_characters(u), 3);
    // Two accented letters of two bytes and one plain letter give 5 bytes but 3 characters. Length
    // is counted in bytes, the count above in characters.
    EXPECT_EQ(TEXT_strlen(u), 5);

    TEXT_p_t copy = TEXT_copy(u);
    EXPECT_NE(copy, u.get());
    EXPECT_TRUE(TEXT_is_equal(copy, u));
    TEXT_free(copy);
    Text empty("");
    Text empty_copy(TEXT_copy(empty));
    // Even an empty copy has storage of its own, so original and copy can be released separately.
    EXPECT_NE(empty_copy.get(), empty.get());
    EXPECT_STREQ(empty_copy.get(), "");
    EXPECT_EQ(TEXT_copy(nullptr), nullptr);

    Text dashes(TEXT_init_char('-', 4));
    EXPECT_STREQ(dashes.get(), "----");
    Text none(TEXT_init_char('x', 0));
    EXPECT_STREQ(none.get(), "");

    /* The ASCII session refuses 8-bit locale bytes at every level. */
    Raised r = raised([] { TEXT_init_string("caf\xE9"); });
    EXPECT_EQ(r.code, TEXT_ERR_ASCII_8BIT);

    TEXT_p_t quiet = nullptr;
    // The quiet form reports the problem by its result and still delivers a string, with '#' for
    // the byte it could not take. The caller has to free that string in both cases.
    EXPECT_FALSE(TEXT_init_string_quiet(&quiet, "caf\xE9"));
    EXPECT_STREQ(quiet, "caf#");
    TEXT_free(quiet);
    EXPECT_TRUE(TEXT_init_string_quiet(&quiet, "fine"));
    EXPECT_STREQ(quiet, "fine");
    TEXT_free(quiet);
}

TEST_F(Texts, CreationFailures)
{
    // Starts as a pointer that no call returns, so finding null afterwards proves the call stored
    // a result and did not just leave the variable alone.
    TEXT_p_t t = reinterpret_cast<TEXT_p_t>(1);
    expect_raise_at_level_one(raised([&] { t = TEXT_init_string(nullptr); }),
                              TEXT_ERR_NULL_POINTER, "The input character pointer is NULL");
    if (level() == 0) {
        EXPECT_EQ(t, nullptr);
    }

    expect_raise_at_level_one(raised([&] { t = TEXT_create_string(nullptr); }),
                              TEXT_ERR_NULL_POINTER,
                              "The input(char pointer) to the function TEXT_create_string is NULL");
    if (level() == 0) {
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(system_log().find("Warning:The input char pointer is NULL \n"), std::string::npos);
    }

    kv_logical ok = 0;
    expect_raise_at_level_one(
        raised([&] { ok = TEXT_create_string_quiet(&t, nullptr); }), TEXT_ERR_NULL_POINTER,
        "The input(char pointer) to the function TEXT_create_string_quiet is NULL");
    if (level() == 0) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(system_log().find(
                      "Warning:TEXT_create_string_quite The input char pointer is NULL \n"),
                  std::string::npos);
    }

    /* Invalid UTF-8 is refused from level 1; level 0 copies it unchanged. */
    const char *bad = "ok\x80no";
    Raised r = raised([&] { t = TEXT_create_string(bad); });
    expect_raise_at_level_one(r, TEXT_ERR_INVALID_STRUCTURE,
                              "The text pointed to by input pointer is not a UTF-8 string");
    if (level() == 0) {
        // At level 1 or above the raise leaves the lambda before the assignment, so there is a new
        // string to check and free at level 0 alone.
        EXPECT_STREQ(t, bad);
        TEXT_free(t);
    }
    ok = TEXT_create_string_quiet(&t, bad);
    EXPECT_EQ(ok != 0, level() == 0);
    EXPECT_EQ(t != nullptr, level() == 0);
    // At level 1 or above the pointer is null here, which TEXT_free accepts, so no test of the
    // level is needed.
    TEXT_free(t);

    expect_raise_at_level_one(raised([&] { t = TEXT_init_char(char(0xE9), 2); }),
                              TEXT_ERR_INVALID_INPUT, "The initialisation character is not-ascii.");
    if (level() == 0) {
        // The character cannot be represented and becomes '#', but the requested count of two is
        // kept.
        EXPECT_STREQ(t, "##");
        TEXT_free(t);
    }
    expect_raise_at_level_one(raised([&] { t = TEXT_init_char('a', -1); }), TEXT_ERR_INVALID_INPUT,
                              "The input is negative");
    if (level() == 0) {
        EXPECT_EQ(t, nullptr);
    }
}

TEST_F(Texts, ReleaseAndLocaleStrings)
{
    TEXT_p_t a = TEXT_create_string("a");
    TEXT_p_t b = nullptr;
    TEXT_p_t c = TEXT_create_string("c");
    // Takes the addresses of the pointers, so it can set them to null after freeing. A null entry
    // in the middle is skipped and does not end the list.
    TEXT_free_list(3, &a, &b, &c);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(c, nullptr);
    expect_raise_at_level_one(raised([] { TEXT_free_list(0); }), TEXT_ERR_INVALID_INPUT, "");
    TEXT_free(nullptr);
    TEXT_free_locale(nullptr);

    {
        // The inner block releases this text before the check at the end of the test, which would
        // otherwise find it still in use.
        Text t("na\xC3\xAFve");
        char *locale = nullptr;
        EXPECT_FALSE(TEXT_to_locale(&locale, t)); /* the ASCII session has no i-diaeresis */
        // One '#' stands for the whole character, not for each of its two bytes, so the result has
        // five characters like the input.
        EXPECT_STREQ(locale, "na#ve");
        EXPECT_NE(system_log().find("Warning: The TEXT_p_t could not be translated completely\n"),
                  std::string::npos);
        TEXT_free_locale(locale);
        // Shortening to the requested size does not count as an incomplete translation: the result
        // is true although three characters were left out.
        EXPECT_TRUE(TEXT_to_locale_sized(&locale, Text("abcdef"), 3));
        EXPECT_STREQ(locale, "abc");
        TEXT_free_locale(locale);
        EXPECT_TRUE(TEXT_to_locale(&locale, nullptr));
        EXPECT_EQ(locale, nullptr);
        EXPECT_TRUE(TEXT_to_locale(&locale, Text("")));
        EXPECT_STREQ(locale, "");
        TEXT_free_locale(locale);
    }
    EXPECT_TRUE(TEXT_mm_validate_freed()) << "every string and locale string was freed";
}

TEST_F(Texts, CopyingOutKeepsWholeCharacters)
{
    Text t("a\xC3\xA9z"); /* a, e-acute, z: 4 bytes */
    char buffer[8];
    // The filler makes a missing or unwanted write visible. After each copy the byte behind the
    // kept part must still be '*'.
    std::memset(buffer, '*', sizeof buffer);
    TEXT_strcpy(buffer, t);
    EXPECT_STREQ(buffer, "a\xC3\xA9z");
    struct Case {
        int n, kept;
    };
    // The accented letter takes bytes 1 and 2. A limit of 2 would split it, so just "a" is kept,
    // while 3 takes it whole. A limit of 9 is more than the four bytes there are.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 4}, {9, 4}};
    for (const Case &c : cases) {
        std::memset(buffer, '*', sizeof buffer);
        EXPECT_EQ(TEXT_strncpy(buffer, t, c.n), c.kept) << c.n;
        EXPECT_EQ(buffer[c.kept], '*') << "no NUL is written";
        TEXT_p_t cut = nullptr;
        EXPECT_EQ(TEXT_truncate(&cut, t, c.n), c.kept);
        EXPECT_EQ(TEXT_strlen(cut), c.kept);
        EXPECT_EQ(pad_byte(cut), 0xFE);
        TEXT_free(cut);
    }
    buffer[0] = 'x';
    // A negative limit differs from 0: it returns 0 too, but writes a NUL at the start, where a
    // limit of 0 leaves the buffer untouched.
    EXPECT_EQ(TEXT_strncpy(buffer, t, -1), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(TEXT_strncpy(buffer, nullptr, 3), 0);

    TEXT_p_t out = reinterpret_cast<TEXT_p_t>(1);
    expect_raise_at_level_one(raised([&] { TEXT_truncate(&out, t, -1); }),
                              TEXT_ERR_INVALID_OPERATION,
                              "Number of bytes to be skipped before truncation  should be > 0");
    if (level() == 0) {
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(Texts, MeasuresAndTests)
{
    Text aaaa("aaaa");
    Text aa("aa");
    Text none("");
    // Matches do not overlap: "aa" is found at 0 and 2 of "aaaa", not at 1. An empty search text
    // counts as absent.
    EXPECT_EQ(TEXT_count_substrings(aaaa, aa), 2);
    EXPECT_EQ(TEXT_count_substrings(aaaa, none), 0);
    EXPECT_EQ(TEXT_strlen(nullptr), 0);
    // The check inside the lambda is reached at level 0, where the call returns. At higher levels
    // the raise leaves before it.
    expect_raise_at_level_one(raised([] { EXPECT_EQ(TEXT_count_characters(nullptr), 0); }),
                              TEXT_ERR_NULL_POINTER, "");
    expect_raise_at_level_one(raised([&] { TEXT_count_substrings(nullptr, aa); }),
                              TEXT_ERR_NULL_POINTER, "");
    EXPECT_TRUE(TEXT_is_null_text(nullptr));
    EXPECT_TRUE(TEXT_is_null_text(none));
    EXPECT_FALSE(TEXT_is_null_text(aa));

    int first = -1;
    // The answer depends on the first character alone, so the accented letter behind the x does
    // not matter. An empty text counts as ASCII with 0 as its first character, but a null one does
    // not.
    EXPECT_TRUE(TEXT_is_ascii(Text("x\xC3\xA9"), &first));
    EXPECT_EQ(first, 'x');
    EXPECT_FALSE(TEXT_is_ascii(Text("\xC3\xA9x"), &first));
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(TEXT_is_ascii(none, &first));
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(TEXT_is_ascii(nullptr, &first));

    Text euro("\xE2\x82\xAC!");
    // The three bytes E2 82 AC carry the bit groups 2, 02 and 2C, which join to 0x20AC. The
    // character after them is not looked at.
    EXPECT_EQ(TEXT_to_rune(euro), 0x20AC);
    EXPECT_EQ(TEXT_to_rune(nullptr), 0);
}

TEST_F(Texts, ComparisonTable)
{
    struct Case {
        const char *a, *b;
        int strcmp, strcmp_i;
        bool equal, compare_i;
    };
    const Case cases[] = {
        {"abc", "abc", 0, 0, true, true},
        {"abc", "abd", -1, -1, false, false},
        {"b", "a", 1, 1, false, false},
        {"abc", "ABC", 1, 0, false, true},
        {"ab", "abc", -1, -1, false, false},
        {"", "", 0, 0, true, true},
        {"", "a", -1, -1, false, false},
        {"\xC3\xA0", "\xC3\x80", 1, 0, false, true}, /* a-grave vs A-grave */
        {"\xC3\xA9", "\xC3\xA8", 1, 1, false, false}, /* both '#' in ASCII: byte order decides */
        {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92", 1, 0, false, true}, /* Greek */
        {"\xEF\xBD\x81", "\xEF\xBC\xA1", 1, 0, false, true},          /* full-width a, A */
        {"\xC2\xB5", "\xCE\x9C", -1, -1, false, false}, /* micro sign stays itself */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.a) + " | " + c.b));
        Text a(c.a), b(c.b);
        EXPECT_EQ(TEXT_strcmp(a, b), c.strcmp);
        // Results are exactly -1, 0 or 1, so swapping the operands must give the exact negative.
        EXPECT_EQ(TEXT_strcmp(b, a), -c.strcmp);
        EXPECT_EQ(TEXT_strcmp_i(a, b), c.strcmp_i);
        EXPECT_EQ(TEXT_is_equal(a, b) != 0, c.equal);
        EXPECT_EQ(TEXT_compare_i(a, b) != 0, c.compare_i);
    }
    Text x("x");
    EXPECT_EQ(TEXT_strcmp(nullptr, nullptr), 0);
    // Null sorts before a text and equals another null. None of these comparisons raises, so
    // callers may pass null on either side.
    EXPECT_EQ(TEXT_strcmp(nullptr, x), -1);
    EXPECT_EQ(TEXT_strcmp(x, nullptr), 1);
    EXPECT_EQ(TEXT_strcmp_i(nullptr, x), -1);
    EXPECT_TRUE(TEXT_is_equal(nullptr, nullptr));
    EXPECT_FALSE(TEXT_is_equal(x, nullptr));
    EXPECT_TRUE(TEXT_compare_i(nullptr, nullptr));
    EXPECT_FALSE(TEXT_compare_i(nullptr, x));

    Text abcd("abcd"), abxy("abxy"), ab("ab");
    EXPECT_EQ(TEXT_strncmp(abcd, abxy, 2), 0);
    // The third characters decide, c before x. In the last call "ab" ends before the limit of 3,
    // and the shorter text sorts first.
    EXPECT_EQ(TEXT_strncmp(abcd, abxy, 3), -1);
    EXPECT_EQ(TEXT_strncmp(abcd, abxy, 0), 0);
    EXPECT_EQ(TEXT_strncmp(ab, abcd, 3), -1);
    expect_raise_at_level_one(raised([&] { TEXT_strncmp(abcd, abxy, -1); }), ERROR_INTERNAL,
                              "Assertion failed: condition");

    EXPECT_TRUE(TEXT_compare_ascii(abcd, "abcd"));
    EXPECT_FALSE(TEXT_compare_ascii(abcd, "abc"));
    EXPECT_TRUE(TEXT_compare_ascii(nullptr, nullptr));
    EXPECT_FALSE(TEXT_compare_ascii(abcd, nullptr));
    EXPECT_TRUE(TEXT_compare_ascii_characters(abcd, "abzz", 2));
    EXPECT_FALSE(TEXT_compare_ascii_characters(abcd, "abzz", 3));
    // The text runs out before three characters have been compared, so agreement on the two it has
    // is not enough.
    EXPECT_FALSE(TEXT_compare_ascii_characters(ab, "abc", 3));
    EXPECT_TRUE(TEXT_compare_ascii_characters(nullptr, nullptr, 3));
}

TEST_F(Texts, UpperCase)
{
    struct Case {
        const char *in, *out;
    };
    const Case cases[] = {
        {"hello, World 1", "HELLO, WORLD 1"},
        {"\xC3\xA0\xC3\xBF", "\xC3\x80\xC5\xB8"},          /* a-grave, y-diaeresis */
        {"\xC2\xB5", "\xC2\xB5"},                          /* micro sign unchanged */
        {"\xE1\xB8\x81\xE1\xBE\x80", "\xE1\xB8\x80\xE1\xBE\x88"}, /* U+1E01, U+1F80 */
        {"\xE2\x93\x90", "\xE2\x92\xB6"},                  /* circled a */
        {"\xEE\xA1\xA1", "\xEE\xA1\x81"},                  /* private-use image of a */
        {"\xEF\xBD\x9A", "\xEF\xBC\xBA"},                  /* full-width z */
        {"\xE4\xB8\x80", "\xE4\xB8\x80"},                  /* CJK stays */
        {"", ""},
    };
    for (const Case &c : cases) {
        Text in(c.in);
        // The result is a new string, owned and released apart from the input.
        Text up(TEXT_to_upper(in));
        EXPECT_STREQ(up.get(), c.out) << c.in;
    }
    EXPECT_EQ(TEXT_to_upper(nullptr), nullptr);
}

TEST_F(Texts, SkippingCharactersAndBytes)
{
    Text t("\xC3\xA9x"); /* e-acute, x */
    // The text has character starts at bytes 0 and 2 and its NUL at byte 3. The offsets expected
    // in this test are one of these three.
    TEXT_p_t second = TEXT_skip_characters(t, 1);
    EXPECT_EQ(second, t.get() + 2);
    EXPECT_EQ(TEXT_skip_characters(second, -1), t.get());
    EXPECT_EQ(TEXT_skip_characters(t, 0), t.get());
    EXPECT_EQ(TEXT_skip_characters(t, 10), t.get() + 3); /* stops at the NUL */

    TEXT_p_t p = nullptr;
    expect_raise_at_level_one(raised([&] { p = TEXT_skip_characters(t, -1); }), TEXT_ERR_PAST_END,
                              "Tried to skip beyond the beginning of the text\n");
    if (level() == 0) {
        EXPECT_EQ(p, t.get());
    }

    EXPECT_EQ(TEXT_skip_bytes(t, 2), t.get() + 2);
    EXPECT_EQ(TEXT_skip_bytes(second, -2), t.get());
    // Byte 1 is inside the first character. At level 0 the position moves on in the direction of
    // travel: forward to byte 2 here, back to byte 0 in the next case.
    expect_raise_at_level_one(raised([&] { p = TEXT_skip_bytes(t, 1); }),
                              TEXT_ERR_NOT_CHARACTER_START,
                              "Trying to skip to the middle of a character\n");
    if (level() == 0) {
        EXPECT_EQ(p, t.get() + 2); /* on to the next character start */
    }
    expect_raise_at_level_one(raised([&] { p = TEXT_skip_bytes(second, -1); }),
                              TEXT_ERR_NOT_CHARACTER_START,
                              "Trying to skip to the middle of a character\n");
    if (level() == 0) {
        EXPECT_EQ(p, t.get()); /* back to the start of the character */
    }
    // Byte 5 lies behind the NUL at byte 3, so level 0 stops at the NUL.
    expect_raise_at_level_one(raised([&] { p = TEXT_skip_bytes(t, 5); }),
                              TEXT_ERR_INVALID_OPERATION,
                              "Trying to skip beyond the end of the string\n");
    if (level() == 0) {
        EXPECT_EQ(p, t.get() + 3);
    }
    // The starting point is byte 2, and three bytes back would be one before the text. The start
    // is recognised even from a pointer into the middle.
    expect_raise_at_level_one(raised([&] { p = TEXT_skip_bytes(second, -3); }), TEXT_ERR_PAST_END,
                              "Tried to skip beyond the beginning of the text\n");
    if (level() == 0) {
        EXPECT_EQ(p, t.get()); /* the first character */
    }
}

TEST_F(Texts, SearchingAndSets)
{
    Text t("key = \xC3\xA9value;");
    Text sub("value");
    TEXT_p_t out = nullptr;
    EXPECT_TRUE(TEXT_find_string(&out, t, sub));
    // The accented letter fills bytes 6 and 7, so "value" begins at byte 8, although it is the
    // eighth character and would have index 7 by characters.
    EXPECT_EQ(out, t.get() + 8);
    Text absent("zz"), empty("");
    EXPECT_FALSE(TEXT_find_string(&out, t, absent));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(TEXT_find_string(&out, t, empty));
    EXPECT_FALSE(TEXT_find_string(&out, nullptr, sub));

    // The position in the text decides, not the order in the set: '=' at byte 4 comes before ';'
    // at the end.
    EXPECT_TRUE(TEXT_first_in_set(&out, t, "=;"));
    EXPECT_EQ(out, t.get() + 4);
    EXPECT_FALSE(TEXT_first_in_set(&out, t, "#"));
    EXPECT_TRUE(TEXT_first_not_in_set(&out, t, "key ="));
    EXPECT_EQ(out, t.get() + 6); /* the e-acute: never in an ASCII set */
    Text spaces("   ");
    EXPECT_FALSE(TEXT_first_not_in_set(&out, spaces, " "));
    EXPECT_EQ(out, nullptr);

    Raised r = raised([&] { EXPECT_FALSE(TEXT_first_in_set(&out, t, "")); });
    expect_raise_at_level_one(r, TEXT_ERR_NULL_POINTER, "The character set is NULL");
    // Without a set no character can belong to it, so at level 0 the very first one qualifies and
    // the search succeeds.
    r = raised([&] {
        kv_logical found = TEXT_first_not_in_set(&out, t, nullptr);
        EXPECT_TRUE(found);
        EXPECT_EQ(out, t.get());
    });
    expect_raise_at_level_one(r, TEXT_ERR_NULL_POINTER, "The character set  is NULL");
    r = raised([&] { EXPECT_FALSE(TEXT_first_in_set(&out, t, "a\xE9")); });
    expect_raise_at_level_one(r, TEXT_ERR_NON_ASCII_REPLACE,
                              "The set a\xE9 does not contain all ascii characters ");
    r = raised([&] { EXPECT_FALSE(TEXT_first_not_in_set(&out, t, "a\xE9")); });
    expect_raise_at_level_one(r, TEXT_ERR_NON_ASCII_REPLACE,
                              "The set a\xE9 does not contain all ascii characters");
}

TEST_F(Texts, Extracting)
{
    // The literal is split because a hexadecimal escape takes in all hexadecimal digits that
    // follow, and b and c are such digits.
    Text t("a\xC3\xA9" "bc");
    // The end position is passed first and the start second. The end is not included, so
    // characters 1 and 2 are taken.
    Text between(TEXT_extract_between(TEXT_skip_characters(t, 3), TEXT_skip_characters(t, 1)));
    EXPECT_STREQ(between.get(), "\xC3\xA9" "b");
    Text same(TEXT_extract_between(t, t));
    EXPECT_STREQ(same.get(), "");
    Text other("bc");
    TEXT_p_t out = nullptr;
    Raised r = raised([&] { out = TEXT_extract_between(t, other); });
    expect_raise_at_level_one(r, TEXT_ERR_INVALID_OPERATION,
                              "The two TEXT_p_ts do not belong to the same UTF-8 string.\n");
    if (level() == 0) {
        EXPECT_STREQ(out, "");
        // The fallback is an allocated empty string and not a constant, so it has to be freed like
        // any other result.
        TEXT_free(out);
    }

    struct Case {
        int start, count;
        bool ok;
        const char *out;
    };
    // The text has four characters. Starting at 4 is allowed as long as none are asked for. With
    // start 3 and count 2 a fifth would be needed, so the call fails with null and does not return
    // the one that exists.
    const Case cases[] = {{0, 2, true, "a\xC3\xA9"}, {1, 3, true, "\xC3\xA9" "bc"},
                          {2, 0, true, ""},           {4, 0, true, ""},
                          {3, 2, false, nullptr},     {4, 1, false, nullptr}};
    for (const Case &c : cases) {
        EXPECT_EQ(TEXT_extract_characters(&out, t, c.start, c.count) != 0, c.ok) << c.start;
        if (c.out) {
            EXPECT_STREQ(out, c.out);
            TEXT_free(out);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    /* Skipping beyond the end: four notes, then log lines. */
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(TEXT_extract_characters(&out, t, 9, 1));
    if (level() >= 1) {
        std::string log = system_log();
        size_t notes = 0;
        // Each search starts one position after the last hit, so every report is counted once.
        for (size_t at = log.find("+++ The routine is being asked to skip beyond the  string");
             at != std::string::npos;
             at = log.find("+++ The routine is being asked to skip beyond the  string", at + 1))
            ++notes;
        EXPECT_EQ(notes, 4u);
        EXPECT_NE(log.find("TEXT_extract_characters being asked to skip beyond the end of the "
                           "string"),
                  std::string::npos);
    }
    expect_raise_at_level_one(raised([&] { EXPECT_FALSE(TEXT_extract_characters(&out, t, 0, -1)); }),
                              ERROR_INTERNAL, "Assertion failed: condition");
}

TEST_F(Texts, EditsInPlace)
{
    Text t("a\xC3\xA9" "bcd");
    // The cut moves back to the start of the character it would split, and the result is the
    // length that remains.
    EXPECT_EQ(TEXT_null_terminate(t, 2), 1); /* byte 2 is inside the e-acute */
    EXPECT_STREQ(t.get(), "a");
    EXPECT_EQ(pad_byte(t), 0xFE);
    // The text is now one byte long, so a cut at 5 changes nothing: the function shortens and does
    // not extend.
    EXPECT_EQ(TEXT_null_terminate(t, 5), 1);
    EXPECT_EQ(TEXT_null_terminate(nullptr, 1), 0);

    Text u("\xC3\xA9\xC3\xA9xyz");
    // Counts characters, not bytes: two accented letters and the x are kept, which is five bytes.
    TEXT_terminate_chars(u, 3);
    EXPECT_STREQ(u.get(), "\xC3\xA9\xC3\xA9x");
    EXPECT_EQ(pad_byte(u), 0xFE);
    TEXT_terminate_chars(u, 10);
    EXPECT_STREQ(u.get(), "\xC3\xA9\xC3\xA9x");
    expect_raise_at_level_one(raised([&] { TEXT_terminate_chars(u, -1); }), ERROR_INTERNAL,
                              "Assertion failed: condition");
    EXPECT_STREQ(u.get(), "\xC3\xA9\xC3\xA9x");

    Text s("  \t padded text \n ");
    // Tabs and line breaks at both ends are removed along with spaces, but the space between the
    // words stays.
    TEXT_strip_spaces(s);
    EXPECT_STREQ(s.get(), "padded text");
    EXPECT_EQ(pad_byte(s), 0xFE);
    Text blank("   ");
    TEXT_strip_spaces(blank);
    EXPECT_STREQ(blank.get(), "");

    Text r("a\xC3\xA9z");
    EXPECT_TRUE(TEXT_replace_ascii(r, 'b'));
    EXPECT_STREQ(r.get(), "b\xC3\xA9z");
    // Offset 1 is the first byte of the accented letter. Writing one ASCII byte over it would
    // leave its second byte stranded, so the call refuses.
    Raised x = raised([&] { EXPECT_FALSE(TEXT_replace_ascii(r.get() + 1, 'c')); });
    expect_raise_at_level_one(x, TEXT_ERR_NON_ASCII_REPLACE,
                              "Tried to replace non-ascii character with ascii character\n");
    x = raised([&] { EXPECT_FALSE(TEXT_replace_ascii(r, char(0xE9))); });
    expect_raise_at_level_one(x, TEXT_ERR_NON_ASCII_REPLACE,
                              "Tried to replace ascii character with non-ascii character\n");
    // Replacing z with NUL shortens the text in place, so the validations below check that its
    // closing bytes were brought up to date as well.
    EXPECT_TRUE(TEXT_replace_ascii(r.get() + 3, '\0'));
    EXPECT_STREQ(r.get(), "b\xC3\xA9");
    EXPECT_TRUE(TEXT_mm_validate_string(r));
    EXPECT_TRUE(TEXT_mm_validate_all());
}

TEST_F(Texts, AppendingAndRemoving)
{
    TEXT_p_t again = nullptr, many = nullptr;
    {
        // A plain pointer and not a Text, because TEXT_append frees its first argument and a Text
        // would free it a second time.
        TEXT_p_t a = TEXT_create_string("left-");
        Text b("right");
        TEXT_p_t joined = TEXT_append(a, b);
        EXPECT_STREQ(joined, "left-right");
        EXPECT_STREQ(b.get(), "right"); /* b stays valid, a was freed */
        EXPECT_EQ(TEXT_append(nullptr, nullptr), nullptr);

        TEXT_p_t removed = TEXT_remove_ascii_substrings(joined, "-");
        EXPECT_STREQ(removed, "leftright");
        // The input is used up even when nothing matches, so the caller has to go on with the
        // returned pointer.
        again = TEXT_remove_ascii_substrings(removed, "zz");
        EXPECT_STREQ(again, "leftright");
        many = TEXT_remove_ascii_substrings(TEXT_create_string("aaaaa"), "aa");
        // Two pairs are taken out of five letters and one letter remains.
        EXPECT_STREQ(many, "a");
        EXPECT_EQ(TEXT_remove_ascii_substrings(nullptr, "x"), nullptr);
    }
    TEXT_free(again);
    TEXT_free(many);
    EXPECT_TRUE(TEXT_mm_validate_freed()) << "the consumed inputs were freed";
}

TEST_F(Texts, Numbers)
{
    EXPECT_EQ(TEXT_atoi(Text(" 42abc")), 42);
    EXPECT_EQ(TEXT_atoi(nullptr), 0);
    EXPECT_DOUBLE_EQ(TEXT_atof(Text("2.5e3")), 2500.0);
    EXPECT_EQ(TEXT_atof(nullptr), 0.0);
    {
        /* out of range: the conversion's own answer, also with the traps the basics set on */
        fenv_t before;
        fegetenv(&before);
        // With these traps on, an overflow inside the conversion would end the process with a
        // signal. The call has to hold them off while it works.
        feenableexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
        EXPECT_EQ(TEXT_atof(Text("1e999")), HUGE_VAL);
        EXPECT_EQ(TEXT_atof(Text("-1e999")), -HUGE_VAL);
        EXPECT_EQ(TEXT_atof(Text("1e-999")), 0.0);
        // The traps must be on again after the calls and no exception flag may be left, or later
        // arithmetic would see an overflow it did not cause.
        EXPECT_EQ(fegetexcept(), FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
        EXPECT_EQ(fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO), 0);
        // Puts back the environment saved above, so the traps do not stay on for tests that run
        // afterwards.
        fesetenv(&before);
    }

    struct Case {
        const char *text;
        bool valid;
        double value;
    };
    // The value is what was read before the offending character, even when the text is rejected.
    // The limits concern the value and not the written exponent: "100E35" is 1e37 and fails, while
    // "0.001E-35" is 1e-38 and passes. Trailing letters are tolerated, but a second point, a stray
    // sign or an exponent without digits before it are not.
    const Case cases[] = {
        {" +1.5E3", true, 1500.0}, {"1.2.3", false, 1.2},   {"E5", false, 0.0},
        {"12abc", true, 12.0},     {"1E37", false, 1e37},   {"1E36", true, 1e36},
        {"1E5.5", false, 1e5},     {"1e5", true, 1e5},      {"-0.5", true, -0.5},
        {"", false, 0.0},          {"+", false, 0.0},       {".", false, 0.0},
        {"1-2", false, 1.0},       {"0.001E-35", true, 1e-38}, {"0.001E-36", false, 1e-39},
        {"100E35", false, 1e37},   {"  7", true, 7.0},      {"1E+36", true, 1e36},
        {"1E-36x", true, 1e-36},   {"1E3+", false, 1e3},
    };
    for (const Case &c : cases) {
        // Starts as neither 0 nor 1, so a call that failed to set it would show up in the rows
        // expecting an invalid text.
        char valid = 9;
        double v = TEXT_validate_double(Text(c.text), &valid);
        EXPECT_EQ(valid != 0, c.valid) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    char valid = 9;
    EXPECT_EQ(TEXT_validate_double(nullptr, &valid), 0.0);
    EXPECT_EQ(valid, 0);
}

TEST_F(Texts, FormatStringTable)
{
    Text ab("ab");
    Text accents("\xC3\xA9\xC3\xA8\xC3\xAA"); /* three characters, six bytes */
    struct Case {
        std::string got, expected;
    };
    // Copies the result into a string and frees it at once, so the table holds plain values and
    // leaves nothing to release.
    auto fmt = [](TEXT_p_t t) {
        std::string s = t ? t : "(null)";
        TEXT_free(t);
        return s;
    };
    // Width and precision of %T count characters: three accented letters in a field of 5 get two
    // spaces, although they take six bytes. The texts are passed with get(), because a variable
    // argument list does not convert a Text to a pointer.
    const Case cases[] = {
        {fmt(TEXT_format_string("%-5T|", ab.get())), "ab   |"},
        {fmt(TEXT_format_string("%5T|", ab.get())), "   ab|"},
        {fmt(TEXT_format_string("%.1T", ab.get())), "a"},
        {fmt(TEXT_format_string("100%%")), "100%"},
        {fmt(TEXT_format_string("no conversions")), "no conversions"},
        {fmt(TEXT_format_string("[%5T]", accents.get())), "[  \xC3\xA9\xC3\xA8\xC3\xAA]"},
        {fmt(TEXT_format_string("[%.2T]", accents.get())), "[\xC3\xA9\xC3\xA8]"},
        {fmt(TEXT_format_string("[%*.*T]", 4, 2, accents.get())), "[  \xC3\xA9\xC3\xA8]"},
        {fmt(TEXT_format_string("[%-*T]", 4, ab.get())), "[ab  ]"},
        {fmt(TEXT_format_string("[%.*T]", 1, accents.get())), "[\xC3\xA9]"},
        {fmt(TEXT_format_string("%d %s %c", -7, "str", 'q')), "-7 str q"},
        {fmt(TEXT_format_string("%ld|%lld|%zu", 1L << 40, 1LL << 50, size_t(1) << 33)),
         "1099511627776|1125899906842624|8589934592"},
        {fmt(TEXT_format_string("%5.2f|%e|%g", 3.14159, 1e300, 0.5)), " 3.14|1.000000e+300|0.5"},
        {fmt(TEXT_format_string("%*d|%-*s|", 4, 7, 3, "x")), "   7|x  |"},
        {fmt(TEXT_format_string("%x %X %o %u", 255, 255, 8, 3u)), "ff FF 10 3"},
        {fmt(TEXT_format_string("a%Tb%dc%Td", ab.get(), 5, accents.get())),
         "aabb5c\xC3\xA9\xC3\xA8\xC3\xAA" "d"},
        {fmt(TEXT_format_string("%T", nullptr)), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected);

    /* Pointers and long doubles are taken at their full width. */
    void *p = reinterpret_cast<void *>(uintptr_t(0x123456789ABCULL));
    char expected[64];
    std::snprintf(expected, sizeof expected, "%p %Lf %s", p, 2.5L, "end");
    // The trailing string is the real test. If the pointer or the long double were fetched with
    // the wrong size, %s would read the wrong argument.
    EXPECT_EQ(fmt(TEXT_format_string("%p %Lf %s", p, 2.5L, "end")), expected);
    EXPECT_EQ(TEXT_format_string(nullptr), nullptr);
}

TEST_F(Texts, FormatStringNeverOverruns)
{
    /* A huge %f and a long %s grow the output instead of writing past it. */
    TEXT_p_t t = TEXT_format_string("<%f>", 1e300);
    std::string s(t);
    // 1e300 has 301 digits before the point, then come the point and six decimals, and the two
    // brackets make 310.
    EXPECT_EQ(s.size(), 310u);
    EXPECT_EQ(s.front(), '<');
    EXPECT_EQ(s.back(), '>');
    TEXT_free(t);
    std::string big(100000, 'y');
    t = TEXT_format_string("%s%s|%T", big.c_str(), big.c_str(), Text("z").get());
    // Two strings of 100000 characters, the bar and the single z.
    EXPECT_EQ(std::strlen(t), 200002u);
    TEXT_free(t);
    int n = 0;
    t = TEXT_format_string("ab%ncd", &n);
    EXPECT_STREQ(t, "abcd");
    EXPECT_EQ(n, 0) << "%n writes nothing";
    TEXT_free(t);
    EXPECT_TRUE(TEXT_mm_validate_freed());
}

TEST_F(Texts, TraceLinesWhenTextValidateIsOn)
{
    if (level() < 1)
        GTEST_SKIP() << "debug tokens exist at checking level 1 or above";
    RDEBUG_set_flag("Text_validate", RDEBUG_ON);
    // Setting the flag is not enough: the switches change when this call reads it, which is why it
    // is repeated after the flag is turned off.
    TEXT_mm_validate_freed(); /* reads the token: the trace switches go on */
    Text a("a"), b("b");
    EXPECT_EQ(TEXT_strcmp(a, b), -1);
    Text c(TEXT_init_string("xyz"));
    std::string log = system_log();
    EXPECT_NE(log.find("----------------------------------------------------\n"), std::string::npos);
    EXPECT_NE(log.find("Returning -1 from TEXT_strcmp.\n"), std::string::npos);
    EXPECT_NE(log.find("TEXT_init_string called with char *:xyz \n"), std::string::npos);
    EXPECT_NE(log.find("TEXT__validate_and_count called,validating chatacters.\n"),
              std::string::npos);
    /* A corrupted text is refused by every operation while tracing. */
    char saved = c.get()[4];
    // Index 3 holds the NUL of "xyz", so this changes the byte behind it. The characters are
    // untouched, and the text is still refused.
    c.get()[4] = 'Q';
    Raised r = raised([&] { TEXT_strlen(c); });
    EXPECT_EQ(r.code, TEXT_ERR_INVALID_STRUCTURE);
    // Restored before the text is used or released again, since tracing is still on.
    c.get()[4] = saved;
    RDEBUG_set_flag("Text_validate", RDEBUG_OFF);
    TEXT_mm_validate_freed();
    EXPECT_FALSE(TEXT__tracing());
}

} // namespace
