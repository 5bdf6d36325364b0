/*
 * Undo marks: rolling object memory back to an earlier state.
 *
 * A client places a mark; from then on the first write to an object copies it into the mark's
 * log (OM__log), every new object is recorded as created and every freed object as deleted.
 * Undoing to a mark frees what was created, puts freed objects back at their old addresses and
 * copies every saved object back over its current contents. Marks stack, the newest being the
 * current one; removing a mark keeps its changes and merges its records into the mark before it.
 *
 * How it works (records in om_internal.h)
 *  - Everything a mark keeps lives in 8 KB pages of the pool "OM rollback data": the mark record
 *    (which also holds its first log entries), allocation pages, log pages and backup pages. Pages
 *    are cut from reserved blocks or reused from the free page list. The reserve is kept in
 *    proportion to the model pool (a half, a third or a quarter of it), so that recording rarely
 *    waits on the basic storage manager; when space runs out the oldest droppable mark is given
 *    up.
 *  - The allocation record is 256 AVL trees keyed by address (XOR a pattern), bucket
 *    (address >> 7) & 255. At checking level 0 a new entry is only put on a list of unsorted
 *    ones: the trees take them in when an entry is first looked up or taken out, or the mark is
 *    undone, and a mark removed or merged before then never pays for them. The log is an array
 *    of entries in order of logging, whose live entries are also in 128 plain binary trees,
 *    rebuilt balanced when one grows too deep. The saved bytes follow one another in the backup
 *    pages in entry order, so every walk over them is one sequential pass.
 *  - Object flags OM_logged_flag, OM_allocated_flag and OM_alt_logged_flag speak of the current
 *    mark. They are set right eagerly (placing a mark clears the previous mark's, undo sets the
 *    older mark's again) or, after a merge, lazily: the mark is "out of step" and each object's
 *    flags are brought up to date when it is next logged, freed, locked or watched.
 *  - Going back is refused (-580046, nothing rolled back) where it would leave object memory out
 *    of step with what it cannot take back: a mark notes the undo journal's newest record when
 *    it is placed, and the journal reports the newest record a commit made final, so a commit
 *    of anything done after the mark is seen; a tagged object that was there before the mark and
 *    is deleted while the journal keeps no markpoint marks the mark (its tag is gone for good),
 *    and a merge hands that on; running walks list the mark that was current when they started.
 *    Iterators cannot refuse, so each lists a watch with the mark current at its last step;
 *    going back to that mark or an older one flags it, and its next step raises.
 *
 * Invariants between calls: every live object created since the current mark is in its
 * allocation record, every object logged and not freed has one live log entry in it, and while
 * the mark is in step exactly those objects carry the flags.
 */
#include "objects/core/om_internal.h"
#include "objects/core/undo_internal.h"

#include <torvo/bsm.h>
#include <torvo/mach.h>
#include <torvo/sm.h>
#include <torvo/undo.h>

#include <algorithm>
#include <vector>

using namespace om;

