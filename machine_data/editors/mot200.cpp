/*
 * Motion G codes (mot230_) and rapid traverse positioning (mot200_, with the optional codes of
 * small rapid moves, mot250_, and the letters-only rapid code, mot260_), items 1 and 2 of the
 * motion control menu, with the rules of what their answers derive (motion.h, consist.cpp).
 *
 * Motion G codes: the coarse codes traverse 9, linear 11, clockwise 7, counter-clockwise 8 and
 * spline 70; the fine codes 10, 12, 5, 6. Absolute and incremental mode: the output control
 * I(1048) (1 by G code, 2 by the X,Y,Z and U,V,W words, 3 absolute only, 4 incremental only, 5 by a
 * trailing character C(416) incremental, C(417) absolute, asked whenever it is chosen), the codes
 * 116 and 117, the default mode L(438) (true incremental; not toggled while only one mode is
 * available), whether rotary axes are incremental, I(1050) (1 yes, 2 no; not asked on a plain
 * lathe). Inch and metric codes 120, 121.
 *
 * The rules of the motion G codes: the default codes 1 to 4 are whole copies of the coarse codes
 * 9, 11, 7, 8 (code_copy); I(1049) is 1 while a fine code is valid, else 0; group 10 (I(3383))
 * the larger validity of codes 120 and 121; by the output control, absolute and incremental
 * available (I(1131), I(1132); 1 yes, 2 no), the words telling the mode (L(454)), the default
 * mode held absolute while absolute only and incremental while incremental only, register 38 and
 * group 8 valid while a G code tells the mode and codes 116, 117 held not valid while none does,
 * and the axis formats' trailing characters required while they tell the mode (L(478), L(479),
 * L(481), L(482), on a mill also L(480), L(483); a punch's nibble radius and start angle keep
 * theirs, with a line where the answer makes the trailing characters tell the mode); the linear
 * axes' mode L(87..89) the default mode; the rotary axes' mode L(103), L(104) absolute with the
 * default mode absolute, else by I(1050). A held entry is given back where its condition ends
 * (held.h).
 *
 * Rapid traverse: the feed rate M(6) (I(11) decimal places), the Z positioning mode I(1468), the
 * work plane change L(1), the rapid feed rate code, the optional codes of small moves L(596) (their
 * screen shown while they are used), the canned cycle rapid rate L(595) with M(46) and format 55,
 * its modality L(683), rapid codes at maximum feed rate I(1645) (1 yes, 2 no), modal rapid F codes
 * L(799), the AGIECUT wire codes L(833) with codes 300, 301. Its rules: I(1137) 1 while either
 * optional rate is used, else 2; register 55 valid while the canned cycle rate is output; the
 * optional codes used, I(1138..1140), and while they are not, the numbers of codes 13 and 15
 * (R(1081), R(1082)) held at -1.0; R(3) code 15's number and R(7), code 1's, code 9's (R(915));
 * code 302 a copy of code 301.
 *
 * A rapid feed rate code is kept in one of two sets of entries (rapid moves: L(10), M(47), I(1477),
 * I(1165), L(569), C(348), I(1643), L(572); small rapid moves below the delta distance M(45):
 * L(592), M(48), I(1478), I(1479), L(593), C(349), I(1644), L(594)). It is a feed rate value (its
 * decimal places chosen by I(1477): 1 I(11), 2 I(13), 3 I(15), 4 four, any other value four), a
 * calculated FRN number, a letters-only code, a slash before the coordinates, or, for rapid moves
 * only, a feed rate mode code I(8009) (0 none, 1 to 3 the texts of codes 103 to 105, 4 the current
 * mode). Format 57 is the letters-only code's: valid while either set uses letters, with the
 * letters of the rapid moves' code, else of the small moves' (the rules). A menu answered with
 * nothing (a value from a file that marks no item) changes nothing.
 */
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/held.h"
#include "machine_data/editors/motion.h"
#include "machine_data/model/holders.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/xconv.h"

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

bool code_valid(int32_t n) { return I(kCodeValid + n) == 1; }

