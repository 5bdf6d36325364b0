/*
 * Tag handles, textual tags and tag events (TAG_).
 *
 * A tag number is valid only within one run; what survives is (data manager, file name,
 * sub-file id). Every file of a file-based data manager keeps a table from sub-file ids to its
 * tags, and a handle spells the triple, with the tag's version, as one string:
 *
 *     <data manager, 2 characters><file name><sub-file id, 8 hex digits><version, 8 hex digits>
 *
 * so a handle has at least 19 characters and its file name is everything between the first two
 * and the last sixteen. Handles are written with lower-case digits and read in either case. A
 * textual tag is a tag number as exactly eight lower-case hexadecimal digits.
 *
 * How it works
 *  - Sub-file-id table: buckets of tag numbers (0 empty), 8 at first and doubled when the tags
 *    reach four per bucket; bucket = sub-file id & (buckets - 1); each chain runs through the
 *    entries' next words, newest first. Several tags may share a sub-file id. A database data
 *    manager keeps no table: its file holds its one tag.
 *  - Undo: before a table's first change in an undo mark its header and bucket array are saved
 *    (UNDO_save_bytes) and it is flagged logged; every entry whose next word changes has its
 *    page logged first. A growth keeps the old array until it is final; going back over it puts
 *    the old array back.
 *  - Events go to the registered callbacks in registration order. At checking level 1 or more
 *    an event after TAG_EVENT_BEFORE_REPLACE must be TAG_EVENT_AFTER_REPLACE for the same tag.
 */
#include "objects/core/tag_internal.h"

#include <cstring>

#include <torvo/error.h>
#include <torvo/sm.h>
#include <torvo/str.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"

namespace {

constexpr int kHandleMinimum = 19;

inline TAG_tag_entry &entry_of(TAG_t tag)
{
    return TAG_all_pages[tag / TAG_ENTRIES_PER_PAGE].entries[tag % TAG_ENTRIES_PER_PAGE];
}

void save_table(TAG_sub_file_table *t) { TAG__save_table(*t); }

void grow(TAG_sub_file_table *t)
{
    TAG__grow_table(*t, [&](TAG_t *fresh, uint32_t n) {
        for (uint32_t b = 0; b < t->n_buckets; ++b)
            for (TAG_t tag = t->buckets[b]; tag;) {
                TAG_t next = entry_of(tag).next;
                TAG__log_page(tag / TAG_ENTRIES_PER_PAGE);
                TAG_tag_entry &e = entry_of(tag);
                uint32_t nb = e.sub_file_id & (n - 1);
                e.next = fresh[nb];
                fresh[nb] = tag;
                tag = next;
            }
    });
}

/* A handle taken apart: its data manager (-1 when the name is not registered), where the file
   name lies, its sub-file id and version. */
struct Parsed {
    int dm;
    const char *name;
    size_t name_length;
    uint32_t sub_file_id;
    uint32_t version;
};

/* A digit's value in either case; any other character counts as 0, as the string table's
   digits do. */
uint32_t digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return uint32_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return uint32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return uint32_t(c - 'A' + 10);
    return 0;
}

uint32_t read_hex8(const char *p)
{
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v * 16u + digit_value(p[i]);
    return v;
}

void write_hex8(char *p, uint32_t v)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = STR_hex_chars[v & 15u];
        v >>= 4;
    }
}

int dm_of_name(const char *two)
{
    for (uint32_t i = 0; i < TAG_registered_data_managers; ++i)
        if (TAG_all_data_managers[i].name[0] == two[0] && TAG_all_data_managers[i].name[1] == two[1])
            return int(i);
    return -1;
}

/* false when the text is too short to be a handle. */
bool parse(const char *handle, Parsed &out)
{
    size_t length = handle ? std::strlen(handle) : 0;
    if (length < size_t(kHandleMinimum))
        return false;
    out.dm = dm_of_name(handle);
    out.name = handle + 2;
    out.name_length = length - 18;
    out.sub_file_id = read_hex8(handle + length - 16);
    out.version = read_hex8(handle + length - 8);
    return true;
}

