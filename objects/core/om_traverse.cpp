/*
 * Object graph traversal: OM_traverse and its cautious form, the check that no visit marks are
 * left, and the brute-force clearing of marks after a failed walk.
 *
 * How it works
 *  - The walk is depth first without recursion. Pending objects sit on a stack of chunks, each
 *    one storage block of 1024 object pointers plus a link to the chunk below; the top index
 *    counts from 0, entry i living in chunk i / 1024 at i mod 1024. A chunk is made when a push
 *    reaches a multiple of 1024; one that a pop empties is kept as a spare for the next such
 *    push (a second one is freed), so a walk holds one chunk per 1024 pending objects plus one,
 *    and a stack going up and down across a chunk boundary (a chain of objects) allocates
 *    nothing per object.
 *  - An object popped is read through its class's precomputed pointer offsets: pointer slots
 *    only (tag slots, negative offsets, are never followed); an owned array or string is pushed
 *    whatever the mask and without asking the visit function; any other target is offered to
 *    the visit function when its properties share no bit with the mask. A class whose variable
 *    attribute is a pointer array offers each element as well.
 *  - The chunks belong to a guard: an error raised by the visit function frees them on its way
 *    out; the visit marks it set stay for OM_recover_from_traversal_fail.
 *  - The walk is listed as running (OM__WalkScope): a visit function that goes back to an undo
 *    mark placed before the walk started is refused, since the stack may hold objects that
 *    going back would free.
 *
 * The module keeps no process state besides the exported mark count (shared with object memory).
 */
#include "objects/core/om_class_internal.h"

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_object.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"

#include <cstdio>

namespace {

constexpr int kChunk = 1024;

/* One block: the link to the chunk below, then 1024 object pointers. */
struct Chunk {
    Chunk *below;
    void *entries[kChunk];
};

/* The work stack; frees whatever chunks are left when it goes out of scope. */
class Stack {
  public:
    Stack() = default;
    Stack(const Stack &) = delete;
    Stack &operator=(const Stack &) = delete;
    ~Stack()
    {
        if (spare_)
            SM_free(spare_);
        while (top_chunk_) {
            Chunk *c = top_chunk_;
            top_chunk_ = c->below;
            SM_free(c);
        }
    }
    bool empty() const { return count_ == 0; }
    void push(void *object)
    {
        if (count_ % kChunk == 0) {
            Chunk *c = spare_ ? spare_ : static_cast<Chunk *>(SM_alloc_persistent(int(sizeof(Chunk))));
            spare_ = nullptr;
            c->below = top_chunk_;
            top_chunk_ = c;
        }
        top_chunk_->entries[count_ % kChunk] = object;
        ++count_;
    }
    void *pop()
    {
        --count_;
        void *object = top_chunk_->entries[count_ % kChunk];
        if (count_ % kChunk == 0) {
            Chunk *c = top_chunk_;
            top_chunk_ = c->below;
            if (spare_)
                SM_free(c);
            else
                spare_ = c;
        }
        return object;
    }

