/*
 * Rotary axes: the editor of the ROTATE command (rot100_), its 4th and 5th axis editors (rot400_,
 * rot500_), the parameters and limits of one rotary axis (rot700_), what is output when a rotary
 * move violates the axis limits (rstrot_) and the rounding of a value to decimal places (rnd_);
 * with the rules of what their answers derive (motion.h, consist.cpp).
 *
 * Axis a is 1 for the 4th axis (register 17) and 2 for the 5th (register 18). Its plane I(1 + a)
 * (0 none, 1 YZ, 2 ZX, 3 XY), its type I(3 + a) (0 index or positioning table, 1 contouring rotary
 * or tilting table, 2 contouring swivelling head, 3 index or positioning swivelling head), the
 * registers' validities I(895), I(896) (I(1316) a copy of the 4th's) and the M code groups 13, 14
 * (I(3386), I(3387)). The table output type I(983) is shared: 1 word address with a rapid G code,
 * 4 without, 2 hyperdex table, 3 one M code per stop, 5 one character code per stop, 6 an M code
 * per position. Only the word address types (1, 4) allow a 5th axis and use most of an axis's
 * parameters; the others show them as not used.
 *
 * rot100_ first asks the validity of ROTATE, I(842), unless the linear interpolation editor has
 * handed over -1: the word is then taken as valid (1) without asking. The 4th and 5th axis editors
 * answer an axis valid (its register made valid where it was not shown valid) or not valid (its
 * plane, type and register gone; register 18 stays while CUTCOM's C axis grinding holds it).
 *
 * The rules: while ROTATE is not valid the planes and types of both axes are held 0 and registers
 * 17 and 18 not valid, and while the 4th axis is a table, the 5th axis's; register 17 is not valid
 * while the 4th axis is an M code table, valid while it is a character table, which also makes it
 * an address-only register of the index character C(423); register 18 stays valid while C axis
 * grinding holds it; the tool axis is not used while the 4th axis is a table (tool_axis_unused,
 * mot210.cpp); all come back where their condition ends (held.h). I(1316) follows register 17;
 * group 12 + a is valid while M codes force axis a's direction and it has a plane; L(456) says
 * the 5th axis turns by the sign of its angle (rule 1). While an axis's screen is reachable
 * (ROTATE valid and the axis shown valid, or the C axis of grinding): L(7 + a) says its range lies
 * within 0 to 360 degrees, an older file's increment (its decimal exponent I(7 + a) above 0) takes
 * the current form, register 54 (I(932)) is valid while the tool tip radius is output, and the
 * pivot distance M(44) is held 0 while neither axis is a swivelling head.
 *
 * An axis's screen (rot700_), per axis: the minimum angle increment R(15 + a) (an older form shown
 * with its exponent applied; an answer is rounded with rnd_ to the decimal places of the axis's
 * format, is at least one unit of the last place and is stored in the current form), the
 * direction rule I(1291 + a) (1 to 8; any other value shows as 2; rule 3 has the M codes 160 + 2a,
 * 161 + 2a), the programmable angles R(7 + 2a), R(8 + 2a), the feed limits R(a), R(855 + a), the
 * plane, the type with the table's output (pages of the table positions: angles R(859 + j), M
 * codes I(1712 + j), j up to I(984), 1 to 36), the conversion factor R(13 + a), reversed rotation
 * L(569 + a), the radius to the tool tip L(578) with its format 54, the pivot distance M(44) and
 * its application I(2158), the table reset (L(818) retract through motrep_, the reset block
 * I(2169), the unwind code C(493), rstrot_) and the rounding error L(839 + a), R(1261 + a). For
 * the C axis of grinding (m = 1) the feed limits, the plane, the radius and the pivot are not
 * used, and on a table that is not a word address table the increment, the direction, the feed
 * limits, the plane, the factor, the rotation, the radius and the pivot: each shows "NOT USED" and
 * choosing it does nothing. Item 10 names the axis by its register's first address character and
 * the axis it turns about by the first address character of format I(1 + a) (X, Y or Z); both
 * letters are blank while no plane is set, the second also for a plane from a file outside 1 to 3.
 *
 * Each setting has its own entry: the factors R(14), R(15) lie apart from the increments R(16),
 * R(17). The direction rule alone says how an axis turns; L(455) is the turret's sign control,
 * which no rotary axis touches.
 *
 * rstrot_ offers the reset code 432 (at most its 24 characters, shown escaped) or the closest
 * valid position, I(1632), when register 17 is a word address register whose direction is chosen
 * by magnitude (I(1292) 2 or 8); otherwise I(1632) = 0.
 *
 * A menu answered with nothing (a value from a file that marks no item) changes nothing.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
using scr::A1;
using scr::A2;
using scr::Int;
using scr::Log;
using scr::Real;


constexpr int32_t kWordAddress = 1, kHyperdex = 2, kMCodePerStop = 3, kNoRapidG = 4,
                  kCharacterPerStop = 5, kMCodeDefines = 6;

bool word_address() { return I(kTableOutput) == kWordAddress || I(kTableOutput) == kNoRapidG; }

constexpr std::string_view kValidItems[] = {"VALID", "NOT VALID"};
constexpr int kNarrow = 32;

/* ---- one axis: the table output ------------------------------------------------------------ */

constexpr int32_t kMostPositions = 36;
constexpr int32_t kPageSize = 12;
constexpr scr::Limits kPositions{1, kMostPositions, scr::Limits::clamp};

