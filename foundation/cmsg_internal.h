/*
 * Library-internal side of the counted strings.
 */
#ifndef FOUNDATION_CMSG_INTERNAL_H
#define FOUNDATION_CMSG_INTERNAL_H

/* Forgets the started state; the foundation's termination calls it. */
void CMSG__reset_module();

#endif
