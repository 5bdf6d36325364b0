// The machine and control limit sections of the summary: golden pages of a new file's defaults
// (inch and millimetre) written to a summary file, the guards and conditions that switch lines
// and sections on and off, choice texts out of range, the bounds of counts and tables, and the
// order of the sections through the summary menu.
#include "listing_fixture.h"

#include <algorithm>
#include <cstring>

#include "machine_data/listing/dsmach.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/listing/dsplay.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using namespace listing_test;

using Lines = std::vector<std::string>;

constexpr size_t kW = 132;

/* Expected lines of a summary file: every line 132 columns. */
std::string T(const std::string &text) { return pad(text, kW); }
const std::string B = pad(" ", kW);
/* label from column 1, value from column c. */
std::string V(const std::string &label, size_t c, const std::string &value)
{
    return pad(at(label, c, value), kW);
}
/* A section title with the MDFA name in columns 90 to 114. */
std::string title(const std::string &t, const std::string &mdfa)
{
    return pad(pad(t, 89) + pad(mdfa, 25), kW);
}

/* A section on the terminal: "" when it wrote nothing at all, else its lines after the form
   feed with trailing blanks removed (a blank line is ""). */
Lines terminal(void (*section)(), bool *wrote = nullptr)
{
    I(kSummaryDevice) = 2;
    const std::string out = console_run("", section);
    if (wrote)
        *wrote = !out.empty();
    if (out.empty())
        return {};
    EXPECT_EQ(out.substr(0, 1), "\f");
    Lines lines = lines_of(out.substr(1));
    for (std::string &l : lines) {
        EXPECT_EQ(l.size(), kW) << l; // the layout writers print all 132 columns
        l = rtrim(l);
    }
    return lines;
}

/* The lines of a section after its title line and the blank line that follows it. */
Lines body(void (*section)())
{
    Lines l = terminal(section);
    EXPECT_GE(l.size(), 2u);
    if (l.size() < 2)
        return {};
    EXPECT_EQ(l[1], "");
    return Lines(l.begin() + 2, l.end());
}

/* Trimmed label + value at column c. */
std::string v(const std::string &label, size_t c, const std::string &value)
{
    return rtrim(at(label, c, value));
}

bool contains(const Lines &lines, const std::string &l)
{
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

void set_code(int n, const char *text, bool valid = true)
{
    C(kCodeText + n).set(text);
    I(kCodeLength + n) = static_cast<int32_t>(std::strlen(text));
    I(kCodeValid + n) = valid ? 1 : 0;
}

class LimitSections : public listing_test::ListingTest {
protected:
    /* Item 6 of the summary menu written to a summary file; its lines. */
    Lines limits_file(const std::string &file)
    {
        console_run("3\n" + file + "\n6\n13\n", [] { dsplay_(); });
        return lines_of(read_file(file));
    }
    static void expect_lines(const Lines &got, const Lines &want, const std::string &what)
    {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].size(), want[i].size()) << what << " line " << i + 1;
            EXPECT_EQ(got[i], want[i]) << what << " line " << i + 1;
        }
    }
    /* True when the vocabulary table is there (it answers code 1031 with SPINDL). */
    static bool vocabulary()
    {
        char w[6];
        int32_t code = 1031, mode = 1;
        usrtbl_(&code, w, &mode, 6);
        return mode == 0;
    }
};

// ---- golden pages of the defaults -------------------------------------------------------------

/* What item 6 writes for a new file from the defaults: a three-axis mill whose guards let the
   feed rate, travel limit, run time, tape code, spindle and tool change sections through. */
Lines expected_defaults(const std::string &mdfa, bool inch)
{
    Lines l;
    auto add = [&](std::initializer_list<std::string> more) { l.insert(l.end(), more); };
    // feed rate: format 24 valid; codes 103 valid, 104 and 105 not; no rapid code text
    add({title("***** FEED RATE PARAMETERS *****", mdfa), B,
         V("DEFAULT FEED RATE", 50, inch ? "10.0" : "100"), B,
         T("FEED RATE CODES ARE OUTPUT ONLY WHEN DIFFERENT FROM PREVIOUS"), B,
         T("DEFAULT FEED RATE OUTPUT MODE IS SAME AS INPUT MODE (IPM/MMPM OR IPR/MMPR)"), B,
         V("MAXIMUM IPM/MMPM FEED RATE", 50, inch ? "400.0" : "10000"),
         V("MINIMUM IPM/MMPM FEED RATE", 50, inch ? ".1" : "1"), B,
         V("RAPID TRAVERSE RATE", 50, inch ? "400.0" : "10000"), B});
    // travel limits: X, Y, Z with 4 (inch) or 3 (mm) decimals
    const std::string lo = inch ? "-1000.0000" : "-10000.000";
    const std::string hi = inch ? "1000.0000" : "10000.000";
    add({title("***** MACHINE TRAVEL LIMITS *****", mdfa), B});
    for (const char *a : {"X", "Y", "Z"})
        add({V(std::string(a) + "AXIS MINIMUM", 30, lo), V(std::string(a) + "AXIS MAXIMUM", 30, hi)});
    // run time
    add({title("***** RUN TIME PARAMETERS *****", mdfa), B,
         V("NUMBER OF LINES PER PAGE OF LISTING", 50, "39"),
         V("NUMBER OF COLUMNS PER LINE OF LISTING", 50, "132"), B,
         T("COMMENTARY LISTING WILL CONTAIN THE FOLLOWING"), V("", 10, "RECORD NUMBER"),
         V("", 10, "X COORDINATE"), V("", 10, "Y COORDINATE"), V("", 10, "Z COORDINATE"),
         V("", 10, "CURRENT IPM/MMPM"), V("", 10, "CURRENT RPM"), V("", 10, "BLOCK TIME"), B,
         V("NUMBER OF G CODES PER BLOCK", 50, "1"), B, B, V("NUMBER OF M CODES PER BLOCK", 50, "1"), B,
         T("LISTING OUTPUT WRITTEN TO FILE WITH EXTENSION .lpt"), B,
         T("LISTING OUTPUT WILL NOT BE PACKED"), B,
         T("PUNCH TAPE OUTPUT WRITTEN TO TEXT FILE WITH EXTENSION .ptp"), B,
         T("PAPER TAPE OUTPUT WILL BE DIRECTED TO"), B,
         T("LINEPRINTER OUTPUT WILL BE DIRECTED TO KVII_PRINTER"), B,
         T("PUNCH TAPE WILL BE ISO FORMAT RS-358 EVEN PARITY"), B,
         T("END OF BLOCK CODE IS <CR><LF> CARRIAGE RETURN, LINE FEED"), B,
         T(inch ? "ALL INPUT DIMENSIONS TO POSTPROCESSOR ARE INCH"
                : "ALL INPUT DIMENSIONS TO POSTPROCESSOR ARE METRIC"), B,
         T(inch ? "ALL DIMENSIONS OUTPUT BY THE POSTPROCESSOR ARE INCH"
                : "ALL DIMENSIONS OUTPUT BY THE POSTPROCESSOR ARE METRIC"), B,
         T("POSTPROCESSOR GENERATED ERROR MESSAGES WILL BE DISPLAYED TO THE TERMINAL"), B,
         T("IF LISTING OUTPUT DESIRED THEN POSTPROCESSOR GENERATED ERROR MESSAGES WILL BE "
           "DISPLAYED ON LINEPRINTER OUTPUT"), B,
         V("LEADER LENGTH", 50, "0"), V("TRAILER LENGTH", 50, "0"), B,
         T("LEADER PUNCHED TO TAPE WILL BE NULLS (BLANK TAPE)"), B,
         V("SEQUENCE NUMBER INCREMENT", 50, "10"), V("NUMBER OF BLOCKS PER SEQUENCE NUMBER", 50, "1"),
         // the maximum is not set (0): format 46's largest number, 4 digits
         V("INITIAL SEQUENCE NUMBER", 50, "10"), V("MAXIMUM SEQUENCE NUMBER", 50, "9999"), B});
    // tape control codes: a blank line before the title
    add({B, title("***** TAPE CONTROL CODES *****", mdfa), B, T("INITIAL BLOCKS"), B,
         T("NO HEADER BLOCKS"), B, V("CONTROL OUT ISO CODE", 38, "("),
         V("CONTROL IN ISO CODE", 38, ")"), B, V("CONTROL OUT EIA CODE", 38, "<032>"),
         V("CONTROL IN EIA CODE", 38, "<112>"), B, V("TAPE ID <PROGID> ISO CODE", 38, "O"),
         V("TAPE ID <PROGID> EIA CODE", 38, "O"), B,
         V("INITAL CODE <RWS>", 28, "REWIND STOP CODE AND END OF BLOCK CODE"),
         T("END OF TAPE CODE IS NOT REQUIRED"), B});
    // spindle: the current range limits as the defaults hold them (9999 and 0)
    add({title("***** SPINDLE PARAMETERS *****", mdfa), B, T("RPM LIMITS"), B,
         V("MAXIMUM RPM, RANGE 1", 30, "9999"), V("MINIMUM RPM, RANGE 1", 30, "0"), B,
         T("SPINDLE DIRECTION CONTROLLED BY M CODES"), B,
         T("SPINDLE DIRECTION M CODES ARE OUTPUT FOR EVERY SPINDL STARTUP"), B,
         T("SPINDL DIRECTION CODE & RPM CODE IN SAME BLOCK"), B,
         T("SPINDLE STOP NOT NEEDED FOR DIRECTION CHANGE"), B});
    // tool change of a mill: tool number word valid, no LOAD, no TURRET
    add({title("***** TOOL CHANGE PARAMETERS *****", mdfa), B,
         T("TOOL CODE WILL NOT BE COMBINED WITH MOTION"), B});
    return l;
}