/* The angles or M codes of the table positions, twelve to a page. */
void position_pages(bool m_codes)
{
    const int32_t n = std::clamp(I(kTablePositions), 0, kMostPositions);
    for (int32_t first = 1; first <= n; first += kPageSize) {
        const int32_t last = std::min(first + kPageSize - 1, n);
        std::vector<std::string> texts;
        for (int32_t j = first; j <= last; ++j) {
            char number[16];
            std::snprintf(number, sizeof number, "%2d", static_cast<int>(j));
            const char *item = m_codes ? "M CODE FOR TABLE POSITION " : "TABLE POSITION ";
            texts.push_back(std::string(item) + number);
        }
        std::vector<scr::Item> items;
        for (int32_t j = first; j <= last; ++j) {
            const std::string &text = texts[static_cast<size_t>(j - first)];
            items.push_back(m_codes ? scr::number(text, Int(kTableMCode + j))
                                    : scr::real(text, Real(kTableAngle + j), Int::constant(0)));
        }
        items.push_back(scr::exit_item());
        const scr::Screen page{.title = m_codes ? " M CODES TO EXECUTE TABLE POSITIONS"
                                                : " ANGULAR TABLE POSITIONS",
                               .items = items};
        scr::run(page);
    }
}
void angles(scr::Ctx &) { position_pages(false); }
void m_codes(scr::Ctx &) { position_pages(true); }

constexpr scr::Item kPositionCount =
    scr::number("THE NUMBER OF TABLE POSITIONS", Int(kTablePositions), kPositions);
constexpr scr::Item kAngles = scr::sub("ANGULAR TABLE POSITIONS", angles);

constexpr scr::Item kHyperdexItems[] = {
    scr::number("CLW M CODE STARTING BASE", Int(kHyperdexClwBase)),
    scr::number("CCLW M CODE STARTING BASE", Int(kHyperdexCclwBase)),
    scr::exit_item(),
};
constexpr scr::Screen kHyperdexScreen{.title = " HYPERDEX TABLE CLW AND CCLW M CODE STARTING BASE",
                                      .title2 = "(DEFAULT M CODES CLW M70-M79, CCLW M90-99)",
                                      .items = kHyperdexItems,
                                      .clear = false,
                                      .width = 120,
                                      .integers = true};

constexpr scr::Item kMCodePerStopItems[] = {
    kPositionCount, scr::code("M CODE TO EXECUTE TABLE INDEX", Int::constant(259)), kAngles,
    scr::exit_item(),
};
constexpr scr::Screen kMCodePerStopScreen{.title = " ONE M CODE PER STOP",
                                          .items = kMCodePerStopItems};

constexpr scr::Item kCharacterItems[] = {
    kPositionCount, scr::text("CHARACTER CODE TO EXECUTE TABLE INDEX", scr::Text(kTableIndexChar), false),
    kAngles, scr::exit_item(),
};
constexpr scr::Screen kCharacterScreen{.title = " ONE CHARACTER PER STOP", .items = kCharacterItems};

constexpr scr::Item kMCodeDefinesItems[] = {
    kPositionCount, kAngles, scr::sub("M CODES TO EXECUTE TABLE POSITIONS", m_codes),
    scr::exit_item(),
};
constexpr scr::Screen kMCodeDefinesScreen{.title = " M CODE DEFINES POSITION",
                                          .items = kMCodeDefinesItems};

/* The 5th axis answered not valid: no plane, no type, and register 18 not valid unless CUTCOM's C
   axis grinding holds it. */
void no_fifth_axis()
{
    I(kRotaryPlane + 2) = 0;
    I(kRotaryType + 2) = 0;
    if (!grinding_c_axis())
        I(kFmtValid + kFifthRegister) = 2;
}

constexpr std::string_view kTableTitle = " INDEX OR POSITIONING TABLE OUTPUT TYPE";
constexpr std::string_view kFourthOutputItems[] = {
    "WORD ADDRESS WITH RAPID G CODE",
    "WORD ADDRESS WITH NO RAPID G CODE",
    "HYPERDEX TABLE",
    "ONE M CODE PER STOP",
    "ONE CHARACTER CODE PER STOP",
    "M CODE DEFINES POSITION",
    "ENTRY COMPLETE",
};
constexpr int32_t kOutputOfItem[] = {kWordAddress, kNoRapidG, kHyperdex, kMCodePerStop,
                                     kCharacterPerStop, kMCodeDefines};
constexpr int kFourthDone = 7;
constexpr std::string_view kFifthOutputItems[] = {
    "WORD ADDRESS WITH RAPID G CODE", "WORD ADDRESS WITH NO RAPID G CODE", "ENTRY COMPLETE"};
constexpr int kFifthDone = 3;

/* The item of the current output type among the first `items` (0 none). */
int output_item(int items)
{
    for (int i = 1; i <= items; ++i)
        if (kOutputOfItem[i - 1] == I(kTableOutput))
            return i;
    return 0;
}

/* A table type chosen (items 3 to 6) becomes the output type and shows its screen. */
void fourth_output(int sel)
{
    if (sel < 1 || sel > kFourthDone)
        return;
    if (sel != kFourthDone)
        I(kTableOutput) = kOutputOfItem[sel - 1];
    switch (sel) {
    case 3: scr::run(kHyperdexScreen); break;
    case 4: scr::run(kMCodePerStopScreen); break;
    case 5: scr::run(kCharacterScreen); break;
    case 6: scr::run(kMCodeDefinesScreen); break;
    default: break;
    }
}

/* The output type menu, shown again with the last choice marked until a choice repeats the one
   marked or the last item is chosen. */
