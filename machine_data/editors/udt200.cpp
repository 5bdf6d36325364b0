/*
 * The user-defined text blocks of one event: udt200_ adds, deletes, lists and reorders them;
 * udt201_ does the same for the initial output, whose blocks have no placement.
 *
 * A block lives in one of 60 slots: event I(1755+s) (0: the slot is free), text length I(1815+s),
 * placement I(1875+s) (0 BEFORE, 1 WITH, 2 AFTER the event's own output), output flags I(1935+s)
 * (1 with a sequence number, 2 with the alignment character) and order key I(1995+s), its
 * 1-based position in the event's output order, and its text C(424+s) of 66 characters. The
 * event's blocks in output order come from udt210_.
 *
 * Adding prepares the lowest free slot (placement BEFORE, a sequence number and no alignment
 * character) and shows it until a text is entered; the text takes the position P asked for
 * (kept within 1 and the next number N; for udt200_ kept inside the block's placement group),
 * the blocks from P on move one down, and the next free slot above is prepared with the same
 * settings. Leaving the add screen frees the slot prepared and still without a text. Deleting a
 * block frees its slot and closes the gap behind it; reordering moves one block from position F
 * to T (again kept inside its group by udt200_) and renumbers the blocks in between. Text entry
 * takes at most 65 characters of a line and drops the rest of it.
 */
#include "machine_data/editors/udt200.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "machine_data/editors/edscreen.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/udt210.h"
#include "machine_data/model/menu.h"

using namespace md::names;

