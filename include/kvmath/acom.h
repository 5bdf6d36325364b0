/*
 * The system block of libkvmath and its accessors.
 *
 * acom_ is the exported, Fortran-style COMMON block that the geometry routines share: the model
 * scale MEC, the tolerance table TOL(1..8), the work coordinate system (WCS), the stack of
 * identifiers waiting to be displayed and the INTEGER flags GCA(1..118). Programs write some of
 * its members by byte position (GCA(31) at 4904, MEC at 1040), so the layout below is fixed.
 * srfc1_, spint_ and pxsfac_ are three smaller exported blocks.
 *
 * All blocks are zero when the library is loaded. A program that uses the tolerance table sets
 * GCA(31) (the precision flag) and MEC, then calls sys21_ once.
 *
 * Fortran-callable routines (lower-case names ending in '_') take every argument by address.
 */
#ifndef KVMATH_ACOM_H
#define KVMATH_ACOM_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- the blocks --------------------------------------------------------------------------- */

/* acom_: 5,256 bytes. Members named unset_* are set to -939 (not set) by sys10_; no routine
   gives them another meaning. */
typedef struct ACOM_block_s {
    char unused_0[320];           /*    0 */
    double cleared_320[12];       /*  320: zeroed by sys10_ */
    double unset_416[27];         /*  416 */
    double unset_632[50];         /*  632: kept by sys10_(1) */
    double work_plane_value;      /* 1032 */
    double MEC;                   /* 1040: model scale */
    double unset_1048[9];         /* 1048 */
    double TOL[8];                /* 1120: tolerance table, TOL(k) = TOL[k - 1] */
    double unset_1184[32];        /* 1184 */
    double wcs_matrix[9];         /* 1440: WCS axes X, Y, Z (rows) in absolute coordinates */
    double wcs_origin[3];         /* 1512: WCS origin in absolute coordinates */
    char unused_1536[160];        /* 1536 */
    int dss_df_flag;              /* 1696: 1 enabled, 2 disabled */
    char unused_1700[332];        /* 1700 */
    int pending_count;            /* 2032: identifiers held, 0..512 */
    int pending_ids[512];         /* 2036: in push order */
    int pending_tail;             /* 4084: cleared with the stack */
    int unset_4088[43];           /* 4088: kept by sys10_(1) */
    char cleared_4260[80];        /* 4260: cleared by b120a_ */
    char unused_4340[4];          /* 4340 */
    int unset_4344[5];            /* 4344, 4348, 4352 (kept by sys10_(1)), 4356, 4360 */
    int unset_4364[105];          /* 4364: kept by sys10_(1) */
    int GCA[118];                 /* 4784: system flags, GCA(k) = GCA[k - 1] */
} ACOM_block_t;

/* srfc1_: 96 bytes; the first value is the default least-squares tolerance of new B-curve
   defining data. */
typedef struct SRFC1_block_s {
    double ls_tolerance;
    double rest[11];
} SRFC1_block_t;

/* spint_: 304 bytes, the work area of the intersection of two quadratic 2D arcs. */
typedef struct SPINT_block_s {
    double work[38];
} SPINT_block_t;

/* pxsfac_: 16 bytes, two factors. */
typedef struct PXSFAC_block_s {
    double factor[2];
} PXSFAC_block_t;

KV_API extern ACOM_block_t acom_;
KV_API extern SRFC1_block_t srfc1_;
KV_API extern SPINT_block_t spint_;
KV_API extern PXSFAC_block_t pxsfac_;

/* Byte positions that programs rely on. */
enum {
    ACOM_SIZE = 5256,
    ACOM_POS_MEC = 1040,
    ACOM_POS_TOL = 1120,
    ACOM_POS_WCS_MATRIX = 1440,
    ACOM_POS_WCS_ORIGIN = 1512,
    ACOM_POS_GCA = 4784,
    ACOM_POS_PRECISION_FLAG = 4904, /* GCA(31) */
    ACOM_PENDING_MAX = 512
};

enum { DISPLAY_MIN_COLOR = 1, DISPLAY_MAX_COLOR = 15 };

/* The flush function of the pending-display stack; it reads the count and ids from acom_. */
typedef void (*MCS_display_fn_t)(void);

