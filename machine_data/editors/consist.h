/*
 * What the editors derive, as rules: the entries a derivation reads (its sources) and the function
 * that writes what it derives from them (a functional group's validity, a format's largest
 * number, a working copy). A rule runs when an answer changes one of its sources, in whichever
 * editor the answer is given, and nowhere else: an editor entered and left with the answers it
 * shows changes nothing, and what the user set in the validation screens (a register's validity,
 * a word not valid or ignored) stays until an answer changes what it derives from.
 *
 * derive_changed runs, after a visit, the rules whose sources the visit changed; the edit menu
 * runs each of its editors so (run_deriving), the command selection each command, the validation
 * summary each page. make_consistent runs every rule, where no answer gives a reason: a new
 * file once its units are settled, a file of an older version once it is upgraded, a machine
 * whose kind was changed. A rule asks nothing and prints nothing.
 */
#ifndef MACHINE_DATA_EDITORS_CONSIST_H
#define MACHINE_DATA_EDITORS_CONSIST_H

#include <span>
#include <string_view>

#include "machine_data/editors/visit.h"

namespace ed {

struct Rule {
    std::string_view what;           /* what it derives, in words */
    std::span<const Entries> sources; /* the entries it derives from */
    void (*derive)();
};

/* The rules whose sources changed since the visit began (in the order of the table, so that a
   rule that reads what another derives runs after it). */
void derive_changed(const Visit &visit);
/* Runs an editor as a menu does: the routine, then the rules its answers call for. */
void run_deriving(void (*routine)());
/* Every rule. */
void make_consistent();
/* The table. */
std::span<const Rule> rules();

} // namespace ed

/* make_consistent, for the session (session.h). */
extern "C" void mdcons_(void);

#endif
