/*
 * Output sequence editor (colord_), item 10 of the edit menu.
 *
 * The output sequence orders 675 items, registers 1 to 75 and output codes 1 to 600 (item 75+n),
 * as positions I(6548+j) and as the list I(7223+p) of I(7901) places (outseq.h). The editor shows
 * the items the machine uses, numbered 1, 2, ... in list order, 60 to a page in four columns of
 * 15 (index and a 12-character word), under a menu: exchange two items, move one, move a range,
 * page on and back, inspect one (register editor or output code editor), leave.
 *
 * Shown: a valid register other than 33 to 45, and a valid code of a valid functional group that
 * none of the conditions of kHidden hides. The word of a code is its text cut to its length (12
 * at most), of code 445 its base number R(102); the word of a register its address texts, the
 * alternative addresses that editors keep for it included, joined into 12 characters by crd100_,
 * each placed with the register's address length (at least 1).
 *
 * Exchange and move act on the positions of shown items and rebuild the list (colsor_); a moved
 * item takes the target's position and the items between shift by one toward the gap. A range
 * moves in the list itself, together with the hidden items inside it, to just after the target
 * item (after the item before it when the target lies before the range), and the positions are
 * rebuilt from the list (crdsub_). A target inside the range that lowers to no item is refused
 * like an index out of range.
 *
 * A lathe that is not a production centre sees X before Z: registers 1 and 2 and registers 4 and
 * 5 exchange their positions while the editor runs and exchange them back at ENTRY COMPLETE; the
 * list keeps the order shown.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/val100.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/outseq.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::I;

constexpr int kItems = MD_NSEQ;
constexpr int kWord = 12;
constexpr int kRows = 15, kColumns = 4, kPage = kRows * kColumns;
constexpr int kBaseCode = 445;

/* ---- what is shown ----------------------------------------------------------------------------- */

struct Range {
    int lo, hi;
};
struct Hidden {
    bool (*when)();
    std::span<const Range> codes;
};

constexpr Range kAlways[] = {{1, 4}, {15, 16}, {122, 122}, {302, 302}, {425, 425}};
constexpr Range kCoolant[] = {{154, 161}};
constexpr Range kCycle[] = {{18, 54}};
constexpr Range kCutcom[] = {{107, 113}, {422, 424}};
constexpr Range kSpindle[] = {{114, 115}, {122, 153}, {166, 175}, {217, 218}};
constexpr Range kZero[] = {{417, 420}, {445, 445}};
constexpr Range kNotCentre[] = {{126, 133}, {176, 181}, {186, 191}};
constexpr Range kCentre[] = {{123, 125}, {166, 175}};
constexpr Range kSafety[] = {{240, 241}};
constexpr Range kThread[] = {{55, 58}};
constexpr Range kRetract[] = {{118, 119}};
constexpr Range kRanges[] = {{166, 175}};
constexpr Range kSpindleMode[] = {{114, 115}};
constexpr Range kDelay[] = {{412, 413}};
constexpr Range kLock[] = {{217, 217}};
constexpr Range kOrient[] = {{218, 218}};
constexpr Range kSlowdown[] = {{414, 416}};
constexpr Range kNotEdm[] = {{111, 113}, {300, 301}, {431, 431}, {450, 451}};

constexpr Hidden kHidden[] = {
    {[] { return true; }, kAlways},
    {[] { return I(kCoolntValid) == 2; }, kCoolant},
    {[] { return I(kCycleValid) == 2; }, kCycle},
    {[] { return I(kCutcomValid) == 2; }, kCutcom},
    {[] { return I(kSpindlValid) == 2; }, kSpindle},
    {[] { return I(kZeroValid) == 2; }, kZero},
    {[] { return I(kCentreFlag) == 0; }, kNotCentre},
    {[] { return I(kCentreFlag) == 1; }, kCentre},
    {[] { return I(kSafetyValid) == 2; }, kSafety},
    {[] { return I(kThreadValid) == 2; }, kThread},
    {[] { return I(kRtrctoType) != 1; }, kRetract},
    {[] { return I(kRangeWord) == 2; }, kRanges},
    {[] { return I(kGroupValid + 7) == 0; }, kSpindleMode},
    {[] { return I(kDelayValid) == 2; }, kDelay},
    {[] { return I(kLockWord) == 2; }, kLock},
    {[] { return I(kOrientWord) == 2; }, kOrient},
    {[] { return I(kFmtValid + 53) == 2; }, kSlowdown},
    {[] { return !is_wire_edm(); }, kNotEdm},
};

