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

#include "machine_data/model/mdnames.h"

/* The rules of the canned cycles, the punch cycles and cutter compensation (consist.cpp): each a
   condition (`when`: the command valid, the machine kind, what the rule derives from answered)
   and the entry it derives. Shared formats: format 14 (the step modifier, a four-axis wire EDM's
   wire height) and 16 (the bore parameters, a punch's punch diameter) are rules of the cycle
   parameters; formats 21 and 22 (FINE and the variable lead modifier, CUTCOM's words, a wire
   EDM's secondary axes, a punch's ATANGL) rules of cutter compensation. */
namespace cyc {
/* Entry e takes the value v. */
template <int32_t e, int32_t v>
void set_int()
{
    md::I(e) = v;
}
/* Code `to` a copy of code `from`: its text, validity, type, modality, group, text length and
   listing column. */
void copy_code(int32_t from, int32_t to);
template <int32_t from, int32_t to>
void copied_code()
{
    copy_code(from, to);
}

/* CYCLE valid; CYCLE not valid off a punch (on a punch I(1425) is the punch set-up's answer): the
   punch cycles not valid, I(1425) = 2. */
bool cycle_valid();
bool cycle_not_valid_off_a_punch();
void punch_cycles_off();

/* Format k (10..16) not held by the constant surface speed (css_uses_format): valid while CYCLE
   is valid and its parameter's answer outputs it, else not valid; format 14 valid while a
   four-axis wire EDM outputs its wire height, format 16 while a punch outputs its punch diameter
   (radius and angle nibbling with its punch cycles valid). */
bool parameter_format_free(int32_t k);
void parameter_format_validity(int32_t k);
template <int32_t k>
bool parameter_format_derived()
{
    return parameter_format_free(k);
}
template <int32_t k>
void parameter_format()
{
    parameter_format_validity(k);
}

/* CYCLE valid with an old RTRCTO type of older data, I(129) of 0 or more: RTRCTO type entry i,
   I(1429 + i), takes it; then it is marked done (-1). */
bool old_rtrcto_waiting();
void spread_old_rtrcto(int32_t i);
template <int32_t i>
void spread_old_rtrcto_entry()
{
    spread_old_rtrcto(i);
}
void old_rtrcto_done();

/* CYCLE valid with an RTRCTO type answered (0..5): group 9, the automatic retract plane G codes,
   valid for type 1, else not valid. */
bool retract_type_answered();
void retract_group();
/* Format 58 valid while CAM is (CYCLE valid). */
void cam_format();

/* CYCLE valid, format k (10..14) output by its parameter and not held elsewhere: its address the
   characters of the current spindle axis (1..3); without one, for the step formats of SWINC
   controls, "(TD" and "(FI". */
bool axis_address_derived(int32_t k);
void axis_address(int32_t k);
template <int32_t k>
bool axis_address_when()
{
    return axis_address_derived(k);
}
template <int32_t k>
void axis_address_of()
{
    axis_address(k);
}
/* CYCLE valid with the step of SWINC controls (I(130) = 3), format k (13, 14) not held elsewhere:
   the characters of spindle axis a (the current one) "(TD" or "(FI", the trailing character ")",
   address length 3; the step answered not tape controlled or SWINC: trailing characters required
   for SWINC only. */
bool swinc_format(int32_t k);
bool swinc_axis(int32_t k, int32_t a);
void swinc_axis_address(int32_t k, int32_t a);
void swinc_trail(int32_t k);
void swinc_address_length(int32_t k);
bool step_answered(int32_t k);
void trail_required(int32_t k);
template <int32_t k>
bool swinc_when()
{
    return swinc_format(k);
}
template <int32_t k, int32_t a>
bool swinc_axis_when()
{
    return swinc_axis(k, a);
}
template <int32_t k, int32_t a>
void swinc_axis_of()
{
    swinc_axis_address(k, a);
}
template <int32_t k>
void swinc_trail_of()
{
    swinc_trail(k);
}
template <int32_t k>
void swinc_length_of()
{
    swinc_address_length(k);
}
template <int32_t k>
bool step_answered_when()
{
    return step_answered(k);
}
template <int32_t k>
void trail_required_of()
{
    trail_required(k);
}

/* A punch (the punch set-up's rules): punch cycles not valid, no nibbling (I(1424) = 0); I(1647)
   repeats I(1424); a nibbling type answered with the punch cycles valid: format 61 valid for an
   interpolating control, else not valid. (Formats 4, 5, 6 valid for radius and angle output, and
   codes 3, 4 the copies of codes 7, 8, are rules of every machine kind: consist.cpp.) */
bool punch_cycles_not_valid();
void no_nibbling();
bool on_a_punch();
void nibbling_copy();
bool nibbling_answered();
void distance_format();
} // namespace cyc

namespace ccm {
/* Format 21 in use (a wire EDM's secondary axis, FINE, CUTCOM's start-up, vectors or P code):
   valid. */
bool first_format_used();
void first_format_valid();
/* Format 22: valid while a wire EDM's secondary axes, THREAD's variable lead modifier or CUTCOM's
   start-up or vectors use it; not valid for CUTCOM's other types (G codes off an EDM, P and V
   codes); left to ATANGL's answer on a punch with its punch cycles valid, and to the constant
   surface speed when it holds the format. */
bool second_format_derived();
void second_format_valid();
/* CUTCOM's start-up or vectors hold format 21 (22): CUTCOM valid with that type, and no other
   setting holds it (holders.h). Address X or P (Y or Q), address only for the start-up, address
   length 1; format 22's address is THREAD's modifier address while THREAD alone holds it. */
bool first_words();
bool second_words();
bool second_address_held();
void first_address();
void second_address();
void first_address_only();
void second_address_only();
void first_address_length();
void second_address_length();
/* The start-up's words: plus suppressed, no digits, no decimals; the vectors' Q word takes the P
   word's sign and zero suppression, digits, decimals and decimal point, and L(258) L(257). */
bool first_startup();
void first_sign();
void first_digits();
void first_decimals();
void second_sign();
void second_digits();
void second_decimals();
bool second_vectors();
void second_zero();
void second_point();
bool vectors_valid();
void q_flag();
/* Group 6: not valid while CUTCOM is not; for types 1 to 5 valid by G codes (1, 2, 4). Type 6
   answers it (whether G codes are required). */
bool group_derived();
void cutcom_group();
/* CUTCOM valid with: the start-up or AGIECUT (the plane, LINEAR, DIAMTR, RADIUS words not valid);
   AGIECUT (codes 107, 109, 110 not valid); vectors, AGIECUT or P and V codes (ON, LEFT, RIGHT
   valid); vectors or P and V codes (OFF valid); G codes (I(1401): a plane code 100 to 102 valid);
   the start-up (ON and OFF placements IMMEDIATELY, no start-up distance, format 23 not valid);
   vectors or P and V codes (the offset register, format 29, not valid or valid); P and V codes
   (the code numbers 41, 41, 42 of ON, LEFT, RIGHT); C axis grinding (format 18 valid, I(1426) =
   1, the CL tool axis not used). */
bool words_kept_not_valid();
bool agiecut();
bool on_side_words();
bool off_word();
bool g_codes_compensate();
void plane_code();
bool startup_type();
void on_immediately();
void off_immediately();
void no_distance();
bool register_derived();
void register_validity();
bool pv_type();
void on_number();
void left_number();
void right_number();
void grinding_axis();
void grinding_tool_axis();
} // namespace ccm
#endif

#endif
