// Whether the rule engine holds its rules back: the ed::Unsettled guards alive.
//
// A format or an output code edited, and a production centre's axes editor, count as one answer:
// the engine holds its rules while they run (an ed::Unsettled guard) and runs them once they are
// left. The answer walk holds them itself from the answer it plants, and must know when no other
// guard holds them, so that releasing its own runs what the answer called for. A program that
// asks links with the guard's constructor and destructor wrapped (the linker's --wrap, see
// kHeldLinkOptions in test_answer_walk.cmake): each guard made or ended is counted here.
#ifndef TESTS_MACHINE_DATA_WALK_HELD_H
#define TESTS_MACHINE_DATA_WALK_HELD_H

namespace walk {

/* The ed::Unsettled guards alive now. */
int guards_alive();

} // namespace walk

#endif
