/*
 * Object copy: shallow, deep and storage-manager copies of single objects, and the copy of a set
 * of objects as one undoable step whose mutual references are re-linked to the copies.
 *
 * How it works
 *  - One core (copy_data) makes every copy. It takes the size in use of the source (an array's
 *    length, not its capacity) from the given allocator (object memory, or the storage manager's
 *    transient or persistent memory), copies the bytes and gives the copy the flags its block
 *    came with (in object memory: those of an object created under the current undo mark) and the
 *    extra flags; the source's flags never pass over. Then it walks the class's flat attributes
 *    and its variable attribute and repairs what a byte copy gets wrong:
 *      strings: a shared string gains a reference, a private one (count 0x7fffffff) is
 *               duplicated;
 *      owned arrays and UTF-8 strings: copied by the core with the same allocator, a reference
 *               array learning the copy as its owner;
 *      subobjects: a deep copy copies them and owns the copies; a shallow copy shares them and
 *               notes it in the system log;
 *      stubs: a slot holding (or whose tag resolves to) a stub gets a stub reference of its own
 *               with the source slot's version and a file history valid in the destination
 *               file. Only objects flagged as holding stubs are searched for them.
 *    With an object map given, every copied object that is not a string or an array is entered
 *    in it with its copy (and, for OM_copy_objects, in the call's own pair table).
 *  - Re-linking (relink) walks a copy once more: pointers and tags that the object map and tag
 *    map know are replaced by their copies, qn_tag values go through the qn_tag map, and every
 *    two-way reference registers its back-pointer for the copy. Subobjects the copy owns are
 *    re-linked with it; shared subobjects are left alone (their back-pointers exist already).
 *  - A copy in storage-manager memory is a read-only snapshot: it registers no back-pointers and
 *    takes no stub references (nothing would ever remove them when it is freed with SM_free). While the copier itself
 *    builds it (stub references, post_copy), its blocks carry OM_logged_flag so that the builder's
 *    writes pass; at the end only OM_sm_copy_flag is left and every later write is refused.
 *  - OM_copy_objects runs three passes under an undo mark: pass 1 copies every member deep into
 *    its (mapped) root object and fills the maps, pass 2 re-links each copy through them, pass 3
 *    tells each copy and the subobject copies held in its subobject attributes through post_copy,
 *    owned subobjects before their owners. A member that is a subobject of another member (found
 *    through subobject owners that are objects) is not copied on its own: its copy is the one made
 *    with its owner, re-linked and told with it. Runs of plain members are copied in batches: the
 *    bytes of a batch first, then the identities and tags of its copies, in the same order (see
 *    "batches" below). On any error the tags given to copies are released,
 *    object memory is undone to the mark and the error raised again; a map made by the call is
 *    handed back only after success. The correspondences the call makes are also kept in pair
 *    tables of its own (linear probing, a hash that keeps neighbouring addresses and tags
 *    together), through which re-linking looks them up; the object manager's maps are asked only
 *    for pairs entered before the call, and none is made when the caller asks for none.
 *
 * Process-global state (CopyState): the working memory of the last set copy, reused by the next.
 */
#include "objects/access/om_copy_internal.h"

#include "objects/core/om_vla_internal.h"
#include "objects/core/om_map_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/core/om_set_internal.h"
#include "objects/core/om_stub_internal.h"
#include "objects/core/tag_internal.h"

#include <torvo/bpm.h>
#include <torvo/mach.h>
#include <torvo/om_class.h>
#include <torvo/om_map.h>
#include <torvo/om_method.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/sm.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

using Word = void *;
using Allocator = void *(*)(int size);

void *pool_alloc(int size) { return OM__alloc(size); }
void *sm_transient_alloc(int size) { return SM_alloc(size); }
void *sm_persistent_alloc(int size) { return SM_alloc_persistent(size); }

OM_object_t *header(const void *object) { return static_cast<OM_object_t *>(const_cast<void *>(object)); }

bool checking() { return MACH__checking_level > 0; }

/* Subclass tests through the subclass rows (constant time). */
bool derives(int isa, int class_id) { return class_id > 0 && OM_is_subclass(isa, class_id); }
bool derives(const void *object, int class_id) { return derives(header(object)->isa, class_id); }

/* The pairs one copy enters (object -> copy, tag -> tag): linear probing over a power-of-two
   table; key 0 marks a free cell, and no key is 0. The hash keeps neighbours together (objects
   made one after another lie one after another in object memory, tags of a file are counted up),
   so that walking a set of such objects walks the table nearly in order, while the high bits
   folded in spread keys from far apart regions. */
inline size_t hash(const void *key)
{
    const uint64_t a = uint64_t(uintptr_t(key));
    return size_t((a >> 4) ^ (a >> 24) ^ (a >> 44));
}
inline size_t hash(TAG_t key) { return size_t(key ^ (key >> 20)); }

/* Starts fetching the cache line of p. */
inline void fetch(const void *p)
{
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char *>(p)));
}

/* Starts fetching a source a few members ahead of its copy. The first 64 bytes of an object
   mostly straddle two cache lines: both are fetched. */
inline void fetch_source(const void *source)
{
    __builtin_prefetch(source);
    __builtin_prefetch(static_cast<const char *>(source) + 63);
}

template <class K, class V>
class PairTable {
public:
    void reserve(size_t n)
    {
        size_t capacity = 16;
        while (capacity < 2 * n)
            capacity *= 2;
        if (capacity > cells_.size())
            rehash(capacity);
    }
    void put(K key, V value)
    {
        if (2 * (used_ + 1) > cells_.size())
            rehash(cells_.empty() ? 16 : 2 * cells_.size());
        size_t i = slot(key);
        if (cells_[i].first == K{}) {
            cells_[i] = {key, value};
            ++used_;
        }
    }
    bool empty() const { return used_ == 0; }
    /* Empties the table and keeps its memory for the next use. */
    void clear()
    {
        if (used_ > 0)
            std::fill(cells_.begin(), cells_.end(), std::pair<K, V>{});
        used_ = 0;
    }
    /* Enters many pairs at once (the first of equal keys wins, as with put). The pairs are
       grouped by the region of the table their home cell lies in (a stable counting sort), so
       that entering pairs that come in no useful order walks the table region by region rather
       than missing the cache at each pair. */
    void put_all(const std::vector<std::pair<K, V>> &pairs)
    {
        reserve(used_ + pairs.size());
        constexpr size_t kRegions = 256;
        const size_t mask = cells_.size() - 1;
        size_t shift = 0;
        while ((mask >> shift) >= kRegions)
            ++shift;
        auto region = [&](K key) { return (hash(key) & mask) >> shift; };
        std::vector<size_t> start(kRegions + 1, 0);
        for (const auto &pr : pairs)
            ++start[region(pr.first) + 1];
        for (size_t r = 0; r < kRegions; ++r)
            start[r + 1] += start[r];
        std::vector<std::pair<K, V>> &grouped = grouped_;
        grouped.resize(pairs.size());
        for (const auto &pr : pairs)
            grouped[start[region(pr.first)]++] = pr;
        for (const auto &pr : grouped)
            put(pr.first, pr.second);
    }
    /* Fetches the home cell of a key ahead of a look-up. */
    void prefetch(K key) const
    {
        if (!cells_.empty())
            __builtin_prefetch(&cells_[hash(key) & (cells_.size() - 1)]);
    }
    /* The value of a key, or V{} when it has none. */
    V get(K key) const
    {
        if (cells_.empty())
            return V{};
        const auto &cell = cells_[slot(key)];
        return cell.first == key ? cell.second : V{};
    }

private:
    std::vector<std::pair<K, V>> cells_;
    size_t used_ = 0;
    std::vector<std::pair<K, V>> grouped_; /* put_all's working memory, kept for the next call */

