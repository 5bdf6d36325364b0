/*
 * Command-line arguments: switches by abbreviated name, ordinary arguments by position, and
 * the program name.
 */
#ifndef TORVO_ARG_H
#define TORVO_ARG_H

#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

/* Declares C access to a program's switches and positional arguments, with Fortran-callable
   variants that exchange text through CMSG records. The queries take no argument vector of their
   own, so ARG_init_module has to receive argc and argv first. */
KV_BEGIN_DECLS

enum {
    ARG_ERR_SWITCH_NOT_FOUND = 1045000,
    ARG_ERR_BUFFER_TOO_SMALL = 1045001,
    ARG_ERR_ARGUMENT_NOT_FOUND = 1045002
};

KV_API void ARG_init_module(int argc, char **argv);
KV_API int ARG_get_count(void);
KV_API const char *ARG_get_switch(const char *name, int minimum, int *status);
KV_API const char *ARG_get_argument(int n);
KV_API void ARG_get_argv(int *argc, char ***argv);
KV_API const char *ARG_get_program_name(void);
/* Fortran passes scalars by address, hence the pointers for minimum and capacity. */
KV_API int arg_ftn_get_switch_(const CMSG *name, const int *minimum, const int *capacity,
                               CMSG *value);
KV_API int arg_ftn_get_argument_(const int *n, const int *capacity, CMSG *value);

KV_END_DECLS

#endif
