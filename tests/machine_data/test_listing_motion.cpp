// The motion (with its coordinate conversion page), rotate, canned cycle, user command and user
// text sections of the summary: golden pages derived by hand from the defaults of a fresh pass
// (inch and millimetre), the guards and choices that switch lines and sections, the changes the
// rotate section makes to old-form data, the output order of user text blocks, and the
// complete summary through the summary menu.
#include "listing_fixture.h"

#include <algorithm>
#include <cmath>

#include "machine_data/model/udt210.h"
#include "machine_data/listing/dsmot.h"
#include "machine_data/listing/dsplay.h"
#include "machine_data/listing/dsrot.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using namespace listing_test;
using Lines = std::vector<std::string>;


/* The pieces joined. */
std::string cat(std::initializer_list<std::string> pieces)
{
    std::string s;
    for (const std::string &p : pieces)
        s.append(p);
    return s;
}

/* A section title line as written: the name of the file the test created in columns 90 to
   114. */
std::string T(const std::string &title) { return rtrim(listing_test::section_title(title)); }

/* The word of a vocabulary code as the vocabulary table gives it (6 characters). */
std::string word(int32_t code) { return vocab::word6(code); }

class Sections : public listing_test::ListingTest {
protected:
    /* Runs a section printer on the terminal and returns its pages (the text between form
       feeds), each line without its trailing blanks. Every line must be a full 132-column
       summary line. */
    static std::vector<Lines> pages(void (*section)())
    {
        I(kSummaryDevice) = 2;
        const std::string out = console_run("", [&] { section(); });
        std::vector<Lines> result;
        if (out.empty())
            return result;
        EXPECT_EQ(out[0], '\f') << out;
        size_t start = 1;
        while (start <= out.size()) {
            size_t end = out.find('\f', start);
            if (end == std::string::npos)
                end = out.size();
            Lines page;
            for (const std::string &l : lines_of(out.substr(start, end - start))) {
                EXPECT_EQ(l.size(), 132u) << "[" << l << "]";
                page.push_back(rtrim(l));
            }
            result.push_back(page);
            start = end + 1;
        }
        return result;
    }
    static Lines page(void (*section)())
    {
        std::vector<Lines> p = pages(section);
        EXPECT_EQ(p.size(), 1u);
        return p.empty() ? Lines{} : p[0];
    }
    static void expect_lines(const Lines &got, const Lines &want)
    {
        EXPECT_EQ(got.size(), want.size());
        for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
            EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    }
    /* The lines of a page from the first line equal to `from` (inclusive), count lines. */
    static Lines slice(const Lines &p, const std::string &from, size_t count)
    {
        for (size_t i = 0; i < p.size(); ++i)
            if (p[i] == from)
                return Lines(p.begin() + static_cast<long>(i),
                             p.begin() + static_cast<long>(std::min(p.size(), i + count)));
        ADD_FAILURE() << "no line " << from;
        return {};
    }
    static bool has(const Lines &p, const std::string &line)
    {
        return std::find(p.begin(), p.end(), line) != p.end();
    }
};

/* ---- motion section ------------------------------------------------------------------------- */

Lines circular_page(const std::string &maxr, const std::string &minr)
{
    return {
        T("***** CIRCULAR INTERPOLATION PARAMETERS *****"),
        "",
        at("MAXIMUM RADIUS FOR CIRCULAR INTERPOLATION", 50, maxr),
        at("MINIMUM RADIUS FOR CIRCULAR INTERPOLATION", 50, minr),
        "",
        "",
        at("PLANE(S) OF CIRCULAR INTERPOLATION", 50, "XY, YZ AND ZX PLANES"),
        "",
        "ARC CENTER DEFINITION   ABSOLUTE AND INCREMENTAL MODE",
        "",
        "I,J AND K REPRESENT THE DISTANCE FROM ARC START TO CIRCLE CENTER",
        "",
        "ALL PROGRAMMED ARCS WILL BE DIVIDED UP INTO SEGMENTS THAT DO NOT CROSS A QUADRANT BOUNDARY",
        "",
        "HELICAL ARCS WILL BE OUTPUT LINEARLY",
        "",
        "CIRCULAR INTERPOLATION CLOCKWISE AND COUNTERCLOCKWISE G CODES ARE MODAL",
        "",
    };
}

Lines linear_page(const std::string &resolution)
{
    return {
        T("***** LINEAR INTERPOLATION PARAMETERS *****"),
        "",
        at("MINIMUM MACHINE RESOLUTION", 50, resolution),
        "",
        "AXIS OF SIMULTANEOUS MOTION IS 3; X, Y AND Z IN THE SAME BLOCK",
        "",
        "G90 DESIGNATES ABSOLUTE MODE AND G91 DESIGNATES INCREMENTAL MODE OF OUTPUT",
        "",
        "MOTION ALONG Z AXIS IS OUTPUT WITH Z WORD ADDRESS CODE AND BECOMES MORE NEGATIVE AS IT "
        "FEEDS INTO THE PART",
        "",
        "DEFAULT SPINDL AXIS FOR WORK PLANE CHANGE AND CYCLE LOGIC IS THE ZAXIS",
        "",
        "POSTPROCESSOR WILL OUTPUT ALL RAPID TRAVERSE MOTIONS IN TWO BLOCKS IF A SPINDLE AXIS "
        "MOTION AND EITHER A X OR Y AXIS MOTION OCCURS",
        "",
        "",
    };
}

Lines conversion_head()
{
    return {
    T("***** COORDINATE CONVERSION PROGRAMMED PART COORDINATES TO MACHINE COORDINATES"),
    "",
    "",
    "COORDINATE DEFINITIONS",
    "XP = PROGRAMMED(X) + TRANS(X) - ORIGIN(X)",
    "YP = PROGRAMMED(Y) + TRANS(Y) - ORIGIN(Y)",
};
}
const std::string kZpDefinition = "ZP = PROGRAMMED(Z) + TRANS(Z) - ORIGIN(Z)";

Lines default_conversion_page()
{
    Lines p = conversion_head();
    for (const char *l : {kZpDefinition.c_str(), "", "CARTESIAN MILL COORDINATE SYSTEM",
                          "MACHINE X = XP", "MACHINE Y = YP", "MACHINE Z = ZP+ZOFF"})
        p.push_back(l);
    return p;
}

TEST_F(Sections, MotionInchDefaultsGolden)
{
    create("mill1", 1);
    const std::vector<Lines> p = pages(dsmot_);
    ASSERT_EQ(p.size(), 3u); // no merging lathe page
    expect_lines(p[0], circular_page("999.9999", ".0001"));
    expect_lines(p[1], linear_page(".0001"));
    expect_lines(p[2], default_conversion_page());
}

TEST_F(Sections, MotionMillimetreDefaultsGolden)
{
    create("metric", 2);
    const std::vector<Lines> p = pages(dsmot_);
    ASSERT_EQ(p.size(), 3u);
    expect_lines(p[0], circular_page("9999.999", ".001"));
    expect_lines(p[1], linear_page(".001"));
    expect_lines(p[2], default_conversion_page());
}

TEST_F(Sections, MotionPagesSwitchedByTheirGuards)
{
    L(470) = 0; // no circular interpolation: the section starts with the linear page
    std::vector<Lines> p = pages(dsmot_);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0][0], T("***** LINEAR INTERPOLATION PARAMETERS *****"));

    // a merging lathe adds its page; with I(1166) = 2 no synchronisation lines
    I(kMergingControl) = 2;
    I(kFmtValid + 52) = 1;
    p = pages(dsmot_);
    ASSERT_EQ(p.size(), 3u);
    expect_lines(p[2], {
        T("***** MERGING LATHE MOTION PARAMETERS *****"),
        "",
        "OP COMMANDS DEFINE ORDER OF OUTPUT. SELECT/HEAD COMMANDS DETERMINE TO WHICH HEAD THE DATA "
        "WILL BE ASSIGNED. OPS WITH THE SAME NUMBER",
        "WILL BE MERGED. WORD ADDRESS CHARACTERS WILL BE USED TO DETERMINE HEAD TO BE REFERENCED. "
        "RVX WILL MERGE BASED ON MACHINE TIME.",
        "",
        "PRIMARY TURRET IS " + word(148) + "HEAD",
        "SECONDARY TURRET IS " + word(149) + "HEAD",
        "",
    });
    EXPECT_EQ(p[2][2].size(), 132u); // the 132-character text fills the line
}

