/*
 * What the file layer adds to the POSIX calls: the mapping of the original platform's error
 * codes onto errno, and file facts with the system's own mode word. The directory, pipe and
 * sleep functions themselves are the C library's.
 */
#ifndef TORVO_POSIX_H
#define TORVO_POSIX_H

#include <sys/stat.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

KV_API int *POSIX_map_dos_error(unsigned code);
KV_API int filestat(const char *path, struct stat *st);

KV_END_DECLS

#endif
