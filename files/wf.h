/*
 * Library-internal side of the paged work files.
 */
#ifndef FILES_WF_H
#define FILES_WF_H

/* Forgets every work file without freeing storage (used after termination has freed all
   storage), so that a later start works again. */
void WF__reset_module();

#endif
