// Machine facts and data conversion, checked against independent reference encodings.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sys.h>

#include "foundation/mach_internal.h"
#include "tools/kv_test_support.h"
#include "data/mach_reference.inc"

namespace {

// The conversion pair is global state. TearDown sets source and target to the local machine, so
// that no test leaves a conversion switched on for the next.
class MachTest : public ::testing::Test {
protected:
    void SetUp() override { SYS_init_basics(); }
    void TearDown() override { local(); }

    // Takes row numbers of the machine table. They must be valid rows, since the lookup gives null
    // for numbers outside the table.
    static void pair(int from, int to)
    {
        MACH_set_conversion(MACH_ask_machine_representation(from),
                            MACH_ask_machine_representation(to));
    }
    static void local() { pair(MACH_LOCAL_MACHINE, MACH_LOCAL_MACHINE); }
    // The total runs on for the whole process, so most tests compare it before and after a step.
    static int notes()
    {
        int n = 0, e = 0, i = 0;
        ERROR_ask_statistics(&n, &e, &i);
        return n;
    }
};

constexpr int kVax = 2, kIbm = 10, kBigEndianIeee = 1;

TEST_F(MachTest, CheckingLevelFromEnvironment)
{
    // The value is matched as a whole text, not read as a number: "01" gives 2, not 1. Apart from
    // "0" and "1", every text tried gives 2, even the empty one, while an unset variable gives 0.
    const struct {
        const char *value;
        int level;
    } cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 2}, {"01", 2}, {"", 2}, {nullptr, 0}};
    // Starting from 2 makes the first case, "0", a visible change. The unset case follows one that
    // gives 2, so its 0 cannot be left over either.
    MACH__checking_level = 2;
    for (const auto &c : cases) {
        if (c.value)
            setenv("KV_TEST_LEVEL", c.value, 1);
        else
            unsetenv("KV_TEST_LEVEL");
        MACH_set_checking_from_env("KV_TEST_LEVEL");
        EXPECT_EQ(MACH__checking_level, c.level) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(MachTest, NamesAndFacts)
{
    EXPECT_STRNE(MACH_ask_username(), "");
    std::string node = MACH_ask_nodename();
    EXPECT_FALSE(node.empty());
    for (char c : node)
        EXPECT_FALSE(c >= 'A' && c <= 'Z') << node;
    // rfind with position 0 looks only at the start of the text, so this is a test for the prefix.
    EXPECT_EQ(std::string(MACH_ask_machine()).rfind("Intel x86 Level ", 0), 0u);
    EXPECT_STREQ(MACH_ask_os_name(), "Windows NT");
    EXPECT_NE(std::string(MACH_ask_os_version()).find(" (Build "), std::string::npos);
    EXPECT_STREQ(MACH_ask_machine_name(), "Intel x86/Windows NT");
    EXPECT_STREQ(MACH_ask_os_symbol(), "ix86wnt");
    EXPECT_EQ(MACH_ask_page_size(), static_cast<int>(sysconf(_SC_PAGESIZE)));
    // The bound is 2 to the power 26, or 67,108,864.
    EXPECT_GT(MACH_ask_physical_memory(), uint64_t{1} << 26);
    EXPECT_EQ(MACH_ask_max_alignment(), 8);
    EXPECT_EQ(MACH_ask_local_machine(), 15);
    EXPECT_EQ(MACH_ask_local_byte_order(), 1);
    // The local machine is row 15, and the numbers just outside the table, 16 and -1, answer null
    // rather than some other row.
    EXPECT_EQ(MACH_ask_machine_representation(16), nullptr);
    EXPECT_EQ(MACH_ask_machine_representation(-1), nullptr);
    EXPECT_STREQ(MACH_ask_machine_representation(10)->tag, "IBM ");
    EXPECT_EQ(MACH_ask_machine_representation(10)->character_set, 1);
    int total = -1, available = -1;
    // Starts at 7 so that the 0 expected below must have been stored by the call.
    kv_logical flag = 7;
    MACH_ask_swap_details(&total, &available, &flag);
    EXPECT_GE(total, 0);
    EXPECT_LT(total, 1 << 22);
    EXPECT_EQ(flag, 0);
    const MACH_type_info_t *types = MACH__type_information();
    // The function hands out the exported table itself, not a copy, so the two addresses are
    // equal.
    EXPECT_EQ(types, MACH_type_information);
    EXPECT_EQ(types[8].alignment, 2);
    EXPECT_EQ(types[8].size, 8);
    EXPECT_EQ(types[10].size, 0);
}

/* The exported type table: every row as the object manager's layouts expect it, the pointer
   row for this machine's 8-byte pointers; the largest alignment of the table is 8. */
TEST_F(MachTest, ExportedTypeTable)
{
    // Each pair is alignment, then size. Type 8 stands out: it takes 8 bytes but needs an
    // alignment of only 2, so the one cannot be derived from the other. The last two types have
    // neither.
    const int expected[MACH_N_TYPES][2] = {{1, 1}, {1, 1}, {2, 2}, {4, 4}, {8, 8}, {4, 4},
                                           {8, 8}, {1, 1}, {2, 8}, {4, 4}, {0, 0}, {0, 0}};
    for (int t = 0; t < MACH_N_TYPES; ++t) {
        EXPECT_EQ(MACH_type_information[t].alignment, expected[t][0]) << "type " << t;
        EXPECT_EQ(MACH_type_information[t].size, expected[t][1]) << "type " << t;
    }
    EXPECT_EQ(MACH_type_information[4].size, int(sizeof(void *)));
    EXPECT_EQ(MACH_max_alignment, 8);
    EXPECT_EQ(MACH_ask_max_alignment(), MACH_max_alignment);
    EXPECT_EQ(MACH_struct_alignment, 1);
}

TEST_F(MachTest, ProgramNameIsCut)
{
    // Holds only while no program name has been set in this process, so it has to come before the
    // call below.
    EXPECT_STREQ(MACH_ask_program_name(), "*** Program name not known ***");
    MACH_set_program_name(std::string(200, 'p').c_str());
    // Of the 200 characters given, the first 128 are kept. A longer name is shortened without an
    // error.
    EXPECT_EQ(std::strlen(MACH_ask_program_name()), 128u);
}

TEST_F(MachTest, ClassifyDouble)
{
    // The kinds are 1 for minus infinity, 2 for zero and normal numbers, 3 for plus infinity, 4
    // for a NaN and 5 for a denormal.
    const struct {
        double value;
        int kind;
    } cases[] = {{1.0, 2},
                 {0.0, 2},
                 {-std::numeric_limits<double>::infinity(), 1},
                 {std::numeric_limits<double>::infinity(), 3},
                 {std::numeric_limits<double>::quiet_NaN(), 4},
                 {std::numeric_limits<double>::denorm_min(), 5},
                 {std::numeric_limits<double>::max(), 2}};
    for (const auto &c : cases)
        EXPECT_EQ(MACH_classify_double(&c.value), c.kind) << c.value;
}

TEST_F(MachTest, HashAddressAndUid)
{
    auto *a = reinterpret_cast<const void *>(uintptr_t{0x1000});
    // The shift drops the three low bits, which are zero in any address aligned to 8. Here 0x1000
    // becomes 0x200, the product wraps at 32 bits to 0x6ef36e00, and the remainder by 7 is 0.
    EXPECT_EQ(MACH_hash_address(a, 7), ((0x1000u >> 3) * 0x9E3779B7u) % 7u);
    // Only the low 32 bits of the shifted address take part, whatever the pointer width.
    auto *high = reinterpret_cast<const void *>(uintptr_t{0x7fff00001000});
    // The shifted address is 0xfffe0000200, of which only 0xe0000200 enters the product.
    EXPECT_EQ(MACH_hash_address_unbounded(high),
              static_cast<unsigned>(uint32_t(0x7fff00001000 >> 3) * 0x9E3779B7u));
    EXPECT_TRUE(MACH_test_alignment(a, 4096));
    // 0x1004 leaves 4 when divided by 8, so it is not aligned.
    EXPECT_FALSE(MACH_test_alignment(reinterpret_cast<const void *>(uintptr_t{0x1004}), 8));

    char first[256], second[256];
    MACH_uid(first);
    MACH_uid(second);
    std::string f = first, s = second;
    // Two identifiers of one process share everything up to the last dot and differ in the counter
    // after it. The counter is expected to start at 0, so these must be the first two calls in the
    // process.
    ASSERT_EQ(f.substr(0, f.rfind('.')), s.substr(0, s.rfind('.')));
    EXPECT_EQ(f.substr(f.rfind('.') + 1), "0");
    EXPECT_EQ(s.substr(s.rfind('.') + 1), "1");
    std::string pid = std::to_string(getpid());
    // The process number is part of the identifier, which keeps processes running side by side
    // apart even though each counts from 0.
    EXPECT_NE(f.find(pid), std::string::npos);
}

TEST_F(MachTest, EqualRecordsConvertNothing)
{
    // The answer 0 means that there is nothing to convert. Rows 1 and 3 are different rows with
    // equal values, so it is the contents that are compared, not the row numbers.
    EXPECT_EQ(MACH_set_conversion(MACH_ask_machine_representation(1),
                                  MACH_ask_machine_representation(3)),
              0);
    double d = 1.5;
    int i = 0x01020304;
    char c = 'A';
    MACH_convert_double(&d);
    MACH_convert_int(&i);
    MACH_convert_char(&c);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(MACH__source(), 0); // the first row, in table order, with the same values
    EXPECT_EQ(MACH__dest(), 0);
}

TEST_F(MachTest, IntegersAndShortsSwapAcrossByteOrders)
{
    EXPECT_EQ(MACH_set_conversion(MACH_ask_machine_representation(MACH_LOCAL_MACHINE),
                                  MACH_ask_machine_representation(kBigEndianIeee)),
              1);
    // The value -2 is 0xfffffffe as an int and 0xfffe as a short, so swapping the bytes gives
    // 0xfeffffff and 0xfeff. The casts below compare these patterns without a sign.
    int ints[2] = {0x01020304, -2};
    short shorts[2] = {0x0102, -2};
    MACH_convert_ints(2, ints);
    MACH_convert_shorts(2, shorts);
    EXPECT_EQ(ints[0], 0x04030201);
    EXPECT_EQ(static_cast<unsigned>(ints[1]), 0xfeffffffu);
    EXPECT_EQ(shorts[0], 0x0201);
    EXPECT_EQ(static_cast<unsigned short>(shorts[1]), 0xfeffu);
}

TEST_F(MachTest, DoublesMatchReferenceEncodingsBothWays)
{
    const struct {
        int row;
        const char *name;
        // Picks the column of the reference table that belongs to the format, so one loop serves
        // all three.
        const unsigned char *(*bytes)(const DoubleReference &);
    } formats[] = {
        {kBigEndianIeee, "IEEE big-endian", [](const DoubleReference &r) { return r.ieee_be; }},
        {kVax, "VAX D", [](const DoubleReference &r) { return r.vax_d; }},
        {kIbm, "IBM", [](const DoubleReference &r) { return r.ibm_d; }},
    };
    for (const auto &f : formats) {
        for (const DoubleReference &r : kDoubleReference) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(r.value));
            double d = r.value;
            pair(MACH_LOCAL_MACHINE, f.row);
            MACH_convert_double(&d);
            // After the conversion d only carries the foreign bytes and is no meaningful local
            // number, so it is compared byte by byte, not with ==.
            EXPECT_EQ(std::memcmp(&d, f.bytes(r), 8), 0);
            pair(f.row, MACH_LOCAL_MACHINE);
            MACH_convert_double(&d);
            EXPECT_EQ(d, r.value); // every format holds a double's 53 bits
        }
    }
    // An absolute total, not a difference: it needs a process in which nothing has been noted
    // before.
    EXPECT_EQ(notes(), 0);
}