TEST_F(LimitSections, InchDefaultsGolden)
{
    create("mill1", 1);
    const std::string mdfa = "mill1.mdfa"; // the MDFA name of every section title
    expect_lines(limits_file("lim.txt"), expected_defaults(mdfa, true), read_file("lim.txt"));
    EXPECT_EQ(R(86), 9999.0); // the default of the old spindle places: listing converts nothing
}

TEST_F(LimitSections, MillimetreDefaultsGolden)
{
    create("metric", 2);
    const std::string mdfa = "metric.mdfa"; // the MDFA name of every section title
    expect_lines(limits_file("mm.txt"), expected_defaults(mdfa, false), read_file("mm.txt"));
}

// ---- the summary menu -------------------------------------------------------------------------

TEST_F(LimitSections, MenuPrintsTheElevenSectionsInOrder)
{
    create("order", 1);
    // every guard met; a machine with lathe and mill modes gets both turret and tool titles
    I(783) = 1;
    I(kFmtValid + 30) = 1;
    I(1034) = 1;
    L(452) = 1;
    I(kThreadValid) = 1;
    I(kCentreFlag) = 1;
    const Lines want = {
        "***** CUTTER COMPENSATION PARAMETERS *****",
        "***** DELAY PARAMETERS *****",
        "***** FEED RATE PARAMETERS *****",
        "***** FIXTURE OFFSET (SET/SWITCH) PARAMETERS *****",
        "***** MACHINE TRAVEL LIMITS *****",
        "***** PALLET TRANSFER (SELECT/PALLET) PARAMETERS *****",
        "***** RUN TIME PARAMETERS *****",
        "***** TAPE CONTROL CODES *****",
        "***** SPINDLE PARAMETERS *****",
        "***** THREAD PARAMETERS *****",
        "***** TURRET PARAMETERS *****",
        "***** TOOL CHANGE PARAMETERS *****",
    };
    for (const char *item : {"6", "1"}) {
        const std::string out = console_run(std::string("2\n") + item + "\n13\n", [] { dsplay_(); });
        Lines titles;
        for (std::string l : lines_of(out)) {
            if (!l.empty() && l[0] == '\f') // the page break before each section
                l.erase(0, 1);
            if (l.rfind("*****", 0) == 0 && l.size() == kW)
                titles.push_back(rtrim(l.substr(0, 89)));
        }
        // the complete summary also has the header's "CURRENT MDFA PARAMETERS" line first
        if (std::string(item) == "1") {
            ASSERT_FALSE(titles.empty());
            titles.erase(std::remove_if(titles.begin(), titles.end(),
                                        [&](const std::string &t) {
                                            return std::find(want.begin(), want.end(), t) ==
                                                   want.end();
                                        }),
                         titles.end());
        }
        EXPECT_EQ(titles, want) << "item " << item << "\n" << out;
    }
}

// ---- cutter compensation ------------------------------------------------------------------------

TEST_F(LimitSections, CutterCompensation)
{
    bool wrote = true;
    I(783) = 2;
    EXPECT_TRUE(terminal(dsctcm_, &wrote).empty());
    EXPECT_FALSE(wrote) << "a failed guard writes not even the page break";

    I(783) = 1;
    I(kFmtValid + 29) = 1; // format 29
    R(50) = 99;
    R(51) = 1;
    I(958) = 2;
    I(kGroupValid + 6) = 1;
    I(990) = 3;
    I(991) = 5;
    L(412) = 0;
    const Lines want = {
        "",
        v("MAXIMUM CUTTER COMPENSATION REGISTER VALUE", 50, "99"),
        v("MINIMUM CUTTER COMPENSATION REGISTER VALUE", 50, "1"),
        "",
        "CUTTER COMPENSATION OUTPUT TYPE :  G CODES WITH I,J STARTUP (GE 1050)",
        "",
        "CUTCOM ON CODES OUTPUT IMMEDIATELY, X,Y REPEATED",
        "",
        "CUTCOM OFF CODES OUTPUT WITH NEXT X AND Y NON-Z MOTION",
        "",
        "CUTCOM/OFF CODE NOT OUTPUT WHEN SWITCHING BETWEEN CUTCOM/LEFT AND CUTCOM/RIGHT",
        "",
    };
    EXPECT_EQ(body(dsctcm_), want);

    // group 6 invalid ends after the output type; choices out of range are blank
    I(kFmtValid + 29) = 2;
    I(kGroupValid + 6) = 0;
    I(958) = 7;
    EXPECT_EQ(body(dsctcm_), (Lines{"CUTTER COMPENSATION OUTPUT TYPE :", ""}));
    I(kGroupValid + 6) = 1;
    I(990) = 0;
    I(991) = 6;
    L(412) = 1;
    const Lines l = body(dsctcm_);
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[2], "CUTCOM ON CODES OUTPUT");
    EXPECT_EQ(l[4], "CUTCOM OFF CODES OUTPUT");
    EXPECT_EQ(l[6], "CUTCOM/OFF CODE OUTPUT WHEN SWITCHING BETWEEN CUTCOM/LEFT AND CUTCOM/RIGHT");
}

// ---- delay --------------------------------------------------------------------------------------

TEST_F(LimitSections, DelayModesAndDwellLines)
{
    bool wrote = true;
    I(kFmtValid + 30) = 2;
    terminal(dsdlay_, &wrote);
    EXPECT_FALSE(wrote);

    I(kFmtValid + 30) = 1;
    R(61) = 99.5;
    R(62) = 0.25;
    I(1023) = 2;
    R(1090) = 1.0;
    R(912) = 999;
    R(913) = 1;
    I(1025) = 0;
    R(942) = 9.5;
    R(943) = 0.5;
    I(1164) = 1;
    const Lines seconds = {"", v("MAXIMUM DWELL SECONDS", 30, "99.50"),
                           v("MINIMUM DWELL SECONDS", 30, ".25"),
                           v("CONVERSION FACTOR SECONDS", 30, "1.000000")};
    const Lines revolutions = {"", v("MAXIMUM DWELL REVOLUTIONS", 30, "999"),
                               v("MINIMUM DWELL REVOLUTIONS", 30, "1")};
    const Lines inverse = {"", v("MAXIMUM DWELL INVERSE TIME", 30, "9.5"),
                           v("MINIMUM DWELL INVERSE TIME", 30, ".5")};
    for (int l : {429, 431, 474, 409})
        L(l) = 0;
    struct Case {
        int mode;
        std::vector<const Lines *> blocks;
    };
    const Case cases[] = {{0, {}},
                          {1, {&seconds}},
                          {2, {&revolutions}},
                          {3, {&seconds, &revolutions}},
                          {4, {&inverse}},
                          {5, {}}};
    for (const Case &c : cases) {
        I(1026) = c.mode;
        Lines want;
        for (const Lines *b : c.blocks)
            want.insert(want.end(), b->begin(), b->end());
        want.push_back("");
        EXPECT_EQ(body(dsdlay_), want) << "mode " << c.mode;
    }

    I(1026) = 0;
    L(429) = L(431) = L(474) = L(409) = 1;
    R(112) = 2.5;
    R(115) = 12;
    R(932) = 2;
    R(107) = 0.5;
    // each dwell while its command is valid: TLSTCK (I(866)), CLAMP (I(850)), LOAD or TURRET
    // (I(851), I(809)), SPINDL with its minor word RANGE (I(807), I(1061))
    const std::string tailstock = "DWELL WITH TAILSTOCK 2.50 SECONDS", clamp = "DWELL WITH CLAMP 12.00 SECONDS",
                      tool = "DWELL WITH LOAD/TOOL OR TURRET2.00 SECONDS",
                      range = "DWELL WITH SPINDLE RANGE CHANGE .50 SECONDS";
    const struct {
        const char *what;
        std::vector<std::pair<int, int32_t>> entries;
        Lines want;
    } commands[] = {
        {"all valid", {}, {"", tailstock, clamp, tool, range}},
        {"TLSTCK not valid", {{866, 2}}, {"", clamp, tool, range}},
        {"CLAMP not valid", {{850, 2}}, {"", tailstock, tool, range}},
        {"CLAMP ignored", {{850, 3}}, {"", tailstock, tool, range}},
        {"LOAD not valid, TURRET valid", {{851, 2}, {809, 1}}, {"", tailstock, clamp, tool, range}},
        {"LOAD and TURRET not valid", {{851, 2}, {809, 2}}, {"", tailstock, clamp, range}},
        // a wire EDM's LOAD loads the wire
        {"wire EDM LOAD", {{1, 3}, {809, 2}}, {"", tailstock, clamp, range}},
        {"SPINDL not valid", {{807, 2}}, {"", tailstock, clamp, tool}},
        {"RANGE not valid", {{1061, 2}}, {"", tailstock, clamp, tool}},
    };
    for (const auto &c : commands) {
        I(1) = 1;
        I(866) = I(850) = I(851) = I(807) = I(1061) = 1;
        I(809) = 2;
        for (const auto &[entry, value] : c.entries)
            I(entry) = value;
        EXPECT_EQ(body(dsdlay_), c.want) << c.what;
    }
}

