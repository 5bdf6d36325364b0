/*
 * Undo journal: markpoints and their journals of handlers and delayed calls.
 *
 * A client sets a markpoint, changes things, and later goes back to the markpoint (every
 * change since is undone, newest first) or forgets it (the changes stand). Modules take part by
 * registering a handler, whose backer undoes an action of theirs, or a delayed call, whose
 * function runs only once the changes are final (a free, for instance).
 *
 * How it works
 *  - Live markpoints form a list from the newest (the current one) to the oldest; each holds
 *    its journal, newest record first. Ids count up from 1 and are never reused. At most
 *    kLimit markpoints are live: setting one more drops the oldest, whose changes become final.
 *  - With no live markpoint nothing is kept: a handler's remover runs at once and its backer
 *    never; a delayed call's function runs at once, then its remover.
 *  - Going back over a journal runs, newest first, each handler's backer then its remover, and
 *    only the remover of a delayed call (going back cancels it). Discarding a journal (changes
 *    final) runs, oldest first, each delayed call's function and then every remover.
 *  - The backing flag is set while the engine runs client functions; registering while it is
 *    set is refused.
 *  - Misuse is reported through the error routine, when one is registered.
 *
 * Invariants: state.count is the length of the markpoint list; every record and markpoint is a
 * persistent storage-manager block.
 */
#include <torvo/sm.h>
#include <torvo/undo.h>

#include <cstdint>

#include "foundation/sm_internal.h"
#include "objects/core/undo_internal.h"

namespace {

constexpr int kLimit = 10;

struct Record {
    Record *next; /* older */
    UNDO_fn_t fn;
    UNDO_fn_t remover;
    void *data;
    int kind;
    void *setter;
};

struct Markpoint {
    int id;
    Markpoint *older;
    Record *journal; /* newest first */
};

struct UndoState {
    int init_count = 0;
    Markpoint *current = nullptr;
    int count = 0;
    int last_id = 0;
    bool backing = false;
    UNDO_error_routine_t error_routine = nullptr;
};
constinit UndoState us;

void report(const char *message)
{
    if (us.error_routine)
        us.error_routine(message);
}

Markpoint *find_live(UNDO_markpoint m)
{
    if (m < 1 || m > us.last_id)
        return nullptr;
    for (Markpoint *p = us.current; p; p = p->older)
        if (p->id == m)
            return p;
    return nullptr;
}

/* Changes final: oldest record first, a delayed call's function, then every remover. */
void discard_journal(Record *journal)
{
    bool was_backing = us.backing;
    us.backing = true;
    Record *oldest_first = nullptr;
    while (journal) {
        Record *r = journal;
        journal = r->next;
        r->next = oldest_first;
        oldest_first = r;
    }
    while (Record *r = oldest_first) {
        oldest_first = r->next;
        if (r->kind == UNDO_KIND_DELAYED_CALL && r->fn)
            r->fn(r->data);
        if (r->remover)
            r->remover(r->data);
        SM_free(r);
    }
    us.backing = was_backing;
}

/* Going back: newest record first, a handler's backer, then every remover. */
void back_over_journal(Record *journal)
{
    while (Record *r = journal) {
        journal = r->next;
        if (r->kind == UNDO_KIND_HANDLER && r->fn)
            r->fn(r->data);
        if (r->remover)
            r->remover(r->data);
        SM_free(r);
    }
}

/* Drops the oldest live markpoint; its changes become final. */
void drop_oldest()
{
    Markpoint **link = &us.current;
    while (*link && (*link)->older)
        link = &(*link)->older;
    Markpoint *oldest = *link;
    if (!oldest)
        return;
    *link = nullptr;
    --us.count;
    discard_journal(oldest->journal);
    SM_free(oldest);
}

/* Quiet classification of a block: 0 not a block in use, 1 non-transient, 2 transient. */
int block_type(const void *p)
{
    long extra = 0;
    if (!p || !sm::running() || sm::check_block(p, 6, &extra) != 0)
        return 0;
    return sm::area_of_address(static_cast<const char *>(p) - 8)->transient ? 2 : 1;
}

void *record(void *data, UNDO_fn_t fn, UNDO_fn_t remover, int kind)
{
    if (us.error_routine && remover == SM_free) {
        int type = block_type(data);
        if (type == 0)
            report("invalid SM pointer given for arguments, but remover is SM_free");
        else if (type == 2)
            report("transient SM pointer given for arguments, should be persistent");
    }
    if (us.backing) {
        report("UNDO: trying to set backer while inside backing routine");
        return nullptr;
    }
    if (!us.current) {
        if (kind == UNDO_KIND_DELAYED_CALL && fn)
            fn(data);
        if (remover)
            remover(data);
        return nullptr;
    }
    auto *r = static_cast<Record *>(SM_alloc_persistent(int(sizeof(Record))));
    if (!r)
        return nullptr;
    *r = Record{us.current->journal, fn, remover, data, kind, nullptr};
    us.current->journal = r;
    return r;
}

} // namespace

