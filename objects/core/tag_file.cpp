/*
 * Tag files and groups (TAG_): the files to which tags belong, their names, user data and load
 * states, and named groups of files.
 *
 * How it works
 *  - A file's record lives in the TAG area; its address is the file id. Each data manager keeps
 *    its files in a list (newest first) and in a hash of names: 128 buckets at first, bucket =
 *    h & (buckets - 1) with h = h * 27 + c over the name's characters (signed 8-bit, unsigned
 *    32-bit arithmetic); names compare exactly. The table doubles when its entries reach eight
 *    per bucket. Names pass through the client's mapping function when one is registered.
 *  - Files are also numbered: a small index from number to file lets a database data manager's
 *    tag entry name its file in a 32-bit word. A number is given back when the record is freed.
 *  - Undo. A file is logged once per undo mark before its first change (a copy of its fields,
 *    name and user string, journalled to be put back). The file table saves its header and
 *    bucket array once per mark; a growth keeps the old array until it is final. Making a file
 *    is journalled with a handler that takes it off its data manager's list and frees it;
 *    deleting one frees it by a delayed call, once the deletion is final.
 *  - Groups are persistent records in a table of their own (0 buckets at first, 128 at the
 *    first group, doubled when three quarters full; bucket = h modulo buckets, h as above). A
 *    group record, and the table's header and bucket array, are saved with UNDO_save_bytes at
 *    most once per markpoint (each remembers the markpoint of its last save); everything they
 *    name is freed only through delayed calls. A group goes when it loses its last file.
 */
#include "objects/core/tag_internal.h"

#include <cstring>

#include <torvo/error.h>
#include <torvo/sm.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"

