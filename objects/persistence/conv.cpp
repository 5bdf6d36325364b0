/*
 * Conversion of old classes and attributes: ids and tables of the classes and attributes of old
 * schema versions, and the element converters between attribute types.
 *
 * How it works
 *  - Old class ids count down from -5 (ids -1 to -4 are never given). A counter holds the next id
 *    (-5 at start); the smallest id given is one above it. The old class table holds the class
 *    record of id c at index -5 - c; it is made with 128 entries at the first old class and
 *    doubled whenever the next index reaches its capacity (the old block is freed once the
 *    change is final, the new one when it is undone).
 *  - Old attribute ids count down from -1 on a second counter. An old attribute without id gets
 *    the next; one with an id keeps it (positive ids are current attributes that old classes
 *    inherit). An old id at or below the counter was never given and is refused.
 *  - The conversion attribute table maps (class id, attribute id) to the attribute record and
 *    its byte offset in objects of that class: 4096 buckets chained through the entries, the
 *    bucket ((-5 - class) x 31 XOR attribute) AND 4095 computed on unsigned 32-bit integers (no
 *    signed overflow for any id), new entries at the front of their bucket. Old classes may share
 *    attribute records with current classes, so offsets live here, not in the records.
 *  - Every write to the state goes through the undo journal: bytes are saved before they are
 *    written, new blocks are freed when undone, replaced blocks freed only once final. A failed
 *    read of an old file therefore rolls the tables back with the objects.
 *  - The rest of the object manager reaches old classes through hooks that CONV_init_module
 *    fills: the class record of a negative id, the validity test, the attribute record, the
 *    attribute ids and offsets of a layout in conversion mode, the old class id of a loaded class
 *    and the deletion of a current class.
 *  - Element converters: a 20 x 20 table indexed [stored type][receiving type]. The diagonal is
 *    empty (the value is taken as it is); the numeric conversions below have converters; every
 *    other cell raises 780008. A value out of the target's range raises at the first such
 *    element, those before it converted already.
 *
 * Invariants between calls: next_class_id < -4; every id in [next_class_id + 1, -5] has its
 * record at index -5 - id of a table whose capacity exceeds that index; next_attribute_id < 0.
 *
 * Process state: the module root (CONV__module_root, one persistent block); its absence means
 * the module has not started.
 */
#include "objects/persistence/conv_internal.h"

#include <torvo/conv.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om_access.h>
#include <torvo/om_file.h>
#include <torvo/sm.h>
#include <torvo/undo.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <type_traits>
#include <vector>

#include "foundation/error_internal.h"
#include "foundation/kvfpe_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_classlife_internal.h"

CONV__module_root_t *CONV__module_root = nullptr;

