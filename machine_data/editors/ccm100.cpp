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
 * P,Q vectors' screen sets the start and end vector directions (1 becomes 2, any other value 1;
 * from a value other than 1 and 2, the third choice brings it back), then the P and Q words'
 * formats 21 and 22; the P and V codes edit format 21 and the offset register; C axis grinding
 * edits format 18 and its rotary axis parameters, its angular offset and whether G codes are
 * required (functional group 6, I(3379)).
 *
 * What the control type implies is derived by the rules below (consist.cpp), one for each entry,
 * while CUTCOM is valid: group 6 valid for G codes (1, 2, 4), not valid for P,Q vectors and P
 * and V codes (3, 5), and not valid while CUTCOM is not; the I,J start-up takes formats 21 and 22
 * as the address-only words X and Y (address length 1, plus suppressed, no digits), the P,Q
 * vectors as P and Q (address length 1; format 22 takes format 21's digits, decimals,
 * suppressions and decimal point, L(258) L(257)); the validities of formats 21 and 22 are the
 * rules of those shared formats. The I,J start-up forces both placements to IMMEDIATELY and no
 * start-up distance; it and AGIECUT keep the plane, LINEAR, DIAMTR and RADIUS words not valid;
 * AGIECUT makes codes 107, 109, 110 not valid; the P,Q vectors, the P and V codes and AGIECUT
 * make the words ON, LEFT, RIGHT valid (the first two OFF too); the P,Q vectors make the offset
 * register not valid, the P and V codes valid, with the code numbers 41, 41, 42 of ON, LEFT and
 * RIGHT (R(106), R(67), R(69)); C axis grinding makes format 18 valid and the CL tool axis unused
 * (I(1426) = 1). I(1401) says whether a plane code (100 to 102) is valid while G codes compensate:
 * the plane select group 4 is the motion control's rule, which reads it.
 *
 * Formats 21 and 22 serve cutter compensation as the I,J start-up X and Y, the P and Q vectors
 * and the P code. Other settings hold them too (holders.h): a wire EDM's secondary axes, a
 * punch's ATANGL while its punch cycles are valid, THREAD's FINE modifier (21) and variable lead
 * (22) while THREAD is valid with them. CUTCOM changes a format that another setting holds in no
 * way: where its editor would take the format it says so and leaves it as it is.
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
#include "machine_data/editors/consist.h"
#include "machine_data/editors/held.h"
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

enum Type { kGCodes = 1, kStartup = 2, kVectors = 3, kAgiecut = 4, kPvCodes = 5, kGrinding = 6 };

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

constexpr scr::Item word(std::string_view text, int32_t slot, int32_t n, std::string_view minor)
{
    return scr::selector(text, Int(slot), Int::constant(n), minor);
}