namespace {

// A worked case: "AB" gives 65 * 27 + 66 = 1821, and with 128 buckets 1821 & 127 = 29. A character
// above 127 is sign-extended, so byte 0xE9 adds 0xFFFFFFE9, that is, subtracts 23. The empty
// string hashes to 0. File names and group names share this function, so changing it moves the
// entries of both tables.
uint32_t name_hash(const char *name)
{
    uint32_t h = 0;
    for (const char *c = name; *c; ++c)
        h = h * 27u + uint32_t(int32_t(static_cast<signed char>(*c)));
    return h;
}

/* A copy of the name in the TAG area after the mapping function. */
char *mapped_copy(const char *name, bool map)
{
    // A caller passes map as false to store the name exactly as given, even when a mapping
    // function is registered.
    if (!map || !ts.mapping_fn)
        return TAG__area_string(name);
    char *mapped = ts.mapping_fn(name, ts.mapping_data);
    // A mapping function may decline a name by returning null; the name is then stored unmapped.
    if (!mapped)
        return TAG__area_string(name);
    char *copy = TAG__area_string(mapped);
    // The mapped string is released here, so a mapping function has to return memory that SM_free
    // accepts, not a static buffer or the name it was given.
    SM_free(mapped);
    return copy;
}

// Expects a name that has already been through mapped_copy, since the comparison is with stored
// names. The mask picks a valid bucket only while n_buckets is a power of two.
TAG_file_t *find_file(TAG_data_manager *d, const char *stored_name)
{
    TAG_file_table &t = d->file_table;
    for (TAG_file_t *f = t.buckets[name_hash(stored_name) & (t.n_buckets - 1)]; f; f = f->next_in_bucket)
        if (std::strcmp(f->name, stored_name) == 0)
            return f;
    return nullptr;
}

/* ---- file index ------------------------------------------------------------------------------- */

uint32_t take_slot(TAG_file_t *f)
{
    // Numbers given back are used again first, the latest one first; only when none is left does
    // the index get longer. Its capacity goes 64, 128, 256 and so on.
    uint32_t slot;
    if (ts.n_free_slots > 0) {
        slot = ts.free_slots[--ts.n_free_slots];
    } else {
        if (ts.n_slots >= ts.slots_capacity) {
            uint32_t grown = ts.slots_capacity ? ts.slots_capacity * 2 : 64;
            ts.files_by_index = static_cast<TAG_file_t **>(
                SM_realloc_in_area(ts.area, ts.files_by_index, int(grown * sizeof(TAG_file_t *))));
            ts.slots_capacity = grown;
        }
        slot = ts.n_slots++;
    }
    ts.files_by_index[slot] = f;
    return slot;
}

// Number 0 stands for no file, so it is ignored, as is a number beyond the index. The entry is
// cleared so that TAG__file_of_index answers null until take_slot hands the number out again.
void give_slot(uint32_t slot)
{
    if (slot == 0 || slot >= ts.n_slots)
        return;
    ts.files_by_index[slot] = nullptr;
    if (ts.n_free_slots == ts.free_slots_capacity) {
        uint32_t grown = ts.free_slots_capacity ? ts.free_slots_capacity * 2 : 64;
        ts.free_slots = static_cast<uint32_t *>(SM_realloc_in_area(ts.area, ts.free_slots, int(grown * sizeof(uint32_t))));
        ts.free_slots_capacity = grown;
    }
    ts.free_slots[ts.n_free_slots++] = slot;
}

/* ---- file table ------------------------------------------------------------------------------- */

void save_file_table(TAG_data_manager *d)
{
    TAG__follow_markpoint(d);
    TAG__save_table(d->file_table);
}

// Moves every file to its bucket in the new array. A name with hash 200 sits in bucket 200 & 127 =
// 72 of 128 and goes to 200 & 255 = 200 of 256. Files are relinked in place, so each one is logged
// before its link changes.
void grow_file_table(TAG_data_manager *d)
{
    TAG_file_table &t = d->file_table;
    TAG__grow_table(t, [&](TAG_file_t **fresh, uint32_t n) {
        for (uint32_t b = 0; b < t.n_buckets; ++b)
            for (TAG_file_t *f = t.buckets[b]; f;) {
                // Read before the relinking below, which overwrites next_in_bucket; without it the
                // walk would go on in the new chain.
                TAG_file_t *next = f->next_in_bucket;
                TAG__log_file(f);
                uint32_t nb = name_hash(f->name) & (n - 1);
                f->next_in_bucket = fresh[nb];
                fresh[nb] = f;
                f = next;
            }
    });
}

// Needs a file with a name that is not yet in the table. The check for a duplicate comes before
// the table is saved or changed, so a refused name leaves the table as it was.
void enter_name(TAG_data_manager *d, TAG_file_t *f)
{
    if (find_file(d, f->name))
        KV_RAISE(TAG_ERR_FILENAME_NOT_UNIQUE, "Attempt to register %s more than once", f->name);
    save_file_table(d);
    TAG__log_file(f);
    TAG_file_table &t = d->file_table;
    uint32_t b = name_hash(f->name) & (t.n_buckets - 1);
    f->next_in_bucket = t.buckets[b];
    t.buckets[b] = f;
    ++t.n_entries;
    // With 128 buckets the limit is 8 * 128 = 1024, so entering the 1024th name triggers the
    // growth. The file is already linked by then and moves with the others.
    if (t.n_entries >= 8 * t.n_buckets)
        grow_file_table(d);
}

// The bucket is worked out from the file's present name, so this must run before that name is
// replaced or freed. A file without a name, or one not found in its bucket, is left alone and
// nothing is saved.
void remove_name(TAG_data_manager *d, TAG_file_t *f)
{
    if (!f->name)
        return;
    TAG_file_table &t = d->file_table;
    uint32_t b = name_hash(f->name) & (t.n_buckets - 1);
    TAG_file_t *prev = nullptr;
    TAG_file_t *x = t.buckets[b];
    while (x && x != f) {
        prev = x;
        x = x->next_in_bucket;
    }
    if (!x)
        return;
    save_file_table(d);
    TAG__log_file(f);
    // Inside a chain the link to change belongs to the previous file, which therefore has to be
    // logged too; at the head it belongs to the bucket array, which save_file_table has covered.
    if (prev) {
        TAG__log_file(prev);
        prev->next_in_bucket = f->next_in_bucket;
    } else {
        t.buckets[b] = f->next_in_bucket;
    }
    f->next_in_bucket = nullptr;
    --t.n_entries;
}

/* ---- making and freeing files -------------------------------------------------------------- */

struct FileRecord {
    uint32_t generation;
    TAG_file_t *file;
};

// Follows the address of each link, so that the head of the list and a file further down are
// handled alike. Nothing is logged, because this serves the undo of a creation. A file that is not
// on the list changes nothing.
void unlink_from_dm(TAG_file_t *f)
{
    TAG_data_manager *d = f->dm;
    TAG_file_t **link = &d->files;
    while (*link && *link != f)
        link = &(*link)->next_in_dm;
    if (*link)
        *link = f->next_in_dm;
}

// Clears the entries instead of closing the gaps, so count and the other positions stay as they
// are; code that walks the stack must accept null entries.
void forget_logged(TAG_file_t *f)
{
    TAG_file_stack &s = f->dm->logged_files;
    for (int i = 0; i < s.count; ++i)
        if (s.stack[i] == f)
            s.stack[i] = nullptr;
}

/* Going back over a file's creation. */
void undo_create_file(void *data)
{
    auto *r = static_cast<FileRecord *>(data);
    if (!TAG__current(r))
        return;
    // Both lists are reached through the file's dm field, so they are cleaned before the record is
    // freed. The name table is not touched here: its saved header and buckets bring back the state
    // before the file was entered.
    unlink_from_dm(r->file);
    forget_logged(r->file);
    TAG__free_file(r->file);
}

/* The delayed call of a deletion. */
void free_deleted_file(void *data)
{
    auto *r = static_cast<FileRecord *>(data);
    if (TAG__current(r))
        TAG__free_file(r->file);
}

// Ties a file to an undo event: with delayed set, fn runs as the delayed call of a deletion,
// otherwise as the handler for going back. Either way TAG__free_record disposes of the small
// record.
void journal_file(TAG_file_t *f, UNDO_fn_t fn, bool delayed)
{
    auto *r = static_cast<FileRecord *>(TAG__journal_record(int(sizeof(FileRecord))));
    r->file = f;
    if (delayed)
        UNDO_set_delayed_call(r, fn, TAG__free_record);
    else
        UNDO_set_handler(r, fn, TAG__free_record);
}

// Common body of TAG_create_file and TAG_establish_file, which differ only when the mapped name is
// already known: the first raises an error, the second returns the existing file without calling
// file_created_fn. A null name makes a file that is on the data manager's list but not in the name
// table.
TAG_file_t *make_file(TAG_dm_index_t dm, const char *name, bool establish)
{
    TAG_data_manager *d = TAG__dm_of_index(dm);
    TAG__follow_markpoint(d);
    char *stored = name ? mapped_copy(name, true) : nullptr;
    if (stored) {
        if (TAG_file_t *existing = find_file(d, stored)) {
            if (establish) {
                TAG__area_free(stored);
                return existing;
            }
            // The message needs the name after the stored copy is freed, so it is taken into a
            // local buffer first; a name longer than 1023 characters is cut short in the message.
            char text[1024];
            std::snprintf(text, sizeof text, "%s", stored);
            TAG__area_free(stored);
            KV_RAISE(TAG_ERR_FILENAME_NOT_UNIQUE, "Attempt to register %s more than once", text);
        }
    }
    auto *f = static_cast<TAG_file_t *>(TAG__area_alloc(int(sizeof(TAG_file_t))));
    *f = TAG_file_s{};
    f->dm = d;
    f->free_pages = static_cast<TAG_page_stack *>(TAG__area_alloc(int(sizeof(TAG_page_stack))));
    *f->free_pages = TAG_page_stack{0, 0, nullptr};
    f->iuser_data = -1;
    f->current_page = -1;
    f->load_state = 2;
    f->flags = TAG_FILE_LOGGED; /* while it is built */
    f->index = take_slot(f);
    // The list head is changed without being saved, since undo_create_file takes the file off the
    // list again.
    f->next_in_dm = d->files;
    d->files = f;
    f->name = stored;
    if (stored)
        enter_name(d, f);
    if (TAG__file_based(d))
        TAG__init_hash_table(f);
    else
        f->tag = NULL_TAG;
    // Cleared only now because enter_name, above, calls TAG__log_file on the half-built record.
    f->flags = 0;
    journal_file(f, undo_create_file, false);
    // The client is told last, when the file is named, numbered, listed and journalled, so the
    // callback can use it like any other file.
    if (d->file_created_fn)
        d->file_created_fn(f);
    return f;
}

// Works in a fixed order: copy the new name, check it, log the file, take it out under the old
// name, then enter it under the new one. Because the copy comes first, the caller may pass the
// file's own current name.
void rename_file(TAG_file_t *f, const char *name, bool map)
{
    if (!name)
        KV_RAISE(TAG_ERR_ILLEGAL_FILE, "%s", "NULL filename passed to set filename");
    TAG_data_manager *d = f->dm;
    char *stored = mapped_copy(name, map);
    TAG_file_t *existing = find_file(d, stored);
    // Finding the file itself is no clash: renaming it to the name it already has is allowed, and
    // it is simply taken out and entered again.
    if (existing && existing != f) {
        char text[1024];
        std::snprintf(text, sizeof text, "%s", stored);
        TAG__area_free(stored);
        KV_RAISE(TAG_ERR_FILENAME_NOT_UNIQUE, "Attempt to register %s more than once", text);
    }
    TAG__log_file(f);
    // Must come before the old name is freed, as the bucket is found from it, and before
    // enter_name, which would otherwise find this very file when the name is unchanged.
    remove_name(d, f);
    TAG__area_free(f->name);
    f->name = stored;
    enter_name(d, f);
}

TAG_file_t *lookup(TAG_dm_index_t dm, const char *name, bool tolerant)
{
    // A null or empty name raises an error even in the tolerant form; tolerance covers only a
    // proper name that no file has.
    if (!name || !*name)
        KV_RAISE(TAG_ERR_FILE_NOT_FOUND, "Invalid (%s) name passed to ask TAG_ask_file_id_of_filename",
                 name ? "EMPTY" : "NULL");
    TAG_data_manager *d = TAG__dm_of_index(dm);
    char *stored = mapped_copy(name, true);
    TAG_file_t *f = find_file(d, stored);
    TAG__area_free(stored);
    if (!f && !tolerant)
        KV_RAISE(TAG_ERR_FILE_NOT_FOUND, "Haven't heard of file %s before", name);
    return f;
}

/* ---- groups ----------------------------------------------------------------------------------- */

TAG_group_t *find_group(const char *name)
{
    TAG_group_table *t = ts.groups;
    // The test for 0 buckets keeps the modulo below from dividing by zero before the first group
    // is entered. A null name is never found.
    if (!t || t->n_buckets == 0 || !name)
        return nullptr;
    for (TAG_group_t *g = t->buckets[name_hash(name) % t->n_buckets]; g; g = g->next)
        if (std::strcmp(g->name, name) == 0)
            return g;
    return nullptr;
}

void save_group(TAG_group_t *g)
{
    int latest = UNDO_ask_latest_markpoint();
    if (g->markpoint == latest)
        return;
    // The bytes are saved before markpoint is updated, so the saved copy holds the older number.
    // After going back, the restored record no longer claims to be saved and the next change saves
    // it again.
    UNDO_save_bytes(g, int(sizeof *g));
    g->markpoint = latest;
}

void save_group_table()
{
    TAG_group_table *t = ts.groups;
    int latest = UNDO_ask_latest_markpoint();
    if (t->markpoint == latest)
        return;
    UNDO_save_bytes(t, int(sizeof *t));
    // Before the first group there is no bucket array, and only the header is saved.
    if (t->buckets)
        UNDO_save_bytes(t->buckets, int(t->n_buckets * sizeof(TAG_group_t *)));
    t->markpoint = latest;
}

// Puts the group at the head of its chain, saving both it and the old head before their links
// change. The bucket array itself is not saved here; the caller must have done so unless the array
// is new.
void link_group(TAG_group_t **buckets, uint32_t n, TAG_group_t *g)
{
    TAG_group_t *&head = buckets[name_hash(g->name) % n];
    save_group(g);
    g->prev = nullptr;
    g->next = head;
    if (head) {
        save_group(head);
        head->prev = g;
    }
    head = g;
}

void enter_group(TAG_group_t *g)
{
    TAG_group_table *t = ts.groups;
    save_group_table();
    // Tested before the new group is counted. With 0 buckets 0 >= 0 holds, so the first group
    // creates the array of 128. With 128 buckets, 96 groups give 384 >= 384, so entering the 97th
    // makes 256.
    if (uint64_t(t->n_items) * 4 >= uint64_t(t->n_buckets) * 3) {
        uint32_t n = t->n_buckets ? t->n_buckets * 2 : 128;
        // The array has to start zeroed, because link_group reads each head as the next group of
        // the chain.
        auto *fresh = static_cast<TAG_group_t **>(SM_calloc_persistent(int(n), int(sizeof(TAG_group_t *))));
        uint32_t entered = 0;
        for (uint32_t b = 0; b < t->n_buckets; ++b)
            for (TAG_group_t *x = t->buckets[b]; x;) {
                // Read first, since link_group overwrites the next field of x.
                TAG_group_t *next = x->next;
                link_group(fresh, n, x);
                ++entered;
                x = next;
            }
        if (TAG__checking() && entered != t->n_items)
            KV_INTERNAL("Assertion failed: %s", "old_n_items == group_table.n_items");
        // The old array stays alive until the growth is final, because going back makes the table
        // header point to it again; in that case the new array is the one freed, by the handler
        // below.
        if (t->buckets)
            UNDO_set_delayed_call(t->buckets, SM_free, nullptr);
        UNDO_set_handler(fresh, SM_free, nullptr);
        t->buckets = fresh;
        t->n_buckets = n;
    }
    link_group(t->buckets, t->n_buckets, g);
    ++t->n_items;
}

// Needs a group that is in the table and still has the name it was entered under, since for the
// head of a chain the bucket is found from that name. The neighbours are saved before their links
// change.
void leave_group_table(TAG_group_t *g)
{
    TAG_group_table *t = ts.groups;
    save_group_table();
    save_group(g);
    if (g->prev) {
        save_group(g->prev);
        g->prev->next = g->next;
    } else {
        t->buckets[name_hash(g->name) % t->n_buckets] = g->next;
    }
    if (g->next) {
        save_group(g->next);
        g->next->prev = g->prev;
    }
    g->next = g->prev = nullptr;
    --t->n_items;
}

struct GroupRecord {
    uint32_t generation;
    TAG_group_t *group;
};

void undo_create_group(void *data)
{
    auto *r = static_cast<GroupRecord *>(data);
    if (TAG__current(r)) {
        // The group is not unlinked here: the saved table and neighbouring records take care of
        // that. It must have lost its files by now, as the nodes in its file list are not freed
        // here.
        TAG_group_t *g = r->group;
        if (TAG__checking() && g->files)
            KV_INTERNAL("Freeing file group &%p which does not have a NULL file list", static_cast<void *>(g));
        SM_free(g->name);
        SM_free(g);
    }
}

void drop_group_record(void *data) { TAG__free_record(data); }

/* Takes a file out of its group; a group left without files is deleted. */
void remove_from_group(TAG_file_t *f, bool log)
{
    // A file without a group is left as it is. With log false the file's own change is not logged,
    // which TAG__exit_files uses when everything is being shut down.
    TAG_group_t *g = f->tag_file_group;
    if (!g)
        return;
    if (TAG__checking() && !g->files)
        KV_INTERNAL("Trying to remove file &%p from file group &%p which has no files", static_cast<void *>(f),
                    static_cast<void *>(g));
    TAG_group_node *prev = nullptr;
    TAG_group_node *node = g->files;
    while (node && node->file != f) {
        prev = node;
        node = node->next;
    }
    if (!node)
        KV_INTERNAL("Tag file group &%p does not contain tag file &%p", static_cast<void *>(g), static_cast<void *>(f));
    // List nodes carry no markpoint, so a changed node is saved every time, whereas the group
    // record goes through save_group.
    if (prev) {
        UNDO_save_bytes(prev, int(sizeof *prev));
        prev->next = node->next;
    } else {
        save_group(g);
        g->files = node->next;
    }
    UNDO_set_delayed_call(node, SM_free, nullptr);
    if (log)
        TAG__log_file(f);
    f->tag_file_group = nullptr;
    if (g->files)
        return;
    // The client hears of the deletion while the group is still in the table and its name can be
    // read, though its file list is already empty.
    if (ts.delete_group_fn)
        ts.delete_group_fn(g);
    leave_group_table(g);
    UNDO_set_delayed_call(g->name, SM_free, nullptr);
    UNDO_set_delayed_call(g, SM_free, nullptr);
}

} // namespace

