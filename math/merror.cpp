/*
 * The error register of the B-spline modules and the tolerant comparisons they share.
 *
 * How it works. The register is one entry, a number and a level, held in the module state; a
 * push overwrites it and a flush zeroes it. Nothing is logged or raised: the register is a
 * channel through which routines that return nothing (the band solver) or that must leave their
 * outputs unwritten (the basis evaluation) tell their caller what failed.
 *
 * The comparisons treat two values as equal when their difference is within an absolute
 * tolerance or within a relative one (scaled by the larger magnitude); "less" and "greater"
 * require the difference to exceed both. A NaN is neither equal, less nor greater.
 *
 * State: the register, zero at load. Single-threaded, as the whole library.
 */
#include "math/merror.h"

#include <cmath>

namespace {

struct RegisterState {
    int number = 0;
    int level = 0;
};

RegisterState g_register;

double difference_scale(double x, double y) { return std::fmax(std::fabs(x), std::fabs(y)); }

} // namespace

KV_API void merrorpush(const char * /*caller*/, int number, int level)
{
    g_register.number = number;
    g_register.level = level;
}

KV_API void merrorflush(void) { g_register = RegisterState{}; }

KV_API int merrornum(void) { return g_register.number; }

KV_API int merrorlevel(void) { return g_register.level; }

namespace kvm {

bool mx_eq_y(double x, double y, double abs, double rel)
{
    const double d = std::fabs(x - y);
    return d <= abs || d <= difference_scale(x, y) * rel;
}

bool mx_lt_y(double x, double y, double abs, double rel)
{
    const double d = std::fabs(x - y);
    return x < y && d > abs && d > difference_scale(x, y) * rel;
}

bool mx_gt_y(double x, double y, double abs, double rel)
{
    const double d = std::fabs(x - y);
    return x > y && d > abs && d > difference_scale(x, y) * rel;
}

bool mx_in_closed_interval(double x, double lo, double hi, double abs, double rel)
{
    return (lo <= x && x <= hi) || mx_eq_y(x, lo, abs, rel) || mx_eq_y(x, hi, abs, rel);
}

} // namespace kvm
