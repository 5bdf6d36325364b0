/*
 * The postprocessor command menu (commds_), item 5 of the edit menu: the command selection, which
 * runs the editor of one of 39 major words picked from a fixed table, and the validation summary
 * (mjrwrd_, one page at a time through mwvlid_), which sets the validity of 90 major words.
 *
 * The validity of major word k lives in I(751 + k), k = 1..126: 1 valid, 2 not valid with a
 * warning, 3 not valid and ignored. A word's editor offers the same entry through valid_
 * (cmd::word_valid), so a state set in the summary is what the editor shows, and the other way.
 *
 * Command selection: the table of entries 1 to 40 (40 leaves) is printed in four columns with the
 * default index; one line of at most 79 characters is read (a longer one is refused and the table
 * shown again) and its leading integer taken, saturated rather than overflowing, so that any line
 * is safe: 0 (an empty line, no digits) takes the default, 1..39 runs that entry's editor, 40 or
 * more leaves, a negative index runs nothing. The next default is the index plus 1 when the
 * default was taken, else 40: pressing RETURN walks through every editor and then leaves. End of
 * input ends the session through the console reader, never a walk through the editors.
 *
 * Four editors first refuse a machine type they do not serve (COOLNT and SPINDL on a wire EDM,
 * FLUSH and STAN on any other machine), each by a Refusal row of its own (cmd::refused): one
 * message line, the word made not valid where the row names its entry.
 *
 * Validation summary: seven pages of major words with their states ("VALID", "NOT VALID",
 * "IGNORE WORD"); a word chosen opens a chooser of the three states, titled by the first 11
 * characters of its item, whose answer is stored at once. INDEX is always left ignored (3). A
 * state outside 1..3 (UNLOAD stores 0, a file may hold anything) shows blank and its chooser marks
 * no item, so an empty answer keeps it.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"

using namespace md::names;

namespace {

using md::I;


/* ---- command selection --------------------------------------------------------------------- */

/* Entry n of the command table: its word and its editor (on a wire EDM, its own when given). */
constexpr ed::Offered kCommands[] = {
    {"AIR", air100_},    {"CHECK", chk100_},  {"CLAMP", clm100_},  {"COOLNT", col100_},
    {"CUTCOM", ccm100_}, {"CYCLE", cyc100_},  {"DELAY", dly100_},  {"END", end100_},
    {"FEDRAT", fed100_, fed101_},             {"FINI", fin100_},   {"FLUSH", fls100_},
    {"FROM", frm100_},   {"INSERT", ins100_}, {"LEADER", ldr100_}, {"LINTOL", lnt100_},
    {"LOAD", ldt100_, ldw100_},               {"MACALL", mac100_}, {"OPSTOP", osp100_},
    {"PARTNO", hed100_}, {"POWER", pow100_},  {"RESET", rst100_},  {"RETRCT", ret100_},
    {"REWIND", rwd100_}, {"ROTATE", rot100_}, {"SAFETY", saf100_}, {"SELECT", sel100_},
    {"SEQNO", seq100_},  {"SET", set100_},    {"SLOWDN", slo100_}, {"SPINDL", spn100_},
    {"STAN", stn100_},   {"STOP", stp100_},   {"THREAD", thd100_}, {"TLSTCK", tsk100_},
    {"TMARK", tmk100_},  {"TURRET", tur100_}, {"UNLOAD", uld100_}, {"USERCM", usr100_},
    {"ZERO", zro100_},   {"ENTRY COMPLETE", nullptr},
};
constexpr int kLeave = 40;
constexpr int kRows = 10;
constexpr int kColumns = 4;
static_assert(std::size(kCommands) == kLeave && kLeave == kRows * kColumns);

constexpr std::string_view kSelectionHeading = "         POSTPROCESSOR COMMAND SELECTION";
constexpr const char kSelectionPrompt[] = "  Enter index value or RETURN for default = %d\n";
constexpr int kSelectionLine = 80; /* an answer holds at most 79 characters */

/* The table: heading, an empty line, rows of entries n, n+10, n+20, n+30, an empty line. An entry
   is its number in three columns, a point, a blank and its word in eight columns; the last
   column ends the line without trailing blanks. */