// ---- feed rate ----------------------------------------------------------------------------------

TEST_F(LimitSections, FeedRateLimitsAndRapidCodes)
{
    create("feed", 1);
    bool wrote = true;
    I(kFmtValid + 24) = 2;
    terminal(dsfeed_, &wrote);
    EXPECT_FALSE(wrote);
    I(kFmtValid + 24) = 1;

    // every limit block, the extended FRN block, DPM, rapid by a feed code, short rapids; the
    // three feed modes output their codes in every block
    I(kIpmFrequency) = I(kIprFrequency) = I(kFrnFrequency) = 3;
    I(1480) = 3;
    set_code(104, "G95");
    set_code(105, "G93");
    M(4) = 9.999;
    M(5) = 0.001;
    I(13) = 3;
    R(923) = 999.9;
    R(924) = 0.1;
    I(15) = 1;
    L(555) = 1;
    R(951) = 99.5;
    R(952) = 0.5;
    I(1291) = 2;
    R(948) = 0.024;
    I(kRotaryPlane + 1) = 4;
    I(kRotaryFeedMode) = 3; // degrees per minute in use
    R(1) = 9999;
    R(856) = 1;
    I(17) = 0;
    L(10) = 1;
    I(1477) = 2;
    M(47) = 123.456789;
    I(1645) = 1;
    L(kSmallRapidCodes) = 1;
    M(45) = 0.5;
    L(592) = 0;
    I(1479) = 1;
    set_code(9, "G00");
    set_code(10, "G01");
    const Lines want = {
        v("DEFAULT FEED RATE", 50, "10.0"), "",
        "FEED RATE CODES ARE OUTPUT WITH EVERY PROGRAM BLOCK", "",
        "DEFAULT FEED RATE OUTPUT MODE IS INVERSE TIME (FRN)", "",
        v("MAXIMUM IPM/MMPM FEED RATE", 50, "400.0"), v("MINIMUM IPM/MMPM FEED RATE", 50, ".1"), "",
        v("MAXIMUM IPR/MMPR FEED RATE", 50, "9.999"), v("MINIMUM IPR/MMPR FEED RATE", 50, ".001"), "",
        v("MAXIMUM FRN FEED RATE", 50, "999.9"), v("MINIMUM FRN FEED RATE", 50, ".1"), "",
        v("MAXIMUM EXTENDED FRN FEED RATE", 50, "99.50"),
        v("MINIMUM EXTENDED FRN FEED RATE", 50, ".50"),
        v("MAXIMUM ERROR BEFORE EXTENDED FRN USED", 50, ".0240"), "",
        v("MAXIMUM DPM FEED RATE", 50, "9999"), v("MINIMUM DPM FEED RATE", 50, "1"), "",
        v("RAPID TRAVERSE RATE", 50, "400.0"), "",
        // address F, the first 8 characters of 123.4568 (4 decimals), the mode padded to 8
        "RAPID TRAVERSE FEED RATE CODE IS F123.4568 IN IPR/MMPR FEEDRATE MODE", "",
        "IF NON-RAPID, NON-CYCLE GOTO IS PROGRAMMED WITH MAXIMUM FEEDRATE, POSTPROCESSOR WILL "
        "USE RAPID FEED RATE CODES",
        "",
        "IF RAPID MOVE DELTA DISTANCE IS LESS THAN .5000    THEN THE FOLLOWING CODES WILL BE USED",
        "",
        "  RAPID TRAVERSE FEED RATE CODE IS RAPID TRAVERSE RATE CONVERTED TO FRN",
        "  RAPID MOVES UNDER SET/MODE,COARSE USE G00",
        "  RAPID MOVES UNDER SET/MODE,FINE USE G01",
        "",
    };
    EXPECT_EQ(body(dsfeed_), want);

    // degrees per minute in use by the rotary rapid mode alone, then by neither mode
    I(kRotaryFeedMode) = 1;
    I(kRotaryRapidMode) = 3;
    EXPECT_TRUE(contains(body(dsfeed_), v("MAXIMUM DPM FEED RATE", 50, "9999")));
    I(kRotaryRapidMode) = 4;
    EXPECT_FALSE(contains(body(dsfeed_), v("MAXIMUM DPM FEED RATE", 50, "9999")));

    // a frequency out of range leaves its line and blank out; an output mode out of range is
    // blank
    I(kIpmFrequency) = I(kIprFrequency) = I(kFrnFrequency) = 4;
    I(1480) = -1;
    L(kSmallRapidCodes) = 0;
    Lines l = body(dsfeed_);
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[2], "DEFAULT FEED RATE OUTPUT MODE IS");
    EXPECT_EQ(l.back(), "") << "ends after line 10";
    EXPECT_EQ(l[l.size() - 2], want[26]);
}

TEST_F(LimitSections, RapidCodeTexts)
{
    create("rapid", 1);
    I(kFmtValid + 24) = 1;
    I(1645) = 2;
    struct Case {
        int rate, mode, to_frn, word_flag, slash;
        std::string text; // "" = no line
    };
    const Case cases[] = {
        {1, 1, 0, 0, 0, "F400.0000 IN IPM/MMPM FEEDRATE MODE"},
        {1, 3, 0, 0, 0, "F400.0000 IN FRN      FEEDRATE MODE"},
        {1, 9, 1, 1, 1, "F400.0000 IN CURRENT  FEEDRATE MODE"},
        {0, 1, 1, 1, 1, "RAPID TRAVERSE RATE CONVERTED TO FRN"},
        {0, 1, 0, 1, 1, "G00RAPID"},
        {0, 1, 0, 0, 1, "/"},
        {0, 1, 0, 0, 0, ""},
    };
    M(47) = 400;
    C(348).set("G00RAPID");
    for (const Case &c : cases) {
        L(10) = c.rate;
        I(1477) = c.mode;
        I(1165) = c.to_frn;
        L(569) = c.word_flag;
        L(572) = c.slash;
        const Lines l = body(dsfeed_);
        const std::string line = "RAPID TRAVERSE FEED RATE CODE IS " + c.text;
        EXPECT_EQ(contains(l, line), !c.text.empty()) << c.text;
        if (c.text.empty()) {
            for (const std::string &x : l)
                EXPECT_EQ(x.find("RAPID TRAVERSE FEED RATE CODE"), std::string::npos);
        }
    }
}

// ---- fixture offset -----------------------------------------------------------------------------

TEST_F(LimitSections, FixtureOffsetDefaultCodes)
{
    bool wrote = true;
    I(1034) = 2;
    terminal(dsfixt_, &wrote);
    EXPECT_FALSE(wrote);

    I(1034) = 1;
    I(kFmtDecimals + 28) = 0;
    R(926) = 99;
    R(927) = 0;
    C(kFmtAddress + 28).set("E");
    I(kFmtAddressLength + 28) = 1;
    L(467) = 1; // held for the next motion
    const std::string on = "DEFAULT SET/SWITCH,ON CODE IS E54";
    const std::string off = "DEFAULT SET/SWITCH,OFF CODE IS E53";
    const std::string last = "SET/SWITCH (FIXTURE OFFSET) CODES ARE OUTPUT WITH NEXT MOTION";
    const Lines head = {v("MAXIMUM SWITCH CODE", 30, "99"), v("MINIMUM SWITCH CODE", 30, "0"), ""};
    // the codes and the selectors of the minor words ON (I(1151)) and OFF (I(1152)): a code is
    // listed while its word is valid and it is not negative
    struct Case {
        double r78, r77;
        int on_word, off_word;
        Lines tail;
    };
    const Case cases[] = {
        {54, 53, 1, 1, {on, off, "", last}},
        {-1, 53, 1, 1, {off, "", last}},
        {54, -1, 1, 1, {on, last}},
        {-1, -1, 1, 1, {last}},
        {54, 53, 2, 1, {off, "", last}},
        {54, 53, 1, 2, {on, last}},
        {54, 53, 3, 3, {last}},
    };
    for (const Case &c : cases) {
        R(78) = c.r78;
        R(77) = c.r77;
        I(1151) = c.on_word;
        I(1152) = c.off_word;
        Lines want = head;
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(body(dsfixt_), want) << c.r78 << " " << c.r77 << " " << c.on_word << " " << c.off_word;
    }
    L(467) = 0; // output at once
    EXPECT_EQ(body(dsfixt_).back(), "SET/SWITCH (FIXTURE OFFSET) CODES ARE OUTPUT IMMEDIATELY");
}

