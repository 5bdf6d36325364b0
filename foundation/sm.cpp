/*
 * Storage manager, provisional form: blocks from the C heap with a small header that records
 * the area and the requested length, and a chain of transient blocks for marks.
 * It keeps the interface of the storage manager so that every module can be built and tested.
 */
#include <torvo/sm.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/error_internal.h"

namespace {

struct Header {
    Header *newer;
    Header *older;
    int area;
    int length;
    long pad;
};
static_assert(sizeof(Header) % 16 == 0);

struct SmState {
    Header *newest = nullptr; /* transient chain */
    Header *kept = nullptr;   /* blocks of every other area */
    int marks = 0;
    int areas = 2;
    int started = 0;
};
SmState sm;

Header *header_of(const void *p) { return static_cast<Header *>(const_cast<void *>(p)) - 1; }

void *alloc_in(int area, int size)
{
    if (size == 0)
        return nullptr;
    if (size < 0) {
        KV_RAISE(902, "negative size %d", size);
    }
    auto *h = static_cast<Header *>(std::calloc(1, sizeof(Header) + size_t(size)));
    if (!h)
        KV_RAISE(903, "out of memory");
    h->area = area;
    h->length = size;
    Header *&head = area == 0 ? sm.newest : sm.kept;
    h->older = head;
    if (head)
        head->newer = h;
    head = h;
    return h + 1;
}

void unlink(Header *h)
{
    Header *&head = h->area == 0 ? sm.newest : sm.kept;
    if (h->newer)
        h->newer->older = h->older;
    else
        head = h->older;
    if (h->older)
        h->older->newer = h->newer;
}

void *realloc_in(int area, void *p, int size)
{
    if (!p)
        return alloc_in(area, size);
    if (size == 0) {
        SM_free(p);
        return nullptr;
    }
    void *q = alloc_in(header_of(p)->area, size);
    int n = header_of(p)->length < size ? header_of(p)->length : size;
    std::memcpy(q, p, size_t(n));
    SM_free(p);
    return q;
}

} // namespace

extern "C" {

KV_API void SM_init_module(void) { ++sm.started; }
KV_API void SM_exit_module(void)
{
    if (sm.started > 0 && --sm.started == 0)
        SM_exit();
}
KV_API kv_logical SM_init(SM_error_handler_fn_t) { return sm.started++ == 0; }
KV_API kv_logical SM_exit(void)
{
    sm.started = 0;
    SM_free_all_transient();
    while (sm.kept) {
        Header *h = sm.kept;
        unlink(h);
        std::free(h);
    }
    ERROR_reset_all_decoder_fns();
    return 1;
}

KV_API void *SM_alloc(int size) { return alloc_in(0, size); }
KV_API void *SM_realloc(void *p, int size) { return realloc_in(0, p, size); }
KV_API void *SM_alloc_persistent(int size) { return alloc_in(1, size); }
KV_API void *SM_realloc_persistent(void *p, int size) { return realloc_in(1, p, size); }
KV_API int SM_create_area(const char *, int) { return sm.areas++; }
KV_API void *SM_alloc_in_area(int area, int size) { return alloc_in(area, size); }
KV_API void *SM_realloc_in_area(int area, void *p, int size) { return realloc_in(area, p, size); }
KV_API int SM_free_area(int) { return 0; }
KV_API void SM_free_all_in_area(int) {}

KV_API int SM_set_mark(void)
{
    auto *m = static_cast<int *>(alloc_in(0, sizeof(int)));
    *m = ++sm.marks;
    return *m;
}

KV_API void SM_free_to_mark(int mark)
{
    while (sm.newest) {
        Header *h = sm.newest;
        bool is_mark = h->length == int(sizeof(int)) && *reinterpret_cast<int *>(h + 1) == mark;
        unlink(h);
        std::free(h);
        if (is_mark)
            return;
    }
}

KV_API void SM_free_all_transient(void)
{
    while (sm.newest) {
        Header *h = sm.newest;
        unlink(h);
        std::free(h);
    }
}

KV_API void SM_free(void *p)
{
    if (!p)
        return;
    Header *h = header_of(p);
    unlink(h);
    std::free(h);
}
KV_API void SM_free_in_area(int, void *p) { SM_free(p); }
KV_API int SM_length(const void *p) { return p ? header_of(p)->length : 0; }
KV_API int SM_ask_type(const void *p) { return p ? (header_of(p)->area == 0 ? 2 : 1) : 3; }
KV_API int SM_ask_area(const void *p) { return p ? header_of(p)->area : -2; }

KV_API void *SM_calloc(int count, int size) { return alloc_in(0, count * size); }
KV_API void *SM_calloc_persistent(int count, int size) { return alloc_in(1, count * size); }

KV_API char *SM_string_copy(const char *text)
{
    auto *s = static_cast<char *>(alloc_in(0, int(std::strlen(text)) + 1));
    std::strcpy(s, text);
    return s;
}
KV_API char *SM_string_copy_persistent(const char *text)
{
    auto *s = static_cast<char *>(alloc_in(1, int(std::strlen(text)) + 1));
    std::strcpy(s, text);
    return s;
}
KV_API char *SM_string_ncopy(const char *text, int n)
{
    auto *s = static_cast<char *>(alloc_in(0, n + 1));
    std::strncpy(s, text, size_t(n));
    return s;
}
KV_API char *SM_string_ncopy_persistent(const char *text, int n)
{
    auto *s = static_cast<char *>(alloc_in(1, n + 1));
    std::strncpy(s, text, size_t(n));
    return s;
}

} // extern "C"
