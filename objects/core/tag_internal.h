/*
 * Library-internal side of the tag module: the records behind the public ids, the module's
 * state, and the helpers that its files (tag.cpp, tag_file.cpp, tag_handle.cpp, tag_diag.cpp)
 * share.
 *
 * Journal records. Every record that the module hands to the undo journal is a persistent block
 * that starts with the generation of the module that made it. The module's tables live in the
 * "TAG area", which the module's exit frees by a delayed call; a record outliving its
 * generation (the module exited and perhaps started again) only frees itself.
 */
#ifndef OBJECTS_CORE_TAG_INTERNAL_H
#define OBJECTS_CORE_TAG_INTERNAL_H

#include <cstdint>
#include <type_traits>

#include <torvo/sm.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"

/* Sub-file-id table of a file of a file-based data manager: chains of tags through the
   entries' next words, bucket = sub-file id & (n_buckets - 1). */
struct TAG_sub_file_table {
    TAG_t *buckets;
    uint32_t n_buckets;
    uint32_t count;
    uint8_t growths;
    uint8_t logged;
};

enum : uint8_t { TAG_FILE_LOGGED = 0x01 };

struct TAG_file_s {
    char *name;        /* after mapping; null for an unnamed file */
    char *user_string; /* a copy in the TAG area, or null */
    TAG_file_t *next_in_bucket;
    TAG_file_t *next_in_dm;
    TAG_data_manager *dm;
    TAG_page_stack *free_pages;
    TAG_group_t *tag_file_group;
    TAG_sub_file_table *table; /* file-based data managers */
    TAG_t tag;                 /* database data managers: the file's tag, or 0 */
    int32_t iuser_data;
    uint32_t tag_count;
    int32_t current_page; /* file-based data managers */
    int32_t load_state;
    uint8_t flags;
    uint32_t index; /* slot in the module's file index (database tags name their file by it) */
};

struct TAG_group_node {
    TAG_file_t *file;
    TAG_group_node *next;
};

struct TAG_group_s {
    char *name;
    TAG_group_t *next; /* in the bucket */
    TAG_group_t *prev;
    TAG_group_node *files;
    intptr_t user_data;
    int markpoint; /* the markpoint in which the record was last saved */
};

struct TAG_mark_record_s {
    uint32_t generation; /* first, as in every journal record of the module */
    TAG_t first_tag;
    uint64_t created;
    uint64_t deleted;
};

struct TAG_group_table {
    TAG_group_t **buckets;
    uint32_t n_buckets;
    uint32_t n_items;
    int markpoint;
};

struct TAG_event_entry {
    TAG_event_fn_t fn;
    int number;
    void *data;
};

struct TAG_watch {
    TAG_t tag;
    int flags;
    TAG_watch *next;
};

/* The module's process-global state. */
struct TagState {
    int init_count;
    uint32_t generation; /* counts full starts; journal records carry it */
    bool alive;
    int area; /* the TAG area */
    uint32_t page_capacity;
    TAG_page_stack global_free; /* pages that belong to no data manager */
    uint32_t lookups;
    bool reallocate;
    void *deleted_value;
    /* file index: slot -> file; slot 0 unused */
    TAG_file_t **files_by_index;
    uint32_t n_slots;
    uint32_t slots_capacity;
    uint32_t *free_slots;
    uint32_t n_free_slots;
    uint32_t free_slots_capacity;
    /* files and groups */
    TAG_mapping_fn_t mapping_fn;
    void *mapping_data;
    TAG_delete_file_fn_t delete_file_fn;
    void *delete_file_data;
    TAG_group_table *groups; /* persistent */
    TAG_delete_group_fn_t delete_group_fn;
    /* events */
    TAG_event_entry *events;
    int n_events;
    int events_capacity;
    int last_registration;
    int last_event;
    TAG_t last_event_tag;
    /* diagnostics */
    TAG_watch *watches;
    TAG_watch_object_fn_t watch_object_fn;
    TAG_print_object_fn_t print_object_fn;
    /* per data manager: the markpoint whose logged state is current (TAG_undo_mark_set), so that
       a markpoint set without telling the module is noticed at the next change */
    int marked_at[TAG_MAX_DATA_MANAGERS];
    /* error handlers installed by the journal's hook, innermost last (0 once it has run) */
    int catcher_levels[16];
    int n_catchers;
    int catcher_level; /* the innermost, or 0 */
};

