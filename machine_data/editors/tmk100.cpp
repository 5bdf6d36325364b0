/*
 * Tool marks and alignment blocks: the editor of the command TMARK (tmk100_), the editors of what
 * an alignment block restates, for lathes (aln200_: TMARK and TURRET) and for the other machine
 * types (aln100_: TMARK and LOAD/TOOL), and the choice of the user command buffers a block
 * repeats (aln500_).
 *
 * An alignment block is what the postprocessor forces out so that a program can be restarted at a
 * tool mark, after a turret index or after a tool change: the modal state again. Each item of a
 * block is a logical per kind of block, kind 1 (TMARK) at the entry of the tables below and kind 2
 * (TURRET on a lathe, LOAD/TOOL otherwise) at the next one; a screen addresses its logicals by the
 * kind (A1 = kind - 1) and stores every answer at once. Choosing an item flips it, but ROTARY
 * MOTION, which shows NOT APPLICABLE and stays as it is while no rotary axis outputs its angle
 * (register 18 not valid, and register 17 not valid or a table of one character per stop);
 * USERCM instead chooses the user buffers, which decides the logical (with no user word defined
 * it shows NOT VALID, and its screen of ENTRY COMPLETE alone leaves the logical false).
 *
 * While a lathe's alignment block outputs the turret direction M code (TMARK's while TMARK is
 * valid, TURRET's while TURRET is valid and forces its block, L(777)), format 28 is the turret
 * direction code format: address "M" with the digits, decimals, suppressions and decimal point of
 * format 31 (the M code format), the dependent head's address C(215) that of format 31, C(218),
 * and format 28 valid (I(906) = 1). These are rules (tmk100.h, consist.h), one per field, each
 * reading the field of format 31 it copies and the settings that decide whether a block outputs
 * the code: they run where one of those changes, in this editor, in TURRET's, in the validation
 * summary or wherever format 31 is edited, and when a file is made. Format 28 is also the switch
 * code format of SET: while SET/SWITCH is output (I(1034) = 1) format 28 belongs to the switch code
 * and is left as it is, and a line on the screen says so when it is left with the item at YES
 * ("FORMAT 28 IS IN USE FOR SET/SWITCH; TMARK LEAVES IT UNCHANGED", TURRET for a turret's block).
 * Format 28's validity is one rule for both: valid while either holds it, else SET/SWITCH's
 * validity.
 *
 * User buffers: each user word j (1..25) in use (vocabulary code I(1336+j) above 0) is written
 * with its buffer, format I(1361+j); for each block kind an integer says what the block repeats of
 * it: 0 nothing, 1 the buffer as kept for the command, 2 as kept for motion (I(2105+j) TMARK,
 * I(2080+j) TURRET, I(2055+j) LOAD). The caller's USERCM logical becomes true when any of these is
 * not 0.
 */
#include "machine_data/editors/tmk100.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/model/holders.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using scr::A1;
using scr::Log;

constexpr int kUserWords = 25;

bool any_user_word()
{
    for (int j = 1; j <= kUserWords; ++j)
        if (I(kUserWordCode + j) > 0)
            return true;
    return false;
}

/* The buffers a block repeats: the block kind's entries and the text of "as kept for the
   command". */
struct Buffers {
    int32_t base;
    std::string_view command;
};
constexpr Buffers kBuffers[] = {{kTmarkBuffers, "TMARK"}, {kTurretBuffers, "TURRET"}, {kLoadBuffers, "LOAD"}};

constexpr scr::Shown kYesNoTexts[] = {{1, "YES"}, {0, "NO"}};
constexpr scr::Map kYesNo{kYesNoTexts, ""};
constexpr scr::Shown kCoordinateTexts[] = {{1, "NEXT GOTO POINT"}, {0, "CURRENT POSITION"}};
constexpr scr::Map kCoordinates{kCoordinateTexts, ""};

/* The screen's logical of an item, as YES or NO. */
std::string yes_no_of(scr::Ctx &c)
{
    return std::string(scr::yes_no_text(scr::int_value(c, c.showing->ref) != 0));
}

std::string usercm_value(scr::Ctx &c) { return any_user_word() ? yes_no_of(c) : "NOT VALID"; }

/* Rotary motion applies while a rotary axis outputs its angle: register 18, or register 17 but
   for a table of one character per stop. */
bool rotary_applies(scr::Ctx &)
{
    return !(I(kFmtValid + 18) == 2 && (I(kFmtValid + 17) == 2 || I(kTableOutput) == 5));
}

std::string rotary_value(scr::Ctx &c) { return rotary_applies(c) ? yes_no_of(c) : "NOT APPLICABLE"; }

