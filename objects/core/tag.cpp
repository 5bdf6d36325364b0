/*
 * Tag table and data managers (TAG_): 32-bit tags naming the values of data managers, kept in
 * pages of 64 entries, with every change journalled in the undo journal.
 *
 * How it works
 *  - The page table TAG_all_pages (in the "TAG area", a storage area of the module's own) has
 *    16 places at first and doubles when full, up to TAG_MAX_PAGES; TAG_last_allocated_page
 *    places are in use and never given back. A tag's page is tag >> 6, its entry tag & 63.
 *    Reading a value is two indexed loads; page 0's entry 0 is never handed out (NULL_TAG).
 *  - A page's free entries form a chain through the entries' next words, holding the tag of the
 *    next free entry (0 ends the chain; tag 0 is never free). A page with no free entry is full.
 *    A free entry's file-index word holds TAG_FREE_ENTRY, so that whether a tag is allocated is
 *    one load (deleting checks it at every checking level: an entry freed twice would enter
 *    its chain twice and be handed out twice).
 *    A file-based data manager's pages each belong to one file; a database data manager's pages
 *    are shared by all its files, each entry naming its file by the file's index.
 *  - A new tag takes the first free entry of the current page; only when that fills up is
 *    another page sought: the file's free-page stack, the data manager's current page and
 *    free-page stack, then a fresh page (the global free-page stack, else the next place of the
 *    page table). A deleted tag's entry goes to the front of its page's chain; a full page that
 *    gains a free entry goes onto its owner's free-page stack. With TAG_DONT_REALLOCATE_TAGS
 *    (checking level 1 or more) deleted entries keep a sentinel value and are never reused.
 *  - Undo. A page is logged once per undo mark before its first change: its page record is
 *    journalled with a handler that copies it back, its 64 entries are saved with
 *    UNDO_save_bytes. Pushes and pops of free-page stacks are journalled with handlers that
 *    reverse them; a fresh page's handler returns it to the global free-page stack.
 *    TAG_undo_mark_set, called after every new markpoint, clears the logged state and saves the
 *    data manager's record. A client that sets a markpoint with the journal alone is followed:
 *    each operation first compares the latest markpoint with the one the data manager's logged
 *    state belongs to, and runs TAG_undo_mark_set itself when they differ. Without that, pages
 *    and files logged before the markpoint would not be saved again, and going back would leave
 *    the counts and tables of the changes made since. A page's mark record notes the tags created and deleted since the
 *    markpoint; going back over it raises "undone" events, dropping it "final" events, so each
 *    change is reported exactly once.
 *  - Start and exit are journalled as well: the module's state and exported tables are saved
 *    before the first start and before the exit change them. Going back over an exit brings the
 *    module back on its own TAG area, whose free was a delayed call (so it is freed only once
 *    the exit is final); going back over a start frees the area the start made. Either way the
 *    counts the module holds on the journal and the storage manager are put back with it.
 *  - The data manager's stacks lie inside its saved record: a stack that grows keeps its old
 *    array until the growth is final, and going back over the growth puts the old array back,
 *    so that the saved record never names freed memory.
 *
 * Invariants: a page on a free-page stack carries TAG_PAGE_STACKED; a full page has no free
 * chain; allocation of a data manager equals the tags allocated in its pages; a page with a mark
 * record is logged.
 */
#include "objects/core/tag_internal.h"

#include <cstdlib>
#include <cstring>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om_tag.h>
#include <torvo/sm.h>
#include <torvo/stkdbg.h>
#include <torvo/str.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"

TagState ts{};

extern "C" {
KV_API TAG_page *TAG_all_pages = nullptr;
KV_API uint32_t TAG_last_allocated_page = 0;
KV_API TAG_data_manager *TAG_all_data_managers = nullptr;
KV_API uint32_t TAG_registered_data_managers = 0;
}

static_assert(sizeof(TAG_tag_entry) == 24, "four 32-bit words and a pointer-sized value");
static_assert(sizeof(TAG_page) == 32, "file, entries, flags, data manager, first free, mark data");

