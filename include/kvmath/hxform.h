/*
 * Transformation arrays, matrices and frames, of the numbered family: points, vectors and
 * coordinate systems moved by a transform array, composition of transform arrays, 3x3 and 4x4
 * products, inverses and transposes, homogeneous point transforms, mirror and scaled-identity
 * matrices, and frames built from points.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 is double, INTEGER is int),
 * results through the last arguments, no function values; h126a and h127y take their sizes by
 * value, and h126a returns its status.
 *
 * Value forms. MTX3: 9 doubles, row-major, rows X, Y, Z; M v means each row of M dotted with v.
 * A coordinate-system matrix holds a system's axes as rows in absolute coordinates: local q is
 * absolute A^T q, absolute p is local A p. MTX4: 16 doubles, row-major. Transform array: 13
 * doubles, {M (9, may carry a uniform scale), translation t (3), scale factor s}; a point p maps
 * to M p + t and a length L to abs(s) L. Routines that take an MTX3 where a transform array is
 * allowed read only its first 9 elements.
 *
 * Operand order: h120_(a, b) and h121_(a, b) give b a, the transform that applies a first and
 * then b (h120_ is MTX3_multiply, which repairs the product of two orthonormal matrices).
 *
 * Aliasing: unless a routine says otherwise, results are computed before they are written, so an
 * output may be an input. h122_ writes its output while it reads, so out must be neither a nor
 * b; h150_ reads a whole first, so out may be a (never b).
 *
 * Written inputs: h965_ rewrites its first transform array and h751_ its matrix, in place.
 * Unguarded divisions, outside the contract: h104_ (w = 0), h965_ (a zero scale factor in the
 * second array) and h551_ (negative square-root arguments).
 *
 * h964_ writes to the system log only at checking level 1 or more: the notes and prints of its
 * consistency checks, and it may end with the internal error when the previous method of finding
 * the orientation disagrees with the current one.
 */
#ifndef KVMATH_HXFORM_H
#define KVMATH_HXFORM_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- transform arrays ------------------------------------------------------------------------ */

/* out = M p + t. */
KV_API void h956_(const double p[3], const double T[13], double out[3]);
/* p in system A, transformed by T, in system B: out = B (M (A^T p) + t). */
KV_API void h957_(const double p[3], const double T[13], const double A[9], const double B[9],
                  double out[3]);
/* h957_ of (p.x, p.y, 0) with the transform array (R, zero translation); out = x and y of the
   result. h959_ is the same routine. */
KV_API void h954_(const double p[2], const double R[9], const double A[9], const double B[9],
                  double out[2]);
KV_API void h959_(const double p[2], const double R[9], const double A[9], const double B[9],
                  double out[2]);
/* The direction (cos angle, sin angle) through h954_ (h959_ for h958_): direction = the result,
   out_angle = its direction angle in [0, 2 pi). */
KV_API void h955_(const double *angle, const double R[9], const double A[9], const double B[9],
                  double *out_angle, double direction[2]);
KV_API void h958_(const double *angle, const double R[9], const double A[9], const double B[9],
                  double *out_angle, double direction[2]);
/* out = abs(T[12]) d. */
KV_API void h961_(const double *d, const double T[13], double *out);
/* out = unit(M v) (the zero vector when M v is null). */
KV_API void h962_(const double v[3], const double M[9], double out[3]);
/* out = M v. */
KV_API void h963_(const double v[3], const double M[9], double out[3]);
/* The orientation of system A after T: the right-handed orthonormal matrix whose X and Y are A's
   X and Y moved by M (scale and mirror removed, Z = X x Y). When the moved X and Y are dependent,
   the moved axes repaired to an orthonormal matrix. Never fails. */
KV_API void h964_(const double A[9], const double T[13], double out[9]);
/* Composes T2 after T1, in place in T1: M1 := (M2 M1)/T2[12]; t1 := M2 t1 + t2; T1[12] kept. */
KV_API void h965_(double T1[13], const double T2[13]);
/* The coordinates of p (given in A) in the transformed system: h957_(p, T, A, h964_(A, T)). */
KV_API void h981_(const double p[3], const double A[9], const double T[13], double out[3]);

/* ---- 3x3 ------------------------------------------------------------------------------------- */

