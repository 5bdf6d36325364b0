/*
 * Class and attribute look-up: ids from names and names from ids, validity of ids, the
 * superclasses and subclasses of a class, its attributes, the schema of a class, the subclass
 * test, and the walks over a class's units ranges and over the attribute at a byte offset.
 *
 * How it works
 *  - Names are found in the world's name tables (compared without regard to case); ids index
 *    the world's class index and attribute index. Negative class ids are old classes of a
 *    conversion and go to the conversion module.
 *  - Subclass rows. OM_is_subclass is called by every checked access, so it answers from a bit
 *    row per class: bit j of class c's row is set exactly when class j is c or one of its
 *    superclasses. A row is built on the first question about a class and again whenever the
 *    class is laid out; its width is the number of classes when it was built, and a class id at
 *    or beyond the width is in no row (a class made later cannot be a superclass of one laid
 *    out before). After the first question the answer costs one bounds test and one bit test.
 *    Rows and their tables live in persistent storage; each build registers an undo-journal
 *    handler that forgets the class's row when the journal goes back past the build (its data is
 *    one persistent word holding the class id, freed when the journal drops the record). The
 *    backer frees whatever row the class has then, so rows rebuilt meanwhile are never freed
 *    twice. A row is a cache: forgetting one only makes the next question build it again.
 *
 * Lists handed to the caller come from SM_alloc and belong to the caller.
 */
#include "objects/core/om_class_internal.h"

#include <torvo/om_access.h>
#include <torvo/sm.h>
#include <torvo/undo.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The row tables grow in whole steps of 32 class ids, so a run of new classes does not reallocate
// them one by one. From capacity 0, a need for 33 entries gives 64.
constexpr int kRowTableStep = 32;

/* The subclass rows: one row pointer and width per class id. */
struct SubclassRows {
    // Indexed by class id. An entry may be read only after its width has been found nonzero, since
    // a class without a row has a null pointer here.
    uint32_t **rows = nullptr;
    // Widths are counted in classes, that is in bits, not in words. Zero means "no row". A built
    // row is at least id + 1 wide, so the two cases cannot be confused.
    int *widths = nullptr;
    int capacity = 0;
};
constinit SubclassRows sr{};

using om_core::name_of;
using om_core::text_of;
using om_core::world;

/* The class record for the structure queries: 580039 "Deleted or invalid class_id %d". */
OM_class_t *valid_class(int class_id)
{
    // Negative ids pass through here too: the validity test hands them to the conversion service
    // when one is installed. The dereferences in the callers rely on the raise not coming back.
    if (!OM_valid_class_id(class_id))
        KV_RAISE(580039, "Deleted or invalid class_id %d", class_id);
    return OM__class_record(class_id);
}

void *name_table_lookup(void *table, const char *name)
{
    return OM__service(OM__services.lookup_in_2hash_set, "The world's name tables")(table, name);
}

// Sets the bits of the class and, by recursion, of its superclasses. A superclass reached along
// two paths is visited twice, which merely sets the same bits again, so no visited list is kept.
// The recursion ends because superclass links must not form a cycle.
void set_row_bits(uint32_t *row, int width, const OM_class_t *cls)
{
    if (!cls)
        return;
    int id = cls->id;
    // Ids outside the row are skipped rather than written past its end. Inside it, the word is id
    // / 32 and the bit is id modulo 32: id 37 goes to word 1, bit 5.
    if (id >= 0 && id < width)
        row[id >> 5] |= 1u << (id & 31);
    for (const OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link)
        set_row_bits(row, width, l->superclass);
}

// Dropping a row twice does no harm, because the entry is left as null and 0 after the first time.
// The journal handler depends on this, since the row may already be gone when it runs.
void drop_row(int class_id)
{
    if (class_id <= 0 || class_id >= sr.capacity)
        return;
    SM_free(sr.rows[class_id]);
    sr.rows[class_id] = nullptr;
    // The zero width is what makes OM_is_subclass build the row again; it does not look at the
    // pointer.
    sr.widths[class_id] = 0;
}