namespace {

constexpr int kInitialPages = 16;
constexpr int kEntryBlockSize = TAG_ENTRIES_PER_PAGE * int(sizeof(TAG_tag_entry));

/* The value of freed pointer tags when tags are not reallocated: an address no object has. */
const char kSentinel[8] = "deleted";

constexpr ERROR_text_table_t kTexts[] = {
    {590001, "Ran out of space trying to allocate a tag."},
    {590002, "Too many data managers."},
    {590003, "Attempt to register data manager more than once."},
    {590004, "Attempt to allocate database tag with non zero sub file id."},
    {590005, "Attempt to set value of tag to wrong type."},
    {590006, "Tag already hashed."},
    {590007, "An illegal file was given to the tag system."},
    {590008, "A deleted file was given to the tag system."},
    {590009, "An attempt was made to register a data manager with an invalid name."},
    {590010, "An invalid tag was passed to the tag module."},
    {590011, "TAG: Unused Error Code - 11 !."},
    {590012, "An invalid data manager id was passed to the tag module."},
    {590013, "File of tag has not been given a filename yet."},
    {590014, "An invalid handle was given to the tag module."},
    {590015, "Filename must be unique within a data manager."},
    {590016, "A handle cannot be decoded until the owning file is registered."},
    {590017, "An attempt was made to look up a file by name which is not yet registered."},
    {0, nullptr},
};

inline TAG_page &page_at(uint32_t p) { return TAG_all_pages[p]; }

/* ---- the journal's hooks --------------------------------------------------------------------- */

/* Misuse of the journal is an internal error; the message is data, never a format. */
void journal_error(const char *message) { ERROR_internal("tag", __LINE__, "%s", message); }

constexpr int kMaxCatchers = int(sizeof ts.catcher_levels / sizeof ts.catcher_levels[0]);

void catcher(int, void *point)
{
    if (ts.n_catchers > 0)
        ts.catcher_levels[ts.n_catchers - 1] = 0;
    std::printf("UNDO error catcher caught something\n");
    UNDO_routine_t setter = nullptr;
    UNDO_who_was_responsible(&setter);
    char name[1024] = "";
    if (setter && ERROR_routine_name(reinterpret_cast<const void *>(setter), name) == 0 && name[0])
        std::printf("***** GUILTY SETTING routine was %s *******\n", name);
    else
        std::printf("***** SETTING routine name not available\n");
    std::fflush(stdout);
    UNDO_recover(static_cast<UNDO_recovery_point *>(point), 2);
}

void journal_hook(UNDO_recovery_point *point)
{
    if (point) {
        int level = ERROR_set_handler(catcher, point);
        if (ts.n_catchers < kMaxCatchers)
            ts.catcher_levels[ts.n_catchers++] = level;
        ts.catcher_level = level;
        return;
    }
    if (ts.n_catchers == 0)
        return;
    int level = ts.catcher_levels[--ts.n_catchers];
    if (level)
        ERROR_cancel_handler(level);
    ts.catcher_level = ts.n_catchers > 0 ? ts.catcher_levels[ts.n_catchers - 1] : 0;
}

/* ---- stacks ---------------------------------------------------------------------------------- */

/* A data manager's stack grew: the old array is given back when the growth is final, the new
   one when going back passes the growth (which puts the old array back). */
struct StackGrowth {
    uint32_t generation;
    int dm;
    int which; /* 0 free pages, 1 logged pages, 2 logged files */
    void *old_array;
    void *new_array;
    int old_capacity;
    int backed;
};

void back_stack_growth(void *data)
{
    auto *r = static_cast<StackGrowth *>(data);
    if (!TAG__current(r))
        return;
    TAG_data_manager &d = TAG_all_data_managers[r->dm];
    int *capacity, *count;
    void **array;
    if (r->which == 2) {
        capacity = &d.logged_files.capacity;
        count = &d.logged_files.count;
        array = reinterpret_cast<void **>(&d.logged_files.stack);
    } else {
        TAG_page_stack &s = r->which == 0 ? d.free_pages : d.logged_pages;
        capacity = &s.capacity;
        count = &s.count;
        array = reinterpret_cast<void **>(&s.stack);
    }
    *array = r->old_array;
    *capacity = r->old_capacity;
    if (*count > r->old_capacity)
        *count = r->old_capacity;
    r->backed = 1;
}

void drop_stack_growth(void *data)
{
    auto *r = static_cast<StackGrowth *>(data);
    if (TAG__current(r))
        TAG__area_free(r->backed ? r->new_array : r->old_array);
    TAG__free_record(r);
}

/* Room for one more element in a data manager's stack. */
template <class T>
void grow_dm_stack(int dm, int which, int &capacity, int count, T *&array)
{
    if (count < capacity)
        return;
    int grown = capacity == 0 ? 64 : capacity * 2;
    auto *fresh = static_cast<T *>(TAG__area_alloc(grown * int(sizeof(T))));
    if (count > 0)
        std::memcpy(fresh, array, size_t(count) * sizeof(T));
    T *old = array;
    int old_capacity = capacity;
    array = fresh;
    capacity = grown;
    /* While backing nothing may be journalled: the old array is kept (a saved record may still
       name it). Growth never happens there when the journal is replayed exactly. */
    if (UNDO_is_backing())
        return;
    auto *r = static_cast<StackGrowth *>(TAG__journal_record(int(sizeof(StackGrowth))));
    r->dm = dm;
    r->which = which;
    r->old_array = old;
    r->new_array = fresh;
    r->old_capacity = old_capacity;
    r->backed = 0;
    UNDO_set_handler(r, back_stack_growth, drop_stack_growth);
}

/* Stacks outside the saved records (global, files') grow in place. */
void grow_plain_stack(TAG_page_stack *s)
{
    if (s->count < s->capacity)
        return;
    int grown = s->capacity == 0 ? 64 : s->capacity * 2;
    s->stack = static_cast<uint32_t *>(SM_realloc_in_area(ts.area, s->stack, grown * int(sizeof(uint32_t))));
    s->capacity = grown;
}

/* Which data manager's free-page stack a stack is, or -1. */
int dm_owning_free_stack(const TAG_page_stack *s)
{
    for (uint32_t i = 0; i < TAG_registered_data_managers; ++i)
        if (&TAG_all_data_managers[i].free_pages == s)
            return int(i);
    return -1;
}

void push_logged_page(TAG_data_manager *d, uint32_t page)
{
    TAG_page_stack &s = d->logged_pages;
    grow_dm_stack(TAG__dm_index(d), 1, s.capacity, s.count, s.stack);
    s.stack[s.count++] = page;
}

void push_logged_file(TAG_data_manager *d, TAG_file_t *file)
{
    TAG_file_stack &s = d->logged_files;
    grow_dm_stack(TAG__dm_index(d), 2, s.capacity, s.count, s.stack);
    s.stack[s.count++] = file;
}

/* The free-page stack of a file, else of a data manager, else the global one. */
TAG_page_stack *free_stack_of(TAG_data_manager *d, TAG_file_t *f)
{
    if (f)
        return f->free_pages;
    if (d)
        return &d->free_pages;
    return &ts.global_free;
}

/* ---- pages ----------------------------------------------------------------------------------- */

/* Entries 0 to 62 chain to the next, 63 ends the chain, every value the deleted value; page 0
   keeps entry 0 out of the chain for NULL_TAG. */
void set_up_entries(uint32_t p, bool integers)
{
    TAG_page &pg = page_at(p);
    TAG_tag_entry *e = pg.entries;
    uint32_t first = p * TAG_ENTRIES_PER_PAGE;
    for (uint32_t i = 0; i < TAG_ENTRIES_PER_PAGE; ++i) {
        e[i].next = i + 1 < TAG_ENTRIES_PER_PAGE ? first + i + 1 : 0;
        e[i].sub_file_id = 0;
        e[i].version = 0;
        e[i].file_index = TAG_FREE_ENTRY;
        if (integers)
            e[i].value.integer = 0;
        else
            e[i].value.pointer = ts.deleted_value;
    }
    pg.mark_data = nullptr;
    pg.first_free = 0;
    if (p == 0) {
        e[0].next = 0;
        e[0].value.pointer = nullptr;
        pg.first_free = 1;
    }
}

/* Journal records that reverse a pop (push the page back) or a push (pop it again). */
struct StackRecord {
    uint32_t generation;
    uint32_t page;
    int dm;
    TAG_file_t *file;
    uint8_t free_page_dm; /* a page back on the global stack gets its former owner's index */
};

StackRecord *stack_record(uint32_t page, int dm, TAG_file_t *file)
{
    auto *r = static_cast<StackRecord *>(TAG__journal_record(int(sizeof(StackRecord))));
    r->page = page;
    r->dm = dm;
    r->file = file;
    r->free_page_dm = page < TAG_last_allocated_page ? TAG_all_pages[page].data_manager : 0;
    return r;
}

/* TAG__push_free_page: the page goes back onto the file's stack, else the data manager's, else
   (set up afresh as a pointer page) the global one. */
void push_free_page(void *data)
{
    auto *r = static_cast<StackRecord *>(data);
    if (!TAG__current(r) || r->page >= TAG_last_allocated_page)
        return;
    TAG_page &pg = page_at(r->page);
    pg.file = r->file;
    TAG_data_manager *d = r->dm >= 0 ? &TAG_all_data_managers[r->dm] : nullptr;
    if (r->file) {
        TAG__stack_push(r->file->free_pages, r->page);
    } else if (d) {
        TAG__stack_push(&d->free_pages, r->page);
    } else {
        set_up_entries(r->page, false);
        pg.flags = 0;
        pg.data_manager = r->free_page_dm;
        TAG__stack_push(&ts.global_free, r->page);
    }
    page_at(r->page).flags |= TAG_PAGE_STACKED;
}

/* TAG__pop_free_page: undoes a push onto the data manager's stack, or the file's. */
void pop_free_page(void *data)
{
    auto *r = static_cast<StackRecord *>(data);
    if (!TAG__current(r))
        return;
    TAG_page_stack *s = nullptr;
    if (r->dm >= 0)
        s = &TAG_all_data_managers[r->dm].free_pages;
    else if (r->file)
        s = r->file->free_pages;
    if (!s)
        KV_INTERNAL("%s", "It is not possible to back over pushing a free page");
    if (s->count == 0)
        KV_INTERNAL("%s", "Attempt to pop empty stack\n");
    uint32_t p = s->stack[--s->count];
    if (p < TAG_last_allocated_page)
        page_at(p).flags &= uint8_t(~TAG_PAGE_STACKED);
    if (p != r->page)
        KV_INTERNAL("POPPED page %08x on backing, expected %08x", p, r->page);
}

/* A fresh page for a data manager (and a file when it is file based). */
uint32_t fresh_page(TAG_data_manager *d, TAG_file_t *f)
{
    uint32_t p;
    if (ts.global_free.count > 0) {
        p = TAG__stack_pop(&ts.global_free);
    } else {
        if (TAG_last_allocated_page == ts.page_capacity) {
            if (ts.page_capacity >= uint32_t(TAG_MAX_PAGES))
                KV_RAISE(TAG_ERR_OUT_OF_SPACE, "%s", "Run out of free entries in page table");
            uint32_t grown = ts.page_capacity * 2;
            if (grown > uint32_t(TAG_MAX_PAGES))
                grown = TAG_MAX_PAGES;
            auto *table = static_cast<TAG_page *>(
                SM_realloc_in_area(ts.area, TAG_all_pages, int(grown * sizeof(TAG_page))));
            std::memset(table + ts.page_capacity, 0, (grown - ts.page_capacity) * sizeof(TAG_page));
            TAG_all_pages = table;
            ts.page_capacity = grown;
        }
        p = TAG_last_allocated_page;
        TAG_page &pg = page_at(p);
        pg = TAG_page{};
        pg.entries = static_cast<TAG_tag_entry *>(TAG__area_alloc(kEntryBlockSize));
        ++TAG_last_allocated_page;
    }
    bool file_based = TAG__file_based(d);
    StackRecord *back = stack_record(p, -1, nullptr);
    TAG_page &pg = page_at(p);
    pg.flags = TAG_PAGE_LOGGED;
    push_logged_page(d, p);
    pg.data_manager = uint8_t(TAG__dm_index(d));
    pg.file = file_based ? f : nullptr;
    set_up_entries(p, d->id_type == TAG_ID_INTEGER);
    UNDO_set_handler(back, push_free_page, TAG__free_record);
    ++d->pages_reserved;
    if (file_based) {
        TAG__log_file(f);
        f->current_page = int32_t(p);
    } else {
        d->current_page = int32_t(p);
    }
    return p;
}

/* Pops pages from a stack until one is not full; each pop is journalled. -1 when none. */
int32_t pop_until_not_full(TAG_page_stack *s, int dm, TAG_file_t *file)
{
    while (s->count > 0) {
        uint32_t p = TAG__stack_pop(s);
        page_at(p).flags &= uint8_t(~TAG_PAGE_STACKED);
        TAG__journal_push_back(p, dm, file);
        if (!(page_at(p).flags & TAG_PAGE_FULL))
            return int32_t(p);
    }
    return -1;
}

/* The page from which a new tag of file f is taken. */
uint32_t page_for_new_tag(TAG_data_manager *d, TAG_file_t *f)
{
    bool file_based = TAG__file_based(d);
    if (file_based && f->current_page >= 0)
        return uint32_t(f->current_page);
    if (f->free_pages->count > 0) {
        if (!file_based)
            KV_INTERNAL("%s", "A file belonging to a database data manager should never have free pages");
        int32_t p = pop_until_not_full(f->free_pages, -1, f);
        if (p >= 0) {
            TAG__log_file(f);
            f->current_page = p;
            TAG__log_page(uint32_t(p));
            page_at(uint32_t(p)).file = f;
            return uint32_t(p);
        }
    }
    if (d->current_page >= 0) {
        if (!file_based)
            return uint32_t(d->current_page);
        if (TAG__checking())
            KV_INTERNAL("%s", "A file based data manager should never have a current page");
    }
    int32_t p = pop_until_not_full(&d->free_pages, TAG__dm_index(d), nullptr);
    if (p >= 0) {
        if (!file_based) {
            d->current_page = p;
        } else {
            TAG__log_file(f);
            f->current_page = p;
            TAG__log_page(uint32_t(p));
            page_at(uint32_t(p)).file = f;
        }
        return uint32_t(p);
    }
    return fresh_page(d, f);
}

/* ---- mark records ------------------------------------------------------------------------------ */

void back_mark_record(void *data)
{
    auto *m = static_cast<TAG_mark_record_t *>(data);
    if (!TAG__current(m))
        return;
    for (int i = 0; i < TAG_ENTRIES_PER_PAGE; ++i) {
        uint64_t bit = uint64_t(1) << i;
        TAG_t tag = m->first_tag + TAG_t(i);
        if (m->created & bit) {
            m->created &= ~bit;
            TAG__raise_event(TAG_EVENT_CREATION_UNDONE, tag);
        }
        if (m->deleted & bit) {
            m->deleted &= ~bit;
            TAG__raise_event(TAG_EVENT_DELETION_UNDONE, tag);
        }
    }
}

void drop_mark_record(void *data)
{
    auto *m = static_cast<TAG_mark_record_t *>(data);
    if (TAG__current(m)) {
        uint32_t p = m->first_tag / TAG_ENTRIES_PER_PAGE;
        if (TAG__checking() && !(p < TAG_last_allocated_page))
            KV_INTERNAL("Assertion failed: %s", "page_index < TAG_last_allocated_page");
        if (p < TAG_last_allocated_page && page_at(p).mark_data == m)
            page_at(p).mark_data = nullptr;
        for (int i = 0; i < TAG_ENTRIES_PER_PAGE; ++i) {
            uint64_t bit = uint64_t(1) << i;
            TAG_t tag = m->first_tag + TAG_t(i);
            if (m->created & bit) {
                m->created &= ~bit;
                TAG__raise_event(TAG_EVENT_CREATION_FINAL, tag);
            }
            if (m->deleted & bit) {
                m->deleted &= ~bit;
                TAG__raise_event(TAG_EVENT_DELETION_FINAL, tag);
            }
        }
    }
    TAG__free_record(m);
}

/* The page's mark record, made when a markpoint exists; null without a markpoint. */
TAG_mark_record_t *mark_record_of(uint32_t p)
{
    TAG_page &pg = page_at(p);
    if (pg.mark_data || !TAG__have_markpoint())
        return pg.mark_data;
    if (TAG__checking() && !(pg.flags & TAG_PAGE_LOGGED))
        KV_INTERNAL("Assertion failed: %s", "LOGGED(page)");
    auto *m = static_cast<TAG_mark_record_t *>(TAG__journal_record(int(sizeof(TAG_mark_record_t))));
    m->created = 0;
    m->deleted = 0;
    m->first_tag = p * TAG_ENTRIES_PER_PAGE;
    pg.mark_data = m;
    UNDO_set_handler(m, back_mark_record, drop_mark_record);
    return m;
}

/* ---- tags ------------------------------------------------------------------------------------ */

/* Takes the first free entry of the logged page p for a new tag of file f and fills it; the page
   leaves its file or data manager's current page when it is full. Returns the entry's index. */
uint32_t take_entry(TAG_data_manager *d, TAG_file_t *f, uint32_t p, uint32_t sub_file_id, uint32_t version,
                    intptr_t value)
{
    const bool file_based = TAG__file_based(d);
    TAG_page &pg = page_at(p);
    const uint32_t i = pg.first_free;
    TAG_tag_entry &e = pg.entries[i];
    if (e.next == 0) {
        pg.flags |= TAG_PAGE_FULL;
        if (file_based) {
            TAG__log_file(f);
            f->current_page = -1;
        } else {
            d->current_page = -1;
        }
    } else {
        pg.first_free = uint16_t(e.next % TAG_ENTRIES_PER_PAGE);
    }
    e.next = 0;
    e.sub_file_id = file_based ? sub_file_id : 0;
    e.file_index = file_based ? 0 : f->index;
    e.version = version;
    e.value.integer = value;
    return i;
}

TAG_t create_tag(TAG_file_t *f, uint32_t sub_file_id, uint32_t version, intptr_t value, bool pointer,
                 const char *operation)
{
    if (!f)
        KV_RAISE(TAG_ERR_ILLEGAL_FILE, "%s", "NULL file given to create a tag");
    TAG_data_manager *d = f->dm;
    if (TAG__checking()) {
        if (pointer && d->id_type == TAG_ID_INTEGER)
            KV_RAISE(TAG_ERR_WRONG_TYPE, "Can't set pointer for DM (id %d) managing ints", TAG__dm_index(d));
        if (!pointer && d->id_type == TAG_ID_POINTER)
            KV_RAISE(TAG_ERR_WRONG_TYPE, "%s", "Can't set integer for DM managing pointers");
    }
    if (!ts.reallocate && d->id_type == TAG_ID_INTEGER)
        KV_INTERNAL("%s", "Not reallocating tags doesn't work for integer data managers");
    bool file_based = TAG__file_based(d);
    if (!file_based && sub_file_id != 0 && TAG__checking())
        KV_RAISE(TAG_ERR_DATABASE_SUB_FILE_ID, "%s", "Attempt to allocate database tag with non zero sub file id");

    TAG__follow_markpoint(d);
    uint32_t p = page_for_new_tag(d, f);
    TAG__log_page(p);
    uint32_t i = take_entry(d, f, p, sub_file_id, version, value);
    TAG_t tag = p * TAG_ENTRIES_PER_PAGE + i;
    TAG__raise_event(TAG_EVENT_CREATED, tag);
    if (TAG_mark_record_t *m = mark_record_of(p))
        m->created |= uint64_t(1) << i;
    else
        TAG__raise_event(TAG_EVENT_CREATION_FINAL, tag);
    if (file_based) {
        TAG__add_tag_to_hash_table(d, p, i, tag);
    } else {
        TAG__log_file(f);
        f->tag = tag;
    }
    ++d->allocation;
    TAG__log_file(f);
    ++f->tag_count;
    if (TAG__watching())
        TAG__watch_report(TAG_WATCH_ALLOCATION, operation, tag);
    return tag;
}

/* The data manager of a valid tag's page. */
TAG_data_manager *dm_of_page(const TAG_page *pg) { return &TAG_all_data_managers[pg->data_manager]; }

TAG_page *valid_or_raise(TAG_t tag, const char *operation)
{
    TAG_page *pg = TAG__valid_page(tag);
    if (!pg)
        KV_RAISE(TAG_ERR_INVALID_TAG, "Invalid tag %u passed to %s", tag, operation);
    return pg;
}

void watch_ask_int(const char *operation, TAG_t tag, long long answer)
{
    if (TAG__watching()) {
        TAG__watch_report(TAG_WATCH_ASK, operation, tag);
        TAG__watch_answer_int(operation, tag, answer);
    }
}

/* Slow path of the reads at checking level 1 or more. */
[[gnu::noinline]] void checked_read(TAG_t tag, const void *value, const char *operation)
{
    if (!ts.reallocate && value == ts.deleted_value)
        KV_INTERNAL("%s called on deleted tag %u", operation, tag);
    if (TAG__watching()) {
        TAG__watch_report(TAG_WATCH_ASK, operation, tag);
        TAG__watch_answer_pointer(operation, tag, value);
    }
}

/* TAG_ask_pointer_of_tag at checking level 1 or more. */
[[gnu::noinline]] void *ask_pointer_checking(TAG_t tag)
{
    TAG_page *pg = tag == NULL_TAG ? nullptr : TAG__valid_page(tag);
    if (!pg)
        return nullptr;
    ++ts.lookups;
    void *value = pg->entries[tag % TAG_ENTRIES_PER_PAGE].value.pointer;
    checked_read(tag, value, "TAG_ask_pointer_of_tag");
    return value;
}

void set_value(TAG_t tag, intptr_t value, bool pointer)
{
    const char *operation = pointer ? "TAG_set_tag_pointer" : "TAG_set_tag_integer";
    if (TAG__checking() && tag == NULL_TAG)
        KV_RAISE(TAG_ERR_INVALID_TAG, "%s", pointer ? "Can't set pointer of NULL_TAG" : "Can't set integer of NULL_TAG");
    TAG_page *pg = valid_or_raise(tag, operation);
    TAG_data_manager *d = dm_of_page(pg);
    if (pointer && d->id_type != TAG_ID_POINTER)
        KV_RAISE(TAG_ERR_WRONG_TYPE, "Can't set pointer for DM (%s) managing ints", d->name);
    if (!pointer && d->id_type != TAG_ID_INTEGER)
        KV_RAISE(TAG_ERR_WRONG_TYPE, "Can't set integer for DM (%s) managing pointer", d->name);
    TAG__log_page(tag / TAG_ENTRIES_PER_PAGE);
    page_at(tag / TAG_ENTRIES_PER_PAGE).entries[tag % TAG_ENTRIES_PER_PAGE].value.integer = value;
    if (TAG__watching())
        TAG__watch_report(TAG_WATCH_SET, operation, tag);
}

/* A page taken out of a file's free-page stack at a position: going back puts it back there. */
struct TakeOut {
    uint32_t generation;
    uint32_t page;
    TAG_file_t *file;
    int position;
};

void put_back(void *data)
{
    auto *r = static_cast<TakeOut *>(data);
    if (!TAG__current(r) || r->page >= TAG_last_allocated_page)
        return;
    TAG_page_stack *s = r->file->free_pages;
    TAG__stack_push(s, r->page);
    int k = r->position < s->count ? r->position : s->count - 1;
    std::memmove(s->stack + k + 1, s->stack + k, size_t(s->count - 1 - k) * sizeof(uint32_t));
    s->stack[k] = r->page;
    TAG_all_pages[r->page].flags |= TAG_PAGE_STACKED;
}

void journal_take_out(uint32_t page, TAG_file_t *file, int position)
{
    auto *r = static_cast<TakeOut *>(TAG__journal_record(int(sizeof(TakeOut))));
    r->page = page;
    r->file = file;
    r->position = position;
    UNDO_set_handler(r, put_back, TAG__free_record);
}

kv_logical delete_one(TAG_t tag, void *)
{
    TAG_delete_tag(tag);
    return 0;
}

/* Sets one of a data manager's callbacks; a second registration is an internal error (raised
   after the new function is in place). */
template <class Fn>
void register_fn(TAG_dm_index_t dm, Fn TAG_data_manager::*slot, Fn fn, const char *what)
{
    TAG_data_manager *d = TAG__dm_of_index(dm);
    Fn previous = d->*slot;
    d->*slot = fn;
    if (previous)
        KV_INTERNAL("Trying to register a %s for dm %s twice", what, d->name);
}

} // namespace

