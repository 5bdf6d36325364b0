// Binary and ASCII machine data files: the record reader on byte buffers (current and legacy
// layouts, rejected and damaged records), the line parsers and writer, continuation lines, and
// a full round trip of working data through both forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <torvo/fm.h>
#include <torvo/sys.h>

#include "machine_data/model/defaults.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdfascii.h"
#include "machine_data/model/mdfbin.h"
#include "tools/kv_test_support.h"

namespace {

using Words = std::vector<int32_t>;

/* The header line every machine data text begins with. */
const std::string kHeader = "C0,$$ZARV REL = 16.0.3, DATA UNITS = inches\n";

std::vector<uint8_t> bytes_of(const std::vector<Words> &records)
{
    std::vector<uint8_t> b;
    for (const Words &r : records)
        for (int32_t w : r) {
            uint8_t x[4];
            std::memcpy(x, &w, 4);
            b.insert(b.end(), x, x + 4);
        }
    return b;
}

struct VectorLines : mdf::LineSink {
    std::vector<std::string> lines;
    int put(const std::string &l) override
    {
        lines.push_back(l);
        return 0;
    }
};

struct VectorWords : mdf::WordSink {
    std::vector<Words> records;
    int put(const Words &w) override
    {
        records.push_back(w);
        return 0;
    }
};

void start_defaults()
{
    const int32_t mode = 0;
    intdat_(&mode);
    intchr_();
    intmdf_();
}

TEST(MdfBinary, ReaderSkipsRejectedRecordsAndGoesOn)
{
    const int32_t v1603 = 1603, one = 1;
    std::vector<Words> recs = {
        mdf::encode(MDF_C, 0, mdf::pack_text("$$ZARV REL = 16.0.3, DATA UNITS = inches")),
        mdf::encode(MDF_I, 8005, {&v1603, 1}),
        mdf::encode(7, 1, {&one, 1}),                       // unknown kind
        mdf::encode(MDF_I, 8108, {&one, 1}),                // entry out of range
        mdf::encode(MDF_I, 5, {}),                          // N = 3: no payload
        mdf::encode(MDF_C, 5, Words(67, 0x41414141)),       // longer than the 66-word buffer
        mdf::encode(MDF_R, 4, Words{0, 0x7ff80000}),             // a quiet NaN
        mdf::encode(MDF_M, 4, Words{1, 0x7ff00000}),             // a signalling NaN
        mdf::encode(MDF_R, 5, Words{0, 0x7ff00000}),             // infinity fits no field
        mdf::encode(MDF_R, 6, mdf::pack_real(1e200)),            // nor does 1e200
        mdf::encode(MDF_R, 3, mdf::pack_real(2.5)),
    };
    const auto b = bytes_of(recs);
    mdf::ByteSource src(b);
    std::vector<int> statuses;
    mdf::Record rec;
    for (;;) {
        rec = {};
        int s = mdf::read_record(src, rec);
        statuses.push_back(s);
        if (s == MDF_EOF)
            break;
    }
    EXPECT_EQ(statuses, (std::vector<int>{0, 0, MDF_REJECTED, MDF_REJECTED, MDF_REJECTED,
                                          MDF_REJECTED, MDF_REJECTED, MDF_REJECTED, MDF_REJECTED,
                                          MDF_REJECTED, 0, MDF_EOF}));
    EXPECT_EQ(src.remaining(), 0u);
}

TEST(MdfBinary, LastGoodRecordIsReadAfterRejectedOnes)
{
    const int32_t one = 1;
    const auto b = bytes_of({mdf::encode(7, 1, {&one, 1}), mdf::encode(MDF_R, 3, mdf::pack_real(2.5))});
    mdf::ByteSource src(b);
    mdf::Record rec;
    EXPECT_EQ(mdf::read_record(src, rec), MDF_REJECTED);
    rec = {};
    ASSERT_EQ(mdf::read_record(src, rec), 0);
    EXPECT_EQ(rec.kind, MDF_R);
    EXPECT_EQ(rec.entry, 3);
    EXPECT_EQ(mdf::unpack_real(rec.payload), 2.5);
}

TEST(MdfBinary, DamagedAndTruncatedFilesEndTheRead)
{
    // A count below the three header words cannot be skipped: the file is damaged.
    for (int32_t n : {2, 0, -5}) {
        const auto b = bytes_of({{n, MDF_I, 1, 7}});
        mdf::ByteSource src(b);
        mdf::Record rec;
        EXPECT_EQ(mdf::read_record(src, rec), MDF_DAMAGED) << n;
    }
    // A record cut short is the end of the file, also when it is being skipped.
    for (const Words &w : {Words{5, MDF_R, 1, 0}, Words{5, 9, 1}, Words{4, MDF_I}}) {
        const auto b = bytes_of({w});
        mdf::ByteSource src(b);
        mdf::Record rec;
        EXPECT_EQ(mdf::read_record(src, rec), MDF_EOF);
    }
    // A huge count of a rejected record is skipped up to the end of the data, never beyond it.
    const auto b = bytes_of({{32767, MDF_C, 5, 1, 2, 3}});
    mdf::ByteSource src(b);
    mdf::Record rec;
    EXPECT_EQ(mdf::read_record(src, rec), MDF_EOF);
}

TEST(MdfBinary, TextBytesAbove127AreKept)
{
    // A text is read byte for byte: removing a byte of a UTF-8 character would shift the rest.
    std::string t = "A\xC3" "B\x80" "CD";
    const auto b = bytes_of({mdf::encode(MDF_C, 5, mdf::pack_text(t))});
    mdf::ByteSource src(b);
    mdf::Record rec;
    ASSERT_EQ(mdf::read_record(src, rec), 0);
    EXPECT_EQ(rec.p, 2);
    EXPECT_EQ(std::string(rec.text()), t + std::string(2, '\0'));
    // A C(5)-wide entry (5 characters) is two payload words: the text and three zero bytes.
    EXPECT_EQ(mdf::encode(MDF_C, 5, mdf::pack_text("ABCDE")),
              (Words{5, 3, 5, 0x44434241, 0x45}));
}

TEST(MdfBinary, LegacyRecordsOf16BitUnits)
{
    // Units in host order: count, kind, entry, payload.
    const auto units = [](std::vector<int16_t> u) {
        std::vector<uint8_t> b(u.size() * 2);
        std::memcpy(b.data(), u.data(), b.size());
        return b;
    };
    double v = -12.75;
    int16_t rv[4];
    std::memcpy(rv, &v, 8);
    std::vector<uint8_t> b = units({4, 1, 77, -3});
    const auto r = units({7, 2, 9, rv[0], rv[1], rv[2], rv[3]});
    const auto c = units({6, 3, 5, 0x4241, 0x0043, 0, 0});  // "ABC" and two zero units
    b.insert(b.end(), r.begin(), r.end());
    b.insert(b.end(), c.begin(), c.end());
    mdf::ByteSource src(b);
    mdf::Record rec;
    ASSERT_EQ(mdf::read_record(src, rec), 0);
    EXPECT_EQ(rec.kind, MDF_I);
    EXPECT_EQ(rec.entry, 77);
    EXPECT_EQ(rec.payload[0], -3);
    rec = {};
    ASSERT_EQ(mdf::read_record(src, rec), 0);
    EXPECT_EQ(rec.kind, MDF_R);
    EXPECT_EQ(mdf::unpack_real(rec.payload), -12.75);
    rec = {};
    ASSERT_EQ(mdf::read_record(src, rec), 0);
    EXPECT_EQ(rec.kind, MDF_C);
    EXPECT_EQ(rec.p, 1);
    EXPECT_EQ(std::string(rec.text()), std::string("ABC\0", 4));
    rec = {};
    EXPECT_EQ(mdf::read_record(src, rec), MDF_EOF);
}

struct ParseCase {
    const char *line;
    int32_t entry;
    int32_t value;
};

TEST(MdfAscii, IntegerAndLogicalParsers)
{
    // A sign before or a '-' after the digits, blanks around them; anything else is no integer
    // (payload count 0), and so is a value beyond 32 bits. An entry that is no number is -1.
    const struct {
        const char *line;
        int32_t entry;
        int32_t value;
        bool valid;
    } ints[] = {{"I12,-5", 12, -5, true}, {"I12,5-", 12, -5, true}, {"I12,+7", 12, 7, true},
                {"I8005,1603  ", 8005, 1603, true}, {"I1,2147483647", 1, 2147483647, true},
                {"I1,-2147483648", 1, INT32_MIN, true}, {"I1,2147483648", 1, 0, false},
                {"I1,4294967301", 1, 0, false}, {"I12,1.5", 12, 0, false}, {"I7,", 7, 0, false},
                {"I7", 7, 0, false}, {"I3,+ 4 2", 3, 0, false}, {"I136,abc", 136, 0, false},
                {"I3,-5-", 3, 0, false}, {"I3,0x10", 3, 0, false}, {"I3,1e3", 3, 0, false},
                {"I1x,5", -1, 5, true}, {"I4294967297,5", -1, 5, true}};
    for (const auto &c : ints) {
        int32_t entry = 0, p = 0, payload[66] = {};
        const int32_t len = static_cast<int32_t>(std::strlen(c.line));
        getint_(c.line, &len, &entry, payload, &p, len);
        EXPECT_EQ(entry, c.entry) << c.line;
        EXPECT_EQ(payload[0], c.value) << c.line;
        EXPECT_EQ(p, c.valid ? 1 : 0) << c.line;
    }
    const ParseCase lgs[] = {{"L12,T", 12, 'T'}, {"L12,F", 12, 'F'}, {"L12,X", 12, 0},
                             {"L12, t", 12, 'T'}, {"L12,TF", 12, 'F'}, {"L12,XXT", 12, 0}};
    for (const ParseCase &c : lgs) {
        int32_t entry = 0, p = 0, payload[66] = {};
        const int32_t len = static_cast<int32_t>(std::strlen(c.line));
        getlgi_(c.line, &len, &entry, payload, &p, len);
        EXPECT_EQ(payload[0], c.value) << c.line;
    }
}

TEST(MdfAscii, RealTextAndParserAgree)
{
    const struct {
        double v;
        const char *text;
    } cases[] = {{5, "5.0"}, {0.25, ".250"}, {-999, "-999.0"}, {2.125, "2.1250"}, {0, "0.0"},
                 {-0.5, "-.50"}, {1.2345678901, "1.2345678901"}, {-939, "-939.0"},
                 {1.0 / 3.0, ".3333333333333333"}, {-2.0 / 3.0, "-.6666666666666666"},
                 {0.019 / 25.4, ".0007480314960629921"},
                 // a unit off the ten-decimal text is no longer that text: it would not read back
                 {0.00999999999999999800, ".009999999999999998"},
                 {999.98999999999990, "999.9899999999999"}, {0.1 + 0.2, ".30000000000000004"},
                 {1e7, "10000000.0"}, {1e6, "1000000.0"}, {1e15, "1000000000000000.0"},
                 {-0.0, "-0.0"}};
    for (const auto &c : cases) {
        EXPECT_EQ(mdf::real_text(c.v), c.text);
        const std::string line = std::string("R5,") + c.text;
        int32_t entry = 0, p = 0, payload[66] = {};
        const int32_t len = static_cast<int32_t>(line.size());
        getrel_(line.data(), &len, &entry, payload, &p, len);
        EXPECT_EQ(entry, 5);
        EXPECT_EQ(p, 2);
        const double back = mdf::unpack_real(payload);
        EXPECT_EQ(std::memcmp(&back, &c.v, 8), 0) << line;
        EXPECT_EQ(mdf::real_text(mdf::unpack_real(payload)), c.text) << line;
    }
}

/* The largest and smallest reals, as a binary file can hold them, are written with the
   floating-point traps on as the basics leave them: taking their unit in the last place must
   not overflow. */
TEST(MdfAscii, RealTextOfExtremeValuesWithTheTrapsOn)
{
    fenv_t before;
    fegetenv(&before);
    feenableexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
    for (double v : {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0), DBL_MIN, -std::numeric_limits<double>::denorm_min()})
        EXPECT_FALSE(mdf::real_text(v).empty()) << v;
    EXPECT_EQ(fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO), 0);
    fesetenv(&before);
}