bool shown(int j)
{
    if (j <= kFormatCount)
        return I(kFmtValid + j) == 1 && (j < 33 || j > 45);
    const int n = j - kFormatCount;
    const int32_t g = I(kCodeGroup + n);
    if (I(kCodeValid + n) != 1 || g < 1 || g > MD_NGROUPS || I(kGroupValid + g) == 0)
        return false;
    for (const Hidden &h : kHidden)
        if (h.when())
            for (const Range &r : h.codes)
                if (n >= r.lo && n <= r.hi)
                    return false;
    return true;
}

/* ---- words ------------------------------------------------------------------------------------ */

/* Address texts of register k by where its alternative addresses are kept. */
std::vector<int> address_texts(int k)
{
    std::vector<int> t;
    auto by_switches = [&](int first) {
        if (I(kCycleAxisSet) != 1)
            return;
        for (int i = 0; i < 3; ++i)
            if (I(kCycleAxisValid + 1 + i) == 1)
                t.push_back(first + i);
    };
    switch (k) {
    case 24:
        for (int i = 0; i < 3; ++i)
            if (I(kCodeValid + 103 + i) == 1)
                t.push_back(105 + i);
        if (I(kMergingControl) == 2)
            for (int i = 0; i < 3; ++i)
                if (I(kCodeValid + 103 + i) == 1)
                    t.push_back(263 + i);
        break;
    case 10:
        by_switches(311);
        if (I(kSfmValid) == 1 && I(kSpindlValid) == 1)
            t.push_back(18);
        break;
    case 11: by_switches(308); break;
    case 12: by_switches(314); break;
    case 13: by_switches(342); break;
    case 14: by_switches(345); break;
    case 25:
        if (is_wire_edm()) {
            t.push_back(33);
        } else {
            if (I(kRpmWord) == 1)
                t.push_back(110);
            if (I(kSfmValid) == 1 || I(kSmmValid) == 1)
                t.push_back(109);
        }
        break;
    case 22: t.push_back(I(kDecrWord) == 1 || I(kIncrWord) == 1 ? 93 : 8 + k); break;
    default: t.push_back(8 + k); break;
    }
    if (I(kMergingControl) == 2)
        t.push_back(187 + k);
    if (I(kMergingControl) == 3 && k == 46)
        t.push_back(233);
    return t;
}

std::string word(int j)
{
    std::string w(kWord, ' ');
    if (j > kFormatCount) {
        const int32_t n = j - kFormatCount;
        if (n == kBaseCode) {
            const int32_t d = I(kCodeType + n) == 2 ? I(kFmtDecimals + 31) : I(kFmtDecimals + 32);
            return scr::real_string(md::R(kZeroN), d, kWord);
        }
        const int len = std::clamp<int32_t>(I(kCodeLength + n), 0, kWord);
        return scr::fit(md::C(kCodeText + n).view().substr(0, static_cast<size_t>(len)), kWord);
    }
    const int k = j;
    /* An address length below 1 (from a file) is shown as 1; showing it stores nothing. */
    const int32_t len = std::max<int32_t>(I(kFmtAddressLength + k), 1);
    int32_t start = 1, end = len;
    for (int c : address_texts(k)) {
        const md::Field f = md::C(c);
        crd100_(f.p, &len, &start, &end, w.data(), f.w, kWord);
    }
    return w;
}

/* ---- the editor's state ------------------------------------------------------------------------- */

struct Sequence {
    std::vector<int> items;  /* the shown items, in list order */
    std::vector<std::string> words;
    int page = 0;            /* first index of the page, 0-based */
};

void number_items(Sequence &s)
{
    s.items.clear();
    s.words.clear();
    std::vector<bool> seen(kItems + 1, false);
    const int count = md::seq_count();
    for (int p = 1; p <= count; ++p) {
        const int j = I(kSeqItem + p);
        if (j < 1 || j > kItems || seen[static_cast<size_t>(j)] || !shown(j))
            continue;
        seen[static_cast<size_t>(j)] = true;
        s.items.push_back(j);
        s.words.push_back(word(j));
    }
}

int32_t &position(int j) { return I(kSeqPosition + j); }

void exchange_lathe_axes()
{
    std::swap(position(1), position(2));
    std::swap(position(4), position(5));
}

/* ---- screens and prompts ---------------------------------------------------------------------- */

