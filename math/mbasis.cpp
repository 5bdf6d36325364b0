/*
 * B-spline basis values at a parameter and the merge of two knot vectors.
 *
 * How it works.
 *  - mbasiseval: after the range test, a bisection finds the last knot at or below t (the span
 *    start), clamped to the spans that carry p + 1 functions. The values come from the
 *    Cox-de Boor triangle built in place in the output: slot r holds the function span - r;
 *    raising the degree by one, each slot from the last down gives (1 - alpha) of its value to
 *    the slot above and keeps alpha of it, alpha = (t - knots[span - r]) / (the slot's knot
 *    difference at that degree). The slots are written out reversed so that values ascend with
 *    the function index. Within the span every knot difference used is at least the span's
 *    length, so no division is by zero. Degrees 1 to 3 run the same triangle with the degree
 *    fixed when compiling; the span search selects instead of branching (its comparisons are
 *    unpredictable).
 *  - merge_knots: each vector becomes records (value, multiplicity, continuity = degree -
 *    multiplicity), a new record starting where a knot is greater than the one before it beyond
 *    the tolerances (1e-10 absolute, 1e-15 relative). The two record lists are merged by value,
 *    records of equal value are joined keeping the lower continuity, and every record gets the
 *    multiplicity p - continuity before the knots are written out.
 *
 * No state. The record arrays are storage-manager blocks freed before merge_knots returns; its
 * result array belongs to the caller.
 */
#include <kvmath/mbasis.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include <torvo/sm.h>

#include "foundation/error_internal.h"
#include "math/merror.h"

namespace {

using kvm::kMxAbs;
using kvm::kMxRel;

/* The largest index i in [0, m) with knots[i] <= t (0 when there is none): the bisection
   lo = 0, hi = m, mid = (lo + hi)/2, written so that each step selects rather than branches
   (the comparison is unpredictable). */
inline int find_span(double t, const double *knots, int m)
{
    int lo = 0, hi = m;
    while (lo + 1 < hi) {
        const int mid = (lo + hi) / 2;
        const int below = knots[mid] <= t;
        lo += below * (mid - lo);
        hi = mid + below * (hi - mid);
    }
    return lo;
}

/* The p + 1 values of the functions span - p .. span at t, ascending. Slot r of the triangle
   (the function span - r) is kept at values[p - r], so the slots come out reversed in place. */
inline void basis_values(int p, int span, const double *knots, double t, double *values)
{
    double *slot = values + p; /* slot[-r] is slot r */
    slot[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        slot[-j] = 0.0;
        for (int r = j - 1; r >= 0; --r) {
            const double start = knots[span - r];
            const double alpha = (t - start) / (knots[span - r + j] - start);
            const double v = slot[-r];
            slot[-(r + 1)] += (1.0 - alpha) * v;
            slot[-r] = alpha * v;
        }
    }
}

/* The same triangle for a degree known when compiling (the low degrees in use), in registers. */
template <int P>
inline void basis_values_fixed(int span, const double *knots, double t, double *values)
{
    double slot[P + 1];
    slot[0] = 1.0;
    for (int j = 1; j <= P; ++j) {
        slot[j] = 0.0;
        for (int r = j - 1; r >= 0; --r) {
            const double start = knots[span - r];
            const double alpha = (t - start) / (knots[span - r + j] - start);
            const double v = slot[r];
            slot[r + 1] += (1.0 - alpha) * v;
            slot[r] = alpha * v;
        }
    }
    for (int i = 0; i <= P; ++i)
        values[i] = slot[P - i];
}

struct KnotRecord {
    double value;
    int multiplicity;
    int continuity;
};

/* The records of a vector of count knots of the given degree, into a new array (null when the
   vector is empty); *records_count receives their number. */
KnotRecord *knots_to_records(const double *knots, int count, int degree, int *records_count)
{
    *records_count = 0;
    if (count < 1)
        return nullptr;
    int records = 1;
    for (int i = 1; i < count; ++i)
        if (kvm::mx_gt_y(knots[i], knots[i - 1], kMxAbs, kMxRel))
            ++records;
    auto *out = static_cast<KnotRecord *>(SM_alloc(int(sizeof(KnotRecord)) * records));
    if (!out)
        return nullptr;
    int r = 0;
    out[0] = {knots[0], 1, 0};
    for (int i = 1; i < count; ++i) {
        /* A knot that is not greater joins the record: equal neighbours, and (outside the
           contract) a descending one, which keeps the count above exact. */
        if (kvm::mx_gt_y(knots[i], knots[i - 1], kMxAbs, kMxRel))
            out[++r] = {knots[i], 1, 0};
        else
            ++out[r].multiplicity;
    }
    for (int i = 0; i < records; ++i)
        out[i].continuity = degree - out[i].multiplicity;
    *records_count = records;
    return out;
}

/* The knot count n + 2p + 1 of a vector as a non-negative number (0 when negative), or -1 when
   it cannot be addressed. */
int64_t vector_length(int p, int n)
{
    const int64_t len = int64_t(n) + 2 * int64_t(p) + 1;
    if (len > INT_MAX / int(sizeof(KnotRecord)))
        return -1;
    return len < 0 ? 0 : len;
}

} // namespace

