/*
 * Library-internal side of the character font files.
 */
#ifndef FOUNDATION_KVFONT_INTERNAL_H
#define FOUNDATION_KVFONT_INTERNAL_H

/* Forgets the font directory, whose storage a terminating run has freed. */
void KVFONT__reset_module();

#endif