/* ---- motion G codes ------------------------------------------------------------------------ */

constexpr scr::Item kCoarseItems[] = {
    scr::code("TRAVERSE MOTION G CODE", Int::constant(kCoarseTraverseCode)),
    scr::code("LINEAR MOTION CONTOURING G CODE", Int::constant(kCoarseLinearCode)),
    scr::code("CIRCULAR INTERPOLATION CLOCKWISE G CODE", Int::constant(kCoarseClwCode)),
    scr::code("CIRCULAR INTERPOLATION COUNTERCLOCKWISE G CODE", Int::constant(kCoarseCclwCode)),
    scr::code("SPLINE INTERPOLATION G CODE", Int::constant(70)),
    scr::exit_item(),
};
constexpr scr::Screen kCoarse{.title = "NORMAL MOTION G CODES (SET/MODE,COARSE)",
                              .items = kCoarseItems};

constexpr scr::Item kFineItems[] = {
    scr::code("TRAVERSE MOTION G CODE", Int::constant(10)),
    scr::code("LINEAR MOTION CONTOURING G CODE", Int::constant(12)),
    scr::code("CIRCULAR INTERPOLATION CLOCKWISE G CODE", Int::constant(5)),
    scr::code("CIRCULAR INTERPOLATION COUNTERCLOCKWISE G CODE", Int::constant(6)),
    scr::shown("SPLINE INTERPOLATION G CODE", nullptr),
    scr::exit_item(),
};
constexpr scr::Screen kFine{.title = "PRECISION CORNERING MOTION G CODES (MODE,FINE)",
                            .items = kFineItems};

/* Absolute and incremental mode. */
enum Mode : int32_t { kByGCode = 1, kByWords, kAbsoluteOnly, kIncrementalOnly, kByTrailing };

constexpr scr::Shown kModeTexts[] = {{kByGCode, "G CODE FOR ABSOL & INCR"},
                                     {kByWords, "XYZ-ABSOL, UVW-INCR"},
                                     {kAbsoluteOnly, "ABSOLUTE MODE ONLY"},
                                     {kIncrementalOnly, "INCREMENTAL MODE ONLY"},
                                     {kByTrailing, "TRAILING CHAR INDICATOR"}};
constexpr scr::Map kModes{kModeTexts, ""};
constexpr std::string_view kLatheWords = "XZ-ABSOL, UW-INCR";

std::string mode_value(scr::Ctx &)
{
    if (I(kAbsIncrMode) == kByWords && is_lathe())
        return std::string(kLatheWords);
    return std::string(scr::map_text(kModes, I(kAbsIncrMode)));
}

constexpr std::string_view kModeTitle = "ABSOLUTE/INCREMENTAL MODE OUTPUT CONTROL";
constexpr std::string_view kModeItems[] = {
    "G CODE DETERMINES ABSOLUTE AND INCREMENTAL MODE",
    "X,Y,Z DETERMINES ABSOL AND U,V,W DETERMINES INCR",
    "ABSOLUTE MODE ONLY",
    "INCREMENTAL MODE ONLY",
    "TRAILING CHARACTER INDICATES ABSOL AND/OR INCR",
};
constexpr std::string_view kLatheModeItems[] = {
    "G CODE DETERMINES ABSOLUTE AND INCREMENTAL MODE",
    "X,Z DETERMINES ABSOL AND U,W DETERMINES INCR",
    "ABSOLUTE MODE ONLY",
    "INCREMENTAL MODE ONLY",
    "TRAILING CHARACTER INDICATES ABSOL AND/OR INCR",
};

constexpr scr::Item kTrailingItems[] = {
    scr::text("TRAILING CHARACTER FOR INCR", scr::Text(kIncrTrail)),
    scr::text("TRAILING CHARACTER FOR ABSOL (USUALLY BLANK)", scr::Text(kAbsTrail)),
    scr::exit_item(),
};
constexpr scr::Screen kTrailing{.title = "TRAILING CHARACTER INDICATES ABSOL AND/OR INCR",
                                .items = kTrailingItems,
                                .value_width = 12,
                                .dflt = scr::after_choice(1)};