KV_API void mbasiseval(int p, int n, const double *knots, double t, int *first, double *values)
{
    KV_ASSERT_TEXT(p >= 0 && n >= 1, "p >= 0 && n >= 1");
    const int m = n + 2 * p;
    if (p < 0 || n < 1 ||
        (!(knots[0] <= t && t <= knots[m]) &&
         !kvm::mx_in_closed_interval(t, knots[0], knots[m], kMxAbs, kMxRel))) {
        merrorpush("", kvm::kMerrOutsideKnots, kvm::kMerrLevel);
        return;
    }
    const int span = std::max(p, std::min(m - (p + 1), find_span(t, knots, m)));
    switch (p) {
    case 1:
        basis_values_fixed<1>(span, knots, t, values);
        break;
    case 2:
        basis_values_fixed<2>(span, knots, t, values);
        break;
    case 3:
        basis_values_fixed<3>(span, knots, t, values);
        break;
    default:
        basis_values(p, span, knots, t, values);
        break;
    }
    *first = span - p;
}

KV_API void merge_knots(const double *k1, int p1, int n1, const double *k2, int p2, int n2, int p,
                        double **knots, int *n)
{
    KV_ASSERT_TEXT(p >= p1 && p >= p2, "p >= p1 && p >= p2");
    *knots = nullptr;
    const int64_t len1 = vector_length(p1, n1), len2 = vector_length(p2, n2);
    if (len1 < 0 || len2 < 0) {
        merrorpush("", kvm::kMerrNoBandStorage, kvm::kMerrLevel);
        return;
    }
    int c1 = 0, c2 = 0;
    KnotRecord *r1 = knots_to_records(k1, int(len1), p1, &c1);
    KnotRecord *r2 = knots_to_records(k2, int(len2), p2, &c2);
    KnotRecord *merged = nullptr;
    if (c1 + c2 > 0)
        merged = static_cast<KnotRecord *>(SM_alloc(int(sizeof(KnotRecord)) * (c1 + c2)));

    int count = 0;
    int64_t total = 0;
    if (merged) {
        /* Merge by value: the first list's record when it is less than the second's (or the
           second is exhausted), else the second's. */
        int i = 0, j = 0;
        while (i < c1 || j < c2) {
            KnotRecord next;
            if (i < c1 && (j >= c2 || kvm::mx_lt_y(r1[i].value, r2[j].value, kMxAbs, kMxRel)))
                next = r1[i++];
            else
                next = r2[j++];
            if (count > 0 && kvm::mx_eq_y(merged[count - 1].value, next.value, kMxAbs, kMxRel))
                merged[count - 1].continuity = std::min(merged[count - 1].continuity, next.continuity);
            else
                merged[count++] = next;
        }
        /* A knot keeps its continuity at the new degree. One that cannot (p below its degree,
           outside the contract) is left out rather than given a negative count. */
        for (int r = 0; r < count; ++r) {
            merged[r].multiplicity = std::max(0, p - merged[r].continuity);
            total += merged[r].multiplicity;
        }
    }
    *n = int(std::clamp<int64_t>(total - 2 * int64_t(p) - 1, INT_MIN, INT_MAX));
    if (total < 1) {
        merrorpush("", kvm::kMerrEmptyKnots, kvm::kMerrLevel);
    } else if (total > INT_MAX / int(sizeof(double))) {
        merrorpush("", kvm::kMerrNoBandStorage, kvm::kMerrLevel);
    } else {
        auto *out = static_cast<double *>(SM_alloc(int(sizeof(double) * total)));
        if (out) {
            int k = 0;
            for (int r = 0; r < count; ++r)
                for (int m = 0; m < merged[r].multiplicity; ++m)
                    out[k++] = merged[r].value;
            *knots = out;
        }
    }
    SM_free(merged);
    SM_free(r2);
    SM_free(r1);
}
