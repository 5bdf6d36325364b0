/*
 * Conversion of old classes and attributes.
 *
 * The classes and attributes of an old version of a schema, loaded to read objects written
 * under it, get ids of their own: old classes negative ids from -5 down, old attributes negative
 * ids from -1 down (an old class also inherits current attributes, which keep their positive
 * ids). This module hands out those ids, finds the class records and attribute records behind
 * them, keeps the byte offsets of attributes in old classes, and owns the element converters
 * that change stored values from one attribute type to another. Every change to its state is
 * recorded with the undo journal, so a failed read of an old file rolls it back.
 *
 * Errors: the range 780000 (codes 780001 to 780018) is the conversion's.
 */
#ifndef TORVO_CONV_H
#define TORVO_CONV_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

struct OM_class_s;
struct OM_attribute_s;

/* Error numbers of the conversion. */
enum {
    CONV_ERROR_BASE = 780000,
    CONV_ERROR_COUNT = 5000,
    CONV_attribute_not_found = 780001,
    CONV_invalid_attribute = 780002,
    CONV_class_not_allocated = 780003,
    CONV_no_class_for_id = 780004,
    CONV_no_conversion_info = 780005,
    CONV_out_of_short_range = 780006,
    CONV_out_of_float_range = 780007,
    CONV_invalid_conversion = 780008,
    CONV_recovery_failed = 780009,
    CONV_om_recovery_failed = 780010,
    CONV_same_schema = 780011,
    CONV_no_default_schema_dir = 780012,
    CONV_no_transmit_file = 780013,
    CONV_schema_loaded = 780014,
    CONV_schemas_already_loaded = 780015,
    CONV_null_schema = 780016,
    CONV_out_of_byte_range = 780017,
    CONV_no_class_info = 780018
};

/* The first old class id; ids -1 to -4 are never given. */
enum { CONV_first_class_id = -5 };

/* An element converter: converts count elements at from (of the stored value's type) into the
   elements at to (of the receiving attribute's type), in order. A value out of the target's
   range raises at the first such element, the elements before it converted already. */
typedef void (*CONV_element_converter_t)(int count, const void *from, void *to);

/* Once per process: the module state, the element converters, the error texts. Called by the
   object manager's start-up; later calls do nothing. */
KV_API void CONV_init_module(void);
/* Fills the 20 x 20 element converter table. */
KV_API void CONV__init_functions(void);
/* Registers the texts of 780000 to 784999. */
KV_API void CONV__init_error_table(void);

/* True for an old class id given so far (below -4, not below the smallest given). */
KV_API kv_logical CONV_valid_class_id(int class_id);
/* One above the next old class id: the smallest id given, -4 while none was given. */
KV_API int CONV_ask_min_class_id(void);
/* Gives the class the next old class id, enters it in the old class table and stores the id in
   the record (logged). */
KV_API void CONV_allocate_class_id(struct OM_class_s *class_record);
/* The class record of an id: old ids from the old class table (780003 for one not given), other
   ids from the class index (580039 for an invalid one); both checked at every checking level. */
KV_API struct OM_class_s *CONV_ask_class_p(int class_id);

/* Gives an attribute without id the next old attribute id (logged in the record), then enters
   the record for (class, its id), creating the entry when needed. An id among the old ids that
   was never given is 780002. */
KV_API void CONV_allocate_attribute(int class_id, struct OM_attribute_s *attribute_record);
/* The byte offset of the attribute in objects of the old class (set, or -1 until set); the
   entry must exist (780001 otherwise; 780002 for an old attribute id never given). */
KV_API void CONV_set_attribute_offset(int class_id, int attribute_id, int offset);
KV_API int CONV_ask_attribute_offset(int class_id, int attribute_id);
/* The attribute record of (class, attribute): current classes (ids 0 and up) through typed
   access, old classes through the entry (same errors as above). */
KV_API struct OM_attribute_s *CONV_ask_attribute_p(int class_id, int attribute_id);

/* A current class is about to be deleted: every class comparison whose new class it is is
   saved with the undo journal, its map freed by the journal's delayed call, and built again
   against no class (every attribute of the old class dropped); the sort flag is cleared. The
   class lifecycle calls it through its hook. */
KV_API void CONV_delete_class(int class_id);

/* Registers the object convertor of the class comparisons as the reader's convert-objects hook;
   built with the class comparisons, which call it from CONV_init_module once they are in. */
KV_API void CONV__init_object_convertors(void);

/* Puts the default file functions in force (used while a transmit file is read). */
KV_API void CONV__set_io_functions(void);

KV_END_DECLS

#endif
