/*
 * Spindle direction (spn230_) and spindle ranges (spn250_), opened from the SPINDL command's
 * menu.
 *
 * Direction. The direction is tape controlled or not (L(476)); when it is, an M code controls it
 * (L(475)) or the sign of the S code does. The screen's values follow these three states
 * (kDirections): the codes of CLW, CCLW, ON and OFF through their minor word selectors under M
 * code control ("COMBINED WITH RANGE" for CLW and CCLW while the range code is combined with the
 * direction code), the signs of R(896), R(897), R(899) under sign control, "NOT VALID" when not
 * tape controlled. Tape control answered stores L(476) alone: while the direction is not tape
 * controlled its settings stay as they are, shown as NOT VALID or NO, and an item that shows a
 * state in place of its value does nothing when chosen; YES brings them back. Choosing M code or
 * sign control sets the direction values of the control chosen: 3, 4, 5 (M codes) or +1, -1, 0
 * (signs). What the screen shows is not written by showing it: OFF shows a negative R(898) as 0.
 *
 * What the direction's answers derive are rules of consist.cpp: group 11 (spindle direction M)
 * valid exactly while an M code controls a tape controlled direction (spn::direction_group);
 * the direction code with the S code (L(442)) when neither before nor after it is set, while tape
 * controlled (spn::direction_with_s); and the default ON code 122, a copy of the code of the
 * direction R(899) names, wherever that code changes under M code control (spn::on_code).
 * DEFAULT CODE FOR ON answered copies the chosen direction's code and value into the ON code and
 * R(899). A direction word answered not valid makes its code not valid when the word was valid
 * before the answer. The chooser of the default ON code and the one of the direction output mark
 * no item when none matches.
 *
 * Ranges. With the minor word RANGE not valid there is one range: its limits and, when the RPM
 * codes are odd/even or signed by range, the rule of its codes (a rule other than 1 shows as the
 * second word). With RANGE valid, the range data menu lists RANGE CHANGE DATA, one item a range and
 * ENTRY COMPLETE. The five range modes (M codes L(477), combined with the RPM code L(553) or the
 * direction code L(554), odd/even codes L(590), sign of the S code L(682)) exclude each other;
 * switching one on switches the others off (and, but for M codes, L(582) too). What the modes
 * decide while SPINDL and RANGE are valid are rules of consist.cpp, run after every choice: at
 * most 6 ranges with an odd/even or sign mode (spn::hold_ranges), group 15 (spindle range M)
 * valid with M code selection (spn::range_group), and the combined range and direction codes
 * (134..143, 144..153) valid for the ranges in use while the range code is combined with the
 * direction code (spn::combined_code). The menus work with the number of ranges held to 0..10
 * (spn::ranges), and to 6 while an odd/even or sign mode is on, so that a range's rule is never
 * read or written outside the six entries I(1471..1476), I(1637..1642) that hold them. A range's
 * rule other than 1 shows as the second word and is kept until another answer is given. The dwell
 * of a range change, R(107), is asked only while a dwell is required (L(409)): while it shows
 * "NOT REQUIRED" choosing it keeps it.
 *
 * Where this departs from the generator it replaces: machine_data/DEVIATIONS.md.
 */
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/motion.h"
#include "machine_data/editors/spindle.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"

using namespace md::names;

