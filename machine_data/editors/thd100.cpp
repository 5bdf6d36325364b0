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
 * valid). Choosing I and K makes format 20 format 19's twin; its address becomes K only when the
 * lead changes to I and K, and never on a merging lathe whose heads are told by word address
 * characters (I(1166) = 2), where format 20's address is the turn lead address set for the
 * merging.
 *
 * An answer writes what it derives only when it changes what it derives from, so that an item
 * answered with what it shows changes nothing and a register set valid or not valid in the output
 * validation stays so: the validities of formats 19 and 20 follow the lead's answer when it
 * changes it, format 20's fields (or the E or F address, digits and decimals) follow format 19
 * when the lead or format 19 changed; FINE turned valid makes format 21 valid; INCR or DECR turned
 * valid makes format 22 valid and takes the modifier's address into it, which a changed modifier
 * address does too; INCR (DECR) turned not valid sets the old code number R(82) (R(81)) to -1.0; a
 * threading M code's answer that changes whether it is required, or its code, sets L(557), the
 * old code number R(949) (R(950)) and L(567), the modality of the code required. THREAD turning
 * valid, here or in the validation summary, makes the formats its answers use valid (a rule,
 * thd::derive_thread_formats in commands.h, which the answers that change them run too). Format
 * 22 used to be made valid whenever the screen was built while INCR or DECR is output; here that
 * happens when one of them turns valid, since showing a screen writes nothing, and the answers
 * used to derive what they imply whether or not they changed it (deviations, both). The modifier item
 * loads format 22 from the modifier around its editor (edscreen.h, Through); an edit that keeps
 * the modifier leaves format 22 as it was.
 *
 * Formats 21 and 22 are held by other settings too (holders.h): a wire EDM's secondary axes, a
 * punch's ATANGL, CUTCOM's I,J start-up, P,Q vectors and P code. While another setting holds one,
 * THREAD changes it in no way: FINE made valid and the variable lead modifier's address, format
 * and validity leave it (the modifier keeps its own address and digits, C(93), I(1077), I(1078)),
 * and a line says so where THREAD would take it.
 *
 * SLOWDN sets whether the slowdown codes are G codes (else a word of format 53 of its own), the
 * codes, and the largest change of direction before deceleration starts. The answer to the first
 * question, when it changes it, or an edit of format 53, sets format 53's validity and its
 * address-only flag; SLOWDN turning valid sets the validity too (thd::derive_slowdown_format).
 * A deviation: they used to be set at every answer of that question. R(13) holds the cosine
 * of that angle; the screen works on the angle in degrees, computed once from R(13) when it lies
 * within -1..1 (the angle of a cosine c is the direction of (c, sqrt(1 - c^2)), arctan_) and
 * shown "NOT VALID" otherwise. An answer that changes the angle stores the cosine of the angle
 * the VALID / NOT VALID editor returned into R(13): for NOT VALID that editor returns -1, so the
 * screen shows NOT VALID until it is left and R(13) holds the cosine of -1 degree, which reads
 * back as 1 degree. The prompt shows the angle with the decimals it needs, and the angle typed
 * back as shown keeps R(13) as it is (its cosine would not give R(13) back bit for bit).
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
        const int sel = scr::choose(m, I(1754));
        if (sel == 0 || sel == I(1754))
            return;
        I(1754) = sel;
        clear = false;
    }
}

constexpr int32_t kLead = 19, kK = 20, kFine = 21, kModifier = 22;

std::string lead_value(scr::Ctx &)
{
    if (I(kLeadOutput) == 1)
        return "I AND K";
    return I(kLeadOutput) == 2 ? std::string(md::C(kLeadAddress).view()) : std::string();
}

constexpr std::string_view kLeadItems[] = {"I AND K", "E OR F"};
constexpr scr::Menu kLeadMenu{.title = "HOW IS LEAD OUTPUT?", .items = kLeadItems, .clear = true};

/* The merging control by word address characters, whose turn lead address is format 20's. */
constexpr int32_t kMergeByAddress = 2;

/* How the lead is output, its format, and what follows from them when the answer changed the
   lead or its format. */
