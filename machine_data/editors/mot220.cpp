/*
 * Circular interpolation (mot220_): whether arcs are output as circular blocks at all, in one or
 * two blocks, which I, J, K are suppressed, the planes and their G codes, quadrant limits, the arc
 * centre or radius, radius limits, the circular type code and helical milling. Run from the motion
 * control menu and from the punch cycles. With the rules of what its answers derive (motion.h,
 * consist.cpp).
 *
 * Arcs as circular blocks L(470); linear, the editor ends there. Two blocks L(686), a linear
 * approach to quadrant boundaries L(696) with the degrees before it R(1170); suppression of I, J,
 * K L(690), L(691) and the re-instated axis L(702).
 *
 * Planes p = 1 YZ, 2 ZX, 3 XY: the plane code 103 - p, reversed direction codes L(735 + p),
 * incremental mode required L(738 + p), parameters looked at L(741 + p) (a mark, set whenever the
 * plane's screen is shown). The plane choice I(7) (0 all three, 1 YZ, 2 ZX, 3 XY; a value from a
 * file outside 0 to 3 shows no plane; a lathe and an EDM show XY).
 *
 * The arc centre of absolute and of incremental mode: radius L(568) / L(574), offsets L(2) /
 * L(575), unsigned L(3) / L(576), the offsets' sign R(20) / R(1078) (1 arc start to centre, -1
 * centre to arc start), a radius with the offsets L(745) / L(746), whose format 62 the answer
 * opens. Full circle per block L(4) / L(577); maximum and minimum radius M(11), M(12) (I(214)
 * places); the circular type code 430; helical milling I(1635) (1 not valid, 2 to 4 the pitch
 * output); I as radius or diameter L(692) on a lathe or a production centre (another machine
 * shows "NOT VALID FOR MILLS" and leaves it).
 *
 * The rules: the plane choice held XY on a lathe and on an EDM (circular_planes); the plane codes
 * of the planes the choice leaves out held not valid, not on an EDM (unused_plane_code); another
 * plane choice clears the looked-at marks; I(1402) 1 while a plane code is valid, arcs are
 * circular and the machine is no lathe; group 4, plane select, the larger of I(1402) and CUTCOM's
 * I(1401); group 19 valid while code 430 is; the HELIX word I(755) valid while helical arcs are
 * output, else not valid with a warning; the arc centre formats 4, 5 and, on a mill, 6 valid while
 * arcs are circular and not both modes give their radius, else not valid (on a production centre
 * in its side copies, the mill side's 4 to 6 and the lathe side's 4 and 5, from which its working
 * formats follow; on a punch nibbling by radius and angle, whose nibble radius and angles they are,
 * not at all); format 41 held not valid while arcs are linear; format 62 valid while a mode gives
 * arcs by their radius or asks one with the offsets. A held entry is given back where its
 * condition ends (held.h).
 *
 * Every YES/NO question marks YES for true and NO for false; a menu answered with nothing (a value
 * from a file that marks no item) changes nothing.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/held.h"
#include "machine_data/editors/motion.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::R;
using md::set_L;
using scr::Int;
using scr::Log;
using scr::Real;

bool code_valid(int32_t n) { return I(kCodeValid + n) == 1; }

/* Plane p's G code and flags. */
constexpr int32_t kYz = 1, kZx = 2, kXy = 3;
int32_t plane_code(int32_t p) { return kPlaneCode - p; }

/* ---- the plane screens --------------------------------------------------------------------- */

/* The plane is A1, its code A2. */
void looked_at(scr::Ctx &c) { set_L(kPlaneLookedAt + c.arg[0], true); }

constexpr scr::Item kPlaneItems[] = {
    scr::toggle("REVERSE THE CIRCULAR DIRECTION CODES", Log(735, scr::A1)),
    scr::toggle("CIRCULAR PLANE REQUIRES INCREMENTAL MODE", Log(738, scr::A1)),
    scr::code("PLANE G CODE", Int::of(scr::A2)).labelled(scr::Label::screen),
    scr::exit_item(),
};
constexpr scr::Screen kPlane{.title = "", .items = kPlaneItems, .before = looked_at};