/* ---- shared helpers ---------------------------------------------------------------------------- */

TAG_file_t *TAG__file_of_index(uint32_t index)
{
    // Null is the answer for number 0, for a number beyond the index and for one that has been
    // given back.
    return index > 0 && index < ts.n_slots ? ts.files_by_index[index] : nullptr;
}

// Frees what the file owns and then the record, which must come last because its fields are read
// up to that point. Nothing is unlinked here, so the lists and the name table must already have
// let go of the file, or be about to be restored without it.
void TAG__free_file(TAG_file_t *f)
{
    TAG__delete_hash_table(f);
    TAG__area_free(f->name);
    TAG__area_free(f->user_string);
    if (f->free_pages) {
        TAG__area_free(f->free_pages->stack);
        TAG__area_free(f->free_pages);
    }
    give_slot(f->index);
    TAG__area_free(f);
}

// Called for a new mark: with logged reset, the next change to the table saves it again.
void TAG__file_table_mark(TAG_data_manager *dm) { dm->file_table.logged = 0; }

void TAG__init_files()
{
    ts.groups = static_cast<TAG_group_table *>(SM_alloc_persistent(int(sizeof(TAG_group_table))));
    *ts.groups = TAG_group_table{nullptr, 0, 0, -1};
    UNDO_set_handler(ts.groups, SM_free, nullptr); /* going back over the start */
    ts.delete_group_fn = nullptr;
    ts.mapping_fn = nullptr;
    ts.mapping_data = nullptr;
    ts.delete_file_fn = nullptr;
    ts.delete_file_data = nullptr;
}

