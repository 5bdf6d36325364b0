/*
 * Editor screens as tables: the one loop that runs every status screen of the editors, the item
 * kinds it knows, and the small menus (choosers) the items open.
 *
 * A screen is a constant table (Screen) of items (Item) plus a few hooks; run() shows it with
 * esdc_ (or es_ for a plain menu), acts on the item chosen and shows it again until the exit
 * item is chosen. An editor adds a screen by writing its table and, where the screen departs
 * from the pattern, a hook; it never prints a screen itself. The full description of the
 * engine, with an example, opens edscreen.cpp.
 */
#ifndef MACHINE_DATA_EDITORS_EDSCREEN_H
#define MACHINE_DATA_EDITORS_EDSCREEN_H

#include <cstdint>
#include <climits>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "machine_data/editors/visit.h"
#include "machine_data/model/mdarrays.h"

namespace scr {

struct Ctx;
struct Screen;

/* ---- entry references --------------------------------------------------------------------- */

/* Where a reference points. */
enum class Store : uint8_t { none, I, R, M, L, C, arg, var, num };

/* The screen argument that offsets an entry number: A1 is the screen's first argument (the code
   of the output code editor, the format of the format editor), A2 its second. */
enum Arg : int8_t { A0 = -1, A1 = 0, A2 = 1 };

/* An entry: I(n), R(n), M(n), L(n) or C(n), n offset by an argument when `by` names one; or a
   screen argument itself (arg), the caller's real variable (var) or a constant n (num). */
struct Ref {
    Store store = Store::none;
    int32_t n = 0;
    Arg by = A0;
};

/* Typed references: each item kind takes only the kinds of entry it can show and set. */
struct Int {
    Ref r;
    constexpr Int(int32_t n, Arg by = A0) : r{Store::I, n, by} {}
    /* A screen argument as an integer (a decimal count set by a hook, say). */
    static constexpr Int of(Arg a) { return Int(Ref{Store::arg, 0, a}); }
    /* A constant. */
    static constexpr Int constant(int32_t v) { return Int(Ref{Store::num, v, A0}); }
    /* Integer i of the caller's own (Ctx::ints), such as a count worked out for the screen. */
    static constexpr Int caller(int32_t i) { return Int(Ref{Store::var, i, A0}); }

private:
    constexpr explicit Int(Ref ref) : r(ref) {}
};
struct Log {
    Ref r;
    constexpr Log(int32_t n, Arg by = A0) : r{Store::L, n, by} {}
};
struct Real {
    Ref r;
    constexpr Real(int32_t n, Arg by = A0) : r{Store::R, n, by} {}
    /* M(n): a dimensional real. */
    static constexpr Real dim(int32_t n, Arg by = A0) { return Real(Ref{Store::M, n, by}); }
    /* The caller's own real (Ctx::var). */
    static constexpr Real caller() { return Real(Ref{Store::var, 0, A0}); }

private:
    constexpr explicit Real(Ref ref) : r(ref) {}
};
struct Text {
    Ref r;
    constexpr Text(int32_t n, Arg by = A0) : r{Store::C, n, by} {}
};

/* ---- value texts and choosers ------------------------------------------------------------- */

/* The text shown for one value. */
struct Shown {
    int32_t value;
    std::string_view text;
};
/* Value texts of an integer: the text of the first matching value, else `other`. */
struct Map {
    std::span<const Shown> texts;
    std::string_view other;
};

/* A numbered menu (es_): title, items, clear flag. An item chosen stores stores[i - 1] when
   stores are given, else its own number. The items are 50 characters wide (or as wide as a
   longer title) unless the menu gives its own width, to which its title is then cut too. A
   choice's menu without a title is titled by the item that opens it. */
struct Menu {
    std::string_view title;
    std::span<const std::string_view> items;
    std::span<const int32_t> stores = {};
    bool clear = false;
    int width = 0;
};

/* ---- items --------------------------------------------------------------------------------- */

enum class Kind : uint8_t {
    exit,   /* leaves the screen (the last item, "ENTRY COMPLETE"); no value */
    code,   /* output code: ut490_ value, ut500_ edits it */
    selector, /* minor word selector with its output code: the code text, NOT VALID or IGNORE
                 (ut480_); ut510_ edits it under the item's minor word, unless an act hook
                 replaces that */
    toggle, /* steps its value (Step); logical ones show YES/NO or their Map text */
    yes_no, /* logical set through a YES/NO menu */
    choice, /* integer set through a menu of fixed alternatives (Menu) shown through a Map */
    valid,  /* validity 1/2 set through a VALID/NOT VALID menu, then the format editor when valid */
    number, /* integer read with evdi_, then limited (Limits) */
    number_text, /* integer read with evidc_, its current value shown as text, then limited */
    real,   /* real read with evdr_ (shown with a number of decimals) */
    real_text, /* real read with evrdc_, its current value shown as text */
    text,   /* text read with evdcb_ (blank allowed) or evdc_ (not blank) */
    format, /* word-address format edited with esdfmt_, shown by its address characters */
    sub,    /* a sub-editor (a hook, a routine or a screen: Opens), shown by its entry when it
               names one */
    shown,  /* value only: shows its value hook; choosing it opens what it names (Opens), if
               anything */
};

/* How a toggle steps: logical flip, 1 - v, 3 - v (1/2 answers), (v + 1) mod 3, or between 0 and
   the item's num (num becomes 0, any other value num). */
enum class Step : uint8_t { flip, one_minus, three_minus, mod3, zero_or };

/* Limits of an integer answer: kept inside lo..hi (clamp), or stored only inside it (ignore). */
struct Limits {
    int32_t lo = INT32_MIN;
    int32_t hi = INT32_MAX;
    enum How : uint8_t { clamp, ignore } how = clamp;
};

/* What titles an item's own menu, prompt or editor: the item text (padded to the screen width),
   the screen's title (the label of the output code editor), or for an axis format five blanks,
   the first two characters of the item text, a blank and "FORMAT DEFINITION". An explicit
   title (Item::title) wins over all three. The VALID/NOT VALID menu of a valid item is always
   titled by the item (or its explicit title); the label titles its format editor. */
enum class Label : uint8_t { item, screen, axis };

/* A format field copied into and out of a working format around its editor. */
enum class FormatField : uint8_t { address, digits, decimals, zero, sign, point };
struct Through {
    FormatField field;
    Ref entry;
};

using Hook = void (*)(Ctx &);
/* An editor of its own (another module's entry, such as cyc210_) that a sub item runs. */
using Routine = void (*)();
using ValueHook = std::string (*)(Ctx &);
using LeaveHook = bool (*)(Ctx &);
/* A condition an item acts under. */
using Guard = bool (*)(Ctx &);

struct Item {
    std::string_view text;
    Kind kind = Kind::exit;
    Ref ref = {};                 /* the entry the item shows and sets */
    Ref code = {};                /* selector: its output code */
    int32_t num = 0;              /* format number (valid, format); a hook's own argument */
    Ref decimals = {};            /* real: number of decimals shown */
    const Map *map = nullptr;     /* toggle, choice, valid: value texts */
    const Menu *menu = nullptr;   /* choice: the chooser */
    Step step = Step::flip;       /* toggle */
    Limits limits = {};           /* number */
    bool blank_ok = true;         /* text: evdcb_ (true) or evdc_ (false) */
    bool clear = false;           /* yes_no, valid: the item's menu clears the screen */
    bool address = false;         /* valid: shows the address characters when valid */
    Label label = Label::item;
    std::string_view title = {};  /* the item's own title, when not by its label */
    std::string_view blank = {};  /* text, sub: shown instead of a blank text */
    std::string_view word = {};   /* selector: its minor word */
    int chars = 0;                /* text, sub: only the first chars characters (0: all) */
    std::span<const Through> through = {}; /* format: working copy around the editor */
    ValueHook value = nullptr;    /* replaces the value text */
    Hook act = nullptr;           /* sub, shown: the action; other kinds: replaces theirs */
    Routine routine = nullptr;    /* sub, shown: the action when there is no act hook */
    const Screen *screen = nullptr; /* sub, shown: the screen opened when there is neither */
    Hook after = nullptr;         /* runs after the item's action */
    Guard when = nullptr;         /* the item acts only while it holds (choosing it otherwise
                                     does nothing) */
    bool when_shown = false;      /* ... and shows "NOT VALID" instead of its value meanwhile */
    bool leaves = false;          /* after its action the screen is left as by the exit item */

