/*
 * Consistency checks and verification, library-internal: the counters of the last world or file
 * check, the real limit, and the boot's registration of the object checker.
 */
#ifndef OBJECTS_ACCESS_OM_CHECKS_INTERNAL_H
#define OBJECTS_ACCESS_OM_CHECKS_INTERNAL_H

#include <torvo/om_check.h>

/* The checks' process state: the two subobject counters (reset by each world or file check)
   and the limit for double values (0: none) with the second value stored beside it. */
struct OM__check_counters_t {
    int subobjects_seen;     /* checked objects of a subobject class that is not transient */
    int subobject_refs_seen; /* non-null values of subobject attributes that are not transient */
    double max_valid_real;
    double second_real;
};
const OM__check_counters_t &OM__check_counters();

/* The checker of OM_object: the class id, then every attribute value. */
OM_check_status_t OM__check_object(void *object, const OM_check_sink_t *sink, void *data);

/* The check sink of every check: the system log. */
extern const OM_check_sink_t OM__log_check_sink;

/* Leak tracking's entry for object creators and destroyers; installed in the object services
   when leak tracking starts. */
void OM__install_leak_tracking();

#endif