namespace {

/* ---- the journal ------------------------------------------------------------------------------ */

void free_block(void *block) { SM_free(block); }

/* Saves the bytes of a field before it is written. */
template <class T>
void save(T &field)
{
    UNDO_save_bytes(&field, int(sizeof field));
}

/* A new persistent block, freed when the change is undone. */
void *new_block(size_t size)
{
    void *block = SM_alloc_persistent(int(size));
    std::memset(block, 0, size);
    UNDO_set_handler(block, free_block, nullptr);
    return block;
}

/* ---- element converters ----------------------------------------------------------------------- */

template <class T>
T load(const void *from, int i)
{
    T v;
    std::memcpy(&v, static_cast<const char *>(from) + size_t(i) * sizeof(T), sizeof v);
    return v;
}

template <class T>
void store(void *to, int i, T v)
{
    std::memcpy(static_cast<char *>(to) + size_t(i) * sizeof(T), &v, sizeof v);
}

/* The guard of element types that are not floating: none. */
struct NoGuard {};

/* Each element of From taken to To by f, which may raise for the element's value. Values of
   floating types come from files and may be NaNs: they are compared and converted with the
   floating-point traps held off, so that a NaN is in no range and becomes a quiet NaN. */
template <class From, class To, class F>
void each(int count, const void *from, void *to, F f)
{
    [[maybe_unused]] std::conditional_t<std::is_floating_point_v<From> || std::is_floating_point_v<To>,
                                        kv::QuietFloatingPoint, NoGuard>
        quiet;
    for (int i = 0; i < count; ++i)
        store<To>(to, i, f(load<From>(from, i)));
}

void short_to_byte(int n, const void *from, void *to)
{
    each<int16_t, uint8_t>(n, from, to, [](int16_t v) {
        if (v < 0 || v > 255)
            KV_RAISE(CONV_out_of_byte_range, "short value %d is outside byte range", int(v));
        return uint8_t(v);
    });
}

void int_to_byte(int n, const void *from, void *to)
{
    each<int32_t, uint8_t>(n, from, to, [](int32_t v) {
        if (v < 0 || v > 255)
            KV_RAISE(CONV_out_of_byte_range, "int value %d is outside byte range", v);
        return uint8_t(v);
    });
}

void int_to_short(int n, const void *from, void *to)
{
    each<int32_t, int16_t>(n, from, to, [](int32_t v) {
        if (v < INT16_MIN || v > INT16_MAX)
            KV_RAISE(CONV_out_of_short_range, "int value %d is outside short range", v);
        return int16_t(v);
    });
}

void double_to_float(int n, const void *from, void *to)
{
    each<double, float>(n, from, to, [](double v) {
        if (v > double(FLT_MAX) || v < -double(FLT_MAX))
            KV_RAISE(CONV_out_of_float_range, "double value %f is outside float range", v);
        return float(v);
    });
}

/* Widenings and tests against 0: no value is out of range. */
template <class From, class To>
void widen(int n, const void *from, void *to)
{
    each<From, To>(n, from, to, [](From v) { return To(v); });
}

template <class From>
void to_logical(int n, const void *from, void *to)
{
    each<From, uint8_t>(n, from, to, [](From v) { return uint8_t(v != 0); });
}

void invalid_conversion(int, const void *, void *) { KV_RAISE(CONV_invalid_conversion, "Invalid conversion"); }

struct ConverterCell {
    int from, to;
    CONV_element_converter_t converter;
};

/* The cells with a conversion; a logical is one byte, a byte unsigned. */
constexpr ConverterCell kConverters[] = {
    {OM_type_short, OM_type_byte, short_to_byte},
    {OM_type_int, OM_type_byte, int_to_byte},
    {OM_type_byte, OM_type_short, widen<uint8_t, int16_t>},
    {OM_type_byte, OM_type_int, widen<uint8_t, int32_t>},
    {OM_type_int, OM_type_short, int_to_short},
    {OM_type_short, OM_type_int, widen<int16_t, int32_t>},
    {OM_type_int, OM_type_logical, to_logical<int32_t>},
    {OM_type_short, OM_type_logical, to_logical<int16_t>},
    {OM_type_byte, OM_type_logical, to_logical<uint8_t>},
    {OM_type_logical, OM_type_int, widen<uint8_t, int32_t>},
    {OM_type_logical, OM_type_short, widen<uint8_t, int16_t>},
    {OM_type_logical, OM_type_byte, widen<uint8_t, uint8_t>},
    {OM_type_double, OM_type_float, double_to_float},
    {OM_type_float, OM_type_double, widen<float, double>},
};

/* ---- texts ------------------------------------------------------------------------------------ */

constexpr ERROR_text_table_t kTexts[] = {
    {780001, "Attribute not found in class"},
    {780002, "Invalid attribute found"},
    {780003, "Class id was not allocated by the CONV module"},
    {780004, "No class was found which has the given class id"},
    {780005, "No conversion information found for the given attribute"},
    {780006, "Value out of range for conversion to a short"},
    {780007, "Value out of range for conversion to a float"},
    {780008, "Cannot convert between incompatible types"},
    {780009, "Failed to recover after retrieval failed"},
    {780010, "Failed to recover OM data after retrieval failed"},
    {780011, "Two versions of a schema are the same schema"},
    {780012, "Default schema directory is not defined"},
    {780013, "Could not find schema transmit file"},
    {780014, "Schema is already loaded"},
    {780015, "Operation invalid because schema transmit files have been already loaded"},
    {780016, "Pointer to schema is NULL"},
    {780017, "Value out of range for conversion to a byte"},
    {780018, "No CONV info for the given class lookup"},
    {0, nullptr},
};
static_assert(std::size(kTexts) == 18 + 1, "780001-780018 and the end pair");

/* ---- old classes ------------------------------------------------------------------------------ */

int smallest_class_id(const CONV__module_root_t &r) { return r.next_class_id + 1; }

bool valid_old_class_id(const CONV__module_root_t &r, int class_id)
{
    return class_id <= CONV_first_class_id && class_id >= smallest_class_id(r);
}

/* The table index of a valid old class id. */
int class_index(int class_id) { return CONV_first_class_id - class_id; }

/* Makes room for index in the old class table (128 entries at first, then doubled). */
void grow_class_table(CONV__module_root_t &r, int index)
{
    if (index < r.class_capacity)
        return;
    const int capacity = r.class_capacity == 0 ? int(CONV__first_class_capacity) : r.class_capacity * 2;
    auto **table = static_cast<OM_class_t **>(new_block(size_t(capacity) * sizeof(OM_class_t *)));
    if (r.classes) {
        std::copy_n(r.classes, r.class_capacity, table);
        UNDO_set_delayed_call(r.classes, free_block, nullptr);
    }
    save(r.classes);
    save(r.class_capacity);
    r.classes = table;
    r.class_capacity = capacity;
}

/* The class record of an old class id given, else null. */
OM_class_t *old_class(int class_id)
{
    const CONV__module_root_t *r = CONV__module_root;
    if (!r || !valid_old_class_id(*r, class_id))
        return nullptr;
    return r->classes[class_index(class_id)];
}

/* ---- attribute table -------------------------------------------------------------------------- */

/* Refuses an old attribute id that was never given (780002 with the find's text). */
void check_attribute_id(const CONV__module_root_t &r, int attribute_id)
{
    if (attribute_id <= r.next_attribute_id)
        KV_RAISE(CONV_invalid_attribute, "Attribute-id %d less than smallest allocated id %d", attribute_id,
                 r.next_attribute_id + 1);
}

/* ---- hooks of the object manager -------------------------------------------------------------- */

void allocate_class_id_hook(OM_class_t *cls) { CONV_allocate_class_id(cls); }
void class_deleted_hook(int class_id) { CONV_delete_class(class_id); }
kv_logical valid_class_id_hook(int class_id) { return CONV_valid_class_id(class_id); }
OM_attribute_t *ask_attribute_p_hook(int class_id, int attribute_id) { return CONV_ask_attribute_p(class_id, attribute_id); }
void allocate_attribute_hook(int class_id, OM_attribute_t *att) { CONV_allocate_attribute(class_id, att); }
void set_attribute_offset_hook(int class_id, int attribute_id, int offset)
{
    CONV_set_attribute_offset(class_id, attribute_id, offset);
}

void install_hooks()
{
    OM__conversion_class_hook = CONV__old_class_record;
    OM__services.conv_valid_class_id = valid_class_id_hook;
    OM__services.conv_ask_attribute_p = ask_attribute_p_hook;
    OM__services.conv_allocate_attribute = allocate_attribute_hook;
    OM__services.conv_set_attribute_offset = set_attribute_offset_hook;
    OM__class_conversion_hooks.allocate_class_id = allocate_class_id_hook;
    OM__class_conversion_hooks.class_deleted = class_deleted_hook;
}

} // namespace

