/*
 * Paged work files: up to 99 named in-memory scratch files for Fortran code. A file is a chain
 * of pages of 4096 32-bit words in persistent storage, written and read as a word stream from a
 * current position {current page, word offset}. Files with fixed-length records also keep a
 * page index (block number -> page) so that a record number gives its page directly; files with
 * variable-length records are positioned by saved pointers {page number, offset x 65536 + id}.
 *
 * How it works: the transfer engine copies words from the current offset to the end of the
 * page at most; when the page is full the next page becomes current (fixed-length files: the
 * index entry of the next block; variable-length files: the next page of the chain), and a new
 * page is appended when there is none, so a file grows by reading, writing or skipping past its
 * end. The index grows in steps of 256 entries.
 *
 * Invariants:
 *  - A descriptor without the exists flag has no pages and no index, and its name is six blanks
 *    (descriptor 0 is never used).
 *  - Every page of a file is in its chain, numbered in order of creation; a fixed-length file's
 *    index holds only pages of its own chain.
 *  - The word offset lies in 0..4096. A position that names a page the file does not have
 *    leaves no current page: a read then gives zeros, a write or skip moves nothing, and no
 *    transfer touches memory outside the file's pages.
 *  - New pages are zero-filled.
 *  - All module state is the exported block wfcom and the work-file switch.
 */
#include <torvo/wf.h>

#include <torvo/sm.h>
#include <torvo/vstack.h>

#include "files/wf.h"
#include "foundation/error_internal.h"

#include <climits>
#include <cstddef>
#include <cstring>

static_assert(sizeof(WF_page_t) == 16400, "page: next pointer, number, 4096 words");
static_assert(offsetof(WF_descriptor_t, index) == 0);
static_assert(offsetof(WF_descriptor_t, indexSize) == 8);
static_assert(offsetof(WF_descriptor_t, curPage) == 16);
static_assert(offsetof(WF_descriptor_t, firstPage) == 24);
static_assert(offsetof(WF_descriptor_t, lastPage) == 32);
static_assert(offsetof(WF_descriptor_t, flags) == 40);
static_assert(offsetof(WF_descriptor_t, offset) == 44);
static_assert(offsetof(WF_descriptor_t, lblock) == 48);
static_assert(offsetof(WF_descriptor_t, nints) == 52);
static_assert(offsetof(WF_descriptor_t, nreals2) == 56);
static_assert(offsetof(WF_descriptor_t, reclen) == 60);
static_assert(offsetof(WF_descriptor_t, npages) == 64);
static_assert(offsetof(WF_descriptor_t, name) == 68);
static_assert(sizeof(WF_descriptor_t) == 80);
static_assert(offsetof(WF_common_t, wfptr) == 0);
static_assert(offsetof(WF_common_t, wf) == 8);
static_assert(offsetof(WF_common_t, page) == 8008);
static_assert(offsetof(WF_common_t, pageFlag) == 8016);
static_assert(offsetof(WF_common_t, fileId) == 8020);
static_assert(offsetof(WF_common_t, unitKind) == 8024);
static_assert(offsetof(WF_common_t, slot) == 8280);
static_assert(offsetof(WF_common_t, slotFlag) == 8400);
static_assert(sizeof(WF_common_t) == 8520);

