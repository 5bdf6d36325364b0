/*
 * Traversal module (TRAV_): walks over graphs of methodic objects steered by three client
 * functions, with passes over the objects whose decision had to wait.
 *
 * How it works
 *  - A walk (TRAV_traverse) makes a state: the record, an object stack (64 places at the first
 *    push, then doubled), the user closure and the set of undecided objects U (an identity set of
 *    the object manager). The state is the record's running state until the walk ends.
 *  - A pass over a set pushes every member in the set's order, then pops objects until the stack
 *    is empty and asks the is-traversable function about each: 1 traverses (the object leaves U,
 *    the traverse-through function runs and, when it answers 1, the traverse-from function, which
 *    pushes more objects); 2 takes the object out of U; 3 puts it into U. The first pass runs over
 *    the start set; another runs over U while U is not empty and the pass before it traversed an
 *    object. Since every pass but the last traverses at least one object that answered 3 before,
 *    a client whose answers follow from what has been traversed reaches its fixed point.
 *  - The members of U are pushed before the pass changes U, so the pass never walks a set that it
 *    is changing.
 *  - The state belongs to a guard: an error raised by a client function (or by a check of the
 *    walk) frees the stack and U, clears the record's running state and restores its watch
 *    indentation on the way out, then passes on. (A walk that a client starts on the same record
 *    from inside a walk gives the outer walk its state back when it ends.) Nothing else is undone: what the client did
 *    stays done.
 *  - TRAV_traverse_reference follows a reference when one of the record's masks m has
 *    (m & properties) == m: a mask of 0 matches every attribute, and a record without masks
 *    follows nothing.
 *
 * The module keeps no process state: everything lives in the traversal records and the state of
 * the walk that runs.
 */
#include <torvo/trav.h>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/tag.h>

#include "foundation/error_internal.h"
#include "objects/core/om_class_internal.h"

#include <cstring>

struct TRAV_traversal_s {
    TRAV_state_t *state; /* the walk running now, null when none */
    TRAV_is_traversable_fn_t is_traversable;
    TRAV_traverse_through_fn_t traverse_through;
    TRAV_traverse_from_fn_t traverse_from;
    int n_masks;
    uint32_t *masks; /* persistent copy, null without masks */
    int32_t watch_indentation;
    TRAV_watch_fn_t watch;
};

struct TRAV_state_s {
    TRAV_traversal_t *traversal;
    struct {
        int element_size; /* bytes of one entry: an object pointer */
        int count;
        int allocated;
        void **objects; /* persistent storage, null before the first push */
    } stack;
    void *closure;
    void *undecided; /* identity set of the objects that answered 3 */
};