TEST(MdfAscii, RealParserTakesNumbersOnly)
{
    // Valid: a sign before or a '-' after the digits, at most one point, blanks around; the
    // value is the nearest double (as strtod gives it). Anything else, and a magnitude outside
    // a real's field, is no real (payload count 0).
    const struct {
        const char *value;
        bool valid;
    } cases[] = {{"1.5-", true}, {"-.5", true}, {"+2.5", true}, {"  7.25  ", true}, {"5.", true},
                 {"1000000.0", true}, {"10000000.0000000022", true}, {"0.1", true},
                 {"0000000000000000000001.0", true}, {"123456789012345678901234567890.5", true},
                 {".0000000000000000000000000000000000000000000000000000000000000000000001", true},
                 {"1.2.3", false}, {" + 2 5 ", false}, {"", false}, {".", false}, {"-", false},
                 {"1E3", false}, {"1e999", false}, {"0x10", false}, {"nan", false}, {"inf", false},
                 {"--1", false}, {"-1-", false}, {"1,5", false}, {"abc", false}};
    for (const auto &c : cases) {
        const std::string line = std::string("R5,") + c.value;
        int32_t entry = 0, p = 0, payload[66] = {};
        const int32_t len = static_cast<int32_t>(line.size());
        getrel_(line.data(), &len, &entry, payload, &p, len);
        EXPECT_EQ(p, c.valid ? 2 : 0) << line;
        if (!c.valid)
            continue;
        std::string plain = c.value;
        const bool negative = plain.find('-') != std::string::npos;
        plain.erase(std::remove_if(plain.begin(), plain.end(),
                                   [](char ch) { return ch == ' ' || ch == '-' || ch == '+'; }),
                    plain.end());
        double want = std::strtod(plain.c_str(), nullptr);
        want = negative ? -want : want;
        const double got = mdf::unpack_real(payload);
        EXPECT_EQ(std::memcmp(&got, &want, 8), 0) << line << " " << got;
    }
    // The field: up to below 1e200, down to 1e-200.
    const std::string huge = "1" + std::string(200, '0') + ".0";
    const std::string tiny = "." + std::string(200, '0') + "1";
    for (const std::string &v : {huge, tiny}) {
        double got = 0.0;
        EXPECT_FALSE(mdf::parse_real(std::string_view(v), got)) << v;
    }
}

