/*
 * Editor screens as tables.
 *
 * Every editor of the generator shows the same kind of screen: a title, "CURRENT STATUS", numbered
 * items of 50 characters each with a value of (normally) 24, the last item "ENTRY COMPLETE" without
 * a value, one item marked as the default (esdc_). The user picks an item; it acts at once on the
 * machine data arrays (a logical flips, a number is asked for, a menu of alternatives is shown,
 * a field editor or a sub-editor runs) and the screen is shown again with the new values, until
 * the exit item leaves it. Nothing is held back for cancelling.
 *
 * This module is that loop, run() over a constant table. An editor writes, per screen:
 *
 *   constexpr scr::Item kItems[] = {
 *       scr::format("PREPARATORY CODES (PREFUN) FORMAT", 32),
 *       scr::number("NUMBER OF PREPARATORY CODES PER BLOCK", scr::Int(137), kAboveZero),
 *       scr::yes_no("EVENT CODES (SYS10 CONTROLS) REQUIRED?", scr::Log(687)).cleared()
 *           .then(event_codes),
 *       scr::exit_item(),
 *   };
 *   constexpr scr::Screen kScreen{.title = "...", .items = kItems, .dflt = scr::after_choice(1),
 *                                 .leave = format_change};
 *   scr::run(kScreen);
 *
 * Items. Each item has its text, its kind and typed entry references (scr::Int(n) is I(n),
 * scr::Log(n) L(n), scr::Real(n) R(n), scr::Real::dim(n) M(n), scr::Text(n) C(n)); a reference
 * may be offset by a screen argument (scr::Int(3473, scr::A1) is I(3473 + the screen's first
 * argument), which is how the output code editor addresses the fields of code n and the format
 * editor those of format k); scr::Int::caller(i) is the caller's own integer i (Ctx::ints, a count
 * worked out for the screen, say). The kind decides both the value text and the action:
 *
 *   kind        value shown                         choosing it
 *   exit        none                                leaves (after the leave hook agrees)
 *   code        code text or "NOT VALID" (ut490_)   ut500_ labelled by the item text
 *   selector    selector 1: the code's text (or     ut510_ under its minor word, titled by
 *               "NOT VALID"), 2 "NOT VALID",        the item text (or the act hook)
 *               3 "IGNORE" (ut480_)
 *   toggle      YES/NO, or the Map text (a logical  flip, 1 - v, 3 - v, (v + 1) mod 3 or
 *               through its map as 1 or 0)
 *                                                   between 0 and a value
 *   yes_no      YES/NO                              YES/NO menu titled by the item
 *   choice      the Map text                        the item's Menu; default the current value
 *   valid       VALID/NOT VALID (or the address)    VALID/NOT VALID menu, then esdfmt_ when valid
 *   number      decimal text (xintc_)               evdi_, then Limits (clamp or ignore)
 *   number_text decimal text (xintc_)               evidc_ with that text, then Limits
 *   real        xrealc_ with its decimals           evdr_ (with more decimals where the
 *                                                   value needs them)
 *   real_text   xrealc_ with its decimals           evrdc_ with that text, or with the
 *                                                   decimals the value needs (prompt_real)
 *   text        the text                            evdcb_ (blank allowed) or evdc_
 *   format      the address characters              esdfmt_, optionally through a working
 *                                                   format (Through: fields copied in, and out
 *                                                   when the editor changed one)
 *   sub         the value hook's text, its entry's  what it opens: the act hook, a routine
 *               (through a Map), or none            (another editor), or a screen run in a
 *                                                   context of its own (scr::Opens)
 *   shown       the value hook's text               what it opens, if anything
 *
 * An item may act only under a condition (a Guard): only_if shows "NOT VALID" while it does not
 * hold, acts_if keeps showing the value; either way choosing the item then does nothing (the
 * screen's after hook still runs, and the screen is shown again).
 *
 * Hooks are plain functions taking the Ctx: an item may replace its value text (shows: the hook
 * finds the item it shows in ctx.showing and its number in ctx.showing_number, so one hook
 * serves a list), replace
 * its action (acts), or follow it (then); a screen may run a hook before every display (before),
 * after every choice including the exit (after), and decide at the exit whether to leave (leave).
 * An after hook that derives entries from what the choice answered asks chosen_changed whether
 * the choice changed them (the engine keeps the data as they stood when the item was chosen,
 * while such a choice runs), so that a choice answered with what it shows writes nothing.
 * The item chosen is ctx.it (its number ctx.item); Item::num is a free integer for hooks (a
 * format number, a group). Titles and prompts come from the item text padded to the screen
 * width, unless the item is titled() explicitly or labelled by the screen's title (the output
 * code editor's label) or by its axis.
 *
 * A screen whose items change with its values picks them before every display (pick): the
 * items of this pass, the exit among them; "the last item" is then the last of this pass. Value
 * hooks learn which item they show from ctx.showing.
 *
 * A hook may end its screen after the choice under way (an item that leaves once it has acted,
 * or only under a condition): it sets ctx.done, and the screen is left as through its exit item
 * (working copies stored), without asking its leave hook.
 *
 * Defaults: always the exit (last_item), a fixed item (always), the item after the last choice
 * (after_choice, with the first default; after_choice_past_toggles passes over the toggles that
 * follow it, so that empty answers never flip a value), or the last choice again (same_choice).
 * A default that names no item (a menu answered with nothing) changes nothing: the screen is
 * shown again.
 *
 * An item may also leave the screen after its action (and_leave), as the exit item does: a page
 * of entries that ends once its last entry has been answered.
 *
 * A held screen (Screen::held) edits working copies of its items' entries, taken when it starts
 * and stored only when it is left through its exit item; hooks reach them through int_slot,
 * real_slot and text_slot, which resolve every reference for the items too.
 *
 * A screen with an integer status column (Screen::integers) is shown with esdi_: each item's
 * value is its integer entry printed as a number (0 for an item without one).
 *
 * A text item may show only the first characters of its entry (first) and a text of its own for
 * a blank entry (when_blank). A choice's menu without a title is titled by the item; a menu may
 * set its own item width (narrower items are printed in their width). Long questions and labels
 * live in their tables as fields of their own width (wide, lines50).
 *
 * A number prompt shows the value it keeps, so that typing back what it shows changes nothing:
 * a real item's prompt (evdr_, or evrdc_ through prompt_real) shows the value with its item's
 * decimals, or with as many more as the value needs and no more; the value column keeps the
 * item's decimals.
 *
 * Every fixed text of a screen lives in its table; this module owns only the words of its own
 * menus and values (YES/NO, VALID/NOT VALID, FORMAT DEFINITION). Beside the tables it offers
 * what editors do in their hooks: editing one output code or one format under a label
 * (edit_code, edit_format), the value text of a number (real_string, int_string), and the
 * hidden text lengths of Fortran-style calls (ftn_len, ftn_text). Entry numbers go through the
 * checked accessors of the machine data arrays, so a number taken from a file never
 * reaches memory outside them. Values are shown in one place (run), where every value text has
 * its control characters escaped (console_printable): texts of a loaded file never reach the
 * terminal raw; the current text of a text prompt is escaped the same way. A value is cut to
 * its column before it is escaped, between whole characters (never inside a UTF-8 sequence),
 * and what is kept is shown whole: a value whose escapes make it wider than its column widens
 * its own line, never loses characters.
 */
