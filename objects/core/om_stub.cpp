/*
 * Stubs and stub references: the objects that stand for objects not in memory, the record of
 * every slot that points to one, and the evaluation of such a reference once its target arrives.
 *
 * How it works
 *  - Stubs and stub references live in the stub chunks of object memory. A stub is locked for
 *    its whole life; each change unlocks it, logs it, changes it and locks it again.
 *  - Local stubs (root object set, no tag) hang from their root's local_file_stubs, newest first
 *    (next: older, prev: newer, null for the newest).
 *  - Inter-file stubs (no root, holding the absent object's tag) form one list from the world's
 *    inter_file_stubs: stubs without references in front, stubs with references at the back.
 *    The first stub's prev is the last, the last's next is null. A stub moves to the back on its
 *    first reference, to the front when it loses its last, and is then deleted (with its tag,
 *    and its TAG file when no tag is left there) unless it is being replaced (om_flags 0x0080).
 *  - A reference records object, slot offset, attribute, the target's version and the save
 *    history of the target's file as the referencing root knew it; new ones go to the front of
 *    the stub's list. Making one stores the stub (pointer slot) or its tag (tag slot) and marks
 *    the referencing object (0x0100, 0x0200); deleting one clears the slot.
 *  - Evaluation compares the recorded history with the save history of the target's root
 *    (its sorted_entries): the save that created the target (the first covering its object id),
 *    and up to four saves before it, must agree; then the recorded version is looked up among
 *    the saves. Every index into the recorded history is bounded by its length; a save missing
 *    from it makes the answer 1 (same object, version not confirmed).
 *  - Replacement sets every referencing slot through the reference store, asking the deleted
 *    handler where the target is not the object referenced. Handlers that keep changing the
 *    stub's references stop the replacement with an internal error after a bounded number of
 *    rounds.
 *
 * Process-global state: the reference handlers and the stub iterator (StubState).
 */
#include "objects/core/om_stub_internal.h"

#include "objects/access/om_checks_internal.h"
#include "objects/core/bpm_internal.h"
#include "objects/core/om_map_internal.h"
#include "objects/core/om_set_internal.h"

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om_access.h>
#include <torvo/om_meta.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_function.h>
#include <torvo/om_set.h>
#include <torvo/om_tag.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The handlers are kept by value, so a caller's struct need not outlive the call that sets them.
// The iterator points at the stub handed out last and is null both before the first step and after
// the end. OM__delete_inter_file_stub moves it when the stub it rests on goes away.
struct StubState {
    OM_ref_handlers_t handlers = {nullptr, nullptr};
    OM_stub_t *iterator = nullptr;
};
StubState st;

/* Rounds of a replacement in which the handlers changed the stub's references. */
constexpr int kMaxHandlerRounds = 1000;
/* Saves compared back from the one that created the target. */
constexpr int kComparedSaves = 5;

// The consistency checks guarded by this run only at a checking level above 0. At level 0 the same
// code continues without them, so no result may depend on a check having run.
bool checking() { return MACH__checking_level > 0; }

OM_object_t *header(const void *object) { return static_cast<OM_object_t *>(const_cast<void *>(object)); }

// The positive class id is required because the id may still be 0, and an object whose isa is 0
// would otherwise match. The address test comes last and demands that the object really lies in
// the stub chunks, so a matching isa alone is not enough.
bool is_stub(const void *object)
{
    return object && OM_stub_c > 0 && header(object)->isa == OM_stub_c && OM__is_stub_address(object);
}

bool is_reference(const void *object)
{
    return object && OM_stub_reference_c > 0 && header(object)->isa == OM_stub_reference_c &&
           OM__is_stub_address(object);
}

// A stub without a root is an inter-file one. This single test decides which list the stub is in,
// so root_object must be set before a local stub is linked or has references added.
bool inter_file(const OM_stub_t *stub) { return stub->root_object == nullptr; }
// While this bit is set, losing the last reference does not delete the stub, and
// OM__delete_unref_if_stubs passes it over. With checking on, adding a reference to such a stub is
// an internal error. The replacement and transfer routines set it before they call any handler.
bool being_replaced(const OM_stub_t *stub) { return (stub->om_flags & OM_pow2_flag) != 0; }

// Answers false for a null object, for a class id not yet assigned (0 or less) and for an object
// whose isa has no class record, so callers can test whatever pointer a lookup gave them.
bool derives(const void *object, int class_id)
{
    if (!object || class_id <= 0)
        return false;
    const OM_class_t *cls = OM__class_record(header(object)->isa);
    return cls && OM__derives_from(cls, class_id);
}

/* A change to a stub: unlocked, logged, changed, locked again. */
template <class F>
void change_stub(OM_stub_t *stub, F &&work)
{
    // The lock state found on entry is restored, not forced. A stub under construction is still
    // unlocked, so linking it into a list leaves it unlocked until its creator locks it.
    const bool locked = (stub->om_flags & OM_lock_flag) != 0;
    if (locked)
        OM_unlock_object(stub);
    // The object is logged before the work runs, because the log has to see the old contents. A
    // write made ahead of this call would not be undone correctly.
    OM__log_for_write(stub);
    work();
    if (locked)
        OM_lock_object(stub);
}

// The link is chosen by a member pointer, so next and prev share one path. Each call is a complete
// unlock, log, write and lock cycle, which is why list code can set several links of the same stub
// one after another.
void set_stub_link(OM_stub_t *stub, OM_stub_t *OM_stub_t::*link, OM_stub_t *value)
{
    change_stub(stub, [&] { stub->*link = value; });
}

// The list head is a field of the world object, so moving it is logged like a change to any other
// object; undoing then brings back the head together with the links.
void set_head(OM_stub_t *value)
{
    OM__log_for_write(OM_world);
    OM_world->inter_file_stubs = value;
}

/* ---- the world's list of inter-file stubs ---------------------------------------------------- */

void push_front(OM_stub_t *stub)
{
    OM_stub_t *head = OM_world->inter_file_stubs;
    if (!head) {
        set_stub_link(stub, &OM_stub_t::next, nullptr);
        // A lone stub is both first and last, so its prev is itself. This keeps the rule that the
        // first stub's prev is the last one, even with a single member.
        set_stub_link(stub, &OM_stub_t::prev, stub);
    } else {
        set_stub_link(stub, &OM_stub_t::next, head);
        // The old head's prev is the last stub, and the new head must inherit it before the next
        // line overwrites it with the new stub. For a list A, B with N pushed in front: N.prev
        // becomes B, then A.prev becomes N.
        set_stub_link(stub, &OM_stub_t::prev, head->prev);
        set_stub_link(head, &OM_stub_t::prev, stub);
    }
    set_head(stub);
}

// Finds the end in one step through the head's prev, without walking the list. For A, B and a new
// C: B.next is C, C.prev is B, C.next is null and A.prev is C. The head itself does not move, so
// the world is not logged unless the list was empty.
void push_back(OM_stub_t *stub)
{
    OM_stub_t *head = OM_world->inter_file_stubs;
    if (!head) {
        push_front(stub);
        return;
    }
    // The old last stub has to be read before the head's prev is overwritten below, since that
    // field is the only direct way to it.
    OM_stub_t *last = head->prev;
    set_stub_link(last, &OM_stub_t::next, stub);
    set_stub_link(stub, &OM_stub_t::prev, last);
    set_stub_link(stub, &OM_stub_t::next, nullptr);
    set_stub_link(head, &OM_stub_t::prev, stub);
}

// Takes a stub out of the world's list while keeping the head's prev on the last member. The stub
// must be in the list. Its own links end up null, so it can be pushed again at once or freed.
void unlink_inter_file(OM_stub_t *stub)
{
    OM_stub_t *head = OM_world->inter_file_stubs;
    if (stub == head) {
        OM_stub_t *next = stub->next;
        // The new head takes over the pointer to the last stub. With A, B and A removed, A.prev is
        // B, so B.prev becomes B, the form of a single-member list. With no next, the list simply
        // becomes empty.
        if (next)
            set_stub_link(next, &OM_stub_t::prev, stub->prev == stub ? next : stub->prev);
        set_head(next);
    } else {
        // A stub that is not the head has a real predecessor in prev. When the removed stub was
        // the last one, the head's prev moves back to that predecessor: for A, B, C without C,
        // A.prev becomes B.
        set_stub_link(stub->prev, &OM_stub_t::next, stub->next);
        if (stub->next)
            set_stub_link(stub->next, &OM_stub_t::prev, stub->prev);
        else
            set_stub_link(head, &OM_stub_t::prev, stub->prev);
    }
    set_stub_link(stub, &OM_stub_t::next, nullptr);
    set_stub_link(stub, &OM_stub_t::prev, nullptr);
}

void move_to_back(OM_stub_t *stub)
{
    unlink_inter_file(stub);
    push_back(stub);
}

void move_to_front(OM_stub_t *stub)
{
    unlink_inter_file(stub);
    push_front(stub);
}

/* ---- freeing --------------------------------------------------------------------------------- */