TEST_F(MachTest, FloatsMatchReferenceEncodingsBothWays)
{
    for (const FloatReference &r : kFloatReference) {
        SCOPED_TRACE(std::to_string(r.value));
        float f = r.value;
        pair(MACH_LOCAL_MACHINE, kVax);
        MACH_convert_float(&f);
        EXPECT_EQ(std::memcmp(&f, r.vax_f, 4), 0);
        pair(kVax, MACH_LOCAL_MACHINE);
        MACH_convert_float(&f);
        EXPECT_EQ(f, r.value);

        // Each format starts again from the reference value. After the IBM round trip f may have
        // lost bits, so it could not serve for the next one.
        f = r.value;
        pair(MACH_LOCAL_MACHINE, kIbm);
        MACH_convert_float(&f);
        EXPECT_EQ(std::memcmp(&f, r.ibm_f, 4), 0);
        pair(kIbm, MACH_LOCAL_MACHINE);
        MACH_convert_float(&f);
        // IBM numbers are normalised by hexadecimal digits, so the leading digit can begin with up
        // to three zero bits. For 1.0 it is 0001, which leaves 21 useful bits of the 24, fewer
        // than a float has.
        EXPECT_EQ(f, r.ibm_back); // truncated to the 24-bit hexadecimal fraction

        f = r.value;
        pair(MACH_LOCAL_MACHINE, kBigEndianIeee);
        MACH_convert_float(&f);
        EXPECT_EQ(std::memcmp(&f, r.ieee_be, 4), 0);
    }
}

