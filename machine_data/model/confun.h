/*
 * Output codes from numeric code values: machine data of older versions held most G and M codes
 * as numbers in integer and real entries; confun_ writes every such number into its output code
 * entry as text (by the code's word-address format), sets the validities and modalities that the
 * older data expressed through other entries, and recomputes the default output order and the
 * listing layout. The numeric entries stay as they are.
 */
#ifndef MACHINE_DATA_MODEL_CONFUN_H
#define MACHINE_DATA_MODEL_CONFUN_H

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

void confun_(void);

/* The listing layout step run last by confun_ (the output sequence editor's column layout).
   Null until that editor installs it; returns the previous one. */
typedef void (*confun_layout_fn)(void);
confun_layout_fn confun_set_layout(confun_layout_fn fn);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
