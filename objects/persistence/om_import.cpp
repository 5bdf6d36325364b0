/*
 * File import and real fix-up: two whole-file operations for client programs.
 *
 * How it works
 *  - Import merges the file of one root object (the imported root) into the file of another (the
 *    importing root), so that its objects are saved with the importing file from then on. The
 *    importing root takes the higher version of the two, and its latest real save audit entry
 *    with it. Every object of the imported file (the imported root included) is handed the
 *    importing root; versioned objects then take their versions from it. The tags of the
 *    imported file move into the importing file, each with a new sub-file id from the importing
 *    root's object id counter, in the order the tag table hands them over; the ids are drawn
 *    before any tag moves, so that a full counter is met before the tag table changes. Last, the
 *    save histories of referenced files move to the importing root. Everything runs under an
 *    undo mark of its own: an error undoes the whole import and is raised again; on success the
 *    mark merges into the caller's, so that the caller's undo takes the whole import back.
 *  - Fix-up lists the objects of a root's file and walks the flat attribute list of each
 *    object's class. Each element of a double attribute (the attribute's length of them, or the
 *    object's element count for the variable attribute) is classified in the local double
 *    format; a NaN or a denormalised value becomes 0.0, the object logged first, with one line
 *    in the system log. A double attribute with the Deref property holds arrays instead: each
 *    non-null one is treated as an object in its own right. Floats and infinities are left
 *    alone.
 *
 * The module keeps no process state: all working state belongs to one call.
 */
#include <torvo/om_import.h>

#include "objects/core/om_object_internal.h"
#include "objects/persistence/om_audit_internal.h"

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_stub.h>
#include <torvo/sm.h>
#include <torvo/tag.h>

#include <cstring>
#include <vector>

namespace {

/* The classes of local double values that fix-up replaces. */
constexpr int kNaN = 4;
constexpr int kDenormal = 5;

bool is_a(const void *object, int class_id)
{
    return class_id > 0 && OM_is_subclass(static_cast<const OM_object_t *>(object)->isa, class_id);
}

/* ---- import ---------------------------------------------------------------------------------- */

kv_logical take_object(void *object, void *data)
{
    auto *importing = static_cast<OM_root_object_t *>(data);
    if (is_a(object, OM_storable_object_c)) {
        OM_set_root_object(object, importing);
        if (is_a(object, OM_versioned_object_c))
            OM_set_major_version(object);
    }
    return false;
}

kv_logical count_tag(TAG_t, void *data)
{
    ++*static_cast<int *>(data);
    return false;
}

/* The sub-file ids drawn for the moving tags, handed out in turn. */
struct NewIds {
    OM_root_object_t *root;
    std::vector<uint32_t> ids;
    size_t next = 0;
};

uint32_t next_sub_file_id(void *data)
{
    auto *n = static_cast<NewIds *>(data);
    if (n->next < n->ids.size())
        return n->ids[n->next++];
    return OM_alloc_object_id(n->root);
}

void import_file(OM_root_object_t *importing, OM_root_object_t *imported)
{
    if (imported->version > importing->version) {
        OM__log_for_write(importing);
        importing->version = imported->version;
        if (OM__latest_real_save_entry(importing))
            OM__update_save_audit_version(importing);
    }

    OM_for_all_objects_in_file(imported, take_object, importing);

    TAG_file_t *from = imported->file_id;
    TAG_file_t *into = importing->file_id;
    if (from && into && from != into) {
        int count = 0;
        TAG_apply_to_tags_in_file(from, count_tag, &count);
        NewIds ids{importing, {}, 0};
        ids.ids.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            ids.ids.push_back(OM_alloc_object_id(importing));
        TAG_import_file(into, from, next_sub_file_id, &ids);
    }

    OM__import_stubs(importing, imported);
}

/* ---- real fix-up ----------------------------------------------------------------------------- */

void fix_up_object(void *object);

void fix_up_values(void *object, const OM_attribute_t *att, int count)
{
    char *base = static_cast<char *>(object) + att->offset;
    for (int k = 0; k < count; ++k) {
        char *slot = base + int64_t(k) * int64_t(sizeof(double));
        double value;
        std::memcpy(&value, slot, sizeof value);
        const int kind = MACH_classify_double(&value);
        if (kind != kNaN && kind != kDenormal)
            continue;
        OM__log_for_write(object);
        const double zero = 0.0;
        std::memcpy(slot, &zero, sizeof zero);
        ERROR_lprintf(">>>> Fixed up a %s in %s &%p\n", kind == kNaN ? "NaN" : "Denormalised real",
                      OM_ask_class_name(static_cast<OM_object_t *>(object)->isa), object);
    }
}

void fix_up_arrays(void *object, const OM_attribute_t *att, int count)
{
    const char *base = static_cast<const char *>(object) + att->offset;
    for (int k = 0; k < count; ++k) {
        void *array;
        std::memcpy(&array, base + int64_t(k) * int64_t(sizeof(void *)), sizeof array);
        if (array)
            fix_up_object(array);
    }
}

void fix_up_object(void *object)
{
    const int class_id = static_cast<OM_object_t *>(object)->isa;
    if (MACH__checking_level >= 1 && !OM_valid_class_id(class_id))
        KV_RAISE(580039, "Bad class id %d", class_id);
    const OM_class_t *cls = OM__class_record(class_id);
    if (!cls || !cls->flat_attributes)
        return;
    OM_pointer_vla_t *flat = cls->flat_attributes;
    for (int i = 0; i < flat->number_of_elements; ++i) {
        const auto *att = static_cast<const OM_attribute_t *>(flat->values()[i]);
        if (!att || att->type != OM_type_double || att->offset < 0)
            continue;
        const int count = att->length >= 0 ? att->length
                                           : static_cast<const OM_int_vla_t *>(object)->number_of_elements;
        if (att->properties & OM_prop_deref)
            fix_up_arrays(object, att, count);
        else
            fix_up_values(object, att, count);
    }
}

} // namespace

extern "C" {

KV_API void OM_import_file(OM_root_object_t *importing, OM_root_object_t *imported)
{
    kv::boundary([&] { OM__undoable([&] { import_file(importing, imported); }); });
}

KV_API void OM_fixup_reals_in_file(OM_root_object_t *root)
{
    kv::boundary([&] {
        void **objects = nullptr;
        const int n = OM_ask_objects_in_file(root, &objects);
        const int failed = kv::catch_errors([&] {
            for (int i = 0; i < n; ++i)
                fix_up_object(objects[i]);
        });
        if (objects)
            SM_free(objects);
        if (failed != 0)
            ERROR_reraise();
    });
}

} // extern "C"
