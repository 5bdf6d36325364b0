/*
 * Sub-editors of the turret, tool load and selection commands (TURRET, LOAD, SELECT), shared
 * between their modules. Fortran-style: arguments by reference, CHARACTER lengths trailing.
 */
#ifndef MACHINE_DATA_EDITORS_TURRET_H
#define MACHINE_DATA_EDITORS_TURRET_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

void sel210_(void); /* SELECT/PALLET */
void tur211_(void); /* TURRET: one head */
void tur212_(void); /* TURRET: two heads */
void tur230_(void); /* TURRET MISCELLANEOUS */
void ldt200_(void); /* LOAD: two spindles */
void ldt210_(void); /* LOAD: tool and tool change */
void ldt220_(void); /* ADJUST, of TURRET and of LOAD */
void ldt230_(void); /* LOAD: right angle holders */
/* Lets the user name a head or spindle by any vocabulary word: code is the entry holding the
   word's code (changed only by a word or code found in the vocabulary), label names the head. */
void tur310_(int32_t *code, const char *label, md_ftnlen label_len);

#ifdef __cplusplus
} /* extern "C" */

#include <span>
#include <string>
#include <string_view>

#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"

namespace turret {
/* The name chooser of a head or spindle: a menu (titled `title`, clearing the screen) of the
   words of `names` and "OTHER (USER DEFINED)", the current name's item marked (OTHER when *code
   is none of them). A name chosen is stored in *code; OTHER lets the user name it by any
   vocabulary word (tur310_ under `label`); no answer changes nothing. */
void choose_name(int32_t *code, std::span<const int32_t> names, std::string_view title,
                 std::string_view label);
/* The six-character label of a head named by a vocabulary code: its turret name, else its word
   cut or padded to six, else "******". */
std::string head_name(int32_t code);

/* ---- the rules of TURRET, LOAD, ADJUST, the merging lathe and SELECT (consist.h) ----------------
   Each derives one entry under its condition (a function named after what it answers). */

/* A logical switched off or on, a real unset (-1.0), an integer copied from another. */
template <int32_t l>
void switched_off()
{
    md::set_L(l, false);
}
template <int32_t l>
void switched_on()
{
    md::set_L(l, true);
}
template <int32_t r>
void unset()
{
    md::R(r) = -1.0;
}
template <int32_t to, int32_t from>
void copied()
{
    md::I(to) = md::I(from);
}

/* TURRET valid: its screens are reachable. */
bool turret_valid();
/* LOAD's editor is reachable: LOAD valid on any machine but a wire EDM (whose LOAD is LOAD/WIRE). */
bool load_valid();
/* ADJUST is reachable: TURRET valid, or LOAD's editor. */
bool adjust_reachable();

/* The tool change and adjust groups 17, 18 and 20 (md::tool_group_validity), and the index
   direction group 16: valid while TURRET is valid and an M code controls the direction (L(468)). */
template <int32_t g>
void tool_group()
{
    md::I(md::names::kGroupValid + g) = md::tool_group_validity(g);
}
void index_group();
/* A wire EDM's LOAD/WIRE: its code 450 valid while LOAD/WIRE is (I(851) 1); LOAD/WIRE's validity 0
   once the code is made not valid while it is valid. */
bool load_wire_valid();
void load_wire_code_valid();
bool load_wire_code_refused();
void load_wire_off();

/* ADJUST's validity (md::names::adjust_word: TURRET's I(643) on a lathe, LOAD's I(717) elsewhere)
   in each entry that holds it, while ADJUST is reachable: the other of I(643) and I(717), and the
   copies I(720), I(721), I(652). I(651) holds OFF's validity I(1121) under a valid ADJUST, and
   I(718) too unless the G code screen is reachable (ON type 2 or 3), where it copies the PLUS
   selector I(1122); ADJUST not valid gives its validity to both and to the selectors
   I(1121..1125), and switches off L(446), L(465) and L(443). */
bool adjust_reachable_on_lathe();
bool adjust_reachable_off_lathe();
bool adjust_not_valid();
template <int32_t e>
void adjust_copy()
{
    md::I(e) = md::names::adjust_word();
}
template <int32_t e>
void off_word()
{
    const int32_t v = md::names::adjust_word();
    md::I(e) = v == 1 ? md::I(md::names::kAdjustOffWord) : v;
}
void load_plus_or_off_word();
/* ADJUST valid with its G code screen reachable (ON type 2 or 3): the PLUS and MINUS selectors'
   copies I(653), I(654), and I(719) the MINUS selector's (ADJUST not valid: its validity). */
bool adjust_g_codes();
bool minus_word_derived();
void load_minus_word();
/* L(446): the ON code includes a G code (ADJUST valid, ON type 2 or 3). I(905): while the offset
   register screen is reachable (ON type 1 or 2), 2 when the register code is combined with the
   tool code (L(465)), else 1; 2 while ADJUST is not valid. */
void adjust_by_g_code();
bool register_combination_derived();
void register_combination();

/* While TURRET is valid, one index direction control at a time: not tape controlled (L(403)),
   by sign (L(455)) or by M code (L(468)); switching one on switches the others off. CLW and CCLW
   valid (I(646), I(647) 1) under tape control, else 2; without M code control no M code before
   the face code (L(732) false) and R(928), R(929) unset (-1.0). */
bool sign_or_m_controls();
bool off_tape_or_m_controls();
bool off_tape_or_sign_controls();
bool index_m_code_first_off();
bool no_index_m_code();
template <int32_t e>
void index_word()
{
    md::I(e) = md::Lt(md::names::kIndexDirOffTape) ? 2 : 1;
}
/* While TURRET is valid: coordinates tracking the turret reference (L(399) false) output no reset
   coordinates (L(599) true); TLANGL's minor words I(655), I(656) valid (1) while TLANGL is applied
   to the output coordinates (L(597)), else 2; TLANGL applied to the reset coordinates (L(731))
   only while both are. */
bool tracks_reference();
template <int32_t e>
void tlangl_word()
{
    md::I(e) = md::Lt(md::names::kApplyTlangl) ? 1 : 2;
}
bool reset_tlangl_off();
/* Indexing by a G code (L(681)) only while code 205 is valid: switched off when code 205 is, or
   turns, not valid (whatever TURRET's validity, so that TURRET turned valid changes nothing). */
bool index_g_code_not_valid();

/* A G code for LOAD's tool change (I(1161) 2 or 3) only while code 205 is valid (as L(681)). LOAD's
   editor: the spindle minor words I(725), I(726) as I(724); the unload minor words I(727) (large holders) and
   I(728) (small) valid (1) while one of their heads' unload G codes is selected, else 2; the T
   code goes out before the tool change (L(453)) or with motion (L(445)), not both. */
bool tool_change_g_code_not_valid();
void tool_change_g_code_off();
void unload_large_word();
void unload_small_word();
bool t_code_before_change();
bool t_code_with_motion();

/* PALLET (of SELECT) not valid: no old pallet M code number (R(851) -1.0) and neither pallet
   logical (L(451), L(452)). */
bool pallet_not_valid();

/* The merging lathe (I(1166)): register 52 of the synchronization codes not valid (I(930) 2) but
   for type 1; under type 1, L(591) and OP's NEXT, INCR, ENABLE and CANCEL (I(1192), I(1195..1197))
   follow register 52's validity; while the heads merge, OP/ON valid (I(1193) 1) while code 433 or
   267 is, else 2, OP/OFF (I(1194)) likewise by codes 434 and 268, and no head distances (M(13),
   M(14) 0.0). */
bool not_merging_type_1();
bool merging_type_1();
bool merging();
void synchronization_not_valid();
void synchronization_used();
template <int32_t e>
void op_sync_word()
{
    md::I(e) = md::I(md::names::kSyncValid) == 1 ? 1 : 2;
}
void op_on_word();
void op_off_word();
template <int32_t d>
void no_head_distance()
{
    md::M(d) = 0.0;
}
/* Type 2 (word-address characters): the addresses of formats 33 to 40 are the preparatory
   function's (format 32) and the dependent head's of formats 33 to 40 its format 32's; the
   address length of a format whose address a character item holds follows it (at least 1); C(88)
   is the first character of the sequence number address (types 2 and 3). Type 3 (sequence number
   character): the dependent head's feed rate and thread lead characters (C(263..266)) are the
   independent head's (C(105), C(106), C(107), C(93)). */
bool merging_type_2();
bool merging_type_3();
bool merging_by_characters();
template <int32_t k>
void preparatory_address()
{
    md::C(md::names::kFmtAddress + k).set(md::C(md::names::kFmtAddress + md::names::kPreparatoryFormat).view());
}
template <int32_t k>
void dependent_preparatory_address()
{
    md::C(md::names::kFmtAddress2 + k).set(md::C(md::names::kFmtAddress2 + md::names::kPreparatoryFormat).view());
}
/* The address length of format k from the address characters of format `from`. */
void format_address_length(int32_t k, int32_t from);
template <int32_t k, int32_t from = k>
void format_address_length()
{
    format_address_length(k, from);
}
void sequence_character();
template <int32_t to, int32_t from>
void copied_text()
{
    md::C(to).set(md::C(from).view());
}

/* SET's production centre: no cross drilling (L(733) false) in a cartesian mill system (I(1301)
   1). A four-axis wire EDM that outputs its wire height (L(730)): the cycle characters of the
   spindle axis I(1079) (1 to 3; C(344 + I(1079))) are format 14's address. */
bool cartesian_centre();
bool wire_height_on_axis(int32_t a);
template <int32_t a>
bool wire_height_on_axis()
{
    return wire_height_on_axis(a);
}
template <int32_t a>
void wire_height_characters()
{
    md::C(md::names::kWireHeightCharacters + a).set(md::C(md::names::kFmtAddress + md::names::kWireHeightFormat).view());
}
} // namespace turret
#endif

#endif
