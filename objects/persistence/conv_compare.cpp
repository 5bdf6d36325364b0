/*
 * Schema conversion: class comparison and schema transmit files.
 *
 * How it works
 *  - A class comparison says, for one old class, which current class its objects become and,
 *    per attribute, where the old value goes. Two schemas are compared by sorting both class
 *    lists with the class hook (object id, then schema name) and walking them together like a
 *    merge; an old class that sorts before every remaining current class is gone, unless a
 *    moved-class declaration names its new class. Two classes are compared by their flat
 *    attribute lists without transient attributes: identical lists (hook 0 and the same storage
 *    layout at every position) need no map; otherwise old attributes, sorted by name, are
 *    paired with the new ones by name (hook 0 or the same object id), then by moved-class rename
 *    entries, then by the attribute hook alone; what is left over is dropped or added. The map
 *    is sorted by old attribute id.
 *  - The store keeps every comparison twice, ordered by old class id and by (new class id,
 *    schema address). Adding clears a flag; the first look-up after that sorts both arrays.
 *    A one-entry cache serves the reader's attribute look-ups, one class at a time.
 *  - Transmit files are read through the schema-file reader hook with the default file
 *    functions and no reference handlers, from the special directory and then the default one.
 *    Each read stands between an undo journal markpoint, an object manager undo mark and a TAG
 *    undo mark: a failed read is rolled back over all three, so nothing of it remains. A list of
 *    the files being read keeps a file from being read again inside its own read.
 *
 * Invariants between calls: every change to the module state is recorded with the undo journal
 * (bytes saved before each write; new blocks freed by a handler when undone; replaced blocks
 * freed by a delayed call once final), so a roll-back of the journal leaves the store as it was.
 * The class state bit "compared" of an old class lives in object memory and follows undo marks.
 *
 * Process state: the comparison store and cache in the conversion module's state (shared with
 * the deletion of classes there); the hooks, the directories, the pending schema pairs and the
 * schema convertors in one struct here.
 */
#include "objects/persistence/conv_compare_internal.h"

#include "foundation/error_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/persistence/om_read_schema_internal.h"

#include <torvo/error.h>
#include <torvo/om_access.h>
#include <torvo/om_file.h>
#include <torvo/om_object.h>
#include <torvo/om_stub.h>
#include <torvo/sm.h>
#include <torvo/undo.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

CONV__schema_file_reader_t CONV__schema_file_reader = OM__read_schema_transmit_file;