/* The output control: the answer is I(1048); what it makes available, which mode is the default
   and which axis formats require the trailing characters follow it (the rules); the trailing
   characters are asked whenever they tell the mode. */
void choose_mode(scr::Ctx &)
{
    const auto items = is_lathe() ? std::span<const std::string_view>(kLatheModeItems)
                               : std::span<const std::string_view>(kModeItems);
    const int32_t before = I(kAbsIncrMode);
    const int sel = scr::choose(kModeTitle, items, I(kAbsIncrMode), false);
    if (sel >= 1)
        I(kAbsIncrMode) = sel;
    if (I(kAbsIncrMode) != kByTrailing)
        return;
    scr::run(kTrailing);
    /* the formats whose trailing characters another setting keeps, named where the trailing
       characters come to tell the mode */
    if (before != kByTrailing)
        for (int32_t f : {4, 5})
            if (!ed::trailing_tells_mode(f))
                hold::may_take(f, hold::By::motion);
}

/* The default mode cannot change while only one mode is available. */
void toggle_default_mode(scr::Ctx &)
{
    if (I(kAbsIncrMode) != kAbsoluteOnly && I(kAbsIncrMode) != kIncrementalOnly)
        set_L(kDefaultIncremental, !Lt(kDefaultIncremental));
}

constexpr scr::Shown kDefaultModeTexts[] = {{1, "INCREMENTAL"}, {0, "ABSOLUTE"}};
constexpr scr::Map kDefaultModes{kDefaultModeTexts, ""};
constexpr scr::Shown kYesNoTexts[] = {{1, "YES"}, {2, "NO"}};
constexpr scr::Map kYesNoByNumber{kYesNoTexts, ""};

constexpr scr::Item kModeControl = scr::sub(kModeTitle, choose_mode, mode_value);
constexpr scr::Item kAbsoluteCode = scr::code("ABSOLUTE MODE G CODE", Int::constant(116));
constexpr scr::Item kIncrementalCode = scr::code("INCREMENTAL MODE G CODE", Int::constant(117));
constexpr scr::Item kDefaultMode =
    scr::toggle("DEFAULT MODE", Log(kDefaultIncremental), kDefaultModes).acts(toggle_default_mode);

constexpr scr::Item kModeScreenItems[] = {
    kModeControl, kAbsoluteCode, kIncrementalCode, kDefaultMode,
    scr::toggle("ROTARY AXIS BE INCREMENTAL", Int(kRotaryIncremental), scr::Step::three_minus, kYesNoByNumber),
    scr::exit_item(),
};
constexpr scr::Item kPlainLatheModeItems[] = {
    kModeControl, kAbsoluteCode, kIncrementalCode, kDefaultMode, scr::exit_item(),
};
constexpr scr::Screen kModeScreen{.title = "   ABSOLUTE AND/OR INCREMENTAL MODE",
                                  .items = kModeScreenItems};
constexpr scr::Screen kPlainLatheModeScreen{.title = "   ABSOLUTE AND/OR INCREMENTAL MODE",
                                            .items = kPlainLatheModeItems};

constexpr scr::Item kInchMetricItems[] = {
    scr::code("INCH FORMAT G CODE", Int::constant(120)),
    scr::code("METRIC FORMAT G CODE", Int::constant(121)),
    scr::exit_item(),
};
constexpr scr::Screen kInchMetric{.title = "INCH AND METRIC G CODES", .items = kInchMetricItems};

void mode_screen(scr::Ctx &) { scr::run(is_plain_lathe() ? kPlainLatheModeScreen : kModeScreen); }

constexpr scr::Item kMotionCodeItems[] = {
    scr::sub("NORMAL MOTION G CODES (SET/MODE,COARSE)", kCoarse),
    scr::sub("PRECISION CORNERING MOTION G CODES (MODE,FINE)", kFine),
    scr::sub("ABSOLUTE AND/OR INCREMENTAL MODE", mode_screen),
    scr::sub("INCH AND METRIC OUTPUT G CODES", kInchMetric),
    scr::exit_item(),
};
constexpr scr::Screen kMotionCodes{.title = "   MOTION G CODES",
                                   .items = kMotionCodeItems,
                                   .dflt = scr::after_choice(1),
                                   .plain = true};

