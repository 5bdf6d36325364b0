/*
 * Back-pointer manager: which objects refer to a tagged object (the referencee), and through
 * which attribute, kept as objects of the object manager so that undo marks restore them.
 *
 * How it works
 *  - Schema "BPM" version 1 holds three transient classes with fixed object ids: one
 *    BPM_module_root (a file head of a root object without tag file) with the hash table, a
 *    variable-length array of slots; a BPM_hash_table_entry per referencee tag, in the chain of
 *    slot (tag & hash_mask), newest first; a BPM_backpointer per recorded reference, in its
 *    entry's list, newest first.
 *  - Invariants between calls: every entry is in the chain of slot (tag_hashed & hash_mask),
 *    has a non-empty list, and no tag has two entries; current_entry_count is the number of
 *    entries; the table size is a power of two (4096 at start).
 *  - Growth: when a new entry would make the count reach 8 x the size, the table grows
 *    four-fold first and each old slot's chain is split in one pass: an entry either stays or
 *    goes to the front of a new slot above the old size, which the pass never visits. Chains
 *    thus stay at 8 entries or fewer on average.
 *  - Every write to a BPM object is logged for the current undo mark first, entries and
 *    back-pointers are made and deleted as objects, so going back over a mark restores the
 *    table, the chains and the lists together.
 *  - Each recorded reference is counted between the root object groups of the two objects
 *    (OM_add_rog_ref / OM_remove_rog_ref); replacing a referencer moves the count with it.
 *  - The walks that call client functions copy what they hand out first, so a function that
 *    adds or removes back-pointers never makes a walk read a deleted object.
 *
 * Process state (one struct): the root object, the class and attribute ids, the watch list.
 */
#include "objects/core/bpm_internal.h"

#include "objects/core/om_object_internal.h"
#include "objects/core/om_rog_internal.h"

#include <torvo/mach.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/sm.h>

#include <algorithm>
#include <climits>
#include <type_traits>
#include <cstddef>
#include <vector>

