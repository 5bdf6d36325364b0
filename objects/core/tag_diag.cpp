/*
 * Tag diagnostics (TAG_): watch points on chosen tags, statistics of the data managers and their
 * file tables, a full consistency check of the page table, and a listing of a file's tags. None
 * of them changes tags.
 *
 * How it works
 *  - The watch list is a chain of persistent records (tag, flags), newest first, set by calls or,
 *    at checking level 1 or more, from TAG_WATCH_TAGS at start-up. At checking level 1 or more
 *    every operation of the tag table reports its activity (creation, deletion, ask, set); a
 *    watched tag whose flags share a bit with the activity is reported in the system log (with a
 *    trace back when flag 0x10 is set), asks with their answers. Client functions called for a
 *    watched tag (print, watch object) run with the watch's flags held at 0, so that what they
 *    do to the tag is not reported again.
 *  - Statistics count the pages that can still give tags: the data manager's current page and
 *    free-page stack, and each file's current page and free-page stack.
 *  - Validation walks every page once, knowing for each page which free-page stacks hold it, and
 *    checks the owners, the stacks and the allocation counts; every failure is an internal
 *    error.
 */
#include "objects/core/tag_internal.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"

namespace {

// Walks the list from its newest record, so the cost grows with the number of watches. The pointer
// it returns stays usable only while the record is in the list: TAG_unwatch_tag frees it, so code
// that runs a client function looks the tag up again afterwards instead of keeping the old
// pointer.
TAG_watch *find_watch(TAG_t tag)
{
    for (TAG_watch *w = ts.watches; w; w = w->next)
        if (w->tag == tag)
            return w;
    return nullptr;
}

/* Runs a client function for a watched tag with its flags held at 0. */
template <class F>
void with_flags_held(TAG_watch *w, F &&f)
{
    // Tag and flags are copied first because the client function may remove this watch, which
    // frees the record behind w. The second lookup goes by tag, and if the watch is gone nothing
    // is restored.
    TAG_t tag = w->tag;
    int flags = w->flags;
    w->flags = 0;
    f();
    if (TAG_watch *again = find_watch(tag))
        again->flags = flags;
}

// Shared gate of the three answer reports: gives the watch if checking is on and the tag is
// watched for asks, otherwise null. The level is tested first, so with checking off the list is
// not searched.
TAG_watch *asked(TAG_t tag)
{
    if (MACH__checking_level < 1)
        return nullptr;
    TAG_watch *w = find_watch(tag);
    return w && (w->flags & TAG_WATCH_ASK) ? w : nullptr;
}

// Lets messages print a file that is null or has no name, since a null pointer must not reach a %s
// conversion.
const char *name_or_null(const TAG_file_t *f) { return f && f->name ? f->name : "(NULL)"; }

/* The free pages and free tags that a page adds to the statistics. */
void count_free(int32_t p, int &pages, int &tags)
{
    // A negative number is no page, and numbers from TAG_last_allocated_page upwards lie outside
    // the page table, so both add nothing.
    if (p < 0 || uint32_t(p) >= TAG_last_allocated_page)
        return;
    const TAG_page &pg = TAG_all_pages[p];
    if (!pg.entries || (pg.flags & TAG_PAGE_FULL))
        return;
    // The counters are the caller's and accumulate over many calls. A page whose free mask is
    // binary 1011 adds 1 page and 3 tags.
    ++pages;
    tags += __builtin_popcountll(TAG__free_mask(&pg));
}

// A null stack counts as empty, so a file without a free-page stack can be passed straight in.
void count_stack(const TAG_page_stack *s, int &pages, int &tags)
{
    for (int i = 0; s && i < s->count; ++i)
        count_free(int32_t(s->stack[i]), pages, tags);
}

/* Where each page lies on a free-page stack. */
enum : uint8_t { ON_GLOBAL = 1, ON_DM = 2, ON_FILE = 4 };

/* Whether a stacked page lies on one of the stacks allowed for it (the file's before the data
   manager's before the global one); in verbose mode it says which. */
bool on_allowed_stack(uint8_t where, uint8_t allowed, bool verbose)
{
    // The order of this table decides which stack is reported when a page lies on several. With
    // where = ON_FILE | ON_DM (6) and allowed = ON_DM | ON_GLOBAL (3), the file row gives 6 & 3 &
    // 4 = 0 and the dm row gives 6 & 3 & 2 = 2, so the page is accepted as lying on the dm's
    // chain.
    static constexpr struct {
        uint8_t bit;
        const char *text;
    } kStacks[] = {
        {ON_FILE, "STACKED on free chain of file\n"},
        {ON_DM, "STACKED on free chain of dm\n"},
        {ON_GLOBAL, "STACKED on global stack\n"},
    };
    for (const auto &s : kStacks)
        if (where & allowed & s.bit) {
            if (verbose)
                std::printf("%s", s.text);
            return true;
        }
    return false;
}

// Raises the internal error with a text that is already formatted. It goes through "%s" so that a
// percent sign in the text is not taken as a conversion.
[[noreturn]] void failed(const char *text) { KV_INTERNAL("%s", text); }

// Checks one memory block with SM_validate. A null block passes, since a file need not have a
// stack. SM_validate can fail in two ways, by raising an error or by returning a nonzero status;
// the raised error is caught so that both end as an internal error naming the block.
void validate_stack_block(const void *block, const char *what)
{
    if (!block)
        return;
    int status = 0;
    int code = kv::catch_errors([&] { status = SM_validate(block); });
    if (code != 0)
        KV_INTERNAL("SM_validate on %s &%p raised an error with code %d\n", what, block, code);
    if (status != 0)
        KV_INTERNAL("SM_validate on %s &%p failed with code %d\n", what, block, status);
}

// Checks one data manager in three stages: its files and their stack blocks, then a map of which
// stacks hold which page, then its pages against that map. The allocation count is tested twice by
// independent routes, once against the sum of the files' tag counts and once against the tags
// found in the pages.
void validate_dm(uint32_t dm, bool verbose)
{
    const TAG_data_manager &d = TAG_all_data_managers[dm];
    bool file_based = TAG__file_based(&d);
    if (verbose)
        std::printf("Data manager %s, %u tags allocated\n", d.name, d.allocation);

    uint64_t in_files = 0;
    for (TAG_file_t *f = d.files; f; f = f->next_in_dm) {
        // A file of a data manager that is not file based may account for at most one tag.
        if (!file_based) {
            if (f->tag_count > 1)
                KV_INTERNAL("File %s belongs to a database data manager but has %u tags\n", name_or_null(f),
                            f->tag_count);
        } else if (verbose) {
            std::printf("File %s, %u tags allocated\n", name_or_null(f), f->tag_count);
        }
        // The stack record is validated before its stack member is read, so a damaged record is
        // reported before its contents are followed.
        validate_stack_block(f->free_pages, "file->free_pages");
        if (f->free_pages)
            validate_stack_block(f->free_pages->stack, "file->free_pages->stack");
        in_files += f->tag_count;
    }
    if (in_files != d.allocation)
        KV_INTERNAL("File allocation (%u) and dm->allocation (%u) don't match", uint32_t(in_files), d.allocation);

    /* Where every page lies, and which stacks hold pages that are not marked stacked. */
    uint32_t n = TAG_last_allocated_page;
    // One byte per page, holding a combination of the ON_ bits. The extra byte keeps the request
    // above zero when there are no pages yet.
    auto *where = static_cast<uint8_t *>(SM_alloc(int(n) + 1));
    std::memset(where, 0, n + 1);
    auto mark = [&](const TAG_page_stack *s, uint8_t bit, const TAG_file_t *owner) {
        for (int i = 0; s && i < s->count; ++i) {
            uint32_t p = s->stack[i];
            // Page numbers outside the table are skipped, because they would index past both the
            // page table and the map.
            if (p >= n)
                continue;
            if (!(TAG_all_pages[p].flags & TAG_PAGE_STACKED)) {
                // The map is freed before the error is raised, because control does not come back
                // here afterwards.
                SM_free(where);
                KV_INTERNAL("Page %d is stacked but not marked as such", int(p));
            }
            // A page on a file's stack gets ON_FILE only if that file owns it. A page of file A
            // found on file B's stack therefore gains no bit from it, and unless another stack
            // holds it, the page loop reports it as not on any stack.
            if (bit != ON_FILE || TAG_all_pages[p].file == owner)
                where[p] |= bit;
        }
    };
    // The global stack may hold pages of other data managers; they are marked too, but the page
    // loop passes over them because their data_manager differs.
    mark(&ts.global_free, ON_GLOBAL, nullptr);
    mark(&d.free_pages, ON_DM, nullptr);
    for (TAG_file_t *f = d.files; f; f = f->next_in_dm)
        mark(f->free_pages, ON_FILE, f);

    // Failures inside the page loop are written here rather than raised on the spot, so that the
    // map can be freed once, after the loop. A non-empty text means failure.
    char problem[256] = "";
    uint64_t actual = 0;
    for (uint32_t p = 0; p < n && !problem[0]; ++p) {
        const TAG_page &pg = TAG_all_pages[p];
        if (pg.data_manager != dm || !pg.entries)
            continue;
        bool stacked = pg.flags & TAG_PAGE_STACKED;
        uint32_t allocated = uint32_t(__builtin_popcountll(TAG__allocated_mask(p)));
        /* Without reallocation a used-up page whose tags are all deleted is retired: it keeps
           no file and lies on no stack. */
        bool retired = !ts.reallocate && (pg.flags & TAG_PAGE_FULL) && allocated == 0;
        if (file_based) {
            if (!pg.file) {
                // A page without a file has to be either stacked or retired; otherwise nothing
                // would lead back to it.
                if (!stacked && !retired) {
                    std::snprintf(problem, sizeof problem, "Page %u has null file but is not stacked", p);
                    break;
                }
                // A retired page is exempt from the stack test only while it is not marked
                // stacked. If it carries the mark, it has to be found on a stack like the others.
                if (retired && !stacked) {
                    if (verbose)
                        std::printf("Page %u is retired\n", p);
                } else if (!on_allowed_stack(where[p], ON_DM | ON_GLOBAL, verbose)) {
                    // ON_FILE is left out of the allowed set here, as a page without an owner
                    // cannot belong on a file's stack.
                    std::snprintf(problem, sizeof problem, "Page %u marked as stacked but not on any stack", p);
                    break;
                }
            } else {
                if (verbose)
                    std::printf("Page[%u]->file == %s\n", p, name_or_null(pg.file));
                if (!stacked) {
                    // A page that has an owner but is not stacked must be the file's current page
                    // or be full. Any other page would still have room that the file could not
                    // find.
                    if (pg.file->current_page == int32_t(p)) {
                        if (verbose)
                            std::printf("Current page for file\n");
                    } else if (!(pg.flags & TAG_PAGE_FULL)) {
                        std::snprintf(problem, sizeof problem, "Page %u not full and not stacked", p);
                        break;
                    }
                } else if (!on_allowed_stack(where[p], ON_FILE | ON_DM | ON_GLOBAL, verbose)) {
                    std::snprintf(problem, sizeof problem, "Page %u marked as stacked but not on any stack", p);
                    break;
                }
            }
        }
        // Rebuilds the allocation mask from the entries themselves and compares it with the one
        // TAG__allocated_mask gives. If only entries 0 and 2 are in use, marked becomes binary
        // 101, that is 5, and the other mask must be 5 as well.
        uint64_t marked = 0;
        for (uint32_t i = 0; i < TAG_ENTRIES_PER_PAGE; ++i)
            if (pg.entries[i].file_index != TAG_FREE_ENTRY)
                marked |= uint64_t(1) << i;
        if (marked != TAG__allocated_mask(p)) {
            std::snprintf(problem, sizeof problem, "Page %u: free marks and free chain disagree", p);
            break;
        }
        // Pages on the global stack leave the loop here, so their tags do not count towards the
        // total compared with the data manager's allocation.
        if (where[p] & ON_GLOBAL)
            continue;
        if (pg.flags & TAG_PAGE_FULL) {
            if (verbose)
                std::printf("Page %u is full\n", p);
            if (file_based && !pg.file && !retired) {
                std::snprintf(problem, sizeof problem, "Page %u is full but has no file", p);
                break;
            }
        } else if (verbose) {
            std::printf("Tags free == %d\n", __builtin_popcountll(TAG__free_mask(&pg)));
        }
        // In a file-based data manager tags belong to a file, so a page without one must hold no
        // allocated tags.
        if (file_based && !pg.file && allocated > 0) {
            std::snprintf(problem, sizeof problem, "Page %u has %u tags allocated, but no file", p, allocated);
            break;
        }
        actual += allocated;
    }
    SM_free(where);
    if (problem[0])
        failed(problem);
    if (actual != d.allocation)
        KV_INTERNAL("DM (%s) allocation (%u) and actual allocation (%u) disagree", d.name, d.allocation,
                    uint32_t(actual));
}

// Callback for TAG_apply_to_tags_in_file that logs one tag; the second argument is not needed.
kv_logical list_one(TAG_t tag, void *)
{
    ERROR_lprintf("    %u\n", tag);
    return 0;
}

} // namespace