TEST(MdfAscii, EveryDefaultRealSurvivesASaveBitForBitAndKeepsItsText)
{
    // Every default real reads back with the same bits and writing it again gives the same
    // text; the metric ones keep their ten decimals. (The few defaults that ten decimals do not
    // hold, 1/3 and an inch value made from millimetres, are inch values.)
    start_defaults();
    int checked = 0, exact = 0;
    const auto check = [&](double v, const char *what, int n, bool metric) {
        const std::string text = mdf::real_text(v);
        const double back = mdf::parse_real(text);
        EXPECT_EQ(std::memcmp(&back, &v, 8), 0) << what << n << " " << text;
        EXPECT_EQ(mdf::real_text(back), text) << what << n;
        const bool ten_decimals = text.size() - text.find('.') - 1 <= 10;
        exact += !ten_decimals;
        if (metric) {
            EXPECT_TRUE(ten_decimals) << what << n << " " << text;
        }
        ++checked;
    };
    for (int n = 1; n <= MD_NR; ++n)
        check(md::R(n), "R", n, false);
    for (int n = 1; n <= MD_NM; ++n)
        check(md::M(n), "M", n, false);
    intmet_();
    for (int n = 1; n <= MD_NM; ++n)
        check(md::M(n), "metric M", n, true);
    EXPECT_EQ(checked, MD_NR + 2 * MD_NM);
    EXPECT_EQ(exact, 3); // R(1262), R(1263), M(55)
}

