/*
 * The SPINDL command (spn100_), entry 30 of the postprocessor command table, with the loader of a
 * production centre mode (pcspin_) and the lock and orient editor (spn210_).
 *
 * SPINDL refuses a wire EDM ("USE POWER"), then offers the word's validity I(807); with the word
 * valid its menu runs the five sub-editors: lock and orient, RPM mode, direction, constant
 * surface speed, ranges.
 *
 * What SPINDL's answers derive are rules of consist.cpp (the functions below and in spn220.cpp,
 * spn230.cpp; spindle.h lists them with their conditions), run where one of their inputs changes,
 * in whichever editor or summary page it is answered: the register of the S codes, format 25
 * (I(903)), valid exactly while SPINDL and its RPM are valid (on a wire EDM the register is
 * FLUSH's pressure value, valid while FLUSH is); group 7 (spindle mode G) valid while SPINDL is
 * valid and a speed mode in use has its G code: RPM with code 114, SFM or SMM with code 115 or
 * 411, never on a wire EDM; SPINDL not valid on a wire EDM; the orient angle's format 56 in use
 * exactly while ORIENT is valid. After SPINDL's own validity answer the rules run at once, so
 * that the screens below show what they derive.
 *
 * A production centre (a lathe and a mill in one machine, without a paired file) keeps its
 * spindle settings twice, in a lathe slot and a mill slot; the sub-editors always edit one
 * working set (kSlots below). The menu loads the lathe set into the working set (pcspin_),
 * and ENTRY COMPLETE stores the working set back into the lathe slots, entry by entry and code
 * by code (ut520_); then, with different codes for the two modes (I(1302) = 2), the mill set is
 * loaded and edited the same way under a title of its own; with the same codes the working set
 * is stored into the mill slots too. Loading a mode also sets R(1160..1165) from the mode's
 * I(1317..1322) or I(1323..1328), which nothing stores back. A mode is stored only when an
 * answer of its pass changed the working set (or the choice of same or different codes was
 * changed), and a visit in which no answer changed either leaves the working set as it found it:
 * the working set is a copy of the mode stored last (its range limits and range code values
 * kept so by rules: spn::working_copy), and looking at the modes copies nothing. Loading a mode
 * into the working set, and putting the set back, are no answers: the rules take the working set
 * as it stands then (ed::take_as_they_stand), so that a rule that reads a working entry (the
 * validity of SFM or SMM, the direction codes) derives only from what the user answers in it.
 *
 * The mode slots keep six ranges: with different codes the number of ranges is held to 6
 * (spn::ranges, spn::most_ranges), so that the limits of ranges 7 to 10 never stand in the
 * working set of one mode and leak into the other.
 *
 * Where this departs from the generator it replaces: machine_data/DEVIATIONS.md.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/motion.h"
#include "machine_data/editors/spindle.h"
#include "machine_data/editors/consist.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using scr::Int;

constexpr int32_t kSpindleMode = 7; /* group 7, spindle mode G */

bool code_valid(int32_t n) { return I(kCodeValid + n) == 1; }

/* ---- the working set and its two mode slots ------------------------------------------------ */