TEST_F(Sections, MergingLatheControlMerges)
{
    I(kMergingControl) = 1;
    I(kFmtValid + 52) = 1;
    C(kFmtAddress + 52).set("P");
    I(kFmtAddressLength + 52) = 1;
    I(1207) = 1;
    L(586) = 1;
    L(585) = 1;
    L(kMirrorXDependent) = 1;
    L(558) = 1;
    const std::vector<Lines> p = pages(dsmot_);
    ASSERT_EQ(p.size(), 4u);
    const std::string second = word(149); // the 6-character word, blanks kept
    expect_lines(slice(p[3], "CONTROL DOES ACTUAL MERGING OF PROGRAM BLOCKS, G OR M CODES TELL "
                             "CONTROL WHICH HEAD DATA IS ASSIGNED TO.",
                       26),
                 {
                     "CONTROL DOES ACTUAL MERGING OF PROGRAM BLOCKS, G OR M CODES TELL CONTROL "
                     "WHICH HEAD DATA IS ASSIGNED TO.",
                     "",
                     "PRIMARY TURRET IS " + word(148) + "HEAD",
                     "SECONDARY TURRET IS " + word(149) + "HEAD",
                     "",
                     at("INITIAL SYNCHRONIZATION CODE", 40, "100"),
                     at("SYNCHRONIZATION CODE INCREMENT", 40, "10"),
                     "",
                     "SYNCHRONIZATION P CODES ARE OUTPUT WITH EVERY TURRET GENERATED BLOCK",
                     "SYNCHRONIZATION P CODES ARE NOT OUTPUT FOR SPINDL BLOCKS",
                     "SYNCHRONIZATION P CODES ARE NOT OUTPUT WITH COOLNT BLOCKS",
                     "SYNCHRONIZATION P CODES ARE NOT OUTPUT WITH RAPID BLOCKS",
                     "",
                     "CIRCULAR INTERPOLATION G CODES FOR " + second + " HEAD WILL BE INVERTED",
                     "",
                     "ALL X COORDINATE DATA FOR THE " + second +
                         " HEAD WILL BE MIRRORED ABOUT THE Z AXIS",
                     "",
                     "ALL Z COORDINATE DATA FOR THE " + second +
                         " HEAD WILL BE MIRRORED ABOUT THE X AXIS",
                     "",
                     "THREE DIGIT SYNCHRONIZING M CODES WILL BE GENERATED FOR OP/N COMMANDS",
                     "",
                 });
}

TEST_F(Sections, MergingLatheSpindlSynchronizationAsTheControlMergingScreenShowsIt)
{
    // The synchronization code with SPINDL (I(1208)) as the control merging screen offers it:
    // 0 only the first SPINDL block, 1 every SPINDL block, 2 none; 3 (its menu's ENTRY
    // COMPLETE, which the editor stores) is no output either.
    const struct {
        int32_t spindl;
        const char *line;
    } cases[] = {
        {0, "SYNCHRONIZATION P CODES ARE OUTPUT ONLY WITH THE FIRST SPINDL GENERATED BLOCK"},
        {1, "SYNCHRONIZATION P CODES ARE OUTPUT WITH EVERY SPINDL GENERATED BLOCK"},
        {2, "SYNCHRONIZATION P CODES ARE NOT OUTPUT FOR SPINDL BLOCKS"},
        {3, "SYNCHRONIZATION P CODES ARE NOT OUTPUT FOR SPINDL BLOCKS"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.spindl);
        I(kMergingControl) = 1;
        I(kFmtValid + 52) = 1;
        C(kFmtAddress + 52).set("P");
        I(kFmtAddressLength + 52) = 1;
        I(1208) = k.spindl;
        const std::vector<Lines> p = pages(dsmot_);
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(std::count(p[3].begin(), p[3].end(), std::string(k.line)), 1) << k.line;
    }
}

TEST_F(Sections, ArcCentreBlocks)
{
    const std::string quadrant =
        "ALL PROGRAMMED ARCS WILL BE DIVIDED UP INTO SEGMENTS THAT DO NOT CROSS A QUADRANT BOUNDARY";
    // the two sets differ: one block per set in use, the incremental one with radius words
    L(574) = 1;
    L(577) = 1;
    L(2) = 0;
    Lines p = pages(dsmot_)[0];
    expect_lines(slice(p, "ARC CENTER DEFINITION   ABSOLUTE MODE", 12),
                 {
                     "ARC CENTER DEFINITION   ABSOLUTE MODE",
                     "",
                     "I,J AND K REPRESENT THE ABSOLUTE COORDINATES OR CIRCLE CENTER",
                     "",
                     quadrant,
                     "",
                     "ARC CENTER DEFINITION   INCREMENTAL MODE",
                     "",
                     "R WORD REPRESENTS THE ARC RADIUS", // the radius register, format 62
                     "",
                     "ALL PROGRAMMED ARCS WILL BE DIVIDED UP INTO SEGMENTS OF 360 DEGREES OR LESS",
                     "",
                 });
    I(1132) = 2; // the incremental set not used: its block is left out
    p = pages(dsmot_)[0];
    EXPECT_FALSE(has(p, "ARC CENTER DEFINITION   INCREMENTAL MODE"));

    // equal sets with a coordinate mode outside 1, 3, 4: the heading alone
    md::L(574) = 0;
    md::L(577) = 0;
    md::L(2) = 1;
    I(kAbsIncrMode) = 2;
    p = pages(dsmot_)[0];
    EXPECT_TRUE(has(p, "ARC CENTER DEFINITION"));

    // the meaning texts, and the two-word forms on a lathe and on a mill without K
    const struct {
        int incremental, unsigned_distance, k_valid, lathe;
        double sign;
        const char *line;
    } cases[] = {
        {1, 0, 1, 0, -1.0, "I,J AND K REPRESENT THE DISTANCE FROM CIRCLE CENTER TO ARC START"},
        {1, 1, 1, 0, 1.0, "I,J AND K REPRESENT THE UNSIGNED DISTANCE BETWEEN ARC START AND CIRCLE CENTER"},
        {1, 0, 0, 0, 0.0, "I AND J REPRESENT THE DISTANCE FROM ARC START TO CIRCLE CENTER"},
        {0, 0, 0, 1, 1.0, "J AND I REPRESENT THE ABSOLUTE COORDINATES OR CIRCLE CENTER"},
    };
    for (const auto &c : cases) {
        I(kFmtValid + 6) = c.k_valid;
        I(kMachineType) = c.lathe ? 0 : 1;
        const int32_t inc = c.incremental, full = 0, uns = c.unsigned_distance, rad = 0;
        const std::string heading = pad("HEADING", 132);
        I(kSummaryDevice) = 2;
        const std::string out = console_run("", [&] {
            dscntp_(&inc, &full, &uns, &rad, &c.sign, heading.data(), 132);
        });
        const Lines l = lines_of(out);
        ASSERT_EQ(l.size(), 6u) << out;
        EXPECT_EQ(rtrim(l[0]), "HEADING");
        EXPECT_EQ(rtrim(l[2]), c.line);
        EXPECT_EQ(rtrim(l[4]), quadrant);
    }
}

TEST_F(Sections, LinearInterpolationChoices)
{
    // helix and modality choices, slowdown angle, retract and linearisation lines
    I(1635) = 3; // the circular interpolation editor's "VALID, PITCH IS RISE PER RADIAN"
    I(kCodeModality + 7) = 5;
    I(839) = 1;
    R(13) = 0.9;
    I(kCodeValid + 272) = 1;
    I(758) = 1;
    I(843) = 1;
    std::vector<Lines> p = pages(dsmot_);
    EXPECT_TRUE(has(p[0], "HELICAL ARCS WILL BE OUTPUT IN HELIX OR THREAD MILLING OUTPUT MODE, "
                          "PITCH (LEAD) IS RISE PER RADIAN"));
    I(1635) = 4; // "VALID, PITCH IS RISE PER REVOLUTION"
    EXPECT_TRUE(has(pages(dsmot_)[0], "HELICAL ARCS WILL BE OUTPUT IN HELIX OR THREAD MILLING "
                                      "OUTPUT MODE, PITCH (LEAD) IS RISE PER REVOLUTION"));
    EXPECT_TRUE(has(p[0], "CIRCULAR INTERPOLATION CLOCKWISE AND COUNTERCLOCKWISE G CODES ARE NOT "
                          "OUTPUT"));
    expect_lines(slice(p[1], "MAXIMUM ANGLE OF CHANGE OF MOTION BEFORE SLOWDN CODE G09 IS OUTPUT "
                             "IS  25.8419",
                       9),
                 {
                     "MAXIMUM ANGLE OF CHANGE OF MOTION BEFORE SLOWDN CODE G09 IS OUTPUT IS  25.8419",
                     "",
                     "THE DECELERATION CODE CAUSES DECELERATION",
                     "",
                     "",
                     at("POSITION ALONG SPINDLE AXIS FOR RETRCT/FULL", 50, "20.0000"),
                     "",
                     at("LINEARIZATION MAXIMUM ALLOWED ERROR", 50, ".0010"),
                     "",
                 });

    // separate absolute and incremental words; rotary output; production centre, whose mill
    // mode lists the axes moving at once that its milling screen shows (I(1032)), not their copy
    // (I(1396), here at its default of 4 axes)
    I(kAbsIncrMode) = 2;
    I(kFmtValid + 17) = 1;
    I(kRotaryIncremental) = 1;
    I(kCentreFlag) = 1;
    I(kMillAxes) = 13;
    I(kCentreSimultaneous) = 11;
    I(1079) = 7; // out of range: blank choice, line still written
    p = pages(dsmot_);
    expect_lines(slice(p[1], "PRODUCTION CENTER MILL MODE", 11),
                 {
                     "PRODUCTION CENTER MILL MODE",
                     "AXIS OF SIMULTANEOUS MOTION IS ANY 3 OF X, Y, Z AND 4TH AND 5TH AXIS ROTARY. "
                     "IF 4 OR MORE AXIS MOVE GENERATED ROTARY OUTPUT FIRST",
                     "",
                     "PRODUCTION CENTER LATHE MODE",
                     "AXIS OF SIMULTANEOUS MOTION IS 2; X AND Z IN THE SAME BLOCK",
                     "",
                     "X,Y AND Z WORDS ARE OUTPUT FOR ABSOLUTE MODE AND U,V AND W WORDS ARE OUTPUT "
                     "FOR INCREMENTAL MODE",
                     "",
                     "ALL ROTARY MOTION WILL BE OUTPUT INCREMENTALLY FOR INCREMENTAL MODE AND "
                     "ABSOLUTE FOR ABSOLUTE MODE",
                     "",
                     "MOTION ALONG Z AXIS IS OUTPUT WITH Z WORD ADDRESS CODE AND BECOMES MORE "
                     "NEGATIVE AS IT FEEDS INTO THE PART",
                 });
    EXPECT_TRUE(has(p[1], "DEFAULT SPINDL AXIS FOR WORK PLANE CHANGE AND CYCLE LOGIC IS THE"));

    // a lathe: two-word forms, no spindle axis block; index table by M codes
    I(kCentreFlag) = 0;
    I(kMachineType) = 0;
    I(kMillAxes) = 2;
    I(kFmtValid + 17) = 2;
    I(kTableOutput) = 3;
    p = pages(dsmot_);
    expect_lines(slice(p[1], "AXIS OF SIMULTANEOUS MOTION IS 2; X AND Z IN THE SAME BLOCK", 7),
                 {
                     "AXIS OF SIMULTANEOUS MOTION IS 2; X AND Z IN THE SAME BLOCK",
                     "",
                     "X AND Y WORDS ARE OUTPUT FOR ABSOLUTE MODE AND U AND V WORDS ARE OUTPUT FOR "
                     "INCREMENTAL MODE",
                     "",
                     "ROTARY MOTION IS CONTROLLED BY M CODES",
                     "",
                     "MAXIMUM ANGLE OF CHANGE OF MOTION BEFORE SLOWDN CODE G09 IS OUTPUT IS  25.8419",
                 });

    // SET/TOOL axes: listed when their product is below 4 and CYCLE is valid
    I(kMachineType) = 1;
    I(kTableOutput) = 1;
    I(1134) = 1;
    I(kCycleValid) = 1;
    p = pages(dsmot_);
    expect_lines(slice(p[1], "THE FOLLOWING AXIS MAY ALSO BE DEFINED AS THE SPINDL AXIS BY THE "
                             "SET/TOOL COMMAND FOR CYCLES",
                       4),
                 {
                     "THE FOLLOWING AXIS MAY ALSO BE DEFINED AS THE SPINDL AXIS BY THE SET/TOOL "
                     "COMMAND FOR CYCLES",
                     "     XAXIS",
                     "     ZAXIS",
                     "",
                 });
}

