/*
 * The session of zarv: the failure reporter, the disconnect at the end, the version text, and
 * the three routines one pass of the session loop runs (open or create a file, edit it, file it).
 *
 * All routines are Fortran-style: arguments by reference, text arguments fixed-width with their
 * lengths as hidden trailing arguments (md_ftnlen).
 */
#ifndef MACHINE_DATA_MODEL_SESSION_H
#define MACHINE_DATA_MODEL_SESSION_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Width of the version text that vernum_ writes. */
#define SESSION_VERSION_WIDTH 6

/* Prints " <text>\n" for a negative file status unless error output is suppressed (L(694)):
   the text of a machine data reader's own status, else the file status text. Positive statuses
   print nothing. */
void poster_(const int32_t *status);
/* Disconnects from the file manager; a failure is reported unless suppressed. */
void logoff_(void);
/* Sets the program version (1603) and writes its text ("16.0.3") blank-padded into text. */
void vernum_(char *text, md_ftnlen width);

/* Obtains the machine data of one pass. sel: 0 file named on the command line, 1 edit, 2 create,
   -1 batch (0 becomes 1 or 2); status 0 loaded or created, -1 not usable (reported). name: the
   132-character file name, used for sel 0 and -1. */
void getmdf_(int32_t *sel, int32_t *status, char *name, md_ftnlen name_width);
/* The invalid records the last load of getmdf_ skipped (each reported as it was met). */
int32_t getmdf_skipped_records(void);
/* The edit menu of the loaded data; returns when the operator ends editing. */
void genmdf_(void);
/* What the editors derive, made consistent in the working data (a new file, an upgraded one). */
void mdcons_(void);
/* Files the working data as an ASCII machine data file. mode < 0: batch, name is the output
   name; otherwise the session's file name is used. cont is cleared when editing ends. */
void flemdf_(const int32_t *mode, char *name, int32_t *cont, md_ftnlen name_width);

#ifdef __cplusplus
} /* extern "C" */

#include <string>

namespace session {

/* The version text of a version number: its digits with '.' before the last two, and the last
   digit after another '.' unless it is 0 (1603 gives "16.0.3", 1060 gives "10.6"). */
std::string version_text(int32_t version);

/* The whole program: command line, start-up and the session loop; returns the exit status
   (0 normal end, 1 invalid command line, 2 start-up failure, 3 a batch conversion that wrote
   nothing, 4 a batch conversion that wrote its output but skipped invalid records). */
int run(int argc, char **argv);

} // namespace session
#endif

#endif