void print_selection_table()
{
    std::printf("\f%.*s\n\n", static_cast<int>(kSelectionHeading.size()), kSelectionHeading.data());
    for (int row = 1; row <= kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            const int n = row + col * kRows;
            const std::string_view w = kCommands[n - 1].text;
            if (col + 1 < kColumns)
                std::printf("%3d. %-8.*s", n, static_cast<int>(w.size()), w.data());
            else
                std::printf("%3d. %.*s\n", n, static_cast<int>(w.size()), w.data());
        }
    }
    std::fputs("\n", stdout);
}

/* The leading integer of an answer as the C library reads it (white space, a sign, digits up to
   the first other character; no digits give 0), saturated at the limits of an int. */
int leading_index(const char *answer)
{
    const char *p = answer;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min<long long>(v * 10 + (*p - '0'), static_cast<long long>(INT_MAX) + 1);
    if (negative)
        v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void run_command(int n)
{
    const ed::Offered &c = kCommands[n - 1];
    if (c.wire_edm && is_wire_edm())
        ed::run_deriving(c.wire_edm);
    else if (c.run)
        ed::run_deriving(c.run);
}

void command_selection(scr::Ctx &)
{
    int def = 1;
    for (;;) {
        print_selection_table();
        std::printf(kSelectionPrompt, def);
        char line[kSelectionLine];
        if (!console_read_number_line(line, sizeof line))
            continue; /* too long to read: refused, the table shown again */
        int index = leading_index(line);
        if (index == 0)
            index = def;
        if (index >= 1 && index < kLeave)
            run_command(index);
        def = index == def ? index + 1 : kLeave;
        if (index >= kLeave)
            return;
    }
}

constexpr scr::Item kMenuItems[] = {
    scr::sub("POSTPROCESSOR COMMAND SELECTION", command_selection),
    scr::sub("POSTPROCESSOR COMMAND VALIDATION SUMMARY", mjrwrd_),
    scr::exit_item(),
};
constexpr scr::Screen kMenu{.title = "      POSTPROCESSOR COMMANDS",
                            .items = kMenuItems,
                            .dflt = scr::first_then_last(1),
                            .plain = true};

/* ---- validation summary -------------------------------------------------------------------- */

struct Word {
    std::string_view word;
    int32_t k;
};
constexpr Word kPage1[] = {
    {"AIR", 36}, {"ARCSLP", 54}, {"ASLOPE", 78}, {"AUXFUN", 47}, {"BARFED", 117},
    {"BREAK", 16}, {"CATCHR", 116}, {"CHECK", 48}, {"CLAMP", 99}, {"CLEARP", 29},
    {"CLRSRF", 82}, {"COOLNT", 55}, {"COPY", 65}, {"CUTCOM", 32},
};
constexpr Word kPage2[] = {
    {"CYCLE", 79}, {"DELAY", 35}, {"DISPLY", 46}, {"DRAFT", 84}, {"END", 1},
    {"FACEML", 22}, {"FEDRAT", 34}, {"GOHOME", 17}, {"HEAD", 27}, {"IGNORE", 105},
    {"INDEX", 64}, {"INSERT", 71}, {"JAWS", 118}, {"LEADER", 38},
};
constexpr Word kPage3[] = {
    {"LETTER", 68}, {"LINTOL", 92}, {"LOAD", 100}, {"LOCKX", 21}, {"MACALL", 120},
    {"MACND", 122}, {"MACHN", 40}, {"MACST", 121}, {"MAXDPM", 87}, {"MCHFIN", 43},
    {"MCHTOL", 41}, {"MODE", 28}, {"NDLOOP", 124}, {"NOMORE", 53},
};
constexpr Word kPage4[] = {
    {"OFSTNO", 108}, {"OP", 102}, {"OPSKIP", 37}, {"OPSTOP", 3}, {"ORIGIN", 52},
    {"OVPLOT", 67}, {"PARTNO", 70}, {"PENDWN", 12}, {"PENUP", 11}, {"PIVOTZ", 42},
    {"PLOT", 66}, {"PPLOT", 39}, {"PPRINT", 69}, {"PREFUN", 73},
};
constexpr Word kPage5[] = {
    {"PROBX", 19}, {"PROBY", 18}, {"RAPID", 5}, {"RESET", 15}, {"REST", 119},
    {"RESTOR", 106}, {"RETRCT", 7}, {"REWIND", 31}, {"ROTATE", 91}, {"RUTHED", 60},
    {"SAFETY", 94}, {"SCALE", 25}, {"SELECT", 126}, {"SEQNO", 44},
};
constexpr Word kPage6[] = {
    {"SET", 112}, {"SLOWDN", 88}, {"SMALL", 26}, {"SPINDL", 56}, {"STLOOP", 123},
    {"STOP", 2}, {"SWITCH", 6}, {"THREAD", 61}, {"TIME", 113}, {"TLSTCK", 115},
    {"TMARK", 30}, {"TOOLNO", 50}, {"TRACUT", 63}, {"TRANS", 62},
};
constexpr Word kPage7[] = {
    {"TURRET", 58}, {"UNITS", 90}, {"UNLOAD", 10}, {"ULOCKX", 20}, {"USERCM", 14},
    {"ZERO", 13},
};
constexpr std::span<const Word> kPages[] = {kPage1, kPage2, kPage3, kPage4, kPage5, kPage6, kPage7};

constexpr std::string_view kSummaryTitle = "POSTPROCESSOR COMMAND VALIDATION SUMMARY";
constexpr std::string_view kEntryComplete = "ENTRY COMPLETE";
constexpr int kItem = 50;
constexpr int kMaxPageItems = 15;
constexpr int32_t kIndex = 64; /* INDEX: always ignored */

constexpr scr::Shown kStateTexts[] = {{1, "VALID"}, {2, "NOT VALID"}, {3, "IGNORE WORD"}};
constexpr scr::Map kStates{kStateTexts, ""};
constexpr std::string_view kStateItems[] = {"VALID", "NOT VALID", "IGNORE WORD"};
constexpr int kStateWidth = 11;
constexpr scr::Menu kStateMenu{.title = {}, .items = kStateItems, .width = kStateWidth};

void index_stays_ignored(scr::Ctx &c)
{
    if (c.it->ref.n == kWordValid + kIndex)
        I(kWordValid + kIndex) = 3;
}

} // namespace

