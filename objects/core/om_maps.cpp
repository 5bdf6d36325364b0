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
 *  - Map operations run the index algorithm on a host made for the key kind of the map's class.
 *    The host takes the offsets of the class from a small cache of class layouts (checked on
 *    every use against the class index and the undo count) and the map's array pointers once
 *    per operation, so that a probe reads the arrays directly.
 *
 * Process state: MapsState below; HotPathState (the layout cache, never journalled: an entry
 * checks itself); the attribute ids in atts; the class-id globals of om_map.h.
 */
#include <torvo/om_map.h>

#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/undo.h>

#include <torvo/om_method.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/sm.h>
#include <torvo/tag.h>

#include "foundation/error_internal.h"
#include "objects/core/om_builtin_internal.h"
#include "objects/core/om_vla_internal.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_map_internal.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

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

using om_builtin::save;
int class_named(const char *name) { return om_builtin::class_named("OM_maps", name); }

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
        OM_maps_init_methods(0);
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

/* ---- maps as objects ------------------------------------------------------------------------- */

namespace {

using Word = OM_descriptor_word_t;
using Key = intptr_t; /* every key and value passes through the slots as one word */
template <class F>
Word fw(F f)
{
    return reinterpret_cast<Word>(f);
}

enum class KeyKind { Int, Object, Tag };
enum class ValueKind { Int, Object, Tag };

/* The attribute ids of the schema, looked up once the attributes exist. */
struct Atts {
    int size = 0, space = 0, count = 0, ints = 0, statuses = 0, objects = 0, values = 0, assoc = 0;
};
Atts atts;

void find_atts()
{
    atts.size = OM_lookup_attribute("size");
    atts.space = OM_lookup_attribute("space");
    atts.count = OM_lookup_attribute("count");
    atts.ints = OM_lookup_attribute("ints");
    atts.statuses = OM_lookup_attribute("statuses");
    atts.objects = OM_lookup_attribute("objects");
    atts.values = OM_lookup_attribute("associated_values");
    atts.assoc = OM_lookup_attribute("associated_objects");
}

/* What each common map class is made of. */
struct MapKind {
    int *class_id;
    KeyKind keys;
    ValueKind values;
    const char *message; /* of 580100: key, given value, present value */
};
const MapKind kKinds[] = {
    {&OM_int_map_c, KeyKind::Int, ValueKind::Int, "attempt to associate %d with %d as well as %d"},
    {&OM_int_object_map_c, KeyKind::Int, ValueKind::Object, "attempt to associate %d with &%p as well as &%p"},
    {&OM_object_map_c, KeyKind::Object, ValueKind::Object, "attempt to associate &%p with &%p as well as &%p"},
    {&OM_tag_int_map_c, KeyKind::Tag, ValueKind::Int, "attempt to associate %u with %d as well as %d"},
    {&OM_tag_map_c, KeyKind::Tag, ValueKind::Tag, "attempt to associate %u with %u as well as %u"},
    {&OM_tag_object_map_c, KeyKind::Tag, ValueKind::Object, "attempt to associate %u with &%p as well as &%p"},
};

/* The kind of a map class: its own or the nearest common map class above it. */
const MapKind &kind_of_class(int isa)
{
    for (const MapKind &k : kKinds)
        if (OM_is_subclass(isa, *k.class_id))
            return k;
    KV_INTERNAL("Assertion failed: a map of a common kind (class %s)", OM_ask_class_name(isa));
}
int isa_of(const void *object) { return static_cast<const OM_storable_head_t *>(object)->isa; }

/*
 * Where a map class keeps its counts and arrays. Every map operation needs the offsets of three
 * counts and three array slots, the element offset of each array and the kind of its class;
 * finding them through the attribute and class records would cost more than a short probe, so
 * they are resolved once per class and kept in a small cache. An entry serves only while the
 * class index still holds the same class objects (the map class with the same flat attribute
 * list and size, and the same array classes) and no undo mark has been undone since it was
 * made. Class ids are never given twice except by going back over the journal, which can also
 * put another class object at the same address with a flat list at the same address: any undo
 * therefore makes every entry resolve again, and a class laid out again (which replaces its flat
 * list) is resolved again too, so that no class is ever read with stale offsets. An array of
 * another class than the expected one is read through its own class. Attribute ids are not kept
 * here: they are read from atts at each use.
 */
struct ArraySlot {
    int offset = -1;  /* of the array pointer in the map; -1: none */
    int vla_isa = INT32_MIN; /* the array class the attribute gets; INT32_MIN (no class id): not known */
    int fixed = 0;    /* the offset of its first element in an array of that class */
};
struct Offsets {
    const MapKind *kind = nullptr;
    int size = 0, space = 0, count = 0; /* offsets of the counts */
    ArraySlot keys, statuses, values;   /* statuses: int keys only */
};
struct ClassLayout {
    int isa = -1; /* -1: an empty entry */
    int marks_undone = -1; /* undo marks undone before it was made */
    const OM_class_t *class_object = nullptr;
    const void *flat_attributes = nullptr;
    int class_size = 0;
    const OM_class_t *array_classes[3] = {}; /* of keys, statuses, values */
    bool cached = false; /* every class it names is an initialised class of the class index */
    Offsets at;
};

struct HotPathState {
    ClassLayout layouts[32];
};
HotPathState hot;

/* The initialised class record of a class id in the class index, or null. */
inline const OM_class_t *indexed_class(int isa)
{
    if (isa <= 0 || isa >= OM_number_of_classes || !OM_class_index)
        return nullptr;
    const OM_class_t *cls = OM_class_index[isa];
    return cls && (cls->state & OM_class_state_initialised) ? cls : nullptr;
}

inline bool array_class_holds(const ArraySlot &a, const OM_class_t *cls)
{
    return a.offset < 0 || (a.vla_isa > 0 && a.vla_isa < OM_number_of_classes && OM_class_index[a.vla_isa] == cls);
}
inline bool still_holds(const ClassLayout &L, int isa, const OM_class_t *cls)
{
    return L.isa == isa && L.marks_undone == om::pool.marks_undone && L.class_object == cls &&
           cls->flat_attributes == L.flat_attributes &&
           cls->size == L.class_size && array_class_holds(L.at.keys, L.array_classes[0]) &&
           array_class_holds(L.at.statuses, L.array_classes[1]) && array_class_holds(L.at.values, L.array_classes[2]);
}

ClassLayout resolve_layout(int isa)
{
    ClassLayout L;
    const OM_class_t *cls = indexed_class(isa);
    L.cached = cls != nullptr;
    Offsets &at = L.at;
    at.kind = &kind_of_class(isa);
    auto offset = [isa](int attribute) { return OM_ask_attribute_p(isa, attribute)->offset; };
    auto array = [&](int attribute, int which) {
        ArraySlot a;
        const OM_attribute_t *att = OM_ask_attribute_p(isa, attribute);
        a.offset = att->offset;
        const int vla_isa = OM__class_for_vla(att);
        if (const OM_class_t *vla_class = indexed_class(vla_isa)) {
            a.vla_isa = vla_isa;
            a.fixed = OM__vla_shape(vla_isa).fixed;
            L.array_classes[which] = vla_class;
        } else {
            L.cached = false;
        }
        return a;
    };
    at.size = offset(atts.size);
    at.space = offset(atts.space);
    at.count = offset(atts.count);
    at.keys = array(at.kind->keys == KeyKind::Int ? atts.ints : atts.objects, 0);
    if (at.kind->keys == KeyKind::Int)
        at.statuses = array(atts.statuses, 1);
    at.values =
        array(at.kind->keys == KeyKind::Int || at.kind->values == ValueKind::Int ? atts.values : atts.assoc, 2);
    if (cls) {
        L.isa = isa;
        L.marks_undone = om::pool.marks_undone;
        L.class_object = cls;
        L.flat_attributes = cls->flat_attributes;
        L.class_size = cls->size;
    }
    return L;
}

/* The offsets of a class whose cache entry does not hold: resolved, and kept when every class
   they name is an initialised class of the class index. */
[[gnu::noinline]] Offsets resolve_offsets(int isa)
{
    const ClassLayout fresh = resolve_layout(isa);
    if (fresh.cached)
        hot.layouts[unsigned(isa) % 32u] = fresh;
    return fresh.at;
}

/* The offsets of a map's class: from the cache when its entry still holds. */
inline Offsets offsets_of(const void *map)
{
    const int isa = isa_of(map);
    const OM_class_t *cls = indexed_class(isa);
    const ClassLayout &e = hot.layouts[unsigned(isa) % 32u];
    if (cls && still_holds(e, isa, cls))
        return e.at;
    return resolve_offsets(isa);
}

/* The first element of an array, or null for no array. */
char *cells_of(void *vla)
{
    return vla ? static_cast<char *>(vla) + OM__vla_shape(isa_of(vla)).fixed : nullptr;
}
/* The first element of the array of a slot: at the slot's element offset when the array has
   the expected class. */
inline char *cells_of(void *vla, const ArraySlot &a)
{
    if (vla && isa_of(vla) == a.vla_isa)
        return static_cast<char *>(vla) + a.fixed;
    return cells_of(vla);
}
int vla_length(const void *vla) { return vla ? static_cast<const OM_int_vla_t *>(vla)->number_of_elements : 0; }

size_t width(ValueKind k) { return k == ValueKind::Object ? sizeof(void *) : sizeof(int32_t); }

/*
 * The index and value array of one map object, as the index algorithm's host, for maps with
 * keys of kind K. The host takes the map's array pointers and their first elements once, and
 * takes them again whenever it gives an array a new length (a rebuild); nothing else replaces
 * the arrays while one map operation runs. Every write logs its object for undo first.
 */
template <KeyKind K>
struct Host {
    using Key = intptr_t;
    using Saved = std::vector<intptr_t>;
    void *map;
    Offsets L;
    void *key_vla = nullptr, *status_vla = nullptr, *value_vla = nullptr;
    char *keys = nullptr, *values = nullptr;
    int32_t *statuses = nullptr;

