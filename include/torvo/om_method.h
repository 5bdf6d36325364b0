/*
 * Object manager: class descriptors of methodic objects.
 *
 * A class derived from OM_methodic_object owns five static tables of pointer-sized words: the
 * public table (the class descriptor proper), the protected, private, initialiser and creator
 * tables. Word 0 of each holds its size in bytes (words x 8); the public table holds the class
 * id (word 1), the superclass's public table (2), itself (3) and the other four tables (4 to 7),
 * then its public methods from word 8; every other table holds the public table in word 1 and
 * its methods from word 2. A slot is a function pointer kept in a word.
 *
 * OM_init_class_descriptor fills a class's tables from its superclass's (copied whole) and its
 * own header words, saving every table in the undo journal first, so that going back to a
 * markpoint before it empties them again. A cascading method collects, once per process, every
 * distinct implementation of one slot from a class up to a top class (OM_init_cascading_method):
 * cascading up calls the class's own implementation first, cascading down the base's first.
 */
#ifndef TORVO_OM_METHOD_H
#define TORVO_OM_METHOD_H

#include <stdint.h>
#include <stdio.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* A descriptor word: a size, a class id, a table or a function, each widened to a pointer. */
typedef void *OM_descriptor_word_t;
/* What a cascading method collects: the slots' functions, called through their real type. */
typedef void (*OM_method_fn_t)(void);

/* Word counts of the meta classes' tables (OM_root_object's public table has 45 words). */
enum {
    OM_PUBLIC_DESCRIPTOR_WORDS = 42,
    OM_ROOT_PUBLIC_DESCRIPTOR_WORDS = 45,
    OM_PROTECTED_DESCRIPTOR_WORDS = 14,
    OM_PRIVATE_DESCRIPTOR_WORDS = 24,
    OM_INITIALISER_DESCRIPTOR_WORDS = 2
};

/* Sizes are in bytes (words x sizeof(void *)); a creator table of size 0 may be null. */
KV_API void OM_init_class_descriptor(int class_id, int superclass_id, int public_size,
                                     OM_descriptor_word_t *public_table, int protected_size,
                                     OM_descriptor_word_t *protected_table, int private_size,
                                     OM_descriptor_word_t *private_table, int initialiser_size,
                                     OM_descriptor_word_t *initialiser_table, int creator_size,
                                     OM_descriptor_word_t *creator_table);
KV_API void OM_set_class_descriptor(int class_id, OM_descriptor_word_t *public_table);
KV_API OM_descriptor_word_t *OM_ask_class_descriptor(int class_id);
/* Stores word 2 of the class's public table into *word, saving the word first. */
KV_API void OM_ask_super_descriptor(int class_id, OM_descriptor_word_t *word);
KV_API int OM_ask_class_of_descriptor(const OM_descriptor_word_t *public_table);
/* Offsets are in bytes: of the sub-table's pointer in the public table (3 x 8 for the public
   table itself, 5 x 8 for the private table) and of the slot in that sub-table. The array is
   persistent storage freed when the journal goes back over its making. */
KV_API void OM_init_cascading_method(OM_descriptor_word_t *start_table, int table_offset,
                                     int slot_offset, int top_class_id, kv_logical cascade_up,
                                     int *n_functions, OM_method_fn_t **functions);
/* Puts the class's public table into a methodic object's om_method_descriptor (logged). */
KV_API void OM__set_method_descriptor(void *object);

/* Installs the class descriptors of the meta classes (once per process; later calls only give
   the class records their tables again). */
KV_API void OM_init_meta_descriptors(void);
/* Registers the class checker of tagged objects (tag, its pointer and its file). */
KV_API void OM__init_tag_methods(void);
/* Call private slot 2, 4, 6, 8, 10 or 12 through the object's own descriptor. */
KV_API void OM__invoke_post_load_method(void *object);
KV_API void OM__invoke_destroy_method(void *object);
KV_API void OM__invoke_unload_method(void *object);
KV_API void OM__invoke_disconnect_method(void *object);
KV_API void OM__invoke_post_copy_method(void *object);
KV_API void OM__invoke_notify_unreferenced(void *object);

/* A printf-like function that descriptor printing writes every line through. */
typedef int (*OM_desc_print_fn_t)(FILE *stream, const char *format, ...);
/* Prints the five tables of public_table, slot by slot with each function's routine name, as
   tables of class_id (a table of a class that is not class_id or one of its superclasses is
   reported first). A table that cannot be read is reported and skipped. */
KV_API void OM_print_class_descriptors(FILE *stream, OM_desc_print_fn_t print, int class_id,
                                       OM_descriptor_word_t *public_table);
/* Reports a methodic object whose descriptor is missing or not its class's, then prints the
   tables the object carries. */
KV_API void OM_print_method_descriptors(FILE *stream, OM_desc_print_fn_t print, const void *object);

KV_END_DECLS

#endif
