/*
 * Object files: the write flags, the replaceable file functions through which every object file
 * is opened, read, written, positioned and closed, and the filing functions that give attribute
 * types without a built-in file form (codes 12 to 19) a form of their own.
 */
#ifndef TORVO_OM_FILE_H
#define TORVO_OM_FILE_H

#include <torvo/kv_api.h>
#include <torvo/tag.h>

KV_BEGIN_DECLS

/* ---- write flags ------------------------------------------------------------------------------ */

enum {
    OM_write_class_handles = 0x1, /* classes as kind-6 handles, attributes as kind 7 (or 3) */
    OM_write_no_audit = 0x2,      /* the root's single save audit entry is deleted first */
    OM_write_compact = 0x4,       /* compact ints, shorts, references, counts and doubles */
    OM_write_keep_marks = 0x8,    /* outstanding traversal marks are left alone */
    OM_write_format_6 = 0x10,     /* format 6: no superclass table, no ancestors added */
    OM_write_convert_8bit = 0x20, /* 8-bit string text converted to the file code set */
    OM_write_old_layout = 0x40    /* older layout of class and attribute objects; adds 0x10 */
};

/* ---- file functions --------------------------------------------------------------------------- */

/* open: option 0 read, 1 write (create or truncate); a descriptor, negative on failure with the
   cause in errno. */
typedef int (*OM_open_fn_t)(const char *path, int option);
/* read: bytes read (fewer only at end of file), 0 at end of file, negative on failure. */
typedef int (*OM_read_fn_t)(int descriptor, void *buffer, unsigned int count);
/* write: bytes written, negative on failure. */
typedef int (*OM_write_fn_t)(int descriptor, const void *buffer, unsigned int count);
/* close: 0, negative on failure. */
typedef int (*OM_close_fn_t)(int descriptor);
/* seek: origin 0 from the start, 1 from the current position; the new absolute position,
   negative on failure. Origin 99 asks for the position of the object data inside the physical
   file (-1: the positions are those of the file itself). */
typedef int (*OM_seek_fn_t)(int descriptor, int offset, int origin);

/* The default open: option 0 reads, option 1 writes, creating the file with mode 0666 less the
   umask or truncating it; any other option raises 580504. */
KV_API int OM_unix_open(const char *path, int option);
KV_API void OM_set_io_functions(OM_open_fn_t open_fn, OM_read_fn_t read_fn, OM_write_fn_t write_fn,
                                OM_close_fn_t close_fn, OM_seek_fn_t seek_fn);
/* Stores each current function into the destinations that are not NULL. */
KV_API void OM_ask_io_functions(OM_open_fn_t *open_fn, OM_read_fn_t *read_fn,
                                OM_write_fn_t *write_fn, OM_close_fn_t *close_fn,
                                OM_seek_fn_t *seek_fn);
KV_API void OM_set_default_io_functions(void);

/* ---- filing functions ------------------------------------------------------------------------- */

/* The writer's callback: writes the int16 (type 2) or int32 (type 3) at value, compact under
   write flag 0x4. The reader's callback reads one back into destination. Another type is an
   internal error. Both return 0. */
typedef int (*OM_filing_write_fn_t)(void *writer_context, int type, const void *value);
typedef int (*OM_filing_read_fn_t)(void *reader_context, int type, void *destination);
/* Writes the value at value_address as int16 and int32 values through write. */
typedef int (*OM_to_file_fn_t)(void *value_address, OM_filing_write_fn_t write, void *writer_context);
/* Reads what the to-file function wrote through read and stores the value at value_address;
   offset is that of the value's attribute in the object's current class. */
typedef int (*OM_from_file_fn_t)(void *object, int offset, void *value_address,
                                 OM_filing_read_fn_t read, void *reader_context);

/* Registers both functions of an attribute type 12 to 19 (anything else is an internal error). */
KV_API void OM_set_filing_fns_of_type(int type, OM_to_file_fn_t to_file, OM_from_file_fn_t from_file);

/* ---- the writer ------------------------------------------------------------------------------ */

/* Saves the root object of object and every object of that root reachable from it into the file
   name with the write flags; returns 0, or raises an error of the object manager (after
   undoing its own marks and threads). Without flag 0x1 the class table holds kind-5 handles
   (the class objects as objects of other files), which the reader refuses. */
KV_API int OM_write_file(void *object, const char *name, int flags);

/* ---- the reader ------------------------------------------------------------------------------ */

/* Reads the object file name into the system under the TAG file id file (which the caller has
   established; a new one has load state 2) and returns the object that was given to
   OM_write_file. Returns NULL at once, reading nothing, when the file's load state is 0 (fully
   loaded). Raises an error of the object manager for a file it cannot read, after giving the
   file its previous load state back; objects made before the failure stay until the caller goes
   back to an undo mark of its own. */