void plane_screen(scr::Ctx &main, int32_t p)
{
    scr::Ctx c;
    c.set_title(main.it->text);
    c.arg[0] = p;
    c.arg[1] = plane_code(p);
    scr::run(kPlane, c);
}

/* ---- the arc centre ------------------------------------------------------------------------ */

struct ArcCentre {
    std::string_view title;
    int32_t radius, offset, unsigned_offset, sign, request;
};
constexpr ArcCentre kAbsolute{"CIRCLE CENTER DEFINITION (I,J,K OR RADIUS) ABSOL", kArcRadiusAbs, 2, 3, 20,
                              kRadiusRequestAbs};
constexpr ArcCentre kIncremental{"CIRCLE CENTER DEFINITION (I,J,K OR RADIUS) INCR", kArcRadiusIncr, 575, 576,
                                 1078, kRadiusRequestIncr};

enum Centre : int { kStartToCentre = 1, kCentreToStart, kUnsigned, kAbsoluteCentre, kRadius };

constexpr std::string_view kCentreShown[] = {
    "ARC START TO CIRCLE CEN", "CIRCLE CEN TO ARC START", "UNSIGNED ARC CENTER OFF",
    "ABSOLUTE CIRCLE CENTER", "RADIUS OF CIRCLE"};
constexpr std::string_view kCentreItems[] = {
    "I,J,K SIGNED VECTOR ARC START TO CIRCLE CENTER",
    "I,J,K SIGNED VECTOR CIRCLE CENTER TO ARC START",
    "I,J,K UNSIGNED VECTOR ARC START TO CIRCLE CENTER",
    "I,J,K ABSOLUTE CIRCLE CENTER COORDINATES",
    "RADIUS DISTANCE FROM CIRCLE CENTER TO ARC START",
};

/* The arc centre rule: which alternative the flags hold (0 none, a sign of exactly 0). */
int centre_rule(const ArcCentre &a)
{
    if (Lt(a.radius))
        return kRadius;
    if (!Lt(a.offset))
        return kAbsoluteCentre;
    if (Lt(a.unsigned_offset))
        return kUnsigned;
    if (R(a.sign) > 0.0)
        return kStartToCentre;
    if (R(a.sign) < 0.0)
        return kCentreToStart;
    return 0;
}

std::string centre_value(const ArcCentre &a)
{
    const int rule = centre_rule(a);
    return rule == 0 ? std::string() : std::string(kCentreShown[rule - 1]);
}
std::string absolute_centre(scr::Ctx &) { return centre_value(kAbsolute); }
std::string incremental_centre(scr::Ctx &) { return centre_value(kIncremental); }

constexpr std::string_view kRadiusFormatTitle = "CIRCULAR INTERPOLATION RADIUS FORMAT";

constexpr scr::Item kRadiusRequestItems[] = {
    scr::toggle("IS A RADIUS REQUIRED WITH THE ARC CENTER OFFSETS?", Log(0, scr::A1)),
    scr::exit_item(),
};
constexpr scr::Screen kRadiusRequest{.title = "    CIRCULAR INTERPOLATION RADIUS PARAMETER",
                                     .items = kRadiusRequestItems,
                                     .clear = false};

/* The arc centre of a mode: its flags (the offset, unsigned and radius flags, the sign: a sign
   already on the side chosen is kept) and for
   the radius the format of the radius; for the offsets whether a radius goes with them. The
   validities of the arc centre formats and of the radius format follow (the rules). */
void choose_centre(const ArcCentre &a)
{
    const int sel = scr::choose(a.title, kCentreItems, centre_rule(a), false);
    if (sel == 0)
        return;
    set_L(a.offset, false);
    set_L(a.unsigned_offset, false);
    set_L(a.radius, false);
    switch (sel) {
    case kStartToCentre:
        set_L(a.offset, true);
        if (!(R(a.sign) > 0.0))
            R(a.sign) = 1.0;
        break;
    case kCentreToStart:
        set_L(a.offset, true);
        if (!(R(a.sign) < 0.0))
            R(a.sign) = -1.0;
        break;
    case kUnsigned:
        set_L(a.offset, true);
        set_L(a.unsigned_offset, true);
        break;
    case kRadius:
        set_L(a.radius, true);
        set_L(a.request, false);
        scr::edit_format(kCircleRadiusFormat, kRadiusFormatTitle);
        return;
    default: break;
    }
    scr::Ctx c;
    c.arg[0] = a.request;
    scr::run(kRadiusRequest, c);
    if (Lt(a.request))
        scr::edit_format(kCircleRadiusFormat, kRadiusFormatTitle);
}