void lead(scr::Ctx &)
{
    const ed::Visit visit;
    const int32_t was = I(kLeadOutput);
    scr::set_by_menu(kLeadMenu, &I(kLeadOutput));
    scr::edit_format(kLead, "     FORMAT FOR LEAD");
    const bool lead_changed = I(kLeadOutput) != was;
    if (!lead_changed && !visit.changed({ed::formats(kLead)}))
        return;
    if (I(kLeadOutput) == 1) {
        if (lead_changed) {
            I(kFmtValid + kLead) = I(kFmtValid + kK) = 1;
            if (I(kMergingControl) != kMergeByAddress)
                md::C(kFmtAddress + kK).set("K");
        }
        I(kFmtDigits + kK) = I(kFmtDigits + kLead);
        I(kFmtDecimals + kK) = I(kFmtDecimals + kLead);
        I(kFmtZero + kK) = I(kFmtZero + kLead);
        I(kFmtSign + kK) = I(kFmtSign + kLead);
        md::L(kFmtPoint + kK) = md::L(kFmtPoint + kLead);
        I(kFmtAddressLength + kK) = I(kFmtAddressLength + kLead);
    } else if (I(kLeadOutput) == 2) {
        if (lead_changed) {
            I(kFmtValid + kLead) = 1;
            I(kFmtValid + kK) = 2;
        }
        md::C(kLeadAddress).set(md::C(kFmtAddress + kLead).view());
        I(kLeadDigits) = I(kFmtDigits + kLead);
        I(kLeadDecimals) = I(kFmtDecimals + kLead);
    }
}

/* INCR and DECR: the selector, then the modifier's address or the not-valid marker. */
struct Variable {
    int32_t selector, marker;
};
constexpr Variable kVariables[] = {{735, 82}, {734, 81}}; /* INCR, DECR */

/* After the selector's editor: turned not valid, the old code number -1.0; valid, the modifier's
   address, which format 22 takes when it changed or the selector turned valid (and format 22 is
   THREAD's then, valid). */
void variable_lead(scr::Ctx &c)
{
    const Variable &v = kVariables[c.it->num];
    const bool turned = scr::chosen_changed(c, {ed::ints(v.selector)});
    if (I(v.selector) != 1) {
        if (turned)
            R(v.marker) = -1.0;
        return;
    }
    const md::Field f = md::C(93);
    const std::string before(f.view());
    scr::ask_text(scr::label("FORMAT FOR VARIABLE LEAD MODIFIER"), f.view(), f, false);
    if (!turned && f.view() == before)
        return;
    if (!hold::may_take(kModifier, hold::By::thread))
        return;
    md::C(kFmtAddress + kModifier).set(f.view());
    if (turned)
        I(kFmtValid + kModifier) = 1;
}

/* FINE (num 0) and FINISH (num 1): their selectors and addresses. */
struct Address {
    int32_t selector, address;
};
constexpr Address kAddresses[] = {{740, 8 + kFine}, {741, 92}};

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
    const int32_t was = I(kFineWord);
    if (!cmd::word_valid("FINE", kFineWord) || !hold::may_take(kFine, hold::By::thread))
        return;
    if (was != 1)
        I(kFmtValid + kFine) = 1;
    scr::edit_format(kFine, "     FORMAT FOR FINE");
}

void finish(scr::Ctx &)
{
    if (!cmd::word_valid("FINISH", 741))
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
    return std::string(md::C(93).view());
}

/* The modifier's fields go through format 22 only while no other setting holds it. */
bool modifier_free(scr::Ctx &) { return hold::may_take(kModifier, hold::By::thread); }

constexpr scr::Through kModifierFields[] = {{scr::FormatField::address, Text(93).r},
                                            {scr::FormatField::digits, Int(kLeadModDigits).r},
                                            {scr::FormatField::decimals, Int(kLeadModDecimals).r}};

/* The threading M codes: 265 turning (R(949)), 266 facing (R(950)). A code is required while
   L(557) holds and the code is valid: answering NO makes the code not valid (as an older file's
   code number of -1 does), so each question keeps its own answer, and L(557) stays true while
   either code is required. L(567) follows the modality of the code that is required, the one just
   answered first. */
struct Threading {
    int32_t code, marker;
};
constexpr Threading kThreading[] = {{265, 949}, {266, 950}};

bool threading_required(const Threading &t) { return Lt(kThreadMCode) && fld::code_validity(t.code) == 1; }

void threading_code(scr::Ctx &c)
{
    const Threading &t = kThreading[c.it->num], &other = kThreading[1 - c.it->num];
    const std::string label = scr::label(c.it->text);
    const ed::Visit visit;
    const bool required = threading_required(t);
    const bool yes = scr::ask_yes_no(label, required, true);
    const bool other_required = threading_required(other);
    if (!yes) {
        if (required)
            fld::code_validity(t.code) = 0;
    } else {
        scr::edit_code(t.code, label);
    }
    /* what follows from the answer, when it changed whether the code is required or the code */
    if (yes == required && !visit.changed({ed::codes(t.code)}))
        return;
    if (!yes)
        R(t.marker) = -1.0;
    set_L(557, yes || other_required);
    const int32_t modal = yes || !other_required ? t.code : other.code;
    set_L(567, I(kCodeModality + modal) == 1);
}

