/*
 * Library-internal side of the shared image loader.
 */
#ifndef FOUNDATION_LDR_INTERNAL_H
#define FOUNDATION_LDR_INTERNAL_H

/* Forgets the image list, whose records a terminating run has freed; the libraries stay
   loaded. */
void LDR__reset_module();

#endif
