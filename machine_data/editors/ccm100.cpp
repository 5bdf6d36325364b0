/*
 * Cutter compensation: the editor of the CUTCOM command (ccm100_) and the four ways a control
 * compensates, by the control type I(958): G codes (1 plain, 2 with I,J start-up, 4 with AGIECUT
 * block rearrangement), P,Q vectors (3, ccm200_), P and V codes (5, ccm220_), C axis grinding
 * (6, ccm230_, which may go on into the G code screens under the grinder's title).
 *
 * The G code screens (ccm210_): the first screen holds the minor words ON, OFF, LEFT, RIGHT, the
 * planes, LINEAR, DIAMTR and RADIUS with their selectors I(1105..1114) and codes (107 to 110,
 * 100 to 102, 422 to 424), or for AGIECUT the start-up, point and continuous change codes (111,
 * 112, 113, 456) with OFF. The second screen sets where the ON and OFF codes go (I(990), I(991);
 * a value outside 1 to 5 from a file shows blank and marks no placement), whether LEFT/RIGHT
 * changes need OFF (L(412)), the offset register (I(907), format 29), the start-up distance
 * (I(901), format 23) and for AGIECUT the divided first and last contour (I(8011), M(55)). The
 * I,J start-up's X and Y (formats 21, 22) are address-only words, with no digits.
 *
 * What the control type implies: G codes (1, 2, 4, and 6 with G codes) make functional group 6
 * (CUTTER COMP. G, I(3379)) valid, P,Q vectors and P and V codes not valid; the I,J start-up takes
 * formats 21 and 22 as X and Y, the P,Q vectors as P and Q (format 22 then takes format 21's
 * digits, decimals, suppressions and decimal point after format 21 is edited, and L(258) takes
 * L(257)), the P and V codes format 21 alone; the other types make format 22 not valid. The I,J
 * start-up forces both placements to IMMEDIATELY and no start-up distance, and keeps the plane,
 * LINEAR, DIAMTR and RADIUS words not valid, as AGIECUT does, which also makes codes 107, 109,
 * 110 not valid with their words at 1; both then leave group 4 (PLANE SELECT G, I(3377)) valid
 * only while a plane code of circular interpolation keeps it (I(1402) = 1), and plain G codes
 * make it valid while a plane word is. The P,Q vectors make the offset register not valid; they
 * and the P and V codes make the words ON to RIGHT valid, the P and V codes with the code numbers
 * 41, 41, 42 of ON, LEFT and RIGHT (R(106), R(67), R(69)), and these offer the offset register
 * valid. C axis grinding makes format 18 valid and the CL tool axis unused (I(1426) = 1). I(1401)
 * says whether a plane code (100 to 102) is valid. CUTCOM answered not valid makes group 6 not
 * valid, and group 4 too unless I(1402) = 1.
 *
 * A deviation: all this used to be derived whatever was answered: on every entry into a type's
 * editor, each time the first G code screen was built and before every pass of the second, and
 * CUTCOM answered not valid cleared the groups even when it was not valid before (so that
 * entering and leaving CUTCOM undid a register made valid or not valid in the output validation,
 * a group or code validity set in the code screens). Here it is derived where what it derives
 * from changes: all of it when the visit changes the control type or turns CUTCOM valid; the
 * first screen's rules again after a choice that changed the words or codes they read (a plane
 * word made valid under the I,J start-up goes back to NOT VALID at once); the start-up's
 * placements after a choice that changed one of them; format 22 takes format 21's fields when
 * format 21 changed. The P and V codes' offset register question used to offer YES every time;
 * it offers YES only when the type changes, otherwise the register's validity as it stands. The
 * validities that follow from CUTCOM's validity and type (groups 6 and 4 as above, formats 18,
 * 21, 22, 23 and 29, I(1426)) are also a rule, ccm::derive_control_type (cycles.h), so that
 * CUTCOM turned valid or not valid in the validation summary, a new file and a changed machine
 * kind derive them too.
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
#include "machine_data/model/holders.h"
#include "machine_data/editors/motion.h"
#include "machine_data/editors/visit.h"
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

/* The formats cutter compensation uses: the C axis of grinding, the start-up's or the vectors'
   two words (the P code the first), the start-up distance and the offset register. */