namespace {

/* A {schema read, current schema} pair waiting for CONV_schemas_loaded (persistent). */
struct SchemaPair {
    SchemaPair *next;
    OM_schema_t *read;
    OM_schema_t *current;
};

/* A registered schema convertor (persistent). */
struct Convertor {
    Convertor *next;
    char *schema_name;
    int version;
    CONV_schema_convertor_fn_t function;
};

int default_compare_classes(const OM_class_t *a, const OM_class_t *b);
int default_compare_attrs(const OM_attribute_t *a, const OM_attribute_t *b);

/* The comparison store and the attribute look-up cache are part of the conversion module's
   state; the rest is this module's. */
struct CompareState {
    /* hooks */
    CONV_compare_classes_fn_t class_hook = default_compare_classes;
    CONV_compare_attrs_fn_t attribute_hook = default_compare_attrs;
    /* schema directories (persistent copies) */
    char *default_dir = nullptr;
    char *special_dir = nullptr;
    /* the root object status bit of schemas compared, -1 until taken */
    int compared_bit = -1;
    /* pending pairs, newest first; convertors in registration order */
    SchemaPair *pairs = nullptr;
    Convertor *convertors = nullptr;
    Convertor **convertors_tail = &convertors;
    /* transmit files being read */
    std::vector<std::string> being_read;
};
CompareState state;

CONV__module_root_t &root() { return CONV__root(); }

/* Saves a field of the state with the undo journal before it is written. */
template <class T>
void save(T &field)
{
    UNDO_save_bytes(&field, int(sizeof field));
}

void free_block(void *p) { SM_free(p); }

/* A persistent block that the undo journal frees when the change is undone. */
void *new_block(size_t size)
{
    void *p = SM_alloc_persistent(int(size));
    std::memset(p, 0, size);
    UNDO_set_handler(p, free_block, nullptr);
    return p;
}

char *persistent_copy(const char *text)
{
    auto *p = static_cast<char *>(new_block(std::strlen(text) + 1));
    std::strcpy(p, text);
    return p;
}

/* A block that stays reachable from a markpoint is freed only once the changes are final. */
void free_when_final(void *p)
{
    if (p)
        UNDO_set_delayed_call(p, free_block, nullptr);
}

void reset_cache(void *)
{
    root().cached_class_id = -1;
    root().cached_comparison = nullptr;
}

uint32_t object_id_of(const void *record) { return CONV__object_id_of(record); }

int compare_ids(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

const char *schema_name(const OM_schema_t *s) { return s ? om_core::text_of(s->name) : ""; }

OM_schema_t *schema_of(const OM_class_t *c)
{
    return static_cast<OM_schema_t *>(OM__find_class_schema(const_cast<OM_class_t *>(c)));
}

int default_compare_classes(const OM_class_t *a, const OM_class_t *b)
{
    if (int d = compare_ids(object_id_of(a), object_id_of(b)))
        return d;
    return std::strcmp(schema_name(schema_of(a)), schema_name(schema_of(b)));
}

int default_compare_attrs(const OM_attribute_t *a, const OM_attribute_t *b)
{
    if (int d = compare_ids(object_id_of(a), object_id_of(b)))
        return d;
    return state.class_hook(a->defining_class, b->defining_class);
}

/* ---- the store --------------------------------------------------------------------------------- */

bool before_by_old(const CONV__class_comparison_t *a, const CONV__class_comparison_t *b)
{
    return a->old_class_id < b->old_class_id;
}

bool before_by_new(const CONV__class_comparison_t *a, const CONV__class_comparison_t *b)
{
    if (a->new_class_id != b->new_class_id)
        return a->new_class_id < b->new_class_id;
    return reinterpret_cast<uintptr_t>(a->schema) < reinterpret_cast<uintptr_t>(b->schema);
}

/* Sorts both orders when a comparison was added since the last sort. */
void sort_store()
{
    if (root().comparisons_sorted)
        return;
    if (root().comparison_count > 0) {
        UNDO_save_bytes(root().by_old_class, root().comparison_count * int(sizeof(void *)));
        UNDO_save_bytes(root().by_new_class, root().comparison_count * int(sizeof(void *)));
        std::stable_sort(root().by_old_class, root().by_old_class + root().comparison_count, before_by_old);
        std::stable_sort(root().by_new_class, root().by_new_class + root().comparison_count, before_by_new);
    }
    save(root().comparisons_sorted);
    root().comparisons_sorted = 1;
}

void add_to_store(CONV__class_comparison_t *c)
{
    if (root().comparison_count == root().comparison_capacity) {
        const int capacity = root().comparison_capacity ? 2 * root().comparison_capacity : 16;
        auto **by_old = static_cast<CONV__class_comparison_t **>(new_block(capacity * sizeof(void *)));
        auto **by_new = static_cast<CONV__class_comparison_t **>(new_block(capacity * sizeof(void *)));
        if (root().comparison_count) {
            std::memcpy(by_old, root().by_old_class, root().comparison_count * sizeof(void *));
            std::memcpy(by_new, root().by_new_class, root().comparison_count * sizeof(void *));
        }
        free_when_final(root().by_old_class);
        free_when_final(root().by_new_class);
        save(root().by_old_class);
        save(root().by_new_class);
        save(root().comparison_capacity);
        root().by_old_class = by_old;
        root().by_new_class = by_new;
        root().comparison_capacity = capacity;
    }
    save(root().by_old_class[root().comparison_count]);
    save(root().by_new_class[root().comparison_count]);
    root().by_old_class[root().comparison_count] = c;
    root().by_new_class[root().comparison_count] = c;
    save(root().comparison_count);
    save(root().comparisons_sorted);
    ++root().comparison_count;
    root().comparisons_sorted = 0;
    UNDO_set_handler(nullptr, reset_cache, nullptr);
}

CONV__class_comparison_t *find_by_new(const OM_schema_t *schema, int new_class_id)
{
    sort_store();
    CONV__class_comparison_t key{};
    key.new_class_id = new_class_id;
    key.schema = const_cast<OM_schema_t *>(schema);
    CONV__class_comparison_t **end = root().by_new_class + root().comparison_count;
    CONV__class_comparison_t **it = std::lower_bound(root().by_new_class, end, &key, before_by_new);
    if (it != end && (*it)->new_class_id == new_class_id && (*it)->schema == schema)
        return *it;
    return nullptr;
}

/* ---- comparing two classes ---------------------------------------------------------------------- */

/* The attributes of a class's flat list without the transient ones. */
std::vector<OM_attribute_t *> stored_attributes(OM_class_t *cls)
{
    std::vector<OM_attribute_t *> list;
    if (cls->id > 0)
        OM__initialise_class(cls);
    if (OM_pointer_vla_t *flat = cls->flat_attributes)
        for (int i = 0; i < flat->number_of_elements; ++i) {
            auto *a = static_cast<OM_attribute_t *>(flat->values()[i]);
            if (!(a->properties & OM_prop_transient))
                list.push_back(a);
        }
    return list;
}

int attribute_offset(const OM_class_t *cls, const OM_attribute_t *att)
{
    if (cls->id >= 0)
        return OM_ask_attribute_offset(cls->id, att->id);
    return CONV_ask_attribute_offset(cls->id, att->id);
}

/* The rename entry of a moved-class declaration for an old attribute, or null. */
const OM_attribute_rename_t *rename_of(const OM_attribute_t *att)
{
    OM_class_t *defining = att->defining_class;
    if (!defining)
        return nullptr;
    int n = 0;
    const OM_attribute_rename_t *renames = nullptr;
    OM_lookup_moved_class_with_atts(defining, CONV_schema_of_class_version(defining), &n, &renames);
    const char *name = om_core::name_of(att);
    const uint32_t id = object_id_of(att);
    for (int i = 0; i < n; ++i)
        if (renames[i].old_name && std::strcmp(renames[i].old_name, name) == 0 && renames[i].old_object_id == id)
            return &renames[i];
    return nullptr;
}

/* Fills the comparison of old class a with new class b (or none). */
void fill_comparison(CONV__class_comparison_t *c, OM_class_t *a, OM_class_t *b)
{
    c->old_class_id = a->id;
    c->schema = schema_of(a);
    c->new_class_id = b ? b->id : -1;
    c->map = nullptr;
    c->count = 0;

    std::vector<OM_attribute_t *> olds = stored_attributes(a);
    std::vector<OM_attribute_t *> news;
    if (b)
        news = stored_attributes(b);

    if (b && !(b->properties & OM_class_prop_vesk) && olds.size() == news.size()) {
        bool identical = true;
        for (size_t i = 0; identical && i < olds.size(); ++i)
            identical = state.attribute_hook(olds[i], news[i]) == 0 && CONV__same_disk_layout(olds[i], news[i]);
        if (identical)
            return;
    }

    std::stable_sort(olds.begin(), olds.end(), [](const OM_attribute_t *x, const OM_attribute_t *y) {
        return std::strcmp(om_core::name_of(x), om_core::name_of(y)) < 0;
    });
    std::vector<OM_attribute_t *> partner(olds.size(), nullptr);
    std::vector<OM_attribute_t *> remaining;

    /* Pass one: by name, confirmed by the hook or the object id. */
    for (OM_attribute_t *n : news) {
        const char *name = om_core::name_of(n);
        auto it = std::lower_bound(olds.begin(), olds.end(), name, [](const OM_attribute_t *x, const char *key) {
            return std::strcmp(om_core::name_of(x), key) < 0;
        });
        bool paired = false;
        for (; !paired && it != olds.end() && std::strcmp(om_core::name_of(*it), name) == 0; ++it) {
            const size_t i = size_t(it - olds.begin());
            if (!partner[i] &&
                (state.attribute_hook(*it, n) == 0 || object_id_of(*it) == object_id_of(n))) {
                partner[i] = n;
                paired = true;
            }
        }
        if (!paired)
            remaining.push_back(n);
    }

    /* Pass two: moved-class renames, then the hook alone. */
    for (size_t i = 0; i < olds.size(); ++i) {
        if (partner[i])
            continue;
        auto found = remaining.end();
        if (const OM_attribute_rename_t *r = rename_of(olds[i])) {
            const char *new_name = r->new_name ? r->new_name : r->old_name;
            found = std::find_if(remaining.begin(), remaining.end(), [&](const OM_attribute_t *n) {
                return object_id_of(n) == r->new_object_id && std::strcmp(om_core::name_of(n), new_name) == 0;
            });
        } else {
            found = std::find_if(remaining.begin(), remaining.end(),
                                 [&](const OM_attribute_t *n) { return state.attribute_hook(olds[i], n) == 0; });
        }
        if (found != remaining.end()) {
            partner[i] = *found;
            remaining.erase(found);
        }
    }

    std::vector<CONV__attribute_map_entry_t> entries;
    for (size_t i = 0; i < olds.size(); ++i) {
        OM_attribute_t *o = olds[i], *n = partner[i];
        CONV__attribute_map_entry_t e{};
        e.old_type = o->type;
        e.old_attribute_id = o->id;
        e.old_offset = attribute_offset(a, o);
        e.old_properties = o->properties;
        if (n) {
            e.new_type = n->type;
            e.new_attribute_id = n->id;
            e.new_attribute = n;
            e.new_offset = attribute_offset(b, n);
            e.new_properties = n->properties;
        } else {
            e.new_type = -1;
            e.new_offset = -1;
        }
        entries.push_back(e);
    }
    for (OM_attribute_t *n : remaining) {
        CONV__attribute_map_entry_t e{};
        e.old_type = -1;
        e.old_offset = -1;
        e.new_type = n->type;
        e.new_attribute_id = n->id;
        e.new_attribute = n;
        e.new_offset = attribute_offset(b, n);
        e.new_properties = n->properties;
        entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const CONV__attribute_map_entry_t &x, const CONV__attribute_map_entry_t &y) {
        return x.old_attribute_id < y.old_attribute_id;
    });
    if (!entries.empty()) {
        c->map = static_cast<CONV__attribute_map_entry_t *>(new_block(entries.size() * sizeof(CONV__attribute_map_entry_t)));
        std::memcpy(c->map, entries.data(), entries.size() * sizeof(CONV__attribute_map_entry_t));
    }
    c->count = int(entries.size());
}

/* ---- reading transmit files --------------------------------------------------------------------- */

enum class ReadMode { old_schema, current_schema, general };

/* The outcome of reading one transmit file. */
struct ReadResult {
    OM_schema_t *schema = nullptr;
    bool busy = false;     /* the file is being read already */
    int failure = 0;       /* the failure code of a failed read */
    std::string message;   /* and its message */
};

bool derives_from_schema(const void *object)
{
    return object && OM__derives_from(OM__class_record(static_cast<const OM_object_t *>(object)->isa), OM_schema_c);
}

/* The schema held by the object a schema file gives: the schema itself, or a "DDS_cache"
   object's cache_root. */
OM_schema_t *schema_of_file_object(void *object)
{
    if (derives_from_schema(object))
        return static_cast<OM_schema_t *>(object);
    const int cache_class = OM_lookup_class("DDS_cache");
    if (object && cache_class > 0 && static_cast<OM_object_t *>(object)->isa == cache_class) {
        void *schema = nullptr;
        const int att = OM_lookup_attribute("cache_root");
        if (att > 0) {
            const int offset = OM_ask_attribute_offset(cache_class, att);
            std::memcpy(&schema, static_cast<char *>(object) + offset, sizeof schema);
        }
        if (derives_from_schema(schema))
            return static_cast<OM_schema_t *>(schema);
    }
    KV_RAISE(580504, "OM_ask_class_schema: can't find schema from file head");
}

void read_failed(const char *file_name)
{
    KV_RAISE(580027, "Could not open file %s", file_name);
}

ReadResult read_transmit_file(const char *directory, const char *name, int version, bool as_current,
                              int *recorded_count, OM_schema_t ***recorded)
{
    ReadResult result;
    char *transmit = OM_ask_schema_transmit_name(name, version);
    const std::string file_name = transmit ? transmit : "";
    SM_free(transmit);
    if (std::find(state.being_read.begin(), state.being_read.end(), file_name) != state.being_read.end()) {
        result.busy = true;
        return result;
    }
    const std::string path = std::string(directory) + "/" + file_name;

    TAG_file_t *file = OM__ask_file_id_of_schema(name, version);
    const UNDO_markpoint markpoint = UNDO_set_markpoint();
    const int mark = OM_place_undo_mark();
    const UNDO_markpoint tag_markpoint = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));

    state.being_read.push_back(file_name);
    void *object = nullptr;
    int failure = kv::catch_errors([&] {
        if (!CONV__schema_file_reader)
            read_failed(path.c_str());
        object = CONV__schema_file_reader(file, path.c_str(), as_current, recorded_count, recorded);
    });
    auto it = std::find(state.being_read.begin(), state.being_read.end(), file_name);
    if (it == state.being_read.end())
        KV_INTERNAL("Could not find schema %s to delete from loading list", file_name.c_str());
    state.being_read.erase(it);
    if (failure == 0)
        failure = kv::catch_errors([&] {
            OM_schema_t *schema = schema_of_file_object(object);
            if (std::strcmp(schema_name(schema), name) != 0 || schema->version != version)
                KV_INTERNAL("incorrect schema found in file %s", path.c_str());
            result.schema = schema;
        });
    if (failure == 0) {
        OM_remove_undo_mark(mark);
        UNDO_forget_markpoint(tag_markpoint);
        UNDO_forget_markpoint(markpoint);
        ERROR_lprintf("  Read in schema transmit file \"%s\"\n", path.c_str());
        return result;
    }

    char source[ERROR_SOURCE_NAME_SIZE], message[ERROR_MESSAGE_SIZE];
    int line = 0;
    ERROR_ask_last_error(source, &line, message);
    result.failure = failure;
    result.message = message;
    /* Handled here: the caller raises it again when it is not a missing file. */
    ERROR_acknowledge_handled();
    if (!OM_undo(mark))
        KV_RAISE(780010, "Couldn't roll back over bad retrieval");
    if (const int status = UNDO_to_markpoint(markpoint, nullptr, nullptr))
        KV_RAISE(780009, "Couldn't UNDO over bad retrieval, status = %d", status);
    ERROR_lprintf("  Failed to read in schema transmit file \"%s\"\n", path.c_str());
    return result;
}

