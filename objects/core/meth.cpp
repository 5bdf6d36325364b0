/*
 * The method registry (METH_): methods, attribute methods, actions and attribute actions declared
 * by name and owning class, implemented per class, and invoked on objects or classes.
 *
 * How it works
 *  - One table of declaration records, indexed by id (entry 0 unused), in persistent storage and
 *    grown by one record at each declaration; the four kinds share the id counter.
 *  - Each record has an implementation table indexed by class id from its first class on. The
 *    first registration makes it 16 entries starting 8 below the class; a class below the start
 *    extends it downwards (to start at the class when that lies more than 16 below, else by 16),
 *    a class beyond the end extends it upwards to end exactly at the class. Entries are structs:
 *    {function, data} for methods, a block pointer for attribute methods, and for both action
 *    kinds a count with an array of per-attribute entries.
 *  - Registration checks everything before it changes anything, so a refused registration leaves
 *    the registry as it was; only then is the table grown and the entry written.
 *  - Invoking a method collects the classes the invocation type asks for: for types 0 and 1 the
 *    class and its superclasses breadth first along the superclass links, each once (base first
 *    for 0, class first for 1); for 3 the class's own implementation or the first one found among
 *    its superclasses, nearest level first. An action walks the object's attribute slots with the
 *    slot iterator (every type, arrays entered) and takes for each slot the implementation of its
 *    attribute in the defining class's entry, or the action's default function.
 *  - The debug sinks are check sinks; every name in their lines goes through "%s".
 *  - The registry is outside object memory and the undo journal: nothing here is undone.
 *
 * Process state (records, disabled flag, sinks, traversal functions) sits in one struct.
 */
#include "objects/core/meth_internal.h"

#include <torvo/mach.h>
#include <torvo/meth.h>
#include <torvo/om_class.h>
#include <torvo/sm.h>

#include "objects/core/om_class_internal.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

/* ---- records ----------------------------------------------------------------------------------- */

struct MethodEntry {
    METH_function_t function; /* null: no implementation */
    void *data;
};
struct ActionImpl {
    METH_function_t function;
    int attribute_id;
    void *data;
};
struct ActionEntry {
    int count;
    ActionImpl *impls;
};
struct AttributeActionImpl {
    void *block;
    int attribute_id;
};
struct AttributeActionEntry {
    int count;
    AttributeActionImpl *impls;
};

struct Record {
    char *name;
    int kind;
    int owning_class;
    int first_class;
    int table_length; /* 0 while nothing was registered */
    void *table;      /* MethodEntry, void * (blocks), ActionEntry or AttributeActionEntry */
    METH_function_t default_function;
    int default_attribute;
    void *default_data;
    int value_size;
    void *spare;
    METH_method_invoker_t method_invoker;
    METH_action_invoker_t action_invoker;
    int invocation_type;
};

struct State {
    Record *records = nullptr; /* entry 0 unused */
    int count = 0;             /* the last id given */
    bool disabled = false;
    const OM_check_sink_t *method_sink = nullptr;
    const OM_check_sink_t *attribute_sink = nullptr;
    const OM_check_sink_t *action_sink = nullptr;
    METH__traverse_reference_fn_t traverse_reference = nullptr;
    METH__user_closure_fn_t user_closure = nullptr;
};
State meth;

const char *const kKindNames[] = {"method", "attribute method", "action", "attribute action"};
const char *const kTableNames[] = {"method_fns", "method_atts", "action_fns_arrays", "action_atts_arrays"};

size_t entry_size(int kind)
{
    switch (kind) {
    case METH_kind_method: return sizeof(MethodEntry);
    case METH_kind_attribute_method: return sizeof(void *);
    case METH_kind_action: return sizeof(ActionEntry);
    default: return sizeof(AttributeActionEntry);
    }
}

bool in_range(int id) { return id >= 1 && id <= meth.count; }
Record &record(int id) { return meth.records[id]; }

