// Output sequence and listing column layout.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "machine_data/model/confun.h"
#include "machine_data/model/defaults.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/outseq.h"
#include "machine_data/model/wafmt.h"

namespace {

using md::C;
using md::I;

class Sequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t mode = 0;
        intdat_(&mode);
    }
    static int32_t &pos(int j) { return I(6548 + j); }
    static int32_t &at(int i) { return I(7223 + i); }
    // A small sequence of 4 formats; validity by register validity.
    static void small(std::vector<int> list, std::vector<int> valid)
    {
        I(7901) = static_cast<int32_t>(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            at(static_cast<int>(i) + 1) = list[i];
            I(878 + static_cast<int>(i) + 1) = valid[i] ? 1 : 2;
        }
    }
};

TEST_F(Sequence, DefaultOrder)
{
    std::set<int> items;
    for (int j = 1; j <= MD_NSEQ; ++j) {
        ASSERT_GE(pos(j), 1);
        ASSERT_LE(pos(j), MD_NSEQ);
        ASSERT_EQ(at(pos(j)), j) << j;
        items.insert(at(j));
    }
    EXPECT_EQ(items.size(), 675u);
    EXPECT_EQ(at(1), 46); // the sequence number, listing key 1
    // Then the G code rank from the highest item down: item 675 (code 600) is a G code whose
    // entry I(2173+675) is not 1.
    EXPECT_EQ(at(2), 675);
    // Format 32 stands behind every G code; format 31 behind every M code.
    for (int n = 1; n <= MD_NCODES; ++n) {
        if (I(4673 + n) == 1) {
            EXPECT_LT(pos(75 + n), pos(32)) << n;
        }
        if (I(4673 + n) == 2) {
            EXPECT_LT(pos(75 + n), pos(31)) << n;
        }
    }
    // Formats with the same key keep ascending numbers: X, U before Z, W, Z(11).
    EXPECT_LT(pos(1), pos(7));
    EXPECT_LT(pos(3), pos(9));
    EXPECT_LT(pos(9), pos(11));
}

TEST_F(Sequence, PositionsAndListStayInverse)
{
    small({3, 1, 4, 2}, {1, 1, 1, 1});
    crdsub_();
    EXPECT_EQ(pos(1), 2);
    EXPECT_EQ(pos(2), 4);
    EXPECT_EQ(pos(3), 1);
    EXPECT_EQ(pos(4), 3);
    for (int i = 1; i <= 4; ++i)
        at(i) = 0;
    colsor_();
    EXPECT_EQ(at(1), 3);
    EXPECT_EQ(at(2), 1);
    EXPECT_EQ(at(3), 4);
    EXPECT_EQ(at(4), 2);
}

TEST_F(Sequence, SharedPlacesPreferValidItems)
{
    // Items 2 and 3 both at position 2.
    small({1, 2, 3, 4}, {1, 0, 1, 0});
    pos(1) = 1;
    pos(2) = 2;
    pos(3) = 2;
    pos(4) = 4;
    at(3) = 99; // nobody claims place 3: it keeps its item
    colsor_();
    EXPECT_EQ(at(2), 3); // the first valid one
    EXPECT_EQ(at(3), 99);
    I(878 + 3) = 2; // neither valid: the later one
    colsor_();
    EXPECT_EQ(at(2), 3);
    pos(3) = 3;
    pos(2) = 2;
    I(878 + 2) = 2;
    pos(4) = 2;
    colsor_();
    EXPECT_EQ(at(2), 4);

    // An item at two places: a valid one takes the first, an invalid one the last.
    small({1, 2, 1, 2}, {1, 0, 0, 0});
    pos(3) = 77;
    crdsub_();
    EXPECT_EQ(pos(1), 1);
    EXPECT_EQ(pos(2), 4);
    EXPECT_EQ(pos(3), 77); // stands nowhere: keeps its position
}