/* One working entry (or a run of them) and where each mode keeps it: lathe first, mill second. */
struct Slot {
    scr::Store store;
    int32_t working, lathe, mill;
    int32_t count = 1;
};
constexpr Slot kSlots[] = {
    {scr::Store::L, 408, 802, 803}, /* OFF code needed for a direction change */
    {scr::Store::L, 476, 800, 801}, /* direction not tape controlled */
    {scr::Store::L, 442, 804, 805}, /* direction code with the S code */
    {scr::Store::L, 441, 806, 807}, /* ... before the S code */
    {scr::Store::L, 758, 808, 809}, /* ... after the S code */
    {scr::Store::L, 475, 563, 564}, /* an M code controls the direction */
    {scr::Store::L, 554, 559, 560}, /* range code combined with the direction code */
    {scr::Store::L, 553, 561, 562}, /* range code combined with the RPM code */
    {scr::Store::I, 1061, 8006, 8007}, /* RANGE */
    {scr::Store::I, 1060, 2149, 2150}, /* SFM */
    {scr::Store::I, 1063, 2151, 2152}, /* SMM */
    {scr::Store::I, 707, 1392, 1393}, /* number of ranges */
    {scr::Store::C, 110, 274, 282},   /* address of the RPM S code */
    {scr::Store::R, 1139, 953, 965, 6}, /* maximum RPM of ranges 1 to 6 */
    {scr::Store::R, 1149, 959, 971, 6}, /* minimum RPM of ranges 1 to 6 */
    {scr::Store::num, 122, 126, 130, 4}, /* output codes: ON, CLW, CCLW, OFF */
    {scr::Store::num, 166, 186, 176, 6}, /* output codes: the range codes of ranges 1 to 6 */
};
constexpr int32_t kModeRpm = kModeRangeCode + 1; /* R(1160..1165) */
constexpr int kModeRanges = 6;

/* Copies one slot's entries: into the working set (load) or out of it. */
void copy_slot(const Slot &s, int32_t mode, bool load)
{
    const int32_t kept = mode == 1 ? s.lathe : s.mill;
    for (int32_t i = 0; i < s.count; ++i) {
        const int32_t from = (load ? kept : s.working) + i, to = (load ? s.working : kept) + i;
        switch (s.store) {
        case scr::Store::L: md::L(to) = md::L(from); break;
        case scr::Store::I: I(to) = I(from); break;
        case scr::Store::R: md::R(to) = md::R(from); break;
        case scr::Store::C: md::C(to).set(md::C(from).view()); break;
        case scr::Store::num: ut520_(&from, &to); break;
        default: break;
        }
    }
}

/* Stores the working set into the slots of mode 1 (lathe) or 2 (mill). */
void store_mode(int32_t mode)
{
    for (const Slot &s : kSlots)
        copy_slot(s, mode, false);
}

/* The working set as it stood at some point: its entries, the mode RPMs R(1160..1165), and the
   output codes with the current code of their groups (which a copy of a code may clear). */
class Working {
public:
    Working()
    {
        for (const Slot &s : kSlots)
            for (int32_t i = 0; i < s.count; ++i)
                save(s.store, s.working + i);
        for (int i = 0; i < kModeRanges; ++i)
            reals_.push_back(md::R(kModeRpm + i));
        for (int32_t g = 1; g <= MD_NGROUPS; ++g)
            current_.push_back(I(kGroupCurrent + g));
    }
    void restore() const
    {
        size_t at = 0;
        for (const Slot &s : kSlots)
            for (int32_t i = 0; i < s.count; ++i)
                put(s.store, s.working + i, cells_[at++]);
        for (int i = 0; i < kModeRanges; ++i)
            md::R(kModeRpm + i) = reals_[static_cast<size_t>(i)];
        for (int32_t g = 1; g <= MD_NGROUPS; ++g)
            I(kGroupCurrent + g) = current_[static_cast<size_t>(g - 1)];
    }
    /* Whether the working entries hold what they held then (the mode RPMs and the groups'
       current codes, which loading a mode writes, aside). */
    bool same_entries() const
    {
        size_t at = 0;
        for (const Slot &s : kSlots)
            for (int32_t i = 0; i < s.count; ++i)
                if (!(at_now(s.store, s.working + i) == cells_[at++]))
                    return false;
        return true;
    }

private:
    struct Cell {
        std::string text;
        double real = 0.0;
        int32_t ints[6] = {};
        bool operator==(const Cell &o) const
        {
            return text == o.text && std::memcmp(&real, &o.real, sizeof real) == 0 &&
                   std::equal(std::begin(ints), std::end(ints), std::begin(o.ints));
        }
    };
    static constexpr int32_t kCodeFields[] = {kCodeValid, kCodeType, kCodeModality, kCodeGroup, kCodeLength,
                                              kCodeListColumn};
    void save(scr::Store store, int32_t n) { cells_.push_back(at_now(store, n)); }
    static Cell at_now(scr::Store store, int32_t n)
    {
        Cell c;
        switch (store) {
        case scr::Store::L: c.ints[0] = md::L(n); break;
        case scr::Store::I: c.ints[0] = I(n); break;
        case scr::Store::R: c.real = md::R(n); break;
        case scr::Store::C: c.text = md::C(n).view(); break;
        case scr::Store::num:
            c.text = md::C(kCodeText + n).view();
            for (size_t f = 0; f < std::size(kCodeFields); ++f)
                c.ints[f] = I(kCodeFields[f] + n);
            break;
        default: break;
        }
        return c;
    }
    static void put(scr::Store store, int32_t n, const Cell &c)
    {
        switch (store) {
        case scr::Store::L: md::L(n) = c.ints[0]; break;
        case scr::Store::I: I(n) = c.ints[0]; break;
        case scr::Store::R: md::R(n) = c.real; break;
        case scr::Store::C: md::C(n).set(c.text); break;
        case scr::Store::num:
            md::C(kCodeText + n).set(c.text);
            for (size_t f = 0; f < std::size(kCodeFields); ++f)
                I(kCodeFields[f] + n) = c.ints[f];
            break;
        default: break;
        }
    }
    std::vector<Cell> cells_;
    std::vector<double> reals_;
    std::vector<int32_t> current_;
};

