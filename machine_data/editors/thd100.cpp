/*
 * Thread cutting and slowdown: the major words THREAD (thd100_) and SLOWDN (slo100_), entries 33
 * and 29 of the postprocessor command table.
 *
 * THREAD first sets the thread cycle type (its menu shows again, not cleared, after every answer
 * that changes the type, until one keeps it), then its parameters: how the lead is written (I and
 * K through formats 19 and 20, or E or F with an address, digits and decimals of its own taken
 * from format 19), its limits, the G codes of constant, increasing and decreasing lead (the
 * variable lead modifier's address asked for when INCR or DECR is output), FINE (format 21) and
 * FINISH (an address and digit counts, stored as entered), the variable lead modifier edited
 * through format 22 as a working copy, and the M codes of thread turning and facing: each is
 * required while its code is valid and the flag they share, L(557), holds (a NO makes the code not
 * valid, a YES sets the flag; the flag stays while the other code is required).
 *
 * What the answers imply is derived by the rules below (consist.cpp), one for each entry, while
 * THREAD is valid: formats 19 and 20 valid for the lead output (20 only for I and K); format 20
 * format 19's twin while the lead is I and K (digits, decimals, suppressions, decimal point and
 * address length; its address K, but on a merging lathe whose heads are told by word address
 * characters, I(1166) = 2, where format 20's address is the turn lead address set for the
 * merging); the E or F lead's address, digits and decimals format 19's while the lead is E or F;
 * the old code numbers R(82) and R(81) -1.0 while INCR, DECR are not valid, R(949) and R(950)
 * while the turning, facing M code is not required; L(567) the modality of the code required (the
 * turning code's when both are). The validities of formats 21 and 22 (FINE's, the variable lead
 * modifier's) and format 22's address (the modifier's) are the rules of those shared formats
 * (cycles.h).
 *
 * Formats 21 and 22 are held by other settings too (holders.h): a wire EDM's secondary axes, a
 * punch's ATANGL, CUTCOM's I,J start-up, P,Q vectors and P code. While another setting holds one,
 * THREAD changes it in no way: its format editor does not open for FINE or the modifier (which
 * keeps its own address and digits, C(93), I(1077), I(1078)), and a line says so. The modifier
 * item loads format 22 from the modifier around its editor (edscreen.h, Through); an edit that
 * keeps the modifier leaves format 22 as it was.
 *
 * SLOWDN sets whether the slowdown codes are G codes (else a word of format 53 of its own), the
 * codes, and the largest change of direction before deceleration starts. While SLOWDN is valid,
 * format 53 is valid exactly for a word of its own, and address-only while it has no digits (its
 * rules). R(13) holds the cosine of the angle; the screen works on the angle in degrees, computed
 * once from R(13) when it lies within -1..1 (the angle of a cosine c is the direction of (c,
 * sqrt(1 - c^2)), arctan_) and shown "NOT VALID" otherwise. An answer that changes the angle
 * stores the cosine of the angle the VALID / NOT VALID editor returned into R(13): for NOT VALID
 * that editor returns -1, so the screen shows NOT VALID until it is left and R(13) holds the
 * cosine of -1 degree, which reads back as 1 degree. The prompt shows the angle with the decimals
 * it needs, and the angle typed back as shown keeps R(13) as it is.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/model/holders.h"
#include "machine_data/editors/motion.h"
#include "machine_data/model/clkdr.h"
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
using scr::Text;

/* The merging control by word address characters, whose turn lead address is format 20's. */
constexpr int32_t kMergeByAddress = 2;

/* ---- THREAD ------------------------------------------------------------------------------------- */

constexpr std::string_view kCycleItems[] = {
    "MULTIPLE THREAD CYCLE OUTPUT BLOCKS, ONE          CYCLE BLOCK FOR EACH THREAD-CUTTING PASS",
    "ONE THREAD CYCLE OUTPUT BLOCK, FOLLOWED           BY EACH THREAD-CUTTING PASS"};
constexpr int kCycleWidth = 99;

/* The cycle type: shown again, not cleared, while an answer changes it. */
void cycle_type()
{
    bool clear = true;
    for (;;) {
        const scr::Menu m{.title = "          THREAD CYCLE TYPE", .items = kCycleItems, .clear = clear,
                          .width = kCycleWidth};
        const int sel = scr::choose(m, I(kThreadCycleType));
        if (sel == 0 || sel == I(kThreadCycleType))
            return;
        I(kThreadCycleType) = sel;
        clear = false;
    }
}