// ---- travel limits ------------------------------------------------------------------------------

TEST_F(LimitSections, TravelLimitsOfHeadsModesAndRotaryAxes)
{
    create("lathe", 1);
    I(kLengthDecimals) = 1;
    for (int k = 1; k <= 6; ++k) {
        M(26 + 2 * k) = 10 * k;
        M(27 + 2 * k) = -10 * k;
    }
    auto pair = [](const std::string &letter, int k) {
        return Lines{v(letter + "AXIS MINIMUM", 30, std::to_string(-10 * k) + ".0"),
                     v(letter + "AXIS MAXIMUM", 30, std::to_string(10 * k) + ".0")};
    };
    auto join = [](std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };

    // a merging lathe: the second head's letters come from C(188..190), pairs 4..6; the Y axis
    // (format 2) absent
    I(kMergingControl) = 2;
    I(kFmtValid + 2) = 2;
    I(kHeadName1) = 148;
    I(kHeadName2) = 149;
    C(190).set("U");
    Lines l = body(dslimt_);
    const Lines heads =
        join({{"", ""}, pair("X", 1), pair("Z", 3), {"", ""}, pair("W", 4), pair("U", 6)});
    ASSERT_EQ(l.size(), heads.size());
    for (size_t i = 0; i < l.size(); ++i)
        if (i != 0 && i != 6) {
            EXPECT_EQ(l[i], heads[i]) << i;
        }
    if (vocabulary()) {
        EXPECT_EQ(l[0], "FRONT  HEAD TRAVEL LIMITS");
        EXPECT_EQ(l[6], "REAR   HEAD TRAVEL LIMITS");
    } else {
        EXPECT_EQ(l[0], "       HEAD TRAVEL LIMITS");
    }

    // lathe and mill modes: each mode's letters and flags, then a blank line; axes 4..6 and
    // the rotary axes by their own flags
    I(kCentreFlag) = 1;
    C(267).set("Z");
    C(268).set("X");
    I(1303) = 1;
    I(1304) = 1;
    I(1305) = 2;
    C(275).set("X");
    C(276).set("C");
    C(277).set("Z");
    I(1310) = 1;
    I(1311) = 1;
    I(1312) = 1;
    I(kFmtValid + 9) = 1; // format 9, pair 6, letter C(17)
    C(kFmtAddress + 9).set("W");
    I(kFmtValid + 17) = 1;
    I(kFmtValid + 18) = 1;
    I(kFmtDecimals + 17) = 3;
    I(kFmtDecimals + 18) = 2;
    R(9) = 360;
    R(10) = -360;
    R(11) = 90;
    R(12) = -90;
    const Lines modes = join({{"LATHE MODE LIMITS"}, pair("Z", 1), pair("X", 2), {""},
                              {"MILL MODE LIMITS"}, pair("X", 1), pair("C", 2), pair("Z", 3), {""},
                              pair("W", 6),
                              {"", v("FOURTH AXIS MINIMUM", 30, "-360.000"),
                               v("FOURTH AXIS MAXIMUM", 30, "360.000"),
                               v("FIFTH AXIS MINIMUM", 30, "-90.00"),
                               v("FIFTH AXIS MAXIMUM", 30, "90.00")}});
    EXPECT_EQ(body(dslimt_), modes);
}

TEST_F(LimitSections, AxisRoutineLabelsAndBlankAddress)
{
    I(kLengthDecimals) = 2;
    M(30) = 5;
    M(31) = -5;
    const int32_t k = 2;
    const Lines l = [&] {
        I(kSummaryDevice) = 2;
        return lines_of(console_run("", [&] {
            dsaxis_("Q           ", &k, 12);
            dsaxis_("", &k, 0);
        }));
    }();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(rtrim(l[0]), v("QAXIS MINIMUM", 30, "-5.00"));
    EXPECT_EQ(rtrim(l[1]), v("QAXIS MAXIMUM", 30, "5.00"));
    EXPECT_EQ(rtrim(l[2]), v(" AXIS MINIMUM", 30, "-5.00"));
}

// ---- pallet transfer ----------------------------------------------------------------------------

TEST_F(LimitSections, PalletTransferPositions)
{
    create("pallet", 1);
    bool wrote = true;
    terminal(dspall_, &wrote);
    EXPECT_FALSE(wrote) << "L(452) false by default";

    L(452) = 1;
    M(15) = 1.5;
    M(16) = -2;
    M(17) = 0;
    R(74) = 90;
    I(kFmtValid + 17) = 1;
    I(kFmtDecimals + 17) = 3;
    const std::string x = "PALLET TRANSFER POSITION X COORDINATE     1.5000";
    const std::string y = "PALLET TRANSFER POSITION Y COORDINATE     -2.0000";
    const std::string z = "PALLET TRANSFER POSITION Z COORDINATE     0.0000";
    const std::string a = "PALLET TRANSFER POSITION A COORDINATE     90.000";
    I(kTableOutput) = 1;
    EXPECT_EQ(body(dspall_), (Lines{x, y, z, a, ""}));
    I(kTableOutput) = 5; // the fourth axis line is left out
    I(kFmtValid + 2) = 2;
    EXPECT_EQ(body(dspall_), (Lines{x, z, ""}));
}

// ---- spindle ------------------------------------------------------------------------------------

class SpindleSection : public LimitSections {
protected:
    void SetUp() override
    {
        LimitSections::SetUp();
        create("spindle", 1);
        R(86) = -939.0; // current layout: nothing to convert
        I(kFmtDecimals + 25) = 0;
        for (int r = 1; r <= 10; ++r) {
            R(1138 + r) = 1000 * r;
            R(1148 + r) = 100 * r;
        }
        L(kSpindleDirOffTape) = 1;
    }
    static Lines limits(int from, int to)
    {
        Lines l;
        for (int r = from; r <= to; ++r) {
            l.push_back(v("MAXIMUM RPM, RANGE " + std::to_string(r), 30, std::to_string(1000 * r)));
            l.push_back(v("MINIMUM RPM, RANGE " + std::to_string(r), 30, std::to_string(100 * r)));
        }
        return l;
    }
    static Lines until_direction()
    {
        Lines l = body(dsspin_);
        const auto end = std::find(l.begin(), l.end(), "SPINDLE DIRECTION NOT TAPE CONTROLLED");
        return Lines(l.begin(), end);
    }
};

TEST_F(SpindleSection, RangeCountsAndTheirLines)
{
    // a count of 0 shows range 1's limits and nothing per range; 12 is held to the 10 ranges
    struct Case {
        int count, shown;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{12, 10}}) {
        I(kSpindleRanges) = c.count;
        Lines want = {"RPM LIMITS", ""};
        const Lines lim = limits(1, c.shown);
        want.insert(want.end(), lim.begin(), lim.end());
        want.push_back("");
        EXPECT_EQ(until_direction(), want) << c.count;
    }

    // odd/even, then positive/negative; the first true flag wins
    I(kSpindleRanges) = 2;
    L(590) = 1;
    L(682) = 1;
    I(1471) = 1;
    I(1472) = 0;
    Lines l = until_direction();
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(Lines(l.begin() + 7, l.end()),
              (Lines{"ALL SPINDLE RPM CODES FOR RANGE 1 WILL BE ODD", "",
                     "ALL SPINDLE RPM CODES FOR RANGE 2 WILL BE EVEN", ""}));
    L(590) = 0;
    I(1637) = 0;
    I(1638) = 1;
    l = until_direction();
    EXPECT_EQ(Lines(l.begin() + 7, l.end()),
              (Lines{"ALL SPINDLE RPM CODES FOR RANGE 1 WILL BE NEGATIVE", "",
                     "ALL SPINDLE RPM CODES FOR RANGE 2 WILL BE POSITIVE", ""}));
    I(kSpindleRanges) = 0;
    EXPECT_EQ(until_direction().size(), 5u) << "no per-range lines for a count of 0";
}

