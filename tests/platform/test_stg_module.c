/* Compound files opened as a C caller opens them: setjmp, push the common handler, cancel. */
#include <setjmp.h>

#include <torvo/cfi_storage.h>
#include <torvo/error.h>

/* The handle, or null with *code the failure raised. */
CFI_storage_t *c_open_storage_file(const char *name, const char *mode, int *code)
{
    jmp_buf where;
    volatile int level = 0;
    CFI_storage_t *h;
    *code = 0;
    if (setjmp(where) == 0) {
        level = ERROR_set_handler(ERROR__default_handler, where);
        h = CFI_open_storage_file(name, mode);
        ERROR_cancel_handler(level);
        return h;
    }
    *code = ERROR_ask_failure_code();
    return 0;
}