#include "machine_data/editors/edscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "machine_data/editors/consist.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace scr {

namespace {

constexpr std::string_view kYesNo[2] = {"YES", "NO"};
constexpr std::string_view kValidNotValid[2] = {"VALID", "NOT VALID"};
constexpr std::string_view kAxisFormat = "FORMAT DEFINITION";
constexpr std::string_view kAxisIndent = "     ";
constexpr int kMenuWidth = 50;
constexpr int kTitleLine = 70; /* the width of one title line (eshedr_) */

long long number_of(const Ctx &ctx, Ref r)
{
    long long n = r.n;
    if (r.by == A1 || r.by == A2)
        n += ctx.arg[r.by];
    return n;
}

Ctx::Held *held_for(Ctx &ctx, Ref r)
{
    const long long n = number_of(ctx, r);
    for (Ctx::Held &h : ctx.held)
        if (h.store == r.store && h.n == n)
            return &h;
    return nullptr;
}

/* Working copies of every entry the items of a held screen refer to. */
void take_copies(Ctx &ctx, const Screen &s)
{
    ctx.held.clear();
    std::vector<Ctx::Held> copies;
    for (const Item &it : s.items) {
        const Ref r = it.ref;
        const long long n = number_of(ctx, r);
        const bool entry = r.store == Store::I || r.store == Store::L || r.store == Store::R ||
                           r.store == Store::M || r.store == Store::C;
        if (!entry)
            continue;
        if (std::any_of(copies.begin(), copies.end(),
                        [&](const Ctx::Held &h) { return h.store == r.store && h.n == n; }))
            continue;
        Ctx::Held h{r.store, n, 0, 0.0, {}};
        switch (r.store) {
        case Store::I: h.i = md::I(n); break;
        case Store::L: h.i = md::L(n); break;
        case Store::R: h.d = md::R(n); break;
        case Store::M: h.d = md::M(n); break;
        case Store::C: h.t = std::string(md::C(n).view()); break;
        default: break;
        }
        copies.push_back(std::move(h));
    }
    ctx.held = std::move(copies);
}

void store_copies(Ctx &ctx)
{
    for (const Ctx::Held &h : ctx.held) {
        switch (h.store) {
        case Store::I: md::I(h.n) = h.i; break;
        case Store::L: md::L(h.n) = h.i; break;
        case Store::R: md::R(h.n) = h.d; break;
        case Store::M: md::M(h.n) = h.d; break;
        case Store::C: md::C(h.n).set(h.t); break;
        default: break;
        }
    }
    ctx.held.clear();
}

/* The title of an item's own menu, prompt or editor. */
std::string label_of(const Ctx &ctx, const Item &it)
{
    const int w = ctx.screen ? ctx.screen->width : kMenuWidth;
    if (!it.title.empty())
        return fit(it.title, std::max<int>(kMenuWidth, static_cast<int>(it.title.size())));
    switch (it.label) {
    case Label::screen: return fit(ctx.title, kMenuWidth);
    case Label::axis: {
        std::string t(kAxisIndent);
        t += fit(it.text.substr(0, 2), 2);
        t += ' ';
        t += kAxisFormat;
        return fit(t, kMenuWidth);
    }
    case Label::item: break;
    }
    return fit(it.text, w);
}

std::string format_address(int32_t k) { return std::string(md::C(kFmtAddress + k).view()); }

/* The text entry of an item, cut to the item's first characters. */
md::Field item_text(Ctx &ctx, const Item &it)
{
    md::Field f = text_slot(ctx, it.ref);
    if (it.chars > 0 && it.chars < f.w)
        f.w = it.chars;
    return f;
}

std::string shown_text(Ctx &ctx, const Item &it)
{
    const md::Field f = item_text(ctx, it);
    if (!it.blank.empty() && f.blank())
        return std::string(it.blank);
    return std::string(f.view());
}

/* The value text of an item. */
std::string value_of(Ctx &ctx, const Item &it, int w)
{
    if (it.when && it.when_shown && !it.when(ctx))
        return std::string(kValidNotValid[1]);
    if (it.value)
        return it.value(ctx);
    switch (it.kind) {
    case Kind::exit:
    case Kind::shown: return "";
    case Kind::sub:
        if (it.ref.store == Store::C)
            return shown_text(ctx, it);
        if (it.map)
            return std::string(map_text(*it.map, int_value(ctx, it.ref)));
        return "";
    case Kind::code: {
        std::string t(static_cast<size_t>(w), ' ');
        const int32_t n = int_value(ctx, it.ref);
        ut490_(&n, t.data(), w);
        return t;
    }
    case Kind::selector: {
        std::string t(static_cast<size_t>(w), ' ');
        const int32_t s = int_value(ctx, it.ref), n = int_value(ctx, it.code);
        ut480_(&s, &n, t.data(), w);
        return t;
    }
    case Kind::toggle:
        if (it.ref.store == Store::L) {
            const bool v = int_value(ctx, it.ref) != 0;
            return std::string(it.map ? map_text(*it.map, v ? 1 : 0) : yes_no_text(v));
        }
        return std::string(map_text(*it.map, int_value(ctx, it.ref)));
    case Kind::yes_no: return std::string(yes_no_text(int_value(ctx, it.ref) != 0));
    case Kind::choice: return std::string(map_text(*it.map, int_value(ctx, it.ref)));
    case Kind::valid: {
        const int32_t v = int_value(ctx, it.ref);
        if (it.address)
            return v == 1 ? format_address(it.num) : std::string(kValidNotValid[1]);
        if (v == 1 || v == 2)
            return std::string(kValidNotValid[v - 1]);
        return "";
    }
    case Kind::number:
    case Kind::number_text: return int_string(int_value(ctx, it.ref), w);
    case Kind::real:
    case Kind::real_text: {
        const double *v = real_slot(ctx, it.ref);
        return real_string(v ? *v : 0.0, int_value(ctx, it.decimals), w);
    }
    case Kind::text: return shown_text(ctx, it);
    case Kind::format: return format_address(it.num);
    }
    return "";
}

int32_t stepped(Step step, int32_t v, int32_t num)
{
    switch (step) {
    case Step::flip: return v != 0 ? 0 : 1;
    case Step::one_minus: return static_cast<int32_t>(1LL - v);
    case Step::three_minus: return static_cast<int32_t>(3LL - v);
    case Step::mod3: return static_cast<int32_t>((static_cast<long long>(v) + 1) % 3);
    case Step::zero_or: return v == num ? 0 : num;
    }
    return v;
}

/* The format fields a working copy moves. */
void copy_field(Ctx &ctx, int32_t k, const Through &t, bool into_format)
{
    if (t.field == FormatField::address) {
        md::Field f = md::C(kFmtAddress + k);
        md::Field e = text_slot(ctx, t.entry);
        if (into_format)
            f.set(e.view());
        else
            e.set(f.view());
        return;
    }
    int32_t *e = int_slot(ctx, t.entry);
    int32_t *f = nullptr;
    switch (t.field) {
    case FormatField::digits: f = &md::I(kFmtDigits + k); break;
    case FormatField::decimals: f = &md::I(kFmtDecimals + k); break;
    case FormatField::zero: f = &md::I(kFmtZero + k); break;
    case FormatField::sign: f = &md::I(kFmtSign + k); break;
    case FormatField::point: f = &md::L(kFmtPoint + k); break;
    case FormatField::address: break;
    }
    if (!e || !f)
        return;
    if (into_format)
        *f = *e;
    else
        *e = *f;
}

/* The value of a field of format k that a working copy moves, as a text. */
std::string format_field(int32_t k, FormatField f)
{
    switch (f) {
    case FormatField::address: return std::string(md::C(kFmtAddress + k).view());
    case FormatField::digits: return std::to_string(md::I(kFmtDigits + k));
    case FormatField::decimals: return std::to_string(md::I(kFmtDecimals + k));
    case FormatField::zero: return std::to_string(md::I(kFmtZero + k));
    case FormatField::sign: return std::to_string(md::I(kFmtSign + k));
    case FormatField::point: return std::to_string(md::L(kFmtPoint + k));
    }
    return {};
}
std::vector<std::string> through_fields(int32_t k, std::span<const Through> through)
{
    std::vector<std::string> v;
    for (const Through &t : through)
        v.push_back(format_field(k, t.field));
    return v;
}

/* A format item through a working format: the setting's fields copied in, the format editor run,
   and, when it changed one of them, copied back; a setting's format left as it was leaves the
   working format's fields as they were, so that looking at a setting's format copies nothing. */
void edit_item_format(Ctx &ctx, const Item &it)
{
    const int32_t k = it.num;
    const FormatCopy working = keep_format(k);
    for (const Through &t : it.through)
        copy_field(ctx, k, t, true);
    const std::vector<std::string> loaded = through_fields(k, it.through);
    edit_format(k, label_of(ctx, it));
    if (it.through.empty())
        return;
    if (through_fields(k, it.through) == loaded) {
        FormatCopy now = keep_format(k);
        for (const Through &t : it.through)
            switch (t.field) {
            case FormatField::address: now.address = working.address; break;
            case FormatField::digits: now.digits = working.digits; break;
            case FormatField::decimals: now.decimals = working.decimals; break;
            case FormatField::zero: now.zero = working.zero; break;
            case FormatField::sign: now.sign = working.sign; break;
            case FormatField::point: now.point = working.point; break;
            }
        restore_format(k, now);
        return;
    }
    for (const Through &t : it.through)
        copy_field(ctx, k, t, false);
}

void act(Ctx &ctx, const Item &it)
{
    if (it.act) {
        it.act(ctx);
        return;
    }
    if (it.routine) {
        it.routine();
        return;
    }
    if (it.screen) {
        run(*it.screen);
        return;
    }
    const std::string title = label_of(ctx, it);
    const int pw = static_cast<int>(title.size());
    switch (it.kind) {
    case Kind::exit:
    case Kind::sub:
    case Kind::shown: return;
    case Kind::selector: {
        int32_t *s = int_slot(ctx, it.ref);
        if (!s)
            return;
        const int32_t n = int_value(ctx, it.code);
        ut510_(s, it.word.data(), &n, title.data(), ftn_len(it.word), pw);
        return;
    }
    case Kind::code: {
        edit_code(int_value(ctx, it.ref), title);
        return;
    }
    case Kind::toggle:
        if (int32_t *v = int_slot(ctx, it.ref))
            *v = stepped(it.ref.store == Store::L ? Step::flip : it.step, *v, it.num);
        return;
    case Kind::yes_no:
        if (int32_t *v = int_slot(ctx, it.ref))
            *v = ask_yes_no(title, *v != 0, it.clear) ? 1 : 0;
        return;
    case Kind::choice:
        if (int32_t *v = int_slot(ctx, it.ref))
            set_by_menu(*it.menu, v, title);
        return;
    case Kind::valid: {
        int32_t *v = int_slot(ctx, it.ref);
        if (!v)
            return;
        Item menu = it;
        menu.label = Label::item;
        const int sel = choose(label_of(ctx, menu), kValidNotValid, *v == 1 || *v == 2 ? *v : 0,
                               it.clear);
        if (sel == 1 || sel == 2)
            *v = sel;
        if (it.num > 0 && *v == 1) {
            Item f = format("", it.num);
            f.text = it.text;
            f.label = it.label;
            edit_item_format(ctx, f);
        }
        return;
    }
    case Kind::number:
    case Kind::number_text: {
        int32_t *v = int_slot(ctx, it.ref);
        if (!v)
            return;
        const int cw = ctx.screen ? ctx.screen->value_width : 24;
        int32_t answer = it.kind == Kind::number ? ask_int(title, *v)
                                                 : ask_int_text(title, int_string(*v, cw));
        const Limits &l = it.limits;
        if (answer < l.lo || answer > l.hi) {
            if (l.how == Limits::ignore)
                return;
            answer = std::clamp(answer, l.lo, l.hi);
        }
        *v = answer;
        return;
    }
    case Kind::real: {
        double *v = real_slot(ctx, it.ref);
        if (!v)
            return;
        *v = ask_real(title, *v, int_value(ctx, it.decimals));
        return;
    }
    case Kind::real_text: {
        double *v = real_slot(ctx, it.ref);
        if (!v)
            return;
        const int cw = ctx.screen ? ctx.screen->value_width : 24;
        *v = ask_real_text(title, prompt_real(*v, int_value(ctx, it.decimals), cw));
        return;
    }
    case Kind::text: {
        const md::Field f = item_text(ctx, it);
        if (f.w <= 0)
            return;
        ask_text(title, f.view(), f, it.blank_ok);
        return;
    }
    case Kind::format: edit_item_format(ctx, it); return;
    }
}

constexpr int kLastItem = -1; /* the default that marks whatever item is last */

/* The status texts of a screen for esdc_: each value in its column of vw characters, a value
   that is wider (a text whose escapes make it so) whole. Their field width sw is the widest
   value's; a value in a wider field ends with a NUL after its column, where esdc_'s "%.*s"
   stops, so that every other line is printed exactly as in a column of vw. */
std::string value_column(const std::vector<std::string> &shown, int vw, int &sw)
{
    size_t width = static_cast<size_t>(std::max(vw, 0));
    for (const std::string &v : shown)
        width = std::max(width, v.size());
    std::string column;
    column.reserve(shown.size() * width);
    for (const std::string &v : shown) {
        std::string field = v;
        field.resize(std::max(v.size(), static_cast<size_t>(std::max(vw, 0))), ' ');
        field.resize(width, '\0');
        column += field;
    }
    sw = static_cast<int>(width);
    return column;
}

int next_default(const Default &d, int sel, int def)
{
    switch (d.rule) {
    case Default::kept_then_next: return sel <= d.first ? def : sel + 1;
    case Default::last: return kLastItem;
    case Default::fixed: return d.first;
    case Default::next:
    case Default::next_past_toggles: return sel + 1;
    case Default::same: return sel;
    case Default::then_last: return kLastItem;
    }
    return kLastItem;
}

/* The title field of a screen: its one title, or two lines (the first filling a title line). */
std::string screen_title(const Ctx &ctx, const Screen &s)
{
    if (ctx.has_title)
        return fit(ctx.title, s.width);
    if (s.title2.empty())
        return fit(s.title, s.width);
    return fit(fit(s.title, kTitleLine) + std::string(s.title2), s.width);
}

} // namespace