/* ---- rapid feed rate codes ----------------------------------------------------------------- */

/* The entries of one rapid feed rate code (see the opening comment). */
struct RapidCode {
    int32_t value_flag, value, decimals, frn, letters, text, length, slash;
    bool mode_code;      /* rapid moves: the feed rate mode code I(8009) is offered */
    bool needs_optional; /* small moves: the value counts only while L(596) is true */
};
constexpr RapidCode kRapid{10, 47, 1477, 1165, kRapidWord, kRapidLetters, 1643, 572, true, false};
constexpr RapidCode kOptionalRapid{10, 47, 1477, 1165, kRapidWord, kRapidLetters, 1643, 572, false, false};
constexpr RapidCode kSmallRapid{592, 48, 1478, 1479, kSmallRapidWord, kSmallRapidLetters, 1644, 594, false, true};

constexpr std::string_view kLettersPrompt = "LETTER(S) ONLY CODE FOR RAPID TRAVERSE";

enum RapidChoice : int {
    kIpm = 1, kIpr, kFrn, kCurrent, kCalculated, kLetters, kSlash, kModeOnly, kNotRequired
};
constexpr int kNotRequiredOfOptional = 8;

constexpr std::string_view kRapidItems[] = {
    "F CODE IN IPM (G94) MODE FOR RAPID TRAVERSE",
    "F CODE IN IPR (G95) MODE FOR RAPID TRAVERSE",
    "F CODE IN FRN (G93) MODE FOR RAPID TRAVERSE",
    "F CODE IN CURRENT MODE FOR RAPID TRAVERSE",
    "F CODE IS FRN CALCULATED FROM RAPID RATE",
    "LETTER(S) ONLY CODE FOR RAPID TRAVERSE",
    "SLASH PRECEDING COORDINATES FOR RAPID (BANDIT)",
    "FEED RATE MODE CODE ONLY",
    "FEED RATE CODE(S) NOT REQUIRED FOR RAPID TRAVERSE",
};
constexpr std::string_view kOptionalRapidItems[] = {
    "F CODE IN IPM (G94) MODE FOR RAPID TRAVERSE",
    "F CODE IN IPR (G95) MODE FOR RAPID TRAVERSE",
    "F CODE IN FRN (G93) MODE FOR RAPID TRAVERSE",
    "F CODE IN CURRENT MODE FOR RAPID TRAVERSE",
    "F CODE IS FRN CALCULATED FROM RAPID RATE",
    "LETTER(S) ONLY CODE FOR RAPID TRAVERSE",
    "SLASH PRECEDING COORDINATES FOR RAPID (BANDIT)",
    "FEED RATE CODE NOT REQUIRED FOR RAPID TRAVERSE",
};
constexpr std::string_view kFeedModeItems[] = {"IPM (G94) MODE", "IPR (G95) MODE",
                                               "FRN (G93) MODE", "CURRENT MODE"};
constexpr int32_t kFeedModes = 4;

/* The decimal places of a rapid feed rate value, by the mode chosen for it. */
int32_t rapid_decimals(int32_t mode)
{
    switch (mode) {
    case kIpm: return I(kIpmDecimals);
    case kIpr: return I(kIprDecimals);
    case kFrn: return I(kFrnDecimals);
    default: return 4;
    }
}

