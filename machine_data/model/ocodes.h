/*
 * Output code table of zarv: 600 G, M and other codes with their text, validity, type, modality
 * and functional group, the 100 functional groups, the built-in defaults (funcos_), the copy of one
 * code slot into another (ut520_), the descriptions of codes and groups, and the validities of the
 * groups that LOAD and TURRET share (tool_group_validity).
 *
 * Code n (1..600): text C(493+n) (24 characters), text length I(4073+n), validity I(3473+n)
 * (0 not valid, 1 valid), type I(4673+n) (1 G, 2 M, other), modality I(2773+n) (1 not modal,
 * other modal), functional group I(2173+n), listing start column I(5948+n).
 * Group g (1..100): validity I(3373+g), current code I(7904+g) (0 none).
 *
 * Arguments by reference, CHARACTER lengths hidden and trailing (md_ftnlen).
 */
#ifndef MACHINE_DATA_MODEL_OCODES_H
#define MACHINE_DATA_MODEL_OCODES_H

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MD_NCODES 600
#define MD_NGROUPS 100
#define MD_CODE_TEXT_LEN 24
#define MD_CODE_DESC_LEN 36

/* The defaults of the output code table and of the output sequence (vldmap_). */
void funcos_(void);
/* Copies code slot `from` into slot `to` (text, validity, type, modality, group, text length,
   listing column); a valid code whose text differs from its group's current code first clears
   that current code. Numbers outside 1..600 change nothing. */
void ut520_(const int32_t *from, const int32_t *to);
/* Row n of the code description table (36 characters), blank-padded into text; blank for a
   code without description or a number outside 1..600. */
void funstr_(const int32_t *n, char *text, md_ftnlen text_len);

#ifdef __cplusplus
} /* extern "C" */

#include <string_view>

namespace md {
/* The name row of functional group g without its trailing blanks (" 1 - MISCELLANEOUS G"); rows
   are 24 characters wide when padded; empty for g = 21..24 (blank rows) and any other g. */
std::string_view group_name(long long g);
/* The description of code n without padding; empty when it has none. */
std::string_view code_description(long long n);
/* Code n's validity taken with its group's: both 1. */
bool code_item_valid(long long n);
/* The validity of a group whose codes LOAD and TURRET share (1 valid, 0 not), from both commands
   at once: the tool change M group 17 while LOAD is valid with an M code tool change (I(1161) odd)
   or TURRET is valid with an M code for indexing (L(556)); the tool change G group 18 likewise
   with a G code (I(1161) above 1, L(681)); the tool adjust G group 20 while LOAD is valid with its
   ADJUST (I(717)) or TURRET with its own (I(643)). A wire EDM's LOAD is LOAD/WIRE, with neither
   tool change codes nor ADJUST: its code 450's group is valid while LOAD/WIRE outputs the code
   (I(851) 1, the code valid) and after its editor left the code not valid (I(851) 0, the group
   made valid there); UNLOAD/WIRE (I(761)) likewise keeps the group of its code 451, on every
   machine. Any other g: 0. */
int32_t tool_group_validity(int32_t g);
/* Groups 17, 18 and 20 from tool_group_validity (the conversion of older data). */
void derive_tool_groups();
/* Code `to` takes every field of code `from` (text, validity, type, modality, group, text length,
   listing column) and nothing else; both numbers are 1..600. */
void copy_code_fields(int32_t from, int32_t to);
} // namespace md
#endif

#endif
