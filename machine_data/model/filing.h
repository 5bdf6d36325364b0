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

/* Asks for a new MDFA name (".mdfa" added when it has no extension; a ".mdf" name is refused)
   and stores it as the session's MDFA name and in C(6) characters 26..50. */
void nammdf_(void);

/* Result of the latest flemdf_: 0 the MDFA file was written completely; -1 nothing was written
   (refused name, not saved, or a failure that left any old file intact); 1 no filing yet. */
int32_t filing_last_status(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