/* USERCM: the buffers of the block's kind (A2), which decide the screen's USERCM logical by its
   rule. */
void user_buffers(scr::Ctx &c)
{
    int32_t kind = c.arg[1], active = 0;
    aln500_(&kind, &active);
}

/* Whether a block repeats a buffer of some user word in use. */
bool any_buffer(int32_t base)
{
    for (int32_t j = 1; j <= kUserWords; ++j)
        if (I(kUserWordCode + j) > 0 && I(base + j) != 0)
            return true;
    return false;
}

constexpr scr::Item usercm(int32_t entry)
{
    return scr::sub("USERCM", user_buffers, Log(entry, A1), kYesNo).shows(usercm_value);
}

constexpr std::string_view kFirstTmark = "CURRENT T CODE & ADJUST CODE";
constexpr std::string_view kFirstChange = "CURRENT POSITION IN TOOL CHANGE BLOCK";

constexpr std::array<scr::Item, 12> lathe_items(std::string_view first)
{
    return {
        scr::toggle(first, Log(759, A1)),
        scr::toggle("TURRET DIRECTION M CODE", Log(775, A1)),
        scr::toggle("ABSOL/INCR MODE G CODE", Log(771, A1)),
        scr::toggle("SPINDL SPEED & DIRECTION CODES IF ON", Log(767, A1)),
        scr::toggle("CUTTER COMPENSATION CODE", Log(778, A1)),
        scr::toggle("FEED RATE MODE G CODE", Log(773, A1)),
        scr::toggle("MOTION G CODE", Log(769, A1)),
        scr::toggle("COORDINATES OF", Log(761, A1), kCoordinates),
        scr::toggle("CURRENT FEED RATE", Log(763, A1)),
        scr::toggle("COOLNT CODE IF COOLNT ON", Log(765, A1)),
        usercm(790),
        scr::exit_item(),
    };
}

constexpr std::array<scr::Item, 15> other_items(std::string_view first)
{
    return {
        scr::toggle(first, Log(707, A1)),
        scr::toggle("ABSOL/INCR MODE G CODE", Log(719, A1)),
        scr::toggle("SPINDL SPEED & DIRECTION CODES IF ON", Log(715, A1)),
        scr::toggle("CUTTER COMPENSATION CODE", Log(782, A1)),
        scr::toggle("FEED RATE MODE G CODE", Log(721, A1)),
        scr::toggle("CIRCLE PLANE G CODE", Log(780, A1)),
        scr::toggle("MOTION G CODE", Log(717, A1)),
        scr::toggle("TOOL LENGTH ADJUST CODE", Log(786, A1)),
        scr::toggle("COORDINATES OF", Log(709, A1), kCoordinates),
        scr::toggle("ROTARY MOTION", Log(723, A1)).shows(rotary_value).acts_if(rotary_applies),
        scr::toggle("CURRENT FEED RATE", Log(711, A1)),
        scr::toggle("FIXTURE OFFSET CODE", Log(784, A1)),
        scr::toggle("COOLNT CODE IF COOLNT ON", Log(713, A1)),
        usercm(788),
        scr::exit_item(),
    };
}

constexpr auto kLatheTmarkItems = lathe_items(kFirstTmark);
constexpr auto kLatheTurretItems = lathe_items(kFirstChange);
constexpr auto kOtherTmarkItems = other_items(kFirstTmark);
constexpr auto kOtherLoadItems = other_items(kFirstChange);

/* A screen and the block of each kind: its title and its user buffers. */
struct Block {
    scr::Screen screen;
    int32_t buffers;
};
constexpr Block kLatheBlocks[] = {
    {{.title = "     FORCE OUT FOR TMARK ALIGNMENT", .items = kLatheTmarkItems}, 1},
    {{.title = "     FORCE OUT FOR TURRET ALIGNMENT", .items = kLatheTurretItems}, 2},
};
constexpr Block kOtherBlocks[] = {
    {{.title = "     FORCE OUT FOR TMARK ALIGNMENT", .items = kOtherTmarkItems}, 1},
    {{.title = "     FORCE OUT FOR LOAD/TOOL ALIGNMENT", .items = kOtherLoadItems}, 3},
};

/* Runs the block screen of a kind (1 or 2; any other changes nothing). */
bool run_block(const Block (&blocks)[2], int32_t kind)
{
    if (kind != 1 && kind != 2)
        return false;
    scr::Ctx c;
    c.arg[0] = kind - 1;
    c.arg[1] = blocks[kind - 1].buffers;
    scr::run(blocks[kind - 1].screen, c);
    return true;
}


