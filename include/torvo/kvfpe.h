/*
 * Floating-point set-up: overflow, division by zero and invalid operations trap; a trap is
 * reported by the floating-point error mode and either gives the faulting operation the result
 * 0.0 and goes on (modes 1 to 3) or raises error 8 (mode 4).
 */
#ifndef TORVO_KVFPE_H
#define TORVO_KVFPE_H

#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Floating-point error modes. */
enum { KVFPE_IGNORE = 1, KVFPE_NOTE = 2, KVFPE_REPORT = 3, KVFPE_RAISE = 4 };

/* Exception codes of floating-point and related faults. */
#define KVFPE_CODE_DENORMAL 0xC000008DU
#define KVFPE_CODE_DIVIDE_BY_ZERO 0xC000008EU
#define KVFPE_CODE_INEXACT 0xC000008FU
#define KVFPE_CODE_INVALID 0xC0000090U
#define KVFPE_CODE_OVERFLOW 0xC0000091U
#define KVFPE_CODE_STACK_CHECK 0xC0000092U
#define KVFPE_CODE_UNDERFLOW 0xC0000093U
#define KVFPE_CODE_INT_DIVIDE_BY_ZERO 0xC0000094U
#define KVFPE_CODE_INT_OVERFLOW 0xC0000095U

/* Verdicts of an exception filter. */
enum { KVFPE_CONTINUE_EXECUTION = -1, KVFPE_CONTINUE_SEARCH = 0, KVFPE_EXECUTE_HANDLER = 1 };

/* A fault handed to the exception filter: its code, the signal information and the interrupted
   context (siginfo_t * and ucontext_t * of the signal). */
typedef struct KVFPE_exception_s {
    unsigned code;
    void *siginfo;
    void *context;
} KVFPE_exception_t;

KV_API void fpinit_(void);
KV_API void KVFPE_message(const char *text);
KV_API void fpe_message_(const CMSG *text);
KV_API int KVFPE_force_note_flag(int mode);
KV_API int KVFPE_disable_fpe_errors(void);
KV_API int KVFPE_enable_fpe_errors(void);
KV_API double int_overflow_to_zero_(const double *value);
KV_API double double_nan_to_zero_(const double *value);
KV_API int kvUnhandledExceptionFilter(KVFPE_exception_t *exception);

KV_END_DECLS

#endif
