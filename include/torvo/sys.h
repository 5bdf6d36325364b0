/*
 * Start-up and termination of the foundation modules.
 */
#ifndef TORVO_SYS_H
#define TORVO_SYS_H

#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

/* Start-up calls take the program's arguments or nothing, and termination callbacks take and
   return nothing, so a callback must reach its state through globals. */
KV_BEGIN_DECLS

typedef void (*SYS_termination_fn_t)(void);

enum { SYS_ERROR_BASE = 1040000, SYS_MAX_TERMINATION_FNS = 64 };

KV_API int SYS_init_cmain(int argc, char **argv);
KV_API void SYS_init_basics(void);
KV_API int SYS_init_zept(int argc, char **argv);
KV_API const char *SYS_decode_error(int number);
KV_API int SYS_register_termination_fn(SYS_termination_fn_t fn);
/* Removal goes by index, not by function pointer, so the caller must know the index. */
KV_API void SYS_remove_termination_fn(int index);
KV_API void SYS_terminate(void);
KV_API void SYS_set_program_name(const char *suffix);
/* Lower case with a trailing underscore is the external name many Fortran compilers generate, so
   renaming it would break such callers at link time. */
KV_API void sys_ftn_set_temp_directory_(const CMSG *text);
KV_API int SYS__signal_handler(int signal);
KV_API void SYS__handle_kill(void);
KV_API void SYS__create_logfile(const char *program_name);
KV_API void SYS_create_zept_syslog(const char *directory);

KV_END_DECLS

#endif