/* ---- library-internal ------------------------------------------------------------------------- */

CONV__module_root_t &CONV__root()
{
    if (!CONV__module_root)
        CONV_init_module();
    return *CONV__module_root;
}

OM_class_t *CONV__old_class_record(int class_id) { return old_class(class_id); }

CONV__attribute_entry_t *CONV__find_entry(int class_id, int attribute_id, bool create)
{
    CONV__module_root_t &r = CONV__root();
    check_attribute_id(r, attribute_id);
    CONV__attribute_entry_t *&head = r.attribute_buckets[CONV__bucket_of(class_id, attribute_id)];
    for (CONV__attribute_entry_t *e = head; e; e = e->next)
        if (e->class_id == class_id && e->attribute_id == attribute_id)
            return e;
    if (!create)
        KV_RAISE(CONV_attribute_not_found, "Attribute_id %d not found in class %d", attribute_id, class_id);
    auto *e = static_cast<CONV__attribute_entry_t *>(new_block(sizeof(CONV__attribute_entry_t)));
    e->class_id = class_id;
    e->attribute_id = attribute_id;
    e->attribute = nullptr;
    e->offset = -1;
    e->next = head;
    save(head);
    head = e;
    return e;
}

CONV_element_converter_t CONV__element_converter(int from_type, int to_type)
{
    if (from_type < 0 || from_type >= CONV__n_types || to_type < 0 || to_type >= CONV__n_types)
        KV_RAISE(CONV_invalid_conversion, "Invalid conversion");
    return CONV__root().converters[from_type][to_type];
}

