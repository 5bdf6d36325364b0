/*
 * Object manager, library-internal: the one scheme of the object manager's hash tables, and the
 * double-hash table built on it.
 *
 * The scheme (double hashing over open addressing). A table has a power-of-two number n of
 * cells, at least 16. The probe sequence of a hash h starts at cell h AND (n - 1) and steps by
 * ((h / n) AND (n - 1)) OR 1 (unsigned division), each next cell being (cell + step) AND (n - 1);
 * the step is odd, so the sequence visits every cell once in n steps. A cell is empty, deleted
 * (a tombstone, passed over by searches and reused by inserts) or live. Before an insert the
 * table is rebuilt when (count + 1) * 100 / n > 80, count being the live plus deleted cells;
 * after a delete when deleted cells outnumber twice the live entries (count > 2 * size). A
 * rebuilt table has 16 cells doubled until it holds the wanted size, and no deleted cell.
 * om_hash::probe() is the walk, om_hash::rebuilt_space() the sizing; double-hash sets, object
 * hash sets and map indexes keep their cells in their own forms and share these two.
 *
 * The double-hash table (om_hash::DoubleHash) keeps with every live cell the hash of its member,
 * so that probes compare hashes before calling the compare function and a rebuild calls no hash
 * function. A stored hash is never 0 or 1 (those mark empty and deleted cells): a hash of 0 or 1
 * is stored and probed as 99. A rebuild runs inside an error boundary (its copies are C++
 * containers). It works on any host that gives access to its cells and counts
 * (the Host requirements below): the OM_2hash_set keeps them in an object and two arrays, logged
 * for undo before every write; tests run it on plain arrays.
 */
#ifndef OBJECTS_CORE_OM_HASH_INTERNAL_H
#define OBJECTS_CORE_OM_HASH_INTERNAL_H

#include <cstdint>
#include <vector>

#include "foundation/error_internal.h"

namespace om_hash {

constexpr int kMinSpace = 16;
constexpr uint32_t kEmptyHash = 0;
constexpr uint32_t kDeletedHash = 1;
constexpr uint32_t kReplacementHash = 99;

/* The hash a double-hash table stores and probes. */
constexpr uint32_t stored(uint32_t h) { return h <= kDeletedHash ? kReplacementHash : h; }

constexpr uint32_t first_cell(uint32_t h, uint32_t space) { return h & (space - 1); }
/* A table's space is a power of two, where h / space is a shift (a division is kept for any
   other space, so a table read wrongly still walks as it always did). */
constexpr uint32_t step(uint32_t h, uint32_t space)
{
    const uint32_t q = space != 0 && (space & (space - 1)) == 0 ? h >> __builtin_ctz(space) : h / space;
    return (q & (space - 1)) | 1u;
}

/* The growth test made before an insert: the table would be more than 80 % used. */
constexpr bool must_grow(int64_t count, int64_t space) { return (count + 1) * 100 / space > 80; }
/* The shrink test: deleted cells outnumber twice the live entries. */
constexpr bool must_shrink(int64_t count, int64_t size) { return count > 2 * size; }

/* The space of a rebuilt table: 16, doubled until it is at least the larger of wanted and least.
   A table beyond 2^30 cells raises the storage error (580012). */
int rebuilt_space(int64_t wanted, int64_t least);

/* The internal error of a table without room where it must have some (a broken invariant). */
[[noreturn]] void no_free_cell(int space, int count, int size);

enum class Cell : uint8_t { Empty, Deleted, Live };

/* The outcome of a probe walk. */
struct Probe {
    int found = -1; /* the live cell that matched, or -1 */
    int free = -1;  /* where a new entry goes: the first deleted cell met, else the empty cell that
                       ended the walk; -1 when the walk met neither */
};

/* Walks the probe sequence of h over space cells: state(i) tells a cell's state, match(i, first)
   whether live cell i is the one sought (first: it is the sequence's first cell). The walk ends
   at a match or an empty cell; at most space cells are visited. */
template <class State, class Match>
Probe probe(uint32_t h, int space, State &&state, Match &&match)
{
    Probe p;
    const auto n = uint32_t(space);
    const uint32_t s = step(h, n);
    uint32_t i = first_cell(h, n);
    for (uint32_t k = 0; k < n; ++k, i = (i + s) & (n - 1)) {
        switch (state(int(i))) {
        case Cell::Empty:
            if (p.free < 0)
                p.free = int(i);
            return p;
        case Cell::Deleted:
            if (p.free < 0)
                p.free = int(i);
            break;
        case Cell::Live:
            if (match(int(i), k == 0)) {
                p.found = int(i);
                return p;
            }
            break;
        }
    }
    return p;
}

/* The first empty cell of h's probe sequence (a table being refilled has one), or -1. */
template <class State>
int first_empty(uint32_t h, int space, State &&state)
{
    const auto n = uint32_t(space);
    const uint32_t s = step(h, n);
    uint32_t i = first_cell(h, n);
    for (uint32_t k = 0; k < n; ++k, i = (i + s) & (n - 1))
        if (state(int(i)) == Cell::Empty)
            return int(i);
    return -1;
}

/* ---- the double-hash table ------------------------------------------------------------------- */

/*
 * Host requirements (h a Host, i a cell index):
 *   int h.space(), h.count(), h.size()      the cells, the used cells, the live cells
 *   uint32_t h.hash(i), void *h.object(i)   a cell: hash 0 empty, 1 deleted, else live
 *   h.set_cell(i, hash, object)             writes a cell (logged by the host)
 *   h.set_counts(count, size)               writes the counts (logged by the host)
 *   h.new_cells(space)                      replaces the cells by space empty ones and sets the
 *                                           host's space; the old cells are given up
 * A Same(object, member) tells whether a live member is the object (identity or compare 0).
 */
template <class Host>
struct DoubleHash {
    static Cell state_of(uint32_t h) { return h == kEmptyHash ? Cell::Empty : h == kDeletedHash ? Cell::Deleted : Cell::Live; }

