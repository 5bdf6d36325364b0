/*
 * Clock module, library-internal side: widening of two-digit years and the top-n selection of
 * function call records.
 */
#ifndef FOUNDATION_CLOCK_INTERNAL_H
#define FOUNDATION_CLOCK_INTERNAL_H

#include <torvo/clock.h>

/* A two-digit year widened to lie within 50 years of the current local year; a negative year
   gives the current year. */
int CLOCK__widen_year(int y);
/* The same against a given current year. */
int CLOCK__widen_year_at(int y, int current);

/* The n records of largest measure (0 CPU seconds, 1 real seconds, 2 calls), largest first, in
   a new persistent block of n slots; *count receives the number of filled slots. */
CLOCK_function_record **CLOCK__top_records(const CLOCK_function_record_set *set, int measure,
                                           int n, int *count);

/* The number of slots of the timer table (0 when there is none) and of live timers. */
int CLOCK__ask_timer_slots();
int CLOCK__ask_live_timers();

/* Forgets the timer table (after the storage manager has freed all storage). */
void CLOCK__reset_module();

#endif
