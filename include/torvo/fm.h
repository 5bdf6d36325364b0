/*
 * The Fortran-callable file manager: numbered routines fm1000_ .. fm1940_ over the channels,
 * and the Fortran logical units (slots backed by disk files or work files).
 *
 * Every argument is passed by reference; names are CMSG strings; the trailing status argument
 * receives a CFI status code (an open puts the channel number there). File type arguments are
 * taken modulo 1000; an access or disposition of 100 or more means the value modulo 100 without
 * machine-format conversion.
 */
#ifndef TORVO_FM_H
#define TORVO_FM_H

#include <stdint.h>
#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

/* Gives the names C linkage when a C++ compiler reads the header; without it they would be mangled
   and Fortran callers, which look for the plain lower-case name with its trailing underscore,
   would not link. */
KV_BEGIN_DECLS

/* ---- start, options, parameters --------------------------------------------------------- */
KV_API void fm1900_(int *status);
/* The program code is a 16-bit integer, unlike the int arguments elsewhere, so a Fortran caller
   must pass an INTEGER*2. The second argument is positional: something must be passed there to
   keep status in third place. */
KV_API void fm1905_(const int16_t *program_code, const void *ignored, int *status);
KV_API void fm1901_(int *status);
KV_API void fm1410_(void);
KV_API void fm1420_(const int *channel, int *status);
/* Both arguments are 16-bit, and there is no status through which a failure could be reported. */
KV_API void fm1940_(const int16_t *routine, const int16_t *companion);
/* The value is untyped, so the compiler cannot check that the caller's variable suits the code.
   Data comes out here and goes in through fm1921_, whose value is const. */
KV_API void fm1920_(const int *code, void *value, int *status);
KV_API void fm1921_(const int *code, const void *value, int *status);
/* No length travels with tag, so the caller alone answers for its having enough room. */
KV_API void fm1873_(const int *row, char *tag);
KV_API void fm1874_(const CMSG *name, int *row, int *status);

/* ---- opens and close ------------------------------------------------------------------- */
KV_API void fm1000_(const CMSG *name, const int *access, const int *type, int *status);
/* On success status holds the channel number, not a plain success code. Copy it to a variable of
   its own before the next call: if an open leaves 7 in status and that same variable then serves
   as both channel and status of a transfer, the transfer's status code replaces the 7. A type of
   1003 counts as 3, and an access of 102 as 2 without conversion. */
KV_API void fm1010_(const CMSG *name, const int *access, const int *type, int *status);
KV_API void fm1020_(const CMSG *name, const int *access, const int *type, int *status);
/* The record length comes before status, so this open cannot be swapped for the three-argument
   forms above without changing the call. */
KV_API void fm1030_(const CMSG *name, const int *access, const int *type,
                    const int *record_length, int *status);
KV_API void fm1060_(const CMSG *directory, const int *access, const int *ignored,
                    const CMSG *pattern, int *status);
/* Here the channel is an input that the routine does not write through its const pointer, whereas
   the other opens deliver a channel through status. */
KV_API void fm1061_(const int *channel, const CMSG *name, int *status);
/* The channel is not const, so the routine may change the caller's variable; pass a variable,
   never a literal, and don't count on its old value afterwards. A disposition of 101 acts as 1
   without conversion. */
KV_API void fm1400_(int *channel, const int *disposition, int *status);

/* ---- binary transfers -------------------------------------------------------------------- */
KV_API void fm1100_(const int *channel, const int *n, void *buffer, int *status);
/* The buffer is untyped and its size is not passed, so nothing can check n against the room there
   is. This holds for the transfers below too. */
KV_API void fm1100a_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1101_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1102_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1103_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1104_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1106_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1107_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1101u_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1102u_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1104u_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1106u_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1107u_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1109_(const int *channel, const int *n, void *buffer, int *status);
/* There is no count: the caller's record must be as large as the routine expects, and the
   prototype cannot enforce that. */
