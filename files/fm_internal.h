/*
 * Library-internal interface of the Fortran file manager.
 */
#ifndef FILES_FM_INTERNAL_H
#define FILES_FM_INTERNAL_H

#include <torvo/cfi.h>
#include <torvo/fm.h>

#include "files/fmfio_internal.h"

/* True when the routine number is the one disabled by the DEBUG option word or fm1940_. */
bool FM__disabled(int routine);
/* The FM file control of an open channel (kind not 0), else null. */
FM_file_control_t *FM__open_control(int channel);
/* Number of entries of the converted-file list (for tests). */
int FM__converted_count();
/* Forgets the converted-file list, whose storage a terminating run has freed (fm1901_ has
   emptied it already when termination stopped the file manager). */
void FM__reset_module();

#endif
