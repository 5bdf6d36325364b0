/*
 * Callbacks and reason tables (CALLBACK_, KV_REASON_).
 *
 * A callback reason is a named event kind with a small number (from 1). Reason records sit in
 * one table indexed by their number (slot 0 is empty) that grows by 16 records when full; a
 * removed reason keeps its record, number and name with the in-use flag cleared, and a later
 * CALLBACK_add_reason of the same name takes it back. Each reason keeps its registrations in a
 * list, newest first; an entry, allocated from the persistent area, is the handle of its
 * registration. CALLBACK_call_list calls the functions oldest registration first.
 *
 * Registrations may be removed while functions are being called, also the ones that are still
 * to be called and the one running. A call therefore works on a snapshot of the list taken
 * before the first function runs: a removed entry is unlinked at once, marked, and freed only
 * when the outermost call ends, and the snapshot skips marked entries. A handle is never
 * dereferenced before it is found in a reason's list, so removing a registration twice is
 * reported (750006) without touching freed memory.
 *
 * A reason table maps the fixed codes of a module (table x 1000 + row) to reason numbers
 * registered at run time; there is one table slot, number 0.
 *
 * Invariants: every entry linked in a reason's list carries that reason's number and is not
 * marked; a removed reason's list is empty; marked entries exist only while a call runs.
 */
#include "foundation/callback.h"

#include <cstring>
#include <vector>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"

struct CALLBACK_entry_s {
    CALLBACK_function_t function;
    void *user_data;
    CALLBACK_entry_s *next; /* older registration; the retired list once removed in a call */
    int reason;
    bool removed; /* unlinked while a call runs; freed when the calls end */
};

namespace {

constexpr int TABLE_GROWTH = 16;
constexpr int MAX_TABLE_ROWS = 1000;

constexpr ERROR_text_table_t CALLBACK_ERROR_TEXTS[] = {
    {CALLBACK_NAME_TOO_LONG, "Reason name too long"},
    {CALLBACK_EMPTY_NAME, "Null or empty Reason name supplied"},
    {CALLBACK_NAME_IN_USE, "Reason name already in use"},
    {CALLBACK_INVALID_NUMBER, "Reason number is invalid"},
    {CALLBACK_REASON_REMOVED, "Reason has been removed"},
    {CALLBACK_NULL_FUNCTION, "Null function pointer supplied"},
    {CALLBACK_INVALID_REGISTRATION, "Invalid registration pointer for reason"},
    {CALLBACK_CORRUPT_FUNCTION, "Invalid or Corrupt Function pointer"},
    {CALLBACK_NOT_AVAILABLE, "Reason not yet available"},
    {0, nullptr}};

struct Reason {
    char name[CALLBACK_MAX_NAME + 1];
    CALLBACK_entry_s *list; /* newest first */
    int number;
    unsigned char in_use;
};

struct CallbackState {
    bool initialized;
    Reason *reasons; /* persistent; index = reason number, slot 0 unused */
    int count;       /* reasons 1..count exist */
    int capacity;    /* records allocated, slot 0 included */
    int calling;     /* depth of CALLBACK_call_list */
    CALLBACK_entry_s *retired; /* entries removed during calls */
    KV_REASON_entry *table_rows; /* reason table 0 */
    int table_count;
};
CallbackState callbacks;

/* The reason with that number, in use. */
Reason &lookup(int number)
{
    if (number < 1 || number > callbacks.count)
        KV_RAISE(CALLBACK_INVALID_NUMBER, "Reason number %d not > 0 and less than %d", number,
                 callbacks.count);
    Reason &r = callbacks.reasons[number];
    if (!r.in_use)
        KV_RAISE(CALLBACK_REASON_REMOVED, "Reason number %d has been removed", number);
    KV_ASSERT(r.number == number);
    return r;
}

void check_name(const char *name)
{
    if (!name || !*name)
        KV_RAISE(CALLBACK_EMPTY_NAME, "Invalid empty name");
}

/* Frees an entry that left its list, or keeps it until the running calls end. */
void retire(CALLBACK_entry_s *e)
{
    if (callbacks.calling == 0) {
        SM_free(e);
        return;
    }
    e->removed = true;
    e->next = callbacks.retired;
    callbacks.retired = e;
}

/* Marks a running CALLBACK_call_list; the outermost one frees the retired entries. */
class CallScope {
public:
    CallScope() { ++callbacks.calling; }
    ~CallScope()
    {
        if (--callbacks.calling == 0) {
            while (CALLBACK_entry_s *e = callbacks.retired) {
                callbacks.retired = e->next;
                SM_free(e);
            }
        }
    }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;
};

} // namespace

void CALLBACK__reset_module()
{
    callbacks = CallbackState{};
}

