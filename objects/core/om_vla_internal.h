/*
 * Object manager, library-internal: variable-length arrays (the objects that hold the elements
 * of a variable dimension), the one routine that creates, grows, shrinks and frees them, their
 * capacity policy and their replace routines.
 *
 * A VLA is an object of a VLA class: {isa, om_flags, number_of_elements}, for the reference
 * classes (OM_pointer_vla, OM_tag_vla) the owner word, then the elements. Its fixed part and
 * element size come from its class (on this machine a plain array's fixed part is 8 bytes, a
 * reference array's 16, a function element 16); its block holds the fixed part and the
 * allocated length's elements, the allocated length following from the mode bits
 * (OM__vla_allocated_length). Block sizes are computed in 64 bits; one that would not fit raises
 * the storage error (580012) and nothing is allocated.
 */
#ifndef OBJECTS_CORE_OM_VLA_INTERNAL_H
#define OBJECTS_CORE_OM_VLA_INTERNAL_H

#include <torvo/om_access.h>

#include "objects/core/om_class_internal.h"

/* The classes of a VLA and its elements: fixed part, element size, element type and the
   properties of the class's values attribute. */
struct OM__vla_shape_t {
    int fixed;
    int element;
    int type;
    int properties;
};
/* The shape of a VLA class (the int and pointer arrays also before they are laid out). */
OM__vla_shape_t OM__vla_shape(int class_id);

/* ---- the type table -------------------------------------------------------------------------- */

enum { OM__n_vla_types = 20 };
/* Fills the table from attribute type to VLA class from the classes' ids. */
void OM__init_vla_tables();
/* The VLA class of an attribute (a string attribute with the UTF-8 bit: OM_utf8_string_vla). */
int OM__class_for_vla(const OM_attribute_t *attribute);

/* ---- capacity -------------------------------------------------------------------------------- */

/* 1 for 0 and 1, else the smallest power of two not below n (internal errors for a negative n
   and beyond 2^30). */
int OM__next_power_of_two(int n);

enum class OM__vla_mode : uint8_t { exact, power_of_two, chunked };
struct OM__vla_capacity_t {
    OM__vla_mode mode;
    int64_t capacity; /* the allocated length for the new length */
};
/* The capacity policy for an array whose length changes to length: power of two when its flags
   hold OM_pow2_flag or it was the last array adjusted, else chunks of 64 when they hold
   OM_chunked_flag or it was the one before, else exact. */
OM__vla_capacity_t OM__vla_capacity(uint16_t flags, bool last_adjusted, bool previous_adjusted, int64_t length);
/* Forgets the two arrays adjusted last (tests). */
void OM__forget_adjusted_vlas();

/* ---- making, storing and freeing ------------------------------------------------------------- */

/* A zero-filled int (type 3) or pointer (type 4, no owner) array of n elements; 580504 for any
   other type. */
void *OM__create_simple_vla(int type, int n);
/* An array of the class with n elements, not cleared (owner null for reference arrays). */
void *OM__create_vla_no_zero(int class_id, int n);
/* The owner of a holder that is a pointer array (OM_pointer_vla or a subclass), else null. */
void *OM__pointer_vla_owner(void *holder);
/* Stores a VLA pointer into a slot of its holder: a reference array learns its owner (logged),
   the holder is logged. */
void OM__set_vla_pointer(void *holder, void *slot, void *vla);
/* Frees an array as it stands (its elements are not released). */
void OM__free_vla(void *vla);
/* Deletes an object that an array or a set gives up: through object deletion when it exists;
   until then arrays and strings without references are freed directly. */
void OM__delete_owned_object(void *object);

/* Removes n_delete elements at start and inserts n_add zero elements there; the array that now
   holds the elements (possibly new, null when empty). The old array must not be used
   afterwards; the caller stores the result with OM__set_vla_pointer. */
void *OM__adjust_vla(OM_attribute_t *attribute, int class_id, void *vla, int start, int n_delete, int n_add);
/* The argument checks of OM__adjust_vla alone (580055). */
void OM__check_adjust_args(const void *vla, int start, int n_delete, int n_add);
/* Copies one pointer or tag element between arrays, moving a stub's reference and a subobject's
   owner with it. */
void OM__move_vla_reference(const OM_attribute_t *attribute, void *old_vla, int old_index, void *new_vla,
                            int new_index);

/* ---- replace routines ------------------------------------------------------------------------ */

void *OM__replace_simple(OM_attribute_t *attribute, void *vla, int start, int n_delete, int n_add,
                         const void *values);
void *OM__replace_bytes(void *vla, int start, int n_delete, int n_add, const int *values);
void *OM__replace_shorts(void *vla, int start, int n_delete, int n_add, const int *values);
void *OM__replace_floats(void *vla, int start, int n_delete, int n_add, const double *values);
void *OM__replace_strings(OM_attribute_t *attribute, void *vla, int start, int n_delete, int n_add,
                          const char *const *texts);
void *OM__replace_utf8_strings(OM_attribute_t *attribute, void *vla, int start, int n_delete, int n_add,
                               const char *const *texts);
void OM__replace_generic_elems(void *object, int attribute_id, int value_type, int start, int n_delete,
                               int n_add, const void *values, int n_subscripts, const int *subscripts);

/* ---- shared strings (om_string.cpp) ---------------------------------------------------------- */

/* The shared string of a text (not null): found in the world's string table, or made with count
   0 and entered; the caller adds its reference (logging the string first). */
OM_string_t *OM__create_unique_string(const char *text);
/* Drops one reference: a private string is freed at once, a shared one when its count reaches 0
   (it then leaves the string table). Null is ignored. */
void OM__free_string(OM_string_t *string);
/* A new OM_utf8_string with n data bytes (contents unset). */
void *OM__create_utf8_string(int n);
/* Creates the world's string table; once, while the meta schema is built. */
void OM__setup_string_table();
/* The byte size of a string object. */
int OM__string_size(const OM_string_t *string);

#endif