std::span<const ed::Offered> ed::command_menu() { return std::span(kCommands).first(kLeave - 1); }

namespace cmd {
bool word_valid(std::string_view word, int32_t entry)
{
    const std::string w(word);
    const int width = static_cast<int>(w.size());
    /* The editor's visit begins before its first question: the validity answered is an answer
       of the visit. */
    ed::begin();
    valid_(w.data(), &I(entry), &width);
    return I(entry) == 1;
}

bool refused(const Refusal &r)
{
    if ((is_wire_edm()) != r.on_wire_edm)
        return false;
    std::printf("%.*s\n", static_cast<int>(r.message.size()), r.message.data());
    as_refused(r);
    return true;
}

void as_refused(const Refusal &r)
{
    if ((is_wire_edm()) != r.on_wire_edm)
        return;
    if (r.validity > 0 && I(r.validity) == 1) {
        I(r.validity) = 2;
        if (r.group > 0)
            I(kGroupValid + r.group) = 0;
    }
}
} // namespace cmd

extern "C" {

void commds_(void)
{
    scr::run(kMenu);
}

void mwvlid_(const int32_t *n, const char *items, const int32_t *k, md_ftnlen item_len)
{
    const int count = std::clamp(*n, 1, kMaxPageItems);
    const size_t w = static_cast<size_t>(std::max(item_len, 0));
    auto item = [&](int i) { return std::string_view(items + static_cast<size_t>(i) * w, w); };
    std::vector<scr::Item> list;
    for (int i = 1; i < count; ++i)
        list.push_back(
            scr::choice(item(i), scr::Int(kWordValid + k[i - 1]), kStates, kStateMenu)
                .then(index_stays_ignored));
    list.push_back(scr::exit_item(item(count)));
    const scr::Screen page{.title = {}, .items = list, .value_width = kStateWidth};
    scr::Ctx c;
    c.set_title(item(0));
    scr::run(page, c);
}

void mjrwrd_(void)
{
    for (std::span<const Word> page : kPages) {
        const int32_t n = static_cast<int32_t>(page.size()) + 1;
        std::string items = scr::fit(kSummaryTitle, kItem);
        std::vector<int32_t> k;
        for (const Word &word : page) {
            items += scr::fit(word.word, kItem);
            k.push_back(word.k);
        }
        items += scr::fit(kEntryComplete, kItem);
        mwvlid_(&n, items.data(), k.data(), kItem);
    }
}

} // extern "C"