/* ---- shared helpers ---------------------------------------------------------------------------- */

void TAG__read_watch_tags()
{
    const char *value = std::getenv("TAG_WATCH_TAGS");
    if (!value)
        return;
    const char *p = value;
    for (;;) {
        char *end = nullptr;
        errno = 0;
        // Base 0 accepts decimal, hexadecimal with 0x and octal with a leading 0. When no number
        // can be read, end stays at p and parsing stops. This covers the end of the text as well
        // as a foreign separator: in "100,200" the comma ends the list after tag 100.
        unsigned long number = std::strtoul(p, &end, 0);
        if (end == p)
            break;
        p = end;
        TAG_t tag = TAG_t(number);
        ERROR_lprintf("TAG_WATCH_TAGS: setting watch (with traceback) on %u:", tag);
        int flags = 0;
        if (*p == ':') {
            for (++p;; ++p) {
                int bit = 0;
                const char *word = nullptr;
                switch (*p) {
                case 'a': case 'A': bit = TAG_WATCH_ALLOCATION; word = " allocation"; break;
                case 'd': case 'D': bit = TAG_WATCH_DELETION; word = " deletion"; break;
                case 'k': case 'K': bit = TAG_WATCH_ASK; word = " ask"; break;
                case 'o': case 'O': bit = TAG_WATCH_OBJECT; word = " object"; break;
                case 'p': case 'P': bit = TAG_WATCH_PRINT; word = " print"; break;
                case 's': case 'S': bit = TAG_WATCH_SET; word = " set"; break;
                default: break;
                }
                // The first character that is not a flag letter ends the letters of this entry and
                // is left in place for the next strtoul.
                if (!bit)
                    break;
                flags |= bit;
                ERROR_lprintf("%s", word);
            }
        } else {
            // The default set leaves out the object and print flags, which call client functions
            // and have to be asked for by letter.
            flags = TAG_WATCH_ALLOCATION | TAG_WATCH_DELETION | TAG_WATCH_ASK | TAG_WATCH_SET;
            ERROR_lprintf("%s", " all");
        }
        ERROR_lprintf("\n");
        TAG_watch_tag(tag, flags | TAG_WATCH_TRACEBACK);
    }
}

