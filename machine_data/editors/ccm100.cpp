/*
 * Cutter compensation: the editor of the CUTCOM command (ccm100_) and the four ways a control
 * compensates, by the control type I(958): G codes (1 plain, 2 with I,J start-up, 4 with AGIECUT
 * block rearrangement), P,Q vectors (3, ccm200_), P and V codes (5, ccm220_), C axis grinding
 * (6, ccm230_, which may go on into the G code screens under the grinder's title).
 *
 * CUTCOM answered not valid makes functional group 6 (CUTTER COMP. G, I(3379)) not valid, and
 * group 4 (PLANE SELECT G, I(3377)) too unless a plane code of circular interpolation keeps it
 * (I(1402) = 1).
 *
 * The G code screens (ccm210_): the first screen holds the minor words ON, OFF, LEFT, RIGHT, the
 * planes, LINEAR, DIAMTR and RADIUS with their selectors I(1105..1114) and codes (107 to 110,
 * 100 to 102, 422 to 424), or for AGIECUT the start-up, point and continuous change codes (111,
 * 112, 113, 456) with OFF. It is rebuilt after every choice, and every build applies the type's
 * rules again: a plane selector in use makes group 4 valid (type 1); I,J start-up and AGIECUT
 * make the plane and linear/diameter/radius words not valid and group 4 not valid unless circular
 * interpolation needs it; AGIECUT makes codes 107, 109, 110 not valid with their selectors at 1;
 * I(1401) says whether a plane code (100 to 102) is valid. The second screen sets where the ON
 * and OFF codes go (I(990), I(991); a value outside 1 to 5 from a file shows blank and marks no
 * placement), whether LEFT/RIGHT changes need OFF (L(412)), the offset register (I(907), format
 * 29), the start-up distance (I(901), format 23) and for AGIECUT the divided first and last
 * contour (I(8011), M(55)). I,J start-up forces both placements to IMMEDIATELY and no start-up
 * distance on every pass; its X and Y (formats 21, 22) are address-only words, with no digits.
 *
 * Formats 21 and 22 serve cutter compensation as the I,J start-up X and Y, the P and Q vectors
 * and the P code. Other settings hold them too (holders.h): a wire EDM's secondary axes, a
 * punch's ATANGL while its punch cycles are valid, THREAD's FINE modifier (21) and variable lead
 * (22) while THREAD is valid with them. CUTCOM changes a format that another setting holds in no
 * way: where it would take the format it says so and leaves it as it is, and where it would only
 * make format 22 not valid again (G codes, P and V codes) it leaves it.
 */
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/cycles.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/holders.h"
#include "machine_data/editors/motion.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::C;
using md::I;
using md::M;
using md::R;
using md::set_L;
using scr::Int;
using scr::Log;
using scr::Real;

constexpr int32_t kCutcomGroup = 3379; /* functional group 6 */
constexpr int32_t kPlaneGroup = 3377;  /* functional group 4 */

enum Type { kGCodes = 1, kStartup = 2, kVectors = 3, kAgiecut = 4, kPvCodes = 5, kGrinding = 6 };

bool code_valid(int32_t n) { return I(kCodeValid + n) == 1; }

/* ---- the control type ------------------------------------------------------------------------ */

constexpr std::string_view kTypeItems[] = {
    "G-CODES",
    "G-CODES WITH I,J STARTUP (GE 1050)",
    "P,Q VECTORS (CINCINNATI CNC)",
    "G-CODES (WITH AGIECUT BLOCK REARRANGEMENT)",
    "P, V CODES (CINCINNATI ACRA 5)",
    "C AXIS GRINDING",
};
constexpr scr::Menu kTypeMenu{
    .title = "     HOW IS CUTTER COMPENSATION CONTROLLED?", .items = kTypeItems, .clear = true};

/* The G code screens' title by the type. */
std::string_view type_title()
{
    switch (I(kCutcomType)) {
    case kGCodes: return "    CUTCOM CONTROLLED BY G-CODES";
    case kStartup: return "    CUTCOM CONTROLLED BY G-CODES WITH I,J STARTUP";
    case kAgiecut: return "    CUTCOM CONTROLLED BY G-GODES (AGIECUT)";
    case kGrinding: return "    CUTCOM CONTROLLED BY G-GODES (GRINDER)";
    default: return "";
    }
}

/* ---- the first G code screen ----------------------------------------------------------------- */

bool any_plane_code() { return code_valid(100) || code_valid(101) || code_valid(102); }