/* The file a parsed handle names (looked up through the mapping function), or null. */
TAG_file_t *file_of(const Parsed &p)
{
    char *name = static_cast<char *>(SM_alloc(int(p.name_length) + 1));
    std::memcpy(name, p.name, p.name_length);
    name[p.name_length] = '\0';
    TAG_file_t *f = TAG_ask_file_id_of_filename_tol(TAG_dm_index_t(p.dm), name);
    SM_free(name);
    return f;
}

[[noreturn]] void not_a_handle(const char *handle)
{
    KV_RAISE(TAG_ERR_INVALID_HANDLE, "%s is not a valid handle", handle ? handle : "(null)");
}

[[noreturn]] void dm_not_registered(const char *handle)
{
    KV_RAISE(TAG_ERR_INVALID_DM, "Data manager %c%c is not registered", handle[0], handle[1]);
}

/* Parses a handle that must name a registered file. */
TAG_file_t *file_of_handle(const char *handle, Parsed &p, bool creating)
{
    if (!parse(handle, p))
        not_a_handle(handle);
    if (p.dm < 0)
        dm_not_registered(handle);
    TAG_file_t *f = file_of(p);
    if (!f) {
        int n = static_cast<int>(p.name_length);
        if (creating)
            KV_RAISE(TAG_ERR_FILE_NOT_REGISTERED, "File %.*s has been not registered", n, p.name);
        KV_RAISE(TAG_ERR_FILE_NOT_REGISTERED, "File %.*s has not been registered", n, p.name);
    }
    return f;
}

/* The tags of a file with a sub-file id, in chain order, into out (up to max); their number. */
int tags_of(TAG_file_t *f, uint32_t sub_file_id, TAG_t *out, int max, bool own_pages_only)
{
    if (!TAG__file_based(f->dm)) {
        if (f->tag && max > 0)
            out[0] = f->tag;
        return f->tag ? 1 : 0;
    }
    const TAG_sub_file_table *t = f->table;
    int n = 0;
    for (TAG_t tag = t->buckets[sub_file_id & (t->n_buckets - 1)]; tag; tag = entry_of(tag).next) {
        if (entry_of(tag).sub_file_id != sub_file_id)
            continue;
        if (own_pages_only && TAG_all_pages[tag / TAG_ENTRIES_PER_PAGE].file != f)
            continue;
        if (n < max)
            out[n] = tag;
        ++n;
    }
    return n;
}

TAG_t new_tag_in(TAG_file_t *f, uint32_t sub_file_id, uint32_t version)
{
    switch (f->dm->id_type) {
    case TAG_ID_POINTER:
        return TAG_create_tag_for_pointer(f, sub_file_id, version, nullptr);
    case TAG_ID_INTEGER:
        return TAG_create_tag_for_integer(f, sub_file_id, version, 0);
    default:
        KV_INTERNAL("%s", "Corrupt data manager record");
    }
}

char *compose(const char *dm_name, const char *file_name, uint32_t sub_file_id, uint32_t version)
{
    size_t length = std::strlen(file_name);
    auto *h = static_cast<char *>(SM_alloc_persistent(int(length) + 19));
    h[0] = dm_name[0];
    h[1] = dm_name[1];
    std::memcpy(h + 2, file_name, length);
    write_hex8(h + 2 + length, sub_file_id);
    write_hex8(h + 10 + length, version);
    h[18 + length] = '\0';
    return h;
}

} // namespace

/* ---- sub-file-id tables ------------------------------------------------------------------------ */

void TAG__init_hash_table(TAG_file_t *file)
{
    auto *t = static_cast<TAG_sub_file_table *>(TAG__area_alloc(int(sizeof(TAG_sub_file_table))));
    *t = TAG_sub_file_table{};
    t->n_buckets = 8;
    t->buckets = static_cast<TAG_t *>(SM_calloc_in_area(ts.area, int(t->n_buckets), int(sizeof(TAG_t))));
    file->table = t;
}

