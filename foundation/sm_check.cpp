/*
 * Storage manager: options, checks, statistics, the module start with its error handler and
 * texts, and the zeroing, resizing and string routines.
 *
 * Options (process-wide): check (every block an operation touches is checked first), pad (the
 * slack behind a caller's bytes holds 'U' and the check verifies it) and fill (new bytes 0xF5,
 * freed payloads 0xF9). All three start on exactly when the checking level is above 0, then
 * SM_OPTIONS adjusts them; pad and fill work only together with check. Switching pad on pads
 * the slack of every live block at once, so that blocks made before stay sound.
 *
 * The block check reads only words inside the basic storage manager's block that holds the
 * block: an address outside all chunks, a block whose footprint runs past its chunk or a broken
 * link is reported, never followed. The whole check walks every free list and every chunk.
 *
 * The standard error handler raises each failure with its message (source "sm_init").
 */
#include <torvo/bsm.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sm.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/bsm_internal.h"
#include "foundation/error_internal.h"
#include "foundation/sm_internal.h"

namespace sm {

namespace {

constexpr const char *kSource = "sm_init";
constexpr int kFirstNumber = 900;
constexpr int kNumbers = 50;

// The table is handed to ERROR_decode_in_table without a length, so the closing entry with number
// 0 and a null text marks its end and has to stay last.
constexpr ERROR_text_table_t kTexts[] = {
    {901, "Invalid address found in Storage Manager"},
    {902, "Bad size for allocation request in Storage Manager"},
    {903, "Out of memory in Storage Manager"},
    {904, "Attempt to free already free memory in Storage Manager"},
    {905, "Invalid Storage Manager mark identifier specified"},
    {906, "Invalid trailer found in Storage Manager block"},
    {907, "Storage Manager overwritten"},
    {908, "Storage Manager operation attempted on free block"},
    {909, "Bad type passed to Storage Manager"},
    {910, "Operation attempted on persistant Storage Manager block"},
    {911, "Operation attempted on transient Storage Manager block"},
    {912, "Bad state passed to Storage Manager"},
    {913, "Unexpected zero size Storage Manager block found"},
    {914, "Storage Manager corrupted"},
    {917, "Found more transient Storage Manager blocks than expected"},
    {918, "Found more persistent Storage Manager blocks than expected"},
    {919, "Storage Manager free chain corrupt"},
    {920, "Invalid storage area identifier"},
    {921, "Operation invalid on system storage area"},
    {922, "Memory block not allocated in correct area"},
    {923, "Invalid Storage Manager option specified"},
    {924, "Internal Storage Manager assertion failure"},
    {925, "SM_free disabled on this area"},
    {926, "SM_free_in_area called with inconsistent arguments"},
    {0, nullptr},
};

// Maps the pool id stored in a basic storage block back to its area by a scan of the area table. A
// null result means that no area in use has the pool, which check_block treats as corruption.
Area *area_of_pool(int pool)
{
    for (int i = 0; i < state.area_capacity; ++i)
        if (state.areas[i].in_use && state.areas[i].pool == pool)
            return &state.areas[i];
    return nullptr;
}

// Takes a long because the error handler passes its extra value straight in. The range test comes
// before the cast to int, as a larger value could otherwise wrap round to a valid area index. The
// result is never null, so it can go directly to a %s format.
const char *area_name(long area)
{
    Area *a = (area >= INT_MIN && area <= INT_MAX) ? area_at(int(area)) : nullptr;
    const char *name = a ? BSM_ask_pool_name(a->pool) : nullptr;
    return name ? name : "** Unknown name **";
}

/* Writes the creation site of a tracked block to the system log, line by line. */
void log_creation_site(Area *a, const void *p)
{
    if (!a || !a->tracking)
        return;
    char *text = nullptr;
    RSRCTRK_ask_creation_site(a->tracking, p, &text);
    if (!text)
        return;
    // Cuts the text in place: each newline becomes a NUL, the piece is printed and the next one
    // starts behind it. A text without a final newline ends at the break, one with it ends when
    // the loop finds the empty rest. The text belongs to this function and is freed after the
    // loop.
    for (char *line = text; *line;) {
        char *end = std::strchr(line, '\n');
        if (end)
            *end = '\0';
        ERROR_lprintf("  %s\n", line);
        if (!end)
            break;
        line = end + 1;
    }
    SM_free(text);
}

/* End of the slack of a block in use: the chain links of a transient block, else the trailer. */
inline int64_t slack_end(int64_t l, bool transient) { return l - 8 - (transient ? kTransientExtra : 0); }

// Tests that the bytes from user up to slack_end hold 'U'. For a non-transient block with l = 32
// and user = 20 the end is 24, so bytes 20 to 23 are read. With user equal to the end there is no
// slack and the block is sound; a larger user cannot fit the footprint and fails.
bool slack_sound(const char *p, int64_t l, int64_t user, bool transient)
{
    int64_t end = slack_end(l, transient);
    if (user > end)
        return false;
    unpoison(p + user, end - user);
    bool sound = true;
    for (int64_t i = user; i < end; ++i)
        if (p[i] != 'U') {
            // Leaves the loop instead of returning, so that the slack is poisoned again on this
            // path too.
            sound = false;
            break;
        }
    poison(p + user, end - user);
    return sound;
}

/* Pads the slack of every live block (pad switched on while blocks exist). */
void pad_live_blocks()
{
    Walk w;
    if (!running() || !walk_init(w, 4, 1, -1))
        return;
    while (char *p = walk_next(w)) {
        Area *a = area_at(w.area);
        // The header of a block in use is the negated request, which includes the area's extra
        // bytes. Taking a->extra off gives the caller's byte count, where the slack begins.
        int64_t requested = -int64_t(header(p));
        if (a && requested >= a->extra) {
            int64_t l = footprint(requested);
            pad_block(p, l, requested - a->extra, a->transient);
            // pad_block leaves the slack unpoisoned, so the poisoning of the block is put back
            // after it.
            poison_block(p, l, requested - a->extra, a->transient);
        }
    }
}

// The one place where pad and fill are changed, which keeps them tied to check. Setting pad to 1
// while check is 0 ends with pad at 0, and switching check off clears both; switching it on again
// does not bring them back.
void apply_option(int option, int value)
{
    bool pad_was_on = state.options[SM_OPTION_PAD] != 0;
    state.options[option] = value ? 1 : 0;
    if (!state.options[SM_OPTION_CHECK])
        state.options[SM_OPTION_PAD] = state.options[SM_OPTION_FILL] = 0;
    // Compares the state before and after the change, so live blocks are padded just on the step
    // from off to on. Without this, slack_sound would report older blocks as overwritten.
    if (!pad_was_on && state.options[SM_OPTION_PAD])
        pad_live_blocks();
}

// Returns true and fills in the status when the manager cannot be used; when it is running, the
// status is left untouched.
bool not_running_status(int *status)
{
    if (running())
        return false;
    *status = state.init_failed ? SM_ERR_INIT_FAILED : SM_ERR_NOT_INITIALISED;
    return true;
}

// The cases have no break because ERROR_raise does not come back. The meaning of extra depends on
// the number: a size, a mark, a trailer word, an area, an option or the code of the test that
// failed.
[[noreturn]] void standard_error_handler(int number, void *block, long extra)
{
    int line = __LINE__;
    switch (number) {
    case 901:
        ERROR_raise(kSource, line, number, "Invalid address (&%p) found in integrity check", block);
    case 902:
        ERROR_raise(kSource, line, number, "Bad size (%ld) for allocation request", extra);
    case 903:
        // The statistics are printed for the first 903 only. The flag is set before printing, so a
        // further 903 raised while printing goes straight to its message instead of starting the
        // printing again.
        if (!state.out_of_memory_printed) {
            state.out_of_memory_printed = true;
            FILE *log = ERROR_ask_system_log_stream();
            if (log) {
                BSM_custom_print_statistics(log, fprintf);
                SM_custom_print_statistics(log, fprintf);
            }
        }
        ERROR_raise(kSource, line, number, "Run out of space whilst trying to allocate block of %ld bytes",
                    extra);
    case 904:
        ERROR_raise(kSource, line, number, "Attempt to free already free block at &%p", block);
    case 905:
        ERROR_raise(kSource, line, number, "Invalid mark identifier (%ld) specified", extra);
    case 906:
        ERROR_raise(kSource, line, number, "Invalid trailer (%ld) found in block &%p", extra, block);
    case 907:
        ERROR_raise(kSource, line, number, "Block (&%p) overwritten", block);
    case 908:
        ERROR_raise(kSource, line, number, "Operation attempted on free block (&%p)", block);
    case 909:
        ERROR_raise(kSource, line, number, "Bad storage type %ld specified", extra);
    case 910:
        ERROR_raise(kSource, line, number, "Operation attempted on persistant block (&%p)", block);
    case 911:
        ERROR_raise(kSource, line, number, "Operation attempted on transient block (&%p)", block);
    case 912:
        ERROR_raise(kSource, line, number, "Bad state %ld found", extra);
    case 913:
        ERROR_raise(kSource, line, number, "Impossible zero size block found (&%p)", block);
    case 914:
        ERROR_raise(kSource, line, number, "Storage manager corrupted sm line %ld", extra);
    case 915:
        ERROR_raise(kSource, line, number, "Storage manager called when not initialised");
    case 916:
        ERROR_raise(kSource, line, number, "Storage manager initialisation failure");
    case 917:
        ERROR_raise(kSource, line, number, "Found %ld more transient blocks than expected", extra);
    case 918:
        ERROR_raise(kSource, line, number, "Found %ld more persistent blocks than expected", extra);
    case 919:
        ERROR_raise(kSource, line, number, "SM free chain corrupt sm line %ld", extra);
    case 920:
        ERROR_raise(kSource, line, number, "Invalid area identifier %ld", extra);
    case 921:
        ERROR_raise(kSource, line, number, "Can not perform operation on system area (%s %ld)", area_name(extra),
                    extra);
    case 922:
        ERROR_raise(kSource, line, number, "Memory block &%p is not in area %s %ld", block, area_name(extra), extra);
    case 923:
        ERROR_raise(kSource, line, number, "Bad SM option %ld specified", extra);
    case 924:
        ERROR_raise(kSource, line, number, "SM assertion failure on line %ld", extra);
    case 925:
        ERROR_raise(kSource, line, number, "Attempt to use SM_free on &%p in area %s %ld for which it is disabled",
                    block, area_name(extra), extra);
    case 926:
        ERROR_raise(kSource, line, number, "SM_free_in_area called for &%p which is not in area %s %ld", block,
                    area_name(extra), extra);
    default:
        ERROR_raise(kSource, line, number, "Unknown error code from SM %d (address &%p in %ld)", number, block,
                    extra);
    }
}

/* Runs one area's free lists through the checks of the whole check; 0 or the number. */
int check_free_lists(Area &a, long *extra)
{
    uint64_t live = a.n_allocs - a.n_frees;
    // Upper bound for the length of one list, used to stop on a chain that loops without returning
    // to its head. With 3 live blocks and 1 whole chunk kept, a list may hold 1 + 2 * 3 = 7
    // blocks.
    uint64_t limit = a.whole_chunks_kept + 2 * live;
    for (int i = 0; i < kLists; ++i) {
        // The list is circular and its head is used like a block, so next_of and prev_of work on
        // it as well. An empty list has a head that points to itself.
        char *head = reinterpret_cast<char *>(&a.heads[i]);
        uint64_t count = 0;
        for (char *n = next_of(head); n != head; n = next_of(n)) {
            if (!n) {
                *extra = 1482;
                return SM_ERR_FREE_CHAIN;
            }
            // Mode 1 accepts free blocks only, so a block in use on a free list is reported. The
            // check comes before prev_of and the next step of the loop read the links of n.
            if (int number = check_block(n, 1, extra))
                return number;
            if (++count > limit) {
                *extra = 1500;
                return SM_ERR_FREE_CHAIN;
            }
            char *pr = prev_of(n);
            if (!pr) {
                *extra = 1505;
                return SM_ERR_FREE_CHAIN;
            }
            // The address of the previous block is tested before next_of reads through it. The
            // head is exempt because it lies in the Area record and not in pool storage.
            if (pr != head && !BSM_valid_address(pr)) {
                *extra = 1518;
                return SM_ERR_FREE_CHAIN;
            }
            if (next_of(pr) != n) {
                *extra = 1524;
                return SM_ERR_FREE_CHAIN;
            }
        }
    }
    return 0;
}

/* Moves the walk to the next chunk of its areas; false at the end. */
bool walk_next_chunk(Walk &w)
{
    for (;;) {
        if (w.area >= 0 && w.area < state.area_capacity && state.areas[w.area].in_use) {
            // The iterator is rebuilt on each call from the pool and the index of the last chunk;
            // an index of -1 asks for the first one.
            BSM_pool_iterator_t it{w.pool_id, w.pool_index, nullptr, 0};
            if (BSM_pool_next_iterator(&it)) {
                w.pool_index = it.index;
                // The first payload starts 8 bytes into the chunk, behind the words that precede
                // it.
                w.current = it.start + 8;
                w.chunk_end = it.start + it.size;
                return true;
            }
        }
        // A walk of one area, or of kind 2, ends with its area. The others go on to the next slot
        // in use and start its pool afresh.
        if (w.single_area || w.kind == 2)
            return false;
        int next = w.area + 1;
        while (next < state.area_capacity && !state.areas[next].in_use)
            ++next;
        if (next >= state.area_capacity)
            return false;
        w.area = next;
        w.pool_id = state.areas[next].pool;
        w.pool_index = -1;
    }
}

} // namespace

// Does nothing without a handler. A handler may also return, so callers carry on after this call
// and need a fallback result such as null, 0 or false.
void report(int number, const void *block, long extra)
{
    if (state.handler)
        state.handler(number, const_cast<void *>(block), extra);
}

// Returns 0 for a sound block or the error number, with a detail in extra, and does not call the
// handler. Mode bit 1 admits free blocks and bit 2 blocks in use. Bit 4 is for addresses from a
// caller: one outside the chunks, or whose footprint leaves its chunk, then counts as an invalid
// address instead of corruption. Every word is read only after its place is known to lie in the
// chunk.
int check_block(const void *vp, int mode, long *extra)
{
    const char *p = static_cast<const char *>(vp);
    *extra = 0;
    if (reinterpret_cast<uintptr_t>(p) % 8 != 0)
        return SM_ERR_INVALID_ADDRESS;
    // Looks up p - 8 instead of p, so that the header just before the payload is known to lie in
    // the chunk before it is read.
    BSM_block_t *b = BSM__pool_locate_block_p(p - 8);
    if (!b) {
        if (mode & 4)
            return SM_ERR_INVALID_ADDRESS;
        *extra = 1292;
        return SM_ERR_CORRUPTED;
    }
    Area *a = area_of_pool(b->pool_id);
    if (!a) {
        *extra = 1304;
        return SM_ERR_CORRUPTED;
    }
    int32_t h = header(p);
    if (h == 0)
        return SM_ERR_ZERO_SIZE;
    if (h > 0 && !(mode & 1))
        return SM_ERR_FREE_BLOCK;
    if (h < 0 && !(mode & 2)) {
        log_creation_site(a, p);
        *extra = 1318;
        return SM_ERR_CORRUPTED;
    }
    // The sign of the header tells the state. A free block stores its size, so a header of 24
    // gives l = 32 and a trailer at p + 24. A block in use stores the negated request, which
    // footprint turns into the full length. The 64-bit arithmetic keeps a damaged header from
    // overflowing.
    int64_t l = h > 0 ? int64_t(h) + 8 : footprint(-int64_t(h));
    const char *t = p + l - 8;
    // The header may be damaged, so the trailer's place is tested against the chunk before the
    // trailer is read.
    if (t < b->start || t + 8 > b->end) {
        if (mode & 4)
            return SM_ERR_INVALID_ADDRESS;
        *extra = 1351;
        return SM_ERR_CORRUPTED;
    }
    int32_t tv = word(t);
    if (h > 0) {
        if (tv != h) {
            *extra = tv;
            return SM_ERR_BAD_TRAILER;
        }
        return 0;
    }
    // The trailer of a block in use encodes its area: area 2 has kTrailerBase - 2. A block whose
    // trailer names another area than the pool it lies in therefore fails.
    if (tv != kTrailerBase - a->index) {
        log_creation_site(a, p);
        *extra = tv;
        return SM_ERR_BAD_TRAILER;
    }
    int64_t user = -int64_t(h) - a->extra;
    // A request smaller than the area's own extra bytes cannot be genuine, and a negative user
    // would make the pad check start before the payload.
    if (user < 0) {
        *extra = tv;
        return SM_ERR_BAD_TRAILER;
    }
    if (state.options[SM_OPTION_PAD] && !slack_sound(p, l, user, a->transient)) {
        log_creation_site(a, p);
        return SM_ERR_OVERWRITTEN;
    }
    if (a->transient) {
        // The chain links are tested as addresses but not followed. Null is accepted, as a chain
        // has ends.
        char *links[2] = {newer_of(p, l), older_of(p, l)};
        for (char *q : links)
            if (q && !BSM_valid_address(q)) {
                log_creation_site(a, p);
                *extra = tv;
                return SM_ERR_BAD_TRAILER;
            }
    }
    return 0;
}

// Runs check_block and passes a failure to the handler. When the handler returns, false tells the
// caller to leave the block alone.
bool check_and_report(const void *p, int mode)
{
    long extra = 0;
    int number = check_block(p, mode, &extra);
    if (number == 0)
        return true;
    report(number, p, extra);
    return false;
}

// Leaves the slack unpoisoned; pad_live_blocks calls poison_block afterwards for that reason.
// Nothing is written when the caller's bytes reach the end of the slack.
void pad_block(char *p, int64_t l, int64_t user, bool transient)
{
    int64_t end = slack_end(l, transient);
    if (end > user) {
        unpoison(p + user, end - user);
        std::memset(p + user, 'U', size_t(end - user));
    }
}

void report_top_transient_users(int n) { SM_print_top_transient_users(n); }

void read_options()
{
    int on = MACH__checking_level > 0 ? 1 : 0;
    // Check is stored first, because apply_option clears pad and fill as long as check is off.
    state.options[SM_OPTION_CHECK] = on;
    apply_option(SM_OPTION_PAD, on);
    apply_option(SM_OPTION_FILL, on);
    const char *text = std::getenv("SM_OPTIONS");
    if (!text)
        return;
    // A sign holds for the next option letter only and then falls back to plus: "-PF" switches pad
    // off and fill on. Other characters are skipped and keep the sign, so "- P" still switches pad
    // off. Letters act from left to right, so in "-CP" the P has no effect, since check is already
    // off.
    bool sign = true;
    for (const char *c = text; *c; ++c) {
        int option = -1;
        switch (*c) {
        case '+':
            sign = true;
            continue;
        case '-':
            sign = false;
            continue;
        case 'C':
        case 'c':
            option = SM_OPTION_CHECK;
            break;
        case 'P':
        case 'p':
            option = SM_OPTION_PAD;
            break;
        case 'F':
        case 'f':
            option = SM_OPTION_FILL;
            break;
        case 'T':
        case 't':
            if (sign)
                SM_start_resource_tracking(SM_TRANSIENT_AREA);
            else
                SM_stop_resource_tracking(SM_TRANSIENT_AREA);
            sign = true;
            continue;
        default:
            continue;
        }
        apply_option(option, sign);
        sign = true;
    }
}

// Kind 2 walks area 0 alone, kind 1 starts at area 1 and goes on through the later ones, and kind
// 4 takes the given area, or all of them when it is negative. Bit 1 of which selects blocks in
// use, bit 2 free ones. Bad arguments give false and an empty walk.
bool walk_init(Walk &w, int kind, int which, int area)
{
    w = Walk{};
    if ((kind != 1 && kind != 2 && kind != 4) || which < 1 || which > 3)
        return false;
    w.kind = kind;
    w.which = which;
    w.single_area = kind == 4 && area >= 0;
    w.area = kind == 2 ? 0 : kind == 1 ? 1 : (area >= 0 ? area : 0);
    // A slot without an area gets pool -1; walk_next_chunk tests in_use before it uses the pool.
    w.pool_id = area_at(w.area) ? state.areas[w.area].pool : -1;
    w.pool_index = -1;
    w.current = nullptr;
    return true;
}

// Returns the next block that matches, or null at the end. The step to the following block reads
// the header of the last one returned, so that block must keep its header and its storage until
// the next call.
char *walk_next(Walk &w)
{
    for (;;) {
        char *p = nullptr;
        if (!w.current) {
            if (!walk_next_chunk(w))
                return nullptr;
            p = w.current;
        } else {
            int32_t h = header(w.current);
            int64_t l = h > 0 ? int64_t(h) + 8 : footprint(-int64_t(h));
            char *next = w.current + l;
            // A zero header, a next header beyond the chunk or the guard word in its place ends
            // the chunk. Clearing current makes the next round ask for another chunk.
            if (h == 0 || next + 4 > w.chunk_end || word(next - 4) == kGuard) {
                w.current = nullptr;
                continue;
            }
            p = w.current = next;
        }
        int32_t h = header(p);
        if ((h < 0 && (w.which & 1)) || (h > 0 && (w.which & 2)))
            return p;
    }
}

} // namespace sm