void output_type(bool fourth)
{
    const auto items = fourth ? std::span<const std::string_view>(kFourthOutputItems)
                              : std::span<const std::string_view>(kFifthOutputItems);
    const int done = fourth ? kFourthDone : kFifthDone;
    int def = output_item(fourth ? kFourthDone - 1 : kFifthDone - 1);
    for (;;) {
        const int sel = scr::choose(kTableTitle, items, def, true);
        if (fourth)
            fourth_output(sel);
        else if (sel == 1 || sel == 2)
            I(kTableOutput) = kOutputOfItem[sel - 1];
        if (sel == def || sel == done)
            return;
        def = sel;
    }
}

/* ---- one axis: the screen ------------------------------------------------------------------ */

/* What the axis screen's hooks work on. */
struct Axis {
    int32_t a = 1, r = kFourthRegister;
    bool grinding = false;
    std::string rotation; /* item 10, its letters filled in before each display */
};
Axis &axis_of(scr::Ctx &c) { return *static_cast<Axis *>(c.data); }

constexpr int32_t kRulesOfDirection = 8;
constexpr scr::Shown kDirectionTexts[] = {
    {1, "SIGN OF ANGLE +CLW -CCLW"}, {2, "MAG OF ANGLE CLW GREATER"}, {3, "M CODES"},
    {4, "ALWAYS CLW"},               {5, "ALWAYS CCLW"},              {6, "SHORTEST DIST"},
    {7, "SIGN OF ANGLE -CLW +CCLW"}, {8, "MAG OF ANGL CCLW GREATER"}};
constexpr scr::Map kDirections{kDirectionTexts, ""};
constexpr auto kLargerClw =
    scr::lines50("ROTARY AXIS ROTATES CLW TO A LARGER ANGLE", "AND CCLW TO A SMALLER ANGLE");
constexpr auto kLargerCclw =
    scr::lines50("ROTARY AXIS ROTATES CCLW TO A LARGER ANGLE", "AND CLW TO A SMALLER ANGLE");
constexpr std::string_view kDirectionItems[] = {
    "SIGN OF ANGLE, PLUS IS CLW, MINUS IS CCLW", kLargerClw,
    "M CODES FORCE DIRECTION OF ROTATION",       "ROTATION IS ALWAYS CLW",
    "ROTATION IS ALWAYS CCLW",                   "ROTATION IS ALWAYS SHORTEST DIRECTION",
    "SIGN OF ANGLE, MINUS IS CLW, PLUS IS CCLW", kLargerCclw,
};
constexpr int32_t kByMCodes = 3;

/* The direction M codes of axis a, 160 + 2a and 161 + 2a, are A1 and A2. */
constexpr scr::Item kDirectionCodeItems[] = {
    scr::code("M CODE TO FORCE CLOCKWISE ROTATION", Int::of(A1)),
    scr::code("M CODE TO FORCE COUNTER CLOCKWISE ROTATION", Int::of(A2)),
    scr::exit_item(),
};
constexpr scr::Screen kDirectionCodes{
    .title = " DIRECTION OF ROTATION M CODES", .items = kDirectionCodeItems, .clear = false};

/* The direction rule of axis a as the screen takes it: a value outside 1 to 8 (a file's) is rule
   2, the magnitude of the angle. */
int32_t direction_rule(int32_t a)
{
    const int32_t rule = I(kRotaryDirection + a);
    return rule >= 1 && rule <= kRulesOfDirection ? rule : 2;
}

void choose_direction(scr::Ctx &c)
{
    const int32_t a = axis_of(c).a;
    const scr::Menu menu{.title = c.it->text, .items = kDirectionItems, .width = 80};
    const int sel = scr::choose(menu, direction_rule(a));
    if (sel == 0)
        return;
    I(kRotaryDirection + a) = sel;
    if (sel == kByMCodes) {
        scr::Ctx codes;
        codes.arg[0] = 160 + 2 * a;
        codes.arg[1] = 161 + 2 * a;
        scr::run(kDirectionCodes, codes);
    }
}

constexpr scr::Shown kPlaneTexts[] = {{1, "YZ PLANE"}, {2, "ZX PLANE"}, {3, "XY PLANE"}};
constexpr scr::Map kPlanes{kPlaneTexts, "NOT ASSIGNED"};
constexpr std::string_view kPlaneItems[] = {
    "XY PLANE (USUALLY C AXIS)", "ZX PLANE (USUALLY B AXIS)", "YZ PLANE (USUALLY A AXIS)"};
constexpr int32_t kPlaneStores[] = {3, 2, 1};
constexpr scr::Menu kPlaneMenu{
    .title = " PLANE OF ROTARY AXIS", .items = kPlaneItems, .stores = kPlaneStores};

void choose_plane(scr::Ctx &c)
{
    if (!axis_of(c).grinding)
        scr::set_by_menu(kPlaneMenu, scr::int_slot(c, c.it->ref));
}

constexpr scr::Shown kTableTypeTexts[] = {{kHyperdex, "HYPERDEX TABLE"},
                                          {kMCodePerStop, "INDEX TABLE (M CODES)"},
                                          {kCharacterPerStop, "INDEX TABLE (CHARACTER)"},
                                          {kMCodeDefines, "INDEX TABLE (M CODE)"}};
constexpr scr::Map kTableTypes{kTableTypeTexts, ""};
constexpr scr::Shown kAxisTypeTexts[] = {{0, "INDEX OR POSITIONING"},
                                         {1, "CONTOUR ROTARY OR TILT"},
                                         {2, "CONTOUR SWIVEL HEAD"},
                                         {3, "INDEX SWIVEL HEAD"}};