namespace {

using i64 = long long;

constexpr char kBlankName[WF_NAME_LENGTH] = {' ', ' ', ' ', ' ', ' ', ' '};

constexpr ERROR_text_table_t kTexts[] = {
    {WF_ERR_NOT_CREATED, "Work file not created"},
    {WF_ERR_NOT_OPENED, "Work file not opened"},
    {WF_ERR_INVALID_POINTER, "Invalid work file pointer"},
    {WF_ERR_NO_MEMORY, "Memory allocation failure"},
    {WF_ERR_INVALID_ID, "Invalid work file id"},
    {WF_ERR_NOT_OPEN, "Work file is not open"},
    {0, nullptr},
};

struct WfState {
    bool started;
    int32_t work_file_switch;
};
WfState ws{};

constexpr WF_common_t initial_common()
{
    WF_common_t c{};
    for (auto &d : c.wf)
        for (char &ch : d.name)
            ch = ' ';
    return c;
}

/* ---- names ----------------------------------------------------------------------------------- */

/* Names compare over 6 characters; the comparison stops at a NUL. */
bool same_name(const char *a, const char *b)
{
    for (int k = 0; k < WF_NAME_LENGTH; ++k) {
        if (a[k] != b[k])
            return false;
        if (a[k] == '\0')
            return true;
    }
    return true;
}

/* Copies a name field: its characters up to a NUL or 6, NULs after them. */
void copy_name(char *to, const char *from)
{
    int k = 0;
    for (; k < WF_NAME_LENGTH && from[k] != '\0'; ++k)
        to[k] = from[k];
    for (; k < WF_NAME_LENGTH; ++k)
        to[k] = '\0';
}

/* The id of the existing file of that name, or 0. */
int find(const char *name)
{
    char key[WF_NAME_LENGTH];
    copy_name(key, name);
    for (int id = 1; id <= WF_MAX_FILES; ++id)
        if ((wfcom.wf[id].flags & WF_FLAG_EXISTS) && same_name(wfcom.wf[id].name, key))
            return id;
    return 0;
}

/* ---- descriptors ----------------------------------------------------------------------------- */

WF_descriptor_t &checked(int32_t id)
{
    if (id < 1 || id > WF_MAX_FILES)
        KV_RAISE(WF_ERR_INVALID_ID, "Invalid file id %d", id);
    WF_descriptor_t &d = wfcom.wf[id];
    wfcom.wfptr = &d;
    wfcom.fileId = id;
    return d;
}

WF_descriptor_t &checked_open(int32_t id)
{
    WF_descriptor_t &d = checked(id);
    if (!(d.flags & WF_FLAG_OPEN))
        KV_RAISE(WF_ERR_NOT_OPEN, "File %d is not open", id);
    return d;
}

/* Records the current page of the last transfer in the common block. */
void note_position(const WF_descriptor_t &d)
{
    wfcom.page = d.curPage;
    wfcom.pageFlag = d.curPage ? 1 : 0;
}

/* Appends a new zero-filled page to the chain, numbered page count + 1. */
WF_page_t *append_page(WF_descriptor_t &d)
{
    auto *page = static_cast<WF_page_t *>(SM_alloc_persistent(int(sizeof(WF_page_t))));
    if (!page)
        KV_RAISE(WF_ERR_NO_MEMORY, "Memory allocation failure");
    std::memset(page, 0, sizeof(WF_page_t));
    page->number = ++d.npages;
    if (d.lastPage)
        d.lastPage->next = page;
    else
        d.firstPage = page;
    d.lastPage = page;
    return page;
}

/* Raises the index capacity in steps of 256 until it exceeds block. */
void grow_index(WF_descriptor_t &d, long long block)
{
    if (block < d.indexSize)
        return;
    long long capacity = d.indexSize;
    int raises = 0;
    while (capacity <= block) {
        capacity += WF_INDEX_STEP;
        ++raises;
    }
    long long bytes = capacity * i64(sizeof(WF_page_t *));
    if (bytes > INT_MAX)
        KV_RAISE(WF_ERR_NO_MEMORY, "Memory allocation failure");
    void *grown = d.index ? SM_realloc_persistent(d.index, int(bytes))
                          : SM_alloc_persistent(int(bytes));
    if (!grown)
        KV_RAISE(WF_ERR_NO_MEMORY, "Memory allocation failure");
    d.index = static_cast<WF_page_t **>(grown);
    for (long long k = d.indexSize; k < capacity; ++k)
        d.index[k] = nullptr;
    d.indexSize = int32_t(capacity);
    if (MACH__checking_level >= 1 && raises >= 2)
        KV_NOTE("Virtual file index block bumped excessively: %d times to %d blocks.\n", raises,
                d.indexSize);
}

/* Grows the index to hold the current block, with the check that it does. */
void grow_for_current_block(WF_descriptor_t &d)
{
    grow_index(d, d.lblock);
    KV_ASSERT_TEXT(d.lblock < d.indexSize, "wfcom.wfptr->lblock < wfcom.wfptr->indexSize");
}

/* Frees the pages and the index of a file; no pages, no position. */
void free_contents(WF_descriptor_t &d)
{
    for (WF_page_t *page = d.firstPage; page;) {
        WF_page_t *next = page->next;
        SM_free(page);
        page = next;
    }
    if (d.index)
        SM_free(d.index);
    d.index = nullptr;
    d.indexSize = 0;
    d.curPage = d.firstPage = d.lastPage = nullptr;
    d.npages = 0;
    d.offset = 0;
    d.lblock = 0;
}

/* Makes the first page of an empty file (page number 1), and the index of a fixed-length
   file with that page in entry 0. */
void make_first_page(WF_descriptor_t &d)
{
    WF_page_t *page = append_page(d);
    if (d.flags & WF_FLAG_FIXED) {
        d.lblock = 0;
        grow_for_current_block(d);
        d.index[0] = page;
    }
}

/* Makes the next page current with offset 0, appending one when there is none. */
void next_page(WF_descriptor_t &d)
{
    WF_page_t *page;
    if (d.flags & WF_FLAG_FIXED) {
        ++d.lblock;
        grow_for_current_block(d);
        page = d.index[d.lblock];
        if (!page) {
            page = append_page(d);
            d.index[d.lblock] = page;
        }
    } else {
        page = d.curPage->next;
        if (!page)
            page = append_page(d);
    }
    d.curPage = page;
    d.offset = 0;
}

enum Direction { kSkip = 0, kRead = 1, kWrite = 2 };

/* The transfer engine: moves n words between the file and the buffer (or skips them). Without
   a current page a read gives zeros and nothing else happens. */
void transfer(WF_descriptor_t &d, long long n, Direction direction, void *buffer)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    if (n < 1)
        return;
    if (!d.curPage) {
        if (direction == kRead)
            std::memset(bytes, 0, size_t(n) * 4);
        note_position(d);
        return;
    }
    while (n > 0) {
        long long room = WF_PAGE_WORDS - d.offset;
        long long k = n < room ? n : room;
        int32_t *words = d.curPage->data + d.offset;
        if (direction == kRead)
            std::memcpy(bytes, words, size_t(k) * 4);
        else if (direction == kWrite)
            std::memcpy(words, bytes, size_t(k) * 4);
        if (direction != kSkip)
            bytes += k * 4;
        d.offset += int32_t(k);
        n -= k;
        if (d.offset >= WF_PAGE_WORDS)
            next_page(d);
    }
    note_position(d);
}

