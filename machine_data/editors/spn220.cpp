/*
 * Spindle speed: the RPM mode editor (spn220_) with the spindle table questions, the spindle
 * table editor behind them (spn320_), and the constant surface speed editor (spn240_), all
 * opened from the SPINDL command's menu.
 *
 * S code formats. The RPM, SFM, SMM and CSS maximum RPM S codes keep their formats in entries of
 * their own (address, digits, decimals, zero suppression, decimal point; SFM and SMM share their
 * address, the maximum RPM shares all but its address with RPM). Each is edited through format
 * 25 as a working format: its five fields are copied in, the format editor runs, and they are
 * copied back; format 25's other fields stay its own. Format 25 keeps the S code changed last:
 * an S code format left as it was puts format 25's five fields back as they were.
 *
 * RPM's validity (with SPINDL's) decides the validity of register S, format 25, and group 7: the
 * rules spn::s_register and spn::mode_group (consist.cpp).
 *
 * Spindle tables. R(120..479) holds the spindle codes and R(480..839) the RPM values of up to 10
 * ranges, n = R(840) entries a range: entry k of range r is element (r-1) R(840) + k, cut to a
 * whole number. The range parameters keep the layout inside the 360 elements: the number of
 * ranges at most 10 (6 where the production centre's mode slots hold the ranges), an answer
 * below 1 keeping the former number; the entries per range rounded to a whole number when
 * entered, held to 0..180, and lowered to 360 / ranges (a whole number) when the product would
 * pass 360. Whatever a loaded file holds, the table editor reads and writes only elements 1..360
 * (element 0, which 0 entries a range would name, included): an entry outside shows blank and
 * takes no answer; it pages at most 180 entries (12 pages of 15) and works on the ranges held
 * to 10 (spn::ranges). A range above the number of ranges in its menu leaves as ENTRY COMPLETE
 * does. After the RPM values of range r, its maximum and minimum RPM take its last and first
 * value, but only when an entry of the range was changed while its pages were open: the table
 * then gives the range's RPMs. An entry of 0 is no RPM: the limits come from the range's last and
 * first non-zero values, and a range with none keeps its limits, so a table filled in part never
 * gives a limit of 0. Answering an entry with the value it holds changes nothing, and a
 * range only looked at keeps the limits typed in RANGE. The table editor works on the current
 * entries only: a table of the oldest layout was moved there when its file was loaded (cnvmdf_),
 * so opening the editor changes nothing.
 *
 * Constant surface speed. SFM and SMM are offered first, each with its S code format; with
 * neither valid the editor ends. The selectors I(1064), I(1065) follow the validities of the SFM
 * inhibit and cancel codes (263, 264; 1 valid, 3 not) while this screen is reached, SFM or SMM
 * valid: rules of consist.cpp (spn::inhibit_selector, spn::cancel_selector), run after every
 * choice, so that a code edited here shows its selector at once. The start-up radius or diameter
 * is edited in format I(683), whose dependent head's address C(187+k) takes its address when the
 * format was changed or the start-up value newly required, and which is marked in use when the
 * start-up value is newly required; a loaded I(683) outside 1..75 is taken (and stored) as 10,
 * its default. The CSS maximum RPM marks format 12 in use (all CSS data in one block) when its
 * answers changed something: MAXRPM made valid, its value or its format.
 *
 * Where this departs from the generator it replaces: machine_data/DEVIATIONS.md.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/motion.h"
#include "machine_data/editors/spindle.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::R;
using scr::Int;
using scr::Log;
using scr::Real;

constexpr int kValueWidth = 24;

/* ---- S code formats ---------------------------------------------------------------------------- */

