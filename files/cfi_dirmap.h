/*
 * Library-internal side of the directory map file.
 */
#ifndef FILES_CFI_DIRMAP_H
#define FILES_CFI_DIRMAP_H

/* Forgets the map list, whose storage a terminating run has freed; the next call loads the
   file again. */
void CFI__reset_directory_map();

#endif
