// A walk at any depth, for the confirm walk and the answer walk: the answers of a route given at
// the questions it names by their number in the walk (1 the first), every other question
// confirmed (answers.h, confirming), and, after the route's last answer:
//
//  - to confirm (Aim::confirm): the last answer chose an item of a screen; when that screen shows
//    again with the item's value changed, with only the item's own prompts and menus between, the
//    item is chosen again until it shows the value it showed before (a toggle), at most
//    kMostRepeats times;
//  - to answer by a choice (Aim::answer_choice): the last answer chose an item of a screen; the
//    first question that choice asks (a menu, a value prompt) is answered with another legal value
//    (other_answer); a choice after which its screen shows again with no question between (a
//    switch, an item that acts alone) is the answer itself; a choice that opens another screen
//    answers nothing (it is a way to deeper screens);
//  - to answer a question (Aim::answer_question): the last answer is itself the answer, another
//    value given to a menu or a prompt that no choice of the route asked (one asked on entering,
//    say).
//
// Every question met is logged with the answer given (Met). With noting on, the working arrays are
// compared before every answer with the copy taken before the previous one, and each entry that
// changed is put to the answer given last and to the phase of the walk (Phase): before the answer,
// the answer, what the rules derived, and the rest. The answer holds the rules back (an
// ed::Unsettled guard) from the moment it is given until the next question (the screen shown
// again, or the next question of the item; the working copies of a held screen are stored only
// when it is left, kHeldScreens) and, when a format or output code editor that the answer was
// given in or opened holds them too (held.h: such an edit counts as one answer), until it has
// been left; then the guard ends, the rules run, and what they write is what the rules derived.
#ifndef TESTS_MACHINE_DATA_WALK_DEEP_H
#define TESTS_MACHINE_DATA_WALK_DEEP_H

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "machine_data/editors/consist.h"
#include "machine_data/model/menu.h"
#include "walk/answers.h"
#include "walk/records.h"

namespace walk {

/* One question met, and the answer given to it. */
struct Met {
    ConsoleQuestion::Kind kind = ConsoleQuestion::Kind::line;
    std::string title;  /* a screen's or menu's title, a prompt's question (trailing blanks dropped) */
    std::string items;  /* a screen's or menu's items text */
    int count = 0, dflt = 0;
    std::string status; /* a screen's values, status_width characters each */
    int status_width = 0;
    std::string shown;  /* a prompt's value as it shows it */
    std::string line;   /* the answer given */
    std::string chosen; /* a screen or menu: the text of the item the answer takes */
    /* The text of item k (trailing blanks dropped); its value on a screen. */
    std::string item(int k) const;
    std::string value(int k) const;
};
Met met_of(const ConsoleQuestion &q);

/* Another legal answer to a menu or a prompt than its confirming one, the variant-th of them (0
   the first); none when it has no more. A menu: the next item after its marked default (the first
   without one), then the others in turn. An integer: the shown value plus one, minus one (not
   below 0), then 1, 2, 0. A real: plus one, minus one (not below 0), then 1 and 2, with the
   decimals it shows. A text: its last character changed (a digit to the next, 9 to 8; a letter to
   the next, Z to Y; a blank text "A"), then its first. */
std::optional<std::string> other_answer(const Met &m, int variant);

/* One answer of a route: at the question numbered `at`, whose title (or question) is `title`. */
struct Step {
    int at = 0;
    std::string title;
    std::string line;
};

enum class Aim { confirm, answer_choice, answer_question };

struct Route {
    std::vector<Step> steps; /* in the order of their questions */
    Aim aim = Aim::confirm;
    int variant = 0; /* answer_choice: which other value the question asked is given */
};

/* Where an entry was written: the phase of the walk and the answer given last. */
enum class Phase { before, answer, derived, rest };
const char *phase_name(Phase p);
struct Written {
    Phase phase;
    std::string screen; /* the screen's or menu's title, or the prompt's question */
    std::string answer; /* the item chosen (its text) or the value typed */
};

/* The screens whose items edit working copies that are stored only when the screen is left. */
bool held_screen(const std::string &title);
/* The output code editor's screen (CODE, VALIDITY, ...): a minor word's code editor, whose title
   is the item that opened it, brings the word's selector into step with the code's validity only
   when it is left, so that an answer given in it lasts until then. */
bool code_editor_screen(const Met &m);

/* The source of a walk at any depth (answer() is the source). */
class DeepWalk {
public:
    Route route;
    int most = kMostAnswers;
    bool noting = false; /* compare the arrays at every question (Written) */
    /* Called once the rules that the answer held back have run, with the working arrays as they
       stood before the answer. */
    std::function<void(const Arrays &before_answer)> after_rules;

