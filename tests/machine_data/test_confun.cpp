// Output codes from the numeric code values of older machine data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine_data/model/confun.h"
#include "machine_data/model/defaults.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/outseq.h"

namespace {

using md::C;
using md::I;
using md::R;

std::string text(int n) { return std::string(C(493 + n).trimmed()); }
// The code text up to its text length (the squeezed text ends in a NUL when shorter).
std::string code(int n) { return std::string(C(493 + n).view().substr(0, I(4073 + n))); }

int layout_calls = 0;
void layout() { ++layout_calls; }

class Confun : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t mode = 0;
        intdat_(&mode);
        layout_calls = 0;
    }
};

TEST_F(Confun, NumbersBecomeTextsInTheirFormats)
{
    R(24) = 8.0; // code 154, coolant flood, an M code in format 31
    R(7) = 0.0;  // code 1, rapid, a G code of group 3: format 33
    R(72) = 17;  // code 100, XY plane, group 4: format 34
    confun_();
    EXPECT_EQ(code(154), "M08");
    EXPECT_EQ(I(4073 + 154), 3);
    EXPECT_EQ(I(3473 + 154), 1);
    EXPECT_EQ(code(1), "G00");
    EXPECT_EQ(code(100), "G17");
    EXPECT_EQ(R(24), 8.0); // the numeric entries stay
}

TEST_F(Confun, MinusOneMeansNoSuchCode)
{
    R(24) = -1.0;
    I(29) = -1; // code 16, an integer source
    confun_();
    EXPECT_EQ(I(3473 + 154), 0);
    EXPECT_EQ(text(154), "M08"); // the old text stays
    EXPECT_EQ(I(3473 + 16), 0);
}

TEST_F(Confun, FormatOfTheFunctionalGroup)
{
    C(8 + 41).set("Q");
    C(8 + 32).set("G");
    C(8 + 33).set("P");
    struct Case {
        int group;
        char address;
    } cases[] = {{1, 'G'}, {3, 'P'}, {18, 'G'}, {19, 'Q'}, {20, 'G'}, {46, 'G'}, {-40, 'G'},
                 {INT32_MAX, 'G'}, {INT32_MIN, 'G'}};
    for (const Case &c : cases) {
        int32_t mode = 0;
        intdat_(&mode);
        C(8 + 41).set("Q");
        C(8 + 33).set("P");
        I(2173 + 1) = c.group;
        R(7) = 5.0;
        confun_();
        EXPECT_EQ(C(493 + 1).p[0], c.address) << "group " << c.group;
    }
    // A code of another type becomes blank and not valid.
    int32_t mode = 0;
    intdat_(&mode);
    I(4673 + 1) = 7;
    confun_();
    EXPECT_TRUE(C(493 + 1).blank());
    EXPECT_EQ(I(4073 + 1), 0);
    EXPECT_EQ(I(3473 + 1), 0);
}

TEST_F(Confun, EventCodesAndSpindleRanges)
{
    md::set_L(687, true);
    R(858) = 12;
    R(921) = 3;
    confun_();
    EXPECT_EQ(code(3), "G12"); // format 41
    EXPECT_EQ(code(5), "G03");
    EXPECT_EQ(I(3473 + 430), 0);

    // Without ranges: 10, 20 ... added to the direction codes, not valid.
    SetUp();
    confun_();
    EXPECT_EQ(code(134), "M13");
    EXPECT_EQ(code(142), "M93");
    EXPECT_EQ(code(143), "M10"); // 103 in two digits: its leading digits
    EXPECT_EQ(code(153), "M10");
    for (int n = 134; n <= 153; ++n)
        EXPECT_EQ(I(3473 + n), 0) << n;

    // With two ranges.
    SetUp();
    md::set_L(554, true);
    I(707) = 2;
    R(1160) = 5;
    R(1161) = 6;
    confun_();
    EXPECT_EQ(code(134), "M08");
    EXPECT_EQ(code(135), "M09");
    EXPECT_EQ(code(144), "M09");
    EXPECT_EQ(I(3473 + 134), 1);
    EXPECT_EQ(I(3473 + 145), 1);
    EXPECT_EQ(code(136), "M33");
    EXPECT_EQ(I(3473 + 136), 0);
    EXPECT_EQ(I(3473 + 123), 0);
    EXPECT_EQ(I(3473 + 124), 0);
}

TEST_F(Confun, ToolChangeByGCode)
{
    I(1161) = 2;
    R(57) = 6;
    confun_();
    EXPECT_EQ(I(4673 + 239), 1);
    EXPECT_EQ(I(3473 + 239), 1);
    EXPECT_EQ(code(239), "G06");
}

