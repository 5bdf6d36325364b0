/*
 * Library-internal side of the run-time hash tables.
 */
#ifndef FOUNDATION_RT_HASH_H
#define FOUNDATION_RT_HASH_H

#include <torvo/rt_hash.h>

/* Forgets the module's area and tables (after all storage was freed) so that a later
   RT_HASH_init_module starts afresh. */
void RT_HASH__reset_module();

#endif
