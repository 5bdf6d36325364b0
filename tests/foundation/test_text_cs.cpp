/*
 * Code sets: the tables against glibc's iconv, both directions of every row, the whole-string
 * conversions of the double-byte rows against their row routines, the UTF-8 decoder and
 * encoder with their reports, the Japanese arithmetic and the session code set.
 *
 * The generated tables come from another implementation (Python's codecs), so glibc is an
 * independent reference. Where the tables follow the mappings of the code-set table and glibc
 * does not, the difference is listed below with its reason; every other code must agree.
 */
#include "tests/foundation/text_test_support.h"

#include <iconv.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <langinfo.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace text_test;

namespace {

// One value serves both sides of the comparisons: the tables hold 0xFFFF for a code without a
// character, and the glibc decoder returns it for anything it can't turn into one 16-bit code
// point. Two missing mappings therefore compare equal. U+FFFF is a noncharacter, so no real
// mapping is lost to the marker.
constexpr unsigned kNone = 0xFFFF;

class CodeSets : public TextTest {};

/* One character of a code set decoded by glibc: the code point, or kNone. */
class Iconv {
public:
    // The byte order is named in the target so that iconv writes no byte-order mark; a mark would
    // add four bytes and break the length test in decode. An unknown name leaves cd_ at -1, so
    // callers check ok() before they decode.
    explicit Iconv(const char *from) : cd_(iconv_open("UTF-32LE", from)) {}
    ~Iconv()
    {
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
    }
    bool ok() const { return cd_ != iconv_t(-1); }

