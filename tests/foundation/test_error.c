/* The error system as a C caller uses it: setjmp, push the common handler, cancel. */
#include <setjmp.h>
#include <string.h>

#include <torvo/error.h>

int c_raise_and_catch(int number, int *code)
{
    jmp_buf where;
    volatile int level = 0;
    if (setjmp(where) == 0) {
        level = ERROR_set_handler(ERROR__default_handler, where);
        ERROR_raise("c_caller.c", 10, number, "raised %d from C", number);
        ERROR_cancel_handler(level);
        return 0;
    }
    *code = ERROR_ask_failure_code();
    return 1;
}

/* An escape handler at level 1 and an error handler at level 2: an escape runs only the first. */
static int error_handler_ran;
static void counting_handler(int code, void *data)
{
    (void)code;
    (void)data;
    error_handler_ran = 1;
}

int c_escape_passes_error_handlers(int *depth_after, int *error_ran)
{
    jmp_buf where;
    error_handler_ran = 0;
    if (setjmp(where) == 0) {
        ERROR_set_escape_handler(ERROR__default_handler, where);
        ERROR_set_handler(counting_handler, 0);
        ERROR_escape("c_caller.c", 30, 77);
        return 0;
    }
    *depth_after = ERROR_cancel_handler(1) ; /* nothing left: only the note */
    *error_ran = error_handler_ran;
    return ERROR_ask_exception_type();
}

/* An inner handler that re-raises to the outer one. */
int c_reraise(int number, int *inner_code, int *outer_code)
{
    jmp_buf outer;
    jmp_buf inner;
    if (setjmp(outer) == 0) {
        ERROR_set_handler(ERROR__default_handler, outer);
        if (setjmp(inner) == 0) {
            ERROR_set_handler(ERROR__default_handler, inner);
            ERROR_raise("c_caller.c", 50, number, "inner");
        }
        *inner_code = ERROR_ask_failure_code();
        ERROR_reraise();
    }
    *outer_code = ERROR_ask_failure_code();
    return 1;
}

int c_user_abort(int *code, char *message)
{
    jmp_buf where;
    char source[ERROR_SOURCE_NAME_SIZE];
    int line;
    if (setjmp(where) == 0) {
        ERROR_set_handler(ERROR__default_handler, where);
        ERROR_user_abort("c_caller.c", 66);
    }
    *code = ERROR_ask_failure_code();
    ERROR_ask_last_error(source, &line, message);
    return line;
}

/* Acknowledging the handled error takes it off the error count. */
int c_acknowledge(int number)
{
    jmp_buf where;
    if (setjmp(where) == 0) {
        ERROR_set_handler(ERROR__default_handler, where);
        ERROR_raise("c_caller.c", 80, number, "to be acknowledged");
    }
    ERROR_acknowledge_handled();
    return ERROR_ask_failure_code();
}
