/*
 * Undo journal (UNDO): markpoints, and for every markpoint a journal of records that undo the
 * changes made since it, or make them final.
 *
 * A client sets a markpoint, changes things, and later goes back to the markpoint (every change
 * since is undone, newest first) or forgets it (the changes stand). Modules take part by saving
 * the old contents of a byte range before writing it, by registering a handler whose backer
 * undoes an action of theirs, or a delayed call that is to happen only once the changes are
 * final. Checkers may veto going back; db handlers undo changes held in an outside database
 * through the context's database routine.
 *
 * How it works
 *  - Contexts: at most three slots; the current context is the top of a stack of at most 32.
 *    Everything below works on one context.
 *  - Markpoint records form a ring ordered by age (the newest record's newer neighbour is the
 *    oldest). Live records (id 1 and up) run from the current record towards older ones with
 *    falling ids; going back frees the records it passes (id -1), which then sit on the newer
 *    side of the current one and are reused first. Ids count up and are never reused; at most
 *    `limit` records exist, so setting one more reuses the oldest after making its changes
 *    final. A context whose current record is null or free has no live markpoint and keeps
 *    nothing: a handler's remover runs at once and its backer never, a delayed call's function
 *    runs at once and then its remover.
 *  - Each markpoint's journal is a doubly linked list of records, newest first. Going back runs
 *    it newest first (backers, then removers; delayed calls are cancelled: only their removers
 *    run). Discarding (changes final) runs it oldest first (delayed calls, then removers).
 *    Forgetting a markpoint that is not the oldest hands its journal to the next older one.
 *  - Saved bytes: one persistent block per range and markpoint (header and copy), found through
 *    1024 buckets by MACH_hash_address (address, 1024). A bucket chain holds the newest copy of
 *    each range; older copies hang from it, newest first. A repeated save under the same
 *    markpoint stops at the bucket check, so a range is copied at most once per markpoint. Each
 *    block is journalled as a handler whose backer copies the bytes back and whose remover takes
 *    the block out of the table and frees it.
 *  - Client functions (backers, checkers, db handlers, removers, delayed calls) run under a
 *    recovery point: a guard of the error system (kv::catch_errors, never setjmp) with the
 *    client's error handler hook armed above it. An error comes back with the code that the
 *    hook's handler gave UNDO_recover: 1 drops the record that failed and goes on with the next
 *    one, anything else abandons the operation. Records are taken out of their list before they
 *    run, so that a failure leaves every list whole and frees each record exactly once; the
 *    backing flag is cleared (or restored) on every path. An escape (user abort) abandons the
 *    operation as well and is passed on once the journal is whole.
 *  - Misuse is reported by calling the error routine with a fixed text; reports that follow
 *    client code (a journal that could not be flushed) are made when the operation is complete,
 *    since the routine may raise.
 *
 * Invariants: n_records is the number of records in the ring and never exceeds the limit; every
 * record, markpoint, name and saved block is a persistent storage-manager block; a saved block
 * is in its context's table exactly while its journal record exists.
 */
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sm.h>
#include <torvo/undo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "foundation/error_internal.h"
#include "foundation/rsrctrk_internal.h"
#include "foundation/sm_internal.h"
#include "objects/core/undo_internal.h"

struct UNDO_recovery_point_s {
    int code;
};

namespace {

constexpr int kBucketBits = 10;
constexpr int kBuckets = 1 << kBucketBits;
constexpr int kFreeId = -1;

/* ---- texts of the reports ------------------------------------------------------------------ */

enum Message {
    M_EXIT_BACKING,
    M_TOO_MANY_CONTEXTS,
    M_FORGET_ILLEGAL,
    M_FORGET_DEFAULT,
    M_FORGET_CONTEXT_BACKING,
    M_STACK_FULL,
    M_STACK_ILLEGAL,
    M_POP_EMPTY,
    M_CHANGE_ROUTINE_BACKING,
    M_CHANGE_HANDLER_BACKING,
    M_CHANGE_DATABASE_BACKING,
    M_UNINIT_ASK_LIMIT,
    M_UNINIT_SET_LIMIT,
    M_UNINIT_FORGET,
    M_UNINIT_SET,
    M_UNINIT_AVAILABLE,
    M_UNINIT_SET_NAME,
    M_UNINIT_RESET_NAME,
    M_UNINIT_LATEST,
    M_UNINIT_AT_MARKPOINT,
    M_UNINIT_CHECK,
    M_INVALID_SM_POINTER,
    M_TRANSIENT_SM_POINTER,
    M_SET_WHILE_BACKING,
    M_SET_MARKPOINT_BACKING,
    M_OUT_OF_IDS,
    M_CONSISTENCY_NO_RECORDS,
    M_CONSISTENCY_TOO_MANY,
    M_SET_LIMIT_BACKING,
    M_NEGATIVE_LIMIT,
    M_FLUSH_FAILED,
    M_CHECK_BACKING,
    M_NO_DATABASE_ROUTINE,
    M_TO_BACKING,
    M_SURE_BACKING,
    M_SURE_BAD,
    M_SURE_OLD,
    M_SAVE_BACKING,
    M_SAVE_STACK,
    M_SAVE_NO_MEMORY,
    M_BLOCK_NOT_FOUND,
    M_UNCOMMITTED_DB,
    M_AT_MARKPOINT_UNCOMMITTED,
    M_NAME_NO_MARKPOINT,
    M_RESET_NAME_NO_MARKPOINT,
    M_ASK_LIMIT_BACKING,
    M_RESPONSIBLE_OUTSIDE,
    M_FORGET_BACKING,
    M_COUNT
};

constexpr const char *kMessages[] = {
    "UNDO_exit module called while inside backing routine",
    "Requesting too many contexts",
    "Illegal context given to forget context",
    "Can't forget the default context",
    "UNDO_forget_context called while inside backing routine",
    "Stacking too many contexts",
    "Illegal context given to stack context",
    "POP context on empty stack",
    "UNDO_change error routine called while inside backing routine",
    "UNDO_change error handler called while inside backing routine",
    "UNDO_change database_routine called while inside backing routine",
    "UNDO_ask_markpoint_limit called for uninitialised UNDO system",
    "UNDO_set_markpoint_limit called for uninitialised UNDO system",
    "UNDO_forget_markpoint called for uninitialised UNDO system",
    "UNDO_set_markpoint called for uninitialised UNDO system",
    "UNDO_ask_available_markpoint called for uninitialised UNDO system",
    "UNDO_set_markpoint_name called for uninitialised UNDO system",
    "UNDO_reset_markpoint_name called for uninitialised UNDO system",
    "UNDO_ask_latest_markpoint called for uninitialised UNDO system",
    "UNDO_ask_am_i_at_markpoint called for uninitialised UNDO system",
    "could_i_go_to_markpoint called for uninitialised UNDO system",
    "invalid SM pointer given for arguments, but remover is SM_free",
    "transient SM pointer given for arguments, should be persistent",
    "UNDO: trying to set backer while inside backing routine",
    "UNDO_set_markpoint called whilst backing",
    "Ran out of markpoint space in the UNDO system",
    "Consistency error, have 0 markpoints and non null list",
    "Consistency error, have more markpoints than are in list",
    "UNDO_set_markpoint_limit called while inside backing routine",
    "UNDO_set_markpoint_limit called with -ve value",
    "UNDO: could not flush old journals",
    "UNDO_could i go to markpoint called while inside backing routine",
    "want to undo a db handler, but no current_context->database_routine defined",
    "UNDO_ to markpoint called while inside backing routine",
    "UNDO_sure to go to markpoint called while inside backing routine",
    "bad markpoint passed to sure_to_go_to_markpoint",
    "bad (old and thrown away) markpoint passed to sure_to_go_to_markpoint",
    "UNDO_save_bytes called while inside backing routine",
    "UNDO_save_bytes called for an address on the stack",
    "SM_alloc persistent returns NULL",
    "failed to find a saved_bytes data block in hash table",
    "UNDO_assert_no_uncommitted_db called when there are some",
    "UNDO_ask_am_i_at_markpoint called with uncommitted db handlers",
    "UNDO_set_markpoint_name called with no markpoint set",
    "UNDO_reset_markpoint_name called with no markpoint set",
    "UNDO_ask_markpoint_limit called while inside backing routine",
    "UNDO_who_was_responsible called while outside backing routine",
    "UNDO_forget_markpoint called while inside backing routine",
};
static_assert(std::size(kMessages) == M_COUNT, "one text per message");

constexpr const char *kAlreadyBacking = "already backing";
char kAnonymous[] = "<anon>";

/* ---- records ----------------------------------------------------------------------------------- */

struct Record {
    Record *next; /* older */
    Record *prev; /* newer */
    UNDO_fn_t fn; /* checkers and db handlers are kept cast to UNDO_fn_t */
    UNDO_fn_t remover;
    void *data;
    int kind;
    UNDO_routine_t setter;
    uint64_t serial; /* order of registration, across contexts and restarts */
};

struct Markpoint {
    int id; /* kFreeId for a free record */
    char *name;
    Record *journal; /* newest first */
    Markpoint *older;
    Markpoint *newer;
};

struct SavedBytes {
    void *address;
    SavedBytes *older_copy; /* the same range saved under an older markpoint */
    SavedBytes *next;       /* next block of the bucket (chain heads only) */
    int size;
    int markpoint;
    int context;
    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(this + 1); }
};

