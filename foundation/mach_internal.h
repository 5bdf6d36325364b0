/*
 * Library-internal side of the machine facts.
 */
#ifndef FOUNDATION_MACH_INTERNAL_H
#define FOUNDATION_MACH_INTERNAL_H

#include <torvo/mach.h>

const MACH_type_info_t *MACH__type_information();
const MACH_representation_t *MACH__representations();
/* Forgets the user, node, machine and OS names found so far, so that they are asked afresh. */
void MACH__reset_names_for_test();
int MACH__source();
int MACH__dest();
extern const unsigned char MACH__ascii_to_ebcdic[256];
extern const unsigned char MACH__ebcdic_to_ascii[256];

#endif