TEST_F(Sections, DefaultSpindleAxisWithItsDirection)
{
    // the motion editor's spindle axis menu: I(1079) the axis, I(2157) 1 the negative direction
    const struct {
        int axis, sign;
        const char *text;
    } cases[] = {
        {3, 0, "ZAXIS"}, {3, 1, "NEGATIVE ZAXIS"}, {2, 1, "NEGATIVE YAXIS"}, {1, 0, "XAXIS"},
        {1, 1, "NEGATIVE XAXIS"},
    };
    for (const auto &c : cases) {
        I(kCycleSpindleAxis) = c.axis;
        I(kCycleSpindleSign) = c.sign;
        EXPECT_TRUE(has(pages(dsmot_)[1], std::string("DEFAULT SPINDL AXIS FOR WORK PLANE CHANGE AND CYCLE "
                                                      "LOGIC IS THE ") + c.text))
            << c.axis << " " << c.sign;
    }
}

TEST_F(Sections, SlowdownAngleFromItsCosine)
{
    // The angle is the one whose cosine R(13) holds (acos, in degrees, 4 decimals); a cosine
    // outside -1..1 has no angle and shows a field of 24 asterisks.
    I(839) = 1;
    const std::string label = "MAXIMUM ANGLE OF CHANGE OF MOTION BEFORE SLOWDN CODE G09 IS OUTPUT IS  ";
    const struct {
        double cosine;
        std::string angle;
    } cases[] = {
        {0.9986, "3.0322"},  {0.9, "25.8419"}, {0.0, "90.0000"},        {-0.5, "120.0000"},
        {-1.0, "180.0000"}, {1.0, "0.0000"},   {1.0000001, std::string(24, '*')},
        {2.0, std::string(24, '*')},           {-1.5, std::string(24, '*')},
    };
    for (const auto &c : cases) {
        R(13) = c.cosine;
        const std::vector<Lines> p = pages(dsmot_);
        ASSERT_GE(p.size(), 2u);
        EXPECT_TRUE(has(p[1], label + c.angle)) << c.cosine;
    }
}

/* ---- coordinate conversion page -------------------------------------------------------------- */

Lines conversion(const std::vector<Lines> &p) { return p.size() >= 3 ? p[2] : Lines{}; }

/* The lines of the mill block after "CARTESIAN MILL COORDINATE SYSTEM". */
Lines mill_block(const Lines &p)
{
    auto it = std::find(p.begin(), p.end(), "CARTESIAN MILL COORDINATE SYSTEM");
    return it == p.end() ? Lines{"missing"} : Lines(it + 1, p.end());
}

TEST_F(Sections, ConversionFormulasByRotaryConfiguration)
{
    const struct {
        int fourth, fifth, fourth_form, fifth_form;
        Lines want;
    } cases[] = {
        {0, 2, 0, 2, {"MACHINE X = XP", "MACHINE Y = YP", "MACHINE Z = ZP+(ZOFF+PIVOTZ)"}},
        {1, 0, 1, 0,
         {"CL FILE TOOL AXIS DESCIPTOR", at("I = ", 9, "0"), at("J = ", 9, "-SIN(A)"),
          at("K = ", 9, "COS(A)"), "", "COORDINATE ROTATION TO ALIGN TOOL AXIS WITH TOOL", "",
          "MACHINE X = XP", "MACHINE Y = YP*COS(A)-ZP*SIN(A)",
          "MACHINE Z = YP*SIN(A)+ZP*COS(A)+ZOFF"}},
        {1, 3, 1, 1,
         {"CL FILE TOOL AXIS DESCIPTOR", at("I = ", 9, " SIN(A)*SIN(B)"),
          at("J = ", 9, "SIN(A)*COS(B)"), at("K = ", 9, "COS(A)"), "",
          "COORDINATE ROTATION TO ALIGN TOOL AXIS WITH TOOL", "",
          "MACHINE X = XP*COS(B)+YP*SIN(B)", "MACHINE Y = (YP*COS(B)-XP*SIN(B))*COS(A)-ZP*SIN(A)",
          "MACHINE Z = (YP*COS(B)-XP*SIN(B))*SIN(A)+ZP*COS(A)+ZOFF"}},
        {2, 1, 2, 0,
         {"CL FILE TOOL AXIS DESCIPTOR", at("I = ", 9, "SIN(A)"), at("J = ", 9, "-COS(A)*SIN(B)"),
          at("K = ", 9, "COS(A)*COS(B)"), "", "COORDINATE ROTATION TO ALIGN TOOL AXIS WITH TOOL",
          "", "MACHINE X = XP+SIN(A)*(ZOFF+PIVOTZ)", "MACHINE Y = YP*COS(B)-ZP*SIN(B)",
          "MACHINE Z = YP*SIN(B)+ZP*COS(B)+COS(A)*(ZOFF+PIVOTZ)"}},
        {3, 0, 2, 0,
         {"CL FILE TOOL AXIS DESCIPTOR", at("I = ", 9, "SIN(A)"), at("J = ", 9, "COS(A)"),
          at("K = ", 9, "0"), "", "COORDINATE ROTATION TO ALIGN TOOL AXIS WITH TOOL", "",
          "MACHINE X = XP+SIN(A)*(ZOFF+PIVOTZ)+SETOFF(X)",
          "MACHINE Y = YP+COS(A)*(ZOFF+PIVOTZ)+SETOFF(Y)",
          "MACHINE Z = ZP+(ZOFF+PIVOTZ)+SETOFF(Z)"}},
        // fourth about Z, fifth a head about Y: the Y head term carries its pivot factor
        {3, 2, 0, 2,
         {"CL FILE TOOL AXIS DESCIPTOR", at("I = ", 9, "COS(A)*SIN(B)"),
          at("J = ", 9, "COS(A)*COS(B)"), at("K = ", 9, "SIN(A)"), "",
          "COORDINATE ROTATION TO ALIGN TOOL AXIS WITH TOOL", "",
          "MACHINE X = XP+SIN(A)*COS(B)*(ZOFF+PIVOTZ)+SETOFF(X)",
          "MACHINE Y = YP+SIN(A)*SIN(B)*(ZOFF+PIVOTZ)+SETOFF(Y)",
          "MACHINE Z = ZP+COS(A)*COS(B)*(ZOFF+PIVOTZ)+SETOFF(Z)"}},
        // both about Z: no rotation formulas, no tool axis block, but the SETOFF texts
        {3, 3, 0, 0,
         {"MACHINE X = XP+SETOFF(X)", "MACHINE Y = YP+SETOFF(Y)", "MACHINE Z = ZP+ZOFF+SETOFF(Z)"}},
    };
    for (const auto &c : cases) {
        I(kRotaryPlane + 1) = c.fourth;
        I(kRotaryPlane + 2) = c.fifth;
        I(kRotaryType + 1) = c.fourth_form;
        I(kRotaryType + 2) = c.fifth_form;
        const Lines got = mill_block(conversion(pages(dsmot_)));
        SCOPED_TRACE(std::to_string(c.fourth) + "/" + std::to_string(c.fifth));
        expect_lines(got, c.want);
    }

    // other axis letters; rotation switched off by I(1426) = 1
    C(kFmtAddress + 17).set("C");
    C(kFmtAddress + 18).set("D");
    I(kRotaryPlane + 1) = 2;
    I(kRotaryPlane + 2) = 0;
    I(kRotaryType + 1) = 1;
    expect_lines(mill_block(conversion(pages(dsmot_))),
                 {"CL FILE TOOL AXIS DESCIPTOR", at("I = ", 9, "SIN(C)"), at("J = ", 9, "0"),
                  at("K = ", 9, "COS(C)"), "", "COORDINATE ROTATION TO ALIGN TOOL AXIS WITH TOOL",
                  "", "MACHINE X = XP*COS(C)-ZP*SIN(C)", "MACHINE Y = YP",
                  "MACHINE Z = XP*SIN(C)+ZP*COS(C)+ZOFF"});
    I(kToolAxisMethod) = 1;
    expect_lines(mill_block(conversion(pages(dsmot_))),
                 {"MACHINE X = XP", "MACHINE Y = YP", "MACHINE Z = ZP+ZOFF"});
}

