/*
 * Start-up of the object manager, library-internal: a hook told the name of each step of the
 * boot and of OM_init_module before it runs (for tests that follow the start-up).
 */
#ifndef OBJECTS_CORE_OM_BOOT_INTERNAL_H
#define OBJECTS_CORE_OM_BOOT_INTERNAL_H

extern void (*OM__boot_step_hook)(const char *step);

#endif
