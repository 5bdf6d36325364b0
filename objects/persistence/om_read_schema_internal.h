/*
 * Library-internal side of reading schema files and object files of older schema versions: the
 * options a read takes from its entry point, the list of schemas a read records for conversion,
 * and the resolution of a class of a file through the conversion module.
 *
 * The reader core (om_read.cpp) owns the load; this side answers, for each class of a file, the
 * class that describes its objects as stored (the file class: the current class, or an old
 * class with a negative id) and the class whose objects are created, and reads schema files.
 */
#ifndef OBJECTS_PERSISTENCE_OM_READ_SCHEMA_INTERNAL_H
#define OBJECTS_PERSISTENCE_OM_READ_SCHEMA_INTERNAL_H

#include <torvo/om_classver.h>
#include <torvo/om_file.h>
#include <torvo/tag.h>

#include "objects/core/om_internal.h"

/* The schemas a load read or found under conversion, each once, in a transient block of the
   storage manager that grows one entry at a time. Whoever made the list frees it. */
struct OM__recorded_schemas_t {
    int *count = nullptr;
    OM_schema_t ***schemas = nullptr;
};

/* Adds a schema to the list unless it holds it already. */
void OM__record_schema(const OM__recorded_schemas_t &list, OM_schema_t *schema);

/* What an entry point asks of the reader core. */
struct OM__read_options_t {
    bool schema_read = false;        /* OM_read_schema_file */
    bool initialise_classes = true;  /* complete the classes the file brings and tell conversion */
    OM__recorded_schemas_t recorded; /* null pointers: the read keeps a list of its own */
};

/* The reader core (om_read.cpp): reads the file into the TAG file with the options and answers
   the object that was saved; NULL at once for a file already loaded whole. Raises on failure,
   after giving the file its previous load state back. */
void *OM__read_file_with(TAG_file_t *file, const char *name, const OM__read_options_t &options);

/* A class of a file as this process sees it. */
struct OM__file_class_t {
    OM_class_t *file_class = nullptr;             /* the class the stored data follows */
    OM_class_t *classp = nullptr;                 /* the class of the objects created; null: none */
    OM_change_obj_class_fn_t change_fn = nullptr; /* change-object-class function of an old class */
};

/* The file class of a class handle (schema name, version, class name) of a format 7 file, given
   the file class of its superclass (null for none): the class of a loaded schema version, or of
   a version read from its transmit file for conversion (recorded in the list when it is under
   schema evolution). Raises "Failed to load schema" when a version cannot be had. */
OM_class_t *OM__resolve_file_class(const char *schema_name, int version, const char *class_name, OM_class_t *superclass,
                                   const OM__recorded_schemas_t &recorded);

/* Maps a file class onto the class whose objects are created: a current class is itself; an old
   class becomes the class its comparison names (and its own file class when the two layouts
   are identical). A class of a change-object-class function must not be a subobject class. */
OM__file_class_t OM__map_file_class(OM_class_t *file_class);

/* The schema of a version for a reference handle of a file: during a schema read that
   initialises classes, the current schema of that name when there is one; else the loaded
   version or the one read for conversion (classes completed when the load initialises them).
   Null when there is none. */
OM_schema_t *OM__schema_of_version(const char *schema_name, int version, const OM__read_options_t &options);

/* The conversion module's schema-file reader (CONV__schema_file_reader): reads a transmit file
   as the current schema or as an old one, extending the recorded schemas when given. */
void *OM__read_schema_transmit_file(TAG_file_t *file, const char *path, kv_logical as_current, int *recorded_count,
                                    OM_schema_t ***recorded_schemas);

/* A class change at load (old object to new object of class new_class): refused unless the new
   class is a subclass of the old one, at least as large, and neither has a variable attribute.
   Checked at every checking level. */
void OM__check_class_change(int old_class_id, int new_class_id);

#endif
