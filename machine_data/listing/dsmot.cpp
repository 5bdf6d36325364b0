/*
 * Motion section of the summary: up to four pages, each on a new page. The circular
 * interpolation page (only when circular interpolation is available), the linear interpolation
 * page and the coordinate conversion page (dscoor.cpp) are always considered; the merging lathe
 * page only for a merging lathe.
 *
 * Lines take the meaning an entry has on the machine kind: a wire EDM's axes are its editor's
 * ("2; X, Y" or "4; X, Y, AUX. COORDS."), and a punch whose control outputs the circular nibble as
 * radius and angles names formats 4 to 6 as such rather than as arc centre words. The mill mode of
 * a production centre lists the axes moving at once that its milling screen shows and sets,
 * I(1032), not their copy I(1396) (a deviation): the editors keep the copy equal to it from the
 * centre's creation on, but a file made otherwise may hold it at its default of 4 axes.
 *
 * The section only reads the machine data. Texts are tables; a choice outside its table gives a
 * blank text and the line is still written, as in every section. The default spindle axis is
 * named with its direction when the motion editor made it negative (I(2157) = 1). A merging
 * lathe's synchronization code with SPINDL in the first SPINDL block only (I(1208) = 0, for
 * which the listing used to have no words) is listed as such, as the control merging screen
 * shows it, not as not output.
 */
#include "machine_data/listing/dsmot.h"

#include <cmath>
#include <string>
#include <string_view>

#include "machine_data/model/clkdr.h"
#include "machine_data/listing/dssect.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::M;
using md::R;

constexpr int kColumn = 50;
constexpr size_t kLine = 132;
constexpr int kRadiusFormat = 62; /* the register of the arc radius */

/* ---- circular interpolation ----------------------------------------------------------------- */

std::string_view plane_text()
{
    switch (I(kCircularPlanes)) {
    case 0: return "XY, YZ AND ZX PLANES";
    case 1: return "YZ PLANE ONLY";
    case 2: return "ZX PLANE ONLY";
    case 3: return is_lathe() ? "ZX PLANE ONLY" : "XY PLANE ONLY";
    default: return {};
    }
}

/* One definition set of the arc centre words. */
struct CentreSet {
    int incremental, upto360, unsigned_distance, radius;
    double sign;
};

CentreSet absolute_set() { return {md::L(2), md::L(kFullCircleAbs), md::L(3), md::L(kArcRadiusAbs), R(20)}; }
CentreSet incremental_set() { return {md::L(575), md::L(kFullCircleIncr), md::L(576), md::L(kArcRadiusIncr), R(1078)}; }

void centre_block(const CentreSet &s, std::string_view mode)
{
    const std::string heading = ds::piece(ds::piece("ARC CENTER DEFINITION", 24) + std::string(mode), kLine);
    dscntp_(&s.incremental, &s.upto360, &s.unsigned_distance, &s.radius, &s.sign, heading.data(),
            static_cast<md_ftnlen>(heading.size()));
}

