/*
 * Object manager: the in-memory object store of the library.
 *
 * Every object starts with a 16-bit class id (`isa`) and 16 bits of flags (`om_flags`). Objects
 * live in object memory, which the object manager carves itself; they are written only after
 * OM__log has copied them into the current undo mark (writers call it whenever flag
 * OM_logged_flag is clear), so that OM_undo can roll all object memory back to a mark.
 *
 * This header holds the object header with its flag bits, the attribute type codes and property
 * bits, object memory's public operations (valid pointer, lock, watch, statistics), the undo
 * marks, the property operations and the slot iterator.
 */
#ifndef TORVO_OM_H
#define TORVO_OM_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- the object header ----------------------------------------------------------------------- */

typedef struct OM_object_s {
    int16_t isa;       /* runtime class id; OM_not_in_use for a free block */
    uint16_t om_flags; /* the bits below */
} OM_object_t;

enum {
    OM_not_in_use = -2,   /* isa of a free block or free stub */
    OM_end_of_chunk = -3  /* isa of the end header of a memory chunk */
};

/* Bits of om_flags. */
enum {
    OM_visit_flag = 0x0001,        /* visited by the current graph walk */
    OM_tag_flag = 0x0002,          /* the tag slot holds a tag (else an object id) */
    OM_logged_flag = 0x0004,       /* saved in, or created since, the current undo mark */
    OM_allocated_flag = 0x0008,    /* created since the current undo mark */
    OM_sm_copy_flag = 0x0010,      /* a copy in storage-manager memory */
    OM_stub_flag = 0x0020,         /* a stub in a stub chunk */
    OM_disconnected_flag = 0x0040, /* the disconnect method has run */
    OM_pow2_flag = 0x0080,         /* array: power-of-two length; stub: being replaced */
    OM_stub_pointer_flag = 0x0100, /* a pointer slot points to a stub */
    OM_stub_tag_flag = 0x0200,     /* a tag slot resolves to a stub */
    OM_watch_flag = 0x0400,        /* writes and frees go to the system log */
    OM_lock_flag = 0x0800,         /* writes and frees are refused; every free block */
    OM_alt_logged_flag = 0x1000,   /* OM_logged_flag of a watched or locked object */
    OM_tag_to_stub_flag = 0x2000,  /* the tag was given to an inter-file stub */
    OM_chunked_flag = 0x4000       /* array: length in multiples of 64 */
};

/* Attribute type codes. */
enum {
    OM_type_logical = 0,
    OM_type_char = 1,
    OM_type_short = 2,
    OM_type_int = 3,
    OM_type_pointer = 4,
    OM_type_float = 5,
    OM_type_double = 6,
    OM_type_byte = 7,
    OM_type_date = 8,
    OM_type_tag = 9,
    OM_type_dummy_10 = 10,
    OM_type_dummy_11 = 11,
    OM_type_class = 12,
    OM_type_string = 13,
    OM_type_function = 14,
    OM_type_u_pointer = 15,
    OM_type_utf8_string = 16,
    OM_type_qn_tag = 17,
    OM_type_relation = 18,
    OM_type_descriptor = 19,
    OM_all_types = 19 /* as the slot iterator's type count: every type is accepted */
};

/* Attribute property bits. */
enum {
    OM_prop_transient = 0x1,
    OM_prop_initial_value = 0x2,
    OM_prop_lower_bound = 0x4,
    OM_prop_upper_bound = 0x8,
    OM_prop_classvar = 0x10,
    OM_prop_unique = 0x20,
    OM_prop_null_valid = 0x40,
    OM_prop_large_array = 0x100,
    OM_prop_deref = 0x200,
    OM_prop_not_freeze = 0x400,
    OM_prop_read_public = 0x800,
    OM_prop_write_public = 0x1000,
    OM_prop_two_way = 0x4000,
    OM_prop_subobject = 0x10000,
    OM_prop_notify = 0x200000,
    OM_prop_allow = 0x400000,
    OM_prop_delete = 0x800000,
    OM_prop_transfer = 0x1000000,
    OM_prop_inter_file = 0x2000000,
    OM_prop_utf8 = 0x10000000,
    OM_prop_shared = 0x20000000,
    OM_prop_inter_part = 0x40000000,
    OM_prop_vesk_only = 0x1c3d70 /* meaningful only in classes with OM_class_prop_vesk */
};