/* The backer of a row build: the journal went back past it. */
void forget_row(void *data) { drop_row(*static_cast<int *>(data)); }

/* Appends an id to an SM_alloc list, doubling it when full. */
void append_id(int *&ids, int &count, int &room, int id)
{
    // A list starts as null with room 0, so the first append allocates 8 entries and later ones
    // grow to 16, 32 and so on. The arguments are references because the block can move when it
    // grows.
    if (count == room) {
        room = room ? 2 * room : 8;
        ids = static_cast<int *>(SM_realloc(ids, room * int(sizeof(int))));
    }
    ids[count++] = id;
}

// A linear scan, so collecting n classes costs on the order of n * n comparisons; the per-access
// test uses the bit rows instead.
bool listed(const int *ids, int count, int id)
{
    for (int i = 0; i < count; ++i)
        if (ids[i] == id)
            return true;
    return false;
}

// Depth first, the class itself before its superclasses, each id once. If D has superclasses B and
// C, and both have A, the list for D is D, B, A, C.
void collect_superclasses(const OM_class_t *cls, int *&ids, int &count, int &room)
{
    // Stopping at a listed class also leaves out everything above it, which was collected on the
    // first visit.
    if (!cls || listed(ids, count, cls->id))
        return;
    append_id(ids, count, room, cls->id);
    for (const OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link)
        collect_superclasses(l->superclass, ids, count, room);
}

// The same walk downwards. Links are chained differently in the two directions: subclass_links is
// followed with next_subclass_link, superclass_links with next_superclass_link. Mixing them would
// wander into another class's list.
void collect_subclasses(const OM_class_t *cls, int *&ids, int &count, int &room)
{
    if (!cls || listed(ids, count, cls->id))
        return;
    append_id(ids, count, room, cls->id);
    for (const OM_class_link_t *l = cls->subclass_links; l; l = l->next_subclass_link)
        collect_subclasses(l->subclass, ids, count, room);
}

/* Shrinks a list to its count (null for none). */
void hand_out(int *ids, int count, int *out_count, int **out_ids)
{
    // An empty result is given out as a null pointer, so callers have nothing to free for a count
    // of 0. A list that was allocated with room to spare is cut down to what it holds.
    if (count == 0) {
        SM_free(ids);
        ids = nullptr;
    } else {
        ids = static_cast<int *>(SM_realloc(ids, count * int(sizeof(int))));
    }
    *out_count = count;
    *out_ids = ids;
}

/* The attribute of the class or of a superclass (in link order) with the id, by the chains. */
OM_attribute_t *search_attribute(const OM_class_t *cls, int attribute_id)
{
    // The class's own chain is tried before the superclasses, and the first match ends the search.
    // The flat attribute list is not consulted, so the class need not be laid out yet.
    if (!cls)
        return nullptr;
    for (OM_attribute_t *a = cls->attributes; a; a = a->next_attribute)
        if (a->id == attribute_id)
            return a;
    for (const OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link)
        if (OM_attribute_t *a = search_attribute(l->superclass, attribute_id))
            return a;
    return nullptr;
}

/* The attribute for the type and property queries, with their errors. */
OM_attribute_t *class_attribute(int class_id, int attribute_id)
{
    OM_class_t *cls = valid_class(class_id);
    // Two different errors are kept apart: an id that names no attribute at all, and a real
    // attribute that this class does not have. For ids of 0 and below the first test is skipped
    // and the search of the chains alone decides.
    if (class_id > 0 && !OM_valid_attribute_id(attribute_id))
        KV_RAISE(580058, "Deleted or invalid attribute_id %d", attribute_id);
    OM_attribute_t *a = search_attribute(cls, attribute_id);
    if (!a)
        KV_RAISE(580001, "attribute %s not in class %s", OM__attribute_name(attribute_id), name_of(cls));
    return a;
}

bool derives_from_schema(const void *object)
{
    // A schema class id of 0 or less means that the class is not known, so no object can count as
    // a schema. The object's isa is read without further checks, so the pointer must be null or a
    // real object.
    if (!object || OM_schema_c <= 0)
        return false;
    return OM__derives_from(OM__class_record(static_cast<const OM_object_t *>(object)->isa), OM_schema_c);
}

