/*
 * Paged work files: up to 99 named in-memory scratch files for Fortran code, each a chain of
 * pages of 4096 32-bit words in persistent storage, written and read as a word stream, with
 * fixed-length records (direct access by record number through a page index) or
 * variable-length records (sequential, positioned by saved pointers).
 *
 * All arguments are passed by reference; names are 6-character byte fields (a name may end
 * early at a NUL). Failures are raised errors (880001..880007), which do not return.
 *
 * The exported block wfcom keeps the original field order; its pointers are 64-bit, so a
 * descriptor takes 80 bytes and the block 8520 (offsets pinned by static_assert).
 */
#ifndef TORVO_WF_H
#define TORVO_WF_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

enum {
    WF_PAGE_WORDS = 4096,
    WF_MAX_FILES = 99,
    WF_NAME_LENGTH = 6,
    WF_INDEX_STEP = 256,
    WF_N_UNITS = 64,
    WF_N_SLOTS = 30
};

/* Descriptor flags. */
enum { WF_FLAG_OPEN = 1, WF_FLAG_EXISTS = 2, WF_FLAG_FIXED = 4 };

/* Error numbers. */
enum {
    WF_ERR_NOT_CREATED = 880001,
    WF_ERR_NOT_OPENED = 880002,
    WF_ERR_INVALID_POINTER = 880004,
    WF_ERR_NO_MEMORY = 880005,
    WF_ERR_INVALID_ID = 880006,
    WF_ERR_NOT_OPEN = 880007
};

/* A page: the next page of the chain, its number (1 for the first page, then in order of
   creation) and its words. */
typedef struct WF_page_s {
    struct WF_page_s *next;
    int32_t number;
    int32_t data[WF_PAGE_WORDS];
} WF_page_t;

/* A work-file descriptor. */
typedef struct WF_descriptor_s {
    WF_page_t **index;   /* page index, fixed-length files only (null otherwise) */
    int32_t indexSize;   /* index capacity: 256 when made, raised in steps of 256 */
    WF_page_t *curPage;  /* current page (null: no current page) */
    WF_page_t *firstPage;
    WF_page_t *lastPage;
    int32_t flags;       /* WF_FLAG_... */
    int32_t offset;      /* word offset in the current page, 0..4096 */
    int32_t lblock;      /* index position of the current page (fixed-length files) */
    int32_t nints;       /* integers per record */
    int32_t nreals2;     /* reals per record x 2 */
    int32_t reclen;      /* record length in words */
    int32_t npages;      /* page count */
    char name[WF_NAME_LENGTH]; /* six blanks when free */
} WF_descriptor_t;

/* The work-file common block. */
typedef struct WF_common_s {
    WF_descriptor_t *wfptr;          /* the descriptor the last routine worked on */
    WF_descriptor_t wf[100];         /* descriptors 0..99; 0 is never used */
    WF_page_t *page;                 /* current page of the last transfer */
    int32_t pageFlag;                /* 1 when that transfer had a current page */
    int32_t fileId;                  /* id of the last file worked on */
    int32_t unitKind[WF_N_UNITS];    /* logical units 1..64: -1 disk, 0 work file */
    int32_t slot[WF_N_SLOTS];        /* slots 1..30: channel or work-file id, -1 closed */
    int32_t slotFlag[WF_N_SLOTS];    /* slots 1..30: 1 when backed by a work file */
} WF_common_t;

KV_API extern WF_common_t wfcom;

KV_API void WF_init_module(void);

/* ---- create, open, close, delete ------------------------------------------------------------- */
KV_API void wf100_(const char *name, const int32_t *integers, const int32_t *reals);
KV_API void wf101_(const char *name, const int32_t *integers, const int32_t *reals, int32_t *id);
KV_API void wf103_(const char *name, const int32_t *integers, const int32_t *reals, int32_t *id,
                   int32_t *created);
KV_API void wf120_(const char *name, int32_t *id);
KV_API void wf130_(const int32_t *id);
KV_API void wf131_(const int32_t *id);
KV_API void wf110_(const char *name);
KV_API void wf105_(const char *old_name, const char *new_name, int32_t *status);
KV_API int32_t wf140_(const char *name);
KV_API int32_t wf142_(const char *name);
KV_API void wf371_(const int32_t *id, const int32_t *layout);
KV_API void wf900_(void);
KV_API void wf905_(void);
KV_API void wf906_(const int32_t *operation, int32_t *value);
KV_API void wf003_(void);
KV_API void wf_print_statistics_(const char *title);

/* ---- positioning ----------------------------------------------------------------------------- */
KV_API void wf245_(const int32_t *id, const int32_t *record);
KV_API void wf241_(const int32_t *id, const int32_t *pointer /* [2] */);
KV_API void wf242_(const int32_t *id, int32_t *pointer /* [2] out */);
KV_API void wf243_(const int32_t *id);
KV_API void wf246_(const int32_t *id, const int32_t *n);
KV_API void wf231_(const int32_t *id, const int32_t *n);
KV_API void wf232_(const int32_t *id, const int32_t *n);
KV_API void wf233_(const int32_t *id, const int32_t *n);
KV_API void wf235_(const int32_t *id, const int32_t *n);

/* ---- transfers ------------------------------------------------------------------------------- */
KV_API void wf300_(const int32_t *id, const int32_t *n, const int32_t *direction, void *buffer);
KV_API void wf211_(const int32_t *id, const int32_t *n, void *buffer);
KV_API void wf212_(const int32_t *id, const int32_t *n, void *buffer);
KV_API void wf215_(const int32_t *id, const int32_t *n, void *buffer);
KV_API void wf213_(const int32_t *id, const int32_t *n, void *buffer);
KV_API void wf221_(const int32_t *id, const int32_t *n, const void *buffer);
KV_API void wf222_(const int32_t *id, const int32_t *n, const void *buffer);
KV_API void wf225_(const int32_t *id, const int32_t *n, const void *buffer);
KV_API void wf223_(const int32_t *id, const int32_t *n, const void *buffer);

/* ---- records of fixed-length files ----------------------------------------------------------- */
KV_API void wf214_(const int32_t *id, const int32_t *record, void *integers, void *reals);
KV_API void wf218_(const int32_t *id, const int32_t *record, void *integers, void *reals);
KV_API void wf224_(const int32_t *id, const int32_t *record, const void *integers,
                   const void *reals);
KV_API void wf228_(const int32_t *id, const int32_t *record, const void *integers,
                   const void *reals);
KV_API void wf227_(const int32_t *id, const int32_t *record, const int32_t *first_word,
                   const int32_t *count, const void *buffer);

KV_END_DECLS

#endif