    /* The member of hash h that match(member) accepts, or null. */
    template <class Match>
    static void *find(const Host &t, uint32_t h, Match &&match)
    {
        Probe p = probe(h, t.space(), [&](int i) { return state_of(t.hash(i)); },
                        [&](int i, bool) { return t.hash(i) == h && match(t.object(i)); });
        return p.found >= 0 ? t.object(p.found) : nullptr;
    }

    /* The cell of a member equal to object, or -1. With first_by_compare the first cell of the
       sequence matches by same() alone, whatever hash it holds. */
    template <class Same>
    static int cell_of(const Host &t, void *object, uint32_t h, Same &&same, bool first_by_compare)
    {
        Probe p = probe(h, t.space(), [&](int i) { return state_of(t.hash(i)); },
                        [&](int i, bool first) {
                            return ((first && first_by_compare) || t.hash(i) == h) && same(object, t.object(i));
                        });
        return p.found;
    }

    /* Inserts object (hash h): null when inserted, else the member equal to it. The growth test
       comes before any search. */
    template <class Same>
    static void *insert(Host &t, void *object, uint32_t h, Same &&same)
    {
        if (must_grow(t.count(), t.space()))
            rebuild(t, 2 * int64_t(t.size()) - 1);
        Probe p = probe(h, t.space(), [&](int i) { return state_of(t.hash(i)); },
                        [&](int i, bool) { return t.hash(i) == h && same(object, t.object(i)); });
        if (p.found >= 0)
            return t.object(p.found);
        const int cell = p.free;
        if (cell < 0)
            no_free_cell(t.space(), t.count(), t.size());
        const bool reused = t.hash(cell) == kDeletedHash;
        t.set_cell(cell, h, object);
        t.set_counts(reused ? t.count() : t.count() + 1, t.size() + 1);
        return nullptr;
    }

    /* Removes the member at cell i, then shrinks when deleted cells pile up. */
    static void remove_at(Host &t, int i)
    {
        t.set_cell(i, kDeletedHash, nullptr);
        t.set_counts(t.count(), t.size() - 1);
        if (t.space() > kMinSpace && must_shrink(t.count(), t.size()))
            rebuild(t, 2 * int64_t(t.size()) - 1);
    }

    /* Rebuilds into a table that holds wanted entries: every live cell, in index order, goes to
       the first empty cell of its probe sequence with its stored hash. */
    static void rebuild(Host &t, int64_t wanted)
    {
        kv::boundary([&] { refill(t, wanted); });
    }

private:
    static void refill(Host &t, int64_t wanted)
    {
        const int old_space = t.space();
        std::vector<uint32_t> hashes(size_t(old_space > 0 ? old_space : 0));
        std::vector<void *> objects(hashes.size());
        for (int i = 0; i < old_space; ++i) {
            hashes[size_t(i)] = t.hash(i);
            objects[size_t(i)] = t.object(i);
        }
        const int space = rebuilt_space(wanted, t.size());
        t.new_cells(space);
        int live = 0;
        for (int i = 0; i < old_space; ++i) {
            const uint32_t h = hashes[size_t(i)];
            if (state_of(h) != Cell::Live)
                continue;
            const int cell = first_empty(h, space, [&](int j) { return state_of(t.hash(j)); });
            if (cell < 0)
                no_free_cell(space, live, live);
            t.set_cell(cell, h, objects[size_t(i)]);
            ++live;
        }
        t.set_counts(live, live);
    }
};

} // namespace om_hash

#endif
