/*
 * Object manager, library-internal: the records of root objects, versioned objects, subobjects,
 * the tombstone and the value objects as this machine lays them out (pinned below and checked
 * against the laid-out meta classes when the meta schema is built), and the operations of
 * objects, schemas and root objects that other modules share.
 */
#ifndef OBJECTS_CORE_OM_OBJECT_INTERNAL_H
#define OBJECTS_CORE_OM_OBJECT_INTERNAL_H

#include <torvo/om_object.h>

#include "objects/core/om_class_internal.h"

struct OM_root_object_s {
    OM_TAGGED_OBJECT_FIELDS
    void *file_head;
    OM_string_t *name;
    OM_root_object_s *world_next;
    void *save_audit;
    OM_stub_t *local_file_stubs;
    TAG_file_t *file_id;
    OM_pointer_vla_t *untagged_objects;
    void *storable_object_list;
    void *referenced_save_histories;
    void *sorted_entries;
    void *root_object_group;
    int32_t next_object_id; /* an unsigned object id kept in the int attribute */
    int32_t status_flags;
    int16_t version;
    uint8_t read_only;
    uint8_t modified;
};
using OM_root_object_t = OM_root_object_s;

struct OM_versioned_head_t {
    OM_TAGGED_OBJECT_FIELDS
    int16_t major_version;
    int16_t minor_version;
};

struct OM_subobject_head_t {
    int16_t isa;
    uint16_t om_flags;
    void *om_method_descriptor;
    OM_object_t *subobject_owner;
};

struct OM_tombstone_s {
    OM_TAGGED_OBJECT_FIELDS
};
using OM_tombstone_t = OM_tombstone_s;

static_assert(offsetof(OM_root_object_t, file_head) == 32 && offsetof(OM_root_object_t, root_object_group) == 112);
static_assert(offsetof(OM_root_object_t, next_object_id) == 120 && offsetof(OM_root_object_t, version) == 128);
static_assert(offsetof(OM_root_object_t, modified) == 131 && sizeof(OM_root_object_t) == 136);
static_assert(offsetof(OM_versioned_head_t, minor_version) == 34 && sizeof(OM_versioned_head_t) == 40);
static_assert(offsetof(OM_subobject_head_t, subobject_owner) == 16 && sizeof(OM_subobject_head_t) == 24);
static_assert(sizeof(OM_tombstone_t) == 32);

/* Fixed object ids of a schema's file. */
enum : uint32_t { OM_schema_root_object_id = 1000000, OM_schema_object_id = 1000001 };

/* The object ids that are never handed out, and the one past which an id needs
   OM_ALLOW_LARGE_OBJECT_IDS. */
constexpr uint32_t OM_large_object_id = 0xC0000000u;
constexpr uint32_t OM_max_object_id = 0xFFFFFED8u;

/* Boot state: 0 before, 1 while OM_boot_module runs, 2 after. */
int OM__boot_state();

/* Fills the service entries of objects, object ids, tags and root objects (OM__services); the
   boot calls it first. */
void OM__init_object_services();
/* Gives every methodic object reachable from the world its class's method descriptor. */
void OM__set_meta_method_descriptors();
/* Whether telling an object through post_copy would call nothing: its private post_copy entry is
   empty, or the methodic dispatcher, already set up, with no implementation to call. */
bool OM__post_copy_calls_nothing(const void *object);

/* The class checkers of subobjects and versioned objects. */
OM_check_status_t OM__check_subobject(void *object, const OM_check_sink_t *sink, void *data);
OM_check_status_t OM__check_versioned_object(void *object, const OM_check_sink_t *sink, void *data);

/* Sets the initial values of a new object's constrained attributes (class state bit 0x4). */
void OM__set_initial_values(void *object, const OM_class_t *cls);

/* The name of a root object's TAG file ("" when none). */
const char *OM__root_file_name(const OM_root_object_t *root);

/* Initialises n tagged objects for the root object root, as n calls of OM_init_tagged_object(o,
   root) in their order would: root linked, object id and tag each. For callers that make many
   objects of one file at once (a set copy); where the shortcut does not apply it makes the calls. */
void OM__init_tagged_objects(void *const *objects, size_t n, OM_root_object_t *root);

/* Forgets the large-object-id variable read earlier, so that the next id above the limit reads
   it again (tests). */
void OM__forget_large_object_id_setting();

#endif
