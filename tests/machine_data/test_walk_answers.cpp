// The walks' answer sources (walk/answers.h, walk/deep.h) on screens made here: which choices the
// confirm walk counts as toggles, where its routes choose, what it answers; which other value the
// answer walk gives, which question it answers, and how long it holds the rules back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine_data/editors/consist.h"
#include "walk/answers.h"
#include "walk/deep.h"
#include "walk/held.h"

namespace {

using walk::Aim;
using walk::DeepWalk;
using walk::Route;
using walk::Walk;
using K = ConsoleQuestion::Kind;

constexpr int kWidth = 32, kStatusWidth = 12;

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
        q_ = ConsoleQuestion::selection(K::screen, static_cast<int>(items.size()) + 1, dflt, table_.data(), kWidth);
        q_.status = status_.data();
        q_.status_width = kStatusWidth;
    }
    const ConsoleQuestion &q() const { return q_; }

private:
    static std::string pad(const std::string &s, size_t w) { return (s + std::string(w, ' ')).substr(0, w); }
    std::string table_, status_;
    ConsoleQuestion q_;
};

/* A menu: its title and items, its default. */
class Menu {
public:
    Menu(const std::string &title, const std::vector<std::string> &items, int dflt)
    {
        table_ = pad(title);
        for (const std::string &i : items)
            table_ += pad(i);
        q_ = ConsoleQuestion::selection(K::menu, static_cast<int>(items.size()), dflt, table_.data(), kWidth);
    }
    const ConsoleQuestion &q() const { return q_; }

private:
    static std::string pad(const std::string &s) { return (s + std::string(kWidth, ' ')).substr(0, kWidth); }
    std::string table_;
    ConsoleQuestion q_;
};

template <class W>
std::string answer(W &w, const ConsoleQuestion &q)
{
    std::string line;
    EXPECT_TRUE(w.answer(q, line));
    return line;
}

/* A route that chooses item `item` of the screen met first. */
Route choosing(const std::string &title, int item, Aim aim = Aim::confirm)
{
    Route r;
    r.steps.push_back({1, title, std::to_string(item)});
    r.aim = aim;
    return r;
}

/* A walk that chooses item 1 of a screen, then meets the screen again as each value of `after`
   shows for the item (no question between); the answers it gave after the first. */
std::vector<std::string> choose_and_see(DeepWalk &w, const std::string &before, const std::vector<std::string> &after)
{
    w.route = choosing("SETTINGS", 1);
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
    DeepWalk w;
    EXPECT_EQ(choose_and_see(w, c.before, c.after), c.answers) << c.what;
    EXPECT_EQ(w.toggle(), c.toggle) << c.what;
    EXPECT_TRUE(w.back_at_screen()) << c.what;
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
        /* a state shown in place of a value, unchanged by the choice: a confirmation */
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
    DeepWalk w;
    w.route = choosing("ROUNDING", 1);
    EXPECT_EQ(answer(w, Screen("ROUNDING", {{"ERROR", "NOT USED"}}).q()), "1");
    EXPECT_EQ(answer(w, ConsoleQuestion::prompt(K::real, "ENTER VALUE:", "  0.0100")), "0.0100");
    EXPECT_EQ(answer(w, Screen("ROUNDING", {{"ERROR", "0.0100"}}).q()), "1");
    EXPECT_EQ(answer(w, Screen("ROUNDING", {{"ERROR", "NOT USED"}}).q()), "2");
    EXPECT_TRUE(w.toggle());
}

TEST(WalkToggles, ASwitchThatAsksAQuestionWhenTurnedOnIsAToggle)
{
    /* NO, chosen: YES, and a YES/NO question follows (answered with its default); chosen again: NO */
    DeepWalk w;
    w.route = choosing("INDEX", 1);
    EXPECT_EQ(answer(w, Screen("INDEX", {{"SIGN", "NO"}}).q()), "1");
    const Menu yes_no("DOES + MEAN CLW?", {"YES", "NO"}, 1);
    EXPECT_EQ(answer(w, yes_no.q()), "");
    EXPECT_EQ(answer(w, Screen("INDEX", {{"SIGN", "YES"}}).q()), "1");
    EXPECT_EQ(answer(w, Screen("INDEX", {{"SIGN", "NO"}}).q()), "2");
    EXPECT_TRUE(w.toggle());

    /* a question whose answer as it stands leaves the item showing another value, which a choice
       again does not bring back: no toggle, compared */
    DeepWalk v;
    v.route = choosing("INDEX", 1);
    EXPECT_EQ(answer(v, Screen("INDEX", {{"SIGN", "NO"}}).q()), "1");
    EXPECT_EQ(answer(v, yes_no.q()), "");
    for (int k = 0; k < walk::kMostRepeats; ++k) {
        EXPECT_EQ(answer(v, Screen("INDEX", {{"SIGN", "YES"}}).q()), "1");
        EXPECT_EQ(answer(v, yes_no.q()), "");
    }
    EXPECT_EQ(answer(v, Screen("INDEX", {{"SIGN", "YES"}}).q()), "2");
    EXPECT_FALSE(v.toggle());
}

