/*
 * Dwell, from point and axis limit editors: the major words DELAY (dly100_), FROM (frm100_) and
 * CHECK (chk100_), run from the postprocessor command menu.
 *
 * DELAY chooses how a dwell goes out: a G code and a word with the time (type 1), the word only
 * (type 2) or the G code only (type 3); I(908) holds 1 for a word, 2 for the G code only, and is
 * also the validity of format 30. With a word, the dwell mode I(1026) (seconds, revolutions,
 * either by the feed rate mode, inverse time) decides which G codes (412 seconds, 413
 * revolutions), formats and limits follow. The G codes that the chosen type and mode leave unused
 * are made not valid (I(3885), I(3886)); nothing here makes them valid again but the code
 * editor. The three time formats are edited through format 30 as a working copy of their digits
 * and decimals (I(1022)/I(1023) seconds, I(1024)/I(1025) revolutions, I(1163)/I(1164) inverse
 * time); the seconds limits are shown with more places when the conversion factor R(1090) is
 * above 1 (two more below 100, three from 100 on); the canned cycle dwell shows the same seconds
 * limits screen (dly::seconds_limits). The type offered first is 2 when code 412's
 * validity entry is negative (as the generator always did, though no editor stores a negative
 * validity), else 1 when I(908) is 1, else 3.
 *
 * FROM edits the default from point M(50..54) of the machine's axes, each shown with the
 * decimals of its axis format, and when it is output, I(8016) (0 only in alignment blocks,
 * 1 always, 2 never); the screen marks the item after the one chosen last. A machine type outside
 * 0 to 3 (from a file) gets the mill's screen.
 *
 * CHECK edits the default minimum and maximum machine coordinates of the linear axes X, Y, Z, U,
 * V, W (M(28)/M(29) to M(38)/M(39), maximum first). Items go in pairs, minimum first: item k
 * edits the minimum (k odd) or the maximum (k even) of the axis (k + 1) / 2 in that order,
 * whatever its label says (a lathe labels its first pair Z); an axis whose format is not valid
 * shows "NOT A VALID AXIS" and choosing it asks nothing, so its limits stay. A wire EDM with its secondary plane
 * (I(1709) = 2) shows U and V, or Q and R when the plane is the inclination of the wire
 * (I(1710) = 3), by formats 21 and 22, and no W.
 */
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/dly100.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using fld::code_validity;

using md::I;
using scr::A1;
using scr::Int;
using scr::Real;

constexpr int kValueWidth = 24;

/* ---- DELAY --------------------------------------------------------------------------------- */

constexpr int32_t kSecondsCode = 412, kRevolutionsCode = 413;

constexpr std::string_view kTypeTitle = "     DWELL OUTPUT TYPE";
constexpr std::string_view kTypeItems[] = {"G CODE AND WORD ADDRESS FORMAT FOR TIME",
                                           "WORD ADDRESS FORMAT FOR TIME ONLY", "G CODE ONLY"};
enum Type { kCodeAndWord = 1, kWordOnly = 2, kCodeOnly = 3 };

constexpr std::string_view kModeItems[] = {"SECONDS ONLY", "REVOLUTIONS ONLY",
                                           "SECONDS OR REVS, DEPENDENT UPON FEED RATE MODE",
                                           "INVERSE TIME (1/TIME) ONLY"};
constexpr scr::Menu kModeMenu{.title = "     DWELL OUTPUT MODE", .items = kModeItems, .clear = true};
enum Mode { kSeconds = 1, kRevolutions = 2, kEither = 3, kInverse = 4 };

constexpr scr::Item kCodeOnlyItems[] = {
    scr::code("G CODE FOR DWELL", Int::constant(kSecondsCode)),
    scr::exit_item(),
};
constexpr scr::Screen kCodeOnlyScreen{.title = "     DWELL G CODE", .items = kCodeOnlyItems, .clear = false};

constexpr std::string_view kCodeTitle = "     DWELL G CODE OUTPUT FORMAT";
constexpr scr::Item kSecondsCodeItem = scr::code("G CODE FOR DWELL SECONDS", Int::constant(kSecondsCode));
constexpr scr::Item kRevolutionsCodeItem =
    scr::code("G CODE FOR DWELL REVOLUTIONS", Int::constant(kRevolutionsCode));
