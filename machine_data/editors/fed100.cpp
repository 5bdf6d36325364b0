/*
 * Feed rate editors: the major word FEDRAT (fed100_, and fed101_ on a wire EDM), run from the
 * postprocessor command menu, with the minimum/maximum pair (fed200_), the extended FRN
 * (fed210_) and the distance calculation method (fed220_).
 *
 * FEDRAT sets whether feed rates are output at all (I(902), also the validity of format 24), in
 * which modes (units per minute I(3576), per revolution I(3577), inverse time FRN I(3578), and
 * degrees per minute, in use when the rotary contouring I(954) or rapid I(1755) mode is 3), with
 * which formats (C(105) with I(10), I(11); C(106) with I(12), I(13); C(107) with I(14), I(15);
 * C(105) with I(16), I(17)), limits (M(2)/M(3), M(4)/M(5), R(923)/R(924), R(1)/R(856), maximum
 * first) and G codes (103 to 106, valid as a group through I(3378)); then the miscellaneous data:
 * default mode I(1480) and rate M(1), output frequencies I(1688..1690), the canned cycle feed
 * address L(684)/C(400), I(1703), the distance method, the K factor R(1159), extended FRN. Every
 * answer on that screen, ENTRY COMPLETE included, marks it answered (L(697)).
 *
 * The FEEDRATE PARAMETERS screen has 2 items while feed rates are not tape controlled, else 14,
 * or 18 with the feed rate G codes; its last item is always ENTRY COMPLETE, so its items are
 * picked before each display from one list of 17. An item whose condition does not hold (its
 * mode not valid, no rotary 4th axis, degrees per minute not in use) shows "NOT VALID" and does
 * nothing. Every feed rate format is edited through format 24 as a working copy: the mode's
 * address, digits and decimals are copied in, the format editor runs, and they are copied back
 * when it changed one of them, so format 24 keeps the feed rate format changed last; a mode's
 * format left as it was puts format 24's three fields back as they were.
 *
 * The screens speak in the units of the data: IPM and IPR for inches (L(756)), MMPM and MMPR
 * for millimetres, in every text built from them; each table is written once for the unit words
 * and made for both units at compile time.
 *
 * A rotary contouring or rapid mode of 0 (I(954), I(1755)) is shown as 1, IPM, without being
 * written by showing it; its chooser marks no item, so an empty answer keeps the 0. A mode or
 * frequency outside its chooser's set shows blank and its chooser marks no item (an empty answer
 * keeps it). The extended FRN digit counts I(1290), I(1291) are stored as entered; R(951), R(952)
 * are shown with I(1291) places, held to their field.
 *
 * A minimum and maximum pair (fed200_): the smallest rate is 10 to the power -decimals as the
 * number typed; a maximum not above it is not taken, a minimum at or below it becomes it, and the
 * two are kept in order. The value held typed back is no answer: it changes nothing.
 */
#include "machine_data/editors/fed100.h"

#include <array>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/mdnum.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using scr::Int;
using scr::Log;
using scr::Real;
using scr::Text;

constexpr int kValueWidth = 24;

/* ---- conditions ------------------------------------------------------------------------------ */

bool tape_controlled() { return I(kFmtValid + 24) == 1; }
bool rotary_4th() { return I(kFmtValid + 17) == 1 && I(kRotaryPlane + 1) != 0; }
bool rotary_5th() { return I(kFmtValid + 18) == 1 && I(kRotaryPlane + 2) != 0; }

bool ipm_valid(scr::Ctx &) { return I(kFeedIpmValid) == 1; }
bool ipr_valid(scr::Ctx &) { return I(kCodeValid + 104) == 1; }
bool frn_valid(scr::Ctx &) { return I(kFeedFrnValid) == 1; }
bool dpm(scr::Ctx &) { return dpm_in_use(); }
bool rotary(scr::Ctx &) { return rotary_4th(); }
bool g_codes_valid(scr::Ctx &) { return I(kGroupValid + 5) == 1; }