void circular_page()
{
    if (!Lt(kArcsLinear))
        return;
    ds::begin("***** CIRCULAR INTERPOLATION PARAMETERS *****");
    ds::real_line("MAXIMUM RADIUS FOR CIRCULAR INTERPOLATION", kColumn, M(11), I(kLengthDecimals));
    ds::real_line("MINIMUM RADIUS FOR CIRCULAR INTERPOLATION", kColumn, M(12), I(kLengthDecimals));
    ds::blank();
    ds::blank();
    ds::value("PLANE(S) OF CIRCULAR INTERPOLATION", kColumn, plane_text());
    ds::blank();

    /* Arc centre blocks: one when both sets agree, else one per set in use. */
    const bool same = Lt(kArcRadiusAbs) == Lt(kArcRadiusIncr) && Lt(2) == Lt(575) && Lt(3) == Lt(576) &&
                      Lt(kFullCircleAbs) == Lt(kFullCircleIncr) && R(20) == R(1078);
    if (same) {
        std::string_view mode;
        switch (I(kAbsIncrMode)) {
        case 3: mode = "ABSOLUTE MODE"; break;
        case 4: mode = "INCREMENTAL MODE"; break;
        case 1: mode = "ABSOLUTE AND INCREMENTAL MODE"; break;
        default: break;
        }
        centre_block(absolute_set(), mode);
    } else {
        if (I(kAbsoluteAvailable) == 1)
            centre_block(absolute_set(), "ABSOLUTE MODE");
        if (I(kIncrementalAvailable) == 1)
            centre_block(incremental_set(), "INCREMENTAL MODE");
    }

    /* Helical arcs. */
    if (I(kHelix) < 2) {
        ds::line("HELICAL ARCS WILL BE OUTPUT LINEARLY");
    } else {
        ds::Line l;
        l.add("HELICAL ARCS WILL BE OUTPUT IN HELIX OR THREAD MILLING OUTPUT MODE, ")
            .add(ds::choice(I(kHelix) - 1, {"PITCH OR RISE PER RADIAN NOT OUTPUT",
                                          "PITCH (LEAD) IS RISE PER RADIAN",
                                          "PITCH (LEAD) IS RISE PER REVOLUTION"}));
        l.write();
    }
    ds::blank();

    /* Modality of the circular G codes. */
    std::string_view modal = "NOT OUTPUT";
    if (I(kCodeModality + 7) == 0)
        modal = "MODAL";
    else if (I(kCodeModality + 7) == 1)
        modal = "NOT MODAL";
    ds::Line l;
    l.add("CIRCULAR INTERPOLATION CLOCKWISE AND COUNTERCLOCKWISE G CODES ARE ").add(modal);
    l.write();
    ds::blank();
}

/* ---- linear interpolation ------------------------------------------------------------------- */

std::string_view simultaneous_text(int32_t n)
{
    if (n == 2)
        return is_lathe() ? "2; X AND Z IN THE SAME BLOCK" : "2; X AND Y IN THE SAME BLOCK";
    return ds::choice(
        n, {"1; X FIRST, Y NEXT, THEN Z", "", "2; X AND Y FIRST, THEN Z", "2; X AND Z FIRST, THEN Y",
            "2; Y AND Z FIRST, THEN X", "ANY 2 OF X,Y OR Z IN THE SAME BLOCK",
            "3; X, Y AND Z IN THE SAME BLOCK", "3; X,Y AND 4TH AXIS ROTARY, THEN Z",
            "3; 4TH AXIS ROTARY, THEN X,Y AND Z IN THE SAME BLOCK",
            "ANY 3 OF X,Y, Z AND 4TH AXIS ROTARY. IF 4 AXIS MOVE GENERATED, 4TH AXIS ROTARY IS "
            "OUTPUT FIRST",
            "4; X, Y, Z AND 4TH AXIS ROTARY IN THE SAME BLOCK",
            "3; 4TH AND 5TH AXIS ROTARY, THEN X, Y AND Z IN THE SAME BLOCK",
            "ANY 3 OF X, Y, Z AND 4TH AND 5TH AXIS ROTARY. IF 4 OR MORE AXIS MOVE GENERATED "
            "ROTARY OUTPUT FIRST",
            "ANY 4 OF X, Y, Z AND 4TH AND 5TH AXIS ROTARY. IF 4 AXIS MOVE GENERATED 4TH AXIS "
            "ROTARY OUTPUT FIRST",
            "5; X, Y, Z AND 4TH AND 5TH AXIS ROTARY IN THE SAME BLOCK"});
}

/* The axes of simultaneous motion as the motion editor shows them: a wire EDM whose axis count
   is set moves X and Y (and its secondary axes), whatever I(1032) holds; every other machine, a
   production centre's mill mode too, by I(1032). */
std::string_view simultaneous_axes()
{
    if (is_wire_edm() && I(kEdmAxes) == 1)
        return "2; X, Y";
    if (is_wire_edm() && I(kEdmAxes) == 2)
        return "4; X, Y, AUX. COORDS.";
    return simultaneous_text(I(kMillAxes));
}

