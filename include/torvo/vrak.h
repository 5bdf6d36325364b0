/*
 * The language batch launcher: starts the language tool pemt (compile, link) or the program
 * named by KV_IMAGE (run) as a detached batch job, with switches built from the batch settings
 * block vrakba_, which the host program fills; plus the locator of the tool and a delay.
 *
 * Nothing passes through a shell: the switches and names reach the program as separate
 * arguments (fm2300_ and its argument list). The extra arguments of the block are handed to
 * fm2300_ as its second text, which the spawn layer reads and does not use.
 */
#ifndef TORVO_VRAK_H
#define TORVO_VRAK_H

#include <stdint.h>
#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* A name of the settings block: a 32-bit count and up to 264 characters. */
typedef struct VRAK_name_s {
    int32_t count;
    char text[264];
} VRAK_name_t;

/* The batch settings block (1,368 bytes, zero at load). */
typedef struct VRAK_batch_s {
    int32_t list_flag;       /* 2: a listing */
    VRAK_name_t file_name;   /* the source or program; empty: nothing to do */
    int32_t log_mode;        /* 2: "vrakbatch.log", 3: the log file name */
    VRAK_name_t log_file_name;
    int32_t device;          /* 1 printer, 2 remote, 3 product file, 4 OS file, 9 none, 11 log */
    VRAK_name_t device_file_name;
    int32_t unused1;
    int32_t mode;            /* 1 compile, 2 link, 3 run, 4 compile and link */
    int32_t unused2;
    VRAK_name_t extra_arguments;
    int32_t second_name_flag; /* 2: the second name is added */
    VRAK_name_t second_name;
} VRAK_batch_t;

KV_API extern VRAK_batch_t vrakba_;

/* Starts the batch job: status 0 started, 1 nothing started, 2 the start reported an exit
   status above 1, or a CFI status code. */
KV_API void l0721_(int *pid, int *status);
/* KVII_BASE_DIR followed by "/kvopen/pemt.exe"; status 0 when it exists, 1 when not, -172 (and
   an empty name) when the directory's name is longer than 116 characters, or a code. */
KV_API void vrak_ftn_find_pemt_image_(CMSG *image, int *status);
/* Suspends the caller for that many milliseconds. */
KV_API void delay_(const int *milliseconds);

KV_END_DECLS

#endif