std::string lead_value(scr::Ctx &)
{
    if (I(kLeadOutput) == 1)
        return "I AND K";
    return I(kLeadOutput) == 2 ? std::string(md::C(kLeadAddress).view()) : std::string();
}

constexpr std::string_view kLeadItems[] = {"I AND K", "E OR F"};
constexpr scr::Menu kLeadMenu{.title = "HOW IS LEAD OUTPUT?", .items = kLeadItems, .clear = true};

/* How the lead is output, and its format (what they imply follows in the rules). */
void lead(scr::Ctx &)
{
    scr::set_by_menu(kLeadMenu, &I(kLeadOutput));
    scr::edit_format(kLeadFormat, "     FORMAT FOR LEAD");
}

/* INCR and DECR: the selector, then the modifier's address while it is output, which format 22
   takes unless another setting holds it (said here). */
constexpr int32_t kVariableWords[] = {kIncrWord, kDecrWord};

void variable_lead(scr::Ctx &c)
{
    if (I(kVariableWords[c.it->num]) != 1)
        return;
    const md::Field f = md::C(kModifierAddress);
    scr::ask_text(scr::label("FORMAT FOR VARIABLE LEAD MODIFIER"), f.view(), f, false);
    hold::may_take(kModifierFormat, hold::By::thread);
}

/* FINE (num 0) and FINISH (num 1): their selectors and addresses. */
struct Address {
    int32_t selector, address;
};
constexpr Address kAddresses[] = {{kFineWord, kFmtAddress + kFineFormat}, {kFinishWord, kFinishAddress}};

/* The address while the word is output, else NOT VALID or IGNORE. */
std::string address_value(scr::Ctx &c)
{
    const Address &a = kAddresses[c.showing->num];
    switch (I(a.selector)) {
    case 1: return std::string(md::C(a.address).view());
    case 2: return "NOT VALID";
    case 3: return "IGNORE";
    }
    return "";
}

void fine(scr::Ctx &)
{
    if (!cmd::word_valid("FINE", kFineWord) || !hold::may_take(kFineFormat, hold::By::thread))
        return;
    scr::edit_format(kFineFormat, "     FORMAT FOR FINE");
}

void finish(scr::Ctx &)
{
    if (!cmd::word_valid("FINISH", kFinishWord))
        return;
    const md::Field f = md::C(kFinishAddress);
    scr::ask_text(scr::label("CHARACTER ADDRESS FOR FINISH"), f.view(), f, false);
    I(kFinishDigits) = scr::ask_int(scr::label("NUMBER OF DIGITS FOR FINISH"), I(kFinishDigits));
    I(kFinishDecimals) = scr::ask_int(scr::label("NUMBER OF DECIMAL PLACES FOR FINISH"), I(kFinishDecimals));
}

std::string modifier_value(scr::Ctx &)
{
    if (I(kDecrWord) != 1 && I(kIncrWord) != 1)
        return "NOT VALID";
    return std::string(md::C(kModifierAddress).view());
}

/* The modifier's fields go through format 22 only while no other setting holds it. */
bool modifier_free(scr::Ctx &) { return hold::may_take(kModifierFormat, hold::By::thread); }

constexpr scr::Through kModifierFields[] = {{scr::FormatField::address, Text(kModifierAddress).r},
                                            {scr::FormatField::digits, Int(kLeadModDigits).r},
                                            {scr::FormatField::decimals, Int(kLeadModDecimals).r}};

/* The threading M codes, turning (item num 0) and facing (1). A code is required while L(557)
   holds and the code is valid. YES sets L(557) and opens the code's editor; NO to a code that was
   required makes it not valid (as an older file's code number of -1 does), so that each question
   keeps its own answer, and L(557) stays true only while the other code is required; NO to a code
   that was not required changes nothing. */
constexpr int32_t kThreadingCodes[] = {kTurnThreadCode, kFaceThreadCode};

bool threading_required(int32_t code) { return Lt(kThreadMCode) && fld::code_validity(code) == 1; }

void threading_code(scr::Ctx &c)
{
    const int32_t code = kThreadingCodes[c.it->num], other = kThreadingCodes[1 - c.it->num];
    const std::string label = scr::label(c.it->text);
    const bool required = threading_required(code);
    if (scr::ask_yes_no(label, required, true)) {
        set_L(kThreadMCode, true);
        scr::edit_code(code, label);
    } else if (required) {
        fld::code_validity(code) = 0;
        set_L(kThreadMCode, threading_required(other));
    }
}

constexpr scr::Shown kModalityTexts[] = {{0, "MODAL"}, {1, "NON-MODAL"}};
constexpr scr::Map kModality{kModalityTexts, ""};