namespace {

constexpr int kFirstStackSize = 64;

constexpr const char *kWatchAsk = "Is object traversable?";
constexpr const char *kWatchThrough = "Traversing through object";
constexpr const char *kWatchFrom = "Traversing from object";
constexpr const char *kWatchTo = "Traversing to object";

/* The texts of the is-traversable results; anything else is invalid. */
struct ResultText {
    int result;
    const char *text;
};
constexpr ResultText kResultTexts[] = {
    {TRAV_result_traverse, "Traverse"},
    {TRAV_result_dont_traverse, "Don't Traverse"},
    {TRAV_result_indeterminate, "Indeterminate"},
};
constexpr const char *kInvalidResultText = "Invalid TRAV result value";

bool checking() { return MACH__checking_level > 0; }

void watch(TRAV_traversal_t *t, void *object, const char *text)
{
    if (t->watch)
        t->watch(t, object, text);
}

/* The class check of objects taken off the stack: a live object of OM_methodic_object or one of
   its subclasses (580014 otherwise). */
void check_methodic(void *object)
{
    if (!OM_valid_pointer(object))
        KV_RAISE(580014, "&%p is not a valid OM object", object);
    const int isa = static_cast<OM_object_t *>(object)->isa;
    if (!OM_is_subclass(isa, OM_methodic_object_c))
        KV_RAISE(580014, "Object &%p is of class %s, not of class %s", object, OM_ask_class_name(isa),
                 OM_ask_class_name(OM_methodic_object_c));
}

bool is_stub(const void *object)
{
    return OM_stub_c > 0 && static_cast<const OM_object_t *>(object)->isa == OM_stub_c;
}

void push(TRAV_state_t *s, void *object)
{
    auto &st = s->stack;
    if (st.count == st.allocated) {
        const int places = st.allocated == 0 ? kFirstStackSize : st.allocated * 2;
        const int bytes = places * st.element_size;
        st.objects = static_cast<void **>(st.objects ? SM_realloc_persistent(st.objects, bytes)
                                                     : SM_alloc_persistent(bytes));
        st.allocated = places;
    }
    st.objects[st.count++] = object;
}

/* Pushes the members of a set in its own order. */
void push_members(TRAV_state_t *s, void *set)
{
    OM_for_all_in_set(
        set,
        [](void *member, void *data) -> kv_logical {
            TRAV_traverse_to_object(member, static_cast<TRAV_state_t *>(data));
            return false;
        },
        s);
}

/* One pass over a set; true when an object was traversed. */
bool run_pass(TRAV_state_t *s, void *set)
{
    TRAV_traversal_t *t = s->traversal;
    push_members(s, set);
    bool progress = false;
    while (s->stack.count > 0) {
        void *object = s->stack.objects[--s->stack.count];
        if (checking()) {
            if (!object)
                KV_INTERNAL("Assertion failed: object != NULL");
            check_methodic(object);
        }
        watch(t, object, kWatchAsk);
        const int result = t->is_traversable(object, s, s->closure);
        switch (result) {
        case TRAV_result_traverse:
            progress = true;
            OM_delete_from_set(s->undecided, object);
            watch(t, object, kWatchThrough);
            t->watch_indentation += 4;
            if (t->traverse_through(object, s, s->closure) == 1) {
                if (checking() && is_stub(object))
                    KV_INTERNAL("Traversal method encountered stub &%p", object);
                watch(t, object, kWatchFrom);
                t->traverse_from(object, s, s->closure);
            }
            t->watch_indentation -= 4;
            break;
        case TRAV_result_dont_traverse:
            OM_delete_from_set(s->undecided, object);
            break;
        case TRAV_result_indeterminate:
            OM_insert_into_set(s->undecided, object);
            break;
        default:
            KV_INTERNAL("Invalid result %d for object &%p", result, object);
        }
    }
    return progress;
}

/* The state of one walk: made running on construction, freed on destruction (also when an
   error unwinds the walk), when the record's running state and watch indentation go back to what
   they were before the walk (no state, unless a client started a walk of the record from inside
   one of its own). */
class Walk {
  public:
    explicit Walk(TRAV_traversal_t *t, void *closure) : previous_(t->state), indentation_(t->watch_indentation)
    {
        state_.traversal = t;
        state_.stack.element_size = int(sizeof(void *));
        state_.closure = closure;
        state_.undecided = OM_create_set(nullptr);
        t->state = &state_;
    }
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;
    ~Walk()
    {
        TRAV_traversal_t *t = state_.traversal;
        t->state = previous_;
        t->watch_indentation = indentation_;
        if (state_.stack.objects)
            SM_free(state_.stack.objects);
        /* Deleting the set raises nothing in practice; should it, the error must not leave a
           destructor that may be running while an error unwinds. */
        void *set = state_.undecided;
        if (kv::catch_errors([set] { OM_delete_object(set); }) != 0)
            ERROR_acknowledge_handled();
    }
    TRAV_state_t *state() { return &state_; }

  private:
    TRAV_state_t state_{};
    TRAV_state_t *previous_;
    int32_t indentation_;
};

} // namespace