/* The entry of a class, or null when the table does not reach it. */
void *entry_of(const Record &r, int class_id)
{
    if (r.table_length == 0 || class_id < r.first_class || class_id >= r.first_class + r.table_length)
        return nullptr;
    return static_cast<char *>(r.table) + size_t(class_id - r.first_class) * entry_size(r.kind);
}

/* A valid class record (580039 "Bad class id %d" otherwise). */
OM_class_t *class_checked(int class_id)
{
    OM_class_t *cls = class_id > 0 ? OM__class_record(class_id) : nullptr;
    if (!cls)
        KV_RAISE(580039, "Bad class id %d", class_id);
    return cls;
}

const char *class_name(int class_id)
{
    const OM_class_t *cls = OM__class_record(class_id);
    return cls ? OM__class_name(cls) : "";
}

char *persistent_copy(const void *from, size_t size)
{
    /* At least one byte, so that a block of value size 0 is still a registered block. */
    auto *to = static_cast<char *>(SM_alloc_persistent(size ? int(size) : 1));
    if (size)
        std::memcpy(to, from, size);
    return to;
}

/* ---- declaring ----------------------------------------------------------------------------------- */

int find(int kind, const char *name)
{
    for (int id = 1; id <= meth.count; ++id)
        if (meth.records[id].kind == kind && strcasecmp(meth.records[id].name, name) == 0)
            return id;
    return 0;
}

/* Appends a record after checking the name; returns its id. */
int declare(const Record &r, const char *name)
{
    if (!name)
        KV_INTERNAL("Assertion failed: name != NULL");
    if ((r.kind == METH_kind_method && !r.method_invoker) || (r.kind == METH_kind_action && !r.action_invoker))
        KV_INTERNAL("Assertion failed: invoker != NULL");
    if (find(r.kind, name)) {
        const char *kind = r.kind == METH_kind_attribute_action ? "action" : kKindNames[r.kind];
        KV_INTERNAL("%s %s already exists", kind, name);
    }
    class_checked(r.owning_class);
    const int id = meth.count + 1;
    char *copy = persistent_copy(name, std::strlen(name) + 1);
    meth.records = static_cast<Record *>(
        SM_realloc_persistent(meth.records, int(sizeof(Record) * size_t(id + 1))));
    meth.records[id] = r;
    meth.records[id].name = copy;
    meth.records[id].first_class = 0;
    meth.records[id].table_length = 0;
    meth.records[id].table = nullptr;
    meth.count = id;
    return id;
}

/* ---- preparing a table for a class ---------------------------------------------------------------- */

/* The checks of every registration: the id and its kind, and the class derived from the owning
   class. Returns the record. */
Record &registration_record(int class_id, int id, int kind)
{
    OM_class_t *cls = class_checked(class_id);
    if (!in_range(id))
        KV_INTERNAL("id %u out of range, class %s", unsigned(id), OM__class_name(cls));
    Record &r = record(id);
    if (r.kind != kind)
        KV_INTERNAL("id %u is not %s id", unsigned(id), kKindNames[kind]);
    if (!OM__derives_from(cls, r.owning_class))
        KV_INTERNAL("%s is not a subclass of owing class %s of method %s", OM__class_name(cls),
                    class_name(r.owning_class), r.name);
    return r;
}

/* Grows the table to cover the class; new entries are empty. */
void prepare_table(Record &r, int class_id)
{
    const size_t es = entry_size(r.kind);
    int first = r.first_class, length = r.table_length;
    if (length == 0) {
        first = class_id - 8;
        length = 16;
    } else if (class_id < first) {
        const int by = first - class_id > 16 ? first - class_id : 16;
        first -= by;
        length += by;
    } else if (class_id >= first + length) {
        length = class_id - first + 1;
    } else {
        return;
    }
    auto *table = static_cast<char *>(SM_alloc_persistent(int(es * size_t(length))));
    std::memset(table, 0, es * size_t(length));
    if (r.table_length)
        std::memcpy(table + size_t(r.first_class - first) * es, r.table, es * size_t(r.table_length));
    SM_free(r.table);
    r.table = table;
    r.first_class = first;
    r.table_length = length;
}

