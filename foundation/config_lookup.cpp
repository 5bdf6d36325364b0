/*
 * Configuration look-up for the library's own modules: the configuration variables, by their
 * rules (a locked value of the master file, then the process environment, then a file value).
 */
#include "foundation/config_lookup.h"

#include <torvo/env.h>

const char *KV__config_value(const char *name) { return name ? ENV_translate_variable(name) : nullptr; }
