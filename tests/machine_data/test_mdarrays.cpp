// Machine data arrays: the character entry layout, the checked accessors and the image copies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <torvo/mach.h>
#include <torvo/sys.h>

#include "machine_data/model/mdarrays.h"
#include "tools/kv_test_support.h"

namespace {

using md::C;
using md::I;

// Checks the machine data arrays both through their raw storage and through the accessors, which
// take entry numbers counted from 1. The layout comes first, then how a field holds text, what a
// number outside an array does, and how the arrays travel to the image with intmdf_ and back with
// rstmdf_. The arrays are global and the tests do not restore them, so each test sets up what it
// reads. The checking level decides which of the two stray entry tests runs; the other skips
// itself.
TEST(MdArrays, CharacterEntryLayout)
{
    intchr_();
    EXPECT_EQ(chrcom_.start[0], 1);
    // The table has one element more than there are entries, so the width of the last field is
    // also a difference of two neighbours.
    EXPECT_EQ(chrcom_.start[MD_NC], MD_C_END);
    long total = 0;
    for (int n = 1; n <= MD_NC; ++n) {
        ASSERT_EQ(chrcom_.start[n - 1], md::c_start(n));
        ASSERT_GT(md::c_width(n), 0) << n;
        ASSERT_EQ(chrcom_.start[n] - chrcom_.start[n - 1], md::c_width(n)) << n;
        total += md::c_width(n);
    }
    // The widths add up to the last start less the first: 24964 characters from position 1 put
    // MD_C_END at 24965.
    EXPECT_EQ(total, 24964);
    EXPECT_EQ(md::c_start(494), 9189);
    // Start plus width less 1 is a field's last position; C(1094) follows at 23589 without a gap.
    EXPECT_EQ(md::c_start(1093) + md::c_width(1093) - 1, 23588);
    EXPECT_EQ(md::c_start(1094), 23589);
    struct Width {
        int n, w;
    } widths[] = {{1, 132}, {4, 10}, {5, 6}, {6, 50}, {8, 3}, {9, 12}, {84, 1}, {85, 7},
                  {86, 5}, {111, 3}, {112, 9}, {113, 5}, {187, 5}, {188, 12}, {317, 5},
                  {418, 24}, {419, 4}, {421, 24}, {423, 1}, {424, 25}, {425, 66}, {489, 6},
                  {491, 66}, {493, 25}, {494, 24}, {1094, 240}, {1095, 80}, {1106, 1},
                  {1107, 80}, {1109, 95}};
    for (const Width &w : widths)
        EXPECT_EQ(md::c_width(w.n), w.w) << "C(" << w.n << ")";
    // Fields are views into the one character area.
    EXPECT_EQ(C(494).p, ccomon_.c + 9188);
    // Positions count from 1 and offsets from 0, hence the 1 taken off, as 9189 became 9188 above.
    EXPECT_EQ(md::eob_text().p, ccomon_.c + MD_EOB_POS - 1);
    // Width 0 means that there is no such entry, since the loop above found every real one wider
    // than 0.
    EXPECT_EQ(md::c_width(0), 0);
    EXPECT_EQ(md::c_width(1110), 0);
}

TEST(MdArrays, FieldsCutPadAndCompare)
{
    md::Field f = C(8); // 3 characters
    // An uncut "ABCDEF" would spill DEF into C(9), so the neighbour gets a known filling first.
    std::memset(ccomon_.c + md::c_start(9) - 1, 'z', 12);
    f.set("ABCDEF");
    EXPECT_EQ(f.view(), "ABC");
    EXPECT_EQ(C(9).view(), "zzzzzzzzzzzz"); // the neighbour is untouched
    // A shorter text must also wipe the old "BC", not only replace the first character.
    f.set("A");
    EXPECT_EQ(f.view(), "A  ");
    EXPECT_EQ(f.trimmed(), "A");
    EXPECT_TRUE(f.equals("A"));
    // Trailing blanks do not count, even past the field's 3 characters, but the X in "A   X" does:
    // the text is not cut to the width before comparing.
    EXPECT_TRUE(f.equals("A     "));
    EXPECT_FALSE(f.equals("AB"));
    EXPECT_FALSE(f.equals("A   X"));
    f.set("");
    EXPECT_TRUE(f.blank());
}

TEST(MdArrays, EntryNumbersOutsideTheArraysAreHarmless)
{
    // At checking level 0 a stray entry number reads as zero and its writes are lost.
    SYS_init_basics();
    if (MACH__checking_level >= 1)
        GTEST_SKIP() << "at checking level 1 a stray entry is an internal error (tested below)";
    // With a filling that is not zero, a stray read that reached real entries would not give 0.
    std::memset(&icomon_, 0x5a, sizeof icomon_);
    const std::vector<char> before(reinterpret_cast<char *>(&icomon_),
                                   reinterpret_cast<char *>(&icomon_) + sizeof icomon_);
    const long long strays = md::stray_count();
    // 0 and MD_NI + 1 are the nearest misses of I; the last two do not fit in 32 bits.
    const long long bad[] = {0, -1, MD_NI + 1, INT32_MIN, INT32_MAX, 1LL << 40, -(1LL << 40)};
    for (long long n : bad) {
        // The write comes before the read, so a scratch cell that kept its 77 would be noticed.
        I(n) = 77;
        EXPECT_EQ(I(n), 0);
        md::R(n) = 1.5;
        EXPECT_EQ(md::R(n), 0.0);
        md::L(n) = 1;
        EXPECT_FALSE(md::Lt(n));
        EXPECT_EQ(C(n).w, 0);
        C(n).set("XYZ");
        EXPECT_TRUE(C(n).blank());
        EXPECT_EQ(md::H(n).w, 0);
        md::DI(n) = 3;
        EXPECT_EQ(md::DI(n), 0);
    }
    // Family forms add without overflow.
    I(3373, INT32_MAX) = 5;
    EXPECT_EQ(I(3373, INT32_MAX), 0);
    // The base is a good entry here, but the sum is 0, so the check must look at the sum.
    EXPECT_EQ(I(3373, -3373), 0);
    EXPECT_EQ(md::M(MD_NM + 1), 0.0);
    EXPECT_EQ(md::c_area(MD_C_AREA + 1, 5).w, 0);
    // Only the last two positions remain from here, so the 5 characters asked for are cut to 2.
    EXPECT_EQ(md::c_area(MD_C_AREA - 1, 5).w, 2);
    EXPECT_GT(md::stray_count(), strays);
    const std::vector<char> after(reinterpret_cast<char *>(&icomon_),
                                  reinterpret_cast<char *>(&icomon_) + sizeof icomon_);
    EXPECT_EQ(before, after);
    // The ends of every array are reachable.
    I(1) = 1;
    I(MD_NI) = 2;
    EXPECT_EQ(icomon_.i[0], 1);
    EXPECT_EQ(icomon_.i[MD_NI - 1], 2);
    md::L(MD_NL) = 1;
    EXPECT_EQ(lcomon_.l[MD_NL - 1], 1);
    md::H(MD_NH).set("LAST");
    EXPECT_EQ(std::string(hcomon_.h[MD_NH - 1], 4), "LAST");
}

TEST(MdArrays, EntryNumbersOutsideTheArraysAreInternalErrorsAtLevelOne)
{
    SYS_init_basics();
    if (MACH__checking_level < 1)
        GTEST_SKIP() << "at checking level 0 a stray entry is answered from scratch (tested above)";
    struct Case {
        const char *what;
        // Wrapped as a function, an access runs only inside kvtest::raised, which reports what it
        // raised.
        std::function<void()> access;
    } cases[] = {
        {"I(0)", [] { I(0) = 1; }},
        {"R(MD_NR + 1)", [] { (void)md::R(MD_NR + 1); }},
        {"M(-1)", [] { (void)md::M(-1); }},
        {"L(MD_NL + 1)", [] { (void)md::L(MD_NL + 1); }},
        {"C(MD_NC + 1)", [] { (void)C(MD_NC + 1); }},
        {"H(0)", [] { (void)md::H(0); }},
        {"family I(3373 + INT32_MAX)", [] { (void)I(3373, INT32_MAX); }},
        {"DI(MD_NI + 1)", [] { (void)md::DI(MD_NI + 1); }},
        {"character area past its end", [] { (void)md::c_area(MD_C_AREA + 1, 5); }},
    };
    for (const Case &c : cases) {
        const kvtest::Raised r = kvtest::raised(c.access);
        EXPECT_EQ(r.code, ERROR_INTERNAL) << c.what;
        EXPECT_NE(r.message.find("lies outside its array"), std::string::npos) << c.what << ": " << r.message;
    }
    // entries inside the arrays raise nothing
    EXPECT_EQ(kvtest::raised([] { I(MD_NI) = 1; (void)C(MD_NC); (void)md::c_area(MD_C_AREA, 1); }).code, 0);
}

TEST(MdArrays, ImageCopiesBothWays)
{
    std::mt19937 rng(5);
    for (auto &v : icomon_.i)
        v = static_cast<int32_t>(rng());
    for (auto &v : rcomon_.r)
        v = rng() / 7.0;
    for (auto &v : mcomon_.m)
        v = rng() / 3.0;
    for (auto &v : lcomon_.l)
        v = rng() & 1;
    for (auto &c : ccomon_.c)
        c = static_cast<char>('A' + rng() % 26);
    // The name exists in the image only, so intmdf_ must leave it as set here.
    imdfcm_.ascii_name.count = 7;
    std::memcpy(cmdfcm_.ascii_name, "KEEP.ME", 7);
    hcomon_.h[0][0] = 'H';

    intmdf_();
    EXPECT_EQ(std::memcmp(imdfcm_.i, icomon_.i, sizeof icomon_.i), 0);
    EXPECT_EQ(std::memcmp(rmdfcm_.r, rcomon_.r, sizeof rcomon_.r), 0);
    // The image keeps m next to r, while the working arrays are separate, so members are compared
    // one by one.
    EXPECT_EQ(std::memcmp(rmdfcm_.m, mcomon_.m, sizeof mcomon_.m), 0);
    EXPECT_EQ(std::memcmp(lmdfcm_.l, lcomon_.l, sizeof lcomon_.l), 0);
    EXPECT_EQ(std::memcmp(cmdfcm_.c, ccomon_.c, sizeof ccomon_.c), 0);
    EXPECT_EQ(imdfcm_.ascii_name.count, 7u);
    EXPECT_EQ(std::string(cmdfcm_.ascii_name, 7), "KEEP.ME");
    EXPECT_EQ(md::DC(494).view(), C(494).view());
    EXPECT_EQ(md::DR(MD_NR), md::R(MD_NR));

    // Editing, then restoring the image, gives back the image; the history is not part of it.
    I(1) = ~I(1);
    // The random filling is never negative and has only capital letters, so -1.0 and '!' are sure
    // to differ from the image.
    md::M(98) = -1.0;
    C(1109).set("EDITED");
    ccomon_.c[MD_C_AREA - 1] = '!';
    hcomon_.h[0][0] = 'X';
    rstmdf_();
    EXPECT_EQ(std::memcmp(imdfcm_.i, icomon_.i, sizeof icomon_.i), 0);
    EXPECT_EQ(std::memcmp(rmdfcm_.m, mcomon_.m, sizeof mcomon_.m), 0);
    EXPECT_EQ(std::memcmp(cmdfcm_.c, ccomon_.c, sizeof ccomon_.c), 0);
    EXPECT_EQ(hcomon_.h[0][0], 'X');
}

} // namespace