/* ---- the main screen ----------------------------------------------------------------------- */

/* The plane choice as the screen takes it: XY on a lathe and on an EDM. */
int32_t planes()
{
    if (is_lathe() || I(kEdmAxes) != 0)
        return kXy;
    return I(kCircularPlanes);
}

std::string plane_value(scr::Ctx &)
{
    if (I(kEdmAxes) != 0)
        return "XY PLANE (EDM)";
    switch (planes()) {
    case 0: return "XY, ZX, AND YZ PLANES";
    case kYz: return "YZ PLANE";
    case kZx: return "ZX PLANE";
    case kXy: return is_lathe() ? "ZX PLANE (LATHE)" : "XY PLANE (MILL)";
    default: return "";
    }
}

std::string parameters_value(int32_t p)
{
    if (is_lathe())
        return "NOT VALID FOR LATHE";
    const bool in_use = planes() == 0 || planes() == p;
    if (code_valid(plane_code(p)) || in_use)
        return Lt(kPlaneLookedAt + p) ? "VALID " : "(VERIFY PARAMETERS)";
    return "NOT VALID";
}

constexpr std::string_view kPlaneItems3[] = {
    "THREE PLANE CIRCULAR INTERPOLATION",
    "YZ PLANE ONLY",
    "ZX PLANE ONLY",
    "XY PLANE ONLY (ZX PLANE FOR LATHE)",
};

/* The plane choice is I(7) (a lathe and an EDM keep XY: the rules); the planes it leaves out
   lose their codes and what was looked at (the rules). */
void choose_planes(scr::Ctx &)
{
    const int32_t shown = planes();
    const int def = shown >= 0 && shown <= kXy ? shown + 1 : 0;
    const int sel = scr::choose("    PLANES OF CIRCULAR INTERPOLATION", kPlaneItems3, def, false);
    if (sel == 0 || sel == def)
        return;
    I(kCircularPlanes) = sel - 1;
}

constexpr scr::Shown kCircleTexts[] = {{1, "FULL CIRCLE 360 DEGREES"},
                                       {0, "QUADRANT LIMITED 90 DEG"}};
constexpr scr::Map kCircle{kCircleTexts, ""};
constexpr std::string_view kCircleItems[] = {"FULL CIRCLE, UP TO 360 DEGREES PER BLOCK",
                                             "QUADRANT LIMITED, UP TO 90 DEGREES PER BLOCK"};
constexpr int32_t kTrueFalse[] = {1, 0};
constexpr scr::Menu kAbsoluteCircle{
    .title = "DEGREES PER BLOCK, ABSOLUTE MODE", .items = kCircleItems, .stores = kTrueFalse};
constexpr scr::Menu kIncrementalCircle{
    .title = "DEGREES PER BLOCK, INCREMENTAL MODE", .items = kCircleItems, .stores = kTrueFalse};

constexpr scr::Shown kHelicalTexts[] = {{2, "VALID, PITCH NOT OUTPUT"},
                                        {3, "VALID,PITCH=RISE/RADIAN"},
                                        {4, "VALID,PITCH=RISE/REVOL"}};
constexpr scr::Map kHelical{kHelicalTexts, "NOT VALID"};
constexpr std::string_view kHelicalItems[] = {
    "NOT VALID, HELICAL ARCS WILL BE OUTPUT LINEARLY",
    "VALID, PITCH NOT OUTPUT",
    "VALID, PITCH IS RISE PER RADIAN",
    "VALID, PITCH IS RISE PER REVOLUTION",
};
constexpr scr::Menu kHelicalMenu{.title = "    HELICAL (THREAD) MILLING", .items = kHelicalItems};