void UNDO__reset_module() { us = UndoState{}; }

extern "C" {

KV_API void UNDO_init_module(void)
{
    if (us.init_count++ > 0)
        return;
    us.error_routine = nullptr;
    SM_init(nullptr);
}

KV_API void UNDO_exit_module(void)
{
    if (us.init_count <= 0 || --us.init_count > 0)
        return;
    if (us.backing) {
        report("UNDO_exit module called while inside backing routine");
        return;
    }
    while (us.current)
        drop_oldest();
    us.last_id = 0;
    SM_exit();
}

KV_API UNDO_error_routine_t UNDO_change_error_routine(UNDO_error_routine_t routine)
{
    if (us.backing) {
        report("UNDO_change error routine called while inside backing routine");
        return nullptr;
    }
    UNDO_error_routine_t previous = us.error_routine;
    us.error_routine = routine;
    return previous;
}

KV_API kv_logical UNDO_is_backing(void) { return us.backing; }

KV_API UNDO_markpoint UNDO_set_markpoint(void)
{
    if (us.backing) {
        report("UNDO_set_markpoint called whilst backing");
        return -1;
    }
    if (us.last_id == INT32_MAX) {
        report("Ran out of markpoint space in the UNDO system");
        return -1;
    }
    if (us.count >= kLimit)
        drop_oldest();
    auto *m = static_cast<Markpoint *>(SM_alloc_persistent(int(sizeof(Markpoint))));
    if (!m)
        return -1;
    *m = Markpoint{++us.last_id, us.current, nullptr};
    us.current = m;
    ++us.count;
    return m->id;
}

KV_API UNDO_markpoint UNDO_ask_latest_markpoint(void) { return us.current ? us.current->id : -1; }

KV_API int UNDO_forget_markpoint(UNDO_markpoint m)
{
    Markpoint *target = find_live(m);
    if (!target)
        return UNDO_STATUS_NO_SUCH_MARKPOINT;
    if (!target->older) {
        drop_oldest();
        return UNDO_STATUS_OK;
    }
    /* The changes pass to the next older markpoint, newest first in front of its own. */
    Record *journal = target->journal;
    if (journal) {
        Record *last = journal;
        while (last->next)
            last = last->next;
        last->next = target->older->journal;
        target->older->journal = journal;
    }
    Markpoint **link = &us.current;
    while (*link != target)
        link = &(*link)->older;
    *link = target->older;
    --us.count;
    SM_free(target);
    return UNDO_STATUS_OK;
}

KV_API int UNDO_to_markpoint(UNDO_markpoint m, UNDO_fn_t *responsible, intptr_t *reason)
{
    if (responsible)
        *responsible = nullptr;
    if (reason)
        *reason = 0;
    if (us.backing) {
        report("UNDO_ to markpoint called while inside backing routine");
        if (reason)
            *reason = reinterpret_cast<intptr_t>("already backing");
        return UNDO_STATUS_ALREADY_BACKING;
    }
    if (!find_live(m))
        return UNDO_STATUS_NO_SUCH_MARKPOINT;
    us.backing = true;
    while (us.current && us.current->id >= m) {
        Markpoint *p = us.current;
        us.current = p->older;
        --us.count;
        back_over_journal(p->journal);
        SM_free(p);
    }
    us.backing = false;
    return UNDO_STATUS_OK;
}

/* Registers a handler: going back to the current markpoint calls backer(data); the remover runs
   when the record is dropped. Returns the record, or null when nothing was kept. */
KV_API void *UNDO_set_handler(void *data, UNDO_fn_t backer, UNDO_fn_t remover)
{
    return record(data, backer, remover, UNDO_KIND_HANDLER);
}

/* Registers a delayed call: fn(data) runs once the changes are final (at once with no
   markpoint), then the remover. Returns the record, or null when nothing was kept. */
KV_API void *UNDO_set_delayed_call(void *data, UNDO_fn_t fn, UNDO_fn_t remover)
{
    return record(data, fn, remover, UNDO_KIND_DELAYED_CALL);
}

} // extern "C"