/* The value text of a rapid feed rate code and the item its chooser marks (0 none). */
struct RapidShown {
    std::string text;
    int dflt;
};
RapidShown rapid_shown(const RapidCode &r)
{
    if (Lt(r.value_flag) && (!r.needs_optional || Lt(kSmallRapidCodes))) {
        const int32_t mode = I(r.decimals);
        return {scr::real_string(M(r.value), rapid_decimals(mode)),
                mode >= kIpm && mode <= kCurrent ? mode : 0};
    }
    if (I(r.frn) == 1)
        return {"CALCULATED FRN NUMBER", kCalculated};
    if (Lt(r.letters))
        return {std::string(md::C(r.text).view()), kLetters};
    if (Lt(r.slash))
        return {"SLASH CODE", kSlash};
    if (!r.mode_code)
        return {"NOT REQUIRED", kNotRequiredOfOptional};
    const int32_t mode = I(8009);
    if (mode == 0)
        return {"NOT REQUIRED", kNotRequired};
    if (mode >= 1 && mode <= 3)
        return {std::string(md::C(kCodeText + 102 + mode).view()), kModeOnly};
    if (mode == kFeedModes)
        return {"CURRENT MODE", kModeOnly};
    return {"", 0};
}

/* A letters-only rapid traverse code asked (not blank) under the prompt into the field; returns
   its length without trailing blanks. */
int32_t ask_letters(std::string_view prompt, md::Field code)
{
    const std::string current(code.view());
    scr::ask_text(scr::label(prompt), current, code, false);
    return static_cast<int32_t>(code.trimmed().size());
}

void choose_rapid(scr::Ctx &c, const RapidCode &r)
{
    const auto items = r.mode_code ? std::span<const std::string_view>(kRapidItems)
                                   : std::span<const std::string_view>(kOptionalRapidItems);
    const std::string title = scr::label(c.it->text);
    const int sel = scr::choose(title, items, rapid_shown(r).dflt, false);
    if (sel == 0)
        return;
    set_L(r.value_flag, false);
    set_L(r.letters, false);
    set_L(r.slash, false);
    I(r.frn) = 0;
    switch (sel) {
    case kIpm:
    case kIpr:
    case kFrn:
    case kCurrent:
        I(r.decimals) = sel;
        set_L(r.value_flag, true);
        M(r.value) = scr::ask_real(title, M(r.value), rapid_decimals(sel));
        break;
    case kCalculated: I(r.frn) = 1; break;
    case kLetters:
        set_L(r.letters, true);
        I(r.length) = ask_letters(kLettersPrompt, md::C(r.text));
        break;
    case kSlash: set_L(r.slash, true); break;
    case kModeOnly:
        if (r.mode_code) {
            const int mode = scr::choose("FEED RATE MODE CODE", kFeedModeItems, I(8009), false);
            if (mode >= 1)
                I(8009) = mode;
        }
        return;
    default: break;
    }
    if (r.mode_code)
        I(8009) = 0;
}

/* ---- optional rapid codes of small moves --------------------------------------------------- */

std::string optional_rapid_value(scr::Ctx &) { return rapid_shown(kOptionalRapid).text; }
void choose_optional_rapid(scr::Ctx &c) { choose_rapid(c, kOptionalRapid); }
std::string small_rapid_value(scr::Ctx &) { return rapid_shown(kSmallRapid).text; }
void choose_small_rapid(scr::Ctx &c) { choose_rapid(c, kSmallRapid); }

void ask_delta_distance(scr::Ctx &c)
{
    M(kRapidDelta) = scr::ask_real(scr::label(c.it->text), M(kRapidDelta), I(kLengthDecimals));
}

constexpr scr::Item kOptionalItems[] = {
    scr::sub("RAPID FEED RATE CODE; DELTA MOVE > DEFINED", choose_optional_rapid,
             optional_rapid_value),
    scr::code("RAPID G CODE, COARSE MODE; DELTA MOVE > DEFINED", Int::constant(kCoarseTraverseCode)),
    scr::code("RAPID G CODE, FINE MODE; DELTA MOVE > DEFINED", Int::constant(10)),
    scr::sub("RAPID FEED RATE CODE; DELTA MOVE < DEFINED", choose_small_rapid, small_rapid_value),
    scr::code("RAPID G CODE, COARSE MODE; DELTA MOVE < DEFINED", Int::constant(15)),
    scr::code("RAPID G CODE, FINE MODE; DELTA MOVE < DEFINED", Int::constant(13)),
    scr::real("RAPID MOTION DELTA DISTANCE FOR OPTIONAL CODES", Real::dim(45), Int::constant(4))
        .acts(ask_delta_distance),
    scr::exit_item(),
};
constexpr scr::Screen kOptional{.title = "  OPTIONAL RAPID G AND FEED RATE CODES",
                                .items = kOptionalItems};

