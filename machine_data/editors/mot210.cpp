/*
 * Linear interpolation (item 3 of the motion control menu): the turning screen (mot210_) and the
 * milling screen (mot211_) with the axes configuration, and the retract and re-engage screen of
 * travel limit violations and rotary table resets (motrep_); with the rules of what their answers
 * derive (motion.h, consist.cpp).
 *
 * Both screens show the minimum resolution M(41) with I(214) decimal places; an M(41) below 10 to
 * the power -I(214) is shown raised to it, unless it is exactly 1e-8, the smallest value an answer
 * stores. The entry keeps what it holds until the resolution is answered (its prompt shows the
 * value held, so that typing it back keeps it).
 *
 * Turning: X as diameter or radius L(432), mirrored X L(433) and Z L(734), the lathe spindle axis
 * I(8012) (6 the CL file's Y, 1 its X). While the machine X axis is mirrored the dependent head is
 * not mirrored about Z (L(585) held false), while Z is, not about X (L(735)); mirrored no more,
 * the head's mirror comes back (dependent_mirror).
 *
 * Milling: the axes moving at once I(1032) (1 to 15; 8 and above include a rotary axis: the
 * answer hands the ROTATE word over as valid, I(842) = -1, and opens the rotary axes editor; the
 * current value of 8 or more confirmed opens it only while ROTATE is valid, so that a ROTATE made
 * not valid or ignored in the validation summary stays); an EDM whose axis count I(1709) is set is
 * not asked. Its rules: I(2170) a copy of I(1032) where the milling screen asks it; ROTATE held not
 * valid with a warning (2) while no rotary axis moves at once, so that the rotary axes and
 * registers 17 and 18 go (rot100.cpp; register 18 stays while CUTCOM's C axis grinding holds it),
 * and all come back with 8 or more; a production centre's mill mode keeps a copy in I(1396)
 * (centre_mill_axes). The CL Z word I(6) (0 ignored, 1 Z, 2 W, 3 V); the spindle axis, positive or
 * negative X, Y or the Z word: I(1079) (1 X, 2 Y, 3 Z) and I(2157) (0 positive, 1 negative); the
 * spindle axis direction R(19) (above 0 up); the part coordinate rotation I(1076); the tool axis
 * I(1426) (1 not used; held so on a production centre whose mill side is polar, I(1300) = 1 and
 * I(1301) = 2, and while the 4th axis is a table, tool_axis_unused: the item shows it so and
 * changes nothing on such a centre); mirrored X, Y, Z L(753..755) (Z "NOT VALID FOR EDM" on a wire
 * EDM, which then leaves it as it is); consecutive rotary moves combined L(814) within R(1236)
 * (never negative; 0 means not combined); travel limit violations L(815) (true: reposition
 * through motrep_).
 *
 * Repositioning: clearance R(1237), re-engage distance R(1238) and feed rate R(1239) (I(214)
 * places), and two texts, C(491) before retracting and C(492) after positioning, with their
 * lengths I(2167), I(2168). A text is read raw from a line: at most 65 characters, the rest of the
 * line dropped, stored blank-filled in its 66-character field; its length is its length without
 * trailing blanks (0, "NONE", for an empty line). At the end of input the session ends through the
 * console reader; the old text is kept.
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/held.h"
#include "machine_data/editors/motion.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/mdnum.h"
#include "machine_data/model/menu.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::M;
using md::R;
using md::set_L;
using scr::Int;
using scr::Log;
using scr::Real;

constexpr double kSmallest = 1e-8;

/* M(41) as the screens show it: raised to the resolution its decimal places show, unless it holds
   the smallest. The power is divided, so that 10 to the power -4 is the double nearest to .0001. */
double minimum_resolution()
{
    const double least = 1.0 / md::pow_di(10.0, I(kLengthDecimals));
    if (M(kMinResolution) < least && M(kMinResolution) != kSmallest)
        return least;
    return M(kMinResolution);
}

std::string resolution_value(scr::Ctx &) { return scr::real_string(minimum_resolution(), I(kLengthDecimals)); }

void ask_resolution(scr::Ctx &c)
{
    const double answer = scr::ask_real(scr::label(c.it->text), M(kMinResolution), I(kLengthDecimals));
    M(kMinResolution) = answer < kSmallest ? kSmallest : answer;
}

