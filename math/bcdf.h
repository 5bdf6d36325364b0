/*
 * Library-internal side of the B-curve defining data: what the three BCDF modules (bcdf.cpp,
 * bcdf_gen.cpp, bcdf_calc.cpp) share - the names and lines under which their errors are
 * reported, the checking-level gate, and small readers of the point lists.
 */
#ifndef MATH_BCDF_H
#define MATH_BCDF_H

#include <kvmath/bcdf.h>

namespace kvm::bcdf {

/* Source names of the reports. */
constexpr const char *kSourceQuery = "bcdf";
constexpr const char *kSourceGen = "bcdf_gen";
constexpr const char *kSourceCalc = "bcdf_calc";

/* Parameters closer than this are the same position. */
constexpr double kSameParameter = 1e-10;

/* Consistency checks run above checking level 0. */
bool checking();

/* ERROR_raise / ERROR_internal with a fixed text, under the given source and line. */
[[noreturn]] void raise(const char *source, int line, int number, const char *text);
[[noreturn]] void internal(const char *source, int line, const char *text);

/* Number of entries of a list (0 for null). */
inline int count(const PNTLST *list) { return list ? list->count : 0; }
inline int point_count(const BCDF *df) { return df ? count(df->points) : 0; }

/* Entry i of a list of dimension 1. */
inline double value(const PNTLST *list, int i) { return list->points[i]; }

/* Point i as (x, y, z) (weighted points divided by their weight); the record has points and i is
   inside them. */
void point3(const BCDF *df, int i, double out[3]);

/* The first three components of entry i of a slope or curvature list (missing ones 0). */
void vector3(const PNTLST *list, int i, double out[3]);

/* Index of the first entry of a list of dimension 1 within kSameParameter of t: true and the
   index, or false and the index of the first greater entry (or the count). */
bool find_parameter(const PNTLST *list, double t, int *index);

/* The slope at point i (its index), or -1. */
int slope_index_at_point(const BCDF *df, int i);

} // namespace kvm::bcdf

#endif
