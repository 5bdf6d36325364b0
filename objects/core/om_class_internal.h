/*
 * Object manager, library-internal: classes and attributes (definition, layout, level index,
 * look-up, subclass rows), the layout rule as one step over attribute descriptions, and the
 * services of the modules that build on classes.
 *
 * Services. Classes, sets, arrays and strings stand on modules that are built on top of them:
 * shared strings and the world's name tables (double-hash sets), variable-length arrays and their
 * replace routines, objects and their deletion, constrained attributes, root objects and object
 * ids, back-pointers, stubs, leak tracking, ordered sets, class descriptors and the conversion of
 * old classes. They are reached through OM__services. The entries of modules that are part of the
 * library are set at compile time (constant initialisation, so no start order can meet them
 * null); the others are filled by their modules when they start. An entry that a step needs and
 * that is still null is an internal error naming it, except where null has a meaning of its own
 * (said at the entry).
 */
#ifndef OBJECTS_CORE_OM_CLASS_INTERNAL_H
#define OBJECTS_CORE_OM_CLASS_INTERNAL_H

#include <torvo/mach.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/tag.h>

#include <cstdint>
#include <vector>

#include "objects/core/om_internal.h"

/* ---- names and the world for the class modules -------------------------------------------- */

namespace om_core {

/* The characters of a string object, "" for none. */
inline const char *text_of(const OM_string_t *s) { return s ? const_cast<OM_string_t *>(s)->chars() : ""; }
/* The name of a class or an attribute record, "" for none or an unnamed one. */
inline const char *name_of(const OM_class_t *c) { return c ? text_of(c->name) : ""; }
inline const char *name_of(const OM_attribute_t *a) { return a ? text_of(a->name) : ""; }

/* The world; an internal error while there is none. */
inline OM_world_t *world()
{
    if (!OM_world)
        KV_INTERNAL("Assertion failed: OM_world != NULL");
    return OM_world;
}

} // namespace om_core

/* ---- services of later modules --------------------------------------------------------------- */

struct OM__ordered_set_ops_t;

struct OM__services_t {
    /* Shared strings: the shared string of a text; the caller adds its reference. */
    OM_string_t *(*create_unique_string)(const char *text);
    /* The world's name tables (double-hash sets keyed by name, compared without case): the
       member matching a key, or null; insertion returns null when inserted, else the member
       already there. */
    void *(*lookup_in_2hash_set)(void *set, const void *key);
    void *(*insert_into_2hash_set)(void *set, void *object);
    /* Root objects: the file head of a storable object's root object (null when none). */
    void *(*ask_file_head)(const void *object);
    /* Object ids and tags of tagged objects. */
    void (*set_object_id)(void *object);
    void (*allocate_object_tag)(void *object);
    /* Class descriptors: puts the class's public descriptor into the object. Null while no
       descriptor exists: the descriptor word then stays 0. */
    void (*set_method_descriptor)(void *object);
    /* Constrained attributes: whether a value (of the family's type code) lies within the
       attribute's bounds (null: every value passes). */
    kv_logical (*valid_attribute_value)(OM_attribute_t *attribute, int type, const void *value);
    /* Variable-length arrays: the replace routines, each returning the array that now holds the
       elements (possibly a new one, null when empty). */
    void *(*replace_simple)(OM_attribute_t *attribute, void *vla, int start, int n_delete,
                            int n_add, const void *values);
    void *(*replace_shorts)(void *vla, int start, int n_delete, int n_add, const int *values);
    void *(*replace_bytes)(void *vla, int start, int n_delete, int n_add, const int *values);
    void *(*replace_floats)(void *vla, int start, int n_delete, int n_add, const double *values);
    void (*replace_generic_elems)(void *object, int attribute_id, int value_type, int start,
                                  int n_delete, int n_add, const void *values, int n_subscripts,
                                  const int *subscripts);
    /* Objects: a new object of a fixed-size class; deletion of an object with its methods and
       what it owns. Null until objects exist: making a set is then an internal error, and the
       arrays and strings that arrays and sets give up are freed directly (they own nothing that
       could need more before then). */
    void *(*create_object)(int class_id);
    void (*delete_object)(void *object);
    /* The tag of an object (made on first request for a tagged object). */
    TAG_t (*ask_object_tag)(const void *object);
    /* Back-pointers: removes the back-pointer of a two-way reference from the referencer to the
       tag's object, for the attribute. Null while no back-pointer manager exists: no back-pointer
       is recorded then, so there is none to remove. */
    void (*remove_back_reference)(void *referencer, TAG_t referenced, OM_attribute_t *attribute);
    /* Stub references (recorded for a stub held at a byte offset of an object): deleted, or moved
       to another object and offset. Null while stubs do not exist; meeting a stub then is an
       internal error. */
    void (*delete_stub_reference_from)(void *stub, void *object, int offset);
    void (*fixup_stub_reference)(void *stub, void *old_object, int old_offset, void *new_object,
                                 int new_offset);
    /* Leak tracking: told of each object of a tracked class made (+1) or freed (-1) while
       checking is on. Set by leak tracking once the meta schema's file exists; null: nobody is
       told. */
    void (*object_count_changed)(void *object, int class_id, int delta);
    /* Ordered sets: the generic set operations on sets that are not double-hash sets. */
    const OM__ordered_set_ops_t *ordered_sets;
    /* Constrained char arrays: whether number chars written at start of a char array (its first
       char given) lie within the attribute's bounds (null: all pass). */
    kv_logical (*valid_char_attribute_value)(OM_attribute_t *attribute, const char *array, int start,
                                             int number, const char *chars);
    /* Conversion of old classes (negative ids). Null while no old class exists. */
    kv_logical (*conv_valid_class_id)(int class_id);
    OM_attribute_t *(*conv_ask_attribute_p)(int class_id, int attribute_id);
    void (*conv_allocate_attribute)(int class_id, OM_attribute_t *attribute);
    void (*conv_set_attribute_offset)(int class_id, int attribute_id, int offset);
};
extern OM__services_t OM__services;

