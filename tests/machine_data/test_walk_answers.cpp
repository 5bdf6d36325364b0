// The confirm walk's answer source (walk/answers.h) on screens made here: which choices it counts
// as toggles, which screens its plan chooses in, and what it answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "walk/answers.h"

namespace {

using walk::Plan;
using walk::Walk;

constexpr int kWidth = 20, kStatusWidth = 12;

/* A screen as the console asks it: its title, its items (the last one ENTRY COMPLETE) with the
   values they show, its default. */
class Screen {
public:
    Screen(const std::string &title, const std::vector<std::pair<std::string, std::string>> &items, int dflt = 0)
    {
        table_ = pad(title, kWidth);
        for (const auto &[text, value] : items) {
            table_ += pad(text, kWidth);
            status_ += pad(value, kStatusWidth);
        }
        table_ += pad("ENTRY COMPLETE", kWidth);
        q_ = ConsoleQuestion::selection(ConsoleQuestion::Kind::screen, static_cast<int>(items.size()) + 1, dflt,
                                        table_.data(), kWidth);
        q_.status = status_.data();
        q_.status_width = kStatusWidth;
    }
    const ConsoleQuestion &q() const { return q_; }

private:
    static std::string pad(const std::string &s, size_t w) { return (s + std::string(w, ' ')).substr(0, w); }
    std::string table_, status_;
    ConsoleQuestion q_;
};

std::string answer(Walk &w, const ConsoleQuestion &q)
{
    std::string line;
    EXPECT_TRUE(w.answer(q, line));
    return line;
}

/* A walk that chooses item 1 of a screen, then meets the screen again as each value of `after`
   shows for the item (no question between); the answers it gave after the first. */
std::vector<std::string> choose_and_see(Walk &w, const std::string &before, const std::vector<std::string> &after)
{
    w.plan = Plan{1, 0, 0};
    EXPECT_EQ(answer(w, Screen("SETTINGS", {{"ITEM", before}, {"OTHER", "A"}}, 2).q()), "1");
    std::vector<std::string> given;
    for (const std::string &v : after)
        given.push_back(answer(w, Screen("SETTINGS", {{"ITEM", v}, {"OTHER", "A"}}, 2).q()));
    return given;
}

struct ToggleCase {
    const char *what;
    std::string before;
    std::vector<std::string> after;
    bool toggle;
    std::vector<std::string> answers; /* "1": the item chosen again; "": the screen's default */
};

class WalkToggles : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(WalkToggles, AChoiceIsAToggleOnlyWhenChoosingItAgainBringsItsValueBack)
{
    const ToggleCase &c = GetParam();
    Walk w;
    EXPECT_EQ(choose_and_see(w, c.before, c.after), c.answers) << c.what;
    EXPECT_EQ(w.toggle(), c.toggle) << c.what;
    EXPECT_TRUE(w.back_at_first()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkToggles,
    ::testing::Values(
        /* YES and NO, the item's own two values: chosen again, it shows YES again */
        ToggleCase{"yes/no", "YES", {"NO", "YES"}, true, {"1", ""}},
        /* a validity that is the item itself */
        ToggleCase{"validity", "VALID", {"NOT VALID", "VALID"}, true, {"1", ""}},
        /* three values in turn, back at the third choice */
        ToggleCase{"three values", "NONE", {"PLUS", "BOTH", "NONE"}, true, {"1", "1", ""}},
        /* a state shown in place of a value, unchanged by the choice: a confirmation, compared */
        ToggleCase{"state kept", "NOT VALID", {"NOT VALID"}, false, {""}},
        /* a state that turns into a value and never comes back: chosen again at most four times,
           then compared as a confirmation */
        ToggleCase{"state left", "NOT VALID", {"YES", "NO", "YES", "NO", "YES"}, false, {"1", "1", "1", "1", ""}},
        /* a value confirmed as it was */
        ToggleCase{"value kept", "12.5", {"12.5"}, false, {""}}));

TEST(WalkToggles, AnItemSwitchedOnWithAValueAndOffAgainIsAToggle)
{
    /* NOT USED, chosen: its value is asked (and confirmed), the item shows it; chosen again, it
       shows NOT USED */
    Walk w;
    w.plan = Plan{1, 0, 0};
    EXPECT_EQ(answer(w, Screen("ROUNDING", {{"ERROR", "NOT USED"}}).q()), "1");
    EXPECT_EQ(answer(w, ConsoleQuestion::prompt(ConsoleQuestion::Kind::real, "ENTER VALUE:", "  0.0100")), "0.0100");
    EXPECT_EQ(answer(w, Screen("ROUNDING", {{"ERROR", "0.0100"}}).q()), "1");
    EXPECT_EQ(answer(w, Screen("ROUNDING", {{"ERROR", "NOT USED"}}).q()), "2");
    EXPECT_TRUE(w.toggle());
}

TEST(WalkToggles, ASwitchThatAsksAQuestionWhenTurnedOnIsAToggle)
{
    /* NO, chosen: YES, and a YES/NO question follows (answered with its default); chosen again: NO */
    Walk w;
    w.plan = Plan{1, 0, 0};
    EXPECT_EQ(answer(w, Screen("INDEX", {{"SIGN", "NO"}}).q()), "1");
    const char yes_no[] = "DOES + MEAN CLW?    YES                 NO                  ";
    EXPECT_EQ(answer(w, ConsoleQuestion::selection(ConsoleQuestion::Kind::menu, 2, 1, yes_no, kWidth)), "");
    EXPECT_EQ(answer(w, Screen("INDEX", {{"SIGN", "YES"}}).q()), "1");
    EXPECT_EQ(answer(w, Screen("INDEX", {{"SIGN", "NO"}}).q()), "2");
    EXPECT_TRUE(w.toggle());

    /* a question whose answer as it stands leaves the item showing another value, which a choice
       again does not bring back: no toggle, compared */
    Walk v;
    v.plan = Plan{1, 0, 0};
    EXPECT_EQ(answer(v, Screen("INDEX", {{"SIGN", "NO"}}).q()), "1");
    EXPECT_EQ(answer(v, ConsoleQuestion::selection(ConsoleQuestion::Kind::menu, 2, 1, yes_no, kWidth)), "");
    for (int k = 0; k < walk::kMostRepeats; ++k) {
        EXPECT_EQ(answer(v, Screen("INDEX", {{"SIGN", "YES"}}).q()), "1");
        EXPECT_EQ(answer(v, ConsoleQuestion::selection(ConsoleQuestion::Kind::menu, 2, 1, yes_no, kWidth)), "");
    }
    EXPECT_EQ(answer(v, Screen("INDEX", {{"SIGN", "YES"}}).q()), "2");
    EXPECT_FALSE(v.toggle());
}

TEST(WalkToggles, AChangeBehindAnotherScreenIsNoToggle)
{
    /* the choice opens another screen; the item shows another value afterwards: no toggle, and
       that screen is one the plan may choose in */
    Walk w;
    w.plan = Plan{1, 0, 0};
    EXPECT_EQ(answer(w, Screen("SETTINGS", {{"CODE", "M03"}}).q()), "1");
    EXPECT_EQ(answer(w, Screen("CODE EDITOR", {{"TEXT", "M03"}}, 2).q()), "");
    EXPECT_EQ(answer(w, Screen("SETTINGS", {{"CODE", "NOT VALID"}}).q()), "2");
    EXPECT_FALSE(w.toggle());
    ASSERT_EQ(w.opened().size(), 1u);
    EXPECT_EQ(w.opened()[0].title, "CODE EDITOR");
    EXPECT_TRUE(w.back_at_first());
}

TEST(WalkPlans, APlanChoosesInTheScreenItsChoiceOpens)
{
    Walk w;
    w.plan = Plan{2, 1, 1}; /* item 2, then item 1 of the second screen it opens */
    EXPECT_EQ(answer(w, Screen("MAIN", {{"A", "1"}, {"B", "2"}}, 1).q()), "2");
    EXPECT_EQ(answer(w, Screen("FIRST OPENED", {{"X", "1"}}, 1).q()), "");
    EXPECT_EQ(answer(w, Screen("SECOND OPENED", {{"Y", "1"}}, 2).q()), "1");
    EXPECT_EQ(w.sub().title, "SECOND OPENED");
    EXPECT_EQ(w.sub().pick, 1);
    EXPECT_EQ(w.first_choice(), 2);
}

TEST(WalkPlans, APromptIsAnsweredWithTheValueItShowsAndABlankTextHasNone)
{
    Walk w;
    EXPECT_EQ(answer(w, ConsoleQuestion::prompt(ConsoleQuestion::Kind::integer, "DIGITS?", "   7")), "7");
    EXPECT_EQ(answer(w, ConsoleQuestion::prompt(ConsoleQuestion::Kind::text_or_blank, "NAME?", "")), "");
    std::string line;
    EXPECT_THROW(w.answer(ConsoleQuestion::prompt(ConsoleQuestion::Kind::text, "BLOCK?", ""), line),
                 walk::NoConfirmingAnswer);
}

TEST(WalkPlans, AWalkThatDoesNotLeaveIsStopped)
{
    Walk w;
    w.most = 3;
    const Screen s("LOOP", {{"A", "1"}}, 1);
    std::string line;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(w.answer(s.q(), line));
    /* past its answers it leaves through the last item, then is stopped */
    EXPECT_TRUE(w.answer(s.q(), line));
    EXPECT_EQ(line, "2");
    EXPECT_TRUE(w.leaving());
    EXPECT_THROW(
        for (int i = 0; i < 10; ++i) w.answer(s.q(), line), walk::DoesNotLeave);
}

} // namespace