KV_API void *OM_read_file(struct TAG_file_s *file, const char *name);

struct OM_root_object_s;

/* Selective and stepwise reads. Each returns NULL at once, reading nothing, when the file's load
   state is 0; a read by classes or by tags leaves state 1, a read of the remaining objects 0.
   Objects left out are stood for by stubs that a later step replaces. A later step refuses
   (580105) a file whose object count or latest save (its root's stored data) differs from the
   first step's, and (580106) a root that is not the file's root object. */
/* The objects of |n| classes (n != 0; n < 0: lazy, classes of the file outside the selection
   that the running system lacks stay unresolved), with their subclasses when asked; root may be
   NULL for a first step (the root and save audit classes are then read too). 580037 for a file
   of format below 4. */
KV_API void *OM_selective_read_file(struct OM_root_object_s *root, struct TAG_file_s *file, const char *name, int n,
                                    const int *classes, kv_logical include_subclasses);
/* The objects of n tags (n >= 1, else 580107) of the file of a root loaded in part; a tag whose
   sub file id is 0 raises 580108. */
KV_API void *OM_selective_read_objects(struct OM_root_object_s *root, struct TAG_file_s *file, int n,
                                       const TAG_t *tags);
/* Every object of the file not loaded yet; the root's untagged_objects array is deleted. */
KV_API void *OM_read_remaining_objects(struct OM_root_object_s *root, struct TAG_file_s *file);
struct OM_schema_s;

/* Called once at the end of a load that met classes of older schema versions, after the
   references are settled and before the post_load methods: the root read, the object count, the
   objects by label, and the schemas recorded for conversion. */
typedef void (*OM_convert_objects_fn_t)(struct OM_root_object_s *root, int object_count, void **objects,
                                        int recorded_count, struct OM_schema_s **recorded_schemas);
/* Sees the schema name and version of every class table entry before version 0 is read as 1 and
   answers the version to use. */
typedef int (*OM_schema_version_adjuster_t)(const char *schema_name, int version);

/* Reader hooks: one slot each, empty at start; NULL empties the slot. */
KV_API void OM_register_convert_objects_fn(OM_convert_objects_fn_t function);
/* Returns the adjuster it replaces. */
KV_API OM_schema_version_adjuster_t OM_register_schema_version_adjuster(OM_schema_version_adjuster_t function);

/* Reads the schema file name into the TAG file file and returns the schema it holds (NULL at
   once for a file already loaded whole). With initialise_classes its classes become current
   classes; without, the schema is marked as under schema evolution and serves the conversion
   of objects written under its version. The recorded schemas (count entries, or NULL with 0)
   start the read's own list of schemas met for conversion; the caller's block is never
   changed. */
KV_API struct OM_schema_s *OM_read_schema_file(struct TAG_file_s *file, const char *name, kv_logical initialise_classes,
                                               int recorded_count, struct OM_schema_s **recorded_schemas);

/* Hooks whose texts are storage-manager blocks (SM_), which the reader frees; at checking level 1
   the reader checks each with SM_ask_type. */
/* 8-bit text read into an attribute with the UTF-8 property: the UTF-8 text to store (without
   the hook such a read fails). */
typedef char *(*OM_string_conversion_fn_t)(struct OM_root_object_s *root, const char *text);
KV_API void OM_set_string_conversion_fn(OM_string_conversion_fn_t function);
/* Every UTF-8 string read: the text to store instead (NULL keeps the string). */
typedef char *(*OM_korean_conversion_fn_t)(const char *utf8);
KV_API void OM_set_korean_conversion_fn(OM_korean_conversion_fn_t function);
/* Each file the file being read refers to: the name the file is read under up to its last blank,
   and the addresses of the referenced file's name and user string, which the hook may replace
   with storage-manager strings of its own (it never frees the ones it is given). */
typedef void (*OM_tag_file_post_read_fn_t)(const char *name_prefix, char **file_name, char **user_string);
KV_API void OM_register_tag_file_post_read(OM_tag_file_post_read_fn_t function);
/* Each reference to an object of another file: the tag to use (and its reference state in
   *ref_state), or 0 to let the reader look the tag up. */
typedef TAG_t (*OM_resolve_ref_fn_t)(struct TAG_file_s *file, uint32_t sub_file_id, int version, int *ref_state);
KV_API void OM_add_resolve_ref_callback(OM_resolve_ref_fn_t function);
KV_API void OM_remove_resolve_ref_callback(void);

KV_END_DECLS

#endif