constexpr scr::Item kSecondsCodeItems[] = {kSecondsCodeItem, scr::exit_item()};
constexpr scr::Item kRevolutionsCodeItems[] = {kRevolutionsCodeItem, scr::exit_item()};
constexpr scr::Item kBothCodeItems[] = {kSecondsCodeItem, kRevolutionsCodeItem, scr::exit_item()};
constexpr scr::Screen kSecondsCodeScreen{.title = kCodeTitle, .items = kSecondsCodeItems};
constexpr scr::Screen kRevolutionsCodeScreen{.title = kCodeTitle, .items = kRevolutionsCodeItems};
constexpr scr::Screen kBothCodeScreen{.title = kCodeTitle, .items = kBothCodeItems, .clear = false};

/* The seconds are shown with more places when the conversion factor scales them up. */
void seconds_decimals(scr::Ctx &c)
{
    const double factor = md::R(kDwellSecFactor);
    const long long extra = factor <= 1.0 ? 0 : factor < 100.0 ? 2 : 3;
    const long long d = static_cast<long long>(I(kDwellSecDecimals)) + extra;
    c.arg[0] = static_cast<int32_t>(d > INT32_MAX ? INT32_MAX : d);
}

constexpr scr::Item kSecondsLimitItems[] = {
    scr::real_text("MAXIMUM SECONDS DWELL", Real(kDwellSecMax), Int::of(A1)),
    scr::real_text("MINIMUM SECONDS DWELL", Real(kDwellSecMin), Int::of(A1)),
    scr::real_text("CONVERSION FACTOR FOR SECONDS (BRIDGEPORT)", Real(kDwellSecFactor), Int::constant(6)),
    scr::toggle("CONVERSION FACTOR VALID FOR CYCLES", scr::Log(842)),
    scr::exit_item(),
};
constexpr scr::Item kRevolutionLimitItems[] = {
    scr::real_text("MAXIMUM REVOLUTIONS DWELL", Real(kDwellRevMax), Int(kDwellRevDecimals)),
    scr::real_text("MINIMUM REVOLUTIONS DWELL", Real(kDwellRevMin), Int(kDwellRevDecimals)),
    scr::exit_item(),
};
constexpr scr::Item kInverseLimitItems[] = {
    scr::real_text("MAXIMUM VALUE FOR DWELL", Real(kDwellInvMax), Int(kDwellInvDecimals)),
    scr::real_text("MINIMUM VALUE FOR DWELL", Real(kDwellInvMin), Int(kDwellInvDecimals)),
    scr::exit_item(),
};

/* One kind of dwell time: its format (digits and decimals, edited through format 30) and its
   limits. */
struct Dwell {
    int32_t digits, decimals;
    std::string_view format_title;
    scr::Screen limits;
};
constexpr int32_t kDwellFormat = 30;
constexpr Dwell kSecondsDwell{kDwellSecDigits, kDwellSecDecimals, "DWELL SECONDS FORMAT",
                              {.title = "     DWELL SECONDS LIMITS",
                               .items = kSecondsLimitItems,
                               .clear = false,
                               .before = seconds_decimals}};
constexpr Dwell kRevolutionsDwell{
    1024, kDwellRevDecimals, "DWELL REVOLUTIONS FORMAT",
    {.title = "     DWELL REVOLUTIONS LIMITS", .items = kRevolutionLimitItems, .clear = false}};
constexpr Dwell kInverseDwell{
    1163, kDwellInvDecimals, "DWELL INVERSE TIME (I/T) FORMAT",
    {.title = "     DWELL INVERSE TIME LIMITS", .items = kInverseLimitItems, .clear = false}};

void edit_dwell(const Dwell &d)
{
    I(kFmtDigits + kDwellFormat) = I(d.digits);
    I(kFmtDecimals + kDwellFormat) = I(d.decimals);
    scr::edit_format(kDwellFormat, d.format_title);
    I(d.digits) = I(kFmtDigits + kDwellFormat);
    I(d.decimals) = I(kFmtDecimals + kDwellFormat);
    scr::Ctx c;
    scr::run(d.limits, c);
}

/* ---- FROM ---------------------------------------------------------------------------------- */

constexpr scr::Shown kWhenTexts[] = {{0, "ONLY IN ALIGNMENT BLOCK"}, {1, "ALWAYS"}, {2, "NEVER"}};
constexpr scr::Map kWhen{kWhenTexts, ""};
constexpr std::string_view kWhenItems[] = {"ONLY IN ALIGNMENT BLOCKS", "ALWAYS", "NEVER"};
constexpr int32_t kWhenStores[] = {0, 1, 2};
constexpr scr::Menu kWhenMenu{.title = {}, .items = kWhenItems, .stores = kWhenStores};

