/*
 * National language messages (NLM): English messages, menu texts and prompts replaced at run
 * time by their translations from a language file.
 *
 * nat000_ names the program and loads its language file (from the directory KVII_LANGUAGE, else
 * KVII_ROOT_DIR); afterwards every text passed through nat110, nat111_, nat100_, nat101_ or
 * NLM_format_string comes back translated when the file has it, or unchanged. In checking mode
 * texts without a translation are reported as "NLM FAILURE" lines, and a hits file listing the
 * translations used can be written at exit (KVII_NLMHITS).
 */
#ifndef TORVO_NLM_H
#define TORVO_NLM_H

#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- Fortran-callable ------------------------------------------------------------------------ */

/* Mode 1 loads the language file and returns 0 (or the result of registering the hits-file
   writer); any other mode is returned as it is. */
KV_API int nat000_(const int *mode, const CMSG *program);
KV_API int nat004_(CMSG *language);
KV_API void nat100_(const CMSG *in, CMSG *out);
KV_API void nat101_(const char *base, const int *offset, const int *length, const int *capacity,
                    char *out, int *out_length);
/* 1 when out holds a translation, else 0 (out = in). */
KV_API int nat111_(const CMSG *in, CMSG *out);
KV_API int nat020_(const int *flag);
KV_API int nat030_(void);

/* ---- C-callable -------------------------------------------------------------------------------- */

/* The translation (in the language file's storage: never freed), or the text itself. */
KV_API const char *nat110(const char *text);
KV_API char nat024(int flag);
/* printf-like formatting of the translated format ("%T": a string argument, translated) into a
   new transient storage-manager string, which the caller frees with SM_free. */
KV_API char *NLM_format_string(const char *format, ...);
KV_API void NLM_set_debug_value(int which, char value);
KV_API char NLM_ask_debug_value(int which);

KV_END_DECLS

#endif