// The full sequence scrambled with duplicates, gaps and numbers outside it, checked against the
// plain place-by-item double scan: a valid match ends the scan, an invalid one is overwritten by
// later matches, and a place or item nothing names keeps its value.
TEST_F(Sequence, FullSequenceMatchesPlainScan)
{
    std::mt19937 rng(51);
    const int n = MD_NSEQ;
    for (int round = 0; round < 4; ++round) {
        I(7901) = n;
        std::uniform_int_distribution<int> number(-3, n + 3);
        std::bernoulli_distribution half(0.5);
        for (int k = 1; k <= n; ++k) {
            pos(k) = number(rng);
            at(k) = number(rng);
            if (k <= 75)
                I(878 + k) = half(rng) ? 1 : 2;
            else
                I(3473 + (k - 75)) = half(rng) ? 1 : 2;
        }
        std::vector<int32_t> valid(n + 1), pos0(n + 1), at0(n + 1);
        for (int k = 1; k <= n; ++k) {
            valid[k] = md::seq_item_valid(k);
            pos0[k] = pos(k);
            at0[k] = at(k);
        }
        std::vector<int32_t> want_at = at0, want_pos = pos0;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j)
                if (pos0[j] == i) {
                    want_at[i] = j;
                    if (valid[j])
                        break;
                }
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i)
                if (at0[i] == j) {
                    want_pos[j] = i;
                    if (valid[j])
                        break;
                }
        colsor_();
        for (int i = 1; i <= n; ++i)
            ASSERT_EQ(at(i), want_at[i]) << "place " << i << ", round " << round;
        for (int k = 1; k <= n; ++k)
            at(k) = at0[k];
        crdsub_();
        for (int j = 1; j <= n; ++j)
            ASSERT_EQ(pos(j), want_pos[j]) << "item " << j << ", round " << round;
    }
}

TEST_F(Sequence, CodeItemsValidByGroupAndOwnValidity)
{
    EXPECT_TRUE(md::seq_item_valid(75 + 1));   // G00, group 3 valid
    EXPECT_FALSE(md::seq_item_valid(75 + 100)); // G17, group 4 not valid
    EXPECT_FALSE(md::seq_item_valid(75 + 27));  // G81 not valid
    I(2173 + 1) = 0;
    EXPECT_FALSE(md::seq_item_valid(75 + 1));
    I(2173 + 1) = 101;
    EXPECT_FALSE(md::seq_item_valid(75 + 1));
    EXPECT_TRUE(md::seq_item_valid(46));
    EXPECT_FALSE(md::seq_item_valid(7));
    EXPECT_FALSE(md::seq_item_valid(0));
    EXPECT_FALSE(md::seq_item_valid(676));
}

TEST_F(Sequence, HostileCountsAndNumbers)
{
    for (int32_t n : {-5, 0, 676, 100000, INT32_MIN, INT32_MAX}) {
        I(7901) = n;
        crdsub_();
        colsor_();
        vldmap_();
    }
    I(7901) = 675;
    for (int j = 1; j <= 675; ++j)
        pos(j) = INT32_MIN + j;
    for (int f = 1; f <= 75; ++f)
        I(1213 + f) = (f % 3) ? INT32_MAX : -1;
    vldmap_();
    EXPECT_EQ(md::seq_count(), 675);
}

std::string cell(const char *s) { return std::string(s).append(12 - std::strlen(s), ' '); }

TEST(Columns, DisplayCell)
{
    std::string line = cell("X Y");
    int32_t len = 1, s = 1, e = 1;
    crd100_("Y           ", &len, &s, &e, line.data(), 12, 12);
    EXPECT_EQ(line, cell("X Y")); // already there
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 3);

    line = cell("");
    len = 2;
    s = 1;
    e = 2;
    crd100_("AB          ", &len, &s, &e, line.data(), 12, 12);
    EXPECT_EQ(line, cell("AB"));
    EXPECT_EQ(s, 4);
    EXPECT_EQ(e, 5);
    crd100_("CD          ", &len, &s, &e, line.data(), 12, 12);
    EXPECT_EQ(line, cell("AB CD"));
    EXPECT_EQ(s, 7);
    EXPECT_EQ(e, 8);

    // Past the cell nothing happens; an end beyond it is cut.
    s = 13;
    e = 40;
    crd100_("EF          ", &len, &s, &e, line.data(), 12, 12);
    EXPECT_EQ(line, cell("AB CD"));
    EXPECT_EQ(e, 12);
    s = 11;
    e = 20;
    len = 5;
    crd100_("LONGER      ", &len, &s, &e, line.data(), 12, 12);
    EXPECT_EQ(line, "AB CD     LO");
    EXPECT_EQ(s, 14);
    EXPECT_EQ(e, 18);

    // Hostile lengths and columns stay inside the cell.
    std::vector<char> guarded(12 + 16, '#');
    std::memset(guarded.data() + 8, ' ', 12);
    for (int32_t bad_len : {-7, 0, 12, 50, INT32_MAX, INT32_MIN})
        for (int32_t bad_s : {-100, 0, 1, 12, INT32_MIN}) {
            int32_t l = bad_len, st = bad_s, en = INT32_MAX;
            crd100_("ABCDEFGHIJKL", &l, &st, &en, guarded.data() + 8, 12, 12);
        }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(guarded[i], '#');
        EXPECT_EQ(guarded[20 + i], '#');
    }
}

