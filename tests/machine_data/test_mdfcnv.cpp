// Upgrading older machine data: what each version goes through, the spindle table move, and
// hostile indexes from a file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine_data/model/defaults.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdfcnv.h"

namespace {

// Runs the upgrade on arrays made to look like data from a file of a given version, and checks
// which steps changed them. Each test loads the defaults here, plants the version in I(8005) and
// the entries a step works on, converts, then reads the arrays back. The arrays are global and a
// conversion changes them, so the defaults are loaded again before each one.
void start_defaults()
{
    const int32_t mode = 0;
    intdat_(&mode);
    intchr_();
    // Copies the working arrays to the image, so it has to follow the calls that fill them.
    intmdf_();
}

TEST(Upgrade, CurrentVersionOnlyClearsUnsetSuppressionAndNamesTheVersion)
{
    start_defaults();
    md::I(8005) = 1603;
    md::I(289) = -1;
    // 364 + 74 is 438, so the two planted -1 sit at both ends of the range; the 5 below must
    // survive.
    md::I(364 + 74) = -1;
    md::I(300) = 5;
    // Marks the data as inches; metric lengths would be converted and the comparison of M would
    // fail.
    md::set_L(756, true);
    // Everything but the expected changes stays as it was.
    md_icomon_t i = icomon_;
    const md_rcomon_t r = rcomon_;
    const md_mcomon_t m = mcomon_;
    const md_lcomon_t l = lcomon_;
    cnvmdf_();
    // Every -1 of the zero and sign suppression entries I(289..438) becomes 0.
    for (int n = 289; n <= 438; ++n)
        if (i.i[n - 1] == -1)
            i.i[n - 1] = 0;
    EXPECT_EQ(md::I(289), 0);
    for (int n = 1; n <= MD_NI; ++n)
        EXPECT_EQ(i.i[n - 1], md::I(n)) << n;
    EXPECT_EQ(std::memcmp(&r, &rcomon_, sizeof r), 0);
    EXPECT_EQ(std::memcmp(&m, &mcomon_, sizeof m), 0);
    EXPECT_EQ(std::memcmp(&l, &lcomon_, sizeof l), 0);
    EXPECT_EQ(md::C(490).view(), "16.0.3");
}

TEST(Upgrade, Version1060GoesOnAs1108AndKeepsItsNumber)
{
    start_defaults();
    md::I(8005) = 1060;
    md::I(290) = -1;
    md::I(365) = -1;
    md::I(3573) = 1;
    cnvmdf_();
    EXPECT_EQ(md::I(8005), 1060);
    EXPECT_EQ(md::C(490).trimmed(), "10.6");
    // At version 1603 the same -1 would become 0.
    EXPECT_EQ(md::I(290), 3);
    EXPECT_EQ(md::I(365), 2);
    EXPECT_EQ(md::I(3573), 1);  // step 7 skipped
}

TEST(Upgrade, MetricFilesOf1108OnAreHeldInInches)
{
    start_defaults();
    md::I(8005) = 1200;
    md::set_L(756, false);
    md::M(3) = 2.54;
    cnvmdf_();
    // 2.54 divided by 25.4 is 0.1; version 1100, below 1108, keeps its 2.54 further down.
    EXPECT_DOUBLE_EQ(md::M(3), 0.1);
    start_defaults();
    md::I(8005) = 1100;
    md::set_L(756, false);
    md::M(3) = 2.54;
    cnvmdf_();
    EXPECT_EQ(md::M(3), 2.54);
}

TEST(Upgrade, FileWithoutVersionGoesThroughEveryStep)
{
    start_defaults();
    md::I(8005) = 0;
    md::I(129) = 7;
    md::R(86) = 11.0;
    md::I(134) = 12;
    md::I(1699) = 13;
    cnvmdf_();
    EXPECT_EQ(md::C(490).trimmed(), "*.**");
    EXPECT_EQ(md::C(111).view(), "***");
    // One old entry feeds two new ones and is then set to -1.
    EXPECT_EQ(md::I(1429), 7);
    EXPECT_EQ(md::I(1465), 7);
    EXPECT_EQ(md::I(129), -1);
    EXPECT_EQ(md::R(1139), 11.0);
    EXPECT_EQ(md::R(86), -939.0);
    // The integers 12 and 13 move into real entries, and I(134) is left at -999.
    EXPECT_EQ(md::R(1210), 12.0);
    EXPECT_EQ(md::R(1211), 13.0);
    EXPECT_EQ(md::I(134), -999);
    EXPECT_EQ(md::I(8005), 0);
}

TEST(Upgrade, StepsByVersion)
{
    struct Case {
        int32_t v, stored;
        bool flipped;   // step 7
        bool l777;      // step 15
        int32_t i8011;  // step 13
        int32_t i8012;  // step 14
    };
    // Neighbouring rows enclose the limits: step 7 stops between 1049 and 1050, step 13 between
    // 1110 and 1111. Versions 1 and 2 are short forms, stored as 1030 and 1034.
    const Case cases[] = {
        {1, 1030, true, true, 0, 1},       {2, 1034, true, true, 0, 1},
        {1036, 1036, true, true, 0, 1},    {1049, 1049, true, true, 1, 1},
        {1050, 1050, false, true, 1, 1},   {1110, 1110, false, true, 1, 1},
        {1111, 1111, false, true, 0, 1},   {1200, 1200, false, true, 0, 0},
        {1300, 1300, false, false, 0, 0},  {1603, 1603, false, false, 0, 0},
    };
    for (const Case &c : cases) {
        start_defaults();
        md::set_L(756, true);
        md::I(8005) = c.v;
        md::I(3573) = 0;
        md::I(8011) = 0;
        md::I(8012) = 0;
        md::set_L(777, false);
        cnvmdf_();
        EXPECT_EQ(md::I(8005), c.stored) << c.v;
        EXPECT_EQ(md::I(3573), c.flipped ? 2 : 0) << c.v;
        EXPECT_EQ(md::Lt(777), c.l777) << c.v;
        EXPECT_EQ(md::I(8011), c.i8011) << c.v;
        EXPECT_EQ(md::I(8012), c.i8012) << c.v;
    }
}

TEST(Upgrade, SpindleTablesMove)
{
    start_defaults();
    // Every slot gets its own value, so a shifted or swapped move shows.
    for (int k = 0; k < 12; ++k)
        md::R(86 + k) = 100 + k;
    for (int k = 0; k < 6; ++k)
        md::R(39 + k) = 200 + k;
    spncnv_();
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(md::R(1139 + k), 100 + k);
        // The twelve values split into two tables of six: for k = 2, R(88) = 102 goes to R(1141)
        // and R(94) = 108 to R(1151).
        EXPECT_EQ(md::R(1149 + k), 106 + k);
        EXPECT_EQ(md::R(1160 + k), 200 + k);
        EXPECT_EQ(md::R(39 + k), -1.0);
    }
    for (int n = 86; n <= 97; ++n)
        EXPECT_EQ(md::R(n), -939.0);
}

TEST(Upgrade, HostileIndexesStayInsideTheArrays)
{
    start_defaults();
    // Read after the defaults are loaded, so that only the conversion can move the count.
    const long long strays = md::stray_count();
    md::I(8005) = 0;
    md::I(1079) = 1000000;
    md::set_L(459, true);
    md::set_L(460, true);
    md::set_L(414, false);
    // One value is far above the arrays and the next below their first entry.
    md::I(1041) = 1 << 30;
    md::I(1042) = -5;
    md::I(1040) = 7;
    md::I(56) = 4;
    cnvmdf_();
    EXPECT_EQ(md::stray_count(), strays);
    // The identification block is built within its 80 characters.
    const std::string block(md::C(1096).view());
    // The view spans the whole field, so the search below is what shows that text was built.
    EXPECT_EQ(block.size(), 80u);
    EXPECT_NE(block.find("<PROGID><PARTNO,1,7>"), std::string::npos);
}

} // namespace