struct SFormat {
    int32_t address, digits, decimals, zero, point; /* C, I, I, I, L */
};
constexpr SFormat kRpmFormat{110, 699, 703, 684, 404};
constexpr SFormat kSfmFormat{109, 700, 704, 685, 405};
constexpr SFormat kSmmFormat{109, 701, 705, 696, 406};
constexpr SFormat kMaxRpmFormat{401, 699, 703, 684, 404};
constexpr int32_t kWork = 25; /* the working format */

/* The five fields of an S code format (or of format 25's): address, digits, decimals, zero
   suppression and decimal point. */
struct SFields {
    std::string address;
    int32_t digits, decimals, zero;
    bool point;
    bool operator==(const SFields &) const = default;
};
SFields fields_of(const SFormat &f)
{
    return {std::string(md::C(f.address).view()), I(f.digits), I(f.decimals), I(f.zero), md::Lt(f.point)};
}
void put_fields(const SFormat &f, const SFields &v)
{
    md::C(f.address).set(v.address);
    I(f.digits) = v.digits;
    I(f.decimals) = v.decimals;
    I(f.zero) = v.zero;
    md::set_L(f.point, v.point);
}
constexpr SFormat kWorkFields{kFmtAddress + kWork, kFmtDigits + kWork, kFmtDecimals + kWork, kFmtZero + kWork,
                              kFmtPoint + kWork};

/* An S code format edited through format 25; a format left as it was leaves format 25's five
   fields as they were. */
void edit_s_format(const SFormat &f, std::string_view title)
{
    const SFields work = fields_of(kWorkFields), before = fields_of(f);
    put_fields(kWorkFields, before);
    scr::edit_format(kWork, title);
    const SFields after = fields_of(kWorkFields);
    if (after == before) {
        put_fields(kWorkFields, work);
        return;
    }
    put_fields(f, after);
}

/* ---- the spindle tables ------------------------------------------------------------------------- */

constexpr int kElements = 360;
constexpr int kMostEntries = 180;
constexpr int kPageEntries = 15;
constexpr int32_t kCodeTable = 119, kRpmTable = 479; /* element e is R(119 + e), R(479 + e) */

/* The number of entries a range as the table editor pages them: R(840) rounded, held to 0..180. */
int entries()
{
    const double n = R(kSpindleTableEntries);
    if (!(n > 0.0))
        return 0;
    return n >= kMostEntries ? kMostEntries : static_cast<int>(std::lround(n));
}

/* Element e of a table (1..360), or null outside it. */
double *element(int32_t table, double e)
{
    if (!(e >= 1.0 && e < kElements + 1.0))
        return nullptr;
    return &R(table + static_cast<long long>(e));
}

/* The table being edited, its kind and the range and page on screen. */
struct Table {
    int kind;
    int32_t first; /* kCodeTable or kRpmTable */
    int range = 0;
    bool changed = false; /* an entry of the range on screen took a new value */
};
Table &table_of(scr::Ctx &c) { return *static_cast<Table *>(c.data); }

/* Entry k (Item::num) of the range on screen. */
double *entry(scr::Ctx &c, int k)
{
    const Table &t = table_of(c);
    return element(t.first, (t.range - 1) * R(kSpindleTableEntries) + k);
}

std::string entry_value(scr::Ctx &c)
{
    const double *v = entry(c, c.showing->num);
    return v ? scr::real_string(*v, 0) : std::string();
}

void ask_entry(scr::Ctx &c)
{
    double *v = entry(c, c.it->num);
    if (!v)
        return;
    const double answer = scr::ask_real(scr::label(c.it->text), *v, 0);
    if (answer != *v)
        table_of(c).changed = true;
    *v = answer;
}

constexpr std::string_view kRangeTitles[] = {"     RANGE 1", "     RANGE 2", "     RANGE 3", "     RANGE 4",
                                             "     RANGE 5", "     RANGE 6", "     RANGE 7", "     RANGE 8",
                                             "     RANGE 9", "     RANGE 10"};
constexpr std::string_view kEntryLabel = "        NUMBER ";