namespace {

constexpr uint16_t kMarkFlags = OM_logged_flag | OM_allocated_flag | OM_alt_logged_flag;
constexpr uint16_t kWatchOrLock = OM_watch_flag | OM_lock_flag;
constexpr int kMaxDeletePath = 50;
constexpr uint64_t kMiB = 0x100000;

uintptr_t key_of(const void *a) { return reinterpret_cast<uintptr_t>(a) ^ kKeyPattern; }
OM_object_t *object_of(uintptr_t key) { return reinterpret_cast<OM_object_t *>(key ^ kKeyPattern); }
int alloc_bucket(uintptr_t key) { return int(((key ^ kKeyPattern) >> 7) & (kAllocBuckets - 1)); }
int log_bucket(uintptr_t key) { return int(((key ^ kKeyPattern) >> 7) & (kLogBuckets - 1)); }

int mark_pages(const Mark *m) { return 1 + m->alloc.n_pages + m->n_log_pages + m->n_backup_pages; }

[[noreturn]] void no_rollback_space() { KV_RAISE(-580077, "Can not guarantee space for one rollback"); }

/* ---- going back and what must not miss it ---------------------------------------------------- */

/* The walks running (the current mark when each started) and the iterators' watches. */
struct GoingBack {
    std::vector<int> walks;
    OM__undo_watch *watches = nullptr;
};
GoingBack going_back;

/* Going back to the mark: every iterator whose last step saw it or a newer one is told. */
void tell_iterators(int mark_id)
{
    for (OM__undo_watch *w = going_back.watches; w; w = w->next)
        if (w->mark >= mark_id)
            w->gone_back = 1;
}

/* ---- rollback pages -------------------------------------------------------------------------- */

/* Reserves n bytes in blocks of at most the basic storage block size; fails only when the first
   block cannot be had. */
bool reserve_bytes(int64_t n)
{
    const int64_t unit = int64_t(BSM_ask_block_size());
    bool first = true;
    while (n > 0) {
        int64_t want = std::min(n, unit);
        int64_t rounded = (want + unit - 1) / unit * unit;
        if (pool.rollback_page_cap > 0 && pool.pages_reserved + rounded / kPageBytes > pool.rollback_page_cap)
            return !first;
        size_t got = 0;
        int status = 0;
        void *block = BSM_pool_alloc_block(pool.rollback_bsm, size_t(want), &got, &status);
        if (!block)
            return !first;
        if (got % kPageBytes != 0) {
            KV_NOTE("Got non-round value from BSM %lu rounding", (unsigned long)got);
            got -= got % kPageBytes;
        }
        first = false;
        n -= int64_t(got);
        if (got == 0)
            continue;
        auto *r = static_cast<ReservedBlock *>(block);
        r->size = int64_t(got);
        r->next = pool.reserved;
        pool.reserved = r;
        pool.pages_reserved += int64_t(got) / kPageBytes;
    }
    return true;
}

bool reserve_pages(int64_t pages) { return pages <= 0 || reserve_bytes(pages * kPageBytes); }

void drop_mark(Mark *m, bool give_back_when_last);

/* A rollback page, or null when none can be had. */
void *take_page()
{
    if (pool.pages_in_use >= pool.pages_reserved - (pool.merging ? 0 : 4)) {
        if (pool.merging)
            KV_RAISE(-580504, "attempt to expand rollback space during merge");
        bool got = false;
        uint64_t model = pool.block_bytes;
        if (OM__rollback_pool_bytes() < model) {
            bool prefer_drop = model >= 15 * kMiB && pool.current &&
                               uint64_t(mark_pages(pool.current)) * kPageBytes <= model / 2;
            if (!prefer_drop && reserve_pages(pool.pages_in_use - pool.pages_reserved + 68))
                got = true;
        }
        if (!got) {
            if (pool.oldest && pool.oldest != pool.current && pool.oldest->droppable) {
                ERROR_lprintf("OM is deleting mark %d due to out of space.\n", pool.oldest->id);
                drop_mark(pool.oldest, true);
            } else if (!reserve_pages(pool.pages_in_use - pool.pages_reserved + 5)) {
                return nullptr;
            }
        }
    }
    void *page = nullptr;
    if (pool.free_pages) {
        page = pool.free_pages;
        pool.free_pages = pool.free_pages->next;
    } else if (ReservedBlock *r = pool.reserved) {
        if (r->size - kPageBytes < 0)
            KV_RAISE(-580504, "Inconsistent size %lu in big block chain", (unsigned long)r->size);
        ReservedBlock *next = r->next;
        r->size -= kPageBytes;
        page = reinterpret_cast<char *>(r) + r->size;
        if (r->size == 0)
            pool.reserved = next;
    } else {
        return nullptr;
    }
    ++pool.pages_in_use;
    return page;
}

void give_page(void *page)
{
    auto *p = static_cast<FreePage *>(page);
    p->next = pool.free_pages;
    pool.free_pages = p;
    --pool.pages_in_use;
}

/* ---- allocation records: AVL trees ----------------------------------------------------------- */

AllocPage *page_of(const AllocEntry *e) { return reinterpret_cast<AllocPage *>(e->page_and_balance & ~uintptr_t(3)); }
int balance(const AllocEntry *e) { return int(e->page_and_balance & 3) - 1; }
void set_balance(AllocEntry *e, int b) { e->page_and_balance = (e->page_and_balance & ~uintptr_t(3)) | uintptr_t(b + 1); }

/* Left subtree grew under p, which leaned left already: rotate. */
void rotate_after_left_growth(AllocEntry *&p)
{
    AllocEntry *l = p->left;
    if (balance(l) == -1) {
        p->left = l->right;
        l->right = p;
        set_balance(p, 0);
        set_balance(l, 0);
        p = l;
        return;
    }
    AllocEntry *lr = l->right;
    l->right = lr->left;
    p->left = lr->right;
    lr->left = l;
    lr->right = p;
    set_balance(p, balance(lr) == -1 ? 1 : 0);
    set_balance(l, balance(lr) == 1 ? -1 : 0);
    set_balance(lr, 0);
    p = lr;
}

void rotate_after_right_growth(AllocEntry *&p)
{
    AllocEntry *r = p->right;
    if (balance(r) == 1) {
        p->right = r->left;
        r->left = p;
        set_balance(p, 0);
        set_balance(r, 0);
        p = r;
        return;
    }
    AllocEntry *rl = r->left;
    r->left = rl->right;
    p->right = rl->left;
    rl->right = r;
    rl->left = p;
    set_balance(p, balance(rl) == 1 ? -1 : 0);
    set_balance(r, balance(rl) == -1 ? 1 : 0);
    set_balance(rl, 0);
    p = rl;
}

/* Inserts e; true when the subtree grew. A key already present sets dup. */
bool avl_insert(AllocEntry *&p, AllocEntry *e, bool &dup)
{
    if (!p) {
        p = e;
        e->left = e->right = nullptr;
        set_balance(e, 0);
        return true;
    }
    if (e->key == p->key) {
        dup = true;
        return false;
    }
    if (e->key < p->key) {
        if (!avl_insert(p->left, e, dup))
            return false;
        switch (balance(p)) {
        case 1: set_balance(p, 0); return false;
        case 0: set_balance(p, -1); return true;
        default: rotate_after_left_growth(p); return false;
        }
    }
    if (!avl_insert(p->right, e, dup))
        return false;
    switch (balance(p)) {
    case -1: set_balance(p, 0); return false;
    case 0: set_balance(p, 1); return true;
    default: rotate_after_right_growth(p); return false;
    }
}

/* The left subtree of p became lower; true when p's subtree became lower. */
bool after_left_shrink(AllocEntry *&p)
{
    switch (balance(p)) {
    case -1: set_balance(p, 0); return true;
    case 0: set_balance(p, 1); return false;
    default: break;
    }
    AllocEntry *r = p->right;
    if (balance(r) >= 0) {
        bool lower = balance(r) == 1;
        p->right = r->left;
        r->left = p;
        set_balance(p, lower ? 0 : 1);
        set_balance(r, lower ? 0 : -1);
        p = r;
        return lower;
    }
    AllocEntry *rl = r->left;
    r->left = rl->right;
    p->right = rl->left;
    rl->right = r;
    rl->left = p;
    set_balance(p, balance(rl) == 1 ? -1 : 0);
    set_balance(r, balance(rl) == -1 ? 1 : 0);
    set_balance(rl, 0);
    p = rl;
    return true;
}

bool after_right_shrink(AllocEntry *&p)
{
    switch (balance(p)) {
    case 1: set_balance(p, 0); return true;
    case 0: set_balance(p, -1); return false;
    default: break;
    }
    AllocEntry *l = p->left;
    if (balance(l) <= 0) {
        bool lower = balance(l) == -1;
        p->left = l->right;
        l->right = p;
        set_balance(p, lower ? 0 : -1);
        set_balance(l, lower ? 0 : 1);
        p = l;
        return lower;
    }
    AllocEntry *lr = l->right;
    l->right = lr->left;
    p->left = lr->right;
    lr->left = l;
    lr->right = p;
    set_balance(p, balance(lr) == -1 ? 1 : 0);
    set_balance(l, balance(lr) == 1 ? -1 : 0);
    set_balance(lr, 0);
    p = lr;
    return true;
}

void check_path(int depth)
{
    if (depth > kMaxDeletePath)
        KV_RAISE(-580045, "OM_alloc: you hit PATH_LENGTH_MAX limit");
}

bool avl_remove_min(AllocEntry *&p, AllocEntry *&min, int depth)
{
    check_path(depth);
    if (!p->left) {
        min = p;
        p = p->right;
        return true;
    }
    return avl_remove_min(p->left, min, depth + 1) && after_left_shrink(p);
}

/* Removes the entry of key; removed is set to it (null when missing). True when p's subtree
   became lower. */
bool avl_remove(AllocEntry *&p, uintptr_t key, AllocEntry *&removed, int depth)
{
    check_path(depth);
    if (!p)
        return false;
    if (key < p->key)
        return avl_remove(p->left, key, removed, depth + 1) && after_left_shrink(p);
    if (key > p->key)
        return avl_remove(p->right, key, removed, depth + 1) && after_right_shrink(p);
    removed = p;
    if (!p->left) {
        p = p->right;
        return true;
    }
    if (!p->right) {
        p = p->left;
        return true;
    }
    AllocEntry *successor = nullptr;
    bool lower = avl_remove_min(p->right, successor, depth + 1);
    successor->left = p->left;
    successor->right = p->right;
    set_balance(successor, balance(p));
    p = successor;
    return lower && after_right_shrink(p);
}

/* Enters the unsorted entries in the trees. A key already there is dropped: an internal error at
   checking level above 0, left as it is otherwise (as alloc_insert does with one). */
void sort_in(AllocRecord &r);

AllocEntry *alloc_find(AllocRecord &r, uintptr_t key)
{
    sort_in(r);
    for (AllocEntry *e = r.roots[alloc_bucket(key)]; e; e = key < e->key ? e->left : e->right)
        if (e->key == key)
            return e;
    return nullptr;
}

/* An entry of the record: from the free-entry list, else the newest page, else a new page. */
AllocEntry *take_alloc_entry(AllocRecord &r)
{
    if (AllocEntry *e = r.free_entries) {
        r.free_entries = e->left;
        ++page_of(e)->head.live;
        return e;
    }
    AllocPage *page = r.pages;
    if (!page || page->head.used == kAllocEntriesPerPage) {
        page = static_cast<AllocPage *>(take_page());
        if (!page)
            return nullptr;
        page->head.next = r.pages;
        page->head.live = 0;
        page->head.used = 0;
        r.pages = page;
        ++r.n_pages;
    }
    AllocEntry *e = &page->entries[page->head.used++];
    e->page_and_balance = reinterpret_cast<uintptr_t>(page);
    ++page->head.live;
    return e;
}

void release_alloc_entry(AllocRecord &r, AllocEntry *e)
{
    --page_of(e)->head.live;
    e->key = kKeyPattern;
    e->right = nullptr;
    e->left = r.free_entries;
    r.free_entries = e;
}

/* Enters e in its tree; a key already present is refused at checking level above 0 and otherwise
   left as it is (e is given back). */
void tree_insert(AllocRecord &r, AllocEntry *e)
{
    bool dup = false;
    avl_insert(r.roots[alloc_bucket(e->key)], e, dup);
    if (!dup)
        return;
    const uintptr_t key = e->key;
    release_alloc_entry(r, e);
    --r.n_created;
    if (MACH__checking_level > 0)
        KV_RAISE(-580503, "Found object &%p already in allocated tree", static_cast<void *>(object_of(key)));
}

void sort_in(AllocRecord &r)
{
    while (AllocEntry *e = r.unsorted) {
        r.unsorted = e->left;
        tree_insert(r, e);
    }
}

/* Puts an entry of the record on its unsorted list. */
void list_unsorted(AllocRecord &r, AllocEntry *e)
{
    e->left = r.unsorted;
    e->right = nullptr;
    r.unsorted = e;
}

/* Enters a key; false when no page can be had. At checking level 0 the entry is only listed and
   sorted in when needed (most marks are removed or dropped without ever looking one up); above it
   enters its tree at once, so that a key already present is refused where it is entered. */
bool alloc_insert(AllocRecord &r, uintptr_t key)
{
    AllocEntry *e = take_alloc_entry(r);
    if (!e)
        return false;
    e->key = key;
    ++r.n_created;
    if (MACH__checking_level > 0) {
        sort_in(r);
        tree_insert(r, e);
    } else {
        list_unsorted(r, e);
    }
    return true;
}

/* Takes a key out of the record; false when it is not there. */
bool alloc_remove(AllocRecord &r, uintptr_t key)
{
    sort_in(r);
    AllocEntry *removed = nullptr;
    avl_remove(r.roots[alloc_bucket(key)], key, removed, 1);
    if (!removed)
        return false;
    release_alloc_entry(r, removed);
    --r.n_created;
    return true;
}

/* Calls f(entry) for every live entry of the record. */
template <class F>
void for_each_alloc_entry(AllocRecord &r, F &&f)
{
    for (AllocPage *page = r.pages; page; page = page->head.next)
        for (int i = 0; i < page->head.used; ++i)
            if (page->entries[i].key != kKeyPattern)
                f(page->entries[i]);
}

/* ---- the log --------------------------------------------------------------------------------- */

template <class F>
void for_each_log_entry(Mark *m, F &&f)
{
    int in_record = std::min(m->n_log_entries, kMarkLogEntries);
    for (int i = 0; i < in_record; ++i)
        f(m->entries[i]);
    for (LogPage *page = m->log_first; page; page = page->head.next)
        for (int i = 0; i < page->head.used; ++i)
            f(page->entries[i]);
}

LogEntry *log_find(Mark *m, uintptr_t key)
{
    for (LogEntry *e = m->log_buckets[log_bucket(key)].root; e; e = key < e->key ? e->left : e->right)
        if (e->key == key)
            return e;
    return nullptr;
}

int bit_count(int32_t n)
{
    int bits = 0;
    for (uint32_t v = uint32_t(n); v; v >>= 1)
        ++bits;
    return bits;
}

/* Builds a balanced tree of the first n entries of a list linked through right. */
LogEntry *balance_list(LogEntry *&list, int n)
{
    if (n <= 0)
        return nullptr;
    LogEntry *left = balance_list(list, n / 2);
    LogEntry *root = list;
    list = list->right;
    root->left = left;
    root->right = balance_list(list, n - n / 2 - 1);
    return root;
}

void rebuild_bucket(LogBucket &b)
{
    /* Flatten to a list in key order by rotating left children up, then relink. */
    LogEntry head{};
    LogEntry *tail = &head;
    LogEntry *rest = b.root;
    while (rest) {
        if (rest->left) {
            LogEntry *l = rest->left;
            rest->left = l->right;
            l->right = rest;
            rest = l;
        } else {
            tail->right = rest;
            tail = rest;
            rest = rest->right;
        }
    }
    tail->right = nullptr;
    LogEntry *list = head.right;
    b.root = balance_list(list, b.count);
    b.depth = bit_count(b.count);
}

void log_tree_insert(Mark *m, LogEntry *e)
{
    LogBucket &b = m->log_buckets[log_bucket(e->key)];
    LogEntry **link = &b.root;
    int depth = 1;
    while (*link) {
        if ((*link)->key == e->key)
            KV_RAISE(-580504, "Attempt to insert object into log tree twice");
        link = e->key < (*link)->key ? &(*link)->left : &(*link)->right;
        ++depth;
    }
    e->left = e->right = nullptr;
    *link = e;
    ++b.count;
    if (depth > b.depth) {
        if (depth > 2 * bit_count(b.count))
            rebuild_bucket(b);
        else
            b.depth = depth;
    }
}

/* Room for one more log entry, adding a log page when needed; false when none can be had. */
bool ensure_log_slot(Mark *m, bool &added_page)
{
    added_page = false;
    if (m->n_log_entries < kMarkLogEntries)
        return true;
    if (m->log_last && m->log_last->head.used < kLogEntriesPerPage)
        return true;
    auto *page = static_cast<LogPage *>(take_page());
    if (!page)
        return false;
    page->head.next = nullptr;
    page->head.used = 0;
    if (m->log_last)
        m->log_last->head.next = page;
    else
        m->log_first = page;
    m->log_last = page;
    ++m->n_log_pages;
    added_page = true;
    return true;
}

/* Gives back a log page that ensure_log_slot just added and that stayed empty. */
void drop_added_log_page(Mark *m)
{
    LogPage *last = m->log_last;
    LogPage *before = nullptr;
    for (LogPage *p = m->log_first; p != last; p = p->head.next)
        before = p;
    if (before)
        before->head.next = nullptr;
    else
        m->log_first = nullptr;
    m->log_last = before;
    --m->n_log_pages;
    give_page(last);
}

LogEntry *use_log_slot(Mark *m)
{
    LogEntry *e = m->n_log_entries < kMarkLogEntries ? &m->entries[m->n_log_entries]
                                                     : &m->log_last->entries[m->log_last->head.used++];
    ++m->n_log_entries;
    return e;
}

/* Appends size bytes to the mark's backup data, produced by fill(destination, count) in order;
   all pages are taken first, so a failure (false) leaves the data as it was. */
template <class Fill>
bool append_backup(Mark *m, int64_t size, Fill &&fill)
{
    int64_t room = m->backup_last ? kBackupBytesPerPage - m->backup_last->head.used : 0;
    int64_t pages = size > room ? (size - room + kBackupBytesPerPage - 1) / kBackupBytesPerPage : 0;
    BackupPage *first = nullptr, *last = nullptr;
    for (int64_t i = 0; i < pages; ++i) {
        auto *page = static_cast<BackupPage *>(take_page());
        if (!page) {
            while (first) {
                BackupPage *next = first->head.next;
                give_page(first);
                first = next;
            }
            return false;
        }
        page->head.next = nullptr;
        page->head.used = 0;
        (last ? last->head.next : first) = page;
        last = page;
    }
    if (first) {
        if (m->backup_last)
            m->backup_last->head.next = first;
        else
            m->backup_first = first;
    }
    BackupPage *page = m->backup_last ? m->backup_last : first;
    if (last)
        m->backup_last = last;
    m->n_backup_pages += int(pages);
    while (size > 0) {
        if (page->head.used == kBackupBytesPerPage)
            page = page->head.next;
        int64_t n = std::min<int64_t>(size, kBackupBytesPerPage - page->head.used);
        fill(page->data + page->head.used, n);
        page->head.used += n;
        size -= n;
    }
    return true;
}

/* Sequential reader of a mark's backup data. */
struct BackupCursor {
    BackupPage *page;
    int64_t offset = 0;