/* A simple pointer attribute's value, or null when the class has no such attribute. */
void *pointer_value(const void *object, int attribute_id)
{
    OM_class_t *cls = OM__class_record(static_cast<const OM_object_t *>(object)->isa);
    OM_attribute_t *a = cls && attribute_id > 0 ? OM__lookup_attribute(cls, attribute_id) : nullptr;
    // Anything but a single in-place pointer is refused, because the bytes at the offset would
    // then not be the one value asked for. An attribute id of 0, which is what a failed name
    // look-up gives, ends here as well.
    if (!a || a->type != OM_type_pointer || a->length != 1 || (a->properties & OM_prop_deref))
        return nullptr;
    void *value;
    std::memcpy(&value, static_cast<const char *>(object) + a->offset, sizeof value);
    return value;
}

} // namespace

/* ---- internal -------------------------------------------------------------------------------- */

OM_class_t *OM__class_record_checked(int class_id)
{
    // Old classes of a conversion have no slot in the class index, so their negative ids must be
    // split off before the index is used.
    if (class_id < 0) {
        OM_class_t *cls = OM__class_record(class_id);
        if (!cls)
            KV_RAISE(580039, "Class id %d is invalid", class_id);
        return cls;
    }
    if (class_id >= OM_number_of_classes || !OM_class_index)
        KV_RAISE(580039, "Class id %d is invalid", class_id);
    OM_class_t *cls = OM_class_index[class_id];
    if (!cls) {
        // Both branches raise the same error number; the checking level changes just the wording.
        if (MACH__checking_level >= 1)
            KV_RAISE(580039, "Bad class id %d", class_id);
        KV_RAISE(580039, "Class id %d is invalid", class_id);
    }
    return cls;
}

// Gives an empty text for a bad id where OM_ask_attribute_name raises. Error messages can
// therefore use it on an id that may itself be invalid.
const char *OM__attribute_name(int attribute_id)
{
    // This test also covers a null OM_world, which the next statement dereferences.
    if (!OM_valid_attribute_id(attribute_id))
        return "";
    return text_of(static_cast<OM_string_t *>(OM_world->attribute_index->values()[attribute_id]));
}

// The tables are never made smaller. With capacity 32 and 70 classes the loop goes to 64 and then
// 96.
void OM__grow_subclass_rows(int n_classes)
{
    if (n_classes <= sr.capacity)
        return;
    int capacity = sr.capacity;
    while (capacity < n_classes)
        capacity += kRowTableStep;
    // Entries added here must read as null and 0, since a zero width is the mark of a missing row.
    sr.rows = static_cast<uint32_t **>(SM_crealloc_persistent(sr.rows, capacity, int(sizeof(uint32_t *))));
    sr.widths = static_cast<int *>(SM_crealloc_persistent(sr.widths, capacity, int(sizeof(int))));
    // Raised after both tables have grown, so that the capacity never covers entries that one of
    // them lacks.
    sr.capacity = capacity;
}

// The order matters: the tables must reach the id before its entry is touched, the old row is
// released before its pointer is overwritten, and the journal is told once the new row is in
// place. Ids of 0 and below get no row.
void OM__build_subclass_row(const OM_class_t *cls)
{
    const int id = cls->id;
    if (id <= 0)
        return;
    OM__grow_subclass_rows(std::max(id + 1, OM_number_of_classes));
    drop_row(id);
    // The class being built may not be counted yet. With id 40 and 40 classes the width is 41, so
    // the class's own bit still fits.
    const int width = std::max(OM_number_of_classes, id + 1);
    // Rounded up to whole words: width 41 needs (41 + 31) / 32 = 2. The words must start as zero
    // because set_row_bits sets bits and clears none.
    auto *row = static_cast<uint32_t *>(SM_calloc_persistent((width + 31) / 32, int(sizeof(uint32_t))));
    set_row_bits(row, width, cls);
    sr.rows[id] = row;
    sr.widths[id] = width;
    // The id gets storage of its own because the handler may run long after this call has
    // returned. SM_free is passed along to release it.
    auto *data = static_cast<int *>(SM_alloc_persistent(int(sizeof(int))));
    *data = id;
    UNDO_set_handler(data, forget_row, SM_free);
}

