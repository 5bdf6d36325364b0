/*
 * Text memory: the storage of every TEXT string.
 *
 * All strings live in one storage area, "Text_area". Requests of up to 128 bytes (a string of
 * up to 127 bytes and its NUL) take a fixed slot of 152 bytes from a free list; slots come in
 * blocks of 100, carved from the area, and never go back. Longer requests take a block of
 * (n + 26) rounded down to 8 bytes from the area. Either way the block holds
 *
 *     [next live][previous live][flags][0xFE marker] characters... NUL [pad 0xFE]
 *
 * and the TEXT_p_t is the address of the first character. The links are full pointers (the
 * header takes 18 bytes). Flag 0x02 marks a slot.
 *
 * At checking level 1 or above every live string is also linked into a live list (appended at
 * the tail) and recorded in a tracking pool, "TEXTPT", with the call stack of its creation (12
 * levels when the debug token "Text_memory_leak" is on when the pool is made, none otherwise).
 * The pool also records the locale strings of TEXT_to_locale_sized. From it come the reports:
 * strings never freed (TEXT_mm_validate_freed), strings freed with SM_free and so never
 * forgotten (seen when their address comes back), and invalid strings (TEXT_mm_validate_all).
 * At level 0 none of this bookkeeping is done.
 *
 * Invariants: a free slot's first word holds the next free slot (null ends the list); the free
 * list is never empty after a start; a freed string's header marker is 0, so a second free of it
 * is recognised and frees nothing; at level 1 or above a freed string's pad byte is 0.
 */
#include <execinfo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <torvo/mach.h>
#include <torvo/sm.h>
#include <torvo/text.h>
#include <torvo/traceback.h>

#include <torvo/rsrctrk.h>

#include "foundation/error_internal.h"
#include "foundation/text_internal.h"