TEST_F(Sections, ConversionLinesAndFrames)
{
    // rotated input coordinates are listed and change nothing below; X inverted
    I(1076) = 2;
    L(753) = 1;
    expect_lines(mill_block(conversion(pages(dsmot_))),
                 {"", "ROTATED INPUT PART COORDINATES", at("XP = ", 12, "-ZP"),
                  at("YP = ", 12, "YP"), at("ZP = ", 12, "XP"), "MACHINE X = (XP)*(-1.0)",
                  "MACHINE Y = YP", "MACHINE Z = ZP+ZOFF"});

    // no X axis, no spindle axis word: the X line, the ZP definition and the Z line go
    I(1076) = 1;
    L(753) = 0;
    I(kFmtValid + 1) = 0;
    I(kZOutputAs) = 0;
    Lines p = conversion(pages(dsmot_));
    EXPECT_FALSE(has(p, kZpDefinition));
    expect_lines(mill_block(p), {"MACHINE Y = YP"});

    // a lathe: straight to the lathe block; exchanged axes and factors
    I(kZOutputAs) = 1;
    I(kMachineType) = 0;
    Lines want = conversion_head();
    for (const char *l : {"", "LATHE COORDINATE SYSTEM", "MACHINE X = YP + YOFF",
                          "MACHINE Z = XP + XOFF"})
        want.push_back(l);
    expect_lines(conversion(pages(dsmot_)), want);
    const struct {
        int l432, l433, l734, exchange;
        const char *x, *z;
    } lathe[] = {
        {0, 1, 1, 1, "MACHINE X = (YP + YOFF) * (-1.0)", "MACHINE Z = (XP + XOFF) * (-1.0)"},
        {1, 0, 0, 6, "MACHINE X = (XP + YOFF) * (2.0)", "MACHINE Z = YP + XOFF"},
        {1, 1, 0, 1, "MACHINE X = (YP + YOFF) * (-2.0)", "MACHINE Z = XP + XOFF"},
    };
    for (const auto &c : lathe) {
        L(432) = c.l432;
        L(433) = c.l433;
        L(734) = c.l734;
        I(8012) = c.exchange;
        p = conversion(pages(dsmot_));
        ASSERT_GE(p.size(), 2u);
        EXPECT_EQ(p[p.size() - 2], c.x);
        EXPECT_EQ(p.back(), c.z);
    }

    // a production centre: its line, the ZP definition, then the lathe block
    I(kMachineType) = 1;
    I(kCentreFlag) = 1;
    L(432) = L(433) = L(734) = 0;
    I(8012) = 1;
    expect_lines(conversion(pages(dsmot_)),
                 {T("***** COORDINATE CONVERSION PROGRAMMED PART COORDINATES TO MACHINE COORDINATES"),
                  "", "PRODUCTION CENTER COORDINATE SYSTEM (LATHE & MILL)", "",
                  "COORDINATE DEFINITIONS", "XP = PROGRAMMED(X) + TRANS(X) - ORIGIN(X)",
                  "YP = PROGRAMMED(Y) + TRANS(Y) - ORIGIN(Y)", kZpDefinition, "",
                  "LATHE COORDINATE SYSTEM", "MACHINE X = YP + YOFF", "MACHINE Z = XP + XOFF"});

    // a punch press ends after the definitions
    I(kCentreFlag) = 0;
    I(kMachineType) = 2;
    Lines punch = conversion_head();
    punch.push_back(kZpDefinition);
    expect_lines(conversion(pages(dsmot_)), punch);
}

/* ---- rotate section ------------------------------------------------------------------------- */

TEST_F(Sections, RotateGuardAndDefaults)
{
    create("mill1", 1);
    EXPECT_TRUE(pages(dsrot_).empty()); // ROTATE not valid: nothing, not even a page break
    I(kRotateValid) = 1;
    // a new mill has no rotary axis: no plane, a word address table, as the ROTATE editor shows
    // NOT VALID
    expect_lines(page(dsrot_), {T("***** ROTATE PARAMETERS *****"), "", "",
                                "FOURTH AXIS CONFIGURATION : NOT VALID"});
}

TEST_F(Sections, RotateFifthAxisWithoutAFourth)
{
    // A B head kept while the 4th axis is made NOT VALID (its plane and type 0, register 17 not
    // valid), or a 4th axis whose type was set without a plane: the 4th axis is NOT VALID and the
    // 5th is described all the same.
    create("mill1", 1);
    I(kRotateValid) = 1;
    I(kRotaryPlane + 2) = 2;
    I(kRotaryType + 2) = 2;
    I(kFmtValid + 18) = 1;
    I(9) = 0; // the 5th axis's increment in its current form
    M(44) = 2.5;
    R(11) = 400.0; // the 5th axis's limits more than a turn apart
    R(12) = 0.0;
    const Lines fifth = {
        T("***** ROTATE PARAMETERS *****"),
        "",
        "",
        "FOURTH AXIS CONFIGURATION : NOT VALID",
        "",
        "FIFTH AXIS CONFIGURATION : CONTOURING SWIVELING OR TILTING HEAD",
        "",
        at("FIFTH AXIS DESIGNATION", 50, "B-AXIS"),
        at("FIFTH AXIS PLANE DESIGNATION", 50, "ZX PLANE"),
        "",
        "B-AXIS ROTATION ABOUT THE Y-AXIS IN THE ZX PLANE IS STANDARD CARTESIAN",
        "",
        "SIGNED VALUE OF ANGLE DETERMINES THE ALGEBRAIC DISTANCE IN DEGREES FROM THE ROTARY ZERO "
        "POSITION",
        "",
        "MINIMUM ANGULAR INCREMENT IS 1.000 DEGREES",
        "",
        "PROGRAMMED INPUT X,Y,Z COORDINATES WILL BE ROTATED BY PROGRAMMED ROTARY B-AXIS ANGLE ONLY "
        "WHEN ROTREF IS PROGRAMMED",
        "",
        "DISTANCE FROM 4TH AXIS CENTER OF ROTATION TO 5TH AXIS CENTER OF ROTATION",
        at("  XAXIS", 30, "0.0000"),
        at("  YAXIS", 30, "0.0000"),
        at("  ZAXIS", 30, "0.0000"),
        "",
        "DISTANCE FROM PIVOT POINT TO SPINDLE GAGE LINE : 2.5000",
        "",
        "WHEN DESIRED ROTARY MOTION VIOLATES AXIS LIMITS THE POSTPROCESSOR WILL OUTPUT",
        "A G92 WITH PREVIOUS ROTARY POSITION TO MAINTAIN CURRENT DESIRED DIRECTION OR SHORTEST "
        "ROTATION",
        "",
    };
    const struct {
        int type, table;
    } fourth[] = {{0, 1}, {3, 4}, {1, 1}, {2, 4}};
    for (const auto &c : fourth) {
        I(kRotaryType + 1) = c.type;
        I(kTableOutput) = c.table;
        SCOPED_TRACE(c.type);
        expect_lines(page(dsrot_), fifth);
    }
}