    Host(void *m, const Offsets &l) : map(m), L(l) { take_arrays(); }

    void take_arrays()
    {
        key_vla = slot<void *>(L.keys.offset);
        keys = cells_of(key_vla, L.keys);
        if constexpr (K == KeyKind::Int) {
            status_vla = slot<void *>(L.statuses.offset);
            statuses = reinterpret_cast<int32_t *>(cells_of(status_vla, L.statuses));
        }
        value_vla = slot<void *>(L.values.offset);
        values = cells_of(value_vla, L.values);
    }
    template <class T>
    T &slot(int offset) const
    {
        return *reinterpret_cast<T *>(static_cast<char *>(map) + offset);
    }
    ValueKind value_kind() const { return L.kind->values; }
    int key_att() const { return K == KeyKind::Int ? atts.ints : atts.objects; }
    int value_att() const
    {
        return K == KeyKind::Int || value_kind() == ValueKind::Int ? atts.values : atts.assoc;
    }

    int space() const { return slot<int32_t>(L.space); }
    int count() const { return slot<int32_t>(L.count); }
    int size() const { return slot<int32_t>(L.size); }
    void set_counts(int space, int count, int size) const
    {
        OM__log_for_write(map);
        slot<int32_t>(L.space) = space;
        slot<int32_t>(L.count) = count;
        slot<int32_t>(L.size) = size;
    }
    static intptr_t tombstone()
    {
        return K == KeyKind::Object ? reinterpret_cast<intptr_t>(OM_ask_tombstone()) : intptr_t(OM_ask_tombstone_tag());
    }
    static uint32_t hash(intptr_t k)
    {
        if constexpr (K == KeyKind::Object)
            return OM_hash_identity(reinterpret_cast<void *>(k));
        else
            return OM_hash_int(int(k));
    }
    om_hash::Cell state(int i) const
    {
        if constexpr (K == KeyKind::Int) {
            return om_map::cell_of_status(om_map::status_at(statuses, i));
        } else {
            const intptr_t k = key(i);
            return k == 0 ? om_hash::Cell::Empty : k == tombstone() ? om_hash::Cell::Deleted : om_hash::Cell::Live;
        }
    }
    intptr_t key(int i) const
    {
        if constexpr (K == KeyKind::Object)
            return reinterpret_cast<intptr_t *>(keys)[i];
        else if constexpr (K == KeyKind::Tag)
            return intptr_t(reinterpret_cast<uint32_t *>(keys)[i]);
        else
            return reinterpret_cast<int32_t *>(keys)[i];
    }
    void write_key(int i, intptr_t k) const
    {
        OM__log_for_write(key_vla);
        if constexpr (K == KeyKind::Object)
            reinterpret_cast<intptr_t *>(keys)[i] = k;
        else
            reinterpret_cast<int32_t *>(keys)[i] = int32_t(k);
    }
    void write_status(int i, int status) const
    {
        OM__log_for_write(status_vla);
        om_map::set_status(statuses, i, status);
    }
    void make_live(int i, intptr_t k) const
    {
        if constexpr (K == KeyKind::Int)
            write_status(i, om_map::kAlive);
        write_key(i, k);
    }
    void make_deleted(int i) const
    {
        if constexpr (K == KeyKind::Int)
            write_status(i, om_map::kDeleted);
        else
            write_key(i, tombstone());
    }
    static void check_key(intptr_t k)
    {
        if (K == KeyKind::Int || MACH__checking_level == 0)
            return;
        if (k == 0)
            KV_INTERNAL(K == KeyKind::Object ? "Assertion failed: object != NULL" : "Assertion failed: object != NULL_TAG");
        if (k == tombstone())
            KV_INTERNAL("Assertion failed: object != tombstone");
    }
    void clear_keys() const
    {
        if (!key_vla)
            return;
        OM__log_for_write(key_vla);
        std::memset(keys, 0, size_t(vla_length(key_vla)) * (K == KeyKind::Object ? sizeof(void *) : 4));
    }
    void new_keys(int space)
    {
        OM_set_array_length(map, key_att(), space, 0, nullptr);
        if constexpr (K == KeyKind::Int)
            OM_set_array_length(map, atts.statuses, space / om_map::kCellsPerWord, 0, nullptr);
        take_arrays();
        if constexpr (K == KeyKind::Int) {
            OM__log_for_write(status_vla);
            for (int i = 0; i < space / om_map::kCellsPerWord; ++i)
                statuses[i] = int32_t(om_map::kEmptyWord);
        }
    }
    intptr_t value(int i) const
    {
        if (value_kind() == ValueKind::Object)
            return reinterpret_cast<intptr_t *>(values)[i];
        if (value_kind() == ValueKind::Tag)
            return intptr_t(reinterpret_cast<uint32_t *>(values)[i]);
        return reinterpret_cast<int32_t *>(values)[i];
    }
    void set_value(int i, intptr_t v) const
    {
        OM__log_for_write(value_vla);
        if (value_kind() == ValueKind::Object)
            reinterpret_cast<intptr_t *>(values)[i] = v;
        else
            reinterpret_cast<int32_t *>(values)[i] = int32_t(v);
    }
    Saved copy_values() const
    {
        const int n = vla_length(value_vla);
        Saved saved(size_t(n > 0 ? n : 0));
        for (int i = 0; i < n; ++i)
            saved[size_t(i)] = value(i);
        return saved;
    }
    void value_length(int n)
    {
        if (value_vla) {
            OM__log_for_write(value_vla);
            std::memset(values, 0, size_t(vla_length(value_vla)) * width(value_kind()));
        }
        OM_set_array_length(map, value_att(), n, 0, nullptr);
        take_arrays();
    }
    /* Whether the arrays are there and big enough to be worth fetching ahead. */
    bool fetchable() const { return values && keys && uint32_t(space()) >= uint32_t(om_hash::kMinSpace); }
    /* Starts fetching a cell's key and state, and its value. Fetching reads nothing. */
    void fetch_cell(uint32_t cell, bool key, bool value) const
    {
        if (value)
            __builtin_prefetch(values + size_t(cell) * width(value_kind()));
        if (!key)
            return;
        __builtin_prefetch(keys + size_t(cell) * (K == KeyKind::Object ? sizeof(void *) : 4));
        if (statuses)
            __builtin_prefetch(statuses + cell / om_map::kCellsPerWord);
    }
    /* Starts fetching the cells a probe for k is likely to read beyond the first key cell: the
       value of the first cell (where most keys sit) and the key and state of the second, so that
       they are in flight while the first key is compared. */
    void prefetch_probe(intptr_t k) const
    {
        if (!fetchable())
            return;
        const auto n = uint32_t(space());
        const uint32_t h = hash(k), first = om_hash::first_cell(h, n);
        fetch_cell(first, false, true);
        fetch_cell((first + om_hash::step(h, n)) & (n - 1), true, false);
    }
    /* Starts fetching the key and value cells where an insert of k will look first. */
    void prefetch_insert(intptr_t k) const
    {
        if (fetchable())
            fetch_cell(om_hash::first_cell(hash(k), uint32_t(space())), true, true);
    }
    void move_value(int cell, const Saved &saved, int old_cell) const { set_value(cell, saved[size_t(old_cell)]); }

