/*
 * The built-in schema "OM_maps": the sixteen classes of maps and their hash indexes, and the
 * attributes of the common kinds.
 *
 * How it works
 *  - The classes are made in the order of kClasses, each under a superclass found by name, the
 *    four index classes marked uninstantiable, and every class object forced to the object id
 *    equal to its class number: object files and schema comparisons name these classes by them.
 *  - The attributes are made in the order of kAttributes and forced to their object ids too.
 *    The index algorithm that runs on them is in om_map_internal.h.
 *  - Every process-global write (the schema, the guard bytes, the id globals) is saved in the
 *    undo journal first, so that going back over the schema's making forgets it as well.
 *
 * Process state: MapsState below; the class-id globals of om_map.h.
 */
#include <torvo/om_map.h>

#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"
#include "objects/core/om_internal.h"

#include <cstdint>

extern "C" {
KV_API int OM_index_for_map_c = -1, OM_index_for_tag_map_c = -1, OM_tag_object_map_c = -1,
           OM_one2many_tag_object_map_c = -1, OM_string_object_map_c = -1, OM_string_object_bimap_c = -1,
           OM_index_for_int_map_c = -1, OM_int_object_map_c = -1, OM_tag_map_c = -1, OM_one2many_tag_map_c = -1,
           OM_index_for_object_map_c = -1, OM_object_map_c = -1, OM_one2many_object_map_c = -1, OM_int_map_c = -1,
           OM_object_bimap_c = -1, OM_tag_int_map_c = -1;
}

namespace {

struct ClassRow {
    const char *name;
    uint32_t number;
    const char *superclass;
    bool uninstantiable;
    int *id;
};
const ClassRow kClasses[] = {
    {"OM_index_for_map", 100, "OM_tagged_object", true, &OM_index_for_map_c},
    {"OM_index_for_tag_map", 200, "OM_index_for_map", true, &OM_index_for_tag_map_c},
    {"OM_tag_object_map", 1100, "OM_index_for_tag_map", false, &OM_tag_object_map_c},
    {"OM_one2many_tag_object_map", 1500, "OM_tag_object_map", false, &OM_one2many_tag_object_map_c},
    {"OM_string_object_map", 1300, "OM_storable_object", false, &OM_string_object_map_c},
    {"OM_string_object_bimap", 1400, "OM_string_object_map", false, &OM_string_object_bimap_c},
    {"OM_index_for_int_map", 700, "OM_index_for_map", true, &OM_index_for_int_map_c},
    {"OM_int_object_map", 1200, "OM_index_for_int_map", false, &OM_int_object_map_c},
    {"OM_tag_map", 300, "OM_index_for_tag_map", false, &OM_tag_map_c},
    {"OM_one2many_tag_map", 1000, "OM_tag_map", false, &OM_one2many_tag_map_c},
    {"OM_index_for_object_map", 400, "OM_index_for_map", true, &OM_index_for_object_map_c},
    {"OM_object_map", 500, "OM_index_for_object_map", false, &OM_object_map_c},
    {"OM_one2many_object_map", 900, "OM_object_map", false, &OM_one2many_object_map_c},
    {"OM_int_map", 800, "OM_index_for_int_map", false, &OM_int_map_c},
    {"OM_object_bimap", 600, "OM_object_map", false, &OM_object_bimap_c},
    {"OM_tag_int_map", 310, "OM_index_for_tag_map", false, &OM_tag_int_map_c},
};

constexpr int kBackwardMapProperty = 0x1000000;

struct AttributeRow {
    const char *owner;
    const char *name;
    int type;
    bool variable; /* one variable dimension, else a single value */
    int properties;
    const char *pointed; /* null: none */
    uint32_t number;
};
const AttributeRow kAttributes[] = {
    {"OM_string_object_map", "map", OM_type_pointer, false, 0, "OM_object_map", 1301},
    {"OM_int_object_map", "associated_values", OM_type_pointer, true, 0, "OM_object", 1201},
    {"OM_tag_object_map", "associated_objects", OM_type_pointer, true, 0, "OM_object", 1101},
    {"OM_int_map", "associated_values", OM_type_int, true, 0, nullptr, 801},
    {"OM_index_for_int_map", "ints", OM_type_int, true, 0, nullptr, 701},
    {"OM_index_for_int_map", "statuses", OM_type_int, true, 0, nullptr, 702},
    {"OM_object_bimap", "backward_map", OM_type_pointer, false, kBackwardMapProperty, "OM_object_map", 601},
    {"OM_object_map", "associated_objects", OM_type_pointer, true, 0, "OM_object", 501},
    {"OM_index_for_object_map", "objects", OM_type_pointer, true, 0, "OM_object", 401},
    {"OM_tag_int_map", "associated_values", OM_type_int, true, 0, nullptr, 311},
    {"OM_tag_map", "associated_objects", OM_type_tag, true, 0, nullptr, 301},
    {"OM_index_for_tag_map", "objects", OM_type_tag, true, 0, nullptr, 201},
    {"OM_index_for_map", "size", OM_type_int, false, 0, nullptr, 101},
    {"OM_index_for_map", "space", OM_type_int, false, 0, nullptr, 102},
    {"OM_index_for_map", "count", OM_type_int, false, 0, nullptr, 103},
};

struct MapsState {
    OM_schema_t *schema = nullptr;
    bool booted = false;      /* the classes exist */
    bool attributes = false;  /* the attributes exist */
};
MapsState maps;

template <class T>
void save(T &v)
{
    UNDO_save_bytes(&v, int(sizeof v));
}

int class_named(const char *name)
{
    const int id = OM_lookup_class(name);
    if (id < 0)
        KV_INTERNAL("OM_maps: class %s is missing", name);
    return id;
}

void set_id(int *slot, int id)
{
    save(*slot);
    *slot = id;
}

} // namespace

extern "C" {

KV_API OM_schema_t *OM_maps_boot_schema(void)
{
    kv::boundary([] {
        if (maps.booted)
            return;
        save(maps.schema);
        if (!maps.schema)
            maps.schema = OM_create_schema("OM_maps", 7);
        for (const ClassRow &c : kClasses) {
            const int id = OM_create_class(maps.schema, class_named(c.superclass), c.name);
            set_id(c.id, id);
            if (c.uninstantiable)
                OM_set_class_property(id, OM_class_prop_uninstantiable);
            OM_force_set_object_id(OM_class_index[id], c.number);
        }
        save(maps.booted);
        maps.booted = true;
    });
    return maps.schema;
}

KV_API OM_schema_t *OM_maps_init_schema(void)
{
    kv::boundary([] {
        OM_maps_boot_schema();
        if (maps.attributes)
            return;
        const int variable[] = {-1};
        for (const AttributeRow &a : kAttributes) {
            const int cls = class_named(a.owner);
            const int id = OM_create_attribute(cls, a.name, a.type, a.variable ? 1 : 0, a.variable ? variable : nullptr,
                                               a.properties, a.pointed ? class_named(a.pointed) : -1);
            OM_force_set_object_id(OM_ask_attribute_p(cls, id), a.number);
        }
        for (const ClassRow &c : kClasses)
            OM_initialise_class(*c.id);
        save(maps.attributes);
        maps.attributes = true;
        if (MACH__checking_level != 0 && !maps.schema)
            KV_INTERNAL("Assertion failed: schema != NULL");
    });
    return maps.schema;
}

KV_API void OM_maps_init_ids(void)
{
    kv::boundary([] {
        for (const ClassRow &c : kClasses)
            set_id(c.id, OM_lookup_class(c.name));
    });
}

} // extern "C"
