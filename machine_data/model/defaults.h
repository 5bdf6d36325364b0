/*
 * Built-in defaults of zarv: every machine data entry and every run-time block reset to its
 * built-in value (intdat_), the printer variable (intdev_) and the millimetre values of a new
 * metric file (intmet_). The defaults describe a mill with data in inches; a machine data file
 * stores only the entries that differ from them.
 *
 * Arguments by reference, CHARACTER lengths hidden and trailing (md_ftnlen).
 */
#ifndef MACHINE_DATA_MODEL_DEFAULTS_H
#define MACHINE_DATA_MODEL_DEFAULTS_H

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Resets all machine data and run-time blocks to the defaults; every mode gives the full reset
   (the session passes 0). */
void intdat_(const int32_t *mode);
/* The printer field gets "KVII_PRINTER", the second field blanks. */
void intdev_(char *printer, char *second, md_ftnlen printer_width, md_ftnlen second_width);
/* Overwrites the dimensional and format entries that differ for millimetre data. */
void intmet_(void);

/* Makes the postprocessor file name C(1) from "POST" and the extension of file type 21 (through
   the file services) and reports a failure status; the reset goes on with whatever it leaves in
   the field. Installed by the program at start; without it C(1) holds "POST". Returns the
   previous hook. */
typedef void (*intdat_post_name_fn)(char *name, md_ftnlen width);
intdat_post_name_fn intdat_set_post_name(intdat_post_name_fn fn);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