TEST_F(MachTest, VaxOneHasBiasedExponent129)
{
    // In VAX form 1.0 is 0.5 times 2 to the power 1, and with the bias of 128 the exponent is 129.
    // Shifted left by 7 that is 0x4080, stored with the low byte first.
    double d = 1.0;
    pair(MACH_LOCAL_MACHINE, kVax);
    MACH_convert_double(&d);
    unsigned char b[8];
    std::memcpy(b, &d, 8);
    // first word little-endian: sign 0, exponent 129, fraction 0 -> 0x4080
    EXPECT_EQ(b[0], 0x80);
    EXPECT_EQ(b[1], 0x40);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(b[i], 0);
}

TEST_F(MachTest, UnrepresentableValuesBecomeZero)
{
    // The last column is the number of notes. Values that are too large, infinities and NaNs
    // become zero with one note, while values too small for the format become zero silently. 1e300
    // exceeds both formats, which end near 1.7e38 for VAX D and 7.2e75 for IBM.
    const struct {
        const char *name;
        double value;
        int to;
        int notes;
    } cases[] = {
        {"huge to VAX D", 1e300, kVax, 1},
        {"tiny to VAX D", 1e-300, kVax, 0},
        {"denormal to VAX D", std::numeric_limits<double>::denorm_min(), kVax, 0},
        {"denormal to IBM", std::numeric_limits<double>::denorm_min(), kIbm, 0},
        {"infinity to VAX D", std::numeric_limits<double>::infinity(), kVax, 1},
        {"infinity to IBM", -std::numeric_limits<double>::infinity(), kIbm, 1},
        {"NaN to IBM", std::numeric_limits<double>::quiet_NaN(), kIbm, 1},
        {"huge to IBM", 1e300, kIbm, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases have already added notes, so only the difference belongs to this one.
        int before = notes();
        double d = c.value;
        pair(MACH_LOCAL_MACHINE, c.to);
        MACH_convert_double(&d);
        unsigned char zero[8] = {};
        EXPECT_EQ(std::memcmp(&d, zero, 8), 0);
        EXPECT_EQ(notes() - before, c.notes);
    }
}

TEST_F(MachTest, VaxReservedOperandIsNoted)
{
    unsigned char reserved[8] = {0x00, 0x80, 0, 0, 0, 0, 0, 0}; // sign set, exponent 0
    double d;
    // The double is built from its bytes, because no local literal stands for this foreign
    // pattern.
    std::memcpy(&d, reserved, 8);
    pair(kVax, MACH_LOCAL_MACHINE);
    int before = notes();
    MACH_convert_double(&d);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(notes() - before, 1);
}

TEST_F(MachTest, EbcdicTablesAgreeWithCodePage500AndInvert)
{
    for (int c = 0; c < 128; ++c) {
        // The vertical bar is the one ASCII character for which the table departs from the code
        // page.
        if (c == 0x7C)
            EXPECT_EQ(MACH__ascii_to_ebcdic[c], 0x6A);
        else
            EXPECT_EQ(MACH__ascii_to_ebcdic[c], kCp500Ascii[c]) << c;
    }
    // Going there and back must return each of the 256 bytes, so no two characters share a code
    // and converted text can be restored without loss.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(MACH__ebcdic_to_ascii[MACH__ascii_to_ebcdic[c]], c);

    char text[] = "Hello, |World| 42";
    pair(MACH_LOCAL_MACHINE, kIbm);
    MACH_convert_string(text);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xC8); // 'H'
    EXPECT_EQ(static_cast<unsigned char>(text[7]), 0x6A); // '|'
    pair(kIbm, MACH_LOCAL_MACHINE);
    // strlen can measure the converted text only because none of its characters turned into a zero
    // byte.
    MACH_convert_chars(static_cast<int>(std::strlen(text)), text);
    EXPECT_STREQ(text, "Hello, |World| 42");
}

TEST_F(MachTest, LongHostNamesAreTakenWholeInLowerCase)
{
    // The host name of this process alone, in a namespace of its own: a name of the system's
    // longest length (64) is asked without an error at any checking level and comes back whole.
    if (unshare(CLONE_NEWUTS) != 0)
        GTEST_SKIP() << "no host name namespace here: " << std::strerror(errno);
    const std::string name = "Build-Host-Of-The-Night-Shift-With-A-Very-Long-Name-0123456789AB";
    ASSERT_EQ(name.size(), 64u);
    // Changes the name only inside the namespace made above. Had that step failed, the test would
    // already have been skipped and the real host name left alone.
    ASSERT_EQ(sethostname(name.data(), name.size()), 0) << std::strerror(errno);
    // Forgets names that were asked for earlier, so that the next question reaches the system and
    // sees the new host name.
    MACH__reset_names_for_test();
    std::string asked;
    const kvtest::Raised r = kvtest::raised([&] { asked = MACH_ask_nodename(); });
    EXPECT_EQ(r.code, 0) << r.message;
    std::string lower = name;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold.
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(asked, lower);
}

} // namespace
