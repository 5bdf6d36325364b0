/*
 * Machine tool motion control (mot100_, item 4 of the edit menu): the menu of the motion editors,
 * and the three small editors it holds itself: spline interpolation, linear and rotary axis
 * modality (mot240_, mot270_) and deceleration spans with their overshoot table (dec100_).
 *
 * The menu runs the motion G codes and rapid traverse editors, linear interpolation (the turning
 * screen on a lathe, the milling screen on every other machine, both in turn on a production
 * centre), circular interpolation and the editors below; its default is the item after the last
 * choice.
 *
 * Spline: the output type I(8015) (0 not valid, 1 FANUC,15-MB, 2 SINUMERIK,840D); the NURBS order
 * and knot words, each a validity (I(941), I(942): 1 valid, 2 not) and a format (63, 64) whose
 * editor opens whatever the validity chosen; the knot scale factor R(1264), a whole number (halves
 * away from zero) that never becomes zero or negative: an answer that rounds below 1e-8 keeps the
 * value it replaced; the knot modality L(845).
 *
 * Modality: an axis is modal while its entry is 0; choosing it stores 1 minus the entry. Linear
 * axes X, Y, Z I(2135..2137), and on a four-axis EDM (I(1709) = 2) U and V I(2155), I(2156); rotary
 * axes I(2159), I(2160).
 *
 * Deceleration spans: required when I(792) is 1, not required at 2 or more; below 1 (a file's
 * value) the question marks no answer and an empty answer changes nothing; YES stores 1, NO stores
 * 2 over a value below 2 and leaves 2 or more as it is. I(792) is also the validity of the major
 * word MCHTOL in the validation summary. The rules (consist.cpp): L(689) says the same as I(792)
 * of 1 (deceleration_flag); while the spans are required, R(1095) is the maximum feed rate of the
 * pair before the first pair whose overshoot exceeds the default overshoot R(1094) (the last pair
 * when none does; kept when it is the first), wherever the default overshoot or the table changes
 * (default_overshoot_feed). The spans' constants R(1136), R(1137), the default overshoot R(1094)
 * and the overshoot table: I(1668) pairs k = 1..20 of a maximum feed rate R(1095 + k) and an
 * overshoot R(1115 + k), shown ten to a page. The count is stored held to 0..20, and a count from
 * a file is held to 0..20 wherever the pages and the lookup use it. A pair's two numbers are each
 * shown in 6 characters: xrealc_ fills a field too narrow for a number with '*'.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/motion.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::R;
using scr::Int;
using scr::Log;
using scr::Real;

/* ---- spline interpolation ------------------------------------------------------------------ */

constexpr scr::Shown kSplineTypeTexts[] = {
    {0, "NOT VALID"}, {1, "FANUC,15-MB"}, {2, "SINUMERIK,840D"}};
constexpr scr::Map kSplineTypes{kSplineTypeTexts, ""};
constexpr std::string_view kSplineTypeItems[] = {"FANUC,15-MB", "SINUMERIK,840D", "NOT VALID"};
constexpr int32_t kSplineTypeStores[] = {1, 2, 0};
constexpr scr::Menu kSplineTypeMenu{.title = "SPLINE/NURBS OUTPUT FORMAT",
                                    .items = kSplineTypeItems,
                                    .stores = kSplineTypeStores,
                                    .clear = true};
constexpr int kSplineNotValid = 3;

/* The type menu marks NOT VALID for any type below 1. */
void choose_spline_type(scr::Ctx &)
{
    const int32_t type = I(8015);
    const int def = type < 1 ? kSplineNotValid : (type <= 2 ? type : 0);
    const int sel = scr::choose(kSplineTypeMenu, def);
    if (sel >= 1)
        I(8015) = kSplineTypeStores[sel - 1];
}

/* A NURBS word: "NOT VALID" when its validity is 2, else its format's address characters. */
std::string nurbs_value(int32_t validity, int32_t format)
{
    if (I(validity) == 2)
        return "NOT VALID";
    return std::string(md::C(kFmtAddress + format).view());
}
std::string order_value(scr::Ctx &) { return nurbs_value(941, 63); }
std::string knot_value(scr::Ctx &) { return nurbs_value(942, 64); }
void order_format(scr::Ctx &) { scr::edit_format(63, "     NURBS ORDER FORMAT DEFINITION"); }
void knot_format(scr::Ctx &) { scr::edit_format(64, "     NURBS KNOT FORMAT DEFINITION"); }

constexpr double kSmallest = 1e-8;
constexpr int32_t kKnotDecimals = 1;

