/*
 * Schema conversion: moved classes, class versions, change-of-class functions, the storage
 * layout test of two attributes and the structure comparison of a stored schema version.
 *
 * How it works
 *  - Moved-class declarations and change-of-class registrations are lists, newest first, in
 *    persistent storage; a look-up takes the first entry whose names match byte for byte and
 *    whose declared version is at or above the schema's (unsigned: a declaration for version 4
 *    covers 0 to 4). A declaration's rename entries and their names are copied, so the caller's
 *    array need not outlive the call.
 *  - Class versions: an old class whose superclass is not the one a conversion asks for is
 *    copied, through the create-class-version hook, into the schema "Special conversion schema"
 *    version 1, made on first need. A table of 512 buckets, keyed by (old schema, class name,
 *    superclass), finds each version again; its nodes and bucket heads are recorded with the
 *    undo journal, as is the special schema's pointer.
 *  - The structure comparison takes the current schema out of the world's schema table, reads
 *    the stored version as an old schema, compares the two class by class, and then rolls
 *    everything back (object memory, the undo journal and TAG), whatever the outcome.
 *
 * Process state: the declarations, the registrations and the hook in one struct here; the special
 * schema and the class-version table in the conversion module's state.
 */
#include "objects/persistence/conv_compare_internal.h"

#include "foundation/error_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_classlife_internal.h"

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om_access.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <strings.h>
#include <torvo/undo.h>

#include <algorithm>
#include <cstring>
#include <vector>

/* A class version found again by (old schema, name, superclass) (persistent). */
struct CONV__class_version_node_t {
    OM_schema_t *old_schema;
    const char *class_name; /* the version's own name */
    OM_class_t *superclass;
    OM_class_t *version;
    CONV__class_version_node_t *next;
};