TEST(MdfAscii, LinesOfRecords)
{
    int32_t version = 0;
    mdf::Record rec;
    rec.kind = MDF_I;
    rec.entry = 8005;
    rec.p = 1;
    rec.payload[0] = 1603;
    EXPECT_EQ(mdf::format_line(rec, version), "I8005,1603  ");
    EXPECT_EQ(version, 1603);
    mdf::Record c;
    c.kind = MDF_C;
    c.entry = 4;
    const Words blank = mdf::pack_text("          ");
    std::copy(blank.begin(), blank.end(), c.payload);
    c.p = static_cast<int32_t>(blank.size());
    EXPECT_EQ(mdf::format_line(c, version), "C4, ");
    // History lines of old releases, by the version seen so far.
    c.entry = 1108;
    int32_t old = 1200;
    EXPECT_EQ(mdf::format_line(c, old).substr(0, 3), "H1,");
    EXPECT_EQ(mdf::format_line(c, version).substr(0, 6), "C1108,");
}

TEST(MdfAscii, ContinuationAndTextsEndingWithAComma)
{
    // A line ending with a comma draws the next line in.
    mdf::TextLines in(kHeader + "C6,abc,\r\ndef\nI3,4\n\n  \nX1,2\n");
    VectorWords out;
    testing::internal::CaptureStdout();
    ASSERT_EQ(mdf::ascii_to_binary(in, out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " MDFA line 7: INVALID RECORD FORMAT IN MDF FILE\n RECORD X1,2 WILL BE IGNORED\n");
    ASSERT_EQ(out.records.size(), 3u);
    EXPECT_EQ(out.records[1], mdf::encode(MDF_C, 6, mdf::pack_text("abc,def")));
    // The writer keeps a text ending with a comma apart from the next record, whatever the
    // padding would have left at the end of the line.
    for (const char *t : {"ab,", "abcd,", "abcdefg,", ","}) {
        mdf::Record rec;
        rec.kind = MDF_C;
        rec.entry = 6;
        const Words w = mdf::pack_text(t);
        std::copy(w.begin(), w.end(), rec.payload);
        rec.p = static_cast<int32_t>(w.size());
        int32_t version = 0;
        const std::string line = mdf::format_line(rec, version);
        EXPECT_NE(line.back(), ',') << t;
        EXPECT_EQ(line.size() % 4, 0u);
        mdf::TextLines back(kHeader + line + "\nI3,4\n");
        VectorWords got;
        ASSERT_EQ(mdf::ascii_to_binary(back, got), 0);
        ASSERT_EQ(got.records.size(), 3u) << t;
        EXPECT_EQ(got.records[2], (Words{4, MDF_I, 3, 4}));
    }
}

TEST(MdfAscii, ConverterReportsUnknownKindsAndSkipsOtherRejects)
{
    const int32_t one = 1;
    const auto b = bytes_of({mdf::encode(9, 44, {&one, 1}), mdf::encode(MDF_I, 9000, {&one, 1}),
                             mdf::encode(MDF_I, 3, {&one, 1})});
    mdf::ByteSource src(b);
    VectorLines out;
    testing::internal::CaptureStdout();
    EXPECT_EQ(mdf::binary_to_ascii(src, out), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "INVALID RECORD FORMAT IN MDF FILE\nRECORD 44 WILL BE IGNORED\n");
    EXPECT_EQ(out.lines, (std::vector<std::string>{"I3,1"}));
    // A damaged file stops the conversion.
    const auto d = bytes_of({{1, 1, 1}});
    mdf::ByteSource dsrc(d);
    EXPECT_EQ(mdf::binary_to_ascii(dsrc, out), MDF_DAMAGED);
}

// The converter fills one record again and again: each line must be the one its record gives
// read alone, whatever longer record came before it (a real of one word, a legacy real of two
// units and a short text after long texts).
TEST(MdfAscii, EachLineIsWhatItsRecordGivesAlone)
{
    // The low word of a real alone (its high word is 0 when read alone): 0.0.
    const int32_t low = 0, word = 0x20202054; // word: "T   "
    std::vector<Words> records = {
        mdf::encode(MDF_C, 5, mdf::pack_text(std::string(40, 'X'))),
        mdf::encode(MDF_R, 7, {&low, 1}),
        mdf::encode(MDF_H, 9, mdf::pack_text("A LONG HISTORY TEXT OF SEVERAL WORDS")),
        mdf::encode(MDF_C, 6, mdf::pack_text("AB")),
        mdf::encode(MDF_L, 12, {&word, 1}),
        mdf::encode(MDF_C, 8, mdf::pack_text(std::string(64, 'Y'))),
    };
    std::vector<std::vector<uint8_t>> alone;
    for (const Words &r : records)
        alone.push_back(bytes_of({r}));
    // A legacy real of two 16-bit units (count 5, kind R, entry 3): its low word only.
    const std::vector<int16_t> legacy = {5, MDF_R, 3, 0, 0};
    std::vector<uint8_t> lb(legacy.size() * 2);
    std::memcpy(lb.data(), legacy.data(), lb.size());
    alone.insert(alone.begin() + 3, lb);

    std::vector<std::string> expected;
    std::vector<uint8_t> all;
    for (const auto &b : alone) {
        mdf::ByteSource src(b);
        mdf::Record rec;
        int32_t version = 0;
        if (mdf::read_record(src, rec) == 0)
            expected.push_back(mdf::format_line(rec, version));
        all.insert(all.end(), b.begin(), b.end());
    }
    ASSERT_EQ(expected.size(), alone.size());
    mdf::ByteSource src(all);
    VectorLines out;
    ASSERT_EQ(mdf::binary_to_ascii(src, out), 0);
    EXPECT_EQ(out.lines, expected);
}

TEST(MdfAscii, EmptyTextIsTwoBlanks)
{
    int32_t entry = 0, p = 0, payload[66] = {};
    const int32_t len = 4;
    getchr_("C12,", &len, &entry, payload, &p, 4);
    EXPECT_EQ(entry, 12);
    EXPECT_EQ(p, 1);
    EXPECT_EQ(std::memcmp(payload, "  \0\0", 4), 0);
}

TEST(MdfAscii, ContinuationIsCapped)
{
    std::string text = kHeader + "C6,";
    for (int i = 0; i < 2000; ++i)
        text += "abcdefghij,\n";
    text += "end\nI3,4\n";
    mdf::TextLines in(text);
    VectorWords out;
    ASSERT_EQ(mdf::ascii_to_binary(in, out), 0);
    ASSERT_EQ(out.records.size(), 3u);
    EXPECT_EQ(out.records[1].size(), 3u + MDF_PAYLOAD_WORDS);
    EXPECT_EQ(out.records[2], (Words{4, MDF_I, 3, 4}));
}

TEST(MdfFile, WorkingDataRoundTripThroughBothForms)
{
    start_defaults();
    md::I(8005) = 1603;
    md::I(17) = -42;
    md::R(5) = -0.5;
    md::R(6) = 0.019;
    md::M(3) = 25.4;
    md::C(5).set("ABCDE");
    md::C(6).set("comma,");
    md::set_L(12, !md::Lt(12));
    md::H(1).set("FIRST HISTORY LINE");
    md::H(2).set("SECOND");
    md::C(490).set("16.0.3");
    const std::vector<Words> recs = mdf::collect_records();
    const md_icomon_t i = icomon_;
    const md_rcomon_t r = rcomon_;
    const md_mcomon_t m = mcomon_;
    const md_lcomon_t l = lcomon_;
    const md_ccomon_t c = ccomon_;
    const md_hcomon_t h = hcomon_;

    const auto b = bytes_of(recs);
    mdf::ByteSource src(b);
    VectorLines lines;
    ASSERT_EQ(mdf::binary_to_ascii(src, lines), 0);
    ASSERT_GE(lines.lines.size(), 2u);
    EXPECT_EQ(lines.lines[0].rfind("C0,$$ZARV REL = 16.0.3, DATA UNITS = ", 0), 0u);
    std::string text;
    for (const std::string &line : lines.lines)
        text += line + "\n";
    mdf::TextLines in(text);
    VectorWords words;
    ASSERT_EQ(mdf::ascii_to_binary(in, words), 0);
    EXPECT_EQ(words.records.size(), recs.size());

    // Load into fresh defaults.
    std::memset(&hcomon_, ' ', sizeof hcomon_);
    rstmdf_();
    const auto b2 = bytes_of(words.records);
    mdf::ByteSource src2(b2);
    int history = 0;
    for (;;) {
        mdf::Record rec;
        const int s = mdf::read_record(src2, rec);
        if (s == MDF_EOF)
            break;
        ASSERT_EQ(s, 0);
        mdf::apply_record(rec, history);
    }
    EXPECT_EQ(history, 2);
    EXPECT_EQ(std::memcmp(&i, &icomon_, sizeof i), 0);
    EXPECT_EQ(std::memcmp(&r, &rcomon_, sizeof r), 0);
    EXPECT_EQ(std::memcmp(&m, &mcomon_, sizeof m), 0);
    EXPECT_EQ(std::memcmp(&l, &lcomon_, sizeof l), 0);
    EXPECT_EQ(std::memcmp(h.h, hcomon_.h, sizeof h.h[0] * 2), 0);
    // C(111) is never loaded; everything else of the character entries is.
    md::C(111).set(std::string_view(c.c + md::c_start(111) - 1, 3));
    EXPECT_EQ(std::memcmp(&c, &ccomon_, MD_C_END - 1), 0);
}

TEST(MdfFile, LoadRules)
{
    start_defaults();
    int history = 0;
    const auto apply = [&](const Words &w) {
        const auto b = bytes_of({w});
        mdf::ByteSource src(b);
        mdf::Record rec;
        ASSERT_EQ(mdf::read_record(src, rec), 0);
        mdf::apply_record(rec, history);
    };
    const std::string c111(md::C(111).view());
    apply(mdf::encode(MDF_C, 111, mdf::pack_text("9.9")));
    EXPECT_EQ(md::C(111).view(), c111);
    // Old files keep history lines as C(1108..2106) until version 1300.
    md::I(8005) = 1200;
    apply(mdf::encode(MDF_C, 1108, mdf::pack_text("OLD HISTORY")));
    EXPECT_EQ(history, 1);
    EXPECT_EQ(md::H(1).trimmed(), "OLD HISTORY");
    md::I(8005) = 1300;
    apply(mdf::encode(MDF_C, 1108, mdf::pack_text("NOW C1108")));
    EXPECT_EQ(md::C(1108).trimmed(), "NOW C1108");
    apply(mdf::encode(MDF_C, 1500, mdf::pack_text("IGNORED")));
    EXPECT_EQ(history, 1);
    const bool l12 = md::Lt(12);
    const int32_t x = 'X';
    apply(mdf::encode(MDF_L, 12, {&x, 1}));
    EXPECT_EQ(md::Lt(12), l12);
    const int32_t t = ' ' | ('t' << 8);
    apply(mdf::encode(MDF_L, 12, {&t, 1}));
    EXPECT_TRUE(md::Lt(12));
}

} // namespace