TEST_F(Sections, RotateDirectionRules)
{
    // the eight rules of the ROTATE editor, each its own line; a rule outside them a blank line
    I(kRotateValid) = 1;
    I(kRotaryPlane + 1) = 1;
    I(kRotaryType + 1) = 1;
    I(kFmtValid + 17) = 1;
    const struct {
        int rule;
        const char *line;
    } cases[] = {
        {1, "SIGN DETERMINES THE DIRECTION, PLUS IS CLW AND MINUS IS CCLW"},
        {6, "ROTATION IS ALWAYS IN THE SHORTEST DIRECTION, DIRECTION IS NOT CONTROLLED BY POST "
            "PROCESSOR"},
        {7, "SIGN DETERMINES THE DIRECTION, MINUS IS CLW AND PLUS IS CCLW"},
        {8, "SIGNED VALUE OF ANGLE DETERMINES THE ALGEBRAIC DISTANCE IN DEGREES FROM THE ROTARY "
            "ZERO POSITION, CCLW TO A LARGER ANGLE"},
        {9, ""},
    };
    const std::string sense = "A-AXIS ROTATION ABOUT THE X-AXIS IN THE YZ PLANE IS STANDARD CARTESIAN";
    for (const auto &c : cases) {
        I(kRotaryDirection + 1) = c.rule;
        SCOPED_TRACE(c.rule);
        expect_lines(slice(page(dsrot_), sense, 5),
                     {sense, "", c.line, "", "MINIMUM ANGULAR INCREMENT IS .001 DEGREES"});
    }
}

TEST_F(Sections, RotateTableGoldenAndOldFormsShownNotStored)
{
    create("mill1", 1);
    I(kRotateValid) = 1;
    I(kRotaryPlane + 1) = 1;
    I(kRotaryType + 1) = 1;
    I(kFmtValid + 17) = 1;
    ASSERT_EQ(I(8), 3); // the default increment is in the old form: 1 * 10**-3
    const Lines want = {
        T("***** ROTATE PARAMETERS *****"),
        "",
        "",
        "FOURTH AXIS CONFIGURATION : ROTARY OR TILTING TABLE",
        "",
        at("FOURTH AXIS DESIGNATION", 50, "A-AXIS"),
        at("FOURTH AXIS PLANE DESIGNATION", 50, "YZ PLANE"),
        "",
        "A-AXIS ROTATION ABOUT THE X-AXIS IN THE YZ PLANE IS STANDARD CARTESIAN",
        "",
        "SIGNED VALUE OF ANGLE DETERMINES THE ALGEBRAIC DISTANCE IN DEGREES FROM THE ROTARY ZERO "
        "POSITION",
        "",
        "MINIMUM ANGULAR INCREMENT IS .001 DEGREES",
        "",
        "ROTARY MOTION FEED RATES ARE OUTPUT AS DIRECT IPM/MMPM",
        "",
        "PROGRAMMED INPUT X,Y,Z COORDINATES WILL BE ROTATED BY PROGRAMMED ROTARY A-AXIS ANGLE ONLY "
        "WHEN ROTREF IS PROGRAMMED",
        "",
        "DISTANCE FROM MACHINE REFERENCE ZERO TO CENTER OF ROTARY AXIS",
        at("  XAXIS", 30, "0.0000"),
        at("  YAXIS", 30, "0.0000"),
        at("  ZAXIS", 30, "0.0000"),
        "",
        "WHEN DESIRED ROTARY MOTION VIOLATES AXIS LIMITS THE POSTPROCESSOR WILL OUTPUT",
        "A G92 WITH PREVIOUS ROTARY POSITION TO MAINTAIN CURRENT DESIRED DIRECTION OR SHORTEST "
        "ROTATION",
        "",
    };
    expect_lines(page(dsrot_), want);
    // listing reads only: the increment keeps its old form in the data, and listing again shows
    // the same
    EXPECT_EQ(I(8), 3);
    EXPECT_EQ(R(16), 1.0);
    expect_lines(page(dsrot_), want);

    // R(16) = 5 with exponent 2 lists .050, an unknown feed mode lists as IPM; neither is stored
    R(16) = 5.0;
    I(8) = 2;
    I(kRotaryFeedMode) = 9;
    Lines p = page(dsrot_);
    EXPECT_TRUE(has(p, "MINIMUM ANGULAR INCREMENT IS .050 DEGREES"));
    EXPECT_TRUE(has(p, "ROTARY MOTION FEED RATES ARE OUTPUT AS DIRECT IPM/MMPM"));
    EXPECT_EQ(R(16), 5.0);
    EXPECT_EQ(I(8), 2);
    EXPECT_EQ(I(kRotaryFeedMode), 9);
}

TEST_F(Sections, RotateValuesNearTheLimitsOfDoublesNeverOverflow)
{
    // An A rotary table whose data come from a file: the old-form increment R(16) divided by
    // 10 to the exponent I(8) (a power of ten beyond the doubles is never formed), and axis
    // limits far more than 360 apart whose difference exceeds the doubles. At checking level 1
    // a floating-point overflow would be an error.
    I(kRotateValid) = 1;
    I(kRotaryPlane + 1) = 1;
    I(kRotaryType + 1) = 1;
    I(kFmtValid + 17) = 1;
    R(9) = 1.7e308;
    R(10) = -1.7e308;
    const struct {
        double increment;
        int exponent;
        const char *shown; // with the 3 decimals of format 17; 0 below every double
    } cases[] = {{5.0, 2, ".050"}, {1e308, 400, ".000"}, {2.0, 650, "0.000"}, {1.0, 2000000000, "0.000"}};
    for (const auto &c : cases) {
        R(16) = c.increment;
        I(8) = c.exponent;
        const Lines p = page(dsrot_);
        EXPECT_TRUE(has(p, "WHEN DESIRED ROTARY MOTION VIOLATES AXIS LIMITS THE POSTPROCESSOR WILL "
                           "OUTPUT"))
            << c.exponent;
        EXPECT_TRUE(has(p, std::string("MINIMUM ANGULAR INCREMENT IS ") + c.shown + " DEGREES")) << c.exponent;
        // shown, never stored
        EXPECT_EQ(I(8), c.exponent);
        EXPECT_EQ(R(16), c.increment);
    }
}

TEST_F(Sections, RotateAxisBlockVariants)
{
    I(kRotateValid) = 1;
    I(kRotaryPlane + 1) = 3;
    I(kRotaryType + 1) = 2; // contouring head
    I(kFmtValid + 17) = 1;
    I(kFmtValid + 18) = 1;
    I(kRotaryPlane + 2) = 2;
    I(kRotaryType + 2) = 1;
    I(8) = 0;
    I(9) = 0;
    L(570) = 1;    // fourth axis reverse Cartesian
    I(1292) = 3;   // fourth axis direction by M codes
    I(1293) = 9;   // fifth: outside the list
    R(14) = 2.5;   // fourth axis word scale
    I(1427) = 1;   // fourth axis rotated input
    I(kRotaryFeedMode) = 3;
    L(578) = 1;
    C(kFmtAddress + 54).set("R");
    I(kFmtAddressLength + 54) = 1;
    M(44) = 1.25;
    C(kCodeText + 162).set("M110");  // fourth axis clockwise and counterclockwise codes: shown whole
    I(kCodeLength + 162) = 4;
    C(kCodeText + 163).set("M111");
    I(kCodeLength + 163) = 4;
    R(9) = 180.0; // fourth axis limits exactly 360 apart, fifth too: no limit lines
    R(10) = -180.0;
    R(11) = 360.0;
    R(12) = 0.0;
    const Lines p = page(dsrot_);
    expect_lines(slice(p, "FOURTH AXIS CONFIGURATION : CONTOURING SWIVELING OR TILTING HEAD", 17),
                 {
                     "FOURTH AXIS CONFIGURATION : CONTOURING SWIVELING OR TILTING HEAD",
                     "",
                     at("FOURTH AXIS DESIGNATION", 50, "A-AXIS"),
                     at("FOURTH AXIS PLANE DESIGNATION", 50, "XY PLANE"),
                     "",
                     "A-AXIS ROTATION ABOUT THE Z-AXIS IN THE XY PLANE IS REVERSE CARTESIAN",
                     "",
                     "M CODES DETERMINE DIRECTION OF AXIS ROTATION",
                     "   M110 FORCES CLOCKWISE ROTATION",
                     "   M111 FORCES COUNTERCLOCKWISE ROTATION",
                     "",
                     "MINIMUM ANGULAR INCREMENT IS 1.000 DEGREES",
                     "",
                     "A-AXIS WORD OUTPUT TO MACHINE CONTROL = PROGRAMMED ROTARY ANGLE * 2.500000",
                     "",
                     "ALL PROGRAMMED INPUT X,Y,Z COORDINATES WILL BE ROTATED BY PROGRAMMED ROTARY "
                     "A-AXIS ANGLE",
                     "",
                 });
    expect_lines(slice(p, "FIFTH AXIS CONFIGURATION : CONTOURING ROTARY OR TILTING TABLE", 16),
                 {
                     "FIFTH AXIS CONFIGURATION : CONTOURING ROTARY OR TILTING TABLE",
                     "",
                     at("FIFTH AXIS DESIGNATION", 50, "B-AXIS"),
                     at("FIFTH AXIS PLANE DESIGNATION", 50, "ZX PLANE"),
                     "",
                     "B-AXIS ROTATION ABOUT THE Y-AXIS IN THE ZX PLANE IS STANDARD CARTESIAN",
                     "",
                     "",
                     "",
                     "MINIMUM ANGULAR INCREMENT IS 1.000 DEGREES",
                     "",
                     "ROTARY MOTION FEED RATES ARE OUTPUT AS DEGREES PER MINUTE",
                     "",
                     "PROGRAMMED INPUT X,Y,Z COORDINATES WILL BE ROTATED BY PROGRAMMED ROTARY "
                     "B-AXIS ANGLE ONLY WHEN ROTREF IS PROGRAMMED",
                     "",
                     "DISTANCE FROM 4TH AXIS CENTER OF ROTATION TO 5TH AXIS CENTER OF ROTATION",
                 });
    ASSERT_GE(p.size(), 4u);
    expect_lines(Lines(p.end() - 4, p.end()),
                 {"THE DISTANCE FROM CENTER OF ROTARY AXIS TO TOOL TIP WILL BE OUTPUT WITH WORD "
                  "ADDRESS R IN ROTARY MOTION BLOCK",
                  "", "DISTANCE FROM PIVOT POINT TO SPINDLE GAGE LINE : 1.2500", ""});
    EXPECT_FALSE(has(p, "WHEN DESIRED ROTARY MOTION VIOLATES AXIS LIMITS THE POSTPROCESSOR WILL "
                        "OUTPUT"));

    // the fifth axis limits more than a turn apart, code 432 not valid
    R(11) = 360.5;
    I(kCodeValid + 432) = 0;
    const Lines q = page(dsrot_);
    expect_lines(Lines(q.end() - 3, q.end()),
                 {"WHEN DESIRED ROTARY MOTION VIOLATES AXIS LIMITS THE POSTPROCESSOR WILL OUTPUT",
                  "THE VALID ROTARY POSITION CLOSEST TO PREVIOUS POSITION", ""});
    // the closest position chosen on the reset screen (2); no output chosen (0) lists neither
    I(kRotaryLimitAction) = 2;
    I(kCodeValid + 432) = 1;
    EXPECT_TRUE(has(page(dsrot_), "THE VALID ROTARY POSITION CLOSEST TO PREVIOUS POSITION"));
    I(kRotaryLimitAction) = 0;
    const Lines none = page(dsrot_);
    EXPECT_FALSE(has(none, "WHEN DESIRED ROTARY MOTION VIOLATES AXIS LIMITS THE POSTPROCESSOR WILL OUTPUT"));
    EXPECT_FALSE(has(none, "THE VALID ROTARY POSITION CLOSEST TO PREVIOUS POSITION"));
}