void TAG__delete_hash_table(TAG_file_t *file)
{
    if (!file->table)
        return;
    TAG__area_free(file->table->buckets);
    TAG__area_free(file->table);
    file->table = nullptr;
}

void TAG__add_tag_to_hash_table(TAG_data_manager *dm, uint32_t page, uint32_t entry, TAG_t tag)
{
    TAG_tag_entry &e = TAG_all_pages[page].entries[entry];
    if (!TAG__file_based(dm)) {
        if (TAG_file_t *f = TAG__file_of_index(e.file_index)) {
            TAG__log_file(f);
            f->tag = tag;
        }
        return;
    }
    TAG_file_t *f = TAG_all_pages[page].file;
    TAG_sub_file_table *t = f->table;
    uint32_t b = e.sub_file_id & (t->n_buckets - 1);
    if (TAG__checking())
        for (TAG_t x = t->buckets[b]; x; x = entry_of(x).next)
            if (x == tag)
                KV_INTERNAL("tag %u already in table", tag);
    save_table(t);
    TAG__log_page(page);
    TAG__chain_sub_file_id(t, TAG_all_pages[page].entries[entry], tag);
}

void TAG__chain_sub_file_id(TAG_sub_file_table *t, TAG_tag_entry &e, TAG_t tag)
{
    const uint32_t b = e.sub_file_id & (t->n_buckets - 1);
    e.next = t->buckets[b];
    t->buckets[b] = tag;
    ++t->count;
    if (t->count >= 4 * t->n_buckets)
        grow(t);
}

void TAG__remove_tag_from_hash_table(TAG_data_manager *dm, uint32_t page, uint32_t entry, TAG_t tag)
{
    if (!TAG__file_based(dm))
        return;
    TAG_file_t *f = TAG_all_pages[page].file;
    if (!f)
        KV_RAISE(TAG_ERR_FILE_NOT_REGISTERED, "Unexpected null file id for tag %u", tag);
    TAG_sub_file_table *t = f->table;
    uint32_t b = TAG_all_pages[page].entries[entry].sub_file_id & (t->n_buckets - 1);
    TAG_t prev = NULL_TAG;
    TAG_t x = t->buckets[b];
    while (x && x != tag) {
        prev = x;
        x = entry_of(x).next;
    }
    if (!x)
        return;
    save_table(t);
    TAG__log_page(page);
    if (prev) {
        TAG__log_page(prev / TAG_ENTRIES_PER_PAGE);
        entry_of(prev).next = entry_of(tag).next;
    } else {
        t->buckets[b] = entry_of(tag).next;
    }
    entry_of(tag).next = 0;
    --t->count;
}

void TAG__handles_hash_table_mark(TAG_file_t *file)
{
    if (file->table)
        file->table->logged = 0;
}

/* ---- events ------------------------------------------------------------------------------------ */

void TAG__init_events()
{
    ts.events_capacity = 16;
    ts.events = static_cast<TAG_event_entry *>(TAG__area_alloc(ts.events_capacity * int(sizeof(TAG_event_entry))));
    ts.n_events = 0;
    ts.last_registration = 0;
    ts.last_event = -1;
    ts.last_event_tag = NULL_TAG;
}

void TAG__raise_event(int event, TAG_t tag)
{
    if (TAG__checking()) {
        if (ts.last_event == TAG_EVENT_BEFORE_REPLACE) {
            if (event != TAG_EVENT_AFTER_REPLACE)
                KV_INTERNAL("%s", "Last event was TAG_EVENT_BEFORE_REPLACE, this event is not TAG_EVENT_AFTER_REPLACE");
            if (tag != ts.last_event_tag)
                KV_INTERNAL("Last event was TAG_EVENT_BEFORE_REPLACE, but the last tag %u doesn't match this one %u",
                            ts.last_event_tag, tag);
        }
        ts.last_event = event;
        ts.last_event_tag = tag;
    }
    /* A callback may unregister itself or others: the walk follows registration numbers. */
    int last_called = 0;
    for (int i = 0; i < ts.n_events;) {
        const TAG_event_entry entry = ts.events[i];
        if (entry.number <= last_called) {
            ++i;
            continue;
        }
        last_called = entry.number;
        entry.fn(event, tag, entry.data);
        i = 0;
        while (i < ts.n_events && ts.events[i].number <= last_called)
            ++i;
    }
}