/* "X AND Z" on a lathe (formats f, f+1), "X,Y AND Z" elsewhere (formats f, f+1, f+2). */
void add_axis_words(ds::Line &l, int f)
{
    if (is_lathe()) {
        l.add(ds::address(f)).add(" AND ").add(ds::address(f + 1));
    } else {
        l.add(ds::address(f)).add(",").add(ds::address(f + 1)).add(" AND ").add(ds::address(f + 2));
    }
}

void coordinate_mode_line()
{
    ds::Line l;
    switch (I(kAbsIncrMode)) {
    case 4: l.add("ALL COORDINATE DATA IS ALWAYS OUTPUT INCREMENTALLY"); break;
    case 3: l.add("ALL COORDINATE DATA IS ABSOLUTE POSITION"); break;
    /* the trailing characters tell the mode, in the motion editor's words */
    case 5: l.add("TRAILING CHARACTER INDICATES ABSOL AND/OR INCR"); break;
    case 2:
        add_axis_words(l, 1);
        l.add(" WORDS ARE OUTPUT").add(" FOR ABSOLUTE MODE AND ");
        add_axis_words(l, 7);
        l.add(" WORDS ARE OUTPUT").add(" FOR INCREMENTAL MODE");
        break;
    default:
        if (ds::code_valid(116) && ds::code_valid(117))
            l.add(ds::code_text(116))
                .add(" DESIGNATES ABSOLUTE MODE AND ")
                .add(ds::code_text(117))
                .add(" DESIGNATES INCREMENTAL MODE OF OUTPUT");
        else
            l.add("INCREMENTAL/ABSOLUTE MODES NOT CONTROLLED BY TAPE CODES");
        break;
    }
    l.write();
    ds::blank();
}

void rotary_lines()
{
    if (I(kFmtValid + 17) == 1 && I(kTableOutput) != 5) {
        if (I(kRotaryIncremental) != 1)
            ds::line("ALL ROTARY MOTION WILL ALWAYS BE OUTPUT IN ABSOLUTE MODE");
        else if (I(kAbsIncrMode) < 3)
            ds::line("ALL ROTARY MOTION WILL BE OUTPUT INCREMENTALLY FOR INCREMENTAL MODE AND "
                     "ABSOLUTE FOR ABSOLUTE MODE");
        else
            ds::line("ALL ROTARY MOTION WILL ALWAYS BE OUTPUT IN INCREMENTAL MODE");
        ds::blank();
        return;
    }
    if (I(kTableOutput) == 2 || I(kTableOutput) == 3 || I(kTableOutput) == 6) {
        ds::line("ROTARY MOTION IS CONTROLLED BY M CODES");
        ds::blank();
    }
    if (I(kTableOutput) == 5) {
        ds::line("ROTARY MOTION IS CONTROLLED BY A CHARACTER CODE");
        ds::blank();
    }
}