TEST_F(SpindleSection, RangeSelectionAndWhereTheRangeCodeGoes)
{
    // two ranges, by each of the range editor's modes; a range code of its own (by M codes or
    // combined with the direction code) is placed as its editor says (I(8013))
    const struct {
        int mode; /* the one range mode switched on: 477, 553, 554, 590, 682 or none (0) */
        int place;
        const char *selection, *placement;
    } cases[] = {
        {477, 1, "M CODES CONTROL SPINDLE RANGES", "SPINDLE RANGE CODE OUTPUT BEFORE RPM CODE"},
        {477, 3, "M CODES CONTROL SPINDLE RANGES", "SPINDLE RANGE CODE & RPM CODE IN SAME BLOCK"},
        {554, 2, "SPINDLE DIRECTION CODES DETERMINE RANGE", "SPINDLE RANGE CODE OUTPUT AFTER RPM CODE"},
        {553, 2, "RANGE AND SPINDLE SPEED ARE COMBINED", nullptr},
        {590, 2, "SPINDLE RPM CODES DETERMINE RANGE", nullptr},
        {682, 2, "SPINDLE RPM CODES DETERMINE RANGE", nullptr},
        {477, 4, "M CODES CONTROL SPINDLE RANGES", nullptr},
    };
    I(kSpindleRanges) = 2;
    for (const auto &c : cases) {
        for (const int m : {477, 553, 554, 590, 682})
            L(m) = m == c.mode;
        I(kRangeCodePlace) = c.place;
        const Lines l = body(dsspin_);
        const auto at = std::find(l.begin(), l.end(), c.selection);
        ASSERT_NE(at, l.end()) << c.mode << " " << c.place;
        Lines want = {c.selection, "", "DWELL NOT REQUIRED FOR SPINDLE RANGE CHANGE", ""};
        if (c.placement)
            want.insert(want.end(), {c.placement, ""});
        EXPECT_EQ(Lines(at, l.end()), want) << c.mode << " " << c.place;
    }
}

TEST_F(SpindleSection, SpindleCodeTable)
{
    I(kSpindleRanges) = 2;
    L(411) = 1;
    R(kSpindleTableEntries) = 2;
    for (int k = 1; k <= 4; ++k) {
        R(119 + k) = 10 + k;
        R(479 + k) = 250 * k;
    }
    const Lines want = {"RPM LIMITS", "", limits(1, 1)[0], limits(1, 1)[1], limits(2, 2)[0],
                        limits(2, 2)[1], "", "RANGE 1 SPINDLE TABLE", v("SPINDLE CODE", 20, "RPM"),
                        v("11", 20, "250"), v("12", 20, "500"), "", "RANGE 2 SPINDLE TABLE",
                        v("SPINDLE CODE", 20, "RPM"), v("13", 20, "750"), v("14", 20, "1000"), ""};
    EXPECT_EQ(until_direction(), want);

    // an entry ratio below 1: range 1 owns entries 1 to 0, none; huge or negative ratios stay
    // inside the table, and ratios near the largest double never overflow the entry products
    // (at checking level 1 a floating-point overflow is an error)
    for (double per : {0.5, -3.0, 1e300, 400.0, 1.7e308, -1.7e308}) {
        R(kSpindleTableEntries) = per;
        const Lines l = until_direction();
        EXPECT_EQ(l[7], "RANGE 1 SPINDLE TABLE") << per;
        EXPECT_EQ(l[8], v("SPINDLE CODE", 20, "RPM")) << per;
    }
    R(kSpindleTableEntries) = 0.5;
    const Lines l = until_direction();
    EXPECT_EQ(l[9], "") << "range 1 has no entries";
}

TEST_F(SpindleSection, ModeTablesOfALatheMillMachine)
{
    // The spindle editor keeps the lathe set in R(953..964) with its range count I(1392) and
    // the mill set in R(965..976) with I(1393); each block is labelled with its mode, mill
    // first.
    I(kCentreFlag) = 1;
    I(kCentreSpindles) = 2;
    I(1392) = 2; // lathe ranges
    I(1393) = 9; // mill ranges, held to the 6 ranges of a mode table
    for (int r = 0; r < 6; ++r) {
        R(953 + r) = 500 + r; // lathe maxima
        R(959 + r) = 5 + r;   // lathe minima
        R(965 + r) = 700 + r; // mill maxima
        R(971 + r) = 7 + r;   // mill minima
    }
    R(953) = 1111;
    R(965) = 2222;
    Lines want = {"RPM LIMITS MILL MODE", ""};
    for (int r = 1; r <= 6; ++r) {
        want.push_back(v("MAXIMUM RPM, RANGE " + std::to_string(r), 30,
                         r == 1 ? "2222" : std::to_string(699 + r)));
        want.push_back(v("MINIMUM RPM, RANGE " + std::to_string(r), 30, std::to_string(6 + r)));
    }
    want.insert(want.end(), {"", "RPM LIMITS LATHE MODE", "", v("MAXIMUM RPM, RANGE 1", 30, "1111"),
                             v("MINIMUM RPM, RANGE 1", 30, "5"), v("MAXIMUM RPM, RANGE 2", 30, "501"),
                             v("MINIMUM RPM, RANGE 2", 30, "6"), ""});
    EXPECT_EQ(until_direction(), want);
}

TEST_F(SpindleSection, DirectionRangesAndSurfaceSpeed)
{
    I(kSpindleRanges) = 1;
    // not tape controlled: straight to the range lines
    I(kSfmValid) = 0;
    I(kSmmValid) = 0;
    Lines l = body(dsspin_);
    EXPECT_EQ(Lines(l.begin() + 5, l.end()), (Lines{"SPINDLE DIRECTION NOT TAPE CONTROLLED", ""}));

    L(kSpindleDirOffTape) = 0;
    L(kSpindleDirByMCode) = 0;
    L(554) = 0;
    L(582) = 1;
    L(441) = 1;
    L(444) = 1;
    L(408) = 1;
    I(kSpindleRanges) = 2;
    L(477) = 0;
    L(553) = 1;
    L(409) = 1;
    I(kSmmValid) = 1;
    set_code(411, "G92");
    set_code(115, "G96");
    I(kMaxRpmWord) = 1;
    R(941) = 3000;
    L(410) = 1;
    L(583) = 0;
    set_code(263, "M38");
    I(kSfmInhibitWord) = 1;
    L(588) = 0;
    L(584) = 1;
    l = body(dsspin_);
    const Lines want = {
        "SPINDLE DIRECTION CONTROLLED BY SIGN OF S CODE", "",
        "RANGE AND SPINDLE RPM AND/OR SFM ARE COMBINED", "",
        "SPINDLE DIRECTION CODE OUTPUT BEFORE RPM CODE", "",
        "SPINDL RPM CODE & TOOL CODE OUTPUT IN SAME BLOCK", "",
        "SPINDLE STOP REQUIRED FOR DIRECTION CHANGE", "",
        "RANGE AND SPINDLE SPEED ARE COMBINED", "",
        "DWELL REQUIRED FOR SPINDLE RANGE CHANGE", "",
        "G92WITH S CODE DEFINES MAX RPM DURING SFM", "",
        "DEFAULT MAXIMUM RPM DURING SFM IS 3000", "",
        "RADIUS WORD OUTPUT IN SFM STARTUP BLOCK WITH G96 CODE", "",
        "SFM INHIBIT CODES ARE OUTPUT DURING RAPID MOVES", "",
        "",
        "IPR MODE WILL BE NOT FORCED DURING SFM MODE",
        "",
        "A RPM BLOCK WILL BE OUTPUT PRIOR TO SFM MODE TO ESTABLISH RPM OF FIRST RAPID POSITION",
    };
    ASSERT_GE(l.size(), want.size());
    EXPECT_EQ(Lines(l.end() - static_cast<long>(want.size()), l.end()), want);

    // M code direction with modal CLW and CCLW codes (modality 1 is not modal), after the S code,
    // no combination text, radius word off, code 411 not valid
    L(kSpindleDirByMCode) = 1;
    I(kCodeModality + 123) = I(kCodeModality + 124) = 0;
    L(kDirBeforeS) = 0;
    L(kDirAfterS) = 1;
    L(582) = 0;
    L(410) = 0;
    I(kCodeValid + 411) = 0;
    L(584) = 0;
    l = body(dsspin_);
    EXPECT_TRUE(contains(l, "SPINDLE DIRECTION CONTROLLED BY M CODES"));
    EXPECT_TRUE(contains(l, "SPINDLE DIRECTION M CODES ARE OUTPUT ONLY WHEN DIFFERENT FROM "
                            "PREVIOUS DIRECTION"));
    EXPECT_TRUE(contains(l, "SPINDLE DIRECTION CODE OUTPUT AFTER RPM CODE"));
    EXPECT_FALSE(contains(l, "RANGE AND SPINDLE RPM AND/OR SFM ARE COMBINED"));
    EXPECT_FALSE(contains(l, "DEFAULT MAXIMUM RPM DURING SFM IS 3000"));
    EXPECT_TRUE(contains(l, "RADIUS WORD NOT OUTPUT IN SFM STARTUP BLOCKS"));
    EXPECT_EQ(l.back(), "IPR MODE WILL BE NOT FORCED DURING SFM MODE");

    // one of the direction codes not modal: at every start-up; MAXRPM not valid with its code
    // valid, and the SFM inhibit not valid with its code valid: neither goes out
    I(kCodeModality + 124) = 1;
    I(kCodeValid + 411) = 1;
    I(kMaxRpmWord) = 2;
    I(kSfmInhibitWord) = 3;
    l = body(dsspin_);
    EXPECT_TRUE(contains(l, "SPINDLE DIRECTION M CODES ARE OUTPUT FOR EVERY SPINDL STARTUP"));
    EXPECT_FALSE(contains(l, "G92WITH S CODE DEFINES MAX RPM DURING SFM"));
    EXPECT_TRUE(contains(l, "SFM INHIBIT CODES NOT OUTPUT DURING RAPID MOVES"));

    // the spindle section only reads, its guard met or not: an R(86) that is not -939.0 moves
    // nothing into the current places
    R(86) = 1234;
    const double maximum = R(1139);
    for (int32_t valid : {1, 2}) {
        I(kSpindlValid) = valid;
        bool wrote = false;
        terminal(dsspin_, &wrote);
        EXPECT_EQ(wrote, valid == 1);
        EXPECT_EQ(R(86), 1234.0);
        EXPECT_EQ(R(1139), maximum);
    }
}