    // Takes at most 4 bytes, the size of the input buffer, and expects them to form exactly one
    // character. Failure, unread input, no output and several code points all end as kNone, so a
    // caller can offer byte pairs that are not characters at all.
    unsigned decode(const std::string &bytes)
    {
        // The descriptor is reused for thousands of codes. A call that failed or stopped midway
        // can leave state behind, and this reset keeps it from leaking into the next code.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[4];
        std::memcpy(in, bytes.data(), bytes.size());
        char out[16];
        char *ip = in, *op = out;
        size_t il = bytes.size(), ol = sizeof out;
        size_t r = iconv(cd_, &ip, &il, &op, &ol);
        // Some converters hold a letter back in case the next byte combines with it. The first
        // call then succeeds with no output, and without this second call such a letter would look
        // unmapped.
        if (r != size_t(-1))
            r = iconv(cd_, nullptr, nullptr, &op, &ol); /* flush a held base character */
        // One UTF-32 unit is 4 bytes, so any other output length is not a single character. The
        // bytes 41 42, for example, come out as two units, 8 bytes, and give kNone.
        if (r == size_t(-1) || il != 0 || sizeof out - ol != 4)
            return kNone;
        unsigned cp = 0;
        std::memcpy(&cp, out, 4);
        // The tables under test hold 16-bit entries, so a code point above U+FFFF could never
        // match one and counts as missing.
        return cp > 0xFFFF ? kNone : cp;
    }

private:
    iconv_t cd_;
};

// Turns a table index into the bytes of the character: 0x41 gives the one byte 41, and 0x8160
// gives 81 followed by 60. Code 0 still gives a string of length one, holding a NUL, so a caller
// that builds C strings has to start at 1.
std::string code_bytes(unsigned code)
{
    if (code < 256)
        return std::string(1, char(code));
    return std::string{char(code >> 8), char(code & 0xFF)};
}

/* ---- double-byte tables ------------------------------------------------------------------- */

struct Expected {
    // Both ends belong to the range, so a single code is written with first equal to last.
    unsigned first, last; /* codes */
    const char *rule;     /* what the table holds there instead of glibc's mapping */
    // kAbsent asks for kNone in the table. The other value asks for a real code point outside
    // U+E000 to U+F8FF, without saying which one; exact values are pinned by other tests where
    // they matter.
    enum { kAbsent, kDefinedOutsidePrivateUse } table;
};

struct DoubleByteCase {
    int codeset;
    const char *glibc;
    // The number of table entries that are not kNone, counted over all 65536 indexes, so
    // single-byte characters are included. A change to the generated table that adds or drops a
    // character has to change this number too.
    int defined;
    std::vector<Expected> differences;
};

const std::vector<DoubleByteCase> &double_byte_cases()
{
    static const std::vector<DoubleByteCase> cases = {
        {3, "SHIFT_JIS", 7069,
         {{0x5C, 0x5C, "ASCII backslash (glibc: U+00A5)", Expected::kDefinedOutsidePrivateUse},
          {0x7E, 0x7E, "ASCII tilde (glibc: U+203E)", Expected::kDefinedOutsidePrivateUse},
          {0x7F, 0x7F, "single bytes end at 0x7E (glibc: U+007F)", Expected::kAbsent}}},
        {7, "CP950", 13877,
         {{0x80, 0x80, "no single byte 0x80 (glibc: U+0080)", Expected::kAbsent},
          {0xA2CC, 0xA2CC, "unmapped in row 7 (glibc: U+5341)", Expected::kAbsent},
          {0xA2CE, 0xA2CE, "unmapped in row 7 (glibc: U+5345)", Expected::kAbsent},
          {0xA3E1, 0xA3E1, "unmapped in row 7 (glibc: U+20AC)", Expected::kAbsent},
          {0xC6A1, 0xC7FC, "the published code page's Eten kana and symbols (glibc: private use)",
           Expected::kDefinedOutsidePrivateUse},
          {0xC7FD, 0xC8FE, "user-defined area absent (glibc: private use)", Expected::kAbsent}}},
        {12, "CP949", 17174,
         {{0xA2E6, 0xA2E6, "unmapped in row 12 (glibc: U+20AC)", Expected::kAbsent},
          {0xA2E7, 0xA2E7, "unmapped in row 12 (glibc: U+00AE)", Expected::kAbsent}}},
        {13, "GBK", 21919,
         {{0x80, 0x80, "no single byte 0x80 (glibc: U+20AC)", Expected::kAbsent}}},
    };
    return cases;
}

// Walks the whole index space of each table and sorts every compared code into one of two groups:
// codes under a listed rule, which must differ from glibc in the way the rule says, and the rest,
// which must agree exactly, missing mappings included.
TEST_F(CodeSets, DoubleByteTablesMatchGlibcBarTheListedDifferences)
{
    for (const DoubleByteCase &c : double_byte_cases()) {
        SCOPED_TRACE(c.glibc);
        const unsigned short *table = TEXT__cs_dbcs_table(c.codeset);
        ASSERT_NE(table, nullptr);
        Iconv glibc(c.glibc);
        ASSERT_TRUE(glibc.ok());
        int defined = 0, agreed = 0, differing = 0;
        for (unsigned code = 0; code < 65536; ++code) {
            unsigned ours = table[code];
            // Counted ahead of the skip below, so the total covers the entire table and not just
            // the codes that get compared.
            defined += ours != kNone;
            bool lead_row = code >= 256 && table[code & 0xFF00] == kNone;
            if (code >= 256 && !lead_row && ours == kNone)
                continue; /* a single-byte character cannot open a double-byte one */
            unsigned theirs = glibc.decode(code_bytes(code));
            const Expected *rule = nullptr;
            // A rule applies only when at least one side maps the code. The long ranges contain
            // holes that neither side maps; those fall through to the equality check and don't
            // count as differences.
            for (const Expected &e : c.differences)
                if (code >= e.first && code <= e.last && (ours != kNone || theirs != kNone))
                    rule = &e;
            if (!rule) {
                EXPECT_EQ(ours, theirs) << std::hex << "code " << code;
                agreed += ours != kNone;
                continue;
            }
            ++differing;
            // A listed code that agrees with glibc fails here, so an entry can't stay in the list
            // after the difference it describes has gone.
            EXPECT_NE(ours, theirs) << std::hex << "code " << code << ": " << rule->rule;
            if (rule->table == Expected::kAbsent)
                EXPECT_EQ(ours, kNone) << std::hex << "code " << code;
            else
                EXPECT_TRUE(ours != kNone && (ours < 0xE000 || ours > 0xF8FF))
                    << std::hex << "code " << code;
        }
        EXPECT_EQ(defined, c.defined);
        // Guards against a rule that swallows too much. The widest defined range, 0xC6A1 to 0xC7FC
        // in row 7, has 94 + 63 + 92 = 249 codes with a valid Big5 trail byte, which stays under
        // the allowance of 300.
        EXPECT_GT(agreed, c.defined - 300);
        EXPECT_GT(differing, 0);
    }
}

// Pins the places where Shift_JIS tables commonly disagree. 0x8160 is U+301C here, where
// Microsoft's code page 932 has U+FF5E, and 0x8740, 0xED40 and 0xFA40, which that code page fills
// with vendor extensions, must have no character.
TEST_F(CodeSets, ShiftJisRowsAndNamedCodes)
{
    const unsigned short *t = TEXT__cs_dbcs_table(3);
    struct Pair {
        unsigned code, cp;
    };
    const Pair pairs[] = {{0x5C, 0x5C},     {0x7E, 0x7E},     {0xA1, 0xFF61},  {0xDF, 0xFF9F},
                          {0x8160, 0x301C}, {0x8161, 0x2016}, {0x817C, 0x2212}, {0x8191, 0x00A2},
                          {0x8192, 0x00A3}, {0x81CA, 0x00AC}, {0x8740, kNone}, {0xED40, kNone},
                          {0xFA40, kNone},  {0xF040, kNone},  {0x7F, kNone},   {0x80, kNone}};
    for (const Pair &p : pairs)
        EXPECT_EQ(t[p.code], p.cp) << std::hex << p.code;
    // Compares the pointers, not the contents: rows 2 and 3 must hand out the very same table. Its
    // indexes are Shift_JIS codes even when it is asked for through row 2, so EUC bytes can't
    // index it directly.
    EXPECT_EQ(TEXT__cs_dbcs_table(2), t); /* EUC goes through Shift_JIS */
}

/* ---- 8-bit tables --------------------------------------------------------------------------- */

struct EightBitCase {
    int codeset;
    const char *glibc;
    // A byte listed here must hold exactly this value and must also differ from glibc, so both a
    // wrong table entry and an outdated exception fail. Bytes that aren't listed must agree.
    std::map<unsigned, unsigned> differences; /* byte -> the table's code point (or kNone) */
};

// The 8-bit rows are checked through the public conversion instead of through a table: one string
// with the bytes 1 to 255 is converted to UTF-8, decoded to code points, and compared byte by byte
// with glibc.
TEST_F(CodeSets, EightBitTablesMatchGlibcBarTheListedExceptions)
{
    const EightBitCase cases[] = {
        {1, "ISO-8859-1", {}},
        {4, "ISO-8859-4", {}},
        {5, "ISO-8859-5", {}},
        {6, "ISO-8859-8", {{0xAF, 0x203E}, {0xFD, kNone}, {0xFE, kNone}}},
        {8, "ISO-8859-1", {}},
        {9, "ISO-8859-2", {}},
        {10, "ISO-8859-1", {}},
        {11, "ISO-8859-1", {}},
        {14, "CP1251", {}},
        {15,
         "CP1255",
         {{0xCA, 0x05BA}, /* glibc: unmapped */
          {0xA1, kNone},
          {0xAA, kNone},
          {0xB8, kNone},
          {0xBA, kNone},
          {0xBF, kNone},
          {0xD7, kNone},
          {0xD8, kNone}}},
        {16, "CP1250", {{0xAC, kNone}}},
        {17, "CP1252", {{0x8E, kNone}, {0x9E, kNone}}},
        {18, "ISO-8859-15", {}},
        {19, "CP1253", {}},
        {20, "ISO-8859-7", {{0xA4, kNone}, {0xA5, kNone}, {0xAA, kNone}}},
    };
    for (const EightBitCase &c : cases) {
        SCOPED_TRACE(c.glibc);
        Iconv glibc(c.glibc);
        ASSERT_TRUE(glibc.ok());
        std::string all;
        // Starts at 1 because the conversion takes a C string and would stop at a NUL. That makes
        // 255 characters, and byte b is found at index b - 1 of the decoded result.
        for (unsigned b = 1; b < 256; ++b)
            all += char(b);
        std::vector<unsigned> cps(all.size() + 1);
        TEXT_p_t text = TEXT_cs_convert_to_utf8(all.c_str(), c.codeset, nullptr);
        ASSERT_NE(text, nullptr);
        int n = TEXT__cs_utf8_to_unicode(text, cps.data());
        // The loop below relies on one code point per input byte. If an unmapped byte were dropped
        // instead of replaced, every later index would be off, so a wrong count ends the test at
        // once.
        ASSERT_EQ(n, 255);
        for (unsigned b = 1; b < 256; ++b) {
            // The conversion writes '#' for a byte without a character. The byte 0x23 is the one
            // place where '#' is a true result; anywhere else it is turned back into kNone for the
            // comparison.
            unsigned ours = cps[b - 1] == '#' && b != '#' ? kNone : cps[b - 1];
            unsigned theirs = glibc.decode(std::string(1, char(b)));
            // glibc maps 0x80 to 0x9F of ISO-8859-2 to the C1 control characters. The 32 bytes are
            // handled as a range here instead of as 32 entries in the list of differences.
            if (c.codeset == 9 && b >= 0x80 && b <= 0x9F) {
                EXPECT_EQ(ours, kNone) << "C1 controls are unmapped in row 9";
                continue;
            }
            auto d = c.differences.find(b);
            if (d != c.differences.end()) {
                EXPECT_EQ(ours, d->second) << std::hex << b;
                EXPECT_NE(ours, theirs) << std::hex << b;
            } else {
                EXPECT_EQ(ours, theirs) << std::hex << b;
            }
        }
        TEXT_free(text);
    }
}

/* ---- both directions of every row ------------------------------------------------------------ */

/* Every defined character of a row, as one locale string (NUL excluded). */
std::string all_characters(int codeset)
{
    std::string s;
    // Row 2 shares the Shift_JIS table, and walking that would yield Shift_JIS bytes instead of
    // EUC ones. The row therefore gets its own branch, which builds EUC strings and returns before
    // this pointer is used.
    const unsigned short *dbcs = TEXT__cs_dbcs_table(codeset == 2 ? -1 : codeset);
    if (codeset == 2) {
        for (int c = 0x01; c <= 0x7E; ++c)
            s += char(c);
        // In EUC-JP a half-width katakana is written as the byte 0x8E followed by the kana's own
        // byte, 0xA1 to 0xDF.
        for (int c = 0xA1; c <= 0xDF; ++c)
            s += {char(0x8E), char(c)};
        const unsigned short *sjis = TEXT__cs_dbcs_table(3);
        for (int h = 0x21; h <= 0x7E; ++h)
            for (int l = 0x21; l <= 0x7E; ++l) {
                // The arithmetic works in place, so it gets copies and the JIS bytes stay usable
                // for the EUC form. JIS 30 21 becomes Shift_JIS 88 9F, the table shows a character
                // there, and setting the top bits of the JIS pair gives the EUC bytes B0 A1.
                int sh = h, sl = l;
                TEXT__cs_jis_to_sjis(&sh, &sl);
                if (sjis[sh * 256 + sl] != kNone)
                    s += {char(h | 0x80), char(l | 0x80)};
            }
        return s;
    }
    if (dbcs) {
        for (unsigned code = 1; code < 65536; ++code)
            if (dbcs[code] != kNone)
                s += code_bytes(code);
        return s;
    }
    // Row 0 is ASCII and raises an error on bytes with the top bit set, so its string has to end
    // at 0x7F.
    int last = codeset == 0 ? 0x7F : 0xFF;
    std::string bytes;
    for (int b = 1; b <= last; ++b)
        bytes += char(b);
    if (codeset == 0)
        return bytes;
    // There is no table to ask for an 8-bit row, so the conversion itself is the probe: every byte
    // is converted once and those that come back as '#' are left out, except for the real '#'.
    TEXT_p_t text = TEXT_cs_convert_to_utf8(bytes.c_str(), codeset, nullptr);
    std::vector<unsigned> cps(bytes.size() + 1);
    TEXT__cs_utf8_to_unicode(text, cps.data());
    TEXT_free(text);
    for (int b = 1; b <= last; ++b)
        if (cps[size_t(b - 1)] != '#' || b == '#')
            s += char(b);
    return s;
}

// Converts the complete repertoire of each row to UTF-8 and back. Since the string holds defined
// characters and nothing else, both directions must report completeness, and the bytes must return
// unchanged except where a table maps several codes to one code point.
TEST_F(CodeSets, EveryRowConvertsBothWays)
{
    for (int codeset = 0; codeset < TEXT_N_CODESETS; ++codeset) {
        SCOPED_TRACE(codeset);
        std::string locale = all_characters(codeset);
        ASSERT_FALSE(locale.empty());
        // Starts at a value that neither outcome produces, so the check for 0 also proves that the
        // conversion wrote its result. The same trick is used for the other status and count
        // variables in these tests.
        int incomplete = -1;
        TEXT_p_t text = TEXT_cs_convert_to_utf8(locale.c_str(), codeset, &incomplete);
        EXPECT_EQ(incomplete, 0);
        int count = 0;
        EXPECT_TRUE(TEXT__validate_and_count(text, &count));
        int status = -1;
        char *back = TEXT_cs_convert_to_codeset(text, -1, codeset, &status);
        EXPECT_EQ(status, 0);
        /* Where several codes give one code point, the highest code comes back. */
        const unsigned short *dbcs = TEXT__cs_dbcs_table(codeset);
        if (back != locale && dbcs) {
            // Inverts the table. The codes are visited in ascending order and each assignment
            // overwrites the one before, so the highest code of a shared code point remains.
            std::map<unsigned, unsigned> highest;
            for (unsigned code = 0; code < 65536; ++code)
                if (dbcs[code] != kNone)
                    highest[dbcs[code]] = code;
            std::string expected;
            for (size_t i = 0; i < locale.size();) {
                unsigned c = static_cast<unsigned char>(locale[i]);
                // Finds the length of the character from the table: a byte with an entry of its
                // own stands alone, any other byte opens a pair. In row 3, 0x41 is defined and is
                // one character, while 0x81 is not, so 81 60 is read as code 0x8160 and the index
                // moves by 2.
                unsigned code = (codeset == 2 || dbcs[c] != kNone) ? c : c << 8 | static_cast<unsigned char>(locale[i + 1]);
                // Row 2 gets no allowance for duplicates. Its string must come back byte for byte,
                // and the table could not be used here anyway because it is indexed by Shift_JIS
                // codes.
                if (codeset == 2) {
                    expected = locale;
                    break;
                }
                expected += code_bytes(highest[dbcs[code]]);
                i += code < 256 ? 1 : 2;
            }
            EXPECT_EQ(std::string(back), expected);
        } else {
            EXPECT_EQ(std::string(back), locale);
        }
        SM_free(back);
        TEXT_free(text);
    }
}

TEST_F(CodeSets, RowExceptionsAndSharedTables)
{
    struct Case {
        int codeset;
        unsigned byte, cp;
    };
    // Rows 1, 8, 10 and 11 are all compared with ISO-8859-1 above and must give the same result
    // for the same byte. The kNone entries check the other outcome: a '#' in the text and an
    // incomplete flag of exactly 1.
    const Case cases[] = {{1, 0xE9, 0xE9},    {8, 0xE9, 0xE9},    {10, 0xE9, 0xE9},
                          {11, 0xE9, 0xE9},   {6, 0xAF, 0x203E},  {6, 0xFD, kNone},
                          {15, 0xCA, 0x05BA}, {15, 0xA4, 0x20AA}, {16, 0xAC, kNone},
                          {17, 0x80, 0x20AC}, {17, 0x8E, kNone},  {19, 0xC1, 0x0391},
                          {20, 0xA4, kNone},  {20, 0xC1, 0x0391}, {14, 0xC0, 0x0410},
                          {5, 0xB0, 0x0410},  {4, 0xA1, 0x0104},  {18, 0xA4, 0x20AC},
                          {9, 0xA1, 0x0104},  {9, 0x85, kNone},   {0, 0x41, 0x41}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.codeset << " " << std::hex << c.byte);
        char in[2] = {char(c.byte), 0};
        int incomplete = -1;
        TEXT_p_t text = TEXT_cs_convert_to_utf8(in, c.codeset, &incomplete);
        unsigned cps[4] = {};
        TEXT__cs_utf8_to_unicode(text, cps);
        EXPECT_EQ(incomplete, c.cp == kNone ? 1 : 0);
        EXPECT_EQ(cps[0], c.cp == kNone ? unsigned('#') : c.cp);
        TEXT_free(text);
    }
}