void spindle_axis_block()
{
    if (!is_mill() || I(kPunchNibbling) != 0 || I(kZOutputAs) == 0)
        return;
    ds::Line motion;
    motion.add("MOTION ALONG Z AXIS IS ");
    const std::string_view word =
        ds::choice(I(kZOutputAs), {"OUTPUT WITH Z WORD ADDRESS CODE ", "OUTPUT WITH W WORD ADDRESS CODE ",
                          "OUTPUT WITH V WORD ADDRESS CODE "});
    if (word.empty())
        motion.add("NOT IMPLEMENTED");
    else
        motion.add(word).add(R(kSpindleAxisSign) <= 0.0 ? "AND BECOMES MORE POSITIVE AS IT FEEDS INTO THE PART"
                                          : "AND BECOMES MORE NEGATIVE AS IT FEEDS INTO THE PART");
    motion.write();
    ds::blank();

    /* The axis and its direction, as the motion editor's spindle axis menu names them. */
    const std::string_view spindle_axis = ds::choice(I(kCycleSpindleAxis), {"XAXIS", "YAXIS", "ZAXIS"});
    ds::Line axis;
    axis.add("DEFAULT SPINDL AXIS FOR WORK PLANE CHANGE AND CYCLE LOGIC IS THE ")
        .add(I(kCycleSpindleSign) == 1 && !spindle_axis.empty() ? "NEGATIVE " : "")
        .add(spindle_axis);
    axis.write();
    ds::blank();

    if (I(kCycleAxisSet) == 1 && I(kCycleAxisValid + 1) * I(kCycleAxisValid + 2) * I(kCycleAxisValid + 3) < 4 && I(kCycleValid) == 1) {
        ds::line("THE FOLLOWING AXIS MAY ALSO BE DEFINED AS THE SPINDL AXIS BY THE SET/TOOL COMMAND "
                 "FOR CYCLES");
        if (I(kCycleAxisValid + 1) == 1)
            ds::line("     XAXIS");
        if (I(kCycleAxisValid + 2) == 1)
            ds::line("     YAXIS");
        if (I(kCycleAxisValid + 3) == 1)
            ds::line("     ZAXIS");
        ds::blank();
    }

    ds::line(Lt(kPlaneChangeTraverse) ? "POSTPROCESSOR WILL OUTPUT ALL RAPID TRAVERSE MOTIONS IN TWO BLOCKS IF A "
                     "SPINDLE AXIS MOTION AND EITHER A X OR Y AXIS MOTION OCCURS"
                   : "POSTPROCESSOR WILL OUTPUT ALL RAPID TRAVERSE MOTIONS IN A SINGLE BLOCK");
    ds::blank();
}

void slowdown_block()
{
    if (!ds::code_valid(414) || I(kSlowdnValid) != 1)
        return;
    /* The angle whose cosine is R(13), in degrees. A cosine outside -1..1 (a value loaded
       from a file) has no angle: its field is asterisks, as a number conversion shows a value
       it cannot write. */
    const double c = R(kDecelCosine);
    std::string angle_text(ds::kNumber, '*');
    if (c >= -1.0 && c <= 1.0) {
        double y = std::sqrt(1.0 - c * c);
        double angle = 0.0;
        arctan_(&y, &c, &angle);
        angle_text = ds::real(angle * 57.29577951308235, 4);
    }
    ds::Line l;
    l.add("MAXIMUM ANGLE OF CHANGE OF MOTION BEFORE SLOWDN CODE ")
        .add(I(kSlowdownGCodes) == 1 ? ds::code_text(414) : ds::address(53))
        .add(" IS OUTPUT IS  ")
        .add(angle_text);
    l.write();
    ds::blank();
    ds::Line d;
    d.add("THE DECELERATION CODE ").add(Lt(kNonModalDecel) ? "CAUSES DECELERATION" : "PREVENTS DECELERATION");
    d.write();
    ds::blank();
}

void linear_page()
{
    ds::begin("***** LINEAR INTERPOLATION PARAMETERS *****");
    ds::real_line("MINIMUM MACHINE RESOLUTION", kColumn, M(kMinResolution), I(kLengthDecimals));
    ds::blank();

    const bool centre = I(kCentreFlag) != 0;
    if (centre)
        ds::line("PRODUCTION CENTER MILL MODE");
    ds::Line axes;
    axes.add("AXIS OF SIMULTANEOUS MOTION IS ").add(simultaneous_axes());
    axes.write();
    ds::blank();
    if (centre) {
        ds::line("PRODUCTION CENTER LATHE MODE");
        ds::line("AXIS OF SIMULTANEOUS MOTION IS 2; X AND Z IN THE SAME BLOCK");
        ds::blank();
    }

    coordinate_mode_line();
    rotary_lines();
    spindle_axis_block();
    slowdown_block();
    ds::blank();

    if (R(kRetractMCode) >= 0.0 && ds::code_valid(272) && I(758) == 1) {
        ds::real_line("POSITION ALONG SPINDLE AXIS FOR RETRCT/FULL", kColumn, M(kRetractPosition), I(kLengthDecimals));
        ds::blank();
    }
    if (I(843) == 1) {
        ds::real_line("LINEARIZATION MAXIMUM ALLOWED ERROR", kColumn, M(kLinearTolerance), I(kLengthDecimals));
        ds::blank();
    }
}

