/*
 * Clock module, measurement: the process's CPU time, stopwatch timers that accumulate CPU and
 * real time between starts and stops, and sets of per-function call records with a report of
 * the most expensive functions in the system log.
 *
 * How it works. A sample holds the real time (seconds and microseconds since 1970, from
 * clock_gettime) and the user and system CPU seconds (getrusage, millisecond resolution).
 * Timers live in one table of slots, a persistent storage-manager block that grows by 10 slots;
 * a timer id is its slot index (only the low 16 bits of an id argument count). The table is made
 * with the first timer and freed when the last live timer is deleted, so ids are reused.
 *
 * Invariants: live == the number of slots whose state is not free; slots == 0 exactly when the
 * table pointer is null. Sample differences and sums keep microseconds in 0..999999.
 */
#include <torvo/clock.h>
#include <torvo/error.h>
#include <torvo/sm.h>

#include <cstring>
#include <ctime>
#include <sys/resource.h>

#include "foundation/clock_internal.h"
#include "foundation/error_internal.h"

namespace {

// Holds either a moment, as take_sample records it, or a span, as sample_sub and sample_add
// produce it. A zeroed Sample is the empty span from which accumulation starts.
struct Sample {
    long long seconds;
    long long microseconds;
    double user;
    double system;
    int unused1;
    int unused2;
};

// Stopped is zero, so a value-initialised Timer counts as stopped, not free. New table slots
// therefore need free_state set explicitly.
enum TimerState { running_state = 1, stopped_state = 0, free_state = 2 };

// The start sample matters only while the timer runs. The accumulated part covers finished runs
// only, so the reading of a running timer is accumulated plus the time since start.
struct Timer {
    Sample start;
    Sample accumulated;
    int state;
};

// The default values describe the state without a table. Creating a timer can move the block and
// deleting one can free it, so a Timer pointer must not be kept across either call; the slot index
// stays valid.
struct TimerTable {
    Timer *slots = nullptr;
    int slot_count = 0;
    int live = 0;
};
TimerTable timers;

constexpr int timer_growth = 10;
constexpr int record_growth = 16;

// Nanoseconds are cut to whole microseconds, which keeps that field in 0..999999 as the arithmetic
// below expects.
Sample take_sample()
{
    Sample s{};
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    s.seconds = ts.tv_sec;
    s.microseconds = ts.tv_nsec / 1000;
    CLOCK_cpu_times(&s.user, &s.system);
    return s;
}

// Returns a minus b, borrowing one second when the microseconds go negative. For 5 s 200000 less 3
// s 700000 the raw result is 2 s and -500000, which becomes 1 s 500000. One borrow is enough
// because both inputs are below a million.
Sample sample_sub(const Sample &a, const Sample &b)
{
    Sample r{};
    r.seconds = a.seconds - b.seconds;
    r.microseconds = a.microseconds - b.microseconds;
    if (r.microseconds < 0) {
        r.microseconds += 1000000;
        r.seconds -= 1;
    }
    r.user = a.user - b.user;
    r.system = a.system - b.system;
    return r;
}

// Adds two spans with at most one carry: 1 s 600000 plus 2 s 700000 gives 3 s 1300000, which
// becomes 4 s 300000.
Sample sample_add(const Sample &a, const Sample &b)
{
    Sample r{};
    r.seconds = a.seconds + b.seconds;
    r.microseconds = a.microseconds + b.microseconds;
    if (r.microseconds > 999999) {
        r.microseconds -= 1000000;
        r.seconds += 1;
    }
    r.user = a.user + b.user;
    r.system = a.system + b.system;
    return r;
}

/* The timer of an id, or null for an id outside the table or of a free slot. */
Timer *find_timer(int id)
{
    int slot = id & 0xFFFF;
    // The range test has to come first: without a table slot_count is 0 and the slots pointer is
    // null, so the state must not be read.
    if (slot >= timers.slot_count || timers.slots[slot].state == free_state)
        return nullptr;
    return &timers.slots[slot];
}

// Callers use the result without a null test, so they depend on KV_RAISE not returning here. The
// operation is the verb placed in the error message.
Timer *checked_timer(int id, const char *operation)
{
    Timer *t = find_timer(id);
    if (!t)
        KV_RAISE(CLOCK_ERR_TIMER_INVALID, "Attempt to %s invalid timer, id = %d", operation, id);
    return t;
}

double sample_real(const Sample &s) { return s.seconds + s.microseconds * 1e-6; }

// Works in whole milliseconds before converting, so the rest is dropped and not rounded: 1 s
// 234567 microseconds gives 1234 ms, hence 1.234.
double seconds_ms(const struct timeval &tv)
{
    /* Millisecond resolution, as the platform's own process times give. */
    long long ms = static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
    return ms * 0.001;
}

} // namespace