/* ---- unit words ------------------------------------------------------------------------------ */

struct Words {
    std::string_view pm, pr;
    std::string_view pm_format, pr_format;
    std::string_view pm_limits, pr_limits;
    std::string_view pm_code, pr_code;
    std::string_view pm_frequency, pr_frequency;
};
constexpr Words kInch{"IPM",
                      "IPR",
                      "IPM FORMAT",
                      "IPR FORMAT",
                      "IPM MINIMUN/MAXIMUM",
                      "IPR MINIMUN/MAXIMUM",
                      "IPM FEEDRATE G CODE",
                      "IPR FEEDRATE G CODE",
                      "IPM FEEDRATE OUTPUT FREQUENCY",
                      "IPR FEEDRATE OUTPUT FREQUENCY"};
constexpr Words kMetric{"MMPM",
                        "MMPR",
                        "MMPM FORMAT",
                        "MMPR FORMAT",
                        "MMPM MINIMUN/MAXIMUM",
                        "MMPR MINIMUN/MAXIMUM",
                        "MMPM FEEDRATE G CODE",
                        "MMPR FEEDRATE G CODE",
                        "MMPM FEEDRATE OUTPUT FREQUENCY",
                        "MMPR FEEDRATE OUTPUT FREQUENCY"};

const Words &words() { return inches() ? kInch : kMetric; }

constexpr std::string_view kFrn = "FRN (INVERSE TIME)";
constexpr std::string_view kDpm = "DEGREES PER MINUTE";
constexpr std::string_view kXyRapid = "X&Y RAPID FEEDRATE MODE";

/* ---- value texts ------------------------------------------------------------------------------ */

constexpr scr::Shown kYesTexts[] = {{1, "YES"}};
constexpr scr::Map kYesIfOne{kYesTexts, "NO"};
constexpr scr::Shown kValidTexts[] = {{1, "VALID"}};
constexpr scr::Map kValidIfOne{kValidTexts, "NOT VALID"};

/* The output modes in use: their words, each followed by a blank; DPM only with FRN. */
std::string modes_value(scr::Ctx &)
{
    const Words &w = words();
    std::string t;
    if (I(kFeedIpmValid) == 1)
        (t += w.pm) += ' ';
    if (I(kCodeValid + 104) == 1)
        (t += w.pr) += ' ';
    if (I(kFeedFrnValid) == 1)
        t += "FRN ";
    if (dpm_in_use() && I(kFeedFrnValid) == 1)
        t += "DPM ";
    return t;
}

/* A rotary mode: 0 is shown as 1, then the chooser's text. */
std::string rotary_mode_value(scr::Ctx &c)
{
    const int32_t *v = scr::int_slot(c, c.showing->ref);
    if (!v)
        return "";
    return std::string(scr::map_text(*c.showing->map, *v == 0 ? 1 : *v));
}

/* A feed rate format: address, digits, "." and decimals with every blank removed (F5.2). */
std::string format_value(scr::Ctx &c)
{
    const std::span<const scr::Through> t = c.showing->through;
    std::string s(scr::text_slot(c, t[0].entry).view());
    for (size_t i = 1; i <= 2; ++i) {
        if (i == 2)
            s += '.';
        s += scr::int_string(scr::int_value(c, t[i].entry), kValueWidth);
    }
    std::string out;
    for (char ch : s)
        if (ch != ' ')
            out += ch;
    return out;
}

/* A number with d places as it is shown, without blanks. */
std::string number_text(double v, int32_t d)
{
    std::string out;
    for (char ch : scr::real_string(v, d, kValueWidth))
        if (ch != ' ')
            out += ch;
    return out;
}

/* ---- minimum and maximum rates ------------------------------------------------------------ */