    explicit BackupCursor(Mark *m) : page(m->backup_first) {}

    /* Copies the next n bytes to destination (or skips them when it is null). */
    void read(void *destination, int64_t n)
    {
        auto *out = static_cast<unsigned char *>(destination);
        while (n > 0) {
            while (page && offset == page->head.used) {
                page = page->head.next;
                offset = 0;
            }
            if (!page)
                KV_RAISE(-580503, "Failed to find a backup data block");
            int64_t k = std::min(n, page->head.used - offset);
            if (out) {
                std::memcpy(out, page->data + offset, size_t(k));
                out += k;
            }
            offset += k;
            n -= k;
        }
    }
};

/* Adds a log entry for the object with a copy of its bytes; false (nothing changed) when no
   page can be had. */
bool add_log_entry(Mark *m, const OM_object_t *o, int64_t size, uint64_t flags, LogEntry **out)
{
    bool added = false;
    if (!ensure_log_slot(m, added))
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(o);
    int64_t done = 0;
    bool ok = append_backup(m, size, [&](unsigned char *d, int64_t n) {
        std::memcpy(d, bytes + done, size_t(n));
        done += n;
    });
    if (!ok) {
        if (added)
            drop_added_log_page(m);
        return false;
    }
    LogEntry *e = use_log_slot(m);
    e->key = key_of(o);
    e->word = uint64_t(size) << 2 | flags;
    e->left = e->right = nullptr;
    *out = e;
    return true;
}

/* ---- object flags ---------------------------------------------------------------------------- */

void clear_mark_flags(Mark *m)
{
    for_each_alloc_entry(m->alloc, [](AllocEntry &e) {
        object_of(e.key)->om_flags &= uint16_t(~kMarkFlags);
    });
    m->n_created_flagged = 0;
    for_each_log_entry(m, [](LogEntry &e) {
        if (!(e.word & kLogFreed))
            object_of(e.key)->om_flags &= uint16_t(~(OM_logged_flag | OM_alt_logged_flag));
    });
}

void set_mark_flags(Mark *m)
{
    for_each_alloc_entry(m->alloc, [](AllocEntry &e) {
        OM_object_t *o = object_of(e.key);
        o->om_flags |= (o->om_flags & kWatchOrLock) ? uint16_t(OM_alt_logged_flag | OM_allocated_flag)
                                                    : uint16_t(OM_logged_flag | OM_allocated_flag);
    });
    m->n_created_flagged = m->alloc.n_created;
    for_each_log_entry(m, [](LogEntry &e) {
        if (!(e.word & kLogFreed)) {
            OM_object_t *o = object_of(e.key);
            o->om_flags |= (o->om_flags & kWatchOrLock) ? OM_alt_logged_flag : OM_logged_flag;
        }
    });
    m->in_step = 1;
}

/* ---- logging --------------------------------------------------------------------------------- */

/* Steps 3 to 6 of logging: the object is not logged in the current mark yet. */
void log_object(OM_object_t *o)
{
    Mark *m = pool.current;
    const bool stub = (o->om_flags & OM_stub_flag) != 0;
    if (o->isa == OM_not_in_use)
        KV_RAISE(-580057, "Attempt to write to a deleted object - &%p", static_cast<void *>(o));
    /* A copy in storage-manager memory has no block of object memory to check. */
    if (o->om_flags & OM_sm_copy_flag)
        KV_RAISE(-580014, "Attempt to write to an SM copy of an object - &%p", static_cast<void *>(o));
    int64_t size = stub ? kStubSize : OM__sizeof_object(o);
    if (!stub) {
        int32_t t = trailer(o, block_length(size));
        if (t != kPoolId) {
            OM__print(OM_print_object_in_full, o);
            KV_RAISE(-580504, "Obj &%p has bad pool %d", static_cast<void *>(o), t);
        }
    }
    if (MACH__checking_level > 0)
        OM__check_block(o);
    if (o->om_flags & OM_allocated_flag)
        KV_RAISE(-580014, "Allocated flag set without logged flag - &%p", static_cast<void *>(o));
    if (!m->in_step) {
        OM__mark_fixup_flags(o);
        if (o->om_flags & (OM_logged_flag | OM_alt_logged_flag))
            return;
    }
    LogEntry *e = nullptr;
    if (!add_log_entry(m, o, size, stub ? kLogStub : 0, &e))
        no_rollback_space();
    log_tree_insert(m, e);
    ++m->n_modified;
    o->om_flags |= (o->om_flags & kWatchOrLock) ? OM_alt_logged_flag : OM_logged_flag;
}

/* ---- marks ----------------------------------------------------------------------------------- */

Mark *find_mark(int id)
{
    for (Mark *m = pool.current; m; m = m->older)
        if (m->id == id)
            return m;
    return nullptr;
}

void release_pages(Mark *m, bool keep_record)
{
    for (AllocPage *p = m->alloc.pages; p;) {
        AllocPage *next = p->head.next;
        give_page(p);
        p = next;
    }
    for (LogPage *p = m->log_first; p;) {
        LogPage *next = p->head.next;
        give_page(p);
        p = next;
    }
    for (BackupPage *p = m->backup_first; p;) {
        BackupPage *next = p->head.next;
        give_page(p);
        p = next;
    }
    if (!keep_record)
        give_page(m);
}

/* Empties a mark's tables: no record of anything, flags in step. */
void empty_mark(Mark *m)
{
    Mark *newer = m->newer, *older = m->older;
    int id = m->id, droppable = m->droppable;
    std::memset(static_cast<MarkHead *>(m), 0, sizeof(MarkHead));
    m->newer = newer;
    m->older = older;
    m->id = id;
    m->droppable = droppable;
    m->in_step = 1;
}

/* With no mark left: whole free chunks go back, the rollback pool is emptied and the reserve is
   made again. */
void no_marks_left()
{
    OM__give_back_memory();
    if (pool.rollback_bsm >= 0)
        BSM_free_pool(pool.rollback_bsm, 0);
    pool.reserved = nullptr;
    pool.free_pages = nullptr;
    pool.pages_reserved = 0;
    pool.pages_in_use = 0;
    OM__keep_rollback_reserve();
}

void drop_mark(Mark *m, bool give_back_when_last)
{
    if (m->newer)
        m->newer->older = m->older;
    if (m->older)
        m->older->newer = m->newer;
    if (pool.oldest == m)
        pool.oldest = m->newer;
    if (pool.current == m)
        pool.current = m->older;
    --pool.n_marks;
    release_pages(m, false);
    if (pool.n_marks == 0 && give_back_when_last)
        no_marks_left();
}

/* Rolls one mark back (steps 1 to 4 of undo). */
void roll_back(Mark *m)
{
    /* 1. Free what was created, sizes first: the classes that give them may go too. Sorting the
       record in first leaves out any key entered twice. */
    sort_in(m->alloc);
    if (int n = m->alloc.n_created; n > 0) {
        struct Created {
            void *object;
            int size;
        };
        auto *created = static_cast<Created *>(SM_alloc(int(int64_t(n) * int64_t(sizeof(Created)))));
        if (!created)
            KV_RAISE(-580012, "OM out of space trying to allocate %lu", (unsigned long)(n * sizeof(Created)));
        int k = 0;
        for_each_alloc_entry(m->alloc, [&](AllocEntry &e) {
            if (k < n) {
                OM_object_t *o = object_of(e.key);
                created[k++] = Created{o, OM__sizeof_object(o)};
            }
        });
        for (int i = 0; i < k; ++i)
            OM__free(created[i].object, created[i].size, true);
        SM_free(created);
    }
    /* 2. to 4. Put saved objects back, freed ones at their old addresses. */
    OM__free_chains_to_tree();
    BackupCursor cursor(m);
    for_each_log_entry(m, [&](LogEntry &e) {
        OM_object_t *o = object_of(e.key);
        int64_t size = int64_t(e.word >> 2);
        if (e.word & kLogFreed) {
            if (e.word & kLogStub)
                OM__take_free_stub(o);
            else
                OM__force_alloc(o, int(size));
        } else {
            if (o->om_flags & OM_visit_flag)
                --OM__number_of_traversal_marks;
            if (!(e.word & kLogStub))
                open_object(o, size, block_length(size));
        }
        cursor.read(o, size);
        o->om_flags &= uint16_t(~(OM_visit_flag | kMarkFlags));
        if (o->om_flags & OM_watch_flag)
            KV_NOTE("OM_WATCH: Rolling back watched object &%p", static_cast<void *>(o));
    });
    OM__tree_to_chains();
    ++pool.marks_undone;
}

/* Refuses, before anything is rolled back, a going back that would leave object memory out of
   step with what it cannot take back with it. */
void check_may_go_back(const Mark *target)
{
    if (!going_back.walks.empty()) {
        const int started = *std::max_element(going_back.walks.begin(), going_back.walks.end());
        if (target->id <= started)
            KV_RAISE(-580046, "Cannot undo to mark %d from inside a walk that started after it", target->id);
    }
    for (const Mark *m = pool.current; m; m = m->older) {
        if (m->journal_lost)
            KV_RAISE(-580046,
                     "Cannot undo to mark %d: a tagged object was deleted after it while the undo journal had no "
                     "markpoint",
                     target->id);
        if (m == target)
            break;
    }
    if (UNDO__ask_final_serial() > target->journal_serial)
        KV_RAISE(-580046, "Cannot undo to mark %d: the undo journal has made changes since it final", target->id);
}

bool undo_to(int mark_id, bool keep_target)
{
    if (!pool.current)
        return false;
    Mark *target = mark_id == 0 ? pool.current : find_mark(mark_id);
    if (!target)
        return false;
    check_may_go_back(target);
    tell_iterators(target->id);
    for (Mark *m = pool.current;;) {
        roll_back(m);
        if (keep_target && m == target)
            break;
        Mark *older = m->older;
        drop_mark(m, false);
        if (m == target)
            break;
        m = older;
    }
    if (keep_target) {
        release_pages(target, true);
        empty_mark(target);
    } else if (pool.current) {
        set_mark_flags(pool.current);
    } else {
        no_marks_left();
    }
    OM__reload_class_indices();
    return true;
}

/* Moves every entry of from into to, pages and all, as unsorted entries of to (a key in both is
   dropped when to is sorted in); from is left empty. */
void move_alloc_entries(AllocRecord &to, AllocRecord &from)
{
    if (!from.pages)
        return;
    AllocPage *last = from.pages;
    for (AllocPage *page = from.pages; page; page = page->head.next) {
        for (int i = 0; i < page->head.used; ++i)
            if (page->entries[i].key != kKeyPattern)
                list_unsorted(to, &page->entries[i]);
        last = page;
    }
    /* The pages go behind to's newest page, from which new entries are still taken. */
    if (to.pages) {
        last->head.next = to.pages->head.next;
        to.pages->head.next = from.pages;
    } else {
        to.pages = from.pages;
    }
    if (AllocEntry *f = from.free_entries) {
        while (f->left)
            f = f->left;
        f->left = to.free_entries;
        to.free_entries = from.free_entries;
    }
    to.n_pages += from.n_pages;
    to.n_created += from.n_created;
    std::memset(&from, 0, sizeof from);
}

/* Merges the records of m into the next older mark p (removing m keeps its changes). */
void merge_into_older(Mark *m)
{
    Mark *p = m->older;
    BackupCursor cursor(m);
    for_each_log_entry(m, [&](LogEntry &e) {
        int64_t size = int64_t(e.word >> 2);
        const bool freed = (e.word & kLogFreed) != 0;
        if (alloc_find(p->alloc, e.key)) {
            if (freed && alloc_remove(p->alloc, e.key))
                p->n_created_flagged = std::min(p->n_created_flagged, p->alloc.n_created);
            cursor.read(nullptr, size);
            return;
        }
        if (LogEntry *pe = log_find(p, e.key)) {
            if (pe->word & kLogFreed)
                KV_RAISE(-580503, "Found unexpected deleted object");
            if (MACH__checking_level > 0 && (pe->word & kLogStub) != (e.word & kLogStub))
                KV_INTERNAL("Assertion failed: prev_tree_entry->stub_object == tree_entry->stub_object");
            if (freed) {
                pe->word |= kLogFreed;
                --p->n_modified;
                ++p->n_deleted;
            }
            cursor.read(nullptr, size);
            return;
        }
        bool added = false;
        if (!ensure_log_slot(p, added))
            KV_RAISE(-580504, "Failed to get log tree entry in forget markpoint");
        if (!append_backup(p, size, [&](unsigned char *d, int64_t n) { cursor.read(d, n); }))
            KV_RAISE(-580504, "Failed to write to backup data in forget markpoint");
        LogEntry *ne = use_log_slot(p);
        ne->key = e.key;
        ne->word = e.word;
        ne->left = ne->right = nullptr;
        if (freed) {
            ++p->n_deleted;
        } else {
            ++p->n_modified;
            log_tree_insert(p, ne);
        }
    });
    p->journal_lost |= m->journal_lost;
    /* The allocation records: the smaller goes into the larger. */
    if (m->alloc.n_created > p->alloc.n_created)
        std::swap(m->alloc, p->alloc);
    if (MACH__checking_level > 0) {
        for_each_alloc_entry(m->alloc, [&](AllocEntry &e) {
            if (alloc_find(p->alloc, e.key) || !alloc_insert(p->alloc, e.key))
                KV_RAISE(-580503, "Failed merge alloc tree");
        });
        return;
    }
    move_alloc_entries(p->alloc, m->alloc);
}

/* Sets and clears the merging flag around a merge, also when it raises. */
struct MergingScope {
    MergingScope() { pool.merging = true; }
    ~MergingScope() { pool.merging = false; }
    MergingScope(const MergingScope &) = delete;
    MergingScope &operator=(const MergingScope &) = delete;
};

void remove_mark(int mark_id)
{
    Mark *m = find_mark(mark_id);
    if (!m)
        KV_RAISE(-580046, "No such undo mark");
    const bool was_current = m == pool.current;
    if (was_current) {
        clear_mark_flags(m);
        m->in_step = 0;
    }
    if (m == pool.oldest) {
        drop_mark(m, true);
        return;
    }
    Mark *p = m->older;
    {
        MergingScope merging;
        merge_into_older(m);
    }
    if (m->newer)
        m->newer->older = p;
    p->newer = m->newer;
    if (was_current) {
        pool.current = p;
        p->in_step = 0;
    }
    --pool.n_marks;
    release_pages(m, false);
}

void check_pool(int pool_id)
{
    if (pool_id != kPoolId)
        KV_RAISE(-580084, "Not default pool");
}

} // namespace