CONV__attribute_map_entry_t *CONV__map_against_no_class(int old_class_id, int *count)
{
    *count = 0;
    OM_class_t *cls = old_class_id < 0 ? CONV_ask_class_p(old_class_id) : OM__class_record_checked(old_class_id);
    std::vector<OM_attribute_t *> kept;
    if (const OM_pointer_vla_t *flat = cls->flat_attributes)
        for (int i = 0; i < flat->number_of_elements; ++i) {
            auto *a = static_cast<OM_attribute_t *>(const_cast<OM_pointer_vla_t *>(flat)->values()[i]);
            if (!(a->properties & OM_prop_transient))
                kept.push_back(a);
        }
    if (kept.empty())
        return nullptr;
    std::stable_sort(kept.begin(), kept.end(), [](const OM_attribute_t *a, const OM_attribute_t *b) { return a->id < b->id; });
    auto *map = static_cast<CONV__attribute_map_entry_t *>(new_block(kept.size() * sizeof(CONV__attribute_map_entry_t)));
    for (size_t i = 0; i < kept.size(); ++i) {
        const OM_attribute_t *a = kept[i];
        map[i] = CONV__attribute_map_entry_t{
            a->type, -1, a->id, 0, nullptr,
            old_class_id < CONV_first_class_id + 1 ? CONV_ask_attribute_offset(old_class_id, a->id) : a->offset,
            -1, a->properties, 0};
    }
    *count = int(kept.size());
    return map;
}

/* CONV_delete_class's work (see the header). */
static void delete_class_comparisons(int class_id)
{
    CONV__module_root_t *r = CONV__module_root;
    if (!r || r->comparison_count == 0)
        return;
    bool changed = false;
    for (int i = 0; i < r->comparison_count; ++i) {
        CONV__class_comparison_t *c = r->by_old_class[i];
        if (c->new_class_id != class_id)
            continue;
        if (MACH__checking_level >= 1 && c->old_class_id == -1)
            KV_INTERNAL("Assertion failed: class_comparison->old_class_id != OM_null_c");
        save(*c);
        if (c->map)
            UNDO_set_delayed_call(c->map, free_block, nullptr);
        int count = 0;
        c->map = CONV__map_against_no_class(c->old_class_id, &count);
        c->count = count;
        c->new_class_id = -1;
        changed = true;
    }
    if (changed) {
        save(r->comparisons_sorted);
        r->comparisons_sorted = 0;
    }
}

/* ---- exported --------------------------------------------------------------------------------- */