/* Every build: the type's rules. */
void build_codes(scr::Ctx &)
{
    const int32_t type = I(kCutcomType);
    if (type == kGCodes && (I(1109) == 1 || I(1110) == 1 || I(1111) == 1))
        I(kPlaneGroup) = 1;
    if (type == kStartup || type == kAgiecut) {
        for (int32_t e = 1109; e <= 1114; ++e)
            I(e) = 2;
        if (I(kArcPlaneCode) != 1)
            I(kPlaneGroup) = 0;
    }
    if (type == kAgiecut) {
        for (int32_t n : {107, 109, 110})
            I(kCodeValid + n) = 0;
        for (int32_t e : {1105, 1107, 1108})
            I(e) = 1;
    }
    I(kCutcomPlaneCode) = any_plane_code() ? 1 : 0;
}

void plane_chosen(scr::Ctx &c)
{
    if (code_valid(scr::int_value(c, c.it->code)))
        I(kCutcomPlaneCode) = 1;
}

constexpr scr::Item word(std::string_view text, int32_t slot, int32_t n, std::string_view minor)
{
    return scr::selector(text, Int(slot), Int::constant(n), minor);
}

constexpr scr::Item kCodeItems[] = {
    word("DEFAULT CODE FOR ON", 1105, 107, "ON"),
    word("CODE FOR OFF", 1106, 108, "OFF"),
    word("CODE FOR LEFT", 1107, 109, "LEFT"),
    word("CODE FOR RIGHT", 1108, 110, "RIGHT"),
    word("CODE FOR XYPLAN", 1109, 100, "XYPLAN").then(plane_chosen),
    word("CODE FOR ZXPLAN", 1110, 101, "ZXPLAN").then(plane_chosen),
    word("CODE FOR YZPLAN", 1111, 102, "YZPLAN").then(plane_chosen),
    word("CODE FOR LINEAR", 1112, 422, "LINEAR"),
    word("CODE FOR DIAMTR", 1113, 423, "DIAMTR"),
    word("CODE FOR RADIUS", 1114, 424, "RADIUS"),
    scr::exit_item(),
};
constexpr scr::Item kAgiecutItems[] = {
    scr::code("CODE FOR STARTUP", Int::constant(111)),
    word("CODE FOR OFF", 1106, 108, "OFF"),
    scr::code("CODE FOR 1ST POINT", Int::constant(112)),
    scr::code("CODE FOR 2ND POINT", Int::constant(113)),
    scr::code("CODE FOR CONTINUOUS CHANGE", Int::constant(456)),
    scr::exit_item(),
};

std::span<const scr::Item> code_items(scr::Ctx &)
{
    if (I(kCutcomType) == kAgiecut)
        return kAgiecutItems;
    return kCodeItems;
}
constexpr scr::Screen kCodes{
    .title = "", .items = kCodeItems, .before = build_codes, .pick = code_items};

/* ---- the second G code screen ---------------------------------------------------------------- */

constexpr scr::Shown kPlacementTexts[] = {{1, "WITH NEXT MOTION"},
                                          {2, "IMMEDIATELY"},
                                          {3, "IMMEDIATELY, REPEAT X,Y"},
                                          {4, "WITH X AND/OR Y NOT Z"},
                                          {5, "WITH X AND Y NOT Z"}};
constexpr scr::Map kPlacement{kPlacementTexts, ""};
constexpr std::string_view kPlacementItems[] = {"WITH NEXT MOTION", "IMMEDIATELY",
                                                "IMMEDIATELY, REPEAT X,Y", "WITH X AND/OR Y NOT Z",
                                                "WITH X AND Y NOT Z"};
constexpr scr::Menu kPlacementMenu{
    .title = "   CUTCOM CODE PLACEMENT", .items = kPlacementItems, .clear = true, .width = 24};

constexpr scr::Shown kYesTexts[] = {{1, "YES"}};
constexpr scr::Map kYesIfOne{kYesTexts, "NO"};
constexpr std::string_view kYesNo[] = {"YES", "NO"};

/* Divided first and last contour (AGIECUT): YES asks for the length M(55). */
void divide(scr::Ctx &c)
{
    const int sel = scr::choose("", kYesNo, I(kDivideContour) == 1 ? 1 : 2, false);
    if (sel == 0)
        return;
    I(kDivideContour) = sel == 1 ? 1 : 0;
    if (I(kDivideContour) == 1)
        M(kDivideContourValue) =
            scr::ask_real(scr::label(c.it->text), M(kDivideContourValue), I(kLengthDecimals));
}

void startup_placements(scr::Ctx &)
{
    if (I(kCutcomType) == kStartup) {
        I(kCutcomOnWhen) = 2;
        I(kCutcomOffWhen) = 2;
        I(kFmtValid + 23) = 2;
    }
}

constexpr scr::Item kOnPlacement =
    scr::choice("HOW SHOULD CUTCOM/ON CODES BE OUTPUT?", Int(kCutcomOnWhen), kPlacement, kPlacementMenu);