namespace {

/* A moved-class declaration (persistent; names and renames are copies). */
struct MovedClass {
    MovedClass *next;
    char *old_schema_name;
    int version;
    char *old_class_name;
    char *new_schema_name;
    int new_version;
    char *new_class_name;
    int rename_count;
    OM_attribute_rename_t *renames;
};

/* A change-of-class registration (persistent). */
struct ChangeFunction {
    ChangeFunction *next;
    char *schema_name;
    int version;
    char *class_name;
    OM_change_obj_class_fn_t function;
};

constexpr const char *kSpecialSchemaName = "Special conversion schema";
constexpr int kMaxNesting = 64;

/* The special schema and the class-version table are part of the conversion module's state. */
struct MovedState {
    MovedClass *moved = nullptr;
    ChangeFunction *changes = nullptr;
    OM_create_class_version_fn_t create_class_version = nullptr;
};
MovedState state;

using VersionNode = CONV__class_version_node_t;

char *copy_text(const char *text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto *p = static_cast<char *>(SM_alloc_persistent(int(n)));
    std::memcpy(p, text, n);
    return p;
}

const char *schema_name(const OM_schema_t *s) { return s ? om_core::text_of(s->name) : ""; }

OM_schema_t *own_schema(OM_class_t *cls) { return static_cast<OM_schema_t *>(OM__find_class_schema(cls)); }

/* The newest declaration for a class name in a schema (name and version). */
const MovedClass *find_moved(const char *class_name, const OM_schema_t *schema)
{
    if (!schema)
        return nullptr;
    const char *sname = schema_name(schema);
    for (const MovedClass *m = state.moved; m; m = m->next)
        if (std::strcmp(m->old_class_name, class_name) == 0 && std::strcmp(m->old_schema_name, sname) == 0 &&
            unsigned(m->version) >= unsigned(schema->version))
            return m;
    return nullptr;
}

/* The current class of a declaration's new class name. */
OM_class_t *moved_to(const MovedClass *m)
{
    const int id = OM_lookup_class(m->new_class_name);
    if (!OM_valid_class_id(id)) {
        if (MACH__checking_level >= 1)
            KV_RAISE(580039, "Bad class id %d", id);
        return nullptr;
    }
    return OM__class_record(id);
}

OM_class_t *superclass_of(const OM_class_t *cls)
{
    return cls->superclass_links ? cls->superclass_links->superclass : nullptr;
}

unsigned version_bucket(const OM_schema_t *old_schema, const char *name, const OM_class_t *superclass)
{
    return (MACH_hash_address_unbounded(old_schema) + MACH_hash_address_unbounded(superclass) + OM_hash_string(name)) &
           unsigned(CONV__n_class_version_buckets - 1);
}

void free_block(void *p) { SM_free(p); }

/* The classes of a schema without transient ones, ordered by object id. */
std::vector<OM_class_t *> classes_by_object_id(OM_schema_t *schema)
{
    std::vector<OM_class_t *> list;
    for (OM_class_t *c = schema ? schema->first_class : nullptr; c; c = c->next_class_in_schema)
        if (!(c->properties & OM_class_prop_transient))
            list.push_back(c);
    std::stable_sort(list.begin(), list.end(), [](const OM_class_t *a, const OM_class_t *b) {
        return CONV__object_id_of(a) < CONV__object_id_of(b);
    });
    return list;
}

std::vector<const OM_attribute_t *> own_stored_attributes(const OM_class_t *cls)
{
    std::vector<const OM_attribute_t *> list;
    for (const OM_attribute_t *a = cls->attributes; a; a = a->next_attribute)
        if (!(a->properties & OM_prop_transient))
            list.push_back(a);
    return list;
}

/* True when two classes of the same position differ in structure. */
bool classes_differ(const OM_class_t *current, const OM_class_t *stored)
{
    if (std::strcmp(om_core::name_of(superclass_of(current)), om_core::name_of(superclass_of(stored))) != 0)
        return true;
    if (CONV__object_id_of(current) != CONV__object_id_of(stored))
        return true;
    if (std::strcmp(om_core::name_of(current), om_core::name_of(stored)) != 0)
        return true;
    const std::vector<const OM_attribute_t *> a = own_stored_attributes(current), b = own_stored_attributes(stored);
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        if (CONV__object_id_of(a[k]) != CONV__object_id_of(b[k]) ||
            std::strcmp(om_core::name_of(a[k]), om_core::name_of(b[k])) != 0 || !CONV__same_disk_layout(a[k], b[k]))
            return true;
    return a.size() != b.size();
}

/* 1 and the class id of the first difference, or 2 and -1. */
int compare_structures(OM_schema_t *current, OM_schema_t *stored, int *class_id)
{
    const std::vector<OM_class_t *> a = classes_by_object_id(current), b = classes_by_object_id(stored);
    *class_id = -1;
    if (a.size() != b.size()) {
        for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
            *class_id = a[k]->id;
            if (CONV__object_id_of(a[k]) != CONV__object_id_of(b[k]))
                break;
        }
        return 1;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        *class_id = a[k]->id;
        if (classes_differ(a[k], b[k]))
            return 1;
    }
    *class_id = -1;
    return 2;
}

} // namespace