constexpr int32_t kAxis = 18, kFirst = 21, kSecond = 22, kDistance = 23, kRegisterFormat = 29;

bool code_valid(int32_t n) { return I(kCodeValid + n) == 1; }

/* Whether a visit changed the control type or turned CUTCOM valid: what the type implies is
   derived then. */
bool retyped(const ed::Visit &visit)
{
    return visit.turned(kCutcomValid) || visit.changed({ed::ints(kCutcomType)});
}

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

/* What each of the type's rules on the first screen reads (and, for the words a type keeps not
   valid, writes): a rule is applied again where a choice changed them. */
constexpr ed::Entries kPlaneWords[] = {ed::ints(1109, 1111)};
constexpr ed::Entries kKeptNotValid[] = {ed::ints(1109, 1114)};
constexpr ed::Entries kAgiecutOff[] = {ed::ints(1105), ed::ints(1107, 1108), ed::codes(107),
                                       ed::codes(109, 110)};
constexpr ed::Entries kPlaneCodes[] = {ed::ints(1109, 1111), ed::codes(100, 102)};

/* The type's rules, each where `changed` says that its entries changed (all of them when the
   type itself did). */
template <class Changed>
void type_rules(Changed changed)
{
    const int32_t type = I(kCutcomType);
    const bool planes = changed(kPlaneWords), kept = changed(kKeptNotValid), agiecut = changed(kAgiecutOff),
               plane_codes = changed(kPlaneCodes);
    if (type == kGCodes && planes && (I(1109) == 1 || I(1110) == 1 || I(1111) == 1))
        I(kPlaneGroup) = 1;
    if ((type == kStartup || type == kAgiecut) && kept) {
        for (int32_t e = 1109; e <= 1114; ++e)
            I(e) = 2;
        if (I(kArcPlaneCode) != 1)
            I(kPlaneGroup) = 0;
    }
    if (type == kAgiecut && agiecut) {
        for (int32_t n : {107, 109, 110})
            I(kCodeValid + n) = 0;
        for (int32_t e : {1105, 1107, 1108})
            I(e) = 1;
    }
    if (plane_codes)
        I(kCutcomPlaneCode) = any_plane_code() ? 1 : 0;
}

/* After every choice: the rules whose entries the choice changed. */
void codes_chosen(scr::Ctx &c)
{
    type_rules([&c](std::span<const ed::Entries> e) { return c.choice && c.choice->changed(e); });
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
    word("CODE FOR XYPLAN", 1109, 100, "XYPLAN"),
    word("CODE FOR ZXPLAN", 1110, 101, "ZXPLAN"),
    word("CODE FOR YZPLAN", 1111, 102, "YZPLAN"),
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
    .title = "", .items = kCodeItems, .after = codes_chosen, .pick = code_items};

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

/* The I,J start-up: both placements IMMEDIATELY and no start-up distance. */
void startup_placements()
{
    if (I(kCutcomType) == kStartup) {
        I(kCutcomOnWhen) = 2;
        I(kCutcomOffWhen) = 2;
        I(kFmtValid + kDistance) = 2;
    }
}

/* After a choice that changed a placement or the start-up distance's validity. */
void output_chosen(scr::Ctx &c)
{
    if (scr::chosen_changed(c, {ed::ints(kCutcomOnWhen), ed::ints(kCutcomOffWhen), ed::ints(kFmtValid + kDistance)}))
        startup_placements();
}

constexpr scr::Item kOnPlacement =
    scr::choice("HOW SHOULD CUTCOM/ON CODES BE OUTPUT?", Int(kCutcomOnWhen), kPlacement, kPlacementMenu);
constexpr scr::Item kOffPlacement =
    scr::choice("HOW SHOULD CUTCOM/OFF CODES BE OUTPUT?", Int(kCutcomOffWhen), kPlacement, kPlacementMenu);
constexpr scr::Item kOffForChange =
    scr::toggle("IS OFF CODE REQUIRED FOR LEFT/RIGHT CHANGE?", Log(kCutcomOffOnSwitch));
