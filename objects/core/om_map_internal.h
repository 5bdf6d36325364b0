/*
 * Object manager, library-internal: the hash indexes beneath the maps.
 *
 * A map keeps its keys in an index: an open-addressed table of space cells (a power of two, at
 * least 16) with size live keys and count used cells (live plus deleted), walked with the shared
 * probe sequence of om_hash_internal.h. The map keeps a value array of space cells beside it,
 * whose cell i belongs to key cell i; the index never reads the values, it only asks its host to
 * copy them, to move one copied value into a new cell and to give the array a new length, so
 * that every value follows its key through a rebuild.
 *
 * Three key kinds share the algorithm:
 *  - int keys: any 32-bit integer; the cell states are kept apart, 2 bits per cell, 16 cells
 *    per 32-bit word (status 1 empty, 2 live, 3 deleted), so a fresh word reads 0x55555555;
 *  - object keys: null marks an empty cell, the world's tombstone object a deleted one;
 *  - tag keys: the null tag marks an empty cell, the world's tombstone tag a deleted one.
 * Int and tag keys hash with OM_hash_int, object keys with OM_hash_identity.
 *
 * find(key, mode) is the one entry: mode 1 looks the key up, mode 2 inserts it (reporting
 * whether it was new), mode 3 deletes it; each returns the key's cell or -1. Before an insert the
 * table grows when it would be more than 80 % used; before a delete in a table above 16 cells it
 * is rebuilt when deleted cells outnumber twice the live keys. A rebuild re-inserts the live keys
 * in cell order into a fresh table and moves each value along; the re-inserting finds may
 * themselves grow the table, which carries what was inserted so far.
 *
 * The algorithm runs on any host meeting the Host requirements below: the map objects keep the
 * cells in their arrays (logged for undo before every write); tests run it on plain vectors.
 */
#ifndef OBJECTS_CORE_OM_MAP_INTERNAL_H
#define OBJECTS_CORE_OM_MAP_INTERNAL_H

#include <cstdint>
#include <vector>

#include <torvo/mach.h>

#include "foundation/error_internal.h"
#include "objects/core/om_hash_internal.h"

/* Fills the class descriptors of the bimap, the one-to-many maps and the string maps
   (om_bimap.cpp), after the common map classes'. */
void OM__maps_init_derived_methods();
/* A new map of one of the map classes, made by the creator in its class's table. */
void *OM__create_map_of_class(int class_id);

/* Starts fetching the cells of a map where inserting key will look first (changes nothing). */
void OM__prefetch_map_insert(void *map, void *key);

struct OM_attribute_s;
/* Whether an attribute of an object is the key array of a map keyed by objects. */
bool OM__is_object_map_key_slot(const void *object, const OM_attribute_s *attribute);
/* The entry of key in a map keyed by objects goes under replacement (unless NULL: then the entry
   is deleted), placed by replacement's own hash with its value; new_holder and new_offset tell
   the replacement's key cell (the key array and the cell's byte offset; NULL and -1 when the key
   was not found or the entry not kept). */
void OM__object_map_swap_key(void *map, void *key, void *replacement, void **new_holder, int *new_offset);
/* A key cell of a map keyed by objects whose stub was replaced (holder the key array, offset the
   cell's byte offset): the entry is placed again under the new key's hash, or deleted when the
   key became null or the tombstone. Any other holder is left alone. */
void OM__object_map_cell_replaced(void *holder, int offset);

