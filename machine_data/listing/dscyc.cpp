/*
 * Canned cycle section of the summary: how the postprocessor outputs canned cycles, in
 * subsections each opened by a heading line and a blank line (rapid clearance point, feed to
 * depth, retraction point, step parameters, bore without drag, back bore, cycle mill, dwell,
 * non-spindle axes, rotary axes, automatic cancel, cycle rapid rate code).
 *
 * Printed only when the CYCLE command is valid (I(830) = 1); a punch press lists only its
 * nibbling distances (another machine type ignores the nibbling a punch set-up left). A four-axis
 * wire EDM's format 14 is its wire height; the step modifier's line names it only while the step
 * menu outputs a modifier. The section only reads the machine data.
 *
 * The output types of RAPTO I(93), FEDTO I(56), RTRCTO I(1430) and the X,Y positioning I(955)
 * are listed as the cycle parameter editor's menus name them (each type is the menu answer - 1):
 * RAPTO 0 in the cycle block, 2 in the definition block, 3 the programmed value, 1 and 4 not
 * output (also while the surface speed start-up radius keeps format 10 valid); FEDTO 0 to 3 in
 * the cycle block, 4 not output; RTRCTO 0 after the cycle block, 1 by the automatic retract G
 * codes, 2 to 4 in the cycle block, 5 not output; X,Y 0 to 7.
 */
#include <string>
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::M;

constexpr std::string_view kInMotionBlock = "OUTPUT IN CANNED CYCLE MOTION BLOCK";
constexpr std::string_view kInDefinition =
    "DEFINED IN CYCLE DEFINITION BLOCK PRIOR TO CYCLE MOTION OUTPUT BLOCK";
constexpr std::string_view kNotOutput = "NOT OUTPUT IN CANNED CYCLE BLOCK";
constexpr std::string_view kInBlock = "OUTPUT IN CANNED CYCLE BLOCK";
constexpr std::string_view kNotUsed = "NOT USED BY POSTPROCESSOR";

void heading(std::string_view text)
{
    ds::line(text);
    ds::blank();
}

/* Writes the pieces as one line. */
void join(std::initializer_list<std::string_view> pieces)
{
    ds::Line l;
    for (std::string_view p : pieces)
        l.add(p);
    l.write();
}

bool any_valid(std::initializer_list<int> codes)
{
    for (int c : codes)
        if (ds::code_valid(c))
            return true;
    return false;
}

/* Returns false when the section ends here (a punch press). */
bool rapid_clearance()
{
    heading("RAPID CLEARANCE POINT (RAPTO) DEFINITIONS");
    if (is_punch() && I(kPunchNibbling) != 0) {
        ds::real_line("MAXIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLING", 60, M(42), I(kLengthDecimals));
        ds::real_line("MINIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLING", 60, M(43), I(kLengthDecimals));
        return false;
    }
    /* Format 10 may be valid for the surface speed start-up radius alone: RAPTO not output (1) or
       used only for the time (4) is not output whatever its validity. */
    const int32_t mode = I(93);
    const bool output = I(kFmtValid + 10) == 1 && mode != 1 && mode != 4;
    std::string_view text = kNotOutput;
    if (output)
        text = mode == 0 || mode == 3 ? kInMotionBlock : mode == 2 ? kInDefinition : "";
    join({"RAPID CLEARANCE POINT IS ", text});
    if (output) {
        /* The point is machine Z + RAPTO wherever it goes, unless defined as the programmed
           RAPTO value (3). */
        std::string_view meaning;
        if (mode == 0 || mode == 2)
            meaning = "PROGRAMMED MACHINE Z + PROGRAMMED RAPTO PARAMETER";
        else if (mode == 3)
            meaning = "PROGRAMMED RAPTO PARAMETER";
        if (!meaning.empty())
            join({"RAPID CLEARANCE POINT ", ds::address(10), " WORD = ", meaning});
    }
    ds::blank();
    return true;
}

