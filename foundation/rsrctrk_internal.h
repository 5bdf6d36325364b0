/*
 * Library-internal side of resource tracking.
 */
#ifndef FOUNDATION_RSRCTRK_INTERNAL_H
#define FOUNDATION_RSRCTRK_INTERNAL_H

/* Forgets every pool (their storage went with the storage manager's areas). */
void RSRCTRK__reset_module();

#endif