/* Class property bits. */
enum {
    OM_class_prop_uninstantiable = 0x1,
    OM_class_prop_uninheritable = 0x2,
    OM_class_prop_vesk = 0x4,
    OM_class_prop_private = 0x8,
    OM_class_prop_instantiated = 0x10,
    OM_class_prop_any_null = 0x20,
    OM_class_prop_any_empty = 0x40,
    OM_class_prop_converting = 0x80,
    OM_class_prop_subobject = 0x200,
    OM_class_prop_transient = 0x1000
};

/* The one pool of object memory. */
#define OM_DEFAULT_POOL_ID ((int)0xFFFB2AFF)

/* ---- exported data --------------------------------------------------------------------------- */

struct OM_class_s;
struct OM_world_s;
struct OM_attribute_level_index_s;

/* Working copies of the world's class index, level index and class count; reloaded from the
   world after every undo. */
KV_API extern struct OM_class_s **OM_class_index;
KV_API extern struct OM_attribute_level_index_s **OM_level_indices;
KV_API extern int OM_number_of_classes;
KV_API extern struct OM_world_s *OM_world;
/* Objects that carry OM_visit_flag. */
KV_API extern int OM__number_of_traversal_marks;

/* Runtime class ids of the built-in classes (0 until the meta schema sets them). */
KV_API extern int OM_empty_c, OM_object_c, OM_methodic_object_c, OM_subobject_c,
    OM_storable_object_c, OM_class_link_c, OM_tagged_object_c, OM_versioned_object_c, OM_class_c,
    OM_variable_object_c, OM_vla_c, OM_reference_vla_c, OM_string_c, OM_utf8_string_c,
    OM_attribute_c, OM_pointer_vla_c, OM_int_vla_c, OM_attribute_data_c,
    OM_attribute_level_index_c, OM_world_c, OM_schema_c, OM_root_object_c, OM_set_c,
    OM_2hash_set_c, OM_b2tree_node_c, OM_b2tree_set_c, OM_save_audit_trail_entry_c,
    OM_save_audit_trail_c, OM_stub_c, OM_stub_reference_c, OM_tombstone_c, OM_double_vla_c,
    OM_logical_vla_c, OM_char_vla_c, OM_short_vla_c, OM_float_vla_c, OM_byte_vla_c,
    OM_date_vla_c, OM_tag_vla_c, OM_string_vla_c, OM_utf8_string_vla_c, OM_function_vla_c,
    OM_untyped_pointer_vla_c, OM_qn_tag_vla_c, OM_file_history_c, OM_oset_c,
    OM_constrained_attribute_c, OM_value_c, OM_string_value_c, OM_date_value_c,
    OM_logical_value_c, OM_char_value_c, OM_int_value_c, OM_real_value_c;

/* ---- object memory --------------------------------------------------------------------------- */

/* Filled by OM_ask_statistics. On this machine the byte counts are full words; the record ends
   with a word that is always 1. */
typedef struct OM_statistics_s {
    unsigned long nbytes_in_use;        /* requested bytes of live blocks and live stubs */
    unsigned long nbytes_with_overhead; /* block lengths and live stubs */
    unsigned long nbytes_from_os;       /* bytes of the model data pool */
    unsigned long n_allocs;             /* blocks and stubs */
    unsigned long n_frees;
    int *object_counts;                      /* the world's live objects per class id, or null */
    unsigned long nbytes_from_os_for_rollback; /* bytes of the rollback data pool */
    int n_rollmarks_set;                     /* undo marks placed */
    int n_rollbacks_done;                    /* undo marks undone */
    int n_rollbacks_possible;                /* live undo marks */
    int last_word;                           /* always 1 */
} OM_statistics_t;

KV_API kv_logical OM_valid_pointer(const void *pointer);
KV_API void OM_lock_object(void *object);
KV_API void OM_unlock_object(void *object);
KV_API int OM_is_object_locked(const void *object);
KV_API void OM_watch_object(void *object);
KV_API void OM_unwatch_object(void *object);
KV_API int OM_is_object_watched(const void *object);
KV_API void OM_ask_statistics(OM_statistics_t *statistics);