/* ---- exported interface ------------------------------------------------------------------------ */

extern "C" {

KV_API TAG_t TAG_ask_tag_of_handle_info_tol(TAG_file_t *file, uint32_t sub_file_id)
{
    int dm = TAG__dm_index(file->dm);
    if (dm < 0 || uint32_t(dm) >= TAG_registered_data_managers)
        KV_RAISE(TAG_ERR_INVALID_DM, "Data manager %d invalid", dm);
    TAG_t first = NULL_TAG;
    tags_of(file, sub_file_id, &first, 1, false);
    return first;
}

KV_API char *TAG_ask_handle_of_tag(TAG_t tag)
{
    TAG_page *pg = TAG__valid_page(tag);
    if (!pg)
        KV_RAISE(TAG_ERR_INVALID_TAG, "Invalid tag %u passed to ask_handle_of_tag", tag);
    const TAG_data_manager &d = TAG_all_data_managers[pg->data_manager];
    const TAG_tag_entry &e = pg->entries[tag % TAG_ENTRIES_PER_PAGE];
    TAG_file_t *f = TAG__file_of_entry(pg, &e);
    if (!f || !f->name || !f->name[0]) {
        char text[9];
        KV_RAISE(TAG_ERR_NO_FILENAME, "Can't hash a tag (%s, DM:%s) until the file it is in has a name",
                 TAG_textual_tag(tag, text), d.name);
    }
    if (std::strlen(d.name) != 2)
        KV_INTERNAL("Data manager name must be 2 characters! (not %.42s)", d.name);
    return compose(d.name, f->name, TAG__file_based(&d) ? e.sub_file_id : 0, e.version);
}

KV_API char *TAG_compose_handle(TAG_dm_index_t dm, const char *file_name, uint32_t sub_file_id, uint32_t version)
{
    if (uint32_t(dm) >= TAG_registered_data_managers)
        KV_RAISE(TAG_ERR_INVALID_DM, "Data manager #%d is not registered", int(dm));
    return compose(TAG_all_data_managers[dm].name, file_name ? file_name : "", sub_file_id, version);
}

KV_API void TAG_decompose_handle(const char *handle, TAG_dm_index_t *dm, char **file_name, uint32_t *sub_file_id,
                                 uint32_t *version)
{
    Parsed p;
    if (!parse(handle, p))
        not_a_handle(handle);
    if (p.dm < 0)
        dm_not_registered(handle);
    *dm = TAG_dm_index_t(p.dm);
    *file_name = static_cast<char *>(SM_alloc_persistent(int(p.name_length) + 1));
    std::memcpy(*file_name, p.name, p.name_length);
    (*file_name)[p.name_length] = '\0';
    *sub_file_id = p.sub_file_id;
    *version = p.version;
}

KV_API kv_logical TAG_string_is_handle(const char *text)
{
    Parsed p;
    if (!parse(text, p) || p.dm < 0)
        return 0;
    size_t length = std::strlen(text);
    for (size_t i = length - 16; i < length; ++i) {
        char c = text[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return 0;
    }
    return file_of(p) ? 1 : 0;
}

KV_API TAG_t TAG_ask_tag_of_handle_tol(const char *handle)
{
    Parsed p;
    if (!parse(handle, p) || p.dm < 0)
        return NULL_TAG;
    TAG_file_t *f = file_of(p);
    if (!f)
        return NULL_TAG;
    TAG_t first = NULL_TAG;
    tags_of(f, p.sub_file_id, &first, 1, false);
    return first;
}

KV_API TAG_t TAG_ask_tag_of_handle(const char *handle)
{
    TAG_t tag = TAG_ask_tag_of_handle_tol(handle);
    if (tag == NULL_TAG)
        KV_RAISE(TAG_ERR_INVALID_HANDLE, "Failed to find tag for handle %s", handle ? handle : "(null)");
    return tag;
}

KV_API void TAG_ask_all_tags_of_handle_tol(const char *handle, TAG_t **tags, int *count)
{
    *tags = nullptr;
    *count = 0;
    Parsed p;
    if (!parse(handle, p) || p.dm < 0)
        return;
    TAG_file_t *f = file_of(p);
    if (!f)
        return;
    int n = tags_of(f, p.sub_file_id, nullptr, 0, false);
    if (n == 0)
        return;
    *tags = static_cast<TAG_t *>(SM_alloc_persistent(n * int(sizeof(TAG_t))));
    *count = tags_of(f, p.sub_file_id, *tags, n, false);
}

KV_API void TAG_ask_all_tags_of_handle(const char *handle, TAG_t **tags, int *count)
{
    TAG_ask_all_tags_of_handle_tol(handle, tags, count);
    if (*count == 0)
        KV_RAISE(TAG_ERR_INVALID_HANDLE, "Failed to find any tags for handle %s", handle ? handle : "(null)");
}

KV_API TAG_t TAG_establish_tag_of_handle(const char *handle)
{
    Parsed p;
    TAG_file_t *f = file_of_handle(handle, p, false);
    TAG_t existing = NULL_TAG;
    if (tags_of(f, p.sub_file_id, &existing, 1, true) > 0)
        return existing;
    return new_tag_in(f, p.sub_file_id, p.version);
}

KV_API TAG_t TAG_create_tag_for_handle(const char *handle)
{
    Parsed p;
    TAG_file_t *f = file_of_handle(handle, p, true);
    return new_tag_in(f, p.sub_file_id, p.version);
}

KV_API char *TAG_textual_tag(TAG_t tag, char *buffer)
{
    write_hex8(buffer, tag);
    buffer[8] = '\0';
    return buffer;
}

KV_API kv_logical TAG_tag_from_text(const char *text, TAG_t *tag)
{
    if (!text || std::strlen(text) != 8)
        return 0;
    TAG_t value = 0;
    for (int i = 0; i < 8; ++i) {
        char c = text[i];
        bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!digit)
            return 0;
        value = value * 16u + STR_hex_to_num[static_cast<unsigned char>(c)];
    }
    *tag = value;
    return 1;
}

KV_API int TAG_register_event_cb(TAG_event_fn_t fn, void *data)
{
    if (ts.n_events == ts.events_capacity) {
        int grown = ts.events_capacity * 2;
        ts.events = static_cast<TAG_event_entry *>(
            SM_realloc_in_area(ts.area, ts.events, grown * int(sizeof(TAG_event_entry))));
        ts.events_capacity = grown;
    }
    int number = ++ts.last_registration;
    ts.events[ts.n_events++] = TAG_event_entry{fn, number, data};
    return number;
}

KV_API kv_logical TAG_unregister_event_cb(int registration)
{
    for (int i = 0; i < ts.n_events; ++i)
        if (ts.events[i].number == registration) {
            std::memmove(ts.events + i, ts.events + i + 1, size_t(ts.n_events - i - 1) * sizeof(TAG_event_entry));
            --ts.n_events;
            return 1;
        }
    return 0;
}

KV_API void TAG_before_replace_pointer(TAG_t tag) { TAG__raise_event(TAG_EVENT_BEFORE_REPLACE, tag); }

KV_API void TAG_after_replace_pointer(TAG_t tag) { TAG__raise_event(TAG_EVENT_AFTER_REPLACE, tag); }

} // extern "C"
