/*
 * Clock module: dates, seconds since 1970 and the compressed date and time form; CPU time,
 * stopwatch timers and per-function call records.
 */
#ifndef TORVO_CLOCK_H
#define TORVO_CLOCK_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* A broken-down date. year 0 marks a missing date; month 0..11 (0 = January). */
typedef struct CLOCK_date_s {
    int16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
} CLOCK_date;

/* Seconds since 1 January 1970 00:00:00, unsigned 32-bit. */
typedef uint32_t CLOCK_seconds_t;

/* The compressed form: days since Monday 29 December 1969 (1 January 1970 is day 3) and the
   time of day in units of 6 seconds (hour x 600 + minute x 10 + second / 6). */
typedef struct kv_comp_s {
    int32_t day;
    int32_t time;
} kv_comp;

/* ---- seconds and the current time ------------------------------------------------------------- */
KV_API CLOCK_seconds_t CLOCK_gmt(void);
KV_API void CLOCK_gmt_decoded_time(CLOCK_date *date);
KV_API void CLOCK_local_decoded_time(CLOCK_date *date);
KV_API int CLOCK_local_offset(void);
KV_API CLOCK_seconds_t *CLOCK_add_time(CLOCK_seconds_t *seconds, CLOCK_seconds_t n);
KV_API CLOCK_seconds_t *CLOCK_sub_time(CLOCK_seconds_t *seconds, CLOCK_seconds_t n);
KV_API CLOCK_seconds_t CLOCK_date_to_time(const CLOCK_date *date);
KV_API CLOCK_date CLOCK_time_to_date(CLOCK_seconds_t seconds);
KV_API void CLOCK_date_add_seconds(CLOCK_date *date, int32_t n);

/* ---- checking, comparing, text ---------------------------------------------------------------- */
KV_API kv_logical CLOCK_valid_date(const CLOCK_date *date);
KV_API int CLOCK_compare_dates(const CLOCK_date *a, const CLOCK_date *b);
/* buffer holds at least 21 characters; returns 1 (buffer untouched) for an invalid date. */
KV_API int CLOCK_get_date_string(const CLOCK_date *date, kv_logical numeric, char *buffer);
/* 0 valid date, 1 parsed but invalid, 2 unparseable. */
KV_API int CLOCK_string_to_date(const char *text, CLOCK_date *date);
/* A new transient storage-manager string (SM_free it). */
KV_API char *CLOCK_format_date_time(const CLOCK_date *date, int time_style, int date_style);

/* ---- compressed form -------------------------------------------------------------------------- */
KV_API void CLOCK_date_to_kv_comp(const CLOCK_date *date, int32_t *day, int32_t *time);
KV_API void CLOCK_kv_comp_to_date(CLOCK_date *date, int32_t day, int32_t time);
KV_API void CLOCK_ask_kv_comp_time(int32_t *day, int32_t *time);

/* ---- Fortran-callable ------------------------------------------------------------------------- */
KV_API void clkvm_(const int *hour, const int *minute, const int *month, const int *day,
                   const int *year, int *day_number, int *time);
KV_API void clkmv_(const int *day_number, const int *time, int *hour, int *minute, int *month,
                   int *day, int *year);
KV_API void clkrc_(int *pair);
KV_API void clkrd_(int *day_number, int *time);
/* Writes exactly 10 characters, without a terminating NUL. */
KV_API void clkds_(const int *day_number, char *text);

/* ---- CPU time and timers ---------------------------------------------------------------------- */
enum {
    CLOCK_ERR_TIMER_RUNNING = 760001,
    CLOCK_ERR_TIMER_STOPPED = 760002,
    CLOCK_ERR_TIMER_INVALID = 760003
};

/* A timer reading: CPU seconds (user + system), an unused 0, real seconds. */
typedef struct CLOCK_timer_reading_s {
    double cpu;
    double unused;
    double real;
} CLOCK_timer_reading;

KV_API void CLOCK_cpu_times(double *user, double *system);
KV_API double CLOCK_cpu(void);
KV_API double CLOCK_cpu_user(void);

KV_API int CLOCK_create_timer(kv_logical start);
KV_API void CLOCK_start_timer(int id);
KV_API void CLOCK_stop_timer(int id);
KV_API int CLOCK_ask_state_of_timer(int id);
/* mode 0 reads, 1 stops and reads, 2 stops (unchecked), reads and deletes. */
KV_API void CLOCK_read_timer(int id, int mode, CLOCK_timer_reading *reading);
KV_API void CLOCK_reset_timer(int id);
KV_API void CLOCK_delete_timer(int id);

/* ---- function call records -------------------------------------------------------------------- */
typedef struct CLOCK_function_record_s {
    char *name;
    int calls;
    double cpu;
    double real;
} CLOCK_function_record;

typedef struct CLOCK_function_record_set_s {
    int count;
    int capacity;
    CLOCK_function_record **records;
} CLOCK_function_record_set;

KV_API CLOCK_function_record_set *CLOCK_new_function_record_set(void);
KV_API void CLOCK_del_function_record_set(CLOCK_function_record_set *set);
KV_API void CLOCK_add_function_call_record(CLOCK_function_record_set *set, const char *name,
                                           double cpu, double real);
KV_API void CLOCK_total_function_record_set(const CLOCK_function_record_set *set, int *calls,
                                            double *cpu, double *real);
KV_API void CLOCK_print_real_time_report(const CLOCK_function_record_set *set, int n,
                                         const char *operation);

KV_END_DECLS

#endif