/* Page p of the range on screen: its entries (at most 15) and ENTRY COMPLETE; the page ends
   after its last entry. */
void edit_page(scr::Ctx &c, int p)
{
    const int first = kPageEntries * (p - 1) + 1;
    const int count = std::min(kPageEntries, entries() - first + 1);
    if (count < 1)
        return;
    std::vector<std::string> labels;
    for (int k = first; k < first + count; ++k)
        labels.push_back(std::string(kEntryLabel) + std::to_string(k));
    std::vector<scr::Item> items;
    for (int i = 0; i < count; ++i) {
        scr::Item it = scr::shown(labels[static_cast<size_t>(i)], entry_value, ask_entry).with(first + i);
        items.push_back(i + 1 == count ? it.and_leave() : it);
    }
    items.push_back(scr::exit_item());
    const scr::Screen page{.title = {}, .items = items, .dflt = scr::after_choice(1)};
    scr::run(page, c);
}

constexpr std::string_view kCodePages[] = {
    "SPINDLE CODES 1  THRU 15",    "SPINDLE CODES 16 THRU 30",    "SPINDLE CODES 31 THRU 45",
    "SPINDLE CODES 46 THRU 60",    "SPINDLE CODES 61 THRU 75",    "SPINDLE CODES 76 THRU 90",
    "SPINDLE CODES 91 THRU 105",   "SPINDLE CODES 106 THRU 120",  "SPINDLE CODES 121 THRU 135",
    "SPINDLE CODES 136 THRU 150",  "SPINDLE CODES 151 THRU 165",  "SPINDLE CODES 166 THRU 180",
    "ENTRY COMPLETE"};
constexpr std::string_view kRpmPages[] = {
    "SPINDLE RPM VALUES 1  THRU 15",   "SPINDLE RPM VALUES 16 THRU 30",   "SPINDLE RPM VALUES 31 THRU 45",
    "SPINDLE RPM VALUES 46 THRU 60",   "SPINDLE RPM VALUES 61 THRU 75",   "SPINDLE RPM VALUES 76 THRU 90",
    "SPINDLE RPM VALUES 91 THRU 105",  "SPINDLE RPM VALUES 106 THRU 120", "SPINDLE RPM VALUES 121 THRU 135",
    "SPINDLE RPM VALUES 136 THRU 150", "SPINDLE RPM VALUES 151 THRU 165", "SPINDLE RPM VALUES 166 THRU 180",
    "ENTRY COMPLETE"};
constexpr std::string_view kCodeRanges[] = {
    "SPINDLE CODES RANGE 1", "SPINDLE CODES RANGE 2", "SPINDLE CODES RANGE 3", "SPINDLE CODES RANGE 4",
    "SPINDLE CODES RANGE 5", "SPINDLE CODES RANGE 6", "SPINDLE CODES RANGE 7", "SPINDLE CODES RANGE 8",
    "SPINDLE CODES RANGE 9", "SPINDLE CODES RANGE 10", "ENTRY COMPLETE"};
constexpr std::string_view kRpmRanges[] = {
    "SPINDLE RPM VALUES RANGE 1", "SPINDLE RPM VALUES RANGE 2", "SPINDLE RPM VALUES RANGE 3",
    "SPINDLE RPM VALUES RANGE 4", "SPINDLE RPM VALUES RANGE 5", "SPINDLE RPM VALUES RANGE 6",
    "SPINDLE RPM VALUES RANGE 7", "SPINDLE RPM VALUES RANGE 8", "SPINDLE RPM VALUES RANGE 9",
    "SPINDLE RPM VALUES RANGE 10", "ENTRY COMPLETE"};

/* Range r: its page menu until the last page, a page beyond the entries or ENTRY COMPLETE; then,
   when one of its RPM values was changed, the range's maximum and minimum RPM from its last and
   first non-zero values (none: the limits stay). */
