/*
 * Schema files and the classes of older schema versions on reading.
 *
 * How it works
 *  - OM_read_schema_file runs the reader core as a schema read. With class initialisation the
 *    classes that come with the file are completed as current classes; without it they are left
 *    as loaded and the schema is marked as under schema evolution, so that the next completion
 *    of loaded classes gives them old (negative) class ids: it then serves the conversion of
 *    objects written under its version. The conversion module reads transmit files through the
 *    same path (OM__read_schema_transmit_file).
 *  - A class of an object file names a schema, a version and a class. The meta schema's classes
 *    are taken from the class index; a class of a loaded schema version that is not under
 *    evolution is that class itself; any other version is read from its transmit file by the
 *    conversion module, its classes completed as old classes, and the class found as the
 *    conversion needs it under its superclass (a class version when the superclasses differ).
 *    Every schema under evolution met so is recorded for the load once.
 *  - An old class is then mapped onto the class whose objects are created through its
 *    comparison; when the comparison says the two layouts are identical the stored data is read
 *    as the current class's.
 *  - The list of recorded schemas belongs to whoever made it: a read that is given none makes
 *    its own; OM_read_schema_file copies the caller's list into a list of its own and never
 *    touches the caller's block.
 *
 * No process state of its own: the reader's hooks live with the reader core.
 */
#include "objects/persistence/om_read_schema_internal.h"

#include "foundation/error_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_classlife_internal.h"
#include "objects/persistence/conv_compare_internal.h"

#include <torvo/conv.h>
#include <torvo/conv_compare.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/sm.h>
#include <torvo/str.h>

#include <cstring>

namespace {

bool is_meta_schema(const char *name) { return STR_compare_i(name, "OM") == 0; }

bool valid_current_class(int cid) { return cid >= 1 && cid < OM_number_of_classes && OM_class_index[cid]; }

bool is_schema(const void *object)
{
    return object && OM_is_subclass(static_cast<const OM_object_t *>(object)->isa, OM_schema_c);
}

/* The schema a schema file's object stands for: the object, or the cache_root of a "DDS_cache"
   object when that class exists. */
OM_schema_t *schema_of(void *object, int cache_class)
{
    if (object && cache_class > 0 && OM_is_subclass(static_cast<OM_object_t *>(object)->isa, cache_class)) {
        const int att = OM_lookup_attribute("cache_root");
        return static_cast<OM_schema_t *>(att > 0 ? OM_ask_pointer(object, att) : nullptr);
    }
    return static_cast<OM_schema_t *>(object);
}

/* Reads a schema file; the recorded list is the one given (which the read extends) or none. */
OM_schema_t *read_schema_file(TAG_file_t *file, const char *name, bool initialise_classes,
                              const OM__recorded_schemas_t &recorded)
{
    const int cache_class = OM_lookup_class("DDS_cache");
    OM__read_options_t options;
    options.schema_read = true;
    options.initialise_classes = initialise_classes;
    options.recorded = recorded;
    const int previous_state = TAG_ask_load_state_of_file_id(file);
    void *object = OM__read_file_with(file, name, options);
    if (!object)
        return nullptr;
    OM_schema_t *schema = schema_of(object, cache_class);
    /* Checked at every level: the flag below is written into the object. A file that holds no
       schema fails the read like any other failure of it: the file is left in the load state it
       had, so that it is not taken as read (the objects read go with the caller's undo mark). */
    if (!is_schema(schema)) {
        TAG_set_load_state_of_file_id(file, previous_state);
        KV_INTERNAL("Assertion failed: OM_is_subclass(OM_ask_object_class(schema), OM_schema_c)");
    }
    if (!initialise_classes) {
        OM__log(schema);
        schema->doing_schema_evolution = 1;
    }
    return schema;
}

} // namespace

void OM__record_schema(const OM__recorded_schemas_t &list, OM_schema_t *schema)
{
    if (!list.count || !list.schemas || !schema)
        return;
    OM_schema_t **schemas = *list.schemas;
    for (int i = 0; i < *list.count; ++i)
        if (schemas[i] == schema)
            return;
    const int n = *list.count + 1;
    schemas = static_cast<OM_schema_t **>(schemas ? SM_realloc(schemas, int(sizeof(OM_schema_t *)) * n)
                                                  : SM_alloc(int(sizeof(OM_schema_t *)) * n));
    schemas[n - 1] = schema;
    *list.schemas = schemas;
    *list.count = n;
}

