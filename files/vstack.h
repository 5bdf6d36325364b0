/*
 * Library-internal side of the value stack.
 */
#ifndef FILES_VSTACK_H
#define FILES_VSTACK_H

/* Forgets the stack without freeing it (used after termination has freed all storage). */
void VSTACK__reset_module();
/* The stack's size and the bytes on it (for tests). */
int VSTACK__size();
int VSTACK__used();

#endif
