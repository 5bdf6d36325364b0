/*
 * Machine tool type (mchtyp_) and coordinate axes validity (axs100_), items 1 and 2 of the edit
 * menu, with the rules of a production centre's working axes (editors.h, consist.cpp).
 *
 * mchtyp_ chooses the kind of machine: I(1) (0 lathe, 1 mill, 2 punch, 3 EDM), I(1166) (merging
 * lathe), I(1300) (production centre, which counts only while L(693) is false) and, through the
 * EDM sub-editor, I(1709) and I(1710). When the choice differs from the type marked as default,
 * the answer resets the axes: axis validities I(879..887), the address characters of formats 1 to
 * 9 (the letters of each machine are the tables below), the FROM point M(50..54), and per type the
 * cutter compensation plane selectors I(1109..1114), I(1032), I(1426), I(853), the head distances
 * M(13), M(14) of a merging lathe, and for a two-axis EDM (or an EDM whose axis count changed)
 * the secondary axes Q and R, formats 21 and 22, valid. Choosing the current type again changes
 * nothing but what the type's own sub-editor changes. An answer that chooses nothing (a type from
 * a file that matches no item, answered with nothing) changes nothing. What the editors derive
 * from the machine kind follows as the rules that read it (I(1), I(1300), L(693), I(1709)); the
 * others are left as they stand.
 *
 * axs100_ is one of five screens by the machine type (lathe, mill, punch, two- and four-axis
 * EDM), each item an axis: its validity (VALID/NOT VALID) and, when valid, its word-address
 * format. On every screen but the four-axis EDM's an answer that changes the validity of axes 1
 * to 6 also keeps it in the side copy of the machine's kind (I(1303..1308) for a lathe,
 * I(1310..1315) otherwise), so that a machine that becomes a production centre keeps its axes.
 *
 * A production centre is edited in two halves, the lathe side's screen, then the mill side's,
 * whose items 1 to 6 edit the side copies themselves: the validity (I(1303..1308) and
 * I(1310..1315)) and, through the axis's format, the address (C(267..272), C(275..280)), which the
 * working format holds only while it is edited; items 7 to 9 are the working axes. The working
 * axes 1 to 6 are rules of the side copies: valid when either side has the axis, else as the mill
 * side has it, with the mill side's address (centre_axis_valid, centre_axis_address), so that a
 * register made valid or not valid in the output validation stands until a side copy changes.
 *
 * After format 1 is edited, formats 2 to 12 take each of its digits, decimals, suppressions and
 * decimal point that the edit changed (format 1 confirmed as it was changes no other format), but
 * for a format that another setting holds on this machine (holders.h: a punch's nibble radius and
 * angles in formats 4 to 6 while it nibbles by radius and angle, the constant surface speed's
 * start-up format and maximum RPM format while CSS is in use), which stays as it is with a line
 * saying so. On such a punch its I, J and K items leave formats 4 to 6, their validity and
 * format, with the same line.
 */
#include <string>
#include <string_view>

#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/motion.h"
#include "machine_data/model/holders.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;

constexpr int kAxes = 9;
constexpr int kSideAxes = 6;

/* ---- machine tool type --------------------------------------------------------------------- */

enum TypeItem { kLatheItem = 1, kMergingLatheItem, kMillItem, kPunchItem, kEdmItem, kCentreItem };

constexpr std::string_view kTypeItems[] = {
    "2 AXIS LATHE OR 4 AXIS NON-MERGING LATHE", "4 AXIS MERGING LATHE", "MILL, 2 OR MORE AXES",
    "PUNCH", "EDM, 2 AXIS OR 4 AXIS", "PRODUCTION CENTER (LATHE AND MILL)",
};
constexpr scr::Menu kTypeMenu{"        MACHINE TOOL TYPE", kTypeItems, {}, true};

/* Address characters of formats 1 to 9 per machine. */
using Letters = std::string_view[kAxes];
constexpr Letters kMillLetters = {"X", "Y", "Z", "I", "J", "K", "U", "V", "W"};
constexpr Letters kLatheLetters = {"Z", "X", "", "K", "I", "", "W", "U", ""};
constexpr Letters kPunchLetters = {"X", "Y", "", "I", "J", "", "", "", ""};
constexpr Letters kEdmLetters = {"X", "Y", "", "I", "J", "", "Q", "R", ""};

void set_letters(const Letters &letters, int count = kAxes)
{
    for (int f = 1; f <= count; ++f)
        md::C(kFmtAddress + f).set(letters[f - 1]);
}

