// The editor screen engine and the editors of the edit menu in process: the engine's kinds,
// defaults, working copies and working formats, escaped texts, narrow menus; the field editors'
// rules; the format change step; the code pages; the register editor; the moves of the output
// sequence; the tape code text, end of block and spacings; header line moves; the summary's words
// and states; and data from a file that no screen offers. The sessions a user sees end to end
// are in test_editors.cpp and test_command_editors.cpp.
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/fm.h>
#include <torvo/sys.h>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/fed100.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/val100.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/model/defaults.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/menu.h"
#include "machine_data/pass_fixture.h"
#include "machine_data/model/outseq.h"

namespace {

using kvtest::console_run;
using kvtest::count_in;
using kvtest::pad;
using kvtest::repeated;
using kvtest::warn_or_ignore;
using md::I;

class Editors : public md_test::EditorTest {};

// ---- the engine --------------------------------------------------------------------------------------

struct Seen {
    std::string text;
    int32_t number = 0;
};
Seen seen;
void look(scr::Ctx &)
{
    seen.text = std::string(md::C(402).view());
    seen.number = I(137);
}

constexpr scr::Item kHeldItems[] = {
    scr::text("FIRST", scr::Text(402), false),
    scr::number("SECOND", scr::Int(137)),
    scr::shown("LOOK", nullptr, look),
    scr::exit_item(),
};
constexpr scr::Screen kHeld{.title = "HELD", .items = kHeldItems, .dflt = scr::after_choice(1), .held = true};

TEST_F(Editors, AHeldScreenStoresItsAnswersOnlyWhenLeft)
{
    const std::string before(md::C(402).view());
    scr::Ctx c;
    const std::string out = console_run("1\nABC\n2\n7\n3\n\n", [&] { scr::run(kHeld, c); });
    // While the screen ran, the entries were untouched; its values showed the answers.
    EXPECT_EQ(seen.text, before);
    EXPECT_EQ(seen.number, 1);
    std::string row = " ";
    row += pad("ABC", 24);
    EXPECT_NE(out.find(row + "\n"), std::string::npos) << out;
    EXPECT_EQ(md::C(402).trimmed(), "ABC");
    EXPECT_EQ(I(137), 7);
}

/* Counts which items were run. */
int runs[4];
void run_1(scr::Ctx &) { ++runs[1]; }
void run_2(scr::Ctx &) { ++runs[2]; }
void run_3(scr::Ctx &) { ++runs[3]; }
constexpr scr::Item kCounted[] = {scr::sub("ONE", run_1), scr::sub("TWO", run_2), scr::sub("THREE", run_3),
                                  scr::exit_item()};

TEST_F(Editors, DefaultRulesMarkTheItemAnEmptyAnswerTakes)
{
    const struct {
        scr::Default dflt;
        const char *input;
        int one, two, three;
        const char *marks; // the items marked, display by display
    } cases[] = {
        {scr::after_choice(1), "\n\n\n\n", 1, 1, 1, "1234"},
        {scr::same_choice(2), "\n\n3\n\n4\n", 0, 2, 2, "22233"},
        {scr::always(3), "\n1\n\n4\n", 1, 0, 2, "3333"},
        {scr::last_item(), "2\n\n", 0, 1, 0, "44"},
    };
    for (const auto &k : cases) {
        runs[1] = runs[2] = runs[3] = 0;
        const scr::Screen s{.title = "COUNTED", .items = kCounted, .dflt = k.dflt};
        scr::Ctx c;
        const std::string out = console_run(k.input, [&] { scr::run(s, c); });
        EXPECT_EQ(runs[1], k.one) << k.input;
        EXPECT_EQ(runs[2], k.two) << k.input;
        EXPECT_EQ(runs[3], k.three) << k.input;
        std::string marks;
        for (size_t p = out.find(".>"); p != std::string::npos; p = out.find(".>", p + 1))
            marks += out[p - 1];
        EXPECT_EQ(marks, k.marks) << k.input;
    }
}

constexpr scr::Shown kStepShown[] = {{0, "ZERO"}};
constexpr scr::Map kNoTexts{kStepShown, "OTHER"};
constexpr scr::Item kCountedWithToggles[] = {scr::sub("ONE", run_1), scr::toggle("FLAG", scr::Log(1)),
                                             scr::toggle("STEP", scr::Int(1001), scr::Step::one_minus, kNoTexts),
                                             scr::sub("THREE", run_3), scr::toggle("LAST FLAG", scr::Log(2)),
                                             scr::exit_item()};

TEST_F(Editors, TheItemAfterTheLastChoicePassesOverTogglesWhenTheScreenAsksIt)
{
    // Empty answers walk the screen without flipping a toggle: after ONE the mark passes over FLAG
    // and STEP, after THREE over LAST FLAG. A toggle chosen by its number acts, and the mark goes
    // on to the next item that is not one. The plain rule marks every item in turn.
    const struct {
        scr::Default dflt;
        const char *input;
        int one, three;
        bool flag, last_flag;
        int32_t step;
        const char *marks;
    } cases[] = {
        {scr::after_choice_past_toggles(1), "\n\n\n", 1, 1, false, false, 0, "146"},
        {scr::after_choice_past_toggles(1), "2\n\n\n", 0, 1, true, false, 0, "146"},
        {scr::after_choice_past_toggles(2), "\n\n\n", 0, 1, true, false, 0, "246"},
        {scr::after_choice(1), "\n\n\n\n\n\n", 1, 1, true, true, 1, "123456"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.input);
        runs[1] = runs[3] = 0;
        md::set_L(1, false);
        md::set_L(2, false);
        I(1001) = 0;
        const scr::Screen s{.title = "COUNTED", .items = kCountedWithToggles, .dflt = k.dflt};
        scr::Ctx c;
        const std::string out = console_run(k.input, [&] { scr::run(s, c); });
        EXPECT_EQ(runs[1], k.one);
        EXPECT_EQ(runs[3], k.three);
        EXPECT_EQ(md::Lt(1), k.flag);
        EXPECT_EQ(md::Lt(2), k.last_flag);
        EXPECT_EQ(I(1001), k.step);
        std::string marks;
        for (size_t p = out.find(".>"); p != std::string::npos; p = out.find(".>", p + 1))
            marks += out[p - 1];
        EXPECT_EQ(marks, k.marks);
    }
}

bool stay_once(scr::Ctx &)
{
    static int left = 0;
    return ++left > 1;
}
constexpr scr::Item kExitOnly[] = {scr::exit_item()};
constexpr scr::Screen kStay{.title = "STAY", .items = kExitOnly, .leave = stay_once};

TEST_F(Editors, ALeaveHookCanKeepTheScreen)
{
    scr::Ctx c;
    const std::string out = console_run("\n\n", [&] { scr::run(kStay, c); });
    EXPECT_EQ(count_in(out, "ENTER SELECTION:"), 2u);
}

/* Ends its screen on its second run only. */
int endings = 0;
void end_on_second(scr::Ctx &c) { c.done = ++endings == 2; }
constexpr scr::Item kEnding[] = {scr::text("HELD TEXT", scr::Text(402), false).then(end_on_second),
                                 scr::exit_item()};
constexpr scr::Screen kEndingScreen{.title = "ENDING", .items = kEnding, .held = true, .leave = stay_once};

TEST_F(Editors, AHookEndsItsScreenAfterTheChoiceAsTheExitWouldWithoutTheLeaveHook)
{
    scr::Ctx c;
    const std::string out = console_run("1\nA\n1\nB\n", [&] { scr::run(kEndingScreen, c); });
    // Two displays, the second left by the hook: the working copy is stored, the leave hook (which
    // would keep the screen once) is not asked, and the flag is clear for the next screen.
    EXPECT_EQ(count_in(out, "ENDING"), 2u);
    EXPECT_EQ(md::C(402).trimmed(), "B");
    EXPECT_FALSE(c.done);
}

constexpr scr::Shown kStepTexts[] = {{0, "ZERO"}, {1, "ONE"}, {2, "TWO"}};
constexpr scr::Map kSteps{kStepTexts, "OTHER"};
constexpr scr::Item kToggles[] = {
    scr::toggle("ONE MINUS", scr::Int(1001), scr::Step::one_minus, kSteps),
    scr::toggle("THREE MINUS", scr::Int(1002), scr::Step::three_minus, kSteps),
    scr::toggle("MOD 3", scr::Int(1003), scr::Step::mod3, kSteps),
    scr::toggle("LOGICAL", scr::Log(1)),
    scr::exit_item(),
};
constexpr scr::Screen kToggleScreen{.title = "TOGGLES", .items = kToggles};

TEST_F(Editors, TogglesStepTheirValuesAndShowThemThroughTheirMaps)
{
    I(1001) = 0;
    I(1002) = 1;
    I(1003) = 2;
    md::set_L(1, true);
    scr::Ctx c;
    const std::string out = console_run("1\n2\n3\n3\n4\n\n", [&] { scr::run(kToggleScreen, c); });
    EXPECT_EQ(I(1001), 1);
    EXPECT_EQ(I(1002), 2);
    EXPECT_EQ(I(1003), 1); // 2, 0, 1
    EXPECT_FALSE(md::Lt(1));
    // The last display: ONE, TWO, ONE, NO.
    const std::string last = out.substr(out.rfind("TOGGLES"));
    EXPECT_EQ(last, "TOGGLES\n\n" + kvtest::status_screen("", {{"ONE MINUS", "ONE"},
                                                                 {"THREE MINUS", "TWO"},
                                                                 {"MOD 3", "ONE"},
                                                                 {"LOGICAL", "NO"},
                                                                 {"ENTRY COMPLETE", ""}},
                                                            5, false));
}

constexpr scr::Shown kModalTexts[] = {{1, "NOT MODAL"}, {0, "MODAL"}};
constexpr scr::Map kModal{kModalTexts, ""};
constexpr scr::Item kMapped[] = {scr::toggle("MODALITY", scr::Log(1), kModal), scr::exit_item()};
constexpr scr::Screen kMappedScreen{.title = "MAPPED", .items = kMapped, .clear = false};
constexpr scr::Item kCounts[] = {scr::number("FIRST COUNT", scr::Int(1001)),
                                 scr::number("SECOND COUNT", scr::Int(1002)), scr::exit_item()};
constexpr scr::Screen kCountScreen{.title = "COUNTS", .items = kCounts, .clear = false, .integers = true};

std::string tenfold(scr::Ctx &c) { return std::to_string(c.showing_number * 10); }
constexpr scr::Item kListed[] = {scr::shown("FIRST", tenfold), scr::shown("SECOND", tenfold), scr::exit_item()};
constexpr scr::Screen kListedScreen{.title = "LISTED", .items = kListed, .clear = false};

TEST_F(Editors, ALogicalToggleThroughItsMapAListOfValuesByOneHookAndAnIntegerStatusColumn)
{
    md::L(1) = 7; // any word but 0 is true
    scr::Ctx c;
    std::string out = console_run("1\n\n", [&] { scr::run(kMappedScreen, c); });
    EXPECT_EQ(out, kvtest::status_screen("MAPPED", {{"MODALITY", "NOT MODAL"}, {"ENTRY COMPLETE", ""}}, 2, false) +
                       kvtest::status_screen("MAPPED", {{"MODALITY", "MODAL"}, {"ENTRY COMPLETE", ""}}, 2, false));
    EXPECT_FALSE(md::Lt(1));

    scr::Ctx l;
    out = console_run("\n", [&] { scr::run(kListedScreen, l); });
    EXPECT_EQ(out, kvtest::status_screen("LISTED", {{"FIRST", "10"}, {"SECOND", "20"}, {"ENTRY COMPLETE", ""}}, 3, false));

    I(1001) = -3;
    I(1002) = 12;
    scr::Ctx n;
    out = console_run("2\n40\n\n", [&] { scr::run(kCountScreen, n); });
    EXPECT_EQ(out, kvtest::integer_status_screen("COUNTS", {{"FIRST COUNT", -3}, {"SECOND COUNT", 12}, {"ENTRY COMPLETE", 0}}, 3, false) +
                       kvtest::number_prompt(pad("SECOND COUNT", 50), 12) +
                       kvtest::integer_status_screen("COUNTS", {{"FIRST COUNT", -3}, {"SECOND COUNT", 40}, {"ENTRY COMPLETE", 0}}, 3, false));
    EXPECT_EQ(I(1002), 40);
}

constexpr scr::Limits kUpToNine{0, 9, scr::Limits::clamp};
constexpr scr::Item kCallerItems[] = {scr::number_text("ASKED AS TEXT", scr::Int(1001), kUpToNine),
                                      scr::number("CALLER'S FIRST", scr::Int::caller(0)),
                                      scr::number("CALLER'S SECOND", scr::Int::caller(1)),
                                      scr::number("BEYOND THE CALLER'S", scr::Int::caller(2)),
                                      scr::exit_item()};
constexpr scr::Screen kCallerScreen{.title = "CALLER", .items = kCallerItems, .clear = false, .integers = true};

TEST_F(Editors, AnIntegerAskedWithItsTextAndTheCallersOwnIntegers)
{
    I(1001) = 4;
    int32_t counts[2] = {7, -2};
    scr::Ctx c;
    c.ints = counts;
    const std::string out = console_run("1\n12\n3\n5\n4\n\n", [&] { scr::run(kCallerScreen, c); });
    // The integer prompt shows the value as its 24-character text; 12 is held to 9. The caller's
    // integers show and take answers; one beyond them shows 0 and takes nothing.
    auto screen = [](int first, int second) {
        return kvtest::integer_status_screen("CALLER", {{"ASKED AS TEXT", first}, {"CALLER'S FIRST", 7},
                                                        {"CALLER'S SECOND", second}, {"BEYOND THE CALLER'S", 0},
                                                        {"ENTRY COMPLETE", 0}},
                                             5, false);
    };
    EXPECT_EQ(out, screen(4, -2) + kvtest::value_prompt(pad("ASKED AS TEXT", 50), pad("4", 24)) + screen(9, -2) +
                       kvtest::number_prompt(pad("CALLER'S SECOND", 50), -2) + screen(9, 5) + screen(9, 5));
    EXPECT_EQ(I(1001), 9);
    EXPECT_EQ(counts[1], 5);
}

int selector_edits = 0;
void edit_word(scr::Ctx &c) { selector_edits += c.item; }
constexpr scr::Item kWords[] = {
    scr::selector("VALID CODE", scr::Int(1001), scr::Int::constant(1), edit_word),
    scr::selector("CODE NOT VALID", scr::Int(1001), scr::Int::constant(134), edit_word),
    scr::selector("WARNED", scr::Int(1002), scr::Int::constant(1), edit_word),
    scr::selector("IGNORED", scr::Int(1003), scr::Int::constant(1), edit_word),
    scr::selector("OTHER STATE", scr::Int(1004), scr::Int::constant(1), edit_word),
    scr::exit_item(),
};
constexpr scr::Screen kWordScreen{.title = "WORDS", .items = kWords};

TEST_F(Editors, MinorWordSelectorsShowTheirCodeNotValidOrIgnore)
{
    I(1001) = 1;
    I(1002) = 2;
    I(1003) = 3;
    I(1004) = 0;
    scr::Ctx c;
    const std::string out = console_run("2\n5\n\n", [&] { scr::run(kWordScreen, c); });
    EXPECT_EQ(selector_edits, 2 + 5);
    EXPECT_EQ(out.substr(out.rfind("WORDS")), "WORDS\n\n" + kvtest::status_screen("", {{"VALID CODE", "G00"},
                                                                                       {"CODE NOT VALID", "NOT VALID"},
                                                                                       {"WARNED", "NOT VALID"},
                                                                                       {"IGNORED", "IGNORE"},
                                                                                       {"OTHER STATE", ""},
                                                                                       {"ENTRY COMPLETE", ""}},
                                                                                  6, false));
}

constexpr scr::Through kDwell[] = {{scr::FormatField::digits, scr::Int(1022).r},
                                   {scr::FormatField::decimals, scr::Int(1023).r}};
constexpr scr::Item kThroughItems[] = {scr::format("DWELL FORMAT", 30, kDwell), scr::exit_item()};
constexpr scr::Screen kThrough{.title = "THROUGH", .items = kThroughItems};

constexpr scr::Item kWordItems[] = {
    scr::selector("CODE FOR OFF", scr::Int(1001), scr::Int::constant(160), "OFF"),
    scr::exit_item(),
};
constexpr scr::Screen kWordEditScreen{.title = "COOLANT", .items = kWordItems, .clear = false};

TEST_F(Editors, AMinorWordItemEditsItsCodeUnderItsWord)
{
    I(1001) = 1;
    I(3473 + 160) = 1;
    scr::Ctx c;
    // The code made not valid and the word ignored.
    const std::string out = console_run("1\n2\n\n2\n\n", [&] { scr::run(kWordEditScreen, c); });
    EXPECT_EQ(I(1001), 3);
    EXPECT_NE(out.find("\nCODE FOR OFF\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("VOCABULARY WORD OFF\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.rfind("\nCOOLANT\n")),
              "\nCOOLANT\n\n" + kvtest::status_screen("", {{"CODE FOR OFF", "IGNORE"}, {"ENTRY COMPLETE", ""}}, 2, false));
}

constexpr scr::Shown kFlagTexts[] = {{1, "ON"}};
constexpr scr::Map kFlagMap{kFlagTexts, "OFF"};
bool flag_set(scr::Ctx &) { return I(1005) == 1; }
int afters = 0;
void count_after(scr::Ctx &) { ++afters; }
constexpr scr::Item kGuarded[] = {
    scr::toggle("SHOWN WHILE ON", scr::Log(700)).only_if(flag_set),
    scr::toggle("ALWAYS SHOWN", scr::Log(701)).acts_if(flag_set),
    scr::toggle("THE FLAG", scr::Int(1005), scr::Step::zero_or, kFlagMap).with(1),
    scr::exit_item(),
};
constexpr scr::Screen kGuardedScreen{.title = "GUARDED", .items = kGuarded, .clear = false, .after = count_after};

TEST_F(Editors, GuardedItemsActOnlyWhileTheirConditionHolds)
{
    I(1005) = 0;
    md::set_L(700, false);
    md::set_L(701, false);
    afters = 0;
    scr::Ctx c;
    // Both chosen while the flag is off: nothing; then the flag on and both chosen again.
    const std::string out = console_run("1\n2\n3\n1\n2\n\n", [&] { scr::run(kGuardedScreen, c); });
    EXPECT_TRUE(md::Lt(700));
    EXPECT_TRUE(md::Lt(701));
    EXPECT_EQ(afters, 6);
    const std::string off = kvtest::status_screen(
        "GUARDED", {{"SHOWN WHILE ON", "NOT VALID"}, {"ALWAYS SHOWN", "NO"}, {"THE FLAG", "OFF"}, {"ENTRY COMPLETE", ""}},
        4, false);
    const std::string on = kvtest::status_screen(
        "GUARDED", {{"SHOWN WHILE ON", "YES"}, {"ALWAYS SHOWN", "YES"}, {"THE FLAG", "ON"}, {"ENTRY COMPLETE", ""}}, 4,
        false);
    EXPECT_EQ(count_in(out, off), 3u) << out;
    EXPECT_EQ(out.substr(out.size() - on.size()), on);
}

std::string number_of_item(scr::Ctx &c) { return "VALUE " + std::to_string(c.showing->num); }
constexpr scr::Item kShort[] = {
    scr::toggle("MORE ITEMS", scr::Int(1006), scr::Step::zero_or, kFlagMap).with(1),
    scr::exit_item(),
};
constexpr scr::Item kLong[] = {
    kShort[0],
    scr::shown("SEVEN", number_of_item).with(7),
    scr::shown("EIGHT", number_of_item).with(8),
    scr::exit_item(),
};
std::span<const scr::Item> short_or_long(scr::Ctx &)
{
    return I(1006) == 1 ? std::span<const scr::Item>(kLong) : std::span<const scr::Item>(kShort);
}
constexpr scr::Screen kPicked{.title = "PICKED", .items = kShort, .clear = false, .pick = short_or_long};

TEST_F(Editors, AScreenPicksItsItemsBeforeEveryDisplay)
{
    I(1006) = 0;
    scr::Ctx c;
    const std::string out = console_run("1\n2\n1\n\n", [&] { scr::run(kPicked, c); });
    const std::string shorter = kvtest::status_screen("PICKED", {{"MORE ITEMS", "OFF"}, {"ENTRY COMPLETE", ""}}, 2, false);
    const std::string longer = kvtest::status_screen(
        "PICKED", {{"MORE ITEMS", "ON"}, {"SEVEN", "VALUE 7"}, {"EIGHT", "VALUE 8"}, {"ENTRY COMPLETE", ""}}, 4, false);
    // Two items; four (item 2 shows a value, changes nothing); four; two, left.
    EXPECT_EQ(out, shorter + longer + longer + shorter);
    EXPECT_EQ(I(1006), 0);
}

/* An item that leaves after its action: the screen ends once it has run, and a leave hook that
   disagrees keeps the screen as it keeps it at the exit. */
constexpr scr::Item kLeaving[] = {scr::sub("ONE", run_1), scr::sub("TWO", run_2).and_leave(), scr::exit_item()};
constexpr scr::Screen kLeavingScreen{.title = "LEAVING", .items = kLeaving, .dflt = scr::after_choice(1)};
bool stay_first(scr::Ctx &)
{
    static int asked = 0;
    return ++asked > 1;
}
constexpr scr::Screen kLeavingOnce{
    .title = "LEAVING", .items = kLeaving, .dflt = scr::after_choice(1), .leave = stay_first};

TEST_F(Editors, AnItemThatLeavesEndsTheScreenAfterItsAction)
{
    runs[1] = runs[2] = 0;
    scr::Ctx c;
    std::string out = console_run("\n\n", [&] { scr::run(kLeavingScreen, c); });
    EXPECT_EQ(runs[1], 1);
    EXPECT_EQ(runs[2], 1);
    EXPECT_EQ(count_in(out, "ENTER SELECTION:"), 2u);
    runs[2] = 0;
    out = console_run("2\n2\n", [&] { scr::run(kLeavingOnce, c); });
    EXPECT_EQ(runs[2], 2);
    EXPECT_EQ(count_in(out, "ENTER SELECTION:"), 2u);
}

TEST_F(Editors, AFormatEditedThroughAWorkingFormatCopiesItsFieldsInAndBack)
{
    I(1022) = 6;
    I(1023) = 3;
    I(138 + 30) = 1;
    I(213 + 30) = 1;
    scr::Ctx c;
    // The format editor shows the entries' 6 and 3; 2 decimals are entered.
    const std::string out = console_run("1\n3\n2\n\n\n", [&] { scr::run(kThrough, c); });
    EXPECT_NE(out.find("NUMBER OF DECIMAL PLACES                           3"), std::string::npos) << out;
    EXPECT_EQ(I(1022), 6);
    EXPECT_EQ(I(1023), 2);
    EXPECT_EQ(I(138 + 30), 6); // the working format keeps what was edited last
    EXPECT_EQ(I(213 + 30), 2);
}

// ---- field editors ------------------------------------------------------------------------------------

void edit_format(int32_t k, const std::string &input)
{
    const std::string title = pad("TITLE", 50);
    console_run(input, [&] { esdfmt_(&k, title.data(), 50); });
}

TEST_F(Editors, FormatDigitsAndDecimalsStayWithinTenAndConsistent)
{
    const struct {
        int digits, decimals; // before
        int item, answer;
        int want_digits, want_decimals;
    } cases[] = {
        {7, 4, 2, 12, 10, 4}, {2, 0, 3, 3, 3, 3},   {7, 4, 2, 1, 1, 1},    {7, 4, 3, 11, 10, 10},
        {7, 4, 2, -5, 0, 0},  {7, 4, 3, -2, 7, 0},  {7, 4, 2, 0, 0, 0},    {3, 3, 3, 0, 3, 0},
    };
    for (const auto &k : cases) {
        I(138 + 1) = k.digits;
        I(213 + 1) = k.decimals;
        edit_format(1, std::to_string(k.item) + "\n" + std::to_string(k.answer) + "\n\n");
        EXPECT_EQ(I(138 + 1), k.want_digits) << k.item << " " << k.answer;
        EXPECT_EQ(I(213 + 1), k.want_decimals) << k.item << " " << k.answer;
    }
}

TEST_F(Editors, FormatAddressOnlyFlagAndAddressLength)
{
    // A blank address: no address alone, even with no digits (the flag follows the length the
    // address gives, 0), and then its length is raised to 1.
    I(138 + 5) = 0;
    md::set_L(161 + 5, true);
    edit_format(5, "1\n\n\n");
    EXPECT_TRUE(md::C(8 + 5).blank());
    EXPECT_EQ(I(513 + 5), 1);
    EXPECT_FALSE(md::Lt(161 + 5));
    // An address with no digits is an address alone.
    edit_format(5, "1\nQ\n\n");
    EXPECT_EQ(I(513 + 5), 1);
    EXPECT_TRUE(md::Lt(161 + 5));
    // The blank address typed back over a blank address of length 1 changes nothing.
    md::C(8 + 5).set("");
    I(513 + 5) = 1;
    md::set_L(161 + 5, false);
    edit_format(5, "1\n\n\n");
    EXPECT_EQ(I(513 + 5), 1);
    EXPECT_FALSE(md::Lt(161 + 5));
    // A two-character address with digits.
    edit_format(5, "1\nAB\n2\n3\n\n");
    EXPECT_EQ(md::C(8 + 5).trimmed(), "AB");
    EXPECT_EQ(I(513 + 5), 2);
    EXPECT_FALSE(md::Lt(161 + 5));
    // Sign suppression three times is back where it was; trailing characters after YES.
    I(363 + 5) = 1;
    edit_format(5, "5\n5\n5\n7\n1\n;;\n\n");
    EXPECT_EQ(I(363 + 5), 1);
    EXPECT_TRUE(md::Lt(477 + 5));
    EXPECT_EQ(md::C(112 + 5).view(), ";;   ");
}

TEST_F(Editors, AZeroSuppressionNoChooserOffersMarksNothingAndAnEmptyAnswerKeepsIt)
{
    // Register 59 holds zero suppression 4 and sign suppression 3.
    ASSERT_EQ(I(288 + 59), 4);
    const int32_t k = 59;
    const std::string title = pad("EVENT", 50);
    const std::string out = console_run("4\n\n\n", [&] { esdfmt_(&k, title.data(), 50); });
    EXPECT_EQ(I(288 + 59), 4);
    EXPECT_NE(out.find("   4. ZERO SUPPRESSION                                   LEADING AND TRAILING"), std::string::npos);
    EXPECT_NE(out.find(kvtest::menu_screen("     ZERO SUPPRESSION",
                                           {"NO SUPPRESSION", "SUPPRESS TRAILING", "SUPPRESS LEADING",
                                            "SUPPRESS LEADING AND TRAILING"},
                                           0, false)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   5. SIGN SUPPRESSION                                   PLUS AND MINUS"), std::string::npos);
}

std::string edit_code(int32_t n, const std::string &input, const std::string &label = "LABEL")
{
    const std::string l = pad(label, 50);
    return console_run(input, [&] { ut500_(&n, l.data(), 50); });
}

TEST_F(Editors, OutputCodeTextAndItsLength)
{
    edit_code(500, "1\nG01\n\n");
    EXPECT_EQ(md::C(493 + 500).view(), pad("G01", 24));
    EXPECT_EQ(I(4073 + 500), 3);
    // The text is asked under the label.
    const std::string out = edit_code(500, "1\n   \n\n", "THE LABEL");
    EXPECT_NE(out.find(kvtest::text_prompt(pad("THE LABEL", 50), pad("G01", 24))), std::string::npos) << out;
    EXPECT_TRUE(md::C(493 + 500).blank());
    EXPECT_EQ(I(4073 + 500), 0);
    // An empty label: no title.
    const std::string untitled = edit_code(500, "\n", "");
    EXPECT_EQ(untitled.substr(0, 60), std::string(55, ' ') + "CURRE");
}

TEST_F(Editors, FunctionalGroupShownByNameOrNumberAndKeptWhenOutOfRange)
{
    const struct {
        int group;
        const char *shown;
    } names[] = {{5, "5 - FEED MODE G"}, {15, "15 - SPINDLE RANGE M"}, {37, "37"}, {21, "21"}};
    for (const auto &n : names) {
        I(2173 + 500) = n.group;
        const std::string out = edit_code(500, "\n");
        EXPECT_NE(out.find("   5. FUNCTIONAL GROUP                                   " + pad(n.shown, 24)),
                  std::string::npos)
            << n.group;
    }
    I(2173 + 500) = 12;
    for (int bad : {0, 101, -4}) {
        const std::string out = edit_code(500, "5\n" + std::to_string(bad) + "\n\n");
        EXPECT_EQ(I(2173 + 500), 12);
        EXPECT_NE(out.find("FUNCTIONAL OUTPUT GROUP OUT OF RANGE\n"), std::string::npos) << bad;
    }
    edit_code(500, "5\n100\n\n");
    EXPECT_EQ(I(2173 + 500), 100);
}

TEST_F(Editors, GroupValidityOfAGroupOutsideTheGroupsShowsNotValidAndChangesNothing)
{
    std::vector<int32_t> before;
    for (int e = 3374; e <= 3473 + 600; ++e)
        before.push_back(I(e));
    const long long strays = md::stray_count();
    for (int g : {0, 101, 250, -3}) {
        I(2173 + 7) = g;
        const std::string out = edit_code(7, "6\n\n");
        EXPECT_NE(out.find("   6. GROUP VALIDITY                                     NOT VALID"), std::string::npos) << g;
    }
    std::vector<int32_t> after;
    for (int e = 3374; e <= 3473 + 600; ++e)
        after.push_back(I(e));
    EXPECT_EQ(after, before);
    EXPECT_EQ(md::stray_count(), strays);
    // A group in range is flipped for every code of it.
    I(2173 + 7) = 4;
    edit_code(7, "6\n\n");
    EXPECT_EQ(I(3373 + 4), 1);
}

TEST_F(Editors, BaseCodeShownWithTheDecimalsOfItsCodeFormat)
{
    I(244) = 1; // M format decimals
    I(245) = 2; // G format decimals
    const struct {
        int type;
        const char *shown;
    } cases[] = {{1, "53.00"}, {2, "53.0"}, {0, "53.00"}, {7, "53.00"}};
    const int32_t n = 445;
    const std::string label = pad("ZERO/n CODE", 50);
    for (const auto &k : cases) {
        I(4673 + 445) = k.type;
        double base = 53.0;
        const std::string out = console_run("1\n12.5\n\n", [&] { ut501_(&n, label.data(), &base, 50); });
        EXPECT_NE(out.find(kvtest::real_prompt(pad("BASE CODE", 50), pad(k.shown, 24))), std::string::npos)
            << k.type << out;
        EXPECT_EQ(base, 12.5);
        EXPECT_EQ(count_in(out, "GROUP VALIDITY"), 0u);
        EXPECT_NE(out.find("   6.>ENTRY COMPLETE"), std::string::npos);
    }
}

TEST_F(Editors, ValueTextsAndValidOrValueChoosers)
{
    char t[24];
    const struct {
        int32_t v;
        const char *text;
    } ints[] = {{-1, "NOT VALID"}, {0, "0"}, {42, "42"}};
    for (const auto &k : ints) {
        ut110_(&k.v, t, sizeof t);
        EXPECT_EQ(std::string(t, sizeof t), pad(k.text, 24));
    }
    const struct {
        double v;
        const char *text;
    } reals[] = {{-0.5, "NOT VALID"}, {2.6, "3"}, {0.0, "0"}};
    for (const auto &k : reals) {
        ut100_(&k.v, t, sizeof t);
        EXPECT_EQ(std::string(t, sizeof t), pad(k.text, 24));
    }
    const int32_t valid = 1, invalid = 134;
    ut490_(&valid, t, sizeof t);
    EXPECT_EQ(std::string(t, sizeof t), pad("G00", 24));
    ut490_(&invalid, t, sizeof t);
    EXPECT_EQ(std::string(t, sizeof t), pad("NOT VALID", 24));

    const std::string label = pad("LIMIT", 50), current = pad("NOT VALID", 24);
    double real = -1.0;
    std::string out = console_run("1\n2.5\n", [&] { ut200_(&real, label.data(), current.data(), 50, 24); });
    EXPECT_NE(out.find("  2.>NOT VALID"), std::string::npos);
    EXPECT_EQ(real, 2.5);
    out = console_run("2\n", [&] { ut200_(&real, label.data(), current.data(), 50, 24); });
    EXPECT_NE(out.find("  1.>VALID"), std::string::npos);
    EXPECT_EQ(real, -1.0);
    int32_t integer = 4;
    console_run("2\n", [&] { ut210_(&integer, label.data(), current.data(), 50, 24); });
    EXPECT_EQ(integer, -1);
    out = console_run("1\n9\n", [&] { ut210_(&integer, label.data(), current.data(), 50, 24); });
    EXPECT_NE(out.find("ENTER VALUE:\n"), std::string::npos);
    EXPECT_EQ(integer, 9);
}

// ---- minor word code selectors ---------------------------------------------------------------------------

TEST_F(Editors, MinorWordSelectorFollowsTheValidityOfItsCode)
{
    // Code 160 is COOLNT/OFF's code M09 (group 12); its selector is a scratch entry here.
    const int32_t code = 160;
    const std::string label = pad("CODE FOR OFF", 50);
    const struct {
        int32_t selector, validity; // on entry
        const char *input;
        int32_t selector_after, validity_after;
        bool asked;
    } cases[] = {
        {1, 1, "2\n\n2\n", 3, 0, true},  // made not valid, then ignored
        {1, 1, "2\n\n\n", 2, 0, true},   // made not valid, warned by default
        {2, 1, "2\n\n1\n", 2, 0, true},  // asked even when the selector already warns
        {3, 0, "\n", 3, 0, false},       // ignored and left not valid: nothing asked
        {3, 0, "2\n\n", 1, 1, false},    // a code made valid
        // a code left as valid or not valid as it was leaves the selector, whatever it holds
        {2, 1, "\n", 2, 1, false},       // warned while the code is valid
        {1, 0, "\n", 1, 0, false},       // output through a code that is not valid (a file's)
        {1, 1, "2\n2\n\n", 1, 1, false}, // made not valid and valid again
    };
    for (const auto &k : cases) {
        I(1001) = k.selector;
        I(3473 + code) = k.validity;
        const std::string out =
            console_run(k.input, [&] { ut510_(&I(1001), "OFF", &code, label.data(), 3, 50); });
        EXPECT_EQ(I(1001), k.selector_after) << k.input << k.selector;
        EXPECT_EQ(I(3473 + code), k.validity_after) << k.input;
        EXPECT_EQ(count_in(out, warn_or_ignore("OFF")), k.asked ? 1u : 0u) << out;
        // The code's own editor, titled by the label, its default ENTRY COMPLETE.
        EXPECT_EQ(out.substr(0, 15), "\nCODE FOR OFF\n\n") << out;
        EXPECT_NE(out.find("   7.>ENTRY COMPLETE"), std::string::npos);
    }
    // The code text is asked for under the word itself, in its own width.
    I(1001) = 1;
    I(3473 + code) = 1;
    const std::string out = console_run("1\nM59\n\n", [&] { ut510_(&I(1001), "OFF", &code, label.data(), 3, 50); });
    EXPECT_NE(out.find(kvtest::text_prompt("OFF", pad("M09", 24))), std::string::npos) << out;
    EXPECT_EQ(md::C(493 + code).view(), pad("M59", 24));
    EXPECT_EQ(I(4073 + code), 3);
    EXPECT_EQ(I(1001), 1);
}

TEST_F(Editors, MinorWordOfABaseCodeAndTheValueTexts)
{
    // ZERO/N: base code 445 (G53 in the table), its number R(102).
    const int32_t code = 445;
    const std::string label = pad("BASE CODE FOR N", 50);
    I(1001) = 1;
    double base = 53.0;
    std::string out =
        console_run("1\n54\n2\n\n2\n", [&] { ut511_(&I(1001), "N", &code, label.data(), &base, 1, 50); });
    EXPECT_EQ(base, 54.0);
    EXPECT_EQ(I(3473 + code), 0);
    EXPECT_EQ(I(1001), 3);
    EXPECT_EQ(count_in(out, warn_or_ignore("N")), 1u);
    EXPECT_NE(out.find("   6.>ENTRY COMPLETE"), std::string::npos);
    EXPECT_EQ(count_in(out, "GROUP VALIDITY"), 0u);
    // Made valid again: output through the number, no question.
    out = console_run("2\n\n", [&] { ut511_(&I(1001), "N", &code, label.data(), &base, 1, 50); });
    EXPECT_EQ(I(1001), 1);
    EXPECT_EQ(count_in(out, "VOCABULARY WORD"), 0u);

    char t[24];
    const struct {
        int32_t selector;
        double value;
        const char *text;
    } reals[] = {{1, 12.4, "12"}, {2, 12.4, "NOT VALID"}, {3, 12.4, "IGNORE"}, {7, 12.4, "KEPT"}};
    for (const auto &k : reals) {
        std::memcpy(t, pad("KEPT", 24).data(), sizeof t);
        ut300_(&k.selector, &k.value, t, sizeof t);
        EXPECT_EQ(std::string(t, sizeof t), pad(k.text, 24)) << k.selector;
    }
    I(3473 + 160) = 0;
    const struct {
        int32_t selector, code;
        const char *text;
    } codes[] = {{1, 154, "M08"}, {1, 160, "NOT VALID"}, {2, 154, "NOT VALID"}, {3, 154, "IGNORE"}, {0, 154, "KEPT"},
                 {1, 0, "NOT VALID"}};
    for (const auto &k : codes) {
        std::memcpy(t, pad("KEPT", 24).data(), sizeof t);
        ut480_(&k.selector, &k.code, t, sizeof t);
        EXPECT_EQ(std::string(t, sizeof t), pad(k.text, 24)) << k.selector << " " << k.code;
    }
}

// ---- code formats ----------------------------------------------------------------------------------------

TEST_F(Editors, ANewMFormatRewritesMCodesThatReadAsNumbersAndNoneElse)
{
    md::C(493 + 204).set("MXY");   // letters after the address
    I(4073 + 204) = 3;
    md::C(493 + 300).set("M5");
    I(4073 + 300) = 2;
    md::C(493 + 500).set("M77");   // an M code of a slot without purpose
    I(4073 + 500) = 3;
    I(4673 + 500) = 2;
    // Format 31 gets three digits with both zero suppressions and a decimal point; apply.
    const std::string out = console_run("2\n2\n3\n6\n4\n4\n\n7\n1\n", [] { fmt100_(); });
    EXPECT_EQ(count_in(out, "MODIFIED"), 1u);
    EXPECT_EQ(md::C(493 + 242).trimmed(), "M2.");   // M02: 2.0 in 3 digits, 3 characters counted
    EXPECT_EQ(I(4073 + 242), 1 + 2);
    EXPECT_EQ(md::C(493 + 300).trimmed(), "M5.");
    EXPECT_EQ(md::C(493 + 500).trimmed(), "M77.");
    EXPECT_EQ(I(4073 + 500), 1 + 3);
    EXPECT_EQ(md::C(493 + 204).trimmed(), "MXY");
    EXPECT_EQ(md::C(493 + 1).trimmed(), "G00"); // G codes untouched
}

TEST_F(Editors, FormatsLeftAsTheyWereAskNothingAndDoNotApplyKeepsTheCodes)
{
    std::string out = console_run("1\n\n2\n\n7\n", [] { fmt100_(); });
    EXPECT_EQ(count_in(out, "MODIFIED"), 0u);
    out = console_run("1\n6\n\n7\n2\n", [] { fmt100_(); });
    EXPECT_NE(out.find(kvtest::menu_screen("PREPARATORY CODE FORMAT HAS BEEN MODIFIED",
                                           {"APPLY NEW FORMAT TO ALL G CODE STRINGS",
                                            "DO NOT APPLY NEW FORMAT TO ALL G CODE STRINGS"},
                                           1, true)),
              std::string::npos);
    EXPECT_EQ(md::C(493 + 1).trimmed(), "G00");
}

TEST_F(Editors, EventCodesOnALatheAndRefusedOnAPunch)
{
    I(1) = 0;
    std::string out = console_run("5\n1\n2\nTURN\n8\n1\n7\n", [] { fmt100_(); });
    EXPECT_NE(out.find("    EVENT CODES FOR LATHES"), std::string::npos);
    EXPECT_NE(out.find("   8.>ENTRY COMPLETE"), std::string::npos);
    EXPECT_EQ(md::C(403).trimmed(), "TURN");
    EXPECT_TRUE(md::Lt(812));
    EXPECT_EQ(I(937), 1);

    // YES confirmed on the lathe: register 59, made not valid in the output validation, stays so
    // and keeps its fields; the event code screen is shown again.
    I(937) = 2;
    md::C(8 + 59).set("(E)");
    md::renew_data(); // the data as they stand
    out = console_run("5\n\n\n\n7\n", [] { fmt100_(); });
    EXPECT_NE(out.find("    EVENT CODES FOR LATHES"), std::string::npos);
    EXPECT_EQ(I(937), 2);
    EXPECT_EQ(md::C(8 + 59).trimmed(), "(E)");
    // NO: the event code register is given up.
    out = console_run("5\n2\n7\n", [] { fmt100_(); });
    EXPECT_FALSE(md::Lt(687));
    EXPECT_EQ(I(937), 2);
    I(937) = 1;
    md::renew_data();
    // NO confirmed: register 59 made valid elsewhere stays so.
    out = console_run("5\n\n7\n", [] { fmt100_(); });
    EXPECT_EQ(I(937), 1);

    // A punch: YES is refused and left as NO; a register 59 the user keeps stays as it is.
    I(1) = 2;
    md::set_L(687, false);
    md::renew_data();
    out = console_run("5\n1\n7\n", [] { fmt100_(); });
    EXPECT_NE(out.find("\nEVENT CODES ARE VALID ONLY FOR LATHES AND MILLS\n"), std::string::npos);
    EXPECT_FALSE(md::Lt(687));
    EXPECT_EQ(I(937), 1);
    EXPECT_NE(out.rfind("EVENT CODES (SYS10 CONTROLS) REQUIRED?             NO"), std::string::npos);
    // A punch whose file asked for event codes: YES refused takes them off, with their register.
    md::set_L(687, true);
    md::renew_data();
    out = console_run("5\n\n7\n", [] { fmt100_(); });
    EXPECT_NE(out.find("\nEVENT CODES ARE VALID ONLY FOR LATHES AND MILLS\n"), std::string::npos);
    EXPECT_FALSE(md::Lt(687));
    EXPECT_EQ(I(937), 2);
}

TEST_F(Editors, EventCodesAnsweredYesNoYesBringRegister59BackEachTime)
{
    // An answer undone undoes what it derived: register 59 follows EVENT CODES REQUIRED? each
    // time the answer changes it, whatever the output validation set in between.
    I(1) = 0;
    md::renew_data();
    const auto event_register = [] {
        return std::vector<int32_t>{I(937), I(572), I(197), I(272), I(347), I(422), md::Lt(70), md::Lt(220)};
    };
    const std::vector<int32_t> in_use{1, 3, 0, 0, 4, 3, false, true};
    console_run("5\n1\n8\n2\n7\n", [] { fmt100_(); });
    EXPECT_EQ(event_register(), in_use);
    EXPECT_EQ(md::C(8 + 59).trimmed(), "( )");
    console_run("5\n2\n7\n", [] { fmt100_(); });
    EXPECT_EQ(I(937), 2);
    // The register's fields, edited while it is not in use, are set again by YES.
    I(197) = 6;
    md::C(8 + 59).set("EV");
    md::renew_data();
    console_run("5\n1\n8\n2\n7\n", [] { fmt100_(); });
    EXPECT_EQ(event_register(), in_use);
    EXPECT_EQ(md::C(8 + 59).trimmed(), "( )");
}

// ---- output validation ------------------------------------------------------------------------------------

TEST_F(Editors, CodePagesAre36TheLastWithFiveCodes)
{
    std::string input = "5\n";
    for (int p = 1; p < 36; ++p)
        input += "\n"; // NEXT MENU is the default up to the last page
    input += "7\n10\n";
    const std::string out = console_run(input, [] { val100_(); });
    EXPECT_EQ(count_in(out, "    CODE                     VALIDITY   TYPE  STATUS     GROUP"), 36u);
    std::string last;
    for (int i = 1; i <= 5; ++i) {
        last += ' ';
        last += std::to_string(i);
        last += ". " + pad("", 24) + " " + pad("NOT VALID", 10) + " " + pad("G", 5) + " " + pad("NON-MODAL", 10) +
                " " + pad("1", 5) + "\n";
    }
    last += " 6.>PREVIOUS MENU\n 7. " + pad("ENTRY COMPLETE", 24) + "\n\nENTER SELECTION:\n";
    EXPECT_NE(out.find(last), std::string::npos) << out.substr(out.size() - 1200);
}

TEST_F(Editors, RegisterEditorKeepsTheFormatOfReadOnlyRegisters)
{
    const int32_t f24 = 24, f26 = 26;
    // Register 24: digits 5 are kept; the address-only flag is derived from the kept fields.
    std::string out = console_run("2\n0\n\n", [&] { val200_(&f24); });
    EXPECT_EQ(out.substr(0, 26), "\nOUTPUT FILE IS READ ONLY\n");
    EXPECT_NE(out.find("\f\nFEEDRATE F CODES\n"), std::string::npos);
    EXPECT_EQ(I(138 + 24), 5);
    EXPECT_FALSE(md::Lt(161 + 24));
    // What was entered for its trailing characters stays.
    console_run("7\n1\n#\n\n", [&] { val200_(&f24); });
    EXPECT_EQ(md::C(112 + 24).trimmed(), "#");
    // Register 26 keeps what was entered.
    out = console_run("2\n6\n\n", [&] { val200_(&f26); });
    EXPECT_EQ(out.find("READ ONLY"), std::string::npos);
    EXPECT_EQ(I(138 + 26), 6);
    // An EDM names its registers by their EDM use.
    I(1) = 3;
    out = console_run("\n", [&] { val200_(&f26); });
    EXPECT_NE(out.find("\nPOWER REGISTER CODES\n"), std::string::npos);
}

TEST_F(Editors, RegisterScreensNameTheRegistersByMachine)
{
    I(1) = 0;
    I(712) = 2;
    std::string out = console_run("1\n\n3\n\n8\n\n10\n", [] { val100_(); });
    EXPECT_NE(out.find("   1. Z COORDINATE"), std::string::npos);
    EXPECT_NE(out.find("   3. NOT USED FOR LATHES"), std::string::npos);
    EXPECT_NE(out.find("   3. THREAD LEAD      "), std::string::npos);
    EXPECT_NE(out.find("   4. NOT USED      "), std::string::npos);
    EXPECT_NE(out.find("   3. #66 USERCM"), std::string::npos);
    EXPECT_NE(out.find("  12. #75 USERCM"), std::string::npos);
    I(1300) = 1;
    out = console_run("1\n\n10\n", [] { val100_(); });
    EXPECT_NE(out.find("   1. X COORDINATE"), std::string::npos);
    // A punch and a wire EDM name their coordinate registers as their axes screens do: format 4
    // is their I coordinate, format 5 their J.
    I(1300) = 0;
    for (int32_t type : {2, 3}) {
        SCOPED_TRACE(type);
        I(1) = type;
        out = console_run("1\n\n10\n", [] { val100_(); });
        EXPECT_NE(out.find("   1. X COORDINATE"), std::string::npos) << out;
        EXPECT_NE(out.find("   2. Y COORDINATE"), std::string::npos);
        EXPECT_NE(out.find("   4. I COORDINATE"), std::string::npos);
        EXPECT_NE(out.find("   5. J COORDINATE"), std::string::npos);
        EXPECT_EQ(out.find("NOT USED FOR LATHES"), std::string::npos);
    }
}

// ---- output sequence ------------------------------------------------------------------------------------

/* An output order whose first places hold the given items; registers in `shown` valid, every other
   register and every code not valid. The remaining items follow in ascending order. */
void sequence(const std::vector<int> &order, const std::vector<int> &shown)
{
    for (int k = 1; k <= 75; ++k)
        I(878 + k) = std::find(shown.begin(), shown.end(), k) != shown.end() ? 1 : 2;
    for (int n = 1; n <= 600; ++n)
        I(3473 + n) = 0;
    std::vector<int> list = order;
    for (int j = 1; j <= MD_NSEQ; ++j)
        if (std::find(order.begin(), order.end(), j) == order.end())
            list.push_back(j);
    I(7901) = MD_NSEQ;
    for (int p = 1; p <= MD_NSEQ; ++p) {
        I(7223 + p) = list[static_cast<size_t>(p - 1)];
        I(6548 + list[static_cast<size_t>(p - 1)]) = p;
    }
}

/* The first n items of the list. */
std::vector<int> listed(size_t n)
{
    std::vector<int> v;
    for (size_t p = 1; p <= n; ++p)
        v.push_back(I(7223 + static_cast<int>(p)));
    return v;
}

TEST_F(Editors, MovesOfTheOutputSequence)
{
    const std::vector<int> shown = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<int> with_hidden = {1, 2, 9, 3, 4, 5, 6, 7, 8}; // register 9 hidden after 2
    const struct {
        std::string input;
        std::vector<int> want;
        bool refused;
    } cases[] = {
        {"2\n2\n5\n", {1, 3, 9, 4, 5, 2, 6, 7, 8}, false},
        {"2\n5\n2\n", {1, 5, 9, 2, 3, 4, 6, 7, 8}, false}, // the hidden item keeps its place
        {"2\n4\n4\n", with_hidden, false},
        {"1\n1\n8\n", {8, 2, 9, 3, 4, 5, 6, 7, 1}, false},
        // ranges: the block takes the hidden items between the item before it and its end
        {"3\n3\n4\n6\n", {1, 2, 5, 6, 9, 3, 4, 7, 8}, false},
        {"3\n5\n6\n2\n", {1, 5, 6, 2, 9, 3, 4, 7, 8}, false},
        {"3\n3\n4\n1\n", {9, 3, 4, 1, 2, 5, 6, 7, 8}, false},
        {"3\n1\n2\n4\n", {9, 3, 4, 1, 2, 5, 6, 7, 8}, false},
        {"3\n2\n5\n4\n", {2, 9, 3, 4, 5, 1, 6, 7, 8}, false}, // target inside: before the lowered one
        {"3\n3\n4\n3\n", with_hidden, false},
        {"3\n3\n5\n5\n", with_hidden, false},  // target at the end: nothing moves
        {"3\n3\n7\n4\n\n", with_hidden, true}, // lowered below 1: refused
        {"3\n4\n3\n\n", with_hidden, true},    // end below start: refused
        {"3\n3\n4\n9\n\n", with_hidden, true}, // no item 9
        {"1\n0\n\n", with_hidden, true},
        // an index line is read whole: one longer than 131 characters is refused (no range
        // message) and asked again; a rest of blanks loses nothing
        {"2\n2 " + std::string(300, 'x') + "\n2\n5" + std::string(140, ' ') + "\n", {1, 3, 9, 4, 5, 2, 6, 7, 8},
         false},
    };
    for (const auto &k : cases) {
        sequence(with_hidden, shown);
        const std::string out = console_run(k.input + "7\n", [] { colord_(); });
        EXPECT_EQ(listed(9), k.want) << k.input;
        // The positions follow the list.
        for (int p = 1; p <= 9; ++p)
            EXPECT_EQ(I(6548 + I(7223 + p)), p) << k.input;
        EXPECT_EQ(count_in(out, "ERROR - INDEX VALUE OUT OF RANGE\n\nENTER RETURN TO CONTINUE\n"), k.refused ? 1u : 0u)
            << k.input;
    }
}

TEST_F(Editors, ALatheSeesXBeforeZAndKeepsItsPositions)
{
    I(1) = 0;
    sequence({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6});
    md::C(9).set("Z");
    md::C(10).set("X");
    md::C(12).set("K");
    md::C(13).set("I");
    std::vector<int32_t> positions;
    for (int j = 1; j <= 6; ++j)
        positions.push_back(I(6548 + j));
    const std::string out = console_run("7\n", [] { colord_(); });
    for (const char *row : {"   1    X   ", "   2    Z   ", "   4    I   ", "   5    K   "})
        EXPECT_NE(out.find(std::string("\n") + row), std::string::npos) << row << out;
    for (int j = 1; j <= 6; ++j)
        EXPECT_EQ(I(6548 + j), positions[static_cast<size_t>(j - 1)]) << j;
}

TEST_F(Editors, ARegisterWithoutAnAddressLengthIsShownWithOneAndKeepsIt)
{
    // Register 1's address length 0 (from a file): its word shows its address in one character,
    // and showing it stores nothing.
    sequence({1, 2, 3}, {1, 2, 3});
    md::C(9).set("XA");
    I(513 + 1) = 0;
    md::renew_data();
    const std::string out = console_run("7\n", [] { colord_(); });
    EXPECT_NE(out.find("\n   1    X   "), std::string::npos) << out;
    EXPECT_EQ(I(513 + 1), 0);
}

TEST_F(Editors, SixtyItemsFillAPageAndTheSixtyFirstIsAloneOnTheNext)
{
    std::vector<int> regs;
    for (int k = 1; k <= 75; ++k)
        if (k < 33 || k > 45)
            regs.push_back(k);
    regs.pop_back(); // 61 registers
    sequence(regs, regs);
    const std::string out = console_run("4\n4\n5\n7\n", [] { colord_(); });
    const std::string heading = "Index   Word        ";
    EXPECT_NE(out.find("\f" + heading + heading + heading + heading + "\n\n"), std::string::npos);
    const size_t second = out.find("\f" + heading + "\n\n");
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_EQ(out.substr(second + 23, 21), "  61    " + pad(std::string(md::C(8 + 74).trimmed()), 12) + " ");
    // NEXT on the last page stays; PREVIOUS goes back.
    EXPECT_EQ(count_in(out, "\f" + heading + "\n\n"), 2u);
    EXPECT_EQ(count_in(out, "\f" + heading + heading + heading + heading + "\n\n"), 2u);
}

// ---- the engine's texts, menus and steps -----------------------------------------------------------------

constexpr scr::Item kEscapedItems[] = {scr::text("NAME", scr::Text(402), false), scr::exit_item()};
constexpr scr::Screen kEscaped{.title = "ESCAPED", .items = kEscapedItems};

TEST_F(Editors, TextsFromAFileAreShownWithTheirControlCharactersEscaped)
{
    md::C(402).set("A\x1b[2J\x07");
    scr::Ctx c;
    const std::string out = console_run("1\nB\n\n", [&] { scr::run(kEscaped, c); });
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    // The value column (12 characters: "A\x1b[2J\x07" written out) and the prompt's current text.
    EXPECT_NE(out.find(pad("NAME", 50) + " A\\x1b[2J\\x07"), std::string::npos) << out;
    EXPECT_NE(out.find(pad("      NAME", 57) + "A\\x1b[2J\\x07\n"), std::string::npos) << out;
    EXPECT_EQ(md::C(402).trimmed(), "B");
    // The code pages of the output validation and the output sequence show code texts too.
    md::C(493 + 1).set("G\x1b" "0");
    md::C(493 + 9).set("G\x1b" "0");
    const std::string pages = console_run("5\n19\n10\n", [] { val100_(); }) + console_run("7\n", [] { colord_(); });
    EXPECT_EQ(pages.find('\x1b'), std::string::npos);
    EXPECT_GE(count_in(pages, "G\\x1b0"), 2u) << pages;
}

constexpr scr::Item kWideItems[] = {
    scr::text("NAME", scr::Text(402), false), // 12 characters
    scr::number("COUNT", scr::Int(137)),
    scr::text("LONG", scr::Text(7), false),   // 132 characters
    scr::exit_item(),
};
constexpr scr::Screen kWide{.title = "WIDE", .items = kWideItems};

TEST_F(Editors, AnEscapedTextIsShownWholeWhereverItsBytesAreShown)
{
    const std::string e = "\xc3\x89", e_shown = "\\xc3\\x89";
    // The value column: six sequences fill the 12 bytes of C(402) and are shown in 48 columns;
    // the line after it is as in a column of 24. C(7) shows its first 24 bytes.
    md::C(402).set(repeated(e, 6));
    I(137) = 5;
    md::C(7).set(std::string(70, 'a') + repeated(e, 5));
    scr::Ctx c;
    std::string out = console_run("1\nB\n3\nC\n4\n", [&] { scr::run(kWide, c); });
    EXPECT_NE(out.find(kvtest::status_row("NAME", repeated(e_shown, 6), 48) + "   2. " +
                       kvtest::status_row("COUNT", "5") + "   3. " +
                       kvtest::status_row("LONG", std::string(24, 'a'))),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find('\0'), std::string::npos);
    // The text prompt: the current text, at most 76 bytes (70 and three sequences), escaped whole.
    EXPECT_NE(out.find(kvtest::char_prompt("NAME", repeated(e_shown, 6))), std::string::npos) << out;
    EXPECT_NE(out.find(kvtest::char_prompt("LONG", std::string(70, 'a') + repeated(e_shown, 3))),
              std::string::npos)
        << out;

    // The code pages: a code text of twelve sequences (24 bytes), 96 columns. The output
    // sequence: the word of code 9, its 11 bytes.
    md::C(493 + 1).set(repeated(e, 12));
    md::C(493 + 9).set("G" + repeated(e, 5));
    I(md::names::kCodeLength + 9) = 11;
    const std::string pages = console_run("5\n19\n10\n", [] { val100_(); });
    EXPECT_NE(pages.find(" 1. " + repeated(e_shown, 12) + " "), std::string::npos) << pages;
    const std::string order = console_run("7\n", [] { colord_(); });
    EXPECT_NE(order.find("    G" + repeated(e_shown, 5) + " "), std::string::npos) << order;
    EXPECT_EQ((pages + order).find(e), std::string::npos);
}

constexpr std::string_view kStates[] = {"VALID", "NOT VALID", "IGNORE WORD"};
constexpr scr::Shown kStateTexts[] = {{1, "VALID"}, {2, "NOT VALID"}, {3, "IGNORE WORD"}};
constexpr scr::Map kStateMap{kStateTexts, ""};
constexpr scr::Menu kNarrow{.title = {}, .items = kStates, .width = 11};
constexpr scr::Shown kSpaceTexts[] = {{32, "SPACE"}, {0, "NULL"}};
constexpr scr::Map kSpace{kSpaceTexts, ""};
constexpr scr::Item kNarrowItems[] = {
    scr::choice("A LONG WORD ITEM", scr::Int(1001), kStateMap, kNarrow),
    scr::toggle("SPACE OR NULL", scr::Int(1002), scr::Step::zero_or, kSpace).with(32),
    scr::text("FIRST 24", scr::Text(6), false).first(24).when_blank("NONE"),
    scr::exit_item(),
};
constexpr scr::Screen kNarrowScreen{.title = "FIRST LINE",
                                    .title2 = "SECOND LINE",
                                    .items = kNarrowItems,
                                    .dflt = scr::first_then_last(2),
                                    .width = 128};

TEST_F(Editors, NarrowMenusTitledByTheirItemStepsBetweenZeroAndAValueAndPartOfAText)
{
    I(1001) = 0;  // a state no item stores: shown blank, nothing marked, kept
    I(1002) = 7;
    md::C(6).set(std::string(25, ' ') + "file.mdfa");
    scr::Ctx c;
    const std::string out = console_run("1\n\n1\n3\n2\n2\n2\n3\nNAME\n1\n\n\n",
                                        [&] { scr::run(kNarrowScreen, c); });
    EXPECT_EQ(I(1001), 3);
    EXPECT_EQ(I(1002), 32); // 7, 32, 0, 32
    EXPECT_EQ(std::string(md::C(6).view()), pad("NAME", 25) + pad("file.mdfa", 25));
    // The chooser: 11-character items under the item's first 11 characters, nothing marked; at
    // the end the state chosen marked.
    EXPECT_NE(out.find("\nA LONG WORD\n\n  1. VALID      \n  2. NOT VALID  \n  3. IGNORE WORD\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("  3.>IGNORE WORD\n"), std::string::npos);
    // Two title lines; the first display marks item 2, every later one the last item (the third
    // chooser marks its state).
    const std::string first = "\f\n" + pad("FIRST LINE", 70) + "\nSECOND LINE\n\n";
    EXPECT_EQ(out.substr(0, first.size()), first);
    std::string marks;
    for (size_t p = out.find(".>"); p != std::string::npos; p = out.find(".>", p + 1))
        marks += out[p - 1];
    EXPECT_EQ(marks, "2" "444444" "3" "4");
    EXPECT_NE(out.find(pad("FIRST 24", 50) + " " + pad("NONE", 24)), std::string::npos);
}

// ---- run time options, listing and punch control ----------------------------------------------------------

/* The value shown beside an item of a status screen (24 characters, trailing blanks dropped). */
std::string value_beside(const std::string &out, const std::string &item)
{
    const std::string row = pad(item, 50) + " ";
    const size_t p = out.rfind(row);
    if (p == std::string::npos)
        return "<none>";
    return kvtest::rtrim(out.substr(p + row.size(), 24));
}

TEST_F(Editors, TapeCodeTextByParityAndEndOfBlock)
{
    const std::string long_eob = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // the 25 characters of C(424)
    const struct {
        std::vector<int> logicals;
        int32_t length;
        const char *eob;
        const char *want;
    } cases[] = {
        {{414, 749}, 5, "<EOB>", "EIA, <EOB>"},
        {{579}, 0, "", "7-BIT ASCII MCD"},
        {{417}, 4, "<CR>", "ISO, CR ONLY"},
        {{418}, 4, "<LF>", "ISO, LF ONLY"},
        {{417, 418}, 8, "<CR><LF>", "ISO, CR,LF"},
        {{417, 418, 748}, 12, "", "ISO, LF,CR,CR"},
        {{750}, 1, "$", "ISO, $"},
        {{414, 750}, 1, "$", "EIA, $"},
        {{751}, 1, "*", "ISO, *"},
        {{752}, 0, "<033>", "ISO, USER DEFINED"},
        {{752}, -5, "<033>", "ISO, USER DEFINED"},
        {{752}, 3, "<033>", "ISO, <03"},
        {{414, 752}, 1000000, long_eob.c_str(), "EIA, ABCDEFGHIJKLMNOPQRS"},  // held to the 25 there are
    };
    const long long strays = md::stray_count();
    for (const auto &k : cases) {
        for (int l : {414, 417, 418, 579, 748, 749, 750, 751, 752})
            md::set_L(l, false);
        for (int l : k.logicals)
            md::set_L(l, true);
        I(1752) = k.length;
        md::C(424).set(k.eob);
        const std::string out = console_run("\n", [] { ioset_(); });
        EXPECT_EQ(value_beside(out, "PUNCH OUTPUT CODE FORMAT"), k.want) << k.want;
    }
    EXPECT_EQ(md::stray_count(), strays);
}

TEST_F(Editors, EndOfBlockMenusOfferTheCurrentOneOrTheOneChosenLast)
{
    // A new file is ISO CR LF. ISO again keeps it and offers it (3); $ is chosen.
    std::string out = console_run("2\n5\n", [] { eobset_(); });
    EXPECT_NE(out.find("  3.>ISO, CR,LF"), std::string::npos) << out;
    EXPECT_TRUE(md::Lt(750));
    EXPECT_FALSE(md::Lt(417) || md::Lt(418));
    EXPECT_EQ(md::C(424).trimmed(), "$");
    EXPECT_EQ(I(1752), 1);
    // No end of block set: the one chosen last is offered and taken.
    md::set_L(750, false);
    out = console_run("2\n\n", [] { eobset_(); });
    EXPECT_NE(out.find("  5.>ISO, $"), std::string::npos) << out;
    EXPECT_TRUE(md::Lt(750));
    // 7-bit ASCII clears every end of block and both parities.
    md::set_L(414, true);
    console_run("3\n", [] { eobset_(); });
    EXPECT_TRUE(md::Lt(579));
    for (int l : {414, 417, 418, 748, 749, 750, 751, 752})
        EXPECT_FALSE(md::Lt(l)) << l;
    // EIA from 7-bit: EIA EOB before the menu, whose empty answer keeps it.
    out = console_run("1\n\n", [] { eobset_(); });
    EXPECT_NE(out.find("  1.>EIA, <EOB>"), std::string::npos) << out;
    EXPECT_TRUE(md::Lt(414) && md::Lt(749));
    EXPECT_FALSE(md::Lt(579));
    EXPECT_EQ(md::C(424).trimmed(), "<EOB>");
    EXPECT_EQ(I(1752), 5);
}

TEST_F(Editors, SpacingsStayOrderedAndBelowZeroIsIgnored)
{
    const struct {
        int32_t punch, listing;
        const char *input;
        int32_t want_punch, want_listing;
    } cases[] = {
        {0, 1, "5\n3\n\n", 3, 3},   // raising the punch spacing raises the listing's
        {2, 2, "6\n0\n\n", 0, 0},   // lowering the listing spacing lowers the punch's
        {1, 4, "5\n-1\n\n", 1, 4},  // ignored
        {1, 4, "6\n-7\n\n", 1, 4},
        {5, 2, "5\n0\n\n", 0, 2},   // from a file out of order: the punch's is lowered
    };
    for (const auto &k : cases) {
        I(1686) = k.punch;
        I(1687) = k.listing;
        md::renew_data(); // the data as they stand
        console_run(k.input, [] { ioset_(); });
        EXPECT_EQ(I(1686), k.want_punch) << k.input;
        EXPECT_EQ(I(1687), k.want_listing) << k.input;
    }
}

TEST_F(Editors, SpacingsOutOfOrderFromAFileStayWhileEitherIsConfirmed)
{
    // A file whose punch spacing is above its listing spacing: each item confirmed with the value
    // it shows changes neither; an answer that changes one moves the other as far as the order
    // asks.
    const struct {
        const char *input;
        int32_t want_punch, want_listing;
    } cases[] = {
        {"5\n3\n\n", 3, 1},  // the punch spacing confirmed: typed as it stands
        {"6\n1\n\n", 3, 1},  // the listing spacing confirmed
        {"5\n4\n\n", 4, 4},  // a new punch spacing raises the listing's
        {"6\n2\n\n", 2, 2},  // a new listing spacing lowers the punch's
        {"6\n5\n\n", 3, 5},  // a new listing spacing above the punch's leaves it
    };
    for (const auto &k : cases) {
        I(1686) = 3;
        I(1687) = 1;
        md::renew_data(); // the data as they stand
        console_run(k.input, [] { ioset_(); });
        EXPECT_EQ(I(1686), k.want_punch) << k.input;
        EXPECT_EQ(I(1687), k.want_listing) << k.input;
    }
}

TEST_F(Editors, ThePprintSwitchTurnsWhatItShowsIntoTheOther)
{
    // I(2144): 1 shows YES, any other value NO; choosing the switch shows the other state.
    const struct {
        int32_t before, after;
        const char *shown_after;
    } cases[] = {{0, 1, "YES"}, {1, 0, "NO"}, {4, 1, "YES"}, {-3, 1, "YES"}};
    const std::string item = R"t(TRANSLATE "(" AND ")" FOR PPRINT COMMANDS)t";
    for (const auto &k : cases) {
        I(2144) = k.before;
        md::renew_data();
        const std::string out = console_run("2\n\n", [] { ins100_(); });
        EXPECT_EQ(I(2144), k.after) << k.before;
        const size_t at = out.rfind(item);
        ASSERT_NE(at, std::string::npos);
        const std::string line = kvtest::rtrim(out.substr(at, out.find('\n', at) - at));
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), k.shown_after) << k.before << out;
    }
    // Chosen twice, a switch of 0 or 1 comes back.
    for (const int32_t v : {0, 1}) {
        I(2144) = v;
        md::renew_data();
        console_run("2\n2\n\n", [] { ins100_(); });
        EXPECT_EQ(I(2144), v);
    }
}

TEST_F(Editors, CommentaryOfALathe)
{
    // A mill made a lathe: a lathe's commentary has no third coordinate, L(390) (true on the new
    // mill), cleared with the change of kind.
    ASSERT_TRUE(md::Lt(390));
    console_run("1\n", [] { ed::run_deriving(mchtyp_); });
    ASSERT_EQ(I(1), 0);
    EXPECT_FALSE(md::Lt(390));
    I(590) = 0;
    const std::string out = console_run("4\n\n1\n3\n\n", [] { cmntry_(); });
    // Item 4 names no lathe coordinate; it started NO and was flipped.
    EXPECT_NE(out.find(pad("NOT USED FOR LATHES", 50) + " NO \n"), std::string::npos) << out;
    EXPECT_TRUE(md::Lt(390));
    EXPECT_NE(out.find("     LATHES ONLY"), std::string::npos);
    EXPECT_EQ(I(590), 2);
    // Entered and left again, the screen keeps what was set.
    const std::string kept = console_run("\n\n", [] { cmntry_(); });
    EXPECT_NE(kept.find(pad("NOT USED FOR LATHES", 50) + " YES\n"), std::string::npos) << kept;
    EXPECT_TRUE(md::Lt(390));
    // Where the coordinates are taken from is asked only for 0 to 2.
    I(590) = 5;
    const std::string again = console_run("\n", [] { cmntry_(); });
    EXPECT_EQ(again.find("LATHES ONLY"), std::string::npos);
}

// ---- initial codes --------------------------------------------------------------------------------------

TEST_F(Editors, HeaderLinesMoveLikeAList)
{
    const struct {
        int from, to;
        const char *want;
    } cases[] = {{3, 1, "CAB......."}, {1, 3, "BCA......."}, {2, 2, "ABC......."}, {1, 10, "BC.......A"},
                 {11, 1, "CAB......."}};
    for (const auto &k : cases) {
        for (int j = 1; j <= 10; ++j)
            md::C(1094 + j).set(j <= 3 ? std::string(1, static_cast<char>('A' + j - 1)) : "");
        I(7904) = 3;
        // A source outside 1 to 10 is ignored: the case {11, 1} moves line 3 (given before it).
        const std::string input = k.from == 11 ? "3\n1\n3\n1\n11\n2\n1\n3\n\n"
                                               : "3\n1\n" + std::to_string(k.from) + "\n2\n" +
                                                     std::to_string(k.to) + "\n3\n\n";
        console_run(input, [] { hed140_(); });
        std::string lines; // the first character of each line, '.' for a blank one
        for (int j = 1; j <= 10; ++j)
            lines += md::C(1094 + j).blank() ? '.' : md::C(1094 + j).p[0];
        EXPECT_EQ(lines, k.want) << k.from << " to " << k.to;
    }
}

TEST_F(Editors, LengthsAndCountsFromAFileAreHeldToTheirFields)
{
    md::C(97).set("ABC");
    md::C(98).set("XYZ");
    I(1038) = 100;
    I(1039) = -5;
    I(7904) = 15;
    for (int j = 1; j <= 10; ++j)
        md::C(1094 + j).set("LINE " + std::to_string(j));
    const long long strays = md::stray_count();
    const std::string out = console_run("\n", [] { hed100_(); });
    // The ISO id's 24 characters fill the value; the count is shown as it is.
    EXPECT_EQ(value_beside(out, "PROGRAM ID"), "ABC");
    EXPECT_EQ(value_beside(out, "HEADER BLOCKS"), "15");
    I(1038) = 1;
    const std::string id = console_run("\n", [] { hed100_(); });
    EXPECT_EQ(value_beside(id, "PROGRAM ID"), "A/");
    // The header block listing shows the ten lines there are.
    const std::string lines = console_run("\n", [] { hed140_(); });
    EXPECT_NE(lines.find("10 ) " + pad("LINE 10", 80) + "\n"), std::string::npos);
    EXPECT_EQ(lines.find("11 ) "), std::string::npos);
    EXPECT_EQ(md::stray_count(), strays);
}

// ---- output code commands -------------------------------------------------------------------------------

TEST_F(Editors, ResetOffAsksAboutOffsetsOnlyOnALatheWithTheCodeValid)
{
    const std::string question = "SHOULD RESET/OFF CANCEL XOFF AND YOFF ?";
    const struct {
        int32_t type;
        const char *input; // validity, code 421 (its validity flipped or not), leave
        bool asked;
    } cases[] = {
        {1, "1\n2\n2\n\n\n", false}, // a mill
        {0, "1\n2\n\n\n", false},    // a lathe, code 421 left not valid
        {0, "1\n2\n2\n\n1\n\n", true},
    };
    for (const auto &k : cases) {
        I(1) = k.type;
        I(766) = 2;
        I(3473 + 421) = 0;
        md::set_L(601, false);
        const std::string out = console_run(k.input, [] { rst100_(); });
        EXPECT_EQ(out.find(question) != std::string::npos, k.asked) << k.input;
        EXPECT_EQ(md::Lt(601), k.asked) << k.input;
    }
}

TEST_F(Editors, StopOpstopUnloadAndPowerDeriveFromTheirWordsValidity)
{
    // STOP, OPSTOP and UNLOAD/WIRE: the word's code is made valid where the word turns valid; its
    // code made not valid in its editor while the word is valid makes STOP not valid (2) and
    // UNLOAD 0. A word confirmed leaves its code as it stands. POWER turned valid makes the power
    // register, format 26, valid. Inputs: the word's validity, then the code editor (ENTRY
    // COMPLETE by default, or VALIDITY flipped first).
    using Routine = void (*)();
    const struct {
        const char *what;
        Routine routine;
        int32_t word, code, word_before, code_before;
        const char *input;
        int32_t word_after, code_after;
    } cases[] = {
        {"STOP turned valid", stp100_, 753, 245, 2, 0, "1\n\n", 1, 1},
        {"STOP confirmed", stp100_, 753, 245, 1, 0, "\n\n", 1, 0},
        {"STOP's code made not valid", stp100_, 753, 245, 1, 1, "\n2\n\n", 2, 0},
        {"OPSTOP turned valid", osp100_, 754, 244, 3, 0, "1\n\n", 1, 1},
        {"OPSTOP confirmed", osp100_, 754, 244, 1, 0, "\n\n", 1, 0},
        {"OPSTOP's code made not valid", osp100_, 754, 244, 1, 1, "\n2\n\n", 1, 0},
        {"UNLOAD turned valid", uld100_, 761, 451, 2, 0, "1\n\n", 1, 1},
        {"UNLOAD confirmed", uld100_, 761, 451, 1, 0, "\n\n", 1, 0},
        {"UNLOAD's code made not valid", uld100_, 761, 451, 1, 1, "\n2\n\n", 0, 0},
    };
    for (const auto &k : cases) {
        I(k.word) = k.word_before;
        I(3473 + k.code) = k.code_before;
        md::renew_data(); // the data as they stand
        console_run(k.input, k.routine);
        EXPECT_EQ(I(k.word), k.word_after) << k.what;
        EXPECT_EQ(I(3473 + k.code), k.code_after) << k.what;
    }

    // An answer undone undoes what it derived: STOP not valid, valid, not valid in the validation
    // summary (page 6, item 6) with its code made not valid in between: valid brings the code back.
    I(753) = 1;
    I(3473 + 245) = 0;
    md::renew_data();
    const std::string pages_to_6 = "\n\n\n\n\n";
    console_run(pages_to_6 + "6\n2\n6\n1\n\n\n", [] { mjrwrd_(); });
    EXPECT_EQ(I(753), 1);
    EXPECT_EQ(I(3473 + 245), 1);

    // POWER: register 26 made not valid in the output validation stays so while POWER is
    // confirmed (its register's editor left as it shows, the next block question NO); POWER
    // turned valid makes it valid.
    I(759) = 1;
    I(878 + 26) = 2;
    md::renew_data();
    console_run("\n\n\n2\n", [] { pow100_(); });
    EXPECT_EQ(I(878 + 26), 2);
    I(759) = 2;
    md::renew_data();
    console_run("1\n\n\n2\n", [] { pow100_(); });
    EXPECT_EQ(I(878 + 26), 1);
}

// ---- the command menu -------------------------------------------------------------------------------------

TEST_F(Editors, ReturnAtEveryPromptRunsEveryCommandInTurnAndThenLeaves)
{
    // Every screen on the way takes its default; the selection walks from 1 to 39 and leaves at
    // 40, then the menu (its default now ENTRY COMPLETE) returns.
    const std::string out = console_run(std::string(400, '\n'), [] { commds_(); });
    const std::string prompt = "  Enter index value or RETURN for default = ";
    std::vector<int> defaults;
    for (size_t p = out.find(prompt); p != std::string::npos; p = out.find(prompt, p + 1))
        defaults.push_back(std::atoi(out.c_str() + p + prompt.size()));
    std::vector<int> want(40);
    for (int i = 0; i < 40; ++i)
        want[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(defaults, want);
    EXPECT_EQ(count_in(out, "      POSTPROCESSOR COMMANDS\n"), 2u);
    EXPECT_EQ(out.substr(out.rfind("  1. POSTPROCESSOR COMMAND SELECTION")),
              "  1. " + pad("POSTPROCESSOR COMMAND SELECTION", 50) + "\n  2. " +
                  pad("POSTPROCESSOR COMMAND VALIDATION SUMMARY", 50) + "\n  3.>" + pad("ENTRY COMPLETE", 50) +
                  "\n\nENTER SELECTION:\n");
}

// ---- the validation summary ------------------------------------------------------------------------------

TEST_F(Editors, SummaryStateOutsideTheStatesShowsBlankAndIsKept)
{
    I(761) = 0; // UNLOAD, as its editor leaves it
    const std::string out = console_run("\n\n\n\n\n\n3\n\n\n", [] { mjrwrd_(); });
    EXPECT_EQ(I(761), 0);
    EXPECT_NE(out.find(pad("UNLOAD", 50) + " " + pad("", 11) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nUNLOAD\n\n  1. VALID      \n  2. NOT VALID  \n  3. IGNORE WORD\n"), std::string::npos);
}

TEST_F(Editors, SummaryWordsNameTheirVocabularyEntries)
{
    // Every word made IGNORE WORD in turn, all entries VALID before: the entry each word sets is
    // its vocabulary code (less 975 above 1000); SWITCH, code 108, is entry 6.
    for (int n = 752; n <= 877; ++n)
        I(n) = 1;
    const int sizes[7] = {14, 14, 14, 14, 14, 14, 6};
    std::string input;
    for (int size : sizes) {
        for (int i = 1; i <= size; ++i)
            input += std::to_string(i) + "\n3\n";
        input += "\n";
    }
    const std::string out = console_run(input, [] { mjrwrd_(); });
    int ignored = 0, checked = 0;
    for (int n = 752; n <= 877; ++n)
        ignored += I(n) == 3;
    EXPECT_EQ(ignored, 90);
    // The words of the pages, from the screens themselves.
    for (size_t p = out.find("\n   1. "); p != std::string::npos; p = out.find("\n ", p + 1)) {
        if (out.compare(p + 5, 1, ".") != 0 && out.compare(p + 5, 1, ">") != 0)
            continue;
        const std::string word = kvtest::rtrim(out.substr(p + 7, 6));
        if (word.empty() || word == "ENTRY")
            continue;
        int32_t code = 0, mode = 2;
        std::string w = pad(word, 6);
        usrtbl_(&code, w.data(), &mode, 6);
        if (mode != 0)
            continue; // a word the vocabulary does not hold
        const int32_t k = word == "SWITCH" ? 6 : (code > 1000 ? code - 975 : code);
        EXPECT_EQ(I(751 + k), 3) << word;
        ++checked;
    }
    EXPECT_GT(checked, 70);
}

// ---- feed rates -----------------------------------------------------------------------------------------

TEST_F(Editors, RatePairsKeepAMaximumAboveTheSmallestRateAndTheMinimumBelowIt)
{
    // With 2 decimal places the smallest rate is 10^-2, the number .01 typed (1 divided by 10^2,
    // not the power of 1/10, which is another number).
    const double smallest = 0.01;
    const struct {
        double maximum, minimum;
        const char *input;
        double maximum_after, minimum_after;
    } cases[] = {
        {400.0, 1.0, "1\n0\n\n", 400.0, 1.0},       // not above .01: not taken
        {400.0, 1.0, "1\n.01\n\n", 400.0, 1.0},
        {400.0, 1.0, "1\n.02\n\n", .02, .02},       // below the minimum: the minimum follows
        {400.0, 1.0, "2\n0\n\n", 400.0, smallest},       // at or below .01: raised to it
        {400.0, 1.0, "2\n-5\n\n", 400.0, smallest},
        {400.0, 1.0, "2\n500\n\n", 400.0, smallest},     // above the maximum: the smallest rate
        {400.0, 1.0, "2\n400\n\n", 400.0, 400.0},
        // the value held typed back is no answer: an unset minimum stays 0, one held at the
        // smallest rate stays that number, a maximum below the minimum leaves the minimum
        {400.0, 0.0, "2\n0\n\n", 400.0, 0.0},
        {400.0, 0.01, "2\n.01\n\n", 400.0, 0.01},
        {1.0, 5.0, "1\n1\n\n", 1.0, 5.0},
    };
    const std::string label = pad("IPM MINIMUN/MAXIMUM", 50);
    const int32_t places = 2;
    for (const auto &k : cases) {
        double maximum = k.maximum, minimum = k.minimum;
        console_run(k.input, [&] { fed200_(&places, &maximum, &minimum, label.data(), 50); });
        EXPECT_EQ(maximum, k.maximum_after) << k.input;
        EXPECT_EQ(minimum, k.minimum_after) << k.input;
    }
    // Places from a file far out of range: the smallest rate is 10 to the minus places, and the
    // values are shown in their field.
    const int32_t many = 400, negative = -2;
    double maximum = 400.0, minimum = 1.0;
    const std::string out = console_run("2\n0\n\n", [&] { fed200_(&many, &maximum, &minimum, label.data(), 50); });
    EXPECT_EQ(minimum, 0.0);
    EXPECT_NE(out.find("   1. MAXIMUM RATE                                       " + std::string(24, '*')),
              std::string::npos)
        << out;
    console_run("2\n50\n\n", [&] { fed200_(&negative, &maximum, &minimum, label.data(), 50); });
    EXPECT_EQ(minimum, 100.0);
}

TEST_F(Editors, DistanceCalculationItemsFollowTheRotaryAxes)
{
    // The rotary 4th axis (format 17 valid, I(2) set); arc length with a tracking point for I(4)
    // of 2 or 3; degrees with the 5th axis's factor when the 5th axis is rotary too.
    I(895) = 1;
    I(2) = 1;
    I(2132) = 0;
    I(4) = 2;
    I(2134) = 0;
    std::string out = console_run("4\n\n", [] { fed220_(); });
    EXPECT_NE(out.find("   4. TRACKING POINT FOR ROTARY DISTANCE                 " + pad("PIVOT POINT", 24)),
              std::string::npos)
        << out;
    EXPECT_EQ(I(2134), 1);
    I(4) = 1;
    out = console_run("\n", [] { fed220_(); });
    EXPECT_NE(out.find("   4.>ENTRY COMPLETE"), std::string::npos) << out;
    I(2132) = 1;
    I(896) = 1;
    I(3) = 1;
    out = console_run("5\n2.5\n\n", [] { fed220_(); });
    EXPECT_NE(out.find("   5. 5TH AXIS CONVERSION FACTOR DEGREES TO INCH         " + pad("25.4000", 24)), std::string::npos)
        << out;
    EXPECT_NE(out.find("   6.>ENTRY COMPLETE"), std::string::npos);
    EXPECT_EQ(md::R(1213), 2.5);
    // The combined method's ENTRY COMPLETE keeps it.
    I(2133) = 1;
    console_run("3\n4\n\n", [] { fed220_(); });
    EXPECT_EQ(I(2133), 1);
    // No rotary 4th axis: the delta distance alone.
    I(2) = 0;
    out = console_run("\n", [] { fed220_(); });
    EXPECT_NE(out.find("   2.>ENTRY COMPLETE"), std::string::npos) << out;
}

// ---- data from a file that no screen offers --------------------------------------------------------------

TEST_F(Editors, HostileValuesFromAFileStayInsideTheArrays)
{
    I(1) = 7;                 // no machine type
    I(2173 + 7) = 250;        // a group outside the groups
    I(4073 + 7) = 99;         // a text length beyond the text
    I(513 + 1) = 99;          // an address length beyond the address
    I(7901) = 5000;           // more places than items
    I(7224) = 99999;          // items that are none
    I(7225) = -5;
    I(6548 + 46) = -7;
    I(288 + 59) = 99;
    I(4673 + 445) = 9;
    const long long strays = md::stray_count();
    const std::vector<int32_t> groups(&I(3374), &I(3374) + 100);
    console_run("\n", [] { mchtyp_(); });          // no item marked: nothing changes
    EXPECT_EQ(I(1), 7);
    console_run("\n", [] { axs100_(); });
    console_run("5\n7\n6\n\n19\n10\n", [] { val100_(); });
    console_run("4\n5\n6\n1\n\n7\n", [] { colord_(); });
    const int32_t k = 59;
    const std::string title = pad("", 50);
    console_run("4\n\n\n", [&] { esdfmt_(&k, title.data(), 50); });
    EXPECT_EQ(I(288 + 59), 99);
    console_run("2\n6\n\n7\n1\n", [] { fmt100_(); });
    EXPECT_EQ(std::vector<int32_t>(&I(3374), &I(3374) + 100), groups);
    EXPECT_EQ(md::stray_count(), strays);
}

} // namespace
