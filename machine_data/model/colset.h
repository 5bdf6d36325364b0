/*
 * Listing column layout of the output sequence: derives, from the output order, the column of
 * every register and code in the postprocessor listing and the 132-character heading line C(7).
 * Run by filing before the records are written and, through confun_set_layout, by the model when
 * it recomputes its derived data.
 */
#ifndef MACHINE_DATA_MODEL_COLSET_H
#define MACHINE_DATA_MODEL_COLSET_H

#ifdef __cplusplus
extern "C" {
#endif

void colset_(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