extern "C" {

/* Once per process: registers the error range. */
KV_API void CALLBACK_init(void)
{
    if (callbacks.initialized)
        return;
    ERROR_register_decoder_fn(CALLBACK_ERROR_BASE, 5000, ERROR_decode_in_table,
                              CALLBACK_ERROR_TEXTS);
    callbacks.initialized = true;
}

/* A new reason, or a removed one of the same name put back in use; returns its number. */
KV_API int CALLBACK_add_reason(const char *name)
{
    check_name(name);
    if (std::strlen(name) > CALLBACK_MAX_NAME)
        KV_RAISE(CALLBACK_NAME_TOO_LONG, "Name supplied '%s'", name);
    for (int i = 1; i <= callbacks.count; ++i) {
        Reason &r = callbacks.reasons[i];
        if (std::strcmp(r.name, name) != 0)
            continue;
        if (r.in_use)
            KV_RAISE(CALLBACK_NAME_IN_USE, "CALLBACK reason '%s' is already used", name);
        r.in_use = 1;
        return r.number;
    }
    if (callbacks.count + 1 >= callbacks.capacity) {
        int capacity = callbacks.capacity + TABLE_GROWTH;
        int bytes = capacity * int(sizeof(Reason));
        auto *grown = static_cast<Reason *>(
            callbacks.reasons ? SM_realloc_persistent(callbacks.reasons, bytes)
                              : SM_alloc_persistent(bytes));
        std::memset(grown + callbacks.capacity, 0,
                    size_t(capacity - callbacks.capacity) * sizeof(Reason));
        callbacks.reasons = grown;
        callbacks.capacity = capacity;
    }
    int number = ++callbacks.count;
    Reason &r = callbacks.reasons[number];
    std::strcpy(r.name, name);
    r.list = nullptr;
    r.number = number;
    r.in_use = 1;
    return number;
}

/* Frees all the reason's registrations and takes it out of use (its number stays reserved for
   its name). */
KV_API void CALLBACK_remove_reason(int number)
{
    Reason &r = lookup(number);
    while (CALLBACK_entry_s *e = r.list) {
        r.list = e->next;
        retire(e);
    }
    r.in_use = 0;
}

/* The number of the reason with that name, removed or not; 0 when there is none. */
KV_API int CALLBACK_ask_reason_number(const char *name)
{
    check_name(name);
    for (int i = 1; i <= callbacks.count; ++i)
        if (std::strcmp(callbacks.reasons[i].name, name) == 0)
            return i;
    return 0;
}

KV_API char *CALLBACK_ask_reason_name(int number, char *out)
{
    std::strcpy(out, lookup(number).name);
    return out;
}

/* Registers function for the reason, at the head of its list; the entry is the handle. */
KV_API CALLBACK_entry *CALLBACK_add_function(int number, CALLBACK_function_t function,
                                             void *user_data)
{
    Reason &r = lookup(number);
    if (!function)
        KV_RAISE(CALLBACK_NULL_FUNCTION, "No function pointer supplied");
    auto *e = static_cast<CALLBACK_entry_s *>(SM_alloc_persistent(int(sizeof(CALLBACK_entry_s))));
    e->function = function;
    e->user_data = user_data;
    e->reason = number;
    e->removed = false;
    e->next = r.list;
    r.list = e;
    return e;
}

/* Removes a registration; a null entry does nothing, one that is not registered (any more)
   raises 750006. */
KV_API void CALLBACK_remove_function(CALLBACK_entry *entry)
{
    if (!entry)
        return;
    for (int i = 1; i <= callbacks.count; ++i) {
        for (CALLBACK_entry_s **link = &callbacks.reasons[i].list; *link; link = &(*link)->next) {
            if (*link != entry)
                continue;
            KV_ASSERT(entry->reason == i);
            *link = entry->next;
            retire(entry);
            return;
        }
    }
    KV_RAISE(CALLBACK_INVALID_REGISTRATION,
             "Attempt to remove a callback function that does not exist");
}

/* Removes the first registration (newest first) of the reason with that function and user
   data; none found does nothing. */
KV_API void CALLBACK_remove_function_udata(int number, CALLBACK_function_t function,
                                           void *user_data)
{
    Reason &r = lookup(number);
    KV_ASSERT(function != nullptr);
    for (CALLBACK_entry_s **link = &r.list; *link; link = &(*link)->next) {
        CALLBACK_entry_s *e = *link;
        if (e->function == function && e->user_data == user_data) {
            *link = e->next;
            retire(e);
            return;
        }
    }
}

/* Calls every registered function, oldest registration first, as function(number, call data,
   user data); returns the result of the last one called, 0 when none is registered. A
   registration removed during the call is not called afterwards. */
KV_API int CALLBACK_call_list(int number, void *call_data)
{
    Reason &r = lookup(number);
    if (!r.list)
        return 0;
    KV_ASSERT(r.list->reason == number);
    return kv::boundary([&] {
        CallScope scope;
        std::vector<CALLBACK_entry_s *> snapshot;
        for (CALLBACK_entry_s *e = r.list; e; e = e->next)
            snapshot.push_back(e);
        int result = 0;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            CALLBACK_entry_s *e = *it;
            if (!e->removed)
                result = e->function(number, call_data, e->user_data);
        }
        return result;
    });
}

/* Keeps the rows of reason table 0 and registers one reason per row, storing its number in
   the row. */
KV_API void KV_REASON_register_table(int table, KV_REASON_entry *rows, int count)
{
    KV_ASSERT(table == 0 && count >= 1 && count <= MAX_TABLE_ROWS);
    if (table != 0 || count < 1 || count > MAX_TABLE_ROWS || !rows)
        return; /* there is no such table slot */
    callbacks.table_rows = rows;
    callbacks.table_count = count;
    for (int i = 0; i < count; ++i)
        rows[i].number = CALLBACK_add_reason(rows[i].name);
}

/* The reason number of row code % 1000 of table code / 1000; 0 (no reason) for a code whose
   table or row was never registered. */
KV_API int KV_REASON_ask_reason_number(int code)
{
    int table = code / 1000;
    int row = code % 1000;
    KV_ASSERT(code >= 0 && code <= 999 && table == 0 && row < callbacks.table_count);
    if (code < 0 || table != 0 || row >= callbacks.table_count || !callbacks.table_rows)
        return 0;
    return callbacks.table_rows[row].number;
}

} // extern "C"