void feed_to_depth()
{
    heading("CYCLE FEED TO DEPTH (FEDTO) DEFINITIONS");
    const int32_t mode = I(kFedtoType);
    const bool output = I(kFmtValid + 11) == 1;
    std::string_view text = kNotOutput;
    if (output) /* every type the editor offers with the word goes in the cycle block */
        text = mode >= 0 && mode <= 3 ? kInMotionBlock : "";
    if (!text.empty())
        join({"CYCLE FEED TO DEPTH PARAMETER IS ", text});
    if (output) {
        const std::string_view meaning =
            ds::choice(mode + 1, {"MACHINE Z + PROGRAMMED FEDTO PARAMETER",
                                  "PROGRAMMED FEDTO - PROGRAMMED RAPTO PARAMETER",
                                  "PROGRAMMED RAPTO - PROGRAMMED FEDTO PARAMETER",
                                  "PROGRAMMED FEDTO PARAMETER"});
        if (!meaning.empty())
            join({"CYCLE FEED TO DEPTH PARAMETER ", ds::address(11), " WORD = ", meaning});
    }
    ds::blank();
}

void retraction()
{
    heading("RETRACTION CLEARANCE POINT (RTRCTO) DEFINITIONS");
    const std::string_view word = "RETRACTION CLEARANCE POINT ";
    ds::Line first, second;
    switch (I(kRtrctoType)) {
    case 0:
        first.add("OUTPUT AFTER CANNED CYCLE BLOCK IF RETRACTION POINT HIGHER THAN RAPID CLEARANCE "
                  "POINT");
        second.add("MACHINE Z + PROGRAMMED RTRCTO PARAMETER OUTPUT IN A RAPID MOTION BLOCK");
        break;
    case 1:
        first.add("DEFINED BY ")
            .add(ds::code_text(118))
            .add("IF AUTO PROGRAMMED, ")
            .add(ds::code_text(119))
            .add("IF AUTO NOT PROGRAMMED");
        second.add("MACHINE TOOL RETRACTS TO LAST PROGRAMMED NON CYCLE Z FOR ")
            .add(ds::code_text(118))
            .add(", RAPID CLEARANCE POINT FOR ")
            .add(ds::code_text(119));
        break;
    /* 2 to 4 put the word in the cycle block: the retraction point (machine Z + RTRCTO, as
       the move of 0), RTRCTO minus RAPTO, or the programmed RTRCTO. */
    case 2:
        first.add(kInMotionBlock);
        second.add(word).add(ds::address(12)).add(" WORD = ").add(
            "MACHINE Z + PROGRAMMED RTRCTO PARAMETER");
        break;
    case 3:
        first.add(kInMotionBlock);
        second.add(word).add(ds::address(12)).add(" WORD = ").add(
            "PROGRAMMED RTRCTO - PROGRAMMED RAPTO PARAMETER");
        break;
    case 4:
        first.add(kInMotionBlock);
        second.add(word).add(ds::address(12)).add(" WORD = ").add("PROGRAMMED RTRCTO PARAMETER");
        break;
    case 5: first.add(kNotOutput); break; /* used only for time calculations */
    default: break;
    }
    if (!first.text().empty())
        join({"RETRACTION CLEARANCE POINT IS ", first.text()});
    second.write();
}