TEST_F(Sections, RotateIndexTables)
{
    I(kRotateValid) = 1;
    I(kRotaryPlane + 1) = 1;
    I(984) = 2;
    R(860) = 0.0;
    R(861) = 90.0;
    I(1713) = 21;
    I(1714) = 22;
    const struct {
        int kind;
        Lines want;
    } cases[] = {
        {2, {"HYPERDEX INDEX TABLE", at("CLW M CODE STARTING BASE", 30, "70"),
             at("CCW M CODE STARTING BASE", 30, "90")}},
        {3, {"INDEX TABLE, ONE STOP PER M CODE", at("M CODE THAT CAUSES INDEX", 30, "M15"),
             at("STOP NUMBER", 30, "ANGULAR POSITION"), at("1", 30, "0.000"),
             at("2", 30, "90.000")}},
        {5, {"INDEX TABLE, ONE STOP PER CHARACTER CODE", at("INDEX CHARACTER CODE", 30, "B"),
             at("STOP NUMBER", 30, "ANGULAR POSITION"), at("1", 30, "0.000"),
             at("2", 30, "90.000")}},
        {6, {"INDEX TABLE, MOVE TO POSITION DEFINED BY AN M CODE",
             at("M CODE", 30, "ANGULAR POSITION"), at("21", 30, "0"), at("22", 30, "90")}},
        {7, {"", "FOURTH AXIS CONFIGURATION :"}},
    };
    for (const auto &c : cases) {
        I(kTableOutput) = c.kind;
        Lines p = page(dsrot_);
        ASSERT_GE(p.size(), 2u);
        p.erase(p.begin(), p.begin() + 2); // title and blank
        if (c.kind == 7) // not an index table: the axis block follows
            p.resize(std::min<size_t>(p.size(), 2));
        SCOPED_TRACE(c.kind);
        expect_lines(p, c.want);
    }
    // a stop count from a file beyond the 36 stops of the table lists 36
    I(kTableOutput) = 3;
    I(984) = 1000;
    EXPECT_EQ(page(dsrot_).size(), 2u + 3u + 36u);
}

/* ---- canned cycle section ------------------------------------------------------------------- */

TEST_F(Sections, CannedCycleInchDefaultsGolden)
{
    create("mill1", 1);
    EXPECT_TRUE(pages(dscyc_).empty()); // CYCLE not valid
    I(kCycleValid) = 1;
    expect_lines(
        page(dscyc_),
        {
            T("***** CANNED CYCLE PARAMETERS *****"),
            "",
            "RAPID CLEARANCE POINT (RAPTO) DEFINITIONS",
            "",
            "RAPID CLEARANCE POINT IS NOT OUTPUT IN CANNED CYCLE BLOCK",
            "",
            "CYCLE FEED TO DEPTH (FEDTO) DEFINITIONS",
            "",
            "CYCLE FEED TO DEPTH PARAMETER IS NOT OUTPUT IN CANNED CYCLE BLOCK",
            "",
            "RETRACTION CLEARANCE POINT (RTRCTO) DEFINITIONS",
            "",
            "RETRACTION CLEARANCE POINT IS OUTPUT AFTER CANNED CYCLE BLOCK IF RETRACTION POINT "
            "HIGHER THAN RAPID CLEARANCE POINT",
            "MACHINE Z + PROGRAMMED RTRCTO PARAMETER OUTPUT IN A RAPID MOTION BLOCK",
            "",
            "CANNED CYCLE DWELL PARAMETER OUTPUT DEFINITIONS",
            "",
            "  DWELL OUTPUT IN CANNED CYCLE BLOCK",
            "  CANNED CYCLE DWELL D WORD = DWELL,N OR DWELL,REV,N PARAMETER",
            "",
            "POSITIONING OF NON-SPINDLE AXES (USUALLY X AND Y) OUTPUT DEFINITION",
            "",
            "  NON-SPINDLE AXES ARE OUTPUT IN CANNED CYCLE BLOCK",
            "",
            "AUTOMATIC CANCEL OF CANNED CYCLES FOR NON-CYCLE MOTION",
            "",
            "  ONLY CYCLE/OFF WILL CAUSE CYCLES TO BE CANCELLED",
            "",
        });
}

TEST_F(Sections, CannedCyclePunchAndMillimetre)
{
    create("metric", 2);
    I(kCycleValid) = 1;
    I(kMachineType) = kPunch;
    I(kPunchNibbling) = 2;
    expect_lines(page(dscyc_),
                 {T("***** CANNED CYCLE PARAMETERS *****"), "",
                  "RAPID CLEARANCE POINT (RAPTO) DEFINITIONS", "",
                  at("MAXIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLING", 60, "999.990"),
                  at("MINIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLING", 60, ".010")});
    // a mill lists its cycles, whatever nibbling a punch set-up left
    I(kMachineType) = kMill;
    const Lines mill = page(dscyc_);
    EXPECT_TRUE(has(mill, "CYCLE FEED TO DEPTH (FEDTO) DEFINITIONS"));
    EXPECT_FALSE(has(mill, at("MAXIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLING", 60, "999.990")));
    // the rapid rate code in millimetres: format 55 with no decimals
    I(kPunchNibbling) = 0;
    L(595) = 1;
    I(kFmtValid + 55) = 1;
    L(683) = 1;
    const Lines p = page(dscyc_);
    expect_lines(Lines(p.end() - 3, p.end()),
                 {"E10000 WILL BE OUTPUT WITH CANNED CYCLE BLOCK TO DEFINE CONTROL CANNED CYCLE "
                  "RAPID RATES",
                  "THE E10000 CODE WILL BE OUTPUT WITH THE FIRST CANNED CYCLE ONLY", ""});
}