/* Coordinate n of the from point, M(49 + n), with the decimals of its axis format. */
constexpr scr::Item from_axis(std::string_view text, int32_t n)
{
    constexpr int32_t kDecimals[] = {214, 215, 216, 230, 231}; /* formats 1, 2, 3, 17, 18 */
    return scr::real(text, Real::dim(49 + n), Int(kDecimals[n - 1]));
}
constexpr scr::Item from_when(std::string_view text) { return scr::choice(text, Int(8016), kWhen, kWhenMenu); }

constexpr scr::Item kFromLathe[] = {from_axis("Z AXIS", 1), from_axis("X AXIS", 2),
                                    from_when("OUTPUT Z X IN THE NEXT MOTION"), scr::exit_item()};
constexpr scr::Item kFromMill[] = {from_axis("X AXIS", 1),   from_axis("Y AXIS", 2),
                                   from_axis("Z AXIS", 3),   from_axis("4TH AXIS", 4),
                                   from_axis("5TH AXIS", 5), from_when("OUTPUT X Y Z IN THE NEXT MOTION"),
                                   scr::exit_item()};
constexpr scr::Item kFromFlat[] = {from_axis("X AXIS", 1), from_axis("Y AXIS", 2),
                                   from_when("OUTPUT X Y IN THE NEXT MOTION"), scr::exit_item()};

constexpr scr::Screen from_screen(std::span<const scr::Item> items)
{
    return {.title = " DEFAULT FROM POINT",
            .items = items,
            .clear = false,
            .dflt = scr::after_choice(static_cast<int>(items.size()))};
}
constexpr scr::Screen kFromLatheScreen = from_screen(kFromLathe);
constexpr scr::Screen kFromMillScreen = from_screen(kFromMill);
constexpr scr::Screen kFromFlatScreen = from_screen(kFromFlat);

/* ---- CHECK --------------------------------------------------------------------------------- */

constexpr std::string_view kNotAxis = "NOT A VALID AXIS";

/* Whether axis a (1..6: X, Y, Z, U, V, W) has a valid format: X, Y, Z by formats 1 to 3; U, V, W
   by formats 7 to 9, or on a wire EDM's secondary plane U and V (Q and R) by formats 21 and 22
   and no W. */
bool axis_valid(int a)
{
    if (a <= 3)
        return I(kFmtValid + a) == 1;
    if (I(kEdmAxes) == 2)
        return a <= 5 && I(kFmtValid + 17 + a) == 1;
    return I(kFmtValid + 3 + a) == 1;
}

/* Item k's entry: the minimum (k odd) or maximum (k even) of axis (k + 1) / 2. */
double &limit_of(int k)
{
    const int a = (k + 1) / 2;
    return k % 2 == 1 ? md::M(kAxisLimitMin + 2 * a) : md::M(kAxisLimitMax + 2 * a);
}

std::string limit_text(int k)
{
    if (!axis_valid((k + 1) / 2))
        return std::string(kNotAxis);
    return scr::real_string(limit_of(k), I(kLengthDecimals), kValueWidth);
}

std::string limit_value(scr::Ctx &c) { return limit_text(c.showing->num); }
void limit_edit(scr::Ctx &c)
{
    const int k = c.it->num;
    limit_of(k) = scr::ask_real_text(scr::label(c.it->text), limit_of(k), I(kLengthDecimals));
}
bool limit_of_an_axis(scr::Ctx &c) { return axis_valid((c.it->num + 1) / 2); }

using Labels = std::string_view[12];
constexpr std::array<scr::Item, 13> limit_items(const Labels &labels)
{
    std::array<scr::Item, 13> a{};
    for (int k = 1; k <= 12; ++k)
        a[static_cast<size_t>(k - 1)] = scr::shown(labels[k - 1], limit_value, limit_edit).with(k).acts_if(limit_of_an_axis);
    a[12] = scr::exit_item();
    return a;
}

constexpr std::string_view kX[2] = {"XAXIS MINIMUM MACHINE COORDINATE", "XAXIS MAXIMUM MACHINE COORDINATE"};
constexpr std::string_view kY[2] = {"YAXIS MINIMUM MACHINE COORDINATE", "YAXIS MAXIMUM MACHINE COORDINATE"};
constexpr std::string_view kZ[2] = {"ZAXIS MINIMUM MACHINE COORDINATE", "ZAXIS MAXIMUM MACHINE COORDINATE"};
constexpr std::string_view kU[2] = {"UAXIS MINIMUM MACHINE COORDINATE", "UAXIS MAXIMUM MACHINE COORDINATE"};
constexpr std::string_view kW[2] = {"WAXIS MINIMUM MACHINE COORDINATE", "WAXIS MAXIMUM MACHINE COORDINATE"};
constexpr std::string_view kVMax = "VAXIS MAXIMUM MACHINE COORDINATE";