void step_parameters()
{
    if (!any_valid({23, 24, 25, 26}))
        return;
    ds::blank();
    heading("DEEP AND BRKCHP CYCLE PARAMETER (STEP,M,N) DEFINITIONS");
    ds::line("  \"M\" DEFINES THE DEPTH OF THE INITIAL STEP");
    ds::line("  \"N\" DEFINES THE SUBSEQUENT STEP MODIFIER");
    ds::blank();
    const int32_t mode = I(kCycleStep);
    std::string_view m = kNotUsed, n = kNotUsed;
    if (mode == 1) {
        m = kInBlock;
    } else if (mode == 2) {
        m = kInBlock;
        n = kInBlock;
    } else if (mode == 3) {
        m = "OUTPUT BEFORE SWINC CANNED CYCLE BLOCK, TD FOR DEEP AND FI FOR BRKCHP";
    }
    join({"  INITIAL STEP PARAMETER \"M\" IS ", m});
    join({"  SUBSEQUENT STEP MODIFER PARAMETER \"N\" IS ", n});
    if (I(kFmtValid + 13) == 1)
        join({mode == 3 ? "  SWINC DEEP PARAMETER \"M\" " : "  INITIAL STEP PARAMETER \"M\" ",
              ds::address(13), " WORD = PROGRAMMED STEP \"M\" PARAMETER"});
    /* format 14 is the step modifier's while the step menu outputs one; a four-axis wire EDM's
       wire height holds it otherwise */
    if (I(kFmtValid + 14) == 1 && (mode == 2 || mode == 3 || !wire_height_format())) {
        if (mode == 3)
            join({"  SWINC BRKCHP PARAMETER \"M\" ", ds::address(14),
                  " WORD = PROGRAMMED STEP \"M\" PARAMETER"});
        else
            join({"  STEP MODIFIER PARAMETER \"N\" ", ds::address(14),
                  " WORD = PROGRAMMED STEP \"N\" PARAMETER"});
    }
}

/* Bore without drag (NODRAG) and back bore (BACK): the same block with its own texts. */
void bore(std::initializer_list<int> codes, std::string_view name, int32_t output,
          std::string_view word)
{
    if (!any_valid(codes))
        return;
    const std::string command = "CYCLE/BORE," + std::string(name) + ",N PARAMETER";
    ds::blank();
    heading(command + " DEFINITION");
    join({"  ", command, " IS ", output == 1 ? kInBlock : kNotOutput});
    if (output == 1)
        join({word, ds::address(16), " WORD = PROGRAMMED ", command});
}

void cycle_mill()
{
    if (!any_valid({51, 52}))
        return;
    ds::blank();
    heading("CYCLE MILL PARAMETER DEFINITIONS");
    ds::Line l;
    l.add("  WHEN CYCLE MILL IS AT DEPTH, CONTOURING WILL BE DONE WITH ");
    if (I(kCycleMillContour) == 0)
        l.add("CANNED CYCLE MILLING CODE ").add(ds::code_text(ds::code_valid(51) ? 51 : 52));
    else if (I(kCycleMillContour) == 1)
        l.add("LINEAR MOTION CODE ").add(ds::code_text(51));
    else
        l.add("LINEAR MOTION CODE ").add(ds::code_text(2));
    l.write();
}

void dwell()
{
    if (!any_valid({21, 22, 39, 40, 41, 42, 49, 50}))
        return;
    ds::blank();
    heading("CANNED CYCLE DWELL PARAMETER OUTPUT DEFINITIONS");
    if (I(kCycleDwell) == 0) {
        ds::line("  DWELL NOT OUTPUT IN CANNED CYCLE BLOCK");
    } else if (I(kCycleDwell) == 1) {
        ds::line("  DWELL OUTPUT IN CANNED CYCLE BLOCK");
        join({"  CANNED CYCLE DWELL ", ds::address(15).substr(0, 1),
              " WORD = DWELL,N OR DWELL,REV,N PARAMETER"});
    }
}

