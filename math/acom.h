/*
 * Library-internal side of the system block: GCA access by Fortran index and the announcement
 * of WCS display changes.
 */
#ifndef MATH_ACOM_H
#define MATH_ACOM_H

#include <kvmath/acom.h>

/* GCA(k), 1-based as the block's users name the flags. */
inline int &ACOM__gca(int k) { return acom_.GCA[k - 1]; }
/* TOL(k), 1-based. */
inline double &ACOM__tol(int k) { return acom_.TOL[k - 1]; }

/* The reason code of the mathematics library's reason table that names WCS display changes. */
enum { ACOM_WCS_DISPLAY_REASON_CODE = 2 };

/* Calls the listeners of WCS display changes with the address of the new display value and
   returns the answer of the last one called (0 when none is). */
int ACOM__announce_wcs_display(int *display);

#endif