// ---- thread -------------------------------------------------------------------------------------

TEST_F(LimitSections, ThreadSection)
{
    create("thread", 1);
    bool wrote = true;
    terminal(dsthrd_, &wrote);
    EXPECT_FALSE(wrote) << "THREAD not valid by default";

    I(kThreadValid) = 1;
    I(kFmtDecimals + 19) = 4;
    I(712) = 2;
    C(94).set("F");
    L(557) = 1;
    set_code(265, "G33");
    set_code(266, "G34", false);
    // the THREAD editor leaves both code numbers of older data at -1.0
    R(949) = -1;
    R(950) = -1;
    L(567) = 0;
    const Lines want = {
        v("MAXIMUM THREAD LEAD", 50, "99.9999"),
        v("MINIMUM THREAD LEAD", 50, ".0001"),
        "",
        v("MAXIMUM RPM DURING THREADING", 50, "9999"),
        "",
        "LEAD FOR FACE OR TURN THREADING BOTH USE F WORD ADDRESS",
        "",
        "TURN THREADING IS DETERMINED BY G33",
        "",
        "THREAD M CODES ARE MODAL, THEY WILL ONLY BE OUTPUT IF DIFFERENT FROM PREVIOUS",
        "",
    };
    EXPECT_EQ(body(dsthrd_), want);

    I(712) = 1;
    L(557) = 0;
    const Lines l = body(dsthrd_);
    EXPECT_EQ(Lines(l.begin() + 5, l.end()),
              (Lines{"LEAD FOR FACE THREADING USES I WORD ADDRESS",
                     "LEAD FOR TURN THREADING USES K WORD ADDRESS", ""}));

    // the modality line goes with the thread M codes the editor set: L(557) and a valid code
    // 265 or 266, whatever the code numbers of older data R(949), R(950) hold
    struct Case {
        int l557, turn, face, l567;
        double r949, r950;
        const char *modality; // nullptr: no modality line
    };
    const char *every = "THREAD M CODES OUTPUT WITH EVERY THREADING BLOCK";
    const char *modal = "THREAD M CODES ARE MODAL, THEY WILL ONLY BE OUTPUT IF DIFFERENT FROM PREVIOUS";
    const Case cases[] = {
        {1, 0, 1, 1, -1.0, -1.0, every},
        {1, 1, 1, 0, -1.0, -1.0, modal},
        {1, 0, 0, 1, 23.0, 24.0, nullptr}, // no code listed: nothing to be modal
        {0, 1, 1, 1, 23.0, 24.0, nullptr}, // no M code required
    };
    for (const Case &c : cases) {
        L(557) = c.l557;
        I(kCodeValid + 265) = c.turn;
        I(kCodeValid + 266) = c.face;
        L(567) = c.l567;
        R(949) = c.r949;
        R(950) = c.r950;
        const Lines got = body(dsthrd_);
        EXPECT_EQ(contains(got, every), c.modality == every) << c.l557 << c.turn << c.face;
        EXPECT_EQ(contains(got, modal), c.modality == modal) << c.l557 << c.turn << c.face;
    }
}

// ---- turret and tool change ---------------------------------------------------------------------

