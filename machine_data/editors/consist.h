/*
 * What the editors derive, as rules: one rule for each derived entry (a functional group's
 * validity, a format's validity or largest number, a working copy), which names the fields its
 * formula reads (its inputs: a format's digits, not the format) and the condition under which it
 * derives (the command it belongs to being valid, the machine kind it serves).
 *
 * A rule runs when one of its inputs changed since it last ran, wherever the answer that changed
 * it was given: the engine keeps, for each rule, its inputs as they stood when it last ran, and
 * settle() runs every rule whose inputs differ from them (again, while a rule's entry is another
 * rule's input). The screens settle after every choice, and a menu after each editor it runs
 * (run_deriving), so that what a screen shows has followed the answer. So an editor entered and
 * left with the answers it shows changes nothing; an answer undone undoes what it derived (the
 * rule runs again on the inputs given back); an answer given to a derived entry itself (a register
 * made not valid in the output validation, a word ignored in the validation summary) stands
 * until one of that rule's inputs changes again. No editor writes a derived entry but through its
 * rule.
 *
 * Data that replace the working data as a whole (the defaults of a pass, a file loaded) are taken
 * as they stand: the first screen or menu after them takes its rules' inputs afresh (begin).
 * make_consistent runs every rule under its condition and takes the inputs so: a new file once
 * its units are settled, a file of an older version once it is upgraded. A rule asks nothing and
 * prints nothing.
 */
#ifndef MACHINE_DATA_EDITORS_CONSIST_H
#define MACHINE_DATA_EDITORS_CONSIST_H

#include <span>
#include <string_view>

#include "machine_data/editors/visit.h"

namespace ed {

struct Rule {
    Entries what;                     /* the entry it derives (and writes: nothing else) */
    std::span<const Entries> inputs;  /* every field its condition and its formula read */
    bool (*when)();                   /* the condition under which it derives (none: always) */
    void (*derive)();                 /* writes `what` from the inputs */
    std::string_view says;            /* what it derives, in words */
};

/* Where answers begin (a screen, a menu's editor): data renewed since the rules last ran are
   taken as they stand. */
void begin();
/* Runs every rule one of whose inputs changed since it last ran, in the order of the table, and
   again while one of them changed another's input. */
void settle();
/* While alive, settle() waits: for an editor whose screens work on the data in a state of their
   own (a production centre's axes shown side by side through the working axes), which it puts
   back before it leaves; the rules then run once, when it is gone. */
class Unsettled {
public:
    Unsettled();
    ~Unsettled();
    Unsettled(const Unsettled &) = delete;
    Unsettled &operator=(const Unsettled &) = delete;
};
/* The working data were changed by what is no answer (a production centre's mode loaded into
   the working set its screens edit, or that set put back as it was): every rule takes its
   inputs as they stand, so that none derives from the change. Settle first what the answers
   before it call for. (While an Unsettled waits, nothing: the rules run when it is gone.) */
void take_as_they_stand();
/* Runs an editor as a menu does: the routine, then the rules its answers call for. */
void run_deriving(void (*routine)());
/* Every rule under its condition, then the inputs taken as they stand. */
void make_consistent();
/* The table, in the order the rules run. */
std::span<const Rule> rules();

} // namespace ed

/* make_consistent, for the session (session.h). */
extern "C" void mdcons_(void);

#endif