constexpr scr::Item resolution()
{
    return scr::real("MINIMUM RESOLUTION FOR COORDINATE OUTPUT", Real::dim(41), Int(kLengthDecimals))
        .shows(resolution_value)
        .acts(ask_resolution);
}

/* ---- turning ------------------------------------------------------------------------------- */

/* A production centre whose mill side is polar uses no tool axis. */
bool polar_centre() { return I(kCentreFlag) == 1 && I(kCentreMillAxes) == kPolarCentreAxes; }

constexpr scr::Shown kDiameterTexts[] = {{1, "X IS DIAMETER"}, {0, "X IS RADIUS"}};
constexpr scr::Map kDiameter{kDiameterTexts, ""};
constexpr int32_t kClY = 6;
constexpr scr::Shown kSpindleAxisTexts[] = {{kClY, "CL FILE Y COORDINATE"}};
constexpr scr::Map kLatheSpindleAxis{kSpindleAxisTexts, "CL FILE X COORDINATE"};

void step_lathe_spindle_axis(scr::Ctx &) { I(kLatheSpindleCoord) = I(kLatheSpindleCoord) == 1 ? kClY : 1; }

constexpr scr::Item kTurningItems[] = {
    resolution(),
    scr::toggle("DIAMETER OR RADIUS OUTPUT", Log(kXDiameter), kDiameter),
    scr::toggle("MIRROR THE MACHINE X AXIS", Log(kMirrorX)),
    scr::toggle("MIRROR THE MACHINE Z AXIS", Log(kMirrorZ)),
    scr::sub("LATHE SPINDLE AXIS", step_lathe_spindle_axis, Int(kLatheSpindleCoord), kLatheSpindleAxis),
    scr::exit_item(),
};
constexpr scr::Screen kTurning{.title = "   LINEAR AND TRAVERSE MOTION PARAMETERS(TURN)",
                               .items = kTurningItems};

/* ---- milling: the axes configuration ------------------------------------------------------- */

constexpr int32_t kConfigurations = 15;
constexpr int32_t kFirstRotary = 8;
constexpr std::string_view kAxesShown[kConfigurations] = {
    "1; X, Y THEN Z",          "2; X,Y",
    "2; X,Y THEN Z",           "2; X,Z THEN Y",
    "2; Y,Z THEN X",           "ANY 2 OF X,Y,Z",
    "3; X, Y, Z",              "3; X,Y & ROTARY,THEN Z",
    "3; ROTARY, THEN X,Y,Z",   "ANY 3 OF X,Y,Z & ROTARY",
    "4; X,Y,Z & ROTARY",       "3; 2 ROTARY, THEN X,Y,Z",
    "ANY 3 OF X,Y,Z & 2 ROTARY", "ANY 4 OF X,Y,Z & 2 ROTARY",
    "5; X,Y,Z & 2 ROTARY",
};
constexpr std::string_view kAxesItems[kConfigurations] = {
    "ONE, SINGLE AXIS MOVE PER BLOCK",
    "TWO, X AND Y ONLY",
    "TWO, X AND Y, THEN Z",
    "TWO, X AND Z, THEN Y",
    "TWO, Y AND Z, THEN X",
    "ANY TWO OF X, Y AND Z",
    "THREE, X, Y AND Z ONLY",
    "THREE, X, Y AND ROTARY, THEN Z",
    "THREE, ROTARY, THEN X, Y AND Z",
    "ANY THREE OF X, Y, Z AND ROTARY",
    "FOUR, X, Y, Z AND ROTARY",
    "THREE, TWO ROTARY, THEN X, Y AND Z",
    "ANY THREE OF X, Y, Z AND TWO ROTARY",
    "ANY FOUR OF X, Y, Z AND TWO ROTARY",
    "FIVE, X, Y, Z AND 2 ROTARY",
};

std::string axes_value(scr::Ctx &)
{
    if (is_wire_edm() && I(kEdmAxes) == 1)
        return "2; X, Y";
    if (is_wire_edm() && I(kEdmAxes) == 2)
        return "4; X, Y, AUX. COORDS.";
    const int32_t n = I(kMillAxes);
    return n >= 1 && n <= kConfigurations ? std::string(kAxesShown[n - 1]) : std::string();
}

/* The answer is I(1032) (an EDM whose axis count is set is not asked); below 8 the rotary axes
   go (the rules); 8 or more opens the rotary axes editor with the ROTATE word taken as valid. */