    size_t slot(K key) const
    {
        const size_t mask = cells_.size() - 1;
        size_t i = hash(key) & mask;
        while (cells_[i].first != K{} && cells_[i].first != key)
            i = (i + 1) & mask;
        return i;
    }
    void rehash(size_t capacity)
    {
        std::vector<std::pair<K, V>> old(capacity, std::pair<K, V>{});
        old.swap(cells_);
        used_ = 0;
        for (const auto &c : old)
            if (c.first != K{})
                put(c.first, c.second);
    }
};

/* What the two call-local pair tables below share. The first bulk of pairs entered chooses a
   range of keys (when it has at least kMinDense pairs and the range needs at most kMaxSpread
   cells a pair): keys in that range are found by their place in a plain array (no probing, less
   memory than the hash table), every other key goes to the hash table. Each key has one home, so
   the first of equal keys wins as in the table. Dense gives the layout: cells_for(hi - lo), the
   cells a range of keys needs; span_of(cells), the key distance they cover; put(key, value). */
template <class Dense, class K, class V>
class RangedPairs {
public:
    bool empty() const { return in_dense_ == 0 && rest_.empty(); }
    /* Empties the pairs and keeps the memory for the next use. */
    void clear()
    {
        rest_.clear();
        span_ = 0;
        lo_ = 0;
        in_dense_ = 0;
    }
    void put_all(const std::vector<std::pair<K, V>> &pairs)
    {
        if (span_ == 0 && rest_.empty())
            choose_range(pairs);
        if (span_ == 0) {
            rest_.put_all(pairs);
            return;
        }
        /* The keys come in no useful order: each one's cell is fetched a few pairs ahead. */
        constexpr size_t kAhead = 16;
        Dense &dense = *static_cast<Dense *>(this);
        const size_t n = pairs.size();
        for (size_t k = 0; k < n; ++k) {
            if (k + kAhead < n)
                dense.prefetch(pairs[k + kAhead].first);
            dense.put(pairs[k].first, pairs[k].second);
        }
    }

protected:
    static constexpr size_t kMinDense = 64; /* fewer pairs are left to the table */
    static constexpr size_t kMaxSpread = 4; /* cells at most this many times the pairs */
    std::vector<uint64_t> dense_;
    uint64_t lo_ = 0;   /* the first key of the range */
    uint64_t span_ = 0; /* key distance covered from lo_ (0: no range) */
    size_t in_dense_ = 0;
    PairTable<K, V> rest_;

    static uint64_t key_word(void *key) { return uint64_t(uintptr_t(key)); }
    static uint64_t key_word(TAG_t key) { return uint64_t(key); }
    /* The distance of a key from the range's start (at least span_ outside the range). */
    uint64_t distance(K key) const { return key_word(key) - lo_; }

private:
    void choose_range(const std::vector<std::pair<K, V>> &pairs)
    {
        if (pairs.size() < kMinDense)
            return;
        uint64_t lo = key_word(pairs.front().first), hi = lo;
        for (const auto &pr : pairs) {
            lo = std::min(lo, key_word(pr.first));
            hi = std::max(hi, key_word(pr.first));
        }
        const uint64_t cells = Dense::cells_for(hi - lo);
        if (cells > kMaxSpread * pairs.size())
            return;
        dense_.assign(size_t(cells), 0);
        lo_ = lo;
        span_ = Dense::span_of(cells);
    }
};

/* The object pairs of one call. Objects made one after another lie near one another in object
   memory, so a source is found by its place in the range, one cell to 64 bytes of sources. A cell
   holds the copy (never null, on 8 bytes) with the source's 8-byte place inside the cell's 64
   bytes in its low bits, so that no two sources can be taken for each other; a source that does
   not fit its cell (not on 8 bytes, or its cell taken by another) goes to the hash table. */
class ObjectPairs : public RangedPairs<ObjectPairs, void *, void *> {
public:
    static constexpr int kCellShift = 6; /* 64 bytes of sources to a cell */
    static uint64_t cells_for(uint64_t distance) { return (distance >> kCellShift) + 1; }
    static uint64_t span_of(uint64_t cells) { return cells << kCellShift; }

    void put(void *key, void *value)
    {
        const uint64_t d = distance(key);
        const uint64_t v = key_word(value);
        if (d < span_ && (d & 7) == 0 && v && (v & 7) == 0) {
            uint64_t &cell = dense_[d >> kCellShift];
            const uint64_t place = (d >> 3) & 7;
            if (!cell) {
                cell = v | place;
                ++in_dense_;
                return;
            }
            if ((cell & 7) == place)
                return;
        }
        rest_.put(key, value);
    }
    void prefetch(const void *key) const
    {
        const uint64_t d = distance(const_cast<void *>(key));
        if (d < span_)
            fetch(dense_.data() + (d >> kCellShift));
        else if (!rest_.empty())
            rest_.prefetch(const_cast<void *>(key));
    }
    /* The copy of an object, or null when it has none. */
    void *get(void *key) const
    {
        const uint64_t d = distance(key);
        if (d < span_ && (d & 7) == 0) {
            const uint64_t cell = dense_[d >> kCellShift];
            if (cell && (cell & 7) == ((d >> 3) & 7))
                return reinterpret_cast<void *>(uintptr_t(cell & ~uint64_t(7)));
        }
        return rest_.empty() ? nullptr : rest_.get(key);
    }
};

/* The tag pairs of one call. The sources' tags are mostly counted up in one file, so the range
   holds one cell a tag: kPresent with the copy's tag, or 0. */
class TagPairs : public RangedPairs<TagPairs, TAG_t, TAG_t> {
public:
    static uint64_t cells_for(uint64_t distance) { return distance + 1; }
    static uint64_t span_of(uint64_t cells) { return cells; }

    void put(TAG_t key, TAG_t value)
    {
        const uint64_t d = distance(key);
        if (d < span_) {
            uint64_t &cell = dense_[d];
            if (!cell) {
                cell = kPresent | value;
                ++in_dense_;
            }
            return;
        }
        rest_.put(key, value);
    }
    void prefetch(TAG_t key) const
    {
        const uint64_t d = distance(key);
        if (d < span_)
            fetch(dense_.data() + d);
        else if (!rest_.empty())
            rest_.prefetch(key);
    }
    /* The value of a tag, or 0 when it has none. */
    TAG_t get(TAG_t key) const
    {
        const uint64_t d = distance(key);
        if (d < span_)
            return TAG_t(dense_[d]);
        return rest_.empty() ? TAG_t(0) : rest_.get(key);
    }

private:
    static constexpr uint64_t kPresent = uint64_t(1) << 32;
};

template <class T>
T read_slot(const void *object, int offset)
{
    T value;
    std::memcpy(&value, static_cast<const char *>(object) + offset, sizeof value);
    return value;
}

template <class T>
void write_slot(void *object, int offset, T value)
{
    std::memcpy(static_cast<char *>(object) + offset, &value, sizeof value);
}

/* A write to a copy after the core made it (re-linking): logged first, as every write. */
template <class T>
void store_slot(void *object, int offset, T value)
{
    OM__log_for_write(object);
    write_slot(object, offset, value);
}

OM_attribute_t *flat_attribute(const OM_class_t *cls, int i)
{
    return static_cast<OM_attribute_t *>(const_cast<OM_pointer_vla_t *>(cls->flat_attributes)->values()[i]);
}
int flat_count(const OM_class_t *cls) { return cls->flat_attributes ? cls->flat_attributes->number_of_elements : 0; }

int count_of(const void *variable_object) { return static_cast<const OM_int_vla_t *>(variable_object)->number_of_elements; }

TAG_t tombstone_tag() { return OM_world ? OM_world->tombstone_tag : 0; }
void *tombstone() { return OM_world ? OM_world->tombstone : nullptr; }

/* What one copy needs besides its source. */
struct Copier {
    OM_root_object_t *destination = nullptr; /* the root receiving the copies, or null */
    bool deep = false;
    uint16_t extra_flags = 0;
    Allocator allocate = pool_alloc;
    void *object_map = nullptr;
    ObjectPairs *entered = nullptr; /* what this call copied (kept besides the object map) */
    std::vector<std::pair<void *, void *>> *pending = nullptr; /* the same, to be entered later */
    std::vector<void *> *sm_blocks = nullptr; /* storage-manager copies made, to unflag at the end */
};