/* Positions to a pointer {page number, offset x 65536 + id}. */
void position_to(WF_descriptor_t &d, int32_t id, int32_t page_number, int32_t packed)
{
    uint32_t pointer_id = uint32_t(packed) & 0xFFFFu;
    if (pointer_id != uint32_t(id))
        KV_RAISE(WF_ERR_INVALID_POINTER,
                 "Invalid pointer:\n\tptr shows fileid = %d\n\targument shows fileid = %u",
                 int(pointer_id), unsigned(id));
    int32_t offset = int32_t(uint32_t(packed) >> 16);
    if (offset > WF_PAGE_WORDS) {
        d.curPage = nullptr;
        d.offset = 0;
        note_position(d);
        return;
    }
    d.offset = offset;
    if (d.flags & WF_FLAG_FIXED) {
        if (page_number < 1) {
            d.curPage = nullptr;
        } else {
            d.lblock = page_number - 1;
            grow_for_current_block(d);
            d.curPage = d.index[d.lblock];
        }
    } else if (!d.curPage || d.curPage->number != page_number) {
        WF_page_t *page = d.firstPage;
        while (page && page->number != page_number)
            page = page->next;
        d.curPage = page;
    }
    note_position(d);
}

void rewind(WF_descriptor_t &d, int32_t id)
{
    if (d.flags & WF_FLAG_FIXED)
        d.lblock = 0;
    position_to(d, id, 1, id);
}

