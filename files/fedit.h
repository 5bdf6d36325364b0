/*
 * Library-internal side of the formatted edit: the editing engine on a va_list, the check
 * that a translated format takes the same arguments as its original, and the translation hook.
 */
#ifndef FILES_FEDIT_H
#define FILES_FEDIT_H

#include <cstdarg>

#include <torvo/cmsg.h>

/* Edits the format into the output, taking one argument address from args per argument. */
void FEDIT__vedit(CMSG *output, const CMSG *format, va_list *args);

/* True when the two formats take the same arguments in the same order: the same argument
   kinds, the same '*' widths and precisions, and the same repeat groups. Layout directives and
   literal text may differ. */
bool FEDIT__same_arguments(const CMSG *original, const CMSG *translation);

/* The translation of a message text: returns 1 and fills out when there is one, else 0. */
using FEDIT_translator_fn = int (*)(const CMSG *in, CMSG *out);
/* Sets the translation function (null: no translation). The national language module hands
   nat111_ over when a program names its language file (nat000_), through the setter this module
   registers with it before it first sets or needs a translation; until then the English text
   stands. */
void FEDIT__set_translator(FEDIT_translator_fn translator);

#endif
