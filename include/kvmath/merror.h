/*
 * The error register of the B-spline modules: one entry (an error number and a level) through
 * which the basis evaluation, the knot merge and the band solver report failure. It is separate
 * from the error system: a push raises nothing and logs nothing.
 *
 * Both cells are 0 at load. A push replaces the entry; a flush clears it. Callers flush before a
 * computation and test merrorlevel() != 0 after each step.
 *
 * Numbers in use (all pushed with level 4):
 *   280  bad band size (msetup_banded)
 *   950  no storage for the band (msetup_banded), or a merged knot array too large to allocate
 *   951  the merged knot array would be empty (merge_knots)
 *   2900 parameter outside the knot range (mbasiseval)
 *   7235 a pivot below 1e-15 in magnitude (mdecompose_banded, msolve_banded)
 */
#ifndef KVMATH_MERROR_H
#define KVMATH_MERROR_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Records number and level; the caller text (empty in every call of the library) is not kept
   and may be null. */
KV_API void merrorpush(const char *caller, int number, int level);
/* Clears both cells. */
KV_API void merrorflush(void);
/* The stored number (0 when none). */
KV_API int merrornum(void);
/* The stored level (0 when none). */
KV_API int merrorlevel(void);

KV_END_DECLS

#endif
