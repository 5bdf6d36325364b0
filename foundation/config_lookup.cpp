/*
 * Configuration look-up for the library's own modules. Until the configuration module starts,
 * the process environment answers.
 */
#include "foundation/config_lookup.h"

#include <cstdlib>

const char *KV__config_value(const char *name) { return name ? std::getenv(name) : nullptr; }