/* The checking-level verification that the prepared table covers the class. */
void check_covers(const Record &r, int class_id)
{
    if (MACH__checking_level >= 1 && !entry_of(r, class_id))
        KV_INTERNAL("%s &%p is not big enough (length = %u, required_length = %d)", kTableNames[r.kind],
                    r.table, unsigned(r.table_length), class_id - r.first_class + 1);
}

void *prepared_entry(Record &r, int class_id)
{
    prepare_table(r, class_id);
    check_covers(r, class_id);
    return entry_of(r, class_id);
}

/* ---- superclasses ---------------------------------------------------------------------------------- */

/* The class and its superclasses breadth first along the superclass links, each once. */
std::vector<OM_class_t *> breadth_first(OM_class_t *cls)
{
    std::vector<OM_class_t *> order{cls};
    for (size_t i = 0; i < order.size(); ++i)
        for (const OM_class_link_t *l = order[i]->superclass_links; l; l = l->next_superclass_link) {
            OM_class_t *s = l->superclass;
            if (!s)
                continue;
            bool seen = false;
            for (OM_class_t *c : order)
                seen = seen || c == s;
            if (!seen)
                order.push_back(s);
        }
    return order;
}

/* The nearest superclass's entry that has(): each direct superclass's own in link order, then
   recursively the superclasses of each. */
template <class Has>
OM_class_t *inherited(OM_class_t *cls, const Has &has)
{
    for (const OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link)
        if (l->superclass && has(l->superclass))
            return l->superclass;
    for (const OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link)
        if (l->superclass)
            if (OM_class_t *found = inherited(l->superclass, has))
                return found;
    return nullptr;
}

/* ---- invoking ------------------------------------------------------------------------------------ */

const MethodEntry *method_entry(const Record &r, const OM_class_t *cls)
{
    const auto *e = static_cast<const MethodEntry *>(entry_of(r, cls->id));
    return e && e->function ? e : nullptr;
}

void *const *block_entry(const Record &r, const OM_class_t *cls)
{
    auto *const *e = static_cast<void *const *>(entry_of(r, cls->id));
    return e && *e ? e : nullptr;
}

void report(const OM_check_sink_t *sink, const char *format, ...) KV_PRINTF(2, 3);
void report(const OM_check_sink_t *sink, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    sink->vprintf_fn(sink->stream, format, args);
    va_end(args);
    sink->printf_fn(sink->stream, "%s", "\n");
    std::fflush(sink->stream);
}

/* The checks of an invocation: id, kind, the class derived from the owning class, something
   registered. */
Record &invocation_record(const char *operation, int id, int kind, OM_class_t *cls)
{
    if (!in_range(id))
        KV_INTERNAL("%s id %u out of range", operation, unsigned(id));
    Record &r = record(id);
    if (r.kind != kind)
        KV_INTERNAL("id %u is not %s id", unsigned(id),
                    kind == METH_kind_action ? "an action" : "a method");
    if (!OM__derives_from(cls, r.owning_class))
        KV_INTERNAL("can not invoke method as %s is not a subclass of owing class %s of method %s",
                    OM__class_name(cls), class_name(r.owning_class), r.name);
    if (r.table_length == 0) {
        static const char *const setters[] = {"METH_set_method", "METH_set_attribute_method", "METH_set_action"};
        KV_INTERNAL("%s has never been called for %s %s", setters[kind], kKindNames[kind], r.name);
    }
    return r;
}