/* Frees an object of the stub chunks (a stub or a stub reference), lowering its class's count. */
void free_chunk_object(void *object)
{
    // The object is unlocked and the count of its class lowered before the memory is released,
    // since both steps still read its header. Stubs and stub references share one fixed cell size,
    // so the same size is right for both.
    OM_object_t *o = header(object);
    if (o->om_flags & OM_lock_flag)
        OM_unlock_object(object);
    OM__note_object_count(object, o->isa, -1);
    OM__free(object, om::kStubSize, false);
}

// A reference with a null prev is the first of the stub's list, so the stub itself changes and
// must go through change_stub. References are not locked as stubs are: logging them is enough
// before their links are written. The removed reference keeps its old links, as it is freed next.
void unlink_reference(OM_stub_t *stub, OM_stub_reference_t *ref)
{
    if (ref->prev) {
        OM__log_for_write(ref->prev);
        ref->prev->next = ref->next;
    } else {
        change_stub(stub, [&] { stub->referencers = ref->next; });
    }
    if (ref->next) {
        OM__log_for_write(ref->next);
        ref->next->prev = ref->prev;
    }
}

/* Frees a reference; an inter-file stub that loses its last one moves to the front. */
void free_reference(OM_stub_t *stub, OM_stub_reference_t *ref)
{
    // The slot in the referencing object is left as it is, and the stub is not deleted even if
    // this was its last reference. Callers clear or overwrite the slot themselves and decide about
    // the stub.
    unlink_reference(stub, ref);
    free_chunk_object(ref);
    if (!stub->referencers && inter_file(stub))
        move_to_front(stub);
}

/* Deletes a stub, its tag with it while it still owns one, and the tag's file when that file is
   left without tags. */
void destroy_stub(OM_stub_t *stub)
{
    // Tag and file are read first, because once the tag is deleted its file can no longer be asked
    // for. A stub whose OM_tag_flag was cleared beforehand goes away without touching the tag;
    // this is how a replacing object keeps it.
    TAG_file_t *file = nullptr;
    TAG_t tag = 0;
    if (stub->om_flags & OM_tag_flag) {
        tag = stub->tag;
        file = TAG_ask_file_id_of_tag(tag);
    }
    // An inter-file stub is only unlinked here, so its references must be gone already. The local
    // variant frees whatever references are left as part of its own unlinking.
    if (inter_file(stub)) {
        OM__delete_inter_file_stub(stub);
    } else {
        OM__delete_local_file_stub(stub);
    }
    // The file is dropped only when this was its last tag, so stubs of other objects of the same
    // file keep it alive. The stub's memory goes last, after both list and tag have let go of it.
    if (tag) {
        TAG_delete_tag(tag);
        if (file && TAG_ask_num_tags_in_file(file) == 0)
            TAG_delete_file(file);
    }
    free_chunk_object(stub);
}

/* ---- slots ----------------------------------------------------------------------------------- */

bool is_tag_attribute(const OM_attribute_t *att) { return att && att->type == OM_type_tag; }

// Slots are reached by byte offset in objects of any class, so the value is copied with memcpy,
// which does not depend on the static type or the alignment at that address.
template <class T>
T read_slot(const void *object, int offset)
{
    T v;
    std::memcpy(&v, static_cast<const char *>(object) + offset, sizeof v);
    return v;
}

// Logs the whole holder before writing. It changes only the bytes of the slot: keeping the stub's
// reference list, the holder's marks and the back-pointers in step is the caller's task.
template <class T>
void write_slot(void *object, int offset, T value)
{
    OM__log_for_write(object);
    std::memcpy(static_cast<char *>(object) + offset, &value, sizeof value);
}

void set_flags(void *object, uint16_t bits)
{
    // Nothing is logged or written when the bits are already there, which is the usual case for
    // the second and later references from one object. The marks are only added here, so one may
    // outlast the last reference it was set for.
    if ((header(object)->om_flags & bits) == bits)
        return;
    OM__log_for_write(object);
    header(object)->om_flags |= bits;
}

const char *class_name_of(const void *object) { return OM__class_name(OM__class_record(header(object)->isa)); }

// The check runs only at a positive checking level; otherwise the pointer is cast as it is. The
// format has to take exactly one pointer.
OM_stub_t *require_stub(void *stub, const char *format)
{
    if (checking() && !is_stub(stub))
        KV_INTERNAL(format, stub);
    return static_cast<OM_stub_t *>(stub);
}

// A reference is identified by the pair of holder and byte offset, since one object can refer to
// the same stub from several slots. The search is linear, so its cost grows with the number of
// references to the stub.
OM_stub_reference_t *find(OM_stub_t *stub, const void *object, int offset)
{
    for (OM_stub_reference_t *r = stub->referencers; r; r = r->next) {
        if (checking() && !is_reference(r))
            KV_INTERNAL("%p is not a stub reference", static_cast<void *>(r));
        if (r->object == object && r->offset == offset)
            return r;
    }
    return nullptr;
}

/* ---- save histories -------------------------------------------------------------------------- */

OM_file_history_t *history_of(void *history)
{
    // A null history passes and stays null. It is a valid state, meaning that nothing is known of
    // the target's file, and evaluate treats it like a history of length 0.
    if (checking() && history && header(history)->isa != OM_file_history_c)
        KV_INTERNAL("Assertion failed: file_history == NULL || OM_ask_object_class(file_history) == OM_file_history_c");
    return static_cast<OM_file_history_t *>(history);
}

/* Whether two saves agree: the cookies, and the save times where the cookie is 0. */
bool same_save(int32_t cookie_a, int32_t time_a, int32_t cookie_b, int32_t time_b)
{
    // Equal non-zero cookies agree whatever the times say: 7 at time 100 matches 7 at time 200.
    // Two zero cookies carry no information, so 0 at 100 matches 0 at 100 but not 0 at 200.
    return cookie_a == cookie_b && (cookie_a != 0 || time_a == time_b);
}