extern TagState ts;

/* ---- checks and small helpers ------------------------------------------------------------------ */
bool TAG__checking();
/* The page of a tag that names an entry (page below TAG_last_allocated_page with entries), or
   null. */
TAG_page *TAG__valid_page(TAG_t tag);
TAG_data_manager *TAG__dm_of_index(int dm);
/* The data manager's index in TAG_all_data_managers. */
int TAG__dm_index(const TAG_data_manager *dm);
bool TAG__file_based(const TAG_data_manager *dm);
/* The file of an allocated tag (the page's file, or the database tag's file). */
TAG_file_t *TAG__file_of_entry(const TAG_page *page, const TAG_tag_entry *entry);
/* Bit i set when entry i of the page lies on its free chain. */
uint64_t TAG__free_mask(const TAG_page *page);
/* Bit i set when entry i is allocated (as TAG_allocated_tag answers). */
uint64_t TAG__allocated_mask(uint32_t page_index);
bool TAG__is_allocated(TAG_t tag);
void *TAG__area_alloc(int size);
char *TAG__area_string(const char *text);
void TAG__area_free(void *p);
/* A persistent journal record of the current generation (its first word the generation). */
void *TAG__journal_record(int size);
bool TAG__current(const void *record);
void TAG__free_record(void *record);
bool TAG__have_markpoint();
/* Called before a data manager's first change of an operation: when a markpoint was set since
   the data manager's logged state was last cleared, clears it now (TAG_undo_mark_set), so that
   every change after a markpoint is journalled, however the markpoint was set. */
void TAG__follow_markpoint(TAG_data_manager *dm);

/* ---- hash tables (the file table, the sub-file-id tables) --------------------------------------- */

/* Saves a hash table's record and bucket array into the undo log, once until the table's logged
   flag is cleared. */
template <class Table>
void TAG__save_table(Table &t)
{
    if (t.logged)
        return;
    UNDO_save_bytes(&t, int(sizeof t));
    UNDO_save_bytes(t.buckets, int(t.n_buckets * sizeof *t.buckets));
    t.logged = 1;
}

/* The journal record of a growth of a hash table's bucket array: going back puts the old array
   back, and whichever array is left over is freed when the record goes. */
template <class Table>
struct TAG_table_growth {
    using Buckets = decltype(Table::buckets);
    uint32_t generation;
    Table *table;
    Buckets old_buckets;
    Buckets new_buckets;
    uint32_t old_n;
    int backed;

    static void back(void *data)
    {
        auto *r = static_cast<TAG_table_growth *>(data);
        if (!TAG__current(r))
            return;
        r->table->buckets = r->old_buckets;
        r->table->n_buckets = r->old_n;
        r->backed = 1;
    }
    static void drop(void *data)
    {
        auto *r = static_cast<TAG_table_growth *>(data);
        if (TAG__current(r))
            TAG__area_free(r->backed ? r->new_buckets : r->old_buckets);
        TAG__free_record(r);
    }
};

/* Doubles a hash table's bucket array in the TAG area, journalled: rehash(fresh, n) moves every
   entry of the table's buckets into the new array of n buckets, logging what it changes. A table
   that cannot double stays as it is, with a note. */