constexpr scr::Map kAxisTypes{kAxisTypeTexts, ""};
constexpr std::string_view kAxisTypeItems[] = {
    "INDEX OR POSITIONING TABLE", "CONTOURING ROTARY OR TILTING TABLE",
    "CONTOURING SWIVELING HEAD", "INDEX OR POSITIONING SWIVELING HEAD"};

/* The axis type, then its output (what a table implies for register 17, the 5th axis and the
   tool axis follows the output type: the rules). */
void type_step(scr::Ctx &c)
{
    const int32_t a = axis_of(c).a;
    const int def = I(kRotaryType + a) >= 0 && I(kRotaryType + a) <= 3 ? I(kRotaryType + a) + 1 : 0;
    int sel = 0;
    while (sel == 0)
        sel = scr::choose(" ROTARY AXIS TYPE", kAxisTypeItems, def, false);
    I(kRotaryType + a) = sel - 1;
    if (sel == 2 || sel == 3)
        I(kTableOutput) = kWordAddress;
    else
        output_type(a == 1);
}

constexpr scr::Shown kCartesianTexts[] = {{1, "REVERSE CARTESIAN"}, {0, "STANDARD CARTESIAN"}};
constexpr scr::Map kCartesian{kCartesianTexts, ""};

constexpr std::string_view kTapeItems[] = {"OUTPUT TO TAPE", "NOT OUTPUT TO TAPE"};

void radius_output(scr::Ctx &c)
{
    if (axis_of(c).grinding)
        return;
    const int sel = scr::choose(" ", kTapeItems, Lt(kTipRadiusOutput) ? 1 : 2, false);
    if (sel == 0)
        return;
    set_L(kTipRadiusOutput, sel == 1);
    if (Lt(kTipRadiusOutput))
        scr::edit_format(kTipRadiusFormat, "    FORMAT FOR RADIUS PARAMETER");
}

constexpr int32_t kAngleDecimals = 5;
constexpr std::string_view kPivotItems[] = {"STANDARD - ALWAYS IN EFFECT",
                                            "HORIZONTAL AND VERTICAL APPLICATION ONLY"};

void pivot(scr::Ctx &c)
{
    if (axis_of(c).grinding)
        return;
    M(kPivotGage) = scr::ask_real_text(scr::label(c.it->text), M(kPivotGage), kAngleDecimals);
    const int def = I(2158) == 0 || I(2158) == 1 ? I(2158) + 1 : 0;
    const int sel = scr::choose("PIVOTZ APPLICATION", kPivotItems, def, false);
    if (sel >= 1)
        I(2158) = sel - 1;
}

/* The real of the item's entry, asked with its value as text; nothing for the C axis of
   grinding. */
void ask_unless_grinding(scr::Ctx &c)
{
    if (axis_of(c).grinding)
        return;
    double *v = scr::real_slot(c, c.it->ref);
    *v = scr::ask_real_text(scr::label(c.it->text), *v, kAngleDecimals);
}

/* The minimum angle increment of axis a: an older file's decimal exponent I(7 + a) (above 0)
   applied (divided out, so that 5 and 2 give the double nearest to .05); the current form keeps
   none. */
double increment(int32_t a)
{
    if (I(kAngleExponent + a) > 0)
        return md::scaled_down(R(kAngleIncrement + a), I(kAngleExponent + a));
    return R(kAngleIncrement + a);
}

/* The smallest increment is one unit of the format's last decimal place; the answer is stored in
   the current form (the older exponent cleared). */
void ask_increment(scr::Ctx &c)
{
    const Axis &x = axis_of(c);
    const int32_t places = I(kFmtDecimals + x.r);
    double v = scr::ask_real(scr::label(c.it->text), increment(x.a), places);
    v = rnd_(&v, &places);
    const double least = 1.0 / md::pow_di(10.0, places);
    R(kAngleIncrement + x.a) = v < least ? least : v;
    if (I(kAngleExponent + x.a) > 0)
        I(kAngleExponent + x.a) = 0;
}

/* ---- the reset screen ---- */

void retract(scr::Ctx &)
{
    if (Lt(818)) {
        set_L(818, false);
        return;
    }
    set_L(818, true);
    const int32_t rotary_reset = 1;
    motrep_(&rotary_reset);
}

constexpr scr::Shown kResetTexts[] = {
    {0, "ROTARY AXIS ONLY"}, {1, "UNWIND CODE ONLY"}, {2, "UNWIND CODE AND ROTARY AXIS"}};
constexpr scr::Map kResetBlocks{kResetTexts, ""};
constexpr std::string_view kResetItems[] = {"ROTARY AXIS ONLY", "UNWIND CODE ONLY",
                                            "UNWIND CODE AND ROTARY AXIS"};

void reset_block(scr::Ctx &)
{
    const int def = I(2169) >= 0 && I(2169) <= 2 ? I(2169) + 1 : 0;
    const int sel = scr::choose(" RESET BLOCK", kResetItems, def, true);
    if (sel == 0)
        return;
    I(2169) = sel - 1;
    if (I(2169) >= 1) {
        const md::Field unwind = md::C(493);
        scr::ask_text(scr::label("UNWIND CODE"), unwind.view(), unwind, false);
    }
    if (I(2169) != 1)
        rstrot_();
}

constexpr scr::Shown kYesNoTexts[] = {{1, "YES"}, {0, "NO"}};
constexpr scr::Map kYesNo{kYesNoTexts, ""};