/* ---- named edge cases ---------------------------------------------------------------------- */

TEST_F(CodeSets, ShiftJisConversions)
{
    /* 0x8160 <-> U+301C; U+FF5E has no code here. */
    TEXT_p_t wave = TEXT_cs_convert_to_utf8("\x81\x60", 3, nullptr);
    EXPECT_STREQ(wave, "\xE3\x80\x9C");
    int status = -1;
    char *back = TEXT_cs_convert_to_codeset(wave, -1, 3, &status);
    EXPECT_STREQ(back, "\x81\x60");
    EXPECT_EQ(status, 0);
    SM_free(back);
    TEXT_free(wave);
    // U+FF5E looks like the wave dash and is what code page 932 uses for 0x8160, but this row maps
    // that code to U+301C alone. The character is replaced, reported in the log by its code point,
    // and flagged in the status.
    back = TEXT_cs_convert_to_codeset("\xEF\xBD\x9E", -1, 3, &status);
    EXPECT_STREQ(back, "#");
    EXPECT_EQ(status, TEXT_ERR_INVALID_CHARACTER);
    EXPECT_NE(system_log().find("Error: The following ff5e (in unicode) character invalid\n"),
              std::string::npos);
    SM_free(back);

    /* A lead byte at the end: '#', incomplete, and the decoding stops there. */
    int incomplete = 0;
    // The lead byte is followed directly by the terminating NUL. The report shows that NUL as the
    // second byte, "81 0", and the expected text has a single '#' for the broken pair, with
    // nothing read after it.
    TEXT_p_t cut = TEXT_cs_convert_to_utf8("A\x81", 3, &incomplete);
    EXPECT_STREQ(cut, "A#");
    EXPECT_EQ(incomplete, 1);
    EXPECT_NE(system_log().find("Error: The following 81 0 SJIS character invalid\n"),
              std::string::npos);
    TEXT_free(cut);

    /* A limit of 3 bytes keeps one of two double-byte characters. */
    back = TEXT_cs_convert_to_codeset("\xE3\x80\x9C\xE3\x80\x9C", 3, 3, &status);
    EXPECT_STREQ(back, "\x81\x60");
    SM_free(back);
    // The output stops at the first character that doesn't fit. After 'a' one byte is left, too
    // little for the wave dash, and the 'b' behind it is not moved up although it would fit. The
    // literal is split because 'b' is a hex digit and would otherwise become part of the escape.
    back = TEXT_cs_convert_to_codeset("a\xE3\x80\x9C" "b", 2, 3, &status);
    EXPECT_STREQ(back, "a");
    SM_free(back);
}

TEST_F(CodeSets, DoubleByteReportsNameTheirCodeSet)
{
    struct Case {
        int codeset;
        const char *bytes;
        const char *line;
    };
    // The reports join the two bytes into one hexadecimal number, such as a2cc, unlike the
    // separate bytes in the Shift_JIS report. A single byte that has no character is printed by
    // itself.
    const Case cases[] = {
        {7, "\xA2\xCC", "Error: The following a2cc Big5 character invalid\n"},
        {12, "\xA2\xE6", "Error: The following a2e6 ksc character invalid\n"},
        {13, "\x80", "Error: The following 80 gb2312 character invalid\n"},
    };
    for (const Case &c : cases) {
        int incomplete = 0;
        TEXT_p_t t = TEXT_cs_convert_to_utf8(c.bytes, c.codeset, &incomplete);
        EXPECT_STREQ(t, "#");
        EXPECT_EQ(incomplete, 1);
        EXPECT_NE(system_log().find(c.line), std::string::npos) << c.line;
        TEXT_free(t);
    }
}

/* ---- whole strings against the row routines ---------------------------------------------
 * The whole-string conversions of the double-byte rows copy ASCII a word at a time and take
 * the common forms in a fast loop; the row routines go a character at a time. Strings built of
 * ASCII runs of every length up to two words, double-byte characters, codes and code points
 * without a translation, faulty UTF-8 and cut sequences at every place (the fast loops stop a
 * few bytes before the end and at the output limit) must give what the row routines give:
 * the same bytes, the same completeness, the same log lines or the same raised error. */

/* A string of n pieces drawn from the list by a fixed pseudo-random sequence. */
std::string pieces_string(const std::vector<std::string> &pieces, uint32_t &state, int n)
{
    std::string s;
    for (int k = 0; k < n; ++k) {
        // A linear congruential step on 32 bits, where the wrap-around is intended. The seeds are
        // constants, so a failing string turns up again in the next run, and the state is passed
        // by reference so that successive strings continue one sequence. The low bits of such a
        // generator repeat quickly, hence the shift by 8 before the remainder.
        state = state * 1664525u + 1013904223u;
        s += pieces[(state >> 8) % pieces.size()];
    }
    return s;
}

std::vector<std::string> ascii_runs()
{
    std::vector<std::string> runs;
    // The sentence has 17 characters, two 8-byte words and one more, so the runs end at each
    // possible place inside a word and also just past the second one.
    for (int n = 1; n <= 17; ++n)
        runs.push_back(std::string("The quick fox is!").substr(0, size_t(n)));
    return runs;
}

/* What a conversion gave: its bytes, its completeness, the log lines it wrote (in line order:
   a whole-string conversion reports as it goes, the row routines decode first and encode
   after), or what it raised (the whole-string conversion may have reported characters before
   the faulty one, which the row routines never reach). */