constexpr std::string_view kHeading = "Index   Word";
constexpr int kCell = 20;
constexpr std::string_view kMenuItems[] = {
    "EXCHANGE ORDER OF TWO DATA ITEMS", "MOVE ONE DATA ITEM", "MOVE RANGE OF DATA ITEMS",
    "NEXT GROUP OF OUTPUT ITEMS", "PREVIOUS GROUP OF OUTPUT ITEMS", "INSPECT/CHANGE OUTPUT ITEM",
    "ENTRY COMPLETE"};
constexpr scr::Menu kMenu{"     EDIT WORD ADDRESS CHARACTER OUTPUT SEQUENCE", kMenuItems, {}, false};
constexpr int kDefault = 7;
enum Choice { kExchange = 1, kMoveOne, kMoveRange, kNext, kPrevious, kInspect, kDone };

constexpr std::string_view kFirstPrompt = "ENTER INDEX OF FIRST DATA ITEM";
constexpr std::string_view kSecondPrompt = "ENTER INDEX OF SECOND DATA ITEM";
constexpr std::string_view kMovePrompt = "ENTER INDEX OF DATA ITEM TO MOVE";
constexpr std::string_view kTargetPrompt = "ENTER INDEX OF DATA ITEM TO BE MOVED TO";
constexpr std::string_view kStartPrompt = "ENTER START INDEX OF DATA ITEMS TO MOVE";
constexpr std::string_view kEndPrompt = "ENTER END INDEX OF DATA ITEMS TO MOVE";
constexpr std::string_view kViewPrompt = "ENTER INDEX OF DATA ITEM TO VIEW/CHANGE";
constexpr std::string_view kOutOfRange = "ERROR - INDEX VALUE OUT OF RANGE";
constexpr std::string_view kContinue = "ENTER RETURN TO CONTINUE";

void print(std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); }

void show_page(const Sequence &s)
{
    const int clear = 1;
    esclr_(&clear);
    const int total = static_cast<int>(s.items.size());
    const int on_page = std::clamp(total - s.page, 0, kPage);
    const int columns = (on_page + kRows - 1) / kRows;
    std::string heading;
    for (int c = 0; c < columns; ++c)
        heading += scr::fit(kHeading, kCell);
    print(heading + "\n\n");
    for (int r = 0; r < kRows; ++r) {
        std::string line;
        for (int c = 0; c < kColumns; ++c) {
            const int i = s.page + c * kRows + r;
            if (i < total && s.page + on_page > i) {
                char cell[kCell + 1];
                std::snprintf(cell, sizeof cell, "%4d    ", i + 1);
                /* the word escaped and whole: one that its escapes make wider than its
                   column pushes the rest of its row to the right */
                const std::string &w = s.words[static_cast<size_t>(i)];
                std::string shown = console_printable_field(w, static_cast<int>(w.size()));
                shown.resize(std::max(shown.size(), w.size()), ' ');
                line += cell + shown;
            } else {
                line += std::string(kCell, ' ');
            }
        }
        print(line + "\n");
    }
}

/* Reads one whole line; returns its first piece (at most 131 characters), the rest of a longer
   line is read and dropped. */
std::string read_whole_line()
{
    char line[132];
    const int n = console_read_line_raw(line, sizeof line);
    return std::string(line, static_cast<size_t>(n));
}

/* The range message; waits for a line. */
void refuse()
{
    print(std::string(kOutOfRange) + "\n\n" + std::string(kContinue) + "\n");
    read_whole_line();
}

/* Asks for one index (again after an answer too long to read); false (after the range message)
   when it names no item or lies below lo. */
bool ask_index(const Sequence &s, std::string_view prompt, int lo, int &index)
{
    char answer[132];
    do
        print("     " + std::string(prompt) + " \n");
    while (!console_read_number_line(answer, sizeof answer));
    int v = 0;
    const bool number = console_number(answer, &v);
    if (number && v >= lo && v >= 1 && v <= static_cast<int>(s.items.size())) {
        index = v;
        return true;
    }
    refuse();
    return false;
}

void exchange(Sequence &s, int a, int b)
{
    if (a == b)
        return;
    std::swap(position(s.items[static_cast<size_t>(a - 1)]),
              position(s.items[static_cast<size_t>(b - 1)]));
    colsor_();
}

