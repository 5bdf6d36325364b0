/*
 * The sub-editors of the canned cycles (the CYCLE command, cyc100_ in commands.h), of cutter
 * compensation (the CUTCOM command, ccm100_ in commands.h) and of the punch cycles (cyc500_ in
 * editors.h, run by the machine tool type editor for a punch press).
 *
 * Fortran-style: arguments by reference, CHARACTER lengths hidden and trailing (md_ftnlen). None
 * keeps state between calls; each edits the working machine data arrays in place.
 */
#ifndef MACHINE_DATA_EDITORS_CYCLES_H
#define MACHINE_DATA_EDITORS_CYCLES_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Canned cycle G codes: drill, bore, tap, mill, manual and cycle off. */
void cyc210_(void);
void cyc220_(void);
void cyc230_(void);
void cyc240_(void);
void cyc250_(void);
void cyc260_(void);

/* Canned cycle parameters (cyc200_) and the editor of each parameter. */
void cyc200_(void);
void cyc300_(void); /* X,Y positioning blocks */
void cyc400_(void); /* definition block G code */
void cyc310_(void); /* rapid clearance point (RAPTO) */
void cyc320_(void); /* feed depth (FEDTO) */
void cyc330_(void); /* retract plane (RTRCTO) */
void cyc335_(void); /* CAM */
void cyc340_(void); /* dwell */
void cyc350_(void); /* step increments of DEEP and BRKCHP */
void cyc370_(void); /* BORE/NODRAG orient */
void cyc380_(void); /* BORE/BACK parameter */
void cyc410_(void); /* cycle spindle axis and its characters */
void cyc420_(void); /* rotary moves with a cycle */
void cyc430_(void); /* CYCLE/OFF code for non-cycle motion */

/* Cutter compensation: by P,Q vectors, by G codes (types 1, 2, 4 and the grinder's), by P and V
   codes, for C axis grinding; the offset register and the start-up distance. */
void ccm200_(void);
void ccm210_(void);
void ccm220_(void);
void ccm230_(void);
void ccm310_(void);
void ccm320_(void);

/* Punch cycles: the nibble codes and the single punch codes, each screen titled by the argument
   (cut or padded to 50 characters). */
void cyc510_(const char *title, md_ftnlen title_len);
void cyc520_(const char *title, md_ftnlen title_len);

#ifdef __cplusplus
} /* extern "C" */

namespace cyc {
/* Cycle parameter format k (10..16) valid while CYCLE is valid and its parameter's answer outputs
   it (RAPTO 10, FEDTO 11, RTRCTO 12, the step 13 and its modifier 14, the dwell 15, BORE/NODRAG
   or BORE/BACK 16), else not valid; a format another setting holds (holders.h) is left as it is,
   and so is any k outside 10..16. */
void derive_parameter_format(int32_t k);
/* The same as a rule's function (consist.h), one per format. */
template <int32_t k>
void parameter_format()
{
    derive_parameter_format(k);
}
/* The single RTRCTO output type of older data, I(129) of 0 or more, spread into the RTRCTO type
   array I(1429..1465), which then holds it, and marked done (-1); a value the array already holds
   throughout is left (a new file's 0). */
void spread_old_rtrcto_type();
} // namespace cyc
/* What cutter compensation's validity and control type imply (a rule of consist.cpp): CUTCOM not
   valid has functional group 6 not valid, and group 4 too unless a plane code of circular
   interpolation keeps it (I(1402) = 1). CUTCOM valid: G codes (types 1, 2, 4) have group 6 valid,
   P,Q vectors and P and V codes (3, 5) not valid; the I,J start-up (2) has formats 21 and 22
   valid and the start-up distance's format 23 not valid, the P,Q vectors formats 21 and 22 valid
   and the offset register's format 29 not valid, the P and V codes format 21 valid; the other
   types (and C axis grinding with G codes) have format 22 not valid; C axis grinding (6) has
   format 18 valid and the CL tool axis unused (I(1426) = 1). A format 21 or 22 that another
   setting holds (holders.h) is left as it is, and so is everything for a type outside 1 to 6. */
namespace ccm {
void derive_control_type();
} // namespace ccm
/* What the punch set-up derives (the rules of consist.cpp). */
namespace ed {
/* A punch whose punch cycles are valid: radius and angle output has formats 4, 5, 6 and 16
   valid, the other types format 16 not valid (unless another setting holds it); an interpolating
   control has format 61 valid, the others not. */
void punch_formats();
/* I(1647) repeats the nibbling type I(1424). */
void punch_nibbling();
} // namespace ed
#endif

#endif