void TAG__exit_files()
{
    // Cleared first so that emptying the groups below does not call the client back.
    ts.delete_group_fn = nullptr;
    TAG_group_table *t = ts.groups;
    if (!t)
        return;
    for (uint32_t b = 0; b < t->n_buckets; ++b)
        while (TAG_group_t *g = t->buckets[b]) {
            // Takes one file off per pass: a group with three files needs three passes, and the
            // last one also removes the group from the bucket, so the loop then reads a new head.
            // ts.groups has to stay set until the loop ends, because the removal works through it.
            if (g->files) {
                remove_from_group(g->files->file, false);
                continue;
            }
            /* A group that never had a file. */
            leave_group_table(g);
            UNDO_set_delayed_call(g->name, SM_free, nullptr);
            UNDO_set_delayed_call(g, SM_free, nullptr);
        }
    if (t->buckets)
        UNDO_set_delayed_call(t->buckets, SM_free, nullptr);
    UNDO_set_delayed_call(t, SM_free, nullptr);
    ts.groups = nullptr;
}

/* ---- exported interface ------------------------------------------------------------------------ */

extern "C" {

KV_API TAG_file_t *TAG_create_file(TAG_dm_index_t dm, const char *name) { return make_file(dm, name, false); }

KV_API TAG_file_t *TAG_establish_file(TAG_dm_index_t dm, const char *name) { return make_file(dm, name, true); }

KV_API TAG_file_t *TAG_ask_file_id_of_filename(TAG_dm_index_t dm, const char *name) { return lookup(dm, name, false); }

KV_API TAG_file_t *TAG_ask_file_id_of_filename_tol(TAG_dm_index_t dm, const char *name)
{
    return lookup(dm, name, true);
}

// Walks the name table, so files without a name are not listed, and the order is that of the
// buckets, not of creation. The array comes from SM_alloc and is the caller's to release; the test
// on i keeps the writes inside it.
KV_API void TAG_list_file_ids_of_dm(TAG_dm_index_t dm, int *count, TAG_file_t ***files)
{
    TAG_data_manager *d = TAG__dm_of_index(dm);
    const TAG_file_table &t = d->file_table;
    *count = int(t.n_entries);
    *files = static_cast<TAG_file_t **>(SM_alloc(*count * int(sizeof(TAG_file_t *))));
    int i = 0;
    for (uint32_t b = 0; b < t.n_buckets; ++b)
        for (TAG_file_t *f = t.buckets[b]; f && i < *count; f = f->next_in_bucket)
            (*files)[i++] = f;
}

KV_API TAG_dm_index_t TAG_ask_dm_of_file_id(TAG_file_t *file) { return TAG_dm_index_t(TAG__dm_index(file->dm)); }

KV_API const char *TAG_ask_filename_of_file_id(TAG_file_t *file) { return file->name; }

KV_API uint32_t TAG_ask_num_tags_in_file(TAG_file_t *file) { return file->tag_count; }

KV_API TAG_group_t *TAG_ask_group_of_file(TAG_file_t *file) { return file->tag_file_group; }

KV_API int TAG_ask_iuser_data_of_file_id(TAG_file_t *file) { return file->iuser_data; }

KV_API void TAG_set_iuser_data_of_file_id(TAG_file_t *file, int data)
{
    TAG__log_file(file);
    file->iuser_data = data;
}

KV_API const char *TAG_ask_user_string_of_file_id(TAG_file_t *file) { return file->user_string; }

// The file is logged while the old string still exists, and the new text is copied before the old
// one is freed, so passing the file's current string is allowed.
KV_API void TAG_set_user_string_of_file_id(TAG_file_t *file, const char *text)
{
    TAG__log_file(file);
    char *copy = TAG__area_string(text);
    TAG__area_free(file->user_string);
    file->user_string = copy;
}

KV_API int TAG_ask_load_state_of_file_id(TAG_file_t *file) { return file->load_state; }

KV_API void TAG_set_load_state_of_file_id(TAG_file_t *file, int state)
{
    TAG__log_file(file);
    file->load_state = state;
}

KV_API void TAG_set_filename(TAG_file_t *file, const char *name) { rename_file(file, name, true); }

// TAG_ask_file_id_of_filename maps the name it is given, so it finds this file only if the mapping
// yields the name stored here.
KV_API void TAG_set_filename_unmapped(TAG_file_t *file, const char *name) { rename_file(file, name, false); }

// Works in two stages. A file that still has tags only has them deleted through tag_deleted_fn; it
// stays registered with load state 2, as a new file has. Only a call that finds no tags gives up
// the pages, unlinks the file and schedules its freeing. A missing callback, or one that returns
// false, raises an internal error.
KV_API void TAG_delete_file(TAG_file_t *file)
{
    TAG_data_manager *d = file->dm;
    TAG__follow_markpoint(d);
    if (file->tag_count > 0) {
        TAG_t cursor = NULL_TAG;
        while (TAG_t tag = TAG_iterate_allocated_tags(file, &cursor))
            if (!d->tag_deleted_fn || !d->tag_deleted_fn(tag))
                KV_INTERNAL("File %s has some active tags (%u) which could not be deleted",
                            file->name ? file->name : "(NULL)", file->tag_count);
        TAG__log_file(file);
        file->load_state = 2;
        return;
    }
    TAG_file_t *prev = nullptr;
    TAG_file_t *x = d->files;
    // Serves two ends: it confirms that the file is on its data manager's list and finds the
    // predecessor needed for unlinking further down.
    while (x && x != file) {
        prev = x;
        x = x->next_in_dm;
    }
    if (!x)
        KV_RAISE(TAG_ERR_INVALID_DM, "File does \"%s\" not belong to data manager \"%s\"",
                 file->name ? file->name : "(NULL)", d->name);
    TAG__log_file(file);
    // The file's pages outlive it: the current page and those on its free stack pass to the data
    // manager's stack, and each stops naming the file. A current_page of -1 means there is none.
    if (file->current_page >= 0) {
        uint32_t p = uint32_t(file->current_page);
        TAG__push_stacked(p, d, nullptr);
        TAG__log_page(p);
        TAG_all_pages[p].file = nullptr;
        file->current_page = -1;
    }
    while (file->free_pages->count > 0) {
        // The page changes stacks: the pop is journalled so that it can return to the file's
        // stack, and only then is it pushed on the data manager's.
        uint32_t p = TAG__stack_pop(file->free_pages);
        TAG_all_pages[p].flags &= uint8_t(~TAG_PAGE_STACKED);
        TAG__journal_push_back(p, -1, file);
        TAG__push_stacked(p, d, nullptr);
        TAG__log_page(p);
        TAG_all_pages[p].file = nullptr;
    }
    // Pages already on the data manager's stack can still name this file; they keep their place
    // and lose only the reference.
    for (int k = 0; k < d->free_pages.count; ++k) {
        uint32_t p = d->free_pages.stack[k];
        if (TAG_all_pages[p].file == file) {
            TAG__log_page(p);
            TAG_all_pages[p].file = nullptr;
        }
    }
    /* Without reallocation a page whose entries were all used stays full for good; it must not
       keep naming a file that is about to be freed. */
    if (!ts.reallocate)
        for (uint32_t p = 0; p < TAG_last_allocated_page; ++p)
            if (TAG_all_pages[p].file == file) {
                TAG__log_page(p);
                TAG_all_pages[p].file = nullptr;
            }
    // The link to change lies either in the previous file, which is logged as a file, or in the
    // data manager, where just the head pointer is saved.
    if (prev) {
        TAG__log_file(prev);
        prev->next_in_dm = file->next_in_dm;
    } else {
        UNDO_save_bytes(&d->files, int(sizeof d->files));
        d->files = file->next_in_dm;
    }
    file->next_in_dm = nullptr;
    // The stack of logged files belongs to the data manager and outlasts this file, so it must not
    // keep a pointer to a record that will be freed.
    forget_logged(file);
    remove_name(d, file);
    // The callback comes before the file leaves its group, so the client can still ask for its
    // group as well as its name; remove_name has unlinked the name but not freed it.
    if (ts.delete_file_fn)
        ts.delete_file_fn(file, ts.delete_file_data);
    remove_from_group(file, true);
    // Until this delayed call runs, the record, its strings and its number all stay in place, so
    // the deletion can still be undone.
    journal_file(file, free_deleted_file, true);
}

// Takes effect for later names only: names already stored are not mapped again, so a file entered
// under another mapping may no longer be found. The registration is a plain store and is not
// undone by going back.
KV_API void TAG_register_mapping_fn(TAG_mapping_fn_t fn, void *data)
{
    ts.mapping_fn = fn;
    ts.mapping_data = data;
}

KV_API void TAG_register_delete_file_fn(TAG_delete_file_fn_t fn, void *data)
{
    ts.delete_file_fn = fn;
    ts.delete_file_data = data;
}

// The file must not be in a group yet, which is tested only while checking is on. New files go to
// the end of the list, so TAG_ask_files_in_group returns them in the order they were added, at the
// cost of walking the whole list here.
KV_API void TAG_set_group_of_file(TAG_file_t *file, TAG_group_t *group)
{
    if (TAG__checking() && file->tag_file_group)
        KV_INTERNAL("Assertion failed: %s", "file_id->tag_file_group == NULL");
    TAG__log_file(file);
    file->tag_file_group = group;
    auto *node = static_cast<TAG_group_node *>(SM_alloc_persistent(int(sizeof(TAG_group_node))));
    *node = TAG_group_node{file, nullptr};
    // Going back frees the new node; the link that leads to it is restored from the bytes saved
    // below.
    UNDO_set_handler(node, SM_free, nullptr);
    TAG_group_node *last = group->files;
    while (last && last->next)
        last = last->next;
    if (last) {
        UNDO_save_bytes(last, int(sizeof *last));
        last->next = node;
    } else {
        save_group(group);
        group->files = node;
    }
}

KV_API TAG_group_t *TAG_establish_group(const char *name)
{
    if (TAG_group_t *g = find_group(name))
        return g;
    // Reached with a null name because find_group answers null for it instead of failing.
    if (!name)
        KV_INTERNAL("Assertion failed: %s", "name != NULL");
    if (TAG__checking() && find_group(name))
        KV_INTERNAL("Assertion failed: %s", "find_group(name) == NULL");
    auto *g = static_cast<TAG_group_t *>(SM_alloc_persistent(int(sizeof(TAG_group_t))));
    *g = TAG_group_s{SM_string_copy_persistent(name), nullptr, nullptr, nullptr, 0, -1};
    auto *r = static_cast<GroupRecord *>(TAG__journal_record(int(sizeof(GroupRecord))));
    r->group = g;
    // From here on going back frees the group and its name; the links made by enter_group are
    // undone through the saved records.
    UNDO_set_handler(r, undo_create_group, drop_group_record);
    enter_group(g);
    return g;
}

KV_API TAG_group_t *TAG_ask_group_of_name(const char *name) { return find_group(name); }

KV_API const char *TAG_ask_group_name(TAG_group_t *group) { return group->name; }

// The group changes buckets with its name, so it leaves the table while the old name is in place
// and enters again once the new one is set. The old name is freed only when the change is final,
// as going back needs it.
KV_API void TAG_set_group_name(TAG_group_t *group, const char *name)
{
    leave_group_table(group);
    UNDO_set_delayed_call(group->name, SM_free, nullptr);
    save_group(group);
    group->name = SM_string_copy_persistent(name);
    /* Going back puts the old name back: the new one is then freed. */
    UNDO_set_handler(group->name, SM_free, nullptr);
    enter_group(group);
}

KV_API intptr_t TAG_ask_group_user_data(TAG_group_t *group) { return group->user_data; }

KV_API void TAG_set_group_user_data(TAG_group_t *group, intptr_t data)
{
    save_group(group);
    group->user_data = data;
}

KV_API void TAG_register_delete_group_fn(TAG_delete_group_fn_t fn) { ts.delete_group_fn = fn; }

// Counts first and then fills an array of that size. The array is separate from the group's list,
// so the caller can remove files from the group while going through it. A group without files
// gives a count of 0.
KV_API void TAG_ask_files_in_group(TAG_group_t *group, int *count, TAG_file_t ***files)
{
    int n = 0;
    for (TAG_group_node *x = group->files; x; x = x->next)
        ++n;
    *count = n;
    *files = static_cast<TAG_file_t **>(SM_alloc(n * int(sizeof(TAG_file_t *))));
    n = 0;
    for (TAG_group_node *x = group->files; x; x = x->next)
        (*files)[n++] = x->file;
}

} // extern "C"