extern "C" {

KV_API void CONV_init_module(void)
{
    kv::boundary([] {
        if (CONV__module_root)
            return;
        auto *r = static_cast<CONV__module_root_t *>(SM_alloc_persistent(int(sizeof(CONV__module_root_t))));
        std::memset(r, 0, sizeof *r);
        r->cached_class_id = -1;
        r->next_class_id = CONV_first_class_id;
        r->next_attribute_id = -1;
        CONV__module_root = r;
        CONV__init_functions();
        CONV__init_error_table();
        install_hooks();
        CONV__init_object_convertors();
    });
}

KV_API void CONV__init_functions(void)
{
    CONV__module_root_t &r = CONV__root();
    for (int from = 0; from < CONV__n_types; ++from)
        for (int to = 0; to < CONV__n_types; ++to)
            r.converters[from][to] = from == to ? nullptr : invalid_conversion;
    for (const ConverterCell &c : kConverters)
        r.converters[c.from][c.to] = c.converter;
}

KV_API void CONV__init_error_table(void)
{
    ERROR_register_decoder_fn(CONV_ERROR_BASE, CONV_ERROR_COUNT, ERROR_decode_in_table, kTexts);
}

KV_API kv_logical CONV_valid_class_id(int class_id)
{
    const CONV__module_root_t *r = CONV__module_root;
    return r && valid_old_class_id(*r, class_id);
}

KV_API int CONV_ask_min_class_id(void)
{
    const CONV__module_root_t *r = CONV__module_root;
    return r ? smallest_class_id(*r) : CONV_first_class_id + 1;
}

KV_API void CONV_allocate_class_id(OM_class_t *class_record)
{
    kv::boundary([&] {
        CONV__module_root_t &r = CONV__root();
        save(r.next_class_id);
        const int id = r.next_class_id--;
        const int index = class_index(id);
        grow_class_table(r, index);
        save(r.classes[index]);
        r.classes[index] = class_record;
        OM__log_for_write(class_record);
        class_record->id = id;
    });
}

KV_API OM_class_t *CONV_ask_class_p(int class_id)
{
    return kv::boundary([&]() -> OM_class_t * {
        if (class_id < CONV_first_class_id + 1) {
            OM_class_t *cls = old_class(class_id);
            if (!cls)
                KV_RAISE(CONV_class_not_allocated, "class_id %d was not allocated by the CONV module", class_id);
            return cls;
        }
        if (class_id < 0 || class_id >= OM_number_of_classes || !OM_class_index || !OM_class_index[class_id])
            KV_RAISE(580039, "Bad class id %d", class_id);
        return OM_class_index[class_id];
    });
}

KV_API void CONV_allocate_attribute(int class_id, OM_attribute_t *attribute_record)
{
    kv::boundary([&] {
        CONV__module_root_t &r = CONV__root();
        int id = attribute_record->id;
        if (id == 0) {
            save(r.next_attribute_id);
            id = r.next_attribute_id--;
            OM__log_for_write(attribute_record);
            attribute_record->id = id;
        } else if (id <= r.next_attribute_id) {
            KV_RAISE(CONV_invalid_attribute, "Bad attribute-id %d, smallest allocated id %d", id, r.next_attribute_id + 1);
        }
        CONV__attribute_entry_t *e = CONV__find_entry(class_id, id, true);
        save(e->attribute);
        e->attribute = attribute_record;
    });
}

KV_API void CONV_set_attribute_offset(int class_id, int attribute_id, int offset)
{
    kv::boundary([&] {
        CONV__attribute_entry_t *e = CONV__find_entry(class_id, attribute_id, false);
        save(e->offset);
        e->offset = offset;
    });
}

KV_API int CONV_ask_attribute_offset(int class_id, int attribute_id)
{
    return kv::boundary([&] { return int(CONV__find_entry(class_id, attribute_id, false)->offset); });
}

KV_API OM_attribute_t *CONV_ask_attribute_p(int class_id, int attribute_id)
{
    return kv::boundary([&]() -> OM_attribute_t * {
        if (class_id >= 0)
            return OM_ask_attribute_p(class_id, attribute_id);
        /* Ids -1 to -4 are neither current nor old classes; typed access would hand them back
           here. */
        if (class_id > CONV_first_class_id)
            KV_RAISE(580039, "Deleted or invalid class_id %d", class_id);
        return CONV__find_entry(class_id, attribute_id, false)->attribute;
    });
}

KV_API void CONV_delete_class(int class_id)
{
    kv::boundary([&] { delete_class_comparisons(class_id); });
}

KV_API void CONV__set_io_functions(void) { OM_set_default_io_functions(); }

} // extern "C"