/* The pairs of the feed rate screens: decimals, maximum, minimum. */
struct Pair {
    scr::Ref decimals, maximum, minimum;
};
constexpr Pair kPairs[] = {
    {Int(kIpmDecimals).r, Real::dim(2).r, Real::dim(3).r},   /* units per minute */
    {Int(kIprDecimals).r, Real::dim(4).r, Real::dim(5).r},   /* units per revolution */
    {Int(kFrnDecimals).r, Real(kFrnMax).r, Real(kFrnMin).r},         /* inverse time */
    {Int(kDpmDecimals).r, Real(kDpmMax).r, Real(kDpmMin).r},           /* degrees per minute */
};

/* "minimum/maximum". */
std::string limits_value(scr::Ctx &c)
{
    const Pair &p = kPairs[c.showing->num];
    const int32_t d = scr::int_value(c, p.decimals);
    return number_text(*scr::real_slot(c, p.minimum), d) + "/" + number_text(*scr::real_slot(c, p.maximum), d);
}

void limits_edit(scr::Ctx &c)
{
    const Pair &p = kPairs[c.it->num];
    const std::string label = scr::label(c.it->text);
    fed200_(scr::int_slot(c, p.decimals), scr::real_slot(c, p.maximum), scr::real_slot(c, p.minimum), label.data(),
            scr::ftn_len(label));
}

/* ---- working copies of format 24 --------------------------------------------------------- */

constexpr int32_t kFeedFormat = 24;
constexpr scr::Through kIpmFormat[] = {{scr::FormatField::address, Text(kIpmAddress).r},
                                       {scr::FormatField::digits, Int(kIpmDigits).r},
                                       {scr::FormatField::decimals, Int(kIpmDecimals).r}};
constexpr scr::Through kIprFormat[] = {{scr::FormatField::address, Text(106).r},
                                       {scr::FormatField::digits, Int(kIprDigits).r},
                                       {scr::FormatField::decimals, Int(kIprDecimals).r}};
constexpr scr::Through kFrnFormat[] = {{scr::FormatField::address, Text(107).r},
                                       {scr::FormatField::digits, Int(kFrnDigits).r},
                                       {scr::FormatField::decimals, Int(kFrnDecimals).r}};
constexpr scr::Through kDpmFormat[] = {{scr::FormatField::address, Text(kIpmAddress).r},
                                       {scr::FormatField::digits, Int(kDpmDigits).r},
                                       {scr::FormatField::decimals, Int(kDpmDecimals).r}};

/* ---- choosers -------------------------------------------------------------------------------- */

constexpr int32_t kContourStores[] = {1, 5, 2, 3};
constexpr int32_t kRapidStores[] = {1, 5, 2, 3, 4};
constexpr int32_t kDefaultModeStores[] = {0, 1, 2, 3};

constexpr std::string_view kFrequencyItems[] = {"MODAL, ONLY WHEN CHANGES OR ALIGNMENT BLOCKS", "EVERY MOTION BLOCK",
                                                "EVERY OUTPUT BLOCK"};
constexpr scr::Menu kFrequencyMenu{"     FEEDRATE OUTPUT FREQUENCY", kFrequencyItems};
constexpr scr::Shown kFrequencyTexts[] = {{1, "MODAL"}, {2, "EVERY MOTION BLOCK"}, {3, "EVERY BLOCK"}};
constexpr scr::Map kFrequency{kFrequencyTexts, ""};

/* ---- the miscellaneous data's own items ---------------------------------------------------- */

std::string cycle_address_value(scr::Ctx &)
{
    if (!Lt(kCycleFeedAddress))
        return "SAME AS NON-CYCLE";
    return std::string(md::C(400).view());
}

void ask_cycle_address(scr::Ctx &c)
{
    if (!Lt(kCycleFeedAddress))
        return;
    const md::Field f = md::C(400);
    scr::ask_text(scr::label(c.it->text), f.view(), f, false);
}

std::string current_with_mode_value(scr::Ctx &) { return I(kGroupValid + 5) == 1 && I(1703) == 1 ? "YES" : "NO"; }
void current_with_mode_flip(scr::Ctx &) { I(1703) = I(1703) == 1 ? 2 : 1; }