namespace {

/* The objects' layouts: the class layout rule applied to the attributes below; checked against
   the laid-out classes at start-up. */
struct Backpointer {
    // Both records start with isa and om_flags, so a pointer to either can be read as an
    // OM_object_t, which is how class_name_of and BPM_is_bpm_object get at the class id.
    int16_t isa;
    uint16_t om_flags;
    // The next older reference to the same referencee; null in the oldest one.
    Backpointer *next;
    // Null when the reference was recorded by tag through BPM_add_reference, which has no
    // attribute to give. Such a record is found only by a search that passes a null attribute.
    OM_attribute_t *att;
    OM_object_t *referencer;
};
struct Entry {
    int16_t isa;
    uint16_t om_flags;
    Entry *next;
    Backpointer *backpointers;
    // The full tag, not the slot number: different tags share a chain, and grow() needs all the
    // bits to work out the new slot.
    uint32_t tag_hashed;
};
struct ModuleRoot {
    OM_TAGGED_OBJECT_FIELDS
    OM_pointer_vla_t *hash_table;
    int32_t current_table_size;
    // Equal to current_table_size - 1 at all times, so the two must change together. With 4096
    // slots the mask is 4095, and tag 5000 falls in slot 5000 & 4095 = 904.
    int32_t hash_mask;
    // While entry_for_add is running, this already includes the entry that is about to be linked.
    int32_t current_entry_count;
    int32_t number_of_growths;
};
// With 8-byte pointers a back-pointer takes 2 + 2 + 4 padding + 3 x 8 = 32 bytes and an entry 2 +
// 2 + 4 padding + 2 x 8 + 4 + 4 padding = 32. make_schema compares the same sizes with the classes
// at run time.
static_assert(sizeof(Backpointer) == 32 && sizeof(Entry) == 32 && sizeof(ModuleRoot) == 56);

// The start size and the growth factor must both be powers of two. Otherwise size - 1 is no usable
// mask, and the split in grow() could send an entry to a slot it has yet to visit.
constexpr int kInitialSize = 4096;
constexpr int kEntriesPerSlot = 8;
constexpr int kGrowth = 4;

/* The schema's classes and attributes with their fixed object ids. */
struct ClassRow {
    const char *name;
    uint32_t object_id;
};
// The row order is shared by the enum below, by bs.class_ids, and by the superclass and size
// arrays in make_schema; a row moved here must be moved in all of them.
constexpr ClassRow kClasses[] = {{"BPM_module_root", 10}, {"BPM_hash_table_entry", 11}, {"BPM_backpointer", 12}};
enum { kRootClass, kEntryClass, kBackpointerClass };

struct AttributeRow {
    int owner;         /* row of kClasses */
    const char *name;
    uint32_t object_id;
    int type;
    int n_dims;        /* 1: a variable-length array */
    int properties;
    int pointed;       /* row of kClasses, -1 none, -2 OM_attribute, -3 OM_object */
    int offset;        /* in the layout above */
};
// The name "next" occurs for two classes. make_schema looks attributes up by name alone and tells
// these two apart by the class id it passes to OM_ask_attribute_p.
constexpr AttributeRow kAttributes[] = {
    {kRootClass, "hash_table", 13, OM_type_pointer, 1, 0x1000001, kEntryClass, offsetof(ModuleRoot, hash_table)},
    {kRootClass, "current_table_size", 14, OM_type_int, 0, 0x1, -1, offsetof(ModuleRoot, current_table_size)},
    {kRootClass, "hash_mask", 15, OM_type_int, 0, 0x1, -1, offsetof(ModuleRoot, hash_mask)},
    {kRootClass, "current_entry_count", 16, OM_type_int, 0, 0x1, -1, offsetof(ModuleRoot, current_entry_count)},
    {kRootClass, "number_of_growths", 17, OM_type_int, 0, 0x1, -1, offsetof(ModuleRoot, number_of_growths)},
    {kEntryClass, "next", 18, OM_type_pointer, 0, 0x1, kEntryClass, offsetof(Entry, next)},
    {kEntryClass, "backpointers", 19, OM_type_pointer, 0, 0x1000001, kBackpointerClass, offsetof(Entry, backpointers)},
    {kEntryClass, "tag_hashed", 20, OM_type_tag, 0, 0x3000001, -1, offsetof(Entry, tag_hashed)},
    {kBackpointerClass, "next", 21, OM_type_pointer, 0, 0x2000001, kBackpointerClass, offsetof(Backpointer, next)},
    {kBackpointerClass, "att", 22, OM_type_pointer, 0, 0x3000001, -2, offsetof(Backpointer, att)},
    {kBackpointerClass, "referencer", 23, OM_type_pointer, 0, 0x3000001, -3, offsetof(Backpointer, referencer)},
};

// Registered with ERROR_decode_in_table by BPM_init_module. No length is passed along, so the row
// with code 0 must stay last.
constexpr ERROR_text_table_t kTexts[] = {
    {620001, "An attempt was made to remove or replace a non-existent reference"},
    {620002, "A BPM routine was called before the BPM was initialised"},
    {620003, "A negative offset cannot be used when asking about backreferences"},
    {620004, "A negative maximum number of references cannot be used"},
    {620005, "An unknown reference type was passed in"},
    {620006, "The general reference type was used where forbidden"},
    {0, nullptr},
};

// A report needs both a side flag (as referencer or as referencee) and the flag of the activity.
// BPM_WATCH_TRACEBACK only chooses how the report is written.
struct Watch {
    TAG_t tag;
    int flags;
};

struct BpmState {
    ModuleRoot *root = nullptr;
    // Zero until make_schema has run, which BPM_is_bpm_object uses as its test. BPM_exit_module
    // leaves the ids in place.
    int class_ids[3] = {0, 0, 0};
    int hash_table_att = 0;
    // An ordinary vector outside the object store: nothing here is logged for undo, so going back
    // over a mark leaves the watches as they are.
    std::vector<Watch> watches; /* newest first */
};
BpmState bs;

/* ---- small pieces ---------------------------------------------------------------------------- */

Entry **slots() { return reinterpret_cast<Entry **>(bs.root->hash_table->values()); }

// Needs bs.root, so callers go through require_root first. The first match is enough because a tag
// has at most one entry. For instance, tags 904 and 5000 share slot 904 of 4096 and are told apart
// by tag_hashed.
Entry *find_entry(TAG_t tag)
{
    for (Entry *e = slots()[tag & uint32_t(bs.root->hash_mask)]; e; e = e->next)
        if (e->tag_hashed == tag)
            return e;
    return nullptr;
}

bool checking() { return MACH__checking_level > 0; }

// Accepts null because no_reference passes the pointer of a referencee tag without testing it.
const char *class_name_of(const void *object)
{
    if (!object)
        return "<no object>";
    return OM__class_name(OM__class_record(static_cast<const OM_object_t *>(object)->isa));
}

// Untagged objects can be referencers too, so watch() has to ask this before it asks for a tag.
// While the tagged-object class id is not positive, nothing counts as tagged.
bool is_tagged(const void *object)
{
    return object && OM_tagged_object_c > 0 &&
           OM__derives_from(OM__class_record(static_cast<const OM_object_t *>(object)->isa), OM_tagged_object_c);
}

// Unlike the argument checks below, this one is made at every checking level, since callers use
// the pointer straight away.
void *resolve(TAG_t tag)
{
    void *object = TAG_ask_pointer_of_tag(tag);
    if (!object)
        KV_INTERNAL("%u resolves to NULL", tag);
    return object;
}

/* The tag of a referencer's top object, as the walks hand it out. */
TAG_t top_tag(const void *referencer) { return OM_ask_object_tag(OM_ask_top_object(referencer)); }

/* Watch reports (checking level 1 or more). */
void watch(int activity, const char *operation, const void *referencer, TAG_t referencee)
{
    if (!checking() || bs.watches.empty())
        return;
    // Zero stands for "no tag on this side". The walks and counts by referencee pass a null
    // referencer, and the forward walk passes referencee 0, so one side may be absent.
    const TAG_t rtag = is_tagged(referencer) ? OM_ask_object_tag_noalloc(referencer) : 0;
    for (const Watch &w : bs.watches) {
        const bool as_referencer = rtag != 0 && w.tag == rtag && (w.flags & BPM_WATCH_AS_REFERENCER);
        const bool as_referencee = referencee != 0 && w.tag == referencee && (w.flags & BPM_WATCH_AS_REFERENCEE);
        // A watch on the right tag that lacks the activity flag is passed over, and the search
        // goes on to older watches.
        if (!(as_referencer || as_referencee) || !(w.flags & activity))
            continue;
        char text[200];
        // At least one of the two tags is non-zero here, because a zero tag cannot match on either
        // side. The wording names just the sides that are known.
        if (rtag == 0)
            std::snprintf(text, sizeof text, "BPM WATCH POINT: %s called on referencee %u", operation, referencee);
        else if (referencee == 0)
            std::snprintf(text, sizeof text, "BPM WATCH POINT: %s called on referencer %u", operation, rtag);
        else
            std::snprintf(text, sizeof text, "BPM WATCH POINT: %s called on referencer %u and referencee %u",
                          operation, rtag, referencee);
        if (w.flags & BPM_WATCH_TRACEBACK)
            KV_NOTE("%s", text);
        else
            ERROR_lprintf("%s\n", text);
        // One report per call: when both referencer and referencee are watched, the newer matching
        // watch decides the form of the report and the other stays silent.
        return;
    }
}

// The three argument checks do nothing at checking level 0. The test for a missing root and the
// error for a missing reference do not depend on the level.
void check_referencer(const void *referencer)
{
    if (checking() && !referencer)
        KV_INTERNAL("Assertion failed: referencer_p != NULL");
}

void check_referencee(TAG_t referencee)
{
    if (checking() && referencee == 0)
        KV_INTERNAL("Assertion failed: referencee != null_tag");
}

void check_referencer_tag(TAG_t referencer)
{
    if (checking() && referencer == 0)
        KV_INTERNAL("Assertion failed: referencer != null_tag");
}

// Raised before BPM_init_module has finished and again after BPM_exit_module, since both states
// leave bs.root null.
void require_root()
{
    if (!bs.root)
        KV_RAISE(620002, "The BPM has not been initialised");
}

[[noreturn]] void no_reference(const void *referencer, TAG_t referencee)
{
    KV_RAISE(620001, "There is no BPM reference from %s &%p to %s %u", class_name_of(referencer), referencer,
             class_name_of(TAG_ask_pointer_of_tag(referencee)), referencee);
}

/* Deletes an entry or back-pointer that is out of every chain and list. Its links are cleared
   first: it owns nothing, and deletion then need not visit the objects they named. */
template <class Record>
void discard(Record *r)
{
    OM__log_for_write(r);
    r->next = nullptr;
    // An entry needs nothing more than next cleared: it gets here through delete_entry, which
    // BPM__remove calls only when the list is empty.
    if constexpr (std::is_same_v<Record, Backpointer>) {
        r->att = nullptr;
        r->referencer = nullptr;
    }
    OM_delete_object(r);
}

/* ---- the table ------------------------------------------------------------------------------- */

void grow()
{
    // entry_for_add calls this after counting the new entry but before creating it, so the chains
    // split here do not hold it yet.
    ModuleRoot *r = bs.root;
    const int64_t old_size = r->current_table_size;
    // The product is taken in 64 bits so that the test itself cannot overflow. Steps of four from
    // 4096 lead to 2^30; the next would be 2^32, which does not fit an int. The table then keeps
    // its size and the caller links its entry all the same.
    if (old_size * kGrowth > INT_MAX) {
        KV_NOTE("Can't extend BPM hash table");
        return;
    }
    const int size = int(old_size * kGrowth);
    // Logged before the first field changes, so undo brings back size, mask and growth count along
    // with the old array.
    OM__log_for_write(r);
    ++r->number_of_growths;
    r->current_table_size = size;
    r->hash_mask = size - 1;
    OM_set_array_length(r, bs.hash_table_att, size, 0, nullptr);
    // Taken from the root after the length change, as slots() is below, so that the pass logs and
    // writes the array the root names now.
    OM_pointer_vla_t *table = r->hash_table;
    OM__log_for_write(table);
    Entry **s = slots();
    const uint32_t mask = uint32_t(size - 1);
    for (int64_t i = 0; i < old_size; ++i) {
        // prev is the last entry that stays in slot i, and stays null while every entry so far has
        // moved; it decides whether an unlink writes to an entry or to the slot.
        Entry *prev = nullptr;
        for (Entry *e = s[i]; e;) {
            // Saved first because moving e overwrites its next.
            Entry *next = e->next;
            // Going from 4096 to 16384 slots, chain 904 may hold tags 904, 5000 and 17288. With
            // the new mask 16383, 904 and 17288 stay in slot 904, while 5000 moves to slot 5000.
            const uint32_t k = e->tag_hashed & mask;
            if (k == uint32_t(i)) {
                prev = e;
            } else {
                if (prev) {
                    OM__log_for_write(prev);
                    prev->next = next;
                } else {
                    s[i] = next;
                }
                OM__log_for_write(e);
                // Entries that move to the same slot end up in reverse order, as each is put in
                // front of the one before. Lookups do not depend on the order.
                e->next = s[k];
                s[k] = e;
            }
            e = next;
        }
    }
}

/* The referencee's entry, made (at the front of its chain) when it has none. */
Entry *entry_for_add(TAG_t tag)
{
    if (Entry *e = find_entry(tag))
        return e;
    ModuleRoot *r = bs.root;
    OM__log_for_write(r);
    // Counted before the test, so with 4096 slots it is the 32768th entry that triggers the
    // growth, and the table has 16384 slots when that entry is linked.
    ++r->current_entry_count;
    if (int64_t(r->current_entry_count) >= int64_t(kEntriesPerSlot) * r->current_table_size)
        grow();
    auto *e = static_cast<Entry *>(OM_create_object(bs.class_ids[kEntryClass]));
    OM__log_for_write(e);
    // The slot must be worked out after grow(), which changes both the mask and the array. An
    // address taken earlier could name the wrong chain.
    Entry **slot = &slots()[tag & uint32_t(r->hash_mask)];
    e->tag_hashed = tag;
    e->next = *slot;
    OM__log_for_write(r->hash_table);
    *slot = e;
    // The entry is returned with no back-pointers. BPM__add must give it one before it returns, or
    // the rule that no list is empty is broken.
    return e;
}

/* Unlinks an entry whose list became empty from its chain and deletes it. */
void delete_entry(Entry *entry)
{
    const TAG_t tag = entry->tag_hashed;
    if (checking()) {
        if (tag == 0)
            KV_INTERNAL("BPM: delete_hash_table_entry passed null_tag");
        if (entry->backpointers)
            KV_INTERNAL("BPM: delete_hash_table_entry called for tag %u which still had backpointer entries", tag);
    }
    // The chain has one direction only, so it is walked from the slot to find the predecessor
    // whose link has to change.
    Entry **slot = &slots()[tag & uint32_t(bs.root->hash_mask)];
    Entry *prev = nullptr;
    Entry *e = *slot;
    while (e && e != entry) {
        prev = e;
        e = e->next;
    }
    if (!e)
        KV_INTERNAL("Attempt to delete backpointer list for tag %u that didn't have one", tag);
    // The object that holds the link is the one to log: the predecessor entry, or the slot array
    // when the entry is first in its chain.
    if (prev) {
        OM__log_for_write(prev);
        prev->next = entry->next;
    } else {
        OM__log_for_write(bs.root->hash_table);
        *slot = entry->next;
    }
    // Done after unlinking, since discard clears next, which the unlink above still reads.
    discard(entry);
    OM__log_for_write(bs.root);
    --bs.root->current_entry_count;
}

/* The newest back-pointer from the referencer (with the attribute, when given) and the link
   that points to it, or nulls. */
struct Found {
    // In a list A, B, C a search that finds B returns link = &A.next and holder A; one that finds
    // A returns the entry's backpointers field and the entry. BPM__remove logs the holder and then
    // writes through the link, with no special case for the head.
    Backpointer *bp;
    Backpointer **link;
    void *link_holder;
};
Found find_backpointer(Entry *e, const void *referencer, const OM_attribute_t *att)
{
    // A null entry is accepted so that callers can pass the result of find_entry directly; an
    // unknown referencee then looks the same as a missing reference.
    if (!e)
        return Found{nullptr, nullptr, nullptr};
    Backpointer **link = &e->backpointers;
    void *holder = e;
    for (Backpointer *bp = *link; bp; bp = *link) {
        if (bp->referencer == referencer && (!att || bp->att == att))
            return Found{bp, link, holder};
        link = &bp->next;
        holder = bp;
    }
    return Found{nullptr, nullptr, nullptr};
}

// Counts recorded references, not distinct objects: a referencer that was added three times, with
// the same attribute or different ones, gives 3. A referencee without an entry gives 0.
int count_from(TAG_t referencee, const void *referencer)
{
    int n = 0;
    if (Entry *e = find_entry(referencee))
        for (const Backpointer *bp = e->backpointers; bp; bp = bp->next)
            n += bp->referencer == referencer;
    return n;
}

int count_all(TAG_t referencee)
{
    int n = 0;
    if (Entry *e = find_entry(referencee))
        for (const Backpointer *bp = e->backpointers; bp; bp = bp->next)
            ++n;
    return n;
}

/* What a walk hands out, copied before any client function runs. */
struct Pair {
    void *referencer;
    OM_attribute_t *att;
};
std::vector<Pair> pairs_of(TAG_t referencee)
{
    std::vector<Pair> v;
    if (Entry *e = find_entry(referencee))
        for (Backpointer *bp = e->backpointers; bp; bp = bp->next)
            v.push_back(Pair{bp->referencer, bp->att});
    return v;
}

/* ---- start-up -------------------------------------------------------------------------------- */

void make_schema()
{
    // The schema may already be there, for example when the module is started again after
    // BPM_exit_module. The ids are then looked up instead of created, and the fixed object ids are
    // not set again.
    OM_schema_t *schema = OM_lookup_schema("BPM", 1);
    const bool exists = schema != nullptr;
    if (!exists)
        schema = OM_create_schema("BPM", 1);
    const int superclass[] = {OM_tagged_object_c, OM_object_c, OM_object_c};
    // All three classes must have ids before the attribute loop starts, because the pointer
    // attributes name other classes of this schema, and hash_table and backpointers name classes
    // with a higher row number.
    for (int i = 0; i < 3; ++i) {
        const int id = exists ? OM_lookup_class(kClasses[i].name) : OM_create_class(schema, superclass[i], kClasses[i].name);
        if (id < 0)
            KV_INTERNAL("BPM class %s is missing", kClasses[i].name);
        bs.class_ids[i] = id;
    }
    for (const AttributeRow &a : kAttributes) {
        const int cls = bs.class_ids[a.owner];
        int id;
        if (exists) {
            id = OM_lookup_attribute(a.name);
        } else {
            const int pointed = a.pointed >= 0   ? bs.class_ids[a.pointed]
                                : a.pointed == -2 ? OM_attribute_c
                                : a.pointed == -3 ? OM_object_c
                                                  : -1;
            const int variable[] = {-1};
            id = OM_create_attribute(cls, a.name, a.type, a.n_dims, a.n_dims ? variable : nullptr, a.properties,
                                     pointed);
            OM_force_set_object_id(OM_ask_attribute_p(cls, id), a.object_id);
        }
        // The only root attribute with a dimension is hash_table; its id is kept for
        // OM_set_array_length at start-up and in grow().
        if (a.owner == kRootClass && a.n_dims)
            bs.hash_table_att = id;
    }
    // Comes after the attribute loop so that each class has its full set of attributes when it is
    // initialised; the offsets and sizes are compared only after that.
    for (int i = 0; i < 3; ++i) {
        const int id = bs.class_ids[i];
        if (!exists) {
            OM_set_class_property(id, OM_class_prop_transient);
            OM_force_set_object_id(OM_class_index[id], kClasses[i].object_id);
        }
        OM_initialise_class(id);
    }
    /* The records above must be the classes' layout. */
    for (const AttributeRow &a : kAttributes) {
        const int id = OM_lookup_attribute(a.name);
        const OM_attribute_t *att = OM_ask_attribute_p(bs.class_ids[a.owner], id);
        if (att->offset != a.offset)
            KV_INTERNAL("BPM attribute %s at offset %d, expected %d", a.name, att->offset, a.offset);
    }
    const int sizes[] = {int(sizeof(ModuleRoot)), int(sizeof(Entry)), int(sizeof(Backpointer))};
    for (int i = 0; i < 3; ++i)
        if (OM_class_index[bs.class_ids[i]]->size != sizes[i])
            KV_INTERNAL("BPM class %s of size %d, expected %d", kClasses[i].name,
                        OM_class_index[bs.class_ids[i]]->size, sizes[i]);
}

// Lets the object manager drop a reference through its service table. It goes straight to
// BPM__remove, so these removals are not reported to the watches.
void remove_back_reference_service(void *referencer, TAG_t referencee, OM_attribute_t *att)
{
    BPM__remove(referencer, referencee, att);
}

/* The object of a referencer tag (checked first), with the change shown to the watches. */
void *watched_referencer(TAG_t referencer, int activity, const char *operation, TAG_t referencee)
{
    check_referencer_tag(referencer);
    void *r = resolve(referencer);
    watch(activity, operation, r, referencee);
    return r;
}

} // namespace