extern "C" {

KV_API void OM_declare_class_moved(const char *old_schema_name, int version, const char *old_class_name,
                                   const char *new_schema_name, int new_version, const char *new_class_name,
                                   int rename_count, const OM_attribute_rename_t *renames)
{
    auto *m = static_cast<MovedClass *>(SM_alloc_persistent(int(sizeof(MovedClass))));
    m->old_schema_name = copy_text(old_schema_name);
    m->version = version;
    m->old_class_name = copy_text(old_class_name);
    m->new_schema_name = copy_text(new_schema_name);
    m->new_version = new_version;
    m->new_class_name = copy_text(new_class_name);
    m->rename_count = renames && rename_count > 0 ? rename_count : 0;
    m->renames = nullptr;
    if (m->rename_count) {
        m->renames = static_cast<OM_attribute_rename_t *>(
            SM_alloc_persistent(m->rename_count * int(sizeof(OM_attribute_rename_t))));
        for (int i = 0; i < m->rename_count; ++i) {
            m->renames[i].old_name = copy_text(renames[i].old_name);
            m->renames[i].old_object_id = renames[i].old_object_id;
            m->renames[i].new_name = copy_text(renames[i].new_name);
            m->renames[i].new_object_id = renames[i].new_object_id;
        }
    }
    m->next = state.moved;
    state.moved = m;
}

KV_API OM_class_t *OM_lookup_moved_class(OM_class_t *cls)
{
    return kv::boundary([&]() -> OM_class_t * {
        const MovedClass *m = find_moved(om_core::name_of(cls), own_schema(cls));
        return m ? moved_to(m) : nullptr;
    });
}

KV_API OM_class_t *OM_lookup_moved_class_with_atts(OM_class_t *cls, OM_schema_t *schema, int *rename_count,
                                                   const OM_attribute_rename_t **renames)
{
    return kv::boundary([&]() -> OM_class_t * {
        *rename_count = 0;
        *renames = nullptr;
        const MovedClass *m = find_moved(om_core::name_of(cls), schema);
        if (!m)
            return nullptr;
        *rename_count = m->rename_count;
        *renames = m->renames;
        return moved_to(m);
    });
}

KV_API void OM_register_change_obj_class_fn(const char *schema_name_text, int version, const char *class_name,
                                            OM_change_obj_class_fn_t function)
{
    kv::boundary([&] {
        for (const ChangeFunction *c = state.changes; c; c = c->next)
            if (c->version == version && strcasecmp(c->schema_name, schema_name_text) == 0 &&
                strcasecmp(c->class_name, class_name) == 0)
                KV_INTERNAL("Duplicate change object class function for %s/%u/%s", schema_name_text,
                            unsigned(version), class_name);
        auto *c = static_cast<ChangeFunction *>(SM_alloc_persistent(int(sizeof(ChangeFunction))));
        c->schema_name = copy_text(schema_name_text);
        c->version = version;
        c->class_name = copy_text(class_name);
        c->function = function;
        c->next = state.changes;
        state.changes = c;
    });
}

KV_API OM_change_obj_class_fn_t OM__lookup_change_obj_class_fn(OM_class_t *old_class)
{
    return kv::boundary([&]() -> OM_change_obj_class_fn_t {
        const OM_schema_t *schema = CONV_schema_of_class_version(old_class);
        if (!schema)
            return nullptr;
        const char *sname = schema_name(schema);
        const char *cname = om_core::name_of(old_class);
        for (const ChangeFunction *c = state.changes; c; c = c->next)
            if (std::strcmp(c->schema_name, sname) == 0 && unsigned(c->version) >= unsigned(schema->version) &&
                std::strcmp(c->class_name, cname) == 0)
                return c->function;
        return nullptr;
    });
}

KV_API void OM__set_create_class_version_fn(OM_create_class_version_fn_t function)
{
    state.create_class_version = function;
}

KV_API OM_class_t *OM_create_class_version(OM_schema_t *schema, OM_class_t *cls, OM_class_t *superclass)
{
    return kv::boundary([&]() -> OM_class_t * {
        if (!state.create_class_version) {
            if (MACH__checking_level >= 1)
                KV_INTERNAL("Assertion failed: create_class_version_fn != NULL");
            KV_INTERNAL("The create-class-version hook is not installed");
        }
        return state.create_class_version(schema, cls, superclass);
    });
}

KV_API OM_class_t *CONV_lookup_class_version(const char *class_name, OM_schema_t *old_schema, OM_class_t *superclass)
{
    return kv::boundary([&]() -> OM_class_t * {
        const unsigned bucket = version_bucket(old_schema, class_name, superclass);
        for (VersionNode *n = CONV__root().class_versions[bucket]; n; n = n->next)
            if (n->old_schema == old_schema && n->superclass == superclass && std::strcmp(n->class_name, class_name) == 0)
                return n->version;

        if (!CONV__root().special_schema) {
            OM_schema_t *special = OM_lookup_schema(kSpecialSchemaName, 1);
            if (!special)
                special = OM_create_schema(kSpecialSchemaName, 1);
            UNDO_save_bytes(&CONV__root().special_schema, int(sizeof CONV__root().special_schema));
            CONV__root().special_schema = special;
        }
        OM_class_t *old_class = OM_find_class_in_schema(old_schema, class_name);
        OM_class_t *moved = OM_lookup_moved_class(old_class);

        OM_class_t *result = old_class;
        if (superclass_of(old_class) != superclass) {
            result = OM_create_class_version(CONV__root().special_schema, old_class, superclass);
            auto *node = static_cast<VersionNode *>(SM_alloc_persistent(int(sizeof(VersionNode))));
            node->old_schema = old_schema;
            node->class_name = om_core::name_of(result);
            node->superclass = superclass;
            node->version = result;
            const unsigned b = version_bucket(old_schema, node->class_name, superclass);
            node->next = CONV__root().class_versions[b];
            UNDO_set_handler(node, free_block, nullptr);
            UNDO_save_bytes(&CONV__root().class_versions[b], int(sizeof CONV__root().class_versions[b]));
            CONV__root().class_versions[b] = node;
        }
        if (moved) {
            CONV_compare_classes(result->id, moved->id);
        } else {
            const int current = OM_lookup_class(class_name);
            if (current >= 0)
                CONV_compare_classes(result->id, current);
        }
        return result;
    });
}

KV_API OM_schema_t *CONV_schema_of_class_version(OM_class_t *cls)
{
    return kv::boundary([&]() -> OM_schema_t * {
        OM_schema_t *schema = own_schema(cls);
        if (schema && schema == CONV__root().special_schema)
            for (VersionNode *const &head : CONV__root().class_versions)
                for (VersionNode *n = head; n; n = n->next)
                    if (n->version == cls)
                        return n->old_schema;
        return schema;
    });
}

KV_API int CONV_ask_old_class(OM_schema_t *old_schema, int current_class_id)
{
    return kv::boundary([&]() -> int {
        OM_class_t *cls = OM__class_record_checked(current_class_id);
        OM_schema_t *schema = own_schema(cls);
        std::vector<OM_class_t *> chain;
        OM_class_t *outside = nullptr;
        for (OM_class_t *c = cls; c; c = superclass_of(c)) {
            if (own_schema(c) != schema) {
                outside = c;
                break;
            }
            if (int(chain.size()) == kMaxNesting)
                KV_INTERNAL("Class nesting too deep");
            chain.push_back(c);
        }
        OM_class_t *previous = outside;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            previous = CONV_lookup_class_version(om_core::name_of(*it), old_schema, previous);
        return previous ? previous->id : -1;
    });
}

KV_API kv_logical OM_compare_att_disk_layout(int class_a, int attribute_a, int class_b, int attribute_b)
{
    return kv::boundary([&]() -> kv_logical {
        const OM_attribute_t *a = OM_ask_attribute_p(class_a, attribute_a);
        const OM_attribute_t *b = OM_ask_attribute_p(class_b, attribute_b);
        return CONV__same_disk_layout(a, b);
    });
}

KV_API int OM_compare_schema_structures(const char *schema_name_text, int version, int *class_id)
{
    return kv::boundary([&]() -> int {
        OM_schema_t *current = OM_lookup_current_schema(schema_name_text);
        const UNDO_markpoint markpoint = UNDO_set_markpoint();
        const int mark = OM_place_undo_mark();
        TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));

        int answer = 0;
        const int failure = kv::catch_errors([&] {
            if (MACH__checking_level >= 1) {
                OM_schema_t *other = OM_lookup_schema(schema_name_text, version);
                if (other && other != current)
                    KV_INTERNAL("Assertion failed: other_schema == current_schema || other_schema == NULL");
            }
            if (!current || !OM_delete_from_set(OM_world->schema_table, current))
                KV_INTERNAL("Schema \"%s\" is not in the schema-table", schema_name_text);
            OM_schema_t *stored = CONV_read_old_schema(schema_name_text, version);
            OM__post_load_classes();
            if (MACH__checking_level >= 1 && stored && std::strcmp(schema_name(stored), schema_name_text) != 0)
                KV_INTERNAL("Assertion failed: strcmp(schema name, name) == 0");
            answer = stored ? compare_structures(current, stored, class_id) : 0;
        });
        char message[ERROR_MESSAGE_SIZE] = "";
        if (failure) {
            char source[ERROR_SOURCE_NAME_SIZE];
            int line = 0;
            ERROR_ask_last_error(source, &line, message);
            ERROR_acknowledge_handled();
        }

        if (!OM_undo(mark))
            KV_RAISE(780010, "Couldn't roll back over bad retrieval");
        if (const int status = UNDO_to_markpoint(markpoint, nullptr, nullptr))
            KV_RAISE(780009, "Couldn't UNDO over bad retrieval, status = %d", status);
        if (MACH__checking_level >= 1 && current && OM_lookup_schema(schema_name_text, current->version) != current)
            KV_INTERNAL("Assertion failed: schema \"%s\" is back in the schema-table", schema_name_text);
        if (failure == 780012 || failure == 780013)
            return 0;
        if (failure == ERROR_INTERNAL)
            KV_INTERNAL("%s", message);
        if (failure)
            KV_RAISE(failure, "%s", message);
        return answer;
    });
}

} // extern "C"