/* A schema name that becomes a file name: no path separators, no "..", no control characters. */
bool safe_file_name(const char *name)
{
    if (std::strstr(name, ".."))
        return false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
        if (*p == '/' || *p == '\\' || *p < 0x20 || *p == 0x7f)
            return false;
    return true;
}

/* Puts back the caller's file functions and reference handlers whatever way a read ends. */
class ReaderSettings {
public:
    ReaderSettings()
    {
        OM_ask_io_functions(&open_, &read_, &write_, &close_, &seek_);
        OM_ask_ref_handlers(&handlers_);
        OM_set_ref_handlers(nullptr);
        OM_set_default_io_functions();
    }
    ~ReaderSettings()
    {
        OM_set_ref_handlers(&handlers_);
        OM_set_io_functions(open_, read_, write_, close_, seek_);
    }
    ReaderSettings(const ReaderSettings &) = delete;
    ReaderSettings &operator=(const ReaderSettings &) = delete;

private:
    OM_open_fn_t open_ = nullptr;
    OM_read_fn_t read_ = nullptr;
    OM_write_fn_t write_ = nullptr;
    OM_close_fn_t close_ = nullptr;
    OM_seek_fn_t seek_ = nullptr;
    OM_ref_handlers_t handlers_{};
};

OM_schema_t *read_schema(const char *name, int version, ReadMode mode, int *recorded_count,
                         OM_schema_t ***recorded)
{
    if (!safe_file_name(name))
        KV_RAISE(780013, "Schema name \"%s\" cannot name a schema transmit file", name);
    OM_schema_t *current = OM_lookup_current_schema(name);
    const bool as_current = mode == ReadMode::current_schema || (mode == ReadMode::general && !current);

    ReadResult r;
    {
        ReaderSettings settings;
        if (state.special_dir)
            r = read_transmit_file(state.special_dir, name, version, as_current, recorded_count, recorded);
        if (!r.busy && !r.schema && (r.failure == 0 || r.failure == 580027)) {
            if (!state.default_dir)
                KV_RAISE(780012, "schema directory is not found - is $KVII_SCHEMA defined?");
            r = read_transmit_file(state.default_dir, name, version, as_current, recorded_count, recorded);
        }
    }
    if (r.busy)
        return nullptr;
    if (!r.schema) {
        if (r.failure == ERROR_INTERNAL)
            KV_INTERNAL("%s", r.message.c_str());
        if (r.failure != 580027)
            KV_RAISE(r.failure, "%s", r.message.c_str());
        if (state.special_dir)
            KV_RAISE(780013,
                     "Could not find schema transmit file for version %d of schema \"%s\" in directory \"%s\" or in \"%s\"",
                     version, name, state.special_dir, state.default_dir);
        KV_RAISE(780013, "Could not find schema transmit file for version %d of schema \"%s\" in directory \"%s\"",
                 version, name, state.default_dir);
    }
    if (!as_current && current) {
        auto *pair = static_cast<SchemaPair *>(new_block(sizeof(SchemaPair)));
        pair->read = r.schema;
        pair->current = current;
        pair->next = state.pairs;
        save(state.pairs);
        state.pairs = pair;
    }
    return r.schema;
}

