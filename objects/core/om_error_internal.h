/*
 * Library-internal side of the object manager's error texts.
 *
 * The object manager owns the 5000 error numbers from OM_ERROR_BASE; every module of the object
 * manager raises them by number (580001 to 580147, 580500 to 580505) with a message of its own.
 * A number raised with a minus sign is the same number, always logged.
 */
#ifndef OBJECTS_CORE_OM_ERROR_INTERNAL_H
#define OBJECTS_CORE_OM_ERROR_INTERNAL_H

enum : int { OM_ERROR_BASE = 580000, OM_ERROR_COUNT = 5000 };

/* Registers the range and its texts with the error system (ERROR_decode gives them then). */
void OM__init_error_table();

#endif