OM_class_t *OM__resolve_file_class(const char *schema_name, int version, const char *class_name, OM_class_t *superclass,
                                   const OM__recorded_schemas_t &recorded)
{
    if (is_meta_schema(schema_name)) {
        const int cid = OM_lookup_class(class_name);
        /* Checked at every level: the record is used at once. */
        if (!valid_current_class(cid))
            KV_RAISE(580039, "Bad class id %d", cid);
        return OM_class_index[cid];
    }
    OM_schema_t *schema = OM_lookup_schema(schema_name, version);
    if (!schema) {
        schema = CONV_read_schema(schema_name, version, recorded.count, recorded.schemas);
        if (!schema)
            KV_INTERNAL("Failed to load schema");
        OM__post_load_classes();
    }
    if (!schema->doing_schema_evolution)
        return OM_find_class_in_schema(schema, class_name);
    OM__record_schema(recorded, schema);
    return CONV_lookup_class_version(class_name, schema, superclass);
}

OM__file_class_t OM__map_file_class(OM_class_t *file_class)
{
    OM__file_class_t r;
    r.file_class = file_class;
    if (!file_class)
        return r;
    if (file_class->id >= 0) {
        r.classp = file_class;
        return r;
    }
    r.change_fn = OM__lookup_change_obj_class_fn(file_class);
    if (r.change_fn && OM_is_subclass(file_class->id, OM_subobject_c))
        KV_INTERNAL("change object class functions do not work for subobjects yet");
    if (OM_class_t *moved = OM_lookup_moved_class(file_class))
        CONV_compare_classes(file_class->id, moved->id);
    kv_logical identical = 0;
    r.classp = CONV_ask_new_class_p(file_class, &identical);
    if (r.classp && identical)
        r.file_class = r.classp;
    return r;
}

OM_schema_t *OM__schema_of_version(const char *schema_name, int version, const OM__read_options_t &options)
{
    if (options.schema_read && options.initialise_classes)
        if (OM_schema_t *current = OM_lookup_current_schema(schema_name))
            return current;
    if (OM_schema_t *loaded = OM_lookup_schema(schema_name, version))
        return loaded;
    OM_schema_t *read = CONV_read_schema(schema_name, version, options.recorded.count, options.recorded.schemas);
    if (read && options.initialise_classes)
        OM__post_load_classes();
    return read;
}

void OM__check_class_change(int old_class_id, int new_class_id)
{
    if (!OM_is_subclass(new_class_id, old_class_id))
        KV_INTERNAL("Assertion failed: OM_is_subclass(OM_ask_object_class(new_object), OM_ask_object_class(old_object))");
    OM_class_t *from = OM__class_record_checked(old_class_id);
    OM_class_t *to = OM__class_record_checked(new_class_id);
    OM__initialise_class(from);
    OM__initialise_class(to);
    if (from->variable_attribute)
        KV_INTERNAL("Assertion failed: old_object_class->variable_attribute == NULL");
    if (to->variable_attribute)
        KV_INTERNAL("Assertion failed: new_object_class->variable_attribute == NULL");
    if (to->size < from->size)
        KV_INTERNAL("Assertion failed: new_object_class->size >= old_object_class->size");
}

void *OM__read_schema_transmit_file(TAG_file_t *file, const char *path, kv_logical as_current, int *recorded_count,
                                    OM_schema_t ***recorded_schemas)
{
    OM__recorded_schemas_t recorded;
    recorded.count = recorded_count;
    recorded.schemas = recorded_schemas;
    return read_schema_file(file, path, as_current != 0, recorded);
}

/* ---- exported ----------------------------------------------------------------------------------- */

extern "C" {

/* Reads the schema file name into the TAG file file and returns the schema it holds; NULL at once
   for a file already loaded whole. Without initialise_classes the schema is marked as under
   schema evolution and serves the conversion of objects of its version. The recorded schemas
   (a list of count entries, or NULL with 0) start the read's own list; the caller's block is
   never changed. */
KV_API OM_schema_t *OM_read_schema_file(TAG_file_t *file, const char *name, kv_logical initialise_classes,
                                        int recorded_count, OM_schema_t **recorded_schemas)
{
    return kv::boundary([&]() -> OM_schema_t * {
        if (recorded_count < 0 || (recorded_count > 0 && !recorded_schemas))
            KV_INTERNAL("Assertion failed: recorded_count == 0 || recorded_schemas != NULL");
        int count = 0;
        OM_schema_t **own = nullptr;
        if (recorded_count > 0) {
            own = static_cast<OM_schema_t **>(SM_alloc(int(sizeof(OM_schema_t *)) * recorded_count));
            std::memcpy(own, recorded_schemas, sizeof(OM_schema_t *) * size_t(recorded_count));
            count = recorded_count;
        }
        OM__recorded_schemas_t recorded;
        recorded.count = &count;
        recorded.schemas = &own;
        OM_schema_t *schema = nullptr;
        const int failure = kv::catch_errors([&] { schema = read_schema_file(file, name, initialise_classes != 0, recorded); });
        if (own)
            SM_free(own);
        if (failure != 0)
            ERROR_reraise();
        return schema;
    });
}

} // extern "C"
