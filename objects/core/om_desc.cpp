/*
 * Class descriptors of methodic objects: the five tables of a class, their filling from the
 * superclass's, the question operations and the collection of cascading methods.
 *
 * How it works
 *  - Tables are static arrays of pointer-sized words owned by the code that defines a class;
 *    this module only writes them. Before any write it saves the whole table with
 *    UNDO_save_bytes, so going back to a journal markpoint made before the filling restores the
 *    tables as they were (empty, for a class filled during the boot).
 *  - A class's tables start as copies of its superclass's (each copy bounded by the superclass
 *    table's own size, which must fit the class's table), then get their own header words; the
 *    class's own functions are written over the copy afterwards by its initialiser.
 *  - A cascading method's collection walks the chain of public tables through word 2 from a
 *    class up to a top class, counting each implementation once, where it first appears; the
 *    array lives in persistent storage and a journal handler frees it when the journal goes
 *    back over its making.
 *
 * The module keeps no process state of its own: the tables and the class records hold it.
 */
#include "objects/core/om_class_internal.h"

#include <torvo/mach.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_method.h>
#include <torvo/sm.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"

#include <cstring>

namespace {

using Word = OM_descriptor_word_t;
constexpr int kWord = int(sizeof(Word));

intptr_t as_int(Word w) { return reinterpret_cast<intptr_t>(w); }
Word as_word(intptr_t v) { return reinterpret_cast<Word>(v); }
Word *as_table(Word w) { return static_cast<Word *>(w); }

/* The class record of a valid class id (580039 "Bad class id %d" otherwise). */
OM_class_t *class_of_id(int class_id)
{
    OM_class_t *cls = class_id > 0 && class_id < OM_number_of_classes ? OM_class_index[class_id] : nullptr;
    if (!cls)
        KV_RAISE(580039, "Bad class id %d", class_id);
    return cls;
}

void save_table(Word *table, int size)
{
    if (table && size > 0)
        UNDO_save_bytes(table, size);
}

/* Copies the superclass table over the class's: the superclass table's own size, which must
   fit the class's table (a smaller subclass table would be written past its end). */
void copy_table(Word *to, int to_size, const Word *from)
{
    if (!to || !from)
        return;
    const int size = int(as_int(from[0]));
    if (size < 0 || size > to_size)
        KV_INTERNAL("Assertion failed: superclass table size %d fits class table size %d", size, to_size);
    std::memcpy(to, from, size_t(size));
}

void free_cascade(void *array) { SM_free(array); }

} // namespace