void TAG__free_watches()
{
    /* Freed once final: going back over the module's exit puts the list back. */
    TAG_watch *w = ts.watches;
    // The list is detached before its records are handed over, so lookups from here on find no
    // watch while the records await release.
    ts.watches = nullptr;
    while (w) {
        TAG_watch *next = w->next;
        UNDO_set_delayed_call(w, SM_free, nullptr);
        w = next;
    }
}

// Called with the activity bit of an operation. It can write a log line and call the object
// function, and the two are decided separately: a watch holding just the object flag logs nothing
// when its tag is set, yet still calls the object function with 1.
void TAG__watch_report(int activity, const char *operation, TAG_t tag)
{
    if (MACH__checking_level < 1)
        return;
    TAG_watch *w = find_watch(tag);
    if (!w)
        return;
    // Works from a copy of the flags, because the print function below may remove the watch and w
    // must not be read after that.
    int flags = w->flags;
    if ((flags & activity) && (flags & ~TAG_WATCH_OBJECT)) {
        if ((flags & TAG_WATCH_PRINT) && ts.print_object_fn)
            with_flags_held(w, [&] { ts.print_object_fn(tag); });
        if (flags & TAG_WATCH_TRACEBACK)
            KV_NOTE("TAG WATCH POINT: %s called on tag %u", operation, tag);
        else
            ERROR_lprintf("TAG WATCH POINT: %s called on tag %u\n", operation, tag);
    }
    // Creation and setting are the activities that make the object function run; deletions and
    // asks leave it alone.
    bool object = activity == TAG_WATCH_ALLOCATION || activity == TAG_WATCH_SET;
    if (object && (flags & TAG_WATCH_OBJECT) && ts.watch_object_fn)
        if (TAG_watch *again = find_watch(tag))
            with_flags_held(again, [&] { ts.watch_object_fn(tag, 1); });
}