constexpr scr::Shown kStepTexts[3][3] = {
    {{0, "NO"}, {1, "TMARK"}, {2, "MOTION"}},
    {{0, "NO"}, {1, "TURRET"}, {2, "MOTION"}},
    {{0, "NO"}, {1, "LOAD"}, {2, "MOTION"}},
};
constexpr scr::Map kSteps[3] = {{kStepTexts[0], ""}, {kStepTexts[1], ""}, {kStepTexts[2], ""}};

constexpr int kItemWidth = 50;
constexpr int kBufferColumn = 24;

} // namespace

extern "C" {

void tmk100_(void)
{
    if (!cmd::word_valid("TMARK", kTmarkValid))
        return;
    int32_t kind = 1;
    if (is_lathe())
        aln200_(&kind);
    else
        aln100_(&kind);
}

void aln200_(const int32_t *kind)
{
    /* format 28 follows the block by its rule; the switch code keeps it, which the block says */
    if (run_block(kLatheBlocks, *kind) && Lt(kTurretDirInBlock + *kind - 1) && I(kSetSwitchWord) == 1)
        hold::say_in_use(kSwitchCodeFormat, "SET/SWITCH", *kind == 1 ? "TMARK" : "TURRET");
}

void aln100_(const int32_t *kind) { run_block(kOtherBlocks, *kind); }

void aln500_(const int32_t *buffer_kind, int32_t *active)
{
    const int32_t kind = *buffer_kind;
    if (kind < 1 || kind > 3)
        return;
    const int32_t base = kBuffers[kind - 1].base;
    std::vector<std::string> texts;
    std::vector<int32_t> words;
    for (int32_t j = 1; j <= kUserWords; ++j) {
        if (I(kUserWordCode + j) <= 0)
            continue;
        texts.push_back(scr::fit(scr::int_string(I(kUserWordFormat + j), kBufferColumn) + "--" +
                                     vocab::word(I(kUserWordCode + j)),
                                 kItemWidth));
        words.push_back(j);
    }
    std::vector<scr::Item> items;
    for (size_t i = 0; i < words.size(); ++i)
        items.push_back(
            scr::toggle(texts[i], scr::Int(base + words[i]), scr::Step::mod3, kSteps[kind - 1]));
    items.push_back(scr::exit_item());
    const scr::Screen screen{.title = "ACTIVE USERCM OUTPUT BUFFERS", .items = items, .clear = false};
    scr::run(screen);
    bool any = false;
    for (int32_t j : words)
        any = any || I(base + j) != 0;
    *active = any ? 1 : 0;
}

} // extern "C"

/* ---- the rules ------------------------------------------------------------------------------- */

bool tmk::turret_direction_format()
{
    const bool tmark = I(kTmarkValid) == 1 && Lt(kTurretDirInBlock);
    const bool turret = I(kTurretValid) == 1 && Lt(kTurretForcesBlock) && Lt(kTurretDirInBlock + 1);
    return is_lathe() && I(kSetSwitchWord) != 1 && (tmark || turret);
}

void tmk::turret_direction_address() { md::C(kFmtAddress + kSwitchCodeFormat).set("M"); }
void tmk::turret_direction_point() { md::L(kFmtPoint + kSwitchCodeFormat) = md::L(kFmtPoint + kMCodeFormat); }
void tmk::turret_direction_dependent_address()
{
    md::C(kFmtAddress2 + kSwitchCodeFormat).set(md::C(kFmtAddress2 + kMCodeFormat).view());
}

void tmk::switch_or_turret_direction_validity()
{
    I(kFmtValid + kSwitchCodeFormat) = I(kSetSwitchWord) == 1 || turret_direction_format() ? 1 : I(kSetSwitchWord);
}

bool tmk::lathe_tmark_block() { return is_lathe() && I(kTmarkValid) == 1; }
bool tmk::other_tmark_block() { return !is_lathe() && I(kTmarkValid) == 1; }
bool tmk::turret_block() { return I(kTurretValid) == 1 && Lt(kTurretForcesBlock); }
bool tmk::load_block() { return turret::load_valid() && Lt(kLoadForcesBlock); }
void tmk::lathe_tmark_buffers() { md::set_L(kLatheBlockUsercm, any_buffer(kTmarkBuffers)); }
void tmk::other_tmark_buffers() { md::set_L(kOtherBlockUsercm, any_buffer(kTmarkBuffers)); }
void tmk::turret_buffers() { md::set_L(kLatheBlockUsercm + 1, any_buffer(kTurretBuffers)); }
void tmk::load_buffers() { md::set_L(kOtherBlockUsercm + 1, any_buffer(kLoadBuffers)); }