/* A bucket of the saved-bytes table: its chain, and a copy of the chain head's key, so that a
   repeated save of the head's range is answered without reading the block. */
struct Bucket {
    SavedBytes *head;
    const void *address;
    int size;
    int markpoint;
};

struct Context {
    Markpoint *current;
    int limit; /* negative: slot not in use */
    int n_records;
    int last_id;
    intptr_t db_failure;
    UNDO_fn_t db_failed_fn;
    int target;
    Markpoint *walking;
    Record *running;
    bool backing;
    Record *pending_db;     /* newest first */
    Record *abort_handlers; /* newest first */
    UNDO_database_routine_t database_routine;
    Bucket saved[kBuckets];
};

struct UndoState {
    int init_count;
    UNDO_error_routine_t error_routine;
    UNDO_error_handler_t error_handler;
    Context contexts[UNDO_MAX_CONTEXTS];
    int stack[UNDO_CONTEXT_STACK_SIZE];
    int depth;
    Context *cur;    /* the context on top of the stack; null when not initialised */
    Context *db_run; /* the context whose database pass is running */
    struct Op *db_op;
};

constexpr UndoState initial_state()
{
    UndoState s{};
    for (Context &c : s.contexts)
        c.limit = -1;
    return s;
}
constinit UndoState us = initial_state();

/* Registration order of journal records, and the newest record whose change was made final by
   discarding a journal (a commit). Kept apart from the module state, which a restart clears: an
   undo mark of object memory compares them with the order it saw when it was placed. */
struct Serials {
    uint64_t last = 0;
    uint64_t final = 0;
};
constinit Serials serials;

/* What one public operation collects while it runs client code: failures to report and an
   escape to pass on once the journal is whole. */
struct Op {
    int flush_failures = 0;
    bool escape = false;
    int escape_number = 0;
    UNDO_fn_t failed_fn = nullptr;
};

void report(Message m)
{
    if (us.error_routine)
        us.error_routine(kMessages[m]);
}

/* Ends an operation: the reports it put off, then the escape it caught. */
void finish(const Op &op, UNDO_error_routine_t routine)
{
    for (int i = 0; i < op.flush_failures; ++i)
        if (routine)
            routine(kMessages[M_FLUSH_FAILED]);
    if (op.escape) {
        if (ERROR_ask_exception_type() == ERROR_KIND_ESCAPE && ERROR_ask_failure_code() == op.escape_number)
            ERROR_reraise();
        ERROR_escape(__FILE_NAME__, __LINE__, op.escape_number);
    }
}

void finish(const Op &op) { finish(op, us.error_routine); }

bool in_use(const Context *c) { return c && c->limit >= 0; }

bool has_live(const Context *c) { return in_use(c) && c->current && c->current->id > 0; }

/* The next older live markpoint of a live one, or null. Live ids fall towards older records;
   the ring's wrap lands on a free record or on the newest one, both of which stop the walk. */
Markpoint *older_live(const Markpoint *p)
{
    Markpoint *o = p->older;
    return o->id > 0 && o->id < p->id ? o : nullptr;
}

Markpoint *find_live(const Context &c, UNDO_markpoint m)
{
    if (m < 1 || m > c.last_id || !has_live(&c))
        return nullptr;
    for (Markpoint *p = c.current; p; p = older_live(p))
        if (p->id == m)
            return p;
    return nullptr;
}

/* ---- lists --------------------------------------------------------------------------------- */

void push_front(Record *&head, Record *r)
{
    r->prev = nullptr;
    r->next = head;
    if (head)
        head->prev = r;
    head = r;
}

void unlink(Record *&head, Record *r)
{
    if (r->prev)
        r->prev->next = r->next;
    else
        head = r->next;
    if (r->next)
        r->next->prev = r->prev;
    r->next = r->prev = nullptr;
}

Record *pop_front(Record *&head)
{
    Record *r = head;
    if (r)
        unlink(head, r);
    return r;
}

Record *tail_of(Record *head)
{
    while (head && head->next)
        head = head->next;
    return head;
}

/* Puts a whole list (newest first) in front of another. */
void splice_front(Record *&head, Record *list)
{
    if (!list)
        return;
    Record *last = tail_of(list);
    last->next = head;
    if (head)
        head->prev = last;
    head = list;
}