namespace {

/* ---- tracking pool -----------------------------------------------------------------------
 * Live texts are recorded in a resource-tracking pool (not backable) with the call stack of
 * their creation. */
using TrackPool = RSRCTRK_pool;

constexpr int kTrackDepthLimit = 32;

TrackPool *track_create_pool(const char *name, int depth)
{
    return RSRCTRK_create_pool(name, 0, depth > kTrackDepthLimit ? kTrackDepthLimit : depth);
}

void track_delete_pool(TrackPool *pool) { RSRCTRK_delete_pool(pool); }

bool track_active(TrackPool *pool, const void *address)
{
    return RSRCTRK_active_resource(pool, address) != 0;
}

void track_alloc(TrackPool *pool, const void *address) { RSRCTRK_alloc_resource(pool, address); }

void track_free(TrackPool *pool, const void *address) { RSRCTRK_free_resource(pool, address); }

/* The creation site as text, a new storage-manager block that the caller frees with SM_free;
   null when the address is not tracked. */
char *track_creation_site(TrackPool *pool, const void *address)
{
    return RSRCTRK_ask_creation_site(pool, address, nullptr);
}

/* ---- module state -------------------------------------------------------------------------- */
void default_reporter(void *pool, void *address, void *flag);

struct TextMemoryState {
    bool started = false;
    int area = -1;
    char *free_head = nullptr; /* block start of the first free slot */
    char *live_head = nullptr; /* block starts of the live list (checking level 1 or above) */
    char *live_tail = nullptr;
    TrackPool *pool = nullptr;
    TEXT_mm_warn_fn_t reporter = default_reporter;
    bool content_check = true;
    bool verbose = false;
};
TextMemoryState mm;

constexpr int kHeader = TEXT__MM_HEADER_SIZE;
constexpr int kSlotBlockBytes = TEXT__MM_SLOT_SIZE * TEXT__MM_SLOTS_PER_BLOCK;
static_assert(kHeader + TEXT__MM_SLOT_REQUEST + 1 <= TEXT__MM_SLOT_SIZE);
static_assert(TEXT__MM_SLOT_SIZE % 8 == 0);

bool checking() { return MACH__checking_level >= 1; }

/* Header fields of the block that starts at b. */
char *&link_next(char *b) { return *reinterpret_cast<char **>(b); }
char *&link_previous(char *b) { return *reinterpret_cast<char **>(b + sizeof(char *)); }
unsigned char &flags_of(char *b) { return reinterpret_cast<unsigned char &>(b[kHeader - 2]); }
unsigned char &marker_of(char *b) { return reinterpret_cast<unsigned char &>(b[kHeader - 1]); }
char *block_of(char *text) { return text - kHeader; }
unsigned char &pad_of(char *text)
{
    return reinterpret_cast<unsigned char &>(text[std::strlen(text) + 1]);
}

void take_slot_block()
{
    auto *block = static_cast<char *>(SM_alloc_in_area(mm.area, kSlotBlockBytes));
    if (!block)
        KV_RAISE(TEXT_ERR_NULL_POINTER, " Memory not available !! \n");
    for (int i = 0; i < TEXT__MM_SLOTS_PER_BLOCK; ++i) {
        char *slot = block + i * TEXT__MM_SLOT_SIZE;
        link_next(slot) = i + 1 < TEXT__MM_SLOTS_PER_BLOCK ? slot + TEXT__MM_SLOT_SIZE : nullptr;
    }
    mm.free_head = block;
}

TrackPool *new_pool()
{
    return track_create_pool("TEXTPT", TEXT__debug_token_on("Text_memory_leak") ? 12 : 0);
}

void start()
{
    if (mm.started)
        return;
    mm.area = SM_create_area("Text_area", 57600);
    mm.free_head = nullptr;
    mm.live_head = mm.live_tail = nullptr;
    mm.started = true;
    take_slot_block();
    if (checking())
        mm.pool = new_pool();
}

void log_site(const char *with_site, const char *without_site, const void *address)
{
    char *site = mm.pool ? track_creation_site(mm.pool, address) : nullptr;
    if (site) {
        ERROR_lprintf(with_site, site);
        SM_free(site);
    } else {
        ERROR_lprintf(without_site, address);
    }
}

void default_reporter(void *pool, void *address, void *flag)
{
    if (checking()) {
        char *site = pool ? track_creation_site(static_cast<TrackPool *>(pool), address) : nullptr;
        if (site) {
            ERROR_lprintf("Unfreed TEXT_p_t created at: \n%s\n", site);
            SM_free(site);
        } else {
            ERROR_lprintf("Unfreed TEXT_p_t %p found with no traceback available \n", address);
        }
    }
    *static_cast<unsigned char *>(flag) = 0;
}

/* Checks one string; with log_site, an invalid content also logs its creation site. */
bool validate(char *text, bool log_site_on_failure)
{
    if (!checking())
        return true;
    if (!text) {
        ERROR_lprintf("Error:NULL pointer\n");
        return false;
    }
    unsigned char pad = pad_of(text);
    if (pad != 0xFE && pad != 0xFD && pad != 0xFC) {
        if (mm.verbose)
            ERROR_lprintf("Invalid trailing pad byte %x\n", pad);
        return false;
    }
    if (MACH__checking_level >= 2 && pad == 0xFE) {
        unsigned char marker = static_cast<unsigned char>(text[-1]);
        if (marker != 0xFE && marker != 0xFC) {
            if (mm.verbose)
                ERROR_lprintf("Invalid header pad byte %x\n", marker);
            return false;
        }
    }
    if (mm.content_check) {
        int count = 0;
        if (!TEXT__validate_and_count(text, &count)) {
            if (log_site_on_failure)
                log_site("Invalid TEXT_p_t created at: \n%s\n",
                         "Invalid TEXT_p_t found with no traceback available \n", text);
            return false;
        }
    }
    return true;
}

} // namespace

int TEXT__mm_block_size(int n)
{
    return n <= TEXT__MM_SLOT_REQUEST ? TEXT__MM_SLOT_SIZE : (n + kHeader + 8) & ~7;
}

bool TEXT__mm_verbose() { return mm.verbose; }
void TEXT__mm_set_verbose(bool on) { mm.verbose = on; }