/* The secondary axes of an EDM, formats 21 and 22: Q and R for output mode 3, else U and V. */
void set_secondary_letters()
{
    const bool qr = I(kEdmSecondaryMode) == 3;
    md::C(kFmtAddress + 21).set(qr ? "Q" : "U");
    md::C(kFmtAddress + 22).set(qr ? "R" : "V");
}

int current_type_item()
{
    if (is_production_centre())
        return kCentreItem;
    switch (I(kMachineType)) {
    case 0: return I(kMergingControl) == 0 ? kLatheItem : kMergingLatheItem;
    case 1: return kMillItem;
    case 2: return kPunchItem;
    case 3: return kEdmItem;
    default: return 0;
    }
}

/* Formats first to last take format 1's digits, decimals, zero and sign suppression and decimal
   point. */
void spread_format_1(int first, int last)
{
    for (int f = first; f <= last; ++f) {
        I(kFmtDigits + f) = I(kFmtDigits + 1);
        I(kFmtDecimals + f) = I(kFmtDecimals + 1);
        I(kFmtZero + f) = I(kFmtZero + 1);
        I(kFmtSign + f) = I(kFmtSign + 1);
        md::L(kFmtPoint + f) = md::L(kFmtPoint + 1);
    }
}

void lathe_or_mill(int item, bool changed)
{
    if (!Lt(kPairedMdf))
        I(kCentreFlag) = 0;
    I(kMachineType) = item == kMillItem ? kMill : kLathe;
    I(kEdmAxes) = 0;
    if (item != kMillItem && changed) {
        I(kFmtValid + 3) = 2;
        I(kFmtValid + 6) = 2;
        for (int e = 1109; e <= 1114; ++e)
            I(e) = 2;
        set_letters(kLatheLetters);
        I(kMillAxes) = 2;
        I(kToolAxisMethod) = 1;
    }
    if (item == kMillItem && changed) {
        for (int e = 1109; e <= 1111; ++e)
            I(e) = 1;
        set_letters(kMillLetters);
    }
    if (item == kMergingLatheItem) {
        if (I(kMergingControl) == 0)
            I(kMergingControl) = 1;
        tur300_();
        if (changed) {
            md::M(kHeadDistanceX) = 0.0;
            md::M(kHeadDistanceY) = 0.0;
            I(kOpValid) = 1;
        }
    }
}

void punch(bool changed)
{
    I(kCentreFlag) = 0;
    I(kEdmAxes) = 0;
    I(kMachineType) = kPunch;
    if (changed) {
        I(kFmtValid + 3) = 2;
        I(kFmtValid + 6) = 2;
        set_letters(kPunchLetters);
    }
    cyc500_();
}

void edm(bool changed)
{
    const int32_t axes_before = I(kEdmAxes), mode_before = I(kEdmSecondaryMode);
    edm100_();
    I(kCentreFlag) = 0;
    I(kMachineType) = kWireEdm;
    I(kMillAxes) = 7;
    const bool axes_changed = changed || I(kEdmAxes) != axes_before;
    if (I(kEdmAxes) == 1 && axes_changed) {
        md::C(kFmtAddress + 21).set("Q");
        md::C(kFmtAddress + 22).set("R");
        I(kFmtValid + 21) = 1;
        I(kFmtValid + 22) = 1;
    }
    if (I(kEdmSecondaryMode) != mode_before)
        set_secondary_letters();
    if (axes_changed) {
        I(kFmtValid + 3) = 2;
        I(kFmtValid + 6) = 2;
        if (I(kEdmAxes) == 2) {
            I(kFmtValid + 21) = 1;
            I(kFmtValid + 22) = 1;
            set_letters(kPunchLetters, kSideAxes);
            md::C(kFmtAddress + 9).set("");
            set_secondary_letters();
        } else {
            set_letters(kEdmLetters);
        }
        spread_format_1(21, 22);
    }
}

/* ---- coordinate axes validity -------------------------------------------------------------- */

constexpr std::string_view kValidItems[] = {"VALID", "NOT VALID"};

/* The title of an axis's format editor: five blanks, the first two characters of the item's
   text, a blank and "FORMAT DEFINITION". */
std::string axis_format_title(std::string_view text)
{
    return scr::fit("     " + scr::fit(text.substr(0, 2), 2) + " FORMAT DEFINITION", 50);
}