/* ---- saved bytes --------------------------------------------------------------------------- */

/* The bucket of an address: the top ten bits of the machine's multiplicative address hash
   ((address >> 3) * 0x9E3779B7 modulo 2^32, as MACH_hash_address_unbounded computes it; written
   out here because it is on the path of every save). The low bits of the product depend only
   on the low bits of the address, so ranges at a common stride (fields of equal-sized records)
   would crowd into a fraction of the buckets; the top bits mix every bit. */
inline unsigned bucket_of(const void *address)
{
    uint32_t product = uint32_t(reinterpret_cast<uintptr_t>(address) >> 3) * 0x9E3779B7u;
    return product >> (32 - kBucketBits);
}

Bucket &bucket_of_block(const SavedBytes *b) { return us.contexts[b->context].saved[bucket_of(b->address)]; }

/* Copies the chain head's key into the bucket (zeros for an empty chain: markpoint 0 is never
   an id). */
void refresh(Bucket &bk)
{
    if (const SavedBytes *h = bk.head)
        bk = Bucket{bk.head, h->address, h->size, h->markpoint};
    else
        bk = Bucket{nullptr, nullptr, 0, 0};
}

/* A saved block now belongs to another markpoint. */
void relabel(SavedBytes *b, int markpoint)
{
    b->markpoint = markpoint;
    Bucket &bk = bucket_of_block(b);
    if (bk.head == b)
        refresh(bk);
}

/* Takes a block out of its context's table, its older copy taking its place; false when it is
   not there. */
bool unlink_block(SavedBytes *b)
{
    Bucket &bk = bucket_of_block(b);
    bool found = false;
    for (SavedBytes **link = &bk.head; *link && !found; link = &(*link)->next) {
        SavedBytes *head = *link;
        if (head == b) {
            if (SavedBytes *o = b->older_copy) {
                o->next = b->next;
                *link = o;
            } else {
                *link = b->next;
            }
            found = true;
            break;
        }
        for (SavedBytes **o = &head->older_copy; *o; o = &(*o)->older_copy)
            if (*o == b) {
                *o = b->older_copy;
                found = true;
                break;
            }
    }
    refresh(bk);
    return found;
}

void restore_bytes(void *data)
{
    auto *b = static_cast<SavedBytes *>(data);
    std::memcpy(b->address, b->bytes(), size_t(b->size));
}

void remove_bytes(void *data)
{
    auto *b = static_cast<SavedBytes *>(data);
    if (!unlink_block(b)) {
        report(M_BLOCK_NOT_FOUND);
        return;
    }
    SM_free(b);
}

bool is_saved_bytes(const Record *r) { return r->kind == UNDO_KIND_HANDLER && r->fn == restore_bytes; }

/* Frees a record without running anything. A saved-bytes record takes its block with it, so
   that the table never holds a block whose record is gone. */
void drop_record(Record *r)
{
    if (!r)
        return;
    if (is_saved_bytes(r)) {
        auto *b = static_cast<SavedBytes *>(r->data);
        if (unlink_block(b))
            SM_free(b);
    }
    SM_free(r);
}

void drop_list(Record *&head)
{
    while (Record *r = pop_front(head))
        drop_record(r);
}

/* ---- running client functions ---------------------------------------------------------------- */

void arm(UNDO_recovery_point *point)
{
    if (us.error_handler)
        us.error_handler(point);
}

void disarm()
{
    if (us.error_handler)
        us.error_handler(nullptr);
}

/* Checkers and db handlers are kept in the record's function word; the cast goes through the
   generic code pointer, and each is called back through its own type. */
template <class To, class From>
To fn_cast(From f)
{
    return reinterpret_cast<To>(reinterpret_cast<UNDO_routine_t>(f));
}

intptr_t call_check(const Record *r) { return fn_cast<UNDO_check_fn_t>(r->fn)(r->data); }

/* Runs body() under the recovery point. The body sets c.running to each record before running
   its client functions and keeps its position outside itself, so that it can be entered again.
   When a client function raises, failed (the record or null, and whether the operation goes
   on) is called; with code 1 the body is entered again to go on, otherwise the operation is
   abandoned: false. */
template <class Body, class Failed>
bool guarded(Context &c, Op &op, Body &&body, Failed &&failed_record)
{
    Record *outer_running = c.running;
    for (;;) {
        UNDO_recovery_point point{0};
        c.running = nullptr;
        int failure = kv::catch_errors(
            [&] {
                arm(&point);
                body();
                disarm();
            },
            ERROR_KIND_ESCAPE);
        if (failure == 0) {
            c.running = outer_running;
            return true;
        }
        disarm();
        Record *failed = c.running;
        c.running = outer_running;
        bool escape = ERROR_ask_exception_type() == ERROR_KIND_ESCAPE;
        if (escape && !op.escape) {
            op.escape = true;
            op.escape_number = failure;
        }
        op.failed_fn = failed ? failed->fn : nullptr;
        bool goes_on = !escape && point.code == 1;
        failed_record(failed, goes_on);
        if (!goes_on)
            return false;
    }
}

/* Changes final: the records of a list taken out of the journal (newest first) run oldest
   first, a delayed call's function and then every remover; each record is freed. An
   abandoning error drops the rest and is reported when the operation ends. */
void discard(Context &c, Record *list, Op &op, bool final = true)
{
    if (!list)
        return;
    if (final)
        for (const Record *r = list; r; r = r->next)
            serials.final = std::max(serials.final, r->serial);
    bool was_backing = c.backing;
    c.backing = true;
    Record *oldest = tail_of(list);
    bool done = guarded(
        c, op,
        [&] {
            while (Record *r = oldest) {
                oldest = r->prev;
                if (oldest)
                    oldest->next = nullptr;
                r->prev = nullptr;
                c.running = r;
                if (r->kind == UNDO_KIND_DELAYED_CALL && r->fn)
                    r->fn(r->data);
                if (r->remover)
                    r->remover(r->data);
                c.running = nullptr;
                SM_free(r);
            }
        },
        [&](Record *failed, bool) { drop_record(failed); });
    if (!done) {
        while (Record *r = oldest) {
            oldest = r->prev;
            drop_record(r);
        }
        ++op.flush_failures;
    }
    c.backing = was_backing;
}

/* Going back over a list (newest first): a handler's, absolute handler's or db abort handler's
   backer runs, then the remover, and the record is freed; with keep, absolute handlers and
   absolute checkers stay (in their order, removers not run) and are returned as the new list.
   On abandon every record left is dropped and false is returned. */
