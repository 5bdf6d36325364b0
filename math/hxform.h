/*
 * Library-internal side of the transformation arrays: the pieces of h964_ that its consistency
 * checks are made of, reachable by the unit tests.
 */
#ifndef MATH_HXFORM_H
#define MATH_HXFORM_H

#include <kvmath/hxform.h>

namespace kvm {

/* The previous method of h964_ (at checking level 1 or more; 1 at once below): the moved axes,
   rows X and Y divided by abs(T[12]) and Z by T[12] when T[12] is not within 1e-10 of 1, made
   into a matrix by MTX3_init_x_y_z. 1 with out written; 0 when that fails, when T[12] is 0, or
   when the scaled axes are left-handed (logged). */
int h964_v14_method(const double A[9], const double T[13], double out[9]);

/* The cross-check of h964_ (checking level 1 or more): when A and previous are orthonormal and
   current differs from previous by more than 1e-8, prints the matrices to the system log and
   raises the internal error. Nothing otherwise. */
void h964_cross_check(const double A[9], const double T[13], const double previous[9],
                      const double current[9]);

/* System-log prints of h964_: a vector as its label and one row; a matrix as its label and three
   rows, column by column. */
void h964_print_vector(const char *label, const double v[3]);
void h964_print_matrix(const char *label, const double m[9]);

} // namespace kvm

#endif