/* ---- the SPINDL menu --------------------------------------------------------------------------- */

constexpr cmd::Refusal kWireEdmRefusal{true, "SPINDL NOT VALID FOR WIRE EDM - USE POWER", kSpindlValid, 0};

constexpr std::string_view kTitle = "     MAJOR WORD SPINDL";
constexpr std::string_view kLatheTitle = "MAJOR WORD SPINDL - PRODUCTION CENTER LATHE";
constexpr std::string_view kMillTitle = "MAJOR WORD SPINDL - PRODUCTION CENTER MILL";

constexpr std::string_view kCodesItems[] = {"MILL AND LATHE MODE HAVE SAME CODES FOR SPINDLE",
                                            "MILL AND LATHE MODE HAVE DIFFERENT CODES"};
constexpr scr::Menu kCodesMenu{.title = "     SPINDLE CONTROL FOR PRODUCTION CENTERS", .items = kCodesItems};

constexpr scr::Item kMenuItems[] = {
    scr::sub("LOCK AND ORIENT", spn210_),
    scr::sub("RPM", spn220_),
    scr::sub("DIRECTION", spn230_),
    scr::sub("CONSTANT SURFACE SPEED", spn240_),
    scr::sub("RANGE", spn250_),
    scr::exit_item(),
};
constexpr scr::Screen kMenu{.title = kTitle, .items = kMenuItems, .dflt = scr::after_choice(1), .plain = true};

/* ---- lock and orient ------------------------------------------------------------------------- */

constexpr scr::Shown kValidityTexts[] = {{1, "VALID"}, {2, "NOT VALID"}, {3, "IGNORE"}};
constexpr scr::Map kValidity{kValidityTexts, ""};

void lock(scr::Ctx &)
{
    if (!cmd::word_valid("LOCK", 1059))
        return;
    scr::edit_code(217, "LOCK CODE");
}

/* ORIENT's validity (the orient angle format follows it: a rule, settled at once for the
   format's screen); valid, its code and the angle's format. */
void orient(scr::Ctx &)
{
    const bool valid = cmd::word_valid("ORIENT", kOrientWord);
    ed::settle();
    if (!valid)
        return;
    scr::edit_code(218, "ORIENT CODE");
    scr::edit_format(kOrientFormat, "ORIENT ANGLE");
}