void axes_configuration(scr::Ctx &)
{
    const int32_t before = I(kMillAxes);
    if (I(kEdmAxes) == 0) {
        const int sel = scr::choose("   AXIS OF SIMULTANEOUS MOTION", kAxesItems, I(kMillAxes), false);
        if (sel == 0)
            return;
        I(kMillAxes) = sel;
    }
    if (I(kMillAxes) < kFirstRotary)
        return;
    /* confirmed, the rotary axes are ROTATE's as it stands: its editor opens only while it is
       valid */
    if (I(kMillAxes) == before && I(kRotateValid) != 1)
        return;
    I(kRotateValid) = -1;
    rot100_();
}

/* ---- milling: the other items -------------------------------------------------------------- */

constexpr scr::Shown kZWordTexts[] = {{1, "Z AXIS"}, {2, "W AXIS"}, {3, "V AXIS"}};
constexpr scr::Map kZWords{kZWordTexts, "NOT DEFINED"};
constexpr std::string_view kZWordItems[] = {
    "CL Z IGNORED BY POSTPROCESSOR",
    "Z COORDINATE WORD IS ASSIGNED TO CL Z",
    "W COORDINATE WORD IS ASSIGNED TO CL Z",
    "V COORDINATE WORD IS ASSIGNED TO CL Z",
};
constexpr int32_t kFromZero[] = {0, 1, 2, 3};
constexpr scr::Menu kZWordMenu{
    .title = "   Z AXIS DEFAULT", .items = kZWordItems, .stores = kFromZero};

/* The spindle axis menu: items 3 and 6 name the word the CL Z is given to. */
constexpr std::string_view kPositive[] = {"POSITIVE Z AXIS", "POSITIVE W AXIS", "POSITIVE V AXIS"};
constexpr std::string_view kNegative[] = {"NEGATIVE Z AXIS", "NEGATIVE W AXIS", "NEGATIVE V AXIS"};
constexpr std::string_view kNotDefined = "NOT DEFINED";
constexpr int kSpindleAxes = 6;

struct SpindleAxes {
    std::string_view items[kSpindleAxes];
};
SpindleAxes spindle_axes()
{
    const int32_t z = I(kZOutputAs);
    const bool word = z >= 1 && z <= 3;
    return {{"POSITIVE X AXIS", "POSITIVE Y AXIS", word ? kPositive[z - 1] : kNotDefined,
             "NEGATIVE X AXIS", "NEGATIVE Y AXIS", word ? kNegative[z - 1] : kNotDefined}};
}

/* The item of the spindle axis: I(1079) + 3 I(2157); 0 when that names no item. */
int spindle_item()
{
    const long long item = static_cast<long long>(I(kCycleSpindleAxis)) + 3LL * I(2157);
    return item >= 1 && item <= kSpindleAxes ? static_cast<int>(item) : 0;
}

std::string spindle_value(scr::Ctx &)
{
    if (I(kCycleSpindleAxis) == 3 && I(kZOutputAs) == 0)
        return std::string(kNotDefined);
    const int item = spindle_item();
    return item >= 1 ? std::string(spindle_axes().items[item - 1]) : std::string();
}

void choose_spindle_axis(scr::Ctx &)
{
    const SpindleAxes axes = spindle_axes();
    const int c = scr::choose("     DEFAULT SPINDLE AXIS", axes.items, spindle_item(), false);
    if (c == 0)
        return;
    I(kCycleSpindleAxis) = c % 3 == 0 ? 3 : c % 3;
    I(2157) = (c - 1) / 3;
}

std::string spindle_direction(scr::Ctx &) { return R(kSpindleAxisSign) <= 0.0 ? "POSITIVE DOWN" : "POSITIVE UP"; }
void reverse_spindle_direction(scr::Ctx &) { R(kSpindleAxisSign) = -R(kSpindleAxisSign); }

constexpr scr::Shown kRotationTexts[] = {{1, "NO ROTATION"},
                                         {2, "X,Y,Z TO -Z,Y,X"},
                                         {3, "X,Y,Z TO Z,Y,-X"},
                                         {4, "X,Y,Z TO X,-Z,Y"},
                                         {5, "X,Y,Z TO X,Z,-Y"}};