int CLOCK__ask_timer_slots() { return timers.slot_count; }
int CLOCK__ask_live_timers() { return timers.live; }

void CLOCK__reset_module()
{
    // Drops the pointer without freeing it, because the storage manager has already released the
    // block by then.
    timers = TimerTable{};
}

/* ---- CPU time ------------------------------------------------------------------------------- */

void CLOCK_cpu_times(double *user, double *system)
{
    struct rusage usage {};
    // If getrusage fails, clock() gives a single figure for the whole process. It is reported as
    // user time with system time zero, so the sum in CLOCK_cpu still counts it once.
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        *user = seconds_ms(usage.ru_utime);
        *system = seconds_ms(usage.ru_stime);
    } else {
        *system = 0.0;
        *user = static_cast<double>(clock()) / CLOCKS_PER_SEC;
    }
}

double CLOCK_cpu(void)
{
    double user, system;
    CLOCK_cpu_times(&user, &system);
    return user + system;
}

double CLOCK_cpu_user(void)
{
    double user, system;
    CLOCK_cpu_times(&user, &system);
    return user;
}

/* ---- timers --------------------------------------------------------------------------------- */

int CLOCK_create_timer(kv_logical start)
{
    // Takes the lowest free slot, so the id of a deleted timer is handed out again: with 0 and 2
    // live and 1 free, the new id is 1. Without a table the loop ends at once with slot equal to
    // slot_count, which leads to the allocation.
    int slot = 0;
    while (slot < timers.slot_count && timers.slots[slot].state != free_state)
        ++slot;
    if (slot == timers.slot_count) {
        int grown = timers.slot_count + timer_growth;
        void *block = timers.slots
                          ? SM_realloc_persistent(timers.slots, grown * int(sizeof(Timer)))
                          : SM_alloc_persistent(grown * int(sizeof(Timer)));
        timers.slots = static_cast<Timer *>(block);
        // Only the added slots are initialised; the earlier ones hold live timers that the
        // reallocation carried over.
        for (int i = timers.slot_count; i < grown; ++i) {
            timers.slots[i] = Timer{};
            timers.slots[i].state = free_state;
        }
        timers.slot_count = grown;
    }
    // The reference is taken after any growth, since the block may have moved.
    Timer &t = timers.slots[slot];
    t.accumulated = Sample{};
    if (start) {
        t.start = take_sample();
        t.state = running_state;
    } else {
        t.start = Sample{};
        t.state = stopped_state;
    }
    ++timers.live;
    return slot;
}

// Leaves the accumulated time alone, so a restarted timer continues its earlier total.
void CLOCK_start_timer(int id)
{
    Timer *t = checked_timer(id, "start");
    // Starting again while running would overwrite the start sample and lose the time of the
    // current run.
    if (t->state == running_state)
        KV_RAISE(CLOCK_ERR_TIMER_RUNNING, "Attempt to start already running timer, id = %d", id);
    t->start = take_sample();
    t->state = running_state;
}