/* ---- rapid traverse ------------------------------------------------------------------------ */

constexpr scr::Shown kZModeTexts[] = {
    {2, "G80 AND R"}, {3, "G87 AND R Z"}, {4, "G80 AND R (CYCLES ONLY)"}};
constexpr scr::Map kZModes{kZModeTexts, "SAME AS XY RAPID"};
constexpr std::string_view kZModeItems[] = {
    "RAPID MOTION G CODE AND Z,V OR W WORD ADDRESS",
    "G80 AND R (RAPID CLEARANCE POINT) WORD ADDRESS",
    "G87 AND R AND Z WORD ADDRESSES",
    "G80 AND R WHILE IN CANNED CYCLES ONLY",
};
constexpr scr::Menu kZModeMenu{.title = {}, .items = kZModeItems};

std::string z_mode_value(scr::Ctx &)
{
    if (is_lathe())
        return "NOT VALID FOR LATHE";
    return std::string(scr::map_text(kZModes, I(1468)));
}

std::string rapid_value(scr::Ctx &) { return rapid_shown(kRapid).text; }
void choose_rapid_code(scr::Ctx &c) { choose_rapid(c, kRapid); }

/* While the optional codes are used their screen is shown. */
void optional_codes(scr::Ctx &)
{
    if (Lt(kSmallRapidCodes))
        mot250_();
}

constexpr std::string_view kCannedRate = "CANNED CYCLE RAPID TRAVERSE";
constexpr scr::Shown kCannedTexts[] = {{1, "OUTPUT IN CANNED CYCLE"},
                                       {0, "NOT OUTPUT IN CANNED CYCLE"}};
constexpr scr::Map kCanned{kCannedTexts, ""};
constexpr std::string_view kCannedItems[] = {"OUTPUT IN CANNED CYCLE",
                                             "NOT OUTPUT IN CANNED CYCLE"};
constexpr int32_t kTrueFalse[] = {1, 0};
constexpr scr::Menu kCannedMenu{
    .title = "   CANNED CYCLE RAPID FEED RATE", .items = kCannedItems, .stores = kTrueFalse};

std::string canned_value(scr::Ctx &)
{
    if (!Lt(kCycleRapid))
        return "NOT REQUIRED";
    return scr::real_string(M(kCycleRapidRate), I(kFmtDecimals + kCycleRapidFormat));
}

/* Output in canned cycles: the rate and its format (register 55, whose validity follows L(595):
   a rule). */
void canned_rate(scr::Ctx &)
{
    if (!Lt(kCycleRapid))
        return;
    M(kCycleRapidRate) = scr::ask_real(scr::label(kCannedRate), M(kCycleRapidRate), I(kIpmDecimals));
    scr::edit_format(kCycleRapidFormat, std::string(kCannedRate) + " WORD ADDRESS FORMAT");
}

constexpr scr::Shown kModalTexts[] = {{1, "MODAL"}, {0, "NOT MODAL"}};
constexpr scr::Map kModal{kModalTexts, ""};

std::string canned_modality(scr::Ctx &)
{
    if (!Lt(kCycleRapid))
        return "NOT APPLICABLE";
    return std::string(scr::map_text(kModal, Lt(kCycleRapidModal) ? 1 : 0));
}
void toggle_canned_modality(scr::Ctx &)
{
    if (Lt(kCycleRapid))
        set_L(683, !Lt(kCycleRapidModal));
}

constexpr scr::Shown kYesTexts[] = {{1, "YES"}};
constexpr scr::Map kYesElseNo{kYesTexts, "NO"};

constexpr scr::Item kWireItems[] = {
    scr::code("RAPID MOTION WITH WIRE", Int::constant(300)),
    scr::code("RAPID MOTION WITHOUT WIRE", Int::constant(kRapidWithoutWire)),
    scr::exit_item(),
};
constexpr scr::Screen kWire{.title = "", .items = kWireItems};

