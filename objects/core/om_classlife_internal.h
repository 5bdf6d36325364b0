/*
 * Object manager, library-internal: the class lifecycle's methods of class and attribute
 * records, the completion of classes read from a file, and the hooks through which the
 * conversion of old classes takes part.
 *
 * Method slots. The destroy and post-load implementations below have the signature of a private
 * descriptor slot (one object argument), so that the meta descriptors of OM_class and
 * OM_attribute install them in their private slots 5 and 3. Until they do, OM_delete_class and
 * OM_delete_attribute call them directly before the general deletion, and the reader calls the
 * post-load methods itself.
 */
#ifndef OBJECTS_CORE_OM_CLASSLIFE_INTERNAL_H
#define OBJECTS_CORE_OM_CLASSLIFE_INTERNAL_H

#include "objects/core/om_class_internal.h"

/* The conversion of old classes' part in the lifecycle. Null entries take their defaults:
   without a conversion module no class comparison exists, so a deletion has nothing to tell;
   an old class cannot get an id, which is the internal error "The conversion module is not
   available". */
struct OM__class_conversion_hooks_t {
    /* Gives a loaded old class the next old class id (stored in the record, logged). */
    void (*allocate_class_id)(OM_class_t *cls);
    /* A current class is about to be deleted. */
    void (*class_deleted)(int class_id);
};
extern OM__class_conversion_hooks_t OM__class_conversion_hooks;

/* Destroy implementation of class records: deletes the class (checks subclasses, schema, chain
   links and instances first; refuses with nothing changed), leaving the record itself to the
   general deletion. */
void OM__delete_class(OM_class_t *cls);
void OM__class_destroy(void *class_record);
/* Destroy implementation of attribute records: uninitialises the defining class, unlinks the
   attribute from its chain and gives its name's entry in the attribute table to another
   attribute of the same name, or releases the attribute id's name and level-index object. */
void OM__delete_attribute(OM_attribute_t *att);
void OM__attribute_destroy(void *attribute_record);
/* Post-load implementations: a class joins the list of classes of the current read; an
   attribute's offset becomes -1 (it is laid out anew). */
void OM__class_post_load(void *class_record);
void OM__attribute_post_load(void *attribute_record);
/* Completes the classes of the current read, newest first: registered and laid out on this
   machine, or, in a schema under conversion, old classes. */
void OM__post_load_classes();
/* One loaded class of a schema under conversion (also used by class versions). */
void OM__special_class_just_loaded(OM_class_t *cls);
/* Forgets the classes of a read that failed (their records were released by the reader). */
void OM__forget_loaded_classes();

#endif