struct Outcome {
    std::string bytes, log;
    bool complete = true;
    Raised error;
    // If either side raised an error, only the error's code and message count, since the bytes and
    // the log may rightly differ at that point. If just one side raised, the codes differ and the
    // outcomes are unequal.
    bool operator==(const Outcome &o) const
    {
        if (error.code || o.error.code)
            return error.code == o.error.code && error.message == o.error.message;
        return bytes == o.bytes && log == o.log && complete == o.complete;
    }
};

// googletest uses this operator to show both outcomes when a comparison fails. PrintToString
// escapes the bytes that would be unreadable in a terminal.
std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    return os << testing::PrintToString(o.bytes) << " complete " << o.complete << " log "
              << testing::PrintToString(o.log) << " raised " << o.error.code << " "
              << o.error.message;
}

/* The size of the system log, and its lines written since the log had that size, sorted. */
long log_size()
{
    // The log is written through a buffered stream, so stat would miss lines still in the buffer.
    // They would then be counted as output of the conversion that follows. A log that doesn't
    // exist yet has size 0.
    std::fflush(ERROR_ask_system_log_stream());
    struct stat st {};
    return stat(ERROR_ask_system_log(), &st) == 0 ? long(st.st_size) : 0;
}

std::string sorted_log_since(long offset)
{
    std::fflush(ERROR_ask_system_log_stream());
    std::ifstream in(ERROR_ask_system_log(), std::ios::binary);
    in.seekg(offset);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Sorting removes the order but keeps duplicates, so two conversions agree when they report
    // the same lines equally often, whatever the sequence.
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string &line : lines)
        all += line + "\n";
    return all;
}

// Runs one conversion and collects what can be observed from it. The log size has to be taken
// before the conversion, since it marks where the new lines begin. The callable fills the Outcome
// by reference, so whatever it stored before an error remains there.
template <class F>
Outcome outcome_of(F &&convert)
{
    Outcome r;
    long before = log_size();
    r.error = raised([&] { convert(r); });
    r.log = sorted_log_since(before);
    if (r.error.code)
        ERROR_acknowledge_handled();
    return r;
}

using RowDecoder = kv_logical (*)(const char *, unsigned int *);
using RowEncoder = kv_logical (*)(char *, int, const unsigned int *, int);

// Ties the two character-at-a-time routines of a row to its number. The decoder takes a
// NUL-terminated string; the encoder takes the output buffer, a byte limit where -1 means none,
// the code points and their count. Both return true when nothing had to be replaced.
struct RowPair {
    int codeset;
    RowDecoder decode;
    RowEncoder encode;
};
const RowPair kDoubleByteRows[] = {
    {3, TEXT__cs_sjis_to_unicode, TEXT__cs_unicode_to_sjis},
    {7, TEXT__cs_big5_to_unicode, TEXT__cs_unicode_to_big5},
    {12, TEXT__cs_ksc_to_unicode, TEXT__cs_unicode_to_ksc},
    {13, TEXT__cs_gb2312_to_unicode, TEXT__cs_unicode_to_gb2312},
};

/* Locale strings of a row: ASCII runs, defined double-byte and single-byte characters, codes
   without a character (lone and cut trail bytes included) and 0x7F. */
std::vector<std::string> locale_pieces(int codeset)
{
    std::vector<std::string> pieces = ascii_runs();
    const unsigned short *t = TEXT__cs_dbcs_table(codeset);
    int wide = 0, missing = 0;
    // Samples the table instead of listing characters by hand. The step of 97 is odd, so the trail
    // byte changes from one probe to the next: 0x8140, 0x81A1, 0x8202. The walk ends once six
    // defined and two undefined codes are found, or at the end of the table.
    for (unsigned code = 0x8140; code < 65536 && (wide < 6 || missing < 2); code += 97) {
        if (t[code] != kNone && wide < 6) {
            pieces.push_back(code_bytes(code));
            ++wide;
        } else if (t[code] == kNone && (code & 0xFF) >= 0x40 && missing < 2) {
            pieces.push_back(code_bytes(code));
            ++missing;
        }
    }
    for (unsigned b = 0x80; b < 0x100; ++b)
        if (t[b] != kNone) { /* a single-byte character above ASCII (Shift_JIS kana) */
            pieces.push_back(code_bytes(b));
            break;
        }
    pieces.push_back("\x7F");
    pieces.push_back("\x80");
    pieces.push_back("\xFF");
    return pieces;
}

// Decodes 400 strings per row, of one to nine pieces, through the public conversion and through
// the row's own decoder. The latter yields code points, so these are encoded to UTF-8 before the
// two outcomes are compared.
TEST_F(CodeSets, WholeStringDecodingMatchesTheRowRoutines)
{
    for (const RowPair &row : kDoubleByteRows) {
        SCOPED_TRACE(row.codeset);
        std::vector<std::string> pieces = locale_pieces(row.codeset);
        uint32_t state = 7;
        for (int k = 0; k < 400; ++k) {
            std::string in = pieces_string(pieces, state, 1 + k % 9);
            // Every fifth string gets a lead byte with no trail byte after it, the case in which a
            // fast loop could read past the end. 0x81 serves three of the rows, and row 7 uses
            // 0xA4 instead.
            if (k % 5 == 4) /* a lead byte before the NUL */
                in += row.codeset == 7 ? "\xA4" : "\x81";
            SCOPED_TRACE(testing::PrintToString(in));
            Outcome ours = outcome_of([&](Outcome &r) {
                int incomplete = -1;
                TEXT_p_t text = TEXT_cs_convert_to_utf8(in.c_str(), row.codeset, &incomplete);
                r.bytes = text;
                r.complete = incomplete == 0;
                TEXT_free(text);
            });
            Outcome rows = outcome_of([&](Outcome &r) {
                // A byte yields at most one code point, so the length of the input plus one for
                // the terminator is always enough.
                std::vector<unsigned> cps(in.size() + 1);
                r.complete = row.decode(in.c_str(), cps.data());
                TEXT_p_t text = nullptr;
                TEXT_cs_unicode_to_utf8(cps.data(), &text);
                r.bytes = text;
                TEXT_free(text);
            });
            ASSERT_EQ(ours, rows);
        }
    }
}

/* UTF-8 strings: ASCII runs, two- and three-byte forms with and without a code in the row,
   overlong forms, a four-byte form, stray and missing continuation bytes. */
const std::vector<std::string> kUtf8Pieces = [] {
    std::vector<std::string> pieces = ascii_runs();
    // The cut forms take on a meaning from whatever piece comes next. E3 81 followed by the piece
    // 80 makes the sound character U+3040, while E3 81 followed by an ASCII run is a broken one.
    for (const char *p : {"\xCE\xB1", "\xC3\xA9", "\xE3\x81\x82", "\xE4\xB8\x80", "\xE7\x95\x8C",
                          "\xEF\xBD\x9E", "\xEF\xBF\xBD", "\x7F", "\xC0\xAF", "\xE0\x80\xAF",
                          "\xF0\x9F\x98\x80", "\x80", "\xE3\x81", "\xC3", "\xE3"})
        pieces.push_back(p);
    return pieces;
}();

TEST_F(CodeSets, WholeStringEncodingMatchesTheRowRoutines)
{
    for (const RowPair &row : kDoubleByteRows) {
        SCOPED_TRACE(row.codeset);
        uint32_t state = 11;
        for (int k = 0; k < 400; ++k) {
            std::string in = pieces_string(kUtf8Pieces, state, 1 + k % 9);
            SCOPED_TRACE(testing::PrintToString(in));
            Outcome ours = outcome_of([&](Outcome &r) {
                int status = -1;
                char *out = TEXT_cs_convert_to_codeset(in.c_str(), -1, row.codeset, &status);
                r.bytes = out;
                r.complete = status == 0;
                SM_free(out);
            });
            Outcome rows = outcome_of([&](Outcome &r) {
                std::vector<unsigned> cps(in.size() + 1);
                int n = TEXT__cs_utf8_to_unicode(in.c_str(), cps.data());
                // Each byte of UTF-8 gives at most one code point and each code point at most two
                // bytes in these rows, so twice the input length plus the NUL is enough for any
                // result.
                std::vector<char> out(2 * in.size() + 1);
                r.complete = row.encode(out.data(), -1, cps.data(), n);
                r.bytes = out.data();
            });
            ASSERT_EQ(ours, rows);
        }
    }
}

/* The output limit, met by ASCII words, single characters and double-byte codes alike. The
   strings are sound UTF-8 of characters each row holds; whatever the limit, the bytes are the
   row routine's. */