void OM__free_subclass_row(int class_id) { drop_row(class_id); }

// A result of 0 covers both an id beyond the tables and a class whose row has not been built.
int OM__subclass_row_width(int class_id)
{
    return class_id > 0 && class_id < sr.capacity ? sr.widths[class_id] : 0;
}

// The raising form of OM__find_class_schema, for callers that cannot go on without a schema.
void *OM__ask_class_schema(OM_class_t *cls)
{
    if (void *schema = OM__find_class_schema(cls))
        return schema;
    KV_RAISE(580504, "OM_ask_class_schema: can't find schema from class");
}

// Goes from the class's root object to the head of its file. The head is either the schema itself
// or a DDS_cache object whose cache_root points to the schema. Any other case gives null,
// including a class without a root object.
void *OM__find_class_schema(OM_class_t *cls)
{
    void *head = nullptr;
    if (cls && cls->root_object)
        head = OM__service(OM__services.ask_file_head, "Root objects")(cls);
    if (head) {
        if (derives_from_schema(head))
            return head;
        // The class is looked up by name on each call and may not exist; the look-up then gives
        // -1, which the next test rejects.
        int cache_class = OM_lookup_class("DDS_cache");
        if (cache_class > 0 && static_cast<OM_object_t *>(head)->isa == cache_class) {
            if (void *schema = pointer_value(head, OM_lookup_attribute("cache_root")))
                return schema;
        }
    }
    return nullptr;
}

// An ordinary object is answered from its own flat attribute list. A tag or pointer array that
// belongs to another object is answered with the attribute of the owner that holds the array; the
// offset plays no part in that case.
OM_attribute_t *OM__attribute_for_offset(const void *object, int offset)
{
    const auto *o = static_cast<const OM_object_t *>(object);
    OM_class_t *cls = OM__class_record_checked(o->isa);
    // The tests for a positive id keep a class id that is not set from matching an object's isa.
    const bool reference_vla = (OM_tag_vla_c > 0 && o->isa == OM_tag_vla_c) ||
                               (OM_pointer_vla_c > 0 && o->isa == OM_pointer_vla_c);
    const auto *vla = static_cast<const OM_pointer_vla_t *>(object);
    if (reference_vla && vla->reference_vla_owner) {
        const OM_object_t *owner = vla->reference_vla_owner;
        const int type = o->isa == OM_tag_vla_c ? OM_type_tag : OM_type_pointer;
        OM_class_t *ocls = OM__class_record_checked(owner->isa);
        OM_pointer_vla_t *flat = ocls->flat_attributes;
        for (int i = 0; flat && i < flat->number_of_elements; ++i) {
            auto *a = static_cast<OM_attribute_t *>(flat->values()[i]);
            // Only attributes that hold pointers to separate arrays of the same element type can
            // own this one. The rest are passed over without reading their bytes as pointers.
            if (!a || a->type != type || !(a->properties & OM_prop_deref) || a->length <= 0)
                continue;
            // An attribute can have several slots, each pointing to its own array. With offset 16,
            // length 3 and 8-byte pointers, the slots at 16, 24 and 32 are compared with the
            // array's address.
            for (int k = 0; k < a->length; ++k) {
                const void *slot;
                std::memcpy(&slot, reinterpret_cast<const char *>(owner) + a->offset + int64_t(k) * int64_t(sizeof(void *)),
                            sizeof slot);
                if (slot == object)
                    return a;
            }
        }
        // The array names an owner, yet no slot of that owner points back to it. That is an
        // internal error under checking and a null result otherwise.
        if (MACH__checking_level >= 1)
            KV_INTERNAL("Assertion failed: 0");
        return nullptr;
    }
    if (MACH__checking_level >= 1 && cls->variable_attribute)
        KV_INTERNAL("Assertion failed: classp->variable_attribute == NULL");
    OM_pointer_vla_t *flat = cls->flat_attributes;
    int n = flat ? flat->number_of_elements : 0;
    int i = 0;
    // The loop does not stop early, so the last entry that starts at or before the offset wins.
    // For offsets 0, 8, 16 and 24, a request for 20 leaves i at 2. If no entry qualifies, i stays
    // 0.
    for (int k = 0; k < n; ++k)
        if (static_cast<OM_attribute_t *>(flat->values()[k])->offset <= offset)
            i = k;
    if (n == 0)
        return nullptr;
    auto *att = static_cast<OM_attribute_t *>(flat->values()[i]);
    // Under checking, an answer that is the first flat attribute, an offset at or past the class
    // size, or an attribute without a positive length is an internal error. Without checking the
    // attribute is returned as found.
    if (MACH__checking_level >= 1) {
        if (!(i > 0))
            KV_INTERNAL("Assertion failed: i > 0");
        if (!(offset < cls->size))
            KV_INTERNAL("Assertion failed: offset < classp->size");
        if (!(att->length > 0))
            KV_INTERNAL("Assertion failed: att->length > 0");
    }
    return att;
}