void edit_code(int32_t n, std::string_view label)
{
    const std::string l = fit(label, kMenuWidth);
    ut500_(&n, l.data(), ftn_len(l));
}

void edit_format(int32_t k, std::string_view title)
{
    const std::string t = fit(title, kMenuWidth);
    esdfmt_(&k, t.data(), ftn_len(t));
}

std::string real_string(double v, int32_t decimals, int width)
{
    std::string t(static_cast<size_t>(std::max(width, 0)), ' ');
    xrealc_(&v, &decimals, t.data(), ftn_len(t));
    return t;
}

std::string prompt_real(double v, int32_t decimals, int width)
{
    std::string t = real_string(v, decimals, width);
    if (t.find('*') != std::string::npos)
        return t; /* no number (not finite, or too wide for its field): as it stands */
    const size_t end = t.find_last_not_of(' ');
    double back = 0.0;
    if (end != std::string::npos && console_real(t.substr(0, end + 1).c_str(), &back) && back == v)
        return t;
    std::string e = console_real_text(v, console_real_decimals(v, decimals));
    const size_t zero = e[0] == '-' ? 1 : 0;
    if (e.compare(zero, 2, "0.") == 0)
        e.erase(zero, 1);
    if (static_cast<int>(e.size()) < width)
        e.resize(static_cast<size_t>(width), ' ');
    return e;
}