TEST_F(Sections, CannedCycleSubsections)
{
    I(kCycleValid) = 1;
    // rapid clearance: with format 10 valid (as the surface speed start-up radius keeps it),
    // I(93) = 1 (not output) and 4 (used only for the time) are not output, with no word line
    I(kFmtValid + 10) = 1;
    for (const int mode : {1, 4}) {
        I(93) = mode;
        SCOPED_TRACE(mode);
        expect_lines(slice(page(dscyc_), "RAPID CLEARANCE POINT (RAPTO) DEFINITIONS", 4),
                     {"RAPID CLEARANCE POINT (RAPTO) DEFINITIONS", "",
                      "RAPID CLEARANCE POINT IS NOT OUTPUT IN CANNED CYCLE BLOCK", ""});
    }
    // the types the RAPTO menu offers with the word: the point is machine Z + RAPTO in the cycle
    // block (0) or the definition block (2), or the programmed RAPTO value (3)
    const std::string kMachineZRapto = "PROGRAMMED MACHINE Z + PROGRAMMED RAPTO PARAMETER";
    const struct {
        int mode;
        const char *text;
        std::string meaning;
    } rapto[] = {
        {0, "OUTPUT IN CANNED CYCLE MOTION BLOCK", kMachineZRapto},
        {2, "DEFINED IN CYCLE DEFINITION BLOCK PRIOR TO CYCLE MOTION OUTPUT BLOCK", kMachineZRapto},
        {3, "OUTPUT IN CANNED CYCLE MOTION BLOCK", "PROGRAMMED RAPTO PARAMETER"},
    };
    for (const auto &c : rapto) {
        I(93) = c.mode;
        SCOPED_TRACE(c.mode);
        expect_lines(slice(page(dscyc_), "RAPID CLEARANCE POINT (RAPTO) DEFINITIONS", 5),
                     {"RAPID CLEARANCE POINT (RAPTO) DEFINITIONS", "",
                      cat({"RAPID CLEARANCE POINT IS ", c.text}),
                      "RAPID CLEARANCE POINT R WORD = " + c.meaning, ""});
    }

    // feed to depth: a mode outside the table leaves both lines out
    I(kFmtValid + 11) = 1;
    I(56) = 2;
    expect_lines(slice(page(dscyc_), "CYCLE FEED TO DEPTH (FEDTO) DEFINITIONS", 5),
                 {"CYCLE FEED TO DEPTH (FEDTO) DEFINITIONS", "",
                  "CYCLE FEED TO DEPTH PARAMETER IS OUTPUT IN CANNED CYCLE MOTION BLOCK",
                  "CYCLE FEED TO DEPTH PARAMETER Z WORD = PROGRAMMED RAPTO - PROGRAMMED FEDTO "
                  "PARAMETER",
                  ""});
    // the programmed FEDTO value goes in the cycle block as well
    I(56) = 3;
    expect_lines(slice(page(dscyc_), "CYCLE FEED TO DEPTH (FEDTO) DEFINITIONS", 4),
                 {"CYCLE FEED TO DEPTH (FEDTO) DEFINITIONS", "",
                  "CYCLE FEED TO DEPTH PARAMETER IS OUTPUT IN CANNED CYCLE MOTION BLOCK",
                  "CYCLE FEED TO DEPTH PARAMETER Z WORD = PROGRAMMED FEDTO PARAMETER"});
    I(56) = 9;
    expect_lines(slice(page(dscyc_), "CYCLE FEED TO DEPTH (FEDTO) DEFINITIONS", 3),
                 {"CYCLE FEED TO DEPTH (FEDTO) DEFINITIONS", "", ""});

    // retraction point by I(1430)
    const struct {
        int mode;
        Lines want;
    } retract[] = {
        {1,
         {"RETRACTION CLEARANCE POINT IS DEFINED BY G98IF AUTO PROGRAMMED, G99IF AUTO NOT "
          "PROGRAMMED",
          "MACHINE TOOL RETRACTS TO LAST PROGRAMMED NON CYCLE Z FOR G98, RAPID CLEARANCE POINT "
          "FOR G99"}},
        // 2 to 4 put the word in the cycle block: the retraction point, RTRCTO minus RAPTO, the
        // programmed RTRCTO; 5 uses it only for time calculations
        {2,
         {"RETRACTION CLEARANCE POINT IS OUTPUT IN CANNED CYCLE MOTION BLOCK",
          "RETRACTION CLEARANCE POINT K WORD = MACHINE Z + PROGRAMMED RTRCTO PARAMETER"}},
        {3,
         {"RETRACTION CLEARANCE POINT IS OUTPUT IN CANNED CYCLE MOTION BLOCK",
          "RETRACTION CLEARANCE POINT K WORD = PROGRAMMED RTRCTO - PROGRAMMED RAPTO PARAMETER"}},
        {4,
         {"RETRACTION CLEARANCE POINT IS OUTPUT IN CANNED CYCLE MOTION BLOCK",
          "RETRACTION CLEARANCE POINT K WORD = PROGRAMMED RTRCTO PARAMETER"}},
        {5, {"RETRACTION CLEARANCE POINT IS NOT OUTPUT IN CANNED CYCLE BLOCK", ""}},
        {7, {""}},
    };
    for (const auto &c : retract) {
        I(1430) = c.mode;
        Lines p = slice(page(dscyc_), "RETRACTION CLEARANCE POINT (RTRCTO) DEFINITIONS",
                        2 + c.want.size());
        p.erase(p.begin(), p.begin() + 2);
        SCOPED_TRACE(c.mode);
        expect_lines(p, c.want);
    }

    // step, bore, back bore, cycle mill and dwell blocks appear with their codes
    for (int code : {23, 35, 43, 52})
        I(kCodeValid + code) = 1;
    C(kCodeText + 52).set("G52");
    I(kCodeLength + 52) = 3;
    I(130) = 3;
    I(kFmtValid + 13) = 1;
    I(kFmtValid + 14) = 1;
    I(956) = 1;
    I(132) = 0;
    I(133) = 0;
    I(955) = 3;
    I(kFmtValid + 17) = 1;
    I(1397) = 2;
    I(1466) = 1;
    const Lines p = page(dscyc_);
    expect_lines(slice(p, "DEEP AND BRKCHP CYCLE PARAMETER (STEP,M,N) DEFINITIONS", 51),
                 {
                     "DEEP AND BRKCHP CYCLE PARAMETER (STEP,M,N) DEFINITIONS",
                     "",
                     "  \"M\" DEFINES THE DEPTH OF THE INITIAL STEP",
                     "  \"N\" DEFINES THE SUBSEQUENT STEP MODIFIER",
                     "",
                     "  INITIAL STEP PARAMETER \"M\" IS OUTPUT BEFORE SWINC CANNED CYCLE BLOCK, TD "
                     "FOR DEEP AND FI FOR BRKCHP",
                     "  SUBSEQUENT STEP MODIFER PARAMETER \"N\" IS NOT USED BY POSTPROCESSOR",
                     "  SWINC DEEP PARAMETER \"M\" Q WORD = PROGRAMMED STEP \"M\" PARAMETER",
                     "  SWINC BRKCHP PARAMETER \"M\" I WORD = PROGRAMMED STEP \"M\" PARAMETER",
                     "",
                     "CYCLE/BORE,NODRAG,N PARAMETER DEFINITION",
                     "",
                     "  CYCLE/BORE,NODRAG,N PARAMETER IS OUTPUT IN CANNED CYCLE BLOCK",
                     "  NODRAG ORIENT Q WORD = PROGRAMMED CYCLE/BORE,NODRAG,N PARAMETER",
                     "",
                     "CYCLE/BORE,BACK,N PARAMETER DEFINITION",
                     "",
                     "  CYCLE/BORE,BACK,N PARAMETER IS NOT OUTPUT IN CANNED CYCLE BLOCK",
                     "",
                     "CYCLE MILL PARAMETER DEFINITIONS",
                     "",
                     "  WHEN CYCLE MILL IS AT DEPTH, CONTOURING WILL BE DONE WITH CANNED CYCLE "
                     "MILLING CODE G52",
                     "",
                     "CANNED CYCLE DWELL PARAMETER OUTPUT DEFINITIONS",
                     "",
                     "  DWELL NOT OUTPUT IN CANNED CYCLE BLOCK",
                     "",
                     "POSITIONING OF NON-SPINDLE AXES (USUALLY X AND Y) OUTPUT DEFINITION",
                     "",
                     "  NON-SPINDLE AXES ARE OUTPUT IN CANNED CYCLE BLOCK. IF FIRST CYCLE AFTER "
                     "TOOL CHANGE,",
                     "  THEN NON-SPINDLE AXES ARE OUTPUT IN RAPID MOTION BLOCK, FOLLOWEDBY MACHINE "
                     "Z + RAPTO VALUE AND TOOL LENGTH ADJUST CODE",
                     "  NON-SPINDLE AXES ARE OUTPUT AGAIN IN CANNED CYCLE BLOCK",
                     "",
                     "",
                     "OUTPUT OF ROTARY AXES MOTION WITH CANNED CYCLE MOTION",
                     "",
                     "  ROTARY MOTION WILL BE COMBINED WITH THE FIRST BLOCK OF CANNED CYCLE MOTION "
                     "OUTPUT",
                     "",
                     "AUTOMATIC CANCEL OF CANNED CYCLES FOR NON-CYCLE MOTION",
                     "",
                     "  A G80 WILL BE OUTPUT PRIOR TO ANY NON-CYCLE MOTION",
                     "",
                 });
    // the step texts of the other modes; the linear motion code of cycle mill
    I(130) = 2;
    I(132) = 1;
    I(1397) = 3;
    const Lines q = page(dscyc_);
    EXPECT_TRUE(has(q, "  SUBSEQUENT STEP MODIFER PARAMETER \"N\" IS OUTPUT IN CANNED CYCLE BLOCK"));
    EXPECT_TRUE(has(q, "  STEP MODIFIER PARAMETER \"N\" I WORD = PROGRAMMED STEP \"N\" PARAMETER"));
    EXPECT_TRUE(has(q, "  INITIAL STEP PARAMETER \"M\" Q WORD = PROGRAMMED STEP \"M\" PARAMETER"));
    EXPECT_TRUE(has(q, "  WHEN CYCLE MILL IS AT DEPTH, CONTOURING WILL BE DONE WITH LINEAR MOTION CODE"));
    expect_lines(slice(q, "OUTPUT OF ROTARY AXES MOTION WITH CANNED CYCLE MOTION", 4),
                 {"OUTPUT OF ROTARY AXES MOTION WITH CANNED CYCLE MOTION", "", "", ""});

    // X,Y with the rapid clearance point before the cycle block and not repeated in it, and X,Y
    // after the cycle block
    const std::string kPositioning =
        "POSITIONING OF NON-SPINDLE AXES (USUALLY X AND Y) OUTPUT DEFINITION";
    I(955) = 6;
    expect_lines(slice(page(dscyc_), kPositioning, 5),
                 {kPositioning, "",
                  "  NON-SPINDLE AXES ARE OUTPUT BEFORE CANNED CYCLE WITH RAPID CLEARANCE POINT "
                  "IN A RAPID MOTION BLOCK",
                  "  NON-SPINDLE AXES ARE NOT REPEATED IN CANNED CYCLE BLOCK", ""});
    I(955) = 7;
    expect_lines(slice(page(dscyc_), kPositioning, 4),
                 {kPositioning, "", "  NON-SPINDLE AXES ARE OUTPUT AFTER CANNED CYCLE BLOCK", ""});
}