/* The first save whose highest object id covers the id (the saves' ids rise). */
int creating_save(const OM_root_object_t *root, int n, uint32_t id)
{
    // A binary search for the lower bound; n must be at least 1 and the last save must cover the
    // id, or the last index comes back wrongly as a match. With highest ids 10, 25, 40 and id 25:
    // mid 1 covers it, so hi is 1; mid 0 does not, so lo is 1, the answer.
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (OM__ask_nth_save(root, mid).max_object_id >= id)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

/* The save between first and last whose version is v, or -1. */
int save_of_version(const OM_root_object_t *root, int first, int last, int v)
{
    if (checking() && last > first && OM__ask_nth_save(root, last).version <= OM__ask_nth_save(root, first).version)
        KV_INTERNAL("Assertion failed: OM__ASK_NTH_AUDIT_ENTRY(root_object, top)->version > "
                    "OM__ASK_NTH_AUDIT_ENTRY(root_object, bottom)->version");
    // Versions must rise from first to last, but they may have gaps. With versions 2, 4, 7 at
    // indexes 0 to 2, looking for 4 gives 1, and looking for 5 tries index 1, then 2, and ends
    // with -1.
    int lo = first, hi = last;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int version = OM__ask_nth_save(root, mid).version;
        if (version == v)
            return mid;
        if (version < v)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Compares files by group, not by identity: both must have a file and belong to the same non-null
// group. Any missing link in the chain, such as a top object that is not storable or a root
// without a file, answers false, so evaluate goes on to compare versions.
bool same_file_group(const void *object, const OM_file_history_t *history)
{
    const void *top = OM_ask_top_object(object);
    if (!derives(top, OM_storable_object_c))
        return false;
    const OM_root_object_t *root = OM_ask_root_object(top);
    if (!root || !root->file_id || !history->file_id)
        return false;
    TAG_group_t *group = TAG_ask_group_of_file(root->file_id);
    return group && group == TAG_ask_group_of_file(static_cast<TAG_file_t *>(history->file_id));
}

/* The object id of a tagged object, also while its tag is handed over to a stub. */
uint32_t object_id_of(const void *object)
{
    const auto *t = static_cast<const OM_tagged_head_t *>(object);
    // With either flag set, the tag field holds a real tag and the id has to be asked from it.
    // With neither, the field holds the object id itself. Testing only OM_tag_flag would misread
    // an object whose tag is handed over to a stub.
    return (t->om_flags & (OM_tag_flag | OM_tag_to_stub_flag)) ? TAG_ask_sub_file_id_of_tag(t->tag) : t->tag;
}

// Returns 0 when the target is not the object referenced, 1 when it is but the version is not
// confirmed, and 2 when the reference is accepted as it stands. The tests run from cheap to costly
// and the order matters: the creating save is checked before versions, since a version number
// means nothing in a file with another past.
int evaluate(void *object, OM_file_history_t *h, int v, void *target)
{
    if (!target)
        return 0;
    // A target that is itself still a stub cannot be examined, and a recorded version of 0 asks
    // for no particular one, so both are accepted without looking at a history.
    if (is_stub(target) || v == 0)
        return 2;
    bool same;
    // Only versioned objects carry a version to compare. Other tagged objects count as the same
    // version, and objects without a tag need no further comparison.
    if (derives(target, OM_versioned_object_c))
        same = static_cast<OM_versioned_head_t *>(target)->major_version == v;
    else if (derives(target, OM_tagged_object_c))
        same = true;
    else
        return 2;
    const int hn = h ? OM__history_length(h) : 0;
    // Without a recorded history, only the version comparison is left. The answer is then 1 or 2,
    // so a reference made without a history is not reported as deleted here unless its target is
    // null.
    if (hn == 0)
        return same ? 2 : 1;

    const OM_root_object_t *root = OM_ask_root_object(target);
    if (!root)
        KV_INTERNAL("evaluate ref state object &%p has no root object", target);
    const int n = OM__count_saves(root);
    if (n == 0) /* no save to compare with: nothing can tell */
        return same ? 2 : 1;
    const uint32_t id = object_id_of(target);
    // An id above the highest one of the last save belongs to no save at all, so it cannot be the
    // saved object the reference meant. This test also gives creating_save the covering last save
    // that it needs.
    if (id > OM__ask_nth_save(root, n - 1).max_object_id)
        return 0;
    const int i = creating_save(root, n, id);

    /* The creating save and the ones before it must be the history's; a save the history lacks
       leaves the answer at 1 unless a save it has disagrees. */
    bool missing = false;
    // Goes back from the creating save over at most five saves, stopping at the first one of the
    // file. With i at 7, saves 7, 6, 5, 4 and 3 are compared. With i at 4 and a history of 3,
    // saves 4 and 3 count as missing while 2, 1 and 0 are still compared, and one mismatch gives
    // 0.
    for (int k = i; k >= 0 && k > i - kComparedSaves; --k) {
        if (k >= hn) {
            missing = true;
            continue;
        }
        const OM__save_record e = OM__ask_nth_save(root, k);
        if (!same_save(OM__history_cookie(h, k), OM__history_time(h, k), e.magic_cookie, e.save_time))
            return 0;
    }
    if (checking() && v < 1)
        KV_INTERNAL("Assertion failed: version >= 1");
    if (!same || missing)
        return 1;
    if (same_file_group(object, h))
        return 2;
    // The recorded version is older than the save that first contained the object, so no later
    // save can be matched to it and the answer rests on the comparison already made. A version
    // above the last save's is the opposite case: this file has not reached it, so it stays
    // unconfirmed.
    if (v < OM__ask_nth_save(root, i).version)
        return 2;
    if (v > OM__ask_nth_save(root, n - 1).version)
        return 1;
    // The search starts at the creating save, since earlier saves were excluded above. A version
    // lying in a gap between saves gives -1 and is accepted. A save found beyond the history's end
    // cannot be compared, so it gives 1.
    const int j = save_of_version(root, i, n - 1, v);
    if (j < 0)
        return 2;
    if (j >= hn)
        return 1;
    return OM__history_cookie(h, j) == OM__ask_nth_save(root, j).magic_cookie ? 2 : 1;
}

/* ---- the histories set of a root ------------------------------------------------------------- */

const void *file_of(const void *history) { return static_cast<const OM_file_history_t *>(history)->file_id; }

// Both comparisons answer 0 for a match, in the manner of strcmp. A history is keyed by its file
// alone, so a set holds at most one history for each file.
int history_lookup_compare(const void *file_id, const void *member) { return file_of(member) != file_id; }
int history_compare(const void *history, const void *member) { return file_of(member) != file_of(history); }
// This must give the same value for a file as history_hash gives for a history of that file, or
// lookups by file would search the wrong cells. Both hash the address of the file with the same
// modulus, so a history's file_id must not change while it is in a set.
unsigned history_key_hash(const void *file_id) { return MACH_hash_address(file_id, 0x7FFFFFFF); }
unsigned history_hash(const void *history) { return MACH_hash_address(file_of(history), 0x7FFFFFFF); }

constexpr const char *kLookupCompare = "OM__file_history_lookup_compare";
constexpr const char *kCompare = "OM__file_history_compare";
constexpr const char *kKeyHash = "OM__file_history_key_hash";
constexpr const char *kHash = "OM__file_history_hash";
constexpr int kHistoriesInitialSize = 16;

void *create_histories_set(const void *near_object)
{
    return OM_create_2hash_set(near_object, kLookupCompare, history_lookup_compare, kCompare, history_compare,
                               kKeyHash, history_key_hash, kHash, history_hash, kHistoriesInitialSize);
}

// With create false, this only reads and may return null. With create true, the set is built first
// and the root is logged just before the field is written, so a root that refers to no other file
// carries no empty set.
void *histories_of(OM_root_object_t *root, bool create)
{
    if (!root->referenced_save_histories && create) {
        void *set = create_histories_set(root);
        OM__log_for_write(root);
        root->referenced_save_histories = set;
    }
    return root->referenced_save_histories;
}

OM_file_history_t *find_history(OM_root_object_t *root, const void *file_id)
{
    void *set = histories_of(root, false);
    return set ? static_cast<OM_file_history_t *>(OM_lookup_in_2hash_set(set, file_id)) : nullptr;
}

void insert_history(OM_root_object_t *root, OM_file_history_t *history, const char *failure)
{
    // The insertion answers with a non-null value when it did not add the history, as when one for
    // that file is already present. Callers therefore look with find_history first, and a refusal
    // here is an internal error.
    if (OM_insert_into_2hash_set(histories_of(root, true), history))
        KV_INTERNAL(failure, history->file_id);
}

/* Sets a history's pairs. */
void set_pairs(OM_file_history_t *h, const std::vector<int> &times, const std::vector<int> &cookies)
{
    // Both arrays are emptied first, so a shorter new history leaves no old pairs behind the new
    // ones. For no saves, the function ends there with length 0. The two vectors must be equally
    // long, as entry k of each describes the same save.
    OM_set_array_length(h, ATT_save_time, 0, 0, nullptr);
    OM_set_array_length(h, ATT_magic_cookie, 0, 0, nullptr);
    if (cookies.empty())
        return;
    OM_set_ints(h, ATT_save_time, 0, int(times.size()), times.data());
    OM_set_ints(h, ATT_magic_cookie, 0, int(cookies.size()), cookies.data());
}

/* Sets a history to all saves of a root. */
void set_pairs_from_saves(OM_file_history_t *h, const OM_root_object_t *root)
{
    std::vector<int> times, cookies;
    for (int k = 0, n = OM__count_saves(root); k < n; ++k) {
        const OM__save_record e = OM__ask_nth_save(root, k);
        times.push_back(e.save_time);
        cookies.push_back(e.magic_cookie);
    }
    set_pairs(h, times, cookies);
}

// The new history belongs to no set yet. The caller either inserts it into a root's set or deletes
// it after use, as OM_replace_reference does with its temporary one.
OM_file_history_t *new_history(void *file_id)
{
    auto *h = static_cast<OM_file_history_t *>(OM_create_object(OM_file_history_c));
    OM__log_for_write(h);
    h->file_id = file_id;
    return h;
}

/* Makes a stub reference for every slot of the referencer's object (and of the subobjects it
   holds, and of the arrays it owns) that holds the target or its tag. */
void stub_slots_of(void *referencer, void *object, TAG_t tag, void *target, OM_root_object_t *target_root)
{
    static const int kTypes[] = {OM_type_pointer, OM_type_tag};
    // Subobjects are gathered during the walk and visited after it, so the slot iterator is
    // finished before the recursion starts. The referencer stays the outermost object throughout,
    // since its root decides which set of histories is used.
    std::vector<void *> subobjects;
    OM_att_slot_iterator_t it;
    for (void *slot = OM_iter_first_att_slot(object, 2, kTypes, 0, &it); slot; slot = OM_iter_next_att_slot(&it)) {
        auto *att = static_cast<OM_attribute_t *>(it.class_record->flat_attributes->values()[it.attribute_position]);
        // For an element of an owned array, the holder is the array object, not the object that
        // owns it, and the offset counts from the start of that array. References must record this
        // pair, because the slot is later written through it.
        void *holder = object;
        if (it.in_array)
            holder = read_slot<void *>(object, att->offset + it.element_position * int(sizeof(void *)));
        const int offset = int(static_cast<char *>(slot) - static_cast<char *>(holder));
        if (it.type == OM_type_pointer) {
            void *value = read_slot<void *>(slot, 0);
            // The test for a null target keeps empty slots from matching a target that is not in
            // memory; only tag slots can match then. Subobjects that are already stubs are not
            // descended into, as they have no slots of their own to visit.
            if (target && value == target)
                OM_create_stub_ref_for_object(referencer, holder, offset, target_root, tag, target, att);
            else if (value && (att->properties & OM_prop_subobject) && !is_stub(value))
                subobjects.push_back(value);
        } else if (read_slot<TAG_t>(slot, 0) == tag) {
            OM_create_stub_ref_for_object(referencer, holder, offset, target_root, tag, target, att);
        }
    }
    for (void *sub : subobjects)
        stub_slots_of(referencer, sub, tag, target, target_root);
}

/* The object whose slot a reference records, for back-pointers and ownership: the owner of a
   reference array, else the object itself. */
void *referencer_of(void *holder)
{
    if (derives(holder, OM_reference_vla_c))
        return static_cast<OM_pointer_vla_t *>(holder)->reference_vla_owner;
    return holder;
}

/* Whether two histories agree on their first n saves. */
bool histories_agree(const OM_file_history_t *x, const OM_file_history_t *y, int n)
{
    // The caller must keep n within the length of both histories, since the cookies are read
    // without a bound check. For n of 0 the answer is true.
    for (int k = 0; k < n; ++k)
        if (!same_save(OM__history_cookie(x, k), OM__history_time(x, k), OM__history_cookie(y, k),
                       OM__history_time(y, k)))
            return false;
    return true;
}

void *action_value(int action)
{
    // Leaving the slot alone has no value of its own, so that action is an internal error here;
    // transfer_reference deals with it before asking for a value.
    switch (action) {
    case OM_ref_action_tombstone:
        return OM_world->tombstone;
    case OM_ref_action_null:
        return nullptr;
    default:
        KV_INTERNAL("Unknow ref action %d", action);
    }
}

/* Moves one reference of a stub of the old file to the file that replaces it in the root. */
void transfer_reference(OM_root_object_t *root, OM_stub_t *stub, OM_stub_reference_t *ref, TAG_file_t *new_file)
{
    OM_file_history_t *old_h = history_of(ref->file_ref_history);
    OM_file_history_t *new_h = find_history(root, new_file);
    // When the root has no history for the new file yet, the old file's history is copied for it.
    // The two then agree trivially, and later references from this root to the new file find the
    // copy.
    if (!new_h && old_h)
        new_h = OM__copy_file_history(root, old_h, new_file);
    if (checking() && new_h && new_h == old_h)
        KV_INTERNAL("Assertion failed: new_file_history == NULL || new_file_history != old_ref->file_ref_history");
    change_stub(stub, [&] { stub->om_flags |= OM_pow2_flag; });

    const TAG_t old_tag = stub->tag;
    void *holder = ref->object;
    const int offset = ref->offset;
    OM_attribute_t *att = ref->attribute;
    const bool tag_slot = is_tag_attribute(att);
    const int version = ref->version;
    // Only saves known to both histories and not later than the referenced version are compared.
    // With lengths 6 and 4 and version 3, the first 3 saves must agree. A save after the
    // referenced version may differ, because the reference does not depend on it.
    int n = OM__history_length(old_h);
    if (OM__history_length(new_h) < n)
        n = OM__history_length(new_h);
    if (version < n)
        n = version;
    // Two missing histories agree, but one missing against one present does not: there is nothing
    // to show that the new file descends from the old one, so the reference is treated as deleted.
    const bool agree = (!old_h && !new_h) || (old_h && new_h && histories_agree(old_h, new_h, n));

    TAG_t new_tag = 0;
    void *new_object = nullptr;
    int state = 0;
    if (agree) {
        const uint32_t sub_file_id = TAG_ask_sub_file_id_of_tag(old_tag);
        new_tag = TAG_ask_tag_of_handle_info_tol(new_file, sub_file_id);
        // A target not yet in memory gets a tag and a stub of its own in the new file, provided a
        // history exists to judge it by later. The stub starts without references and gains this
        // one further down.
        if (!new_tag && new_h && TAG_ask_load_state_of_file_id(new_file) != 0) {
            new_tag = TAG_create_tag_for_pointer(new_file, sub_file_id, uint32_t(version), nullptr);
            TAG_set_tag_pointer(new_tag, OM__create_inter_file_stub(new_tag));
        }
        if (new_tag) {
            new_object = TAG_ask_pointer_of_tag(new_tag);
            state = evaluate(holder, new_h, version, new_object);
        }
    }
    int action = OM_ref_action_leave;
    // The deleted handler is asked in two cases: no counterpart was found in the new file, or one
    // was found that evaluates to another object. Leaving the slot alone then means keeping the
    // old stub in the first case but taking the new object in the second.
    if (!new_tag || state == 0)
        action = OM__ref_deleted(holder, offset, tag_slot, old_tag);
    if (!new_tag && action == OM_ref_action_leave) {
        /* Nothing replaces the target: the slot keeps the stub and so its reference. */
        change_stub(stub, [&] { stub->om_flags &= uint16_t(~OM_pow2_flag); });
        return;
    }
    const bool resolved = new_tag && state != 0;
    // A resolved target goes into the slot as it is. An unresolved one goes in only if the handler
    // said to leave it; otherwise the handler's action decides between null and the tombstone.
    void *value = new_tag && (resolved || action == OM_ref_action_leave) ? new_object : action_value(action);
    TAG_t value_tag = 0;
    if (value == new_object && new_tag)
        value_tag = new_tag;
    else if (value)
        value_tag = OM_world->tombstone_tag;

    // The old reference is freed before the slot is overwritten, and everything needed from it was
    // copied above. If the new value is a stub, creating its reference writes the slot once more
    // and marks the holder.
    free_reference(stub, ref);
    if (tag_slot)
        write_slot<TAG_t>(holder, offset, value_tag);
    else
        write_slot<void *>(holder, offset, value);
    if (value && is_stub(value))
        OM__create_stub_reference(holder, offset, static_cast<OM_stub_t *>(value), version, att, new_h);
    void *referencer = referencer_of(holder);
    // The back-pointer is moved from the old tag to the new one. It belongs to the owner of a
    // reference array, not to the array. The tombstone gets no back-pointer, as it stands for no
    // particular object.
    if ((att->properties & OM_prop_two_way) && BPM_has_reference_p(referencer, old_tag, att)) {
        BPM__remove(referencer, old_tag, att);
        if (value_tag && value_tag != OM_world->tombstone_tag)
            BPM__add(referencer, value_tag, att);
    }
    if (value && value == new_object && !is_stub(value) && resolved)
        OM__ref_resolved(holder, offset, tag_slot, state, version, new_h);
    // The stub may have no references left at this point but is not deleted here.
    // OM_transfer_stubs sweeps such stubs once all tags are done, and the sweep can see this one
    // only because the mark is cleared now.
    change_stub(stub, [&] { stub->om_flags &= uint16_t(~OM_pow2_flag); });
}

/* The file that a root object group gives through its public method 55, or null. */
TAG_file_t *group_file(void *group)
{
    constexpr int kFileSlot = 55;
    const OM_class_t *cls = group ? OM__class_record(header(group)->isa) : nullptr;
    if (!cls || !(cls->state & OM_class_state_methodic))
        return nullptr;
    struct Methodic {
        int16_t isa;
        uint16_t om_flags;
        OM_descriptor_word_t *om_method_descriptor;
    };
    // The method table pointer follows the common header only in classes marked as methodic, so
    // the class state is tested before the object is read through this layout. An empty table
    // entry gives null, which makes OM_replace_reference return without a change.
    OM_descriptor_word_t *table = static_cast<const Methodic *>(group)->om_method_descriptor;
    if (!table || !table[kFileSlot])
        return nullptr;
    return reinterpret_cast<TAG_file_t *(*)(void *)>(table[kFileSlot])(group);
}

/* The stub a tag names: the one it names already, or a new one that takes the tag over from the
   object (announced as a pointer change of the tag). */
OM_stub_t *stub_taking_tag(TAG_t tag, void *target)
{
    void *now = TAG_allocated_tag(tag) ? TAG_ask_pointer_of_tag(tag) : nullptr;
    OM_stub_t *stub = nullptr;
    // The tag may already point at its stub, as happens for the second and later slots that refer
    // to one object. Reusing it collects all references to the tag on a single stub.
    if (is_stub(now) && static_cast<OM_stub_t *>(now)->tag == tag) {
        stub = static_cast<OM_stub_t *>(now);
    } else if (now) {
        if (target && now != target)
            KV_INTERNAL("Tag %u resolves to 0x%p, but referenced_object resolves to 0x%p", tag, now, target);
        // The object gives up its tag in a fixed order: the change is announced, the object's flag
        // switches from owning the tag to having lent it to a stub, the stub is created, the tag
        // is pointed at it and the end is announced. The flag lets object_id_of still read the tag
        // and lets a later replacement give it back.
        TAG_before_replace_pointer(tag);
        OM__log_for_write(now);
        header(now)->om_flags = uint16_t((header(now)->om_flags & ~OM_tag_flag) | OM_tag_to_stub_flag);
        stub = OM__create_inter_file_stub(tag);
        TAG_set_tag_pointer(tag, stub);
        TAG_after_replace_pointer(tag);
    } else {
        stub = OM__create_inter_file_stub(tag);
        TAG_set_tag_pointer(tag, stub);
    }
    return stub;
}

} // namespace

OM_stub_t *OM__stub_of_tag(TAG_t tag, void *target) { return stub_taking_tag(tag, target); }

// Makes a reference without a save history, so a later evaluation can compare nothing but
// versions. The version recorded is that of the tag at this moment.
OM_stub_reference_s *OM__create_stub_ref_unrooted(void *holder, int offset, TAG_t tag, void *target,
                                                  OM_attribute_s *attribute)
{
    return OM__create_stub_reference(holder, offset, stub_taking_tag(tag, target), int(TAG_ask_version_of_tag(tag)),
                                     attribute, nullptr);
}

void OM__destroy_stub(OM_stub_t *stub)
{
    // The references of an inter-file stub are freed here because its unlinking does not do so.
    // Their slots are not cleared, so the holders still contain the stub's address or tag
    // afterwards and must be dealt with by the caller.
    if (inter_file(stub)) {
        while (stub->referencers)
            free_reference(stub, stub->referencers);
    }
    destroy_stub(stub);
}

// The names declared here must be the ones given to the set in create_histories_set, since a set
// stores its functions by registered name along with a cached pointer.
void OM__init_stubs()
{
    OM_declare_function(kLookupCompare, reinterpret_cast<OM_fn_t>(history_lookup_compare));
    OM_declare_function(kCompare, reinterpret_cast<OM_fn_t>(history_compare));
    OM_declare_function(kKeyHash, reinterpret_cast<OM_fn_t>(history_key_hash));
    OM_declare_function(kHash, reinterpret_cast<OM_fn_t>(history_hash));
}

/* ---- the save history of a root, read through its entries' attributes ------------------------ */

int OM__count_saves(const OM_root_object_t *root)
{
    if (!root || !root->sorted_entries)
        return 0;
    return OM_ask_array_length(root, ATT_sorted_entries, 0, nullptr);
}

// The save number counts from 0 and must be below OM__count_saves. The values are read through
// attributes, so every call costs several attribute accesses; loops here fetch the record once and
// keep it.
OM__save_record OM__ask_nth_save(const OM_root_object_t *root, int n)
{
    void *entry = nullptr;
    OM_ask_pointers(root, ATT_sorted_entries, n, 1, &entry);
    if (!entry)
        KV_INTERNAL("save %d of root object &%p has no entry", n, static_cast<const void *>(root));
    return OM__save_record{OM_ask_int(entry, ATT_save_time), OM_ask_int(entry, ATT_magic_cookie),
                           uint32_t(OM_ask_int(entry, ATT_max_object_id)), OM_ask_int(entry, ATT_version)};
}

// The cookie array alone defines the length. A null history or one without cookies has length 0,
// so callers need no separate null test before they bound an index.
int OM__history_length(const OM_file_history_t *history)
{
    return history && history->magic_cookie ? history->magic_cookie->number_of_elements : 0;
}

// There is no bound check here: k must be below OM__history_length. OM__history_time is more
// lenient and gives 0 for a null or shorter array, though a negative k is not caught there either.
int32_t OM__history_cookie(const OM_file_history_t *history, int k) { return history->magic_cookie->values()[k]; }

int32_t OM__history_time(const OM_file_history_t *history, int k)
{
    const OM_int_vla_t *times = history->save_time;
    return times && k < times->number_of_elements ? const_cast<OM_int_vla_t *>(times)->values()[k] : 0;
}

void *OM__referenced_histories_of(OM_root_object_t *root) { return histories_of(root, true); }

extern "C" {

KV_API kv_logical OM_is_stub(const void *object) { return is_stub(object) ? 1 : 0; }

KV_API kv_logical OM__is_inter_file_stub(const void *object)
{
    return is_stub(object) && inter_file(static_cast<const OM_stub_t *>(object)) ? 1 : 0;
}

KV_API int OM_ask_stub_object_class(const void *stub) { return static_cast<const OM_stub_t *>(stub)->object_class; }

/* ---- stub lists ------------------------------------------------------------------------------ */

KV_API OM_stub_t *OM__create_inter_file_stub(TAG_t tag)
{
    return kv::boundary([&] {
        auto *stub = static_cast<OM_stub_t *>(OM__alloc_stub_object(OM_stub_c));
        OM__log_for_write(stub);
        stub->tag = tag;
        stub->object_class = -1;
        if (tag)
            stub->om_flags |= OM_tag_flag;
        // The stub has no references yet, so it belongs in front. It is linked before it is
        // locked, which is possible because change_stub keeps an unlocked stub unlocked. The tag
        // is not pointed at the stub here; the caller does that with TAG_set_tag_pointer.
        push_front(stub);
        OM_lock_object(stub);
        return stub;
    });
}

KV_API OM_stub_t *OM__create_local_file_stub(OM_root_object_t *root, uint32_t number)
{
    return kv::boundary([&] {
        auto *stub = static_cast<OM_stub_t *>(OM__alloc_stub_object(OM_stub_c));
        OM__log_for_write(stub);
        // Setting the root first is what makes this a local stub. The list hangs from the root,
        // newest first, and the previous newest gets its prev link, while the new stub's null prev
        // marks it as the head.
        stub->root_object = root;
        stub->save_label = int32_t(number);
        stub->object_class = -1;
        OM_stub_t *newest = root->local_file_stubs;
        stub->next = newest;
        if (newest)
            set_stub_link(newest, &OM_stub_t::prev, stub);
        OM__log_for_write(root);
        root->local_file_stubs = stub;
        OM_lock_object(stub);
        return stub;
    });
}

KV_API void OM__delete_inter_file_stub(OM_stub_t *stub)
{
    kv::boundary([&] {
        // The iterator steps back so that its next step reaches the stub after the deleted one.
        // With A, B, C and the iterator on B, it moves to A and continues with C. If the head is
        // deleted it becomes null, and the next step starts at the new head. This must precede the
        // unlinking, which clears prev.
        if (st.iterator == stub)
            st.iterator = stub == OM_world->inter_file_stubs ? nullptr : stub->prev;
        unlink_inter_file(stub);
    });
}

KV_API void OM__delete_local_file_stub(OM_stub_t *stub)
{
    kv::boundary([&] {
        OM_root_object_t *root = stub->root_object;
        // A null prev means this stub is the head of its root's list, so the root is changed
        // instead of a neighbour. Unlike the inter-file list, this one has no link from the first
        // stub to the last.
        if (stub->prev)
            set_stub_link(stub->prev, &OM_stub_t::next, stub->next);
        else if (root && root->local_file_stubs == stub) {
            OM__log_for_write(root);
            root->local_file_stubs = stub->next;
        }
        if (stub->next)
            set_stub_link(stub->next, &OM_stub_t::prev, stub->prev);
        set_stub_link(stub, &OM_stub_t::next, nullptr);
        set_stub_link(stub, &OM_stub_t::prev, nullptr);
        while (stub->referencers)
            free_reference(stub, stub->referencers);
    });
}

KV_API void OM__delete_unref_if_stubs(void)
{
    kv::boundary([] {
        OM_stub_t *stub = OM_world->inter_file_stubs;
        // Stubs without references stand at the front, so the sweep ends at the first one that has
        // any. The next stub is read before the deletion frees the current one. A stub under
        // replacement is passed over, not treated as the end.
        while (stub && !stub->referencers) {
            OM_stub_t *next = stub->next;
            if (!being_replaced(stub))
                destroy_stub(stub);
            stub = next;
        }
    });
}

/* ---- stub references ------------------------------------------------------------------------- */

KV_API OM_stub_reference_t *OM__create_stub_reference(void *object, int offset, OM_stub_t *stub, int version,
                                                      OM_attribute_t *att, OM_file_history_s *history)
{
    return kv::boundary([&] {
        if (checking()) {
            if (!att)
                KV_INTERNAL("Assertion failed: att != NULL");
            if (att->type != OM_type_tag && att->type != OM_type_pointer)
                KV_INTERNAL("Assertion failed: att->type == OM_type_tag || att->type == OM_type_pointer");
            if (being_replaced(stub))
                KV_INTERNAL("Seem to be creating a reference to stub &%p while it is being replaced",
                            static_cast<void *>(stub));
        }
        auto *ref = static_cast<OM_stub_reference_t *>(OM__alloc_stub_object(OM_stub_reference_c));
        OM__log_for_write(ref);
        // The new reference goes to the front, and whether there was one before is remembered in
        // first. Only the step from none to one moves an inter-file stub to the back; later
        // references leave its place unchanged.
        OM_stub_reference_t *first = stub->referencers;
        ref->next = first;
        if (first) {
            OM__log_for_write(first);
            first->prev = ref;
        }
        change_stub(stub, [&] { stub->referencers = ref; });
        if (!first && inter_file(stub))
            move_to_back(stub);
        ref->object = header(object);
        ref->offset = offset;
        ref->version = version;
        ref->attribute = att;
        ref->file_ref_history = history;
        // The attribute's type decides what the slot receives: the stub's tag for a tag slot, the
        // stub's address otherwise. Both the slot and the holder's mark are set here, so callers
        // must not have anything in the slot that still needs to be released.
        if (is_tag_attribute(att)) {
            write_slot<TAG_t>(object, offset, stub->tag);
            set_flags(object, OM_stub_tag_flag);
        } else {
            write_slot<void *>(object, offset, stub);
            set_flags(object, OM_stub_pointer_flag);
        }
        return ref;
    });
}

KV_API OM_stub_reference_t *OM__find_stub_reference(OM_stub_t *stub, const void *object, int offset)
{
    return kv::boundary([&] { return find(require_stub(stub, "Object %p is not a stub"), object, offset); });
}

KV_API int OM_ask_stub_reference_version(void *stub, const void *object, int offset)
{
    return kv::boundary([&] {
        if (!is_stub(stub))
            KV_RAISE(580101, "%p is not a stub", stub);
        // Only an exact pair of holder and offset counts. For a slot in an owned array, the array
        // and the offset within it must be passed, or the lookup raises 580101 although a
        // reference exists.
        const OM_stub_reference_t *ref = find(static_cast<OM_stub_t *>(stub), object, offset);
        if (!ref)
            KV_RAISE(580101, "There is no stub reference from %p to %p", object, stub);
        return ref->version;
    });
}

KV_API void OM_ask_stub_ref_vers_and_time(void *stub, const void *object, int offset, int *version, int *time)
{
    kv::boundary([&] {
        if (!is_stub(stub))
            KV_RAISE(580101, "%p is not a stub", stub);
        const OM_stub_reference_t *ref = find(static_cast<OM_stub_t *>(stub), object, offset);
        if (!ref)
            KV_RAISE(580101, "There is no stub reference from %p to %p", object, stub);
        *version = ref->version;
        *time = OM_ask_refd_time_from_history(ref->file_ref_history, ref->version);
    });
}

KV_API void OM_delete_stub_reference_from(void *stub_object, void *object, int offset)
{
    kv::boundary([&] {
        auto *stub = static_cast<OM_stub_t *>(stub_object);
        OM_stub_reference_t *ref = find(stub, object, offset);
        if (!ref)
            KV_RAISE(580101, "Could not find stub reference for object %s &%p offset %d in stub &%p",
                     class_name_of(object), object, offset, stub_object);
        const bool tag_slot = is_tag_attribute(ref->attribute);
        // The slot must still hold what the reference says before it is cleared, because otherwise
        // the clearing would destroy a value that belongs to something else.
        if (checking()) {
            const bool holds = tag_slot ? read_slot<TAG_t>(object, offset) == stub->tag
                                        : read_slot<void *>(object, offset) == stub_object;
            if (!holds)
                KV_INTERNAL("deleting stub ref &%p from object &%p which does not point back at it",
                            static_cast<void *>(ref), object);
        }
        if (tag_slot)
            write_slot<TAG_t>(object, offset, 0);
        else
            write_slot<void *>(object, offset, nullptr);
        // Freeing comes after the slot is cleared, since the attribute that told its type is read
        // from the reference. An inter-file stub left without references is then deleted at once,
        // unless a replacement is still using it.
        free_reference(stub, ref);
        if (!stub->referencers && inter_file(stub) && !being_replaced(stub))
            destroy_stub(stub);
    });
}

// Records that a slot has moved, for example when its array was reallocated. Neither the old nor
// the new slot is read or written, and the stub's list keeps its order; the caller must have moved
// the value itself. The old holder keeps its mark.
KV_API void OM_fixup_stub_reference(void *stub, void *old_object, int old_offset, void *new_object, int new_offset)
{
    kv::boundary([&] {
        OM_stub_t *s = require_stub(stub, "&%p is not a stub");
        OM_stub_reference_t *ref = find(s, old_object, old_offset);
        if (!ref)
            KV_RAISE(580101, "Could not find stub reference for object &%p offset %d in stub &%p", old_object,
                     old_offset, stub);
        OM__log_for_write(ref);
        ref->object = header(new_object);
        ref->offset = new_offset;
        set_flags(new_object, is_tag_attribute(ref->attribute) ? OM_stub_tag_flag : OM_stub_pointer_flag);
    });
}

/* ---- evaluation and histories ---------------------------------------------------------------- */

KV_API int OM__evaluate_ref_state(void *object, OM_file_history_s *history, int version, void *target)
{
    return kv::boundary([&] { return evaluate(object, history_of(history), version, target); });
}

KV_API int OM_ask_refd_time_from_history(const OM_file_history_s *history, int version)
{
    if (!history || header(history)->isa != OM_file_history_c)
        return 0;
    // Version v is taken from entry v - 1, so valid versions run from 1 to the length. With 4
    // entries, version 4 reads index 3, while 0 and 5 both give 0, the same answer as for a
    // missing history.
    if (version < 1 || version > OM__history_length(history))
        return 0;
    return OM__history_time(history, version - 1);
}

KV_API int OM_ask_fork_vers_from_history(const void *versioned_object, const OM_file_history_s *history)
{
    return kv::boundary([&] {
        const OM_root_object_t *root = OM_ask_root_object(versioned_object);
        if (!root || !history)
            return 0;
        // The comparison covers the smallest of three counts: the history's length less one, the
        // saves of the root and the object's major version. With a history of 6, 4 saves and major
        // version 3, saves 0 to 2 are compared. A difference at index 2 returns 2, the number of
        // saves that agree before it.
        int limit = OM__history_length(history) - 1;
        const int n = OM__count_saves(root);
        if (n < limit)
            limit = n;
        const int major = static_cast<const OM_versioned_head_t *>(versioned_object)->major_version;
        if (major < limit)
            limit = major;
        for (int k = 0; k < limit; ++k) {
            const OM__save_record e = OM__ask_nth_save(root, k);
            if (!same_save(OM__history_cookie(history, k), OM__history_time(history, k), e.magic_cookie,
                           e.save_time))
                return k;
        }
        return 0;
    });
}

/* ---- handlers and replacement ---------------------------------------------------------------- */

KV_API void OM_set_ref_handlers(const OM_ref_handlers_t *handlers)
{
    st.handlers = handlers ? *handlers : OM_ref_handlers_t{nullptr, nullptr};
}

KV_API void OM_ask_ref_handlers(OM_ref_handlers_t *handlers) { *handlers = st.handlers; }

// Without a handler the answer is the null action, so references to deleted objects are cleared by
// default.
KV_API int OM__ref_deleted(void *object, int offset, kv_logical is_tag, TAG_t tag)
{
    return st.handlers.deleted ? st.handlers.deleted(object, offset, is_tag, tag) : OM_ref_action_null;
}

KV_API void OM__ref_resolved(void *object, int offset, kv_logical is_tag, int state, int version,
                             OM_file_history_s *history)
{
    if (st.handlers.resolved)
        st.handlers.resolved(object, offset, is_tag, state, version, history);
}

KV_API void OM__replace_stub_with_object(OM_stub_t *stub, void *object, kv_logical evaluate_flag)
{
    kv::boundary([&] {
        require_stub(stub, "Object %p is not a stub");
        // References to a local stub are within one root and need no comparison of histories, so
        // they get the object unconditionally. For an inter-file stub, the caller chooses whether
        // to evaluate; without it, neither handler is called.
        const bool evaluating = evaluate_flag && inter_file(stub);
        change_stub(stub, [&] { stub->om_flags |= OM_pow2_flag; });

        int rounds = 0;
        // Takes the first reference each time instead of walking the list, because each pass frees
        // the one it handled and the handlers may add or remove others. The loop ends when the
        // list is empty.
        while (OM_stub_reference_t *ref = stub->referencers) {
            int state = 2, action = OM_ref_action_null;
            const bool tag_slot = is_tag_attribute(ref->attribute);
            if (evaluating) {
                state = evaluate(ref->object, history_of(ref->file_ref_history), ref->version, object);
                if (state == 0) {
                    action = OM__ref_deleted(ref->object, ref->offset, tag_slot, stub->tag);
                    // If the handler changed the front of the list, ref may already be freed, so
                    // it is not touched again and the loop starts over with whatever is first now.
                    // Such rounds are counted: 1000 are tolerated and the next raises an internal
                    // error.
                    if (stub->referencers != ref) {
                        if (++rounds > kMaxHandlerRounds)
                            KV_INTERNAL("Reference handlers keep changing the references of stub &%p",
                                        static_cast<void *>(stub));
                        continue;
                    }
                }
            }
            void *value = object;
            if (state == 0) {
                switch (action) {
                case OM_ref_action_leave:
                    value = object;
                    break;
                case OM_ref_action_tombstone:
                    value = OM_world->tombstone;
                    break;
                case OM_ref_action_null:
                    value = nullptr;
                    break;
                default:
                    KV_INTERNAL("Unknow ref action %d", action);
                }
            }
            // The reference's fields are copied because it is freed before the resolved handler
            // and the cell updates use them. The slot is written first, while the attribute can
            // still be read from the reference.
            OM_object_t *holder = ref->object;
            const int offset = ref->offset;
            const int version = ref->version;
            OM_file_history_s *history = ref->file_ref_history;
            OM__set_reference_value(holder, offset, ref->attribute, value);
            free_reference(stub, ref);
            if (evaluating && state != 0) {
                // The front of the list is remembered before the resolved handler runs, and a
                // different front afterwards counts as one more round. Nothing has to be repeated
                // in this case, since the current reference is already done.
                const OM_stub_reference_t *next = stub->referencers;
                OM__ref_resolved(holder, offset, tag_slot, state, version, history);
                if (stub->referencers != next && ++rounds > kMaxHandlerRounds)
                    KV_INTERNAL("Reference handlers keep changing the references of stub &%p",
                                static_cast<void *>(stub));
            }
            /* A member of a hash set hashed by address moves to the cell of its new value. */
            OM__2hash_set_cell_replaced(holder, offset);
            /* So does the entry of a map keyed by objects. */
            OM__object_map_cell_replaced(holder, offset);
        }
        /* The object takes over the stub's tag: the tag names the object, and the stub is
           deleted without it. */
        if (object && (stub->om_flags & OM_tag_flag)) {
            const TAG_t tag = stub->tag;
            change_stub(stub, [&] { stub->om_flags &= uint16_t(~OM_tag_flag); });
            if (TAG_ask_pointer_of_tag(tag) == stub)
                TAG_replace_tag_pointer(tag, object);
            auto *t = static_cast<OM_tagged_head_t *>(object);
            // An object that had lent this very tag to the stub gets its normal flag back, undoing
            // the switch made in stub_taking_tag. The tag is compared as well, so an object lent
            // out under another tag is left as it is.
            if (derives(object, OM_tagged_object_c) && (t->om_flags & OM_tag_to_stub_flag) && t->tag == tag) {
                OM__log_for_write(object);
                t->om_flags = uint16_t((t->om_flags & ~OM_tag_to_stub_flag) | OM_tag_flag);
            }
        }
        destroy_stub(stub);
    });
}

/* ---- histories sets -------------------------------------------------------------------------- */

KV_API void *OM__create_file_ref_hist_set(void)
{
    return kv::boundary([] { return create_histories_set(nullptr); });
}

// The copy is entered in the root's set under the given file, so that root must not have a history
// for the file yet; a second one is an internal error. A null source gives a history of length 0.
KV_API OM_file_history_s *OM__copy_file_history(OM_root_object_s *root, const OM_file_history_s *history,
                                                void *file_id)
{
    return kv::boundary([&] {
        OM_file_history_t *h = new_history(file_id);
        const int n = OM__history_length(history);
        std::vector<int> times, cookies;
        for (int k = 0; k < n; ++k) {
            times.push_back(OM__history_time(history, k));
            cookies.push_back(OM__history_cookie(history, k));
        }
        set_pairs(h, times, cookies);
        insert_history(root, h, "Something went horribly wrong, couldn't insert into set");
        return h;
    });
}

/* ---- references made while a file is unloaded ------------------------------------------------ */

KV_API OM_stub_reference_s *OM_create_stub_ref_for_object(void *referencer, void *holder, int offset,
                                                          OM_root_object_s *target_root, TAG_t tag,
                                                          void *target, OM_attribute_s *attribute)
{
    return kv::boundary([&] {
        if (!derives(referencer, OM_tagged_object_c))
            KV_INTERNAL("OM_create_stub_ref_for_object called with non-tagged object &%p", referencer);

        /* The history of the target's file as the referencing root knows it, brought up to date. */
        OM_root_object_t *root = OM_ask_root_object(referencer);
        void *file_id = target_root->file_id;
        OM_file_history_t *h = find_history(root, file_id);
        const int n = OM__count_saves(target_root);
        if (h) {
            const int hn = OM__history_length(h);
            // The history is rewritten when the number of saves or the last cookie differs. For 3
            // known saves against 4, it is refreshed; for 4 against 4, the last cookie decides.
            // The length is tested first, so the index hn - 1 is valid when it is used. A target
            // root without saves leaves the known history alone.
            if (n > 0 && (hn != n || OM__history_cookie(h, hn - 1) != OM__ask_nth_save(target_root, n - 1).magic_cookie))
                set_pairs_from_saves(h, target_root);
        } else {
            // One history serves all references from this root to that file, so the record found
            // above is shared and a refresh is seen by the references made earlier too.
            h = new_history(file_id);
            set_pairs_from_saves(h, target_root);
            insert_history(root, h, "Something went horribly wrong, couldn't insert into set for file id &%p");
        }

        return OM__create_stub_reference(holder, offset, stub_taking_tag(tag, target), int(TAG_ask_version_of_tag(tag)),
                                         attribute, h);
    });
}

KV_API void OM_create_stubs_for_referencers(TAG_t tag, void *target, OM_root_object_s *target_root, int count,
                                            const TAG_t *referencers)
{
    kv::boundary([&] {
        // Works on a sorted copy, leaving the caller's array as it was; a count of 0 or less gives
        // an empty list. Sorting puts equal tags side by side so that the loop can skip repeats by
        // looking at its predecessor only.
        std::vector<TAG_t> tags(referencers, referencers + (count > 0 ? count : 0));
        std::sort(tags.begin(), tags.end());
        const int duplicates_in = int(tags.size() - size_t(std::unique(tags.begin(), tags.end()) - tags.begin()));
        std::sort(tags.begin(), tags.end());
        int skipped = 0;
        for (size_t k = 0; k < tags.size(); ++k) {
            // Visiting an object twice would do harm: a tag slot still holds the same tag after
            // its reference is made, so a second visit would record a second reference for the
            // same slot.
            if (k > 0 && tags[k] == tags[k - 1]) {
                ++skipped;
                continue;
            }
            void *object = TAG_ask_pointer_of_tag(tags[k]);
            if (!object) {
                if (k == 0)
                    KV_INTERNAL("Tag %u, referencing object %u, resolves to NULL", tag, tags[k]);
                continue;
            }
            if (checking() && !OM__class_record(header(object)->isa))
                KV_RAISE(580039, "Bad class id %d", int(header(object)->isa));
            stub_slots_of(object, object, tag, target, target_root);
        }
        if (checking() && skipped != duplicates_in)
            KV_INTERNAL("Not weeding out duplicate referencers in OM_create_stubs_for_referencers");
    });
}

/* ---- re-targeting ---------------------------------------------------------------------------- */

KV_API void OM_transfer_stubs(OM_root_object_s *root, TAG_file_t *old_file, TAG_file_t *new_file,
                              OM_transfer_filter_fn_t filter, void *data)
{
    kv::boundary([&] {
        // The tags are collected before any work, because the transfer can create and delete tags
        // while an iteration over them would still be running.
        std::vector<TAG_t> tags;
        TAG_t cursor = 0;
        for (TAG_t tag = TAG_iterate_allocated_tags(old_file, &cursor); tag; tag = TAG_iterate_allocated_tags(old_file, &cursor))
            tags.push_back(tag);
        for (TAG_t tag : tags) {
            if (!TAG_allocated_tag(tag))
                continue; /* went with a stub deleted on the way */
            void *object = TAG_ask_pointer_of_tag(tag);
            if (checking()) {
                if (!is_stub(object))
                    KV_INTERNAL("Assertion failed: OM_IS_STUB(ifp_stub)");
                if (!inter_file(static_cast<OM_stub_t *>(object)))
                    KV_INTERNAL("Assertion failed: INTER_FILE(ifp_stub)");
            }
            auto *stub = static_cast<OM_stub_t *>(object);
            if (!is_stub(stub) || !inter_file(stub))
                continue;
            // The references are chosen first and moved afterwards, since moving one unlinks and
            // frees it and would break a walk along the list. Only those whose top object lies in
            // the given root qualify, and a null filter accepts all of them.
            std::vector<OM_stub_reference_t *> chosen;
            for (OM_stub_reference_t *r = stub->referencers; r; r = r->next) {
                void *top = OM_ask_top_object(referencer_of(r->object));
                if (OM_ask_root_object(top) != root)
                    continue;
                if (filter && !filter(top, r->object, r->offset, is_tag_attribute(r->attribute), data))
                    continue;
                chosen.push_back(r);
            }
            for (OM_stub_reference_t *r : chosen)
                transfer_reference(root, stub, r, new_file);
        }
        // Runs after all references were moved, so each old stub that lost its last one is deleted
        // together with its tag, and the old file goes once it has no tags left.
        OM__delete_unref_if_stubs();
    });
}

KV_API void OM_replace_reference(void *object, int attribute_id, TAG_t old_tag, int n_subscripts,
                                 const int *subscripts, void *group)
{
    kv::boundary([&] {
        TAG_file_t *file = group_file(group);
        if (!file)
            return;
        OM_attribute_t *att = OM_ask_attribute_p(header(object)->isa, attribute_id);
        const bool tag_slot = is_tag_attribute(att);
        const TAG_t new_tag = TAG_ask_tag_of_handle_info_tol(file, TAG_ask_sub_file_id_of_tag(old_tag));
        void *holder = object;
        int offset = att->offset;
        // For an attribute held in an owned array, the holder is the array, and elements start
        // behind its fixed record. With a record size of 40, an element size of 8 and subscript 3,
        // the offset is 64. The pair is needed to find the stub reference and to inform the
        // handlers.
        if (att->properties & OM_prop_deref) {
            if (n_subscripts != 1)
                KV_INTERNAL("can not cope with attribute %s in %s", att->name ? att->name->chars() : "",
                            class_name_of(object));
            holder = read_slot<void *>(object, att->offset);
            if (holder)
                offset = OM__class_record(header(holder)->isa)->size + subscripts[0] * att->size;
        } else if (n_subscripts == 1) {
            offset += subscripts[0] * att->size;
        }
        // Writes through the public setters instead of straight into the slot, passing either the
        // tag or the pointer according to the attribute's type. The caller supplies both forms of
        // the value, and one of them is ignored.
        auto store = [&](void *value, TAG_t tag_value) {
            if (tag_slot) {
                if (n_subscripts > 0)
                    OM_set_tag_elem(object, attribute_id, tag_value, n_subscripts, subscripts);
                else
                    OM_set_tag(object, attribute_id, tag_value);
            } else if (n_subscripts > 0) {
                OM_set_pointer_elem(object, attribute_id, value, n_subscripts, subscripts);
            } else {
                OM_set_pointer(object, attribute_id, value);
            }
        };
        auto handle_deleted = [&] {
            // The null action clears the slot; the other answers store the tombstone.
            if (OM__ref_deleted(holder, offset, tag_slot, old_tag) == OM_ref_action_null)
                store(nullptr, 0);
            else
                store(OM_world->tombstone, OM_world->tombstone_tag);
        };
        if (!new_tag) {
            handle_deleted();
            return;
        }
        void *new_object = TAG_ask_pointer_of_tag(new_tag);
        if (is_stub(new_object))
            KV_INTERNAL("Can only resolve references into fully loaded parts");
        OM_file_history_t *history = nullptr;
        OM_file_history_t *temporary = nullptr;
        int version = 0;
        // Where the recorded state comes from depends on the old target. If it is not loaded, the
        // stub reference of this slot holds the history and version. If it is loaded there is no
        // such reference, so both are built from the object and the saves of its root.
        if (!OM_is_tag_loaded(old_tag)) {
            OM_stub_reference_t *ref =
                is_stub(TAG_ask_pointer_of_tag(old_tag))
                    ? find(static_cast<OM_stub_t *>(TAG_ask_pointer_of_tag(old_tag)), holder, offset)
                    : nullptr;
            if (checking() && !ref)
                KV_INTERNAL("Assertion failed: stub_ref != NULL");
            if (ref) {
                history = history_of(ref->file_ref_history);
                version = ref->version;
            }
        } else {
            void *old_object = TAG_ask_pointer_of_tag(old_tag);
            // This history is only for the comparison below and enters no set. It has to outlive
            // the resolved handler, which receives it, and is deleted at the very end.
            temporary = new_history(TAG_ask_file_id_of_tag(old_tag));
            set_pairs_from_saves(temporary, OM_ask_root_object(old_object));
            history = temporary;
            version = derives(old_object, OM_versioned_object_c)
                          ? static_cast<OM_versioned_head_t *>(old_object)->major_version
                          : int(TAG_ask_version_of_tag(old_tag));
        }
        const int state = evaluate(object, history, version, new_object);
        if (state == 0) {
            handle_deleted();
        } else {
            store(new_object, new_tag);
            OM__ref_resolved(holder, offset, tag_slot, state, version, history);
        }
        if (temporary)
            OM_delete_object(temporary);
    });
}

/* ---- importing ------------------------------------------------------------------------------- */

KV_API void OM__import_stubs(OM_root_object_s *into, OM_root_object_s *from)
{
    kv::boundary([&] {
        void *set = from->referenced_save_histories;
        if (!set)
            return;
        int n = 0;
        void **members = nullptr;
        OM_flatten_set(set, &n, &members);
        // The members are copied out before the loop because each pass deletes one from the set,
        // which changes the set being listed.
        std::vector<void *> histories(members, members + n);
        for (void *m : histories) {
            auto *h = static_cast<OM_file_history_t *>(m);
            OM_delete_from_2hash_set(set, h);
            OM_file_history_t *kept = find_history(into, h->file_id);
            // A file unknown to the importing root needs no more than moving the history object
            // itself across. References that point to it stay valid, as the object is not copied.
            if (!kept) {
                insert_history(into, h, "Something went horribly wrong, couldn't insert into set");
                continue;
            }
            /* The importing root knows that file already: its references use its history. */
            for (OM_stub_t *stub = OM_world->inter_file_stubs; stub; stub = stub->next) {
                // Stubs of other files are skipped by their tag's file before their references are
                // looked at. The references found are switched to the kept history first, because
                // the duplicate is deleted right after the walk and would leave them pointing at
                // freed memory.
                if (TAG_ask_file_id_of_tag(stub->tag) != h->file_id)
                    continue;
                for (OM_stub_reference_t *r = stub->referencers; r; r = r->next) {
                    if (r->file_ref_history == h) {
                        OM__log_for_write(r);
                        r->file_ref_history = kept;
                    }
                }
            }
            OM_delete_object(h);
        }
    });
}

/* ---- the iterator ---------------------------------------------------------------------------- */

KV_API OM_stub_t *OM__init_stub_iterator(void)
{
    st.iterator = OM_world ? OM_world->inter_file_stubs : nullptr;
    return st.iterator;
}

KV_API OM_stub_t *OM__next_stub_iterator(void)
{
    // A null iterator begins again at the head, so after the end has been reported once, another
    // call starts a new round. Callers must stop at the first null.
    st.iterator = st.iterator ? st.iterator->next : OM_world->inter_file_stubs;
    return st.iterator;
}

KV_API void OM__reset_stub_iterator(void) { st.iterator = nullptr; }

/* ---- the checker ----------------------------------------------------------------------------- */

KV_API OM_check_status_t OM__check_stub(void *object, const OM_check_sink_t *sink, void *)
{
    // Tests one stub against its neighbours and its slots, so the order of the whole list is
    // established only by checking all of its stubs. Checking goes on after a failure, so that one
    // call reports everything wrong with the stub. Local stubs pass without a test.
    auto *stub = static_cast<OM_stub_t *>(object);
    if (!inter_file(stub))
        return OM_check_ok;
    OM_check_status_t status = OM_check_ok;
    auto fail = [&] { status = OM_check_failed; };
    const OM_stub_t *first = OM_world->inter_file_stubs;
    const OM_stub_t *last = first ? first->prev : nullptr;
    // A stub with references followed by one without would break the split of the list, and
    // OM__delete_unref_if_stubs would then stop before reaching the second. The mirrored test
    // excludes the first stub, whose prev is the last one and may well have references.
    if (stub->referencers && stub->next && !stub->next->referencers) {
        OM_check_message(sink, "Stub &%p has referencers but next stub does", object);
        fail();
    }
    if (!stub->referencers && stub != first && stub->prev && stub->prev->referencers) {
        OM_check_message(sink, "Stub &%p has no referencers but prev stub does", object);
        fail();
    }
    if (!stub->next && stub != last) {
        OM_check_message(sink, "Stub &%p has NULL next but isn't last in world", object);
        fail();
    }
    if (stub->prev == stub && stub != first) {
        OM_check_message(sink, "Stub &%p has prev of itself but isn't first in world", object);
        fail();
    }
    if (stub->next == stub) {
        OM_check_message(sink, "Stub &%p has next of itself", object);
        fail();
    }
    // Every recorded reference must still be matched by its slot, by tag or by address according
    // to the attribute. A mismatch means a slot was written without going through the reference
    // functions.
    for (const OM_stub_reference_t *r = stub->referencers; r; r = r->next) {
        if (is_tag_attribute(r->attribute)) {
            if (read_slot<TAG_t>(r->object, r->offset) != stub->tag) {
                sink->printf_fn(sink->stream, "Stub: %u thinks that &%p references it by tag but it doesn't\n",
                                stub->tag, static_cast<void *>(r->object));
                fail();
            }
        } else if (read_slot<void *>(r->object, r->offset) != object) {
            sink->printf_fn(sink->stream, "Stub: %u  thinks that &%p references it by pointer but it doesn't\n",
                            stub->tag, static_cast<void *>(r->object));
            fail();
        }
    }
    return status;
}

} // extern "C"

/* The tag data manager's deleted function: the tag's value is a stub that passes its check. */
kv_logical OM__tag_value_is_sound_stub(const void *value)
{
    // The stub test comes first because the checker casts its argument without looking at it.
    // Failure messages go to the log sink, and the caller learns only whether the stub passed.
    return is_stub(value) && OM__check_stub(const_cast<void *>(value), &OM__log_check_sink, nullptr) == OM_check_ok;
}
