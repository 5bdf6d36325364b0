/*
 * Auto sets, library-internal: the class descriptor, installed with the "OM_BASIC" schema.
 */
#ifndef OBJECTS_CORE_OM_AUTOSET_INTERNAL_H
#define OBJECTS_CORE_OM_AUTOSET_INTERNAL_H

/* Fills the descriptor of OM_auto_set (later calls only re-install its public table). */
void OM__init_auto_set_descriptor();

#endif