constexpr scr::Item kResetItemsScreen[] = {
    scr::sub("RETRACT BEFORE RESETTING TABLE", retract, Log(818), kYesNo),
    scr::sub("RESET BLOCK", reset_block, Int(2169), kResetBlocks),
    scr::exit_item(),
};
constexpr scr::Screen kReset{
    .title = " RESET ROTARY TABLE", .items = kResetItemsScreen, .clear = false};

void rounding_error(scr::Ctx &c)
{
    const int32_t a = axis_of(c).a;
    set_L(kRotaryRounding + a, !Lt(kRotaryRounding + a));
    if (Lt(kRotaryRounding + a))
        R(1261 + a) = scr::ask_real_text(scr::label(c.it->text), R(1261 + a), kAngleDecimals);
}

/* ---- the axis screen's values and passes ---- */

enum AxisItem : int {
    kIncrement = 1, kDirection, kMaxAngle, kMinAngle, kMaxFeed, kMinFeed, kPlane, kType,
    kConversion, kRotation, kRadius, kPivot, kResetTable, kRoundingError, kAxisDone
};
constexpr AxisItem kTableUnused[] = {kIncrement, kDirection, kMaxFeed, kMinFeed,  kPlane,
                                     kConversion, kRotation, kRadius,  kPivot};
constexpr AxisItem kGrindingUnused[] = {kMaxFeed, kMinFeed, kPlane, kRadius, kPivot};

/* Whether item `item` of the axis screen is not used: a table's axis (not word address) has no
   increment, direction, feed limits, plane, factor, rotation, radius or pivot; the C axis of
   grinding no feed limits, plane, radius or pivot. */
bool not_used(const Axis &x, int item)
{
    auto among = [item](std::span<const AxisItem> list) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    return (!word_address() && among(kTableUnused)) || (x.grinding && among(kGrindingUnused));
}

/* An item shown "NOT USED" leaves its entry as it is when chosen. */
bool used(scr::Ctx &c) { return !not_used(axis_of(c), c.item); }

std::string axis_value(scr::Ctx &c)
{
    const Axis &x = axis_of(c);
    const int32_t a = x.a;
    const int item = c.showing_number;
    if (not_used(x, item))
        return "NOT USED";
    auto angle = [](double v) { return scr::real_string(v, kAngleDecimals); };
    switch (item) {
    case kIncrement: return angle(increment(a));
    case kDirection: return std::string(scr::map_text(kDirections, direction_rule(a)));
    case kMaxAngle: return angle(R(kRotaryAngleLimits + 2 * a));
    case kMinAngle: return angle(R(8 + 2 * a));
    case kMaxFeed: return angle(R(a));
    case kMinFeed: return angle(R(855 + a));
    case kPlane: return std::string(scr::map_text(kPlanes, I(kRotaryPlane + a)));
    case kType: {
        const std::string_view table = scr::map_text(kTableTypes, I(kTableOutput));
        return std::string(table.empty() ? scr::map_text(kAxisTypes, I(kRotaryType + a)) : table);
    }
    case kConversion: return scr::real_string(R(kRotaryFactor + a), 6);
    case kRotation: return std::string(scr::map_text(kCartesian, Lt(kRotaryReversed + a) ? 1 : 0));
    case kRadius: return Lt(kTipRadiusOutput) ? "OUTPUT TO TAPE" : "NOT OUTPUT TO TAPE";
    case kPivot:
        return I(kRotaryType + a) == 2 || I(kRotaryType + a) == 3 ? angle(M(kPivotGage)) : std::string("NOT MEANINGFUL");
    case kResetTable: return Lt(818) ? "REPOSITION" : "WARNING";
    case kRoundingError: return Lt(kRotaryRounding + a) ? angle(R(1261 + a)) : std::string("NOT USED");
    default: return "";
    }
}

/* The first address character of format k, a blank for none. */
char letter_of(int32_t k) { return md::C(kFmtAddress + k).view()[0]; }

constexpr std::string_view kRotationText = "ROTATION OF  -AXIS ABOUT  -AXIS IS";
constexpr size_t kAxisLetter = 12, kAboutLetter = 25;

/* Each pass: the titles. */
void axis_pass(scr::Ctx &c)
{
    Axis &x = axis_of(c);
    const int32_t a = x.a;
    const char letter = letter_of(x.r);
    if (x.grinding)
        c.set_title("  C AXIS GRINDING PARAMETERS");
    else if (I(kRotaryType + a) == 0 || I(kRotaryType + a) == 3)
        c.set_title(" INDEX OR POSITIONING TABLE PARAMETERS AND LIMITS");
    else
        c.set_title(std::string(" ") + letter + "-AXIS PARAMETERS AND LIMITS");
    const int32_t plane = I(kRotaryPlane + a);
    x.rotation[kAxisLetter] = plane >= 1 ? letter : ' ';
    x.rotation[kAboutLetter] = plane >= 1 && plane <= 3 ? letter_of(plane) : ' ';
}

