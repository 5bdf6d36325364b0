/*
 * Dwell, from point and axis limit editors (dly100_, frm100_, chk100_, declared with the other
 * command editors in commands.h) and the dwell screen that the canned cycle dwell shares.
 */
#ifndef MACHINE_DATA_EDITORS_DLY100_H
#define MACHINE_DATA_EDITORS_DLY100_H

namespace dly {
/* The dwell seconds limits screen: maximum and minimum seconds R(61), R(62) (shown with more
   places as the conversion factor R(1090) scales them up), the factor and whether it holds for
   cycles L(842); shown until ENTRY COMPLETE. */
void seconds_limits();
} // namespace dly

#endif