TEST_F(CodeSets, WholeStringEncodingStopsAtTheLimitAsTheRowRoutines)
{
    const std::vector<std::string> pieces = [] {
        std::vector<std::string> p = ascii_runs();
        p.push_back("\xE4\xB8\x80"); /* U+4E00, in all four rows */
        p.push_back("\xE4\xB8\x8A"); /* U+4E0A */
        return p;
    }();
    for (const RowPair &row : kDoubleByteRows) {
        SCOPED_TRACE(row.codeset);
        uint32_t state = 5;
        for (int k = 0; k < 60; ++k) {
            std::string in = pieces_string(pieces, state, 1 + k % 7);
            std::vector<unsigned> cps(in.size() + 1);
            int n = TEXT__cs_utf8_to_unicode(in.c_str(), cps.data());
            // The limits run from no room at all to more than can be needed: an ASCII character
            // keeps its one byte and a three-byte form shrinks to two, so the output is never
            // longer than the UTF-8 input.
            for (int limit = 0; limit <= int(in.size()) + 1; ++limit) {
                SCOPED_TRACE(testing::Message() << testing::PrintToString(in) << " limit " << limit);
                int status = -1;
                char *out = TEXT_cs_convert_to_codeset(in.c_str(), limit, row.codeset, &status);
                std::vector<char> expected(2 * in.size() + 1);
                // Cutting at the limit is not a failure. The row routine still returns true and
                // the whole-string conversion still sets its status to 0, so a caller can't learn
                // from them that the text was shortened.
                EXPECT_TRUE(row.encode(expected.data(), limit, cps.data(), n));
                EXPECT_EQ(std::string(out), std::string(expected.data()));
                // The limit counts the bytes of the text without the terminating NUL; a limit of 0
                // gives an empty string.
                EXPECT_LE(std::strlen(out), size_t(limit));
                EXPECT_EQ(status, 0);
                SM_free(out);
            }
        }
    }
}

/* Large strings: the conversions to UTF-8 keep their scratch buffer between calls and large
   results are readied before they are written. Strings of sound characters well above and below
   1 MB, growing and shrinking from one call to the next, give the row routines' bytes: nothing
   left over from an earlier, longer call, nothing lost at the end of a readied block. */
TEST_F(CodeSets, LargeStringsGrowingAndShrinkingMatchTheRowRoutines)
{
    // The sizes alternate so that a short string follows a long one and the reverse: 3 MB, 200 KB,
    // 3 MB and 4097 bytes, 1 MB, 5000 bytes. The odd 4097 puts the end just past a 4096-byte
    // boundary.
    const size_t kSizes[] = {3u << 20, 200u << 10, (3u << 20) + 4097, 1u << 20, 5000};
    for (const RowPair &row : kDoubleByteRows) {
        SCOPED_TRACE(row.codeset);
        std::vector<std::string> pieces = ascii_runs();
        const unsigned short *t = TEXT__cs_dbcs_table(row.codeset);
        for (unsigned code = 0x8140, n = 0; code < 65536 && n < 40; code += 211)
            if (t[code] != kNone && t[code] != 0) {
                pieces.push_back(code_bytes(code));
                ++n;
            }
        uint32_t state = 3;
        for (size_t size : kSizes) {
            std::string in;
            // Pieces are appended 64 at a time until the size is reached, so the string usually
            // ends a little above it. The actual length is the one put into the trace.
            while (in.size() < size)
                in += pieces_string(pieces, state, 64);
            SCOPED_TRACE(in.size());
            std::vector<unsigned> cps(in.size() + 1);
            ASSERT_TRUE(row.decode(in.c_str(), cps.data()));
            TEXT_p_t expected_utf8 = nullptr;
            TEXT_cs_unicode_to_utf8(cps.data(), &expected_utf8);
            const std::string utf8 = expected_utf8;
            TEXT_free(expected_utf8);

            int incomplete = -1;
            TEXT_p_t text = TEXT_cs_convert_to_utf8(in.c_str(), row.codeset, &incomplete);
            EXPECT_EQ(incomplete, 0);
            ASSERT_EQ(TEXT_strlen(text), int(utf8.size()));
            // Compared as a plain truth value on purpose: an equality assertion would print both
            // strings on failure, and these are up to several megabytes long.
            EXPECT_TRUE(std::string(text) == utf8);
            EXPECT_EQ(static_cast<unsigned char>(text[utf8.size() + 1]), 0xFE); /* the pad byte */
            TEXT_free(text);

            int status = -1;
            char *back = TEXT_cs_convert_to_codeset(utf8.c_str(), -1, row.codeset, &status);
            EXPECT_EQ(status, 0);
            std::vector<char> encoded(2 * utf8.size() + 1);
            // The buffer was sized for the locale string, and it is large enough here too because
            // the UTF-8 text holds the same characters, at most one per byte of that string.
            int n = TEXT__cs_utf8_to_unicode(utf8.c_str(), cps.data());
            EXPECT_TRUE(row.encode(encoded.data(), -1, cps.data(), n));
            EXPECT_TRUE(std::string(back) == std::string(encoded.data()));
            SM_free(back);
        }
    }
}

/* Readying a block changes none of its bytes, wherever in its pages it starts and ends. */
TEST_F(CodeSets, ReadyingABlockKeepsItsContents)
{
    // Pairs of offset and length. They cover a start at the block's beginning, a start one byte in
    // that ends exactly at 2 MB, a start one byte before 4096 with an uneven end, and a short span
    // lying across a 4096-byte step.
    const size_t kSpans[][2] = {{0, 2u << 20}, {1, (2u << 20) - 1}, {4095, (3u << 20) + 13}, {7, 4096}};
    std::vector<char> expected((4u << 20) + 4096);
    // The term i * 7 alone repeats every 256 bytes, which would make all 4096-byte pages look
    // alike. Adding the page number makes neighbouring pages differ, so a page that was swapped or
    // copied from next to it would show.
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = char(i * 7 + i / 4096);
    for (const auto &span : kSpans) {
        SCOPED_TRACE(testing::Message() << span[0] << " " << span[1]);
        auto *block = static_cast<char *>(SM_alloc_persistent(int(expected.size())));
        ASSERT_NE(block, nullptr);
        std::memcpy(block, expected.data(), expected.size());
        TEXT__prepare_block(block + span[0], span[1]);
        // The comparison covers the entire block, so a write before or after the prepared span is
        // caught as well.
        EXPECT_EQ(std::memcmp(block, expected.data(), expected.size()), 0);
        SM_free(block);
    }
}

TEST_F(CodeSets, JapaneseEucAndJisArithmetic)
{
    /* The arithmetic is its own inverse over the whole JIS X 0208 grid. */
    for (int h = 0x21; h <= 0x7E; ++h)
        for (int l = 0x21; l <= 0x7E; ++l) {
            int sh = h, sl = l;
            TEXT__cs_jis_to_sjis(&sh, &sl);
            // These ranges hold 47 lead bytes (31 + 16) and 188 trail bytes (189 without 0x7F). 47
            // * 188 = 8836 = 94 * 94, so the JIS grid fills them exactly, and the round trip below
            // shows that no two cells collide.
            ASSERT_TRUE((sh >= 0x81 && sh <= 0x9F) || (sh >= 0xE0 && sh <= 0xEF));
            ASSERT_TRUE(sl >= 0x40 && sl <= 0xFC && sl != 0x7F);
            TEXT__cs_sjis_to_jis(&sh, &sl);
            ASSERT_EQ(sh, h);
            ASSERT_EQ(sl, l);
        }
    /* Every two-byte EUC-JP character decodes as glibc decodes it. */
    Iconv glibc("EUC-JP");
    ASSERT_TRUE(glibc.ok());
    int compared = 0;
    for (int h = 0xA1; h <= 0xFE; ++h)
        for (int l = 0xA1; l <= 0xFE; ++l) {
            char in[3] = {char(h), char(l), 0};
            unsigned cps[4] = {};
            bool complete = TEXT__cs_euc_to_unicode(in, cps, 2);
            unsigned theirs = glibc.decode(std::string(in, 2));
            if (complete) {
                EXPECT_EQ(cps[0], theirs) << std::hex << h << " " << l;
                ++compared;
            } else {
                EXPECT_EQ(cps[0], unsigned('#'));
            }
        }
    // JIS X 0208 defines 6879 characters. Cells that the decoder reports as incomplete are not
    // compared with glibc, so without this count a table that had lost characters would still
    // pass.
    EXPECT_EQ(compared, 6879);
    /* Half-width katakana, ASCII and the 0x8F three-byte form. */
    char sjis[16];
    EXPECT_TRUE(TEXT__cs_euc_to_sjis("\x8E\xB1" "a\xB0\xA1", sjis));
    EXPECT_STREQ(sjis, "\xB1" "a\x88\x9F");
    EXPECT_FALSE(TEXT__cs_euc_to_sjis("\x8F", sjis));
    EXPECT_STREQ(sjis, "#");
    char euc[16];
    EXPECT_TRUE(TEXT__cs_sjis_to_euc("\xB1" "a\x88\x9F", -1, euc));
    EXPECT_STREQ(euc, "\x8E\xB1" "a\xB0\xA1");
    // Each of these katakana takes one byte in Shift_JIS but two in EUC. The limit of 3 applies to
    // the EUC output, where the second one would end at byte 4, so just one is written.
    EXPECT_TRUE(TEXT__cs_sjis_to_euc("\xB1\xB1", 3, euc));
    EXPECT_STREQ(euc, "\x8E\xB1");
    // 0x20 can't be a trail byte. The '#' replaces the lead byte alone, and the space is then
    // converted as a character of its own instead of being swallowed.
    EXPECT_FALSE(TEXT__cs_sjis_to_euc("\x88\x20", -1, euc));
    EXPECT_STREQ(euc, "# ");
}