/* ---- shared helpers ---------------------------------------------------------------------------- */

bool TAG__checking() { return MACH__checking_level > 0; }

TAG_page *TAG__valid_page(TAG_t tag)
{
    uint32_t p = tag / TAG_ENTRIES_PER_PAGE;
    if (p >= TAG_last_allocated_page || !TAG_all_pages[p].entries)
        return nullptr;
    return &TAG_all_pages[p];
}

TAG_data_manager *TAG__dm_of_index(int dm)
{
    if (dm < 0 || uint32_t(dm) >= TAG_registered_data_managers)
        KV_RAISE(TAG_ERR_INVALID_DM, " Data manager %d invalid", dm);
    return &TAG_all_data_managers[dm];
}

int TAG__dm_index(const TAG_data_manager *dm) { return int(dm - TAG_all_data_managers); }

bool TAG__file_based(const TAG_data_manager *dm) { return dm->location == TAG_LOCATION_FILE_BASED; }

TAG_file_t *TAG__file_of_entry(const TAG_page *page, const TAG_tag_entry *entry)
{
    if (TAG__file_based(&TAG_all_data_managers[page->data_manager]))
        return page->file;
    return TAG__file_of_index(entry->file_index);
}

uint64_t TAG__free_mask(const TAG_page *page)
{
    uint64_t mask = 0;
    if (page->flags & TAG_PAGE_FULL)
        return 0;
    uint32_t i = page->first_free;
    for (int n = 0; n < TAG_ENTRIES_PER_PAGE && !(mask & (uint64_t(1) << i)); ++n) {
        mask |= uint64_t(1) << i;
        uint32_t next = page->entries[i].next;
        if (next == 0)
            break;
        i = next % TAG_ENTRIES_PER_PAGE;
    }
    return mask;
}

