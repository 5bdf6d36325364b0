/*
 * Fuzz target of the configuration file reader: the input is one configuration file, read
 * unlocked; its definitions are discarded afterwards so that every input starts from the same
 * state. Expansion and include nesting are bounded, so every input must end quickly, with its
 * definitions or with one of the reader's errors.
 */
#include "fuzz_support.h"

#include <torvo/sm.h>

#include "foundation/env_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start_foundation();
    ENV_init_module();
    kvfuzz::InputFile input(data, size);
    kvfuzz::run_reader([&] {
        if (ENV__load_file(input.path(), false) == 0) {
            /* use what was read: translate and re-expand a name defined by the input */
            if (const char *value = ENV_translate_variable("A")) {
                int status = 0;
                SM_free(ENV_expand_name(value, &status));
            }
        }
    });
    ENV__discard_definitions();
    return 0;
}
