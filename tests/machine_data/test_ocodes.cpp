// Output code table: defaults, copying code slots, descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine_data/model/defaults.h"
#include "machine_data/model/ocodes.h"

namespace {

using md::C;
using md::I;

class Codes : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t mode = 0;
        intdat_(&mode);
    }
    static void copy(int32_t from, int32_t to) { ut520_(&from, &to); }
};

TEST_F(Codes, DefaultTextsAndLengths)
{
    EXPECT_TRUE(C(493 + 1).equals("G00"));
    EXPECT_EQ(I(4073 + 1), 3);
    EXPECT_EQ(I(3473 + 1), 1);
    EXPECT_TRUE(C(493 + 242).equals("M02"));
    EXPECT_EQ(I(4673 + 242), 2);
    // Valid codes with a blank text.
    for (int n : {5, 6, 20}) {
        EXPECT_TRUE(C(493 + n).blank());
        EXPECT_EQ(I(4073 + n), 0);
        EXPECT_EQ(I(3473 + n), 1);
    }
    // Spindle direction with range: texts, but not valid.
    for (int n = 134; n <= 153; ++n) {
        EXPECT_EQ(I(4073 + n), 3) << n;
        EXPECT_EQ(I(3473 + n), 0) << n;
    }
    EXPECT_TRUE(C(493 + 134).equals("M13"));
    EXPECT_TRUE(C(493 + 153).equals("M04"));
    // Every text length is the position of the last non-blank character.
    for (int n = 1; n <= MD_NCODES; ++n)
        ASSERT_EQ(I(4073 + n), static_cast<int>(C(493 + n).trimmed().size())) << n;
    EXPECT_EQ(I(2146), 239);
    EXPECT_EQ(I(7901), 675);
}

TEST_F(Codes, CopyKeepsOrClearsTheGroupsCurrentCode)
{
    // Code 9 (G00, group 3) is valid; make code 1 the group's current code.
    I(7904 + 3) = 1;
    copy(9, 600);
    EXPECT_EQ(I(7904 + 3), 1); // same text as the current code
    EXPECT_TRUE(C(493 + 600).equals("G00"));
    EXPECT_EQ(I(3473 + 600), 1);
    EXPECT_EQ(I(2173 + 600), 3);
    EXPECT_EQ(I(2773 + 600), 0);
    EXPECT_EQ(I(4673 + 600), 1);
    EXPECT_EQ(I(4073 + 600), 3);

    copy(2, 599); // G01 differs from the current code's G00
    EXPECT_EQ(I(7904 + 3), 0);

    // A code that is not valid never clears it.
    I(7904 + 3) = 1;
    copy(27, 598); // G81, not valid, group 3
    EXPECT_EQ(I(7904 + 3), 1);
    EXPECT_EQ(I(3473 + 598), 0);

    // The listing column travels too; the spare integer does not.
    I(5948 + 7) = 42;
    I(5273 + 7) = 9;
    copy(7, 597);
    EXPECT_EQ(I(5948 + 597), 42);
    EXPECT_EQ(I(5273 + 597), 0);
}

TEST_F(Codes, CopyOntoItselfAndBadNumbers)
{
    C(493 + 10).set("G00.5");
    I(4073 + 10) = 5;
    copy(10, 10);
    EXPECT_TRUE(C(493 + 10).equals("G00.5"));
    EXPECT_EQ(I(4073 + 10), 5);

    std::vector<char> before(reinterpret_cast<char *>(&icomon_),
                             reinterpret_cast<char *>(&icomon_) + sizeof icomon_);
    for (int32_t bad : {0, -1, 601, INT32_MIN, INT32_MAX}) {
        copy(bad, 1);
        copy(1, bad);
    }
    // A group or current code out of range from loaded data: nothing breaks, nothing changes.
    I(2173 + 1) = 1000;
    copy(1, 1);
    I(2173 + 1) = 3;
    I(7904 + 3) = 9999;
    copy(1, 1);
    EXPECT_EQ(I(7904 + 3), 9999);
    I(7904 + 3) = 0;
    std::vector<char> after(reinterpret_cast<char *>(&icomon_),
                            reinterpret_cast<char *>(&icomon_) + sizeof icomon_);
    EXPECT_EQ(before, after);
}

TEST(CodeDescriptions, RowsAndGroupNames)
{
    struct Case {
        int n;
        const char *text;
    } cases[] = {
        {1, "RAPID MOTION G"},
        {70, "SPLINE MOTION G"},
        {71, ""},
        {134, "SPINDLE CLW AND RANGE 1"},
        {153, "SPINDLE CCLW AND RANGE 10"},
        {175, "SPINDLE RANGE 10 M"},
        {181, "SPINDLE RANGE 6 P.C. MILL M"},
        {186, "SPINDLE RANGE 1 P.C. LATHE M"},
        {182, ""},
        {230, "CLAMP AAXIS ON M"},
        {238, "CLAMP CAXIS OFF M"},
        {250, ""},
        {258, "SELECT PALLET 6 M"},
        {439, "TOOL HOLDER #1 M CODE"},
        {445, "ZERO/n CODE"},
        {451, "UNLOAD/WIRE"},
        {452, ""},
        {600, ""},
    };
    for (const Case &c : cases) {
        char text[40];
        std::memset(text, 'x', sizeof text);
        int32_t n = c.n;
        funstr_(&n, text, 36);
        std::string want = c.text;
        want.resize(36, ' ');
        EXPECT_EQ(std::string(text, 36), want) << c.n;
        EXPECT_EQ(text[36], 'x');
    }
    int filled = 0;
    for (int n = 1; n <= MD_NCODES; ++n)
        filled += !md::code_description(n).empty();
    EXPECT_EQ(filled, 307);
    for (int32_t bad : {0, 601, -5}) {
        char text[36];
        funstr_(&bad, text, 36);
        EXPECT_EQ(std::string(text, 36), std::string(36, ' '));
    }
    char narrow[4];
    int32_t n = 1;
    funstr_(&n, narrow, 4);
    EXPECT_EQ(std::string(narrow, 4), "RAPI");

    EXPECT_EQ(md::group_name(1), " 1 - MISCELLANEOUS G");
    EXPECT_EQ(md::group_name(5), " 5 - FEED MODE G");
    EXPECT_EQ(md::group_name(15), "15 - SPINDLE RANGE M");
    EXPECT_EQ(md::group_name(20), "20 - TOOL ADJUST G CODE");
    EXPECT_EQ(md::group_name(21), "");
    EXPECT_EQ(md::group_name(37), "");
    for (int g = 1; g <= 20; ++g)
        EXPECT_LE(md::group_name(g).size(), 24u);
}

} // namespace
