/*
 * The code sets of 8-bit text in object files: the session's code set, handed over by the
 * start-up, and the file code set, which a client sets. Between file code set 20 (ISO 8859-7)
 * and session code set 19 (code page 1253), and between file code set 5 (ISO 8859-5) and session
 * code set 14 (code page 1251), the bytes of 8-bit strings are converted when object files are
 * written and read with write flag 0x20; every other combination leaves them alone.
 */
#ifndef TORVO_OM_CODESET_H
#define TORVO_OM_CODESET_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

KV_API void OM_set_session_codeset(int codeset);
/* The session code set; -2 while not set (an internal error at checking level 1 or more). */
KV_API int OM_ask_session_codeset(void);
/* The code set that 8-bit strings of object files are taken to be in (0 at start). */
KV_API void OM_set_file_codeset(int codeset);

/* Converts length bytes in place from the file code set to the session's; nothing when no
   pair applies. */
KV_API void OM_convert_8bit_string_read(char *bytes, int length);
/* With a pair in force: a new storage-manager block of length + 1 bytes holding the converted
   bytes and a 0, which the caller frees. Otherwise the string itself, nothing allocated: the
   caller frees the result only when it differs from the string it passed. */
KV_API char *OM_convert_8bit_string_write(char *string, int length);

KV_END_DECLS

#endif