void CLOCK_stop_timer(int id)
{
    Timer *t = checked_timer(id, "stop");
    if (t->state != running_state)
        KV_RAISE(CLOCK_ERR_TIMER_STOPPED, "Attempt to stop already stopped timer, id = %d", id);
    // Folds the finished run into the total: 2.0 s accumulated and a run of 1.5 s leave 3.5 s.
    t->accumulated = sample_add(t->accumulated, sample_sub(take_sample(), t->start));
    t->state = stopped_state;
}

int CLOCK_ask_state_of_timer(int id)
{
    Timer *t = checked_timer(id, "ask state of");
    if (t->state == running_state)
        return 1;
    if (t->state == stopped_state)
        return 0;
    // Reached only with a corrupt state value, because find_timer has already rejected free slots.
    KV_INTERNAL("Invalid timer state %d for timer %d", t->state, id);
}

// Mode 0 reads without changing the timer. Other modes also stop it: mode 1 insists that it is
// running, while mode 2 accepts a stopped timer and deletes it afterwards.
void CLOCK_read_timer(int id, int mode, CLOCK_timer_reading *reading)
{
    Timer *t = checked_timer(id, "read");
    Sample elapsed{};
    if (t->state == running_state)
        elapsed = sample_sub(take_sample(), t->start);
    Sample total{};
    if (mode == 0) {
        total = sample_add(t->accumulated, elapsed);
    } else {
        if (mode == 1 && t->state != running_state)
            KV_RAISE(CLOCK_ERR_TIMER_STOPPED, "Attempt to stop already stopped timer, id = %d",
                     id);
        t->accumulated = sample_add(t->accumulated, elapsed);
        t->state = stopped_state;
        total = t->accumulated;
    }
    reading->cpu = total.user + total.system;
    reading->unused = 0.0;
    reading->real = sample_real(total);
    // Deletion comes last because it may free the table that t points into; the reading has been
    // filled in by then.
    if (mode == 2)
        CLOCK_delete_timer(id);
}

// Keeps the running or stopped state; a running timer goes on counting from this moment.
void CLOCK_reset_timer(int id)
{
    Timer *t = checked_timer(id, "reset");
    t->accumulated = Sample{};
    if (t->state == running_state)
        t->start = take_sample();
}

void CLOCK_delete_timer(int id)
{
    Timer *t = checked_timer(id, "delete");
    t->state = free_state;
    if (--timers.live == 0) {
        SM_free(timers.slots);
        timers.slots = nullptr;
        timers.slot_count = 0;
    }
}

/* ---- function call records ------------------------------------------------------------------- */

CLOCK_function_record_set *CLOCK_new_function_record_set(void)
{
    auto *set = static_cast<CLOCK_function_record_set *>(
        SM_alloc_persistent(int(sizeof(CLOCK_function_record_set))));
    set->count = 0;
    set->capacity = 0;
    set->records = nullptr;
    return set;
}

// Accepts null. Each name is freed before its record, since the record holds the only pointer used
// to reach it.
void CLOCK_del_function_record_set(CLOCK_function_record_set *set)
{
    if (!set)
        return;
    for (int i = 0; i < set->count; ++i) {
        SM_free(set->records[i]->name);
        SM_free(set->records[i]);
    }
    if (set->records)
        SM_free(set->records);
    SM_free(set);
}

// Finds the record by exact, case-sensitive name in a linear search, or appends a new one with its
// own copy of the name. Records are separate blocks, so growing the pointer array does not move
// them.
void CLOCK_add_function_call_record(CLOCK_function_record_set *set, const char *name, double cpu,
                                    double real)
{
    CLOCK_function_record *record = nullptr;
    for (int i = 0; i < set->count && !record; ++i)
        if (strcmp(set->records[i]->name, name) == 0)
            record = set->records[i];
    if (!record) {
        if (set->count == set->capacity) {
            int grown = set->capacity + record_growth;
            int bytes = grown * int(sizeof(CLOCK_function_record *));
            set->records = static_cast<CLOCK_function_record **>(
                set->records ? SM_realloc_persistent(set->records, bytes)
                             : SM_alloc_persistent(bytes));
            set->capacity = grown;
        }
        record = static_cast<CLOCK_function_record *>(
            SM_alloc_persistent(int(sizeof(CLOCK_function_record))));
        record->name = SM_string_copy_persistent(name);
        record->calls = 0;
        record->cpu = 0.0;
        record->real = 0.0;
        set->records[set->count++] = record;
    }
    record->calls += 1;
    record->cpu += cpu;
    record->real += real;
}

