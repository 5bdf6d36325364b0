// The walks' answer source: what a user who confirms answers, question by question.
//
// A walk enters one editor and answers every question as a user who confirms would (an empty
// answer at a menu or a screen, which takes its default; the value shown, typed again, at a
// prompt that has no default) until the routine returns, with answers of its own given first
// (a script) or at the questions it names by number. Walks that choose items at any depth, and
// the answer walk's other values, are deep.h's.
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
/* The most times a choice that changed what its item shows is chosen again to bring it back
   (deep.h). */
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

/* A screen a walk chose in: its title, items and default, the item chosen, what it showed before
   and after each choice of it (deep.h). */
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
    int most = kMostAnswers;
    /* answers given first, before the confirming answers */
    std::vector<std::string> script;
    /* answers given in place of the confirming one, by the number of the answer (1 the first) */
    std::map<int, std::string> at;
    bool keep_log = false;
    /* called before each answer: the question, the answer about to be given */
    std::function<void(const ConsoleQuestion &, const std::string &)> before_answer;

    /* The source: the answer to the question. */
    bool answer(const ConsoleQuestion &q, std::string &line);

    /* past its answers, left through ENTRY COMPLETE */
    bool leaving() const { return leaving_; }
    int answers() const { return answers_; }
    const std::vector<Answer> &log() const { return log_; }

private:
    int answers_ = 0;
    size_t next_scripted_ = 0;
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