    /* Modifiers, for tables: kind(...).then(f).titled("...") and so on. */
    constexpr Item then(Hook f) const { Item i = *this; i.after = f; return i; }
    constexpr Item shows(ValueHook f) const { Item i = *this; i.value = f; return i; }
    constexpr Item acts(Hook f) const { Item i = *this; i.act = f; return i; }
    constexpr Item titled(std::string_view t) const { Item i = *this; i.title = t; return i; }
    constexpr Item labelled(Label l) const { Item i = *this; i.label = l; return i; }
    constexpr Item cleared() const { Item i = *this; i.clear = true; return i; }
    constexpr Item with(int32_t v) const { Item i = *this; i.num = v; return i; }
    constexpr Item when_blank(std::string_view t) const { Item i = *this; i.blank = t; return i; }
    constexpr Item first(int n) const { Item i = *this; i.chars = n; return i; }
    /* Leaves the screen after its action (the leave hook still decides). */
    constexpr Item and_leave() const { Item i = *this; i.leaves = true; return i; }
    /* Acts only while g holds; shows "NOT VALID" meanwhile (only_if) or its value (acts_if). */
    constexpr Item only_if(Guard g) const { Item i = *this; i.when = g; i.when_shown = true; return i; }
    constexpr Item acts_if(Guard g) const { Item i = *this; i.when = g; i.when_shown = false; return i; }
};

/* Item builders. */
constexpr Item exit_item(std::string_view text = "ENTRY COMPLETE") { return {text, Kind::exit}; }
constexpr Item code(std::string_view text, Int n)
{
    Item i{text, Kind::code};
    i.ref = n.r;
    return i;
}
/* A minor word: selector s (1 output through code n, 2 not valid with a warning, 3 ignored) shown
   as the code's text (or "NOT VALID" when the code is not valid), "NOT VALID" or "IGNORE";
   choosing it edits code n and the selector under the minor word (ut510_, titled by the
   item). */
constexpr Item selector(std::string_view text, Int s, Int n, std::string_view word)
{
    Item i{text, Kind::selector};
    i.ref = s.r;
    i.code = n.r;
    i.word = word;
    return i;
}
/* The same, edited by a hook of its own. */
constexpr Item selector(std::string_view text, Int s, Int n, Hook edit)
{
    Item i = selector(text, s, n, std::string_view{});
    i.act = edit;
    return i;
}
constexpr Item toggle(std::string_view text, Int v, Step step, const Map &map)
{
    Item i{text, Kind::toggle};
    i.ref = v.r;
    i.step = step;
    i.map = &map;
    return i;
}
constexpr Item toggle(std::string_view text, Log v)
{
    Item i{text, Kind::toggle};
    i.ref = v.r;
    return i;
}
/* A logical toggle shown through a map, which holds the texts of 1 (true) and 0 (false). */
constexpr Item toggle(std::string_view text, Log v, const Map &map)
{
    Item i = toggle(text, v);
    i.map = &map;
    return i;
}
constexpr Item yes_no(std::string_view text, Log v)
{
    Item i{text, Kind::yes_no};
    i.ref = v.r;
    return i;
}
constexpr Item choice(std::string_view text, Int v, const Map &map, const Menu &menu)
{
    Item i{text, Kind::choice};
    i.ref = v.r;
    i.map = &map;
    i.menu = &menu;
    return i;
}
/* A logical set through a menu: its stores are 1 for true and 0 for false. */
constexpr Item choice(std::string_view text, Log v, const Map &map, const Menu &menu)
{
    Item i = choice(text, Int(0), map, menu);
    i.ref = v.r;
    return i;
}
/* Validity v (1 valid, 2 not valid) shown "VALID"/"NOT VALID"; format k (0 none) is edited when
   the answer leaves it valid. */
constexpr Item valid(std::string_view text, Int v, int32_t k = 0)
{
    Item i{text, Kind::valid};
    i.ref = v.r;
    i.num = k;
    return i;
}
/* An axis: as valid(), but shows format k's address characters when valid, "NOT VALID" else,
   and titles the format editor by its axis. */
constexpr Item axis(std::string_view text, Int v, int32_t k)
{
    Item i = valid(text, v, k);
    i.address = true;
    i.label = Label::axis;
    return i;
}
constexpr Item number(std::string_view text, Int v, Limits limits = {})
{
    Item i{text, Kind::number};
    i.ref = v.r;
    i.limits = limits;
    return i;
}
constexpr Item number_text(std::string_view text, Int v, Limits limits = {})
{
    Item i = number(text, v, limits);
    i.kind = Kind::number_text;
    return i;
}
constexpr Item real(std::string_view text, Real v, Int decimals)
{
    Item i{text, Kind::real};
    i.ref = v.r;
    i.decimals = decimals.r;
    return i;
}
constexpr Item real_text(std::string_view text, Real v, Int decimals)
{
    Item i = real(text, v, decimals);
    i.kind = Kind::real_text;
    return i;
}
constexpr Item text(std::string_view text, Text v, bool blank_ok = true)
{
    Item i{text, Kind::text};
    i.ref = v.r;
    i.blank_ok = blank_ok;
    return i;
}
constexpr Item format(std::string_view text, int32_t k, std::span<const Through> through = {})
{
    Item i{text, Kind::format};
    i.num = k;
    i.through = through;
    return i;
}
/* What a sub item (or a shown one) opens when chosen: a hook of the editor's own (a lambda
   without captures included), a routine that is an editor of its own, or a screen, which then
   runs in a context of its own (untitled, without arguments, as run(screen) does). */
struct Opens {
    Hook act = nullptr;
    Routine routine = nullptr;
    const Screen *screen = nullptr;

