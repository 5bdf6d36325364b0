/*
 * Floating-point set-up, library-internal side.
 */
#ifndef FOUNDATION_KVFPE_INTERNAL_H
#define FOUNDATION_KVFPE_INTERNAL_H

/* Decodes the faulting instruction of an interrupted context (a ucontext_t *); with fix set,
   writes its destination with every faulting lane given 0.0 and steps over it. False when the
   instruction is not one the filter knows. */
bool KVFPE__decode_and_fix(void *context, bool fix);

int KVFPE__ask_mode();
int KVFPE__ask_message_count();

/* Forgets the mode chosen by the first fpinit_, so that the next fpinit_ chooses again. */
void KVFPE__reset_module();

#endif