namespace om_map {

/* Cell statuses of the int index. */
constexpr int kEmpty = 1;
constexpr int kAlive = 2; /* OM_MAP_ENTRY_ALIVE */
constexpr int kDeleted = 3;
/* A status word whose 16 cells are all empty. */
constexpr uint32_t kEmptyWord = 0x55555555u;
constexpr int kCellsPerWord = 16;

enum Mode : int { kLookup = 1, kInsert = 2, kRemove = 3 };

constexpr int status_at(const int32_t *words, int cell)
{
    return int((uint32_t(words[cell / kCellsPerWord]) >> (2 * (cell % kCellsPerWord))) & 3u);
}

constexpr void set_status(int32_t *words, int cell, int status)
{
    const int shift = 2 * (cell % kCellsPerWord);
    uint32_t w = uint32_t(words[cell / kCellsPerWord]);
    w = (w & ~(3u << shift)) | (uint32_t(status) << shift);
    words[cell / kCellsPerWord] = int32_t(w);
}

constexpr om_hash::Cell cell_of_status(int status)
{
    return status == kAlive ? om_hash::Cell::Live : status == kDeleted ? om_hash::Cell::Deleted : om_hash::Cell::Empty;
}

/* Checks the counts and array lengths of an index read from a file: space a power of two of at
   least 16, the key (and status) arrays matching it, 0 <= size <= count < space. Returns null
   when they hold, else a text saying what is wrong. */
const char *loaded_index_fault(int64_t space, int64_t keys_length, int64_t statuses_length, bool has_statuses,
                               int64_t size, int64_t count);
/* Checks the status words of an int index read from a file (space cells, already found to match
   the arrays): every status empty, live or deleted, size live cells and count used ones. Returns
   null when they hold, else a text saying what is wrong. */
const char *loaded_statuses_fault(const int32_t *words, int space, int size, int count);

/*
 * Host requirements (t a Host, i a cell, k a Key):
 *   using Key; using Saved                   the key type; a saved copy of the values
 *   int t.space(), t.count(), t.size()
 *   t.set_counts(space, count, size)         writes the three counts (logged by the host)
 *   uint32_t t.hash(k)
 *   om_hash::Cell t.state(i); Key t.key(i)
 *   t.make_live(i, k), t.make_deleted(i)     writes a cell (logged by the host)
 *   t.check_key(k)                           refuses keys a table cannot hold (checking level)
 *   t.clear_keys()                           clears every key cell of the present table
 *   t.new_keys(space)                        the key (and status) arrays get space empty cells
 *   Saved t.copy_values()                    a copy of every value cell
 *   t.value_length(n)                        clears the values and gives the array n cells
 *   t.move_value(new_cell, saved, old_cell)  value cell new := saved[old]
 * and optionally (hosts whose cells outside references name):
 *   t.take_references()                      before a rebuild clears the cells: records them
 *   t.references_moved(old_cell, new_cell)   the entry of old_cell now sits in new_cell
 *   t.references_done()                      the rebuild is over (rebuilds may nest)
 */
template <class Host>
struct Index {
    using Key = typename Host::Key;

    static int find(Host &t, Key key, int mode, bool *inserted)
    {
        t.check_key(key);
        if (mode == kInsert && om_hash::must_grow(t.count(), t.space()))
            rebuild(t, 2 * int64_t(t.size()) - 1);
        else if (mode == kRemove && t.space() > om_hash::kMinSpace && om_hash::must_shrink(t.count(), t.size()))
            rebuild(t, 2 * int64_t(t.size()) - 1);
        if (mode < kLookup || mode > kRemove) {
            if (MACH__checking_level != 0)
                KV_INTERNAL("Assertion failed: 0");
            return -1;
        }
        const om_hash::Probe p = om_hash::probe(
            t.hash(key), t.space(), [&](int i) { return t.state(i); },
            [&](int i, bool) { return t.key(i) == key; });
        if (p.found >= 0) {
            if (mode == kInsert && inserted)
                *inserted = false;
            if (mode == kRemove) {
                t.make_deleted(p.found);
                t.set_counts(t.space(), t.count(), t.size() - 1);
            }
            return p.found;
        }
        if (mode != kInsert)
            return -1;
        if (p.free < 0)
            om_hash::no_free_cell(t.space(), t.count(), t.size());
        const bool reused = t.state(p.free) == om_hash::Cell::Deleted;
        t.make_live(p.free, key);
        t.set_counts(t.space(), reused ? t.count() : t.count() + 1, t.size() + 1);
        if (inserted)
            *inserted = true;
        return p.free;
    }

    /* Rebuilds into a table holding at least wanted keys, moving every value with its key. */
    static void rebuild(Host &t, int64_t wanted)
    {
        const int old_space = t.space();
        std::vector<Key> keys(size_t(old_space > 0 ? old_space : 0));
        std::vector<uint8_t> live(keys.size());
        for (int i = 0; i < old_space; ++i) {
            live[size_t(i)] = t.state(i) == om_hash::Cell::Live;
            if (live[size_t(i)])
                keys[size_t(i)] = t.key(i);
        }
        const int space = om_hash::rebuilt_space(wanted, t.size());
        /* A host whose cells are named by outside references (stubs) takes them before the
           cells are cleared and hands each one on when its cell moves. */
        constexpr bool follows = requires(Host &h) {
            h.take_references();
            h.references_moved(0, 0);
            h.references_done();
        };
        if constexpr (follows)
            t.take_references();
        const typename Host::Saved saved = t.copy_values();
        t.clear_keys();
        t.new_keys(space);
        t.value_length(space);
        t.set_counts(space, 0, 0);
        for (int k = 0; k < old_space; ++k) {
            if (!live[size_t(k)])
                continue;
            bool inserted = false;
            const int j = find(t, keys[size_t(k)], kInsert, &inserted);
            if (!inserted && MACH__checking_level != 0)
                KV_INTERNAL("Assertion failed: inserted");
            t.move_value(j, saved, k);
            if constexpr (follows)
                t.references_moved(k, j);
        }
        if constexpr (follows)
            t.references_done();
    }
};

} // namespace om_map

#endif
