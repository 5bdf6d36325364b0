/*
 * The file manager calls of zarv: channels of binary words and text lines, existence tests,
 * name services and the disconnect. Names are counted strings; every call stores a status (0 or
 * a channel for success, a negative file status for a failure).
 *
 * The file manager is being brought into the library; until it is there every call is a weak
 * reference, and fm_available() tells whether the library provides the file manager. Callers
 * that would reach a missing one report the file status FM_NOT_AVAILABLE instead.
 */
#ifndef MACHINE_DATA_MODEL_FMCALLS_H
#define MACHINE_DATA_MODEL_FMCALLS_H

#include <stdint.h>

#include <torvo/cmsg.h>

#define FM_WEAK __attribute__((weak))

/* File statuses used by zarv. */
enum {
    FM_END_OF_FILE = -23,
    FM_NOT_OPEN = -14,
    FM_NAME_TOO_LONG = -172,
    FM_NOT_AVAILABLE = -14
};
/* Access modes and file types. */
enum { FM_READ = 1, FM_WRITE = 3, FM_PRINT = 6 };
enum { FM_TYPE_ANY = 0, FM_TYPE_TEXT = 4, FM_TYPE_MDF = 26 };
/* Channel attribute: maximum line length of a text channel. */
enum { FM_ATTR_LINE_LENGTH = 8 };

extern "C" {
FM_WEAK void fm1000_(const CMSG *name, const int *access, const int *type, int *status);
FM_WEAK void fm1010_(const CMSG *name, const int *access, const int *type, int *status);
FM_WEAK void fm1101_(int *channel, const int *n, int32_t *words, int *status);
FM_WEAK void fm1107_(int *channel, const int *n, int16_t *units, int *status);
FM_WEAK void fm1110_(int *channel, int *length, char *text, int *status);
FM_WEAK void fm1201_(int *channel, const int *n, const int32_t *words, int *status);
FM_WEAK void fm1210_(int *channel, const int *n, const char *text, int *status);
FM_WEAK void fm1400_(int *channel, const int *disposition, int *status);
FM_WEAK void fm1441_(int *channel, const int *attribute, const int *value, int *status);
FM_WEAK void fm1500_(const CMSG *name, const int *type, int *status);
FM_WEAK void fm1510_(const CMSG *name, const int *type, int *status);
FM_WEAK void fm1830_(const CMSG *name, const int *type, CMSG *out, int *status);
FM_WEAK void fm1840_(const CMSG *name, const int *type, CMSG *out, int *status);
FM_WEAK void fm1860_(const CMSG *directory, const int *type, const CMSG *name, CMSG *out,
                     int *status);
FM_WEAK void fm1901_(int *status);
FM_WEAK void fm1920_(const int *code, void *value, int *status);
}

/* True when the library provides the file manager. */
inline bool fm_available() { return fm1000_ != nullptr && fm1901_ != nullptr; }

#endif