    constexpr Opens() = default;
    constexpr Opens(std::nullptr_t) {}
    constexpr Opens(Hook h) : act(h) {}
    template <class F>
        requires std::is_convertible_v<F, Hook>
    constexpr Opens(F f) : act(f) {}
    constexpr Opens(Routine r) : routine(r) {}
    constexpr Opens(const Screen &s) : screen(&s) {}
};

constexpr Item sub(std::string_view text, Opens what, ValueHook value = nullptr)
{
    Item i{text, Kind::sub};
    i.act = what.act;
    i.routine = what.routine;
    i.screen = what.screen;
    i.value = value;
    return i;
}
/* A sub-editor shown by an entry: an integer or logical through a map, a text as it stands. */
constexpr Item sub(std::string_view text, Opens what, Int v, const Map &map)
{
    Item i = sub(text, what);
    i.ref = v.r;
    i.map = &map;
    return i;
}
constexpr Item sub(std::string_view text, Opens what, Log v, const Map &map)
{
    Item i = sub(text, what);
    i.ref = v.r;
    i.map = &map;
    return i;
}
constexpr Item sub(std::string_view text, Opens what, Text v)
{
    Item i = sub(text, what);
    i.ref = v.r;
    return i;
}
constexpr Item shown(std::string_view text, ValueHook value, Opens what = {})
{
    Item i = sub(text, what, value);
    i.kind = Kind::shown;
    return i;
}

/* ---- screens ------------------------------------------------------------------------------- */

/* Which item is marked: always the last (exit), always item `first`, the item after the last
   choice (item `first` at first), the last choice again (item `first` at first), or item
   `first` at first and the last item after any choice; or the last item at first, kept after a
   choice of items 1 to `first`, the item after any other choice; or the item after the last
   choice that is not a toggle (item `first` at first), so that walking a screen with empty
   answers never flips a value. */
struct Default {
    enum Rule : uint8_t { last, fixed, next, same, then_last, kept_then_next, next_past_toggles } rule = last;
    int first = 0;
};
constexpr Default last_item() { return {Default::last, 0}; }
constexpr Default always(int k) { return {Default::fixed, k}; }
constexpr Default after_choice(int first) { return {Default::next, first}; }
constexpr Default same_choice(int first) { return {Default::same, first}; }
constexpr Default first_then_last(int first) { return {Default::then_last, first}; }
constexpr Default kept_after(int k) { return {Default::kept_then_next, k}; }
constexpr Default after_choice_past_toggles(int first) { return {Default::next_past_toggles, first}; }

struct Screen {
    std::string_view title;        /* when the caller gives none (Ctx::title) */
    std::string_view title2 = {};  /* a second title line, under the first */
    std::span<const Item> items;   /* the exit item is one of them, normally the last */
    int value_width = 24;
    bool clear = true;
    Default dflt = last_item();
    int width = 50;                /* item width */
    bool plain = false;            /* a plain menu (es_): no values */
    bool integers = false;         /* an integer status column (esdi_): each item's entry */
    bool held = false;             /* items edit working copies stored only at the exit */
    Hook before = nullptr;         /* before every display */
    Hook after = nullptr;          /* after every choice, the exit included */
    LeaveHook leave = nullptr;     /* at the exit: false shows the screen again */
    /* The items of each display, picked after `before` (a screen whose items change with its
       values); replaces items. Not for a held screen. */
    std::span<const Item> (*pick)(Ctx &) = nullptr;
};

/* What one run of a screen works on. */
struct Ctx {
    std::string title;             /* the caller's title; used when has_title */
    bool has_title = false;
    int32_t arg[2] = {0, 0};       /* A1, A2 */
    double *var = nullptr;         /* Real::caller() */
    std::span<int32_t> ints;       /* Int::caller(i) */
    void *data = nullptr;          /* an editor's own state for its hooks */
    const Screen *screen = nullptr;
    const Item *it = nullptr;      /* the item chosen last */
    const Item *showing = nullptr; /* while values are shown: the item whose value is asked */
    int showing_number = 0;        /* and its number on the screen */
    int item = 0;                  /* its number, 0 before the first choice */
    bool done = false;             /* set by a hook: the screen is left after this choice, as
                                      through its exit item but without its leave hook */
    const ed::Visit *choice = nullptr; /* while an item's action and the after hooks of a choice
                                          run (when the item or the screen has one): the data as
                                          they stood when the item was chosen (chosen_changed) */