uint64_t TAG__allocated_mask(uint32_t p)
{
    const TAG_page &pg = TAG_all_pages[p];
    if (!pg.entries)
        return 0;
    uint64_t mask;
    if (!ts.reallocate) {
        mask = 0;
        for (int i = 0; i < TAG_ENTRIES_PER_PAGE; ++i)
            if (pg.entries[i].value.pointer != ts.deleted_value)
                mask |= uint64_t(1) << i;
    } else if (pg.flags & TAG_PAGE_FULL) {
        mask = ~uint64_t(0);
    } else {
        mask = ~TAG__free_mask(&pg);
    }
    if (p == 0)
        mask &= ~uint64_t(1);
    return mask;
}

/* The free mark answers at once what the free chain (or, without reallocation, the sentinel
   value) says; TAG_validate_world checks that they agree. */
bool TAG__is_allocated(TAG_t tag)
{
    const TAG_page *pg = TAG__valid_page(tag);
    if (!pg || tag == NULL_TAG)
        return false;
    return pg->entries[tag % TAG_ENTRIES_PER_PAGE].file_index != TAG_FREE_ENTRY;
}

void *TAG__area_alloc(int size) { return SM_alloc_in_area(ts.area, size); }

char *TAG__area_string(const char *text) { return text ? SM_string_copy_in_area(ts.area, text) : nullptr; }

void TAG__area_free(void *p)
{
    if (p)
        SM_free(p);
}

void *TAG__journal_record(int size)
{
    auto *r = static_cast<uint32_t *>(SM_alloc_persistent(size));
    *r = ts.generation;
    return r;
}