bool SM__walk_init(sm::Walk *walk, int kind, int which, int area) { return sm::walk_init(*walk, kind, which, area); }
void *SM__walk_next(sm::Walk *walk) { return sm::walk_next(*walk); }

using namespace sm;

extern "C" {

/* ---- module and handler ---------------------------------------------------------------------- */

KV_API void SM_init_module(void)
{
    // Calls are counted and just the first one does the work, so each call needs its own
    // SM_exit_module.
    if (state.module_count++ > 0)
        return;
    ERROR_init_module_no_log_file();
    if (!SM_init(standard_error_handler)) {
        // SM_init did not take the handler, so it is installed directly. Finding none, or this
        // same one, is fine; a different handler means two owners and ends in a collapse.
        SM_error_handler_fn_t previous = SM_change_error_handler(standard_error_handler);
        if (previous && previous != standard_error_handler)
            ERROR_collapse(kSource, __LINE__, "Attempt to set up conflicting error handlers for the SM");
    }
    ERROR_register_decoder_fn(kFirstNumber, kNumbers, ERROR_decode_in_table, kTexts);
}

KV_API void SM_exit_module(void)
{
    if (state.module_count <= 0)
        return;
    if (--state.module_count > 0)
        return;
    // The decoders are dropped only when SM_exit reports success.
    if (SM_exit())
        ERROR_reset_all_decoder_fns();
}

// A null handler is accepted and silences report, after which failures show only in return values.
KV_API SM_error_handler_fn_t SM_change_error_handler(SM_error_handler_fn_t handler)
{
    SM_error_handler_fn_t previous = state.handler;
    state.handler = handler;
    return previous;
}

/* ---- options --------------------------------------------------------------------------------- */

KV_API void SM_set_option(int option, int value)
{
    if (option < 0 || option > 2) {
        report(SM_ERR_BAD_OPTION, nullptr, option);
        return;
    }
    apply_option(option, value);
}

// Gives the value in force, which can differ from the one last set: pad and fill read 0 while
// check is off.
KV_API int SM_ask_option(int option)
{
    if (option < 0 || option > 2) {
        report(SM_ERR_BAD_OPTION, nullptr, option);
        return 0;
    }
    return state.options[option];
}

KV_API kv_logical SM_set_check_on_free(kv_logical flag)
{
    state.check_on_free = flag != 0;
    return state.check_on_free;
}

KV_API kv_logical SM_ask_check_on_free(void) { return state.check_on_free; }

/* ---- checks ---------------------------------------------------------------------------------- */

KV_API int SM_validate(const void *p)
{
    int status = 0;
    if (not_running_status(&status))
        return status;
    long extra = 0;
    // Mode 6 is 2 + 4: the block must be in use, and a bad address is reported as such. The result
    // goes back to the caller without a call of the handler.
    return check_block(p, 6, &extra);
}

KV_API int SM_validate_all(void)
{
    int status = 0;
    if (not_running_status(&status))
        return status;
    long extra = 0;
    // The free lists are checked first, then every block in the chunks, and last the counts. The
    // first failure in a list or block ends the work, so the counts are compared only when all
    // blocks passed.
    for (int i = 0; i < state.area_capacity; ++i)
        if (state.areas[i].in_use)
            if (int number = check_free_lists(state.areas[i], &extra))
                return number;
    uint64_t transient = 0;
    uint64_t others = 0;
    Walk w;
    walk_init(w, 4, 3, -1);
    while (char *p = walk_next(w)) {
        if (int number = check_block(p, 3, &extra))
            return number;
        if (header(p) < 0) {
            int64_t l = footprint(-int64_t(header(p)));
            // Area 0 has the plain kTrailerBase as trailer, so the word separates transient blocks
            // from the rest. check_block has already confirmed that it lies in the chunk.
            if (word(p + l - 8) == kTrailerBase)
                ++transient;
            else
                ++others;
        }
    }
    uint64_t expected_others = 0;
    for (int i = 1; i < state.area_capacity; ++i)
        if (state.areas[i].in_use)
            expected_others += state.areas[i].n_allocs - state.areas[i].n_frees;
    const Area &t = state.areas[SM_TRANSIENT_AREA];
    int result = 0;
    // Any difference counts, in either direction. With 5 allocations and 2 frees the walk must
    // have found exactly 3 transient blocks. If both counts are off, the persistent number is the
    // one returned.
    if (transient != t.n_allocs - t.n_frees)
        result = SM_ERR_MORE_TRANSIENT;
    if (others != expected_others)
        result = SM_ERR_MORE_PERSISTENT;
    return result;
}

/* ---- statistics ------------------------------------------------------------------------------ */

namespace {

uint32_t clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

// Sums seven figures in the order of one half of SM_statistics_t. The sums are kept in 64 bits and
// cut to the 32-bit limit only in store, so adding areas cannot wrap the output.
struct Group {
    uint64_t words[7] = {};
    void add(const Area &a)
    {
        words[0] += a.requested;
        words[1] += a.with_overhead;
        words[2] += BSM__pool_n_bytes(a.pool);
        words[3] += a.n_allocs;
        words[4] += a.n_frees;
        // The peaks of the areas are added up although they may fall at different times: peaks of
        // 100 and 50 give 150, even if the two were never reached together.
        words[5] += a.peak_requested;
        words[6] += BSM__pool_max_n_bytes(a.pool);
    }
    void store(uint32_t *out) const
    {
        for (int i = 0; i < 7; ++i)
            out[i] = clamp32(words[i]);
    }
};
// Guards the casts to uint32_t below, which treat the structure as 14 words: the persistent group
// in words 0 to 6 and the transient one from word 7.
static_assert(sizeof(SM_statistics_t) == 14 * sizeof(uint32_t));

} // namespace

KV_API void SM_ask_statistics(SM_statistics_t *out)
{
    Group persistent, transient;
    for (int i = 0; i < state.area_capacity; ++i) {
        const Area &a = state.areas[i];
        if (!a.in_use)
            continue;
        (a.transient ? transient : persistent).add(a);
    }
    auto *words = reinterpret_cast<uint32_t *>(out);
    persistent.store(words);
    transient.store(words + 7);
}

KV_API void SM_ask_area_statistics(int area, SM_statistics_t *out)
{
    // Cleared first, so that the half that does not apply reads zero, as does the whole result
    // after an invalid area.
    std::memset(out, 0, sizeof *out);
    Area *a = area_at(area);
    if (!a) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return;
    }
    Group g;
    g.add(*a);
    g.store(reinterpret_cast<uint32_t *>(out) + (a->transient ? 7 : 0));
}