/* ---- UTF-8 ------------------------------------------------------------------------------------ */

struct Utf8Case {
    const char *bytes;
    std::vector<unsigned> level0; /* code points decoded at level 0 */
    const char *log0;             /* the log line at level 0 (null: none) */
    int error1;                   /* raised at level 1 (0: none) */
    const char *message1;
};

// Checks one fault at both kinds of checking level: at level 0 decoding goes on and writes a log
// line, from level 1 the same message is raised as an error.
TEST_F(CodeSets, Utf8DecodingReportsAndSoundForms)
{
    // Two kinds of damage have different results. An overlong form is complete, so it yields
    // U+FFFD, and the report names the hidden value: C1 BF carries 1 * 64 + 63 = 7f. A form with a
    // wrong lead or a missing trail byte yields nothing, and the byte that broke it is looked at
    // again, so E2 82 C3 A9 still gives U+00E9.
    const Utf8Case cases[] = {
        {"A\xC3\xA9\xE2\x82\xAC", {0x41, 0xE9, 0x20AC}, nullptr, 0, nullptr},
        {"\xEF\xBF\xBF", {0xFFFF}, nullptr, 0, nullptr},
        /* Overlong forms never yield the character they disguise. */
        {"a\xC0\xAF" "b", {0x61, 0xFFFD, 0x62}, "Error: Invalid rune 2f\n", 1510001,
         "Invalid rune 2f\n"},
        {"\xE0\x80\xAF", {0xFFFD}, "Error: Invalid rune 2f\n", 1510001, "Invalid rune 2f\n"},
        {"\xC0\x80" "x", {0xFFFD, 0x78}, "Error: Invalid rune 0\n", 1510001, "Invalid rune 0\n"},
        {"\xC1\xBF", {0xFFFD}, "Error: Invalid rune 7f\n", 1510001, "Invalid rune 7f\n"},
        /* Four-byte forms and stray continuation bytes open no form. */
        {"\xF0\x9F\x98\x80" "z", {0x7A}, "Error: unexpected lead byte f0\n", 1510002,
         "unexpected lead byte f0\n"},
        {"\x80\x80" "A", {0x41}, "Error: unexpected lead byte 80\n", 1510002,
         "unexpected lead byte 80\n"},
        {"\xFF", {}, "Error: unexpected lead byte ff\n", 1510002, "unexpected lead byte ff\n"},
        /* A missing continuation byte: the broken character gives nothing. */
        {"\xC3" "A", {0x41}, "Error: Invalid trailing byte 41\n", 1510001,
         "Invalid trailing byte 41\n"},
        {"x\xE2\x82", {0x78}, "Error: Invalid trailing byte 0\n", 1510001,
         "Invalid trailing byte 0\n"},
        {"\xE2\x82\xC3\xA9", {0xE9}, "Error: Invalid trailing byte c3\n", 1510001,
         "Invalid trailing byte c3\n"},
    };
    for (const Utf8Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        // Filled with a value that no case produces, so the later check for a 0 after the last
        // code point proves that the decoder wrote the terminator.
        std::vector<unsigned> out(std::strlen(c.bytes) + 1, 0xDEAD);
        int n = -1;
        Raised r = raised([&] { n = TEXT__cs_utf8_to_unicode(c.bytes, out.data()); });
        // The raise leaves the call before n is assigned, so there is no count or output to look
        // at, and the case ends after the error has been checked.
        if (level() >= 1 && c.error1) {
            EXPECT_EQ(r.code, c.error1);
            EXPECT_EQ(r.message, c.message1);
            continue;
        }
        ASSERT_EQ(r.code, 0);
        ASSERT_EQ(n, int(c.level0.size()));
        for (size_t i = 0; i < c.level0.size(); ++i)
            EXPECT_EQ(out[i], c.level0[i]) << i;
        EXPECT_EQ(out[size_t(n)], 0u);
        if (c.log0) {
            EXPECT_NE(system_log().find(c.log0), std::string::npos);
        }
    }
    EXPECT_EQ(TEXT__cs_utf8_to_unicode(nullptr, nullptr), 0);
}

TEST_F(CodeSets, OverlongSeparatorNeverReachesALocaleString)
{
    // C0 AF is an overlong '/'. It decodes to U+FFFD, which row 1 can't represent, and so ends as
    // '#'. From level 1 on the conversion raises first, and the expectations inside the lambda are
    // reached at level 0 only.
    Raised r = raised([] {
        int status = 0;
        char *s = TEXT_cs_convert_to_codeset("..\xC0\xAF" "etc", -1, 1, &status);
        EXPECT_EQ(std::string(s).find('/'), std::string::npos);
        EXPECT_STREQ(s, "..#etc");
        EXPECT_EQ(status, TEXT_ERR_INVALID_CHARACTER);
        SM_free(s);
    });
    EXPECT_EQ(r.code, level() >= 1 ? 1510001 : 0);
}

TEST_F(CodeSets, Utf8EncodingAndCodePointsAboveThePlane)
{
    // Chosen at the limits of the encoded lengths: U+07FF is the last two-byte form and U+0800 the
    // first three-byte one. The expected size is 1 + 2 + 3 + 3 = 9 bytes, and the final 0 ends the
    // list without being counted.
    const unsigned cps[] = {0x41, 0x7FF, 0x800, 0xFFFF, 0};
    TEXT_p_t t = nullptr;
    EXPECT_EQ(TEXT_cs_unicode_to_utf8(cps, &t), 9);
    EXPECT_STREQ(t, "A\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF");
    EXPECT_EQ(pad_byte(t), 0xFE);
    TEXT_free(t);
    char buffer[16];
    EXPECT_EQ(TEXT__cs_unicode_to_utf8_buffer(cps, buffer), 9);
    EXPECT_STREQ(buffer, "A\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF");

    // A code point above U+FFFF ends the text there: the 'a' before it is kept, and the 'b' after
    // it is not written either.
    const unsigned beyond[] = {0x61, 0x1F600, 0x62, 0};
    TEXT_p_t cut = nullptr;
    Raised r = raised([&] { TEXT_cs_unicode_to_utf8(beyond, &cut); });
    if (level() >= 1) {
        EXPECT_EQ(r.code, 1510002);
        EXPECT_EQ(r.message, "unexpected unicode character 1f600\n");
    } else {
        EXPECT_STREQ(cut, "a");
        EXPECT_NE(system_log().find("Error: unexpected unicode character 1f600\n"),
                  std::string::npos);
        TEXT_free(cut);
    }
    // t still holds the address freed above, so the null check that follows shows that the call
    // resets the pointer even when it is given no list.
    EXPECT_EQ(TEXT_cs_unicode_to_utf8(nullptr, &t), 0);
    EXPECT_EQ(t, nullptr);
}

TEST_F(CodeSets, RunesAndValidation)
{
    Text t("\xEE\xA1\x81\xC3\xA9" "b"); /* U+E841 (the image of 'A'), e-acute, b */
    // The pointer is moved past each character that is read. The first character lies 0xE800 above
    // 'A' and is returned as the plain letter. At the end of the text the result is 0 and the
    // pointer stays where it is, so further calls don't run past the NUL.
    char *p = t;
    EXPECT_EQ(TEXT__to_rune(&p), 'A');
    EXPECT_EQ(TEXT__to_rune(&p), 0xE9);
    EXPECT_EQ(TEXT__to_rune(&p), 'b');
    EXPECT_EQ(*p, '\0');
    EXPECT_EQ(TEXT__to_rune(&p), 0);
    EXPECT_EQ(*p, '\0');

    /* The trailing-byte report of a rune drops the byte's top bit. */
    char bad[] = "\xC3\xC3\xA9";
    // The expected report says 43 because 0xC3 without its top bit is 0x43. At level 0 the pointer
    // moves by one byte only, so the second C3, which was refused as a trailing byte, can still
    // open the character C3 A9.
    char *q = bad;
    Raised r = raised([&] { EXPECT_EQ(TEXT__to_rune(&q), 0xFFFD); });
    if (level() >= 1) {
        EXPECT_EQ(r.code, 1510001);
        EXPECT_EQ(r.message, "Invalid trailing byte 43\n");
    } else {
        EXPECT_EQ(q, bad + 1);
        EXPECT_NE(system_log().find("Error: Invalid trailing byte 43\n"), std::string::npos);
    }

    struct Case {
        const char *utf8;
        int count;
        bool valid;
    };
    const Case cases[] = {{"", 0, true},          {"abc", 3, true},       {"\xC3\xA9x", 2, true},
                          {"\xC0\xAF", 1, true},  /* overlong forms pass validation */
                          {"a\x80" "b", 1, false}, {"ab\xC3", 2, false},   {"\xF0\x9F\x98\x80", 0, false},
                          {"x\xE2\x82y", 1, false}};
    for (const Case &c : cases) {
        TEXT_p_t s = TEXT__new_text(c.utf8, std::strlen(c.utf8));
        int count = -1;
        // At level 0 the function accepts faulty text as well, so its return value says nothing
        // there. The count does: at either level it is the number of characters before the first
        // fault.
        EXPECT_EQ(TEXT__validate_and_count(s, &count) != 0, level() == 0 || c.valid) << c.utf8;
        EXPECT_EQ(count, c.count) << c.utf8;
        TEXT__mm_free(s);
    }
}