constexpr scr::Item kCodeItems[] = {
    word("DEFAULT CODE FOR ON", kCutcomOnWord, kCutcomOnCode, "ON"),
    word("CODE FOR OFF", kCutcomOffWord, 108, "OFF"),
    word("CODE FOR LEFT", kCutcomLeftWord, kCutcomLeftCode, "LEFT"),
    word("CODE FOR RIGHT", kCutcomRightWord, kCutcomRightCode, "RIGHT"),
    word("CODE FOR XYPLAN", kCutcomPlaneWords, kPlaneCodes, "XYPLAN"),
    word("CODE FOR ZXPLAN", kCutcomPlaneWords + 1, kPlaneCodes + 1, "ZXPLAN"),
    word("CODE FOR YZPLAN", kCutcomPlaneWords + 2, kPlaneCodes + 2, "YZPLAN"),
    word("CODE FOR LINEAR", kCutcomLinearWord, 422, "LINEAR"),
    word("CODE FOR DIAMTR", kCutcomLinearWord + 1, 423, "DIAMTR"),
    word("CODE FOR RADIUS", kCutcomRadiusWord, 424, "RADIUS"),
    scr::exit_item(),
};
constexpr scr::Item kAgiecutItems[] = {
    scr::code("CODE FOR STARTUP", Int::constant(111)),
    word("CODE FOR OFF", kCutcomOffWord, 108, "OFF"),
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
constexpr scr::Screen kCodes{.title = "", .items = kCodeItems, .pick = code_items};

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

constexpr scr::Item kOnPlacement =
    scr::choice("HOW SHOULD CUTCOM/ON CODES BE OUTPUT?", Int(kCutcomOnWhen), kPlacement, kPlacementMenu);
constexpr scr::Item kOffPlacement =
    scr::choice("HOW SHOULD CUTCOM/OFF CODES BE OUTPUT?", Int(kCutcomOffWhen), kPlacement, kPlacementMenu);
constexpr scr::Item kOffForChange =
    scr::toggle("IS OFF CODE REQUIRED FOR LEFT/RIGHT CHANGE?", Log(kCutcomOffOnSwitch));
constexpr scr::Item kRegisterItem = scr::sub(
    "IS OFFSET REGISTER PROGRAMMABLE?", ccm310_, Int(kFmtValid + kCutcomRegisterFormat), kYesIfOne);
constexpr scr::Item kDistanceItem = scr::sub(
    "IS START-UP DISTANCE REGISTER PROGRAMMABLE?", ccm320_, Int(kFmtValid + kCutcomDistanceFormat),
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
constexpr scr::Screen kOutput{.title = "", .items = kOutputItems, .pick = output_items};

/* ---- P,Q vectors, offset register, C axis grinding ------------------------------------------- */

constexpr scr::Shown kStartTexts[] = {{1, "NORMAL TO TRAVEL DIR"}, {2, "OPPOSITE TRAVEL DIR"}};
constexpr scr::Map kStart{kStartTexts, ""};
constexpr scr::Shown kEndTexts[] = {{1, "NORMAL TO TRAVEL DIR"}, {2, "ALONG TRAVEL DIR"}};
constexpr scr::Map kEnd{kEndTexts, ""};

/* The vector directions as they stood when the screen was entered (num 0 start, 1 end). */
struct Directions {
    int32_t entered[2];
};

/* A vector direction: 1 becomes 2, any other value 1; but 2 becomes again a value other than 1
   and 2 that the direction held when the screen was entered (one from a file), so that choosing
   the item until it shows what it showed brings that value back. */
void other_direction(scr::Ctx &c)
{
    int32_t *v = scr::int_slot(c, c.it->ref);
    if (!v)
        return;
    const int32_t entered = static_cast<const Directions *>(c.data)->entered[c.it->num];
    if (*v == 1)
        *v = 2;
    else if (*v == 2 && entered != 1 && entered != 2)
        *v = entered;
    else
        *v = 1;
}

constexpr scr::Item kVectorItems[] = {
    scr::toggle("THE P,Q START VECTOR DIRECTION IS", Int(kStartVector), scr::Step::three_minus, kStart)
        .acts(other_direction)
        .with(0),
    scr::toggle("THE P,Q END VECTOR DIRECTION IS", Int(kEndVector), scr::Step::three_minus, kEnd)
        .acts(other_direction)
        .with(1),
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
    scr::real("THE ANGULAR OFFSET VALUE IS", Real(kFifthAngleOffset), Int(kFmtDecimals + kGrindingFormat)),
    scr::exit_item(),
};
constexpr scr::Screen kOffset{
    .title = " C AXIS ANGULAR OFFSET VALUE", .items = kOffsetItems, .dflt = scr::after_choice(2)};

constexpr std::string_view kPCode = "     FORMAT FOR CUTCOM P-CODE";

/* Whether cutter compensation may take format k; when another setting holds it, says so. */
bool may_take(int32_t k) { return hold::may_take(k, hold::By::cutcom); }

/* ---- the type's editors ---------------------------------------------------------------------- */

/* The G code screens. */
void g_codes()
{
    const std::string_view title = type_title();
    scr::run(kCodes, title);
    scr::run(kOutput, title.substr(0, 50));
}

/* P,Q vectors: the directions, then the P word's format, whose digits the Q word's takes (a
   rule), then the Q word's. */
void vectors()
{
    Directions entered{{I(kStartVector), I(kEndVector)}};
    scr::Ctx c;
    c.data = &entered;
    scr::run(kVectorScreen, c);
    if (may_take(kFineFormat)) {
        scr::edit_format(kFineFormat, kPCode);
        ed::settle();
    }
    if (may_take(kModifierFormat))
        scr::edit_format(kModifierFormat, "     FORMAT FOR CUTCOM Q-CODE");
}

/* P and V codes: the P word's format and the offset register. */
void pv_codes()
{
    if (may_take(kFineFormat))
        scr::edit_format(kFineFormat, kPCode);
    ccm310_();
}

/* C axis grinding: the axis, its parameters and offset, and the G codes if required. */
void grinding()
{
    constexpr int32_t kGrindingMode = 1;
    scr::edit_format(kGrindingFormat, "C AXIS GRINDING FORMAT");
    rot700_(&kGrindingFormat, &kGrindingMode);
    scr::run(kOffset);
    const bool g_codes_required = scr::ask_yes_no("    ARE G CODES REQUIRED?", I(kCutcomGroup) == 1, true);
    I(kCutcomGroup) = g_codes_required ? 1 : 0;
    ed::settle();
    if (g_codes_required)
        g_codes();
}

} // namespace

extern "C" {

void ccm100_(void)
{
    if (!cmd::word_valid("CUTCOM", kCutcomValid))
        return;
    scr::set_by_menu(kTypeMenu, &I(kCutcomType));
    ed::settle(); /* what the type implies, before its screens show */
    if (I(kCutcomType) == kStartup) { /* its X and Y words, unless another setting holds them */
        may_take(kFineFormat);
        may_take(kModifierFormat);
    }
    switch (I(kCutcomType)) {
    case kGCodes:
    case kStartup:
    case kAgiecut: g_codes(); return;
    case kVectors: vectors(); return;
    case kPvCodes: pv_codes(); return;
    case kGrinding: grinding(); return;
    default: return;
    }
}

void ccm210_(void) { g_codes(); }
void ccm200_(void) { vectors(); }
void ccm220_(void) { pv_codes(); }
void ccm230_(void) { grinding(); }

void ccm310_(void)
{
    const scr::Menu menu{
        .title = "    IS THE CUTCOM OFFSET REGISTER PROGRAMMABLE?", .items = kYesNo, .clear = true};
    scr::set_by_menu(menu, &I(kFmtValid + kCutcomRegisterFormat));
    if (I(kFmtValid + kCutcomRegisterFormat) != 1)
        return;
    scr::run(kRegister);
    scr::edit_format(kCutcomRegisterFormat, "     FORMAT FOR CUTCOM OFFSET CODE");
}

void ccm320_(void)
{
    const scr::Menu menu{.title = "   IS THE CUTCOM START-UP DISTANCE PROGRAMMABLE?",
                         .items = kYesNo,
                         .clear = true};
    scr::set_by_menu(menu, &I(kFmtValid + kCutcomDistanceFormat));
    if (I(kFmtValid + kCutcomDistanceFormat) == 1)
        scr::edit_format(kCutcomDistanceFormat, "     FORMAT FOR CUTCOM DISTANCE WORD");
}

} // extern "C"

/* ---- the rules ------------------------------------------------------------------------------- */

namespace {

bool cutcom_valid() { return I(kCutcomValid) == 1; }
bool cutcom_type(int32_t type) { return cutcom_valid() && I(kCutcomType) == type; }
/* The G codes compensate: types 1, 2, 4, and C axis grinding with G codes required. */
bool g_code_type()
{
    const int32_t t = I(kCutcomType);
    return cutcom_valid() && (t == kGCodes || t == kStartup || t == kAgiecut || (t == kGrinding && I(kCutcomGroup) == 1));
}

/* The settings of other commands that hold formats 21 and 22 (holders.h), read here from the
   entries they name. */
bool edm_axes() { return is_wire_edm() && I(kEdmAxes) != 0; }
bool thread_fine() { return I(kThreadValid) == 1 && I(kFineWord) == 1; }
bool thread_lead() { return I(kThreadValid) == 1 && (I(kIncrWord) == 1 || I(kDecrWord) == 1); }

/* CUTCOM's I,J start-up or P,Q vectors hold format 21 (22): no other setting does. */
bool cutcom_words() { return cutcom_type(kStartup) || cutcom_type(kVectors); }
bool cutcom_first() { return cutcom_words() && !edm_axes() && !thread_fine() && !css_uses_format(kFineFormat); }
bool cutcom_second()
{
    return cutcom_words() && !edm_axes() && !punch_cycles() && !thread_lead() && !css_uses_format(kModifierFormat);
}
/* THREAD's variable lead modifier holds format 22: no other setting, CUTCOM's words neither (of
   the two, format 22 stays with the one that took it first). */
bool thread_second()
{
    return thread_lead() && !edm_axes() && !punch_cycles() && !cutcom_words() && !css_uses_format(kModifierFormat);
}

bool startup() { return I(kCutcomType) == kStartup; }

} // namespace

/* ---- formats 21 and 22, shared with other commands ----------------------------------------- */

bool ccm::first_format_used()
{
    return edm_axes() || thread_fine() || cutcom_type(kStartup) || cutcom_type(kVectors) || cutcom_type(kPvCodes);
}
void ccm::first_format_valid() { I(kFmtValid + kFineFormat) = 1; }

bool ccm::second_format_derived()
{
    if (edm_axes())
        return true;
    if (punch_cycles())
        return false; /* ATANGL's answer is the format's validity */
    if (thread_lead() || cutcom_words())
        return true;
    if (!cutcom_valid() || css_uses_format(kModifierFormat))
        return false;
    const int32_t t = I(kCutcomType);
    return t == kPvCodes || (I(kEdmAxes) == 0 && (t == kGCodes || t == kAgiecut || (t == kGrinding && I(kCutcomGroup) == 1)));
}
void ccm::second_format_valid()
{
    I(kFmtValid + kModifierFormat) = edm_axes() || thread_lead() || cutcom_words() ? 1 : 2;
}

bool ccm::first_words() { return cutcom_first(); }
bool ccm::second_words() { return cutcom_second(); }
bool ccm::second_address_held() { return cutcom_second() || thread_second(); }
void ccm::first_address() { C(kFmtAddress + kFineFormat).set(startup() ? "X" : "P"); }
void ccm::second_address()
{
    if (thread_second())
        C(kFmtAddress + kModifierFormat).set(C(kModifierAddress).view());
    else
        C(kFmtAddress + kModifierFormat).set(startup() ? "Y" : "Q");
}
void ccm::first_address_only() { set_L(kFmtAddressOnly + kFineFormat, startup()); }
void ccm::second_address_only() { set_L(kFmtAddressOnly + kModifierFormat, startup()); }
void ccm::first_address_length() { I(kFmtAddressLength + kFineFormat) = 1; }
void ccm::second_address_length() { I(kFmtAddressLength + kModifierFormat) = 1; }
/* The start-up's words: address only, plus suppressed, no digits. */
bool ccm::first_startup() { return cutcom_first() && startup(); }
void ccm::first_sign() { I(kFmtSign + kFineFormat) = 1; }
void ccm::first_digits() { I(kFmtDigits + kFineFormat) = 0; }
void ccm::first_decimals() { I(kFmtDecimals + kFineFormat) = 0; }
/* The Q word's fields: the start-up's as for X; the vectors' the P word's. Each is written where
   CUTCOM's words come to hold format 22 or the value it takes changes, not where another setting's
   answer only leaves the holder as it was (THREAD turned valid without its variable lead), so that
   the Q word's own answers stand. */
namespace {
template <class T, class V>
void second_field(ed::Held<T> &held, V &entry, V value, bool holds)
{
    if (holds)
        held.hold(entry, value);
    else
        held.forget();
}
} // namespace
void ccm::second_sign()
{
    static ed::Held<int32_t> held;
    second_field(held, I(kFmtSign + kModifierFormat), startup() ? 1 : I(kFmtSign + kFineFormat), cutcom_second());
}
void ccm::second_digits()
{
    static ed::Held<int32_t> held;
    second_field(held, I(kFmtDigits + kModifierFormat), startup() ? 0 : I(kFmtDigits + kFineFormat), cutcom_second());
}
void ccm::second_decimals()
{
    static ed::Held<int32_t> held;
    second_field(held, I(kFmtDecimals + kModifierFormat), startup() ? 0 : I(kFmtDecimals + kFineFormat),
                 cutcom_second());
}
bool ccm::second_vectors() { return cutcom_second() && I(kCutcomType) == kVectors; }
void ccm::second_zero()
{
    static ed::Held<int32_t> held;
    second_field(held, I(kFmtZero + kModifierFormat), I(kFmtZero + kFineFormat), second_vectors());
}
void ccm::second_point()
{
    static ed::Held<ed::Logical> held;
    second_field(held, md::L(kFmtPoint + kModifierFormat), md::L(kFmtPoint + kFineFormat), second_vectors());
}
bool ccm::vectors_valid() { return cutcom_type(kVectors); }
void ccm::q_flag() { md::L(kCutcomQFlag) = md::L(kCutcomPFlag); }

/* ---- what the control type implies --------------------------------------------------------- */

bool ccm::group_derived() { return !cutcom_valid() || (I(kCutcomType) >= kGCodes && I(kCutcomType) <= kPvCodes); }
void ccm::cutcom_group()
{
    const int32_t t = I(kCutcomType);
    I(kCutcomGroup) = cutcom_valid() && (t == kGCodes || t == kStartup || t == kAgiecut) ? 1 : 0;
}

bool ccm::words_kept_not_valid() { return cutcom_type(kStartup) || cutcom_type(kAgiecut); }
bool ccm::agiecut() { return cutcom_type(kAgiecut); }
bool ccm::on_side_words() { return cutcom_type(kVectors) || cutcom_type(kAgiecut) || cutcom_type(kPvCodes); }
bool ccm::off_word() { return cutcom_type(kVectors) || cutcom_type(kPvCodes); }

bool ccm::g_codes_compensate() { return g_code_type(); }
void ccm::plane_code()
{
    I(kCutcomPlaneCode) = I(kCodeValid + kPlaneCodes) == 1 || I(kCodeValid + kPlaneCodes + 1) == 1 ||
                                  I(kCodeValid + kPlaneCodes + 2) == 1
                              ? 1
                              : 0;
}

bool ccm::startup_type() { return cutcom_type(kStartup); }
void ccm::on_immediately() { I(kCutcomOnWhen) = 2; }
void ccm::off_immediately() { I(kCutcomOffWhen) = 2; }
void ccm::no_distance() { I(kFmtValid + kCutcomDistanceFormat) = 2; }

bool ccm::register_derived() { return cutcom_type(kVectors) || cutcom_type(kPvCodes); }
void ccm::register_validity() { I(kFmtValid + kCutcomRegisterFormat) = I(kCutcomType) == kPvCodes ? 1 : 2; }

bool ccm::pv_type() { return cutcom_type(kPvCodes); }
void ccm::on_number() { R(kCutcomOnNumber) = 41.0; }
void ccm::left_number() { R(kCutcomLeftNumber) = 41.0; }
void ccm::right_number() { R(kCutcomRightNumber) = 42.0; }

void ccm::grinding_axis() { I(kFmtValid + kGrindingFormat) = 1; }
void ccm::grinding_tool_axis() { I(kToolAxisMethod) = 1; }
