// Shared pieces of the summary's section printers: number texts, composed lines, choices and
// the bounds of the code and format tables.
#include <gtest/gtest.h>

#include "machine_data/listing/dssect.h"
#include "tests/machine_data/listing_fixture.h"

namespace {

using namespace listing_test;

// Checks the helpers that build the summary's print lines, from single number texts up to whole
// lines on the terminal. The pure text helpers are compared directly. The table readers first need
// their entries set through md::C and md::I, and the printers run inside console_run so that their
// output can be searched.
class SectionPieces : public ListingTest {};

TEST_F(SectionPieces, NumberTextsAndCompactForms)
{
    EXPECT_EQ(ds::real(2.5, 3), listing_test::pad("2.500", 24));
    // A zero whole part is dropped, so the sign stands directly before the point.
    EXPECT_EQ(ds::real(-0.25, 2), listing_test::pad("-.25", 24));
    EXPECT_EQ(ds::integer(-939), listing_test::pad("-939", 24));
    EXPECT_EQ(ds::compact(ds::real(12.0, 2)), "12.00");
    EXPECT_EQ(ds::compact(" a b  c "), "abc");
    EXPECT_EQ(ds::compact(""), "");
    EXPECT_EQ(ds::piece("ABCDEFGHIJ", 8), "ABCDEFGH");
    EXPECT_EQ(ds::piece("AB", 4), "AB  ");
}

TEST_F(SectionPieces, ChoicesAndComposedLines)
{
    EXPECT_EQ(ds::choice(2, {"ONE", "TWO"}), "TWO");
    // Choices count from 1, so with two texts 0, 3 and -1 all miss and give an empty text.
    for (int n : {0, 3, -1})
        EXPECT_EQ(ds::choice(n, {"ONE", "TWO"}), "") << n;
    ds::Line l;
    l.add("DWELL ").add(ds::compact(ds::real(1.5, 2))).add(" SECONDS").add("X", 4);
    EXPECT_EQ(l.text(), "DWELL 1.50 SECONDSX");
    ds::Line full;
    full.add(std::string(200, 'A'));
    EXPECT_EQ(full.text().size(), 132u); // a composed line never grows past the line
}

TEST_F(SectionPieces, TablesReadByIndexStayInBounds)
{
    // Code 7 is spread over three entries: text, length and validity. Length 2 cuts G07 to G0,
    // while passing true ignores the length and gives all 24 characters.
    md::C(493 + 7).set("G07");
    md::I(4073 + 7) = 2;
    md::I(3473 + 7) = 1;
    EXPECT_TRUE(ds::code_valid(7));
    EXPECT_EQ(ds::code_text(7), "G0");
    EXPECT_EQ(ds::code_text(7, true), listing_test::pad("G07", 24));
    md::I(4073 + 7) = 99; // a length beyond the text is cut to its 24 characters
    EXPECT_EQ(ds::code_text(7).size(), 24u);
    // The format table is shorter, so 76 replaces 601 there as the index past its end.
    for (int n : {0, 601, -5}) {
        EXPECT_FALSE(ds::code_valid(n));
        EXPECT_EQ(ds::code_text(n), "");
        EXPECT_FALSE(ds::format_valid(n == 601 ? 76 : n));
        EXPECT_EQ(ds::address(n == 601 ? 76 : n), "");
    }
    md::C(8 + 1).set("X");
    md::I(513 + 1) = 1;
    EXPECT_EQ(ds::address(1), "X");
}

TEST_F(SectionPieces, SectionStartAndLinesReachTheTerminal)
{
    md::I(1027) = 2; // terminal
    const std::string out = console_run("", [] {
        ds::begin("***** TEST SECTION *****");
        ds::value("LABEL", 10, "VALUE");
        ds::real_line("R", 5, 1.25, 2);
        ds::three("A", 4, "B", 8, "C");
        ds::line("");
    });
    EXPECT_NE(out.find("***** TEST SECTION *****"), std::string::npos) << out;
    // Positions are columns counted from 1: LABEL fills 1 to 5, four blanks follow, and VALUE
    // starts at 10.
    EXPECT_NE(out.find("LABEL    VALUE"), std::string::npos) << out;
    EXPECT_NE(out.find("R   1.25"), std::string::npos) << out;
    EXPECT_NE(out.find("A  B   C"), std::string::npos) << out;
}

} // namespace