TEST_F(LimitSections, ToolTitlesByMachine)
{
    struct Case {
        int type, centre;
        Lines titles;
    };
    const std::string turret = "***** TURRET PARAMETERS *****";
    const std::string tool = "***** TOOL CHANGE PARAMETERS *****";
    const Case cases[] = {{0, 0, {turret}}, {1, 0, {tool}}, {2, 0, {tool}}, {0, 1, {turret, tool}},
                          {1, 1, {turret, tool}}};
    for (const Case &c : cases) {
        I(kMachineType) = c.type;
        I(kCentreFlag) = c.centre;
        I(809) = I(851) = I(kFmtValid + 26) = 2;
        Lines l = terminal(dstool_);
        ASSERT_GT(l.size(), c.titles.size());
        for (size_t i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(rtrim(l[i].substr(0, 89)), c.titles[i]);
        EXPECT_EQ(l[c.titles.size()], "");
        if (c.type != 0) {
            EXPECT_EQ(l.size(), c.titles.size() + 1) << "nothing else without turret and load";
        }
    }
}

TEST_F(LimitSections, LatheTurretAndToolLoad)
{
    create("turret", 1);
    I(kMachineType) = 0;
    I(809) = 1;
    I(851) = 1;
    I(kFmtValid + 26) = 1;
    I(kFmtValid + 27) = 1;
    I(kLengthDecimals) = 4;
    I(kFmtDecimals + 2) = 3;
    M(kHeadDistanceX) = 2.5;
    M(kHeadDistanceY) = 1.25;
    R(30) = 8;
    R(32) = 1;
    R(31) = 12;
    R(33) = 9;
    R(848) = 99;
    R(849) = 1;
    R(846) = 0.2;
    R(852) = 0.1;
    R(853) = 0.01;
    R(854) = 0.05;
    L(445) = 1;
    L(399) = 1;
    L(597) = 0;
    L(400) = 0;
    set_code(432, "G92");
    L(601) = 1;
    set_code(421, "G45");
    M(kMinResolution) = 0.0001;
    L(465) = 1;
    L(466) = 0;
    R(34) = 99;
    R(35) = 1;
    I(1469) = 2;
    I(1121) = 1; // ADJUST,OFF valid
    I(1470) = 2;
    R(48) = 0;
    L(443) = 0;
    L(403) = 0;
    L(455) = 1;
    L(469) = 0;
    L(681) = 0;
    L(556) = 1;
    set_code(204, "M06");
    set_code(205, "T");
    I(994) = 1;
    L(600) = 0;
    L(581) = 1;
    L(453) = 1;
    L(580) = 1;
    const std::string front = vocabulary() ? "FRONT" : "";
    const std::string rear = vocabulary() ? "REAR" : "";
    const Lines want = {
        v("MAXIMUM TURRET FACES, INDEPENDENT HEAD", 50, "8"),
        v("MINIMUM TURRET FACES, INDEPENDENT HEAD", 50, "1"),
        v("MAXIMUM TURRET FACES, DEPENDENT HEAD", 50, "12"),
        v("MINIMUM TURRET FACES, DEPENDENT HEAD", 50, "9"),
        "",
        "DISTANCE INDEPENDENT HEAD TO DEPENDENT HEAD",
        v("DISTANCE ALONG XAXIS", 50, "1.250"),
        v("DISTANCE ALONG ZAXIS", 50, "2.5000"),
        "",
        v("MAXIMUM TOOL NUMBER", 50, "99"),
        v("MINIMUM TOOL NUMBER", 50, "1"),
        "",
        // the editors store the times in seconds
        "TIME FOR TOOL CHANGE .20 SECONDS",
        "",
        "TIME FOR TURRET HEAD CHANGE .10 SECONDS",
        "TIME FOR EACH TURRET FACE INDEX .01 SECONDS",
        "TIME FOR FIRST TURRET FACE INDEX .05 SECONDS",
        "",
        "TOOL CODE WILL BE COMBINED WITH MOTION",
        "",
        "X AND Z COORDINATE OUTPUT IS TOOL NOSE CENTER",
        "",
        "FROM IS TURRET REFERENCE",
        "",
        "A G92 WILL BE OUTPUT WITH X AND Z TO APPLY THE NEW XOFF AND YOFF VALUES",
        "",
        "RESET/OFF WILL CANCEL XOFF AND YOFF AND A BLOCK WILL BE OUTPUT TO RELOCATE THE TOOL TIP",
        "",
        v("MAIN OR INDEPENDENT TURRET", 50, front),
        v("SECONDARY OR DEPENDENT TURRET", 50, rear),
        "TOOL CODE AND ADJUST CODE WILL BE COMBINED",
        "TOOL CODE WILL BE ON THE RIGHT AND ADJUST CODE ON THE LEFT",
        "",
        v("MAXIMUM TOOL ADJUST NUMBER", 50, "99"),
        v("MINIMUM TOOL ADJUST NUMBER", 50, "1"),
        "",
        "TOOL LENGTH COMPENSATION IS ACTIVATED BY OFFSET REGISTER AND G CODE",
        "",
        // the 60-character text keeps 5 characters of the 24-character register number
        "TOOL LENGTH COMPENSATION IS CANCELLED BY G CODE AND CURRENT TOOL CODE COMBINED WITH "
        "ADJUST CODE 0",
        "",
        "TOOL LENGTH COMPENSATION CODES WILL BE OUTPUT IMMEDIATELY",
        "",
        "DIRECTION OF TURRET INDEX DETERMINED BY SIGN OF TOOL CODE, - IS CLW, + IS CCLW",
        "",
        "M06 IS OUTPUT WITH TOOL CHANGE CODE",
        "",
        "SELECT TOOL PRE-SELECTS TOOL TO BE LOADED, TOOL CODE GENERATED BY LOAD COMMAND MUST "
        "AGREE WITH SELECT TOOL CODE",
        "",
        "TOOL CODE OUTPUT BEFORE TOOL CODES T AND M06",
        "",
        "TOOL CODE FORCED OUT WITH EVERY TOOL CHANGE",
        "",
    };
    const Lines got = body(dstool_);
    EXPECT_EQ(got, want);
}

TEST_F(LimitSections, ToolChoicesAndCuts)
{
    create("tools", 1);
    I(kMachineType) = 1;
    I(809) = 1;
    I(851) = 1;
    I(kFmtValid + 26) = 1;
    // the turret faces as TURRET's head editors chose the heads (I(648) 1 TWO, 3 ONE), whatever
    // the head distances: one pair for one head; a pair per head for two, with the distance
    // between them unless the heads merge (its editor does not use the distance then)
    const struct {
        int heads, merging;
        double distance;
        bool two, distance_lines;
    } heads[] = {
        {3, 0, 0.0, false, false}, {3, 0, 2.5, false, false}, {1, 0, 0.0, true, true},
        {1, 0, 2.5, true, true},   {1, 2, 0.0, true, false},
    };
    for (const auto &h : heads) {
        I(648) = h.heads;
        I(kMergingControl) = h.merging;
        M(kHeadDistanceX) = h.distance;
        M(kHeadDistanceY) = 0;
        const Lines t = body(dstool_);
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[0], v(h.two ? "MAXIMUM TURRET FACES, INDEPENDENT HEAD" : "MAXIMUM TURRET FACES", 50, "8"))
            << h.heads << " " << h.merging << " " << h.distance;
        EXPECT_EQ(contains(t, v("MINIMUM TURRET FACES, DEPENDENT HEAD", 50, "9")), h.two);
        EXPECT_EQ(contains(t, "DISTANCE INDEPENDENT HEAD TO DEPENDENT HEAD"), h.distance_lines);
    }
    I(648) = 3;
    I(kMergingControl) = 0;
    M(kHeadDistanceX) = 0;
    Lines l = body(dstool_);
    EXPECT_EQ(l[1], v("MINIMUM TURRET FACES", 50, "1"));

    // long tool change codes: the text that begins TOOL CODES is cut at 24 characters
    set_code(205, "T123456");
    set_code(204, "M06ABCDEF");
    L(453) = 0;
    l = body(dstool_);
    EXPECT_TRUE(contains(l, "TOOL CODE OUTPUT IN THE SAME BLOCK WITH TOOL CODES T123456 AND M"));
    I(kCodeValid + 205) = 0;
    l = body(dstool_);
    EXPECT_TRUE(contains(l, "TOOL CODE OUTPUT IN THE SAME BLOCK WITH TOOL CHANGE CODE M06ABCD"));

    // length compensation texts by I(1469), the ADJUST,OFF validity I(1121), I(1470) and L(465)
    C(kFmtAddress + 27).set("D");
    I(kFmtAddressLength + 27) = 1;
    R(48) = 25;
    struct Case {
        int start, off_word, cancel, combined;
        std::string on, off; // off: the whole cancel line
    };
    const std::string by = "TOOL LENGTH COMPENSATION IS CANCELLED BY ";
    const Case cases[] = {
        {3, 1, 3, 0, "G CODE ONLY", by + "G CODE ONLY"},
        {2, 1, 2, 0, "OFFSET REGISTER AND G CODE", by + "G CODE AND D25"},
        {1, 1, 1, 0, "OFFSET REGISTER ONLY", by + "D25"},
        {7, 1, 0, 1, "OFFSET REGISTER ONLY", by + "CURRENT TOOL CODE COMBINED WITH ADJUST CODE 25"},
        // ADJUST,OFF not valid or ignored cancels nothing, whatever type I(1470) still holds
        {1, 2, 1, 0, "OFFSET REGISTER ONLY",
         "TOOL LENGTH COMPENSATION IS NOT CANCELLED, ADJUST,OFF IS NOT VALID"},
        {2, 3, 2, 1, "OFFSET REGISTER AND G CODE",
         "TOOL LENGTH COMPENSATION IS NOT CANCELLED, ADJUST,OFF IS IGNORED"},
    };
    for (const Case &c : cases) {
        I(1469) = c.start;
        I(1121) = c.off_word;
        I(1470) = c.cancel;
        L(465) = c.combined;
        l = body(dstool_);
        EXPECT_TRUE(contains(l, "TOOL LENGTH COMPENSATION IS ACTIVATED BY " + c.on)) << c.start;
        EXPECT_TRUE(contains(l, c.off)) << c.off_word << c.cancel;
        EXPECT_EQ(std::count_if(l.begin(), l.end(),
                                [](const std::string &t) {
                                    return t.find("TOOL LENGTH COMPENSATION IS") == 0 &&
                                           t.find("CANCELLED") != std::string::npos;
                                }),
                  1)
            << "one cancel line";
    }

    // ADJUST not valid or ignored, as its editor shows it (TURRET's I(643) on a lathe, LOAD's
    // I(717) elsewhere): no compensation is activated, whatever I(1469) holds, and the cancel and
    // output lines go with it
    struct Adjust {
        int type, turret_adjust, load_adjust;
        std::string on; // the whole activation line
    };
    const std::string on = "TOOL LENGTH COMPENSATION IS ";
    const Adjust adjusts[] = {
        {1, 1, 2, on + "NOT ACTIVATED, ADJUST IS NOT VALID"},
        {1, 1, 3, on + "NOT ACTIVATED, ADJUST IS IGNORED"},
        {0, 2, 1, on + "NOT ACTIVATED, ADJUST IS NOT VALID"},
        {0, 1, 2, on + "ACTIVATED BY OFFSET REGISTER ONLY"},
    };
    I(1469) = 1;
    I(1121) = 1;
    for (const Adjust &a : adjusts) {
        I(kMachineType) = a.type;
        I(643) = a.turret_adjust;
        I(717) = a.load_adjust;
        l = body(dstool_);
        EXPECT_TRUE(contains(l, a.on)) << a.type << a.turret_adjust << a.load_adjust;
        const bool activated = a.on.find("NOT ACTIVATED") == std::string::npos;
        EXPECT_EQ(std::count_if(l.begin(), l.end(),
                                [](const std::string &t) { return t.find("TOOL LENGTH COMPENSATION") == 0; }),
                  activated ? 3 : 1)
            << a.type << a.turret_adjust << a.load_adjust;
    }
    I(kMachineType) = 1;
    I(643) = I(717) = 1;

    // turret index direction
    struct Dir {
        int l403, l455, l469, l468;
        std::string text;
    };
    const Dir dirs[] = {
        {1, 1, 1, 1, "NOT TAPE CONTROLLED"},
        {0, 1, 1, 0, "DETERMINED BY SIGN OF TOOL CODE, + IS CLW, - IS CCLW"},
        {0, 0, 1, 1, "CONTROLLED BY M CODES"},
        // tape controlled, by neither the sign nor M codes (the turret editor's default)
        {0, 0, 0, 0, "TAPE CONTROLLED"},
        {1, 0, 1, 0, "NOT TAPE CONTROLLED"},
    };
    for (const Dir &d : dirs) {
        L(403) = d.l403;
        L(455) = d.l455;
        L(469) = d.l469;
        L(kIndexByMCode) = d.l468;
        EXPECT_TRUE(contains(body(dstool_), "DIRECTION OF TURRET INDEX " + d.text))
            << d.l403 << d.l455 << d.l468 << d.text;
    }
}

TEST_F(LimitSections, LatheToolReference)
{
    create("ref", 1);
    I(kMachineType) = 0;
    I(809) = I(851) = 2;
    I(kFmtValid + 26) = 2;
    set_code(432, "G92");
    struct Case {
        int l399, l597, l599;
        std::string text;
        bool offset_block;
    };
    // the reset coordinates (code 432) go out only while the output tracks the tool tip (L(399))
    // and they are not refused (L(599)), as the coordinate output screen offers them
    const Case cases[] = {
        {0, 0, 0, "X AND Z COORDINATE OUTPUT IS TURRET REFERENCE", false},
        {0, 1, 0, "X AND Z COORDINATE OUTPUT IS TURRET REFERENCE MODIFIED FOR IMAGINARY TOOL TIP",
         false},
        {0, 1, 1, "X AND Z COORDINATE OUTPUT IS TURRET REFERENCE MODIFIED FOR IMAGINARY TOOL TIP",
         false},
        {1, 0, 0, "X AND Z COORDINATE OUTPUT IS TOOL NOSE CENTER", true},
        {1, 0, 1, "X AND Z COORDINATE OUTPUT IS TOOL NOSE CENTER", false},
        {1, 1, 0, "X AND Z COORDINATE OUTPUT IS IMAGINERY TOOL TIP", true},
        {1, 1, 1, "X AND Z COORDINATE OUTPUT IS IMAGINERY TOOL TIP", false},
    };
    for (const Case &c : cases) {
        L(399) = c.l399;
        L(597) = c.l597;
        L(599) = c.l599;
        const Lines l = body(dstool_);
        ASSERT_GE(l.size(), 1u);
        EXPECT_EQ(l[0], c.text);
        EXPECT_EQ(contains(l, "A G92 WILL BE OUTPUT WITH X AND Z TO APPLY THE NEW XOFF AND YOFF VALUES"),
                  c.offset_block)
            << c.text;
        EXPECT_FALSE(contains(l, "MAIN OR INDEPENDENT TURRET")) << "zero head offsets";
    }
}