bool turning() { return is_lathe() || is_centre_any_flag(); }

std::string diameter_value(scr::Ctx &)
{
    if (!turning())
        return "NOT VALID FOR MILLS";
    return Lt(692) ? "DIAMETER" : "RADIUS";
}
void diameter(scr::Ctx &)
{
    if (turning())
        set_L(692, !Lt(692));
}

constexpr scr::Item kMainItems[] = {
    scr::sub("PLANE(S) OF CIRCULAR INTERPOLATION", choose_planes, plane_value),
    scr::sub("XY PLANE PARAMETERS", [](scr::Ctx &c) { plane_screen(c, kXy); },
             [](scr::Ctx &) { return parameters_value(kXy); }),
    scr::sub("ZX PLANE PARAMETERS", [](scr::Ctx &c) { plane_screen(c, kZx); },
             [](scr::Ctx &) { return parameters_value(kZx); }),
    scr::sub("YZ PLANE PARAMETERS", [](scr::Ctx &c) { plane_screen(c, kYz); },
             [](scr::Ctx &) { return parameters_value(kYz); }),
    scr::choice("QUADRANT LIMITED OR FULL CIRCLE, ABSOLUTE MODE", Log(kFullCircleAbs), kCircle, kAbsoluteCircle),
    scr::choice("QUADRANT LIMITED OR FULL CIRCLE, INCREMENTAL MODE", Log(kFullCircleIncr), kCircle,
                kIncrementalCircle),
    scr::sub("ARC CENTER OFFSET DESIGNATION, ABSOLUTE MODE",
             [](scr::Ctx &) { choose_centre(kAbsolute); }, absolute_centre),
    scr::sub("ARC CENTER OFFSET DESIGNATION, INCREMENT MODE",
             [](scr::Ctx &) { choose_centre(kIncremental); }, incremental_centre),
    scr::real_text("MAXIMUM RADIUS FOR CIRCULAR INTERPOLATION", Real::dim(11), Int(kLengthDecimals)),
    scr::real_text("MINIMUM RADIUS FOR CIRCULAR INTERPOLATION", Real::dim(12), Int(kLengthDecimals)),
    scr::code("G CODE FOR CIRCULAR INTERPOLATION OUTPUT TYPE", Int::constant(430)),
    scr::choice("HELICAL (THREAD MILLING) OUTPUT IS", Int(kHelix), kHelical, kHelicalMenu),
    scr::sub("IS \"I\" RADIUS OR DIAMETER?", diameter, diameter_value),
    scr::exit_item(),
};
constexpr scr::Screen kMain{.title = "    CIRCULAR INTERPOLATION MOTION", .items = kMainItems};

/* ---- the opening steps --------------------------------------------------------------------- */

constexpr auto kCircularItem =
    scr::lines50("ALL VALID ARCS WILL BE OUTPUT AS CIRCULAR", "INTERPOLATION BLOCKS");
constexpr std::string_view kValidityItems[] = {kCircularItem, "ALL ARCS WILL BE OUTPUT LINEARLY"};
constexpr int kValidityWidth = 70;
constexpr scr::Menu kValidityMenu{.title = "    CIRCULAR INTERPOLATION VALIDITY",
                                  .items = kValidityItems,
                                  .clear = true,
                                  .width = kValidityWidth};

constexpr std::string_view kBlockItems[] = {"OUTPUT I J IN BLOCK BEFORE X Y BLOCK",
                                            "OUTPUT X Y I J IN SAME BLOCK"};

constexpr scr::Item kSuppressionItems[] = {
    scr::toggle("SUPPRESS I, J, OR K IF EQUAL TO 0", Log(690)),
    scr::toggle("SUPPRESS I, J, OR K IF EQUAL TO  X, Y, OR Z", Log(691)),
    scr::toggle("RE-INSTATE NON-MOVING AXIS AFTER CIRCULAR MOVE?", Log(702)),
    scr::exit_item(),
};
constexpr scr::Screen kSuppression{.title = "    SUPPRESSION OF I, J, K",
                                   .items = kSuppressionItems};