namespace {

using md::I;
using scr::A1;

int32_t &event_of(int32_t s) { return I(kUserEvent + s); }
int32_t &length_of(int32_t s) { return I(1815 + s); }
int32_t &placement_of(int32_t s) { return I(kUserPlacement + s); }
int32_t &flags_of(int32_t s) { return I(kUserFlags + s); }
int32_t &key_of(int32_t s) { return I(kUserOrder + s); }

constexpr int32_t kSequenceNumber = 1, kAlignment = 2;
constexpr std::string_view kPlacements[] = {"BEFORE", "WITH", "AFTER"};

constexpr std::string_view kMaximum = "MAXIMUM STRINGS DEFINED";
constexpr std::string_view kNone = "NO STRINGS DEFINED";
constexpr std::string_view kNoneOrOne = "CANNOT REORDER NONE OR ONE STRING";
constexpr std::string_view kTextPrompt = "ENTER TEXT STRING (66 CHARACTERS MAXIMUM): ";
constexpr int kTextKept = 65;

void message(std::string_view text)
{
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
}

/* The lowest free slot from `from` on; 0 when there is none. */
int32_t free_slot(int32_t from)
{
    for (int32_t s = std::max(from, 1); s <= udt::kSlots; ++s)
        if (event_of(s) == 0)
            return s;
    return 0;
}

/* The blocks of an event in output order. */
struct Order {
    int32_t slot[udt::kSlots] = {};
    int32_t count = 0;
    explicit Order(int32_t event) { udt210_(&event, slot, &count); }
    int32_t at(int32_t position) const { return slot[position - 1]; }
};

/* A position kept inside the placement group of a block: BEFORE blocks come first, then WITH,
   then AFTER. */
int32_t inside_group(const Order &o, int32_t placement, int32_t p)
{
    int32_t before = 0, with = 0;
    for (int32_t q = 1; q <= o.count; ++q) {
        before += placement_of(o.at(q)) == 0;
        with += placement_of(o.at(q)) == 1;
    }
    switch (placement) {
    case 0:
        if (p > before)
            p = before + 1;
        break;
    case 1:
        if (p <= before)
            p = before + 1;
        else if (p > before + with)
            p = before + with + 1;
        break;
    case 2:
        if (p <= before + with)
            p = before + with + 1;
        break;
    default: break;
    }
    return p;
}

/* One event's editor: the event, whether its blocks have placements, its titles, the next number
   N, the position P a text is added at, the slot prepared, the positions F and T of a move and
   the number of blocks when the move began. */
struct Event {
    int32_t event = 0;
    bool placed = true;
    std::string menu_title, add_title, delete_title, list_title, reorder_title;
    int32_t next = 1, position = 1, slot = 0;
    int32_t from = 1, to = 2, count = 0;
};
Event &state(scr::Ctx &c) { return *static_cast<Event *>(c.data); }

/* ---- adding -------------------------------------------------------------------------------- */

std::string flag_text(scr::Ctx &c)
{
    return std::string(scr::yes_no_text((flags_of(state(c).slot) & c.showing->num) != 0));
}
void switch_flag(scr::Ctx &c) { flags_of(state(c).slot) ^= c.it->num; }

std::string position_text(scr::Ctx &c) { return std::to_string(state(c).position); }

/* P: an answer below 1 keeps it, one above N gives N. */
void ask_position(scr::Ctx &c)
{
    Event &e = state(c);
    const std::string current = scr::fit(position_text(c), c.screen->value_width);
    const int32_t p = scr::ask_int_text(scr::label(c.it->text), current);
    if (p >= 1)
        e.position = std::min(p, e.next);
}

/* The text of the prepared slot, which then joins the event at position P; the next free slot
   above is prepared like it, or the add screen ends when there is none. */
void enter_text(scr::Ctx &c)
{
    Event &e = state(c);
    const int32_t s = e.slot;
    const Order order(e.event);

    std::fputs("\f\n", stdout);
    std::printf("%.*s\n", static_cast<int>(kTextPrompt.size()), kTextPrompt.data());
    char line[kTextKept + 1];
    const int n = console_read_line_raw(line, sizeof line);
    const std::string_view text(line, static_cast<size_t>(n));
    md::C(kUserText + s).set(text);
    int32_t length = static_cast<int32_t>(text.find_last_not_of(' ') + 1);
    if (n > 0 && length == 0)
        length = 1;
    length_of(s) = length;
    event_of(s) = e.event;

    int32_t p = e.position;
    if (p <= order.count) {
        if (e.placed)
            p = inside_group(order, placement_of(s), p);
        for (int32_t q = p; q <= order.count; ++q)
            key_of(order.at(q)) = q + 1;
    }
    key_of(s) = p;
    ++e.next;
    e.position = p + 1;

    const int32_t prepared = free_slot(s + 1);
    if (prepared == 0) {
        message(kMaximum);
        c.done = true;
        return;
    }
    placement_of(prepared) = placement_of(s);
    flags_of(prepared) = flags_of(s);
    e.slot = prepared;
    c.arg[0] = prepared;
}

/* Leaving: the slot prepared holds no text yet and is free again. */
bool free_prepared(scr::Ctx &c)
{
    const int32_t s = state(c).slot;
    event_of(s) = 0;
    placement_of(s) = 0;
    flags_of(s) = 0;
    return true;
}

constexpr scr::Shown kPlacementTexts[] = {{0, "BEFORE"}, {1, "WITH"}, {2, "AFTER"}};
constexpr scr::Map kPlacementMap{kPlacementTexts, ""};

constexpr scr::Item kAddItems[] = {
    scr::toggle("TEXT OUTPUT MODE", scr::Int(kUserPlacement, A1), scr::Step::mod3, kPlacementMap),
    scr::shown("SEQUENCE NUMBER", flag_text, switch_flag).with(kSequenceNumber),
    scr::shown("ALIGNMENT CHARACTER", flag_text, switch_flag).with(kAlignment),
    scr::shown("POSITION TO ADD NEXT TEXT", position_text, ask_position),
    scr::shown("ENTER TEXT", nullptr, enter_text),
    scr::exit_item(),
};
constexpr scr::Screen add_screen(std::span<const scr::Item> items)
{
    return {.title = {},
            .items = items,
            .value_width = 6,
            .clear = false,
            .dflt = scr::always(0),
            .width = udt::kTextWidth,
            .leave = free_prepared};
}
constexpr scr::Screen kAddPlaced = add_screen(kAddItems);
constexpr scr::Screen kAddInitial = add_screen(std::span<const scr::Item>(kAddItems).subspan(1));

void add(scr::Ctx &c)
{
    Event &e = state(c);
    const int32_t s = free_slot(1);
    if (s == 0) {
        message(kMaximum);
        return;
    }
    if (e.placed)
        placement_of(s) = 0;
    flags_of(s) = kSequenceNumber;
    e.slot = s;
    scr::Ctx a;
    a.data = &e;
    a.arg[0] = s;
    a.set_title(e.add_title);
    scr::run(e.placed ? kAddPlaced : kAddInitial, a);
}

/* ---- deleting and listing ------------------------------------------------------------------- */

udt::Rows rows_of(const Event &e, const Order &o)
{
    udt::Rows rows;
    for (int32_t q = 1; q <= o.count; ++q)
        rows.add(o.at(q), e.placed, "");
    return rows;
}

void remove(scr::Ctx &c)
{
    Event &e = state(c);
    const Order order(e.event);
    if (order.count == 0) {
        message(kNone);
        return;
    }
    udt::Rows rows = rows_of(e, order);
    rows.text.push_back(scr::fit("CANCEL DELETION", udt::kTextWidth));
    for (auto *column : {&rows.placement, &rows.seq, &rows.align, &rows.last})
        column->emplace_back();
    const int32_t k = udt::show(e.delete_title, rows, 1, true);
    if (k < 1 || k > order.count)
        return;
    const int32_t s = order.at(k);
    event_of(s) = placement_of(s) = flags_of(s) = length_of(s) = 0;
    md::C(kUserText + s).set("");
    for (int32_t q = k + 1; q <= order.count; ++q)
        key_of(order.at(q)) = q - 1;
    key_of(s) = 0;
    --e.next;
    e.position = e.next;
}

void list(scr::Ctx &c)
{
    const Event &e = state(c);
    const Order order(e.event);
    if (order.count == 0) {
        message(kNone);
        return;
    }
    udt::show(e.list_title, rows_of(e, order), 1, false);
}

/* ---- reordering ----------------------------------------------------------------------------- */

std::string from_text(scr::Ctx &c) { return std::to_string(state(c).from); }
std::string to_text(scr::Ctx &c) { return std::to_string(state(c).to); }

/* A position: an answer below 1 keeps it, one above the number of blocks gives that number. */
void ask_move(scr::Ctx &c, int32_t &position)
{
    const std::string current = scr::fit(std::to_string(position), c.screen->value_width);
    const int32_t p = scr::ask_int_text(scr::label(c.it->text), current);
    if (p >= 1)
        position = std::min(p, state(c).count);
}
void ask_from(scr::Ctx &c) { ask_move(c, state(c).from); }
void ask_to(scr::Ctx &c) { ask_move(c, state(c).to); }

/* Block F goes to position T; those in between move up or down by one. */
void move(scr::Ctx &c)
{
    Event &e = state(c);
    const Order order(e.event);
    if (e.from > order.count) {
        c.done = true;
        return;
    }
    const int32_t s = order.at(e.from);
    int32_t to = e.placed ? inside_group(order, placement_of(s), e.to) : e.to;
    to = std::min(to, order.count);
    if (e.from < to) {
        for (int32_t q = e.from + 1; q <= to; ++q)
            key_of(order.at(q)) = q - 1;
    } else {
        for (int32_t q = to; q <= e.from - 1; ++q)
            key_of(order.at(q)) = q + 1;
    }
    key_of(s) = to;
    c.done = true;
}

constexpr scr::Item kReorderItems[] = {
    scr::shown("CURRENT POSITION OF TEXT STRING TO BE REORDERED", from_text, ask_from),
    scr::shown("NEW POSITION OF TEXT STRING", to_text, ask_to),
    scr::shown("REORDER TEXT STRING", nullptr, move),
    scr::exit_item("CANCEL REORDER"),
};
constexpr scr::Screen kReorder{.title = {},
                               .items = kReorderItems,
                               .value_width = 2,
                               .clear = false,
                               .dflt = scr::always(0),
                               .width = udt::kTextWidth};

void reorder(scr::Ctx &c)
{
    Event &e = state(c);
    const Order order(e.event);
    if (order.count < 2) {
        message(kNoneOrOne);
        return;
    }
    e.from = 1;
    e.to = 2;
    e.count = order.count;
    scr::Ctx r;
    r.data = &e;
    r.set_title(e.reorder_title);
    scr::run(kReorder, r);
}

/* ---- the event menu ------------------------------------------------------------------------- */

constexpr scr::Item kMenuItems[] = {
    scr::sub("ADD TEXT OUTPUT BLOCK", add),
    scr::sub("DELETE TEXT OUTPUT BLOCK", remove),
    scr::sub("LIST ALL TEXT OUTPUT BLOCKS", list),
    scr::sub("REORDER TEXT OUTPUT BLOCKS", reorder),
    scr::exit_item(),
};
constexpr scr::Screen kMenu{.title = {},
                            .items = kMenuItems,
                            .clear = false,
                            .dflt = scr::always(0),
                            .width = udt::kTextWidth,
                            .plain = true};

void edit_event(const int32_t *event, const char *name, const int32_t *name_len, md_ftnlen width,
                bool placed)
{
    Event e;
    e.event = *event;
    e.placed = placed;
    const int32_t shown = std::clamp<int32_t>(*name_len, 0, std::max(width, 0));
    const std::string n(name, static_cast<size_t>(shown));
    auto title = [&](std::string_view fixed) { return scr::fit(std::string(fixed) + n, udt::kTextWidth); };
    e.menu_title = title("     USER DEFINED TEXT OUTPUT -- ");
    e.add_title = title("     ADD TEXT OUTPUT BLOCK -- ");
    e.delete_title = title("     DELETE TEXT OUTPUT BLOCK -- ");
    e.list_title = title("     ACTIVE USER DEFINED TEXT --");
    e.reorder_title = title("     REORDER TEXT STRINGS  -- ");
    for (int32_t s = 1; s <= udt::kSlots; ++s)
        e.next += event_of(s) == e.event;
    e.position = e.next;
    scr::Ctx c;
    c.data = &e;
    c.set_title(e.menu_title);
    scr::run(kMenu, c);
}

} // namespace

