/*
 * Library-internal side of the debug tokens.
 */
#ifndef FOUNDATION_RDEBUG_H
#define FOUNDATION_RDEBUG_H

#include <torvo/rdebug.h>

/* Switches on the tokens named by the configuration variable KVII_DEBUG (start-up applies it
   after the configuration files were read). */
void RDEBUG__apply_configured_flags();

/* Forgets the token table and the saved list (after all storage was freed) so that a later
   RDEBUG_init_module starts afresh. */
void RDEBUG__reset_module();

#endif