void edit_range(Table &t, int r)
{
    t.range = r;
    t.changed = false;
    const int n = entries();
    const int pages = (n + kPageEntries - 1) / kPageEntries;
    const std::string_view title = kRangeTitles[r - 1];
    scr::Ctx c;
    c.data = &t;
    c.set_title(title);
    int def = 1;
    for (;;) {
        const int p = scr::choose(title, t.kind == 1 ? kCodePages : kRpmPages, def, true);
        if (p < 1 || p > pages)
            break;
        edit_page(c, p);
        if (p >= pages)
            break;
        def = p + 1;
    }
    if (t.kind != 2 || !t.changed)
        return;
    const double *first = nullptr, *last = nullptr;
    for (int k = 1; k <= n; ++k) {
        const double *v = element(kRpmTable, (r - 1.0) * n + k);
        if (v && *v != 0.0) {
            if (!first)
                first = v;
            last = v;
        }
    }
    if (!first)
        return;
    R(kRangeMaxRpm + r) = *last;
    R(kRangeMinRpm + r) = *first;
}

/* ---- RPM mode ------------------------------------------------------------------------------------ */

constexpr std::string_view kSelectItems[] = {"NEXT SMALLER THAN PROGRAMMED RPM", "NEXT LARGER THAN PROGRAMMED RPM",
                                             "CLOSEST TO THE PROGRAMMED RPM"};
constexpr scr::Menu kSelectMenu{.title = "     SELECT TABLE VALUE WHICH IS", .items = kSelectItems, .clear = true};

/* The number of ranges: an answer below 1 keeps the former number. */
constexpr scr::Limits kAtLeastOne{1, INT32_MAX, scr::Limits::ignore};

void ask_entries(scr::Ctx &c)
{
    const double answer = std::round(scr::ask_real(scr::label(c.it->text), R(kSpindleTableEntries), 0));
    R(kSpindleTableEntries) = answer > 0.0 ? std::min<double>(answer, kMostEntries) : 0.0;
}

/* After every choice: at most 10 ranges (6 where the mode slots keep them), at most 180 entries a
   range, at most 360 entries in all. */
void hold_layout(scr::Ctx &)
{
    I(kSpindleRanges) = std::min(I(kSpindleRanges), spn::most_ranges());
    if (R(kSpindleTableEntries) > kMostEntries)
        R(kSpindleTableEntries) = kMostEntries;
    if (I(kSpindleRanges) * R(kSpindleTableEntries) > kElements)
        R(kSpindleTableEntries) = std::floor(static_cast<double>(kElements) / I(kSpindleRanges));
}

constexpr scr::Item kLayoutItems[] = {
    scr::number("HOW MANY SPINDLE RANGES?", Int(kSpindleRanges), kAtLeastOne),
    scr::real("HOW MANY ENTRIES PER RANGE?", Real(kSpindleTableEntries), Int::constant(0)).acts(ask_entries),
    scr::exit_item(),
};
constexpr scr::Screen kLayout{.title = "     SPINDLE RANGE PARAMETERS", .items = kLayoutItems, .after = hold_layout};

void spindle_codes(scr::Ctx &)
{
    const int32_t kind = 1;
    spn320_(&R(kCodeTable + 1), &kind);
}
void rpm_values(scr::Ctx &)
{
    const int32_t kind = 2;
    spn320_(&R(kRpmTable + 1), &kind);
}

constexpr scr::Item kTablesItems[] = {
    scr::sub("SPINDLE CODES", spindle_codes),
    scr::sub("SPINDLE RPM VALUES", rpm_values).and_leave(),
    scr::exit_item(),
};
constexpr scr::Screen kTables{
    .title = "SPINDLE CODES OR RPM VALUES", .items = kTablesItems, .dflt = scr::after_choice(1), .plain = true};

