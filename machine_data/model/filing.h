/*
 * Filing of the working machine data as an ASCII machine data file (flemdf_, declared in
 * session.h) and the dialogue that gives the session's file a new name (nammdf_).
 */
#ifndef MACHINE_DATA_MODEL_FILING_H
#define MACHINE_DATA_MODEL_FILING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Asks for a new MDFA name (".mdfa" added when it has no extension; a ".mdf" name, a name the
   file layer refuses and a directory are refused, with the reason, and asked again) and stores
   it as the session's MDFA name and in C(6) characters 26..50. */
void nammdf_(void);

/* Result of the latest flemdf_: 0 the MDFA file was written completely; -1 nothing was written
   (refused name, not saved, or a failure that left any old file intact); 1 no filing yet. */
int32_t filing_last_status(void);

/* The word and line writers filing uses (the file manager's fm1201_ and fm1210_ unless
   replaced; null restores them). For tests that need a failing write. */
typedef void (*filing_write_words_fn)(const int *channel, const int *n, const void *words,
                                      int *status);
typedef void (*filing_write_line_fn)(const int *channel, const int *n, const char *text,
                                     int *status);
void filing_set_writers(filing_write_words_fn words, filing_write_line_fn line);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
