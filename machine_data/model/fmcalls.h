/*
 * The Fortran-callable file manager routines of libtorvo that zarv calls, declared as zarv calls
 * them: every argument by reference, file names as counted strings (CMSG), and a trailing status
 * (0 or a channel number for success, a negative file status for a failure; -23 end of file).
 *
 * File types used by zarv: 4 text (".mdfa"), 26 binary machine data file (".mdf"), 60 text
 * without default extension, 96 text cutter location file, 2004 text for printing.
 * Access modes: 1 read an existing file; 3 write a new file or replace an existing one (the old
 * file stays until the channel is closed with disposition 0, so a failed write leaves it intact);
 * 6 print.
 */
#ifndef MACHINE_DATA_MODEL_FMCALLS_H
#define MACHINE_DATA_MODEL_FMCALLS_H

#include <stdint.h>

#include <torvo/cmsg.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FM_TYPE_TEXT 4
#define FM_TYPE_MDF 26
#define FM_ACCESS_READ 1
#define FM_ACCESS_REPLACE 3
#define FM_EOF (-23)

/* Opens a binary file of 32-bit words; status = channel or negative. */
void fm1000_(const CMSG *name, const int32_t *access, const int32_t *type, int32_t *status);
/* Opens a text file of lines; status = channel or negative. */
void fm1010_(const CMSG *name, const int32_t *access, const int32_t *type, int32_t *status);
/* Reads the next n 32-bit words; -23 when fewer than 4n bytes remain. */
void fm1101_(const int32_t *channel, const int32_t *n, int32_t *words, int32_t *status);
/* Writes n 32-bit words. */
void fm1201_(const int32_t *channel, const int32_t *n, const int32_t *words, int32_t *status);
/* Closes a channel: disposition 0 keeps the file, any other discards it; channel becomes -1. */
void fm1400_(int32_t *channel, const int32_t *disposition, int32_t *status);
/* Sets a channel attribute (8: maximum line length of a text channel). */
void fm1441_(const int32_t *channel, const int32_t *attribute, const int32_t *value,
             int32_t *status);
/* Does the file exist: 0 yes, 1 no, -42 its directory is missing, other negative failures. */
void fm1500_(const CMSG *name, const int32_t *type, int32_t *status);
/* Deletes a file. */
void fm1510_(const CMSG *name, const int32_t *type, int32_t *status);
/* Merges a directory and a file name into one file specification. */
void fm1860_(const CMSG *directory, const int32_t *type, const CMSG *name, CMSG *spec,
             int32_t *status);
/* A fact of the file system by code; code 12 gives the user's name as a CMSG (at most 16). */
void fm1920_(const int32_t *code, void *value, int32_t *status);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