/* The knot scale factor: rounded to a whole number; a result below 1e-8 keeps the old value. */
void ask_knot_scale(scr::Ctx &c)
{
    const double before = R(1264);
    const double answer = scr::ask_real(scr::label(c.it->text), before, kKnotDecimals);
    if (answer == before)
        return; /* the factor typed back as it stands is kept, a fraction too */
    const double whole = std::round(answer);
    R(1264) = whole < kSmallest ? before : whole;
}

constexpr scr::Shown kKnotModalityTexts[] = {{1, "MODAL"}, {0, "NOT MODAL"}};
constexpr scr::Map kKnotModality{kKnotModalityTexts, ""};

constexpr scr::Item kSplineItems[] = {
    scr::choice("SPLINE/NURBS OUTPUT TYPE", Int(8015), kSplineTypes, kSplineTypeMenu)
        .acts(choose_spline_type),
    scr::valid("SPLINE/NURBS ORDER", Int(kFmtValid + 63)).shows(order_value).then(order_format),
    scr::valid("SPLINE/NURBS KNOT", Int(kFmtValid + 64)).shows(knot_value).then(knot_format),
    scr::real("KNOT SCALE FACTOR", Real(1264), Int::constant(kKnotDecimals)).acts(ask_knot_scale),
    scr::toggle("KNOT MODALITY", Log(845), kKnotModality),
    scr::exit_item(),
};
constexpr scr::Screen kSpline{.title = "SPLINE INTERPOLATION MOTION PARAMETERS",
                              .items = kSplineItems};

/* ---- axis modality ------------------------------------------------------------------------- */

constexpr scr::Shown kModalTexts[] = {{0, "MODAL"}};
constexpr scr::Map kModality{kModalTexts, "NOT MODAL"};

constexpr scr::Item modality(std::string_view text, int32_t entry)
{
    return scr::toggle(text, Int(entry), scr::Step::one_minus, kModality);
}

constexpr scr::Item kLinearItems[] = {
    modality("X AXIS", 2135), modality("Y AXIS", 2136), modality("Z W OR V AXIS", 2137),
    scr::exit_item(),
};
constexpr scr::Item kLinearEdmItems[] = {
    modality("X AXIS", 2135), modality("Y AXIS", 2136), modality("Z W OR V AXIS", 2137),
    modality("U AXIS", 2155), modality("V AXIS", 2156), scr::exit_item(),
};
constexpr scr::Screen kLinearModality{
    .title = "   LINEAR AXIS MODALITY", .items = kLinearItems, .clear = false};
constexpr scr::Screen kLinearEdmModality{
    .title = "   LINEAR AXIS MODALITY", .items = kLinearEdmItems, .clear = false};

constexpr scr::Item kRotaryItems[] = {
    modality("4th AXIS", 2159), modality("5th AXIS", 2160), scr::exit_item(),
};
constexpr scr::Screen kRotaryModality{
    .title = "   ROTARY AXIS MODALITY", .items = kRotaryItems, .clear = false};

constexpr int32_t kFourAxisEdm = 2;

/* ---- deceleration spans -------------------------------------------------------------------- */

constexpr int32_t kPageSize = 10;
constexpr int32_t kPairDecimals = 4;
constexpr int kPairField = 6;

int32_t pair_count() { return std::clamp(I(kOvershootPairs), 0, kMostOvershootPairs); }

/* One page of the table: its first pair less one is A1, the blanks between a pair's two numbers
   A2. */
std::string pair_value(scr::Ctx &c)
{
    const int32_t k = c.arg[0] + c.showing_number;
    return scr::real_string(R(kOvershootFeed + k), kPairDecimals, kPairField) +
           std::string(static_cast<size_t>(c.arg[1]), ' ') +
           scr::real_string(R(kOvershootAmount + k), kPairDecimals, kPairField);
}

void ask_pair(scr::Ctx &c)
{
    const int32_t k = c.arg[0] + c.item;
    R(kOvershootFeed + k) = scr::ask_real(scr::label("FEEDRATE MAXIMUM"), R(kOvershootFeed + k),
                                      kPairDecimals);
    R(kOvershootAmount + k) = scr::ask_real(scr::label("OVERSHOOT AMOUNT"),
                                           R(kOvershootAmount + k), kPairDecimals);
}

void table_page(int32_t first, int32_t last, int blanks)
{
    std::vector<scr::Item> items;
    for (int32_t k = first; k <= last; ++k)
        items.push_back(scr::shown("     ", pair_value, ask_pair));
    items.push_back(scr::exit_item());
    const scr::Screen page{.title = "     FEED RATE MAXIMUM - OVERSHOOT AMOUNT", .items = items};
    scr::Ctx c;
    c.arg[0] = first - 1;
    c.arg[1] = blanks;
    scr::run(page, c);
}