void call_method(const Record &r, const MethodEntry &e, void *object, OM_class_t *as_class, void *arguments)
{
    if (const OM_check_sink_t *sink = meth.method_sink) {
        const char *object_class = object ? class_name(static_cast<OM_object_t *>(object)->isa) : "";
        report(sink, "METH: Invoking method %s (of owning class %s) on object &%p of class %s (as %s)", r.name,
               class_name(r.owning_class), object, object_class, OM__class_name(as_class));
    }
    r.method_invoker(object, e.function, arguments, e.data);
}

void invoke_method(void *object, int class_id, int method_id, void *arguments)
{
    OM_class_t *cls = class_checked(class_id);
    Record &r = invocation_record("METH_invoke_method_as_class", method_id, METH_kind_method, cls);
    if (MACH__checking_level >= 1 && !object)
        KV_INTERNAL("object == NULL for object method %s", r.name);
    /* The record may move when an implementation declares something: keep its id, not the
       reference, across calls. */
    const Record copy = r;
    switch (copy.invocation_type) {
    case METH_invoke_base_first:
    case METH_invoke_class_first: {
        std::vector<const MethodEntry *> entries;
        for (OM_class_t *c : breadth_first(cls))
            if (const MethodEntry *e = method_entry(copy, c))
                entries.push_back(e);
        std::vector<MethodEntry> calls;
        for (const MethodEntry *e : entries)
            calls.push_back(*e);
        if (copy.invocation_type == METH_invoke_base_first)
            std::reverse(calls.begin(), calls.end());
        for (const MethodEntry &e : calls)
            call_method(copy, e, object, cls, arguments);
        break;
    }
    case METH_invoke_own:
        if (const MethodEntry *e = method_entry(copy, cls)) {
            const MethodEntry call = *e;
            call_method(copy, call, object, cls, arguments);
        }
        break;
    case METH_invoke_own_or_inherited: {
        const MethodEntry *e = method_entry(copy, cls);
        if (!e)
            if (OM_class_t *s = inherited(cls, [&](OM_class_t *c) { return method_entry(copy, c) != nullptr; }))
                e = method_entry(copy, s);
        if (e) {
            const MethodEntry call = *e;
            call_method(copy, call, object, cls, arguments);
        }
        break;
    }
    default:
        KV_INTERNAL("bad invocation type %d for method %s", copy.invocation_type, copy.name);
    }
}

/* The implementation of an action for an attribute in an entry (null when none). */
const ActionImpl *action_impl(const ActionEntry *e, int attribute_id)
{
    if (e)
        for (int i = 0; i < e->count; ++i)
            if (e->impls[i].attribute_id == attribute_id)
                return &e->impls[i];
    return nullptr;
}

void invoke_action(void *object, int action_id, void *arguments)
{
    if (!object)
        KV_INTERNAL("object == NULL for object method %s", in_range(action_id) ? record(action_id).name : "");
    OM_class_t *cls = class_checked(static_cast<OM_object_t *>(object)->isa);
    Record &r = invocation_record("METH_invoke_method_as_class", action_id, METH_kind_action, cls);
    const Record copy = r;
    OM_att_slot_iterator_t it;
    int last_attribute = 0;
    /* The implementation found for the previous slot, copied: an implementation may register
       more and so move the tables. */
    ActionImpl impl{};
    bool have_impl = false;
    for (void *slot = OM_iter_first_att_slot(object, OM_all_types, nullptr, 0, &it); slot;
         slot = OM_iter_next_att_slot(&it)) {
        if (it.attribute_id != last_attribute) {
            const ActionImpl *found =
                action_impl(static_cast<const ActionEntry *>(entry_of(record(action_id), it.class_id)), it.attribute_id);
            have_impl = found != nullptr;
            impl = found ? *found : ActionImpl{};
            last_attribute = it.attribute_id;
        }
        METH_function_t function;
        void *data;
        if (have_impl) {
            function = impl.function;
            data = impl.data;
        } else if (copy.default_function) {
            function = copy.default_function;
            data = copy.default_data;
            record(action_id).default_attribute = it.attribute_id;
        } else {
            continue;
        }
        if (MACH__checking_level >= 1 && !function)
            KV_INTERNAL("Function is NULL for attribute %s in object &%p of class %s\n",
                        OM__attribute_name(it.attribute_id), object, OM__class_name(cls));
        if (const OM_check_sink_t *sink = meth.action_sink)
            report(sink, "METH: Invoking action %s (of owning class %s) on attribute %s in object &%p of class %s",
                   copy.name, class_name(copy.owning_class), OM__attribute_name(it.attribute_id), object,
                   OM__class_name(cls));
        METH_slot_t block{object, slot, it.attribute_id, it.type, it.properties};
        copy.action_invoker(&block, function, arguments, data);
    }
}