constexpr scr::Item kRegisterItem = scr::sub(
    "IS OFFSET REGISTER PROGRAMMABLE?", ccm310_, Int(kFmtValid + kRegisterFormat), kYesIfOne);
constexpr scr::Item kDistanceItem = scr::sub(
    "IS START-UP DISTANCE REGISTER PROGRAMMABLE?", ccm320_, Int(kFmtValid + kDistance),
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
    .title = "", .items = kOutputItems, .after = output_chosen, .pick = output_items};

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
    scr::real("THE ANGULAR OFFSET VALUE IS", Real(kFifthAngleOffset), Int(kFmtDecimals + kAxis)),
    scr::exit_item(),
};
constexpr scr::Screen kOffset{
    .title = " C AXIS ANGULAR OFFSET VALUE", .items = kOffsetItems, .dflt = scr::after_choice(2)};

constexpr std::string_view kPCode = "     FORMAT FOR CUTCOM P-CODE";

/* ---- formats 21 and 22, shared with other commands ------------------------------------------- */

/* Whether no other setting holds format k now (holders.h). */
bool free_for_cutcom(int32_t k) { return hold::holder(k, hold::By::cutcom).empty(); }

/* Whether cutter compensation may take format k; when another setting holds it, says so. */
bool may_take(int32_t k) { return hold::may_take(k, hold::By::cutcom); }

/* Format 22 not valid, unless another setting holds it. */
void release_second()
{
    if (free_for_cutcom(kSecond))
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

/* ---- the type's editors ---------------------------------------------------------------------- */

/* The G code screens; derive: what the type implies, for a type the visit changed (or the
   grinder's G codes turned on). */
void g_codes(bool derive)
{
    if (derive) {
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
        type_rules([](std::span<const ed::Entries>) { return true; });
    }
    const std::string_view title = type_title();
    scr::run(kCodes, title);
    if (derive)
        startup_placements();
    scr::run(kOutput, title.substr(0, 50));
}

/* P,Q vectors. */
void vectors(const ed::Visit &visit, bool derive)
{
    bool p = false, q = false;
    if (derive) {
        I(kCutcomGroup) = 0;
        I(kFmtValid + kRegisterFormat) = 2;
        p = take_as_letter(kFirst, "P", false);
        q = take_as_letter(kSecond, "Q", false);
        for (int32_t e = 1105; e <= 1108; ++e)
            I(e) = 1;
    } else {
        p = may_take(kFirst);
        q = may_take(kSecond);
    }
    scr::run(kVectorScreen);
    if (p)
        scr::edit_format(kFirst, kPCode);
    /* Format 22 takes format 21's digits, decimals, suppressions and decimal point where format
       21 changed; the logical L(258) follows L(257), the Q vector's flag as the P vector's. */
    if (q && (derive || visit.changed({ed::formats(kFirst)}))) {
        I(kFmtDigits + kSecond) = I(kFmtDigits + kFirst);
        I(kFmtDecimals + kSecond) = I(kFmtDecimals + kFirst);
        I(kFmtZero + kSecond) = I(kFmtZero + kFirst);
        I(kFmtSign + kSecond) = I(kFmtSign + kFirst);
        md::L(kFmtPoint + kSecond) = md::L(kFmtPoint + kFirst);
    }
    if (derive)
        md::L(258) = md::L(257);
    if (q)
        scr::edit_format(kSecond, "     FORMAT FOR CUTCOM Q-CODE");
}

/* P and V codes. */
void pv_codes(bool derive)
{
    const bool p = may_take(kFirst);
    if (derive) {
        if (p)
            I(kFmtValid + kFirst) = 1;
        I(kFmtValid + kRegisterFormat) = 1; /* the offset register's question offers YES */
        for (int32_t e = 1105; e <= 1108; ++e)
            I(e) = 1;
        I(kCutcomGroup) = 0;
        release_second();
        R(106) = 41.0;
        R(67) = 41.0;
        R(69) = 42.0;
    }
    if (p)
        scr::edit_format(kFirst, kPCode);
    ccm310_();
}

/* C axis grinding: the axis, its parameters and offset, and the G codes if required. */
void grinding(const ed::Visit &visit, bool derive)
{
    constexpr int32_t kGrindingMode = 1;
    if (derive) {
        I(kFmtValid + kAxis) = 1;
        I(kToolAxisMethod) = 1;
    }
    scr::edit_format(kAxis, "C AXIS GRINDING FORMAT");
    rot700_(&kAxis, &kGrindingMode);
    scr::run(kOffset);
    const bool g_codes_required = scr::ask_yes_no("    ARE G CODES REQUIRED?", I(kCutcomGroup) == 1, true);
    I(kCutcomGroup) = g_codes_required ? 1 : 0;
    if (g_codes_required)
        g_codes(derive || visit.turned(kCutcomGroup));
}

} // namespace