constexpr scr::Map kRotations{kRotationTexts, ""};
constexpr std::string_view kRotationItems[] = {
    "PART COORDINATES NOT ROTATED",
    "PART Z BECOMES X, X BECOMES -Z, Y UNCHANGED",
    "PART Z BECOMES -X, X BECOMES Z, Y UNCHANGED",
    "PART Z BECOMES Y, Y BECOMES -Z, X UNCHANGED",
    "PART Z BECOMES -Y, Y BECOMES Z, X UNCHANGED",
};
constexpr scr::Menu kRotationMenu{.title = "    PART COORDINATE ROTATION OF INPUT CL DATA",
                                  .items = kRotationItems};

constexpr scr::Shown kToolAxisTexts[] = {{1, "TOOL AXIS NOT USED"}};
constexpr scr::Map kToolAxis{kToolAxisTexts, "I,J,K USED FOR ROTARY"};

/* A polar production centre uses no tool axis, whatever the entry holds (see the opening
   comment): its item shows so and changes nothing. */
bool tool_axis_held() { return is_centre_any_flag() && polar_centre(); }
std::string tool_axis_value(scr::Ctx &c)
{
    return std::string(scr::map_text(kToolAxis, tool_axis_held() ? 1 : scr::int_value(c, c.showing->ref)));
}
bool tool_axis_free(scr::Ctx &) { return !tool_axis_held(); }

std::string z_mirror_value(scr::Ctx &)
{
    if (is_wire_edm())
        return "NOT VALID FOR EDM";
    return Lt(kMirrorMillZ) ? "YES" : "NO";
}
bool z_mirrors(scr::Ctx &) { return !is_wire_edm(); }

std::string rotary_tolerance_value(scr::Ctx &)
{
    if (!Lt(814))
        return "NO";
    return scr::real_string(R(1236), I(kLengthDecimals));
}

/* Asked again while the answer is negative. The tolerance held typed back changes nothing (also
   while the moves are not combined, NO, and the tolerance is not 0). */
void ask_rotary_tolerance(scr::Ctx &c)
{
    const std::string question = scr::label(c.it->text);
    const double before = R(1236);
    double answer = 0.0;
    do
        answer = scr::ask_real(question, before, I(kLengthDecimals));
    while (answer < 0.0);
    if (answer == before)
        return;
    R(1236) = answer;
    set_L(814, answer != 0.0);
}

constexpr scr::Shown kTravelTexts[] = {{1, "REPOSITION"}, {0, "WARNING WITHOUT SAFE REPOSITION"}};
constexpr scr::Map kTravel{kTravelTexts, ""};
constexpr std::string_view kTravelItems[] = {"WARNING ONLY", "REPOSITION SAFELY WITH WARNING"};

void travel_limits(scr::Ctx &)
{
    const int sel = scr::choose("TRAVEL LIMIT VIOLATIONS", kTravelItems, Lt(815) ? 2 : 1, false);
    if (sel == 1) {
        set_L(815, false);
    } else if (sel == 2) {
        const int32_t travel_limit = 0;
        motrep_(&travel_limit);
        set_L(815, true);
    }
}

constexpr scr::Item kMillingItems[] = {
    scr::sub("AXES OF SIMULTANEOUS MOTION;AXES CONFIGURATION", axes_configuration, axes_value),
    scr::choice("MACHINE Z COORDINATE OUTPUT AS (Z,W OR V)", Int(kZOutputAs), kZWords, kZWordMenu),
    scr::sub("MACHINE COORDINATE SPINDLE AXIS (X,Y,Z)", choose_spindle_axis, spindle_value),
    scr::sub("SPINDLE AXIS POSITIVE DIRECTION", reverse_spindle_direction, spindle_direction),
    scr::choice("PART COORDINATE ROTATION", Int(kPartRotation), kRotations, kRotationMenu),
    scr::toggle("CL TOOL AXIS (I,J,K) PROCESSING METHOD", Int(kToolAxisMethod), scr::Step::one_minus,
                kToolAxis)
        .shows(tool_axis_value)
        .acts_if(tool_axis_free),
    resolution(),
    scr::toggle("MIRROR THE MACHINE X AXIS", Log(kMirrorMillX)),
    scr::toggle("MIRROR THE MACHINE Y AXIS", Log(kMirrorMillY)),
    scr::toggle("MIRROR THE MACHINE Z AXIS", Log(kMirrorMillZ)).shows(z_mirror_value).acts_if(z_mirrors),
    scr::sub("COMBINE CONSECUTIVE ROTARY MOVES/TOLERANCE", ask_rotary_tolerance,
             rotary_tolerance_value),
    scr::sub("TRAVEL LIMIT VIOLATIONS", travel_limits, Log(815), kTravel),
    scr::exit_item(),
};
constexpr scr::Screen kMilling{.title = "   LINEAR AND TRAVERSE MOTION PARAMETERS",
                               .items = kMillingItems};