/* ---- internal entry points ------------------------------------------------------------------- */

void BPM__add(void *referencer, TAG_t referencee, OM_attribute_s *att)
{
    if (checking()) {
        check_referencer(referencer);
        check_referencee(referencee);
        if (!TAG_allocated_tag(referencee))
            KV_INTERNAL("Assertion failed: TAG_allocated_tag(referencee)");
    }
    require_root();
    // Nothing looks for an equal reference first: adding the same one twice makes two
    // back-pointers, and each needs its own removal.
    Entry *e = entry_for_add(referencee);
    auto *bp = static_cast<Backpointer *>(OM_create_object(bs.class_ids[kBackpointerClass]));
    OM__log_for_write(bp);
    bp->referencer = static_cast<OM_object_t *>(referencer);
    bp->att = att;
    bp->next = e->backpointers;
    OM__log_for_write(e);
    e->backpointers = bp;
    // Both this test and the one in BPM__remove look at the referencer. They must stay alike, or
    // the counts between the groups would drift from the recorded references.
    if (OM__may_count_rog_ref(referencer))
        OM_add_rog_ref(referencer, TAG_ask_pointer_of_tag(referencee), 0);
}

void BPM__remove(void *referencer, TAG_t referencee, OM_attribute_s *att)
{
    check_referencer(referencer);
    check_referencee(referencee);
    require_root();
    Entry *e = find_entry(referencee);
    // With a null attribute the newest reference from this referencer is taken, whatever attribute
    // it was recorded with.
    const Found f = find_backpointer(e, referencer, att);
    if (!f.bp)
        no_reference(referencer, referencee);
    OM__log_for_write(f.link_holder);
    *f.link = f.bp->next;
    // The link past it is already written, so the record is out of the list when discard clears
    // its next.
    discard(f.bp);
    // Keeps the rule that every entry has a non-empty list; the next reference to this tag makes a
    // new entry.
    if (!e->backpointers)
        delete_entry(e);
    if (OM__may_count_rog_ref(referencer))
        OM_remove_rog_ref(referencer, TAG_ask_pointer_of_tag(referencee));
}