std::string distance_value(scr::Ctx &)
{
    if (!rotary_4th())
        return "MACHINE COORDINATES";
    if (I(2131) == 1)
        return "PART COORDINATES";
    return I(2132) == 0 ? "MACH + ROTARY ARC DIST" : "MACH + ROTARY DEGREES";
}

std::string extended_value(scr::Ctx &) { return Lt(kExtFrn) && I(kFeedFrnValid) == 1 ? "VALID" : "NOT VALID"; }

/* Misc data answered (any answer, ENTRY COMPLETE included). */
void answered(scr::Ctx &) { md::set_L(697, true); }

/* ---- the screens, for one set of unit words -------------------------------------------- */

/* The first n - 1 of the items, then ENTRY COMPLETE in place of the next. */
template <size_t N, size_t M>
constexpr std::array<scr::Item, N> first_of(const scr::Item (&items)[M])
{
    static_assert(N >= 2 && N - 1 <= M);
    std::array<scr::Item, N> a{};
    for (size_t i = 0; i + 1 < N; ++i)
        a[i] = items[i];
    a[N - 1] = scr::exit_item();
    return a;
}

void output_modes(scr::Ctx &);

template <const Words &W>
struct Unit {
    static constexpr std::string_view contour_items[] = {W.pm, W.pr, kFrn, kDpm};
    static constexpr scr::Menu contour_menu{.title = {}, .items = contour_items, .stores = kContourStores};
    static constexpr scr::Shown contour_texts[] = {{1, W.pm}, {5, W.pr}, {2, kFrn}, {3, kDpm}};
    static constexpr scr::Map contour{contour_texts, ""};

    static constexpr std::string_view rapid_items[] = {W.pm, W.pr, kFrn, kDpm, kXyRapid};
    static constexpr scr::Menu rapid_menu{.title = {}, .items = rapid_items, .stores = kRapidStores};
    static constexpr scr::Shown rapid_texts[] = {{1, W.pm}, {5, W.pr}, {2, kFrn}, {3, kDpm}, {4, kXyRapid}};
    static constexpr scr::Map rapid{rapid_texts, ""};

    static constexpr std::string_view default_items[] = {"OFF (OUTPUT MODE = INPUT MODE)", W.pm, W.pr, kFrn};
    static constexpr scr::Menu default_menu{
        .title = "    DEFAULT FEEDRATE OUTPUT MODE", .items = default_items, .stores = kDefaultModeStores, .clear = true};
    static constexpr scr::Shown default_texts[] = {
        {0, "OFF (OUTPUT MODE = INPUT MODE)"}, {1, W.pm}, {2, W.pr}, {3, kFrn}};
    static constexpr scr::Map default_mode{default_texts, ""};