// ---- run time -----------------------------------------------------------------------------------

TEST_F(LimitSections, RunTimeVariants)
{
    create("run", 1);
    // no commentary: its line follows the columns line directly
    L(437) = 0;
    Lines l = body(dsrntm_);
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[2], "COMMENTARY DATA WILL NOT BE OUTPUT ON LISTING");
    EXPECT_EQ(l[3], "");

    // a lathe lists X before Z from L(389) and L(388)
    L(437) = 1;
    I(kMachineType) = 0;
    for (int n = 387; n <= 396; ++n)
        L(n) = 1;
    l = body(dsrntm_);
    EXPECT_EQ(Lines(l.begin() + 4, l.begin() + 14),
              (Lines{v("", 10, "RECORD NUMBER"), v("", 10, "X COORDINATE"), v("", 10, "Z COORDINATE"),
                     v("", 10, "4TH AXIS ANGLE"), v("", 10, "5TH AXIS ANGLE"),
                     v("", 10, "C AXIS POSITION"), v("", 10, "CURRENT IPM/MMPM"),
                     v("", 10, "CURRENT RPM"), v("", 10, "BLOCK TIME"), ""}));

    // devices, packing, tape code, safe start, MACALL group
    I(kListingDevice) = 4; // out of range: a blank line in its place
    I(750) = 3;
    C(3).set("dnc.out");
    L(413) = 1;
    L(kParityAscii) = 1;
    C(87).set("O");
    I(kFmtAddressLength + 46) = 1;
    I(kFmtValid + 49) = 1;
    L(434) = 0;
    L(604) = 1;
    L(603) = 0;
    l = body(dsrntm_);
    EXPECT_TRUE(contains(l, "LISTING OUTPUT WILL BE PACKED"));
    EXPECT_TRUE(contains(l, "PUNCH TAPE OUTPUT WRITTEN TO DIRECT NUMERICAL CONTROL (DNC ) FILE dnc.out"));
    EXPECT_TRUE(contains(l, "PUNCH TAPE WILL BE 7 BIT ASCII NO PARITY"));
    EXPECT_FALSE(contains(l, "END OF BLOCK CODE IS <CR><LF> CARRIAGE RETURN, LINE FEED"));
    EXPECT_TRUE(contains(l, "THE CHARACTER(S) \"O\" WILL BE USED FOR SEQUENCE NUMBER WORD ADDRESS FOR "
                            "SAFE START AND ALIGNMENT BLOCKS"));
    const auto packed = std::find(l.begin(), l.end(), "LISTING OUTPUT WILL BE PACKED");
    ASSERT_GE(packed - l.begin(), 2);
    EXPECT_EQ(*(packed - 2), "") << "the listing device line is blank";
    const Lines tail = {"SEQUENCE NUMBERS WILL BE OUTPUT FOR MACALL", "",
                        "SEQUENCE NUMBERS WILL NOT BE OUTPUT FOR MACST", "",
                        "SEQUENCE NUMBERS WILL BE OUTPUT FOR MACND", ""};
    EXPECT_EQ(Lines(l.end() - 6, l.end()), tail);
    // the third listing format, the tool list only (L(834)), in place of the packing line
    L(kListingToolsOnly) = 1;
    L(413) = 0;
    l = body(dsrntm_);
    EXPECT_TRUE(contains(l, "LISTING OUTPUT WILL BE THE TOOL LIST ONLY"));
    EXPECT_FALSE(contains(l, "LISTING OUTPUT WILL NOT BE PACKED"));

    // the maximum sequence number in force: not set (0) or above what format 46 holds is the
    // format's largest number
    struct Maximum {
        int digits, decimals;
        double maximum;
        std::string shown;
    };
    const Maximum maxima[] = {
        {4, 0, 0, "9999"}, {4, 0, 12345, "9999"}, {4, 0, 500, "500"}, {6, 2, 0, "9999.99"}, {6, 2, 12.5, "12.50"},
    };
    for (const Maximum &m : maxima) {
        I(kFmtDigits + 46) = m.digits;
        I(kFmtDecimals + 46) = m.decimals;
        R(1204) = m.maximum;
        EXPECT_TRUE(contains(body(dsrntm_), v("MAXIMUM SEQUENCE NUMBER", 50, m.shown))) << m.maximum;
        EXPECT_EQ(R(1204), m.maximum) << "listing changes nothing";
    }

    // end of block codes
    L(kParityAscii) = 0;
    struct Eob {
        int cr, lf, eia;
        std::string text;
    };
    C(424).set("$$;");
    I(1752) = 2;
    const Eob eobs[] = {
        {1, 1, 1, "END OF BLOCK CODE IS <CR><LF> CARRIAGE RETURN, LINE FEED"},
        {1, 0, 1, "END OF BLOCK CODE IS <CR> CARRIAGE RETURN ONLY"},
        {0, 1, 1, "END OF BLOCK CODE IS <LF> LINE FEED ONLY"},
        {0, 0, 1, "END OF BLOCK CODE IS <EOB> EIA END OF BLOCK"},
        {0, 0, 0, "END OF BLOCK CODE IS $$"},
    };
    for (const Eob &e : eobs) {
        L(kIsoEobCr) = e.cr;
        L(kIsoEobLf) = e.lf;
        L(749) = e.eia;
        EXPECT_TRUE(contains(body(dsrntm_), e.text)) << e.text;
    }
    I(1752) = 1000; // held to the field
    EXPECT_TRUE(contains(body(dsrntm_), "END OF BLOCK CODE IS $$;"));
}

// ---- tape control codes -------------------------------------------------------------------------

TEST_F(LimitSections, TapeControlCodeVariants)
{
    create("tape", 1);
    auto after_title = [] {
        Lines l = terminal(dsspcd_);
        EXPECT_GE(l.size(), 3u);
        EXPECT_EQ(l[0], "");
        return Lines(l.begin() + 3, l.end());
    };
    I(7904) = 3;
    C(1095).set("<RWS>");
    C(1096).set("(PART 1)");
    C(1097).set("");
    C(1105).set("T1 D1");
    Lines l = after_title();
    const Lines head = {"INITIAL BLOCKS", "", "HEADER LINE   1 : <RWS>", "HEADER LINE   2 : (PART 1)",
                        "HEADER LINE   3 :", "", "TOOL DEFINITION BLOCK  : T1 D1", ""};
    EXPECT_EQ(Lines(l.begin(), l.begin() + 8), head);

    I(7904) = 25; // held to the ten header lines
    l = after_title();
    EXPECT_EQ(l[11], "HEADER LINE  10 :");
    EXPECT_EQ(l[12], "");

    // initial rewind and end of tape codes of their own
    I(7904) = 0;
    I(1035) = 5;
    C(95).set("%%");
    I(1036) = 2;
    C(96).set("EIA-RW");
    I(1037) = 3;
    L(462) = 1;
    I(1045) = 4;
    C(103).set("M30");
    I(1046) = 3;
    C(104).set("M02");
    I(1047) = 3;
    L(463) = 1;
    L(464) = 1;
    l = after_title();
    const Lines tail = {
        v("INITAL CODE <RWS> FOR ISO", 28, "%% AND END BLOCK CODE"),
        v("INITAL CODE <RWS> FOR EIA", 28, "EIA AND END OF BLOCK CODE"),
        "END OF TAPE CODE FOR ISO TAPE FORMAT IS : SEQUENCE NUMBER M30 END OF BLOCK CODE",
        "END OF TAPE CODE FOR EIA TAPE FORMAT IS : SEQUENCE NUMBER M02 END OF BLOCK CODE",
        "",
    };
    EXPECT_EQ(Lines(l.end() - 5, l.end()), tail);

    // out of range: the labels with a blank text
    I(1035) = 6;
    I(1045) = 0;
    l = after_title();
    EXPECT_EQ(Lines(l.end() - 3, l.end()), (Lines{"INITAL CODE <RWS>", "END OF TAPE CODE IS", ""}));
    I(1035) = 4;
    I(1045) = 3;
    l = after_title();
    EXPECT_EQ(Lines(l.end() - 3, l.end()),
              (Lines{v("INITAL CODE <RWS>", 28, "NOT REQUIRED"), "END OF TAPE CODE IS REWIND STOP CODE",
                     ""}));
}

} // namespace