constexpr int kFirstPageBlanks = 4;
constexpr int kSecondPageBlanks = 5;

void table_entry(scr::Ctx &)
{
    const std::string question = scr::label("ENTER NUMBER OF ENTRIES IN OVERSHOOT TABLE");
    const std::string current = scr::int_string(I(kOvershootPairs));
    const int pw = static_cast<int>(question.size()), cw = static_cast<int>(current.size());
    int32_t count = 0;
    evidc_(question.data(), current.data(), &count, &pw, &cw);
    I(kOvershootPairs) = std::clamp(count, 0, kMostOvershootPairs);
    table_page(1, std::min(I(kOvershootPairs), kPageSize), kFirstPageBlanks);
    if (I(kOvershootPairs) > kPageSize)
        table_page(kPageSize + 1, I(kOvershootPairs), kSecondPageBlanks);
}

constexpr scr::Item kSpanItems[] = {
    scr::real("ACCELERATION CONSTANT INCH PER SEC PER SEC", Real(1136),
              Int::constant(kPairDecimals)),
    scr::real("MACHINE RESPONSE CONSTANT", Real(1137), Int::constant(kPairDecimals)),
    scr::real("ALLOWABLE OVERSHOOT DEFAULT VALUE", Real(kDefaultOvershoot), Int::constant(kPairDecimals)),
    scr::sub("LOAD OVERSHOOT-MAX FEEDRATE TABLE", table_entry),
    scr::exit_item(),
};
constexpr scr::Screen kSpans{.title = "    DECELERATION SPAN PARAMETERS", .items = kSpanItems};

constexpr std::string_view kYesNo[] = {"YES", "NO"};

/* ---- the motion control menu --------------------------------------------------------------- */

void linear(scr::Ctx &)
{
    const bool centre = is_centre_any_flag();
    if (is_lathe() || centre)
        mot210_();
    if (!is_lathe() || centre)
        mot211_();
}

void spline(scr::Ctx &)
{
    scr::run(kSpline);
}

constexpr scr::Item kMenuItems[] = {
    scr::sub("MOTION G CODES", mot230_),
    scr::sub("RAPID TRAVERSE POSITIONING PARAMETERS", mot200_),
    scr::sub("LINEAR INTERPOLATION MOTION PARAMETERS", linear),
    scr::sub("CIRCULAR INTERPOLATION MOTION PARAMETERS", mot220_),
    scr::sub("DECELERATION SPAN PARAMETERS", dec100_),
    scr::sub("LINEAR AXIS MODALITY", mot240_),
    scr::sub("ROTARY AXIS MODALITY", mot270_),
    scr::sub("SPLINE INTERPOLATION MOTION PARAMETERS", spline),
    scr::exit_item(),
};
constexpr scr::Screen kMenu{.title = "    MACHINE TOOL MOTION CONTROL",
                            .items = kMenuItems,
                            .dflt = scr::after_choice(1),
                            .plain = true};

} // namespace

extern "C" {

void mot100_(void)
{
    scr::run(kMenu);
}

void mot240_(void)
{
    scr::Ctx c;
    scr::run(I(kEdmAxes) == kFourAxisEdm ? kLinearEdmModality : kLinearModality, c);
}

void mot270_(void)
{
    scr::run(kRotaryModality);
}

void dec100_(void)
{
    const int def = I(kMchtolValid) == 1 ? 1 : (I(kMchtolValid) >= 2 ? 2 : 0);
    const int sel = scr::choose("    ARE DECELERATION SPANS REQUIRED?", kYesNo, def, true);
    if (sel == 0)
        return;
    if (sel == 2) {
        if (I(kMchtolValid) < 2)
            I(kMchtolValid) = 2;
        return;
    }
    I(kMchtolValid) = 1;
    scr::run(kSpans);
}

} // extern "C"

/* ---- the rules (consist.cpp) -------------------------------------------------------------- */

void ed::deceleration_flag() { md::set_L(kDecelSpans, I(kMchtolValid) == 1); }

void ed::default_overshoot_feed()
{
    if (I(kMchtolValid) != 1)
        return;
    const int32_t n = pair_count();
    int32_t k = n + 1;
    for (int32_t j = 1; j <= n; ++j)
        if (R(kOvershootAmount + j) > R(kDefaultOvershoot)) {
            k = j;
            break;
        }
    if (k > 1)
        R(kOvershootFeed) = R(kOvershootFeed + k - 1);
}