void *copy_data(const Copier &k, void *object, OM_attribute_t *referring);

/* ---- stub references ------------------------------------------------------------------------- */

/* The root object of the file an object belongs to (through its top object), or null. */
OM_root_object_t *file_root_of(const void *object)
{
    void *top = OM_ask_top_object(object);
    return top && derives(top, OM_storable_object_c) ? OM_ask_root_object(top) : nullptr;
}

/* Gives the copy's slot at the source slot's offset a stub reference of its own to the same
   stub, with the source reference's version and a file history valid in the destination. */
void copy_stub_reference(const Copier &k, OM_stub_reference_t *ref, OM_attribute_t *att, void *copy)
{
    void *holder = ref->object;
    const int offset = ref->offset;
    OM_stub_t *stub;
    if (att && att->type == OM_type_tag) {
        const TAG_t tag = read_slot<TAG_t>(holder, offset);
        stub = static_cast<OM_stub_t *>(TAG_ask_pointer_of_tag(tag));
    } else {
        stub = read_slot<OM_stub_t *>(holder, offset);
    }
    if (checking() && !OM__is_inter_file_stub(stub))
        KV_INTERNAL("Referenced object &%p is not an interfile stub (at offset %d in &%p)", static_cast<void *>(stub),
                    offset, static_cast<void *>(holder));
    if (!att)
        KV_INTERNAL("Assertion failed: att != NULL");
    OM_file_history_t *history = ref->file_ref_history;
    OM_root_object_t *d = k.destination;
    if (history && d && d != file_root_of(holder)) {
        void *set = OM__referenced_histories_of(d);
        auto *found = static_cast<OM_file_history_t *>(OM_lookup_in_2hash_set(set, history->file_id));
        if (!found) {
            found = static_cast<OM_file_history_t *>(OM_copy_object(history));
            OM_insert_into_2hash_set(set, found);
        }
        history = found;
    }
    OM__create_stub_reference(copy, offset, stub, ref->version, att, history);
}

/* The stub reference of a source slot holding a stub; none is an internal error at checking
   level 1 or more (the text differs between the fixed slots and the others). */
OM_stub_reference_t *source_reference(void *stub, void *object, void *copy, int offset, bool fixed_tag)
{
    OM_stub_reference_t *ref = OM__find_stub_reference(static_cast<OM_stub_t *>(stub), object, offset);
    if (!ref && checking()) {
        if (fixed_tag)
            KV_INTERNAL("Could not find stub reference for object &%p (copy &%p) offset %d in stub &%p", object, copy,
                        offset, stub);
        KV_INTERNAL("Could not find stub reference for object &%p offset %d in stub &%p", object, offset, stub);
    }
    return ref;
}

/* A tag element of the source whose tag resolves to a stub gets its stub reference copied. */
void copy_tag_stub(const Copier &k, void *object, void *copy, int offset, OM_attribute_t *att, bool fixed)
{
    const TAG_t tag = read_slot<TAG_t>(object, offset);
    if (!tag || tag == tombstone_tag() || !TAG_allocated_tag(tag))
        return;
    void *target = TAG_ask_pointer_of_tag(tag);
    if (!target || !OM_is_stub(target))
        return;
    if (OM_stub_reference_t *ref = source_reference(target, object, copy, offset, fixed))
        copy_stub_reference(k, ref, att, copy);
}

/* ---- the copy core --------------------------------------------------------------------------- */

void set_copy_owner(void *owner, void *part)
{
    static_cast<OM_subobject_head_t *>(part)->subobject_owner = static_cast<OM_object_t *>(owner);
}

void note_shared_subobject(const OM_class_t *cls, const void *object)
{
    KV_NOTE("Attempt to make shallow copy of object %s &%p which has subobjects", OM__class_name(cls), object);
}

/* The copy's own string for a string slot: a private string duplicated, a shared one counted. */
OM_string_t *copy_string(OM_string_t *s)
{
    if (s->reference_count == 0x7fffffff)
        return OM_create_string(s->chars());
    OM__log_for_write(s);
    ++s->reference_count;
    return s;
}

/* A new UTF-8 string in object memory with the bytes of another. */
void *copy_utf8_string(void *s)
{
    /* The count holds the data bytes and the closing byte. */
    void *c = OM__create_utf8_string(count_of(s) - 1);
    const int size = OM__sizeof_object_in_use(s);
    if (OM__sizeof_object_in_use(c) != size)
        KV_INTERNAL("Bad UTF8 string &%p", s);
    constexpr int kHeader = int(sizeof(OM_object_t));
    std::memcpy(static_cast<char *>(c) + kHeader, static_cast<const char *>(s) + kHeader, size_t(size - kHeader));
    return c;
}

/* The source's flags that say it holds stubs. A storage-manager copy takes no stub references:
   nothing would remove them when the copy is freed with SM_free, and the stub would later write
   through them into freed memory. Its slots keep the stub pointers and tags as read. */
uint16_t stub_flags(const Copier &k, const void *object)
{
    return k.extra_flags ? uint16_t(0) : uint16_t(header(object)->om_flags & (OM_stub_pointer_flag | OM_stub_tag_flag));
}

/* A subobject slot of the copy holding the part p: on a deep copy, a copy of the part owned by
   the copy; on a shallow one the slot keeps p and the sharing is noted. */
void copy_subobject_slot(const Copier &k, const OM_class_t *cls, const void *object, void *copy, int offset, void *p)
{
    if (!k.deep) {
        note_shared_subobject(cls, object);
        return;
    }
    void *part = copy_data(k, p, nullptr);
    write_slot(copy, offset, part);
    set_copy_owner(copy, part);
}

/* Step 5: one fixed attribute's slots. */
void repair_fixed(const Copier &k, const OM_class_t *cls, void *object, void *copy, OM_attribute_t *att)
{
    const uint16_t flags = stub_flags(k, object);
    const int type = att->type;
    const int props = att->properties;
    if (type == OM_type_tag && !(props & OM_prop_deref)) {
        if (!(flags & OM_stub_tag_flag))
            return;
        for (int i = 0; i < att->length; ++i)
            copy_tag_stub(k, object, copy, att->offset + i * int(sizeof(TAG_t)), att, true);
        return;
    }
    if (type != OM_type_pointer && type != OM_type_string && !(props & OM_prop_deref))
        return;
    for (int i = 0; i < att->length; ++i) {
        const int offset = att->offset + i * int(sizeof(void *));
        void *p = read_slot<void *>(object, offset);
        if (!p || p == tombstone())
            continue;
        if (!(props & OM_prop_deref)) {
            if (!(props & OM_prop_subobject)) {
                if ((flags & OM_stub_pointer_flag) && OM_is_stub(p))
                    if (OM_stub_reference_t *ref = source_reference(p, object, copy, offset, false))
                        copy_stub_reference(k, ref, att, copy);
                continue;
            }
            copy_subobject_slot(k, cls, object, copy, offset, p);
            continue;
        }
        if (header(p)->isa == OM_string_c) {
            write_slot(copy, offset, copy_string(static_cast<OM_string_t *>(p)));
            continue;
        }
        void *c = copy_data(k, p, att);
        write_slot(copy, offset, c);
        if (derives(c, OM_reference_vla_c))
            static_cast<OM_pointer_vla_t *>(c)->reference_vla_owner = static_cast<OM_object_t *>(copy);
    }
}