class Heading : public Sequence {};

TEST_F(Heading, FormatAndCodeAddresses)
{
    std::string line(132, ' ');
    int32_t k = 1, c = 5, w = 3;
    hedset_(&k, &c, &w, line.data(), 132);
    EXPECT_EQ(line.substr(4, 4), "X   ");
    EXPECT_EQ(c, 8);
    EXPECT_EQ(w, 0);
    hedset_(&k, &c, &w, line.data(), 132); // width 0: nothing
    EXPECT_EQ(c, 8);

    // An address length of 0 becomes 1 in the data first.
    I(513 + 2) = 0;
    k = 2;
    w = 2;
    hedset_(&k, &c, &w, line.data(), 132);
    EXPECT_EQ(I(513 + 2), 1);
    EXPECT_EQ(line.substr(7, 3), "Y  ");

    // Near the end of the line it is cut at column 132.
    C(8 + 3).set("ZZZZ");
    I(513 + 3) = 4;
    k = 3;
    c = 131;
    w = 4;
    hedset_(&k, &c, &w, line.data(), 132);
    EXPECT_EQ(line.substr(128), "  ZZ");
    EXPECT_EQ(c, 135);
    w = 2;
    hedset_(&k, &c, &w, line.data(), 132); // beyond the line: only the column moves
    EXPECT_EQ(c, 137);

    // Codes use the G or M format's address; another type writes nothing.
    std::string l2(132, ' ');
    int32_t n = 1;
    c = 1;
    w = 3;
    fhdset_(&n, &c, &w, l2.data(), 132);
    EXPECT_EQ(l2.substr(0, 3), "G  ");
    n = 242;
    w = 2;
    fhdset_(&n, &c, &w, l2.data(), 132);
    EXPECT_EQ(l2.substr(3, 2), "M ");
    I(4673 + 300) = 0;
    n = 300;
    w = 4;
    fhdset_(&n, &c, &w, l2.data(), 132);
    EXPECT_EQ(l2.substr(5, 4), "    ");
    EXPECT_EQ(c, 10);
    EXPECT_EQ(w, 0);

    // Columns never overflow, bad numbers change nothing.
    c = INT32_MAX;
    w = 5;
    hedset_(&k, &c, &w, line.data(), 132);
    EXPECT_EQ(c, INT32_MAX);
    c = -50;
    w = 60;
    hedset_(&k, &c, &w, line.data(), 132);
    EXPECT_EQ(c, 10);
    k = 0;
    w = 3;
    hedset_(&k, &c, &w, line.data(), 132);
    EXPECT_EQ(w, 3);
}

TEST_F(Heading, ListingColumnWidths)
{
    int32_t k = 1, c = 17, widest = 0;
    filset_(&k, &c, &widest);
    EXPECT_EQ(I(438 + 1), 17);
    // Address 1 + digits 7 + spaces 0 + trailing 0 + sign 1 + point 1.
    EXPECT_EQ(widest, 10);

    k = 7; // register not valid: nothing
    c = 40;
    filset_(&k, &c, &widest);
    EXPECT_EQ(I(438 + 7), 0);

    k = 25; // S: sign suppressed, no point, trailing characters counted without blanks
    C(112 + 25).set("# $");
    I(1687) = 2;
    c = 3;
    widest = 100;
    filset_(&k, &c, &widest);
    EXPECT_EQ(I(438 + 25), 3);
    EXPECT_EQ(widest, 100);
    widest = 0;
    filset_(&k, &c, &widest);
    EXPECT_EQ(widest, 1 + 4 + 2 + 2);

    I(1048) = 5; // trailing characters of C(416), or C(417) when it is blank
    C(416).set("AB");
    widest = 0;
    filset_(&k, &c, &widest);
    EXPECT_EQ(widest, 1 + 4 + 2 + 2);
    C(416).set("");
    C(417).set("ABCDEFG");
    widest = 0;
    filset_(&k, &c, &widest);
    EXPECT_EQ(widest, 1 + 4 + 2 + 5);
}

TEST_F(Heading, LongestAlternativeAddresses)
{
    I(1300) = 1;
    C(267).set("XL");
    C(275).set("X M 2");
    C(282).set("S1");
    mxaddr_();
    EXPECT_EQ(I(513 + 1), 3);
    EXPECT_EQ(I(513 + 25), 2);
    EXPECT_EQ(I(513 + 2), 1); // nothing longer: unchanged

    I(765) = 1; // user commands name their format
    I(1361 + 4) = 60;
    C(282 + 4).set("ABCDE");
    I(1361 + 5) = 999; // outside 1..75: ignored
    C(282 + 5).set("ABCDEFGH");
    mxaddr_();
    EXPECT_EQ(I(513 + 60), 5);

    I(935) = 1;
    md::set_L(569, true);
    I(1643) = 4;
    md::set_L(593, true);
    I(1644) = 2;
    mxaddr_();
    EXPECT_EQ(I(570), 4);
    I(1644) = 6;
    mxaddr_();
    EXPECT_EQ(I(570), 6);
    md::set_L(569, false);
    md::set_L(593, false);
    mxaddr_();
    EXPECT_EQ(I(570), 1); // set, not raised
}