bool back_over(Context &c, Record *&list, bool keep, Record *&kept, Op &op)
{
    Record *kept_tail = nullptr;
    kept = nullptr;
    bool done = guarded(
        c, op,
        [&] {
            while (Record *r = pop_front(list)) {
                c.running = r;
                bool backs = r->kind == UNDO_KIND_HANDLER || r->kind == UNDO_KIND_ABSOLUTE_HANDLER ||
                             r->kind == UNDO_KIND_DB_ABORT_HANDLER;
                if (backs && r->fn)
                    r->fn(r->data);
                bool stays =
                    keep && (r->kind == UNDO_KIND_ABSOLUTE_HANDLER || r->kind == UNDO_KIND_ABSOLUTE_CHECKER);
                if (stays) {
                    c.running = nullptr;
                    r->prev = kept_tail;
                    if (kept_tail)
                        kept_tail->next = r;
                    else
                        kept = r;
                    kept_tail = r;
                    continue;
                }
                if (r->remover)
                    r->remover(r->data);
                c.running = nullptr;
                SM_free(r);
            }
        },
        [&](Record *failed, bool) { drop_record(failed); });
    if (!done) {
        drop_list(list);
        drop_list(kept);
    }
    return done;
}

/* ---- markpoint ring ---------------------------------------------------------------------------- */

/* Takes a record out of the ring; the current record moves to its older neighbour (none when it
   was the only record). Its journal and name stay with it. */
void leave_ring(Context &c, Markpoint *p)
{
    Markpoint *older = p->older;
    if (older == p) {
        c.current = nullptr;
    } else {
        older->newer = p->newer;
        p->newer->older = older;
        if (c.current == p)
            c.current = older;
    }
    p->older = p->newer = p;
    --c.n_records;
}

void free_markpoint(Markpoint *p)
{
    SM_free(p->name);
    SM_free(p);
}

/* Every markpoint, pending db handler and db abort handler of a context discarded (changes
   final): the current markpoint first, then the others from the oldest to the newest. */
void discard_all(Context &c, Op &op)
{
    if (Markpoint *cur = c.current) {
        Markpoint *p = cur;
        do {
            Markpoint *next = p->newer;
            Record *journal = p->journal;
            p->journal = nullptr;
            discard(c, journal, op);
            p = next;
        } while (p != cur);
        p = cur;
        do {
            Markpoint *next = p->newer;
            free_markpoint(p);
            p = next;
        } while (p != cur);
    }
    c.current = nullptr;
    c.n_records = 0;
    Record *list = c.pending_db;
    c.pending_db = nullptr;
    discard(c, list, op, false);
    list = c.abort_handlers;
    c.abort_handlers = nullptr;
    discard(c, list, op);
}

/* Hands the journal's hooks down to the foundation modules that need them, before the journal
   holds anything: its reset to the storage manager, whose exit takes the journal's storage, and
   its entry points to resource tracking, whose backable pools record their changes here. */
void hand_down_hooks()
{
    SM__register_exit_reset(UNDO__reset_module);
    RSRCTRK__set_journal(UNDO_set_handler, UNDO_set_delayed_call);
}

void make_context(Context &c)
{
    hand_down_hooks();
    std::memset(&c, 0, sizeof c);
    c.limit = UNDO_DEFAULT_MARKPOINT_LIMIT;
}

/* ---- registering ---------------------------------------------------------------------------- */

/* Quiet classification of a block: 0 not a block in use, 1 non-transient, 2 transient. */
int block_type(const void *p)
{
    long extra = 0;
    if (!p || !sm::running() || sm::check_block(p, 6, &extra) != 0)
        return 0;
    return sm::area_of_address(static_cast<const char *>(p) - 8)->transient ? 2 : 1;
}

void enter(int kind, void *data, UNDO_fn_t fn, UNDO_fn_t remover)
{
    if (us.error_routine && remover == SM_free) {
        int type = block_type(data);
        if (type == 0)
            report(M_INVALID_SM_POINTER);
        else if (type == 2)
            report(M_TRANSIENT_SM_POINTER);
    }
    Context *c = us.cur;
    if (in_use(c) && c->backing && kind != UNDO_KIND_DB_ABORT_HANDLER) {
        report(M_SET_WHILE_BACKING);
        return;
    }
    if (!has_live(c)) {
        if (kind == UNDO_KIND_DELAYED_CALL && fn)
            fn(data);
        if (remover)
            remover(data);
        return;
    }
    auto *r = static_cast<Record *>(SM_alloc_persistent(int(sizeof(Record))));
    if (!r)
        return;
    *r = Record{nullptr, nullptr, fn, remover, data, kind, nullptr, ++serials.last};
    if (kind == UNDO_KIND_DB_HANDLER)
        push_front(c->pending_db, r);
    else if (kind == UNDO_KIND_DB_ABORT_HANDLER)
        push_front(c->abort_handlers, r);
    else
        push_front(c->current->journal, r);
}

/* ---- the passes of going back ------------------------------------------------------------------ */

void set_out(UNDO_fn_t *responsible, intptr_t *reason, UNDO_fn_t fn, intptr_t why)
{
    if (responsible)
        *responsible = fn;
    if (reason)
        *reason = why;
}

/* The check pass: the journals from the current markpoint down to m, newest record first;
   checkers are asked, db handlers noted. */
int check_pass(Context *cp, UNDO_markpoint m, UNDO_fn_t *responsible, intptr_t *reason, bool &db_noted, Op &op)
{
    set_out(responsible, reason, nullptr, 0);
    db_noted = false;
    if (!in_use(cp)) {
        report(M_UNINIT_CHECK);
        return UNDO_STATUS_MISUSE;
    }
    Context &c = *cp;
    if (!find_live(c, m))
        return UNDO_STATUS_NO_SUCH_MARKPOINT;
    c.backing = true;
    c.target = m;
    Markpoint *mp = c.current;
    Record *r = mp->journal;
    UNDO_fn_t refused_by = nullptr;
    intptr_t refusal = 0;
    bool done = guarded(
        c, op,
        [&] {
            while (mp) {
                c.walking = mp;
                while (Record *x = r) {
                    r = x->next;
                    if (x->kind == UNDO_KIND_DB_HANDLER)
                        db_noted = true;
                    if ((x->kind == UNDO_KIND_CHECKER || x->kind == UNDO_KIND_ABSOLUTE_CHECKER) && x->fn) {
                        c.running = x;
                        intptr_t answer = call_check(x);
                        c.running = nullptr;
                        if (answer != 0) {
                            refused_by = x->fn;
                            refusal = answer;
                            return;
                        }
                    }
                }
                mp = mp->id > m ? older_live(mp) : nullptr;
                r = mp ? mp->journal : nullptr;
            }
        },
        [&](Record *failed, bool goes_on) {
            /* Abandoning keeps the journal as it is: nothing was backed. */
            if (failed && goes_on) {
                unlink(mp->journal, failed);
                drop_record(failed);
            }
        });
    c.walking = nullptr;
    c.backing = false;
    if (!done)
        return UNDO_STATUS_ALREADY_BACKING;
    if (refused_by) {
        set_out(responsible, reason, refused_by, refusal);
        return UNDO_STATUS_REFUSED;
    }
    if (db_noted && !c.database_routine) {
        report(M_NO_DATABASE_ROUTINE);
        return UNDO_STATUS_NO_DATABASE_ROUTINE;
    }
    return UNDO_STATUS_OK;
}