/* Format 1 edited: formats 2 to 12 take each of its digits, decimals, zero and sign suppression
   and decimal point that the edit changed from was, but for a format that another setting holds
   (holders.h), which stays as it is with a line. An edit that changed none of them changes
   nothing. */
void spread_changes_of_format_1(const scr::FormatCopy &was)
{
    const scr::FormatCopy now = scr::keep_format(1);
    const bool digits = now.digits != was.digits, decimals = now.decimals != was.decimals,
               zero = now.zero != was.zero, sign = now.sign != was.sign, point = now.point != was.point;
    if (!digits && !decimals && !zero && !sign && !point)
        return;
    for (int f = 2; f <= 12; ++f) {
        if (!hold::may_take(f, hold::By::axes))
            continue;
        if (digits)
            I(kFmtDigits + f) = now.digits;
        if (decimals)
            I(kFmtDecimals + f) = now.decimals;
        if (zero)
            I(kFmtZero + f) = now.zero;
        if (sign)
            I(kFmtSign + f) = now.sign;
        if (point)
            md::L(kFmtPoint + f) = now.point;
    }
}

/* A1 of a screen of working axes whose validities of axes 1 to 6 are also kept in the side copy
   of the machine's kind (every screen but the four-axis EDM's), so that a machine that becomes a
   production centre keeps its axes. */
constexpr int32_t kKeepsSide = 1;

/* An axis item whose address is kept in `address` (the working address of its format, or a
   production centre's side copy): VALID or NOT VALID into its validity (the item's entry), then,
   valid, the format editor on its format with that address, which the working format holds only
   while it is edited. Format 1's changes spread (above). */
void answer_axis(scr::Ctx &c, md::Field address)
{
    int32_t *validity = scr::int_slot(c, c.it->ref);
    const int32_t f = c.it->num;
    if (!validity)
        return;
    const int sel = scr::choose(scr::fit(c.it->text, 50), kValidItems,
                                *validity == 1 || *validity == 2 ? *validity : 0, false);
    if ((sel == 1 || sel == 2) && sel != *validity) {
        *validity = sel;
        if (c.arg[0] == kKeepsSide && f <= kSideAxes)
            I((is_lathe() ? kLatheSideValid : kMillSideValid) + f) = sel;
    }
    if (*validity != 1)
        return;
    const scr::FormatCopy before = scr::keep_format(f);
    const md::Field working = md::C(kFmtAddress + f);
    const bool side = address.p != working.p;
    if (side)
        working.set(address.view());
    scr::edit_format(f, axis_format_title(c.it->text));
    if (side) {
        address.set(working.view());
        working.set(before.address);
    }
    if (f == 1)
        spread_changes_of_format_1(before);
}

/* An item of the working axes (format 1's spreads its changes). */
void working_axis(scr::Ctx &c) { answer_axis(c, md::C(kFmtAddress + c.it->num)); }

/* An item of a production centre's side: A1 is the side's validity base (kLatheSideValid or
   kMillSideValid), A2 its address base. */
void side_axis(scr::Ctx &c) { answer_axis(c, md::C(c.arg[1] + c.it->num)); }
std::string side_value(scr::Ctx &c)
{
    const int32_t f = c.showing->num;
    if (I(c.arg[0] + f) != 1)
        return "NOT VALID";
    return std::string(md::C(c.arg[1] + f).view());
}

using scr::A1;
using scr::Int;

/* Item k of a screen: its validity and format k (format 1's answer spreads). */
constexpr scr::Item axis(std::string_view text, int32_t k)
{
    return scr::axis(text, Int(kFmtValid + k), k).acts(working_axis);
}
/* Item k of a production centre's side: the side's validity and address of format k. */
constexpr scr::Item side(std::string_view text, int32_t k)
{
    return scr::axis(text, Int(k, A1), k).acts(side_axis).shows(side_value);
}

constexpr scr::Item kDone = scr::exit_item("   ENTRY COMPLETE");

constexpr std::string_view kLatheTexts[] = {
    "Z  COORDINATE (CENTER LINE)",
    "X  COORDINATE (DIAMETER/RADIUS)",
    "   NOT USED FOR LATHES",
    "K  CIRCLE CENTER DEFINITION (CENTER LINE)",
    "I  CIRCLE CENTER DEFINITION (DIAMETER/RADIUS)",
    "   NOT USED",
};
constexpr std::string_view kMillTexts[] = {"X  COORDINATE", "Y  COORDINATE", "Z  COORDINATE",
                                           "I  COORDINATE", "J  COORDINATE", "K  COORDINATE"};