namespace {

std::string name132(const std::string &s)
{
    std::string n = s;
    n.resize(132, ' ');
    return n;
}

/* An open channel of a file for reading. */
int read_channel(const std::string &path)
{
    CMSG name{};
    name.count = static_cast<uint32_t>(path.size());
    std::memcpy(name.text, path.data(), name.count);
    const int access = 1, type = 26;
    int channel = -1;
    fm1000_(&name, &access, &type, &channel);
    return channel;
}

void close_channel(int channel)
{
    const int keep = 0;
    int status = 0;
    fm1400_(&channel, &keep, &status);
}

TEST(MdfFiles, ConvertersOnRealFiles)
{
    SYS_init_basics();
    const std::string dir = kvtest::tmp_dir();
    const std::string ascii = dir + "/mill.mdfa";
    const std::string text = "C0,$$ZARV REL = 16.0.3, DATA UNITS = inches\n"
                             "I8005,1603  \n"
                             "R5,-.50\n"
                             "C5,AB,\n"
                             "CD \n"
                             "L12,T   \n"
                             "H1,FIRST HISTORY LINE  \n";
    kvtest::write_file(ascii, text);
    const std::string a = name132(ascii), b = name132(dir + "/mill.mdf"),
                      back = name132(dir + "/back.mdfa");
    testing::internal::CaptureStdout();
    mdfa2b_(a.data(), b.data(), 132, 132);
    mdfb2a_(b.data(), back.data(), 132, 132);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Lines padded to a multiple of four; the continued text is joined into one line.
    EXPECT_EQ(kvtest::read_file(dir + "/back.mdfa"), "C0,$$ZARV REL = 16.0.3, DATA UNITS = inches \n"
                                         "I8005,1603  \n"
                                         "R5,-.50 \n"
                                         "C5,AB,CD\n"
                                         "L12,T   \n"
                                         "H1,FIRST HISTORY LINE   \n");
    // The binary records, read through a channel.
    int channel = read_channel(dir + "/mill.mdf");
    ASSERT_GE(channel, 0);
    int32_t p = 0, kind = 0, entry = 0, payload[66] = {}, status = 0;
    std::vector<int32_t> kinds;
    for (;;) {
        std::memset(payload, 0, sizeof payload);
        redmdf_(&channel, &p, &kind, &entry, payload, &status);
        if (status != 0)
            break;
        kinds.push_back(kind);
    }
    EXPECT_EQ(status, -23);
    EXPECT_EQ(kinds, (std::vector<int32_t>{3, 1, 2, 3, 4, 6}));
    close_channel(channel);
}

TEST(MdfFiles, ConversionThatFailsReadingLeavesNoOutput)
{
    // A directory opens as a binary file but fails at its first read (it holds an entry, so
    // that no file system gives it a size too small to be read at all).
    SYS_init_basics();
    const std::string dir = kvtest::tmp_dir();
    ASSERT_EQ(::mkdir((dir + "/unreadable.mdf").c_str(), 0700), 0);
    std::ofstream(dir + "/unreadable.mdf/entry");
    std::ofstream(dir + "/old.mdfa") << "old contents";
    const std::string b = name132(dir + "/unreadable.mdf");
    for (const char *out : {"new.mdfa", "old.mdfa"}) {
        SCOPED_TRACE(out);
        const std::string a = name132(dir + "/" + out);
        testing::internal::CaptureStdout();
        mdfb2a_(b.data(), a.data(), 132, 132);
        EXPECT_NE(testing::internal::GetCapturedStdout(), ""); // the failure is reported
    }
    EXPECT_FALSE(std::ifstream(dir + "/new.mdfa").good());
    EXPECT_EQ(kvtest::read_file(dir + "/old.mdfa"), "old contents");
}

TEST(MdfFiles, ReadingAheadGivesWhatTheChannelGives)
{
    // A file larger than what is read ahead at a time, ending in half a word: every request,
    // of words or units, small or larger than the piece read ahead, gives the same status and
    // bytes from both sources, up to the last half word, and the end after it.
    SYS_init_basics();
    const std::string path = kvtest::tmp_dir() + "/ahead.mdf";
    std::string bytes(4 * 12000 + 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    kvtest::write_file(path, bytes);
    const struct {
        bool words;
        int n;
    } requests[] = {{true, 1}, {true, 2}, {true, 66}, {false, 1}, {true, 3}, {false, 128},
                    {true, 0}, {true, 9000}, {true, 64}, {false, 5}, {true, 2500}, {true, 4},
                    {true, 1}, {false, 1}, {false, 1}, {true, 1}, {true, 290}, {false, 1},
                    {true, 1}, {false, 1}};
    const int direct = read_channel(path), ahead = read_channel(path);
    ASSERT_GE(direct, 0);
    ASSERT_GE(ahead, 0);
    mdf::ChannelSource by_channel(direct);
    mdf::ReadAheadSource read_ahead(ahead);
    size_t given = 0;
    std::vector<int> statuses;
    for (const auto &r : requests) {
        SCOPED_TRACE(testing::Message() << r.n << (r.words ? " words" : " units") << " at byte "
                                        << given);
        std::vector<int32_t> a(static_cast<size_t>(r.n) + 1, -1), b = a;
        const int sa = r.words ? by_channel.words(r.n, a.data())
                               : by_channel.units(r.n, reinterpret_cast<int16_t *>(a.data()));
        const int sb = r.words ? read_ahead.words(r.n, b.data())
                               : read_ahead.units(r.n, reinterpret_cast<int16_t *>(b.data()));
        ASSERT_EQ(sb, sa);
        ASSERT_EQ(b, a);
        statuses.push_back(sa);
        if (sa == 0)
            given += static_cast<size_t>(r.n) * (r.words ? 4 : 2);
    }
    // Everything up to the last half word was given; then the end, told again.
    EXPECT_EQ(given, bytes.size());
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), std::ssize(statuses) - 2);
    EXPECT_EQ(statuses.back(), MDF_EOF);
    close_channel(direct);
    close_channel(ahead);
}