/* The run function handed to the database routine: the db handlers of the journals from the
   current markpoint down to the target, newest first. */
kv_logical run_db_handlers()
{
    if (!us.db_run)
        return 0;
    Context &c = *us.db_run;
    Op &op = *us.db_op;
    UNDO_markpoint m = c.target;
    Markpoint *mp = c.current;
    Record *r = mp ? mp->journal : nullptr;
    bool failed_handler = false;
    bool done = guarded(
        c, op,
        [&] {
            while (mp) {
                c.walking = mp;
                while (Record *x = r) {
                    r = x->next;
                    if (x->kind == UNDO_KIND_DB_HANDLER && x->fn) {
                        c.running = x;
                        intptr_t answer = call_check(x);
                        c.running = nullptr;
                        if (answer != 0) {
                            c.db_failure = answer;
                            c.db_failed_fn = x->fn;
                            failed_handler = true;
                            return;
                        }
                    }
                }
                mp = mp->id > m ? older_live(mp) : nullptr;
                r = mp ? mp->journal : nullptr;
            }
        },
        [&](Record *failed, bool goes_on) {
            if (!failed)
                return;
            if (goes_on) {
                unlink(mp->journal, failed);
                drop_record(failed);
            } else {
                c.db_failed_fn = failed->fn;
            }
        });
    c.walking = nullptr;
    return done && !failed_handler;
}

/* The database pass: the context's routine around the run function. An error that the routine
   itself raises counts as a failure of the database. */
bool database_pass(Context &c, UNDO_markpoint m, Op &op)
{
    c.db_failure = 0;
    c.db_failed_fn = nullptr;
    c.target = m;
    Context *outer_run = us.db_run;
    Op *outer_op = us.db_op;
    us.db_run = &c;
    us.db_op = &op;
    kv_logical ok = 0;
    int failure = kv::catch_errors([&] { ok = c.database_routine(run_db_handlers); }, ERROR_KIND_ESCAPE);
    if (failure != 0) {
        ok = 0;
        if (ERROR_ask_exception_type() == ERROR_KIND_ESCAPE && !op.escape) {
            op.escape = true;
            op.escape_number = failure;
        }
    }
    us.db_run = outer_run;
    us.db_op = outer_op;
    return ok != 0;
}

/* Going back to m (after: keeping m live with its absolute records). */
int go_back(UNDO_markpoint m, UNDO_fn_t *responsible, intptr_t *reason, bool after)
{
    Context *cp = us.cur;
    if (in_use(cp) && cp->backing) {
        report(M_TO_BACKING);
        set_out(responsible, reason, nullptr, reinterpret_cast<intptr_t>(kAlreadyBacking));
        return UNDO_STATUS_ALREADY_BACKING;
    }
    Op op;
    bool db_noted = false;
    int status = check_pass(cp, m, responsible, reason, db_noted, op);
    if (status != UNDO_STATUS_OK) {
        finish(op);
        return status;
    }
    Context &c = *cp;
    c.backing = true;
    if (db_noted && !database_pass(c, m, op)) {
        set_out(responsible, reason, c.db_failed_fn, c.db_failure);
        c.backing = false;
        finish(op);
        return UNDO_STATUS_DATABASE_FAILED;
    }
    Markpoint *target = find_live(c, m);
    Markpoint *older_than_target = older_live(target);
    for (Markpoint *mp = c.current; mp;) {
        bool keep = after && mp->id == m;
        Markpoint *next = mp->id > m ? older_live(mp) : nullptr;
        if (!keep)
            mp->id = kFreeId;
        Record *list = mp->journal;
        mp->journal = nullptr;
        c.walking = mp;
        Record *kept = nullptr;
        if (!back_over(c, list, keep, kept, op)) {
            /* Abandoned: the markpoint whose journal failed is free like the ones before it,
               the current record stays current (now free), older markpoints stay live. */
            mp->id = kFreeId;
            c.walking = nullptr;
            set_out(responsible, reason, op.failed_fn, 0);
            c.backing = false;
            finish(op);
            return UNDO_STATUS_ALREADY_BACKING;
        }
        mp->journal = kept;
        mp = next;
    }
    c.walking = nullptr;
    c.current = after || !older_than_target ? target : older_than_target;
    c.backing = false;
    finish(op);
    return UNDO_STATUS_OK;
}

/* The records of a markpoint's journal dropped before it is forgotten into an older one:
   absolute handlers and checkers (oldest first, removers run), and saved-bytes copies whose
   range the older markpoint has saved itself. Other saved blocks pass to the older markpoint. */
void hand_over(Context &c, Markpoint *p, Markpoint *older, Op &op)
{
    bool was_backing = c.backing;
    c.backing = true;
    auto drop_if = [&](Record *x, bool run_remover) {
        unlink(p->journal, x);
        if (!run_remover) {
            drop_record(x);
            return;
        }
        c.running = x;
        if (x->remover)
            x->remover(x->data);
        c.running = nullptr;
        SM_free(x);
    };
    auto absolute = [](const Record *x) {
        return x->kind == UNDO_KIND_ABSOLUTE_HANDLER || x->kind == UNDO_KIND_ABSOLUTE_CHECKER;
    };
    /* A newer copy is dropped when the older markpoint has saved the range itself. */
    auto superseded = [&](const Record *x) {
        auto *b = static_cast<const SavedBytes *>(x->data);
        return b->older_copy && b->older_copy->markpoint == older->id;
    };
    auto failed = [&](Record *x, bool) { drop_record(x); };

    Record *r = tail_of(p->journal);
    bool done = guarded(
        c, op,
        [&] {
            while (Record *x = r) {
                r = x->prev;
                if (absolute(x))
                    drop_if(x, true);
            }
        },
        failed);
    if (!done) {
        for (Record *x = p->journal; x;) {
            Record *next = x->next;
            if (absolute(x))
                drop_if(x, false);
            x = next;
        }
    }
    r = p->journal;
    bool handed = guarded(
        c, op,
        [&] {
            while (Record *x = r) {
                r = x->next;
                if (!is_saved_bytes(x))
                    continue;
                if (superseded(x))
                    drop_if(x, true);
                else
                    relabel(static_cast<SavedBytes *>(x->data), older->id);
            }
        },
        failed);
    if (!handed) {
        for (Record *x = r; x;) {
            Record *next = x->next;
            if (is_saved_bytes(x)) {
                if (superseded(x))
                    drop_if(x, false);
                else
                    relabel(static_cast<SavedBytes *>(x->data), older->id);
            }
            x = next;
        }
    }
    if (!done || !handed)
        ++op.flush_failures;
    c.backing = was_backing;
}

} // namespace

