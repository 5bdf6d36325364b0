/*
 * The clock behind the date and time texts, and the direction angle of a vector.
 *
 * clkdr_ reads the clock that dtetme_ reads (the local system clock unless a test installed
 * another), so a date in C(112) and a time on the title page always agree. arctan_ works on the
 * quadrants explicitly so that its result lies in [0, 2 pi).
 */
#include "machine_data/model/clkdr.h"

#include <cmath>

#include "machine_data/model/mdarrays.h"
#include "machine_data/model/xconv.h"

extern "C" {

void clkdr_(int32_t *hour, int32_t *minute, int32_t *second, int32_t *month, int32_t *day,
            int32_t *year)
{
    /* The installed clock: taken out and put back at once. */
    const xconv_clock_fn clock = xconv_set_clock(nullptr);
    xconv_set_clock(clock);
    clock(hour, minute, second, month, day, year);
}

void arctan_(const double *y, const double *x, double *angle)
{
    const double tol = isorel_.zero_tolerance;
    const double pi = 3.14159265358979323846;
    if (std::fabs(*y) <= tol) {
        *angle = *x < 0.0 ? pi : 0.0;
    } else if (std::fabs(*x) <= tol) {
        *angle = *y < 0.0 ? 1.5 * pi : 0.5 * pi;
    } else {
        double a = std::atan(*y / *x);
        if (*x > 0.0 && *y < 0.0)
            a += 2.0 * pi;
        else if (*x < 0.0)
            a += pi;
        *angle = a;
    }
}

} // extern "C"