std::string int_string(int32_t v, int width)
{
    std::string t(static_cast<size_t>(std::max(width, 0)), ' ');
    xintc_(&v, t.data(), ftn_len(t));
    return t;
}

std::string fit(std::string_view text, int w)
{
    std::string t(text.substr(0, static_cast<size_t>(std::max(w, 0))));
    t.resize(static_cast<size_t>(std::max(w, 0)), ' ');
    return t;
}

std::string_view map_text(const Map &map, int32_t value)
{
    for (const Shown &s : map.texts)
        if (s.value == value)
            return s.text;
    return map.other;
}

std::string_view yes_no_text(bool v) { return kYesNo[v ? 0 : 1]; }

int32_t *int_slot(Ctx &ctx, Ref r)
{
    switch (r.store) {
    case Store::I:
    case Store::L:
        if (Ctx::Held *h = held_for(ctx, r))
            return &h->i;
        return r.store == Store::I ? &md::I(number_of(ctx, r)) : &md::L(number_of(ctx, r));
    case Store::arg: return r.by == A1 || r.by == A2 ? &ctx.arg[r.by] : nullptr;
    case Store::var: {
        const size_t i = static_cast<size_t>(r.n);
        return r.n >= 0 && i < ctx.ints.size() ? &ctx.ints[i] : nullptr;
    }
    default: return nullptr;
    }
}