// The three answer functions differ in how they format the answer. They test the ask flag through
// asked() and write a plain log line, with or without the traceback flag.
void TAG__watch_answer_bool(const char *operation, TAG_t tag, bool answer)
{
    if (asked(tag))
        ERROR_lprintf("TAG WATCH POINT: %s returns %s for tag %u\n", operation, answer ? "TRUE" : "FALSE", tag);
}

void TAG__watch_answer_int(const char *operation, TAG_t tag, long long answer)
{
    if (asked(tag))
        ERROR_lprintf("TAG WATCH POINT: %s returns %d for tag %u\n", operation, int(answer), tag);
}

void TAG__watch_answer_pointer(const char *operation, TAG_t tag, const void *answer)
{
    if (asked(tag))
        ERROR_lprintf("TAG WATCH POINT: %s returns &%p for tag %u\n", operation, answer, tag);
}

/* ---- exported interface ------------------------------------------------------------------------ */

extern "C" {

// Adds a watch or replaces the flags of an existing one; flags are not merged, so a caller wanting
// to add a bit must pass the old ones too. Since a record is added just when the tag has none, the
// list holds at most one per tag, which find_watch and TAG_unwatch_tag rely on.
KV_API void TAG_watch_tag(TAG_t tag, int flags)
{
    TAG_watch *w = find_watch(tag);
    if (!w) {
        w = static_cast<TAG_watch *>(SM_alloc_persistent(int(sizeof(TAG_watch))));
        *w = TAG_watch{tag, flags, ts.watches};
        // The record is linked before the object function runs, because with_flags_held finds it
        // again through the list to give it its flags back.
        ts.watches = w;
        if (ts.watch_object_fn && (flags & TAG_WATCH_OBJECT) && TAG__is_allocated(tag))
            with_flags_held(w, [&] { ts.watch_object_fn(tag, 1); });
        return;
    }
    int old = w->flags;
    // The exclusive or picks out a change of the object flag. Going from ask | object to ask
    // differs in that bit, so the function is called with 0; going from ask to ask | object calls
    // it with 1. If the bit stays the same, or the tag is not allocated, just the flags are
    // replaced.
    if (ts.watch_object_fn && ((old ^ flags) & TAG_WATCH_OBJECT) && TAG__is_allocated(tag)) {
        w->flags = 0;
        ts.watch_object_fn(tag, (flags & TAG_WATCH_OBJECT) ? 1 : 0);
        // The object function may have removed the watch, freeing w. In that case the new flags
        // are dropped rather than written to freed memory.
        w = find_watch(tag);
    }
    if (w)
        w->flags = flags;
}

KV_API void TAG_unwatch_tag(TAG_t tag)
{
    // link points at the pointer that leads to the current record, be it the list head or a next
    // field, so the first record needs no special case when unlinking.
    for (TAG_watch **link = &ts.watches; *link; link = &(*link)->next)
        if ((*link)->tag == tag) {
            TAG_watch *w = *link;
            *link = w->next;
            SM_free(w);
            // The function runs after the record is gone, so what it does to the tag is not
            // reported. Unlike in TAG_watch_tag, it is called whether or not the object flag was
            // set.
            if (ts.watch_object_fn && TAG__is_allocated(tag))
                ts.watch_object_fn(tag, 0);
            return;
        }
}

// Returns two parallel arrays in list order, newest watch first: entry i of flags belongs to entry
// i of tags. The list is walked once to size the arrays and again to fill them.
KV_API void TAG_list_watched_tags(int *count, TAG_t **tags, int **flags)
{
    int n = 0;
    for (TAG_watch *w = ts.watches; w; w = w->next)
        ++n;
    *count = n;
    *tags = static_cast<TAG_t *>(SM_alloc(n * int(sizeof(TAG_t))));
    *flags = static_cast<int *>(SM_alloc(n * int(sizeof(int))));
    n = 0;
    for (TAG_watch *w = ts.watches; w; w = w->next, ++n) {
        (*tags)[n] = w->tag;
        (*flags)[n] = w->flags;
    }
}

// A result of 0 can mean that the tag is not watched or that its watch currently has no flags, as
// happens while a client function runs for it.
KV_API int TAG_ask_watch_activity_of_tag(TAG_t tag)
{
    TAG_watch *w = find_watch(tag);
    return w ? w->flags : 0;
}

// Passing null turns the calls off, as each place that uses the function tests it first. The same
// holds for the print function below.
KV_API void TAG_set_watch_object_fn(TAG_watch_object_fn_t fn) { ts.watch_object_fn = fn; }

KV_API void TAG_set_print_object_fn(TAG_print_object_fn_t fn) { ts.print_object_fn = fn; }

// Builds one record per registered data manager. The caller owns the list and must free each
// record together with its name and its files array, as TAG_custom_print_statistics does.
KV_API TAG_statistics_t *TAG_tag_statistics(void)
{
    TAG_statistics_t *list = nullptr;
    for (uint32_t i = 0; i < TAG_registered_data_managers; ++i) {
        const TAG_data_manager &d = TAG_all_data_managers[i];
        auto *s = static_cast<TAG_statistics_t *>(SM_alloc(int(sizeof(TAG_statistics_t))));
        *s = TAG_statistics_t{};
        s->name = SM_string_copy(d.name);
        s->data_manager = int(i);
        s->pages_reserved = int(d.pages_reserved);
        s->tags_allocated = d.allocation;
        count_free(d.current_page, s->pages_free, s->tags_free);
        count_stack(&d.free_pages, s->pages_free, s->tags_free);
        for (TAG_file_t *f = d.files; f; f = f->next_in_dm) {
            // A file's current page counts only in file-based data managers; for the others, the
            // data manager's own current page has been counted above.
            if (TAG__file_based(&d))
                count_free(f->current_page, s->pages_free, s->tags_free);
            count_stack(f->free_pages, s->pages_free, s->tags_free);
        }
        TAG_list_file_ids_of_dm(TAG_dm_index_t(i), &s->n_files, &s->files);
        // Records are put at the front, so the list runs from the highest data manager index down
        // to 0.
        s->next = list;
        list = s;
    }
    return list;
}

// Measures how evenly the file hash table is filled. With 4 buckets holding chains of 0, 2, 1 and
// 2 files, n_empty is 1, longest_chain 2, n_longest 2, average_chain 5 / 4 = 1.25 and fullness 5 /
// 32 * 100 = 15.625. The caller frees the result.
KV_API TAG_file_stats_t *TAG_ask_file_stats(TAG_dm_index_t dm)
{
    const TAG_data_manager *d = TAG__dm_of_index(dm);
    const TAG_file_table &t = d->file_table;
    auto *s = static_cast<TAG_file_stats_t *>(SM_alloc(int(sizeof(TAG_file_stats_t))));
    *s = TAG_file_stats_t{};
    s->table_size = int(t.n_buckets);
    s->n_entries = int(t.n_entries);
    s->n_growths = t.growths;
    for (uint32_t b = 0; b < t.n_buckets; ++b) {
        int length = 0;
        for (const TAG_file_t *f = t.buckets[b]; f; f = f->next_in_bucket)
            ++length;
        if (length == 0)
            ++s->n_empty;
        // A longer chain restarts the tally and is then counted by the test below. As
        // longest_chain starts at 0, empty buckets are tallied until the first file is met, so in
        // a table without files n_longest equals the number of buckets.
        if (length > s->longest_chain) {
            s->longest_chain = length;
            s->n_longest = 0;
        }
        if (length == s->longest_chain)
            ++s->n_longest;
    }
    // A table that has no buckets yet gives 0 here and below instead of a division by zero.
    s->average_chain = t.n_buckets ? double(t.n_entries) / double(t.n_buckets) : 0.0;
    // Fullness takes 8 files per bucket as 100 percent. Chains have no fixed limit in this count,
    // so the figure can exceed 100.
    s->fullness = t.n_buckets ? double(t.n_entries) / (double(t.n_buckets) * 8.0) * 100.0 : 0.0;
    return s;
}

// Writes the report through a function called like fprintf, so a caller can send the text
// elsewhere. It consumes the statistics list as it goes, freeing each record once printed.
KV_API void TAG_custom_print_statistics(FILE *stream, TAG_print_fn_t print)
{
    print(stream, "\n\nTag Manager Statistics\n");
    print(stream, "======================\n");
    TAG_statistics_t *list = TAG_tag_statistics();
    while (TAG_statistics_t *s = list) {
        // The next record is fetched now because s is freed at the end of this round.
        list = s->next;
        print(stream, "Statistics for %s\n", s->name);
        print(stream, "Pages reserved = %d\n", s->pages_reserved);
        print(stream, "Pages free = %d\n", s->pages_free);
        // The casts to int here and below make the arguments match %d, as a variadic call does not
        // convert them to the type the format expects.
        print(stream, "Tags allocated = %d\n", int(s->tags_allocated));
        print(stream, "Tags free = %d\n", s->tags_free);
        TAG_file_stats_t *fs = TAG_ask_file_stats(TAG_dm_index_t(s->data_manager));
        print(stream, "\nFile hashing stats\n");
        print(stream, "Table size = %d\n", fs->table_size);
        print(stream, "Total number of entries = %d\n", fs->n_entries);
        print(stream, "Longest chain = %d\n", fs->longest_chain);
        print(stream, "Number of chain at max length = %d\n", fs->n_longest);
        print(stream, "Unused entries = %d\n", fs->n_empty);
        print(stream, "Table regrown %d times\n", fs->n_growths);
        print(stream, "Average chain length = %.4g\n", fs->average_chain);
        print(stream, "Table is %.4g%% full\n\n", fs->fullness);
        SM_free(fs);
        print(stream, "Number of active files = %d\n", s->n_files);
        for (int i = 0; i < s->n_files; ++i) {
            const TAG_file_t *f = s->files[i];
            print(stream, "    file_id &%016" PRIxPTR " (group &%016" PRIxPTR ") of filename \"%s\" has %d active tags\n",
                  reinterpret_cast<uintptr_t>(f), reinterpret_cast<uintptr_t>(f->tag_file_group), name_or_null(f),
                  int(f->tag_count));
        }
        print(stream, "\n");
        SM_free(s->name);
        SM_free(s->files);
        SM_free(s);
    }
    print(stream, "Tag lookups = %d\n", int(ts.lookups));
}

KV_API void TAG_print_statistics(void) { TAG_custom_print_statistics(stdout, std::fprintf); }

// Checks the data managers in index order and stops at the first failure, since that raises an
// error. Verbose output goes to stdout, which is flushed at the end so that the text appears at
// once.
KV_API void TAG_validate_world(kv_logical verbose)
{
    for (uint32_t dm = 0; dm < TAG_registered_data_managers; ++dm)
        validate_dm(dm, verbose != 0);
    if (verbose)
        std::fflush(stdout);
}

// The heading copes with a null or unnamed file through name_or_null. Heading and tags both go
// through ERROR_lprintf, so they stay together in the log rather than on stdout.
KV_API void TAG_list_tags_in_file(TAG_file_t *file)
{
    ERROR_lprintf("Listing allocated tags in %s\n", name_or_null(file));
    TAG_apply_to_tags_in_file(file, list_one, nullptr);
}

} // extern "C"