constexpr int32_t kNoDecimals = 0;

} // namespace

extern "C" {

void mot220_(void)
{
    const int sel = scr::choose(kValidityMenu, Lt(kArcsCircular) ? 1 : 2);
    if (sel == 1 || sel == 2)
        set_L(kArcsCircular, sel == 1);
    if (!Lt(kArcsCircular))
        return;

    const int blocks = scr::choose("    CIRCULAR INTERPOLATION OUTPUT IN 2 BLOCKS?", kBlockItems,
                                   Lt(686) ? 1 : 2, true);
    set_L(686, blocks == 1);
    if (Lt(686)) {
        set_L(696, scr::ask_yes_no("    LINEAR APPROACH TO QUADRANT BOUNDARIES?", Lt(696), true));
        if (Lt(696))
            R(1170) = scr::ask_real_text(scr::label("HOW MANY DEGREES BEFORE QUADRANT BOUNDARY?"), R(1170),
                                         kNoDecimals);
    }

    scr::run(kSuppression);
    scr::run(kMain);
}

} // extern "C"

/* ---- the rules (consist.cpp) -------------------------------------------------------------- */

void ed::circular_planes()
{
    static Held<int32_t> held;
    if (is_lathe() || I(kEdmAxes) != 0)
        held.hold(I(kCircularPlanes), kXy);
    else
        held.release(I(kCircularPlanes));
}

bool ed::plane_left_out(int32_t p)
{
    if (I(kEdmAxes) != 0 || p < kYz || p > kXy)
        return false;
    const int32_t chosen = I(kCircularPlanes);
    return chosen >= kYz && chosen <= kXy && chosen != p;
}

void ed::unused_plane_code(int32_t p)
{
    static Held<int32_t> held[3];
    if (p < kYz || p > kXy)
        return;
    if (plane_left_out(p))
        held[p - 1].hold(I(kCodeValid + plane_code(p)), 0);
    else
        held[p - 1].release(I(kCodeValid + plane_code(p)));
}

void ed::plane_not_looked_at(int32_t p)
{
    if (p >= kYz && p <= kXy)
        set_L(kPlaneLookedAt + p, false);
}

void ed::arc_plane_code()
{
    const bool any = code_valid(plane_code(kYz)) || code_valid(plane_code(kZx)) || code_valid(plane_code(kXy));
    I(kArcPlaneCode) = any && Lt(kArcsCircular) && !is_lathe() ? 1 : 0;
}

void ed::plane_select_group()
{
    I(kGroupValid + kPlaneSelectGroup) = std::max(I(kArcPlaneCode), I(kCutcomPlaneCode));
}

void ed::circular_type_group() { I(kGroupValid + kCircularTypeGroup) = code_valid(kCircularTypeCode) ? 1 : 0; }

void ed::helix_word() { I(kHelixWord) = I(kHelix) < 2 ? 2 : 1; }

int32_t ed::arc_centre_validity(int32_t f, bool mill)
{
    const bool radius_only = Lt(kArcRadiusAbs) && Lt(kArcRadiusIncr);
    if (!Lt(kArcsCircular) || radius_only)
        return 2;
    return f != 6 || mill ? 1 : 0;
}

void ed::arc_centre_format(int32_t f)
{
    if (is_production_centre() || punch_radius_angle()) /* a punch's nibble radius and angles */
        return;
    const int32_t v = arc_centre_validity(f, is_mill());
    if (v != 0)
        I(kFmtValid + f) = v;
}

void ed::circle_format()
{
    static Held<int32_t> held;
    if (Lt(kArcsCircular))
        held.release(I(kFmtValid + kCircleFormat));
    else
        held.hold(I(kFmtValid + kCircleFormat), 2);
}

void ed::radius_format()
{
    const bool radius = Lt(kArcRadiusAbs) || Lt(kArcRadiusIncr) || Lt(kRadiusRequestAbs) || Lt(kRadiusRequestIncr);
    I(kFmtValid + kCircleRadiusFormat) = radius ? 1 : 2;
}