KV_API void fm1105a_(const int *channel, void *record, int *status);
KV_API void fm1200_(const int *channel, const int *n, const void *buffer, int *status);
KV_API void fm1200a_(const int *channel, const int *n, const void *buffer, int *status);
KV_API void fm1201_(const int *channel, const int *n, const void *buffer, int *status);
KV_API void fm1202_(const int *channel, const int *n, const void *buffer, int *status);
KV_API void fm1203_(const int *channel, const int *n, const void *buffer, int *status);
KV_API void fm1204_(const int *channel, const int *n, const void *buffer, int *status);
KV_API void fm1206_(const int *channel, const int *n, const void *buffer, int *status);
KV_API void fm1207_(const int *channel, const int *n, const void *buffer, int *status);
KV_API void fm1205_(const int *channel, const void *record, int *status);
/* Unlike fm1201_, the u forms from here to fm1207u_ take a buffer that is not const, so don't pass
   read-only data or rely on the contents being unchanged after the call. */
KV_API void fm1201u_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1202u_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1204u_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1206u_(const int *channel, const int *n, void *buffer, int *status);
KV_API void fm1207u_(const int *channel, const int *n, void *buffer, int *status);
/* Takes a count but no buffer, so no file data reaches the caller through this group. */
KV_API void fm1300_(const int *channel, const int *n, int *status);
KV_API void fm1300a_(const int *channel, const int *n, int *status);
KV_API void fm1301_(const int *channel, const int *n, int *status);
KV_API void fm1302_(const int *channel, const int *n, int *status);
KV_API void fm1303_(const int *channel, const int *n, int *status);
KV_API void fm1307_(const int *channel, const int *n, int *status);

/* ---- text, block and record transfers ------------------------------------------------------ */
KV_API void fm1110_(const int *channel, int *length, char *text, int *status);
/* The text has no hidden length argument, unlike CHARACTER arguments of the F2C_ routines; n alone
   tells how much there is. In fm1110_ the length is writable and must be a variable. */
KV_API void fm1210_(const int *channel, const int *n, const char *text, int *status);
KV_API void fm1211_(const int *channel, int *status);
KV_API void fm1120_(const int *channel, const int *block, const int *count, void *buffer,
                    int *status);
KV_API void fm1220_(const int *channel, const int *block, const int *count, const void *buffer,
                    int *status);
KV_API void fm1221_(const int *channel, const int *block, const int *count, const void *buffer,
                    int *status);
/* The length is writable here but const in fm1230_, so a constant may be passed when writing a
   record but not when reading one. */
KV_API void fm1130_(const int *channel, int *length, void *buffer, int *status);
KV_API void fm1230_(const int *channel, const int *length, const void *buffer, int *status);
KV_API void fm1161_(const int *channel, const CMSG *name, CMSG *spec, int *status);

/* ---- position and channel attributes -------------------------------------------------- */
KV_API void fm1310_(const int *channel, int *position /* [2] */, int *status);
KV_API void fm1310a_(const int *channel, int *position, int *status);
/* Reads two ints, so a single int variable is too small. Pass back the pair that fm1310_ filled
   in. */
KV_API void fm1311_(const int *channel, const int *position /* [2] */, int *status);
KV_API void fm1311a_(const int *channel, const int *position, int *status);
KV_API void fm1320_(const int *channel, int *status);
KV_API void fm1430_(const int *channel, const int *blocks, int *status);
/* The value's size depends on the attribute, since the pointer is untyped. The setter fm1441_
   takes an int instead, so the two are not interchangeable for every type of variable. */
KV_API void fm1440_(const int *channel, const int *attribute, void *value, int *status);
KV_API void fm1441_(const int *channel, const int *attribute, const int *value, int *status);

/* ---- file and name operations ---------------------------------------------------------- */
KV_API void fm1500_(const CMSG *name, const int *type, int *status);
KV_API void fm1510_(const CMSG *name, const int *type, int *status);
KV_API void fm1511_(const CMSG *name, const int *type, int *status);
/* The type stands between the two names, and a single type serves for both. Swapped names still
   compile, as both are const CMSG pointers. */
KV_API void fm1520_(const CMSG *name, const int *type, const CMSG *new_name, int *status);
/* The second argument has no effect by its name but still holds its place; leaving it out would
   shift status. */