/* ---- user commands and user text -------------------------------------------------------------- */

TEST_F(Sections, UserCommandsEmptyLeavesOnlyAPageBreak)
{
    create("mill1", 1);
    I(kSummaryDevice) = 2;
    EXPECT_EQ(console_run("", [] { dsuser_(); }), "\f");
}

TEST_F(Sections, UserCommandRows)
{
    I(765) = 1;
    // user word 1: format 20 with sign suppression 1, zero suppression 3, decimal point
    I(1337) = 1031;
    I(1362) = 20;
    C(283).set("USR1");
    I(kFmtDigits + 20) = 6;
    I(kFmtDecimals + 20) = 3;
    I(kFmtSign + 20) = 1;
    I(kFmtZero + 20) = 3;
    L(kFmtPoint + 20) = 1;
    R(977) = 1.5;
    R(1002) = 2.0;
    R(1027) = -1.0;
    R(1052) = 12345.678;
    // user word 3: format 21, nothing suppressed, trailing characters
    I(1339) = 73;
    I(1364) = 21;
    C(285).set("AB");
    C(319).set("XYZ");
    I(kFmtDigits + 21) = 4;
    I(kFmtDecimals + 21) = 0;
    I(kFmtSign + 21) = 2;
    I(kFmtZero + 21) = 0;
    L(kFmtPoint + 21) = 0;
    I(1338) = -5; // not listed
    // user words 4 and 5: format numbers that name no format (outside 1..75) leave the format
    // columns blank; the number shows as stored (asterisks when it does not fit its two
    // columns) and the code values as whole numbers
    I(1340) = 1031;
    I(1365) = 99;
    C(286).set("M");
    R(980) = 7.6; // ON code value of user word 4
    I(1341) = 14;
    I(1366) = 123;
    C(287).set("G");
    const std::string row1 = cat({" ", pad("USR1", 12), "    ", "6 ", "     ", "3 ", "  ",
                                  " YES   ", "  NO   ", " YES   ", " YES   ", " YES   ", "  ",
                                  pad("NOT USED", 12), "   ", "20", "   ", "1.500   ", "2.000   ",
                                  "-1.000  ", "12345.67", " ", "1031", "  ", word(1031)});
    const std::string row3 = cat({" ", pad("AB", 12), "    ", "4 ", "     ", "0 ", "  ",
                                  " YES   ", " YES   ", "  NO   ", "  NO   ", "  NO   ", "  ",
                                  pad("XYZ", 12), "   ", "21", "   ", "0       ", "0       ",
                                  "0       ", "0       ", " ", "73  ", "  ", word(73)});
    const std::string row4 = cat({" ", pad("M", 12), "    ", std::string(46, ' '), "  ",
                                  pad("NOT USED", 12), "   ", "99", "   ", "8       ", "0       ",
                                  "0       ", "0       ", " ", "1031", "  ", word(1031)});
    const std::string row5 = cat({" ", pad("G", 12), "    ", std::string(46, ' '), "  ",
                                  pad("NOT USED", 12), "   ", "**", "   ", "0       ", "0       ",
                                  "0       ", "0       ", " ", "14  ", "  ", word(14)});
    expect_lines(page(dsuser_),
                 {T("***** USERCM OUTPUT FORMATS *****"), "",
                  " WORD         DIGITS DECMAL SUPRES SUPRES SUPRES SUPRES OUTPUT   TRAILING     "
                  "FILE   GENERATED OUTPUT CODE            WORD  VOCABULA",
                  " ADDRESS             PLACES  PLUS  MINUS  LDZERO TRZERO DECMAL   CHARACTERS   "
                  "       ON      OFF     LEFT    RIGHT    CODE  WORD",
                  "", rtrim(row1), rtrim(row3), rtrim(row4), rtrim(row5)});

    // a user word defined with USERCM invalid still opens the section
    I(765) = 2;
    EXPECT_EQ(page(dsuser_).size(), 9u);
}

/* Fills user text slot s. */
void slot(int s, int event, int placement, int flags, int key, const std::string &text)
{
    I(kUserEvent + s) = event;
    I(1815 + s) = static_cast<int32_t>(text.size());
    I(kUserPlacement + s) = placement;
    I(1935 + s) = flags;
    I(kUserOrder + s) = key;
    C(kUserText + s).set(text);
}

TEST_F(Sections, UserTextOutputOrder)
{
    const auto order = [](int32_t event) {
        int32_t list[60], count = -1;
        udt210_(&event, list, &count);
        return std::vector<int32_t>(list, list + count);
    };
    EXPECT_TRUE(order(4).empty());
    slot(1, 4, 2, 0, 1, "A");
    slot(2, 4, 0, 0, 3, "B");
    slot(3, 4, 0, 0, 2, "C");
    EXPECT_EQ(order(4), (std::vector<int32_t>{3, 2, 1}));
    slot(5, 4, 1, 0, 1, "D");
    slot(6, 4, 1, 0, 1, "E"); // equal keys keep slot order
    slot(7, 4, 5, 0, 1, "F"); // a placement outside 0..2 is never listed
    EXPECT_EQ(order(4), (std::vector<int32_t>{3, 2, 5, 6, 1}));
}

TEST_F(Sections, UserTextSection)
{
    create("mill1", 1);
    const Lines head = {T("***** USER DEFINED TEXT OUTPUT *****"), "",
                        at("IS USER DEFINED TEXT OUTPUT REQUIRED?", 50, "NO"), "",
                        "ACTIVE USER DEFINED TEXT OUTPUT"};
    Lines want = head;
    want.push_back("");
    want.push_back("NO TEXT STRINGS DEFINED");
    expect_lines(page(dsudt_), want);

    L(792) = 1;
    slot(1, 5, 2, 0, 1, "TURRET AFTER");
    slot(2, 5, 0, 2, 2, "TURRET BEFORE");
    slot(3, 1, 1, 3, 1, "(INIT)");
    slot(4, 16, 0, 1, 1, "TORCH");
    const auto row = [](const std::string &text, const std::string &placement,
                        const std::string &seq, const std::string &align,
                        const std::string &event) {
        return rtrim(pad(text, 66) + " " + pad(placement, 6) + " " + pad(seq, 7) + " " +
                     pad(align, 10) + " " + event);
    };
    want = head;
    want[2] = at("IS USER DEFINED TEXT OUTPUT REQUIRED?", 50, "YES");
    for (const std::string &l :
         {std::string(), row("(INIT)", "", "SEQ NUM", "ALIGN CHAR", "INITIAL OUTPUT"),
          std::string(), row("TURRET BEFORE", "BEFORE", "", "ALIGN CHAR", "TURRET"),
          row("TURRET AFTER", "AFTER", "", "", "TURRET"), std::string(),
          row("TORCH", "BEFORE", "SEQ NUM", "", "SET/MODE, TORCH or FLAME")})
        want.push_back(l);
    expect_lines(page(dsudt_), want);
}

/* ---- the complete summary ------------------------------------------------------------------- */

TEST_F(Sections, CompleteSummaryOrder)
{
    create("mill1", 1);
    I(kRotateValid) = 1;
    I(kCycleValid) = 1;
    I(765) = 1;
    // device menu: TERMINAL; summary menu: COMPLETE MDF SUMMARY, then RETURN TO MAIN MENU
    const std::string out = console_run("2\n1\n13\n", [] { dsplay_(); });
    const std::vector<std::string> titles = {
        "***** CURRENT MDFA PARAMETERS SUMMARY *****",
        "***** CIRCULAR INTERPOLATION PARAMETERS *****",
        "***** LINEAR INTERPOLATION PARAMETERS *****",
        "***** COORDINATE CONVERSION PROGRAMMED PART COORDINATES TO MACHINE COORDINATES",
        "***** ROTATE PARAMETERS *****",
        "***** CANNED CYCLE PARAMETERS *****",
        "***** USERCM OUTPUT FORMATS *****",
        "***** USER DEFINED TEXT OUTPUT *****",
    };
    size_t at_pos = 0;
    for (const std::string &t : titles) {
        const size_t p = out.find("\f" + t, at_pos);
        ASSERT_NE(p, std::string::npos) << t << "\n" << out;
        at_pos = p + 1;
    }
    const size_t user = out.find("***** USERCM OUTPUT FORMATS *****");
    EXPECT_NE(out.find("NO TEXT STRINGS DEFINED", user), std::string::npos);
}

} // namespace
