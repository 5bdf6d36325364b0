/*
 * Object manager: consistency checks of objects, and the checkers that classes register.
 *
 * A check of an object runs every checker registered for the object's class and for each of its
 * superclasses, those of the root class first. A checker writes its findings through the check
 * sink (OM_check_message gives them the "CHECK: " form) and grades them with a status; the
 * statuses of one check are combined with OM_escalate_status.
 */
#ifndef TORVO_OM_CHECK_H
#define TORVO_OM_CHECK_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef int OM_check_status_t;
enum {
    OM_check_ok = 0,
    OM_check_user_warnings = 1,
    OM_check_development_warnings = 2,
    OM_check_failed = 3
};

/* Where a check writes: a stream and the printf-like and vprintf-like functions for it. */
typedef struct OM_check_sink_s {
    FILE *stream;
    int (*printf_fn)(FILE *stream, const char *format, ...);
    int (*vprintf_fn)(FILE *stream, const char *format, va_list args);
} OM_check_sink_t;

typedef OM_check_status_t (*OM_class_checker_fn_t)(void *object, const OM_check_sink_t *sink,
                                                   void *data);

/* A registered checker, in registration order per class. */
typedef struct OM_class_checker_s {
    struct OM_class_checker_s *next;
    OM_class_checker_fn_t function;
    void *data;
    int stamp; /* the check generation in which it last ran */
} OM_class_checker_t;

/* Appends a checker for the class (class id above 0 and below the number of classes). */
KV_API OM_class_checker_t *OM_add_class_checker(int class_id, OM_class_checker_fn_t function,
                                                void *data);
/* The combined grade of two statuses. */
KV_API OM_check_status_t OM_escalate_status(OM_check_status_t a, OM_check_status_t b);
/* Writes one finding: "CHECK: " (with the reporting routine's name when it is known), the
   formatted message and a newline. */
KV_API void OM_check_message(const OM_check_sink_t *sink, const char *format, ...)
    KV_PRINTF(2, 3);

/* ---- the checks themselves ------------------------------------------------------------------- */

/* Doubles beyond plus or minus the limit fail the checks (0: no limit); the second value is
   stored and not read. */
KV_API void OM_set_max_valid_reals(double limit, double second);
/* Checks one object, everything reachable from the world, or the objects of the object's file.
   Findings go to the system log; the worst grade is raised (580130 to 580133, 580097, 580098). */
KV_API void OM_check_object(void *object);
KV_API void OM_check_world(void);
KV_API void OM_check_file_structure(void *object);
/* Every live object that refers to the target (pointer, u_pointer or tag), each once; every
   live object whose qn_tag values hold the value, once per such value. The array (SM_alloc) is
   always handed back, also for count 0; the caller frees it. */
KV_API void OM_find_referencers(const void *target, int *count, void ***objects);
KV_API void OM_find_qn_referencers(int32_t value, int *count, void ***objects);

KV_END_DECLS

#endif