/* ---- merging lathe -------------------------------------------------------------------------- */

void merging_page()
{
    const int32_t mode = I(kMergingControl);
    if (mode == 0)
        return;
    ds::begin("***** MERGING LATHE MOTION PARAMETERS *****");
    constexpr std::string_view kOps =
        "OP COMMANDS DEFINE ORDER OF OUTPUT. SELECT/HEAD COMMANDS DETERMINE TO WHICH HEAD THE DATA "
        "WILL BE ASSIGNED. OPS WITH THE SAME NUMBER";
    ds::line(ds::choice(mode,
                        {"OP COMMANDS ARE NOT USED TO DEFINE ORDER OF OUTPUT, SELECT/HEAD COMMAND IS "
                         "USED TO ASSIGN DATA TO EITHER HEAD.",
                         kOps, kOps}));
    ds::line(ds::choice(
        mode, {"CONTROL DOES ACTUAL MERGING OF PROGRAM BLOCKS, G OR M CODES TELL CONTROL WHICH HEAD "
               "DATA IS ASSIGNED TO.",
               "WILL BE MERGED. WORD ADDRESS CHARACTERS WILL BE USED TO DETERMINE HEAD TO BE "
               "REFERENCED. RVX WILL MERGE BASED ON MACHINE TIME.",
               "WILL BE MERGED. SEQUENCE NUMBER CHARACTER WILL BE USED TO DETERMINE HEAD TO BE "
               "REFERENCED. RVX WILL MERGE BASED ON MACHINE TIME."}));
    ds::blank();

    const std::string first = vocab::word6(I(kHeadName1));
    const std::string second = vocab::word6(I(kHeadName2));
    ds::Line primary, secondary;
    primary.add("PRIMARY TURRET IS ").add(first, 6).add("HEAD");
    secondary.add("SECONDARY TURRET IS ").add(second, 6).add("HEAD");
    primary.write();
    secondary.write();
    ds::blank();

    if (mode == 1 && I(kFmtValid + 52) == 1) {
        ds::integer_line("INITIAL SYNCHRONIZATION CODE", 40, I(kSyncInitial));
        ds::integer_line("SYNCHRONIZATION CODE INCREMENT", 40, I(kSyncIncrement));
        ds::blank();
        /* on: the entry is 1; first: SPINDL's 0, "ONLY 1ST BLOCK OF SPINDL" on the control
           merging screen; off: any other value */
        const struct {
            int entry;
            std::string_view on, off, first = {};
        } kSync[] = {
            {1207, "OUTPUT WITH EVERY TURRET GENERATED BLOCK", "NOT OUTPUT WITH TURRET BLOCKS"},
            {1208, "OUTPUT WITH EVERY SPINDL GENERATED BLOCK", "NOT OUTPUT FOR SPINDL BLOCKS",
             "OUTPUT ONLY WITH THE FIRST SPINDL GENERATED BLOCK"},
            {1209, "OUTPUT WITH EVERY COOLNT GENERATED BLOCK", "NOT OUTPUT WITH COOLNT BLOCKS"},
            {8010, "OUTPUT WITH EVERY RAPID GENERATED BLOCK", "NOT OUTPUT WITH RAPID BLOCKS"},
        };
        for (const auto &s : kSync) {
            const int32_t v = I(s.entry);
            ds::Line l;
            l.add("SYNCHRONIZATION ").add(ds::address(52)).add(" CODES ARE ").add(
                v == 1 ? s.on : v == 0 && !s.first.empty() ? s.first : s.off);
            l.write();
        }
        ds::blank();
    }

    /* The second head's word in its 6 characters, as on the turret lines. */
    const std::string &head = second;
    if (Lt(kReverseArcsDependent)) {
        ds::Line l;
        l.add("CIRCULAR INTERPOLATION G CODES FOR ").add(head).add(" HEAD WILL BE INVERTED");
        l.write();
        ds::blank();
    }
    if (Lt(kMirrorZDependent)) {
        ds::Line l;
        l.add("ALL X COORDINATE DATA FOR THE ").add(head).add(" HEAD").add(
            " WILL BE MIRRORED ABOUT THE Z AXIS");
        l.write();
        ds::blank();
    }
    if (Lt(kMirrorXDependent)) {
        ds::Line l;
        l.add("ALL Z COORDINATE DATA FOR THE ").add(head).add(" HEAD").add(
            " WILL BE MIRRORED ABOUT THE X AXIS");
        l.write();
        ds::blank();
    }
    if (Lt(kOpAsSyncCode)) {
        ds::line("THREE DIGIT SYNCHRONIZING M CODES WILL BE GENERATED FOR OP/N COMMANDS");
        ds::blank();
    }
}

} // namespace

