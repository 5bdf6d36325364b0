/*
 * Common definitions of the public headers of libtorvo and libkvmath.
 *
 * KV_API marks a name that the shared libraries export; everything else is hidden. Every
 * header is plain C so that C and Fortran-style callers use the same declarations.
 */
#ifndef TORVO_KV_API_H
#define TORVO_KV_API_H

#define KV_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define KV_BEGIN_DECLS extern "C" {
#define KV_END_DECLS }
/* The GNU form: clang, unlike g++, refuses [[noreturn]] after a GNU attribute (KV_API). */
#define KV_NORETURN __attribute__((noreturn))
#else
#define KV_BEGIN_DECLS
#define KV_END_DECLS
#define KV_NORETURN _Noreturn
#endif

#define KV_PRINTF(f, a) __attribute__((format(printf, f, a)))

/* A logical answer of one byte, as the interfaces return it. */
typedef unsigned char kv_logical;

#endif