constexpr Labels kMillLabels = {kX[0], kX[1], kY[0], kY[1], kZ[0], kZ[1],
                                kU[0], kU[1], "VAXIS MINUMUM MACHINE COORDINATE", kVMax, kW[0], kW[1]};
constexpr Labels kPlaneLabels = {kX[0], kX[1], kY[0], kY[1], kZ[0], kZ[1],
                                 kU[0], kU[1], "VAXIS MINIMUM MACHINE COORDINATE", kVMax, kW[0], kW[1]};
constexpr Labels kInclinationLabels = {kX[0],
                                       kX[1],
                                       kY[0],
                                       kY[1],
                                       kZ[0],
                                       kZ[1],
                                       "QAXIS MINIMUM MACHINE COORDINATE",
                                       "QAXIS MAXIMUM MACHINE COORDINATE",
                                       "RAXIS MINIMUM MACHINE COORDINATE",
                                       "RAXIS MAXIMUM MACHINE COORDINATE",
                                       kW[0],
                                       kW[1]};
constexpr Labels kLatheLabels = {kZ[0], kZ[1], kX[0], kX[1], kNotAxis, kNotAxis,
                                 kW[0], kW[1], kU[0], kU[1], kNotAxis, kNotAxis};

constexpr auto kMillLimits = limit_items(kMillLabels);
constexpr auto kPlaneLimits = limit_items(kPlaneLabels);
constexpr auto kInclinationLimits = limit_items(kInclinationLabels);
constexpr auto kLatheLimits = limit_items(kLatheLabels);

std::span<const scr::Item> limit_screen_items(scr::Ctx &)
{
    if (is_lathe())
        return kLatheLimits;
    if (I(kEdmAxes) != 2)
        return kMillLimits;
    return I(kEdmSecondaryMode) == 3 ? std::span<const scr::Item>(kInclinationLimits) : std::span<const scr::Item>(kPlaneLimits);
}
constexpr scr::Screen kLimits{.title = "    DEFAULT LINEAR AXIS LIMITS",
                              .items = kMillLimits,
                              .clear = false,
                              .pick = limit_screen_items};

} // namespace

namespace dly {
void seconds_limits()
{
    scr::Ctx c;
    scr::run(kSecondsDwell.limits, c);
}
} // namespace dly

extern "C" {

void dly100_(void)
{
    if (!cmd::word_valid("DELAY", kDelayValid))
        return;
    const int def = code_validity(kSecondsCode) < 0 ? kWordOnly : I(kFmtValid + 30) == 1 ? kCodeAndWord : kCodeOnly;
    const int type = scr::choose(kTypeTitle, kTypeItems, def, true);
    scr::Ctx c;
    if (type == kCodeOnly) {
        scr::run(kCodeOnlyScreen, c);
        code_validity(kRevolutionsCode) = 0;
        I(kFmtValid + 30) = 2;
        return;
    }
    if (type != kCodeAndWord && type != kWordOnly)
        return;
    if (type == kWordOnly)
        code_validity(kSecondsCode) = 0;
    scr::set_by_menu(kModeMenu, &I(kDwellMode));
    const int32_t mode = I(kDwellMode);
    if (type == kCodeAndWord) {
        if (mode == kSeconds || mode == kInverse) {
            scr::run(kSecondsCodeScreen, c);
            code_validity(kRevolutionsCode) = 0;
        } else if (mode == kRevolutions) {
            scr::run(kRevolutionsCodeScreen, c);
            code_validity(kSecondsCode) = 0;
        } else if (mode == kEither) {
            scr::run(kBothCodeScreen, c);
        }
    }
    I(kFmtValid + 30) = 1;
    if (mode == kSeconds || mode == kEither)
        edit_dwell(kSecondsDwell);
    if (mode == kRevolutions || mode == kEither)
        edit_dwell(kRevolutionsDwell);
    if (mode == kInverse)
        edit_dwell(kInverseDwell);
}

void frm100_(void)
{
    scr::Ctx c;
    switch (I(kMachineType)) {
    case 0: scr::run(kFromLatheScreen, c); return;
    case 2:
    case 3: scr::run(kFromFlatScreen, c); return;
    default: scr::run(kFromMillScreen, c); return;
    }
}

void chk100_(void)
{
    if (!cmd::word_valid("CHECK", 799))
        return;
    scr::run(kLimits);
}

} // extern "C"