void non_spindle_axes()
{
    ds::blank();
    heading("POSITIONING OF NON-SPINDLE AXES (USUALLY X AND Y) OUTPUT DEFINITION");
    const std::string b = ds::piece("  NON-SPINDLE AXES ARE OUTPUT", 30);
    const std::string_view bv = b;
    switch (I(kCyclePositioning)) {
    case 0: join({bv, "IN CANNED CYCLE BLOCK"}); break;
    case 1: join({bv, "BEFORE CANNED CYCLE IN RAPID MOTION BLOCK"}); break;
    case 2:
        join({bv, "BEFORE CANNED CYCLE WITH RAPID CLEARANCE", " POINT IN A RAPID MOTION BLOCK"});
        join({bv, "AGAIN IN CANNED CYCLE BLOCK"});
        break;
    case 3:
        join({bv, "IN CANNED CYCLE BLOCK. IF FIRST CYCLE", " AFTER TOOL CHANGE,"});
        join({"  THEN ", bv.substr(2), "IN RAPID MOTION BLOCK, FOLLOWED",
              "BY MACHINE Z + RAPTO VALUE AND TOOL LENGTH ADJUST CODE"});
        join({bv, "AGAIN IN CANNED CYCLE BLOCK"});
        break;
    case 4:
        ds::line("  X, Y AND Z ARE OUTPUT IN CYCLE ON BLOCK TO EXECUTE A PREVIOUSLY DEFINED CANNED "
                 "CYCLE");
        ds::line("  IF CYCLE HAS NOT BEEN DEFINED, A CYCLE DEFINITION BLOCK WILL PRECEDE THE CYCLE "
                 "EXECUTION BLOCK");
        break;
    case 5:
        ds::line("  X, Y AND Z+RAPTO WITH RAPID MOTION TO EXECUTE A  PREVIOUSLY DEFINED CANNED "
                 "CYCLE");
        ds::line("  IF CYCLE HAS NOT BEEN DEFINED, CYCLE PARAMETERS WILL BE DEFINED PRIOR TO THE "
                 "CANNED CYCLE G CODE BLOCK");
        break;
    case 6:
        join({bv, "BEFORE CANNED CYCLE WITH RAPID CLEARANCE", " POINT IN A RAPID MOTION BLOCK"});
        ds::line("  NON-SPINDLE AXES ARE NOT REPEATED IN CANNED CYCLE BLOCK");
        break;
    case 7: join({bv, "AFTER CANNED CYCLE BLOCK"}); break;
    default: break;
    }
    ds::blank();
}

void rotary_axes()
{
    if (I(kFmtValid + 17) != 1)
        return;
    ds::blank();
    heading("OUTPUT OF ROTARY AXES MOTION WITH CANNED CYCLE MOTION");
    ds::line(ds::choice(I(kCycleRotary),
                        {"  ROTARY MOTION WILL NOT BE COMBINED WITH ANY CANNED CYCLE MOTION OUTPUT",
                         "  ROTARY MOTION WILL BE COMBINED WITH THE FIRST BLOCK OF CANNED CYCLE "
                         "MOTION OUTPUT"}));
    ds::blank();
}

void automatic_cancel()
{
    heading("AUTOMATIC CANCEL OF CANNED CYCLES FOR NON-CYCLE MOTION");
    if (I(kCycleOffCode) == 1)
        join({"  A ", ds::code_text(18), " WILL BE OUTPUT PRIOR TO ANY", " NON-CYCLE MOTION"});
    else
        ds::line("  ONLY CYCLE/OFF WILL CAUSE CYCLES TO BE CANCELLED");
    ds::blank();
}

void rapid_rate_code()
{
    if (!Lt(kCycleRapid) || I(kFmtValid + 55) != 1)
        return;
    const std::string r = std::string(ds::address(55)) + ds::compact(ds::real(M(kCycleRapidRate), I(kFmtDecimals + 55)));
    join({r, " WILL BE OUTPUT WITH CANNED CYCLE BLOCK TO DEFINE",
          " CONTROL CANNED CYCLE RAPID RATES"});
    join({"THE ", r,
          Lt(kCycleRapidModal) ? " CODE WILL BE OUTPUT WITH THE FIRST CANNED CYCLE ONLY"
                  : " CODE WILL BE OUTPUT FOR EVERY CANNED CYCLE START UP"});
    ds::blank();
}

} // namespace

extern "C" void dscyc_(void)
{
    if (I(kCycleValid) != 1)
        return;
    ds::begin("***** CANNED CYCLE PARAMETERS *****");
    if (!rapid_clearance())
        return;
    feed_to_depth();
    retraction();
    step_parameters();
    bore({35, 36}, "NODRAG", I(956), "  NODRAG ORIENT ");
    bore({43, 44}, "BACK", I(957), "  BACK OFFSET ");
    cycle_mill();
    dwell();
    non_spindle_axes();
    rotary_axes();
    automatic_cancel();
    rapid_rate_code();
}