/* ---- tolerances ----------------------------------------------------------------------------- */

/* Derives the table: TOL(1) = 1e-10 when GCA(31) is nonzero, else 1e-4; TOL(2) = MEC x TOL(1);
   TOL(3) = TOL(2)^2; TOL(8) = TOL(3) x 1e8. TOL(4..7) are left as they are. */
KV_API void sys21_(void);
/* result = value x TOL(index + 1); index must be 0..7. */
KV_API void sys22_(const double *value, const int *index, double *result);
KV_API double EQ_ask_number_tolerance(void);
KV_API double EQ_ask_length_tolerance(void);
KV_API double EQ_ask_length_squared_tolerance(void);
KV_API double ACOM_ask_MEC(void);
KV_API int ACOM_ask_MESW(void);

/* ---- block initialisation ----------------------------------------------------------------- */

/* Marks the block's values as not set (-939); mode 1 keeps the flags and the longer runs. */
KV_API void sys10_(const int *mode);
/* Clears the 80 bytes at position 4260; returns 0. */
KV_API int b120a_(void);

/* ---- work coordinate system ------------------------------------------------------------------- */

KV_API void WCS_ask_origin(double origin[3]);
KV_API void WCS_ask_matrix(double matrix[9]);
KV_API void WCS_ask_z_axis(double z_axis[3]);
KV_API void WCS_ask_coordinate_system(double csys[12]);
KV_API void WCS_ask_work_plane(double plane[6]);
KV_API void v6051_(double matrix[9], double origin[3]);
/* Stores the nine values without any check; the origin is unchanged. */
KV_API void WCS__set_matrix_values(const double matrix[9]);
KV_API int WCS_ask_grid_skeleton(void);
KV_API int WCS_ask_view_names_skeleton(void);
KV_API int WCS_ask_skeleton(void);
KV_API int WCS_ask_tag(void);
KV_API int WCS_ask_matrix_tag(void);
KV_API void WCS_set_tag(int tag);
KV_API void WCS__set_matrix_tag(int tag);
KV_API kv_logical WCS_is_linked_to_view(void);
KV_API void WCS_set_linked_to_view(kv_logical linked);
KV_API kv_logical WCS_is_permanent(void);
KV_API kv_logical WCS_is_temporary(void);
KV_API void WCS_ask_wcs_display(int *display);
/* Stores the display flag (0 or 1) and announces the change to the listeners of the WCS display
   reason; returns the answer of the last listener called, 0 when there is none. */
KV_API int WCS_set_wcs_display(int display);

/* Vectors and points between absolute and WCS coordinates; in and out may be the same array. */
KV_API void mapvaw_(const double in[3], double out[3]);
KV_API void mapvwa_(const double in[3], double out[3]);
KV_API void mappaw_(const double in[3], double out[3]);
KV_API void mappwa_(const double in[3], double out[3]);

/* ---- flags and counts ------------------------------------------------------------------------- */

KV_API int DISPLAY_ask_system_color(void);
KV_API void DISPLAY_set_system_color(int color);
KV_API kv_logical DSS_DF_is_enabled(void);
KV_API void DSS_DF_set_enabled(kv_logical enabled);
KV_API void PX_ask_default_face_grid_counts(int u_and_v_grid_counts[2]);
KV_API void PX_set_default_face_grid_counts(const int u_and_v_grid_counts[2]);
KV_API int cu0007_(void);
KV_API void cu0008_(const int *value);
KV_API int invrak_(void);
KV_API kv_logical VRAK_in_batch(void);
/* a = the second factor of pxsfac_, b = the first. */
KV_API void pxsfac_read_bhkv_(double *a, double *b);

/* ---- pending-display stack -------------------------------------------------------------------- */

/* Registers the flush function; returns the one held before. */
KV_API MCS_display_fn_t MCS_register_display_fn(MCS_display_fn_t fn);
/* Empties the stack without flushing. */
KV_API void d7390_(void);
/* Pushes an id, flushing first when 512 are held; returns the new count. */
KV_API int d7391_(const int *id);
/* Calls the flush function when ids are held and one is registered; then empties the stack. */
KV_API void d7392_(void);
/* Removes every occurrence of the id, keeping the order of the others. */
KV_API void a406_(const int *id);

KV_END_DECLS

#endif