void TEXT__mm_reset()
{
    /* The storage manager has given every area back, the tracking pool's included. */
    mm = TextMemoryState{};
}

/* Fresh memory costs a fault per page on first touch (and the kernel's zeroing of the page);
   how much that costs differs widely between machines (processor, kernel, virtualisation,
   whether transparent huge pages are on). A large block about to be written is offered huge
   pages where the system gives them on request, and populated in one system call instead of a
   fault per page. Neither changes what the block holds, and a system without either ignores the
   advice. */
void TEXT__prepare_block(void *p, size_t n)
{
    constexpr size_t kPrepareBytes = size_t(1) << 20;
    if (n < kPrepareBytes)
        return;
    static const uintptr_t page = [] {
        long size = sysconf(_SC_PAGESIZE);
        return uintptr_t(size > 0 ? size : 4096);
    }();
    uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    if (last <= first)
        return;
    auto *start = reinterpret_cast<void *>(first);
#if defined(MADV_HUGEPAGE)
    madvise(start, last - first, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
    madvise(start, last - first, MADV_POPULATE_WRITE);
#endif
}

char *TEXT__new_text(const char *bytes, size_t n)
{
    if (n > size_t(0x7FFFFFF0))
        KV_RAISE(TEXT_ERR_INVALID_OPERATION, "Improper amount of space allocation requested \n");
    char *text = TEXT__mm_allocate(int(n) + 1);
    TEXT__prepare_block(text, n + 2);
    if (n)
        std::memcpy(text, bytes, n);
    text[n] = '\0';
    text[n + 1] = char(TEXT__MARKER);
    return text;
}

extern "C" {

/* Starts the text memory once: the area, the first slot block and, at checking level 1 or
   above, the tracking pool. */
KV_API void TEXT__mm_init(void) { start(); }

/* A new block for n bytes (the caller asks for its string's length plus the NUL); returns the
   position of the first character, with the flags and the header marker set. The caller writes
   the characters, the NUL and the pad byte 0xFE. */
KV_API char *TEXT__mm_allocate(int n)
{
    if (n < 1) {
        if (checking())
            KV_RAISE(TEXT_ERR_INVALID_OPERATION, "Improper amount of space allocation requested \n");
        return nullptr;
    }
    start();
    char *b;
    if (n <= TEXT__MM_SLOT_REQUEST) {
        if (!mm.free_head) {
            if (checking())
                KV_RAISE(TEXT_ERR_NULL_POINTER, "Memory Insufficient\n");
            take_slot_block();
        }
        b = mm.free_head;
        mm.free_head = link_next(b);
        if (!mm.free_head)
            take_slot_block();
        flags_of(b) = TEXT__MM_FLAG_SLOT;
    } else {
        b = static_cast<char *>(SM_alloc_in_area(mm.area, TEXT__mm_block_size(n)));
        if (!b)
            KV_RAISE(TEXT_ERR_NULL_POINTER, " Memory not available !! \n");
        flags_of(b) = 0;
    }
    marker_of(b) = TEXT__MARKER;
    char *text = b + kHeader;
    if (checking()) {
        link_next(b) = nullptr;
        link_previous(b) = mm.live_tail;
        if (mm.live_tail)
            link_next(mm.live_tail) = b;
        else
            mm.live_head = b;
        mm.live_tail = b;
        if (!mm.pool)
            mm.pool = new_pool();
        if (track_active(mm.pool, text)) {
            log_site("A TEXT_p_t was detected that was freed with SM_free, use TEXT_free instead.  "
                     "Created at: \n%s\n",
                     "A TEXT_p_t was detected that was freed with SM_free, use TEXT_free instead.  "
                     "Created at: \n%p\n",
                     text);
            track_free(mm.pool, text);
        }
        track_alloc(mm.pool, text);
    }
    return text;
}

/* Gives a string's block back: a slot to the head of the free list, any other block to the
   storage manager. The caller (TEXT_free) has checked the header marker. */
KV_API void TEXT__mm_free(char *text)
{
    if (!text) {
        if (checking())
            KV_RAISE(TEXT_ERR_NULL_POINTER, "TEXT_p_t is NULL\n");
        return;
    }
    char *b = block_of(text);
    if (checking()) {
        pad_of(text) = 0;
        if (mm.pool)
            track_free(mm.pool, text);
        char *next = link_next(b);
        char *previous = link_previous(b);
        if (previous)
            link_next(previous) = next;
        else if (mm.live_head == b)
            mm.live_head = next;
        if (next)
            link_previous(next) = previous;
        else if (mm.live_tail == b)
            mm.live_tail = previous;
    }
    marker_of(b) = 0;
    if (flags_of(b) & TEXT__MM_FLAG_SLOT) {
        flags_of(b) = 0;
        link_next(b) = mm.free_head;
        mm.free_head = b;
    } else {
        SM_free(b);
    }
}

/* Tracks a locale string (TEXT_to_locale_sized) at checking level 1 or above; an address that
   is still tracked was freed with SM_free and is reported first. */
KV_API void TEXT__mm_log_alloc(char *locale_string)
{
    if (!checking() || !locale_string)
        return;
    start();
    if (!mm.pool)
        mm.pool = new_pool();
    if (track_active(mm.pool, locale_string)) {
        char *site = track_creation_site(mm.pool, locale_string);
        KV_NOTE("A TEXT_p_t or locale data was detected that was freed with SM_free, use "
                "TEXT_free or TEXT_free_locale instead.  Originally created at: \n%s\n",
                site ? site : "");
        SM_free(site);
        track_free(mm.pool, locale_string);
    }
    track_alloc(mm.pool, locale_string);
}

KV_API void TEXT__get_header(char *text, TEXT__header_t *header)
{
    char *b = block_of(text);
    header->next = checking() ? link_next(b) : nullptr;
    header->previous = checking() ? link_previous(b) : nullptr;
    header->flags = flags_of(b);
    header->marker = marker_of(b);
}

/* Stops tracking a pointer: it is never reported as a leak. */
KV_API void TEXT_mm_mark_persistent(char *pointer)
{
    if (checking() && mm.pool && pointer)
        track_free(mm.pool, pointer);
}

/* Exempts every string made so far from the leak report. */
KV_API void TEXT_mm_mark_all_persistent(void)
{
    if (!checking())
        return;
    if (mm.pool)
        track_delete_pool(mm.pool);
    mm.pool = new_pool();
}

KV_API kv_logical TEXT_mm_validate_string(char *text) { return validate(text, true) ? 1 : 0; }

KV_API kv_logical TEXT_mm_validate_all(void)
{
    if (!checking())
        return 1;
    bool all = true;
    for (char *b = mm.live_head; b; b = link_next(b)) {
        char *text = b + kHeader;
        if (!validate(text, false)) {
            all = false;
            log_site("Invalid TEXT_p_t created at: \n%s\n",
                     "Invalid TEXT_p_t found with no traceback available \n", text);
        }
    }
    return all ? 1 : 0;
}

/* The leak report: the reporter is called for every string still tracked. Then the trace
   switches of the text and code-set modules and the verbose validation follow the debug token
   "Text_validate". */
KV_API kv_logical TEXT_mm_validate_freed(void)
{
    unsigned char result = 1;
    mm.content_check = false;
    if (checking() && mm.pool) {
        std::vector<const void *> live;
        RSRCTRK_for_all_live_resources(
            mm.pool,
            [](RSRCTRK_pool *, const void *address, void *list) {
                static_cast<std::vector<const void *> *>(list)->push_back(address);
            },
            &live);
        for (const void *address : live)
            mm.reporter(mm.pool, const_cast<void *>(address), &result);
    }
    mm.content_check = true;
    bool on = checking() && TEXT__debug_token_on("Text_validate");
    TEXT__set_trace(on);
    TEXT__cs_debug(on ? 1 : 0);
    mm.verbose = on;
    return result;
}

KV_API TEXT_mm_warn_fn_t TEXT_mm_init_warn_fn(TEXT_mm_warn_fn_t fn)
{
    mm.reporter = fn ? fn : default_reporter;
    return mm.reporter;
}

} // extern "C"
