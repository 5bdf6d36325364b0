/*
 * Globally unique identifiers (UUID_): random identifiers (version 4) in the GUID layout.
 */
#ifndef TORVO_UUID_H
#define TORVO_UUID_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* The GUID layout: one 32-bit and two 16-bit fields in the machine's byte order, then eight
   bytes. */
typedef struct UUID_s {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} UUID_t;

/* A new random identifier; returns 0, or the system's error number when no random bytes could
   be had (the identifier is then all zeros). */
KV_API int UUID_create(UUID_t *id);

KV_END_DECLS

#endif
