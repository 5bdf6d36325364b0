/*
 * Printing of class descriptors: a class's five tables, slot by slot, with the routine name of
 * each function, and the check that an object carries its class's public table.
 *
 * How it works
 *  - Each table is printed under an error guard: a table whose header is broken (a size that is
 *    not a whole number of words or is out of reason, a word 1 that is not the public table)
 *    raises, and so does any other error while it is read; the guard reports that the table
 *    blew up and printing goes on with the next table.
 *  - The public table's slots are printed from word 8, every other table's from word 2. A slot
 *    is named by the routine that holds its address; a null slot prints as "NULL", an address
 *    no routine holds as the address itself.
 *  - Every line goes through the caller's print function on the caller's stream.
 *
 * The module keeps no process state.
 */
#include "objects/core/om_class_internal.h"

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_method.h>
#include <torvo/traceback.h>

#include "foundation/error_internal.h"

#include <cstdint>
#include <cstdio>

namespace {

using Word = OM_descriptor_word_t;
constexpr int kWord = int(sizeof(Word));
/* No table of this system comes near this many words; a larger size is a broken header. */
constexpr intptr_t kMostWords = 4096;

/* The tables in printing order: their name, word of the public table that holds them, first
   slot. */
struct TableKind {
    const char *name;
    int word;
    int first_slot;
};
constexpr TableKind kTables[] = {
    {"public", 3, 8}, {"protected", 4, 2}, {"private", 5, 2}, {"initialiser", 6, 2}, {"creator", 7, 2}};

const char *name_of_class(int class_id)
{
    if (class_id > 0 && class_id < OM_number_of_classes && OM_class_index[class_id])
        return OM_ask_class_name(class_id);
    return "(bad class id)";
}

/* The class id held in a public table's word 1, when it names a class. */
bool table_class(const Word *public_table, int &class_id)
{
    const intptr_t id = reinterpret_cast<intptr_t>(public_table[1]);
    if (id <= 0 || id >= OM_number_of_classes || !OM_class_index[id])
        return false;
    class_id = int(id);
    return true;
}

void print_table(FILE *stream, OM_desc_print_fn_t print, const TableKind &kind, const char *class_name,
                 const Word *public_table)
{
    const Word *table = kind.word == 3 ? public_table : static_cast<const Word *>(public_table[kind.word]);
    if (!table) {
        print(stream, "No %s class descriptor found for class %s\n", kind.name, class_name);
        print(stream, "\n");
        return;
    }
    const intptr_t size = reinterpret_cast<intptr_t>(table[0]);
    if (size % kWord != 0 || size < kind.first_slot * kWord || size > kMostWords * kWord)
        KV_INTERNAL("The %s class descriptor &%p has the size %ld", kind.name, static_cast<const void *>(table),
                    long(size));
    const Word owner = kind.word == 3 ? table[3] : table[1];
    if (owner != public_table)
        KV_INTERNAL("The %s class descriptor &%p does not belong to the public class descriptor &%p", kind.name,
                    static_cast<const void *>(table), static_cast<const void *>(public_table));
    print(stream, "The %s class descriptor for class %s:\n", kind.name, class_name);
    const int words = int(size / kWord);
    for (int slot = kind.first_slot; slot < words; ++slot) {
        char name[1024] = "";
        char address[32];
        const char *text = name;
        if (!table[slot]) {
            text = "NULL";
        } else if (ERROR_routine_name(table[slot], name) != 0 || !name[0]) {
            std::snprintf(address, sizeof address, "%p", table[slot]);
            text = address;
        }
        print(stream, "    %s\n", text);
    }
    print(stream, "\n");
}

} // namespace

extern "C" {

KV_API void OM_print_class_descriptors(FILE *stream, OM_desc_print_fn_t print, int class_id,
                                       OM_descriptor_word_t *public_table)
{
    kv::boundary([&] {
        const char *class_name = name_of_class(class_id);
        int owner = 0;
        if (public_table && table_class(public_table, owner) && owner != class_id &&
            !OM_is_subclass(class_id, owner)) {
            print(stream, "ERROR: Found the class descriptor from non-superclass %s for class %s",
                  name_of_class(owner), class_name);
            print(stream, "\n");
        }
        for (const TableKind &kind : kTables) {
            if (!public_table) {
                print(stream, "No %s class descriptor found for class %s\n", kind.name, class_name);
                print(stream, "\n");
                continue;
            }
            if (kv::catch_errors([&] { print_table(stream, print, kind, class_name, public_table); }) != 0) {
                ERROR_acknowledge_handled();
                print(stream, "Blew up accessing the %s class descriptor for class %s\n", kind.name, class_name);
                print(stream, "Ignoring this and bashing on...\n\n");
            }
        }
    });
}

KV_API void OM_print_method_descriptors(FILE *stream, OM_desc_print_fn_t print, const void *object)
{
    kv::boundary([&] {
        const int class_id = static_cast<const OM_object_t *>(object)->isa;
        if (!OM_is_subclass(class_id, OM_methodic_object_c))
            KV_INTERNAL("Assertion failed: OM_is_subclass(class_id, OM_methodic_object_c)");
        const char *class_name = name_of_class(class_id);
        Word *class_table = OM_ask_class_descriptor(class_id);
        Word *own = static_cast<Word *>(static_cast<const OM_storable_head_t *>(object)->om_method_descriptor);
        if (!class_table) {
            print(stream, "ERROR: Class %s has a NULL class descriptor", class_name);
            print(stream, "\n");
        }
        if (!own) {
            print(stream, "ERROR: %s &%p has a NULL class descriptor", class_name, object);
            print(stream, "\n");
        } else if (class_table && own != class_table) {
            int own_class = 0, expected_class = 0;
            const char *own_name = table_class(own, own_class) ? name_of_class(own_class) : "(bad class id)";
            const char *expected = table_class(class_table, expected_class) ? name_of_class(expected_class)
                                                                             : class_name;
            print(stream, "ERROR: %s &%p has the class descriptor from class %s instead of from %s", class_name,
                  object, own_name, expected);
            print(stream, "\n");
        }
        OM_print_class_descriptors(stream, print, class_id, own);
    });
}

} // extern "C"