    /* FEEDRATE PARAMETERS, all 17 items before ENTRY COMPLETE. */
    static constexpr scr::Item all[] = {
        scr::toggle("ARE FEEDRATES TAPE CONTROLLED", Int(kFmtValid + 24), scr::Step::three_minus, kYesIfOne),
        scr::toggle("FEEDRATE G CODES", Int(kGroupValid + 5), scr::Step::one_minus, kValidIfOne),
        scr::sub("FEEDRATE OUTPUT MODE(S)", output_modes, modes_value),
        scr::choice("ROTARY AXIS CONTOURING MODE", Int(kRotaryFeedMode), contour, contour_menu)
            .shows(rotary_mode_value)
            .only_if(rotary),
        scr::choice("ROTARY AXIS RAPID MODE", Int(kRotaryRapidMode), rapid, rapid_menu).shows(rotary_mode_value).only_if(rotary),
        scr::format(W.pm_format, kFeedFormat, kIpmFormat).shows(format_value).only_if(ipm_valid),
        scr::format(W.pr_format, kFeedFormat, kIprFormat).shows(format_value).only_if(ipr_valid),
        scr::format("FRN (INVERSE TIME) FORMAT", kFeedFormat, kFrnFormat).shows(format_value).only_if(frn_valid),
        scr::format("DEGREE PER MINUTE FORMAT", kFeedFormat, kDpmFormat).shows(format_value).only_if(dpm),
        scr::shown(W.pm_limits, limits_value, limits_edit).with(0).acts_if(ipm_valid),
        scr::shown(W.pr_limits, limits_value, limits_edit).with(1).only_if(ipr_valid),
        scr::shown("FRN (INVERSE TIME) MINIMUN/MAXIMUM", limits_value, limits_edit).with(2).only_if(frn_valid),
        scr::shown("DEGREES PER MINUTE MINIMUN/MAXIMUM", limits_value, limits_edit).with(3).only_if(dpm),
        scr::code(W.pm_code, Int::constant(103)).only_if(ipm_valid),
        scr::code(W.pr_code, Int::constant(104)).only_if(ipr_valid),
        scr::code("FRN (INVERSE TIME) G CODE", Int::constant(105)).only_if(frn_valid),
        scr::code("DEGREES PER MINUTE G CODE", Int::constant(106)).only_if(dpm),
    };
    static constexpr auto not_tape_controlled = first_of<2>(all);
    static constexpr auto without_g_codes = first_of<14>(all);
    static constexpr auto with_g_codes = first_of<18>(all);

    static constexpr scr::Item modes[] = {
        scr::toggle(W.pm, Int(kFeedIpmValid), scr::Step::zero_or, kValidIfOne).with(1),
        scr::toggle(W.pr, Int(kCodeValid + 104), scr::Step::zero_or, kValidIfOne).with(1),
        scr::toggle("FRN (INVERSE TIME) MODE", Int(kFeedFrnValid), scr::Step::zero_or, kValidIfOne).with(1),
        scr::exit_item(),
    };

    static constexpr scr::Item misc[] = {
        scr::choice("DEFAULT FEEDRATE OUTPUT MODE", Int(kFeedOutputMode), default_mode, default_menu),
        scr::real("DEFAULT FEEDRATE EXPRESSED IN UNITS PER MINUTE", Real::dim(1), Int(kIpmDecimals)),
        scr::choice(W.pm_frequency, Int(kIpmFrequency), kFrequency, kFrequencyMenu),
        scr::choice(W.pr_frequency, Int(kIprFrequency), kFrequency, kFrequencyMenu),
        scr::choice("FRN FEEDRATE OUTPUT FREQUENCY", Int(kFrnFrequency), kFrequency, kFrequencyMenu),
        scr::yes_no("CANNED CYCLE FEED RATE WORD ADDRESS CHARACTER", Log(kCycleFeedAddress))
            .titled("IS CANNED CYCLE FEED RATE CHARACTER DIFFERENT THAN")
            .shows(cycle_address_value)
            .then(ask_cycle_address),
        scr::shown("OUTPUT CURRENT FEEDRATE WITH THE FEEDRATE MODE?", current_with_mode_value,
                   current_with_mode_flip)
            .acts_if(g_codes_valid),
        scr::sub("DISTANCE CALCULATION METHOD", fed220_, distance_value),
        scr::real_text("K FACTOR TO APPLY TO FRN (FRN=K*IPM/DISTANCE)", Real(kFrnFactor), Int::constant(4)),
        scr::shown("EXTENDED FRN (NEGATIVE F CODES)", extended_value, fed210_).acts_if(frn_valid),
        scr::exit_item("RETURN TO FEEDRATE PARAMETERS MENU"),
        scr::exit_item(),
    };
};
using InchScreens = Unit<kInch>;
using MetricScreens = Unit<kMetric>;
constexpr int kBackToParameters = 11; /* the misc item that returns to FEEDRATE PARAMETERS */

