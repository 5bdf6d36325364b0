/*
 * Library-internal side of the configuration variables module.
 */
#ifndef FOUNDATION_ENV_INTERNAL_H
#define FOUNDATION_ENV_INTERNAL_H

#include <torvo/env.h>

/* Reads one configuration file with the given locked flag; 0, or ENV_ERR_FILE_MISSING when it
   cannot be opened. Every other failure is raised after the file's definitions are dropped. */
int ENV__load_file(const char *path, bool locked);

/* Forgets every list and location text without freeing them (the storage manager has freed
   them already) and marks the module as not started, so that a later start works again. */
void ENV__reset_module();

/* Frees every definition, cache entry and location text and empties the lists; the module
   stays started. For callers that read many files in one process (the fuzz targets). */
void ENV__discard_definitions();

/* Expansion limits: a text that needs more substitutions, or grows by more characters, fails
   to expand. */
enum { ENV__MAX_SUBSTITUTIONS = 1000, ENV__MAX_EXPANDED_LENGTH = 1 << 20 };

/* Include files open at once, the top file counted. */
enum { ENV__MAX_INCLUDE_DEPTH = 10 };

#endif