constexpr scr::Item kAxisItems[] = {
    scr::real("MINIMUM ANGLE INCREMENT DEGREES", Real(15, A1), Int::constant(kAngleDecimals))
        .acts(ask_increment),
    scr::sub("DIRECTION OF ROTATION DETERMINED BY", choose_direction),
    scr::real_text("MAXIMUM PROGRAMMABLE ANGLE", Real(kRotaryAngleLimits, A2), Int::constant(kAngleDecimals)),
    scr::real_text("MINIMUM PROGRAMMABLE ANGLE", Real(8, A2), Int::constant(kAngleDecimals)),
    scr::real_text("MAXIMUM DEGREES PER MINUTE", Real(0, A1), Int::constant(kAngleDecimals))
        .acts(ask_unless_grinding),
    scr::real_text("MINIMUM DEGREES PER MINUTE", Real(855, A1), Int::constant(kAngleDecimals))
        .acts(ask_unless_grinding),
    scr::choice("PLANE OF ROTARY AXIS", Int(kRotaryPlane, A1), kPlanes, kPlaneMenu).acts(choose_plane),
    scr::sub("ROTARY AXIS TYPE", type_step),
    scr::real_text("CONVERSION FACTOR, DEGREES TO REVS OR INCHES", Real(kRotaryFactor, A1), Int::constant(6)),
    scr::toggle(kRotationText, Log(kRotaryReversed, A1), kCartesian),
    scr::sub("RADIUS FROM CENTER OF ROTATION TO TOOL TIP", radius_output),
    scr::sub("DISTANCE FROM PIVOT POINT TO SPINDLE GAGE LINE", pivot),
    scr::sub("RESET ROTARY TABLE", kReset),
    scr::sub("MAXIMUM ALLOWABLE ERROR IN DEGREE ROUNDING", rounding_error),
    scr::exit_item(),
};
constexpr size_t kRotationItem = kRotation - 1;
static_assert(std::size(kAxisItems) == kAxisDone);

/* ---- the 4th and 5th axes ------------------------------------------------------------------ */

/* The offsets and distances of an axis: A1 is the axis. */
constexpr scr::Item kFourthOffsetItems[] = {
    scr::real("THE ANGULAR OFFSET VALUE IS", Real(1092), Int(kFmtDecimals + kFourthRegister)), scr::exit_item()};
constexpr scr::Screen kFourthOffset{.title = " 4TH AXIS ANGULAR OFFSET VALUE",
                                    .items = kFourthOffsetItems,
                                    .dflt = scr::after_choice(2)};
constexpr scr::Item kFifthOffsetItems[] = {
    scr::real("THE ANGULAR OFFSET VALUE IS", Real(kFifthAngleOffset), Int(kFmtDecimals + kFifthRegister)), scr::exit_item()};
constexpr scr::Screen kFifthOffset{.title = " 5TH AXIS ANGULAR OFFSET VALUE",
                                   .items = kFifthOffsetItems,
                                   .dflt = scr::after_choice(2)};

constexpr int32_t kDistanceDecimals = 4;
constexpr scr::Item kZeroItems[] = {
    scr::real("DELTA X DISTANCE", Real::dim(7), Int::constant(kDistanceDecimals)),
    scr::real("DELTA Y DISTANCE", Real::dim(8), Int::constant(kDistanceDecimals)),
    scr::real("DELTA Z DISTANCE", Real::dim(9), Int::constant(kDistanceDecimals)),
    scr::exit_item(),
};
constexpr scr::Screen kZero{.title = " MACHINE ZERO TO CENTER OF 4TH AXIS",
                            .items = kZeroItems,
                            .clear = false,
                            .dflt = scr::after_choice(4)};
constexpr scr::Item kCentreItems[] = {
    scr::real("DELTA X DISTANCE", Real::dim(25), Int::constant(kDistanceDecimals)),
    scr::real("DELTA Y DISTANCE", Real::dim(26), Int::constant(kDistanceDecimals)),
    scr::real("DELTA Z DISTANCE", Real::dim(27), Int::constant(kDistanceDecimals)),
    scr::exit_item(),
};
constexpr scr::Screen kCentres{.title = " CENTER OF 4TH AXIS TO CENTER OF 5TH AXIS",
                               .items = kCentreItems,
                               .clear = false,
                               .dflt = scr::after_choice(4)};

constexpr scr::Item kInclinationItems[] = {
    scr::real_text("ANGLE OF INCLINATION B AXIS TO C AXIS", Real(1193), Int(kFmtDecimals + kFifthRegister)),
    scr::exit_item(),
};
constexpr scr::Screen kInclination{.title = " INCLINATION OF B AXIS TO C AXIS",
                                   .items = kInclinationItems};

/* The 4th axis is shown valid when it has a plane, or none while the table is not a word
   address table. */
bool fourth_shown_valid() { return I(kRotaryPlane + 1) >= 1 || (I(kRotaryPlane + 1) == 0 && !word_address()); }

std::string fourth_value(scr::Ctx &) { return fourth_shown_valid() ? "VALID" : "NOT VALID"; }
std::string fifth_value(scr::Ctx &) { return I(kRotaryPlane + 2) >= 1 ? "VALID" : "NOT VALID"; }
void fourth(scr::Ctx &) { rot400_(); }
void fifth(scr::Ctx &) { rot500_(); }

constexpr scr::Item kAxesItems[] = {
    scr::sub("INDEPENDENT OR 4TH AXIS", fourth, fourth_value),
    scr::sub("DEPENDENT OR 5TH AXIS", fifth, fifth_value),
    scr::exit_item(),
};
constexpr scr::Screen kAxes{
    .title = " ROTARY AXES", .items = kAxesItems, .dflt = scr::after_choice(1), .width = kNarrow};

} // namespace