extern "C" {

KV_API TRAV_traversal_t *TRAV_create_traversal(TRAV_is_traversable_fn_t is_traversable,
                                               TRAV_traverse_through_fn_t traverse_through,
                                               TRAV_traverse_from_fn_t traverse_from, int n_masks,
                                               const uint32_t *masks)
{
    auto *t = static_cast<TRAV_traversal_t *>(SM_alloc_persistent(int(sizeof(TRAV_traversal_t))));
    std::memset(t, 0, sizeof *t);
    t->is_traversable = is_traversable;
    t->traverse_through = traverse_through;
    t->traverse_from = traverse_from;
    if (n_masks > 0 && masks) {
        t->masks = static_cast<uint32_t *>(SM_alloc_persistent(n_masks * int(sizeof(uint32_t))));
        std::memcpy(t->masks, masks, size_t(n_masks) * sizeof(uint32_t));
        t->n_masks = n_masks;
    }
    return t;
}

KV_API TRAV_state_t *TRAV_ask_data_of_traversal(const TRAV_traversal_t *traversal) { return traversal->state; }

KV_API void TRAV_traverse(TRAV_traversal_t *traversal, void *start_set, void *closure)
{
    kv::boundary([&] {
        Walk walk(traversal, closure);
        TRAV_state_t *s = walk.state();
        bool progress = run_pass(s, start_set);
        while (progress && OM_sizeof_set(s->undecided) > 0)
            progress = run_pass(s, s->undecided);
    });
}

KV_API void TRAV_traverse_to_object(void *object, TRAV_state_t *state)
{
    if (checking() && !object)
        KV_INTERNAL("Assertion failed: object != NULL");
    TRAV_traversal_t *t = state->traversal;
    if (t->watch) {
        t->watch_indentation += 4;
        t->watch(t, object, kWatchTo);
        t->watch_indentation -= 4;
    }
    push(state, object);
}

KV_API void TRAV_traverse_reference(void *object, void *slot, int attribute_id, int type, int properties,
                                    TRAV_state_t *state)
{
    const TRAV_traversal_t *t = state->traversal;
    bool follow = false;
    for (int i = 0; i < t->n_masks && !follow; ++i)
        follow = (t->masks[i] & uint32_t(properties)) == t->masks[i];
    if (!follow)
        return;
    if (type == OM_type_pointer) {
        void *target;
        std::memcpy(&target, slot, sizeof target);
        if (target)
            TRAV_traverse_to_object(target, state);
    } else if (type == OM_type_tag) {
        TAG_t tag;
        std::memcpy(&tag, slot, sizeof tag);
        if (tag != NULL_TAG)
            if (void *target = TAG_ask_pointer_of_tag(tag))
                TRAV_traverse_to_object(target, state);
    } else {
        KV_INTERNAL("Attribute \"%s\" in class \"%s\" has no traverse reference function",
                    OM_ask_attribute_name(attribute_id),
                    OM_ask_class_name(static_cast<OM_object_t *>(object)->isa));
    }
}

KV_API void *TRAV_ask_user_closure(const TRAV_state_t *state) { return state->closure; }

KV_API const char *TRAV_ask_result_string(int result)
{
    for (const ResultText &r : kResultTexts)
        if (r.result == result)
            return r.text;
    return kInvalidResultText;
}

KV_API void TRAV_watch_traversal(TRAV_traversal_t *traversal, TRAV_watch_fn_t watch_fn)
{
    if (checking()) {
        if (!traversal)
            KV_INTERNAL("Assertion failed: traversal != NULL");
        if (!watch_fn)
            KV_INTERNAL("Assertion failed: watch_fn != NULL");
    }
    ERROR_lprintf("WATCH_TRAV: Enabling watch for traversal &%p\n", static_cast<void *>(traversal));
    traversal->watch = watch_fn;
    traversal->watch_indentation = 0;
}

KV_API void TRAV_unwatch_traversal(TRAV_traversal_t *traversal)
{
    if (checking() && !traversal)
        KV_INTERNAL("Assertion failed: traversal != NULL");
    ERROR_lprintf("WATCH_TRAV: Disabling watch for traversal &%p\n", static_cast<void *>(traversal));
    traversal->watch = nullptr;
}

KV_API int TRAV_ask_watch_indentation(const TRAV_traversal_t *traversal) { return traversal->watch_indentation + 4; }

} // extern "C"