/* Step 6: the elements of the variable attribute. */
void repair_variable(const Copier &k, const OM_class_t *cls, void *object, void *copy, OM_attribute_t *v,
                     OM_attribute_t *referring)
{
    const uint16_t flags = stub_flags(k, object);
    const int n = count_of(copy);
    const int base = v->offset;
    if (v->type == OM_type_class)
        KV_INTERNAL("Attempt to copy object with embedded_class in it");
    if (!(v->properties & OM_prop_deref)) {
        if (v->type == OM_type_tag) {
            if (flags & OM_stub_tag_flag)
                for (int i = 0; i < n; ++i)
                    copy_tag_stub(k, object, copy, base + i * v->size, referring, false);
            return;
        }
        if (v->type != OM_type_pointer)
            return;
        const bool subobjects = referring && (referring->properties & OM_prop_subobject);
        if (!subobjects && !(flags & OM_stub_pointer_flag))
            return;
        for (int i = 0; i < n; ++i) {
            const int offset = base + i * int(sizeof(void *));
            void *p = read_slot<void *>(object, offset);
            if (!p || p == tombstone())
                continue;
            if ((flags & OM_stub_pointer_flag) && OM_is_stub(p)) {
                if (OM_stub_reference_t *ref = source_reference(p, object, copy, offset, false))
                    copy_stub_reference(k, ref, referring, copy);
            } else if (subobjects) {
                copy_subobject_slot(k, cls, object, copy, offset, p);
            }
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int offset = base + i * int(sizeof(void *));
        void *p = read_slot<void *>(object, offset);
        if (!p)
            continue;
        const OM_class_t *pc = OM__class_record(header(p)->isa);
        if (v->type == OM_type_string) {
            if (header(p)->isa != OM_string_c)
                KV_INTERNAL("Found %s rather than a string", OM__class_name(pc));
            write_slot(copy, offset, copy_string(static_cast<OM_string_t *>(p)));
        } else if (v->type == OM_type_utf8_string) {
            if (header(p)->isa != OM_utf8_string_c)
                KV_INTERNAL("Found %s rather than a UTF8 string", OM__class_name(pc));
            write_slot(copy, offset, copy_utf8_string(p));
        } else {
            KV_INTERNAL("Bad attribute type %d", v->type);
        }
    }
}

/* The bytes of a copy: the block from the copier's allocator, the source's bytes in use (known_size
   when the caller knows them from a plain member's plan, else 0), the block's own flags and the
   copier's extra ones, the object counted. */
void *copy_bytes(const Copier &k, void *object, int isa, const OM_class_t *&cls, int known_size = 0)
{
    if (checking()) {
        if (isa < 0)
            KV_INTERNAL("Cannot copy object &%p with -ve class-id %d", object, isa);
        if (OM_is_stub(object))
            KV_INTERNAL("Cannot copy stub &%p", object);
        if (object == tombstone())
            KV_INTERNAL("Assertion failed: object != (const OM_object_p_t)OM_world->tombstone");
    }
    cls = OM__class_record(isa);
    if (!cls || (checking() && !OM_valid_class_id(isa)))
        KV_RAISE(580039, "Bad class id %d", isa);
    const int size = known_size > 0 && !(header(object)->om_flags & OM_stub_flag) ? known_size
                                                                                  : OM__sizeof_object_in_use(object);
    void *copy = k.allocate(size);
    const uint16_t block_flags = k.extra_flags ? uint16_t(0) : header(copy)->om_flags;
    std::memcpy(copy, object, size_t(size));
    header(copy)->om_flags = uint16_t(block_flags | k.extra_flags);
    if (k.extra_flags) {
        /* The builder's own writes pass until the copy is finished. */
        header(copy)->om_flags |= OM_logged_flag;
        k.sm_blocks->push_back(copy);
    } else {
        OM__note_object_count(copy, isa, 1);
    }
    return copy;
}

/* What a byte copy gets wrong, repaired attribute by attribute. */
void repair(const Copier &k, const OM_class_t *cls, void *object, void *copy, OM_attribute_t *referring)
{
    const int n_flat = flat_count(cls);
    for (int i = 0; i < n_flat; ++i) {
        OM_attribute_t *att = flat_attribute(cls, i);
        if (att && att->length > 0)
            repair_fixed(k, cls, object, copy, att);
    }
    if (OM_attribute_t *v = cls->variable_attribute)
        repair_variable(k, cls, object, copy, v, referring);
}

/* A copy finished: its class checked and its pair entered where the copier keeps them. */
void enter_copy(const Copier &k, const OM_class_t *cls, int isa, void *object, void *copy, bool variable)
{
    if (checking() && header(copy)->isa != isa)
        KV_INTERNAL("Object &%p is of class %s but its copy &%p is of class %s", object, OM__class_name(cls), copy,
                    OM__class_name(OM__class_record(header(copy)->isa)));
    if ((k.object_map || k.entered || k.pending) && !variable) {
        if (k.object_map)
            OM_insert_into_map(k.object_map, object, copy);
        if (k.entered)
            k.entered->put(object, copy);
        if (k.pending)
            k.pending->emplace_back(object, copy);
    }
}

void *copy_data(const Copier &k, void *object, OM_attribute_t *referring)
{
    const int isa = header(object)->isa;
    const OM_class_t *cls = nullptr;
    void *copy = copy_bytes(k, object, isa, cls);
    repair(k, cls, object, copy, referring);
    enter_copy(k, cls, isa, object, copy, derives(isa, OM_variable_object_c));
    return copy;
}

/* ---- re-linking ------------------------------------------------------------------------------ */

/* The maps of a re-linking. The pairs entered by the current copy are also kept in hash tables
   of the call's own (the object manager's maps are looked up only for what those lack, and only
   when they held entries before the call), so that re-linking a large set costs one probe per
   reference. */
struct Maps {
    void *objects = nullptr;
    void *tags = nullptr;
    void *qn_tags = nullptr;
    bool back_pointers = true; /* false for storage-manager copies */
    const ObjectPairs *entered_objects = nullptr;
    const TagPairs *entered_tags = nullptr;
    bool objects_held_more = true; /* the object map held entries before the call */
    bool tags_held_more = true;

    void *copy_of(void *object) const
    {
        if (entered_objects) {
            if (void *copy = entered_objects->get(object))
                return copy;
            if (!objects_held_more)
                return nullptr;
        }
        return objects ? OM_lookup_in_map(objects, object) : nullptr;
    }
    TAG_t copy_of(TAG_t tag) const
    {
        if (entered_tags) {
            if (const TAG_t copy = entered_tags->get(tag))
                return copy;
            if (!tags_held_more)
                return 0;
        }
        return tags ? OM_lookup_in_tag_map(tags, tag) : 0;
    }
};

Word *public_table(void *map)
{
    auto *table = static_cast<Word *>(static_cast<OM_tagged_head_t *>(map)->om_method_descriptor);
    return table ? table : OM_ask_class_descriptor(header(map)->isa);
}

int32_t new_qn_tag(void *map, int32_t old)
{
    Word *pub = public_table(map);
    const intptr_t value = reinterpret_cast<intptr_t (*)(void *, intptr_t)>(pub[46])(map, intptr_t(old));
    if (value == 0 && !reinterpret_cast<kv_logical (*)(void *, intptr_t)>(pub[43])(map, intptr_t(old)))
        KV_INTERNAL("qn_tag %d is not in qn_tag_map &%p", int(old), map);
    return int32_t(value);
}

bool is_own_tag_attribute(const OM_attribute_t *att)
{
    return att->defining_class && att->defining_class->id == OM_tagged_object_c &&
           att->offset == int(offsetof(OM_tagged_head_t, tag));
}

/* The object a back-pointer names as referencer: the copy, or the owner of a reference array. */
void *referencer_of(void *copy, OM_attribute_t *referring)
{
    return referring ? static_cast<OM_pointer_vla_t *>(copy)->reference_vla_owner : copy;
}

void relink(void *copy, OM_attribute_t *referring, const Maps &m);

/* One pointer element at offset: subobjects the copy owns are re-linked with it, other pointers
   replaced through the object map and their back-pointers registered. */
void relink_pointer(void *copy, int offset, bool subobject, bool two_way, OM_attribute_t *att, OM_attribute_t *referring,
                    const Maps &m)
{
    void *p = read_slot<void *>(copy, offset);
    if (!p || p == tombstone())
        return;
    if (subobject) {
        if (derives(p, OM_subobject_c) && static_cast<OM_subobject_head_t *>(p)->subobject_owner == copy)
            relink(p, nullptr, m);
        return;
    }
    if (m.objects || m.entered_objects)
        if (void *q = m.copy_of(p)) {
            store_slot(copy, offset, q);
            p = q;
        }
    if (two_way && m.back_pointers)
        BPM_add_reference_p(referencer_of(copy, referring), OM_ask_object_tag(p), referring ? referring : att);
}

void relink_tag(void *copy, int offset, bool two_way, OM_attribute_t *att, OM_attribute_t *referring, const Maps &m)
{
    TAG_t t = read_slot<TAG_t>(copy, offset);
    if (!t || t == tombstone_tag())
        return;
    if (m.tags || m.entered_tags)
        if (const TAG_t n = m.copy_of(t)) {
            store_slot(copy, offset, n);
            t = n;
        }
    if (two_way && m.back_pointers)
        BPM_add_reference_p(referencer_of(copy, referring), t, referring ? referring : att);
}

void relink_qn_tag(void *copy, int offset, const Maps &m)
{
    const int32_t old = read_slot<int32_t>(copy, offset);
    if (!old || !m.qn_tags)
        return;
    store_slot(copy, offset, new_qn_tag(m.qn_tags, old));
}

/* The elements of one attribute (count of them from base by stride). */
void relink_elements(void *copy, OM_attribute_t *att, OM_attribute_t *referring, int base, int count, int stride,
                     const Maps &m)
{
    const OM_attribute_t *rule = referring ? referring : att;
    const bool two_way = (rule->properties & OM_prop_two_way) != 0;
    const bool subobject = (rule->properties & OM_prop_subobject) != 0;
    switch (att->type) {
    case OM_type_pointer:
        for (int i = 0; i < count; ++i)
            relink_pointer(copy, base + i * stride, subobject, two_way, att, referring, m);
        break;
    case OM_type_tag:
        if (is_own_tag_attribute(att))
            break;
        for (int i = 0; i < count; ++i)
            relink_tag(copy, base + i * stride, two_way, att, referring, m);
        break;
    case OM_type_qn_tag:
        for (int i = 0; i < count; ++i)
            relink_qn_tag(copy, base + i * stride, m);
        break;
    case OM_type_class:
        KV_INTERNAL("can't cope with object &%p with embedded class", copy);
    default:
        break;
    }
}

/* Fetches the call's own table cells that re-linking a copy's fixed pointers and tags will look
   up, a few copies ahead of re-linking it (the sources those hold come in no useful order). */
void prefetch_relink(const void *copy, const Maps &m)
{
    const OM_class_t *cls = OM__class_record(header(copy)->isa);
    const int n_flat = flat_count(cls);
    for (int i = 0; i < n_flat; ++i) {
        const OM_attribute_t *att = flat_attribute(cls, i);
        if (!att || att->length <= 0 || (att->properties & (OM_prop_deref | OM_prop_subobject)))
            continue;
        if (att->type == OM_type_pointer && m.entered_objects) {
            for (int e = 0; e < att->length; ++e)
                m.entered_objects->prefetch(read_slot<void *>(copy, att->offset + e * int(sizeof(void *))));
        } else if (att->type == OM_type_tag && m.entered_tags && !is_own_tag_attribute(att)) {
            for (int e = 0; e < att->length; ++e)
                m.entered_tags->prefetch(read_slot<TAG_t>(copy, att->offset + e * att->size));
        }
    }
}

void relink(void *copy, OM_attribute_t *referring, const Maps &m)
{
    const OM_class_t *cls = OM__class_record(header(copy)->isa);
    const int n_flat = flat_count(cls);
    for (int i = 0; i < n_flat; ++i) {
        OM_attribute_t *att = flat_attribute(cls, i);
        if (!att || att->length <= 0)
            continue;
        if (att->properties & OM_prop_deref) {
            for (int e = 0; e < att->length; ++e) {
                void *vla = read_slot<void *>(copy, att->offset + e * int(sizeof(void *)));
                if (vla && (header(vla)->isa == OM_pointer_vla_c || header(vla)->isa == OM_tag_vla_c))
                    relink(vla, att, m);
            }
            continue;
        }
        const int stride = att->type == OM_type_pointer ? int(sizeof(void *)) : att->size;
        relink_elements(copy, att, nullptr, att->offset, att->length, stride, m);
    }
    if (OM_attribute_t *v = cls->variable_attribute)
        if (!(v->properties & OM_prop_deref) && referring)
            relink_elements(copy, v, referring, v->offset, count_of(copy), v->size, m);
}

/* ---- post_copy ------------------------------------------------------------------------------- */

bool is_methodic(const void *object) { return derives(object, OM_methodic_object_c); }

void post_copy(void *copy)
{
    if (is_methodic(copy))
        OM__invoke_post_copy_method(copy);
}

/* The copy and the subobjects it owns in its subobject pointer attributes, owned ones first. */
void post_copy_tree(void *copy)
{
    const OM_class_t *cls = OM__class_record(header(copy)->isa);
    const int n_flat = flat_count(cls);
    for (int i = 0; i < n_flat; ++i) {
        OM_attribute_t *att = flat_attribute(cls, i);
        if (!att || att->length <= 0 || att->type != OM_type_pointer ||
            (att->properties & (OM_prop_deref | OM_prop_subobject)) != OM_prop_subobject)
            continue;
        for (int e = 0; e < att->length; ++e) {
            void *p = read_slot<void *>(copy, att->offset + e * int(sizeof(void *)));
            if (p && p != tombstone() && derives(p, OM_subobject_c) &&
                static_cast<OM_subobject_head_t *>(p)->subobject_owner == copy)
                post_copy_tree(p);
        }
    }
    post_copy(copy);
}

/* ---- the single-object copies ---------------------------------------------------------------- */

/* Clears the tag a tagged copy took over from its source. */
void clear_copied_tag(void *copy)
{
    auto *t = static_cast<OM_tagged_head_t *>(copy);
    if (t->tag == 0 && !(t->om_flags & OM_tag_flag))
        return;
    OM__log_for_write(t);
    t->tag = 0;
    t->om_flags &= uint16_t(~OM_tag_flag);
}

/* A copy made without a tag: the tag slot of a tagged copy holds 0 and its tag flag is clear. */
void untag(void *copy)
{
    if (derives(copy, OM_tagged_object_c))
        clear_copied_tag(copy);
}

void *copy_untagged(void *object, OM_root_object_t *destination, void *object_map)
{
    Copier k;
    k.destination = destination;
    k.deep = true;
    k.object_map = object_map;
    void *copy = copy_data(k, object, nullptr);
    untag(copy);
    return copy;
}

/* Initialises a deep copy for its destination root: identity and tag in that file. */
void init_for_root(void *copy, OM_root_object_t *destination)
{
    if (derives(copy, OM_versioned_object_c))
        OM_init_versioned_object(copy, destination);
    else if (derives(copy, OM_tagged_object_c))
        OM_init_tagged_object(copy, destination);
    else if (derives(copy, OM_storable_object_c))
        OM_init_storable_object(copy, destination);
}

void *sm_copy(void *object, Allocator allocate)
{
    std::vector<void *> blocks;
    Copier k;
    k.extra_flags = OM_sm_copy_flag;
    k.allocate = allocate;
    k.sm_blocks = &blocks;
    void *copy = copy_data(k, object, nullptr);
    Maps m;
    m.back_pointers = false;
    relink(copy, nullptr, m);
    post_copy(copy);
    for (void *b : blocks)
        header(b)->om_flags = OM_sm_copy_flag;
    return copy;
}

/* ---- copying a set --------------------------------------------------------------------------- */

/* What copying, re-linking and telling the members of one class needs to know of it, worked out
   once per call rather than for every member. */
struct ClassPlan {
    /* One fixed element that re-linking visits. */
    struct Slot {
        int offset;
        int type; /* OM_type_pointer, OM_type_tag or OM_type_qn_tag */
        bool subobject, two_way;
        OM_attribute_t *att;
    };
    int isa = 0;
    bool subobject = false, storable = false, tagged = false, versioned = false, variable = false;
    bool methodic = false;
    bool repairs = false;         /* some attribute needs repair even when the source holds no stubs */
    bool relink_whole = false;    /* re-linked by the general walk (owned arrays, embedded classes) */
    bool owns_subobjects = false; /* has subobject pointer attributes, which post_copy walks */
    bool batchable = false;       /* may be copied in a batch (see copy_batch) */
    int size = 0;                 /* a batchable member's size in use (0: ask the member) */
    std::vector<Slot> slots;      /* otherwise: the elements re-linking visits, in attribute order */
};

ClassPlan make_plan(int isa)
{
    ClassPlan c;
    c.isa = isa;
    c.subobject = derives(isa, OM_subobject_c);
    c.storable = derives(isa, OM_storable_object_c);
    c.tagged = derives(isa, OM_tagged_object_c);
    c.versioned = derives(isa, OM_versioned_object_c);
    c.variable = derives(isa, OM_variable_object_c);
    c.methodic = derives(isa, OM_methodic_object_c);
    const OM_class_t *cls = OM__class_record(isa);
    if (!cls) {
        /* The copy raises the bad class id; nothing is skipped. */
        c.repairs = c.relink_whole = c.owns_subobjects = true;
        return c;
    }
    c.repairs = cls->variable_attribute != nullptr;
    const int n_flat = flat_count(cls);
    for (int i = 0; i < n_flat; ++i) {
        OM_attribute_t *att = flat_attribute(cls, i);
        if (!att || att->length <= 0)
            continue;
        const int props = att->properties;
        if (props & OM_prop_deref) {
            c.repairs = c.relink_whole = true;
            continue;
        }
        const bool subobject = (props & OM_prop_subobject) != 0;
        const bool two_way = (props & OM_prop_two_way) != 0;
        switch (att->type) {
        case OM_type_pointer:
            c.repairs = c.repairs || subobject;
            c.owns_subobjects = c.owns_subobjects || subobject;
            for (int e = 0; e < att->length; ++e)
                c.slots.push_back({att->offset + e * int(sizeof(void *)), OM_type_pointer, subobject, two_way, att});
            break;
        case OM_type_string:
            c.repairs = c.repairs || subobject;
            break;
        case OM_type_tag:
            if (!is_own_tag_attribute(att))
                for (int e = 0; e < att->length; ++e)
                    c.slots.push_back({att->offset + e * att->size, OM_type_tag, subobject, two_way, att});
            break;
        case OM_type_qn_tag:
            for (int e = 0; e < att->length; ++e)
                c.slots.push_back({att->offset + e * att->size, OM_type_qn_tag, subobject, two_way, att});
            break;
        case OM_type_class:
            c.relink_whole = true;
            break;
        default:
            break;
        }
    }
    c.batchable = c.storable && c.tagged && !c.subobject && !c.repairs && !derives(isa, OM_root_object_c);
    /* Without a variable attribute (no repairs) every member is as large as its class. */
    if (c.batchable && cls->size > 0)
        c.size = cls->size;
    return c;
}

/* The plans of the classes a call meets, found by class id (the last one first: sets are mostly
   of one class, or of a few in runs). */
class Plans {
public:
    size_t index(int isa)
    {
        if (last_ < plans_.size() && plans_[last_].isa == isa)
            return last_;
        return find(isa);
    }
    const ClassPlan &operator[](size_t i) const { return plans_[i]; }
    void clear()
    {
        plans_.clear();
        by_isa_.clear();
        last_ = 0;
    }

private:
    std::vector<ClassPlan> plans_;
    std::unordered_map<int, size_t> by_isa_;
    size_t last_ = 0;

    [[gnu::noinline]] size_t find(int isa)
    {
        auto [it, made] = by_isa_.try_emplace(isa, plans_.size());
        if (made)
            plans_.push_back(make_plan(isa));
        return last_ = it->second;
    }
};

/* Re-links a member's copy through its class plan: the same elements in the same order as the
   general walk, without looking at every attribute again. */
void relink_member(void *copy, const ClassPlan &c, const Maps &m)
{
    if (c.relink_whole) {
        relink(copy, nullptr, m);
        return;
    }
    for (const ClassPlan::Slot &slot : c.slots) {
        if (slot.type == OM_type_pointer)
            relink_pointer(copy, slot.offset, slot.subobject, slot.two_way, slot.att, nullptr, m);
        else if (slot.type == OM_type_tag)
            relink_tag(copy, slot.offset, slot.two_way, slot.att, nullptr, m);
        else
            relink_qn_tag(copy, slot.offset, m);
    }
}

/* Fetches the call's own table cells that re-linking a member's copy will look up. */
void prefetch_member(const void *copy, const ClassPlan &c, const Maps &m)
{
    if (c.relink_whole) {
        prefetch_relink(copy, m);
        return;
    }
    for (const ClassPlan::Slot &slot : c.slots) {
        if (slot.type == OM_type_pointer && !slot.subobject && m.entered_objects)
            m.entered_objects->prefetch(read_slot<void *>(copy, slot.offset));
        else if (slot.type == OM_type_tag && m.entered_tags)
            m.entered_tags->prefetch(read_slot<TAG_t>(copy, slot.offset));
    }
}

struct SetCopy {
    OM_copy_context_t context{};
    std::vector<void *> members;
    std::vector<uint32_t> plan_of;     /* per member: the index of its class plan */
    std::vector<uint8_t> with_owner;   /* per member: copied with another member that owns it */
    size_t n_with_owner = 0;
    std::vector<void *> copies;        /* of the members, in their order */
    std::vector<void *> tagged_copies; /* copies that were given a tag */
    std::vector<OM_root_object_t *> batch_roots; /* of the members of the current batch */
    Plans plans;
    ObjectPairs entered_objects;
    PairTable<void *, void *> is_member; /* made when a member is a subobject */
    std::vector<std::pair<void *, void *>> pending_objects; /* copied, not yet in entered_objects */
    std::vector<std::pair<TAG_t, TAG_t>> pending_tags;      /* likewise for entered_tags */
    TagPairs entered_tags;
    bool objects_held_more = false, tags_held_more = false;

    /* Ready for another call, the memory of the last one kept. */
    void reset()
    {
        context = OM_copy_context_t{};
        members.clear();
        plan_of.clear();
        with_owner.clear();
        n_with_owner = 0;
        copies.clear();
        tagged_copies.clear();
        batch_roots.clear();
        plans.clear();
        entered_objects.clear();
        is_member.clear();
        pending_objects.clear();
        pending_tags.clear();
        entered_tags.clear();
        objects_held_more = tags_held_more = false;
    }
};

/* The module's process-global state: the working memory of the last set copy, kept for the next
   one so that its large tables are not mapped afresh (and faulted in page by page) on every call.
   A call made while another runs (from a post_copy method) finds none and makes its own. */
struct CopyState {
    std::unique_ptr<SetCopy> spare;
};
CopyState copy_state;

/* The largest set whose working memory is kept between calls. */
constexpr size_t kKeptMembers = size_t(1) << 20;

/* Whether a member is a subobject (directly or through subobject owners) of another member: copying that member deep copies them already, and a copy of their own would be a second
   copy of one object, entered in the maps in place of the first and told through post_copy twice.
   Such a member's copy is the one made with its owner. The owners are followed through objects
   only (a subobject held in an array names the array as its owner, which does not know its own
   holder), so a member held in a subobject array of another member is still copied on its own. */
bool copied_with_owner(SetCopy &s, const void *member)
{
    if (!derives(member, OM_subobject_c))
        return false;
    if (s.is_member.empty()) {
        s.is_member.reserve(s.members.size());
        for (void *o : s.members)
            s.is_member.put(o, o);
    }
    const void *x = member;
    for (int depth = 0; depth < 1000 && derives(x, OM_subobject_c); ++depth) {
        const void *owner = static_cast<const OM_subobject_head_t *>(x)->subobject_owner;
        if (!owner || owner == x || derives(owner, OM_variable_object_c))
            return false;
        if (s.is_member.get(const_cast<void *>(owner)))
            return true;
        x = owner;
    }
    return false;
}

/* A tagged source's copy gets a tag of its own (when it has none) and the pair is entered. */
void enter_tag_pair(SetCopy &s, void *o, void *copy)
{
    if (!(header(o)->om_flags & OM_tag_flag))
        return;
    const TAG_t old_tag = static_cast<OM_tagged_head_t *>(o)->tag;
    if (!(header(copy)->om_flags & OM_tag_flag)) {
        untag(copy);
        OM_allocate_object_tag(copy);
        s.tagged_copies.push_back(copy);
    }
    const TAG_t new_tag = static_cast<OM_tagged_head_t *>(copy)->tag;
    if (s.context.tag_map)
        OM_insert_into_tag_map(s.context.tag_map, old_tag, new_tag);
    s.pending_tags.emplace_back(old_tag, new_tag);
}

/* The first step of a member's copy: its bytes, repaired and entered, the tag left behind. A
   source that holds no stubs, of a class none of whose attributes needs repair, is copied by its
   bytes alone. */
void *copy_member_bytes(SetCopy &s, void *o, const ClassPlan &c, OM_root_object_t *root)
{
    Copier k;
    k.destination = root;
    k.deep = true;
    k.object_map = s.context.object_map;
    k.pending = &s.pending_objects;
    const OM_class_t *cls = nullptr;
    void *copy = copy_bytes(k, o, c.isa, cls, c.size);
    if (c.repairs || stub_flags(k, o))
        repair(k, cls, o, copy, nullptr);
    enter_copy(k, cls, c.isa, o, copy, c.variable);
    if (c.tagged)
        clear_copied_tag(copy);
    return copy;
}

/* A tagged copy initialised: kept for a failure when it has a tag, its tag pair entered. */
void note_tagged_copy(SetCopy &s, void *o, void *copy)
{
    if (header(copy)->om_flags & OM_tag_flag)
        s.tagged_copies.push_back(copy);
    enter_tag_pair(s, o, copy);
}

/* The second step: the copy initialised for its root (identity and tag in that file) and a
   tagged one's tag pair entered. */
void init_member_copy(SetCopy &s, void *o, const ClassPlan &c, void *copy, OM_root_object_t *root)
{
    if (!c.storable)
        return;
    if (c.versioned)
        OM_init_versioned_object(copy, root);
    else if (c.tagged)
        OM_init_tagged_object(copy, root);
    else
        OM_init_storable_object(copy, root);
    if (c.tagged)
        note_tagged_copy(s, o, copy);
}

/* Copies one member on its own into its (mapped) root, both steps at once. */
void *copy_member(SetCopy &s, void *o, const ClassPlan &c)
{
    OM_root_object_t *root = nullptr;
    if (c.storable) {
        OM_root_object_t *own = OM_ask_root_object(o);
        root = own;
        if (own && s.context.root_map) {
            root = static_cast<OM_root_object_t *>(OM_lookup_in_map(s.context.root_map, own));
            if (!root)
                KV_INTERNAL("OM_copy_objects: object &%p has root object &%p that wasn't in the argument list", o,
                            static_cast<void *>(own));
        }
    }
    void *copy = copy_member_bytes(s, o, c, root);
    init_member_copy(s, o, c, copy, root);
    return copy;
}

/* ---- batches ---------------------------------------------------------------------------------- */

/* Members copied one after another in a batch take both steps of their copies apart: first the
   bytes of every member of the batch, then the initialisation and tag of each. Keeping the two
   kinds of work apart halves the time of the second. It changes nothing anybody sees, as long
   as the two steps of different members do not meet:
    - the second step changes only the copy, the root (its next object id) and the tag table,
      and makes nothing in object memory: the copies lie where they would, their tags and object
      ids come in the same order, and the first step of a later member reads nothing the second
      step of an earlier one writes (roots themselves are never batched);
    - nobody outside looks on while tags are made (no tag event callback, no watched tag), and
      no check runs that could stop the call between the steps (checking level 0);
    - neither step can fail on what the batch holds: a member is batched only when its class
      needs no repair, its source holds no stubs, and its root links to itself, has its file,
      is neither locked nor watched and has room for the batch's object ids; the tag table has
      room for the batch's pages.
      (Only running out of memory could still stop a batch between its steps; the call is then
      undone as always.)
   With a root map or tag map the members are copied one by one. */
constexpr size_t kBatch = 256;

/* The root a member's batched copy goes to, or null when the member is to be copied on its own. */
OM_root_object_t *batch_root(const void *o, const ClassPlan &c)
{
    if (!c.batchable || (header(o)->om_flags & (OM_stub_pointer_flag | OM_stub_tag_flag)))
        return nullptr;
    /* A member linked straight to a root that links to itself belongs to that root. */
    OM_root_object_t *link = static_cast<const OM_storable_head_t *>(o)->root_object;
    OM_root_object_t *root = link && link->root_object == link ? link : OM_ask_root_object(o);
    if (!root || root->root_object != root || !root->file_id || (root->om_flags & (OM_lock_flag | OM_watch_flag)) ||
        uint64_t(uint32_t(root->next_object_id)) + kBatch > uint64_t(OM_large_object_id) ||
        uint64_t(TAG_last_allocated_page) + kBatch / TAG_ENTRIES_PER_PAGE + 2 >= uint64_t(TAG_MAX_PAGES))
        return nullptr;
    return root;
}

/* Copies the batch of members from first on (the first of plan index p and batch root root) and
   returns the index after it. */
size_t copy_batch(SetCopy &s, size_t first, size_t p, OM_root_object_t *root)
{
    constexpr size_t kAhead = 8;
    constexpr size_t kMapAhead = 16; /* the cells of the object map the pair will go to */
    const size_t n = s.members.size();
    s.batch_roots.clear();
    size_t end = first;
    for (;;) {
        s.plan_of.push_back(uint32_t(p));
        s.copies.push_back(copy_member_bytes(s, s.members[end], s.plans[p], root));
        s.batch_roots.push_back(root);
        if (++end == n || end - first == kBatch)
            break;
        if (end + kAhead < n)
            fetch_source(s.members[end + kAhead]);
        if (s.context.object_map && end + kMapAhead < n)
            OM__prefetch_map_insert(s.context.object_map, s.members[end + kMapAhead]);
        const void *o = s.members[end];
        p = s.plans.index(header(o)->isa);
        root = batch_root(o, s.plans[p]);
        if (!root)
            break;
    }
    /* Runs of tagged (not versioned) members of one root are initialised together. */
    for (size_t i = first; i < end;) {
        OM_root_object_t *r = s.batch_roots[i - first];
        size_t j = i;
        while (j < end && s.batch_roots[j - first] == r && !s.plans[s.plan_of[j]].versioned)
            ++j;
        if (j - i < 2) {
            init_member_copy(s, s.members[i], s.plans[s.plan_of[i]], s.copies[i], r);
            ++i;
            continue;
        }
        OM__init_tagged_objects(&s.copies[i], j - i, r);
        for (; i < j; ++i)
            note_tagged_copy(s, s.members[i], s.copies[i]);
    }
    return end;
}

/* The pairs the copies made so far enter the call's own tables in one go. */
void enter_pending(SetCopy &s)
{
    s.entered_objects.put_all(s.pending_objects);
    s.pending_objects.clear();
    s.entered_tags.put_all(s.pending_tags);
    s.pending_tags.clear();
}

void pass_copy(SetCopy &s)
{
    /* The members come in the set's order, scattered over object memory: each is fetched a few
       members ahead of its copy. */
    constexpr size_t kAhead = 8;
    const bool batches =
        !checking() && !s.context.root_map && !s.context.tag_map && TAG__creation_unobserved();
    for (size_t i = 0; i < s.members.size();) {
        if (i + kAhead < s.members.size())
            fetch_source(s.members[i + kAhead]);
        void *o = s.members[i];
        const size_t p = s.plans.index(header(o)->isa);
        const ClassPlan &c = s.plans[p];
        if (batches)
            if (OM_root_object_t *root = batch_root(o, c)) {
                i = copy_batch(s, i, p, root);
                continue;
            }
        s.plan_of.push_back(uint32_t(p));
        /* A member copied with its owner is found after the pass. */
        s.with_owner[i] = c.subobject && copied_with_owner(s, o);
        s.n_with_owner += s.with_owner[i];
        s.copies.push_back(s.with_owner[i] ? nullptr : copy_member(s, o, c));
        ++i;
    }
    enter_pending(s);
    for (size_t i = 0; s.n_with_owner > 0 && i < s.members.size(); ++i) {
        if (!s.with_owner[i])
            continue;
        void *o = s.members[i];
        if (void *copy = s.entered_objects.get(o)) {
            s.copies[i] = copy;
            if (derives(copy, OM_tagged_object_c)) {
                enter_tag_pair(s, o, copy);
                enter_pending(s);
            }
        } else {
            /* Its owner no longer holds it: copied on its own after all. */
            s.with_owner[i] = 0;
            s.copies[i] = copy_member(s, o, s.plans[s.plan_of[i]]);
            enter_pending(s);
        }
    }
}

void copy_set(SetCopy &s)
{
    Maps m;
    m.objects = s.context.object_map;
    m.tags = s.context.tag_map;
    m.qn_tags = s.context.qn_tag_map;
    m.entered_objects = &s.entered_objects;
    m.entered_tags = &s.entered_tags;
    m.objects_held_more = s.objects_held_more;
    m.tags_held_more = s.tags_held_more;
    s.copies.reserve(s.members.size());
    s.plan_of.reserve(s.members.size());
    s.with_owner.assign(s.members.size(), 0);
    pass_copy(s);
    /* A member copied with its owner is re-linked and told with it. */
    constexpr size_t kAhead = 8;
    const size_t n = s.copies.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n && !s.with_owner[i + kAhead])
            prefetch_member(s.copies[i + kAhead], s.plans[s.plan_of[i + kAhead]], m);
        if (!s.with_owner[i])
            relink_member(s.copies[i], s.plans[s.plan_of[i]], m);
    }
    /* Copies of classes without subobject attributes or post_copy method have nothing to tell.
       quiet: a method table whose post_copy calls nothing, as long as no post_copy has run since
       it was found so (running one could change that). */
    const void *quiet = nullptr;
    for (size_t i = 0; i < n; ++i) {
        const ClassPlan &c = s.plans[s.plan_of[i]];
        if (s.with_owner[i])
            continue;
        void *copy = s.copies[i];
        if (c.owns_subobjects) {
            quiet = nullptr;
            post_copy_tree(copy);
        } else if (c.methodic) {
            const void *table = static_cast<const OM_storable_head_t *>(copy)->om_method_descriptor;
            if (table && table == quiet)
                continue;
            if (OM__post_copy_calls_nothing(copy)) {
                quiet = table;
                continue;
            }
            quiet = nullptr;
            OM__invoke_post_copy_method(copy);
        }
    }
}

