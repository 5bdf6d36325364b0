// The summary listing end to end: zarv run as a user would, the summary printed to a file and
// compared line by line (lengths included) with expected listings, and the lines of the complete
// summary after a session of answers in the editors (each line says what the editor set). That
// the summary changes no file is test_look_unchanged.cpp's.
//
// The expected listings in data/summary/ are made by gen_summary.py from the documented
// defaults and section layouts; they are never copied from the program's output. The date of
// the header is masked.
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kvtest;

std::string expected(const std::string &name)
{
    return kvtest::data_file("summary/" + name);
}

/* Compares a summary file written by zarv with its expected listing, line by line. */
void expect_listing(const std::string &written, const std::string &expected_name)
{
    const std::vector<std::string> want = lines_of(read_file(expected(expected_name)));
    ASSERT_FALSE(want.empty()) << expected_name;
    expect_same_lines(masked_summary_lines(written), want, written + " against " + expected_name);
}

TEST(SummaryFile, CompleteSummaryOfANewMillIsTheDocumentedListing)
{
    // A new user: create a mill, print the complete summary to a file, leave without saving.
    const std::string dir = make_dir("work");
    const ZarvRun r = run_zarv({}, create_file("newmill") + print_summary("newmill.lst", {1}) +
                                       end_without_saving(),
                               {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    expect_listing(dir + "/newmill.lst", "new_mill.lst");
    EXPECT_FALSE(exists(dir + "/newmill.mdfa")) << "nothing was saved";
}

TEST(SummaryFile, ProductionCentreCodesAndLimitsAreTheDocumentedListings)
{
    // A production centre with different lathe and mill spindle codes, two lathe and three mill
    // ranges: the M code list shows each mode's direction and range codes, the spindle section
    // each mode's RPM limits under its own label.
    const std::string dir = make_dir("work");
    write_file(dir + "/centre.mdfa", read_file(expected("centre.mdfa")));
    const ZarvRun r = run_zarv({}, load_file("centre") + print_summary("codes.lst", {5}) +
                                       print_summary("limits.lst", {6}) + end_without_saving(),
                               {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    expect_listing(dir + "/codes.lst", "centre_mcodes.lst");
    expect_listing(dir + "/limits.lst", "centre_limits.lst");
}

TEST(SummaryFile, AProductionCentreListsTheAxesMovingAtOnceThatItsMillingScreenShows)
{
    // The mill mode of a production centre lists the axes moving at once that its milling screen
    // shows and sets, I(1032); the editors keep its copy I(1396) equal to it from the centre's
    // creation on. Each case: the file it starts as (records; none: a new mill is created), the
    // machine tool type's answers, the copy the saved file holds ("" none, the default of 4 axes)
    // and the axes listed under PRODUCTION CENTER MILL MODE.
    const struct {
        const char *what;
        std::vector<std::string> records;
        const char *type;
        const char *copy;
        const char *axes;
    } cases[] = {
        {"a new mill made a production centre: its three axes", {}, "1\n6\n\n", "I1396,7",
         "3; X, Y AND Z IN THE SAME BLOCK"},
        {"a lathe made a production centre: its two axes", {"I1,0", "I1032,2"}, "1\n6\n\n", "I1396,2",
         "2; X AND Y IN THE SAME BLOCK"},
        {"a production centre whose copy holds its default", {"I1300,1"}, "", "", "3; X, Y AND Z IN THE SAME BLOCK"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const std::string dir = make_dir("work");
        const bool made = k.records.empty();
        if (!made)
            write_file(dir + "/m.mdfa", mdfa_text(k.records));
        const ZarvRun r = run_zarv({}, (made ? create_file("m") : load_file("m")) + k.type +
                                           print_summary("m.lst", {7}) + save_and_end(!made),
                                   {dir, {}});
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> lines = masked_summary_lines(dir + "/m.lst");
        for (std::string &l : lines)
            l = rtrim(l);
        const auto mill = std::find(lines.begin(), lines.end(), "PRODUCTION CENTER MILL MODE");
        ASSERT_NE(mill, lines.end());
        ASSERT_NE(mill + 1, lines.end());
        EXPECT_EQ(mill[1], std::string("AXIS OF SIMULTANEOUS MOTION IS ") + k.axes);
        EXPECT_EQ(mdfa_record(dir + "/m.mdfa", "I1396"), k.copy);
    }
}

/* ---- the complete summary after the editors ------------------------------------------------- */

/* The machine the sessions of the table start from unless a case names another: a five-axis inch
   mill, otherwise as created new. */
const std::vector<std::string> kFiveAxisMill = {
    "I1032,15", "I2170,15", // five axes in the same block: X, Y, Z and two rotary axes
    "I842,1",               // ROTATE valid
    "I2,3",                 // 4th axis in the XY plane,
    "I4,1",                 // a contouring rotary table,
    "I895,1", "I1316,1",    // its register 17 valid,
    "C25,C",                // with the address C
    "I3,2",                 // 5th axis in the ZX plane,
    "I5,2",                 // a contouring swivelling or tilting head,
    "I896,1",               // its register 18 valid (address B, as created)
    "I3378,1",              // feed rate G codes valid: the feed rate screen shows its 18 items
};

/* A session's answers written as a list: answers separated by commas, an empty one an Enter, and
   S the answers that leave the command menus and save the file over itself and end. */
constexpr std::string_view kLeaveAndSave = "40,3,14,1,1,2,3";

std::string answer_lines(std::string_view answers)
{
    std::string s;
    for (size_t from = 0;;) {
        const size_t comma = answers.find(',', from);
        const std::string_view a = answers.substr(from, comma == std::string_view::npos ? comma : comma - from);
        s += a == "S" ? answer_lines(kLeaveAndSave) : std::string(a) + "\n";
        if (comma == std::string_view::npos)
            return s;
        from = comma + 1;
    }
}

/* One line of the complete summary after a session on the file m: the answers (as above, from
   the main menu), the records the saved m must hold, a text that one line of its complete summary
   holds and a text that none may hold (empty: none), and the file of data/summary/ that m starts
   as when the five-axis mill is not the machine. A text with a new line in it is looked for in
   the listing as a whole, its lines without their trailing blanks, each line after a new line:
   it names lines that follow one another, and a leading or trailing new line anchors a line's
   start or end. The records, when a case has some, are added to the machine m starts as. */
struct SummaryCase {
    const char *what;
    const char *answers;
    std::vector<std::string> saved;
    const char *shown;
    const char *not_shown;
    const char *machine = "";
    std::vector<std::string> records = {};
};

void PrintTo(const SummaryCase &c, std::ostream *os) { *os << c.what; }

/* Sessions shared by several rows of the table below. */

/* A four-axis wire EDM (wire_edm.mdfa, as the machine type editor made it: secondary axes U and
   V, the wire height H with 4 digits and 2 decimals) set up in its own editors: the motion
   editor's wire rapid codes (AGIECUT M CODES YES); FLUSH valid, its ON code M68 and its pressure
   value format answered P with 3 digits; POWER valid with POWER/N's code G80 and its register E;
   STAN by a register, A; LOAD (LOAD/WIRE) and UNLOAD/WIRE valid; CUTCOM by G codes with AGIECUT
   block rearrangement, its start-up code G45. */
constexpr const char *kWireEdmSession =
    "1,m,,4,2,10,1,,,9,5,1,11,1,1,1,1,M68,2,7,,,1,P,2,3,8,,,20,1,1,2,7,,1,E,8,,31,2,1,A,8,,16,1,,"
    "37,1,,5,1,4,1,1,G45,7,,,S";
/* The 14 command words made NOT VALID in the validation summary: CHECK (page 1), END, FEDRAT,
   GOHOME, INSERT, LEADER (2), ORIGIN, PARTNO, PPRINT (4), RAPID, REWIND (5), TIME, TMARK, TRANS
   (6); then saved. */
constexpr const char *kWordsNotValid =
    "1,m,,5,2,8,2,,5,2,7,2,8,2,12,2,14,2,,,5,2,7,2,13,2,,3,2,8,2,,9,2,11,2,14,2,,,3,14,1,1,2,3";

/* The five-axis mill made a punch (punch cycles valid, the postprocessor nibbling, ATANGL valid)
   and a mill again (whose CYCLE, not valid, then leaves I(1425) not valid: off a punch nothing
   reads it); then CYCLE made valid; saved. */
constexpr const char *kMillAfterPunch = "1,m,,1,4,1,1,3,1,8,3,1,3,5,1,6,1,8,S";
/* The punch (punch.mdfa): its punch cycles answered NOT VALID in its set-up (the machine tool
   type, PUNCH again). */
constexpr const char *kPunchCyclesOff = "1,m,,1,4,2,14,1,1,2,3";
/* CUTCOM by G codes with its ON and ZXPLAN codes not valid, then CUTCOM made NOT VALID in the
   validation summary (page 1). */
constexpr const char *kCutcomThenNotValid =
    "1,m,,5,1,5,1,,1,2,7,1,6,2,7,1,11,,40,2,14,2,,,,,,,,3,14,1,1,2,3";
/* SPINDL's SFM valid with the code that inhibits SFM during rapid moves M38, then SPINDL made NOT
   VALID in the validation summary (page 6). */
constexpr const char *kSfmInhibitThenSpindlNotValid =
    "1,m,,5,1,30,1,4,1,8,2,5,1,M38,2,7,11,6,40,2,,,,,,4,2,,,3,14,1,1,2,3";
/* SELECT made NOT VALID in the validation summary (page 5). */
constexpr const char *kSelectNotValid = "1,m,,5,2,,,,,13,2,,,,3,14,1,1,2,3";
/* A lathe merging by word address characters with the M codes M70 for OP/ON (code 267) and M72
   for the front head (code 269). */
const std::vector<std::string> kMergingHeadCodes = {"I1,0", "I1166,2", "I3740,1", "C760,M70", "I4340,3",
                                                    "I3742,1", "C762,M72", "I4342,3"};

const SummaryCase kSummaryCases[] = {
    // ---- wire EDM, punch, merging lathe and command card lines
    // the wire EDM: its registers in their wire EDM meaning
    {"wire EDM flush pressure value", kWireEdmSession, {"I760,1", "C33,P", "I163,3"},
     " P               3      0    YES    YES    YES     NO     NO     NOT USED  PRESSURE VALUE",
     "NOT USED  RPM", "wire_edm.mdfa"},
    {"wire EDM wire height", kWireEdmSession, {"I892,1", "C22,H"},
     " H               4      2    YES     NO    YES    YES    YES     NOT USED  WIRE HEIGHT DISTANCE "
     "PARAMETER",
     "CYCLE STEP MODIFIER ALONG Z AXIS", "wire_edm.mdfa"},
    {"wire EDM secondary axes", kWireEdmSession, {"I899,1", "C29,U"}, "NOT USED  U COORDINATE",
     "MISCELLANEOUS X", "wire_edm.mdfa"},
    {"wire EDM taper register", kWireEdmSession, {"L828,F", "C35,A"},
     " A               2      0    YES    YES     NO     NO     NO     NOT USED  TAPER REGISTER",
     "TOOL ADJUST NO.", "wire_edm.mdfa"},
    {"wire EDM power register", kWireEdmSession, {"I759,1", "C34,E"},
     " E               4      0    YES    YES     NO     NO     NO     NOT USED  POWER REGISTER",
     "TOOL NUMBER", "wire_edm.mdfa"},
    {"wire EDM axes of simultaneous motion", kWireEdmSession, {"I1709,2"},
     "AXIS OF SIMULTANEOUS MOTION IS 4; X, Y, AUX. COORDS.", "AXIS OF SIMULTANEOUS MOTION IS 3",
     "wire_edm.mdfa"},
    // the AGIECUT type makes ON, LEFT and RIGHT's codes not valid and starts with its own
    {"wire EDM AGIECUT start-up code", kWireEdmSession, {"I958,4", "C604,G45"},
     "G45                      CUTTER COMPENSATION STARTUP             CUTCOM/LEFT OR RIGHT",
     "CUTTER COMPENSATION LEFT", "wire_edm.mdfa"},
    // LOAD is LOAD/WIRE: its code, its card, and no tool change
    {"wire EDM wire load code", kWireEdmSession, {"I851,1"},
     "M63                      LOAD WIRE                               LOAD/WIRE", "AUTOMATIC TOOL CHANGE",
     "wire_edm.mdfa"},
    {"wire EDM LOAD card", kWireEdmSession, {"I851,1"}, "\nLOAD                         WIRE\n",
     "\nLOAD                         TOOL,N", "wire_edm.mdfa"},
    {"wire EDM without tool change", kWireEdmSession, {"I761,1"}, "\nUNLOAD                       WIRE\n",
     "TOOL CHANGE PARAMETERS", "wire_edm.mdfa"},
    {"wire EDM wire unload code", kWireEdmSession, {"I761,1"},
     "M62                      UNLOAD WIRE                             UNLOAD/WIRE", "", "wire_edm.mdfa"},
    {"wire EDM flush code", kWireEdmSession, {"C776,M68"},
     "M68                      FLUSHING NOZZLE ON                      FLUSH/ON", "", "wire_edm.mdfa"},
    {"wire EDM flush card", kWireEdmSession, {"C776,M68"}, "\nFLUSH                        ON\n", "",
     "wire_edm.mdfa"},
    {"wire EDM power code", kWireEdmSession, {"I3925,1"},
     "G80                                                              POWER/N", "", "wire_edm.mdfa"},
    {"wire EDM wire height code", kWireEdmSession, {"I892,1"}, "\nG92                      WIRE HEIGHT\n",
     "", "wire_edm.mdfa"},
    {"wire EDM rapid with wire", kWireEdmSession, {"L833,T"},
     "M21                      RAPID MOTION WITH WIRE                  RAPID", "", "wire_edm.mdfa"},
    // the punch (punch.mdfa, as its editors made it: the control interpolates with radius and
    // angle, formats 4 to 6 R, A and D, the punch diameter and the distance between punch centres
    // Q, ATANGL valid as AT); loaded and saved
    {"punch ATANGL", "1,m,,14,1,1,2,3", {"I900,1", "C30,AT"},
     " AT              7      4    YES     NO    YES    YES    YES     NOT USED  PUNCH CYCLE PARAMETER "
     "ATANGL",
     "MISCELLANEOUS Y", "punch.mdfa"},
    {"punch circular nibble radius and angle", "1,m,,14,1,1,2,3", {"I1424,3", "C12,R", "C13,A"},
     "R WORD REPRESENTS THE RADIUS OF ARC, CIRCULAR NIBBLE", "R AND A REPRESENT", "punch.mdfa"},
    {"punch distance between punch centres", "1,m,,14,1,1,2,3", {"I939,1"},
     " Q               7      4    YES    YES    YES    YES    YES     NOT USED  DISTANCE BETWEEN PUNCH "
     "CENTERS",
     "", "punch.mdfa"},
    // the punch cycles turned off in the punch set-up (no nibbling then): formats 4 to 6 are arc
    // centre words again, and codes 1 and 2 no nibble codes
    {"punch formats 4 to 6 without punch cycles", kPunchCyclesOff, {"C12,R"},
     " R               7      4    YES     NO    YES    YES    YES     NOT USED  CIRCLE CENTER X",
     "RADIUS OF ARC, CIRCULAR NIBBLE", "punch.mdfa"},
    {"punch nibble codes without punch cycles", kPunchCyclesOff, {},
     "G01                      LINEAR INTERPOLATION MODE               GOTO", "NIBBLE", "punch.mdfa"},
    // CUTCOM by P and V codes: format 21 is its P code, answered P
    {"CUTCOM P code register", "1,m,,5,1,5,1,5,1,P,8,,,8,S", {"I958,5", "C29,P", "I899,1"},
     " P               7      4    YES     NO    YES    YES     NO     NOT USED  CUTCOM P CODE",
     "MISCELLANEOUS X"},
    // a merging lathe by word address characters (machine type 2, control type 2), the front
    // head's turn lead KT; THREAD valid
    {"merging lathe turn lead address", "1,m,,1,2,2,11,KT,15,3,11,15,5,1,33,1,,14,S",
     {"I1166,2", "C28,KT", "I812,1"}, "LEAD FOR TURN THREADING USES KT WORD ADDRESS FOR THE FRONT HEAD",
     "LEAD FOR TURN THREADING USES K WORD ADDRESS"},
    // command formats: forms made NOT VALID or IGNORE are not on the card
    {"SET/SWITCH OFF not valid on the card", "1,m,,5,1,28,1,1,1,8,4,2,5,6,3,S", {"I1152,2"},
     "                             SWITCH  ,N\n                                     ON\n"
     "                             XAXIS,X,YAXIS,Y,ZAXIS,Z",
     "\n                                     OFF\n                             XAXIS,X,YAXIS,Y,ZAXIS,Z"},
    {"SET/SWITCH ON ignored on the card", "1,m,,5,1,28,1,1,1,8,3,3,6,3,S", {"I1151,3"},
     "                             SWITCH  ,N\n                                     OFF\n",
     "SWITCH  ,N\n                                     ON\n"},
    // LOAD valid, ADJUST valid, its OFF left not valid
    {"SET/ADJUST,OFF not valid on the card", "1,m,,5,1,16,1,3,1,4,5,S", {"I851,1"},
     "SET                          ADJUST  ,N\n                                     ON\n"
     "SET                          CAXIS,C,XAXIS,X",
     "\n                                     ON\n                                     OFF\n"},
    // CUTCOM by G codes, its ON and ZXPLAN codes made not valid (warned)
    {"CUTCOM ON not valid on the card", "1,m,,5,1,5,1,,1,2,7,1,6,2,7,1,11,,S", {"I1105,2", "I1110,2"},
     "CUTCOM                       OFF", "CUTCOM                       ON"},
    {"CUTCOM ZXPLAN not valid on the card", "1,m,,5,1,5,1,,1,2,7,1,6,2,7,1,11,,S", {"I1105,2", "I1110,2"},
     "                                     XYPLAN\n                                     YZPLAN\n",
     "\n                                     ZXPLAN\n"},
    // COOLNT valid, its ON made valid, then not valid (warned)
    {"COOLNT ON not valid on the card", "1,m,,5,1,4,1,1,2,7,1,2,7,1,,,,S", {"I668,2"},
     "COOLNT                       OFF", "COOLNT                       ON"},
    // DELAY by a word for the time only, in seconds only; then CLAMP answered INVALID
    {"DELAY in seconds only on the card", "1,m,,5,1,7,1,2,1,8,5,3,2,S", {"I786,1", "I908,1"},
     "\nDELAY                        N\nEND\n", "REV,N"},
    {"no clamp dwell with CLAMP not valid", "1,m,,5,1,7,1,2,1,8,5,3,2,S", {"I786,1", "I908,1"},
     "MAXIMUM DWELL SECONDS", "DWELL WITH CLAMP"},
    // the words made not valid in the validation summary leave the card: CHECK between AUXFUN
    // and COOLNT; END to LEADER after COOLNT; ORIGIN, PARTNO, PPRINT, RAPID and REWIND among
    // OPSTOP to ROTATE; TIME, TMARK and TRANS after STOP
    {"CHECK not valid on the card", kWordsNotValid, {"I799,2"},
     "\nAUXFUN                       N\nCOOLNT                       ON\n", "\nCHECK "},
    {"END to LEADER not valid on the card", kWordsNotValid, {"I752,2", "I785,2", "I768,2", "I822,2", "I789,2"},
     "                             MIST\nOPSKIP                       ON\n", "\nFEDRAT "},
    {"ORIGIN to REWIND not valid on the card", kWordsNotValid,
     {"I803,2", "I821,2", "I820,2", "I756,2", "I782,2"},
     "\nOPSTOP\nPIVOTZ                       N\nPREFUN                       N\nROTATE                       TABLE\n",
     "\nREWIND\n"},
    {"TIME to TRANS not valid on the card", kWordsNotValid, {"I864,2", "I781,2", "I813,2"},
     "\nSTOP\n***** USER DEFINED TEXT OUTPUT", "\nTRANS "},
    // ---- a code row only while its command and its code are valid
    // CUTCOM by G codes, then made NOT VALID in the validation summary: the cutter compensation
    // group goes with it, the plane group stays valid (circular interpolation's plane code keeps
    // it), the CUTCOM rows go
    {"planes without CUTCOM/XYPLAN while CUTCOM is not valid", kCutcomThenNotValid, {"I3377,1"},
     "G17                      XY PLANE                                CIRCULAR INTERPOLATION", "CUTCOM/XYPLAN"},
    {"no cutter compensation codes while CUTCOM is not valid", kCutcomThenNotValid, {"I1105,2"},
     "G90                      ABSOLUTE MODE", "CUTTER COMPENSATION"},
    // CUTCOM not valid with its group 6 valid (set in a code's screen); CUTCOM (5) confirmed not
    // valid, which leaves the group: the CUTCOM rows go by the command alone
    {"no cutter compensation codes while CUTCOM is not valid, its group valid", "1,m,,5,1,5,,S", {"I3379,1"},
     "G90                      ABSOLUTE MODE", "CUTTER COMPENSATION", "", {"I3379,1"}},
    // THREAD's constant lead code (55) made not valid in its code editor
    {"thread constant lead code not valid", "1,m,,5,1,33,1,,5,2,,14,S", {"I812,1", "I3528,0"},
     "LEAD FOR TURN THREADING USES K WORD ADDRESS", "CONSTANT LEAD THREAD"},
    // the motion G codes: the metric code made not valid (the inch code keeps group 10), the
    // incremental code made not valid (the mode stays by G codes, group 8)
    {"metric code not valid", "1,m,,4,1,4,2,2,,3,5,9,14,1,1,2,3", {"I3594,0"}, "IMPERIAL (INCH) TAPE FORMAT",
     "METRIC TAPE FORMAT"},
    {"incremental code not valid", "1,m,,4,1,3,3,2,,6,5,9,14,1,1,2,3", {"I3590,0"},
     "G90                      ABSOLUTE MODE                           SET/MODE,ABSOL", "SET/MODE,INCR"},
    // TLSTCK's IN code M21, then TLSTCK made NOT VALID in the validation summary
    {"tailstock code while TLSTCK is not valid", "1,m,,5,1,34,1,1,1,M21,2,7,,2,40,2,,,,,,10,2,,,3,14,1,1,2,3",
     {"I3720,1", "C740,M21"}, "M30                      END OF PROGRAM, REWIND", "TAILSTOCK IN"},
    // a lathe whose turret indexes by M codes (M61), then TURRET made NOT VALID
    {"turret index code while TURRET is not valid",
     "1,m,,1,1,5,1,36,1,1,,,,,3,1,3,5,1,M61,2,,9,8,4,40,2,,,,,,,1,2,,3,14,1,1,2,3",
     {"L468,T", "C693,M61", "I3673,1"}, "***** MISCELLANEOUS FUNCTION CODE LIST *****", "TURRET CLW"},
    // the SFM inhibit code M38, then SPINDL made NOT VALID: its mode codes and inhibit go
    {"SFM inhibit code while SPINDL is not valid", kSfmInhibitThenSpindlNotValid,
     {"I807,2", "I1064,1", "C756,M38"}, "M30                      END OF PROGRAM, REWIND", "INHIBIT SFM SPEED CHANGE"},
    {"spindle mode codes while SPINDL is not valid", kSfmInhibitThenSpindlNotValid, {"I807,2"},
     "G90                      ABSOLUTE MODE", "SPINDL/SFM(SMM)"},
    // a merging lathe's OP/ON and head codes, set while OP is not valid (its default), then
    // SELECT made NOT VALID in the validation summary (page 5); and a pallet code of SELECT's
    // pallet screen, then SELECT made NOT VALID
    {"merging OP code while OP is not valid", "1,m,,14,1,1,2,3", {"I1166,2", "I3740,1"},
     "M30                      END OF PROGRAM, REWIND", "TURN ON MERGING OP MODE", "", kMergingHeadCodes},
    {"head code while SELECT is not valid", kSelectNotValid, {"I877,2", "I1166,2", "I3742,1"},
     "M30                      END OF PROGRAM, REWIND", "DESIGNATE FRONT  HEAD", "", kMergingHeadCodes},
    {"pallet code while SELECT is not valid", kSelectNotValid, {"I877,2", "L451,T", "I3726,1"},
     "M30                      END OF PROGRAM, REWIND", "SELECT PALLET TRANSFER", "",
     {"L451,T", "I3726,1", "C746,M60", "I4326,3"}},

    // the wire EDM's secondary axes U and V: CHECK's limits of U
    {"wire EDM secondary axis limits", "1,m,,5,1,2,1,7,-5.5,8,6.5,13,S", {"M35,-5.50", "M34,6.50", "C29,U"},
     "UAXIS MINIMUM                -5.5000\nUAXIS MAXIMUM                6.5000\n", "", "wire_edm.mdfa"},
    // CUTCOM by C axis grinding, then three axes without rotary ones: register 18 is the C axis
    {"C axis grinding register", "1,m,,5,1,5,1,6,,,,,40,3,4,3,1,7,,9,14,1,1,2,3", {"I958,6", "I896,1"},
     "NOT USED  C AXIS GRINDING", "5TH AXIS ROTARY"},
    // the absolute and incremental mode told by trailing characters
    {"mode by trailing characters", "1,m,,4,1,3,1,5,3,6,5,9,14,1,1,2,3", {"I1048,5"},
     "TRAILING CHARACTER INDICATES ABSOL AND/OR INCR", "NOT CONTROLLED BY TAPE CODES"},

    // ---- the five-axis mill's lines
    // machine limits, feed rates, spindle and tape control
    {"feed rate output frequency", "1,m,,5,1,9,1,18,3,2,12,S", {"I1688,2"},
     "FEED RATE CODES ARE OUTPUT WITH EVERY MOTION BLOCK", "ONLY WHEN DIFFERENT FROM PREVIOUS"},
    // IPR made valid with a frequency of its own: each mode says its own
    {"feed rate output frequency by mode", "1,m,,5,1,9,1,3,2,4,18,4,3,12,S", {"I3577,1", "I1689,3"},
     "IPR/MMPR FEED RATE CODES ARE OUTPUT WITH EVERY PROGRAM BLOCK", ""},
    // SET/SWITCH with its OFF code not valid and the codes held for motion
    {"SET/SWITCH off code not valid", "1,m,,5,1,28,1,1,1,8,4,2,5,6,3,S", {"I1152,2", "L467,T"},
     "DEFAULT SET/SWITCH,ON CODE IS E0", "DEFAULT SET/SWITCH,OFF CODE IS"},
    {"SET/SWITCH codes held for motion", "1,m,,5,1,28,1,1,1,8,4,2,5,6,3,S", {"I1152,2", "L467,T"},
     "SET/SWITCH (FIXTURE OFFSET) CODES ARE OUTPUT WITH NEXT MOTION",
     "SET/SWITCH (FIXTURE OFFSET) CODES ARE OUTPUT IMMEDIATELY"},
    // the rotary contouring mode in degrees per minute
    {"degrees per minute limits", "1,m,,5,1,9,1,4,4,18,12,S", {"I954,3"}, "MAXIMUM DPM FEED RATE", ""},
    // the spindle direction code after the S code; the direction codes are not modal
    {"spindle direction code after the S code", "1,m,,5,1,30,1,3,9,3,10,6,S", {"L442,F", "L758,T"},
     "SPINDLE DIRECTION CODE OUTPUT AFTER RPM CODE", "SPINDL DIRECTION CODE & RPM CODE IN SAME BLOCK"},
    {"spindle direction codes not modal", "1,m,,5,1,30,1,3,9,3,10,6,S", {"L442,F", "L758,T"},
     "SPINDLE DIRECTION M CODES ARE OUTPUT FOR EVERY SPINDL STARTUP",
     "SPINDLE DIRECTION M CODES ARE OUTPUT ONLY WHEN DIFFERENT FROM PREVIOUS DIRECTION"},
    // the CLW and CCLW codes made modal in their code editors (modality 0)
    {"spindle direction codes modal", "1,m,,5,1,30,1,3,4,1,4,7,5,1,4,7,10,6,S", {"I2896,0", "I2897,0"},
     "SPINDLE DIRECTION M CODES ARE OUTPUT ONLY WHEN DIFFERENT FROM PREVIOUS DIRECTION",
     "SPINDLE DIRECTION M CODES ARE OUTPUT FOR EVERY SPINDL STARTUP"},
    // constant surface speed: SFM valid, SMM not; MAXRPM valid at 3000, with code 411 (G92)
    {"maximum RPM during SFM", "1,m,,5,1,30,1,4,1,8,2,3,1,3000,8,11,6,S", {"I1058,1", "R941,3000.0"},
     "G92WITH S CODE DEFINES MAX RPM DURING SFM", ""},
    // the code that inhibits SFM during rapid moves made M38 and valid
    {"SFM inhibit during rapid moves", "1,m,,5,1,30,1,4,1,8,2,5,1,M38,2,7,11,6,S", {"I1064,1", "C756,M38"},
     "SFM INHIBIT CODES ARE OUTPUT DURING RAPID MOVES", "SFM INHIBIT CODES NOT OUTPUT DURING RAPID MOVES"},
    {"SFM inhibit code in the M codes", "1,m,,5,1,30,1,4,1,8,2,5,1,M38,2,7,11,6,S", {"I1064,1", "C756,M38"},
     "M38                      INHIBIT SFM SPEED CHANGE                SPINDL/SFM", ""},
    // the file's maximum sequence number is not set (0): SEQNO shows format 46's largest
    {"maximum sequence number not set", "1,m,,14,1,1,2,3", {},
     "MAXIMUM SEQUENCE NUMBER                          9999", "MAXIMUM SEQUENCE NUMBER                          0"},
    // SLOWDN valid, its non-modal code (G09) made to prevent deceleration
    {"non-modal slowdown code", "1,m,,5,1,29,1,6,7,S", {"I839,1", "L473,F"},
     "G09                      DECELERATION OFF                        SLOWDN/AUTO",
     "DECELERATION ON                         SLOWDN/AUTO"},
    // command formats, commentary, thread, tool and turret
    // ZERO/THRU made not valid (I(695)): the card lists ZERO's other forms and no THRU (no other
    // line of this machine's summary names THRU)
    {"ZERO card", "1,m,,5,1,39,1,4,2,7,1,6,S", {"I764,1", "I695,2"},
     "ZERO                         N", "THRU"},
    // LOAD valid with its minor word TOOL not valid (I(714)): the card's first form goes, and
    // the word with it
    {"LOAD card without TOOL", "1,m,,5,1,16,1,2,2,3,5,S", {"I851,1", "I714,2"},
     "                             ZOFF,Z", "LOAD                         TOOL,N"},
    // the 4th and 5th axis commentary items (L(391), L(392)) by the commentary editor's names:
    // the mill's 4th axis is a C table
    {"commentary rotary items", "1,m,,7,5,6,10,5,1,S", {"L391,T", "L392,T"}, "4TH AXIS ANGLE",
     "A AXIS POSITION"},
    // THREAD/TURN answered YES with the code M23 (output code 265): the modality line shows
    {"thread M code modality", "1,m,,5,1,33,1,,11,1,1,M23,2,7,14,S", {"L557,T", "L567,T"},
     "THREAD M CODES OUTPUT WITH EVERY THREADING BLOCK", ""},
    // LOAD valid, ADJUST valid with its OFF left not valid (I(1121) at its default 2)
    {"ADJUST,OFF not valid", "1,m,,5,1,16,1,3,1,4,5,S", {"I851,1"},
     "TOOL LENGTH COMPENSATION IS NOT CANCELLED, ADJUST,OFF IS NOT VALID",
     "TOOL LENGTH COMPENSATION IS CANCELLED BY"},
    // LOAD valid, its ADJUST not valid (I(717)): no compensation, nothing cancelled
    {"ADJUST not valid", "1,m,,5,1,16,1,3,2,5,S", {"I851,1", "I717,2"},
     "TOOL LENGTH COMPENSATION IS NOT ACTIVATED, ADJUST IS NOT VALID",
     "TOOL LENGTH COMPENSATION IS ACTIVATED BY"},
    // a lathe's TURRET valid, its ADJUST ignored (I(643)): nor are the compensation codes timed
    {"ADJUST ignored", "1,m,,1,1,5,1,36,1,2,3,4,S", {"I1,0", "I809,1", "I643,3"},
     "TOOL LENGTH COMPENSATION IS NOT ACTIVATED, ADJUST IS IGNORED",
     "TOOL LENGTH COMPENSATION CODES WILL BE OUTPUT"},
    // TURRET and LOAD valid: the change and index times, stored in seconds
    {"tool and turret times", "1,m,,5,1,36,1,4,16,1,5,S", {"I809,1", "I851,1"},
     "TIME FOR TURRET HEAD CHANGE .10 SECONDS", "MINUTES"},
    // a lathe whose TURRET is made valid with the turret editor's defaults: L(403) false, the
    // index direction tape controlled, by neither the sign nor M codes
    {"turret index direction", "1,m,,1,1,5,1,36,1,4,S", {"I1,0", "I809,1"},
     "DIRECTION OF TURRET INDEX TAPE CONTROLLED", "DIRECTION OF TURRET INDEX NOT TAPE CONTROLLED"},
    // motion, rotary axes and canned cycles
    {"helix pitch per radian", "1,m,,4,4,1,2,4,12,3,14,9,14,1,1,2,3", {"I1635,3"},
     "HELICAL ARCS WILL BE OUTPUT IN HELIX OR THREAD MILLING OUTPUT MODE, PITCH (LEAD) IS RISE "
     "PER RADIAN",
     "RISE PER REVOLUTION"},
    // both modes by radius: the radius register, format 62 (R), replaces I, J and K
    {"arcs by radius", "1,m,,4,4,1,2,4,7,5,8,8,5,8,14,9,14,1,1,2,3", {"I882,2", "I940,1"},
     "R WORD REPRESENTS THE ARC RADIUS", "I WORD REPRESENTS THE ARC RADIUS"},
    {"rotary direction by the sign, minus clockwise", "1,m,,5,1,24,1,1,1,2,7,15,8,2,4,3,S",
     {"I1292,7"}, "SIGN DETERMINES THE DIRECTION, MINUS IS CLW AND PLUS IS CCLW",
     "PLUS IS CLW AND MINUS IS CCLW"},
    // the 4th axis NOT VALID, the B head kept: the section goes on with the 5th axis
    {"a 5th axis without a 4th", "1,m,,5,1,24,1,1,2,3,S", {"I3,2", "I896,1"},
     "B-AXIS ROTATION ABOUT THE Y-AXIS IN THE ZX PLANE IS STANDARD CARTESIAN",
     "POSITIONING ROTARY OR INDEX TABLE, WORD ADDRESS"},
    // RAPTO defined as the programmed value, FEDTO and RTRCTO the programmed values in the cycle
    // block, X,Y after the cycle block: one answer list, a line of each kind
    {"canned cycle RAPTO as programmed", "1,m,,5,1,6,1,1,2,4,8,3,4,8,2,4,5,8,,1,8,14,8,S",
     {"I93,3", "I56,3", "I1430,4", "I955,7"},
     "RAPID CLEARANCE POINT R WORD = PROGRAMMED RAPTO PARAMETER",
     "PROGRAMMED MACHINE Z + PROGRAMMED RAPTO PARAMETER"},
    {"canned cycle FEDTO and RTRCTO in the cycle block",
     "1,m,,5,1,6,1,1,2,4,8,3,4,8,2,4,5,8,,1,8,14,8,S", {"I56,3", "I1430,4"},
     "RETRACTION CLEARANCE POINT IS OUTPUT IN CANNED CYCLE MOTION BLOCK",
     "DEFINED IN CYCLE DEFINITION BLOCK PRIOR TO CYCLE MOTION OUTPUT BLOCK"},
    {"canned cycle X,Y output after", "1,m,,5,1,6,1,1,2,4,8,3,4,8,2,4,5,8,,1,8,14,8,S",
     {"I955,7"}, "  NON-SPINDLE AXES ARE OUTPUT AFTER CANNED CYCLE BLOCK", ""},

    // ---- each choice named as its editor names it, with the entries the editor writes ----
    // CUTCOM by P and V codes (its format and offset register left as they are), and by C axis
    // grinding without G codes: the output type in the menu's own words
    {"cutter compensation by P and V codes", "1,m,,5,1,5,1,5,,,,,S", {"I783,1", "I958,5"},
     "CUTTER COMPENSATION OUTPUT TYPE :  P, V CODES (CINCINNATI ACRA 5)", "CUTCOM ON CODES OUTPUT"},
    {"cutter compensation by C axis grinding", "1,m,,5,1,5,1,6,,,,,S", {"I783,1", "I958,6"},
     "CUTTER COMPENSATION OUTPUT TYPE :  C AXIS GRINDING", "CUTCOM ON CODES OUTPUT"},
    // constant surface speed: the diameter in the G92 block and IPR mode always for SFM
    // (L(824)); then, alone, the IPR code before the G96 block (L(588))
    {"surface speed start-up diameter", "1,m,,5,1,30,1,4,1,8,2,7,2,8,1,10,11,6,S",
     {"L728,T", "L583,T"}, "DIAMETER WORD OUTPUT IN SFM STARTUP BLOCK WITH G92 CODE",
     "RADIUS WORD NOT OUTPUT IN SFM STARTUP BLOCKS"},
    {"IPR mode always for SFM", "1,m,,5,1,30,1,4,1,8,2,7,2,8,1,10,11,6,S", {"L824,T"},
     "IPR MODE WILL BE FORCED OUT DURING SFM MODE", "IPR MODE WILL BE NOT FORCED DURING SFM MODE"},
    {"IPR code before the SFM block", "1,m,,5,1,30,1,4,1,8,2,9,11,6,S", {"L588,T"},
     "G95 WILL BE OUTPUT PRIOR TO G96 BLOCK", "IPR MODE WILL BE FORCED OUT DURING SFM MODE"},
    // the direction not tape controlled; the S code with the T code, an answer of the RPM editor
    {"S code with the T code, direction not tape controlled", "1,m,,5,1,30,1,3,1,10,2,1,8,3,5,6,S",
     {"L476,T", "L444,T"}, "SPINDL RPM CODE & TOOL CODE OUTPUT IN SAME BLOCK", "SPINDLE DIRECTION CONTROLLED BY"},
    // the start-up radius keeps format 10 valid while RAPTO is used only for the time (I(93) 4)
    {"RAPTO for the time only beside the start-up radius", "1,m,,5,1,30,1,4,1,8,2,7,1,8,2,11,6,6,1,1,2,5,14,8,S",
     {"L410,T", "I93,4", "I888,1"}, "RAPID CLEARANCE POINT IS NOT OUTPUT IN CANNED CYCLE BLOCK",
     "RAPID CLEARANCE POINT R WORD"},
    // a lathe's TURRET valid: its reset coordinates answered NO (L(599)) on the coordinate output
    // screen
    {"lathe reset coordinates refused", "1,m,,1,1,5,1,36,1,3,3,4,6,8,4,S", {"I1,0", "I809,1", "L599,T"},
     "X AND Z COORDINATE OUTPUT IS TOOL NOSE CENTER", "APPLY THE NEW XOFF AND YOFF VALUES"},
    // TWO heads taken with the default answers, not merging, the index direction by M codes and
    // the front head's clockwise code M61: two turrets, a face pair each, the code by its head
    {"lathe with two heads", "1,m,,1,1,5,1,36,1,1,,,,,3,1,3,5,1,M61,2,,9,8,4,S",
     {"I1,0", "I809,1", "L468,T", "C693,M61"}, "MACHINE TYPE :     2 AXIS LATHE WITH 2 TURRETS",
     "2 AXIS LATHE WITH 1 TURRET"},
    {"two heads' turret faces", "1,m,,1,1,5,1,36,1,1,,,,,3,1,3,5,1,M61,2,,9,8,4,S", {"I1,0", "I809,1"},
     "MAXIMUM TURRET FACES, DEPENDENT HEAD", "MAXIMUM TURRET FACES                             8"},
    {"two heads' index code", "1,m,,1,1,5,1,36,1,1,,,,,3,1,3,5,1,M61,2,,9,8,4,S", {"L468,T", "C693,M61"},
     "M61                      INDEX FRONT  TURRET CLW", "INDEX TURRET CLW"},
    // RANGE valid: two ranges combined with the direction code, the codes M41 to M44 (codes 134,
    // 144, 135, 145), the range code after the S code (I(8013))
    {"range combined with the direction in the M codes",
     "1,m,,5,1,30,1,5,1,1,1,2,6,7,2,10,2,3,1,M41,,4,1,M42,,5,3,3,1,M43,,4,1,M44,,5,4,6,S",
     {"I707,2", "L554,T", "C627,M41", "C637,M42", "C628,M43", "C638,M44"},
     "M44                      SPINDLE COUNTER CLOCKWISE, RANGE 2      SPINDL/..,CCLW,RANGE,2",
     "SPINDLE CLOCKWISE                       SPINDL/..,CLW"},
    {"range combined with the direction",
     "1,m,,5,1,30,1,5,1,1,1,2,6,7,2,10,2,3,1,M41,,4,1,M42,,5,3,3,1,M43,,4,1,M44,,5,4,6,S", {"L554,T"},
     "SPINDLE DIRECTION CODES DETERMINE RANGE", "SPINDLE RPM CODES DETERMINE RANGE"},
    {"range code after the S code",
     "1,m,,5,1,30,1,5,1,1,1,2,6,7,2,10,2,3,1,M41,,4,1,M42,,5,3,3,1,M43,,4,1,M44,,5,4,6,S", {"I8013,2"},
     "SPINDLE RANGE CODE OUTPUT AFTER RPM CODE", "SPINDLE RANGE CODE OUTPUT BEFORE RPM CODE"},
    // the 4th axis an index table by one M code per stop, the code M60 (code 259)
    {"index table by one M code per stop", "1,m,,5,1,24,1,1,,8,1,4,2,1,M60,,4,7,,3,S", {"I983,3", "C752,M60"},
     "M60                      TABLE INDEX                             ROTATE/TABLE",
     "15                       TABLE INDEX"},
    // THREAD: the turning M code required (M23), then the facing code not: each keeps its answer
    {"thread turning code without a facing code", "1,m,,5,1,33,1,,11,1,1,M23,2,7,12,2,14,S",
     {"L557,T", "C758,M23", "I3738,1"}, "TURN THREADING IS DETERMINED BY M23", "FACE THREADING IS DETERMINED BY"},
    // LISTING FORMAT: the tool list only (L(834))
    {"listing of the tool list only", "1,m,,9,6,3,9,14,1,1,2,3", {"L834,T"},
     "LISTING OUTPUT WILL BE THE TOOL LIST ONLY", "LISTING OUTPUT WILL NOT BE PACKED"},
    // the 4th axis by the shortest direction (rule 6), RESET BLOCK "ROTARY AXIS ONLY": the reset
    // screen offers no output for a limit violation (I(1632) 0), so none is listed
    {"no output chosen for a rotary limit violation", "1,m,,5,1,24,1,1,,2,6,13,2,,3,15,,,,3,S",
     {"I1292,6", "I1632,0"}, "ROTATION IS ALWAYS IN THE SHORTEST DIRECTION",
     "THE VALID ROTARY POSITION CLOSEST TO PREVIOUS POSITION"},
    // the default spindle axis answered NEGATIVE Z AXIS (I(2157))
    {"negative Z spindle axis", "1,m,,4,3,3,6,,9,14,1,1,2,3", {"I2157,1"},
     "DEFAULT SPINDL AXIS FOR WORK PLANE CHANGE AND CYCLE LOGIC IS THE NEGATIVE ZAXIS",
     "CYCLE LOGIC IS THE ZAXIS"},
    // ---- each entry in its meaning on the machine kind
    // a lathe's format 1 is its Z axis (CHECK's limits name it so): Z made not valid leaves CHECK
    // its X axis alone
    {"lathe CHECK by its X and Z formats", "1,m,,1,1,2,1,2,10,14,1,1,2,3", {"I1,0", "I879,2"},
     "\nAUXFUN                       N\nCHECK                        XAXIS,N,N\n", "ZAXIS,N,N"},
    // a wire EDM's SET/ADJUST is TURRET's ADJUST: no SET/ADJUST while TURRET is not valid
    {"wire EDM SET/ADJUST without TURRET", kWireEdmSession, {"I851,1"},
     "                             AUTO\nSET                          LOCK    XAXIS   XYPLAN\n",
     "SET                          ADJUST", "wire_edm.mdfa"},
    // a four-axis wire EDM outputs its wire height in format 14; CYCLE's step alone, without a
    // modifier (DRILL,DEEP made G83)
    {"wire EDM wire height not the step modifier",
     "1,m,,5,1,6,1,2,5,1,G83,2,7,9,1,7,2,8,2,14,8,S", {"I830,1", "I3496,1", "I892,1"},
     "SUBSEQUENT STEP MODIFER PARAMETER \"N\" IS NOT USED BY POSTPROCESSOR",
     "STEP MODIFIER PARAMETER \"N\" H WORD", "wire_edm.mdfa"},
    // the nibbling and the punch cycles a punch set-up left (I(1424), I(1425)) on the mill the
    // machine type made of it: the mill line, its drilling cycles and their parameters
    {"mill after a punch: its type", kMillAfterPunch, {"I1424,1", "I830,1"},
     "MACHINE TYPE :     5 AXIS MILL XYZ", "2 AXIS PUNCH"},
    {"mill after a punch: its cycles on the card", kMillAfterPunch, {"I1424,1", "I830,1"},
     "\nCYCLE                        ON\n                             OFF\n                             DRILL\n",
     "SCALOP,S,DIAMTR,D"},
    {"mill after a punch: its cycle parameters", kMillAfterPunch, {"I1424,1", "I830,1"},
     "RAPID CLEARANCE POINT (RAPTO) DEFINITIONS\n\nRAPID CLEARANCE POINT IS ", "PUNCH CENTERS FOR NIBBLING"},
    // a lathe's SELECT/PALLET coordinates X 12.5 and Z 25 (M(15), M(17)) by its X and Z formats
    {"lathe pallet transfer position", "1,m,,1,1,5,1,26,1,2,1,2,1,1,12.5,3,25,5,3,3,S",
     {"I1,0", "L452,T", "M15,12.50", "M17,25.0"},
     "\nPALLET TRANSFER POSITION X COORDINATE     12.5000\nPALLET TRANSFER POSITION Z COORDINATE     25.0000\n",
     "PALLET TRANSFER POSITION Z COORDINATE     12.5000"},
};


class SummaryLines : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryLines, SayWhatTheEditorsSet)
{
    const SummaryCase &c = GetParam();
    const std::string dir = make_dir("work");
    const std::string file = dir + "/m.mdfa";
    write_file(file, with_records(*c.machine ? read_file(expected(c.machine)) : mdfa_text(kFiveAxisMill),
                                  c.records));

    ZarvRun r = run_zarv({}, answer_lines(c.answers), {dir, {}});
    EXPECT_EQ(r.status, 0);
    for (const std::string &rec : c.saved)
        EXPECT_EQ(mdfa_record(file, rec.substr(0, rec.find(','))), rec) << "saved by the answers";

    r = run_zarv({}, load_file("m") + print_summary("m.lst", {1}) + end_without_saving(), {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = masked_summary_lines(dir + "/m.lst");
    ASSERT_FALSE(lines.empty()) << r.out;
    std::string listing;
    for (const std::string &l : lines)
        listing += l.substr(0, l.find_last_not_of(' ') + 1) + "\n";
    auto holds = [&](const char *text) {
        if (std::string_view(text).find('\n') != std::string_view::npos)
            return ("\n" + listing).find(text) != std::string::npos;
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string &l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(holds(c.shown)) << "no line holds: " << c.shown << "\n" << listing;
    if (*c.not_shown) {
        EXPECT_FALSE(holds(c.not_shown)) << "a line holds: " << c.not_shown << "\n" << listing;
    }
}

INSTANTIATE_TEST_SUITE_P(Summary, SummaryLines, ::testing::ValuesIn(kSummaryCases));

} // namespace