std::span<const scr::Item> parameter_items(scr::Ctx &)
{
    const bool inch = inches();
    if (!tape_controlled())
        return inch ? std::span<const scr::Item>(InchScreens::not_tape_controlled)
                    : std::span<const scr::Item>(MetricScreens::not_tape_controlled);
    if (I(kGroupValid + 5) != 1)
        return inch ? std::span<const scr::Item>(InchScreens::without_g_codes)
                    : std::span<const scr::Item>(MetricScreens::without_g_codes);
    return inch ? std::span<const scr::Item>(InchScreens::with_g_codes)
                : std::span<const scr::Item>(MetricScreens::with_g_codes);
}
std::span<const scr::Item> mode_items(scr::Ctx &)
{
    return inches() ? std::span<const scr::Item>(InchScreens::modes) : std::span<const scr::Item>(MetricScreens::modes);
}
std::span<const scr::Item> misc_items(scr::Ctx &)
{
    return inches() ? std::span<const scr::Item>(InchScreens::misc) : std::span<const scr::Item>(MetricScreens::misc);
}

constexpr scr::Screen kParameters{
    .title = "     FEEDRATE PARAMETERS", .items = InchScreens::with_g_codes, .pick = parameter_items};
constexpr scr::Screen kModes{.title = "     FEEDRATE OUTPUT MODE(S)", .items = InchScreens::modes, .pick = mode_items};
constexpr scr::Screen kMisc{
    .title = "     MISCELLANEOUS FEEDRATE DATA", .items = InchScreens::misc, .after = answered, .pick = misc_items};

void output_modes(scr::Ctx &)
{
    scr::Ctx c;
    scr::run(kModes, c);
}

/* ---- wire EDM ---------------------------------------------------------------------------- */

constexpr scr::Item kWireItems[] = {
    scr::toggle("ARE FEEDRATES TAPE CONTROLLED", Int(kFmtValid + 24), scr::Step::three_minus, kYesIfOne),
    scr::format("FORMAT", kFeedFormat, kIpmFormat).shows(format_value),
    scr::choice("OUTPUT FREQUENCY", Int(kIpmFrequency), kFrequency, kFrequencyMenu),
    scr::shown("MINIMUN/MAXIMUM", limits_value, limits_edit).with(0),
    scr::exit_item(),
};
constexpr scr::Screen kWire{.title = "     FEEDRATE PARAMETERS", .items = kWireItems};

/* ---- fed200_: minimum and maximum --------------------------------------------------------- */

struct Rates {
    int32_t decimals;
    double *maximum, *minimum;
    double smallest; /* 10^-decimals */
};
Rates &rates_of(scr::Ctx &c) { return *static_cast<Rates *>(c.data); }

std::string rate_text(const Rates &r, double v)
{
    return scr::real_string(v, r.decimals, kValueWidth);
}
std::string maximum_value(scr::Ctx &c) { return rate_text(rates_of(c), *rates_of(c).maximum); }
std::string minimum_value(scr::Ctx &c) { return rate_text(rates_of(c), *rates_of(c).minimum); }

