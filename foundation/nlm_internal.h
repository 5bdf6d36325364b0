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

/* Where nat000_ hands the translation of message texts (nat111_) when a program names its
   language file. The formatted edit above (files/fedit.cpp) registers its setter before it first
   sets or needs a translation, so that this module needs nothing of the layers above it; a
   translation switched on before a setter is registered is handed over at registration. The
   registration and what is pending survive NLM__reset_module, as what the setter was handed
   does. */
using NLM_translator_fn = int (*)(const CMSG *in, CMSG *out);
using NLM_translator_sink_fn = void (*)(NLM_translator_fn translator);
void NLM__register_translator_sink(NLM_translator_sink_fn sink);

#endif