  private:
    Chunk *top_chunk_ = nullptr;
    Chunk *spare_ = nullptr; /* an emptied chunk kept for the next push that needs one */
    int count_ = 0;
};

OM_object_t *header(void *object) { return static_cast<OM_object_t *>(object); }

/* A pointer in an object that is not a live object: printed with its holder, then a note in
   the cautious form at checking level 0 (the pointer skipped), else an internal error. */
void bad_pointer(void *pointer, void *holder, bool cautious)
{
    OM__print(OM_print_object_in_full, holder);
    if (cautious && MACH__checking_level == 0) {
        KV_NOTE("Bad pointer &%p found in object &%p during traversal", pointer, holder);
        return;
    }
    KV_INTERNAL("Bad pointer &%p found in object &%p during traversal", pointer, holder);
}

void walk(void *object, OM_visit_fn_t visit, int mask, void *data, bool cautious)
{
    if (!object)
        return;
    const bool checking = cautious || MACH__checking_level > 0;
    if (!OM_valid_pointer(object))
        KV_RAISE(580015, "Bad pointer &%p given to OM_traverse", object);
    OM__WalkScope listed;
    if (visit(object, data))
        return;
    Stack stack;
    stack.push(object);
    while (!stack.empty()) {
        char *o = static_cast<char *>(stack.pop());
        const int isa = header(o)->isa;
        OM_class_t *cls = OM__class_record(isa);
        if (!cls) {
            if (MACH__checking_level > 0)
                KV_RAISE(580039, "Bad class id %d", isa);
            continue;
        }
        if (const OM_int_vla_t *offsets = cls->pointer_offsets) {
            const int n = offsets->number_of_elements;
            const int32_t *offs = const_cast<OM_int_vla_t *>(offsets)->values();
            const int32_t *props = const_cast<OM_int_vla_t *>(cls->pointer_properties)->values();
            for (int k = 0; k < n; ++k) {
                if (offs[k] <= 0)
                    continue;
                void *p = *reinterpret_cast<void **>(o + offs[k]);
                if (!p)
                    continue;
                if (checking && !OM_valid_pointer(p))
                    bad_pointer(p, o, cautious);
                else if (props[k] & OM_prop_deref)
                    stack.push(p);
                else if (!(props[k] & mask) && !visit(p, data))
                    stack.push(p);
            }
        }
        const OM_attribute_t *var = cls->variable_attribute;
        if (var && var->type == OM_type_pointer && !(var->properties & mask)) {
            const int count = reinterpret_cast<const OM_int_vla_t *>(o)->number_of_elements;
            void **elements = reinterpret_cast<void **>(o + cls->size);
            for (int k = 0; k < count; ++k) {
                void *e = elements[k];
                if (!e)
                    continue;
                if (checking && !OM_valid_pointer(e))
                    bad_pointer(e, o, cautious);
                else if (!visit(e, data))
                    stack.push(e);
            }
        }
    }
}

} // namespace

extern "C" {

KV_API void OM_traverse(void *object, OM_visit_fn_t visit, int mask, void *data)
{
    kv::boundary([&] { walk(object, visit, mask, data, false); });
}

KV_API void OM__traverse_cautiously(void *object, OM_visit_fn_t visit, int mask, void *data)
{
    kv::boundary([&] { walk(object, visit, mask, data, true); });
}

KV_API kv_logical OM_validate_traversal(void) { return OM__number_of_traversal_marks == 0; }

KV_API void OM_recover_from_traversal_fail(kv_logical quiet)
{
    kv::boundary([&] {
        if (FILE *log = ERROR_ask_system_log_stream()) {
            std::fprintf(log, "**** OM_recover_from_traversal_fail clearing %d outstanding marks by brute force\n",
                         OM__number_of_traversal_marks);
            std::fflush(log);
        }
        const int failed = kv::catch_errors([] {
            OM_object_iterator_t it;
            OM__init_object_iterator(&it, 0, 0);
            while (void *object = OM__next_object_iterator(&it)) {
                if (header(object)->om_flags & OM_visit_flag) {
                    header(object)->om_flags &= uint16_t(~OM_visit_flag);
                    --OM__number_of_traversal_marks;
                }
            }
        });
        if (failed) {
            const int left = OM__number_of_traversal_marks;
            OM__number_of_traversal_marks = 0;
            ERROR_collapse(__FILE_NAME__, __LINE__,
                           "Failed to recover from traversal failure: %d outstanding marks, data almost certainly corrupt",
                           left);
        }
        if (OM__number_of_traversal_marks != 0) {
            const int left = OM__number_of_traversal_marks;
            OM__number_of_traversal_marks = 0;
            if (quiet)
                KV_NOTE("resetting %d outstanding marks, data may be corrupt", left);
            else
                KV_RAISE(580504, "resetting %d outstanding marks, data may be corrupt", left);
        }
    });
}

} // extern "C"