namespace udt {

void Rows::add(int32_t slot, bool placed, std::string_view last_column)
{
    const int32_t p = placement_of(slot), f = flags_of(slot);
    std::string shown = console_printable_field(md::C(kUserText + slot).view(), kTextWidth);
    shown.resize(std::max(shown.size(), static_cast<size_t>(kTextWidth)), ' ');
    text.push_back(shown);
    placement.emplace_back(placed && p >= 0 && p <= 2 ? kPlacements[p] : "");
    seq.emplace_back((f & kSequenceNumber) != 0 ? "SEQ NUM" : "");
    align.emplace_back((f & kAlignment) != 0 ? "ALIGN CHAR" : "");
    last.emplace_back(last_column);
}

int show(std::string_view title, const Rows &rows, int last_width, bool select)
{
    const int widths[4] = {6, 7, 10, std::max(last_width, 1)};
    const std::vector<std::string> *columns[4] = {&rows.placement, &rows.seq, &rows.align,
                                                  &rows.last};
    const size_t n = rows.text.size();
    /* A text is shown escaped and whole: the items are as wide as the widest. */
    int w = kTextWidth;
    for (const std::string &t : rows.text)
        w = std::max(w, static_cast<int>(t.size()));
    std::string table = scr::fit(title, w);
    for (const std::string &t : rows.text)
        table += scr::fit(t, w);
    std::string cells[4];
    for (int i = 0; i < 4; ++i) {
        for (const std::string &v : *columns[i])
            cells[i] += scr::fit(v, widths[i]);
        cells[i].resize(n * static_cast<size_t>(widths[i]), ' ');
    }
    const int count = static_cast<int>(n), mode = select ? 1 : 0, clear = 0;
    int selection = 0;
    esmdc_(&count, table.data(), cells[0].data(), cells[1].data(), cells[2].data(),
           cells[3].data(), &mode, &clear, &selection, &w, &widths[0], &widths[1], &widths[2],
           &widths[3]);
    return selection;
}

} // namespace udt

extern "C" {

void udt200_(const int32_t *event, const char *name, const int32_t *name_len, md_ftnlen name_width)
{
    edit_event(event, name, name_len, name_width, true);
}

void udt201_(const int32_t *event, const char *name, const int32_t *name_len, md_ftnlen name_width)
{
    edit_event(event, name, name_len, name_width, false);
}

} // extern "C"
