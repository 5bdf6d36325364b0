/*
 * The summary listing of the machine data: the device menu and the summary menu reached from
 * the edit menu (dsplay_ is declared with the other first-level editors in editors.h).
 */
#ifndef MACHINE_DATA_LISTING_DSPLAY_H
#define MACHINE_DATA_LISTING_DSPLAY_H

#ifdef __cplusplus
extern "C" {
#endif

/* The summary: asks for the device, opens it, shows the summary menu until RETURN TO MAIN MENU,
   closes the device. */
void dsplay_(void);
/* The device menu: sets I(1027) and, for a file, C(2); open_device goes back to the choice it
   found when the file cannot be opened. */
void dslpt_(void);

#ifdef __cplusplus
} /* extern "C" */

#include <cstdint>

namespace summary {
/* Opens the summary device I(1027) for a summary or a dump: the print queue (channel I(751)
   while it is open, queue by C(421)), the listing file named by C(2), or nothing for the
   terminal. Returns the device opened, or -1 after "UNABLE TO OPEN PRINT DEVICE" when the print
   queue cannot be opened (I(751) then holds what it held before).
   A listing file that cannot be opened is reported by ppopen_; I(1027) and C(2) go back to what
   they were before the device menu (dslpt_) and the file name is asked again, until a file opens
   (C(2) then holds its name) or an empty answer opens the device chosen before. A name that
   reaches a machine data file of the session (the MDFA named by md::ascii_name, the MDF named by
   md::binary_name, or md::loaded_file: the same device and inode) is refused the same way, with
   the reason and before anything is opened. */
int32_t open_device();
/* Closes what open_device opened for that device; I(751) gets back what it held before the
   print queue was opened. While the print queue is open, an end of the session at a prompt
   closes it first (the job is handed to the queue, or its listing named where it is kept). */
void close_device(int32_t device);
} // namespace summary

namespace ds {
/* Runs the sections of summary menu item 1 (COMPLETE MDF SUMMARY) to 12 on the open device, in
   the menu's order; any other item runs nothing. */
void print_item(int item);
} // namespace ds
#endif

#endif
