/*
 * Library-internal side of start-up and termination.
 */
#ifndef FOUNDATION_SYS_INTERNAL_H
#define FOUNDATION_SYS_INTERNAL_H

#include <vector>

/* True once per start: the caller creates the system log. */
bool SYS__claim_logfile_creation();
/* The configured log directory (the value of the temporary-directory variable), or null. */
const char *SYS__translate_temp_directory();
/* Writes the session code set into the log. */
void SYS__print_codeset_to_log();
/* The names of the start-up steps run so far, in order (for tests of the order). */
const std::vector<const char *> &SYS__steps_run();

#endif