void set_directory(char *&field, const char *path, const char *which)
{
    if (root().comparison_count > 0)
        KV_RAISE(780015, "Cannot set the %s schema directory - schemas are already loaded", which);
    char *copy = path ? persistent_copy(path) : nullptr;
    free_when_final(field);
    save(field);
    field = copy;
}

} // namespace

/* ---- internal ----------------------------------------------------------------------------------- */

CONV__class_comparison_t *CONV__find_comparison(int old_class_id)
{
    sort_store();
    CONV__class_comparison_t key{};
    key.old_class_id = old_class_id;
    CONV__class_comparison_t **end = root().by_old_class + root().comparison_count;
    CONV__class_comparison_t **it = std::lower_bound(root().by_old_class, end, &key, before_by_old);
    return it != end && (*it)->old_class_id == old_class_id ? *it : nullptr;
}

kv_logical CONV__comparisons_exist() { return root().comparison_count > 0; }

uint32_t CONV__object_id_of(const void *record)
{
    const auto *t = static_cast<const OM_tagged_head_t *>(record);
    return (t->om_flags & OM_tag_flag) ? TAG_ask_sub_file_id_of_tag(t->tag) : t->tag;
}

bool CONV__same_disk_layout(const OM_attribute_t *a, const OM_attribute_t *b)
{
    if (a->length != b->length || a->type != b->type)
        return false;
    if ((a->type == OM_type_pointer || a->type == OM_type_u_pointer) &&
        ((a->properties ^ b->properties) & OM_prop_subobject))
        return false;
    const int n = OM__n_dims(a);
    if (n != OM__n_dims(b))
        return false;
    for (int i = 0; i < n; ++i)
        if (const_cast<OM_int_vla_t *>(a->dims)->values()[i] != const_cast<OM_int_vla_t *>(b->dims)->values()[i])
            return false;
    return true;
}