constexpr scr::Item kLockItems[] = {
    scr::sub("LOCK", lock, Int(kLockWord), kValidity),
    scr::sub("ORIENT", orient, Int(kOrientWord), kValidity),
    scr::exit_item(),
};
constexpr scr::Screen kLock{.title = "LOCK AND ORIENT FUNCTIONS", .items = kLockItems, .dflt = scr::always(3)};

} // namespace

namespace spn {

bool modes_differ() { return is_centre_any_flag() && I(kCentreSpindles) == 2; }

int32_t most_ranges() { return modes_differ() ? kModeRanges : 10; }

int32_t ranges() { return std::clamp(I(kSpindleRanges), 0, most_ranges()); }

} // namespace spn

extern "C" {

void spn100_(void)
{
    if (cmd::refused(kWireEdmRefusal))
        return;
    if (!cmd::word_valid("SPINDL", kSpindlValid))
        return;
    ed::settle(); /* made valid: what it derives, for the screens below */
    const bool centre = is_centre_any_flag();
    scr::Ctx c;
    if (!centre) {
        scr::run(kMenu, c);
        return;
    }
    const Working as_entered;
    const int32_t codes_were = I(kCentreSpindles);
    scr::set_by_menu(kCodesMenu, &I(kCentreSpindles));
    if (I(kCentreSpindles) == 2)
        c.set_title(kLatheTitle);
    bool stored = false;
    int32_t mode = 1;
    for (;;) {
        ed::settle(); /* the answers so far derive on the set they were given to */
        pcspin_(&mode);
        ed::take_as_they_stand(); /* loading a mode is no answer */
        const Working loaded;
        scr::run(kMenu, c);
        const bool answered = !loaded.same_entries() || I(kCentreSpindles) != codes_were;
        if (answered)
            store_mode(mode);
        stored = stored || answered;
        if (mode == 2)
            break;
        mode = 2;
        if (I(kCentreSpindles) != 2) {
            if (answered)
                store_mode(mode);
            break;
        }
        c.set_title(kMillTitle);
    }
    if (!stored) {
        as_entered.restore();
        ed::take_as_they_stand(); /* put back as it was: nothing to derive */
    }
}

void pcspin_(const int32_t *mode)
{
    if (*mode != 1 && *mode != 2)
        return;
    for (const Slot &s : kSlots)
        copy_slot(s, *mode, true);
    const int32_t first = *mode == 1 ? kLatheRangeCode : kMillRangeCode;
    for (int r = 1; r <= kModeRanges; ++r)
        md::R(kModeRangeCode + r) = I(first + r);
    if (spn::modes_differ())
        I(kSpindleRanges) = std::min(I(kSpindleRanges), kModeRanges);
}

void spn210_(void)
{
    scr::run(kLock);
}

} // extern "C"

/* ---- what SPINDL's answers derive (rules of consist.cpp) ------------------------------------ */

bool spn::spindl_valid() { return I(kSpindlValid) == 1; }

void spn::mode_group()
{
    if (is_wire_edm() || I(kSpindlValid) != 1) {
        I(kGroupValid + kSpindleMode) = 0;
        return;
    }
    const bool rpm = I(kRpmWord) != 2 && code_valid(114);
    const bool sfm = I(kSfmValid) != 2 && (code_valid(115) || code_valid(411));
    const bool smm = I(kSmmValid) != 2 && (code_valid(115) || code_valid(411));
    I(kGroupValid + kSpindleMode) = rpm || sfm || smm ? 1 : 0;
}

bool spn::s_register_derived() { return !is_wire_edm() || I(kFlushValid) == 1; }

void spn::s_register()
{
    const bool valid = is_wire_edm() || (I(kSpindlValid) == 1 && I(kRpmWord) == 1);
    I(kFmtValid + kSpindleFormat) = valid ? 1 : 2;
}

void spn::spindle_refused() { cmd::as_refused(kWireEdmRefusal); }

void spn::orient_format() { I(kFmtValid + kOrientFormat) = I(kOrientWord) == 1 ? 1 : 2; }

bool spn::working_set_held() { return spindl_valid() && is_centre_any_flag(); }
