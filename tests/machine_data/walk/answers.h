// The confirm walk's answer source: what a user who confirms answers, question by question, with
// the choices of a walk's plan at the screens it meets first.
//
// A walk enters one editor and answers every question as a user who confirms would (an empty
// answer at a menu or a screen, which takes its default; the value shown, typed again, at a
// prompt that has no default) until the routine returns. Its plan may choose item k of the
// editor's first screen, then item j of one of the other screens that this choice opens (a
// sub-editor), each once; every other question gets its confirming answer.
//
// A choice whose screen shows again with the item's value changed, with no question between or
// only the value prompts and menus the item asks (answered as they stand), is chosen again (its prompts confirmed), at most
// kMostRepeats times, until the item shows the value it showed before: then it was a toggle (a
// value that flips between the item's own shown values, or an item switched on with a value and
// off again), and the walk is a change, not a confirmation. A choice after which the item shows a
// value it never comes back from is no toggle: its walk is compared as any other.
//
// A walk that takes more answers than it may is stopped (the source throws through the editor).
#ifndef TESTS_MACHINE_DATA_WALK_ANSWERS_H
#define TESTS_MACHINE_DATA_WALK_ANSWERS_H

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "machine_data/model/menu.h"

namespace walk {

/* The most answers a walk may take before it counts as not leaving. The longest walk that
   leaves takes far fewer (see the walk test's figures). */
constexpr int kMostAnswers = 600;
/* The most times a choice that changed what its item shows is chosen again to bring it back. */
constexpr int kMostRepeats = 4;

// ---- what a question shows ----------------------------------------------------------------------

bool selection(const ConsoleQuestion &q); /* a menu or a screen */
/* The items text of a menu or screen (titles may show values). */
std::string items_of(const ConsoleQuestion &q);
std::string title_of(const ConsoleQuestion &q);
std::string item_text(const ConsoleQuestion &q, int k);
/* The value a screen shows for item k ("" when it shows none). */
std::string status_of(const ConsoleQuestion &q, int k);
/* The text of the item an answer takes at a menu or screen. */
std::string chosen_item(const ConsoleQuestion &q, const std::string &answer);
/* The confirming answer: an empty line at a menu or a screen (its default), and at a screen
   without a default its last item (ENTRY COMPLETE); the value shown at a prompt. */
std::string confirming(const ConsoleQuestion &q);

/* Thrown by the source when a walk takes more answers than it may. */
struct DoesNotLeave {};
/* Thrown by the source at a question that has no confirming answer: a text prompt that refuses
   an empty answer while it shows a blank value (the shown value cannot be given back). */
struct NoConfirmingAnswer {};

// ---- a walk -------------------------------------------------------------------------------------

/* What a walk does at the screens it meets first: the item chosen at the editor's first screen
   (0: none), and the item chosen at one of the other screens that choice opens (0: none). */
struct Plan {
    int item = 0;
    int sub_screen = 0; /* which of the other screens that the choice opens (0 the first met) */
    int sub_item = 0;
};

/* A screen the walk met: its title, items and default; for a screen of the plan, the item
   chosen, what it showed before and after each choice of it. */
struct Level {
    std::optional<std::string> screen; /* its items text, once met */
    int items = 0, dflt = 0;
    std::string title;
    int pick = 0;
    std::string chosen; /* the text of the item chosen */
    std::string shown;  /* what the item showed before it was chosen */
    std::vector<std::string> after; /* what it showed each time the screen came back */
    bool pending = false;  /* chosen, and only its own value prompts asked since */
    bool repeating = false; /* chosen again to bring its value back */
    /* The choice changed what the item shows. */
    bool flipped() const { return !after.empty() && after.front() != shown; }
    /* It changed it and a choice again brought it back: a toggle. */
    bool toggle() const;
};

/* One answer as the walk gave it. */
struct Answer {
    ConsoleQuestion::Kind kind;
    std::string title;  /* menu, screen: its title; prompt: its question */
    std::string answer; /* the line given */
    std::string chosen; /* menu, screen: the text of the item the answer takes */
};

/* The state of one walk, and its answers (answer() is the source). */
class Walk {
public:
    Plan plan;
    int most = kMostAnswers;
    /* answers given first, before the plan and the confirming answers */
    std::vector<std::string> script;
    /* answers given in place of the confirming one, by the number of the answer (1 the first) */
    std::map<int, std::string> at;
    bool keep_log = false;
    /* called before each answer: the question, the answer about to be given */
    std::function<void(const ConsoleQuestion &, const std::string &)> before_answer;

    /* The source: the answer to the question. */
    bool answer(const ConsoleQuestion &q, std::string &line);

    /* What the walk met. */
    const Level &first() const { return first_; }
    const Level &sub() const { return sub_; }
    /* the other screens met after the first screen's choice, before the first screen showed
       again: their titles, item counts and defaults, in the order met */
    const std::vector<Level> &opened() const { return opened_; }
    /* the item chosen at the first screen, by the plan or by default */
    int first_choice() const { return first_choice_; }
    /* after the first screen's choice the first screen showed again */
    bool back_at_first() const { return back_at_first_; }
    /* past its answers, left through ENTRY COMPLETE */
    bool leaving() const { return leaving_; }
    int answers() const { return answers_; }
    /* a choice of the plan was a toggle: a change, so the walk is no confirmation */
    bool toggle() const { return first_.toggle() || sub_.toggle(); }
    const std::vector<Answer> &log() const { return log_; }

private:
    void at_first(const ConsoleQuestion &q, const std::string &items, std::string &line);
    void at_other(const ConsoleQuestion &q, const std::string &items, std::string &line);
    int answers_ = 0;
    size_t next_scripted_ = 0;
    Level first_, sub_;
    std::vector<Level> opened_;
    int first_choice_ = 0;
    bool back_at_first_ = false;
    bool leaving_ = false;
    std::set<std::string> defaults_taken_;
    std::vector<Answer> log_;
};

/* Answers every question with its confirming answer (a load's units question, say). */
bool confirm_all(const ConsoleQuestion &q, std::string &line);

/* Sets the console's answer source for its lifetime, and puts back the one it replaced. */
class Answering {
public:
    explicit Answering(ConsoleSource source) : previous_(console_set_answer_source(std::move(source))) {}
    /* The walk answers. */
    explicit Answering(Walk &w)
        : Answering([&w](const ConsoleQuestion &q, std::string &line) { return w.answer(q, line); })
    {
    }
    ~Answering() { console_set_answer_source(std::move(previous_)); }
    Answering(const Answering &) = delete;
    Answering &operator=(const Answering &) = delete;

private:
    ConsoleSource previous_;
};

} // namespace walk

#endif