/* The service entry, or the internal error "<what> is not available" when it is null. */
template <class F>
F OM__service(F entry, const char *what)
{
    if (!entry)
        KV_INTERNAL("%s is not available", what);
    return entry;
}

/* ---- object words ---------------------------------------------------------------------------- */

/* The words every storable and every tagged object starts with. */
struct OM_storable_head_t {
    OM_STORABLE_OBJECT_FIELDS
};
struct OM_tagged_head_t {
    OM_TAGGED_OBJECT_FIELDS
};
static_assert(offsetof(OM_tagged_head_t, root_object) == offsetof(OM_class_t, root_object));
static_assert(offsetof(OM_tagged_head_t, tag) == offsetof(OM_class_t, tag));
static_assert(offsetof(OM_storable_head_t, save_label) == offsetof(OM_class_link_t, save_label));

/* Logs an object for the current undo mark before a write, unless already logged. With no
   mark current, OM__log only checks a watched or locked object: an object that is neither
   needs no call. */
inline void OM__log_for_write(const void *object)
{
    auto *o = static_cast<OM_object_t *>(const_cast<void *>(object));
    if (!(o->om_flags & OM_logged_flag) && (om::pool.current || (o->om_flags & (OM_watch_flag | OM_lock_flag))))
        OM__log(o);
}

/* ---- the layout rule ------------------------------------------------------------------------- */

/* What the layout rule needs of a machine: pointer width and alignment, the basic types' table
   (alignment and size of types 0 to 11) and the minimum structure alignment. A function value
   is two pointers (its name and its function), a qn_tag 4 bytes. */
struct OM__layout_machine {
    int pointer_size;
    int pointer_alignment;
    const MACH_type_info_t *types;
    int struct_alignment;
};
/* This machine (8-byte pointers). */
OM__layout_machine OM__this_machine();

/* One attribute as the layout rule sees it. The description fields are filled by the caller;
   the results by OM__lay_out. */
struct OM__layout_attribute {
    int type;
    int properties;      /* with OM_prop_deref as definition added it */
    int length;          /* elements; negative for the variable attribute */
    int n_dims;
    const int *dims;
    bool inherited;      /* an entry of the superclass's layout, kept in its place */
    bool object_tag;     /* the tag slot of OM_tagged_object: no reference */
    int *strides;        /* n_dims entries to fill (own attributes), or null */
    /* results */
    int size;            /* element size */
    int alignment;
    int key;             /* sort key (own attributes with length above 0) */
    int offset;
};

struct OM__layout_result {
    std::vector<int> flat; /* indices of the descriptions in layout order, the variable last */
    int size = 0;
    int alignment = 0;
    std::vector<int> pointer_offsets; /* n for a pointer or owned-array slot, -n for a tag slot */
    std::vector<int> pointer_properties;
};

