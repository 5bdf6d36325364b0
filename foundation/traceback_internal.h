/*
 * Trace back, library-internal side.
 */
#ifndef FOUNDATION_TRACEBACK_INTERNAL_H
#define FOUNDATION_TRACEBACK_INTERNAL_H

#include <cstdint>
#include <string>

/* Loads the unwinder ahead of the first trace back (which may come from a signal handler). */
void ERROR__trace_prepare();

/* The short module name, raw routine name and offset of a code address; false when no symbol
   covers it (the module name may still be known). */
bool ERROR__symbol_of(const void *code_address, std::string &module, std::string &routine,
                      uintptr_t &offset);

/* The routine name of a code address in a buffer of size bytes (size above 0), cut to fit and
   always ended by a NUL; false (an empty name) when the routine is not known. */
bool ERROR__routine_name_bounded(const void *code_address, char *name, size_t size);

#endif