/* After the YES/NO answer of "IS SPINDLE TABLE REQUIRED?". */
void table_questions(scr::Ctx &)
{
    if (!Lt(kSpindleTable))
        return;
    scr::set_by_menu(kSelectMenu, &I(1633));
    scr::Screen layout = kLayout;
    layout.dflt = scr::after_choice(R(kSpindleTableEntries) == 0.0 ? 1 : 3);
    scr::Ctx c;
    scr::run(layout, c);
    scr::run(kTables, c);
}

constexpr scr::Item kRpmItems[] = {
    scr::code("G CODE FOR RPM MODE IS", Int::constant(114)),
    scr::yes_no("IS SPINDLE TABLE REQUIRED?", Log(kSpindleTable)).cleared().then(table_questions),
    scr::toggle("SHOULD S CODE GO OUT WITH T CODE?", Log(kSWithT)),
    scr::code("SPINDLE SPEED CHANGE M CODE REQUIRED WITH S CODE", Int::constant(271)),
    scr::exit_item(),
};
constexpr scr::Screen kRpm{.title = "     RPM MODE", .items = kRpmItems};

/* ---- constant surface speed -------------------------------------------------------------------- */

std::string max_rpm_value(scr::Ctx &)
{
    std::string t(kValueWidth, ' ');
    ut100_(&R(kCssMaxRpm), t.data(), kValueWidth);
    return t;
}

void max_rpm(scr::Ctx &c)
{
    const bool was_valid = I(kMaxRpmWord) == 1;
    if (!cmd::word_valid("MAXRPM", kMaxRpmWord))
        return;
    const double value = R(kCssMaxRpm);
    const SFields format = fields_of(kMaxRpmFormat);
    const std::string question = scr::label(c.it->text);
    R(kCssMaxRpm) = R(kCssMaxRpm) < 0.0 ? scr::ask_real_text(question, max_rpm_value(c))
                                        : scr::ask_real_text(question, R(kCssMaxRpm), 0);
    edit_s_format(kMaxRpmFormat, "     FORMAT FOR CSS MAXRPM");
    const bool answered = !was_valid || value != R(kCssMaxRpm) || !(format == fields_of(kMaxRpmFormat));
    if (answered && Lt(kCssOneBlock))
        I(kFmtValid + kCssMaxRpmFormat) = 1;
}

constexpr std::string_view kStartupTitle = "RADIUS OR DIAMETER REQUIRED FOR CSS START UP?";
constexpr std::string_view kStartupItems[] = {"RADIUS REQUIRED", "DIAMETER REQUIRED", "NOT REQUIRED"};

std::string startup_value(scr::Ctx &)
{
    return std::string(Lt(kCssRadius) ? kStartupItems[0] : Lt(728) ? kStartupItems[1] : kStartupItems[2]);
}

/* The start-up value: radius (1) or diameter (2), its format and its block. */
struct Startup {
    std::string_view format_title, block_title;
    std::string_view block_items[2];
};
constexpr Startup kStartups[] = {
    {"     FORMAT FOR CSS INITIAL RADIUS", "RADIUS TO BE IN G92 BLOCK OR G96 BLOCK?",
     {"OUTPUT RADIUS IN G92 BLOCK", "OUTPUT RADIUS IN G96 BLOCK"}},
    {"     FORMAT FOR CSS INITIAL DIAMETER", "DIAMETER TO BE IN G92 BLOCK OR G96 BLOCK?",
     {"OUTPUT DIAMETER IN G92 BLOCK", "OUTPUT DIAMETER IN G96 BLOCK"}},
};
constexpr int32_t kStartupFormat = 10;
constexpr int32_t kInhibitCode = 263, kCancelCode = 264; /* inhibit SFM during rapid moves, cancel it */

