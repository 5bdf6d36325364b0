/*
 * The file manager's options record: one per process, zero at load. The file interface's
 * start-up gives it its defaults; the specification layer reads its case bits and prefix
 * characters.
 */
#include <torvo/cfi.h>

#include <cstddef>

static_assert(offsetof(CFI_com_t, flags) == 6);
static_assert(offsetof(CFI_com_t, parameter12) == 12);
static_assert(offsetof(CFI_com_t, defaults) == 32);
static_assert(offsetof(CFI_com_t, parameter15) == 72);
static_assert(offsetof(CFI_com_t, prefix) == 212);
static_assert(sizeof(CFI_short_text_t) == 20, "a 5-word value");

CFI_com_t cfiCom = {};