    /* Working copies of a held screen (filled by run). */
    struct Held {
        Store store;
        long long n;
        int32_t i = 0;
        double d = 0.0;
        std::string t;
    };
    std::vector<Held> held;

    void set_title(std::string_view t)
    {
        title.assign(t);
        has_title = true;
    }
};

/* Runs the screen until its exit item is chosen (and its leave hook agrees). */
void run(const Screen &screen, Ctx &ctx);
/* The same in a context of its own: untitled (the screen's own title), without arguments. */
void run(const Screen &screen);
/* The same under the caller's title (an empty one leaves the screen's own). */
void run(const Screen &screen, std::string_view title);

/* A menu (es_) with default item def (0 or a number outside the items: none); returns the item
   chosen, 0 for none. */
int choose(const Menu &menu, int def);
int choose(std::string_view title, std::span<const std::string_view> items, int def, bool clear);
/* The YES/NO menu: returns the new logical; an answer that chooses nothing keeps `current`.
   A title longer than 50 characters widens the items to its length. */
bool ask_yes_no(std::string_view title, bool current, bool clear);
/* Sets *v through the menu: the default is the item that stores *v (none when no item does),
   the item chosen stores its value; an answer that chooses nothing keeps *v. A menu without a
   title is titled by `title`. Returns the item chosen, 0 for none. */
int set_by_menu(const Menu &menu, int32_t *v, std::string_view title = {});

/* ---- value prompts ------------------------------------------------------------------------- */
/* The prompts as the items use them. The question is shown in its own width (label() pads an
   item text to the usual 50 characters); a current text from the machine data is shown with
   its control characters escaped. */
std::string label(std::string_view text);
int32_t ask_int(std::string_view question, int32_t current);
/* The integer prompt that shows the current value as a text (evidc_). */
int32_t ask_int_text(std::string_view question, std::string_view current);
double ask_real(std::string_view question, double current, int32_t decimals);
double ask_real_text(std::string_view question, std::string_view current);
/* The same with the current value as the prompt shows it (prompt_real). */
double ask_real_text(std::string_view question, double current, int32_t decimals);
/* Reads a text (not blank unless blank_ok) into the field, cut or blank-padded to its width. */
void ask_text(std::string_view question, std::string_view current, md::Field field, bool blank_ok);

/* ---- long fixed texts ---------------------------------------------------------------------- */
/* A question or label kept in a field of a given width: the text blank-padded to N characters,
   or lines of 50 characters each (a label printed in pieces of 50). Built at compile time; a
   text longer than its field does not compile. */
template <size_t N>
struct Wide {
    char c[N];
    constexpr operator std::string_view() const { return {c, N}; }
};
template <size_t N, size_t L>
constexpr Wide<N> wide(const char (&text)[L])
{
    static_assert(L - 1 <= N, "the text is longer than its field");
    Wide<N> w{};
    for (size_t i = 0; i < N; ++i)
        w.c[i] = i < L - 1 ? text[i] : ' ';
    return w;
}
template <size_t... L>
constexpr Wide<50 * sizeof...(L)> lines50(const char (&...line)[L])
{
    static_assert(((L - 1 <= 50) && ...), "a line is longer than 50 characters");
    Wide<50 * sizeof...(L)> w{};
    for (char &c : w.c)
        c = ' ';
    size_t at = 0;
    auto put = [&](const char *t, size_t n) {
        for (size_t i = 0; i < n; ++i)
            w.c[at + i] = t[i];
        at += 50;
    };
    (put(line, L - 1), ...);
    return w;
}

/* Entry access through a reference, as the items see it (working copies of a held screen
   included). Integer and real slots are null for a constant or an absent variable (a caller's
   integer outside Ctx::ints included). */
int32_t *int_slot(Ctx &ctx, Ref r);
int32_t int_value(Ctx &ctx, Ref r);
double *real_slot(Ctx &ctx, Ref r);
md::Field text_slot(Ctx &ctx, Ref r);

/* Whether the choice under way (its action, or an earlier after hook) changed any of the
   entries: what an after hook derives from them is written only then, so that an item chosen
   and answered with what it shows changes nothing. False outside a choice. */
bool chosen_changed(const Ctx &ctx, std::initializer_list<ed::Entries> entries);

/* The text of a map for a value. */
std::string_view map_text(const Map &map, int32_t value);
/* "YES" or "NO". */
std::string_view yes_no_text(bool v);
/* A text blank-padded or cut to w characters. */
std::string fit(std::string_view text, int w);

/* ---- what editors do beside their tables --------------------------------------------------- */

/* The hidden length of a text handed to a Fortran-style routine (the trailing md_ftnlen). */
constexpr md_ftnlen ftn_len(std::string_view text) { return static_cast<md_ftnlen>(text.size()); }
/* A text received from a Fortran-style caller with its hidden length (a negative length is
   none). */
constexpr std::string_view ftn_text(const char *text, md_ftnlen len)
{
    return len > 0 ? std::string_view(text, static_cast<size_t>(len)) : std::string_view{};
}
/* Edits output code n (ut500_) under a label, cut or blank-padded to 50 characters. Code
   numbers outside 1..600 change nothing. */
void edit_code(int32_t n, std::string_view label);
/* Edits word-address format k (esdfmt_) under a title, cut or blank-padded to 50 characters.
   Format numbers outside 1..75 change nothing. */
void edit_format(int32_t k, std::string_view title);
/* A real with `decimals` decimal places (xrealc_), or an integer (xintc_), as a value column
   shows it: blank-padded to `width` characters. */
std::string real_string(double v, int32_t decimals, int width = 24);
/* A real as a number prompt shows its current value: as real_string, or, when that text would not
   give the value back, the value with the fewest decimals (at least `decimals`) that do
   (console_real_decimals), in the same form (no 0 before the point); at least `width`
   characters, more when the value needs them. Typing back what is shown keeps the value. */
std::string prompt_real(double v, int32_t decimals, int width = 24);
std::string int_string(int32_t v, int width = 24);

/* Format k's seven kept fields (address characters and length, digits, decimals, zero and sign
   suppression, decimal point), to compare or put back. */
struct FormatCopy {
    std::string address;
    int32_t length = 0, digits = 0, decimals = 0, zero = 0, sign = 0, point = 0;
    bool operator==(const FormatCopy &) const = default;
};
FormatCopy keep_format(int32_t k);
void restore_format(int32_t k, const FormatCopy &copy);

} // namespace scr

#endif
