/*
 * Library-internal side of the national language messages.
 */
#ifndef FOUNDATION_NLM_INTERNAL_H
#define FOUNDATION_NLM_INTERNAL_H

#include <torvo/cmsg.h>

/* Forgets the loaded language file, whose storage a terminating run has freed. */
void NLM__reset_module();

/* Frees the loaded language file and starts afresh (for callers that load many files in one
   process: the fuzz target). */
void NLM__discard_file();

/* Loads one language file: 0, or a negative CFI status (-38 for a file that breaks the format)
   with the earlier state kept. */
int NLM__load_file(const CMSG *spec);

#endif