constexpr scr::Shown kModalityTexts[] = {{0, "MODAL"}, {1, "NON-MODAL"}};
constexpr scr::Map kModality{kModalityTexts, ""};

constexpr scr::Item kParameters[] = {
    scr::shown("LEAD OUTPUT AS I & K OR E OR F?", lead_value, lead),
    scr::real("MAXIMUM LEAD", Real::dim(21), Int(kFmtDecimals + kLead)),
    scr::real("MINIMUM LEAD", Real::dim(22), Int(kFmtDecimals + kLead)),
    scr::real("MAXIMUM RPM FOR THREADING", Real(kThreadMaxRpm), Int::constant(0)),
    scr::code("G CODE FOR CONSTANT LEAD THREAD", Int::constant(55)),
    scr::selector("G CODE FOR INCREASING LEAD THREAD", Int(kIncrWord), Int::constant(57), "INCR").then(variable_lead).with(0),
    scr::selector("G CODE FOR DECREASING LEAD THREAD", Int(kDecrWord), Int::constant(56), "DECR").then(variable_lead).with(1),
    scr::shown("CHARACTER ADDRESS FOR FINE", address_value, fine).with(0),
    scr::shown("CHARACTER ADDRESS FOR FINISH", address_value, finish).with(1),
    scr::format("FORMAT FOR VARIABLE LEAD MODIFIER", kModifier, kModifierFields)
        .shows(modifier_value)
        .acts_if(modifier_free),
    scr::code("M CODE REQUIRED FOR THREAD TURN?", Int::constant(265)).acts(threading_code).with(0),
    scr::code("M CODE REQUIRED FOR THREAD FACE?", Int::constant(266)).acts(threading_code).with(1),
    scr::toggle("LEAD CODE(I & K OR E OR F) MODALITY", Log(566), kModality),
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

/* After the answer: a word of format 53 of its own (NO) or G codes (YES); its validity follows an
   answer that changed, its address-only flag that or an edit of the format. */
void slowdown_word(scr::Ctx &c)
{
    constexpr int32_t kWord = 53;
    const bool changed = scr::chosen_changed(c, {ed::ints(kSlowdownGCodes)});
    if (I(kSlowdownGCodes) == 2) {
        if (changed)
            I(kFmtValid + kWord) = 1;
        scr::edit_format(kWord, "     SLOW DOWN CODE");
        if (changed || scr::chosen_changed(c, {ed::formats(kWord)}))
            set_L(kFmtAddressOnly + kWord, I(kFmtDigits + kWord) == 0);
    } else if (I(kSlowdownGCodes) == 1 && changed) {
        set_L(kFmtAddressOnly + kWord, false);
        I(kFmtValid + kWord) = 2;
    }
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
    if (!cmd::word_valid("THREAD", 812))
        return;
    cycle_type();
    scr::run(kThread);
}

void slo100_(void)
{
    if (!cmd::word_valid("SLOWDN", 839))
        return;
    double angle = angle_of_cosine();
    scr::Ctx c;
    c.var = &angle;
    scr::run(kSlowdown, c);
}

} // extern "C"

/* ---- the rules ------------------------------------------------------------------------------- */

void thd::derive_thread_formats()
{
    if (I(kThreadValid) != 1)
        return;
    if (I(kLeadOutput) == 1) {
        I(kFmtValid + kLead) = I(kFmtValid + kK) = 1;
    } else if (I(kLeadOutput) == 2) {
        I(kFmtValid + kLead) = 1;
        I(kFmtValid + kK) = 2;
    }
    if (I(kFineWord) == 1 && hold::holder(kFine, hold::By::thread).empty())
        I(kFmtValid + kFine) = 1;
    if ((I(kIncrWord) == 1 || I(kDecrWord) == 1) && hold::holder(kModifier, hold::By::thread).empty())
        I(kFmtValid + kModifier) = 1;
}

void thd::derive_slowdown_format()
{
    constexpr int32_t kSlowdownWord = 839, kWord = 53;
    if (I(kSlowdownWord) != 1)
        return;
    if (I(kSlowdownGCodes) == 2)
        I(kFmtValid + kWord) = 1;
    else if (I(kSlowdownGCodes) == 1)
        I(kFmtValid + kWord) = 2;
}