int32_t int_value(Ctx &ctx, Ref r)
{
    if (r.store == Store::num)
        return r.n;
    const int32_t *v = int_slot(ctx, r);
    return v ? *v : 0;
}

double *real_slot(Ctx &ctx, Ref r)
{
    switch (r.store) {
    case Store::R:
    case Store::M:
        if (Ctx::Held *h = held_for(ctx, r))
            return &h->d;
        return r.store == Store::R ? &md::R(number_of(ctx, r)) : &md::M(number_of(ctx, r));
    case Store::var: return ctx.var;
    default: return nullptr;
    }
}

md::Field text_slot(Ctx &ctx, Ref r)
{
    if (r.store != Store::C)
        return {nullptr, 0};
    if (Ctx::Held *h = held_for(ctx, r))
        return {h->t.data(), static_cast<int>(h->t.size())};
    return md::C(number_of(ctx, r));
}

namespace {
int choose_in(std::string_view title, std::span<const std::string_view> items, int def, bool clear,
              int width)
{
    const int tw = width > 0 ? width : std::max<int>(kMenuWidth, static_cast<int>(title.size()));
    std::string table = fit(title, tw);
    const int w = static_cast<int>(table.size());
    for (std::string_view i : items)
        table += fit(i, w);
    const int n = static_cast<int>(items.size()), c = clear ? 1 : 0;
    int sel = 0;
    es_(&n, table.data(), &def, &c, &sel, &w);
    return sel >= 1 && sel <= n ? sel : 0;
}
} // namespace