void startup(scr::Ctx &)
{
    const int def = Lt(kCssRadius) ? 1 : Lt(728) ? 2 : 3;
    const int sel = scr::choose(kStartupTitle, kStartupItems, def, true);
    if (sel < 1 || sel > 3)
        return;
    const bool newly_required = def == 3 && sel != 3;
    md::set_L(410, sel == 1);
    md::set_L(728, sel == 2);
    if (sel == 3)
        return;
    const Startup &s = kStartups[sel - 1];
    if (I(683) < 1 || I(683) > 75)
        I(683) = kStartupFormat;
    const int32_t k = I(683);
    const std::string address(md::C(kFmtAddress + k).view());
    scr::edit_format(k, s.format_title);
    if (newly_required || md::C(kFmtAddress + k).view() != address)
        md::C(kFmtAddress2 + k).set(md::C(kFmtAddress + k).view());
    if (newly_required)
        I(kFmtValid + k) = 1;
    const int block = scr::choose(s.block_title, s.block_items, Lt(kCssRadiusG92) ? 1 : 2, true);
    if (block == 1 || block == 2)
        md::set_L(583, block == 1);
}

constexpr scr::Item kCssItems[] = {
    scr::toggle("SHOULD ALL CSS DATA BE OUTPUT IN ONE BLOCK?", Log(685)),
    scr::code("G CODE FOR CSS MODE", Int::constant(115)),
    scr::shown("MAX RPM DURING CSS", max_rpm_value, max_rpm),
    scr::code("G CODE TO GO OUT WITH MAXRPM", Int::constant(411)),
    scr::code("CODE TO INHIBIT SFM DURING RAPID MOVES", Int::constant(kInhibitCode)),
    scr::code("CODE TO CANCEL SFM INHIBIT", Int::constant(kCancelCode)),
    scr::sub(kStartupTitle, startup, startup_value),
    scr::toggle("SHOULD RVX OUTPUT CALC G97 RPM BEFORE SFM?", Log(kG97BeforeSfm)),
    scr::toggle("G95 NEEDED PRIOR TO G96 BLOCK?", Log(kG95BeforeG96)),
    scr::toggle("ALWAYS HAVE IPR MODE FOR SFM?", Log(kSfmAlwaysIpr)),
    scr::exit_item(),
};
constexpr scr::Screen kCss{.title = "     CONSTANT SURFACE SPEED", .items = kCssItems};

} // namespace

namespace spn {

bool css_reached() { return spindl_valid() && (I(kSfmValid) == 1 || I(kSmmValid) == 1); }

void inhibit_selector() { I(kSfmInhibitWord) = I(kCodeValid + kInhibitCode) == 1 ? 1 : 3; }

void cancel_selector() { I(kSfmAllowWord) = I(kCodeValid + kCancelCode) == 1 ? 1 : 3; }

} // namespace spn

extern "C" {

void spn220_(void)
{
    if (!cmd::word_valid("RPM", 1057))
        return;
    edit_s_format(kRpmFormat, "     FORMAT FOR RPM S CODE");
    scr::run(kRpm);
}

void spn320_(const double *, const int32_t *kind)
{
    if (*kind != 1 && *kind != 2)
        return;
    if (I(kSpindleRanges) < 1)
        return;
    Table t{*kind, *kind == 1 ? kCodeTable : kRpmTable};
    const int ranges = spn::ranges();
    int def = 1;
    for (;;) {
        const int r = scr::choose("     RANGE SELECTION", t.kind == 1 ? kCodeRanges : kRpmRanges, def, true);
        if (r < 1 || r > ranges)
            return;
        edit_range(t, r);
        if (r >= ranges)
            return;
        def = r + 1;
    }
}

void spn240_(void)
{
    if (cmd::word_valid("SFM", 1060))
        edit_s_format(kSfmFormat, "     FORMAT FOR SFM S CODE");
    if (cmd::word_valid("SMM", 1063))
        edit_s_format(kSmmFormat, "     FORMAT FOR SMM S CODE");
    if (I(kSfmValid) != 1 && I(kSmmValid) != 1)
        return;
    scr::run(kCss);
}

} // extern "C"