TEST_F(CodeSets, ScramblingIsAReversibleShiftOfAscii)
{
    Text a("A");
    Text scrambled(TEXT_cs_scramble(a));
    EXPECT_STREQ(scrambled.get(), "\xEE\xA1\x81");
    Text back(TEXT_cs_descramble(scrambled));
    EXPECT_STREQ(back.get(), "A");
    // ASCII characters move up by 0xE800, so 'x', 0x78, becomes U+E878. Both other characters must
    // stay as they are: the accented letter is not ASCII, and U+E880 lies just above the range
    // U+E800 to U+E87F that the shift can produce, so descrambling must not touch it.
    Text mixed("x\xC3\xA9\xEE\xA2\x80"); /* x, e-acute, U+E880 */
    Text s2(TEXT_cs_scramble(mixed));
    EXPECT_STREQ(s2.get(), "\xEE\xA1\xB8\xC3\xA9\xEE\xA2\x80");
    Text d2(TEXT_cs_descramble(s2));
    EXPECT_STREQ(d2.get(), mixed.get());
}

TEST_F(CodeSets, WholeStringFailures)
{
    // The numbers directly below and above the rows 0 to 20 used in these tests. The error is
    // expected without regard to the checking level, in both directions.
    for (int bad : {-1, 21}) {
        Raised a = raised([&] { TEXT_cs_convert_to_utf8("x", bad, nullptr); });
        EXPECT_EQ(a.code, TEXT_ERR_LOCALE_NOT_SUPPORTED);
        EXPECT_EQ(a.message, "The locale is not supported \n ");
        Raised b = raised([&] { TEXT_cs_convert_to_codeset("x", -1, bad, nullptr); });
        EXPECT_EQ(b.code, TEXT_ERR_LOCALE_NOT_SUPPORTED);
    }
    TEXT_p_t t = nullptr;
    // With a null string the level decides whether an error is raised, but in either case no text
    // is returned and t stays null.
    Raised n = raised([&] { t = TEXT_cs_convert_to_utf8(nullptr, 1, nullptr); });
    EXPECT_EQ(n.code, level() >= 1 ? TEXT_ERR_NULL_POINTER : 0);
    if (level() >= 1) {
        EXPECT_EQ(n.message, "A null string has been passed\n");
    }
    EXPECT_EQ(t, nullptr);
    /* Row 0 refuses 8-bit bytes at every level. */
    Raised a8 = raised([] { TEXT_cs_convert_to_utf8("ok\xE9", 0, nullptr); });
    EXPECT_EQ(a8.code, TEXT_ERR_ASCII_8BIT);
    EXPECT_EQ(a8.message, "unexpected ASCII character \xE9\n");
    /* ... and writes '#' for code points beyond ASCII. */
    int status = 0;
    char *s = TEXT_cs_convert_to_codeset("a\xC3\xA9", -1, 0, &status);
    EXPECT_STREQ(s, "a#");
    EXPECT_EQ(status, TEXT_ERR_INVALID_CHARACTER);
    SM_free(s);
}

TEST_F(CodeSets, OmStringsInTheSessionCodeSet)
{
    ASSERT_EQ(TEXT_ask_locale_index(), 0) << "the tests run in an ASCII session";
    int status = -1;
    char *s = TEXT_cs_init_om_string("plain", &status);
    EXPECT_STREQ(s, "plain");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(SM_ask_type(s), 1); /* persistent */
    SM_free(s);
    // The byte E9 doesn't exist in an ASCII session. It is replaced by '#', the status tells the
    // caller, and the log quotes the original string; the call still returns a string that has to
    // be freed.
    s = TEXT_cs_init_om_string("caf\xE9", &status);
    EXPECT_STREQ(s, "caf#");
    EXPECT_EQ(status, TEXT_ERR_LEAD_BYTE_TOO_LONG);
    EXPECT_NE(system_log().find("***Failing string is :caf\xE9:\n"), std::string::npos);
    SM_free(s);
}

TEST_F(CodeSets, UpperCaseTable)
{
    struct Case {
        unsigned cp, upper;
    };
    // Besides ordinary pairs this lists letters that must stay unchanged although Unicode gives
    // some of them a capital, such as U+00B5 and U+0250. U+E861 and U+E87A are the scrambled 'a'
    // and 'z' and map to the scrambled capitals; U+E87B, the scrambled '{', is the first one past
    // them.
    const Case cases[] = {{0x61, 0x41},     {0x7A, 0x5A},     {0x41, 0x41},     {0xE0, 0xC0},
                          {0xFF, 0x178},    {0xB5, 0xB5},     {0x3B1, 0x391},   {0x3C2, 0x3A3},
                          {0x430, 0x410},   {0x561, 0x531},   {0x1E01, 0x1E00}, {0x1F80, 0x1F88},
                          {0x24D0, 0x24B6}, {0x2170, 0x2160}, {0xE861, 0xE841}, {0xE87A, 0xE85A},
                          {0xE87B, 0xE87B}, {0xFF41, 0xFF21}, {0xFF5A, 0xFF3A}, {0x4E00, 0x4E00},
                          {0x1F0, 0x1F0},   {0x195, 0x195},   {0x250, 0x250},   {0xFFFE, 0xFFFE}};
    for (const Case &c : cases)
        EXPECT_EQ(TEXT__cs_upper(c.cp), c.upper) << std::hex << c.cp;
    // The totals cover the entries that the list doesn't name. An added or a lost pair in U+0000
    // to U+05FF or U+1E00 to U+24FF changes a count even if every listed case still passes.
    int mapped_latin = 0, mapped_extended = 0;
    for (unsigned cp = 0; cp < 0x600; ++cp)
        mapped_latin += TEXT__cs_upper(cp) != cp;
    for (unsigned cp = 0x1E00; cp < 0x2500; ++cp)
        mapped_extended += TEXT__cs_upper(cp) != cp;
    EXPECT_EQ(mapped_latin, 389);
    EXPECT_EQ(mapped_extended, 258);
}

TEST_F(CodeSets, KoreanConversionNeedsAKoreanSession)
{
    EXPECT_EQ(TEXT__cs_korean(0xA7), 0x201Du);
    EXPECT_EQ(TEXT__cs_korean(0xFF01), 0xC8AEu);
    EXPECT_EQ(TEXT__cs_korean(0x41), 0x41u);
    testing::internal::CaptureStdout();
    // The converter would return 7, but the result is the length of the printed message, so the
    // refusal can be recognised neither by a zero nor by a negative value.
    int r = TEXT_cs_set_korean_conversion([](TEXT_cs_converter_fn_t) { return 7; });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "The -k option is only supported on Korean systems\n");
    EXPECT_EQ(r, int(out.size()));
}

/* ---- session code set ------------------------------------------------------------------------- */