/* Positions a fixed-length file to a record, appending its page when it has none. */
void position_to_record(WF_descriptor_t &d, int32_t record)
{
    if (!(d.flags & WF_FLAG_FIXED))
        return;
    long long position = (i64(record) - 1) * d.reclen;
    if (position < 0) {
        d.curPage = nullptr;
        note_position(d);
        return;
    }
    long long block = position / WF_PAGE_WORDS;
    if (block > INT_MAX)
        KV_RAISE(WF_ERR_NO_MEMORY, "Memory allocation failure");
    if (block != d.lblock || !d.curPage) {
        d.lblock = int32_t(block);
        grow_for_current_block(d);
        WF_page_t *page = d.index[d.lblock];
        if (!page) {
            page = append_page(d);
            d.index[d.lblock] = page;
        }
        d.curPage = page;
    }
    d.offset = int32_t(position % WF_PAGE_WORDS);
    note_position(d);
}

/* Deletes a file: its pages and index are freed, its name becomes six blanks and its open,
   exists and fixed-length flags are cleared. */
void delete_file(WF_descriptor_t &d)
{
    free_contents(d);
    std::memcpy(d.name, kBlankName, WF_NAME_LENGTH);
    d.flags &= ~(WF_FLAG_OPEN | WF_FLAG_EXISTS | WF_FLAG_FIXED);
}

/* Clears a descriptor to its free state without touching storage. */
void clear_descriptor(WF_descriptor_t &d)
{
    d = WF_descriptor_t{};
    std::memcpy(d.name, kBlankName, WF_NAME_LENGTH);
}

} // namespace