TEST(WalkToggles, AChangeBehindAnotherScreenIsNoToggle)
{
    /* the choice opens another screen; the item shows another value afterwards: no toggle */
    DeepWalk w;
    w.route = choosing("SETTINGS", 1);
    EXPECT_EQ(answer(w, Screen("SETTINGS", {{"CODE", "M03"}}).q()), "1");
    EXPECT_EQ(answer(w, Screen("CODE EDITOR", {{"TEXT", "M03"}}, 2).q()), "");
    EXPECT_EQ(answer(w, Screen("SETTINGS", {{"CODE", "NOT VALID"}}).q()), "2");
    EXPECT_FALSE(w.toggle());
    ASSERT_EQ(w.opened().size(), 1u);
    EXPECT_EQ(w.opened()[0], "CODE EDITOR");
    EXPECT_TRUE(w.back_at_screen());
}

TEST(WalkRoutes, ARouteChoosesAtTheQuestionsItNamesAtAnyDepth)
{
    /* item 2 of the first screen, then item 1 of the screen met third (the second it opens) */
    DeepWalk w;
    w.route.steps = {{1, "MAIN", "2"}, {3, "SECOND OPENED", "1"}};
    EXPECT_EQ(answer(w, Screen("MAIN", {{"A", "1"}, {"B", "2"}}, 1).q()), "2");
    EXPECT_EQ(answer(w, Screen("FIRST OPENED", {{"X", "1"}}, 1).q()), "");
    EXPECT_EQ(answer(w, Screen("SECOND OPENED", {{"Y", "1"}}, 2).q()), "1");
    EXPECT_FALSE(w.diverged());
    EXPECT_EQ(w.last().title, "SECOND OPENED");
    EXPECT_EQ(w.last().pick, 1);
    ASSERT_EQ(w.log().size(), 3u);
    EXPECT_EQ(w.log()[0].chosen, "B");

    /* a route whose question is another: the rest of the route is left, the walk confirms */
    DeepWalk v;
    v.route.steps = {{1, "MAIN", "2"}, {2, "SECOND OPENED", "1"}};
    EXPECT_EQ(answer(v, Screen("MAIN", {{"A", "1"}, {"B", "2"}}, 1).q()), "2");
    EXPECT_EQ(answer(v, Screen("FIRST OPENED", {{"X", "1"}}, 1).q()), "");
    EXPECT_TRUE(v.diverged());
}

TEST(WalkRoutes, APromptIsAnsweredWithTheValueItShowsAndABlankTextHasNone)
{
    DeepWalk w;
    EXPECT_EQ(answer(w, ConsoleQuestion::prompt(K::integer, "DIGITS?", "   7")), "7");
    EXPECT_EQ(answer(w, ConsoleQuestion::prompt(K::text_or_blank, "NAME?", "")), "");
    std::string line;
    EXPECT_THROW(w.answer(ConsoleQuestion::prompt(K::text, "BLOCK?", ""), line), walk::NoConfirmingAnswer);

    Walk s;
    EXPECT_EQ(answer(s, ConsoleQuestion::prompt(K::integer, "DIGITS?", "   7")), "7");
    EXPECT_THROW(s.answer(ConsoleQuestion::prompt(K::text, "BLOCK?", ""), line), walk::NoConfirmingAnswer);
}

