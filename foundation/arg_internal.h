/*
 * Library-internal side of the argument module.
 */
#ifndef FOUNDATION_ARG_INTERNAL_H
#define FOUNDATION_ARG_INTERNAL_H

/* Forgets the saved arguments and the started state; the foundation's termination calls it. */
void ARG__reset_module();

#endif
