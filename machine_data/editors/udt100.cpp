/*
 * User-defined text output (udt100_), run from the code formats editor when user-defined text is
 * required (L(792)): the list of the postprocessor events to which literal text blocks may be
 * attached, each with its number of blocks.
 *
 * The 60 text slots (udt200.h) belong to events 1 to 16 by I(1755+s). Before every display the
 * slots are counted by event: items 1 to 11 show events 1 to 11, SET/MODE the five SET/MODE
 * events 12 to 16 together, LIST ALL ACTIVE and DELETE ALL every block. An event's blocks are
 * edited by udt201_ (the initial output) or udt200_, named by the item's text; the five SET/MODE
 * events have a list of their own, which marks no default (an empty answer shows it again and
 * chooses nothing). LIST ALL ACTIVE shows every event's blocks in output order (udt210_), with
 * the event's name; DELETE ALL frees every slot once confirmed.
 */
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/udt200.h"
#include "machine_data/model/udt210.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using scr::Int;

constexpr int kEvents = 16;
constexpr int kFirstSetMode = 12;
constexpr int kEventWidth = 33, kSetModeWidth = 41;

/* The blocks of each event 1..16 (element 0 unused). */
std::array<int32_t, kEvents + 1> blocks_by_event()
{
    std::array<int32_t, kEvents + 1> n{};
    for (int32_t s = 1; s <= udt::kSlots; ++s) {
        const int32_t e = I(kUserEvent + s);
        if (e >= 1 && e <= kEvents)
            ++n[static_cast<size_t>(e)];
    }
    return n;
}

/* Items 1..11 count events 1..11, item 12 the SET/MODE events, items 13 and 14 every block. */
void count_events(scr::Ctx &c)
{
    const auto n = blocks_by_event();
    int32_t set_mode = 0, all = 0;
    for (int e = 1; e <= kEvents; ++e) {
        all += n[static_cast<size_t>(e)];
        if (e >= kFirstSetMode)
            set_mode += n[static_cast<size_t>(e)];
    }
    for (size_t i = 0; i < 11; ++i)
        c.ints[i] = n[i + 1];
    c.ints[11] = set_mode;
    c.ints[12] = c.ints[13] = all;
}

void count_set_modes(scr::Ctx &c)
{
    const auto n = blocks_by_event();
    for (size_t i = 0; i < 5; ++i)
        c.ints[i] = n[kFirstSetMode + i];
}

/* The blocks of the item's event, named by its text in the screen's width. */
void event_blocks(scr::Ctx &c)
{
    const int32_t event = c.it->num, width = c.screen->width;
    const std::string name = scr::fit(c.it->text, width);
    if (event == 1)
        udt201_(&event, name.data(), &width, width);
    else
        udt200_(&event, name.data(), &width, width);
}

constexpr scr::Item event_item(std::string_view text, int32_t event)
{
    return scr::number(text, Int::caller(event - 1)).acts(event_blocks).with(event);
}

/* The SET/MODE list counts its events 12 to 16 as its items 1 to 5. */
constexpr scr::Item set_mode_item(std::string_view text, int32_t event)
{
    return scr::number(text, Int::caller(event - kFirstSetMode)).acts(event_blocks).with(event);
}
constexpr scr::Item kSetModeItems[] = {
    set_mode_item("SET/MODE, MILL", 12),  set_mode_item("SET/MODE, TURN", 13),
    set_mode_item("SET/MODE, PUNCH", 14), set_mode_item("SET/MODE, LASER", 15),
    set_mode_item("SET/MODE, TORCH or FLAME", 16),
    scr::exit_item(),
};
constexpr scr::Screen kSetMode{.title = "     USER DEFINED TEXT OUTPUT -- SET/MODE",
                               .items = kSetModeItems,
                               .clear = false,
                               .dflt = scr::always(0),
                               .width = kSetModeWidth,
                               .integers = true,
                               .before = count_set_modes};

void set_modes(scr::Ctx &)
{
    std::array<int32_t, 5> counts{};
    scr::Ctx c;
    c.ints = counts;
    scr::run(kSetMode, c);
}

/* The events' names: the event list's items, the SET/MODE ones cut to the list's width. */
constexpr std::string_view kNames[kEvents] = {
    "INITIAL OUTPUT", "END OF OUTPUT", "FIRST MOTION AFTER TURRET OR LOAD", "LOAD", "TURRET",
    "TMARK", "CUTCOM", "CUTCOM/OFF", "GOHOME", "SPINDL", "SPINDL/OFF", "SET/MODE, MILL",
    "SET/MODE, TURN", "SET/MODE, PUNCH", "SET/MODE, LASER", "SET/MODE, TORCH or FLAME",
};

void list_all(scr::Ctx &)
{
    udt::Rows rows;
    for (int32_t e = 1; e <= kEvents; ++e) {
        int32_t slots[udt::kSlots] = {}, count = 0;
        udt210_(&e, slots, &count);
        for (int32_t q = 0; q < count; ++q)
            rows.add(slots[q], e != 1, kNames[e - 1]);
    }
    udt::show("     ACTIVE USER DEFINED TEXT OUTPUT", rows, kEventWidth, false);
}

constexpr std::string_view kYesNo[] = {"YES", "NO"};
constexpr scr::Menu kDeleteAll{.title = "     DELETE ALL USER DEFINED STRINGS?",
                               .items = kYesNo,
                               .width = 37};

void delete_all(scr::Ctx &)
{
    if (scr::choose(kDeleteAll, 2) != 1)
        return;
    for (int32_t s = 1; s <= udt::kSlots; ++s) {
        for (int32_t base : {1755, 1815, 1875, 1935, 1995})
            I(base + s) = 0;
        md::C(kUserText + s).set("");
    }
}

constexpr scr::Item kEventItems[] = {
    event_item(kNames[0], 1),  event_item(kNames[1], 2), event_item(kNames[2], 3),
    event_item(kNames[3], 4),  event_item(kNames[4], 5), event_item(kNames[5], 6),
    event_item(kNames[6], 7),  event_item(kNames[7], 8), event_item(kNames[8], 9),
    event_item(kNames[9], 10), event_item(kNames[10], 11),
    scr::number("SET/MODE", Int::caller(11)).acts(set_modes),
    scr::number("LIST ALL ACTIVE", Int::caller(12)).acts(list_all),
    scr::number("DELETE ALL", Int::caller(13)).acts(delete_all),
    scr::exit_item(),
};
constexpr scr::Screen kEventList{.title = "     USER DEFINED TEXT OUTPUT",
                                 .items = kEventItems,
                                 .width = kEventWidth,
                                 .integers = true,
                                 .before = count_events};

} // namespace

extern "C" void udt100_(void)
{
    std::array<int32_t, 14> counts{};
    scr::Ctx c;
    c.ints = counts;
    scr::run(kEventList, c);
}