constexpr scr::Item kLatheItems[] = {
    axis(kLatheTexts[0], 1), axis(kLatheTexts[1], 2), axis(kLatheTexts[2], 3),
    axis(kLatheTexts[3], 4), axis(kLatheTexts[4], 5), axis(kLatheTexts[5], 6),
    axis("   NOT USED", 7),  axis("   NOT USED", 8),  axis("   NOT USED", 9),
    kDone,
};
constexpr scr::Item kMillItems[] = {
    axis(kMillTexts[0], 1), axis(kMillTexts[1], 2), axis(kMillTexts[2], 3),
    axis(kMillTexts[3], 4), axis(kMillTexts[4], 5), axis(kMillTexts[5], 6),
    axis("   NOT USED", 7),
    axis("V  COORDINATE  (PARALLEL SPINDLE AXIS)", 8),
    axis("W  COORDINATE  (PARALLEL SPINDLE AXIS)", 9),
    kDone,
};
/* A production centre's sides: items 1 to 6 its copies, 7 to 9 the working axes. */
constexpr scr::Item kLatheSideItems[] = {
    side(kLatheTexts[0], 1), side(kLatheTexts[1], 2), side(kLatheTexts[2], 3),
    side(kLatheTexts[3], 4), side(kLatheTexts[4], 5), side(kLatheTexts[5], 6),
    axis("   NOT USED", 7),  axis("   NOT USED", 8),  axis("   NOT USED", 9),
    kDone,
};
constexpr scr::Item kMillSideItems[] = {
    side(kMillTexts[0], 1), side(kMillTexts[1], 2), side(kMillTexts[2], 3),
    side(kMillTexts[3], 4), side(kMillTexts[4], 5), side(kMillTexts[5], 6),
    axis("   NOT USED", 7),
    axis("V  COORDINATE  (PARALLEL SPINDLE AXIS)", 8),
    axis("W  COORDINATE  (PARALLEL SPINDLE AXIS)", 9),
    kDone,
};
/* A punch's I, J, K items act only while no other setting holds their format: nibbling by radius
   and angle, formats 4 to 6 are its nibble radius and angles, which the punch set-up gives and
   this screen leaves with a line. */
bool free_axis(scr::Ctx &c) { return hold::may_take(c.it->num, hold::By::axes); }
constexpr scr::Item kPunchItems[] = {
    axis(kMillTexts[0], 1), axis(kMillTexts[1], 2), axis(kMillTexts[2], 3),
    axis(kMillTexts[3], 4).acts_if(free_axis), axis(kMillTexts[4], 5).acts_if(free_axis),
    axis(kMillTexts[5], 6).acts_if(free_axis),
    axis("   NOT USED", 7), axis("   NOT USED", 8), axis("   NOT USED", 9),
    kDone,
};
constexpr scr::Item kQ = axis("Q  COORDINATE", 21);
constexpr scr::Item kR = axis("R  COORDINATE", 22);
constexpr scr::Item kEdm2Items[] = {
    axis(kMillTexts[0], 1), axis(kMillTexts[1], 2), axis(kMillTexts[2], 3),
    axis(kMillTexts[3], 4), axis(kMillTexts[4], 5), axis(kMillTexts[5], 6),
    kQ, kR, axis("   NOT USED", 9), kDone,
};
constexpr scr::Item kEdm4UvItems[] = {
    axis(kMillTexts[0], 1), axis(kMillTexts[1], 2), axis(kMillTexts[2], 3),
    axis(kMillTexts[3], 4), axis(kMillTexts[4], 5), axis(kMillTexts[5], 6),
    axis("U  COORDINATE", 21), axis("V  COORDINATE", 22), axis("   NOT USED", 9),
    kDone,
};
constexpr scr::Item kEdm4QrItems[] = {
    axis(kMillTexts[0], 1), axis(kMillTexts[1], 2), axis(kMillTexts[2], 3),
    axis(kMillTexts[3], 4), axis(kMillTexts[4], 5), axis(kMillTexts[5], 6),
    kQ, kR, axis("   NOT USED", 9), kDone,
};