/* ---- undo marks ------------------------------------------------------------------------------ */

/* Saves the object in the current undo mark before its first write after the mark; writers test
   OM_logged_flag first. Checks writes to locked, watched and free objects. */
KV_API void OM__log(void *object);

KV_API int OM_place_undo_mark(void);
KV_API int OM_place_pool_undo_mark(int pool_id);
/* Going back refuses with -580046, before anything is rolled back, when it would leave object
   memory out of step: from inside a walk that started after the mark; when the undo journal has
   made final a change made after the mark; when a tagged object that was there before the mark
   was deleted while the journal kept no markpoint (its tag is gone for good). */
KV_API kv_logical OM_undo(int mark_id);                 /* 0: the newest mark */
KV_API kv_logical OM_undo_pool(int pool_id, int mark_id);
KV_API kv_logical OM_undo_to_after_mark(int mark_id);   /* keeps that mark, empty */
KV_API void OM_remove_undo_mark(int mark_id);
KV_API void OM_remove_pool_undo_mark(int pool_id, int mark_id);
KV_API kv_logical OM_is_at_undo_mark(void);
KV_API kv_logical OM_pool_is_at_undo_mark(int pool_id);
KV_API int OM_ask_latest_undo_mark(void);
KV_API int OM_ask_pool_latest_undo_mark(int pool_id);
KV_API kv_logical OM_is_valid_undo_mark(int mark_id);
KV_API kv_logical OM_is_valid_pool_undo_mark(int pool_id, int mark_id);
KV_API kv_logical OM_set_undo_mark_importance(int mark_id, kv_logical important);

/* ---- properties and the slot iterator -------------------------------------------------------- */

KV_API void OM_set_attribute_property(int class_id, int attribute_id, int bits);
KV_API void OM_clear_attribute_property(int class_id, int attribute_id, int bits);
KV_API kv_logical OM_has_attribute_property(int class_id, int attribute_id, int bits);
KV_API void OM_set_class_property(int class_id, int bits);
KV_API void OM_clear_class_property(int class_id, int bits);
KV_API kv_logical OM_has_class_property(int class_id, int bits);

/* The walk over an object's value slots. The first six fields describe the current slot; the
   rest is kept for the walk. */
typedef struct OM_att_slot_iterator_s {
    int attribute_id;
    int class_id; /* the defining class of the attribute */
    void *slot;
    int element_size;
    int type;
    int properties;

    int n_types;      /* 19: every type */
    const int *types;
    int skip_mask;    /* attributes with any of these properties are skipped */
    struct OM_class_s *class_record;
    void *object;
    int attribute_position;
    int element_position;
    char *array_values; /* inside an owned array: its first element */
    int array_count;
    int array_position;
    int in_array;
} OM_att_slot_iterator_t;

KV_API void *OM_iter_first_att_slot(void *object, int n_types, const int *types, int skip_mask,
                                    OM_att_slot_iterator_t *iterator);
KV_API void *OM_iter_next_att_slot(OM_att_slot_iterator_t *iterator);

/* The name of an attribute type code ("<bad type>" for an unknown code). */
KV_API const char *OM_ask_type_string(int type);

/* ---- graph traversal ------------------------------------------------------------------------- */

/* Visit function of a walk: true means the walk does not go through the object. It is called
   once per reference met, so it must recognise objects already seen (normally by setting
   OM_visit_flag and counting it in OM__number_of_traversal_marks). */
typedef kv_logical (*OM_visit_fn_t)(void *object, void *data);
/* Depth first from the object through its pointer slots; attributes whose properties share a
   bit with the mask are not followed, owned arrays and strings always are. */
KV_API void OM_traverse(void *object, OM_visit_fn_t visit, int mask, void *data);
/* The same walk checking every pointer met. */
KV_API void OM__traverse_cautiously(void *object, OM_visit_fn_t visit, int mask, void *data);
KV_API kv_logical OM_validate_traversal(void);
/* Clears every visit mark left by a failed walk. */
KV_API void OM_recover_from_traversal_fail(kv_logical quiet);

KV_END_DECLS

#endif
