/*
 * Library-internal side of the named function registry.
 */
#ifndef OBJECTS_CORE_OM_FUNCTION_INTERNAL_H
#define OBJECTS_CORE_OM_FUNCTION_INTERNAL_H

#include <torvo/om_function.h>

/* Error numbers of the registry. */
enum : int {
    OM_ERR_INCONSISTENT_FUNCTION = 580075,  /* declared with another function */
    OM_ERR_FUNCTION_NAME_TOO_LONG = 580081, /* a new name over OM_FUNCTION_NAME_MAX */
    OM_ERR_FUNCTION_NOT_DECLARED = 580124   /* unknown or only forward-referenced */
};

/* Sets the registry up once per process (the boot calls it before the meta schema is built);
   later calls do nothing. Every registry operation also sets it up on first use. */
void OM__init_functions();

/* Number of buckets of the registry, and the bucket of a name. */
enum : int { OM_FUNCTION_BUCKETS = 211 };
unsigned OM__function_bucket(const char *name);

#endif