    /* Stub references naming a key or value cell, taken before a rebuild clears the cells: the
       reference records themselves are kept (not looked up again by holder and offset, which a
       resized array keeping its address would make ambiguous) and each is pointed at its
       entry's new cell when the entry moves. A nested rebuild (a re-insert growing the table)
       keeps its own list above the outer one's. */
    struct Moving {
        OM_stub_reference_s *ref;
        int old_cell;
        bool key;
    };
    std::vector<std::vector<Moving>> moving{};

    void take_references()
    {
        std::vector<Moving> found;
        /* Only an array marked as holding stub pointers is looked at: the cells of any other
           are not read as objects (a map may hold words that are no objects at all). */
        auto holds_stubs = [](const void *vla) {
            return vla && (static_cast<const OM_object_t *>(vla)->om_flags & OM_stub_pointer_flag) != 0;
        };
        const bool stub_keys = K == KeyKind::Object && keys && holds_stubs(key_vla);
        const bool stub_values = value_kind() == ValueKind::Object && values && holds_stubs(value_vla);
        for (int i = 0; i < space(); ++i) {
            if (state(i) != om_hash::Cell::Live)
                continue;
            if (stub_keys && i < vla_length(key_vla))
                take_reference(found, key(i), key_vla, keys, i, true);
            if (stub_values && i < vla_length(value_vla))
                take_reference(found, value(i), value_vla, values, i, false);
        }
        moving.push_back(std::move(found));
    }
    void references_done()
    {
        if (!moving.empty())
            moving.pop_back();
    }
    static void take_reference(std::vector<Moving> &found, intptr_t word, void *vla, const char *first, int i, bool key)
    {
        auto *stub = reinterpret_cast<OM_stub_s *>(word);
        if (!word || !OM_is_stub(stub))
            return;
        const int offset = int(first - static_cast<const char *>(vla)) + i * int(sizeof(void *));
        if (OM_stub_reference_s *ref = OM__find_stub_reference(stub, vla, offset))
            found.push_back(Moving{ref, i, key});
    }
    void references_moved(int old_cell, int new_cell)
    {
        if (moving.empty())
            return;
        std::vector<Moving> &pending = moving.back();
        for (size_t k = 0; k < pending.size();) {
            if (pending[k].old_cell != old_cell) {
                ++k;
                continue;
            }
            void *holder = pending[k].key ? key_vla : value_vla;
            const char *first = pending[k].key ? keys : values;
            OM_stub_reference_s *ref = pending[k].ref;
            OM__log_for_write(ref);
            ref->object = static_cast<OM_object_t *>(holder);
            ref->offset = int(first - static_cast<const char *>(holder)) + new_cell * int(sizeof(void *));
            auto *h = static_cast<OM_object_t *>(holder);
            if ((h->om_flags & OM_stub_pointer_flag) == 0) {
                OM__log_for_write(holder);
                h->om_flags |= OM_stub_pointer_flag;
            }
            pending.erase(pending.begin() + std::ptrdiff_t(k));
        }
    }

