/* A C caller of libkvmath: every public header compiles as C, and the console program's start
   (precision flag and model scale written into the block, then sys21_) works from C. */
#include <kvmath/acom.h>
#include <kvmath/csys.h>
#include <kvmath/dgeom.h>
#include <kvmath/facet.h>
#include <kvmath/mc.h>
#include <kvmath/mtx.h>
#include <kvmath/pln3.h>
#include <kvmath/pntlst.h>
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