/* After a failure: the tags given to copies leave the tag table before object memory is undone
   (the table is not part of object memory). */
void release_copy_tags(const SetCopy &s)
{
    for (void *copy : s.tagged_copies)
        kv::catch_errors([&] {
            if (header(copy)->isa != OM_not_in_use && (header(copy)->om_flags & OM_tag_flag))
                OM_clear_object_tag(copy);
        });
}

} // namespace

/* ---- internal -------------------------------------------------------------------------------- */

void *OM__copy_untagged(void *object, OM_root_object_t *destination, void *object_map)
{
    return copy_untagged(object, destination, object_map);
}

void OM__relink_copy(void *copy, OM_attribute_t *referring, void *object_map, void *tag_map, void *qn_tag_map)
{
    Maps m;
    m.objects = object_map;
    m.tags = tag_map;
    m.qn_tags = qn_tag_map;
    relink(copy, referring, m);
}

void OM__post_copy_tree(void *copy) { post_copy_tree(copy); }

/* ---- exported -------------------------------------------------------------------------------- */

extern "C" {

KV_API void *OM_copy_object(void *object)
{
    return kv::boundary([&] {
        Copier k;
        void *copy = copy_data(k, object, nullptr);
        untag(copy);
        relink(copy, nullptr, Maps{});
        post_copy(copy);
        return copy;
    });
}

KV_API void *OM_deep_copy_object(void *object, const void *destination_object)
{
    return kv::boundary([&] {
        OM_root_object_t *d = destination_object ? OM_ask_root_object(destination_object) : nullptr;
        if (checking()) {
            const bool storable = derives(object, OM_storable_object_c);
            if (storable && (OM_ask_root_object(object) != nullptr) != (d != nullptr))
                KV_INTERNAL("Assertion failed: !OM_is_subclass(OM_ask_object_class(object), OM_storable_object_c) || "
                            "(OM_ask_root_object(object) != NULL) == (dest_root_object != NULL)");
            if (!storable && !d)
                KV_INTERNAL("Assertion failed: OM_is_subclass(OM_ask_object_class(object), OM_storable_object_c) || "
                            "dest_root_object != NULL");
        }
        void *copy = copy_untagged(object, d, nullptr);
        init_for_root(copy, d);
        if (derives(copy, OM_subobject_c)) {
            OM__log_for_write(copy);
            set_copy_owner(d, copy);
        }
        relink(copy, nullptr, Maps{});
        post_copy(copy);
        return copy;
    });
}

KV_API void *OM_sm_copy_object(void *object)
{
    return kv::boundary([&] { return sm_copy(object, sm_transient_alloc); });
}

KV_API void *OM_sm_persistent_copy_object(void *object)
{
    return kv::boundary([&] { return sm_copy(object, sm_persistent_alloc); });
}

KV_API void OM_copy_objects(void *object_set, void *root_map, void **object_map, void **tag_map, void *qn_tag_map)
{
    kv::boundary([&] {
        const int mark = OM_place_undo_mark();
        std::unique_ptr<SetCopy> working = std::move(copy_state.spare);
        if (working)
            working->reset();
        else
            working = std::make_unique<SetCopy>();
        SetCopy &s = *working;
        void *made_objects = nullptr, *made_tags = nullptr;
        const int failure = kv::catch_errors([&] {
            if (!object_set) {
                if (checking())
                    KV_INTERNAL("object_set is NULL");
                return;
            }
            OM__collect_set_members(object_set, s.members);
            if (s.members.empty())
                return;
            s.context.root_map = root_map;
            s.context.qn_tag_map = qn_tag_map;
            /* A map made for the call only would be deleted at its end: the call's own pair
               tables stand for it. */
            if (object_map)
                s.context.object_map = *object_map ? *object_map : (made_objects = OM_create_map());
            if (tag_map)
                s.context.tag_map = *tag_map ? *tag_map : (made_tags = OM_create_tag_map());
            s.objects_held_more = s.context.object_map && OM_map_size(s.context.object_map) > 0;
            s.tags_held_more = s.context.tag_map && OM_map_size(s.context.tag_map) > 0;
            copy_set(s);
        });
        if (failure) {
            release_copy_tags(s);
            OM_undo(mark);
            ERROR_reraise();
        }
        OM_remove_undo_mark(mark);
        if (s.members.size() <= kKeptMembers)
            copy_state.spare = std::move(working);
        if (made_objects)
            *object_map = made_objects;
        if (made_tags)
            *tag_map = made_tags;
    });
}

} // extern "C"
