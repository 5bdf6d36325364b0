/*
 * Library-internal 3x3 matrix routines.
 */
#ifndef MATH_MTX3_H
#define MATH_MTX3_H

/* Snaps the X and Y rows (elements within 1e-10 of 0 or of plus or minus 1 become exact),
   makes X unit, Z = X x Y unit and Y = Z x X. 1 on success; 0 when X or Y is null or the two
   are parallel (the snapped, partly repaired rows stay). Every changed element of the first two
   rows that moved by more than 1e-10 is reported as a note. */
int MTX3_fixup(double m[9]);

#endif