/* The value held typed back is no new answer: it changes nothing. */
bool same_value(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void maximum_edit(scr::Ctx &c)
{
    Rates &r = rates_of(c);
    const double answer = scr::ask_real(scr::label(c.it->text), *r.maximum, r.decimals);
    if (same_value(answer, *r.maximum))
        return;
    if (answer > r.smallest)
        *r.maximum = answer;
    if (*r.maximum < *r.minimum)
        *r.minimum = *r.maximum;
}

void minimum_edit(scr::Ctx &c)
{
    Rates &r = rates_of(c);
    const double answer = scr::ask_real(scr::label(c.it->text), *r.minimum, r.decimals);
    if (same_value(answer, *r.minimum))
        return;
    *r.minimum = answer <= r.smallest ? r.smallest : answer;
    if (*r.maximum < *r.minimum)
        *r.minimum = r.smallest;
}

constexpr scr::Item kRateItems[] = {
    scr::shown("MAXIMUM RATE", maximum_value, maximum_edit),
    scr::shown("MINIMUM RATE", minimum_value, minimum_edit),
    scr::exit_item(),
};
constexpr scr::Screen kRates{.title = {}, .items = kRateItems, .clear = false};

/* ---- fed210_: extended FRN ---------------------------------------------------------------- */

constexpr std::string_view kExtendedLine1 = "IS FRN WITH NEGATIVE F CODE AND INCREASED";
constexpr std::string_view kExtendedLine2 = "RESOLUTION REQUIRED FOR SMALL FRN VALUES";
constexpr int kTitleLine = 70; /* the question is two title lines */

/* An integer asked with its shown text (evidc_) and stored as entered. */
void ask_number_with_text(scr::Ctx &c)
{
    int32_t *v = scr::int_slot(c, c.it->ref);
    if (!v)
        return;
    const std::string current = scr::int_string(*v, kValueWidth);
    const std::string question = scr::label(c.it->text);
    const int pw = static_cast<int>(question.size()), cw = kValueWidth;
    int answer = 0;
    evidc_(question.data(), current.data(), &answer, &pw, &cw);
    *v = answer;
}

constexpr scr::Item kExtendedItems[] = {
    scr::number("TOTAL NUMBER OF DIGITS", Int(kExtFrnDigits)).acts(ask_number_with_text),
    scr::number("NUMBER OF DECIMAL PLACES", Int(kExtFrnDecimals)).acts(ask_number_with_text),
    scr::real_text("MAXIMUM ROUNDING ERROR BEFORE EXTENDED FRN USED", Real(kExtFrnMaxError), Int::constant(4)),
    scr::real_text("MAXIMUM EXTENDED FRN VALUE", Real(kExtFrnMax), Int(kExtFrnDecimals)),
    scr::real_text("MINIMUM EXTENDED FRN VALUE", Real(kExtFrnMin), Int(kExtFrnDecimals)),
    scr::exit_item(),
};
constexpr scr::Screen kExtended{.title = "EXTENDED FRN PARAMETERS", .items = kExtendedItems, .clear = false};

/* ---- fed220_: distance calculation ---------------------------------------------------------- */

constexpr scr::Shown kDeltaTexts[] = {{0, "MACHINE COORDINATES"}, {1, "PART COORDINATES"}};
constexpr scr::Map kDelta{kDeltaTexts, ""};
constexpr scr::Shown kRotaryDeltaTexts[] = {{0, "ARC LENGTH"}, {1, "DEGREES (FANUC)"}};
constexpr scr::Map kRotaryDeltas{kRotaryDeltaTexts, ""};
constexpr scr::Shown kCombinedTexts[] = {{0, "ALWAYS"}, {1, "NEVER"}, {2, "LARGER OF 4TH AND 5TH"}};
constexpr scr::Map kCombined{kCombinedTexts, ""};
constexpr scr::Shown kTrackingTexts[] = {{0, "TOOL TIP"}};
constexpr scr::Map kTracking{kTrackingTexts, "PIVOT POINT"};

constexpr std::string_view kCombinedItems[] = {"ALWAYS COMBINED", "ONLY USE LINEAR", "USE GREATER OF 4TH AND 5TH AXIS",
                                               "ENTRY COMPLETE"};
constexpr std::string_view kCombinedTitle = "    ROTARY AND LINEAR DISTANCES METHODS";

/* Items 1 to 3 store 0 to 2; ENTRY COMPLETE keeps the method. */
void combined_method(scr::Ctx &)
{
    const long long current = I(2133);
    const int def = current >= 0 && current < 4 ? static_cast<int>(current) + 1 : 0;
    const int sel = scr::choose(kCombinedTitle, kCombinedItems, def, false);
    if (sel >= 1 && sel <= 3)
        I(2133) = sel - 1;
}

constexpr scr::Item kDeltaItem = scr::toggle("X,Y,Z DELTA DISTANCE IS", Int(2131), scr::Step::flip, kDelta);
constexpr scr::Item kRotaryDeltaItem = scr::toggle("ROTARY DELTAS ARE", Int(2132), scr::Step::flip, kRotaryDeltas);
constexpr scr::Item kCombinedItem =
    scr::sub("ROTARY DELTAS ARE COMBINED WITH LINEAR", combined_method, Int(2133), kCombined);
constexpr scr::Item kTrackingItem =
    scr::toggle("TRACKING POINT FOR ROTARY DISTANCE", Int(2134), scr::Step::flip, kTracking);
constexpr scr::Item k4thFactor = scr::real("4TH AXIS CONVERSION FACTOR DEGREES TO INCH", Real(1212), Int::constant(4));
constexpr scr::Item k5thFactor = scr::real("5TH AXIS CONVERSION FACTOR DEGREES TO INCH", Real(1213), Int::constant(4));

constexpr scr::Item kNoRotary[] = {kDeltaItem, scr::exit_item()};
constexpr scr::Item kArcLength[] = {kDeltaItem, kRotaryDeltaItem, kCombinedItem, scr::exit_item()};
constexpr scr::Item kArcLengthTracked[] = {kDeltaItem, kRotaryDeltaItem, kCombinedItem, kTrackingItem,
                                           scr::exit_item()};
constexpr scr::Item kDegrees4th[] = {kDeltaItem, kRotaryDeltaItem, kCombinedItem, k4thFactor, scr::exit_item()};
constexpr scr::Item kDegrees5th[] = {kDeltaItem, kRotaryDeltaItem, kCombinedItem, k4thFactor, k5thFactor,
                                     scr::exit_item()};

std::span<const scr::Item> distance_items(scr::Ctx &)
{
    if (!rotary_4th())
        return kNoRotary;
    if (I(2132) == 0)
        return I(kRotaryType + 1) == 2 || I(kRotaryType + 1) == 3 ? std::span<const scr::Item>(kArcLengthTracked)
                                      : std::span<const scr::Item>(kArcLength);
    return rotary_5th() ? std::span<const scr::Item>(kDegrees5th) : std::span<const scr::Item>(kDegrees4th);
}

constexpr scr::Screen kDistance{
    .title = "     METHOD FOR DISTANCE CALCULATION", .items = kNoRotary, .clear = false, .pick = distance_items};

} // namespace