/* Item a takes the position of item b; the items between shift by one toward the gap. */
void move_one(Sequence &s, int a, int b)
{
    if (a == b)
        return;
    std::vector<int32_t> pos;
    for (int j : s.items)
        pos.push_back(position(j));
    auto item = [&](int i) { return s.items[static_cast<size_t>(i - 1)]; };
    auto old = [&](int i) { return pos[static_cast<size_t>(i - 1)]; };
    position(item(a)) = old(b);
    if (a > b)
        for (int i = b; i < a; ++i)
            position(item(i)) = old(i + 1);
    else
        for (int i = a + 1; i <= b; ++i)
            position(item(i)) = old(i - 1);
    colsor_();
}

/* The block of items s..e (with the hidden items from after item s-1 up to item e) moves after
   the target; false when the lowered target names no item. */
bool move_range(Sequence &s, int first, int last, int target)
{
    const int count = md::seq_count();
    std::vector<int32_t> list;
    for (int p = 1; p <= count; ++p)
        list.push_back(I(kSeqItem + p));
    auto place_of = [&](int index) {
        const int j = s.items[static_cast<size_t>(index - 1)];
        return static_cast<int>(std::find(list.begin(), list.end(), j) - list.begin());
    };
    int t = target;
    if (t > first)
        t -= last - first;
    if (t < 1)
        return false;
    if (t == first)
        return true;
    const int begin = first == 1 ? 0 : place_of(first - 1) + 1;
    const int end = place_of(last) + 1;
    /* the item the block goes after: the target as entered, or the item before the lowered one */
    const int after_index = t > first ? target : t - 1;
    const int after_item = after_index >= 1 ? s.items[static_cast<size_t>(after_index - 1)] : 0;
    std::vector<int32_t> block(list.begin() + begin, list.begin() + end);
    list.erase(list.begin() + begin, list.begin() + end);
    auto at = list.begin();
    if (after_item != 0)
        at = std::find(list.begin(), list.end(), after_item) + 1;
    list.insert(at, block.begin(), block.end());
    for (int p = 1; p <= count; ++p)
        I(kSeqItem + p) = list[static_cast<size_t>(p - 1)];
    crdsub_();
    return true;
}

void inspect(int j)
{
    if (j <= kFormatCount) {
        const int32_t k = j;
        val200_(&k);
        return;
    }
    const int32_t n = j - kFormatCount;
    char label[MD_CODE_DESC_LEN];
    funstr_(&n, label, MD_CODE_DESC_LEN);
    print("\n");
    if (n == kBaseCode)
        ut501_(&n, label, &md::R(kZeroN), MD_CODE_DESC_LEN);
    else
        scr::edit_code(n, std::string_view(label, MD_CODE_DESC_LEN));
}

} // namespace

extern "C" void colord_(void)
{
    const bool lathe = is_plain_lathe();
    if (lathe)
        exchange_lathe_axes();
    colsor_();
    Sequence s;
    number_items(s);
    for (;;) {
        show_page(s);
        const int choice = scr::choose(kMenu, kDefault);
        int a = 0, b = 0, e = 0;
        switch (choice) {
        case kExchange:
            print(std::string(kMenuItems[0]) + "\n\n");
            if (ask_index(s, kFirstPrompt, 1, a) && ask_index(s, kSecondPrompt, 1, b)) {
                exchange(s, a, b);
                number_items(s);
            }
            break;
        case kMoveOne:
            print(std::string(kMenuItems[1]) + "\n\n");
            if (ask_index(s, kMovePrompt, 1, a) && ask_index(s, kTargetPrompt, 1, b)) {
                move_one(s, a, b);
                number_items(s);
            }
            break;
        case kMoveRange:
            print(std::string(kMenuItems[2]) + "\n\n");
            if (ask_index(s, kStartPrompt, 1, a) && ask_index(s, kEndPrompt, a, e) &&
                ask_index(s, kTargetPrompt, 1, b)) {
                if (move_range(s, a, e, b))
                    number_items(s);
                else
                    refuse();
            }
            break;
        case kNext: {
            const int next = s.page + kPage;
            if (next < static_cast<int>(s.items.size()) && next <= md::seq_count())
                s.page = next;
            break;
        }
        case kPrevious: s.page = std::max(0, s.page - kPage); break;
        case kInspect:
            print("\n");
            if (ask_index(s, kViewPrompt, 1, a)) {
                inspect(s.items[static_cast<size_t>(a - 1)]);
                number_items(s);
            }
            break;
        case kDone:
            if (lathe)
                exchange_lathe_axes();
            return;
        default: break;
        }
    }
}