int choose(std::string_view title, std::span<const std::string_view> items, int def, bool clear)
{
    return choose_in(title, items, def, clear, 0);
}

int choose(const Menu &menu, int def)
{
    return choose_in(menu.title, menu.items, def, menu.clear, menu.width);
}

int set_by_menu(const Menu &m, int32_t *v, std::string_view title)
{
    const int n = static_cast<int>(m.items.size());
    auto store = [&](int i) { return m.stores.empty() ? i : m.stores[static_cast<size_t>(i - 1)]; };
    int def = 0;
    for (int i = 1; i <= n && def == 0; ++i)
        if (store(i) == *v)
            def = i;
    const int sel = choose_in(m.title.empty() ? title : m.title, m.items, def, m.clear, m.width);
    if (sel >= 1 && sel <= n)
        *v = store(sel);
    return sel;
}

std::string label(std::string_view text)
{
    return fit(text, std::max<int>(kMenuWidth, static_cast<int>(text.size())));
}

int32_t ask_int(std::string_view question, int32_t current)
{
    const std::string q(question);
    const int pw = static_cast<int>(q.size());
    int answer = 0;
    evdi_(q.data(), &current, &answer, &pw);
    return answer;
}

int32_t ask_int_text(std::string_view question, std::string_view current)
{
    const std::string q(question), c(current);
    const int pw = static_cast<int>(q.size()), cw = static_cast<int>(c.size());
    int answer = 0;
    evidc_(q.data(), c.data(), &answer, &pw, &cw);
    return answer;
}