/* ---- exported -------------------------------------------------------------------------------- */

extern "C" {

// An unknown name gives -1 and not 0, unlike OM_lookup_attribute; callers must test for the right
// one.
KV_API int OM_lookup_class(const char *name)
{
    auto *cls = static_cast<OM_class_t *>(name_table_lookup(world()->class_table, name));
    return cls ? cls->id : -1;
}

KV_API int OM_special_lookup_class(int *slot, const char *name)
{
    // The old bytes must be saved before the slot is written, so that going back in the journal
    // restores the earlier id. An unknown name stores -1.
    UNDO_save_bytes(slot, int(sizeof *slot));
    *slot = OM_lookup_class(name);
    return *slot;
}

KV_API int OM_lookup_attribute(const char *name)
{
    auto *att = static_cast<OM_attribute_t *>(name_table_lookup(world()->attribute_table, name));
    return att ? att->id : 0;
}

KV_API void OM_special_lookup_attribute(int *slot, const char *name)
{
    // Saved before the write, as for the class slot; here an unknown name stores 0.
    UNDO_save_bytes(slot, int(sizeof *slot));
    *slot = OM_lookup_attribute(name);
}

KV_API const char *OM_ask_class_name(int class_id) { return name_of(OM__class_record_checked(class_id)); }

KV_API const char *OM_ask_attribute_name(int attribute_id)
{
    OM_world_t *w = world();
    // An id out of range and an id whose slot is empty raise different errors, so a caller can
    // tell a bad id from a deleted attribute.
    if (attribute_id < 0 || attribute_id >= w->number_of_attribute_ids || !w->attribute_index ||
        attribute_id >= w->attribute_index->number_of_elements)
        KV_RAISE(580058, "Attempt to get name of bad attribute id %d", attribute_id);
    auto *name = static_cast<OM_string_t *>(w->attribute_index->values()[attribute_id]);
    if (!name)
        KV_RAISE(580042, "Attempt to get name of deleted attribute %d", attribute_id);
    return name->chars();
}

// This is the bound for attribute ids, not the number of live attributes: ids below it can belong
// to deleted ones.
KV_API int OM_ask_num_att_ids(void) { return world()->number_of_attribute_ids; }

// Start with -1 and pass each result back until -1 returns. With classes at 1 and 3, the sequence
// is 1, 3, -1. The id passed in must still be valid, so ask for the next one before deleting a
// class during a walk.
KV_API int OM_next_class_id(int class_id)
{
    if (class_id != -1 && !OM_valid_class_id(class_id))
        KV_RAISE(580039, "Deleted or invalid class_id %d", class_id);
    for (int id = class_id < 0 ? 0 : class_id + 1; id < OM_number_of_classes; ++id)
        if (OM_class_index[id])
            return id;
    return -1;
}

KV_API kv_logical OM_valid_class_id(int class_id)
{
    if (class_id >= 0 && class_id < OM_number_of_classes)
        return OM_class_index && OM_class_index[class_id] != nullptr;
    // Ids at or above the class count come here as well as negative ones. Without a conversion
    // service they are all invalid.
    return OM__services.conv_valid_class_id ? OM__services.conv_valid_class_id(class_id) : 0;
}

KV_API kv_logical OM_valid_attribute_id(int attribute_id)
{
    // Reads OM_world directly and answers 0 when it is null, so the question may be asked before a
    // world exists.
    const OM_world_t *w = OM_world;
    if (!w || attribute_id < 0 || attribute_id >= w->number_of_attribute_ids || !w->attribute_index ||
        attribute_id >= w->attribute_index->number_of_elements)
        return 0;
    return w->attribute_index->values()[attribute_id] != nullptr;
}

KV_API OM_class_t *OM_ask_class_of_class_id(int class_id)
{
    if (!OM_valid_class_id(class_id))
        KV_RAISE(580039, "OM_ask_class_of_class_id: bad class id %d", class_id);
    return OM__class_record(class_id);
}

// The direct superclasses in link order, without the class itself. A class with none gives a count
// of 0 and a null list.
KV_API void OM_ask_direct_superclasses(int class_id, int *count, int **ids)
{
    OM_class_t *cls = valid_class(class_id);
    int *list = nullptr, n = 0, room = 0;
    for (const OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link)
        append_id(list, n, room, l->superclass->id);
    hand_out(list, n, count, ids);
}

KV_API void OM_ask_direct_subclasses(int class_id, int *count, int **ids)
{
    OM_class_t *cls = valid_class(class_id);
    int *list = nullptr, n = 0, room = 0;
    for (const OM_class_link_t *l = cls->subclass_links; l; l = l->next_subclass_link)
        append_id(list, n, room, l->subclass->id);
    hand_out(list, n, count, ids);
}

KV_API void OM_ask_superclasses(int class_id, int *count, int **ids)
{
    OM_class_t *cls = valid_class(class_id);
    // Room for the current number of classes is taken at once, so the walk seldom has to grow the
    // list, and hand_out returns the excess. The minimum of 1 avoids a request for zero bytes.
    int room = std::max(OM_number_of_classes, 1), n = 0;
    int *list = static_cast<int *>(SM_alloc(room * int(sizeof(int))));
    collect_superclasses(cls, list, n, room);
    hand_out(list, n, count, ids);
}

// As for the superclasses, the class itself comes first in the list and is included in the count.
KV_API void OM_ask_subclasses(int class_id, int *count, int **ids)
{
    OM_class_t *cls = valid_class(class_id);
    int room = std::max(OM_number_of_classes, 1), n = 0;
    int *list = static_cast<int *>(SM_alloc(room * int(sizeof(int))));
    collect_subclasses(cls, list, n, room);
    hand_out(list, n, count, ids);
}

KV_API kv_logical OM_has_subclass(int class_id) { return valid_class(class_id)->subclass_links != nullptr; }

// A class counts as a subclass of itself. Positive ids are answered from the bit row, which is
// built here if the class has none.
KV_API kv_logical OM_is_subclass(int class_id, int superclass_id)
{
    if (class_id < 0) {
        // Old classes have no row, so their links are walked instead, following the first
        // superclass link at each level.
        for (const OM_class_t *c = OM__class_record(class_id); c;
             c = c->superclass_links ? c->superclass_links->superclass : nullptr)
            if (c->id == superclass_id)
                return 1;
        return 0;
    }
    if (MACH__checking_level >= 1) {
        if (class_id >= OM_number_of_classes || !OM_class_index[class_id])
            KV_RAISE(580039, "Class id %d is invalid (argument 1)", class_id);
        if (superclass_id >= OM_number_of_classes || !OM__class_record(superclass_id))
            KV_RAISE(580039, "Superclass id %d is invalid (argument 2)", superclass_id);
    }
    if (class_id < sr.capacity) {
        // A nonzero width is enough to use the row; the class index is not read on this path.
        const int width = sr.widths[class_id];
        if (width)
            return unsigned(superclass_id) < unsigned(width) &&
                   ((sr.rows[class_id][superclass_id >> 5] >> (superclass_id & 31)) & 1u);
    }
    if (class_id >= OM_number_of_classes || !OM_class_index[class_id])
        return 0;
    OM__build_subclass_row(OM_class_index[class_id]);
    // Read afresh because the build may have moved the tables and has just set this width.
    const int width = sr.widths[class_id];
    return unsigned(superclass_id) < unsigned(width) &&
           ((sr.rows[class_id][superclass_id >> 5] >> (superclass_id & 31)) & 1u);
}

KV_API void OM_ask_class_attributes(int class_id, int *count, int **ids)
{
    OM_class_t *cls = valid_class(class_id);
    // Laying out the class comes first, because the flat list is read from it straight afterwards
    // and may not exist before.
    OM__initialise_class(cls);
    OM_pointer_vla_t *flat = cls->flat_attributes;
    int n = flat ? flat->number_of_elements : 0;
    int *list = n ? static_cast<int *>(SM_alloc(n * int(sizeof(int)))) : nullptr;
    for (int i = 0; i < n; ++i)
        list[i] = static_cast<OM_attribute_t *>(flat->values()[i])->id;
    *count = n;
    *ids = list;
}

KV_API int OM_ask_attribute_type(int class_id, int attribute_id)
{
    return class_attribute(class_id, attribute_id)->type;
}

KV_API int OM_ask_attribute_properties(int class_id, int attribute_id)
{
    return class_attribute(class_id, attribute_id)->properties;
}

KV_API int OM_ask_defining_class_of_att(int class_id, int attribute_id)
{
    // The class that defines the attribute can be a superclass of the one passed in.
    return OM_ask_attribute_p(class_id, attribute_id)->defining_class->id;
}

KV_API kv_logical OM_is_variable_attribute(int class_id, int attribute_id)
{
    // A negative length is the mark of a variable attribute.
    return OM_ask_attribute_p(class_id, attribute_id)->length < 0;
}

KV_API void OM_ask_array_description(int class_id, int attribute_id, int *n_dims, int **dims)
{
    OM_attribute_t *att = OM_ask_attribute_p(class_id, attribute_id);
    int n = OM__n_dims(att);
    *n_dims = n;
    // A caller that wants just the number of dimensions may pass null for the list.
    if (!dims)
        return;
    *dims = nullptr;
    if (n > 0) {
        *dims = static_cast<int *>(SM_alloc(n * int(sizeof(int))));
        // The caller gets a copy, so changing or freeing it leaves the attribute's own dimensions
        // alone.
        std::memcpy(*dims, att->dims->values(), size_t(n) * sizeof(int));
    }
}

KV_API void OM_ask_pointer_classes(int class_id, int attribute_id, int *count, int **ids)
{
    OM_attribute_t *att = search_attribute(valid_class(class_id), attribute_id);
    if (!att)
        KV_RAISE(580058, "Attribute id %d not found in class %d", attribute_id, class_id);
    OM_pointer_vla_t *classes = att->pointer_classes;
    int n = classes ? classes->number_of_elements : 0;
    *count = n;
    *ids = nullptr;
    // Both outputs are already set, so an attribute without a class restriction gives a count of 0
    // and a null list.
    if (n == 0)
        return;
    *ids = static_cast<int *>(SM_alloc(n * int(sizeof(int))));
    /* A class not made when the restriction was set shows as -1. */
    for (int i = 0; i < n; ++i) {
        auto *c = static_cast<OM_class_t *>(classes->values()[i]);
        (*ids)[i] = c ? c->id : -1;
    }
}

KV_API void *OM_ask_class_schema(int class_id)
{
    OM_class_t *cls = OM_valid_class_id(class_id) ? OM__class_record(class_id) : nullptr;
    if (!cls)
        KV_RAISE(580039, "Bad class id %d", class_id);
    return OM__ask_class_schema(cls);
}

KV_API int *OM_ask_classes_in_schema(void *schema, int *count)
{
    // The object is tested only when checking is on; otherwise the caller must make sure that it
    // is a schema.
    if (MACH__checking_level >= 1 && !derives_from_schema(schema))
        KV_RAISE(0, "Object &%p is not a schema", schema);
    auto *s = static_cast<OM_schema_t *>(schema);
    int *list = nullptr, n = 0, room = 0;
    for (OM_class_t *c = s->first_class; c; c = c->next_class_in_schema) {
        if (c->id == 0) {
            // A class with id 0 is tolerated in one situation: the schema is being evolved and the
            // class is marked as converting. It is then left out of the list; otherwise it is an
            // internal error.
            if (s->doing_schema_evolution && (c->properties & OM_class_prop_converting))
                continue;
            KV_INTERNAL("invalid class &%p in schema &%p", static_cast<void *>(c), schema);
        }
        append_id(list, n, room, c->id);
    }
    if (n == 0) {
        SM_free(list);
        list = nullptr;
    }
    *count = n;
    return list;
}

KV_API void OM_init_class_units(int class_id, OM_units_range_group_t *groups)
{
    OM_class_t *cls = OM__class_record_checked(class_id);
    // The class must be logged before the field changes, so that the journal has the old value to
    // go back to.
    OM__log_for_write(cls);
    // The pointer itself is kept, not a copy, so the groups must stay in place while the class
    // refers to them. The array must end with a group whose count is 0, where
    // OM_for_all_class_units stops.
    cls->units_ranges = groups;
}

// Goes from the object's class up along the first superclass links and calls the function for the
// values each units range describes. Values held in the object get one call per range; values in
// separate arrays get one call per array.
KV_API void OM_for_all_class_units(void *object, OM_units_fn_t function, void *data)
{
    auto *o = static_cast<OM_object_t *>(object);
    auto *base = static_cast<char *>(object);
    for (const OM_class_t *c = OM__class_record_checked(o->isa); c;
         c = c->superclass_links ? c->superclass_links->superclass : nullptr) {
        for (auto *g = static_cast<OM_units_range_group_t *>(c->units_ranges); g && g->count > 0; ++g) {
            for (int r = 0; r < g->count; ++r) {
                OM_units_range_t *range = &g->ranges[r];
                // The ids are reached through pointers and read during the walk, so a range
                // follows an id that was set after the range was registered.
                OM_attribute_t *att = OM_ask_attribute_p(*range->class_id, *range->attribute_id);
                if (MACH__checking_level >= 1) {
                    // A range must belong to a one-dimensional attribute that is not text, or else
                    // accept any number of values, written as a single count range from 0 to
                    // INT_MAX.
                    bool array = OM__n_dims(att) == 1 && att->type != OM_type_string && att->type != OM_type_utf8_string;
                    bool any = range->n_att_counts == 1 && range->att_counts->min_count == 0 &&
                               range->att_counts->max_count == INT_MAX;
                    if (!array && !any)
                        KV_INTERNAL("Assertion failed: OM_ask_vla_length(att->dims) == 1 && att->type != OM_type_string && "
                                    "att->type != OM_type_utf8_string || range->n_att_counts == 1 && "
                                    "range->att_counts->min_count == 0 && range->att_counts->max_count == INT_MAX");
                }
                if (!(att->properties & OM_prop_deref)) {
                    function(object, base + att->offset, att->length, att->type, range, data);
                    continue;
                }
                for (int k = 0; k < att->length; ++k) {
                    void *array;
                    std::memcpy(&array, base + att->offset + int64_t(k) * int64_t(sizeof(void *)), sizeof array);
                    // An empty slot has no values to report, and the slots after it are still
                    // visited.
                    if (!array)
                        continue;
                    const auto *v = static_cast<const OM_int_vla_t *>(array);
                    OM_class_t *vcls = OM__class_record_checked(v->isa);
                    bool text = att->type == OM_type_string || att->type == OM_type_utf8_string;
                    // The values start after the array object's fixed part, whose size comes from
                    // its class. A text is passed as one value whatever its length: an integer
                    // array of 5 elements gives a count of 5, a string of 5 gives 1.
                    function(object, static_cast<char *>(array) + vcls->size, text ? 1 : v->number_of_elements,
                             att->type, range, data);
                }
            }
        }
    }
}

} // extern "C"
