/*
 * Library-internal side of the directory map file.
 */
#ifndef FILES_CFI_DIRMAP_H
#define FILES_CFI_DIRMAP_H

/* Forgets the map list, whose storage a terminating run has freed; the next call loads the
   file again. */
void CFI__reset_directory_map();

/* Frees the map list and forgets that it was loaded (for callers that read many map files in
   one process: the fuzz target). */
void CFI__discard_directory_map();

#endif
