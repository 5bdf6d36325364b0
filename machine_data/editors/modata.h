/*
 * Machine data maintenance: change any single integer, real, dimensional real or logical entry by
 * its number, or dump a range of one kind to the summary device after the header section.
 */
#ifndef MACHINE_DATA_EDITORS_MODATA_H
#define MACHINE_DATA_EDITORS_MODATA_H

#ifdef __cplusplus
extern "C" {
#endif

/* The maintenance menu: chooses and opens the summary device, shows the menu until ENTRY
   COMPLETE, closes the device. */
void modata_(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