extern "C" {

void dscntp_(const int32_t *incremental, const int32_t *upto360, const int32_t *unsigned_distance,
             const int32_t *radius, const double *sign, const char *heading, md_ftnlen width)
{
    ds::line(std::string_view(heading, static_cast<size_t>(width < 0 ? 0 : width)));
    ds::blank();

    if (*radius == 0 && punch_radius_angle()) {
        /* A punch control that outputs the circular nibble as radius and angles: formats 4 to 6
           are those, not centre offsets. */
        static constexpr std::string_view kNibble[3] = {"RADIUS OF ARC, CIRCULAR NIBBLE",
                                                        "CIRCULAR NIBBLE START ANGLE, LINEAR ANGLE",
                                                        "CIRCULAR NIBBLE, DELTA ANGLE"};
        for (int k = 4; k <= 6; ++k)
            if (ds::format_valid(k))
                ds::Line()
                    .add(ds::address(k))
                    .add(" WORD REPRESENTS THE ")
                    .add(kNibble[k - 4])
                    .write();
        ds::blank();
    } else if (*radius == 0) {
        std::string_view meaning;
        if (*incremental == 0)
            meaning = "ABSOLUTE COORDINATES OR CIRCLE CENTER";
        else if (*unsigned_distance == 0)
            meaning = *sign >= 0.0 ? "DISTANCE FROM ARC START TO CIRCLE CENTER"
                                   : "DISTANCE FROM CIRCLE CENTER TO ARC START";
        else
            meaning = "UNSIGNED DISTANCE BETWEEN ARC START AND CIRCLE CENTER";
        ds::Line l;
        if (I(kFmtValid + 6) == 1 && I(kPunchNibbling) == 0)
            l.add(ds::address(4)).add(",").add(ds::address(5)).add(" AND ").add(ds::address(6));
        else if (is_lathe())
            l.add(ds::address(5)).add(" AND ").add(ds::address(4));
        else
            l.add(ds::address(4)).add(" AND ").add(ds::address(5));
        l.add(" REPRESENT THE ").add(meaning, 70);
        ds::line(ds::piece(l.text(), 90));
        ds::blank();
    } else {
        /* The radius has its own register, format 62 (the circular interpolation editor makes
           it valid when it chooses radius programming). */
        ds::Line l;
        l.add(ds::address(kRadiusFormat)).add(" WORD REPRESENTS THE ARC ").add("RADIUS");
        l.write();
        ds::blank();
    }

    ds::line(*upto360 != 0
                 ? "ALL PROGRAMMED ARCS WILL BE DIVIDED UP INTO SEGMENTS OF 360 DEGREES OR LESS"
                 : "ALL PROGRAMMED ARCS WILL BE DIVIDED UP INTO SEGMENTS THAT DO NOT CROSS A "
                   "QUADRANT BOUNDARY");
    ds::blank();
}

void dsmot_(void)
{
    circular_page();
    linear_page();
    dsmot::conversion_page();
    merging_page();
}

} // extern "C"