void wire_codes(scr::Ctx &)
{
    if (Lt(833))
        scr::run(kWire);
}

constexpr scr::Item kRapidScreenItems[] = {
    scr::real_text("RAPID MOTION TRAVERSE FEED RATE", Real::dim(6), Int(kIpmDecimals)),
    scr::choice("RAPID Z AXIS POSITIONING MODE", Int(1468), kZModes, kZModeMenu)
        .shows(z_mode_value),
    scr::toggle("WORK PLANE CHANGE FOR TRAVERSE POSITIONING", Log(kPlaneChangeTraverse)),
    scr::sub("RAPID MOTION FEED RATE CODE", choose_rapid_code, rapid_value),
    scr::yes_no("USE OPTIONAL RAPID G & F CODES FOR SMALL RAP MOVES", Log(kSmallRapidCodes))
        .then(optional_codes),
    scr::choice("CANNED CYCLE RAPID TRAVERSE RATE", Log(kCycleRapid), kCanned, kCannedMenu)
        .shows(canned_value)
        .then(canned_rate),
    scr::sub("CANNED CYCLE RAPID TRAVERSE OUTPUT IS", toggle_canned_modality, canned_modality),
    scr::toggle("USE RAPID CODE(S) WHEN FEED RATE AT MAXIMUM", Int(kRapidAtMaxFeed), scr::Step::three_minus,
                kYesElseNo),
    scr::toggle("ARE RAPID F CODES MODAL", Log(799)),
    scr::yes_no("AGIECUT M CODES", Log(833)).then(wire_codes),
    scr::exit_item(),
};
constexpr scr::Screen kRapidScreen{.title = "    RAPID MOTION TRAVERSE POSITIONING PARAMETERS",
                                   .items = kRapidScreenItems};

} // namespace

extern "C" {

void mot230_(void) { scr::run(kMotionCodes); }

void mot200_(void) { scr::run(kRapidScreen); }

void mot250_(void) { scr::run(kOptional); }

void mot260_(const char *prompt, char *code, char *target, int32_t *validity, int32_t *letters,
             int32_t *length, md_ftnlen prompt_len, md_ftnlen code_len, md_ftnlen target_len)
{
    *letters = 1;
    *validity = 1;
    const md::Field text{code, std::max(code_len, 0)};
    const std::string current(text.view());
    scr::ask_text(std::string_view(prompt, static_cast<size_t>(std::max(prompt_len, 0))), current,
                  text, false);
    POST_s_copy(target, code, target_len, text.w);
    *length = static_cast<int32_t>(text.trimmed().size());
}

} // extern "C"

/* ---- the rules (consist.cpp) -------------------------------------------------------------- */

void ed::fine_codes_used()
{
    const bool any = code_valid(kFineTraverseCode) || code_valid(kFineLinearCode) || code_valid(kFineClwCode) ||
                     code_valid(kFineCclwCode);
    I(kFineCoarseValid) = any ? 1 : 0;
}

void ed::inch_metric_group()
{
    I(kGroupValid + kInchMetricGroup) = std::max(I(kCodeValid + kInchCode), I(kCodeValid + kMetricCode));
}

void ed::copy_code_fields(int32_t from, int32_t to)
{
    md::copy_code_fields(from, to);
}

void ed::rapid_traverse_number() { R(kRapidGNumber) = R(kRapidTraverseValue); }

void ed::small_rapid_number() { R(kSmallRapidGNumber) = R(kSmallRapidValue + 1); }

void ed::small_rapid_code_used(int32_t j) { I(kSmallRapidCodesUsed + j) = Lt(kSmallRapidCodes) ? 1 : 2; }

void ed::small_rapid_value(int32_t j)
{
    static Held<double> held[2];
    if (j < 0 || j > 1)
        return;
    if (Lt(kSmallRapidCodes))
        held[j].release(R(kSmallRapidValue + j));
    else
        held[j].hold(R(kSmallRapidValue + j), -1.0);
}