double ask_real(std::string_view question, double current, int32_t decimals)
{
    const std::string q(question);
    const int pw = static_cast<int>(q.size());
    double answer = 0.0;
    evdr_(q.data(), &current, &decimals, &answer, &pw);
    return answer;
}

double ask_real_text(std::string_view question, double current, int32_t decimals)
{
    return ask_real_text(question, prompt_real(current, decimals));
}

double ask_real_text(std::string_view question, std::string_view current)
{
    const std::string q(question), c(current);
    const int pw = static_cast<int>(q.size()), cw = static_cast<int>(c.size());
    double answer = 0.0;
    evrdc_(q.data(), c.data(), &answer, &pw, &cw);
    return answer;
}

void ask_text(std::string_view question, std::string_view current, md::Field field, bool blank_ok)
{
    if (field.w <= 0)
        return;
    /* evdc_ cuts the current text to what it shows and escapes it itself */
    const std::string q(question), c = blank_ok ? console_printable(current) : std::string(current);
    std::string answer(static_cast<size_t>(field.w), ' ');
    const int pw = static_cast<int>(q.size()), cw = static_cast<int>(c.size()), aw = field.w;
    if (blank_ok)
        evdcb_(q.data(), c.data(), answer.data(), &pw, &cw, &aw);
    else
        evdc_(q.data(), c.data(), answer.data(), &pw, &cw, &aw);
    field.set(answer);
}

bool ask_yes_no(std::string_view title, bool current, bool clear)
{
    const int sel = choose(title, kYesNo, current ? 1 : 2, clear);
    return sel == 0 ? current : sel == 1;
}