extern "C" {

void rot100_(void)
{
    if (I(kRotateValid) == -1)
        I(kRotateValid) = 1;
    else if (!cmd::word_valid("ROTATE", kRotateValid))
        return; /* the axes go with it (the rules) */
    scr::run(kAxes);
}

void rot400_(void)
{
    const bool was_valid = fourth_shown_valid();
    const int sel = scr::choose(" 4TH AXIS ROTARY", kValidItems, was_valid ? 1 : 2, false);
    if (sel == 2) {
        if (!was_valid)
            return;
        I(kRotaryPlane + 1) = 0;
        I(kRotaryType + 1) = 0;
        I(kFmtValid + kFourthRegister) = 2;
        return;
    }
    if (sel != 1)
        return;
    if (!was_valid)
        I(kFmtValid + kFourthRegister) = 1;
    const int32_t r = kFourthRegister, m = 0;
    rot700_(&r, &m);
    if (!word_address())
        return;
    // C(281) keeps the word-address form of register 17's address; while it holds none (new
    // data hold none) the address the register has stays, instead of being blanked.
    if (!md::C(kFourthAddressKept).blank())
        md::C(kFmtAddress + kFourthRegister).set(md::C(kFourthAddressKept).view());
    scr::edit_format(kFourthRegister, " 4TH AXIS ROTARY WORD ADDRESS FORMAT");
    md::C(kFourthAddressKept).set(md::C(kFmtAddress + kFourthRegister).view());
    scr::run(kFourthOffset);
    scr::run(kZero);
}

void rot500_(void)
{
    if (!word_address()) {
        if (I(kTableOutput) == kCharacterPerStop)
            std::fputs("\n  5TH AXIS IS NOT VALID WHEN THE 4TH AXIS IS AN\n"
                       "  INDEX TABLE WITH CHARACTER CODE OUTPUT\n\n",
                       stdout);
        else
            std::fputs("\n  5TH AXIS IS NOT VALID WHEN THE 4TH AXIS\n"
                       "  IS AN INDEX TABLE WITH M CODE OUTPUT\n\n",
                       stdout);
        return;
    }
    const scr::Menu menu{
        .title = " 5TH AXIS ROTARY", .items = kValidItems, .clear = true, .width = kNarrow};
    const bool was_valid = I(kRotaryPlane + 2) >= 1;
    const int sel = scr::choose(menu, was_valid ? 1 : 2);
    if (sel == 2) {
        if (was_valid)
            no_fifth_axis();
        return;
    }
    if (sel != 1)
        return;
    if (!was_valid)
        I(kFmtValid + kFifthRegister) = 1;
    const int32_t r = kFifthRegister, m = I(kCutcomType) == 6 ? 1 : 0;
    rot700_(&r, &m);
    scr::edit_format(kFifthRegister, " 5TH AXIS WORD ADDRESS FORMAT");
    scr::run(kFifthOffset);
    scr::run(kCentres);
    if (I(kRotaryType + 1) == 2 && I(kRotaryType + 2) == 2 && I(kRotaryPlane + 1) == 2 && I(kRotaryPlane + 2) == 3) {
        set_L(698, scr::ask_yes_no(" IS B INCLINED TO C AT OTHER THAN 90 DEGREES?", Lt(698), true));
        if (Lt(698))
            scr::run(kInclination);
    }
}

void rot700_(const int32_t *r, const int32_t *m)
{
    if (*r != kFourthRegister && *r != kFifthRegister)
        return;
    Axis x;
    x.r = *r;
    x.a = *r - 16;
    x.grinding = *m == 1;
    x.rotation = kRotationText;
    std::array<scr::Item, std::size(kAxisItems)> items;
    std::copy(std::begin(kAxisItems), std::end(kAxisItems), items.begin());
    items[kRotationItem].text = x.rotation;
    for (size_t i = 0; i + 1 < items.size(); ++i)
        items[i] = items[i].shows(axis_value).acts_if(used);
    const scr::Screen screen{.title = "",
                             .items = items,
                             .before = axis_pass};
    scr::Ctx c;
    c.arg[0] = x.a;
    c.arg[1] = 2 * x.a;
    c.data = &x;
    scr::run(screen, c);
}

void rstrot_(void)
{
    const int32_t direction = I(kRotaryDirection + 1);
    if (!(I(kFmtValid + 17) == 1 && I(kTableOutput) < 3 && (direction == 2 || direction == 8))) {
        I(kRotaryLimitAction) = 0;
        return;
    }
    const md::Field reset = md::C(kCodeText + 432);
    const size_t n = static_cast<size_t>(std::clamp(I(kCodeLength + 432), 0, reset.w));
    const std::string first = "OUTPUT " + console_printable(reset.view().substr(0, n)) +
                              " TO RESET PREVIOUS ROTARY POSITION TO MAINTAIN CURRENT" +
                              " DESIRED OR SHORTEST ROTATION";
    const std::string_view items[] = {first,
                                      "OUTPUT VALID ROTARY POSITION CLOSEST TO PREVIOUS POSITION"};
    const scr::Menu menu{.title = " WHEN DESIRED ROTARY MOTION VIOLATES AXIS LIMITS, THE "
                                  "FOLLOWING OUTPUT WILL BE GENERATED",
                         .items = items,
                         .clear = true,
                         .width = 115};
    const int def = I(kRotaryLimitAction) == 1 || I(kRotaryLimitAction) == 2 ? I(kRotaryLimitAction) : 0;
    const int sel = scr::choose(menu, def);
    if (sel >= 1)
        I(kRotaryLimitAction) = sel;
}

double rnd_(const double *x, const int32_t *n)
{
    const double p = md::pow_di(10.0, *n);
    const double d = *x < 0.0 ? p * *x - 0.000001 : p * *x + 0.000001;
    return d >= 0.0 ? std::floor(d + 0.5) / p : -std::floor(0.5 - d) / p;
}

} // extern "C"

/* ---- the rules (consist.cpp) -------------------------------------------------------------- */

bool ed::rotate_not_valid() { return I(kRotateValid) != 1 && I(kRotateValid) != -1; }