/* ---- internal interface ---------------------------------------------------------------------- */

bool OM__mark_record_creation(void *object)
{
    Mark *m = pool.current;
    if (!alloc_insert(m->alloc, key_of(object)))
        return false;
    ++m->n_created_flagged;
    return true;
}

void OM__mark_record_free(void *object, int size)
{
    Mark *m = pool.current;
    auto *o = static_cast<OM_object_t *>(object);
    if (!m->in_step && !(o->om_flags & (OM_logged_flag | OM_alt_logged_flag)))
        OM__mark_fixup_flags(o);
    uintptr_t key = key_of(o);
    if (o->om_flags & OM_allocated_flag) {
        if (!alloc_remove(m->alloc, key))
            KV_RAISE(-580504, "Failed to find object &%p in allocated tree", object);
        if (m->n_created_flagged > 0)
            --m->n_created_flagged;
        return;
    }
    if ((o->om_flags & OM_tag_flag) && !(o->om_flags & OM_stub_flag) && UNDO_ask_latest_markpoint() <= 0)
        m->journal_lost = 1;
    if (!(o->om_flags & (OM_logged_flag | OM_alt_logged_flag))) {
        const bool stub = (o->om_flags & OM_stub_flag) != 0;
        LogEntry *e = nullptr;
        if (!add_log_entry(m, o, stub ? kStubSize : size, kLogFreed | (stub ? kLogStub : 0), &e))
            no_rollback_space();
        ++m->n_deleted;
        return;
    }
    LogEntry *e = log_find(m, key);
    if (!e)
        KV_RAISE(-580504, "Failed to find entry in log tree");
    if (e->word & kLogFreed)
        KV_RAISE(-580504, "Entry already flagged deleted");
    e->word |= kLogFreed;
    --m->n_modified;
    ++m->n_deleted;
}