TEST_F(CodeSets, CodePagesAndLinuxCodesetNames)
{
    struct Case {
        const char *code_page, *langinfo;
        int codeset;
    };
    // Several names lead to one row: 949 and EUC-KR both give 12, and 936, GBK and GB2312 give 13.
    // The result -2 stands for a character set that has no row, such as UTF-8 or KOI8-R, while a
    // null name is taken as ASCII, row 0.
    const Case cases[] = {
        {"437", "", 0},           {"932", "", 3},
        {"850", "", 1},           {"1251", "", 14},
        {"1253", "", 19},         {"1255", "", 15},
        {"1250", "", 16},         {"949", "", 12},
        {"950", "", 7},           {"936", "", 13},
        {"1252", "", 17},         {"", "ANSI_X3.4-1968", 0},
        {"", nullptr, 0},         {"ISO-8859-1", "ISO-8859-1", 1},
        {"eucJP", "EUC-JP", 2},   {"sjis", "SHIFT_JIS", 3},
        {"iso88594", "ISO-8859-4", 4}, {"ISO-8859-5", "ISO-8859-5", 5},
        {"iso88598", "ISO-8859-8", 6}, {"big5", "BIG5", 7},
        {"ISO-8859-2", "ISO-8859-2", 9}, {"eucKR", "EUC-KR", 12},
        {"GBK", "GBK", 13},       {"gb2312", "GB2312", 13},
        {"CP1251", "CP1251", 14}, {"CP1255", "CP1255", 15},
        {"CP1250", "CP1250", 16}, {"CP1252", "CP1252", 17},
        {"iso885915", "ISO-8859-15", 18}, {"CP1253", "CP1253", 19},
        {"ISO-8859-7", "ISO-8859-7", 20}, {"UTF-8", "UTF-8", -2},
        {"utf8", "UTF-8", -2},    {"koi8r", "KOI8-R", -2},
        {"", "ISO-8859-1", 1}, /* a name without '.' still has its character set */
    };
    for (const Case &c : cases)
        EXPECT_EQ(TEXT__cs_classify(c.code_page, c.langinfo), c.codeset)
            << c.code_page << " / " << (c.langinfo ? c.langinfo : "(null)");
}

/* Whether the process locale (set by TEXT_cs_get_codeset) uses UTF-8. */
bool utf8_run() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

TEST_F(CodeSets, SessionCodeSetOfTheProcessLocale)
{
    // This call comes first because it sets the process locale, and utf8_run() reads the character
    // set of that locale. Asked earlier, it could choose the wrong branch.
    char *code_page = nullptr;
    int codeset = TEXT_cs_get_codeset(&code_page);
    ASSERT_NE(code_page, nullptr);
    if (utf8_run()) {
        /* UTF-8 has no row: the configuration variable decides, else -1 (the text module then
           takes ASCII with a note). */
        EXPECT_STREQ(code_page, "UTF-8");
        EXPECT_EQ(codeset, -1);
        EXPECT_EQ(TEXT_ask_locale_index(), 0);
        EXPECT_NE(system_log().find("The locale you are in is not supported, it has been set to "
                                  "ASCII"),
                  std::string::npos);
        setenv("KVII_CODESET_NUMBER", "18", 1);
        EXPECT_EQ(TEXT_cs_get_codeset(&code_page), 18);
        setenv("KVII_CODESET_NUMBER", "99", 1); /* taken without a range check */
        EXPECT_EQ(TEXT_cs_get_codeset(&code_page), 99);
        // The variable belongs to the process, so it is removed again before the calls that
        // follow; otherwise it would go on deciding their code set.
        unsetenv("KVII_CODESET_NUMBER");
    } else {
        EXPECT_STREQ(code_page, "");
        EXPECT_EQ(codeset, 0);
        EXPECT_EQ(TEXT_ask_locale_index(), 0);
        setenv("KVII_CODESET_NUMBER", "18", 1); /* not asked: the locale has a row */
        EXPECT_EQ(TEXT_cs_get_codeset(&code_page), 0);
        unsetenv("KVII_CODESET_NUMBER");
    }
    /* Numbers keep the '.' whatever the locale. */
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    TEXT_cs_print_codeset();
    const std::string line = utf8_run() ? "Session is running in codeset UTF-8 -1\n"
                                        : "Session is running in codeset  0\n";
    EXPECT_NE(system_log().find(line), std::string::npos);
}

/* ---- real locales, compiled into the test's directory ------------------------------------- */

extern "C" char **environ;

/* Compiles a locale with localedef into dir; false when the tool or its sources are missing. */
bool compile_locale(const std::string &dir, const char *source, const char *charmap,
                    const std::string &name)
{
    // localedef writes to a directory when the output name contains a slash. Without the directory
    // in front it would try to add the locale to the system's own archive.
    std::string out = dir + "/" + name;
    const char *argv[] = {"localedef", "-i", source, "-f", charmap, out.c_str(), nullptr};
    pid_t pid;
    // posix_spawnp searches PATH and returns an error number instead of a process when it can't
    // start the tool. The cast is needed because its signature takes pointers to non-const
    // characters.
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool that was killed by a signal or ended with a nonzero status counts as a failure, and
    // the callers then skip their test instead of failing it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string locale_dir()
{
    return kvtest::tmp("locales");
}

TEST_F(CodeSets, SessionCodeSetOfLinuxLocales)
{
    if (level() != 1)
        GTEST_SKIP() << "compiling locales takes seconds: checked at level 1 only";
    const std::string dir = locale_dir();
    // The result is not checked, since the directory may already be there from another test that
    // uses the same path.
    mkdir(dir.c_str(), 0700);
    struct Case {
        const char *source, *charmap, *name;
        int codeset;
    };
    const Case cases[] = {{"ru_RU", "ISO-8859-5", "ru_RU.ISO-8859-5", 5},
                          {"zh_CN", "GBK", "zh_CN.GBK", 13},
                          {"el_GR", "ISO-8859-7", "el_GR.ISO-8859-7", 20}};
    // glibc looks for locales in this directory when the variable is set. It has to be in place
    // before the code set is asked for, because that call is what sets the process locale from the
    // environment.
    setenv("LOCPATH", dir.c_str(), 1);
    for (const Case &c : cases) {
        if (!compile_locale(dir, c.source, c.charmap, c.name))
            GTEST_SKIP() << "localedef cannot build " << c.name;
        setenv("LC_ALL", c.name, 1);
        char *code_page = nullptr;
        EXPECT_EQ(TEXT_cs_get_codeset(&code_page), c.codeset) << c.name;
        // The code page is the part of the locale name after the dot, so zh_CN.GBK gives GBK.
        EXPECT_STREQ(code_page, std::strchr(c.name, '.') + 1);
    }
    setenv("LC_ALL", "C", 1);
}

/* A whole session in a Japanese EUC locale. */
class EucSession : public CodeSets {
protected:
    void SetUp() override
    {
        // Reads the level from the environment because the base class's SetUp has not run yet.
        // GTEST_SKIP returns from this function, so a skipped test doesn't start the base setup at
        // all.
        const char *checking = std::getenv("KVII_CHECKING_LEVEL");
        if (!checking || std::strcmp(checking, "1") != 0)
            GTEST_SKIP() << "compiling locales takes seconds: checked at level 1 only";
        const std::string dir = locale_dir();
        mkdir(dir.c_str(), 0700);
        if (!compile_locale(dir, "ja_JP", "EUC-JP", "ja_JP.EUC-JP"))
            GTEST_SKIP() << "localedef cannot build ja_JP.EUC-JP";
        setenv("LOCPATH", dir.c_str(), 1);
        setenv("LC_ALL", "ja_JP.EUC-JP", 1);
        // Has to come last: the session takes its code set from the locale, so both variables must
        // be set before the base setup runs. With the order reversed the test would not find
        // itself in row 2.
        CodeSets::SetUp();
    }
};

TEST_F(EucSession, TextsConvertThroughTheSessionCodeSet)
{
    EXPECT_EQ(TEXT_ask_locale_index(), 2);
    Text hiragana(TEXT_init_string("\xA4\xA2\xA4\xA4 a \x8E\xB1")); /* a, i, ' a ', half-width A */
    EXPECT_STREQ(hiragana.get(), "\xE3\x81\x82\xE3\x81\x84 a \xEF\xBD\xB1");
    // Counts characters and not bytes: two hiragana, a space, 'a', a space and the half-width
    // katakana make 6, although the UTF-8 text is 12 bytes long.
    EXPECT_EQ(TEXT_count_characters(hiragana), 6);
    char *locale = nullptr;
    EXPECT_TRUE(TEXT_to_locale(&locale, hiragana));
    EXPECT_STREQ(locale, "\xA4\xA2\xA4\xA4 a \x8E\xB1");
    TEXT_free_locale(locale);
    /* Characters beyond the code set: '#', false, and a level-1 raise when converting in. */
    Text hangul("\xEA\xB0\x80");
    EXPECT_FALSE(TEXT_to_locale(&locale, hangul));
    EXPECT_STREQ(locale, "#");
    TEXT_free_locale(locale);
    // Raises because this fixture runs at level 1 only. The three bytes opened by 0x8F are a valid
    // EUC-JP form, but one from a character set that this row doesn't translate.
    Raised r = raised([] { TEXT_init_string("\x8F\xA2\xAF"); }); /* a JIS X 0212 form */
    EXPECT_EQ(r.code, TEXT_ERR_NO_TRANSLATION);
    /* The multi-byte code sets compare by the locale's collation. */
    Text a(TEXT_init_string("\xA4\xA2")), i(TEXT_init_string("\xA4\xA4"));
    EXPECT_EQ(TEXT_strcmp(a, i), -1);
    EXPECT_EQ(TEXT_strcmp(i, a), 1);
}

} // namespace