void run(const Screen &s, Ctx &ctx)
{
    const Screen *outer = ctx.screen;
    ctx.screen = &s;
    ed::begin();
    if (s.held)
        take_copies(ctx, s);
    const int w = s.width, vw = s.value_width;
    int def = s.dflt.rule == Default::last || s.dflt.rule == Default::kept_then_next ? kLastItem
                                                                                    : s.dflt.first;
    for (;;) {
        if (s.before)
            s.before(ctx);
        const std::span<const Item> items = s.pick ? s.pick(ctx) : s.items;
        const int n = static_cast<int>(items.size());
        std::string table = screen_title(ctx, s);
        std::vector<std::string> shown;
        for (const Item &it : items) {
            table += fit(it.text, w);
            ctx.showing = &it;
            ++ctx.showing_number;
            if (!s.plain && !s.integers)
                shown.push_back(console_printable_field(value_of(ctx, it, vw), vw));
        }
        ctx.showing = nullptr;
        ctx.showing_number = 0;
        int sw = vw;
        const std::string values = value_column(shown, vw, sw);
        const int clear = s.clear ? 1 : 0;
        const int mark = def == kLastItem ? n : def;
        int sel = 0;
        if (s.plain) {
            /* a plain screen is shown as a menu, and is still a screen to what reads its answer */
            static const ConsoleQuestion screen = ConsoleQuestion::of(ConsoleQuestion::Kind::screen);
            const ConsoleAsking asking(screen);
            es_(&n, table.data(), &mark, &clear, &sel, &w);
        } else if (s.integers) {
            std::vector<int> numbers;
            for (const Item &it : items)
                numbers.push_back(int_value(ctx, it.ref));
            esdi_(&n, table.data(), numbers.data(), &mark, &clear, &sel, &w);
        } else {
            esdc_(&n, table.data(), values.data(), &mark, &clear, &sel, &w, &sw);
        }
        if (sel < 1 || sel > n)
            continue;
        ctx.item = sel;
        ctx.it = &items[static_cast<size_t>(sel - 1)];
        const Item &it = *ctx.it;
        bool leave = false;
        const ed::Visit *outer_choice = ctx.choice;
        std::unique_ptr<const ed::Visit> choice;
        if (s.after || (it.kind != Kind::exit && it.after))
            choice = std::make_unique<const ed::Visit>();
        ctx.choice = choice.get();
        if (it.kind == Kind::exit) {
            if (s.after)
                s.after(ctx);
            leave = !s.leave || s.leave(ctx);
        } else {
            if (!it.when || it.when(ctx)) {
                act(ctx, it);
                if (it.after)
                    it.after(ctx);
            }
            if (s.after)
                s.after(ctx);
            leave = it.leaves && (!s.leave || s.leave(ctx));
        }
        ctx.choice = outer_choice;
        /* what the choice's answers derive, before the screen shows again or is left */
        ed::settle();
        if (leave || ctx.done) {
            ctx.done = false;
            if (s.held)
                store_copies(ctx);
            ctx.screen = outer;
            return;
        }
        def = next_default(s.dflt, sel, def);
        if (s.dflt.rule == Default::next_past_toggles)
            while (def >= 1 && def <= n && items[static_cast<size_t>(def - 1)].kind == Kind::toggle)
                ++def;
    }
}

bool chosen_changed(const Ctx &ctx, std::initializer_list<ed::Entries> entries)
{
    return ctx.choice && ctx.choice->changed(entries);
}

void run(const Screen &s)
{
    Ctx ctx;
    run(s, ctx);
}

void run(const Screen &s, std::string_view title)
{
    Ctx ctx;
    if (!title.empty())
        ctx.set_title(title);
    run(s, ctx);
}

FormatCopy keep_format(int32_t k)
{
    FormatCopy c;
    c.address = std::string(md::C(kFmtAddress + k).view());
    c.length = md::I(kFmtAddressLength + k);
    c.digits = md::I(kFmtDigits + k);
    c.decimals = md::I(kFmtDecimals + k);
    c.zero = md::I(kFmtZero + k);
    c.sign = md::I(kFmtSign + k);
    c.point = md::L(kFmtPoint + k);
    return c;
}

void restore_format(int32_t k, const FormatCopy &c)
{
    md::C(kFmtAddress + k).set(c.address);
    md::I(kFmtAddressLength + k) = c.length;
    md::I(kFmtDigits + k) = c.digits;
    md::I(kFmtDecimals + k) = c.decimals;
    md::I(kFmtZero + k) = c.zero;
    md::I(kFmtSign + k) = c.sign;
    md::L(kFmtPoint + k) = c.point;
}

} // namespace scr