void OM__mark_fixup_flags(OM_object_t *o)
{
    Mark *m = pool.current;
    if (!m || m->in_step)
        return;
    uintptr_t key = key_of(o);
    const bool watched_or_locked = (o->om_flags & kWatchOrLock) != 0;
    if (alloc_find(m->alloc, key)) {
        if (!(o->om_flags & OM_allocated_flag))
            ++m->n_created_flagged;
        o->om_flags |= watched_or_locked ? uint16_t(OM_alt_logged_flag | OM_allocated_flag)
                                         : uint16_t(OM_logged_flag | OM_allocated_flag);
        return;
    }
    LogEntry *e = log_find(m, key);
    if (e && !(e->word & kLogFreed)) {
        o->om_flags |= watched_or_locked ? OM_alt_logged_flag : OM_logged_flag;
        return;
    }
    if (MACH__checking_level > 0 && (o->om_flags & kMarkFlags))
        KV_INTERNAL("Object &%p had flags set to %d in fixup_flags", static_cast<void *>(o), int(o->om_flags));
}

void OM__mark_log_unchecked(OM_object_t *o)
{
    if (pool.current && !(o->om_flags & (OM_logged_flag | OM_alt_logged_flag)))
        log_object(o);
}

void OM__print_mark_summary(const char *title)
{
    Mark *m = pool.current;
    if (!m) {
        ERROR_lprintf("%s: no current markpoint\n", title);
        return;
    }
    ERROR_lprintf("%s: Markpoint %d &%p\n", title, m->id, static_cast<void *>(m));
    ERROR_lprintf("# allocated = %d # allocated flags = %d (%d) # modified = %d # deleted = %d\n",
                  m->alloc.n_created, m->n_created_flagged, m->alloc.n_created - m->n_created_flagged,
                  m->n_modified, m->n_deleted);
    ERROR_lprintf("mark bits are%s in sync\n", m->in_step ? "" : " NOT");
    int counted = 0;
    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, 0);
    while (auto *o = static_cast<OM_object_t *>(OM__next_object_iterator(&it)))
        if (o->om_flags & OM_allocated_flag)
            ++counted;
    ERROR_lprintf("# allocated (counted) %d\n", counted);
    ERROR_lprintf("# alloc blocks = %d # log tree blocks = %d # backup blocks = %d\n", m->alloc.n_pages,
                  m->n_log_pages, m->n_backup_pages);
    int free_nodes = 0;
    for (AllocEntry *e = m->alloc.free_entries; e; e = e->left)
        ++free_nodes;
    ERROR_lprintf("# free alloc tree nodes = %d\n", free_nodes);
    ERROR_lprintf("# bytes = %lu\n", (unsigned long)mark_pages(m) * kPageBytes);
}