    /* Before the routine: the arrays as they stand, which the first question compares with. */
    void start();
    bool answer(const ConsoleQuestion &q, std::string &line);
    /* After the routine returned (and its menu ran the rules): what the last answer wrote, and
       the rules released if the answer still holds them. Also when the walk was stopped. */
    void finish();

    /* What the walk met. */
    const std::vector<Met> &log() const { return log_; }
    int answers() const { return answers_; }
    bool leaving() const { return leaving_; }
    /* A step met a question other than the one it names (the walk went another way). */
    bool diverged() const { return diverged_; }

    /* The last choice of the route (confirm, answer_choice): what its item showed, what it
       showed each time its screen came back, and whether the screen came back. */
    const Level &last() const { return last_; }
    bool toggle() const { return last_.toggle(); }
    bool back_at_screen() const { return back_; }
    /* The other screens met after the last choice before its screen came back, by title. */
    const std::vector<std::string> &opened() const { return opened_; }
    /* The last choice given again to bring its value back, as steps (the question each was
       given at): a route that goes on from a screen met after them gives them too, or its
       questions are numbered otherwise than in this walk. */
    const std::vector<Step> &repeats() const { return repeats_; }

    /* The answer (answer_choice, answer_question). */
    struct Answered {
        int at = 0;            /* the question answered otherwise; the choice itself for a switch; 0 none */
        bool by_choice = false; /* the choice was the answer: its screen showed again */
        bool opened = false;   /* the choice opened another screen: nothing was answered */
        bool refused = false;  /* the question asked again after the answer: it was not taken */
        std::string screen;    /* the title of the screen whose item was chosen last */
        bool held = false;     /* that screen stores what its items answered when it is left */
        std::string item;      /* that item's text */
        Met question;          /* the question answered (a menu's or prompt's) */
    };
    const Answered &answered() const { return answered_; }

    /* The entries each phase changed (from its start to its end: an entry written and put back
       within a phase is no change of it), and where each entry was written. */
    const std::set<std::string> &changed(Phase p) const { return changed_[static_cast<int>(p)]; }
    const std::map<std::string, std::vector<Written>> &written() const { return written_; }

private:
    void note(Phase p);
    void begin_answer();
    bool ends_answer(const ConsoleQuestion &q) const;
    void release();

    int answers_ = 0;
    size_t next_step_ = 0;
    bool diverged_ = false;
    bool leaving_ = false;
    std::vector<Met> log_;
    std::set<std::string> defaults_taken_;

    /* the last choice */
    Level last_;
    int last_at_ = 0;
    bool back_ = false;
    std::vector<std::string> opened_;
    std::vector<Step> repeats_;

    /* the answer */
    Answered answered_;
    Phase phase_ = Phase::before;
    bool asked_ = false; /* answer_choice: the question the choice asks has been answered */
    bool ended_ = false; /* the answer step ended: the rules run once no other guard holds them */
    std::unique_ptr<ed::Unsettled> hold_;
    std::unique_ptr<Arrays> before_answer_;

    /* the noting */
    std::unique_ptr<Arrays> last_arrays_, phase_start_;
    void end_phase(Phase p);
    Written step_{Phase::before, "entering", ""};
    std::set<std::string> changed_[4];
    std::map<std::string, std::vector<Written>> written_;
};

/* The key of a question as a target of a plan: a screen's item by the screen's title and the
   item's text; a menu or a prompt by its title or question and the question met before it. */
std::string item_key(const Met &screen, int k);
std::string question_key(const Met &q, const Met *before);

} // namespace walk

#endif