KV_API void fm1530_(const CMSG *name, const int *ignored, int *status);
KV_API void fm1600_(const int *code, CMSG *value, int *status);
KV_API void fm1610_(const int *code, const CMSG *name, int *status);
/* Source comes before destination, and each has its own type, so the two may differ. */
KV_API void fm1700_(const CMSG *source, const CMSG *destination, const int *mode,
                    const int *source_type, const int *destination_type, int *status);
KV_API void fm1800_(const CMSG *name, const int *type, int *status);
KV_API void fm1801_(const CMSG *name, const int *type, int *status);
KV_API void fm1802_(const CMSG *name, const int *type, int *status);
KV_API void fm1810_(const CMSG *name, const int *type, int *type_out, int *status);
/* The name is also writable, so pass a copy if the original is still needed. */
KV_API void fm1811_(CMSG *name, int *status);
KV_API void fm1820_(const CMSG *name, const int *type, CMSG *spec, int *status);
KV_API void fm1821_(const CMSG *name, const int *type, CMSG *spec, int *status);
KV_API void fm1830_(const CMSG *name, const int *type, CMSG *out, int *status);
KV_API void fm1831_(const CMSG *name, const int *type, CMSG *out, int *status);
KV_API void fm1840_(const CMSG *name, const int *type, CMSG *spec, int *status);
/* Unlike fm1830_, this takes a writable name, and the caller's string may differ after the call. */
KV_API void fm1850_(CMSG *name, const int *type, CMSG *out, int *status);
KV_API void fm1860_(CMSG *directory, const int *type, CMSG *name, CMSG *spec, int *status);
KV_API void fm1861_(const CMSG *name, const int *type, CMSG *first, CMSG *second, int *status);
/* Needs room for four characters; don't treat the result as NUL-terminated. fm1871_ goes the other
   way, from code to type. */
KV_API void fm1870_(const int *type, char *code /* 4 characters */);
KV_API void fm1871_(const char *code /* 4 characters */, int *type);
KV_API void fm1872_(const int *type, int *kind);
KV_API void fm1925_(const int *privilege, int *result);
KV_API void fm1930_(const int *code, CMSG *text);

/* ---- logical units ------------------------------------------------------------------------- */
KV_API int32_t sys05_(void);
/* From here on the first argument is a slot, not a channel. Both are int pointers, so the compiler
   won't notice a mix-up. There is no status argument in this group; size is what this call hands
   back. */
KV_API void fm01_(const int *slot, const int *unit, const int *ignored, const int *mode,
                  int *size);
KV_API void fm01v_(const int *slot, const int *unit, const int *ignored, const int *mode,
                   int *size);
/* Returns two values, result and size, after the count n; neither takes the place of the usual
   trailing status. */
KV_API void fm03_(const int *slot, const int *unit, const int *ignored, const int *mode,
                  const int *n, int *result, int *size);
KV_API void fm02_(const int *slot, int *flag);
KV_API void wffmop_(const int *slot, const int *unit, int *id);
/* Fills two ints, which fm05_ takes in the same form to set the position. */
KV_API void fm04_(const int *slot, int *position /* [2] */);
KV_API void fm05_(const int *slot, const int *position /* [2] */);
/* Length comes before record number; both are int pointers, so a swapped pair compiles. */
KV_API void fm06_(const int *slot, const int *record_length, const int *record_number);
/* With no status here or in the transfers and skips below, the arguments give the caller no sign
   of a failure or a short transfer. */
KV_API void fm10_(const int *slot, const int *n, void *buffer);
KV_API void fm11_(const int *slot, const int *n, void *buffer);
KV_API void fm12_(const int *slot, const int *n, void *buffer);
KV_API void fm20_(const int *slot, const int *n, const void *buffer);
KV_API void fm21_(const int *slot, const int *n, const void *buffer);
KV_API void fm22_(const int *slot, const int *n, const void *buffer);
KV_API void fm30_(const int *slot, const int *n);
KV_API void fm31_(const int *slot, const int *n);
KV_API void fm32_(const int *slot, const int *n);

KV_END_DECLS

#endif
