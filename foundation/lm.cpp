/*
 * List marks: eight process-wide contexts, each a hash-server table of integer keys (value
 * mode 0) sized for 16 entries of chain length 4, plus an open flag. An id's value is 1 when
 * it is marked done and 0 once unmarked (the entry stays); an id never marked reads as 0.
 * Walking a context hands out the ids whose value is not 0, in the table's slot order; an id
 * of 0 ends such a walk.
 *
 * Errors are raised (890000 to 890002, not registered with a decoder) and do not return.
 */
#include <torvo/hash_server.h>
#include <torvo/lm.h>
#include <torvo/mach.h>

#include "foundation/error_internal.h"

namespace {

struct State {
    hash_head heads[LM_N_CONTEXTS];
    bool open[LM_N_CONTEXTS];
};
State lm;

void check_range(int c)
{
    if (c < 0 || c >= LM_N_CONTEXTS)
        KV_RAISE(LM_ERR_CONTEXT_OUT_OF_RANGE, "List context number out of range: %d", c);
}

hash_head *open_context(const int *context)
{
    int c = *context;
    check_range(c);
    if (!lm.open[c])
        KV_RAISE(LM_ERR_CONTEXT_CLOSED, "Context closed: %d", c);
    return &lm.heads[c];
}

void set_value(const int *id, const int *context, int v)
{
    hash_head *h = open_context(context);
    int kind = HASH_KEY_INTEGER;
    int key = *id;
    int status = 0;
    hash_server(HASH_ADD, h, &kind, &key, &v, &status);
}

/* The next entry of a walk whose value is not 0: true with its id, false at the end. */
bool next_done(hash_head *h, int *id)
{
    for (;;) {
        int kind = HASH_KEY_INTEGER;
        int key = 0;
        int value = 0;
        int status = 0;
        hash_server(HASH_NEXT, h, &kind, &key, &value, &status);
        if (status == HASH_STATUS_END)
            return false;
        if (value != 0) {
            *id = key;
            return true;
        }
    }
}

void rewind(hash_head *h)
{
    int kind = HASH_KEY_INTEGER, key = 0, value = 0, status = 0;
    hash_server(HASH_REWIND, h, &kind, &key, &value, &status);
}

void close_context(int c)
{
    erase_hash_table(&lm.heads[c]);
    lm.open[c] = false;
}

} // namespace

extern "C" {

KV_API void lm_init_(void)
{
    for (int c = 0; c < LM_N_CONTEXTS; ++c)
        if (lm.open[c])
            close_context(c);
}

KV_API void lm_newlst_(int *context)
{
    for (int c = 0; c < LM_N_CONTEXTS; ++c)
        if (!lm.open[c]) {
            init_hash_table(&lm.heads[c], 16, 4, 0);
            lm.open[c] = true;
            *context = c;
            return;
        }
    KV_RAISE(LM_ERR_TOO_MANY_CONTEXTS, "Too many open contexts");
}

KV_API void lm_endlst_(int *context)
{
    int c = *context;
    check_range(c);
    if (!lm.open[c]) {
        if (MACH__checking_level >= 1)
            KV_NOTE("Context already closed: %d", c);
        return;
    }
    close_context(c);
    *context = -1;
}

KV_API void lm_mkdone_(const int *id, const int *context) { set_value(id, context, 1); }

KV_API void lm_unmark_(const int *id, const int *context) { set_value(id, context, 0); }

KV_API int lm_isdone_(const int *id, const int *context)
{
    hash_head *h = open_context(context);
    int kind = HASH_KEY_INTEGER;
    int key = *id;
    int value = 0;
    int status = 0;
    hash_server(HASH_FIND, h, &kind, &key, &value, &status);
    return value;
}

KV_API void lm_rewind_(const int *context) { rewind(open_context(context)); }

KV_API int lm_next_eid_(const int *context)
{
    int id = 0;
    return next_done(open_context(context), &id) ? id : 0;
}

KV_API int lm_count_(const int *context)
{
    hash_head *h = open_context(context);
    rewind(h);
    int n = 0;
    int id = 0;
    while (next_done(h, &id))
        ++n;
    return n;
}

KV_API void lm_abort_(void) { lm_init_(); }

} // extern "C"