    /* A key or value word as the cells hold it: ints sign-extended, tags as unsigned 32 bits. */
    static intptr_t key_word(intptr_t k)
    {
        return K == KeyKind::Int ? intptr_t(int32_t(k)) : K == KeyKind::Tag ? intptr_t(uint32_t(k)) : k;
    }
    intptr_t value_word(intptr_t v) const
    {
        return value_kind() == ValueKind::Int ? intptr_t(int32_t(v))
               : value_kind() == ValueKind::Tag ? intptr_t(uint32_t(v))
                                                : v;
    }
};

/* Runs f on the host of a map, made for the key kind of its class. */
template <class F>
decltype(auto) with_host(void *map, F &&f)
{
    const Offsets L = offsets_of(map);
    switch (L.kind->keys) {
    case KeyKind::Int: {
        Host<KeyKind::Int> t(map, L);
        return f(t);
    }
    case KeyKind::Object: {
        Host<KeyKind::Object> t(map, L);
        return f(t);
    }
    case KeyKind::Tag:
        break;
    }
    Host<KeyKind::Tag> t(map, L);
    return f(t);
}
template <class H>
using IndexOf = om_map::Index<H>;

[[noreturn]] void raise_conflict(const MapKind &k, intptr_t key, intptr_t given, intptr_t present)
{
    auto as_ptr = [](intptr_t v) { return reinterpret_cast<void *>(v); };
    if (k.keys == KeyKind::Object)
        KV_RAISE(580100, k.message, as_ptr(key), as_ptr(given), as_ptr(present));
    if (k.values == ValueKind::Object) {
        if (k.keys == KeyKind::Int)
            KV_RAISE(580100, k.message, int(key), as_ptr(given), as_ptr(present));
        KV_RAISE(580100, k.message, unsigned(key), as_ptr(given), as_ptr(present));
    }
    if (k.keys == KeyKind::Int)
        KV_RAISE(580100, k.message, int(key), int(given), int(present));
    if (k.values == ValueKind::Tag)
        KV_RAISE(580100, k.message, unsigned(key), unsigned(given), unsigned(present));
    KV_RAISE(580100, k.message, unsigned(key), int(given), int(present));
}

/* ---- the slots ---- */

/* A field of any object by attribute id, for the slots that serve classes of no common kind. */
char *field_of(void *object, int attribute)
{
    return static_cast<char *>(object) + OM_ask_attribute_p(isa_of(object), attribute)->offset;
}

int index_size(void *index) { return *reinterpret_cast<int32_t *>(field_of(index, atts.size)); }
kv_logical index_key_present(void *index, Key key)
{
    return with_host(index, [key](auto &t) {
        return IndexOf<std::decay_t<decltype(t)>>::find(t, t.key_word(key), om_map::kLookup, nullptr) != -1;
    });
}
int index_find(void *index, Key key, int mode, kv_logical *inserted)
{
    return with_host(index, [=](auto &t) {
        bool fresh = false;
        const int cell = IndexOf<std::decay_t<decltype(t)>>::find(t, t.key_word(key), mode, &fresh);
        if (inserted && mode == om_map::kInsert)
            *inserted = fresh;
        return cell;
    });
}
int index_cell_status(void *index, int cell)
{
    void *statuses = *reinterpret_cast<void **>(field_of(index, atts.statuses));
    return om_map::status_at(reinterpret_cast<int32_t *>(cells_of(statuses)), cell);
}
void abstract_copy(void *index)
{
    KV_INTERNAL("Attempt to invoke abstract method copy_associated_objects on %s &%p",
                OM_ask_class_name(static_cast<OM_storable_head_t *>(index)->isa), index);
}
void abstract_set_object(void *index, int, void *, int)
{
    KV_INTERNAL("Attempt to invoke abstract method set_associated_object on %s &%p",
                OM_ask_class_name(static_cast<OM_storable_head_t *>(index)->isa), index);
}
void abstract_set_length(void *index, int)
{
    KV_INTERNAL("Attempt to invoke abstract method set_associated_length on %s &%p",
                OM_ask_class_name(static_cast<OM_storable_head_t *>(index)->isa), index);
}
void nothing(void *, ...) {}

/* Initialisers: an empty table of 16 cells with 16 value cells. */
void init_index(void *index)
{
    OM_init_tagged_object(index, nullptr);
    with_host(index, [](auto &t) {
        t.set_counts(om_hash::kMinSpace, 0, 0);
        t.value_length(om_hash::kMinSpace);
        t.new_keys(om_hash::kMinSpace);
    });
}

/* An index read from a file or copied: checked, then rebuilt for its size (object and tag keys
   are placed by addresses and tag values that the new session gives anew). */
void index_rebuild(void *index)
{
    with_host(index, [index](auto &t) {
        const char *fault =
            om_map::loaded_index_fault(t.space(), vla_length(t.key_vla), 0, false, t.size(), t.count());
        if (!fault && vla_length(t.value_vla) != t.space())
            fault = "the value array does not have space cells";
        if (fault)
            KV_INTERNAL("map &%p read from a file is not sound: %s", index, fault);
        IndexOf<std::decay_t<decltype(t)>>::rebuild(t, t.size());
    });
}

/* An int index read from a file is used as it stands: its counts, arrays and statuses are
   checked, and a map that breaks them is refused. */
void int_index_validate(void *index)
{
    with_host(index, [index](auto &t) {
        const char *fault = om_map::loaded_index_fault(t.space(), vla_length(t.key_vla), vla_length(t.status_vla),
                                                       true, t.size(), t.count());
        if (!fault && vla_length(t.value_vla) != t.space())
            fault = "the value array does not have space cells";
        if (!fault)
            fault = om_map::loaded_statuses_fault(t.statuses, t.space(), t.size(), t.count());
        if (fault)
            KV_INTERNAL("map &%p read from a file is not sound: %s", index, fault);
    });
}

void map_insert(void *map, Key key, Key value)
{
    with_host(map, [key, value](auto &t) {
        const intptr_t k = t.key_word(key), v = t.value_word(value);
        bool inserted = false;
        const int cell = IndexOf<std::decay_t<decltype(t)>>::find(t, k, om_map::kInsert, &inserted);
        if (inserted) {
            t.set_value(cell, v);
            return;
        }
        const intptr_t present = t.value(cell);
        if (present != v)
            raise_conflict(*t.L.kind, k, v, present);
    });
}
void map_replace(void *map, Key key, Key value)
{
    with_host(map, [key, value](auto &t) {
        t.set_value(IndexOf<std::decay_t<decltype(t)>>::find(t, t.key_word(key), om_map::kInsert, nullptr), value);
    });
}
Key map_lookup(void *map, Key key)
{
    return with_host(map, [key](auto &t) -> Key {
        t.prefetch_probe(t.key_word(key));
        const int cell = IndexOf<std::decay_t<decltype(t)>>::find(t, t.key_word(key), om_map::kLookup, nullptr);
        return cell < 0 ? 0 : t.value(cell);
    });
}
void map_delete(void *map, Key key)
{
    with_host(map, [key](auto &t) {
        const int cell = IndexOf<std::decay_t<decltype(t)>>::find(t, t.key_word(key), om_map::kRemove, nullptr);
        if (cell >= 0)
            t.set_value(cell, 0);
    });
}
using WalkFn = kv_logical (*)(Key, Key, void *);
struct UserWalk {
    OM_map_fn_t object_fn;
    OM_tag_map_fn_t tag_fn;
    void *data;
};
kv_logical object_trampoline(Key k, Key v, void *data)
{
    auto *w = static_cast<UserWalk *>(data);
    return w->object_fn(reinterpret_cast<void *>(k), reinterpret_cast<void *>(v), w->data);
}
kv_logical tag_trampoline(Key k, Key v, void *data)
{
    auto *w = static_cast<UserWalk *>(data);
    return w->tag_fn(TAG_t(k), TAG_t(v), w->data);
}
/* Takes the map's table and its bounds anew at every cell: a callback that changes the map
   never makes the walk read outside the table. */
kv_logical map_walk(void *map, WalkFn function, void *data)
{
    for (int i = 0;; ++i) {
        const int step = with_host(map, [i, function, data](auto &t) {
            if (i >= t.space())
                return 0;
            return t.state(i) == om_hash::Cell::Live && function(t.key(i), t.value(i), data) ? 1 : 2;
        });
        if (step != 2)
            return step;
    }
}
/* Fills at most size entries, and raises when the live keys are not size, at every level. */
int map_flatten(void *map, Key **keys, Key **values)
{
    return with_host(map, [keys, values](auto &t) {
        const int size = t.size();
        Key *k = keys ? static_cast<Key *>(SM_alloc(int(sizeof(Key)) * (size > 0 ? size : 1))) : nullptr;
        Key *v = values ? static_cast<Key *>(SM_alloc(int(sizeof(Key)) * (size > 0 ? size : 1))) : nullptr;
        int j = 0;
        for (int i = 0; i < t.space(); ++i) {
            if (t.state(i) != om_hash::Cell::Live)
                continue;
            if (j < size) {
                if (k)
                    k[j] = t.key(i);
                if (v)
                    v[j] = t.value(i);
            }
            ++j;
        }
        if (j != size) {
            if (k)
                SM_free(k);
            if (v)
                SM_free(v);
            KV_INTERNAL("Assertion failed: j == self->size");
        }
        if (keys)
            *keys = k;
        if (values)
            *values = v;
        return size;
    });
}
void *copy_values(void *map)
{
    return with_host(map, [](auto &t) -> void * {
        const std::vector<intptr_t> s = t.copy_values();
        auto *block = static_cast<intptr_t *>(SM_alloc(int(sizeof(intptr_t) * (s.size() + 1))));
        std::memcpy(block, s.data(), s.size() * sizeof(intptr_t));
        return block;
    });
}
void set_value_from(void *map, int cell, void *copy, int old_cell)
{
    with_host(map, [=](auto &t) { t.set_value(cell, static_cast<intptr_t *>(copy)[old_cell]); });
}
void set_value_length(void *map, int n)
{
    with_host(map, [n](auto &t) { t.value_length(n); });
}

/* ---- descriptor tables ---- */

struct Tables {
    Word pub[50] = {};
    Word prot[19] = {};
    Word priv[OM_PRIVATE_DESCRIPTOR_WORDS] = {};
    Word init[3] = {};
    Word creator[3] = {};
    bool done = false;
    int pub_words, prot_words;
};

/* A post_load or post_copy dispatcher of the index classes: runs every implementation from the
   object's class up, base first, as the meta classes' dispatchers do. */
struct Cascade {
    Word *table;
    int slot;
    bool done;
    int n;
    OM_method_fn_t *fns;
};

struct MethodsState {
    Tables index, tag_index, object_index, int_index;
    Tables maps[6];
    /* post_load of the tag and object indexes, then their post_copy, then the int index's
       post_load */
    Cascade cascades[5];
    bool done = false;
};
MethodsState methods;

template <int Which>
void cascade(void *object)
{
    Cascade &C = methods.cascades[Which];
    if (!C.done) {
        OM_init_cascading_method(C.table, 5 * int(sizeof(Word)), C.slot * int(sizeof(Word)), OM_methodic_object_c,
                                 false, &C.n, &C.fns);
        UNDO_save_bytes(&C.done, int(sizeof C.done));
        C.done = true;
    }
    for (int i = 0; i < C.n; ++i)
        reinterpret_cast<void (*)(void *)>(C.fns[i])(object);
}

template <class F>
void fill(Tables &t, int class_id, int superclass_id, int pub_words, int prot_words, bool creator, F overrides)
{
    t.pub_words = pub_words;
    t.prot_words = prot_words;
    if (t.done) {
        OM_set_class_descriptor(class_id, t.pub);
        return;
    }
    constexpr int w = int(sizeof(Word));
    OM_init_class_descriptor(class_id, superclass_id, pub_words * w, t.pub, prot_words * w, t.prot,
                             int(sizeof t.priv), t.priv, 3 * w, t.init, creator ? 3 * w : 0,
                             creator ? t.creator : nullptr);
    overrides(t);
    UNDO_save_bytes(&t.done, int(sizeof t.done));
    t.done = true;
}

template <int *ClassId>
void *create_map()
{
    void *map = OM_create_object(*ClassId);
    auto *table = static_cast<Word *>(static_cast<OM_tagged_head_t *>(map)->om_method_descriptor);
    if (!table)
        table = OM_ask_class_descriptor(*ClassId);
    reinterpret_cast<void (*)(void *)>(static_cast<Word *>(table[6])[2])(map);
    return map;
}

void *create_of(int class_id) { return OM__create_map_of_class(class_id); }

Word *public_table(void *map)
{
    auto *table = static_cast<Word *>(static_cast<OM_tagged_head_t *>(map)->om_method_descriptor);
    return table ? table : OM_ask_class_descriptor(static_cast<OM_storable_head_t *>(map)->isa);
}
template <class R, class... A>
R call(void *map, int slot, A... args)
{
    return reinterpret_cast<R (*)(void *, A...)>(public_table(map)[slot])(map, args...);
}

void init_methods()
{
    find_atts();
    auto index_overrides = [](Tables &t) {
        t.pub[8] = fw(nothing);
        t.pub[9] = fw(nothing);
        t.pub[42] = fw(index_size);
        t.prot[14] = fw(abstract_copy);
        t.prot[15] = fw(abstract_set_object);
        t.prot[16] = fw(abstract_set_length);
        t.init[2] = fw(init_index);
    };
    fill(methods.index, OM_index_for_map_c, OM_tagged_object_c, 43, 17, false, index_overrides);
    auto keyed = [](Cascade &load, Cascade &copy, void (*load_fn)(void *), void (*copy_fn)(void *)) {
        return [&load, &copy, load_fn, copy_fn](Tables &t) {
            t.pub[43] = fw(index_key_present);
            t.prot[17] = fw(index_find);
            t.init[2] = fw(init_index);
            t.priv[2] = fw(load_fn);
            t.priv[3] = fw(index_rebuild);
            t.priv[10] = fw(copy_fn);
            t.priv[11] = fw(index_rebuild);
            load.table = t.pub;
            load.slot = 3;
            copy.table = t.pub;
            copy.slot = 11;
        };
    };
    fill(methods.tag_index, OM_index_for_tag_map_c, OM_index_for_map_c, 44, 18, false,
         keyed(methods.cascades[0], methods.cascades[2], cascade<0>, cascade<2>));
    fill(methods.object_index, OM_index_for_object_map_c, OM_index_for_map_c, 44, 18, false,
         keyed(methods.cascades[1], methods.cascades[3], cascade<1>, cascade<3>));
    fill(methods.int_index, OM_index_for_int_map_c, OM_index_for_map_c, 44, 19, false, [](Tables &t) {
        t.pub[43] = fw(index_key_present);
        t.prot[17] = fw(index_find);
        t.prot[18] = fw(index_cell_status);
        t.init[2] = fw(init_index);
        t.priv[2] = fw(cascade<4>);
        t.priv[3] = fw(int_index_validate);
        methods.cascades[4].table = t.pub;
        methods.cascades[4].slot = 3;
    });
    void *(*creators[6])() = {create_map<&OM_int_map_c>,     create_map<&OM_int_object_map_c>,
                              create_map<&OM_object_map_c>,  create_map<&OM_tag_int_map_c>,
                              create_map<&OM_tag_map_c>,     create_map<&OM_tag_object_map_c>};
    for (int i = 0; i < 6; ++i) {
        const MapKind &k = kKinds[i];
        const int super = k.keys == KeyKind::Int ? OM_index_for_int_map_c
                          : k.keys == KeyKind::Tag ? OM_index_for_tag_map_c
                                                   : OM_index_for_object_map_c;
        auto *creator = creators[i];
        fill(methods.maps[i], *k.class_id, super, 50, k.keys == KeyKind::Int ? 19 : 18, true, [creator](Tables &t) {
            t.pub[44] = fw(map_insert);
            t.pub[45] = fw(map_replace);
            t.pub[46] = fw(map_lookup);
            t.pub[47] = fw(map_delete);
            t.pub[48] = fw(map_walk);
            t.pub[49] = fw(map_flatten);
            t.prot[14] = fw(copy_values);
            t.prot[15] = fw(set_value_from);
            t.prot[16] = fw(set_value_length);
            t.creator[2] = fw(creator);
        });
    }
}

/* ---- object keys that become stubs, and stub keys that become their objects ---- */

/* Whether an object is a map keyed by objects (its index is an object index). */
bool object_keyed(const void *object)
{
    const int isa = isa_of(object);
    return OM_index_for_object_map_c > 0 && isa > 0 && isa < OM_number_of_classes &&
           OM_is_subclass(isa, OM_index_for_object_map_c);
}

/* The byte offset of cell i of an array whose first element is at first. */
int cell_byte_offset(const void *vla, const char *first, int i)
{
    return int(first - static_cast<const char *>(vla)) + i * int(sizeof(void *));
}

/* The entry of key cell from goes under the hash of key (the key the cell holds, or is to hold):
   the cell is deleted and key inserted again with the entry's value. A stub value's reference
   follows the value to its new cell. A null or tombstone key leaves the entry deleted (and a stub
   value gives up its reference). Returns the entry's new cell, or -1. */
int replace_entry(Host<KeyKind::Object> &t, int from, intptr_t key)
{
    const intptr_t value = t.value(from);
    void *const old_values = t.value_vla;
    const int old_offset = cell_byte_offset(old_values, t.values, from);
    OM_stub_s *value_stub = nullptr;
    if (value && OM_is_stub(reinterpret_cast<void *>(value)) &&
        OM__find_stub_reference(reinterpret_cast<OM_stub_s *>(value), old_values, old_offset))
        value_stub = reinterpret_cast<OM_stub_s *>(value);
    t.make_deleted(from);
    t.set_counts(t.space(), t.count(), t.size() - 1);
    t.set_value(from, 0);
    if (key == 0 || key == t.tombstone()) {
        if (value_stub)
            OM_delete_stub_reference_from(value_stub, old_values, old_offset);
        return -1;
    }
    bool inserted = false;
    const int to = IndexOf<Host<KeyKind::Object>>::find(t, key, om_map::kInsert, &inserted);
    if (!inserted) {
        /* The key has an entry already (its object and its stub were both keys): that entry stays. */
        if (value_stub)
            OM_delete_stub_reference_from(value_stub, old_values, old_offset);
        return -1;
    }
    t.set_value(to, value);
    if (value_stub)
        OM_fixup_stub_reference(value_stub, old_values, old_offset, t.value_vla,
                                cell_byte_offset(t.value_vla, t.values, to));
    return to;
}

} // namespace