extern "C" {

KV_API void BPM_init_module(void)
{
    kv::boundary([] {
        if (bs.root)
            return;
        // The decoder is registered only when the code does not yet belong to this base, so a
        // second start after an exit does not register it twice.
        if (ERROR_ask_base(620001) != BPM_ERROR_BASE)
            ERROR_register_decoder_fn(BPM_ERROR_BASE, 5000, ERROR_decode_in_table, kTexts);
        make_schema();
        auto *root = static_cast<ModuleRoot *>(OM_create_object(bs.class_ids[kRootClass]));
        OM_create_root_object(root, nullptr);
        // Lookups and chain inserts read a slot before anything was stored in it, so they rely on
        // the new slots being null; grow() relies on the same for the slots it adds.
        OM_set_array_length(root, bs.hash_table_att, kInitialSize, 0, nullptr);
        OM__log_for_write(root);
        root->current_table_size = kInitialSize;
        root->hash_mask = kInitialSize - 1;
        root->current_entry_count = 0;
        root->number_of_growths = 0;
        // Set last: an error in the steps above leaves bs.root null, and calls go on raising
        // 620002 instead of using a half-filled root.
        bs.root = root;
        OM__services.remove_back_reference = remove_back_reference_service;
    });
}

KV_API void BPM_exit_module(void)
{
    // Drops the process state only; the BPM objects are not deleted here. A later BPM_init_module
    // makes a new root with an empty table, so references recorded before are not found again.
    bs.watches.clear();
    bs.watches.shrink_to_fit();
    bs.root = nullptr;
    OM__services.remove_back_reference = nullptr;
}

// True for entries and back-pointers, false for the module root. The class ids are compared
// directly, so an object of a derived class would not count.
KV_API kv_logical BPM_is_bpm_object(const void *object)
{
    if (!object || !bs.class_ids[kEntryClass])
        return false;
    const int isa = static_cast<const OM_object_t *>(object)->isa;
    return isa == bs.class_ids[kEntryClass] || isa == bs.class_ids[kBackpointerClass];
}

KV_API int BPM_ask_backpointer_class(void) { return bs.class_ids[kBackpointerClass]; }

KV_API void BPM_add_reference(TAG_t referencer, TAG_t referencee)
{
    kv::boundary([&] {
        // The inner call runs first, as an argument: the tag is checked and resolved and the
        // watches are told before BPM__add makes its own checks.
        BPM__add(watched_referencer(referencer, BPM_WATCH_ADD, "BPM_add_reference", referencee), referencee,
                 nullptr);
    });
}

KV_API void BPM_add_reference_p(void *referencer, TAG_t referencee, OM_attribute_s *attribute)
{
    kv::boundary([&] {
        watch(BPM_WATCH_ADD, "BPM_add_reference_p", referencer, referencee);
        BPM__add(referencer, referencee, attribute);
    });
}

KV_API void BPM_remove_reference_p(void *referencer, TAG_t referencee, OM_attribute_s *attribute)
{
    kv::boundary([&] {
        watch(BPM_WATCH_REMOVE, "BPM_remove_reference_p", referencer, referencee);
        BPM__remove(referencer, referencee, attribute);
    });
}

KV_API void BPM_remove_reference(TAG_t referencer, TAG_t referencee)
{
    kv::boundary([&] {
        BPM__remove(watched_referencer(referencer, BPM_WATCH_REMOVE, "BPM_remove_reference_p", referencee),
                    referencee, nullptr);
    });
}

KV_API void BPM_replace_referencer(TAG_t old_referencer, TAG_t new_referencer, TAG_t referencee)
{
    kv::boundary([&] {
        check_referencer_tag(old_referencer);
        check_referencer_tag(new_referencer);
        check_referencee(referencee);
        void *old_r = resolve(old_referencer);
        void *new_r = resolve(new_referencer);
        // Shown to the watches as a removal from the old referencer and an addition to the new
        // one, before it is known whether the reference exists.
        watch(BPM_WATCH_REMOVE, "BPM_replace_referencer", old_r, referencee);
        watch(BPM_WATCH_ADD, "BPM_replace_referencer", new_r, referencee);
        require_root();
        // Moves one reference, the newest from the old referencer under any attribute. If that
        // object has several to this referencee, the others stay with it.
        const Found f = find_backpointer(find_entry(referencee), old_r, nullptr);
        if (!f.bp)
            no_reference(old_r, referencee);
        // Changed in place, so the reference keeps its attribute and its position in the list, and
        // neither an entry nor a record has to be made or deleted.
        OM__log_for_write(f.bp);
        f.bp->referencer = static_cast<OM_object_t *>(new_r);
        /* The group count follows the reference to its new referencer. */
        if (OM__may_count_rog_ref(old_r) || OM__may_count_rog_ref(new_r)) {
            void *referenced = TAG_ask_pointer_of_tag(referencee);
            OM_remove_rog_ref(old_r, referenced);
            OM_add_rog_ref(new_r, referenced, 0);
        }
    });
}

KV_API int BPM_count_references_p(const void *referencer, TAG_t referencee)
{
    return kv::boundary([&] {
        check_referencer(referencer);
        check_referencee(referencee);
        watch(BPM_WATCH_ASK, "BPM_count_references", referencer, referencee);
        require_root();
        return count_from(referencee, referencer);
    });
}

KV_API int BPM_count_references(TAG_t referencer, TAG_t referencee)
{
    return kv::boundary([&] {
        check_referencer_tag(referencer);
        return BPM_count_references_p(resolve(referencer), referencee);
    });
}

KV_API kv_logical BPM_has_reference_p(const void *referencer, TAG_t referencee, const OM_attribute_s *attribute)
{
    return kv::boundary([&] {
        check_referencer(referencer);
        check_referencee(referencee);
        watch(BPM_WATCH_ASK, "BPM_has_reference", referencer, referencee);
        require_root();
        // A null attribute asks for a reference through any attribute.
        return kv_logical(find_backpointer(find_entry(referencee), referencer, attribute).bp != nullptr);
    });
}

KV_API kv_logical BPM_has_reference(TAG_t referencer, TAG_t referencee)
{
    return kv::boundary([&] {
        check_referencer_tag(referencer);
        return BPM_has_reference_p(resolve(referencer), referencee, nullptr);
    });
}

KV_API int BPM_count_all_backreferences(TAG_t referencee)
{
    return kv::boundary([&] {
        check_referencee(referencee);
        watch(BPM_WATCH_ASK, "BPM_count_all_backreferences", nullptr, referencee);
        require_root();
        return count_all(referencee);
    });
}

KV_API void BPM_traverse_backreferences(TAG_t referencee, BPM_tag_fn_t function, void *data)
{
    kv::boundary([&] {
        check_referencee(referencee);
        watch(BPM_WATCH_TRAVERSE, "BPM_traverse_backreferences", nullptr, referencee);
        require_root();
        // One call per recorded reference, newest first. Two referencers below the same top object
        // therefore hand out the same tag twice.
        for (const Pair &p : pairs_of(referencee))
            function(top_tag(p.referencer), data);
    });
}

KV_API void BPM_traverse_backreferences_p(TAG_t referencee, BPM_backpointer_fn_t function, void *data)
{
    kv::boundary([&] {
        check_referencee(referencee);
        watch(BPM_WATCH_TRAVERSE, "BPM_traverse_backreferences", nullptr, referencee);
        require_root();
        // Hands out the referencer itself, not its top object, with the attribute it was recorded
        // with, which may be null.
        for (const Pair &p : pairs_of(referencee))
            function(p.referencer, p.att, data);
    });
}

KV_API void BPM_traverse_forward_references(TAG_t referencer, BPM_tag_fn_t function, void *data)
{
    kv::boundary([&] {
        check_referencer_tag(referencer);
        void *r = resolve(referencer);
        watch(BPM_WATCH_TRAVERSE, "BPM_traverse_forward_references", r, 0);
        require_root();
        // Entries are indexed by referencee only, so this scans every slot, chain and list, at a
        // cost that follows the whole table. A referencee appears once for each reference, and
        // only references recorded by this very object match, not those of objects below it.
        std::vector<TAG_t> referencees;
        const int size = bs.root->current_table_size;
        for (int i = 0; i < size; ++i)
            for (const Entry *e = slots()[i]; e; e = e->next)
                for (const Backpointer *bp = e->backpointers; bp; bp = bp->next)
                    if (bp->referencer == r)
                        referencees.push_back(e->tag_hashed);
        for (TAG_t t : referencees)
            function(t, data);
    });
}

KV_API void BPM_ask_backreferences(TAG_t referencee, int maximum, int offset, int, TAG_t *tags, int, int *count)
{
    kv::boundary([&] {
        watch(BPM_WATCH_ASK, "BPM_ask_backreferences", nullptr, referencee);
        if (maximum < 0)
            KV_RAISE(620004, "Negative maximum number of returned references (%d) forbidden", maximum);
        if (offset < 0)
            KV_RAISE(620003, "Negative offset (%d) forbidden", offset);
        require_root();
        // The loop runs over the whole list even when no more tags are stored, so the count handed
        // back is the total number of references, and 0 for a tag without an entry.
        int i = 0;
        if (Entry *e = find_entry(referencee))
            for (const Backpointer *bp = e->backpointers; bp; bp = bp->next, ++i)
                if (i >= offset && i < maximum)
                    tags[i - offset] = top_tag(bp->referencer);
        *count = i;
    });
}

KV_API kv_logical BPM_check_structures(kv_logical quiet, kv_logical check_tags)
{
    return kv::boundary([&]() -> kv_logical {
        require_root();
        /* Each failure: false when quiet, else an internal error. */
#define BPM_FAIL(...)                                                                                                  \
    do {                                                                                                               \
        if (quiet)                                                                                                     \
            return false;                                                                                              \
        KV_INTERNAL(__VA_ARGS__);                                                                                      \
    } while (0)
        const ModuleRoot *r = bs.root;
        int entries = 0;
        for (int i = 0; i < r->current_table_size; ++i) {
            for (const Entry *e = slots()[i]; e; e = e->next) {
                ++entries;
                const TAG_t tag = e->tag_hashed;
                // Must be the slot the entry was found in; otherwise find_entry would miss it.
                const int k = int(tag & uint32_t(r->hash_mask));
                if (k != i)
                    BPM_FAIL("Mismatched hash value %d instead of %d for tag %u", k, i, tag);
                if (check_tags && !TAG_allocated_tag(tag))
                    BPM_FAIL("Invalid tag %u in hash tables", tag);
                if (!e->backpointers)
                    BPM_FAIL("tag %u is in BPM but has no internal data structures", tag);
                // Compares each entry with those before it in the same chain. That is enough to
                // find a tag with two entries, because the slot test above has already tied a tag
                // to one chain. The cost is quadratic in the chain length.
                for (const Entry *o = slots()[i]; o != e; o = o->next) {
                    if (o->next == e->next)
                        BPM_FAIL("loop in hash table chain: elements &%p and &%p have the same successor",
                                 static_cast<const void *>(o), static_cast<const void *>(e));
                    if (o->tag_hashed == tag)
                        BPM_FAIL("tag %u has two entries in hash table", tag);
                    if (o->backpointers == e->backpointers)
                        BPM_FAIL("tag %u and tag %u sharing internal BPM data", o->tag_hashed, tag);
                }
                for (const Backpointer *bp = e->backpointers; bp; bp = bp->next)
                    for (const Backpointer *o = e->backpointers; o != bp; o = o->next)
                        if (o->next == bp->next)
                            BPM_FAIL("loop in backpointer list chain: elements &%p and &%p have the same successor",
                                     static_cast<const void *>(o), static_cast<const void *>(bp));
            }
        }
        // Compares the count kept by entry_for_add and delete_entry, which decides when the table
        // grows, with the entries actually met.
        if (entries != r->current_entry_count)
            BPM_FAIL("Error in BPM statistics: BPM currently stores information for %d tags, not %d",
                     r->current_entry_count, entries);
#undef BPM_FAIL
        return true;
    });
}

KV_API void BPM_ask_statistics(BPM_statistics_t *s)
{
    kv::boundary([&] {
        require_root();
        *s = BPM_statistics_t{};
        // The totals and longest lengths come from walking the table, while the entry count, size
        // and growths are copied from the root. BPM_check_structures is the one that compares the
        // kept count with the chains.
        const ModuleRoot *r = bs.root;
        for (int i = 0; i < r->current_table_size; ++i) {
            int chain = 0;
            for (const Entry *e = slots()[i]; e; e = e->next) {
                ++chain;
                int list = 0;
                for (const Backpointer *bp = e->backpointers; bp; bp = bp->next)
                    ++list;
                s->total_backpointers += list;
                s->longest_list = std::max(s->longest_list, list);
            }
            s->longest_chain = std::max(s->longest_chain, chain);
        }
        s->entry_count = r->current_entry_count;
        s->table_size = r->current_table_size;
        s->number_of_growths = r->number_of_growths;
    });
}

KV_API void BPM_custom_print_statistics(FILE *stream, BPM_print_fn_t print)
{
    BPM_statistics_t s;
    // Fills every field before anything is printed; without a root it raises 620002 and no heading
    // appears.
    BPM_ask_statistics(&s);
    print(stream, "\n\nBackpointer Manager Statistics\n");
    print(stream, "==============================\n");
    print(stream, "Number of backreferences stored %d\n", s.total_backpointers);
    print(stream, "Most backreferences from a single tag %d\n", s.longest_list);
    print(stream, "Number of tags with backreferences %d\n", s.entry_count);
    print(stream, "Hashtable size %d\n", s.table_size);
    print(stream, "Longest hashtable chain %d\n", s.longest_chain);
    print(stream, "Number of times hashtable grown %d\n", s.number_of_growths);
}

KV_API void BPM_watch_tag(TAG_t tag, int flags)
{
    for (Watch &w : bs.watches)
        if (w.tag == tag) {
            // The new flags replace the old ones and are not combined with them, and the watch
            // keeps its place. So each tag has at most one watch.
            w.flags = flags;
            return;
        }
    // Put at the front because watch() stops at the first match: the newest watch takes
    // precedence.
    bs.watches.insert(bs.watches.begin(), Watch{tag, flags});
}

KV_API void BPM_unwatch_tag(TAG_t tag)
{
    // Does nothing when the tag is not watched.
    std::erase_if(bs.watches, [tag](const Watch &w) { return w.tag == tag; });
}

KV_API void BPM_list_watched_tags(int *count, TAG_t **tags, int **flags)
{
    const int n = int(bs.watches.size());
    *count = n;
    *tags = nullptr;
    *flags = nullptr;
    // With no watches the count is 0 and both arrays stay null. Otherwise they come from SM_alloc
    // and the module keeps no pointer to them, so freeing them falls to the caller.
    if (n == 0)
        return;
    *tags = static_cast<TAG_t *>(SM_alloc(n * int(sizeof(TAG_t))));
    *flags = static_cast<int *>(SM_alloc(n * int(sizeof(int))));
    // Entry i of both arrays describes the same watch, newest first.
    for (int i = 0; i < n; ++i) {
        (*tags)[i] = bs.watches[size_t(i)].tag;
        (*flags)[i] = bs.watches[size_t(i)].flags;
    }
}

} // extern "C"