/* ---- "prexfer_dependent" --------------------------------------------------------------------------- */

/* Per-attribute function of the action: (object, slot, attribute id, type, properties, traversal
   state, user closure). */
using ReferenceFn = void (*)(void *object, void *slot, int attribute_id, int type, int properties,
                             TRAV_state_s *state, void *closure);

/* Default function: follows the reference for the traversal. The action runs over every slot of
   the object, but only pointer and tag slots are references: the others have nothing to follow
   (handing them on would make the traversal refuse them). */
void prexfer_traverse(void *object, void *slot, int attribute_id, int type, int properties, TRAV_state_s *state,
                      void *)
{
    if (type != OM_type_pointer && type != OM_type_tag)
        return;
    OM__service(meth.traverse_reference, "TRAV_traverse_reference")(object, slot, attribute_id, type,
                                                                     properties, state);
}

/* Invoker: calls the function with the slot's words, the traversal state and its user closure. */
void prexfer_apply(METH_slot_t *slot, METH_function_t function, void *arguments, void *)
{
    auto *state = static_cast<TRAV_state_s *>(arguments);
    if (MACH__checking_level > 0) {
        const OM_class_t *cls = slot->object ? OM__class_record(static_cast<OM_object_t *>(slot->object)->isa) : nullptr;
        if (!cls || !OM__derives_from(cls, OM_methodic_object_c))
            KV_INTERNAL("Assertion failed: OM_is_subclass(class of &%p, OM_methodic_object_c)", slot->object);
    }
    void *closure = OM__service(meth.user_closure, "TRAV_ask_user_closure")(state);
    reinterpret_cast<ReferenceFn>(function)(slot->object, slot->slot, slot->attribute_id, slot->type,
                                            slot->properties, state, closure);
}

/* ---- queries ------------------------------------------------------------------------------------- */

void give_arrays(const std::vector<int> &ids, const std::vector<int> &sizes, const std::vector<void *> &blocks,
                 int *count, int **ids_out, int **sizes_out, void ***blocks_out)
{
    const int n = int(ids.size());
    *count = n;
    *ids_out = n ? reinterpret_cast<int *>(persistent_copy(ids.data(), sizeof(int) * size_t(n))) : nullptr;
    *sizes_out = n ? reinterpret_cast<int *>(persistent_copy(sizes.data(), sizeof(int) * size_t(n))) : nullptr;
    *blocks_out = n ? reinterpret_cast<void **>(persistent_copy(blocks.data(), sizeof(void *) * size_t(n)))
                    : nullptr;
}

const char *ask_name(int id, int kind)
{
    if (!in_range(id))
        KV_INTERNAL("METH_ask_method_name id %u out of range", unsigned(id));
    if (record(id).kind != kind)
        KV_INTERNAL("id %u is not %s id", unsigned(id), kKindNames[kind]);
    return record(id).name;
}

/* Declares a record of the kind for the owning class, the rest of it (and any check of the
   caller's arguments) filled in by fill; answers 0 and checks nothing while declaring is off. */
template <class Fill>
int create(int kind, int owning_class_id, const char *name, Fill fill)
{
    return kv::boundary([&] {
        if (meth.disabled)
            return 0;
        Record r{};
        r.kind = kind;
        r.owning_class = owning_class_id;
        fill(r);
        return declare(r, name);
    });
}

} // namespace