void OM__prefetch_map_insert(void *map, void *key)
{
    with_host(map, [key](auto &t) { t.prefetch_insert(t.key_word(reinterpret_cast<Key>(key))); });
}

bool OM__is_object_map_key_slot(const void *object, const OM_attribute_s *attribute)
{
    return object_keyed(object) && attribute && attribute->offset == offsets_of(object).keys.offset;
}

void OM__object_map_swap_key(void *map, void *key, void *replacement, void **new_holder, int *new_offset)
{
    *new_holder = nullptr;
    *new_offset = -1;
    if (!object_keyed(map) || !key)
        return;
    Host<KeyKind::Object> t(map, offsets_of(map));
    const int cell = IndexOf<Host<KeyKind::Object>>::find(t, reinterpret_cast<intptr_t>(key), om_map::kLookup, nullptr);
    if (cell < 0)
        return;
    const int to = replace_entry(t, cell, reinterpret_cast<intptr_t>(replacement));
    if (to >= 0) {
        *new_holder = t.key_vla;
        *new_offset = cell_byte_offset(t.key_vla, t.keys, to);
    }
}

void OM__object_map_cell_replaced(void *holder, int offset)
{
    void *owner = OM__pointer_vla_owner(holder);
    if (!owner || !object_keyed(owner))
        return;
    Host<KeyKind::Object> t(owner, offsets_of(owner));
    if (t.key_vla != holder || !t.keys)
        return;
    const int first = cell_byte_offset(holder, t.keys, 0);
    if (offset < first || (offset - first) % int(sizeof(void *)) != 0)
        return;
    const int i = (offset - first) / int(sizeof(void *));
    if (i >= t.space() || i >= vla_length(t.key_vla))
        return;
    const intptr_t key = t.key(i);
    if (key && OM_is_stub(reinterpret_cast<void *>(key)))
        return; /* its stub reference names this cell: it stays */
    replace_entry(t, i, key);
}

