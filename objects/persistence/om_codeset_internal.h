/*
 * Library-internal side of the code sets of object file text.
 */
#ifndef OBJECTS_PERSISTENCE_OM_CODESET_INTERNAL_H
#define OBJECTS_PERSISTENCE_OM_CODESET_INTERNAL_H

/* Puts the session code set back to -2 (not yet set); the foundation's termination calls it. */
void OM__reset_session_codeset();

/* The four 8-bit maps, each 256 bytes indexed by the source byte. */
enum OM__codeset_map_t {
    OM__greek_read_map,     /* ISO 8859-7 (1987) to code page 1253 */
    OM__greek_write_map,    /* code page 1253 to ISO 8859-7 (1987) */
    OM__cyrillic_read_map,  /* ISO 8859-5 to code page 1251 */
    OM__cyrillic_write_map  /* code page 1251 to ISO 8859-5 */
};
const unsigned char *OM__codeset_map(OM__codeset_map_t which);

#endif