extern "C" {

KV_API void OM_set_class_descriptor(int class_id, OM_descriptor_word_t *public_table)
{
    kv::boundary([&] {
        OM_class_t *cls = class_of_id(class_id);
        if (MACH__checking_level > 0) {
            if (!OM__derives_from(cls, OM_methodic_object_c))
                KV_INTERNAL("Assertion failed: OM_is_subclass(class_id, OM_methodic_object_c)");
            if (cls->class_descriptor && cls->class_descriptor != public_table)
                KV_INTERNAL("Assertion failed: class_descriptor == NULL || class_descriptor == descriptor");
            if (!public_table)
                KV_INTERNAL("Assertion failed: descriptor != NULL");
        }
        OM__log_for_write(cls);
        cls->class_descriptor = public_table;
    });
}

KV_API OM_descriptor_word_t *OM_ask_class_descriptor(int class_id)
{
    if (!OM_class_index)
        return nullptr;
    OM_descriptor_word_t *table = nullptr;
    kv::boundary([&] { table = as_table(class_of_id(class_id)->class_descriptor); });
    return table;
}

KV_API void OM_ask_super_descriptor(int class_id, OM_descriptor_word_t *word)
{
    kv::boundary([&] {
        Word *table = as_table(class_of_id(class_id)->class_descriptor);
        UNDO_save_bytes(word, kWord);
        *word = table ? table[2] : nullptr;
    });
}

KV_API int OM_ask_class_of_descriptor(const OM_descriptor_word_t *public_table)
{
    return int(as_int(public_table[1]));
}

KV_API void OM_init_class_descriptor(int class_id, int superclass_id, int public_size,
                                     OM_descriptor_word_t *public_table, int protected_size,
                                     OM_descriptor_word_t *protected_table, int private_size,
                                     OM_descriptor_word_t *private_table, int initialiser_size,
                                     OM_descriptor_word_t *initialiser_table, int creator_size,
                                     OM_descriptor_word_t *creator_table)
{
    kv::boundary([&] {
        if (MACH__checking_level > 0) {
            class_of_id(class_id);
            if (!OM_is_subclass(class_id, superclass_id))
                KV_INTERNAL("Assertion failed: OM_is_subclass(class_id, superclass_id)");
            if (!protected_table)
                KV_INTERNAL("Assertion failed: protected_descriptor != NULL");
            if (!private_table)
                KV_INTERNAL("Assertion failed: private_descriptor != NULL");
            if (!initialiser_table)
                KV_INTERNAL("Assertion failed: initialiser_descriptor != NULL");
            if (creator_size != 0 && !creator_table)
                KV_INTERNAL("Assertion failed: creator_size == 0 || creator_descriptor != NULL");
        }
        /* The header words below are always written: a table shorter than its header would be
           written past its end. */
        if (!public_table || public_size < 8 * kWord)
            KV_INTERNAL("Assertion failed: public descriptor of at least 8 words");
        for (auto [t, s] : {std::pair{protected_table, protected_size}, std::pair{private_table, private_size},
                            std::pair{initialiser_table, initialiser_size}, std::pair{creator_table, creator_size}})
            if (t && s < 2 * kWord)
                KV_INTERNAL("Assertion failed: descriptor of at least 2 words");
        OM_set_class_descriptor(class_id, public_table);
        save_table(public_table, public_size);
        save_table(protected_table, protected_size);
        save_table(private_table, private_size);
        save_table(initialiser_table, initialiser_size);
        save_table(creator_table, creator_size);

        if (class_id == OM_methodic_object_c) {
            public_table[2] = nullptr;
        } else {
            Word *super = OM_ask_class_descriptor(superclass_id);
            if (!super)
                KV_INTERNAL("Assertion failed: superclass descriptor != NULL");
            copy_table(public_table, public_size, super);
            copy_table(protected_table, protected_size, as_table(super[4]));
            copy_table(private_table, private_size, as_table(super[5]));
            copy_table(initialiser_table, initialiser_size, as_table(super[6]));
            public_table[2] = super;
        }
        public_table[0] = as_word(public_size);
        public_table[1] = as_word(class_id);
        public_table[3] = public_table;
        public_table[4] = protected_table;
        public_table[5] = private_table;
        public_table[6] = initialiser_table;
        public_table[7] = creator_size ? creator_table : nullptr;
        for (auto [t, s] : {std::pair{protected_table, protected_size}, std::pair{private_table, private_size},
                            std::pair{initialiser_table, initialiser_size}, std::pair{creator_table, creator_size}}) {
            if (t && s > 0) {
                t[0] = as_word(s);
                t[1] = public_table;
            }
        }
    });
}

KV_API void OM_init_cascading_method(OM_descriptor_word_t *start_table, int table_offset,
                                     int slot_offset, int top_class_id, kv_logical cascade_up,
                                     int *n_functions, OM_method_fn_t **functions)
{
    kv::boundary([&] {
        if (MACH__checking_level > 0) {
            if (*n_functions != 0)
                KV_INTERNAL("Assertion failed: *n_functions == 0");
            if (*functions != nullptr)
                KV_INTERNAL("Assertion failed: *functions == NULL");
        }
        if (table_offset % kWord || slot_offset % kWord || table_offset < 0 || slot_offset < 0)
            KV_INTERNAL("Assertion failed: word-aligned descriptor offsets");
        UNDO_save_bytes(n_functions, int(sizeof *n_functions));
        UNDO_save_bytes(functions, int(sizeof *functions));
        const int sub = table_offset / kWord, slot = slot_offset / kWord;
        /* The slot of a public table's sub-table, checked against the sub-table's size. */
        auto slot_of = [&](Word *pub) -> Word {
            Word *t = as_table(pub[sub]);
            if (!t || slot >= int(as_int(t[0])) / kWord)
                KV_INTERNAL("Assertion failed: slot inside its descriptor");
            return t[slot];
        };
        /* Visits the chain up to the top class, handing each distinct implementation on. */
        auto walk = [&](auto &&take) {
            Word *previous = nullptr;
            for (Word *t = start_table; t; previous = t, t = as_table(t[2])) {
                Word fn = slot_of(t);
                if (fn && (!previous || fn != slot_of(previous)))
                    take(fn);
                if (int(as_int(t[1])) == top_class_id)
                    return;
            }
            KV_INTERNAL("Assertion failed: top class on the superclass chain");
        };
        int count = 0;
        walk([&](Word) { ++count; });
        auto *array = static_cast<OM_method_fn_t *>(SM_alloc_persistent((count > 0 ? count : 1) * int(sizeof(OM_method_fn_t))));
        UNDO_set_handler(array, free_cascade, nullptr);
        const int n = count;
        count = cascade_up ? 0 : n - 1;
        walk([&](Word fn) {
            if (count < 0 || count >= n)
                KV_INTERNAL("Assertion failed: cascade count within its array");
            array[count] = reinterpret_cast<OM_method_fn_t>(fn);
            count += cascade_up ? 1 : -1;
        });
        if (MACH__checking_level > 0 && !((cascade_up && count == n) || count == -1))
            KV_INTERNAL("Assertion failed: cascade_up && count == *n_functions || count == -1");
        *n_functions = n;
        *functions = array;
    });
}

KV_API void OM__set_method_descriptor(void *object)
{
    kv::boundary([&] {
        auto *o = static_cast<OM_storable_head_t *>(object);
        OM_class_t *cls = class_of_id(o->isa);
        /* A class without tables of its own (a client class made at run time) takes the first
           table found up its superclass chain, kept in its record from then on. */
        if (!cls->class_descriptor) {
            for (const OM_class_t *c = cls; c && c->superclass_links; ) {
                c = c->superclass_links->superclass;
                if (c && c->class_descriptor) {
                    OM__log_for_write(cls);
                    cls->class_descriptor = c->class_descriptor;
                    break;
                }
            }
        }
        OM__log_for_write(o);
        o->om_method_descriptor = cls->class_descriptor;
    });
}

} // extern "C"