/* ---- zeroing, resizing and strings ----------------------------------------------------------- */

namespace {

/* count x size, or -1 after reporting 902 when it is negative or passes the 32-bit limit. */
int checked_product(int count, int size)
{
    // Multiplied in 64 bits, where two ints cannot overflow: 70000 x 70000 gives 4900000000 and is
    // refused. The signs are tested separately, since -2 x -3 would pass as 6.
    int64_t product = int64_t(count) * int64_t(size);
    if (count < 0 || size < 0 || product > INT_MAX) {
        report(SM_ERR_BAD_SIZE, nullptr, long(product > INT_MAX ? INT_MAX : product));
        return -1;
    }
    return int(product);
}

void *zeroed(void *p, int bytes)
{
    if (p)
        std::memset(p, 0, size_t(bytes));
    return p;
}

void *crealloc(void *p, int count, int size, int area)
{
    int bytes = checked_product(count, size);
    if (bytes < 0)
        return nullptr;
    // The old length is read before the resize, which may release the old block. Only the growth
    // is cleared: from 10 to 16 bytes, that is bytes 10 to 15. A null p counts as length 0, so the
    // whole block is cleared.
    int old = p ? SM_length(p) : 0;
    void *q = area == SM_TRANSIENT_AREA    ? SM_realloc(p, bytes)
              : area == SM_PERSISTENT_AREA ? SM_realloc_persistent(p, bytes)
                                           : SM_realloc_in_area(area, p, bytes);
    if (q && bytes > old)
        std::memset(static_cast<char *>(q) + old, 0, size_t(bytes - old));
    return q;
}

/* Length of a text plus its NUL, or -1 after reporting 902 beyond the 32-bit limit. */
int text_bytes(const char *text, size_t n)
{
    // Refuses a length of INT_MAX as well, because the byte for the NUL would no longer fit in an
    // int.
    if (n >= size_t(INT_MAX)) {
        report(SM_ERR_BAD_SIZE, nullptr, INT_MAX);
        return -1;
    }
    (void)text;
    return int(n) + 1;
}

char *copy_into(char *s, const char *text, int bytes)
{
    if (s)
        std::memcpy(s, text, size_t(bytes));
    return s;
}

// Allocates n + 1 bytes even for a shorter text, and strncpy fills the rest with zeros: "ab" with
// n = 5 takes 6 bytes. A text of n or more characters is cut and closed by the explicit NUL.
// INT_MAX is refused because n + 1 would overflow.
char *ncopy(const char *text, int n, bool persistent)
{
    if (n < 0 || n == INT_MAX) {
        report(SM_ERR_BAD_SIZE, nullptr, n);
        return nullptr;
    }
    auto *s = static_cast<char *>(persistent ? SM_alloc_persistent(n + 1) : SM_alloc(n + 1));
    if (s) {
        std::strncpy(s, text, size_t(n));
        s[n] = '\0';
    }
    return s;
}

/* Resizes an SM string in its own area. */
char *resize_string(char *s, int bytes)
{
    // The area is asked from the block itself, so the string stays where it was made. A negative
    // answer gives null without a resize.
    int area = SM_ask_area(s);
    if (area < 0)
        return nullptr;
    void *q = area == SM_TRANSIENT_AREA    ? SM_realloc(s, bytes)
              : area == SM_PERSISTENT_AREA ? SM_realloc_persistent(s, bytes)
                                           : SM_realloc_in_area(area, s, bytes);
    return static_cast<char *>(q);
}

// The resize may move the string, so the caller must go on with the returned pointer, and t must
// not point into s because it is read afterwards. Appending "de" to "abc" asks for 6 bytes, copies
// to offset 3 and puts the NUL at 5. A total beyond the limit is refused before s is touched.
char *append(char *s, const char *t, size_t n)
{
    size_t ls = std::strlen(s);
    if (ls + n >= size_t(INT_MAX)) {
        report(SM_ERR_BAD_SIZE, nullptr, INT_MAX);
        return nullptr;
    }
    char *r = resize_string(s, int(ls + n + 1));
    if (r) {
        std::memcpy(r + ls, t, n);
        r[ls + n] = '\0';
    }
    return r;
}

} // namespace

