/*
 * Routines of the binary and ASCII machine data file modules, the upgrade and the support file
 * locator that opening and filing call, declared as they call them. Text arguments are fixed
 * texts of 132 characters with their lengths hidden and trailing (md_ftnlen).
 */
#ifndef MACHINE_DATA_MODEL_MDFNEEDS_H
#define MACHINE_DATA_MODEL_MDFNEEDS_H

#include <stdint.h>

#include <torvo/cmsg.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Payload buffer of one binary record: 66 words. */
#define MDF_RECORD_WORDS 66
/* Status of a record that failed the range test (skipped). */
#define MDF_REJECTED (-9999)

/* Reads the next record of a binary machine data file: payload word count, kind, entry, payload;
   status 0, -23 end of file, -9999 rejected (skipped), other negative file failures. */
void redmdf_(const int32_t *channel, int32_t *p, int32_t *kind, int32_t *entry, int32_t *payload,
             int32_t *status);
/* Converts an ASCII machine data file into a binary one; reports failures itself. */
void mdfa2b_(const char *ascii, const char *binary, md_ftnlen ascii_width,
             md_ftnlen binary_width);
/* Converts a binary machine data file into an ASCII one; reports failures itself. */
void mdfb2a_(const char *binary, const char *ascii, md_ftnlen binary_width,
             md_ftnlen ascii_width);
/* Brings loaded data of an older version to the current layout. */
void cnvmdf_(void);
/* Locates a support or machine data file: status 0 found (out is its full name), -1 not found
   (out is where it would be created), -5 empty or a directory, other negative failures. */
void pp02_(const CMSG *in, CMSG *out, int32_t *status);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