void CONV__convert_objects(OM_root_object_s *root, int object_count, void **objects, int recorded_count,
                           OM_schema_t **recorded_schemas)
{
    for (Convertor *c = state.convertors; c; c = c->next)
        for (int i = 0; i < recorded_count; ++i) {
            OM_schema_t *s = recorded_schemas[i];
            if (s && std::strcmp(schema_name(s), c->schema_name) == 0 && s->version <= c->version)
                c->function(root, object_count, objects);
        }
}

/* ---- exported ----------------------------------------------------------------------------------- */

extern "C" {

KV_API CONV_compare_classes_fn_t CONV_register_compare_classes(CONV_compare_classes_fn_t function)
{
    CONV_compare_classes_fn_t previous = state.class_hook;
    state.class_hook = function ? function : default_compare_classes;
    return previous;
}

KV_API CONV_compare_attrs_fn_t CONV_register_compare_attrs(CONV_compare_attrs_fn_t function)
{
    CONV_compare_attrs_fn_t previous = state.attribute_hook;
    state.attribute_hook = function ? function : default_compare_attrs;
    return previous;
}

KV_API void CONV_compare_classes(int old_class_id, int new_class_id)
{
    kv::boundary([&] {
        if (old_class_id == new_class_id)
            return;
        OM_class_t *a = OM__class_record_checked(old_class_id);
        if (a->state & OM_class_state_compared)
            return;
        OM_class_t *b = new_class_id == -1 ? nullptr : OM__class_record_checked(new_class_id);
        OM__log_for_write(a);
        a->state |= OM_class_state_compared;
        auto *c = static_cast<CONV__class_comparison_t *>(new_block(sizeof(CONV__class_comparison_t)));
        fill_comparison(c, a, b);
        add_to_store(c);
    });
}

KV_API void CONV_compare_schemas(OM_schema_t *old_schema, OM_schema_t *current_schema)
{
    kv::boundary([&] {
        if (state.compared_bit < 0)
            state.compared_bit = OM_alloc_root_obj_status_bit();
        if (OM_ask_root_object_status(old_schema, state.compared_bit))
            return;
        OM_set_root_object_status(old_schema, state.compared_bit, 1);

        auto classes_of = [](OM_schema_t *s) {
            std::vector<OM_class_t *> list;
            for (OM_class_t *c = s ? s->first_class : nullptr; c; c = c->next_class_in_schema)
                if (!(c->properties & OM_class_prop_transient))
                    list.push_back(c);
            std::stable_sort(list.begin(), list.end(),
                             [](const OM_class_t *x, const OM_class_t *y) { return state.class_hook(x, y) < 0; });
            return list;
        };
        const std::vector<OM_class_t *> olds = classes_of(old_schema);
        const std::vector<OM_class_t *> news = classes_of(current_schema);
        size_t i = 0, j = 0;
        while (i < olds.size()) {
            OM_class_t *o = olds[i];
            if (OM__derives_from(o, OM_vla_c)) {
                ++i;
                continue;
            }
            if (j < news.size() && OM__derives_from(news[j], OM_vla_c)) {
                ++j;
                continue;
            }
            OM_class_t *partner = j < news.size() ? news[j] : nullptr;
            int difference = partner ? state.class_hook(o, partner) : -1;
            bool moved = false;
            if (difference < 0) {
                if (OM_class_t *m = OM_lookup_moved_class(o)) {
                    partner = m;
                    difference = 0;
                    moved = true;
                }
            }
            if (partner && difference == 0) {
                CONV_compare_classes(o->id, partner->id);
                ++i;
                if (!moved)
                    ++j;
            } else if (difference < 0) {
                if (!partner && object_id_of(o) == 0)
                    KV_INTERNAL("Both class_ids are invalid");
                CONV_compare_classes(o->id, -1);
                ++i;
            } else {
                ++j;
            }
        }
    });
}

KV_API int CONV_ask_new_class(int old_class_id)
{
    const CONV__class_comparison_t *c = CONV__find_comparison(old_class_id);
    return c ? c->new_class_id : -1;
}

KV_API OM_class_t *CONV_ask_new_class_p(OM_class_t *old_class, kv_logical *identical)
{
    return kv::boundary([&]() -> OM_class_t * {
        const CONV__class_comparison_t *c = old_class ? CONV__find_comparison(old_class->id) : nullptr;
        if (!c)
            return nullptr;
        if (c->new_class_id == -1) {
            *identical = 0;
            return nullptr;
        }
        *identical = c->map == nullptr;
        return OM__class_record_checked(c->new_class_id);
    });
}

KV_API void CONV_ask_attribute_info(OM_class_t *old_class, OM_attribute_t *old_attribute,
                                    kv_logical *needs_conversion, int *new_offset, int *new_properties,
                                    OM_attribute_t **new_attribute, CONV_element_converter_t *converter)
{
    kv::boundary([&] {
        *needs_conversion = 0;
        *new_offset = -1;
        *new_properties = 0;
        *new_attribute = nullptr;
        *converter = nullptr;
        CONV__class_comparison_t *c = nullptr;
        if (root().cached_comparison && root().cached_class_id == old_class->id) {
            c = root().cached_comparison;
        } else {
            c = CONV__find_comparison(old_class->id);
            root().cached_class_id = c ? old_class->id : -1;
            root().cached_comparison = c;
        }
        if (!c)
            return;
        if (MACH__checking_level >= 1 && old_attribute->id == 0)
            KV_INTERNAL("Assertion failed: attribute_id != OM_null_attribute");
        const CONV__attribute_map_entry_t *e = nullptr;
        for (int k = 0; k < c->count && !e; ++k)
            if (c->map[k].old_attribute_id == old_attribute->id)
                e = &c->map[k];
        if (!e)
            KV_RAISE(780005, "Attribute %s in class %s not found in conversion table", om_core::name_of(old_attribute),
                     om_core::name_of(old_class));
        *needs_conversion = e->old_type != e->new_type &&
                            !(e->old_type == OM_type_string && e->new_type == OM_type_utf8_string);
        *new_offset = e->new_offset;
        *new_properties = e->new_properties;
        *new_attribute = e->new_attribute;
        if (e->old_type >= 0 && e->new_type >= 0)
            *converter = CONV__element_converter(e->old_type, e->new_type);
    });
}

KV_API int CONV_ask_old_attribute(OM_schema_t *schema, int new_class_id, int new_attribute_id)
{
    const CONV__class_comparison_t *c = find_by_new(schema, new_class_id);
    if (c)
        for (int k = 0; k < c->count; ++k)
            if (c->map[k].new_attribute_id == new_attribute_id)
                return c->map[k].old_attribute_id;
    return new_attribute_id;
}

KV_API void CONV_filter_attributes(int class_id, int old_version, CONV_filter_fn_t function, void *data)
{
    kv::boundary([&] {
        const char *name = schema_name(schema_of(OM__class_record_checked(class_id)));
        OM_schema_t *old_schema = OM_lookup_schema(name, old_version);
        if (!old_schema)
            KV_RAISE(780018, "Could not find old schema for class id %d schema \"%s\" version %d", class_id, name,
                     old_version);
        const CONV__class_comparison_t *c = find_by_new(old_schema, class_id);
        if (!c)
            KV_RAISE(780003, "Could not find conv class info for class id %d schema \"%s\" version %d", class_id, name,
                     old_version);
        for (int k = 0; k < c->count; ++k) {
            const CONV__attribute_map_entry_t &e = c->map[k];
            function(e.old_type, e.new_type, e.old_attribute_id, e.new_attribute_id, e.old_offset, e.new_offset,
                     e.old_properties, e.new_properties, data);
        }
    });
}

KV_API void CONV_set_schema_directory(const char *path)
{
    kv::boundary([&] { set_directory(state.default_dir, path, "default"); });
}

KV_API void CONV_set_special_schema_dir(const char *path)
{
    kv::boundary([&] { set_directory(state.special_dir, path, "special"); });
}

KV_API OM_schema_t *CONV_read_old_schema(const char *name, int version)
{
    return kv::boundary([&] { return read_schema(name, version, ReadMode::old_schema, nullptr, nullptr); });
}

KV_API OM_schema_t *CONV_read_current_schema(const char *name, int version)
{
    return kv::boundary([&] { return read_schema(name, version, ReadMode::current_schema, nullptr, nullptr); });
}

KV_API OM_schema_t *CONV_read_schema(const char *name, int version, int *recorded_count, OM_schema_t ***recorded)
{
    return kv::boundary([&] { return read_schema(name, version, ReadMode::general, recorded_count, recorded); });
}

KV_API void CONV_schemas_loaded(kv_logical skip_comparison)
{
    kv::boundary([&] {
        while (SchemaPair *p = state.pairs) {
            if (p->read == p->current)
                KV_RAISE(780011, "Schemas %s are the same", schema_name(p->read));
            if (!skip_comparison)
                CONV_compare_schemas(p->read, p->current);
            save(state.pairs);
            state.pairs = p->next;
            free_when_final(p);
        }
    });
}

KV_API void CONV__init_object_convertors(void) { OM_register_convert_objects_fn(CONV__convert_objects); }

KV_API void CONV_register_schema_convertor(const char *schema_name_text, int version,
                                           CONV_schema_convertor_fn_t function)
{
    auto *c = static_cast<Convertor *>(SM_alloc_persistent(int(sizeof(Convertor))));
    const size_t n = std::strlen(schema_name_text) + 1;
    c->schema_name = static_cast<char *>(SM_alloc_persistent(int(n)));
    std::memcpy(c->schema_name, schema_name_text, n);
    c->version = version;
    c->function = function;
    c->next = nullptr;
    *state.convertors_tail = c;
    state.convertors_tail = &c->next;
}

} // extern "C"