void ed::optional_rates() { I(kOptionalRatesUsed) = Lt(kCycleRapid) || Lt(kSmallRapidCodes) ? 1 : 2; }

void ed::cycle_rapid_register() { I(kFmtValid + kCycleRapidFormat) = Lt(kCycleRapid) ? 1 : 2; }

void ed::letters_register()
{
    I(kFmtValid + kLettersFormat) = Lt(kRapidWord) || Lt(kSmallRapidWord) ? 1 : 2;
}

void ed::letters_address()
{
    if (Lt(kRapidWord))
        md::C(kFmtAddress + kLettersFormat).set(md::C(kRapidLetters).view());
    else if (Lt(kSmallRapidWord))
        md::C(kFmtAddress + kLettersFormat).set(md::C(kSmallRapidLetters).view());
}

/* What each output control makes available (1 yes, 2 no): absolute, incremental. */
namespace {
struct Available {
    int32_t absolute, incremental;
};
bool known_mode(int32_t mode) { return mode >= kByGCode && mode <= kByTrailing; }
Available available(int32_t mode)
{
    return {mode == kIncrementalOnly ? 2 : 1, mode == kAbsoluteOnly ? 2 : 1};
}
} // namespace

void ed::absolute_available()
{
    if (known_mode(I(kAbsIncrMode)))
        I(kAbsoluteAvailable) = available(I(kAbsIncrMode)).absolute;
}

void ed::incremental_available()
{
    if (known_mode(I(kAbsIncrMode)))
        I(kIncrementalAvailable) = available(I(kAbsIncrMode)).incremental;
}

void ed::mode_by_words()
{
    if (known_mode(I(kAbsIncrMode)))
        set_L(kModeByWords, I(kAbsIncrMode) == kByWords);
}

void ed::default_mode()
{
    static Held<Logical> held;
    if (I(kAbsIncrMode) == kAbsoluteOnly)
        held.hold(md::L(kDefaultIncremental), 0);
    else if (I(kAbsIncrMode) == kIncrementalOnly)
        held.hold(md::L(kDefaultIncremental), 1);
    else
        held.release(md::L(kDefaultIncremental));
}

void ed::axis_mode(int32_t a) { set_L(kAxisIncremental + a, Lt(kDefaultIncremental)); }

void ed::rotary_axis_mode(int32_t a)
{
    if (!Lt(kDefaultIncremental))
        set_L(kRotaryAxisIncremental + a, false);
    else if (I(kRotaryIncremental) == 1 || I(kRotaryIncremental) == 2)
        set_L(kRotaryAxisIncremental + a, I(kRotaryIncremental) == 1);
}

void ed::mode_register() { I(kFmtValid + kModeRegister) = I(kAbsIncrMode) == kByGCode ? 1 : 2; }

void ed::mode_code(int32_t n)
{
    static Held<int32_t> held[2];
    if (n != kAbsModeCode && n != kIncrModeCode)
        return;
    Held<int32_t> &h = held[n - kAbsModeCode];
    if (I(kAbsIncrMode) == kByGCode)
        h.release(I(kCodeValid + n));
    else
        h.hold(I(kCodeValid + n), 0);
}

void ed::mode_group() { I(kGroupValid + kModeGroup) = I(kAbsIncrMode) == kByGCode ? 1 : 0; }

bool ed::trailing_tells_mode(int32_t f)
{
    if (I(kAbsIncrMode) != kByTrailing || f < 1 || f > 6)
        return false;
    if ((f == 3 || f == 6) && !is_mill())
        return false;
    return !(f >= 4 && punch_radius_angle()); /* a punch's nibble radius and start angle */
}

void ed::trailing_required(int32_t f)
{
    static Held<Logical> held[6];
    if (f < 1 || f > 6)
        return;
    if (trailing_tells_mode(f))
        held[f - 1].hold(md::L(kFmtTrailRequired + f), 1);
    else
        held[f - 1].release(md::L(kFmtTrailRequired + f));
}