constexpr scr::Item kOffPlacement =
    scr::choice("HOW SHOULD CUTCOM/OFF CODES BE OUTPUT?", Int(kCutcomOffWhen), kPlacement, kPlacementMenu);
constexpr scr::Item kOffForChange =
    scr::toggle("IS OFF CODE REQUIRED FOR LEFT/RIGHT CHANGE?", Log(kCutcomOffOnSwitch));
constexpr scr::Item kRegisterItem = scr::sub(
    "IS OFFSET REGISTER PROGRAMMABLE?", ccm310_, Int(kFmtValid + 29), kYesIfOne);
constexpr scr::Item kDistanceItem = scr::sub(
    "IS START-UP DISTANCE REGISTER PROGRAMMABLE?", ccm320_, Int(kFmtValid + 23),
    kYesIfOne);
constexpr scr::Item kOutputItems[] = {
    kOnPlacement, kOffPlacement, kOffForChange, kRegisterItem, kDistanceItem, scr::exit_item(),
};
constexpr scr::Item kAgiecutOutputItems[] = {
    kOnPlacement,     kOffPlacement,
    kOffForChange,    kRegisterItem,
    kDistanceItem,    scr::sub("DIVIDE FIRST & LAST CONTOUR?", divide, Int(kDivideContour), kYesIfOne),
    scr::exit_item(),
};

std::span<const scr::Item> output_items(scr::Ctx &)
{
    if (I(kCutcomType) == kAgiecut)
        return kAgiecutOutputItems;
    return kOutputItems;
}
constexpr scr::Screen kOutput{
    .title = "", .items = kOutputItems, .before = startup_placements, .pick = output_items};

/* ---- P,Q vectors, offset register, C axis grinding ------------------------------------------- */

constexpr scr::Shown kStartTexts[] = {{1, "NORMAL TO TRAVEL DIR"}, {2, "OPPOSITE TRAVEL DIR"}};
constexpr scr::Map kStart{kStartTexts, ""};
constexpr scr::Shown kEndTexts[] = {{1, "NORMAL TO TRAVEL DIR"}, {2, "ALONG TRAVEL DIR"}};
constexpr scr::Map kEnd{kEndTexts, ""};

/* A vector direction: 1 becomes 2, any other value 1. */
void other_direction(scr::Ctx &c)
{
    if (int32_t *v = scr::int_slot(c, c.it->ref))
        *v = *v == 1 ? 2 : 1;
}

constexpr scr::Item kVectorItems[] = {
    scr::toggle("THE P,Q START VECTOR DIRECTION IS", Int(1701), scr::Step::three_minus, kStart)
        .acts(other_direction),
    scr::toggle("THE P,Q END VECTOR DIRECTION IS", Int(1702), scr::Step::three_minus, kEnd)
        .acts(other_direction),
    scr::exit_item(),
};
constexpr scr::Screen kVectorScreen{.title = "          P,Q START AND END VECTORS",
                                    .items = kVectorItems};

constexpr scr::Item kRegisterItems[] = {
    scr::real("MINIMUM OFFSET NUMBER", Real(kCutcomRegMin), Int::constant(0)),
    scr::real("MAXIMUM OFFSET NUMBER", Real(kCutcomRegMax), Int::constant(0)),
    scr::exit_item(),
};
constexpr scr::Screen kRegister{.title = "     CUTCOM OFFSET REGISTER", .items = kRegisterItems};

constexpr scr::Item kOffsetItems[] = {
    scr::real("THE ANGULAR OFFSET VALUE IS", Real(kFifthAngleOffset), Int(kFmtDecimals + 18)),
    scr::exit_item(),
};
constexpr scr::Screen kOffset{
    .title = " C AXIS ANGULAR OFFSET VALUE", .items = kOffsetItems, .dflt = scr::after_choice(2)};

constexpr std::string_view kPCode = "     FORMAT FOR CUTCOM P-CODE";

/* ---- formats 21 and 22, shared with other commands ------------------------------------------- */

constexpr int32_t kFirst = 21, kSecond = 22;

/* Whether cutter compensation may take format k; when another setting holds it, says so. */
bool may_take(int32_t k) { return hold::may_take(k, hold::By::cutcom); }

/* Format 22 not valid, unless another setting holds it. */
void release_second()
{
    if (hold::holder(kSecond, hold::By::cutcom).empty())
        I(kFmtValid + kSecond) = 2;
}

/* Format k valid as the one address letter a (C(8 + k), length 1), address only or not; false,
   changing nothing, when another command holds the format. An address-only word has no digits
   and no decimal places, as every address-only format: the format editor, confirmed on it later
   (the output validation's register screens), keeps the flag only while there are no digits. */