bool ed::rotary_screen(int32_t a)
{
    if (a == 1)
        return !rotate_not_valid() && fourth_shown_valid();
    return (!rotate_not_valid() && word_address() && I(kRotaryPlane + 2) >= 1) || grinding_c_axis();
}

void ed::direction_code_group(int32_t a)
{
    if (a == 1 || a == 2)
        I(kGroupValid + kRotaryDirectionGroup + a) =
            I(kRotaryDirection + a) == kRotaryDirectionByCodes && I(kRotaryPlane + a) != 0 ? 1 : 0;
}

void ed::within_a_turn(int32_t a)
{
    if ((a != 1 && a != 2) || !rotary_screen(a))
        return;
    const bool beyond = R(kRotaryAngleLimits + 2 * a) > 360.0 || R(kRotaryAngleLimits + 2 * a + 1) < 0.0;
    set_L(kRotaryWithinTurn + a, !beyond);
}

void ed::fifth_by_sign() { set_L(kFifthBySign, I(kRotaryDirection + 2) == 1); }

void ed::tip_radius_register()
{
    if (rotary_screen(1) || rotary_screen(2))
        I(kFmtValid + kTipRadiusFormat) = Lt(kTipRadiusOutput) ? 1 : 2;
}

void ed::pivot_distance()
{
    static Held<double> held;
    const bool head = I(kRotaryType + 1) >= 2 || I(kRotaryType + 2) >= 2;
    if ((rotary_screen(1) || rotary_screen(2)) && !head)
        held.hold(M(kPivotGage), 0.0);
    else
        held.release(M(kPivotGage));
}

bool ed::character_table() { return I(kTableOutput) == kCharacterPerStop; }

void ed::index_character()
{
    static HeldText held;
    if (character_table())
        held.hold(md::C(kFmtAddress + kFourthRegister), md::C(kTableIndexChar).view());
    else
        held.release(md::C(kFmtAddress + kFourthRegister));
}

namespace {
/* Register 17 of a character table is an address-only register: its fields' values. */
struct AddressOnly {
    int32_t entry;
    int32_t value;
    bool logical;
};
constexpr AddressOnly kAddressOnly[] = {
    {kFmtDigits + kFourthRegister, 0, false},  {kFmtDecimals + kFourthRegister, 0, false},   {kFmtZero + kFourthRegister, 3, false},
    {kFmtSign + kFourthRegister, 2, false},    {kFmtPoint + kFourthRegister, 0, true},       {kFmtAddressOnly + kFourthRegister, 1, true},
};
} // namespace

void ed::address_only_field(int32_t j)
{
    static Held<int32_t> held[std::size(kAddressOnly)];
    static Held<Logical> held_logical[std::size(kAddressOnly)];
    if (j < 0 || j >= static_cast<int32_t>(std::size(kAddressOnly)))
        return;
    const AddressOnly &f = kAddressOnly[j];
    int32_t &entry = f.logical ? md::L(f.entry) : I(f.entry);
    if (character_table()) {
        if (f.logical)
            held_logical[j].hold(entry, f.value);
        else
            held[j].hold(entry, f.value);
    } else if (f.logical) {
        held_logical[j].release(entry);
    } else {
        held[j].release(entry);
    }
}

int32_t ed::address_only_entry(int32_t j)
{
    return j >= 0 && j < static_cast<int32_t>(std::size(kAddressOnly)) ? kAddressOnly[j].entry : 0;
}

void ed::fourth_register()
{
    static Held<int32_t> held;
    const int32_t output = I(kTableOutput);
    if (rotate_not_valid() || output == kHyperdex || output == kMCodePerStop || output == kMCodeDefines)
        held.hold(I(kFmtValid + kFourthRegister), 2);
    else if (output == kCharacterPerStop)
        held.hold(I(kFmtValid + kFourthRegister), 1);
    else
        held.release(I(kFmtValid + kFourthRegister));
}

void ed::fourth_register_copy() { I(kFourthValidCopy) = I(kFmtValid + kFourthRegister); }

bool ed::no_fifth(int32_t)
{
    const int32_t output = I(kTableOutput);
    return rotate_not_valid() || output == kHyperdex || output == kMCodePerStop || output == kCharacterPerStop ||
           output == kMCodeDefines;
}

void ed::fifth_register()
{
    static Held<int32_t> held;
    if (no_fifth(2) && !grinding_c_axis())
        held.hold(I(kFmtValid + kFifthRegister), 2);
    else
        held.release(I(kFmtValid + kFifthRegister));
}

void ed::rotary_axis_entry(int32_t entry)
{
    static Held<int32_t> held[4];
    const bool plane = entry == kRotaryPlane + 1 || entry == kRotaryPlane + 2;
    const bool type = entry == kRotaryType + 1 || entry == kRotaryType + 2;
    if (!plane && !type)
        return;
    const int32_t a = plane ? entry - kRotaryPlane : entry - kRotaryType;
    Held<int32_t> &h = held[(plane ? 0 : 2) + a - 1];
    const bool gone = a == 1 ? rotate_not_valid() : no_fifth(a);
    if (gone)
        h.hold(I(entry), 0);
    else
        h.release(I(entry));
}

void ed::increment_in_current_form(int32_t a)
{
    if ((a == 1 || a == 2) && rotary_screen(a) && I(kAngleExponent + a) > 0)
        R(kAngleIncrement + a) = md::scaled_down(R(kAngleIncrement + a), I(kAngleExponent + a));
}

void ed::older_exponent(int32_t a)
{
    if ((a == 1 || a == 2) && rotary_screen(a) && I(kAngleExponent + a) > 0)
        I(kAngleExponent + a) = 0;
}
