/* A small shared library for the loader's tests (built twice by test_ldr.cmake). */
#include <stdlib.h>

/* Defined by the test program; raises an error when the test asks for one. */
extern void ldr_test_raise(void) __attribute__((weak));

__attribute__((constructor)) static void at_load(void)
{
    if (getenv("LDR_TEST_RAISE") && ldr_test_raise)
        ldr_test_raise();
}

int ldr_test_value(void) { return 42; }

/* Reports the version named by LDR_TEST_VERSION. */
int plugin_module(int *version)
{
    const char *v = getenv("LDR_TEST_VERSION");
    *version = v ? atoi(v) : 0;
    return 7;
}

void LDR_init_vtbl(int argument, int *result) { *result = 2 * argument + 1; }

/* Only the Fortran-callable spelling exists. */
int fortran_only_(void) { return 5; }