bool TAG__current(const void *record) { return ts.alive && *static_cast<const uint32_t *>(record) == ts.generation; }

void TAG__free_record(void *record) { SM_free(record); }

bool TAG__have_markpoint() { return UNDO_ask_latest_markpoint() > 0; }

void TAG__follow_markpoint(TAG_data_manager *dm)
{
    /* Nothing may be journalled while the journal is replayed. */
    if (!dm || UNDO_is_backing())
        return;
    const int latest = UNDO_ask_latest_markpoint();
    const int index = TAG__dm_index(dm);
    if (latest > 0 && index >= 0 && index < TAG_MAX_DATA_MANAGERS && ts.marked_at[index] != latest)
        TAG_undo_mark_set(TAG_dm_index_t(index));
}

/* Logging a page: its record is journalled to be copied back, its entries saved. */
namespace {
struct PageLog {
    uint32_t generation;
    uint32_t page;
    TAG_page copy;
};

void restore_page(void *data)
{
    auto *r = static_cast<PageLog *>(data);
    if (TAG__current(r) && r->page < TAG_last_allocated_page)
        TAG_all_pages[r->page] = r->copy;
}
} // namespace

void TAG__log_page(uint32_t p)
{
    TAG__follow_markpoint(dm_of_page(&TAG_all_pages[p]));
    TAG_page &pg = TAG_all_pages[p];
    if (pg.flags & TAG_PAGE_LOGGED)
        return;
    if (TAG__checking() && pg.mark_data)
        KV_INTERNAL("Assertion failed: %s", "page->mark_data == NULL");
    if (TAG__have_markpoint()) {
        auto *r = static_cast<PageLog *>(TAG__journal_record(int(sizeof(PageLog))));
        r->page = p;
        r->copy = pg;
        UNDO_set_handler(r, restore_page, TAG__free_record);
        UNDO_save_bytes(pg.entries, kEntryBlockSize);
    }
    push_logged_page(dm_of_page(&pg), p);
    TAG_all_pages[p].flags |= TAG_PAGE_LOGGED;
}

/* Logging a file: a copy of its fields, name and user string is journalled to be put back. */
namespace {
struct FileLog {
    uint32_t generation;
    TAG_file_t *file;
    TAG_file_s copy;
    char *name;
    char *user_string;
};

void restore_file(void *data)
{
    auto *r = static_cast<FileLog *>(data);
    if (!TAG__current(r))
        return;
    TAG_file_t *f = r->file;
    TAG__area_free(f->name);
    TAG__area_free(f->user_string);
    *f = r->copy;
    f->name = TAG__area_string(r->name);
    f->user_string = TAG__area_string(r->user_string);
}

void drop_file_log(void *data)
{
    auto *r = static_cast<FileLog *>(data);
    SM_free(r->name);
    SM_free(r->user_string);
    SM_free(r);
}
} // namespace

void TAG__log_file(TAG_file_t *f)
{
    TAG__follow_markpoint(f->dm);
    if (f->flags & TAG_FILE_LOGGED)
        return;
    if (TAG__have_markpoint()) {
        auto *r = static_cast<FileLog *>(TAG__journal_record(int(sizeof(FileLog))));
        r->file = f;
        r->copy = *f;
        r->name = f->name ? SM_string_copy_persistent(f->name) : nullptr;
        r->user_string = f->user_string ? SM_string_copy_persistent(f->user_string) : nullptr;
        UNDO_set_handler(r, restore_file, drop_file_log);
    }
    push_logged_file(f->dm, f);
    f->flags |= TAG_FILE_LOGGED;
}

void TAG__create_tags_for_pointers(TAG_file_t *f, uint32_t first_sub_file_id, void *const *pointers, size_t n,
                                   TAG_t *tags)
{
    /* Only where a tag's creation has no effect outside the tables and the journal, and the
       file keeps a sub-file-id table, is the work of n calls taken apart below. */
    if (!f || TAG__checking() || !TAG__creation_unobserved() || !TAG__file_based(f->dm) || !f->table ||
        f->dm->id_type == TAG_ID_INTEGER) {
        for (size_t k = 0; k < n; ++k)
            tags[k] = TAG_create_tag_for_pointer(f, first_sub_file_id + uint32_t(k), 0, pointers[k]);
        return;
    }
    TAG_data_manager *d = f->dm;
    /* Nothing below places or leaves a markpoint, so following it once stands for every call;
       after that a page, file or table once logged stays logged. */
    TAG__follow_markpoint(d);
    for (size_t k = 0; k < n; ++k) {
        const uint32_t sub_file_id = first_sub_file_id + uint32_t(k);
        const uint32_t p = page_for_new_tag(d, f);
        if (!(page_at(p).flags & TAG_PAGE_LOGGED))
            TAG__log_page(p);
        const uint32_t i = take_entry(d, f, p, sub_file_id, 0, reinterpret_cast<intptr_t>(pointers[k]));
        const TAG_t tag = p * TAG_ENTRIES_PER_PAGE + i;
        /* The creation events reach nobody. */
        if (TAG_mark_record_t *m = mark_record_of(p))
            m->created |= uint64_t(1) << i;
        TAG__save_table(*f->table);
        TAG__chain_sub_file_id(f->table, page_at(p).entries[i], tag);
        ++d->allocation;
        if (!(f->flags & TAG_FILE_LOGGED))
            TAG__log_file(f);
        ++f->tag_count;
        tags[k] = tag;
    }
}

void TAG__stack_push(TAG_page_stack *s, uint32_t page)
{
    int dm = dm_owning_free_stack(s);
    if (dm >= 0)
        grow_dm_stack(dm, 0, s->capacity, s->count, s->stack);
    else
        grow_plain_stack(s);
    s->stack[s->count++] = page;
}

uint32_t TAG__stack_pop(TAG_page_stack *s) { return s->stack[--s->count]; }

void TAG__journal_push_back(uint32_t page, int dm, TAG_file_t *file)
{
    UNDO_set_handler(stack_record(page, dm, file), push_free_page, TAG__free_record);
}

void TAG__journal_pop_again(uint32_t page, int dm, TAG_file_t *file)
{
    UNDO_set_handler(stack_record(page, dm, file), pop_free_page, TAG__free_record);
}

void TAG__push_stacked(uint32_t page, TAG_data_manager *dm, TAG_file_t *file)
{
    TAG__follow_markpoint(file ? file->dm : dm);
    TAG__stack_push(free_stack_of(file ? nullptr : dm, file), page);
    TAG_all_pages[page].flags |= TAG_PAGE_STACKED;
    TAG__journal_pop_again(page, file ? -1 : TAG__dm_index(dm), file);
}

void TAG__delete_tags_in_file(TAG_file_t *file) { TAG_apply_to_tags_in_file(file, delete_one, nullptr); }

/* ---- exported interface ------------------------------------------------------------------------ */

extern "C" {

} // extern "C"

namespace {
void free_area(void *data) { SM_free_area(int(reinterpret_cast<intptr_t>(data))); }
void hold_services(void *)
{
    UNDO_init_module();
    SM_init_module();
}
void release_services(void *)
{
    UNDO_exit_module();
    SM_exit_module();
}
/* Saves what a start or an exit changes, so that going back over it restores the module. */
void save_module_state()
{
    UNDO_save_bytes(&ts, int(sizeof ts));
    UNDO_save_bytes(&TAG_all_pages, int(sizeof TAG_all_pages));
    UNDO_save_bytes(&TAG_last_allocated_page, int(sizeof TAG_last_allocated_page));
    UNDO_save_bytes(&TAG_all_data_managers, int(sizeof TAG_all_data_managers));
    UNDO_save_bytes(&TAG_registered_data_managers, int(sizeof TAG_registered_data_managers));
}
} // namespace

