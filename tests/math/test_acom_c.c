/* A C caller of libkvmath: every public header compiles as C, the console program's start
   (precision flag and model scale written into the block, then sys21_) works from C, and the
   numbered routines are called by address as Fortran calls them. */
#include <kvmath/acom.h>
#include <kvmath/bcdf.h>
#include <kvmath/bcpole.h>
#include <kvmath/csys.h>
#include <kvmath/dgeom.h>
#include <kvmath/ecurve.h>
#include <kvmath/facet.h>
#include <kvmath/hangle.h>
#include <kvmath/hbase.h>
#include <kvmath/hcircle.h>
#include <kvmath/hconic.h>
#include <kvmath/hcross.h>
#include <kvmath/hcubic.h>
#include <kvmath/hplane.h>
#include <kvmath/hquad.h>
#include <kvmath/hroots.h>
#include <kvmath/hspace.h>
#include <kvmath/hspline.h>
#include <kvmath/hxform.h>
#include <kvmath/knotseq.h>
#include <kvmath/lsfit.h>
#include <kvmath/ludcmp.h>
#include <kvmath/mbasis.h>
#include <kvmath/mc.h>
#include <kvmath/merror.h>
#include <kvmath/mtx.h>
#include <kvmath/nr.h>
#include <kvmath/pln3.h>
#include <kvmath/pntlst.h>
#include <kvmath/solve.h>
#include <kvmath/vcsys.h>
#include <kvmath/vec.h>

_Static_assert(sizeof(ACOM_block_t) == 5256, "acom_ size");

/* Returns TOL(8) after the console start. */
double acom_c_console_start(void)
{
    acom_.GCA[31 - 1] = 1;
    acom_.MEC = 1.0;
    sys21_();
    return acom_.TOL[8 - 1];
}

/* After the console start: eqz_ of two values 1e-10 apart at the number tolerance (1), h805_ of
   the same at the squared length tolerance (0), and the status of vunt3_ of (3, 4, 0) plus the
   number of real roots of x^4 - 5x^2 + 4, as 1000 eqz_ + 100 h805_ + 10 status + roots. */
int acom_c_numbered_calls(void)
{
    double a = 0.0, b = 1e-10;
    int kind = 0, index = 2, eq = -1, status = -1, n = -1;
    int logical = eqz_(&a, &b, &kind);
    h805_(&a, &b, &index, &eq);
    const double v[3] = {3, 4, 0};
    double u[3];
    vunt3_(v, &status, u);
    const double quartic[5] = {4, 0, -5, 0, 1};
    double roots[4];
    h034_(quartic, &n, roots);
    return 1000 * logical + 100 * eq + 10 * status + n;
}

/* The intersection of two quadratic arcs through spint_ as a C caller fills it: the parabola
   x = 2s - 1, y = 4s^2 - 4s + 1 (elements 11-16, points 27-32) and the line y = 0.25 from x = -1
   to 1 (17-22, 33-38). Returns n and writes the first pair. */
int acom_c_arc_intersection(double pair[2])
{
    const double a[6] = {0, 4, 2, -4, -1, 1}, b[6] = {0, 0, 2, 0, -1, 0.25};
    const double pa[6] = {-1, 1, 0, 0, 1, 1}, pb[6] = {-1, 0.25, 0, 0.25, 1, 0.25};
    int i, n = -9;
    double pairs[8];
    for (i = 0; i < 6; ++i) {
        spint_.work[11 - 1 + i] = a[i];
        spint_.work[17 - 1 + i] = b[i];
        spint_.work[27 - 1 + i] = pa[i];
        spint_.work[33 - 1 + i] = pb[i];
    }
    h0738_(&n, pairs);
    pair[0] = pairs[0];
    pair[1] = pairs[1];
    return n;
}