constexpr scr::Item kParameters[] = {
    scr::shown("LEAD OUTPUT AS I & K OR E OR F?", lead_value, lead),
    scr::real("MAXIMUM LEAD", Real::dim(21), Int(kFmtDecimals + kLeadFormat)),
    scr::real("MINIMUM LEAD", Real::dim(22), Int(kFmtDecimals + kLeadFormat)),
    scr::real("MAXIMUM RPM FOR THREADING", Real(kThreadMaxRpm), Int::constant(0)),
    scr::code("G CODE FOR CONSTANT LEAD THREAD", Int::constant(55)),
    scr::selector("G CODE FOR INCREASING LEAD THREAD", Int(kIncrWord), Int::constant(57), "INCR").then(variable_lead).with(0),
    scr::selector("G CODE FOR DECREASING LEAD THREAD", Int(kDecrWord), Int::constant(56), "DECR").then(variable_lead).with(1),
    scr::shown("CHARACTER ADDRESS FOR FINE", address_value, fine).with(0),
    scr::shown("CHARACTER ADDRESS FOR FINISH", address_value, finish).with(1),
    scr::format("FORMAT FOR VARIABLE LEAD MODIFIER", kModifierFormat, kModifierFields)
        .shows(modifier_value)
        .acts_if(modifier_free),
    scr::code("M CODE REQUIRED FOR THREAD TURN?", Int::constant(kTurnThreadCode)).acts(threading_code).with(0),
    scr::code("M CODE REQUIRED FOR THREAD FACE?", Int::constant(kFaceThreadCode)).acts(threading_code).with(1),
    scr::toggle("LEAD CODE(I & K OR E OR F) MODALITY", Log(kLeadNonModal), kModality),
    scr::exit_item(),
};
constexpr scr::Screen kThread{.title = "     THREAD PARAMETERS", .items = kParameters, .dflt = scr::same_choice(1)};

/* ---- SLOWDN ------------------------------------------------------------------------------------- */

constexpr double kDegrees = 57.29577951308235, kRadians = 0.01745329251994328;

/* The angle whose cosine is R(13), in degrees; -1.0 (not valid) for a value outside -1..1. */
double angle_of_cosine()
{
    double c = R(kDecelCosine);
    if (!(c >= -1.0 && c <= 1.0))
        return -1.0;
    double y = std::sqrt(1.0 - c * c), a = 0.0;
    arctan_(&y, &c, &a);
    return a * kDegrees;
}

constexpr scr::Shown kYesNoTexts[] = {{1, "YES"}, {2, "NO"}};
constexpr scr::Map kYesNo{kYesNoTexts, ""};
constexpr std::string_view kYesNoItems[] = {"YES", "NO"};
constexpr scr::Menu kYesNoMenu{.title = {}, .items = kYesNoItems, .clear = true};

/* After the answer: a word of format 53 of its own (NO) has its format edited. */
void slowdown_word(scr::Ctx &)
{
    if (I(kSlowdownGCodes) == 2)
        scr::edit_format(kSlowdownFormat, "     SLOW DOWN CODE");
}

std::string angle_value(scr::Ctx &c)
{
    return *c.var >= 0.0 ? scr::real_string(*c.var, 3) : std::string("NOT VALID");
}

/* The prompt shows the angle as it is kept; R(13) takes the cosine of an angle that changed. */
void maximum_angle(scr::Ctx &c)
{
    const std::string label = scr::label(c.it->text);
    const std::string current = *c.var >= 0.0 ? scr::prompt_real(*c.var, 3) : angle_value(c);
    const double before = *c.var;
    ut200_(c.var, label.data(), current.data(), scr::ftn_len(label),
           scr::ftn_len(current));
    if (*c.var != before)
        R(kDecelCosine) = std::cos(*c.var * kRadians);
}

constexpr scr::Shown kDecelerationTexts[] = {{0, "PREVENT DECELERATION"}, {1, "CAUSE DECELERATION"}};
constexpr scr::Map kDeceleration{kDecelerationTexts, ""};

constexpr scr::Item kSlowdownItems[] = {
    scr::choice("ARE THE SLOW DOWN CODES G CODES ?", Int(kSlowdownGCodes), kYesNo, kYesNoMenu).then(slowdown_word),
    scr::code("CODE FOR SLOWDN/ON (DECEL ACTIVE)", Int::constant(416)),
    scr::code("CODE FOR SLOWDN/OFF (DECEL CANCEL)", Int::constant(415)),
    scr::shown("MAXIMUM ANGLE BEFORE DECELERATION ACTIVATED", angle_value, maximum_angle),
    scr::code("NON-MODAL CODE FOR SLOWDN", Int::constant(414)),
    scr::toggle("FUNCTION OF NON-MODAL CODE", Log(kNonModalDecel), kDeceleration),
    scr::exit_item(),
};
constexpr scr::Screen kSlowdown{
    .title = "     MAJOR WORD SLOWDN (DECELERATION CODES)", .items = kSlowdownItems, .dflt = scr::same_choice(1)};

} // namespace