/* out = R2^T R1 (h120_(R1, R2^T)); then, when s is not exactly 1.0, out = s out. */
KV_API void h929_(const double R1[9], const double R2[9], const double *s, double out[9]);
/* out = b a (MTX3_multiply). */
KV_API void h120_(const double a[9], const double b[9], double out[9]);
/* out = b a^T; out must be neither a nor b. */
KV_API void h122_(const double a[9], const double b[9], double out[9]);
/* out = b a^T; out may be a, not b. */
KV_API void h150_(const double a[9], const double b[9], double out[9]);
/* out = M^T v. */
KV_API void h105_(const double v[3], const double M[9], double out[3]);
/* out = M2 (M1^T v): from system M1 to system M2. */
KV_API void h106_(const double v[3], const double M1[9], const double M2[9], double out[3]);
/* The point in the XY plane of C {MTX3, origin}: out = M (p - origin) with out.z = 0. */
KV_API void h102_(const double p[3], const double C[12], double out[3]);
/* With Rz = R whose Z row is zero: out_matrix = R^T (M Rz); out_point = R^T (R p + t). */
KV_API void h140_(const double R[9], const double p[3], const double M[9], const double t[3],
                  double out_matrix[9], double out_point[3]);
/* Inverse by cofactors: status 1 (inverse untouched) when abs(det) <= TOL(1), else 0. */
KV_API void h125_(const double M[9], double inverse[9], int *status);
/* Identity. */
KV_API void h160_(double M[9]);
/* s times the identity. */
KV_API void h922_(const double *s, double M[9]);
/* Mirror matrix I - 2 n n^T of the unit normal n. */
KV_API void h924_(const double n[3], double M[9]);
/* 1 when M is orthogonal with a uniform scale: the rows' lengths l1, l2, l3 satisfy
   abs(l1 - l2) + abs(l2 - l3) <= 1e-9 l1 and abs((r0.r1, r0.r2, r1.r2)) <= 1e-9; else 0. */
KV_API void h750_(const double M[9], int *flag);
/* Re-orthonormalises M in place: Z row unit, Y row unit, X = unit(Y x Z), Y = unit(Z x X);
   status of the last step. When Z or Y cannot be made unit, status 0 and the rest is skipped
   (that row is left zero). */
KV_API void h751_(double M[9], int *status);

/* ---- 4x4 and general ------------------------------------------------------------------------- */

/* [[M, 0], [0 0 0 1]]. */
KV_API void h130_(const double M[9], double out[16]);
/* out = B [[R, 0], [0, 1]]. */
KV_API void h123_(const double R[9], const double B[16], double out[16]);
/* out = b a. */
KV_API void h121_(const double a[16], const double b[16], double out[16]);
/* Transpose. */
KV_API void h111_(const double M[16], double out[16]);
/* out = M v (4 doubles). */
KV_API void h101_(const double v[4], const double M[16], double out[4]);
/* Homogeneous point transform: w = row 3 . (p, 1); out_i = (row i . (p, 1))/w. */
KV_API void h104_(const double p[3], const double M[16], double out[3]);
/* A vector through the homogeneous transform: h104_(v) - h104_(0). */
KV_API void h114_(const double v[3], const double M[16], double out[3]);
/* out(i) = s a(i), i = 1..n; nothing when n <= 0. */
KV_API void h1006_(const int *n, const double *s, const double *a, double *out);
/* The inverse of the n x n matrix a (n row pointers) into y (n row pointers): a is decomposed in
   place (ludcmp_a) and each column j of the inverse solved from the unit vector e_j (lubksb_a).
   Returns 0; 1 with y untouched when a has a row of zeros or is exactly singular (a pivot that
   the decomposition found exactly zero). Work space from the storage manager, freed on every
   return. */
KV_API int h126a(double **a, int n, double **y);
/* out = w x: x is k x m (contiguous rows), w n row pointers of k each, out n x m (contiguous
   rows). Sizes by value. */
KV_API void h127y(int k, int n, int m, const double *x, double *const *w, double *out);

/* ---- frames ---------------------------------------------------------------------------------- */

/* Rotates p by the angle about the line through c along R's Z row. */
KV_API void h275_(const double p[3], const double R[9], const double c[3], const double *angle,
                  double out[3]);
/* Frame from x, y and three signs: Z = unit(s1 sqrt(1 + y^2 - x^2), s2 sqrt(1 + x^2 - y^2),
   s3 sqrt(x^2 + y^2 - 1)); X = unit(-Z.y, Z.x, 0); Y = unit(v x X), v the Z before unitizing.
   Negative square-root arguments are outside the contract. */
KV_API void h551_(const double *x, const double *y, const int *s1, const int *s2, const int *s3,
                  double M[9]);
/* P = {A, B}: X = unit(A - B); Z = unit(X x (c - B)); Y = Z x X (not re-normalised). */
KV_API void h881_(const double P[6], const double c[3], double M[9]);
/* X = unit(p1 - p0); Y = unit(p2 - p1); Z = unit(X x Y); when Z exists (status 1), Y = Z x X;
   status 0 for collinear points. */
KV_API void h960_(const double p0[3], const double p1[3], const double p2[3], double M[9],
                  int *status);

KV_END_DECLS

#endif