TEST(MdfFiles, ReadingAheadTellsAFailureOfTheChannel)
{
    // A directory opens as a binary file but fails at its first read: the failure is told as
    // the channel tells it, and again by the next request.
    SYS_init_basics();
    const std::string dir = kvtest::tmp_dir();
    ASSERT_EQ(::mkdir((dir + "/unreadable_ahead.mdf").c_str(), 0700), 0);
    std::ofstream(dir + "/unreadable_ahead.mdf/entry");
    const int direct = read_channel(dir + "/unreadable_ahead.mdf"),
              ahead = read_channel(dir + "/unreadable_ahead.mdf");
    ASSERT_GE(direct, 0);
    ASSERT_GE(ahead, 0);
    mdf::ChannelSource by_channel(direct);
    mdf::ReadAheadSource read_ahead(ahead);
    int32_t a[4] = {}, b[4] = {};
    const int failure = by_channel.words(1, a);
    ASSERT_LT(failure, 0);
    EXPECT_NE(failure, MDF_EOF);
    EXPECT_EQ(read_ahead.words(1, b), failure);
    EXPECT_EQ(read_ahead.units(1, reinterpret_cast<int16_t *>(b)), failure);
    close_channel(direct);
    close_channel(ahead);
}

TEST(MdfFiles, MissingInputIsReported)
{
    SYS_init_basics();
    const std::string dir = kvtest::tmp_dir();
    const std::string a = name132(dir + "/none.mdfa"), b = name132(dir + "/none.mdf");
    testing::internal::CaptureStdout();
    mdfa2b_(a.data(), b.data(), 132, 132);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("*********" + dir + "/none.mdfa*********\n **ASCII MDFA NOT FOUND**\n ", 0),
              0u)
        << out;
    testing::internal::CaptureStdout();
    mdfb2a_(b.data(), a.data(), 132, 132);
    const std::string out2 = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out2.rfind("********* " + dir + "/none.mdf *********\n**BINARY MDF NOT FOUND**\n ", 0),
              0u)
        << out2;
}

} // namespace