/* ---- repositioning ------------------------------------------------------------------------- */

constexpr int kTextField = 66;
constexpr std::string_view kTextPrompt = "ENTER TEXT STRING (66 CHARACTERS MAXIMUM): ";

/* One raw line into the text of the item's entry; its length into the entry in num. */
void enter_text(scr::Ctx &c)
{
    const int clear = 1;
    esclr_(&clear);
    std::printf("\n%.*s\n", static_cast<int>(kTextPrompt.size()), kTextPrompt.data());
    char line[kTextField] = {};
    const int n = console_read_line_raw(line, kTextField);
    if (n == 0 && (std::feof(stdin) || console_stop_signal() != 0))
        return; /* no line: the old text stays */
    const md::Field text = md::C(c.it->num);
    text.set(std::string_view(line, static_cast<size_t>(n)));
    I(c.it->ref.n) = static_cast<int32_t>(text.trimmed().size());
}

constexpr scr::Shown kNoneTexts[] = {{0, "NONE"}};
constexpr scr::Map kTextOrNone{kNoneTexts, "TEXT"};

constexpr scr::Item kRepositionItems[] = {
    scr::real("CLEARANCE DISTANCE FROM CENTER OF ROTATION", Real(1237), Int(kLengthDecimals)),
    scr::real("REENGAGE DISTANCE ABOVE THE PART", Real(1238), Int(kLengthDecimals)),
    scr::real("REENGAGE FEEDRATE EXPRESSED IN UNITS PER MINUTE", Real(1239), Int(kLengthDecimals)),
    scr::sub("TEXT STRING BEFORE RETRACTING OUT OF PART", enter_text, Int(2167), kTextOrNone)
        .with(491),
    scr::sub("TEXT STRING AFTER POSITIONING TO REENGAGE POINT", enter_text, Int(2168), kTextOrNone)
        .with(492),
    scr::exit_item(),
};
constexpr scr::Screen kReposition{.title = "", .items = kRepositionItems};

} // namespace

extern "C" {

void mot210_(void)
{
    scr::run(kTurning);
}

void mot211_(void)
{
    scr::Ctx c;
    if (is_centre_any_flag())
        c.set_title("   LINEAR AND TRAVERSE MOTION PARAMETERS(MILL)");
    scr::run(kMilling, c);
}

void motrep_(const int32_t *mode)
{
    scr::Ctx c;
    c.set_title(*mode == 0 ? "TRAVEL LIMIT REPOSITIONING" : "RESET ROTARY TABLE REPOSITIONING");
    scr::run(kReposition, c);
}

} // extern "C"

/* ---- the rules (consist.cpp) -------------------------------------------------------------- */

void ed::dependent_mirror(int32_t flag)
{
    static Held<Logical> held[2];
    const bool z = flag == kMirrorXDependent;
    if (!z && flag != kMirrorZDependent)
        return;
    Held<Logical> &h = held[z ? 1 : 0];
    if (Lt(z ? kMirrorZ : kMirrorX))
        h.hold(md::L(flag), 0);
    else
        h.release(md::L(flag));
}

bool ed::milling_screen() { return !is_lathe() || is_centre_any_flag(); }

void ed::mill_axes_copy()
{
    if (milling_screen() && I(kEdmAxes) == 0)
        I(kMillAxesCopy) = I(kMillAxes);
}

void ed::rotate_of_axes()
{
    static Held<int32_t> held;
    if (milling_screen() && I(kMillAxes) < kFirstRotary)
        held.hold(I(kRotateValid), 2);
    else
        held.release(I(kRotateValid));
}

void ed::centre_mill_axes()
{
    if (is_production_centre())
        I(kCentreSimultaneous) = I(kMillAxes);
}

void ed::tool_axis_unused()
{
    static Held<int32_t> held;
    const int32_t output = I(kTableOutput);
    const bool table = output == 2 || output == 3 || output == 5 || output == 6;
    if (polar_centre() || table)
        held.hold(I(kToolAxisMethod), 1);
    else
        held.release(I(kToolAxisMethod));
}