extern "C" {

void fed100_(void)
{
    if (!cmd::word_valid("FEDRAT", 785))
        return;
    for (;;) {
        scr::Ctx c;
        scr::run(kParameters, c);
        if (!tape_controlled())
            return;
        scr::run(kMisc, c);
        if (c.item != kBackToParameters)
            return;
    }
}

void fed101_(void)
{
    if (!cmd::word_valid("FEDRAT", 785))
        return;
    scr::run(kWire);
}

void fed200_(const int32_t *decimals, double *maximum, double *minimum, const char *label, md_ftnlen label_len)
{
    Rates r{*decimals, maximum, minimum, 0.0};
    /* 10 to the power -decimals as the double nearest to it (1 divided by the power, as the
       number typed is read), so that the smallest rate typed is the smallest rate */
    const long long d = *decimals;
    constexpr long long kLargestPower = 308; /* 10^308 is the largest power of ten a double holds */
    if (d < 0)
        r.smallest = md::pow_di(10.0, -d);
    else if (d <= kLargestPower)
        r.smallest = 1.0 / md::pow_di(10.0, d);
    else
        r.smallest = md::pow_di(0.1, d); /* below the smallest normal number: 0 or a subnormal */
    scr::Ctx c;
    c.data = &r;
    c.set_title(scr::fit(std::string_view(label, static_cast<size_t>(label_len < 0 ? 0 : label_len)), 50));
    scr::run(kRates, c);
}

void fed210_(void)
{
    const std::string question = scr::fit(kExtendedLine1, kTitleLine) + std::string(kExtendedLine2);
    const bool yes = scr::ask_yes_no(question, Lt(kExtFrn), false);
    md::set_L(555, yes);
    if (!yes)
        return;
    scr::run(kExtended);
}

void fed220_(void)
{
    scr::run(kDistance);
}

} // extern "C"