void UNDO__reset_module() { us = initial_state(); }

uint64_t UNDO__ask_last_serial() { return serials.last; }
uint64_t UNDO__ask_final_serial() { return serials.final; }

void UNDO__set_last_markpoint_id(int id)
{
    if (us.cur)
        us.cur->last_id = id;
}

extern "C" {

/* ---- module and contexts ------------------------------------------------------------------------ */

KV_API void UNDO_init_module(void)
{
    if (us.init_count++ > 0)
        return;
    us.error_routine = nullptr;
    us.error_handler = nullptr;
    SM_init(nullptr);
    for (Context &c : us.contexts)
        c.limit = -1;
    us.depth = 0;
    us.cur = nullptr;
    int first = UNDO_create_context();
    us.stack[us.depth++] = first;
    us.cur = &us.contexts[first];
}

KV_API void UNDO_exit_module(void)
{
    if (us.init_count <= 0)
        return;
    if (us.init_count > 1) {
        --us.init_count;
        return;
    }
    for (const Context &c : us.contexts)
        if (in_use(&c) && c.backing) {
            report(M_EXIT_BACKING);
            return;
        }
    Op op;
    for (Context &c : us.contexts)
        if (in_use(&c)) {
            discard_all(c, op);
            c.limit = -1;
        }
    UNDO_error_routine_t routine = us.error_routine;
    us = initial_state();
    SM_exit();
    finish(op, routine);
}

KV_API int UNDO_create_context(void)
{
    for (int i = 0; i < UNDO_MAX_CONTEXTS; ++i)
        if (us.contexts[i].limit < 0) {
            make_context(us.contexts[i]);
            return i;
        }
    report(M_TOO_MANY_CONTEXTS);
    return -1;
}

KV_API void UNDO_forget_context(int context)
{
    if (context < 0 || context >= UNDO_MAX_CONTEXTS || !in_use(&us.contexts[context])) {
        report(M_FORGET_ILLEGAL);
        return;
    }
    if (context == 0) {
        report(M_FORGET_DEFAULT);
        return;
    }
    Context &c = us.contexts[context];
    if (c.backing) {
        report(M_FORGET_CONTEXT_BACKING);
        return;
    }
    Op op;
    c.backing = true;
    discard_all(c, op);
    c.backing = false;
    c.limit = -1;
    /* A forgotten context leaves the stack, so that a later context in its slot is never made
       current by a pop. */
    int kept = 0;
    for (int i = 0; i < us.depth; ++i)
        if (us.stack[i] != context)
            us.stack[kept++] = us.stack[i];
    us.depth = kept;
    us.cur = us.depth > 0 ? &us.contexts[us.stack[us.depth - 1]] : nullptr;
    finish(op);
}

KV_API void UNDO_push_context(int context)
{
    if (us.depth >= UNDO_CONTEXT_STACK_SIZE) {
        report(M_STACK_FULL);
        return;
    }
    if (context < 0 || context >= UNDO_MAX_CONTEXTS || !in_use(&us.contexts[context])) {
        report(M_STACK_ILLEGAL);
        return;
    }
    us.stack[us.depth++] = context;
    us.cur = &us.contexts[context];
}

KV_API void UNDO_pop_context(void)
{
    if (us.depth <= 1) {
        report(M_POP_EMPTY);
        return;
    }
    --us.depth;
    us.cur = &us.contexts[us.stack[us.depth - 1]];
}

/* ---- hooks and routines ----------------------------------------------------------------------- */

KV_API UNDO_error_routine_t UNDO_change_error_routine(UNDO_error_routine_t routine)
{
    hand_down_hooks();
    if (in_use(us.cur) && us.cur->backing) {
        report(M_CHANGE_ROUTINE_BACKING);
        return nullptr;
    }
    UNDO_error_routine_t previous = us.error_routine;
    us.error_routine = routine;
    return previous;
}

KV_API UNDO_error_handler_t UNDO_change_error_handler(UNDO_error_handler_t handler)
{
    hand_down_hooks();
    if (in_use(us.cur) && us.cur->backing) {
        report(M_CHANGE_HANDLER_BACKING);
        return nullptr;
    }
    UNDO_error_handler_t previous = us.error_handler;
    us.error_handler = handler;
    return previous;
}

KV_API UNDO_database_routine_t UNDO_change_database_routine(UNDO_database_routine_t routine)
{
    Context *c = us.cur;
    if (!in_use(c))
        return nullptr;
    if (c->backing) {
        report(M_CHANGE_DATABASE_BACKING);
        return nullptr;
    }
    UNDO_database_routine_t previous = c->database_routine;
    c->database_routine = routine;
    return previous;
}

/* Called by the handler that the error handler hook installed: the error comes back to the
   journal with this code once the handler returns. */
KV_API void UNDO_recover(UNDO_recovery_point *point, int code)
{
    if (point)
        point->code = code;
}

KV_API kv_logical UNDO_is_backing(void) { return in_use(us.cur) && us.cur->backing; }

/* ---- markpoints ------------------------------------------------------------------------------ */

KV_API UNDO_markpoint UNDO_set_markpoint(void)
{
    Context *cp = us.cur;
    if (!in_use(cp)) {
        report(M_UNINIT_SET);
        return -1;
    }
    Context &c = *cp;
    if (c.backing) {
        report(M_SET_MARKPOINT_BACKING);
        return -1;
    }
    if (c.last_id == INT32_MAX) {
        report(M_OUT_OF_IDS);
        return -1;
    }
    if (c.limit == 0)
        return 0;
    if (c.n_records == 0 && c.current) {
        report(M_CONSISTENCY_NO_RECORDS);
        return -1;
    }
    if (c.n_records > c.limit || (c.n_records > 0 && !c.current)) {
        report(M_CONSISTENCY_TOO_MANY);
        return -1;
    }
    Markpoint *m = nullptr;
    Record *final_journal = nullptr;
    if (c.current && c.current->id == kFreeId) {
        m = c.current;
    } else if (c.current && c.current->newer->id == kFreeId) {
        m = c.current->newer;
    } else if (c.n_records < c.limit) {
        m = static_cast<Markpoint *>(SM_alloc_persistent(int(sizeof(Markpoint))));
        if (!m)
            return -1;
        if (Markpoint *cur = c.current) {
            m->older = cur;
            m->newer = cur->newer;
            cur->newer->older = m;
            cur->newer = m;
        } else {
            m->older = m->newer = m;
        }
        ++c.n_records;
    } else {
        /* At the limit the oldest markpoint goes: its changes become final. */
        m = c.current->newer;
        final_journal = m->journal;
        SM_free(m->name);
    }
    m->id = ++c.last_id;
    m->journal = nullptr;
    m->name = nullptr;
    c.current = m;
    Op op;
    discard(c, final_journal, op);
    finish(op);
    return m->id;
}

KV_API int UNDO_ask_markpoint_limit(void)
{
    Context *c = us.cur;
    if (!in_use(c)) {
        report(M_UNINIT_ASK_LIMIT);
        return 0;
    }
    if (c->backing) {
        report(M_ASK_LIMIT_BACKING);
        return 0;
    }
    return c->limit;
}

KV_API int UNDO_set_markpoint_limit(int limit)
{
    Context *cp = us.cur;
    if (!in_use(cp)) {
        report(M_UNINIT_SET_LIMIT);
        return 0;
    }
    Context &c = *cp;
    if (c.backing) {
        report(M_SET_LIMIT_BACKING);
        return 0;
    }
    if (limit < 0) {
        report(M_NEGATIVE_LIMIT);
        return c.limit;
    }
    int previous = c.limit;
    Markpoint *dropped = nullptr; /* a chain through `older` */
    if (limit < c.limit && limit < c.n_records) {
        int surplus = c.n_records - limit;
        Markpoint *p = c.current->newer;
        for (int i = 0; i < surplus; ++i) {
            Markpoint *next = p->newer;
            leave_ring(c, p);
            p->older = dropped;
            dropped = p;
            p = next;
        }
    }
    c.limit = limit;
    Op op;
    /* Dropped in the order taken: free records first, then the oldest markpoints. */
    Markpoint *in_order = nullptr;
    while (Markpoint *p = dropped) {
        dropped = p->older;
        p->older = in_order;
        in_order = p;
    }
    while (Markpoint *p = in_order) {
        in_order = p->older;
        Record *journal = p->journal;
        p->journal = nullptr;
        discard(c, journal, op);
        free_markpoint(p);
    }
    finish(op);
    return previous;
}

KV_API UNDO_markpoint UNDO_ask_latest_markpoint(void)
{
    Context *c = us.cur;
    if (!in_use(c)) {
        report(M_UNINIT_LATEST);
        return -1;
    }
    return c->limit > 0 && has_live(c) ? c->current->id : -1;
}

KV_API void UNDO_ask_available_markpoints(int *count, int **ids, char ***names)
{
    *count = 0;
    *ids = nullptr;
    *names = nullptr;
    Context *c = us.cur;
    if (!in_use(c)) {
        report(M_UNINIT_AVAILABLE);
        return;
    }
    if (c->limit == 0 || !has_live(c))
        return;
    int n = 0;
    for (Markpoint *p = c->current; p; p = older_live(p))
        ++n;
    *ids = static_cast<int *>(SM_alloc(n * int(sizeof(int))));
    *names = static_cast<char **>(SM_alloc(n * int(sizeof(char *))));
    if (!*ids || !*names) {
        SM_free(*ids);
        SM_free(*names);
        *ids = nullptr;
        *names = nullptr;
        return;
    }
    int i = 0;
    for (Markpoint *p = c->current; p; p = older_live(p), ++i) {
        (*ids)[i] = p->id;
        (*names)[i] = p->name ? p->name : kAnonymous;
    }
    *count = n;
}

KV_API void UNDO_set_markpoint_name(const char *name)
{
    Context *c = us.cur;
    if (!in_use(c)) {
        report(M_UNINIT_SET_NAME);
        return;
    }
    if (c->limit == 0 || !has_live(c)) {
        report(M_NAME_NO_MARKPOINT);
        return;
    }
    if (!c->current->name && name)
        c->current->name = SM_string_copy_persistent(name);
}

KV_API void UNDO_reset_markpoint_name(const char *name)
{
    Context *c = us.cur;
    if (!in_use(c)) {
        report(M_UNINIT_RESET_NAME);
        return;
    }
    if (c->limit == 0 || !has_live(c)) {
        report(M_RESET_NAME_NO_MARKPOINT);
        return;
    }
    char *copy = name ? SM_string_copy_persistent(name) : nullptr;
    SM_free(c->current->name);
    c->current->name = copy;
}

KV_API kv_logical UNDO_ask_am_i_at_markpoint(void)
{
    Context *c = us.cur;
    if (!in_use(c)) {
        report(M_UNINIT_AT_MARKPOINT);
        return 0;
    }
    if (c->pending_db) {
        report(M_AT_MARKPOINT_UNCOMMITTED);
        return 0;
    }
    if (c->limit == 0 || !has_live(c))
        return 0;
    return c->current->journal == nullptr;
}

KV_API int UNDO_forget_markpoint(UNDO_markpoint markpoint)
{
    Context *cp = us.cur;
    if (!in_use(cp)) {
        report(M_UNINIT_FORGET);
        return UNDO_STATUS_MISUSE;
    }
    Context &c = *cp;
    /* The engine walks the ring while backing: a markpoint may not leave it then. */
    if (c.backing) {
        report(M_FORGET_BACKING);
        return UNDO_STATUS_ALREADY_BACKING;
    }
    Markpoint *target = find_live(c, markpoint);
    if (!target)
        return UNDO_STATUS_NO_SUCH_MARKPOINT;
    Op op;
    Markpoint *older = older_live(target);
    Record *final_journal = nullptr;
    if (!older) {
        final_journal = target->journal;
        target->journal = nullptr;
    } else {
        hand_over(c, target, older, op);
        splice_front(older->journal, target->journal);
        target->journal = nullptr;
    }
    leave_ring(c, target);
    free_markpoint(target);
    discard(c, final_journal, op);
    finish(op);
    if (c.n_records == 0 && c.current) {
        report(M_CONSISTENCY_NO_RECORDS);
        return UNDO_STATUS_MISUSE;
    }
    return UNDO_STATUS_OK;
}

KV_API int UNDO_to_markpoint(UNDO_markpoint markpoint, UNDO_fn_t *responsible, intptr_t *reason)
{
    return go_back(markpoint, responsible, reason, false);
}

KV_API int UNDO_to_after_markpoint(UNDO_markpoint markpoint, UNDO_fn_t *responsible, intptr_t *reason)
{
    return go_back(markpoint, responsible, reason, true);
}

KV_API int UNDO_could_i_go_to_markpoint(UNDO_markpoint markpoint, UNDO_fn_t *responsible, intptr_t *reason)
{
    if (in_use(us.cur) && us.cur->backing) {
        report(M_CHECK_BACKING);
        return UNDO_STATUS_MISUSE;
    }
    Op op;
    bool db_noted = false;
    int status = check_pass(us.cur, markpoint, responsible, reason, db_noted, op);
    finish(op);
    return status;
}

KV_API kv_logical UNDO_sure_to_go_to_markpoint(UNDO_markpoint markpoint)
{
    Context *c = us.cur;
    if (in_use(c) && c->backing) {
        report(M_SURE_BACKING);
        return 0;
    }
    if (!in_use(c) || markpoint < 1 || markpoint > c->last_id) {
        report(M_SURE_BAD);
        return 0;
    }
    if (!find_live(*c, markpoint)) {
        report(M_SURE_OLD);
        return 0;
    }
    for (Markpoint *p = c->current; p; p = p->id > markpoint ? older_live(p) : nullptr)
        for (Record *r = p->journal; r; r = r->next)
            if (r->kind == UNDO_KIND_DB_HANDLER || r->kind == UNDO_KIND_CHECKER ||
                r->kind == UNDO_KIND_ABSOLUTE_CHECKER)
                return 0;
    return 1;
}

/* ---- journal --------------------------------------------------------------------------------- */

KV_API void UNDO_set_handler(void *data, UNDO_fn_t backer, UNDO_fn_t remover)
{
    enter(UNDO_KIND_HANDLER, data, backer, remover);
}

KV_API void UNDO_set_absolute_handler(void *data, UNDO_fn_t backer, UNDO_fn_t remover)
{
    enter(UNDO_KIND_ABSOLUTE_HANDLER, data, backer, remover);
}

KV_API void UNDO_set_db_handler(void *data, UNDO_check_fn_t handler, UNDO_fn_t remover)
{
    enter(UNDO_KIND_DB_HANDLER, data, fn_cast<UNDO_fn_t>(handler), remover);
}

KV_API void UNDO_set_db_abort_handler(void *data, UNDO_fn_t handler, UNDO_fn_t remover)
{
    enter(UNDO_KIND_DB_ABORT_HANDLER, data, handler, remover);
}

KV_API void UNDO_set_delayed_call(void *data, UNDO_fn_t fn, UNDO_fn_t remover)
{
    enter(UNDO_KIND_DELAYED_CALL, data, fn, remover);
}

KV_API void UNDO_set_checker(void *data, UNDO_check_fn_t checker, UNDO_fn_t remover)
{
    enter(UNDO_KIND_CHECKER, data, fn_cast<UNDO_fn_t>(checker), remover);
}

KV_API void UNDO_set_absolute_checker(void *data, UNDO_check_fn_t checker, UNDO_fn_t remover)
{
    enter(UNDO_KIND_ABSOLUTE_CHECKER, data, fn_cast<UNDO_fn_t>(checker), remover);
}

/* The db abort handlers are discarded and the pending db handlers join the current markpoint's
   journal. With no live markpoint the db handlers are final: they are discarded (removers run)
   and nothing is kept. */
KV_API void UNDO_commit_db_handlers(void)
{
    Context *cp = us.cur;
    if (!in_use(cp))
        return;
    Context &c = *cp;
    Op op;
    Record *list = c.abort_handlers;
    c.abort_handlers = nullptr;
    discard(c, list, op);
    list = c.pending_db;
    c.pending_db = nullptr;
    if (has_live(&c))
        splice_front(c.current->journal, list);
    else
        discard(c, list, op);
    finish(op);
}

KV_API void UNDO_cancel_db_handlers(void)
{
    Context *cp = us.cur;
    if (!in_use(cp))
        return;
    Context &c = *cp;
    Op op;
    bool was_backing = c.backing;
    c.backing = true;
    Record *list = c.pending_db;
    c.pending_db = nullptr;
    discard(c, list, op);
    list = c.abort_handlers;
    c.abort_handlers = nullptr;
    Record *kept = nullptr;
    back_over(c, list, false, kept, op);
    c.backing = was_backing;
    finish(op);
}

KV_API void UNDO_assert_no_uncommitted_db(void)
{
    Context *c = us.cur;
    if (in_use(c) && (c->pending_db || c->abort_handlers))
        report(M_UNCOMMITTED_DB);
}

} // extern "C"