void CLOCK_total_function_record_set(const CLOCK_function_record_set *set, int *calls, double *cpu,
                                     double *real)
{
    *calls = 0;
    *cpu = 0.0;
    *real = 0.0;
    for (int i = 0; i < set->count; ++i) {
        *calls += set->records[i]->calls;
        *cpu += set->records[i]->cpu;
        *real += set->records[i]->real;
    }
}

// Keeps a sorted list while scanning the set. The caller frees the returned array only; the
// records still belong to the set and must not be used after it is deleted.
CLOCK_function_record **CLOCK__top_records(const CLOCK_function_record_set *set, int measure,
                                           int n, int *count)
{
    if (measure < 0 || measure > 2)
        KV_INTERNAL("Bad case value");
    auto value = [measure](const CLOCK_function_record *r) {
        return measure == 0 ? r->cpu : measure == 1 ? r->real : double(r->calls);
    };
    // Zeroed slots mark the unfilled end of the list, and at least one slot is allocated even when
    // n is zero or negative.
    auto **top = static_cast<CLOCK_function_record **>(
        SM_calloc_persistent(n > 0 ? n : 1, int(sizeof(CLOCK_function_record *))));
    for (int i = 0; i < set->count; ++i) {
        CLOCK_function_record *r = set->records[i];
        for (int slot = 0; slot < n; ++slot) {
            if (!top[slot]) {
                top[slot] = r;
                break;
            }
            // The strict comparison keeps records of equal measure in set order. With n of 3 and
            // values 9, 5, 2, inserting 7 shifts the tail and drops the 2, leaving 9, 7, 5.
            if (value(top[slot]) < value(r)) {
                memmove(&top[slot + 1], &top[slot], size_t(n - slot - 1) * sizeof top[0]);
                top[slot] = r;
                break;
            }
        }
    }
    int filled = 0;
    while (filled < n && top[filled])
        ++filled;
    *count = filled;
    return top;
}

// Ranks by real time, but the totals line covers the whole set, so it can exceed the sum of the
// rows listed.
void CLOCK_print_real_time_report(const CLOCK_function_record_set *set, int n,
                                  const char *operation)
{
    static constexpr const char *rule_double =
        "================================================================\n";
    static constexpr const char *rule_single =
        "----------------------------------------------------------------\n";
    int selected = 0;
    CLOCK_function_record **top = CLOCK__top_records(set, 1, n, &selected);
    int calls;
    double cpu, real;
    CLOCK_total_function_record_set(set, &calls, &cpu, &real);
    ERROR_lprintf("%s", rule_double);
    // Prints the number actually selected: asking for 10 from a set of 4 reports the top 4.
    ERROR_lprintf("%s: report for top %d calls in operation:\n", operation, selected);
    ERROR_lprintf("\n");
    ERROR_lprintf("%s", rule_single);
    ERROR_lprintf("Function Name                      Calls   CPU total  Real total\n");
    ERROR_lprintf("%s", rule_single);
    for (int i = 0; i < selected; ++i)
        ERROR_lprintf("%-32s%8d%12.2f%12.2f\n", top[i]->name, top[i]->calls, top[i]->cpu,
                      top[i]->real);
    ERROR_lprintf("%s", rule_single);
    ERROR_lprintf("%-32s%8d%12.2f%12.2f\n", "TOTALS ACROSS ALL CALLS", calls, cpu, real);
    ERROR_lprintf("%s", rule_double);
    SM_free(top);
}