void *OM__create_map_of_class(int class_id)
{
    Word *table = OM_ask_class_descriptor(class_id);
    if (!table || !table[7])
        KV_INTERNAL("OM_maps: class %s has no creator", OM_ask_class_name(class_id));
    return reinterpret_cast<void *(*)()>(static_cast<Word *>(table[7])[2])();
}

extern "C" {

KV_API void OM_maps_init_methods(kv_logical force)
{
    kv::boundary([force] {
        if (methods.done && !force)
            return;
        init_methods();
        OM__maps_init_derived_methods();
        UNDO_save_bytes(&methods.done, int(sizeof methods.done));
        methods.done = true;
    });
}

KV_API void *OM_create_int_map(void) { return create_of(OM_int_map_c); }
KV_API void *OM_create_int_object_map(void) { return create_of(OM_int_object_map_c); }
KV_API void *OM_create_object_map(void) { return create_of(OM_object_map_c); }
KV_API void *OM_create_map(void) { return create_of(OM_object_map_c); }
KV_API void *OM_create_tag_int_map(void) { return create_of(OM_tag_int_map_c); }
KV_API void *OM_create_tag_map(void) { return create_of(OM_tag_map_c); }
KV_API void *OM_create_tag_object_map(void) { return create_of(OM_tag_object_map_c); }

KV_API void OM_insert_into_map(void *map, void *key, void *value) { call<void>(map, 44, Key(key), Key(value)); }
KV_API void OM_replace_in_map(void *map, void *key, void *value) { call<void>(map, 45, Key(key), Key(value)); }
KV_API void *OM_lookup_in_map(void *map, void *key) { return reinterpret_cast<void *>(call<Key>(map, 46, Key(key))); }
KV_API void OM_delete_from_map(void *map, void *key) { call<void>(map, 47, Key(key)); }
KV_API kv_logical OM_for_all_in_map(void *map, OM_map_fn_t function, void *data)
{
    UserWalk w{function, nullptr, data};
    return kv::boundary([&] {
        OM__WalkScope listed;
        return call<kv_logical>(map, 48, WalkFn(object_trampoline), static_cast<void *>(&w));
    });
}
KV_API kv_logical OM_for_all_in_tag_map(void *map, OM_tag_map_fn_t function, void *data)
{
    UserWalk w{nullptr, function, data};
    return kv::boundary([&] {
        OM__WalkScope listed;
        return call<kv_logical>(map, 48, WalkFn(tag_trampoline), static_cast<void *>(&w));
    });
}
KV_API int OM_flatten_tag_map(void *map, int *count, TAG_t **keys, TAG_t **values)
{
    Key *k = nullptr, *v = nullptr;
    const int n = call<int>(map, 49, keys ? &k : static_cast<Key **>(nullptr), values ? &v : static_cast<Key **>(nullptr));
    auto narrow = [n](Key *wide, TAG_t **out) {
        if (!out)
            return;
        auto *tags = static_cast<TAG_t *>(SM_alloc(int(sizeof(TAG_t)) * (n > 0 ? n : 1)));
        for (int i = 0; i < n; ++i)
            tags[i] = TAG_t(wide[i]);
        SM_free(wide);
        *out = tags;
    };
    narrow(k, keys);
    narrow(v, values);
    if (count)
        *count = n;
    return n;
}
KV_API void OM_insert_into_tag_map(void *map, TAG_t key, TAG_t value) { call<void>(map, 44, Key(key), Key(value)); }
KV_API void OM_replace_in_tag_map(void *map, TAG_t key, TAG_t value) { call<void>(map, 45, Key(key), Key(value)); }
KV_API TAG_t OM_lookup_in_tag_map(void *map, TAG_t key) { return TAG_t(call<Key>(map, 46, Key(key))); }
KV_API void OM_delete_from_tag_map(void *map, TAG_t key) { call<void>(map, 47, Key(key)); }
KV_API int OM_map_size(void *map) { return call<int>(map, 42); }

} // extern "C"