/* ---- the rule -------------------------------------------------------------------------------- */

void ccm::derive_control_type()
{
    if (I(kCutcomValid) != 1) {
        I(kCutcomGroup) = 0;
        if (I(kArcPlaneCode) != 1)
            I(kPlaneGroup) = 0;
        return;
    }
    const auto valid_if_free = [](int32_t k) {
        if (free_for_cutcom(k))
            I(kFmtValid + k) = 1;
    };
    switch (I(kCutcomType)) {
    case kGCodes:
    case kAgiecut:
        I(kCutcomGroup) = 1;
        release_second();
        return;
    case kStartup:
        I(kCutcomGroup) = 1;
        valid_if_free(kFirst);
        valid_if_free(kSecond);
        I(kFmtValid + kDistance) = 2;
        return;
    case kVectors:
        I(kCutcomGroup) = 0;
        I(kFmtValid + kRegisterFormat) = 2;
        valid_if_free(kFirst);
        valid_if_free(kSecond);
        return;
    case kPvCodes:
        I(kCutcomGroup) = 0;
        valid_if_free(kFirst);
        release_second();
        return;
    case kGrinding:
        I(kFmtValid + kAxis) = 1;
        I(kToolAxisMethod) = 1;
        if (I(kCutcomGroup) == 1)
            release_second();
        return;
    default: return;
    }
}

extern "C" {

void ccm100_(void)
{
    const ed::Visit visit;
    /* CUTCOM answered not valid: its groups follow in the rule (derive_control_type). */
    if (!cmd::word_valid("CUTCOM", 783))
        return;
    scr::set_by_menu(kTypeMenu, &I(kCutcomType));
    const bool derive = retyped(visit);
    switch (I(kCutcomType)) {
    case kGCodes:
    case kStartup:
    case kAgiecut: g_codes(derive); return;
    case kVectors: vectors(visit, derive); return;
    case kPvCodes: pv_codes(derive); return;
    case kGrinding: grinding(visit, derive); return;
    default: return;
    }
}

/* The type's editors entered by themselves: the type stands as it is. */
void ccm210_(void) { g_codes(false); }

void ccm200_(void)
{
    const ed::Visit visit;
    vectors(visit, false);
}

void ccm220_(void) { pv_codes(false); }

void ccm230_(void)
{
    const ed::Visit visit;
    grinding(visit, false);
}

void ccm310_(void)
{
    const scr::Menu menu{
        .title = "    IS THE CUTCOM OFFSET REGISTER PROGRAMMABLE?", .items = kYesNo, .clear = true};
    scr::set_by_menu(menu, &I(kFmtValid + kRegisterFormat));
    if (I(kFmtValid + kRegisterFormat) != 1)
        return;
    scr::run(kRegister);
    scr::edit_format(kRegisterFormat, "     FORMAT FOR CUTCOM OFFSET CODE");
}

void ccm320_(void)
{
    const scr::Menu menu{.title = "   IS THE CUTCOM START-UP DISTANCE PROGRAMMABLE?",
                         .items = kYesNo,
                         .clear = true};
    scr::set_by_menu(menu, &I(kFmtValid + kDistance));
    if (I(kFmtValid + kDistance) == 1)
        scr::edit_format(kDistance, "     FORMAT FOR CUTCOM DISTANCE WORD");
}

} // extern "C"