KV_API void *SM_calloc(int count, int size)
{
    int bytes = checked_product(count, size);
    // A refused product has already been reported, so no allocation is tried. zeroed passes on a
    // null from a failed allocation.
    return bytes < 0 ? nullptr : zeroed(SM_alloc(bytes), bytes);
}

KV_API void *SM_calloc_persistent(int count, int size)
{
    int bytes = checked_product(count, size);
    return bytes < 0 ? nullptr : zeroed(SM_alloc_persistent(bytes), bytes);
}

KV_API void *SM_calloc_in_area(int area, int count, int size)
{
    int bytes = checked_product(count, size);
    return bytes < 0 ? nullptr : zeroed(SM_alloc_in_area(area, bytes), bytes);
}

KV_API void *SM_crealloc(void *p, int count, int size) { return crealloc(p, count, size, SM_TRANSIENT_AREA); }

KV_API void *SM_crealloc_persistent(void *p, int count, int size)
{
    return crealloc(p, count, size, SM_PERSISTENT_AREA);
}

KV_API void *SM_crealloc_in_area(int area, void *p, int count, int size) { return crealloc(p, count, size, area); }

KV_API char *SM_string_copy(const char *text)
{
    int bytes = text_bytes(text, std::strlen(text));
    return bytes < 0 ? nullptr : copy_into(static_cast<char *>(SM_alloc(bytes)), text, bytes);
}