TEST_F(Confun, GroupValidities)
{
    I(910) = 1;  // group 1
    I(909) = 2;  // group 2
    I(917) = 1;  // group 9
    I(918) = 1;  // group 10
    I(919) = 2;  // group 19
    I(807) = 1;
    md::set_L(475, true);
    I(806) = 1;
    I(842) = 1;
    I(2) = 4;
    I(1292) = 3;
    I(851) = 1;
    I(1161) = 3;
    I(717) = 1;
    confun_();
    EXPECT_EQ(I(3373 + 1), 1);
    EXPECT_EQ(I(3373 + 2), 0);
    EXPECT_EQ(I(3373 + 9), 1);
    EXPECT_EQ(I(3373 + 10), 1);
    EXPECT_EQ(I(3373 + 19), 0);
    EXPECT_EQ(I(3373 + 11), 1);
    EXPECT_EQ(I(3373 + 12), 1);
    EXPECT_EQ(I(3373 + 13), 1);
    EXPECT_EQ(I(3373 + 14), 0);
    EXPECT_EQ(I(3373 + 17), 1); // LOAD valid and I(1161) odd
    EXPECT_EQ(I(3373 + 18), 1); // LOAD valid and I(1161) >= 2
    EXPECT_EQ(I(3373 + 20), 1);

    // The tool change and adjust groups follow LOAD and TURRET as both editors derive them when
    // left: TURRET valid with an M code for indexing (L(556)) and its ADJUST (I(643)) gives 17 and
    // 20 though LOAD is not valid and its ADJUST (I(717)) not either; with neither command valid,
    // none of them, whatever the ADJUST words hold.
    const struct {
        int32_t load, load_adjust, turret, turret_adjust, g17, g18, g20;
    } tool_groups[] = {{2, 2, 1, 1, 1, 0, 1}, {2, 1, 2, 1, 0, 0, 0}};
    for (const auto &t : tool_groups) {
        SetUp();
        I(851) = t.load;
        I(717) = t.load_adjust;
        I(809) = t.turret;
        I(643) = t.turret_adjust;
        md::set_L(556, true);
        confun_();
        EXPECT_EQ(I(3373 + 17), t.g17) << "TURRET " << t.turret;
        EXPECT_EQ(I(3373 + 18), t.g18) << "TURRET " << t.turret;
        EXPECT_EQ(I(3373 + 20), t.g20) << "TURRET " << t.turret;
    }

    SetUp();
    I(807) = 2;
    confun_();
    EXPECT_EQ(I(903), 2);
    EXPECT_EQ(I(3373 + 11), 0);
    // Validity codes of old data that are not 1 or 2 give the difference, wrapping at 32 bits.
    SetUp();
    I(910) = INT32_MIN;
    confun_();
    EXPECT_EQ(I(3373 + 1), INT32_MIN + 2);
}

TEST_F(Confun, FeedModesModalitiesAndCollets)
{
    I(987) = 3;
    I(988) = 2;
    I(989) = -1; // odd: valid
    I(1033) = 2;
    I(1669) = 1;
    I(1670) = INT32_MIN;
    I(1751) = 2;
    I(1400) = 1;
    I(1399) = 2;
    I(995) = 1;
    I(996) = 3;
    I(997) = 7;
    I(3473 + 262) = 1;
    I(1112) = 2;
    confun_();
    EXPECT_EQ(I(3473 + 103), 1);
    EXPECT_EQ(I(3473 + 104), 0);
    EXPECT_EQ(I(3473 + 105), 1);
    for (int n : {3, 4, 7, 8})
        EXPECT_EQ(I(2773 + n), 1) << n;
    for (int n : {1, 9, 10, 13, 14, 15, 16})
        EXPECT_EQ(I(2773 + n), 0) << n;
    EXPECT_EQ(I(2773 + 2), INT32_MAX); // wraps
    EXPECT_EQ(I(2773 + 100), 1);
    EXPECT_EQ(I(3473 + 100), 1);
    EXPECT_EQ(I(3473 + 101), 0);
    EXPECT_EQ(I(3473 + 260), 1);
    EXPECT_EQ(I(3473 + 261), 0);
    EXPECT_EQ(I(3473 + 262), 1); // 7: unchanged
    EXPECT_EQ(I(3473 + 422), 0);
}

TEST_F(Confun, ProductionCentreOrderAndLayout)
{
    I(1300) = 1;
    I(1388) = 51;
    I(1391) = 54;
    confun_set_layout(layout);
    // Scramble the order: confun_ brings back the default one.
    for (int j = 1; j <= 675; ++j)
        I(6548 + j) = 1;
    confun_();
    EXPECT_EQ(I(1675), 51);
    EXPECT_EQ(I(1678), 54);
    EXPECT_EQ(code(210), "M51"); // code 210 from I(1675)
    EXPECT_EQ(layout_calls, 1);
    EXPECT_EQ(I(7223 + 1), 46);
    for (int j = 1; j <= 675; ++j)
        ASSERT_EQ(I(7223 + I(6548 + j)), j);
    EXPECT_EQ(confun_set_layout(nullptr), layout);
}

TEST_F(Confun, HostileSourceValues)
{
    const double odd[] = {1e308, -1e308, 1e-300, -0.0, 123456789.0, 0.5, -2.0};
    int k = 0;
    for (int e = 1; e <= MD_NR; ++e)
        R(e) = odd[k++ % 7];
    for (int e = 1; e <= MD_NI; e += 3)
        I(e) = (e % 2) ? INT32_MIN : INT32_MAX;
    confun_();
    // Codes written from real sources have a text inside their field.
    for (int n : {1, 2, 3, 55, 100, 154, 166, 227, 420})
        EXPECT_LE(I(4073 + n), 24) << n;
}

} // namespace
