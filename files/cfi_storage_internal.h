/*
 * Library-internal side of the structured-storage handles: the forms that return a failure
 * number instead of raising, for the ud layer's channels lent to streams.
 */
#ifndef FILES_CFI_STORAGE_INTERNAL_H
#define FILES_CFI_STORAGE_INTERNAL_H

#include <stdint.h>

#include <torvo/cfi_storage.h>

/* Each returns 0 or the storage failure number (1021000 + code); the result goes to *out. */
int CFI__read_from_stream(CFI_storage_t *stream, int count, void *buffer, int *read);
int CFI__write_to_stream(CFI_storage_t *stream, int count, const void *buffer, int *written);
int CFI__ask_stream_current_pos(CFI_storage_t *stream, int64_t *position);
int CFI__set_stream_absolute_pos(CFI_storage_t *stream, int64_t position);

/* The CFI status code of a storage failure number met on a channel: -120 for "insufficient
   disk space", else the code whose error number it is (1020000 - number). */
int CFI__storage_failure_code(int number);

/* Number of open top-level files (for tests). */
int CFI__open_storage_files();

#endif