KV_API char *SM_string_copy_persistent(const char *text)
{
    int bytes = text_bytes(text, std::strlen(text));
    return bytes < 0 ? nullptr : copy_into(static_cast<char *>(SM_alloc_persistent(bytes)), text, bytes);
}

KV_API char *SM_string_copy_in_area(int area, const char *text)
{
    int bytes = text_bytes(text, std::strlen(text));
    return bytes < 0 ? nullptr : copy_into(static_cast<char *>(SM_alloc_in_area(area, bytes)), text, bytes);
}

KV_API char *SM_string_ncopy(const char *text, int n) { return ncopy(text, n, false); }

KV_API char *SM_string_ncopy_persistent(const char *text, int n) { return ncopy(text, n, true); }

KV_API char *SM_string_append(char *s, const char *t) { return append(s, t, std::strlen(t)); }

KV_API char *SM_string_nappend(char *s, const char *t, int n)
{
    // A negative n appends nothing. strnlen stops at the limit, so t needs no NUL within its first
    // n characters.
    size_t limit = n < 0 ? 0 : size_t(n);
    return append(s, t, strnlen(t, limit));
}

/* ---- undo entry points ----------------------------------------------------------------------- */

KV_API int SM_set_area_backable(int area)
{
    // The undo part of the basic storage manager is started once, before the first pool is made
    // backable.
    if (!state.set_area_backable_done) {
        state.set_area_backable_done = true;
        BSM_undo_init();
    }
    return BSM_set_pool_backable(SM_ask_bsm_pool(area));
}

KV_API void SM_set_markpoint(void) { BSM_set_markpoint(); }

} // extern "C"
