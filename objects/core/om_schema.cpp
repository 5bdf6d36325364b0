/*
 * Schemas: named, versioned groups of classes, their table in the world, their TAG files and
 * root objects, and the names of their transmit files.
 *
 * How it works
 *  - The world's schema_table holds one schema per name (names compare without regard to case),
 *    the first one entered; the other versions of the name hang off it through next, each new
 *    one inserted directly after the table's schema.
 *  - Every schema but the meta schema "OM" gets a TAG file "OM schema <name> <version>" of the
 *    object manager's data manager and a root object whose file head is the schema, with the
 *    fixed object ids 1000000 (root) and 1000001 (schema); the file's next object id is 1000002.
 *  - The transmit name of a schema comes from one process-wide hook; by default the lower-case
 *    name, '_', the version and ".om_sch".
 *
 * Process state (the transmit-name hook) sits in one struct.
 */
#include "objects/core/om_object_internal.h"

#include "objects/core/om_vla_internal.h"

#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/str.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxVersion = 999;

char *default_transmit_name(const char *schema_name, int version)
{
    const size_t n = std::strlen(schema_name) + 32;
    auto *text = static_cast<char *>(SM_alloc(int(n)));
    std::snprintf(text, n, "%s_%d.om_sch", schema_name, version);
    for (size_t i = 0, length = std::strlen(schema_name); i < length; ++i)
        text[i] = char(STR_tolower(static_cast<unsigned char>(text[i])));
    return text;
}

struct SchemaState {
    OM_transmit_name_fn_t transmit_name = default_transmit_name;
};
SchemaState state;

const char *name_of(const OM_schema_t *schema) { return schema->name ? schema->name->chars() : ""; }

void *schema_table() { return OM_world ? OM_world->schema_table : nullptr; }

void check_new_schema(const char *name, int version, bool check_range)
{
    if (OM_lookup_schema(name, version))
        KV_RAISE(580016, "attempt to create duplicate schema name \"%s\" version %d", name, version);
    if (check_range && (version < 0 || version > kMaxVersion))
        KV_RAISE(580048, "attempt to create schema with invalid version %d", version);
}

} // namespace

extern "C" {

KV_API OM_schema_t *OM_create_schema(const char *name, int version)
{
    check_new_schema(name, version, true);
    auto *schema = static_cast<OM_schema_t *>(OM__new_meta_object(OM_schema_c, int(sizeof(OM_schema_t))));
    OM_init_schema(schema, name, version);
    return schema;
}

KV_API void OM_init_schema(OM_schema_t *schema, const char *name, int version)
{
    check_new_schema(name, version, true);
    OM_init_tagged_object(schema, nullptr);
    OM_string_t *shared = OM__create_unique_string(name);
    OM__log_for_write(shared);
    ++shared->reference_count;
    OM__log_for_write(schema);
    schema->name = shared;
    schema->version = version;
    schema->first_class = nullptr;
    schema->next = nullptr;
    schema->doing_schema_evolution = 0;
    OM__add_schema_to_global_table(schema);
    if (STR_compare_i(name, "OM") == 0) {
        schema->om_method_descriptor = nullptr;
        return;
    }
    TAG_file_t *file = OM__ask_file_id_of_schema(name, version);
    OM_root_object_t *root = OM_create_root_object(schema, nullptr);
    OM_force_set_object_id(schema, OM_schema_object_id);
    OM__log_for_write(root);
    root->next_object_id = int32_t(OM_schema_object_id + 1);
    root->file_id = file;
    root->tag = OM_schema_root_object_id;
    if (OM__services.set_method_descriptor)
        OM__services.set_method_descriptor(schema);
}

KV_API OM_schema_t *OM_create_foreign_schema(const char *name, int version, TAG_file_t *file)
{
    check_new_schema(name, version, false);
    auto *schema = static_cast<OM_schema_t *>(OM__new_meta_object(OM_schema_c, int(sizeof(OM_schema_t))));
    OM_init_tagged_object(schema, nullptr);
    if (OM__services.set_method_descriptor)
        OM__services.set_method_descriptor(schema);
    OM__log_for_write(schema);
    schema->name = OM_create_string(name);
    schema->version = version;
    schema->first_class = nullptr;
    schema->next = nullptr;
    schema->doing_schema_evolution = 0;
    OM__add_schema_to_global_table(schema);
    OM_create_root_object(schema, file);
    return schema;
}

KV_API void OM__add_schema_to_global_table(OM_schema_t *schema)
{
    void *table = schema_table();
    auto *first = static_cast<OM_schema_t *>(OM_lookup_in_2hash_set(table, name_of(schema)));
    OM__log_for_write(schema);
    if (!first) {
        schema->next = nullptr;
        OM_insert_into_2hash_set(table, schema);
        return;
    }
    schema->next = first->next;
    OM__log_for_write(first);
    first->next = schema;
}

KV_API TAG_file_t *OM__ask_file_id_of_schema(const char *name, int version)
{
    char file_name[OM_NAME_MAX + 64];
    std::snprintf(file_name, sizeof file_name, "OM schema %.*s %d", int(OM_NAME_MAX + 16), name, version);
    return TAG_establish_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), file_name);
}

KV_API OM_schema_t *OM_lookup_schema(const char *name, int version)
{
    void *table = schema_table();
    if (!table)
        return nullptr;
    for (auto *s = static_cast<OM_schema_t *>(OM_lookup_in_2hash_set(table, name)); s; s = s->next)
        if (s->version == version)
            return s;
    return nullptr;
}

KV_API OM_schema_t *OM_lookup_current_schema(const char *name)
{
    void *table = schema_table();
    if (!table)
        return nullptr;
    for (auto *s = static_cast<OM_schema_t *>(OM_lookup_in_2hash_set(table, name)); s; s = s->next)
        if (s->first_class && s->first_class->id > 0)
            return s;
    return nullptr;
}

KV_API int OM_ask_version_of_schema(const OM_schema_t *schema) { return schema->version; }

KV_API void OM_set_version_of_schema(OM_schema_t *schema, int version)
{
    if (schema->version == version)
        return;
    check_new_schema(name_of(schema), version, true);
    OM__log_for_write(schema);
    schema->version = version;
}

KV_API OM_class_t *OM_find_class_in_schema(const OM_schema_t *schema, const char *class_name)
{
    for (OM_class_t *c = schema->first_class; c; c = c->next_class_in_schema)
        if (c->name && STR_compare_i(c->name->chars(), class_name) == 0)
            return c;
    KV_RAISE(580063, "Class \"%s\" not found in old schema \"%s %d\"", class_name, name_of(schema), schema->version);
}

KV_API char *OM_ask_schema_transmit_name(const char *schema_name, int version)
{
    return state.transmit_name(schema_name, version);
}

KV_API void OM_register_transmit_name_fn(OM_transmit_name_fn_t function)
{
    state.transmit_name = function ? function : default_transmit_name;
}

KV_API OM_transmit_name_fn_t OM_ask_transmit_name_fn(void) { return state.transmit_name; }

} // extern "C"
