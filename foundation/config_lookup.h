/*
 * The one place through which the foundation and the file layer read configuration
 * variables: the value of a variable, or null when it is not set.
 */
#ifndef FOUNDATION_CONFIG_LOOKUP_H
#define FOUNDATION_CONFIG_LOOKUP_H

const char *KV__config_value(const char *name);

#endif