void OM__keep_rollback_reserve()
{
    if (pool.rollback_bsm < 0)
        return;
    uint64_t model = OM__model_pool_bytes();
    uint64_t divisor = model <= 50 * kMiB ? 2 : model <= 100 * kMiB ? 3 : 4;
    int64_t need = int64_t(model / divisor);
    int64_t have = pool.pages_reserved * kPageBytes;
    if (have < need && !reserve_bytes(need - have))
        no_rollback_space();
}

OM__WalkScope::OM__WalkScope() { going_back.walks.push_back(OM_ask_latest_undo_mark()); }
OM__WalkScope::~OM__WalkScope() { going_back.walks.pop_back(); }

void OM__watch_going_back(OM__undo_watch *watch)
{
    *watch = OM__undo_watch{nullptr, going_back.watches, OM_ask_latest_undo_mark(), 0};
    if (going_back.watches)
        going_back.watches->prev = watch;
    going_back.watches = watch;
}

void OM__unwatch_going_back(OM__undo_watch *watch)
{
    if (watch->prev)
        watch->prev->next = watch->next;
    else if (going_back.watches == watch)
        going_back.watches = watch->next;
    if (watch->next)
        watch->next->prev = watch->prev;
    watch->prev = watch->next = nullptr;
}

void OM__watch_step(OM__undo_watch *watch) { watch->mark = OM_ask_latest_undo_mark(); }

