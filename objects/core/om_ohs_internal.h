/*
 * Object manager, library-internal: the record of an object hash set (OM_oset) as this machine
 * lays it out: a subobject's header, the owned pointer array of cells, the member count and the
 * used-cell count (members plus deleted cells).
 */
#ifndef OBJECTS_CORE_OM_OHS_INTERNAL_H
#define OBJECTS_CORE_OM_OHS_INTERNAL_H

#include <cstddef>

#include "objects/core/om_internal.h"

struct OM_oset_s {
    int16_t isa;
    uint16_t om_flags;
    void *om_method_descriptor;
    OM_object_t *subobject_owner;
    OM_pointer_vla_t *table_object;
    int32_t size;
    int32_t count;
};
using OM_oset_t = OM_oset_s;
static_assert(offsetof(OM_oset_t, table_object) == 24 && offsetof(OM_oset_t, size) == 32 &&
              offsetof(OM_oset_t, count) == 36 && sizeof(OM_oset_t) == 40);

#endif
