// What the editor engine offers beside its tables: sub items that open a screen or another
// editor's routine, a screen run in a context of its own (with or without the caller's title),
// a code or format edited under a label held to 50 characters, and the value texts of numbers.
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstdint>
#include <string>

#include "machine_data/editors/edscreen.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/menu.h"
#include "machine_data/pass_fixture.h"

namespace {

using kvtest::console_run;
using kvtest::pad;

class EngineShared : public md_test::EditorTest {};

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// ---- sub items -----------------------------------------------------------------------------

/* The inner screen shows its first argument: 0 in a context of its own. */
constexpr scr::Item kInnerItems[] = {
    scr::number("INNER ARGUMENT", scr::Int::of(scr::A1)),
    scr::exit_item(),
};
constexpr scr::Screen kInner{.title = "INNER SCREEN", .items = kInnerItems};

int routine_runs = 0;
int hook_runs = 0;
void routine() { ++routine_runs; }
void hook(scr::Ctx &) { ++hook_runs; }

constexpr scr::Item kOuterItems[] = {
    scr::sub("OPENS ANOTHER", kInner),
    scr::sub("CALLS A ROUTINE", routine),
    scr::sub("CALLS A ROUTINE UNLESS A HOOK ACTS", routine).acts(hook),
    scr::shown("SHOWN, CALLS A ROUTINE", [](scr::Ctx &) { return std::string("VALUE"); }, routine),
    scr::exit_item(),
};
constexpr scr::Screen kOuter{.title = "OUTER SCREEN", .items = kOuterItems};

TEST_F(EngineShared, ASubItemOpensItsScreenInAContextOfItsOwn)
{
    scr::Ctx c;
    c.set_title("THE CALLER'S TITLE");
    c.arg[0] = 77;
    // Open the inner screen, leave it, leave the outer one.
    const std::string out = console_run("1\n\n\n", [&] { scr::run(kOuter, c); });
    EXPECT_EQ(count_of(out, "INNER SCREEN"), 1u) << out;
    // The caller's title stays with the outer screen (shown before and after the inner one).
    EXPECT_EQ(count_of(out, "THE CALLER'S TITLE"), 2u) << out;
    // The inner screen has no arguments: its first one is 0, not the caller's 77.
    EXPECT_NE(out.find(pad("INNER ARGUMENT", 50) + " " + pad("0", 24)), std::string::npos) << out;
    EXPECT_EQ(out.find("77"), std::string::npos) << out;
}

TEST_F(EngineShared, ASubItemRunsItsRoutineUnlessAnActHookReplacesIt)
{
    struct Case {
        const char *input;
        int routine, hook;
    };
    const Case cases[] = {
        {"2\n\n", 1, 0},        // the routine
        {"2\n2\n\n", 2, 0},     // chosen twice, run twice
        {"3\n\n", 0, 1},        // the act hook wins over the routine
        {"4\n\n", 1, 0},        // a shown item opens its routine too
        {"\n", 0, 0},           // leaving runs nothing
    };
    for (const Case &k : cases) {
        routine_runs = hook_runs = 0;
        scr::Ctx c;
        const std::string out = console_run(k.input, [&] { scr::run(kOuter, c); });
        EXPECT_EQ(routine_runs, k.routine) << k.input;
        EXPECT_EQ(hook_runs, k.hook) << k.input;
    }
}

// ---- a screen in a context of its own --------------------------------------------------------

TEST_F(EngineShared, AScreenRunAloneShowsTheCallersTitleOrElseItsOwn)
{
    struct Case {
        std::string title, shown, not_shown;
    };
    const Case cases[] = {
        {"", "INNER SCREEN", "CALLER"},
        {"A CALLER'S TITLE", "A CALLER'S TITLE", "INNER SCREEN"},
    };
    for (const Case &k : cases) {
        const std::string out = console_run("\n", [&] { scr::run(kInner, k.title); });
        EXPECT_NE(out.find(k.shown), std::string::npos) << out;
        EXPECT_EQ(out.find(k.not_shown), std::string::npos) << out;
    }
    const std::string alone = console_run("\n", [&] { scr::run(kInner); });
    EXPECT_NE(alone.find("INNER SCREEN"), std::string::npos) << alone;
}

// ---- a code or a format under a label ----------------------------------------------------------

TEST_F(EngineShared, ACodeOrFormatLabelIsHeldToFiftyCharacters)
{
    const std::string kept(50, 'A');
    const std::string label = kept + "QQQQQQQQQQ";
    const std::string code = console_run("\n", [&] { scr::edit_code(500, label); });
    const std::string format = console_run("\n", [&] { scr::edit_format(5, label); });
    for (const std::string &out : {code, format}) {
        EXPECT_NE(out.find(kept), std::string::npos) << out;
        EXPECT_EQ(out.find("AQ"), std::string::npos) << out;
    }
    // Numbers outside the codes and formats show nothing and change nothing.
    EXPECT_EQ(console_run("", [] { scr::edit_code(601, "LABEL"); }), "");
    EXPECT_EQ(console_run("", [] { scr::edit_format(0, "TITLE"); }), "");
}

// ---- value texts -------------------------------------------------------------------------------

TEST_F(EngineShared, NumbersAreShownInTheirColumnWidth)
{
    EXPECT_EQ(scr::int_string(-42, 6), "-42   ");
    EXPECT_EQ(scr::int_string(7), pad("7", 24));
    EXPECT_EQ(scr::int_string(123456, 3), "***");
    const std::string r = scr::real_string(1.5, 2, 10);
    EXPECT_EQ(r.size(), 10u);
    EXPECT_EQ(kvtest::rtrim(r.substr(r.find_first_not_of(' '))), "1.50");
    EXPECT_EQ(scr::real_string(std::nan(""), 2, 5), "*****");
    EXPECT_EQ(scr::real_string(2.0, 0).size(), 24u);
}

TEST_F(EngineShared, APromptShowsTheRealItKeeps)
{
    // A prompt's current value: as its column shows it where that gives the value back, else the
    // value with the fewest decimals (at least the item's) that do, no 0 before the point, as
    // wide as it needs; a number too wide for its field, or none, as the column shows it.
    const struct {
        double v;
        int32_t decimals;
        int width;
        std::string shown;
    } rows[] = {
        {1.5, 2, 10, "1.50      "},
        {100.0, 0, 5, "100  "},
        {0.0, 0, 3, "0  "},
        {0.25, 0, 6, ".25   "},
        {0.2, 0, 6, ".2    "},
        {2.5, 0, 4, "2.5 "},
        {-0.125, 1, 8, "-.125   "},
        {0.00015, 4, 8, ".00015  "},
        {1e-8, 4, 12, ".00000001   "},
        {1.0 / 3.0, 5, 10, ".3333333333333333"},
        {123456.5, 0, 3, "***"},
        {std::nan(""), 2, 5, "*****"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.shown);
        const std::string t = scr::prompt_real(row.v, row.decimals, row.width);
        EXPECT_EQ(t, row.shown);
        if (t.find('*') == std::string::npos) {
            EXPECT_EQ(std::strtod(t.c_str(), nullptr), row.v);
        }
    }
    // The decimals a number prompt shows: those asked for, or the fewest more that give the value
    // back.
    EXPECT_EQ(console_real_decimals(0.2, 0), 1);
    EXPECT_EQ(console_real_decimals(0.2, 3), 3);
    EXPECT_EQ(console_real_decimals(1e-8, 4), 8);
    EXPECT_EQ(console_real_decimals(1.0 / 3.0, 5), 16);
    EXPECT_EQ(console_real_decimals(1e-200, 0), 200);
    EXPECT_EQ(console_real_decimals(-1.0, -2), 0);
    EXPECT_EQ(console_real_decimals(std::numeric_limits<double>::infinity(), 3), 3);
}

// ---- the hidden lengths of Fortran-style calls ---------------------------------------------------

TEST_F(EngineShared, FortranTextLengthsGoBothWays)
{
    const char text[] = "ABCDEF";
    EXPECT_EQ(scr::ftn_len("ABC"), 3);
    EXPECT_EQ(scr::ftn_text(text, 4), "ABCD");
    EXPECT_EQ(scr::ftn_text(text, 0), "");
    EXPECT_EQ(scr::ftn_text(text, -3), "");
}

} // namespace