void METH__init_actions()
{
    if (find(METH_kind_action, "prexfer_dependent"))
        return;
    METH_create_action(OM_methodic_object_c, "prexfer_dependent",
                       reinterpret_cast<METH_function_t>(prexfer_traverse), nullptr, prexfer_apply);
}

void METH__set_traversal_functions(METH__traverse_reference_fn_t traverse_reference,
                                   METH__user_closure_fn_t user_closure)
{
    meth.traverse_reference = traverse_reference;
    meth.user_closure = user_closure;
}

void METH__ask_table(int id, int *first_class, int *length)
{
    *first_class = in_range(id) ? record(id).first_class : 0;
    *length = in_range(id) ? record(id).table_length : 0;
}

extern "C" {

KV_API int METH_create_method(int owning_class_id, const char *name, METH_method_invoker_t invoker,
                              int invocation_type)
{
    return create(METH_kind_method, owning_class_id, name, [&](Record &r) {
        r.method_invoker = invoker;
        r.invocation_type = invocation_type;
    });
}

KV_API int METH_create_attribute_method(int owning_class_id, const char *name, int value_size,
                                        int invocation_type)
{
    return create(METH_kind_attribute_method, owning_class_id, name, [&](Record &r) {
        if (invocation_type == METH_invoke_base_first || invocation_type == METH_invoke_class_first)
            KV_INTERNAL("bad invocation type %d for attribute method", invocation_type);
        if (value_size < 0)
            KV_INTERNAL("Assertion failed: value_size >= 0");
        r.value_size = value_size;
        r.invocation_type = invocation_type;
    });
}

KV_API int METH_create_action(int owning_class_id, const char *name, METH_function_t default_function,
                              void *default_data, METH_action_invoker_t invoker)
{
    return create(METH_kind_action, owning_class_id, name, [&](Record &r) {
        r.default_function = default_function;
        r.default_data = default_data;
        r.action_invoker = invoker;
    });
}

KV_API int METH_create_attribute_action(int owning_class_id, const char *name, int value_size, void *spare)
{
    return create(METH_kind_attribute_action, owning_class_id, name, [&](Record &r) {
        if (value_size < 0)
            KV_INTERNAL("Assertion failed: value_size >= 0");
        r.value_size = value_size;
        r.spare = spare;
    });
}

KV_API int METH_lookup_method(const char *name) { return name ? find(METH_kind_method, name) : 0; }
KV_API int METH_lookup_attribute_method(const char *name) { return name ? find(METH_kind_attribute_method, name) : 0; }
KV_API int METH_lookup_action(const char *name) { return name ? find(METH_kind_action, name) : 0; }
KV_API int METH_lookup_attribute_action(const char *name) { return name ? find(METH_kind_attribute_action, name) : 0; }

KV_API const char *METH_ask_method_name(int id)
{
    return kv::boundary([&] { return ask_name(id, METH_kind_method); });
}
KV_API const char *METH_ask_attribute_method_name(int id)
{
    return kv::boundary([&] { return ask_name(id, METH_kind_attribute_method); });
}
KV_API const char *METH_ask_action_name(int id)
{
    return kv::boundary([&] { return ask_name(id, METH_kind_action); });
}
KV_API const char *METH_ask_attribute_action_name(int id)
{
    return kv::boundary([&] { return ask_name(id, METH_kind_attribute_action); });
}

KV_API void METH_set_method(int class_id, int method_id, METH_function_t function, void *data)
{
    kv::boundary([&] {
        if (meth.disabled)
            return;
        Record &r = registration_record(class_id, method_id, METH_kind_method);
        if (!function)
            KV_INTERNAL("Function is NULL for method %s in class %s", r.name, class_name(class_id));
        if (const auto *e = static_cast<const MethodEntry *>(entry_of(r, class_id)); e && e->function)
            KV_INTERNAL("function already registered for method %s on class %s", r.name, class_name(class_id));
        *static_cast<MethodEntry *>(prepared_entry(r, class_id)) = MethodEntry{function, data};
    });
}

KV_API void METH_set_attribute_method(int class_id, int attribute_method_id, const void *value)
{
    kv::boundary([&] {
        if (meth.disabled)
            return;
        Record &r = registration_record(class_id, attribute_method_id, METH_kind_attribute_method);
        if (!value)
            KV_INTERNAL("Value is NULL for attribute method %s in class %s", r.name, class_name(class_id));
        if (const auto *e = static_cast<void *const *>(entry_of(r, class_id)); e && *e)
            KV_INTERNAL("value already registered for attribute method %s on class %s", r.name,
                        class_name(class_id));
        void *block = persistent_copy(value, size_t(r.value_size));
        *static_cast<void **>(prepared_entry(r, class_id)) = block;
    });
}

KV_API void METH_set_action(int class_id, int attribute_id, int action_id, METH_function_t function, void *data)
{
    kv::boundary([&] {
        if (meth.disabled)
            return;
        Record &r = registration_record(class_id, action_id, METH_kind_action);
        const char *att = OM__attribute_name(attribute_id);
        if (!function)
            KV_INTERNAL("Function is NULL for action %s in attribute %s in class %s", r.name, att,
                        class_name(class_id));
        if (const auto *e = static_cast<const ActionEntry *>(entry_of(r, class_id)); e && e->count > 0) {
            if (action_impl(e, attribute_id))
                KV_INTERNAL("functions already registered for action %s on attribute %s in class %s", r.name, att,
                            class_name(class_id));
            if (MACH__checking_level >= 1 && !OM__lookup_attribute(OM__class_record(class_id), attribute_id))
                KV_INTERNAL("failed to find attribute %s in class %s", att, class_name(class_id));
        }
        auto *e = static_cast<ActionEntry *>(prepared_entry(r, class_id));
        e->impls = static_cast<ActionImpl *>(
            SM_realloc_persistent(e->impls, int(sizeof(ActionImpl) * size_t(e->count + 1))));
        e->impls[e->count++] = ActionImpl{function, attribute_id, data};
    });
}

KV_API void METH_set_attribute_action(int class_id, int attribute_id, int attribute_action_id, const void *value)
{
    kv::boundary([&] {
        if (meth.disabled)
            return;
        Record &r = registration_record(class_id, attribute_action_id, METH_kind_attribute_action);
        const char *att = OM__attribute_name(attribute_id);
        if (!value)
            KV_INTERNAL("Value is NULL for attribute action %s in attribute %s in class %s", r.name, att,
                        class_name(class_id));
        if (const auto *e = static_cast<const AttributeActionEntry *>(entry_of(r, class_id)); e && e->count > 0) {
            for (int i = 0; i < e->count; ++i)
                if (e->impls[i].attribute_id == attribute_id)
                    KV_INTERNAL("attributes already registered for action %s on attribute %s in class %s", r.name,
                                att, class_name(class_id));
            if (MACH__checking_level >= 1 && !OM__lookup_attribute(OM__class_record(class_id), attribute_id))
                KV_INTERNAL("failed to find attribute %s in class %s", att, class_name(class_id));
        }
        void *block = persistent_copy(value, size_t(r.value_size));
        auto *e = static_cast<AttributeActionEntry *>(prepared_entry(r, class_id));
        e->impls = static_cast<AttributeActionImpl *>(
            SM_realloc_persistent(e->impls, int(sizeof(AttributeActionImpl) * size_t(e->count + 1))));
        e->impls[e->count++] = AttributeActionImpl{block, attribute_id};
    });
}

KV_API void METH_invoke_method(void *object, int method_id, void *arguments)
{
    kv::boundary([&] {
        if (!object)
            KV_INTERNAL("object == NULL for object method %s", in_range(method_id) ? record(method_id).name : "");
        invoke_method(object, static_cast<OM_object_t *>(object)->isa, method_id, arguments);
    });
}

KV_API void METH_invoke_method_as_class(void *object, int class_id, int method_id, void *arguments)
{
    kv::boundary([&] { invoke_method(object, class_id, method_id, arguments); });
}

KV_API void *METH_invoke_attribute_as_class(int class_id, int attribute_method_id)
{
    return kv::boundary([&]() -> void * {
        OM_class_t *cls = class_checked(class_id);
        const Record &r =
            invocation_record("METH_invoke_attribute_as_class", attribute_method_id, METH_kind_attribute_method, cls);
        if (const OM_check_sink_t *sink = meth.attribute_sink)
            report(sink, "METH: Invoking attribute method %s (owning class %s) on class %s", r.name,
                   class_name(r.owning_class), OM__class_name(cls));
        void *const *e = block_entry(r, cls);
        if (r.invocation_type == METH_invoke_own_or_inherited) {
            if (!e)
                if (OM_class_t *s = inherited(cls, [&](OM_class_t *c) { return block_entry(r, c) != nullptr; }))
                    e = block_entry(r, s);
        } else if (r.invocation_type != METH_invoke_own) {
            KV_INTERNAL("bad invocation type %d for attribute method %s", r.invocation_type, r.name);
        }
        if (!e)
            KV_INTERNAL("attribute not set for %s (subclass of owing class %s) for method %s", OM__class_name(cls),
                        class_name(r.owning_class), r.name);
        return *e;
    });
}

KV_API void METH_invoke_action(void *object, int action_id, void *arguments)
{
    kv::boundary([&] { invoke_action(object, action_id, arguments); });
}

KV_API void METH_ask_attribute_methods(int class_id, int *count, int **ids, int **value_sizes, void ***blocks)
{
    kv::boundary([&] {
        std::vector<int> i, s;
        std::vector<void *> b;
        for (int id = 1; id <= meth.count; ++id) {
            const Record &r = record(id);
            if (r.kind != METH_kind_attribute_method)
                continue;
            if (auto *const *e = static_cast<void *const *>(entry_of(r, class_id)); e && *e) {
                i.push_back(id);
                s.push_back(r.value_size);
                b.push_back(*e);
            }
        }
        give_arrays(i, s, b, count, ids, value_sizes, blocks);
    });
}

KV_API void METH_ask_attribute_actions(int class_id, int attribute_id, int *count, int **ids, int **value_sizes,
                                       void ***blocks)
{
    kv::boundary([&] {
        std::vector<int> i, s;
        std::vector<void *> b;
        for (int id = 1; id <= meth.count; ++id) {
            const Record &r = record(id);
            if (r.kind != METH_kind_attribute_action)
                continue;
            if (const auto *e = static_cast<const AttributeActionEntry *>(entry_of(r, class_id)))
                for (int k = 0; k < e->count; ++k)
                    if (e->impls[k].attribute_id == attribute_id) {
                        i.push_back(id);
                        s.push_back(r.value_size);
                        b.push_back(e->impls[k].block);
                    }
        }
        give_arrays(i, s, b, count, ids, value_sizes, blocks);
    });
}

KV_API void METH_set_method_debug(const OM_check_sink_t *sink) { meth.method_sink = sink; }
KV_API void METH_set_attribute_debug(const OM_check_sink_t *sink) { meth.attribute_sink = sink; }
KV_API void METH_set_action_debug(const OM_check_sink_t *sink) { meth.action_sink = sink; }
KV_API void METH_ask_method_debug(const OM_check_sink_t **sink) { *sink = meth.method_sink; }
KV_API void METH_ask_attribute_debug(const OM_check_sink_t **sink) { *sink = meth.attribute_sink; }
KV_API void METH_ask_action_debug(const OM_check_sink_t **sink) { *sink = meth.action_sink; }

KV_API void METH_disable_module(void) { meth.disabled = true; }

} // extern "C"