/* The layout rule over a class's attributes: the inherited entries (in the superclass's layout
   order), the class's own attributes (in definition order) and the variable attribute (own or
   inherited; at most one description with a negative length). Own attributes get their element
   size and strides; own attributes with a length above 0 are sorted by key (an exchange sort,
   which keeps equal keys in definition order only as far as it keeps them); then alignment,
   offsets, size and the reference-slot tables. An own attribute with length 0 takes no place.
   Raises 580500 for a type without layout, the internal error "Never heard of type %d before"
   for a type without size, 580009 when the objects would pass 2^31 - 1 bytes. */
void OM__lay_out(const OM__layout_machine &machine, std::vector<OM__layout_attribute> &atts,
                 const char *class_name, OM__layout_result &result);

/* Element size, alignment and sort key of one attribute (the errors as OM__lay_out). */
int OM__element_size(const OM__layout_machine &machine, int type, int properties);
int OM__attribute_alignment(const OM__layout_machine &machine, int type, int properties);
int OM__sort_key(int type, int properties);

/* ---- classes (om_class.cpp) ------------------------------------------------------------------ */

/* Lays the class out; nothing when it is laid out already. In conversion mode (an old class of
   a conversion) offsets and attribute ids go to the conversion module. */
void OM__initialise_class(OM_class_t *cls);
void OM__initialise_class_mode(OM_class_t *cls, bool conversion);
/* Undoes a layout (subclasses first): the class's subclass row is freed, its level-index entries
   removed, its tables deleted and its own attributes' offsets reset, so that the next
   initialisation lays it out anew. full false is the reset of classes read from a file (no
   row, instance check or level index). 580073 for a class with instances. */
void OM__uninitialise_class(OM_class_t *cls, bool full = true);
/* Enters an attribute in the level index for a class (or removes it). */
void OM__enter_in_level_index(OM_class_t *cls, OM_attribute_t *att, bool enter);
/* Gives a class its level and index (while its level is below 1). */
void OM__assign_level_and_index(OM_class_t *cls);
/* Gives an attribute its attribute id (the id of its name). */
void OM__give_attribute_id(OM_attribute_t *att);
/* Gives a class the next class id and enters it in the class index and class table. */
void OM__register_class_id(OM_class_t *cls);
/* A tagged object near another, with an object id under the rule of OM_init_tagged_object but
   never a tag (class and attribute records). */
void OM__init_tagged_object_untagged(void *object, const void *near_object);
/* A new object of a meta class (zeroed, counted in the world's object counts). */
void *OM__new_meta_object(int class_id, int size);
/* A new array of count elements (zeroed, counted): an int array or a pointer array whose owner
   word names the owner; freeing one lowers the count. */
OM_int_vla_t *OM__new_int_array(int count);
OM_pointer_vla_t *OM__new_pointer_array(int count, void *owner);
void OM__free_array(void *vla);
/* Adds delta to the world's object count of a class (logged). */
void OM__count_object(int class_id, int delta);
/* The same for an object made (+1) or freed (-1), also telling leak tracking of an object of a
   tracked class while checking is on. */
void OM__note_object_count(void *object, int class_id, int delta);
/* The registered checker of attribute records: reports nothing. */
OM_check_status_t OM__check_attribute(void *object, const OM_check_sink_t *sink, void *data);

/* ---- look-up (om_lookup.cpp) ----------------------------------------------------------------- */

/* The class record of a class id with the look-up's errors (580039 "Class id %d is invalid",
   "Bad class id %d" at checking level 1 or more); negative ids go to the conversion module. */
OM_class_t *OM__class_record_checked(int class_id);
/* The name of an attribute id, or "" for an invalid id. */
const char *OM__attribute_name(int attribute_id);
/* Number of dimensions of an attribute (0 for none). */
inline int OM__n_dims(const OM_attribute_t *att) { return att->dims ? att->dims->number_of_elements : 0; }
/* The schema of a class (its root object's file head, or a "DDS_cache" object's cache_root). */
void *OM__ask_class_schema(OM_class_t *cls);
/* The same, null when the class has none. */
void *OM__find_class_schema(OM_class_t *cls);
/* The attribute record at a byte offset of an object (see the look-up module). */
OM_attribute_t *OM__attribute_for_offset(const void *object, int offset);
/* Subclass rows: built on the first question and at each layout, freed on undo through the
   journal and when a class is uninitialised or gains a superclass. */
void OM__build_subclass_row(const OM_class_t *cls);
void OM__free_subclass_row(int class_id);
void OM__grow_subclass_rows(int n_classes);
/* The width of a class's row (0 when none). */
int OM__subclass_row_width(int class_id);

#endif