TEST(WalkRoutes, AWalkThatDoesNotLeaveIsStopped)
{
    for (int source = 0; source < 2; ++source) {
        Walk s;
        DeepWalk d;
        s.most = d.most = 3;
        auto ask = [&](const ConsoleQuestion &q, std::string &line) {
            return source == 0 ? s.answer(q, line) : d.answer(q, line);
        };
        const Screen screen("LOOP", {{"A", "1"}}, 1);
        std::string line;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(ask(screen.q(), line));
        /* past its answers it leaves through the last item, then is stopped */
        EXPECT_TRUE(ask(screen.q(), line));
        EXPECT_EQ(line, "2");
        EXPECT_TRUE(source == 0 ? s.leaving() : d.leaving());
        EXPECT_THROW(
            for (int i = 0; i < 10; ++i) ask(screen.q(), line), walk::DoesNotLeave);
    }
}

// ---- the answer walk ----------------------------------------------------------------------------

struct OtherCase {
    const char *what;
    walk::Met met;
    std::vector<std::string> others; /* the other values in turn */
};

walk::Met menu_met(int count, int dflt)
{
    walk::Met m;
    m.kind = K::menu;
    m.count = count;
    m.dflt = dflt;
    return m;
}
walk::Met prompt_met(K kind, const std::string &shown)
{
    walk::Met m;
    m.kind = kind;
    m.shown = shown;
    return m;
}

class OtherAnswers : public ::testing::TestWithParam<OtherCase> {};

TEST_P(OtherAnswers, AnotherLegalValueThanTheOneShown)
{
    const OtherCase &c = GetParam();
    std::vector<std::string> got;
    for (int v = 0; v < 10; ++v)
        if (const auto o = walk::other_answer(c.met, v))
            got.push_back(*o);
    EXPECT_EQ(got, c.others) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OtherAnswers,
    ::testing::Values(
        /* a menu: the items after its marked default, then those before it */
        OtherCase{"menu, default 2 of 3", menu_met(3, 2), {"3", "1"}},
        OtherCase{"menu, default the last", menu_met(3, 3), {"1", "2"}},
        /* without a marked default, every item */
        OtherCase{"menu without a default", menu_met(2, 0), {"1", "2"}},
        /* a number: one up, one down, then small numbers */
        OtherCase{"integer", prompt_met(K::integer, "   7"), {"8", "6", "1", "2", "0"}},
        OtherCase{"integer 0: none below", prompt_met(K::integer, "0"), {"1", "2"}},
        OtherCase{"integer not shown", prompt_met(K::integer, ""), {"1", "2"}},
        /* a real keeps the decimals it shows */
        OtherCase{"real", prompt_met(K::real, "  12.50"), {"13.50", "11.50", "1.00", "2.00"}},
        OtherCase{"real below 1", prompt_met(K::real, ".0100"), {"1.0100", "1.0000", "2.0000"}},
        /* a text: its last character, then its first */
        OtherCase{"text", prompt_met(K::text, "M06"), {"M07", "N06"}},
        OtherCase{"text ending in 9 and Z", prompt_met(K::text_or_blank, "Z9"), {"Z8", "Y9"}},
        OtherCase{"one character", prompt_met(K::text, "X"), {"Y"}},
        OtherCase{"blank text", prompt_met(K::text_or_blank, "   "), {"A", "B"}}));

TEST(AnswerSource, TheChoiceOfAnItemIsAnsweredAtTheQuestionItAsksAndTheRulesWaitUntilTheNextQuestion)
{
    const int outside = walk::guards_alive();
    DeepWalk w;
    w.route = choosing("SETTINGS", 1, Aim::answer_choice);
    EXPECT_EQ(answer(w, Screen("SETTINGS", {{"MODE", "ABSOLUTE"}}).q()), "1");
    EXPECT_EQ(walk::guards_alive(), outside + 1) << "the rules are held from the choice";
    /* the menu the item asks: the item after its marked default */
    EXPECT_EQ(answer(w, Menu("DEFAULT MODE", {"ABSOLUTE", "INCREMENTAL"}, 1).q()), "2");
    EXPECT_EQ(walk::guards_alive(), outside + 1);
    /* the screen again: the answer step is over, the rules run */
    EXPECT_EQ(answer(w, Screen("SETTINGS", {{"MODE", "INCREMENTAL"}}).q()), "2");
    EXPECT_EQ(walk::guards_alive(), outside);
    EXPECT_EQ(w.answered().at, 2);
    EXPECT_FALSE(w.answered().by_choice);
    EXPECT_EQ(w.answered().screen, "SETTINGS");
    EXPECT_EQ(w.answered().item, "MODE");
    EXPECT_EQ(w.answered().question.title, "DEFAULT MODE");
    w.finish();
    EXPECT_EQ(walk::guards_alive(), outside);
}