extern "C" {

KV_API constinit WF_common_t wfcom = initial_common();

/* Registers the work-file error range. */
KV_API void WF_init_module(void)
{
    if (ws.started)
        return;
    ws.started = true;
    ERROR_register_decoder_fn(880000, 5000, ERROR_decode_in_table, kTexts);
}

/* ---- create, open, close, delete ------------------------------------------------------------- */

KV_API void wf100_(const char *name, const int32_t *integers, const int32_t *reals)
{
    wf110_(name);
    int id = 1;
    while (id <= WF_MAX_FILES && (wfcom.wf[id].flags & WF_FLAG_EXISTS))
        ++id;
    if (id > WF_MAX_FILES)
        KV_RAISE(WF_ERR_NOT_CREATED, "File not created: %.6s", name);
    WF_descriptor_t &d = wfcom.wf[id];
    clear_descriptor(d);
    copy_name(d.name, name);
    d.nints = *integers;
    d.nreals2 = int32_t(2u * uint32_t(*reals));
    d.reclen = int32_t(uint32_t(d.nints) + uint32_t(d.nreals2));
    d.flags = WF_FLAG_EXISTS | (*integers > 0 || *reals > 0 ? WF_FLAG_FIXED : 0);
    wfcom.wfptr = &d;
    wfcom.fileId = id;
}

KV_API void wf101_(const char *name, const int32_t *integers, const int32_t *reals, int32_t *id)
{
    wf100_(name, integers, reals);
    wf120_(name, id);
}

KV_API void wf103_(const char *name, const int32_t *integers, const int32_t *reals, int32_t *id,
                   int32_t *created)
{
    if (find(name)) {
        wf120_(name, id);
        *created = 0;
    } else {
        wf101_(name, integers, reals, id);
        *created = 1;
    }
}

/* Opens by name; a file without pages gets its first page (and index); then rewinds. */
KV_API void wf120_(const char *name, int32_t *id)
{
    int found = find(name);
    if (!found)
        KV_RAISE(WF_ERR_NOT_OPENED, "File not opened: %.6s", name);
    WF_descriptor_t &d = checked(found);
    *id = found;
    if (!(d.flags & WF_FLAG_OPEN)) {
        d.flags |= WF_FLAG_OPEN;
        if (d.npages == 0)
            make_first_page(d);
    }
    rewind(d, found);
}

KV_API void wf130_(const int32_t *id)
{
    if (*id >= 0 && *id <= WF_MAX_FILES)
        wfcom.wf[*id].flags &= ~WF_FLAG_OPEN;
}

KV_API void wf131_(const int32_t *id)
{
    WF_descriptor_t &d = checked(*id);
    d.flags &= ~WF_FLAG_OPEN;
    if (d.flags & WF_FLAG_EXISTS)
        delete_file(d);
}

/* Deletes the file of that name, when there is one. */
KV_API void wf110_(const char *name)
{
    if (int id = find(name))
        delete_file(wfcom.wf[id]);
}

KV_API void wf105_(const char *old_name, const char *new_name, int32_t *status)
{
    int id = find(old_name);
    if (find(new_name) || !id) {
        *status = 1;
        return;
    }
    copy_name(wfcom.wf[id].name, new_name);
    *status = 0;
}

KV_API int32_t wf140_(const char *name) { return find(name) ? 1 : 0; }
KV_API int32_t wf142_(const char *name) { return find(name); }

/* Empties the file to one new zero-filled first page (with a new index for a fixed-length
   file) and rewinds it. */
KV_API void wf371_(const int32_t *id, const int32_t *layout)
{
    (void)layout; /* new pages are always zero-filled; the index follows the file's kind */
    WF_descriptor_t &d = checked(*id);
    free_contents(d);
    make_first_page(d);
    rewind(d, *id);
}

KV_API void wf900_(void)
{
    wf905_();
    int32_t set = 1, value;
    wf906_(&set, &value);
}

KV_API void wf905_(void)
{
    int32_t clear = 2, value;
    wf906_(&clear, &value);
    for (int id = 1; id <= WF_MAX_FILES; ++id) {
        free_contents(wfcom.wf[id]);
        clear_descriptor(wfcom.wf[id]);
    }
}

KV_API void wf906_(const int32_t *operation, int32_t *value)
{
    if (*operation == 1)
        ws.work_file_switch = 1;
    else if (*operation == 2)
        ws.work_file_switch = 0;
    *value = ws.work_file_switch;
}

KV_API void wf003_(void) { stkcre_(); }

KV_API void wf_print_statistics_(const char *title)
{
    ERROR_lprintf("wf_print_statistics: %s\n", title ? title : "");
    for (int id = 1; id <= WF_MAX_FILES; ++id) {
        const WF_descriptor_t &d = wfcom.wf[id];
        if (!(d.flags & WF_FLAG_EXISTS))
            continue;
        unsigned bytes = unsigned(d.npages) * unsigned(sizeof(WF_page_t));
        if (d.index)
            bytes += unsigned(sizeof(WF_page_t *)) * unsigned(d.indexSize);
        ERROR_lprintf("  %2d (%.6s) %s using %2d pages (%5u bytes) ", id, d.name,
                      (d.flags & WF_FLAG_OPEN) ? " (open) " : "(closed)", d.npages, bytes);
        if (d.flags & WF_FLAG_FIXED)
            ERROR_lprintf("fixed length records (%d ints, %u reals)\n", d.nints,
                          unsigned(d.nreals2) / 2u);
        else
            ERROR_lprintf("variable length records\n");
    }
}

/* ---- positioning ----------------------------------------------------------------------------- */

KV_API void wf245_(const int32_t *id, const int32_t *record)
{
    position_to_record(checked_open(*id), *record);
}

KV_API void wf241_(const int32_t *id, const int32_t *pointer)
{
    position_to(checked(*id), *id, pointer[0], pointer[1]);
}

KV_API void wf242_(const int32_t *id, int32_t *pointer)
{
    const WF_descriptor_t &d = checked(*id);
    pointer[0] = d.curPage ? d.curPage->number : 0;
    pointer[1] = int32_t(uint32_t(d.offset) * 65536u + uint32_t(*id));
}

KV_API void wf243_(const int32_t *id) { rewind(checked(*id), *id); }

KV_API void wf246_(const int32_t *id, const int32_t *n)
{
    transfer(checked(*id), *n, kSkip, nullptr);
}

KV_API void wf231_(const int32_t *id, const int32_t *n)
{
    transfer(checked(*id), (i64(*n) + 3) / 4, kSkip, nullptr);
}

KV_API void wf232_(const int32_t *id, const int32_t *n)
{
    transfer(checked(*id), *n, kSkip, nullptr);
}

KV_API void wf233_(const int32_t *id, const int32_t *n)
{
    transfer(checked(*id), 2LL * *n, kSkip, nullptr);
}

KV_API void wf235_(const int32_t *id, const int32_t *n)
{
    transfer(checked(*id), *n, kSkip, nullptr);
}

/* ---- transfers ------------------------------------------------------------------------------- */

KV_API void wf300_(const int32_t *id, const int32_t *n, const int32_t *direction, void *buffer)
{
    WF_descriptor_t &d = checked(*id);
    if (*direction == kRead || *direction == kWrite)
        transfer(d, *n, Direction(*direction), buffer);
}

KV_API void wf211_(const int32_t *id, const int32_t *n, void *buffer)
{
    transfer(checked(*id), (i64(*n) + 3) / 4, kRead, buffer);
}

KV_API void wf212_(const int32_t *id, const int32_t *n, void *buffer)
{
    transfer(checked(*id), *n, kRead, buffer);
}

KV_API void wf215_(const int32_t *id, const int32_t *n, void *buffer)
{
    transfer(checked(*id), *n, kRead, buffer);
}

KV_API void wf213_(const int32_t *id, const int32_t *n, void *buffer)
{
    transfer(checked(*id), 2LL * *n, kRead, buffer);
}

KV_API void wf221_(const int32_t *id, const int32_t *n, const void *buffer)
{
    transfer(checked(*id), (i64(*n) + 3) / 4, kWrite, const_cast<void *>(buffer));
}

KV_API void wf222_(const int32_t *id, const int32_t *n, const void *buffer)
{
    transfer(checked(*id), *n, kWrite, const_cast<void *>(buffer));
}

KV_API void wf225_(const int32_t *id, const int32_t *n, const void *buffer)
{
    transfer(checked(*id), *n, kWrite, const_cast<void *>(buffer));
}

KV_API void wf223_(const int32_t *id, const int32_t *n, const void *buffer)
{
    transfer(checked(*id), 2LL * *n, kWrite, const_cast<void *>(buffer));
}

/* ---- records --------------------------------------------------------------------------------- */

KV_API void wf214_(const int32_t *id, const int32_t *record, void *integers, void *reals)
{
    WF_descriptor_t &d = checked_open(*id);
    position_to_record(d, *record);
    if (d.nints > 0)
        transfer(d, d.nints, kRead, integers);
    if (d.nreals2 > 0)
        transfer(d, d.nreals2, kRead, reals);
}

KV_API void wf218_(const int32_t *id, const int32_t *record, void *integers, void *reals)
{
    wf214_(id, record, integers, reals);
}

KV_API void wf224_(const int32_t *id, const int32_t *record, const void *integers,
                   const void *reals)
{
    WF_descriptor_t &d = checked_open(*id);
    position_to_record(d, *record);
    if (d.nints > 0)
        transfer(d, d.nints, kWrite, const_cast<void *>(integers));
    if (d.nreals2 > 0)
        transfer(d, d.nreals2, kWrite, const_cast<void *>(reals));
}

KV_API void wf228_(const int32_t *id, const int32_t *record, const void *integers,
                   const void *reals)
{
    wf224_(id, record, integers, reals);
}

KV_API void wf227_(const int32_t *id, const int32_t *record, const int32_t *first_word,
                   const int32_t *count, const void *buffer)
{
    WF_descriptor_t &d = checked_open(*id);
    position_to_record(d, *record);
    if (*first_word > 1)
        transfer(d, *first_word - 1LL, kSkip, nullptr);
    transfer(d, *count, kWrite, const_cast<void *>(buffer));
}

} // extern "C"

void WF__reset_module()
{
    wfcom = initial_common();
    ws = WfState{};
}