namespace {

/* Everything of a save but the repeated case: the checks in order, then a new copy. */
[[gnu::noinline]] void save_new_copy(void *address, int size)
{
    Context *c = us.cur;
    if (!in_use(c))
        return;
    if (c->backing) {
        report(M_SAVE_BACKING);
        return;
    }
    Markpoint *cur = c->current;
    if (!cur || cur->id <= 0)
        return;
    if (MACH_is_address_on_stack(address)) {
        report(M_SAVE_STACK);
        return;
    }
    Bucket &bk = c->saved[bucket_of(address)];
    SavedBytes *&head = bk.head;
    SavedBytes **link = &head;
    SavedBytes *older = nullptr;
    for (SavedBytes *s = head; s; link = &s->next, s = s->next)
        if (s->address == address && s->size == size) {
            if (s->markpoint == cur->id)
                return;
            older = s;
            break;
        }
    if (size <= 0)
        return; /* nothing to copy back */
    auto *b = size <= INT32_MAX - int(sizeof(SavedBytes))
                  ? static_cast<SavedBytes *>(SM_alloc_persistent(int(sizeof(SavedBytes)) + size))
                  : nullptr;
    if (!b) {
        report(M_SAVE_NO_MEMORY);
        return;
    }
    b->address = address;
    b->older_copy = older;
    b->size = size;
    b->markpoint = cur->id;
    b->context = int(c - us.contexts);
    std::memcpy(b->bytes(), address, size_t(size));
    if (older) {
        b->next = older->next;
        older->next = nullptr;
        *link = b;
    } else {
        b->next = head;
        head = b;
    }
    refresh(bk);
    UNDO_set_handler(b, restore_bytes, remove_bytes);
}

} // namespace

extern "C" {

/* Called before nearly every write of a journalled structure, so the range already saved since
   the current markpoint returns at the bucket check, on a path of its own. */
KV_API void UNDO_save_bytes(void *address, int size)
{
    if (Context *c = us.cur; c && c->limit >= 0 && !c->backing)
        if (Markpoint *cur = c->current; cur && cur->id > 0) {
            const Bucket &bk = c->saved[bucket_of(address)];
            if (bk.address == address && bk.size == size) {
                if (bk.markpoint == cur->id)
                    return;
            } else {
                for (SavedBytes *s = bk.head ? bk.head->next : nullptr; s; s = s->next)
                    if (s->address == address && s->size == size) {
                        if (s->markpoint == cur->id)
                            return;
                        break;
                    }
            }
        }
    save_new_copy(address, size);
}

KV_API void UNDO_who_was_responsible(UNDO_routine_t *setter)
{
    Context *c = us.cur;
    if (!in_use(c) || !c->backing) {
        report(M_RESPONSIBLE_OUTSIDE);
        if (setter)
            *setter = nullptr;
        return;
    }
    if (setter)
        *setter = c->running ? c->running->setter : nullptr;
}

} // extern "C"
