/*
 * Value stack and work-file reset.
 *
 * The stack is one block of persistent storage: base, size in bytes and top (the offset of the
 * next free byte). It is made with 4096 bytes and grows in whole steps of 4096 bytes, by the
 * smallest multiple that gives the room a push needs; growing keeps the top's offset. A push of
 * n bytes advances the top by n rounded up to a multiple of 4 (the padding is zero); a pop takes
 * the same number back. Entries carry no tags, so the caller pops what it pushed, in reverse
 * order; arrays come back in the order of their elements.
 *
 * Invariants: 0 <= top <= size, top a multiple of 4; base is null exactly when size is 0. A pop
 * that finds too few bytes raises the internal error with its message and changes nothing. A
 * push or pop copies exactly the n bytes of the caller's data (never the rounded amount), so a
 * caller's buffer of n bytes is neither over-read nor over-written.
 *
 * The reset (sys200_) walks the work-file descriptors against a table of names that survive a
 * run (some of them emptied), deletes every other work file, and makes the stack anew.
 */
#include <torvo/vstack.h>

#include <torvo/sm.h>
#include <torvo/wf.h>

#include "files/vstack.h"
#include "foundation/error_internal.h"

#include <climits>
#include <cstring>

namespace {

constexpr int kStep = 4096;

struct VstackState {
    unsigned char *base;
    int size;
    int top;
};
VstackState vs{};

/* One row of the reset table: a work-file name and whether the file is emptied. */
struct ResetEntry {
    char name[WF_NAME_LENGTH];
    bool truncate;
};

constexpr ResetEntry kResetTable[] = {
    {{' ', ' ', ' ', ' ', '2', '1'}, false}, {{'A', 'S', 'S', 'O', 'C', 'S'}, false},
    {{'S', 'E', 'L', 'E', 'C', 'T'}, true},  {{'D', 'I', 'M', 'E', 'N', 'S'}, true},
    {{' ', ' ', ' ', ' ', ' ', ' '}, false}, {{'T', 'H', 'E', 'A', 'D', ' '}, false},
    {{'T', 'D', 'A', 'T', 'A', ' '}, false}, {{'M', 'E', 'N', 'F', 'I', 'L'}, false},
    {{'S', 'T', 'A', 'C', 'K', ' '}, true},  {{'P', 'R', 'E', 'D', 'R', 'L'}, false},
    {{'E', 'L', 'F', 'A', 'N', 'O'}, false}, {{'C', 'U', 'T', 'E', 'L', 'M'}, false},
    {{'C', 'U', 'T', 'N', 'O', 'D'}, false}, {{'S', 'O', 'L', 'E', 'L', 'M'}, false},
    {{'N', 'D', 'F', 'I', 'L', 'E'}, false}, {{'T', 'F', 'I', 'L', '3', ' '}, false},
    {{'T', 'F', 'I', 'L', '4', ' '}, false}, {{'P', 'E', 'R', 'F', 'I', 'L'}, false},
    {{' ', ' ', ' ', ' ', '2', '2'}, false},
};
static_assert(sizeof kResetTable / sizeof kResetTable[0] == 19);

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

const ResetEntry *reset_entry(const char *name)
{
    for (const ResetEntry &entry : kResetTable)
        if (same_name(entry.name, name))
            return &entry;
    return nullptr;
}

/* Makes room for k more bytes, making the stack first when there is none. */
void reserve(long long k)
{
    if (!vs.base)
        stkcre_();
    long long room = vs.size - vs.top;
    if (room >= k)
        return;
    long long grow = (k - room + kStep - 1) / kStep * kStep;
    long long size = vs.size + grow;
    if (size > INT_MAX)
        KV_INTERNAL("Value stack cannot grow to %lld bytes", size);
    vs.base = static_cast<unsigned char *>(SM_realloc_persistent(vs.base, int(size)));
    vs.size = int(size);
}

/* Pushes n bytes, advancing the top by n rounded up to a multiple of 4. */
void push(long long n, const void *data)
{
    if (n < 1)
        return;
    long long k = (n + 3) / 4 * 4;
    reserve(k);
    std::memcpy(vs.base + vs.top, data, size_t(n));
    std::memset(vs.base + vs.top + n, 0, size_t(k - n));
    vs.top += int(k);
}

/* Pops n bytes (the top goes back by n rounded up to a multiple of 4); too few bytes raise the
   internal error with the message and change nothing. */
void pop(long long n, void *data, const char *message)
{
    if (n < 1)
        return;
    long long k = (n + 3) / 4 * 4;
    if (!vs.base || vs.top < k)
        KV_INTERNAL("%s", message);
    vs.top -= int(k);
    std::memcpy(data, vs.base + vs.top, size_t(n));
}

} // namespace

extern "C" {

/* Deletes an existing stack and makes a new one of 4096 bytes; returns its base. */
KV_API void *stkcre_(void)
{
    stkdel_();
    vs.base = static_cast<unsigned char *>(SM_alloc_persistent(kStep));
    vs.size = kStep;
    vs.top = 0;
    return vs.base;
}

KV_API void stkdel_(void)
{
    if (vs.base)
        SM_free(vs.base);
    vs = VstackState{};
}

KV_API void wf252_(const int32_t *value) { push(4, value); }
KV_API void wf253_(const double *value) { push(8, value); }
KV_API void wf254_(const int32_t *n, const void *bytes) { push(*n, bytes); }
KV_API void wf255_(const int32_t *n, const int32_t *values) { push(4LL * *n, values); }
KV_API void wf256_(const int32_t *n, const double *values) { push(8LL * *n, values); }
KV_API void wf257_(const int32_t *n, const int32_t *entities) { push(4LL * *n, entities); }

KV_API void wf262_(int32_t *value) { pop(4, value, "No entries on stack to pop integer from"); }
KV_API void wf263_(double *value) { pop(8, value, "No entries on stack to pop real from"); }

KV_API void wf264_(const int32_t *n, void *bytes)
{
    pop(*n, bytes, "No entries on stack to pop KV string from");
}

KV_API void wf265_(const int32_t *n, int32_t *values)
{
    pop(4LL * *n, values, "No entries on stack to pop integer array from");
}

KV_API void wf266_(const int32_t *n, double *values)
{
    pop(8LL * *n, values, "No entries on stack to pop real array from");
}

KV_API void wf267_(const int32_t *n, int32_t *entities)
{
    pop(4LL * *n, entities, "No entries on stack to pop entity array from");
}

/* Resets the work files by the reset table, then makes the stack anew; returns its base. */
KV_API void *sys200_(void)
{
    for (int32_t id = 0; id <= WF_MAX_FILES; ++id) {
        const WF_descriptor_t &d = wfcom.wf[id];
        const ResetEntry *entry = reset_entry(d.name);
        if (!entry) {
            if (id >= 1)
                wf131_(&id);
        } else if (entry->truncate && d.npages >= 2) {
            int32_t layout = (d.flags & WF_FLAG_FIXED) ? 1 : 0;
            wf371_(&id, &layout);
        }
    }
    stkdel_();
    return stkcre_();
}

} // extern "C"

void VSTACK__reset_module() { vs = VstackState{}; }
int VSTACK__size() { return vs.size; }
int VSTACK__used() { return vs.top; }
