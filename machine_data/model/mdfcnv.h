/*
 * Upgrading machine data of older releases to the current layout (cnvmdf_), and moving the
 * spindle tables of the oldest layout to their current entries (spncnv_).
 */
#ifndef MACHINE_DATA_MODEL_MDFCNV_H
#define MACHINE_DATA_MODEL_MDFCNV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Brings the working data, as loaded from a file of data version I(8005), to the current
   layout; called once after every load. The load then makes data of an older version
   consistent, once their units are settled. */
void cnvmdf_(void);
/* The zero and sign suppressions of the formats left unset (-1), as the upgrade of data of
   version v settles them: 3 and 2 for versions 1052 to 1109, 0 for any other version (the
   current one included). A new file has its own settled as the current version's, so that it
   holds from its creation what its first load would give it. */
void mdfcnv_settle_suppressions(int32_t v);
/* R(1139..1144) = R(86..91), R(1149..1154) = R(92..97), R(1160..1165) = R(39..44); the old
   places get -939.0 (R(86..97)) and -1.0 (R(39..44)). */
void spncnv_(void);

/* What the editors derive, made consistent on a new file and after an upgrade (installed by the
   session; null: nothing). Returns the previous one. */
typedef void (*mdfcnv_consistency_fn)(void);
mdfcnv_consistency_fn mdfcnv_set_consistency(mdfcnv_consistency_fn fn);
/* Runs it, when installed. */
void mdfcnv_make_consistent(void);

#ifdef __cplusplus
}
#endif

#endif