namespace {

using md::I;
using md::L;
using md::Lt;
using md::R;
using md::set_L;
using scr::Int;
using scr::Log;
using scr::Real;

constexpr int kValueWidth = 24;
constexpr int32_t kDirectionGroup = 11, kRangeGroup = 15;
constexpr std::string_view kNotValid = "NOT VALID";

std::string code_text(int32_t n) { return std::string(md::C(kCodeText + n).view()); }

/* ---- direction ----------------------------------------------------------------------------------- */

enum class Control { m_code, sign, none };
Control control()
{
    if (Lt(kSpindleDirOffTape))
        return Control::none;
    return Lt(kSpindleDirByMCode) ? Control::m_code : Control::sign;
}

std::string selector_text(int32_t selector, int32_t code)
{
    std::string t(kValueWidth, ' ');
    ut480_(&selector, &code, t.data(), kValueWidth);
    return t;
}
std::string sign_of(double v) { return v >= 0.0 ? "+" : "-"; }

/* One of the codes CLW, CCLW, ON, OFF: its selector, code, minor word and signed value. */
struct Direction {
    int32_t selector, code;
    std::string_view word;
    int32_t value; /* R(value) under sign control */
    bool by_range; /* shown "COMBINED WITH RANGE" while combined with the range code */
};
constexpr int32_t kOnCode = 122; /* the default ON code */
constexpr Direction kDirections[] = {
    {1054, 123, "CLW", kDirClw, true},
    {1053, 124, "CCLW", kDirCclw, true},
    {1055, kOnCode, "ON", kDirOn, false},
    {1056, 125, "OFF", kDirOff, false},
};
const Direction &direction_of(const scr::Item *it) { return kDirections[it->num]; }

std::string tape_value(scr::Ctx &) { return control() == Control::none ? "NO" : "YES"; }
std::string m_code_value(scr::Ctx &) { return control() == Control::m_code ? "YES" : "NO"; }
std::string sign_value(scr::Ctx &) { return control() == Control::sign ? "YES" : "NO"; }

std::string code_value(scr::Ctx &c)
{
    const Direction &d = direction_of(c.showing);
    switch (control()) {
    case Control::m_code:
        if (d.by_range && Lt(kRangeWithDir))
            return "COMBINED WITH RANGE";
        return selector_text(I(d.selector), d.code);
    case Control::sign: return sign_of(R(d.value));
    case Control::none: break;
    }
    return std::string(kNotValid);
}

std::string off_value(scr::Ctx &)
{
    const Control now = control();
    if (now == Control::m_code)
        return selector_text(I(1056), 125);
    if (I(1056) != 1)
        return std::string(kNotValid);
    return now == Control::sign ? scr::real_string(R(kDirOff) < 0.0 ? 0.0 : R(kDirOff), 0) : code_text(125);
}

std::string change_value(scr::Ctx &)
{
    return control() == Control::none ? std::string(kNotValid) : std::string(scr::yes_no_text(Lt(kDirChangeOff)));
}

std::string output_value(scr::Ctx &)
{
    if (control() == Control::none)
        return "NO";
    if (Lt(kDirBeforeS))
        return "BEFORE THE S CODE";
    if (Lt(kDirAfterS))
        return "AFTER THE S CODE";
    return "WITH THE S CODE";
}

/* The items that act only while the direction is tape controlled (they show a state otherwise),
   and CLW and CCLW, which show "COMBINED WITH RANGE" under M code control while the range code
   is combined with the direction code. */
bool tape_controlled(scr::Ctx &) { return control() != Control::none; }
bool code_shown(scr::Ctx &c)
{
    const Control now = control();
    return now == Control::sign || (now == Control::m_code && !(direction_of(c.it).by_range && Lt(kRangeWithDir)));
}

/* Whether the direction is tape controlled: the answer stores that alone. The direction's
   settings stay as they are while it is not (its items show a state), so that YES brings them
   back as they were. */
void tape_control(scr::Ctx &) { set_L(kSpindleDirOffTape, !Lt(kSpindleDirOffTape)); }

/* M code or sign control, with the direction values of the control chosen. */
void control_mode(scr::Ctx &)
{
    if (Lt(kSpindleDirOffTape))
        return;
    set_L(kSpindleDirByMCode, !Lt(kSpindleDirByMCode));
    const bool m_code = Lt(kSpindleDirByMCode);
    R(kDirClw) = m_code ? 3.0 : 1.0;
    R(kDirCclw) = m_code ? 4.0 : -1.0;
    R(kDirOff) = m_code ? 5.0 : 0.0;
}

/* The signs' questions: the YES answer's value and whether YES is marked for a negative value. */
struct SignQuestion {
    std::string_view title;
    double yes;
};
constexpr SignQuestion kSignQuestions[] = {
    {R"(DOES "+" MEAN CLOCKWISE?)", 1.0},
    {R"(DOES "-" MEAN COUNTERCLOCKWISE?)", -1.0},
};

/* CLW (num 0) or CCLW (num 1): its code under M code control, the meaning of its sign under sign
   control; either way the direction is then tape controlled. Not valid or combined with the
   range code, its code becomes not valid. */
void rotation(scr::Ctx &c)
{
    const Direction &d = direction_of(c.it);
    const bool was_valid = I(d.selector) == 1;
    if (!cmd::word_valid(d.word, d.selector) || Lt(kRangeWithDir)) {
        if (was_valid && I(d.selector) != 1)
            I(kCodeValid + d.code) = 0;
        return;
    }
    if (Lt(kSpindleDirByMCode)) {
        scr::edit_code(d.code, c.it->text);
    } else {
        const SignQuestion &q = kSignQuestions[c.it->num];
        const bool yes_now = (R(d.value) < 0.0) == (q.yes < 0.0);
        R(d.value) = scr::ask_yes_no(q.title, yes_now, false) ? q.yes : -q.yes;
    }
    set_L(kSpindleDirOffTape, false);
}

constexpr std::string_view kOnItems[] = {"DEFAULT ON DIRECTION IS CLW", "DEFAULT ON DIRECTION IS CCLW"};

void default_on(scr::Ctx &c)
{
    const int def = R(kDirOn) == R(kDirClw) ? 1 : R(kDirOn) == R(kDirCclw) ? 2 : 0;
    const int sel = scr::choose(scr::label(c.it->text), kOnItems, def, false);
    if (sel < 1 || sel > 2 || sel == def)
        return;
    const Direction &from = kDirections[sel - 1];
    ut520_(&from.code, &kOnCode);
    R(kDirOn) = R(from.value);
}

void off(scr::Ctx &c)
{
    const bool was_valid = I(1056) == 1;
    if (!cmd::word_valid("OFF", 1056)) {
        if (was_valid)
            I(kCodeValid + 125) = 0;
        return;
    }
    scr::edit_code(125, c.it->text);
}

void change(scr::Ctx &) { set_L(kDirChangeOff, !Lt(kDirChangeOff)); }

constexpr std::string_view kOutputItems[] = {"DIRECTION CODE IS OUTPUT WITH THE S CODE",
                                             "DIRECTION CODE IS OUTPUT BEFORE THE S CODE",
                                             "DIRECTION CODE IS OUTPUT AFTER S CODE"};
constexpr int32_t kOutputs[] = {kDirWithS, kDirBeforeS, kDirAfterS};

void output(scr::Ctx &)
{
    int def = 0;
    for (int i = 3; i >= 1; --i)
        if (Lt(kOutputs[i - 1]))
            def = i;
    const int sel = scr::choose("     SPINDLE DIRECTION AND S CODE OUTPUT", kOutputItems, def, false);
    if (sel < 1 || sel > 3)
        return;
    for (int i = 1; i <= 3; ++i)
        set_L(kOutputs[i - 1], i == sel);
}

constexpr scr::Item kDirectionItems[] = {
    scr::shown("IS SPINDLE DIRECTION TAPE CONTROLLED?", tape_value, tape_control),
    scr::shown("DOES M CODE CONTROL SPINDLE DIRECTION?", m_code_value, control_mode),
    scr::shown("DOES SIGN OF S CODE CONTROL SPINDL DIRECTION?", sign_value, control_mode),
    scr::shown("CODE FOR CLW", code_value, rotation).with(0).acts_if(code_shown),
    scr::shown("CODE FOR CCLW", code_value, rotation).with(1).acts_if(code_shown),
    scr::shown("DEFAULT CODE FOR ON", code_value, default_on).with(2).acts_if(tape_controlled),
    scr::shown("CODE FOR OFF", off_value, off),
    scr::shown("IS A OFF CODE REQUIRED FOR DIRECTION CHANGE?", change_value, change).acts_if(tape_controlled),
    scr::shown("DIRECTION CODE IS OUTPUT IN A BLOCK", output_value, output).acts_if(tape_controlled),
    scr::exit_item(),
};
constexpr scr::Screen kDirection{.title = "     SPINDLE DIRECTION", .items = kDirectionItems};

/* ---- ranges ---------------------------------------------------------------------------------- */

constexpr int kCodedRanges = 6; /* the ranges whose codes can be odd/even or signed */

bool coded() { return Lt(kRpmOddEven) || Lt(kRangeBySign); }

/* The ranges the menus work with: held to 0..10 (6 on a production centre with different
   codes), and to 6 with odd/even or signed codes. */
int ranges() { return coded() ? std::min<int>(spn::ranges(), kCodedRanges) : spn::ranges(); }

/* A range's rule of its codes: odd/even (1, 2) or positive/negative. */
struct Rule {
    int32_t entry; /* I(entry + r) for range r */
    std::string_view words[2];
};
constexpr Rule kOddEven{1470, {"ODD", "EVEN"}};
constexpr Rule kSigned{1636, {"POSITIVE", "NEGATIVE"}};
const Rule &rule() { return Lt(kRpmOddEven) ? kOddEven : kSigned; }

std::string_view rule_text(int32_t v) { return rule().words[v == 1 ? 0 : 1]; }

/* The rule of range r (Item::num): the menu titled "SPINDLE RPM CODES WILL BE". */
void ask_rule(int r)
{
    int32_t &v = I(rule().entry + r);
    const std::span<const std::string_view> items(rule().words);
    const int def = v == 1 ? 1 : 2;
    const int sel = scr::choose(scr::label("SPINDLE RPM CODES WILL BE"), items, def, false);
    if ((sel == 1 || sel == 2) && sel != def)
        v = sel;
}

/* The one range: a rule other than 1 shows as the second word. */
std::string one_rule_value(scr::Ctx &) { return std::string(rule_text(I(rule().entry + 1))); }
void one_rule(scr::Ctx &) { ask_rule(1); }

constexpr scr::Item kOneRangeLimits[] = {
    scr::real("MAXIMUM RPM", Real(kRangeMaxRpm + 1), Int::constant(0)),
    scr::real("MINIMUM RPM", Real(kRangeMinRpm + 1), Int::constant(0)),
};
constexpr scr::Item kOneRangeCoded[] = {kOneRangeLimits[0], kOneRangeLimits[1],
                                        scr::shown("SPINDLE RPM CODES WILL BE", one_rule_value, one_rule),
                                        scr::exit_item()};
constexpr scr::Item kOneRange[] = {kOneRangeLimits[0], kOneRangeLimits[1], scr::exit_item()};
std::span<const scr::Item> one_range_items(scr::Ctx &)
{
    return coded() ? std::span<const scr::Item>(kOneRangeCoded) : std::span<const scr::Item>(kOneRange);
}
constexpr scr::Screen kOneRangeScreen{.title = "     ONLY ONE RANGE", .items = kOneRange, .pick = one_range_items};

/* Range change data. */
constexpr std::string_view kCountItems[] = {"ONE", "TWO", "THREE", "FOUR", "FIVE",
                                            "SIX", "SEVEN", "EIGHT", "NINE", "TEN"};

void number_of_ranges(scr::Ctx &c)
{
    const int most = coded() ? kCodedRanges : spn::most_ranges();
    const std::span<const std::string_view> items(kCountItems, static_cast<size_t>(most));
    const int sel = scr::choose(scr::label(c.it->text), items, I(kSpindleRanges), false);
    if (sel >= 1 && sel <= most)
        I(kSpindleRanges) = sel;
}

std::string dwell_value(scr::Ctx &) { return Lt(kRangeDwellRequired) ? scr::real_string(R(kRangeDwell), 0) : "NOT REQUIRED"; }
void dwell(scr::Ctx &c) { R(kRangeDwell) = scr::ask_real_text(scr::label(c.it->text), R(kRangeDwell), 0); }
bool dwell_required(scr::Ctx &) { return Lt(kRangeDwellRequired); }

/* The range modes and, for each, what switching it on switches off. */
constexpr int32_t kModeSelection = kRangeByMCode, kModeRpm = kRangeWithRpm, kModeDirection = kRangeWithDir,
                  kModeOddEven = kRpmOddEven, kModeSign = kRangeBySign, kCombined = kRangeModeFlag;
struct ModeOff {
    int32_t mode;
    int32_t off[5];
};
constexpr ModeOff kModesOff[] = {
    {kModeSelection, {kModeRpm, kModeDirection, kModeOddEven, kModeSign, 0}},
    {kModeRpm, {kCombined, kModeSelection, kModeDirection, kModeOddEven, kModeSign}},
    {kModeDirection, {kCombined, kModeSelection, kModeRpm, kModeOddEven, kModeSign}},
    {kModeOddEven, {kCombined, kModeSelection, kModeRpm, kModeDirection, kModeSign}},
    {kModeSign, {kCombined, kModeSelection, kModeRpm, kModeDirection, kModeOddEven}},
};

/* After a range mode's flip: on, it switches the others off. */
void exclusive(scr::Ctx &c)
{
    const int32_t mode = c.it->ref.n;
    if (!Lt(mode))
        return;
    for (const ModeOff &m : kModesOff)
        if (m.mode == mode)
            for (int32_t n : m.off)
                if (n > 0)
                    set_L(n, false);
}

constexpr scr::Shown kBlockTexts[] = {{1, "BEFORE THE S CODE"}, {2, "AFTER THE S CODE"}, {3, "WITH THE S CODE"}};
constexpr scr::Map kBlock{kBlockTexts, ""};
constexpr std::string_view kBlockItems[] = {"RANGE CODE IS OUTPUT BEFORE THE S CODE", "RANGE CODE IS OUTPUT AFTER S CODE",
                                            "RANGE CODE IS OUTPUT WITH THE S CODE"};
constexpr scr::Menu kBlockMenu{.title = "     SPINDLE RANGE AND S CODE OUTPUT", .items = kBlockItems};

constexpr scr::Item kChangeItems[] = {
    scr::number("NUMBER OF RANGES", Int(kSpindleRanges)).acts(number_of_ranges),
    scr::toggle("IS DWELL REQUIRED FOR RANGE CHANGE?", Log(kRangeDwellRequired)),
    scr::shown("DWELL TIME IN SECONDS", dwell_value, dwell).acts_if(dwell_required),
    scr::toggle("ARE M CODES VALID FOR RANGE SELECTION?", Log(kModeSelection)).then(exclusive),
    scr::toggle("IS RANGE CODE COMBINED WITH RPM CODE?", Log(kModeRpm)).then(exclusive),
    scr::toggle("IS RANGE CODE COMBINED WITH SP DIR CODE?", Log(kModeDirection)).then(exclusive),
    scr::choice("RANGE CODE IS OUTPUT IN A BLOCK", Int(kRangeCodePlace), kBlock, kBlockMenu),
    scr::toggle("ARE RPM CODES RESTRICTED TO ODD? (EVEN?)", Log(kModeOddEven)).then(exclusive),
    scr::toggle("DOES SIGN OF S CODE DETERMINE RANGE SELECTION", Log(kModeSign)).then(exclusive),
    scr::exit_item(),
};
constexpr scr::Screen kChange{.title = "RANGE CHANGE DATA", .items = kChangeItems};

/* Range r (Ctx::arg[0]). */
std::string rule_value(scr::Ctx &c) { return std::string(rule_text(I(rule().entry + c.arg[0]))); }
void range_rule(scr::Ctx &c) { ask_rule(c.arg[0]); }

/* The limits' items: "MAXIMUM RPM FOR " or "MINIMUM RPM FOR " and the range's item text. */
struct RangeTexts {
    std::string maximum, minimum;
};

void edit_range(int r)
{
    const std::string name = scr::fit("RANGE " + std::to_string(r), 50);
    const RangeTexts t{"MAXIMUM RPM FOR " + name, "MINIMUM RPM FOR " + name};
    std::vector<scr::Item> items = {
        scr::real(t.maximum, Real(kRangeMaxRpm + r), Int::constant(0)),
        scr::real(t.minimum, Real(kRangeMinRpm + r), Int::constant(0)),
    };
    if (coded()) {
        items.push_back(scr::shown("RPM NUMBERS MUST BE", rule_value, range_rule));
    } else if (Lt(kModeDirection)) {
        items.push_back(scr::code("RANGE CODE SPINDLE CLW", Int::constant(133 + r)));
        items.push_back(scr::code("RANGE CODE SPINDLE CCLW", Int::constant(143 + r)));
    } else {
        items.push_back(scr::code("RANGE CODE", Int::constant(165 + r)));
    }
    items.push_back(scr::exit_item());
    const scr::Screen s{.title = {}, .items = items};
    scr::Ctx c;
    c.arg[0] = r;
    c.set_title(name);
    scr::run(s, c);
}

/* The range data menu: RANGE CHANGE DATA, RANGE 1 to RANGE n, ENTRY COMPLETE. */
constexpr std::string_view kDataItems[] = {"RANGE CHANGE DATA", "RANGE 1", "RANGE 2", "RANGE 3", "RANGE 4",
                                           "RANGE 5",           "RANGE 6", "RANGE 7", "RANGE 8", "RANGE 9",
                                           "RANGE 10"};

void range_data()
{
    int def = 1;
    for (;;) {
        const int n = ranges();
        std::vector<std::string_view> items(kDataItems, kDataItems + 1 + n);
        items.push_back("ENTRY COMPLETE");
        const int sel = scr::choose("     RANGE DATA", items, def, true);
        def = sel + 1;
        if (sel == 1) {
            scr::run(kChange);
        } else if (sel >= 2 && sel <= n + 1) {
            edit_range(sel - 1);
        } else if (sel == n + 2) {
            return;
        }
    }
}

} // namespace