constexpr scr::Screen axes_screen(std::string_view title, std::span<const scr::Item> items)
{
    return {.title = title, .items = items};
}
constexpr std::string_view kLatheTitle = "   COORDINATE AXES VALIDITY - LATHE";
constexpr std::string_view kMillTitle = "MACHINE TOOL COORDINATE AXES VALIDITY - MILL";
constexpr scr::Screen kLatheScreen = axes_screen(kLatheTitle, kLatheItems);
constexpr scr::Screen kMillScreen = axes_screen(kMillTitle, kMillItems);
constexpr scr::Screen kLatheSideScreen = axes_screen(kLatheTitle, kLatheSideItems);
constexpr scr::Screen kMillSideScreen = axes_screen(kMillTitle, kMillSideItems);
constexpr scr::Screen kPunchScreen = axes_screen("   COORDINATE AXES VALIDITY - PUNCH", kPunchItems);
constexpr scr::Screen kEdm2Screen = axes_screen("   COORDINATE AXES VALIDITY - 2 AXIS EDM", kEdm2Items);
constexpr scr::Screen kEdm4UvScreen = axes_screen("   COORDINATE AXES VALIDITY - 4 AXIS EDM", kEdm4UvItems);
constexpr scr::Screen kEdm4QrScreen = axes_screen("   COORDINATE AXES VALIDITY - 4 AXIS EDM", kEdm4QrItems);

const scr::Screen &axes_screen_of_type()
{
    switch (I(kMachineType)) {
    case 0: return kLatheScreen;
    case 2: return kPunchScreen;
    case 3:
        if (I(kEdmAxes) == 2)
            return I(kEdmSecondaryMode) == 3 ? kEdm4QrScreen : kEdm4UvScreen;
        return kEdm2Screen;
    default: return kMillScreen;
    }
}

/* One side of a production centre. */
void run_side(const scr::Screen &screen, int32_t validity, int32_t address)
{
    scr::Ctx c;
    c.arg[0] = validity;
    c.arg[1] = address;
    scr::run(screen, c);
}

} // namespace

extern "C" {

void mchtyp_(void)
{
    const int def = current_type_item();
    const int item = scr::choose(kTypeMenu, def);
    if (item == 0)
        return;

    /* 1-2. The merging flag; the axis resets of a new type. */
    if (item != kMergingLatheItem)
        I(kMergingControl) = 0;
    const bool changed = item != def;
    if (changed) {
        for (int e = 879; e <= 884; ++e)
            I(e) = 1;
        for (int e = 885; e <= 887; ++e)
            I(e) = 2;
        set_letters(kMillLetters);
        for (int e = 50; e <= 54; ++e)
            md::M(e) = 0.0;
    }

    /* 3-6. The type itself. */
    switch (item) {
    case kLatheItem:
    case kMergingLatheItem:
    case kMillItem: lathe_or_mill(item, changed); break;
    case kPunchItem: punch(changed); break;
    case kEdmItem: edm(changed); break;
    case kCentreItem: prd100_(); break;
    default: break;
    }
}

void axs100_(void)
{
    if (!is_production_centre()) {
        const scr::Screen &screen = axes_screen_of_type();
        scr::Ctx c;
        if (&screen != &kEdm4UvScreen && &screen != &kEdm4QrScreen)
            c.arg[0] = kKeepsSide;
        scr::run(screen, c);
        return;
    }
    run_side(kLatheSideScreen, kLatheSideValid, kLatheSideAddress);
    run_side(kMillSideScreen, kMillSideValid, kMillSideAddress);
}

} // extern "C"

/* ---- the rules (consist.cpp) -------------------------------------------------------------- */

void ed::centre_axis_valid(int32_t i)
{
    if (i < 1 || i > kSideAxes || !is_production_centre())
        return;
    const int32_t lathe = I(kLatheSideValid + i), mill = I(kMillSideValid + i);
    I(kFmtValid + i) = lathe == 1 || mill == 1 ? 1 : mill;
}

void ed::centre_axis_address(int32_t i)
{
    if (is_production_centre() && i >= 1 && i <= kSideAxes)
        md::C(kFmtAddress + i).set(md::C(kMillSideAddress + i).view());
}

void ed::side_validity(int32_t side, int32_t i)
{
    const bool arc_centre = i >= 4 && i <= kSideAxes && (side == kMillSideValid || (side == kLatheSideValid && i <= 5));
    if (!arc_centre || !is_production_centre())
        return;
    /* the polar system has no K: its completion leaves the mill side's K not valid */
    if (side == kMillSideValid && i == 6 && I(kCentreMillAxes) == kPolarCentreAxes)
        return;
    const int32_t v = arc_centre_validity(i, side == kMillSideValid);
    if (v != 0)
        I(side + i) = v;
}
