/*
 * Object manager: methods, attribute methods, actions and attribute actions, a registry of named
 * behaviour that any class may implement beside the fixed tables of class descriptors.
 *
 * Each of the four kinds is declared once, by name and owning class, and gets an id from one
 * counter shared by all kinds (ids from 1 in declaration order). Implementations are registered
 * for the owning class or any subclass of it: a function and data for a method, a data block for
 * an attribute method, a function and data per attribute for an action, a data block per
 * attribute for an attribute action. Invoking finds the implementations for an object's class:
 *   - a method by its invocation type (0: every class from the topmost superclass down to the
 *     class that has one, base first; 1: the same, class first; 2: the class's own only; 3: the
 *     class's own, else the nearest superclass's); each call goes through the method's invoker;
 *   - an attribute method (types 2 and 3 only) gives the class's data block;
 *   - an action runs over every attribute slot of the object: each slot's implementation is the
 *     one registered for its attribute in the class that defines the attribute, else the action's
 *     default function; the invoker gets a slot record describing the slot.
 *
 * Every failure is an internal error of the error system; a declaration or registration that
 * fails changes nothing. The registry lives in persistent storage: undo marks and the undo
 * journal do not touch it and files do not hold it. Three debug sinks (check sinks) may report
 * every invocation.
 */
#ifndef TORVO_METH_H
#define TORVO_METH_H

#include <torvo/kv_api.h>
#include <torvo/om_check.h>

KV_BEGIN_DECLS

/* The four kinds of a declaration. */
enum { METH_kind_method = 0, METH_kind_attribute_method = 1, METH_kind_action = 2, METH_kind_attribute_action = 3 };

/* Invocation types of methods (attribute methods accept 2 and 3). */
enum {
    METH_invoke_base_first = 0,
    METH_invoke_class_first = 1,
    METH_invoke_own = 2,
    METH_invoke_own_or_inherited = 3
};

/* A registered function, opaque to the registry: only its invoker knows its real type. */
typedef void (*METH_function_t)(void);

/* Calls one method implementation: (object, the class's function, the invocation's arguments,
   the class's data). */
typedef void (*METH_method_invoker_t)(void *object, METH_function_t function, void *arguments, void *data);

/* What an action's invoker is told of one attribute slot of the object. */
typedef struct METH_slot_s {
    void *object;
    void *slot;       /* address of the slot */
    int attribute_id;
    int type;         /* attribute type code */
    int properties;   /* the attribute's property bits in the object's class */
} METH_slot_t;

/* Calls one action implementation on one slot: (slot, function, arguments, data). */
typedef void (*METH_action_invoker_t)(METH_slot_t *slot, METH_function_t function, void *arguments, void *data);

/* ---- declaring (each returns the new id, or 0 while the module is disabled) ------------------ */

KV_API int METH_create_method(int owning_class_id, const char *name, METH_method_invoker_t invoker,
                              int invocation_type);
KV_API int METH_create_attribute_method(int owning_class_id, const char *name, int value_size,
                                        int invocation_type);
KV_API int METH_create_action(int owning_class_id, const char *name, METH_function_t default_function,
                              void *default_data, METH_action_invoker_t invoker);
/* The spare word is kept with the declaration and not read. */
KV_API int METH_create_attribute_action(int owning_class_id, const char *name, int value_size,
                                        void *spare);

/* ---- finding (names compare without regard to case; 0 when none) ----------------------------- */

KV_API int METH_lookup_method(const char *name);
KV_API int METH_lookup_attribute_method(const char *name);
KV_API int METH_lookup_action(const char *name);
KV_API int METH_lookup_attribute_action(const char *name);
KV_API const char *METH_ask_method_name(int id);
KV_API const char *METH_ask_attribute_method_name(int id);
KV_API const char *METH_ask_action_name(int id);
KV_API const char *METH_ask_attribute_action_name(int id);

/* ---- registering (nothing while the module is disabled) -------------------------------------- */

KV_API void METH_set_method(int class_id, int method_id, METH_function_t function, void *data);
/* Copies value-size bytes of the block. */
KV_API void METH_set_attribute_method(int class_id, int attribute_method_id, const void *value);
KV_API void METH_set_action(int class_id, int attribute_id, int action_id, METH_function_t function,
                            void *data);
KV_API void METH_set_attribute_action(int class_id, int attribute_id, int attribute_action_id,
                                      const void *value);

/* ---- invoking -------------------------------------------------------------------------------- */

KV_API void METH_invoke_method(void *object, int method_id, void *arguments);
KV_API void METH_invoke_method_as_class(void *object, int class_id, int method_id, void *arguments);
/* The class's data block (its own, or for type 3 the nearest superclass's). */
KV_API void *METH_invoke_attribute_as_class(int class_id, int attribute_method_id);
KV_API void METH_invoke_action(void *object, int action_id, void *arguments);

/* ---- queries (the arrays come from SM_alloc_persistent and belong to the caller; null when the
        count is 0) ------------------------------------------------------------------------------ */

/* The attribute methods with a block registered for exactly this class, in id order. */
KV_API void METH_ask_attribute_methods(int class_id, int *count, int **ids, int **value_sizes,
                                       void ***blocks);
/* The attribute actions with a block registered for this class and attribute, in id order. */
KV_API void METH_ask_attribute_actions(int class_id, int attribute_id, int *count, int **ids,
                                       int **value_sizes, void ***blocks);

/* ---- debug sinks (null: silent) and the module switch ---------------------------------------- */

KV_API void METH_set_method_debug(const OM_check_sink_t *sink);
KV_API void METH_set_attribute_debug(const OM_check_sink_t *sink);
KV_API void METH_set_action_debug(const OM_check_sink_t *sink);
KV_API void METH_ask_method_debug(const OM_check_sink_t **sink);
KV_API void METH_ask_attribute_debug(const OM_check_sink_t **sink);
KV_API void METH_ask_action_debug(const OM_check_sink_t **sink);

/* From now on declarations return 0 and registrations do nothing; what exists keeps working. */
KV_API void METH_disable_module(void);

KV_END_DECLS

#endif
