/*
 * Floating-point set-up, library-internal side.
 */
#ifndef FOUNDATION_KVFPE_INTERNAL_H
#define FOUNDATION_KVFPE_INTERNAL_H

#include <cfenv>

/* Decodes the faulting instruction of an interrupted context (a ucontext_t *); with fix set,
   writes its destination with every faulting lane given 0.0 and steps over it. False when the
   instruction is not one the filter knows. */
bool KVFPE__decode_and_fix(void *context, bool fix);

int KVFPE__ask_mode();
int KVFPE__ask_message_count();

/* Forgets the mode chosen by the first fpinit_, so that the next fpinit_ chooses again. */
void KVFPE__reset_module();

namespace kv {

/* Holds the floating-point traps off while it lives, for a conversion of outside text (strtod
   and the like), whose overflow is its answer (HUGE_VAL) and not a fault of the program. The
   set-up and status of before are put back when it ends: the status raised meanwhile is
   dropped. */
class QuietFloatingPoint {
public:
    QuietFloatingPoint() { feholdexcept(&saved_); }
    ~QuietFloatingPoint() { fesetenv(&saved_); }
    QuietFloatingPoint(const QuietFloatingPoint &) = delete;
    QuietFloatingPoint &operator=(const QuietFloatingPoint &) = delete;

private:
    fenv_t saved_;
};

} // namespace kv

#endif
