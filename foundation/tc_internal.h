/*
 * Library-internal side of the socket layer.
 */
#ifndef FOUNDATION_TC_INTERNAL_H
#define FOUNDATION_TC_INTERNAL_H

#include <cstddef>

#include <torvo/tc.h>

/* The socket error code of the last failed call of the layer (0 before any failure). */
int tc__last_error();

/* The socket error code for a system error number; a number without one is returned as it is,
   so that its text is the C run-time's. */
int tc__code_of_errno(int error_number);

/* Replaces the platform's host name query (null restores it) and forgets the host name. */
using tc__hostname_query_fn = int (*)(char *buffer, size_t size);
void tc__set_hostname_query(tc__hostname_query_fn query);

#endif