std::string eob(int width = 40)
{
    std::vector<char> buf(width + 16, '#');
    std::memset(buf.data() + 8, '.', static_cast<size_t>(width));
    int32_t p = 2;
    addeob_(buf.data() + 8, &p, width);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(buf[i], '#');
        EXPECT_EQ(buf[8 + width + i], '#');
    }
    EXPECT_LE(p, width < 2 ? 2 : width);
    return std::string(buf.data() + 8 + 2, static_cast<size_t>(p > 2 ? p - 2 : 0));
}

TEST_F(Heading, EndOfBlock)
{
    EXPECT_EQ(eob(), "<CR><LF>");
    md::set_L(418, false);
    EXPECT_EQ(eob(), "<CR>");
    md::set_L(417, false);
    md::set_L(418, true);
    EXPECT_EQ(eob(), "<LF>");
    md::set_L(418, false);
    I(1752) = 0;
    EXPECT_EQ(eob(), "");
    I(1752) = 8;
    EXPECT_EQ(eob(), "<CR><LF>"); // the end-of-block string C(424)
    md::set_L(414, true);
    EXPECT_EQ(eob(), "<EOB>");
    md::set_L(751, true);
    EXPECT_EQ(eob(), "<CR><LF>");
    I(1686) = 3;
    md::set_L(687, true);
    EXPECT_EQ(eob(), "   $<CR><LF>");
    md::set_L(812, true);
    md::set_L(579, true);
    EXPECT_EQ(eob(), "   ");
    // No room: nothing past the text.
    md::set_L(579, false);
    EXPECT_EQ(eob(7), "   <C");
    I(1752) = 1000;
    EXPECT_EQ(eob(60), "   <CR><LF>" + std::string(25 - 8, ' '));
    I(1686) = INT32_MAX;
    EXPECT_EQ(eob(12), std::string(10, ' '));
}

} // namespace

// Machine data as a damaged or hostile file might leave it: every routine of the model runs on
// random entries without touching memory outside its arrays (also checked under the sanitizers).
TEST(RandomMachineData, EveryRoutineStaysInside)
{
    std::mt19937 rng(2024);
    auto any = [&rng] {
        switch (rng() % 4) {
        case 0:
            return static_cast<int32_t>(rng());
        case 1:
            return static_cast<int32_t>(rng() % 20) - 5;
        case 2:
            return static_cast<int32_t>(rng() % 700);
        default:
            return rng() % 2 ? INT32_MAX : INT32_MIN;
        }
    };
    const long long strays = md::stray_count();
    for (int round = 0; round < 20; ++round) {
        for (auto &v : icomon_.i)
            v = any();
        for (auto &v : lcomon_.l)
            v = any();
        for (auto &v : rcomon_.r)
            v = static_cast<double>(any()) / ((rng() % 3) + 1);
        for (auto &c : ccomon_.c)
            c = static_cast<char>(rng() % 3 == 0 ? ' ' : rng() % 256);
        crdsub_();
        colsor_();
        vldmap_();
        mxaddr_();
        for (int i = 0; i < 50; ++i) {
            int32_t a = any(), b = any(), c = any(), w = any();
            ut520_(&a, &b);
            double v = static_cast<double>(any()) / 7.0;
            ut530_(&a, &v, &b);
            int32_t status = 0, d = any(), z = any();
            char prefix[3] = {'G', 'M', 'X'};
            unfrmt_(&a, &b, &d, &z, prefix, &v, &status, 3);
            std::string line(132, ' ');
            hedset_(&a, &c, &w, line.data(), 132);
            c = any();
            w = any();
            fhdset_(&b, &c, &w, line.data(), 132);
            int32_t widest = any();
            filset_(&a, &c, &widest);
            char text[80];
            int32_t p = any() % 90;
            addeob_(text, &p, 80);
        }
        confun_();
        ASSERT_GE(md::seq_count(), 0);
        ASSERT_LE(md::seq_count(), MD_NSEQ);
    }
    // Every entry number was checked before use: none reached the accessors' scratch element.
    EXPECT_EQ(md::stray_count(), strays);
}