extern "C" {

KV_API void TAG_init_module(void)
{
    if (ts.init_count > 0) {
        ++ts.init_count;
        return;
    }
    STR_init_module();
    ERROR_init_module();
    STKDBG_init_module();
    SM_init_module();
    UNDO_init_module();
    /* With a markpoint of a journal that others hold, going back over this start frees its area
       and gives the counts back. */
    save_module_state();
    ts.init_count = 1;
    ts.reallocate = !(MACH__checking_level >= 1 && std::getenv("TAG_DONT_REALLOCATE_TAGS"));
    ts.deleted_value = ts.reallocate ? nullptr : const_cast<char *>(kSentinel);
    UNDO_change_error_routine(journal_error);
    UNDO_change_error_handler(journal_hook);
    ts.n_catchers = 0;

    ++ts.generation;
    ts.alive = true;
    ts.area = SM_create_area("TAG area", 32768);
    UNDO_set_handler(reinterpret_cast<void *>(intptr_t(ts.area)), free_area, nullptr);
    UNDO_set_handler(nullptr, release_services, nullptr);
    TAG_all_data_managers = static_cast<TAG_data_manager *>(
        SM_calloc_in_area(ts.area, TAG_MAX_DATA_MANAGERS, int(sizeof(TAG_data_manager))));
    TAG_registered_data_managers = 0;
    ts.global_free = TAG_page_stack{0, 0, nullptr};
    TAG_all_pages = static_cast<TAG_page *>(SM_calloc_in_area(ts.area, kInitialPages, int(sizeof(TAG_page))));
    ts.page_capacity = kInitialPages;
    TAG_last_allocated_page = 0;
    ts.lookups = 0;
    ts.files_by_index = nullptr;
    ts.n_slots = 1;
    ts.slots_capacity = 0;
    ts.free_slots = nullptr;
    ts.n_free_slots = 0;
    ts.free_slots_capacity = 0;
    ts.catcher_level = 0;
    std::memset(ts.marked_at, 0, sizeof ts.marked_at);
    TAG__init_events();

    TAG_dm_index_t rm = TAG_register_data_manager("RM", TAG_LOCATION_FILE_BASED, TAG_ID_POINTER);
    TAG_register_tag_deleted_fn(rm, OM_is_tag_deleted);
    if (ERROR_ask_base(TAG_ERR_OUT_OF_SPACE) != TAG_ERROR_BASE)
        ERROR_register_decoder_fn(TAG_ERROR_BASE, 5000, ERROR_decode_in_table, kTexts);
    TAG__init_files();
    if (MACH__checking_level >= 1)
        TAG__read_watch_tags();
}

KV_API void TAG_exit_module(void)
{
    if (ts.init_count <= 0) {
        if (TAG__checking())
            KV_INTERNAL("Assertion failed: %s", "false");
        return;
    }
    if (ts.init_count > 1) {
        --ts.init_count;
        return;
    }
    save_module_state();
    ts.init_count = 0;
    TAG__free_watches();
    TAG__exit_files();
    UNDO_set_delayed_call(reinterpret_cast<void *>(intptr_t(ts.area)), free_area, nullptr);
    UNDO_set_handler(nullptr, hold_services, nullptr);
    ts.alive = false;
    TAG_all_pages = nullptr;
    TAG_last_allocated_page = 0;
    TAG_all_data_managers = nullptr;
    TAG_registered_data_managers = 0;
    ts.page_capacity = 0;
    ts.global_free = TAG_page_stack{0, 0, nullptr};
    ts.events = nullptr;
    ts.n_events = 0;
    ts.files_by_index = nullptr;
    ts.free_slots = nullptr;
    ts.mapping_fn = nullptr;
    ts.delete_file_fn = nullptr;
    ts.watch_object_fn = nullptr;
    ts.print_object_fn = nullptr;
    UNDO_exit_module();
    SM_exit_module();
}

/* ---- data managers -------------------------------------------------------------------------- */

KV_API TAG_dm_index_t TAG_register_data_manager(const char *name, char location, char id_type)
{
    if (TAG_registered_data_managers >= uint32_t(TAG_MAX_DATA_MANAGERS))
        KV_RAISE(TAG_ERR_TOO_MANY_DMS, "%s", "Too many data managers registered");
    if (location != TAG_LOCATION_FILE_BASED && location != TAG_LOCATION_DATABASE)
        KV_RAISE(TAG_ERR_DATABASE_SUB_FILE_ID, "%s", "Invalid location");
    if (!name || std::strlen(name) != 2)
        KV_RAISE(TAG_ERR_DM_NAME, "%s", "Invalid data manager name");
    if (id_type != TAG_ID_POINTER && id_type != TAG_ID_INTEGER)
        KV_RAISE(TAG_ERR_WRONG_TYPE, "%s", "Invalid identifier type given");
    for (uint32_t i = 0; i < TAG_registered_data_managers; ++i)
        if (std::strcmp(TAG_all_data_managers[i].name, name) == 0)
            KV_RAISE(TAG_ERR_DM_TWICE, "Attempt to register data manager %s more than once", name);
    TAG_data_manager &d = TAG_all_data_managers[TAG_registered_data_managers];
    d = TAG_data_manager{};
    d.id_type = id_type;
    d.location = location;
    std::memcpy(d.name, name, 3);
    d.file_table.n_buckets = 128;
    d.file_table.buckets =
        static_cast<TAG_file_t **>(SM_calloc_in_area(ts.area, int(d.file_table.n_buckets), int(sizeof(TAG_file_t *))));
    d.current_page = -1;
    return TAG_dm_index_t(TAG_registered_data_managers++);
}

KV_API TAG_dm_index_t TAG_ask_dm_of_name(const char *name)
{
    for (uint32_t i = 0; name && i < TAG_registered_data_managers; ++i)
        if (std::strcmp(TAG_all_data_managers[i].name, name) == 0)
            return TAG_dm_index_t(i);
    KV_RAISE(TAG_ERR_DM_NAME, " Cannot find data manager for name %s\n", name ? name : "(null)");
}

KV_API void TAG_ask_name_of_dm(TAG_dm_index_t dm, char *buffer)
{
    TAG_data_manager *d = TAG__dm_of_index(dm);
    std::memcpy(buffer, d->name, 2);
    buffer[2] = '\0';
}

KV_API char TAG_ask_location_of_dm(TAG_dm_index_t dm) { return TAG__dm_of_index(dm)->location; }

KV_API uint32_t TAG_ask_registered_data_mgrs(void) { return TAG_registered_data_managers; }

KV_API void TAG_register_tag_loaded_fn(TAG_dm_index_t dm, TAG_tag_fn_t fn)
{
    register_fn(dm, &TAG_data_manager::tag_loaded_fn, fn, "tag-loaded-fn");
}

KV_API void TAG_register_tag_deleted_fn(TAG_dm_index_t dm, TAG_tag_fn_t fn)
{
    register_fn(dm, &TAG_data_manager::tag_deleted_fn, fn, "tag-deleted-fn");
}

KV_API void TAG_register_create_file_fn(TAG_dm_index_t dm, TAG_file_created_fn_t fn)
{
    register_fn(dm, &TAG_data_manager::file_created_fn, fn, "file-created-fn");
}

/* ---- tags ------------------------------------------------------------------------------------ */

KV_API TAG_t TAG_create_tag_for_pointer(TAG_file_t *file, uint32_t sub_file_id, uint32_t version, void *pointer)
{
    return create_tag(file, sub_file_id, version, reinterpret_cast<intptr_t>(pointer), true,
                      "TAG_create_tag_for_pointer");
}

KV_API TAG_t TAG_create_tag_for_integer(TAG_file_t *file, uint32_t sub_file_id, uint32_t version, int integer)
{
    return create_tag(file, sub_file_id, version, intptr_t(integer), false, "TAG_create_tag_for_integer");
}

KV_API void TAG_delete_tag(TAG_t tag)
{
    /* Checked at every level: an entry freed twice would enter its chain twice. */
    if (tag == NULL_TAG)
        KV_RAISE(TAG_ERR_INVALID_TAG, "%s", "Can't delete tag 0");
    valid_or_raise(tag, "TAG_delete_tag");
    if (!TAG__is_allocated(tag))
        KV_RAISE(TAG_ERR_INVALID_TAG, "Attempt to delete a deleted tag %u", tag);
    if (TAG__watching())
        TAG__watch_report(TAG_WATCH_DELETION, "TAG_delete_tag", tag);
    uint32_t p = tag / TAG_ENTRIES_PER_PAGE;
    uint32_t i = tag % TAG_ENTRIES_PER_PAGE;
    TAG_data_manager *d = dm_of_page(&page_at(p));
    bool file_based = TAG__file_based(d);
    TAG__follow_markpoint(d);
    TAG__log_page(p);
    TAG__raise_event(TAG_EVENT_DELETED, tag);
    uint64_t bit = uint64_t(1) << i;
    if (TAG_mark_record_t *m = mark_record_of(p)) {
        if (m->created & bit)
            m->created &= ~bit;
        else
            m->deleted |= bit;
    } else {
        TAG__raise_event(TAG_EVENT_DELETION_FINAL, tag);
    }
    TAG_file_t *f = TAG__file_of_entry(&page_at(p), &page_at(p).entries[i]);
    if (file_based) {
        TAG__remove_tag_from_hash_table(d, p, i, tag);
    } else if (f && f->tag == tag) {
        TAG__log_file(f);
        f->tag = NULL_TAG;
    }
    --d->allocation;
    if (f) {
        TAG__log_file(f);
        --f->tag_count;
    }
    TAG_page &pg = page_at(p);
    TAG_tag_entry &e = pg.entries[i];
    e.file_index = TAG_FREE_ENTRY;
    if (d->id_type == TAG_ID_POINTER)
        e.value.pointer = ts.deleted_value;
    else if (d->id_type == TAG_ID_INTEGER)
        e.value.integer = 0;
    else
        KV_INTERNAL("%s", "Corrupt data manager record");
    if (!ts.reallocate) {
        e.next = 0;
        return;
    }
    bool was_full = pg.flags & TAG_PAGE_FULL;
    e.next = was_full ? 0 : p * TAG_ENTRIES_PER_PAGE + pg.first_free;
    pg.first_free = uint16_t(i);
    if (!was_full)
        return;
    pg.flags &= uint8_t(~TAG_PAGE_FULL);
    bool current = file_based ? (f && f->current_page == int32_t(p)) : d->current_page == int32_t(p);
    if (!(pg.flags & TAG_PAGE_STACKED) && !current) {
        if (file_based)
            TAG__push_stacked(p, nullptr, f);
        else
            TAG__push_stacked(p, d, nullptr);
    }
}

/* The hot path: at checking level 0 two indexed loads and the lookup count, in a leaf. */
KV_API void *TAG_ask_pointer_of_tag(TAG_t tag)
{
    if (MACH__checking_level > 0)
        return ask_pointer_checking(tag);
    uint32_t p = tag / TAG_ENTRIES_PER_PAGE;
    if (tag == NULL_TAG || p >= TAG_last_allocated_page)
        return nullptr;
    TAG_tag_entry *entries = TAG_all_pages[p].entries;
    if (!entries)
        return nullptr;
    ++ts.lookups;
    return entries[tag % TAG_ENTRIES_PER_PAGE].value.pointer;
}

KV_API void *TAG_ask_pointer_of_tag_checked(TAG_t tag)
{
    if (tag == NULL_TAG)
        return nullptr;
    TAG_page *pg = valid_or_raise(tag, "TAG_ask_pointer_of_tag_checked");
    if (dm_of_page(pg)->id_type != TAG_ID_POINTER)
        KV_RAISE(TAG_ERR_WRONG_TYPE, "%s", "Can't ask pointer for Data Manager managing ints");
    ++ts.lookups;
    void *value = pg->entries[tag % TAG_ENTRIES_PER_PAGE].value.pointer;
    if (MACH__checking_level > 0)
        checked_read(tag, value, "TAG_ask_pointer_of_tag_checked");
    return value;
}

KV_API int TAG_ask_integer_of_tag(TAG_t tag)
{
    TAG_page *pg = tag == NULL_TAG ? nullptr : TAG__valid_page(tag);
    if (!pg)
        return 0;
    ++ts.lookups;
    int value = int(pg->entries[tag % TAG_ENTRIES_PER_PAGE].value.integer);
    if (MACH__checking_level > 0)
        watch_ask_int("TAG_ask_integer_of_tag", tag, value);
    return value;
}

KV_API int TAG_ask_integer_of_tag_checked(TAG_t tag)
{
    if (tag == NULL_TAG)
        return 0;
    TAG_page *pg = valid_or_raise(tag, "TAG_ask_integer_of_tag_checked");
    if (dm_of_page(pg)->id_type != TAG_ID_INTEGER)
        KV_RAISE(TAG_ERR_WRONG_TYPE, "%s", "Can't ask integer for Data Manager managing pointers");
    ++ts.lookups;
    int value = int(pg->entries[tag % TAG_ENTRIES_PER_PAGE].value.integer);
    if (MACH__checking_level > 0)
        watch_ask_int("TAG_ask_integer_of_tag_checked", tag, value);
    return value;
}

KV_API void TAG_set_tag_pointer(TAG_t tag, void *pointer) { set_value(tag, reinterpret_cast<intptr_t>(pointer), true); }

KV_API void TAG_set_tag_integer(TAG_t tag, int integer) { set_value(tag, intptr_t(integer), false); }

KV_API void TAG_replace_tag_pointer(TAG_t tag, void *pointer)
{
    TAG_before_replace_pointer(tag);
    TAG_set_tag_pointer(tag, pointer);
    TAG_after_replace_pointer(tag);
}

KV_API uint32_t TAG_ask_version_of_tag(TAG_t tag)
{
    if (TAG__checking() && tag == NULL_TAG)
        KV_RAISE(TAG_ERR_INVALID_TAG, "%s", "NULL_TAG doesn't have a version");
    TAG_page *pg = valid_or_raise(tag, "TAG_ask_version_of_tag");
    uint32_t version = pg->entries[tag % TAG_ENTRIES_PER_PAGE].version;
    if (MACH__checking_level > 0)
        watch_ask_int("TAG_ask_version_of_tag", tag, version);
    return version;
}

KV_API void TAG_set_version_of_tag(TAG_t tag, uint32_t version)
{
    if (TAG__checking() && tag == NULL_TAG)
        KV_RAISE(TAG_ERR_INVALID_TAG, "%s", "Cannot set version of NULL_TAG");
    valid_or_raise(tag, "TAG_set_version_of_tag");
    TAG__log_page(tag / TAG_ENTRIES_PER_PAGE);
    page_at(tag / TAG_ENTRIES_PER_PAGE).entries[tag % TAG_ENTRIES_PER_PAGE].version = version;
    if (TAG__watching())
        TAG__watch_report(TAG_WATCH_SET, "TAG_set_version_of_tag", tag);
}

KV_API uint32_t TAG_ask_sub_file_id_of_tag(TAG_t tag)
{
    if (TAG__checking() && tag == NULL_TAG)
        KV_RAISE(TAG_ERR_INVALID_TAG, "%s", "NULL_TAG doesn't have a sub file id");
    TAG_page *pg = valid_or_raise(tag, "TAG_ask_sub_file_id_of_tag");
    uint32_t id = TAG__file_based(dm_of_page(pg)) ? pg->entries[tag % TAG_ENTRIES_PER_PAGE].sub_file_id : 0;
    if (MACH__checking_level > 0)
        watch_ask_int("TAG_ask_sub_file_id_of_tag", tag, id);
    return id;
}

KV_API TAG_file_t *TAG_ask_file_id_of_tag(TAG_t tag)
{
    if (TAG__checking() && tag == NULL_TAG)
        KV_RAISE(TAG_ERR_INVALID_TAG, "%s", "NULL_TAG doesn't have a sub file id");
    TAG_page *pg = valid_or_raise(tag, "TAG_ask_file_id_of_tag");
    TAG_file_t *f = TAG__file_of_entry(pg, &pg->entries[tag % TAG_ENTRIES_PER_PAGE]);
    if (MACH__checking_level > 0 && TAG__watching()) {
        TAG__watch_report(TAG_WATCH_ASK, "TAG_ask_file_id_of_tag", tag);
        TAG__watch_answer_pointer("TAG_ask_file_id_of_tag", tag, f);
    }
    return f;
}

KV_API TAG_dm_index_t TAG_ask_dm_of_tag(TAG_t tag)
{
    TAG_page *pg = valid_or_raise(tag, "TAG_ask_dm_of_tag");
    if (MACH__checking_level > 0)
        watch_ask_int("TAG_ask_dm_of_tag", tag, pg->data_manager);
    return pg->data_manager;
}

KV_API kv_logical TAG_ask_tag_loaded(TAG_t tag)
{
    if (tag == NULL_TAG)
        KV_RAISE(TAG_ERR_INVALID_TAG, "%s", "Did you really mean to ask the loaded state of NULL_TAG?");
    TAG_page *pg = valid_or_raise(tag, "TAG_ask_tag_loaded");
    TAG_data_manager *d = dm_of_page(pg);
    const TAG_tag_entry &e = pg->entries[tag % TAG_ENTRIES_PER_PAGE];
    bool loaded = false;
    if (d->tag_loaded_fn)
        loaded = d->tag_loaded_fn(tag) != 0;
    else if (d->id_type == TAG_ID_POINTER)
        loaded = e.value.pointer != nullptr;
    else if (d->id_type == TAG_ID_INTEGER)
        loaded = e.value.integer != 0;
    else
        KV_INTERNAL("Internal data structures corrupted, don't know the id type for data manager %s", d->name);
    if (MACH__checking_level > 0 && TAG__watching()) {
        TAG__watch_report(TAG_WATCH_ASK, "TAG_tag_loaded", tag);
        TAG__watch_answer_bool("TAG_tag_loaded", tag, loaded);
    }
    return loaded ? 1 : 0;
}

KV_API void TAG_ask_details_of_tag(TAG_t tag, TAG_file_t **file, uint32_t *sub_file_id, uint32_t *version,
                                   kv_logical *loaded)
{
    *file = TAG_ask_file_id_of_tag(tag);
    *sub_file_id = TAG_ask_sub_file_id_of_tag(tag);
    *version = TAG_ask_version_of_tag(tag);
    *loaded = TAG_ask_tag_loaded(tag);
}

KV_API kv_logical TAG_allocated_tag(TAG_t tag)
{
    bool allocated = tag == NULL_TAG || TAG__is_allocated(tag);
    if (MACH__checking_level > 0 && TAG__watching()) {
        TAG__watch_report(TAG_WATCH_ASK, "TAG_allocated_tag", tag);
        TAG__watch_answer_bool("TAG_allocated_tag", tag, allocated);
    }
    return allocated ? 1 : 0;
}

KV_API TAG_t TAG_iterate_allocated_tags(TAG_file_t *file, TAG_t *cursor)
{
    if (!file) {
        if (TAG__checking())
            KV_INTERNAL("%s", "NULL file given to TAG_ask_tags_of_file");
        *cursor = NULL_TAG;
        return NULL_TAG;
    }
    TAG_t after = *cursor;
    TAG_t found = NULL_TAG;
    if (!TAG__file_based(file->dm)) {
        if (file->tag > after && TAG__is_allocated(file->tag))
            found = file->tag;
    } else {
        uint64_t start = uint64_t(after) + 1;
        for (uint64_t p = start / TAG_ENTRIES_PER_PAGE; p < TAG_last_allocated_page && !found; ++p) {
            if (TAG_all_pages[p].file != file)
                continue;
            uint64_t mask = TAG__allocated_mask(uint32_t(p));
            if (p == start / TAG_ENTRIES_PER_PAGE)
                mask &= ~uint64_t(0) << (start % TAG_ENTRIES_PER_PAGE);
            if (mask)
                found = TAG_t(p * TAG_ENTRIES_PER_PAGE + uint64_t(__builtin_ctzll(mask)));
        }
    }
    *cursor = found;
    return found;
}

KV_API void TAG_apply_to_tags_in_file(TAG_file_t *file, TAG_apply_fn_t fn, void *data)
{
    if (!file) {
        if (TAG__checking())
            KV_INTERNAL("%s", "NULL file given to apply_to_tags_in_file");
        return;
    }
    if (!TAG__file_based(file->dm)) {
        if (file->tag && TAG__is_allocated(file->tag))
            fn(file->tag, data);
        return;
    }
    for (uint32_t p = 0; p < TAG_last_allocated_page; ++p) {
        if (TAG_all_pages[p].file != file)
            continue;
        uint64_t mask = TAG__allocated_mask(p);
        for (uint32_t i = 0; mask; ++i, mask >>= 1) {
            if (!(mask & 1))
                continue;
            TAG_t tag = p * TAG_ENTRIES_PER_PAGE + i;
            if (TAG__is_allocated(tag) && fn(tag, data))
                return;
        }
    }
}

KV_API void TAG_import_file(TAG_file_t *destination, TAG_file_t *source, TAG_sub_file_id_fn_t fn, void *data)
{
    if (TAG__checking()) {
        if (!destination || !source || destination->dm != source->dm || !TAG__file_based(source->dm))
            KV_INTERNAL("Assertion failed: %s", "condition");
    }
    TAG_data_manager *d = source->dm;
    TAG__follow_markpoint(d);
    TAG__log_file(destination);
    TAG__log_file(source);
    for (uint32_t p = 0; p < TAG_last_allocated_page; ++p) {
        if (TAG_all_pages[p].file != source)
            continue;
        uint64_t mask = TAG__allocated_mask(p);
        for (uint32_t i = 0; i < TAG_ENTRIES_PER_PAGE; ++i)
            if (mask & (uint64_t(1) << i)) {
                TAG__remove_tag_from_hash_table(d, p, i, p * TAG_ENTRIES_PER_PAGE + i);
                --source->tag_count;
            }
        TAG_page_stack *s = source->free_pages;
        for (int k = 0; k < s->count; ++k) {
            if (s->stack[k] != p)
                continue;
            std::memmove(s->stack + k, s->stack + k + 1, size_t(s->count - k - 1) * sizeof(uint32_t));
            --s->count;
            journal_take_out(p, source, k);
            TAG__push_stacked(p, nullptr, destination);
            break;
        }
        if (source->current_page == int32_t(p)) {
            source->current_page = -1;
            TAG__push_stacked(p, nullptr, destination);
        }
        TAG__log_page(p);
        TAG_all_pages[p].file = destination;
        for (uint32_t i = 0; i < TAG_ENTRIES_PER_PAGE; ++i)
            if (mask & (uint64_t(1) << i)) {
                TAG_all_pages[p].entries[i].sub_file_id = fn(data);
                TAG__add_tag_to_hash_table(d, p, i, p * TAG_ENTRIES_PER_PAGE + i);
                ++destination->tag_count;
            }
    }
}

/* ---- undo ------------------------------------------------------------------------------------ */

KV_API void TAG_undo_mark_set(TAG_dm_index_t dm)
{
    TAG_data_manager *d = TAG__dm_of_index(dm);
    if (dm < TAG_MAX_DATA_MANAGERS)
        ts.marked_at[dm] = UNDO_ask_latest_markpoint();
    while (d->logged_pages.count > 0) {
        uint32_t p = TAG__stack_pop(&d->logged_pages);
        if (p < TAG_last_allocated_page) {
            TAG_all_pages[p].flags &= uint8_t(~TAG_PAGE_LOGGED);
            TAG_all_pages[p].mark_data = nullptr;
        }
    }
    while (d->logged_files.count > 0) {
        TAG_file_t *f = d->logged_files.stack[--d->logged_files.count];
        if (f) {
            f->flags &= uint8_t(~TAG_FILE_LOGGED);
            TAG__handles_hash_table_mark(f);
        }
    }
    TAG__file_table_mark(d);
    /* Saved with empty logged stacks: going back leaves nothing logged. */
    UNDO_save_bytes(d, int(sizeof(TAG_data_manager)));
}

KV_API int TAG_place_undo_mark(TAG_dm_index_t dm)
{
    int markpoint = UNDO_set_markpoint();
    TAG_undo_mark_set(dm);
    return markpoint;
}

KV_API void TAG_undo(int, int markpoint) { UNDO_to_markpoint(markpoint, nullptr, nullptr); }

} // extern "C"