extern "C" {

void spn230_(void)
{
    scr::run(kDirection);
}

void spn250_(void)
{
    if (!cmd::word_valid("RANGE", kRangeWord)) {
        set_L(kModeOddEven, scr::ask_yes_no(scr::label("ARE RPM CODES RESTRICTED TO ODD? (EVEN?)"),
                                            Lt(kModeOddEven), false));
        scr::run(kOneRangeScreen);
        return;
    }
    range_data();
}

} // extern "C"

/* ---- what the direction's and the ranges' answers derive (rules of consist.cpp) ---------------- */

bool spn::direction_tape_controlled() { return spindl_valid() && !Lt(kSpindleDirOffTape); }

bool spn::direction_by_m_code() { return direction_tape_controlled() && Lt(kSpindleDirByMCode); }

void spn::direction_group()
{
    I(kGroupValid + kDirectionGroup) = Lt(kSpindleDirByMCode) && !Lt(kSpindleDirOffTape) ? 1 : 0;
}

void spn::direction_with_s()
{
    if (!Lt(kDirBeforeS) && !Lt(kDirAfterS))
        set_L(kDirWithS, true);
}

/* The copy of a code as the rule makes it: every field of the code, and nothing else (the current
   code of its group is the answer's: DEFAULT CODE FOR ON copies with ut520_). */
void spn::on_code()
{
    for (const Direction &d : {kDirections[0], kDirections[1]}) {
        if (R(kDirOn) != R(d.value))
            continue;
        md::C(kCodeText + kOnCode).set(md::C(kCodeText + d.code).view());
        for (int32_t field : {kCodeValid, kCodeType, kCodeModality, kCodeGroup, kCodeLength, kCodeListColumn})
            I(field + kOnCode) = I(field + d.code);
        return;
    }
}

bool spn::ranges_reached() { return spindl_valid() && I(kRangeWord) == 1; }

void spn::hold_ranges()
{
    if (coded() && I(kSpindleRanges) > kCodedRanges)
        I(kSpindleRanges) = kCodedRanges;
}

void spn::range_group() { I(kGroupValid + kRangeGroup) = Lt(kRangeByMCode) ? 1 : 0; }