TEST(AnswerSource, ASwitchIsAnsweredByItsChoiceAndAChoiceThatOpensAScreenAnswersNothing)
{
    const int outside = walk::guards_alive();
    DeepWalk w;
    w.route = choosing("SETTINGS", 1, Aim::answer_choice);
    EXPECT_EQ(answer(w, Screen("SETTINGS", {{"MIRROR", "NO"}}).q()), "1");
    /* the screen again, the switch turned: no second choice of it */
    EXPECT_EQ(answer(w, Screen("SETTINGS", {{"MIRROR", "YES"}}).q()), "2");
    EXPECT_TRUE(w.answered().by_choice);
    EXPECT_EQ(w.answered().at, 1);
    EXPECT_EQ(walk::guards_alive(), outside);

    DeepWalk v;
    v.route = choosing("SETTINGS", 1, Aim::answer_choice);
    EXPECT_EQ(answer(v, Screen("SETTINGS", {{"AXES", ""}}).q()), "1");
    EXPECT_EQ(answer(v, Screen("AXES", {{"X", "VALID"}}, 2).q()), "");
    EXPECT_TRUE(v.answered().opened);
    EXPECT_EQ(v.answered().at, 0);
    EXPECT_EQ(walk::guards_alive(), outside);
}

TEST(AnswerSource, AnAnswerInAHeldScreenLastsUntilTheScreenIsLeft)
{
    /* the event codes are working copies, stored when their screen is left */
    const int outside = walk::guards_alive();
    DeepWalk w;
    w.route = choosing("EVENT CODES FOR MILLS", 1, Aim::answer_choice);
    const Screen events("EVENT CODES FOR MILLS", {{"POSITION EVENT CODE", "P1"}}, 2);
    EXPECT_EQ(answer(w, events.q()), "1");
    EXPECT_EQ(answer(w, ConsoleQuestion::prompt(K::text, "POSITION EVENT CODE", "P1")), "P2");
    EXPECT_EQ(answer(w, events.q()), "");
    EXPECT_EQ(walk::guards_alive(), outside + 1) << "still on the held screen";
    EXPECT_EQ(answer(w, Menu("EOB SUPPRESSION?", {"YES", "NO"}, 2).q()), "");
    EXPECT_EQ(walk::guards_alive(), outside);
}

TEST(AnswerSource, AnAnswerInAFormatEditorWaitsForTheEditorsGuard)
{
    /* a format editor holds the rules while it runs (its edit counts as one answer): the walk's
       own hold ends once no other guard is alive */
    const int outside = walk::guards_alive();
    DeepWalk w;
    w.route = choosing("X FORMAT", 2, Aim::answer_choice);
    auto editor = std::make_unique<ed::Unsettled>();
    const Screen format("X FORMAT", {{"ADDRESS", "X"}, {"DIGITS", "7"}}, 3);
    EXPECT_EQ(answer(w, format.q()), "2");
    EXPECT_EQ(answer(w, ConsoleQuestion::prompt(K::integer, "TOTAL NUMBER OF DIGITS", "7")), "8");
    EXPECT_EQ(answer(w, format.q()), "");
    EXPECT_EQ(walk::guards_alive(), outside + 2) << "the editor still holds the rules";
    editor.reset();
    EXPECT_EQ(answer(w, Screen("AXES", {{"X", "VALID"}}).q()), "2");
    EXPECT_EQ(walk::guards_alive(), outside);
}

TEST(AnswerSource, AQuestionOfItsOwnIsAnsweredAtItsNumber)
{
    DeepWalk w;
    w.route.steps = {{1, "VOCABULARY WORD THREAD", "2"}};
    w.route.aim = Aim::answer_question;
    EXPECT_EQ(answer(w, Menu("VOCABULARY WORD THREAD", {"VALID", "NOT VALID"}, 1).q()), "2");
    EXPECT_EQ(w.answered().at, 1);
    EXPECT_EQ(answer(w, Screen("THREAD", {{"LEAD", "I,K"}}).q()), "2");
    w.finish();
}

} // namespace