extern "C" {

KV_API void OM__log(void *object)
{
    auto *o = static_cast<OM_object_t *>(object);
    if (o->om_flags & kWatchOrLock) {
        if (o->isa == OM_not_in_use)
            KV_RAISE(580128, "Attempt to write to freed object &%p", object);
        if (o->om_flags & OM_lock_flag) {
            OM__print(OM_print_object_in_full, o);
            KV_RAISE(580125, "Attempt to write to locked object &%p", object);
        }
        KV_NOTE("OM_WATCH: Writing to watched object &%p", object);
    }
    if (!pool.current || (o->om_flags & (OM_logged_flag | OM_alt_logged_flag)))
        return;
    log_object(o);
}

KV_API int OM_place_undo_mark(void)
{
    if (pool.last_mark_id >= 0x7fffffff)
        KV_INTERNAL("Run out of mark point ids!");
    ++pool.marks_placed;
    if (Mark *c = pool.current) {
        clear_mark_flags(c);
        c->in_step = 0;
    }
    ++pool.last_mark_id;
    void *page = take_page();
    while (!page) {
        if (!pool.oldest)
            no_rollback_space();
        ERROR_lprintf("OM is deleting mark %d due to out of space.\n", pool.oldest->id);
        drop_mark(pool.oldest, false);
        page = take_page();
    }
    auto *m = static_cast<Mark *>(page);
    std::memset(static_cast<MarkHead *>(m), 0, sizeof(MarkHead));
    m->id = pool.last_mark_id;
    m->older = pool.current;
    if (pool.current)
        pool.current->newer = m;
    m->droppable = 1;
    m->in_step = 1;
    m->journal_serial = UNDO__ask_last_serial();
    pool.current = m;
    if (!pool.oldest)
        pool.oldest = m;
    ++pool.n_marks;
    return m->id;
}

KV_API int OM_place_pool_undo_mark(int pool_id)
{
    check_pool(pool_id);
    return OM_place_undo_mark();
}

KV_API kv_logical OM_undo(int mark_id)
{
    return kv::boundary([&] { return kv_logical(undo_to(mark_id, false)); });
}

KV_API kv_logical OM_undo_pool(int pool_id, int mark_id)
{
    check_pool(pool_id);
    return OM_undo(mark_id);
}

KV_API kv_logical OM_undo_to_after_mark(int mark_id)
{
    return kv::boundary([&] { return kv_logical(undo_to(mark_id, true)); });
}

KV_API void OM_remove_undo_mark(int mark_id)
{
    kv::boundary([&] { remove_mark(mark_id); });
}

KV_API void OM_remove_pool_undo_mark(int pool_id, int mark_id)
{
    check_pool(pool_id);
    OM_remove_undo_mark(mark_id);
}

KV_API kv_logical OM_is_at_undo_mark(void)
{
    Mark *m = pool.current;
    return !m || (m->n_log_entries == 0 && m->alloc.n_created == 0);
}

KV_API kv_logical OM_pool_is_at_undo_mark(int pool_id)
{
    check_pool(pool_id);
    return OM_is_at_undo_mark();
}

KV_API int OM_ask_latest_undo_mark(void) { return pool.current ? pool.current->id : -1; }

KV_API int OM_ask_pool_latest_undo_mark(int pool_id)
{
    check_pool(pool_id);
    return OM_ask_latest_undo_mark();
}

KV_API kv_logical OM_is_valid_undo_mark(int mark_id) { return mark_id > 0 && find_mark(mark_id) != nullptr; }

KV_API kv_logical OM_is_valid_pool_undo_mark(int pool_id, int mark_id)
{
    check_pool(pool_id);
    return OM_is_valid_undo_mark(mark_id);
}

KV_API kv_logical OM_set_undo_mark_importance(int mark_id, kv_logical important)
{
    Mark *m = find_mark(mark_id);
    if (!m)
        KV_RAISE(-580046, "No such undo mark");
    kv_logical was = m->droppable ? 0 : 1;
    m->droppable = important ? 0 : 1;
    return was;
}

} // extern "C"