extern "C" {

void thd100_(void)
{
    if (!cmd::word_valid("THREAD", kThreadValid))
        return;
    cycle_type();
    scr::run(kThread);
}

void slo100_(void)
{
    if (!cmd::word_valid("SLOWDN", kSlowdnValid))
        return;
    double angle = angle_of_cosine();
    scr::Ctx c;
    c.var = &angle;
    scr::run(kSlowdown, c);
}

} // extern "C"

/* ---- the rules ------------------------------------------------------------------------------- */

namespace {

bool thread_valid() { return I(kThreadValid) == 1; }

/* Format 20's field f copied from format 19's, an integer or the decimal point. */
template <int32_t f>
void copy_lead_field()
{
    I(f + kLeadKFormat) = I(f + kLeadFormat);
}

} // namespace

bool thd::lead_output() { return thread_valid() && (I(kLeadOutput) == 1 || I(kLeadOutput) == 2); }
bool thd::lead_i_and_k() { return thread_valid() && I(kLeadOutput) == 1; }
bool thd::lead_e_or_f() { return thread_valid() && I(kLeadOutput) == 2; }
bool thd::lead_k_address() { return lead_i_and_k() && I(kMergingControl) != kMergeByAddress; }

void thd::lead_format_valid() { I(kFmtValid + kLeadFormat) = 1; }
void thd::k_format_valid() { I(kFmtValid + kLeadKFormat) = I(kLeadOutput) == 1 ? 1 : 2; }
void thd::k_digits() { copy_lead_field<kFmtDigits>(); }
void thd::k_decimals() { copy_lead_field<kFmtDecimals>(); }
void thd::k_zero() { copy_lead_field<kFmtZero>(); }
void thd::k_sign() { copy_lead_field<kFmtSign>(); }
void thd::k_address_length() { copy_lead_field<kFmtAddressLength>(); }
void thd::k_point() { md::L(kFmtPoint + kLeadKFormat) = md::L(kFmtPoint + kLeadFormat); }
void thd::k_address() { md::C(kFmtAddress + kLeadKFormat).set("K"); }
void thd::ef_address() { md::C(kLeadAddress).set(md::C(kFmtAddress + kLeadFormat).view()); }
void thd::ef_digits() { I(kLeadDigits) = I(kFmtDigits + kLeadFormat); }
void thd::ef_decimals() { I(kLeadDecimals) = I(kFmtDecimals + kLeadFormat); }

bool thd::incr_not_output() { return thread_valid() && I(kIncrWord) != 1; }
bool thd::decr_not_output() { return thread_valid() && I(kDecrWord) != 1; }
void thd::incr_marker() { R(kIncrMarker) = -1.0; }
void thd::decr_marker() { R(kDecrMarker) = -1.0; }

bool thd::turn_code_not_required() { return thread_valid() && !threading_required(kTurnThreadCode); }
bool thd::face_code_not_required() { return thread_valid() && !threading_required(kFaceThreadCode); }
void thd::turn_marker() { R(kTurnThreadMarker) = -1.0; }
void thd::face_marker() { R(kFaceThreadMarker) = -1.0; }
bool thd::threading_code_required()
{
    return thread_valid() && (threading_required(kTurnThreadCode) || threading_required(kFaceThreadCode));
}
void thd::threading_code_modal()
{
    const int32_t code = threading_required(kTurnThreadCode) ? kTurnThreadCode : kFaceThreadCode;
    set_L(kThreadMCodeModal, I(kCodeModality + code) == 1);
}

bool thd::slowdown_answered()
{
    return I(kSlowdnValid) == 1 && (I(kSlowdownGCodes) == 1 || I(kSlowdownGCodes) == 2);
}
void thd::slowdown_format_valid() { I(kFmtValid + kSlowdownFormat) = I(kSlowdownGCodes) == 2 ? 1 : 2; }
void thd::slowdown_address_only()
{
    set_L(kFmtAddressOnly + kSlowdownFormat, I(kSlowdownGCodes) == 2 && I(kFmtDigits + kSlowdownFormat) == 0);
}
