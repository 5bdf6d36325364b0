/*
 * The first-level editors of a machine data file, opened from the edit menu (genmdf_). Each
 * takes no arguments, edits the working machine data arrays in place and returns nothing.
 */
#ifndef MACHINE_DATA_EDITORS_EDITORS_H
#define MACHINE_DATA_EDITORS_EDITORS_H

#ifdef __cplusplus
extern "C" {
#endif

void mchtyp_(void); /* machine tool type */
void axs100_(void); /* coordinate axes validity and formats */
void fmt100_(void); /* preparatory, auxiliary and event code formats */
void mot100_(void); /* machine tool motion control */
void commds_(void); /* postprocessor command menu */
void ioset_(void);  /* listing and punch control */
void cmntry_(void); /* listing commentary data */
void hed100_(void); /* initial codes */
void runtim_(void); /* run time options */
void colord_(void); /* output sequence editor */
void val100_(void); /* output file validation */
void dsplay_(void); /* summary listing menu */

/* Sub-editors opened by the machine tool type and code format editors. */
void tur300_(void); /* four-axis merging lathe control */
void cyc500_(void); /* punch cycles */
void edm100_(void); /* wire EDM set-up */
void prd100_(void); /* production centre set-up */
void udt100_(void); /* user-defined text output */

#ifdef __cplusplus
} /* extern "C" */

#include <cstdint>
#include <span>
#include <string_view>

namespace ed {
using Routine = void (*)();
/* An editor as a menu offers it: the item's text and its routine, and for a command whose wire
   EDM editor is another routine, that one. */
struct Offered {
    std::string_view text;
    Routine run;
    Routine wire_edm = nullptr;
};
/* Items 1 to 13 of the edit menu, in order (item 1, the machine tool type, whose text the menu
   makes from the data, has none here). */
std::span<const Offered> edit_menu();
/* The 39 commands of the command selection, in order (entry n is element n - 1). */
std::span<const Offered> command_menu();

/* What the machine tool type, axes and commentary editors derive (the rules of consist.cpp). */
/* A production centre's working axis i (1 to 6), from its sides: valid when either side has it,
   else as the mill side has it (centre_axis_valid); the mill side's address (centre_axis_address).
   Nothing on another machine, where the validity of formats 4 to 6 is the arc centre's
   (arc_centre_format, motion.h) or a punch's nibble radius and angles': formats 4 to 6 are one
   rule of the three (consist.cpp). */
void centre_axis_valid(int32_t i);
void centre_axis_address(int32_t i);
template <int32_t I>
void centre_axis_valid_of()
{
    centre_axis_valid(I);
}
template <int32_t I>
void centre_axis_address_of()
{
    centre_axis_address(I);
}
/* A production centre's side copies of its arc centre formats, 4 to 6 on the mill side and 4, 5 (its
   K and I) on the lathe side (side kMillSideValid, kLatheSideValid), by the arc centre
   (arc_centre_validity, motion.h); nothing on another machine. */
void side_validity(int32_t side, int32_t i);
template <int32_t Side, int32_t I>
void side_validity_of()
{
    side_validity(Side, I);
}
/* A lathe's commentary has no third coordinate: L(390) held false while the machine is a lathe,
   given back after. */
void lathe_commentary();
/* A four-axis wire EDM's wire height, format 14: valid while the distance parameter is output
   (L(730)), not valid while it is not unless CYCLE's step modifier outputs it; nothing on another
   machine, where format 14 is another setting's. */
void wire_height_validity();
} // namespace ed
#endif

#endif