bool take_as_letter(int32_t k, std::string_view a, bool address_only)
{
    if (!may_take(k))
        return false;
    I(kFmtValid + k) = 1;
    C(kFmtAddress + k).set(a);
    I(kFmtAddressLength + k) = 1;
    set_L(kFmtAddressOnly + k, address_only);
    if (address_only) {
        I(kFmtDigits + k) = 0;
        I(kFmtDecimals + k) = 0;
    }
    return true;
}

} // namespace

extern "C" {

void ccm100_(void)
{
    if (!cmd::word_valid("CUTCOM", 783)) {
        I(kCutcomGroup) = 0;
        if (I(kArcPlaneCode) != 1)
            I(kPlaneGroup) = 0;
        return;
    }
    scr::set_by_menu(kTypeMenu, &I(kCutcomType));
    switch (I(kCutcomType)) {
    case kGCodes:
    case kStartup:
    case kAgiecut: ccm210_(); return;
    case kVectors: ccm200_(); return;
    case kPvCodes: ccm220_(); return;
    case kGrinding: ccm230_(); return;
    default: return;
    }
}

void ccm210_(void)
{
    I(kCutcomGroup) = 1;
    if (I(kCutcomType) == kStartup) {
        /* The start-up I and J: the address-only words X and Y, plus suppressed. */
        if (take_as_letter(kFirst, "X", true))
            I(kFmtSign + kFirst) = 1;
        if (take_as_letter(kSecond, "Y", true))
            I(kFmtSign + kSecond) = 1;
    } else {
        release_second();
    }
    const std::string_view title = type_title();
    scr::run(kCodes, title);
    scr::run(kOutput, title.substr(0, 50));
}

void ccm200_(void)
{
    I(kCutcomGroup) = 0;
    I(kFmtValid + 29) = 2;
    const bool p = take_as_letter(kFirst, "P", false), q = take_as_letter(kSecond, "Q", false);
    for (int32_t e = 1105; e <= 1108; ++e)
        I(e) = 1;
    scr::run(kVectorScreen);
    if (p)
        scr::edit_format(kFirst, kPCode);
    /* Format 22 takes format 21's digits, decimals, suppressions and decimal point; the logical
       L(258) follows L(257) too, the Q vector's flag as the P vector's. */
    if (q) {
        I(kFmtDigits + kSecond) = I(kFmtDigits + kFirst);
        I(kFmtDecimals + kSecond) = I(kFmtDecimals + kFirst);
        I(kFmtZero + kSecond) = I(kFmtZero + kFirst);
        I(kFmtSign + kSecond) = I(kFmtSign + kFirst);
        md::L(kFmtPoint + kSecond) = md::L(kFmtPoint + kFirst);
    }
    md::L(258) = md::L(257);
    if (q)
        scr::edit_format(kSecond, "     FORMAT FOR CUTCOM Q-CODE");
}

void ccm220_(void)
{
    const bool p = may_take(kFirst);
    if (p)
        I(kFmtValid + kFirst) = 1;
    I(kFmtValid + 29) = 1;
    for (int32_t e = 1105; e <= 1108; ++e)
        I(e) = 1;
    I(kCutcomGroup) = 0;
    release_second();
    R(106) = 41.0;
    R(67) = 41.0;
    R(69) = 42.0;
    if (p)
        scr::edit_format(kFirst, kPCode);
    ccm310_();
}

void ccm230_(void)
{
    constexpr int32_t kAxis = 18, kGrindingMode = 1;
    I(kFmtValid + kAxis) = 1;
    I(kToolAxisMethod) = 1;
    scr::edit_format(kAxis, "C AXIS GRINDING FORMAT");
    rot700_(&kAxis, &kGrindingMode);
    scr::run(kOffset);
    const bool g_codes = scr::ask_yes_no("    ARE G CODES REQUIRED?", I(kCutcomGroup) == 1, true);
    I(kCutcomGroup) = g_codes ? 1 : 0;
    if (g_codes)
        ccm210_();
}

void ccm310_(void)
{
    const scr::Menu menu{
        .title = "    IS THE CUTCOM OFFSET REGISTER PROGRAMMABLE?", .items = kYesNo, .clear = true};
    scr::set_by_menu(menu, &I(kFmtValid + 29));
    if (I(kFmtValid + 29) != 1)
        return;
    scr::run(kRegister);
    scr::edit_format(29, "     FORMAT FOR CUTCOM OFFSET CODE");
}

void ccm320_(void)
{
    const scr::Menu menu{.title = "   IS THE CUTCOM START-UP DISTANCE PROGRAMMABLE?",
                         .items = kYesNo,
                         .clear = true};
    scr::set_by_menu(menu, &I(kFmtValid + 23));
    if (I(kFmtValid + 23) == 1)
        scr::edit_format(23, "     FORMAT FOR CUTCOM DISTANCE WORD");
}

} // extern "C"
