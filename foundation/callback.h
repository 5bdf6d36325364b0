/*
 * Library-internal side of the callbacks and reason tables.
 */
#ifndef FOUNDATION_CALLBACK_H
#define FOUNDATION_CALLBACK_H

#include <torvo/callback.h>

/* Forgets every reason, registration and reason table (after all storage was freed) so that
   the module starts afresh. */
void CALLBACK__reset_module();

#endif