template <class Table, class Rehash>
void TAG__grow_table(Table &t, Rehash rehash)
{
    using Growth = TAG_table_growth<Table>;
    using Bucket = std::remove_pointer_t<typename Growth::Buckets>;
    if (t.n_buckets > 2147483646u / 2) {
        KV_NOTE("%s", "can't extend hash table");
        return;
    }
    const uint32_t n = t.n_buckets * 2;
    auto *fresh = static_cast<Bucket *>(SM_calloc_in_area(ts.area, int(n), int(sizeof(Bucket))));
    rehash(fresh, n);
    auto *r = static_cast<Growth *>(TAG__journal_record(int(sizeof(Growth))));
    r->table = &t;
    r->old_buckets = t.buckets;
    r->new_buckets = fresh;
    r->old_n = t.n_buckets;
    r->backed = 0;
    t.buckets = fresh;
    t.n_buckets = n;
    ++t.growths;
    UNDO_set_handler(r, Growth::back, Growth::drop);
}

/* ---- journalled state -------------------------------------------------------------------------- */
void TAG__log_page(uint32_t page_index);
void TAG__log_file(TAG_file_t *file);
/* Pushes and pops of free-page stacks, with the journal records that reverse them. */
void TAG__stack_push(TAG_page_stack *stack, uint32_t page);
uint32_t TAG__stack_pop(TAG_page_stack *stack);
void TAG__journal_push_back(uint32_t page, int dm, TAG_file_t *file);
void TAG__journal_pop_again(uint32_t page, int dm, TAG_file_t *file);
/* Moves a page onto a free-page stack (marked stacked, journalled). */
void TAG__push_stacked(uint32_t page, TAG_data_manager *dm, TAG_file_t *file);

/* ---- files (tag_file.cpp) ---------------------------------------------------------------------- */
void TAG__init_files();
void TAG__exit_files();
void TAG__file_table_mark(TAG_data_manager *dm);
/* Frees a file's record with its table, names and stack, and gives its index slot back. */
void TAG__free_file(TAG_file_t *file);
TAG_file_t *TAG__file_of_index(uint32_t index);

/* ---- sub-file-id tables, events (tag_handle.cpp) ----------------------------------------------- */
void TAG__init_hash_table(TAG_file_t *file);
void TAG__delete_hash_table(TAG_file_t *file);
void TAG__add_tag_to_hash_table(TAG_data_manager *dm, uint32_t page, uint32_t entry, TAG_t tag);
void TAG__remove_tag_from_hash_table(TAG_data_manager *dm, uint32_t page, uint32_t entry, TAG_t tag);
/* Enters the tag of entry e at the head of its sub-file id's chain in the file's table, which is
   saved and whose entry's page is logged, and doubles the table when it is full. */
void TAG__chain_sub_file_id(TAG_sub_file_table *table, TAG_tag_entry &e, TAG_t tag);
void TAG__handles_hash_table_mark(TAG_file_t *file);
void TAG__raise_event(int event, TAG_t tag);
void TAG__init_events();

/* ---- diagnostics (tag_diag.cpp) ---------------------------------------------------------------- */
void TAG__read_watch_tags();
void TAG__free_watches();
/* Reports a use of a tag on the watch list (activity 1 creation, 2 deletion, 4 ask, 8 set). */
void TAG__watch_report(int activity, const char *operation, TAG_t tag);
void TAG__watch_answer_bool(const char *operation, TAG_t tag, bool answer);
void TAG__watch_answer_int(const char *operation, TAG_t tag, long long answer);
void TAG__watch_answer_pointer(const char *operation, TAG_t tag, const void *answer);
inline bool TAG__watching() { return ts.watches != nullptr; }

/* Whether creating a tag is seen by nobody outside the module: no event callback is registered
   and no tag is watched (a caller may then reorder its own work around tag creation). */
inline bool TAG__creation_unobserved() { return ts.n_events == 0 && !TAG__watching(); }

/* Creates tags for n pointers of one file, the i-th with sub-file id first_sub_file_id + i and
   version 0, into tags[i]: the tags, tables and journal come out as from n calls of
   TAG_create_tag_for_pointer in that order. Made for callers that create many at once; the
   markpoint is followed once and what is logged already is not asked for again. */
void TAG__create_tags_for_pointers(TAG_file_t *file, uint32_t first_sub_file_id, void *const *pointers, size_t n,
                                   TAG_t *tags);

/* Deletes every allocated tag of the file. */
void TAG__delete_tags_in_file(TAG_file_t *file);

#endif
