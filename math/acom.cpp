/*
 * System block of libkvmath: the exported COMMON-style blocks acom_, srfc1_, spint_ and pxsfac_,
 * the derivation of the tolerance table (sys21_), and the small accessor families over the block
 * (tolerances, WCS, display colour, flags, the pending-display stack).
 *
 * How it works. The blocks are plain extern "C" data with default visibility; their layouts are
 * pinned below with static_assert because programs write members by byte position. They are
 * zero at load and no routine initialises them implicitly. The tolerance table is derived once
 * by sys21_ from the precision flag GCA(31) and the model scale MEC and does not follow later
 * changes of either.
 *
 * A change of the WCS display is announced through the callback list of reason code 2 of the
 * reason table, with the address of the stored display value as call data.
 *
 * The pending-display stack holds at most 512 ids in acom_; pushing the 513th flushes first, so
 * with a flush function registered no id is lost. The only state outside the blocks is the flush
 * function pointer, kept in the module state record.
 *
 * Invariants: 0 <= pending_count <= 512 after every routine of this module, whatever the count
 * found in the block on entry (the block is writable by any program, so a count out of range is
 * treated as an empty stack rather than used as an index).
 */
#include "math/acom.h"

#include <cstddef>
#include <cstring>

#include <torvo/callback.h>

#include "foundation/error_internal.h"

/* ---- the blocks, zero at load ---------------------------------------------------------------- */

extern "C" {
KV_API ACOM_block_t acom_;
KV_API SRFC1_block_t srfc1_;
KV_API SPINT_block_t spint_;
KV_API PXSFAC_block_t pxsfac_;
}

static_assert(sizeof(ACOM_block_t) == 5256);
static_assert(offsetof(ACOM_block_t, cleared_320) == 320);
static_assert(offsetof(ACOM_block_t, unset_416) == 416);
static_assert(offsetof(ACOM_block_t, unset_632) == 632);
static_assert(offsetof(ACOM_block_t, work_plane_value) == 1032);
static_assert(offsetof(ACOM_block_t, MEC) == ACOM_POS_MEC);
static_assert(offsetof(ACOM_block_t, unset_1048) == 1048);
static_assert(offsetof(ACOM_block_t, TOL) == ACOM_POS_TOL);
static_assert(offsetof(ACOM_block_t, unset_1184) == 1184);
static_assert(offsetof(ACOM_block_t, wcs_matrix) == ACOM_POS_WCS_MATRIX);
static_assert(offsetof(ACOM_block_t, wcs_origin) == ACOM_POS_WCS_ORIGIN);
static_assert(offsetof(ACOM_block_t, unused_1536) == 1536);
static_assert(offsetof(ACOM_block_t, dss_df_flag) == 1696);
static_assert(offsetof(ACOM_block_t, unused_1700) == 1700);
static_assert(offsetof(ACOM_block_t, pending_count) == 2032);
static_assert(offsetof(ACOM_block_t, pending_ids) == 2036);
static_assert(offsetof(ACOM_block_t, pending_tail) == 4084);
static_assert(offsetof(ACOM_block_t, unset_4088) == 4088);
static_assert(offsetof(ACOM_block_t, cleared_4260) == 4260);
static_assert(offsetof(ACOM_block_t, unused_4340) == 4340);
static_assert(offsetof(ACOM_block_t, unset_4344) == 4344);
static_assert(offsetof(ACOM_block_t, unset_4364) == 4364);
static_assert(offsetof(ACOM_block_t, GCA) == ACOM_POS_GCA);
static_assert(offsetof(ACOM_block_t, GCA) + 30 * sizeof(int) == ACOM_POS_PRECISION_FLAG);
static_assert(sizeof(SRFC1_block_t) == 96);
static_assert(sizeof(SPINT_block_t) == 304);
static_assert(sizeof(PXSFAC_block_t) == 16);
static_assert(sizeof(double) == 8 && sizeof(int) == 4);

namespace {

constexpr double kUnsetReal = -939.0;
constexpr int kUnsetInt = -939;

struct AcomState {
    MCS_display_fn_t display_fn = nullptr; /* flush function of the pending-display stack */
};
AcomState acom_state;

void fill(double *first, int n, double value)
{
    for (int i = 0; i < n; ++i)
        first[i] = value;
}

void fill(int *first, int n, int value)
{
    for (int i = 0; i < n; ++i)
        first[i] = value;
}

/* The count as an index: a count outside 0..512 found in the block counts as an empty stack. */
int held_count()
{
    int n = acom_.pending_count;
    return (n < 0 || n > ACOM_PENDING_MAX) ? 0 : n;
}

} // namespace

/* The reason number comes from the reason table (code 2). With checking on, asking for a code
   whose table was never registered is an internal error of the callback module; with checking
   off it answers 0, a number that names no reason: then nobody can be listening and no list is
   called. */
int ACOM__announce_wcs_display(int *display)
{
    int reason = KV_REASON_ask_reason_number(ACOM_WCS_DISPLAY_REASON_CODE);
    if (reason <= 0)
        return 0;
    return CALLBACK_call_list(reason, display);
}

extern "C" {

/* ---- tolerances ------------------------------------------------------------------------------ */

KV_API void sys21_(void)
{
    ACOM__tol(1) = ACOM__gca(31) != 0 ? 1e-10 : 1e-4;
    ACOM__tol(2) = acom_.MEC * ACOM__tol(1);
    ACOM__tol(3) = ACOM__tol(2) * ACOM__tol(2);
    ACOM__tol(8) = ACOM__tol(3) * 1e8;
}

KV_API void sys22_(const double *value, const int *index, double *result)
{
    int k = *index;
    KV_ASSERT(k >= 0 && k < 8);
    /* Never read outside the table: with checking off a bad index gives 0. */
    *result = (k >= 0 && k < 8) ? *value * acom_.TOL[k] : 0.0;
}

KV_API double EQ_ask_number_tolerance(void) { return ACOM__tol(1); }
KV_API double EQ_ask_length_tolerance(void) { return ACOM__tol(2); }
KV_API double EQ_ask_length_squared_tolerance(void) { return ACOM__tol(3); }
KV_API double ACOM_ask_MEC(void) { return acom_.MEC; }
KV_API int ACOM_ask_MESW(void) { return ACOM__gca(51); }

/* ---- block initialisation ------------------------------------------------------------------ */

KV_API void sys10_(const int *mode)
{
    fill(acom_.cleared_320, 12, 0.0);
    fill(acom_.unset_416, 27, kUnsetReal);
    fill(acom_.unset_1048, 9, kUnsetReal);
    fill(acom_.TOL, 8, kUnsetReal);
    fill(acom_.unset_1184, 32, kUnsetReal);
    acom_.work_plane_value = 0.0;
    acom_.MEC = kUnsetReal;
    acom_.unset_4344[0] = kUnsetInt; /* 4344 */
    acom_.unset_4344[1] = kUnsetInt; /* 4348 */
    acom_.unset_4344[3] = kUnsetInt; /* 4356 */
    acom_.unset_4344[4] = kUnsetInt; /* 4360 */
    ACOM__gca(51) = kUnsetInt;
    acom_.pending_count = 0;
    fill(acom_.pending_ids, ACOM_PENDING_MAX, 0);
    acom_.pending_tail = 0;
    if (*mode != 1) {
        acom_.unset_4344[2] = kUnsetInt; /* 4352 */
        fill(acom_.unset_4088, 43, kUnsetInt);
        fill(acom_.unset_4364, 105, kUnsetInt);
        fill(acom_.unset_632, 50, kUnsetReal);
        for (int k = 2; k <= 8; ++k)
            ACOM__gca(k) = 0;
        for (int k = 10; k <= 22; ++k)
            ACOM__gca(k) = 0;
        ACOM__gca(26) = 0;
        ACOM__gca(28) = 0;
        for (int k = 30; k <= 50; ++k)
            ACOM__gca(k) = 0;
    }
    ACOM__gca(24) = 6;
}

KV_API int b120a_(void)
{
    std::memset(acom_.cleared_4260, 0, sizeof acom_.cleared_4260);
    return 0;
}

/* ---- work coordinate system ---------------------------------------------------------------- */

KV_API void WCS_ask_origin(double origin[3]) { std::memmove(origin, acom_.wcs_origin, 3 * sizeof(double)); }
KV_API void WCS_ask_matrix(double matrix[9]) { std::memmove(matrix, acom_.wcs_matrix, 9 * sizeof(double)); }
KV_API void WCS_ask_z_axis(double z_axis[3]) { std::memmove(z_axis, acom_.wcs_matrix + 6, 3 * sizeof(double)); }

KV_API void WCS_ask_coordinate_system(double csys[12])
{
    std::memmove(csys, acom_.wcs_origin, 3 * sizeof(double));
    std::memmove(csys + 3, acom_.wcs_matrix, 9 * sizeof(double));
}

KV_API void WCS_ask_work_plane(double plane[6])
{
    std::memmove(plane, acom_.wcs_origin, 3 * sizeof(double));
    std::memmove(plane + 3, acom_.wcs_matrix + 6, 3 * sizeof(double));
}

KV_API void v6051_(double matrix[9], double origin[3])
{
    WCS_ask_matrix(matrix);
    WCS_ask_origin(origin);
}

KV_API void WCS__set_matrix_values(const double matrix[9])
{
    std::memmove(acom_.wcs_matrix, matrix, 9 * sizeof(double));
}

KV_API int WCS_ask_grid_skeleton(void) { return ACOM__gca(40); }
KV_API int WCS_ask_view_names_skeleton(void) { return ACOM__gca(41); }
KV_API int WCS_ask_skeleton(void) { return ACOM__gca(42); }
KV_API int WCS_ask_tag(void) { return ACOM__gca(50); }
KV_API int WCS_ask_matrix_tag(void) { return ACOM__gca(45); }
KV_API void WCS_set_tag(int tag) { ACOM__gca(50) = tag; }
KV_API void WCS__set_matrix_tag(int tag) { ACOM__gca(45) = tag; }
KV_API kv_logical WCS_is_linked_to_view(void) { return ACOM__gca(47) == 0; }
KV_API void WCS_set_linked_to_view(kv_logical linked) { ACOM__gca(47) = linked ? 0 : 1; }
KV_API kv_logical WCS_is_permanent(void) { return ACOM__gca(48) == 1; }
KV_API kv_logical WCS_is_temporary(void) { return ACOM__gca(49) == 1; }
KV_API void WCS_ask_wcs_display(int *display) { *display = ACOM__gca(49); }

KV_API int WCS_set_wcs_display(int display)
{
    KV_ASSERT(display == 0 || display == 1);
    ACOM__gca(49) = display;
    return ACOM__announce_wcs_display(&ACOM__gca(49));
}

/* Every input is read before the output is written, so in and out may be one array. */
KV_API void mapvaw_(const double in[3], double out[3])
{
    const double *m = acom_.wcs_matrix;
    double x = in[0], y = in[1], z = in[2];
    out[0] = m[0] * x + m[1] * y + m[2] * z;
    out[1] = m[3] * x + m[4] * y + m[5] * z;
    out[2] = m[6] * x + m[7] * y + m[8] * z;
}

KV_API void mapvwa_(const double in[3], double out[3])
{
    const double *m = acom_.wcs_matrix;
    double x = in[0], y = in[1], z = in[2];
    out[0] = m[0] * x + m[3] * y + m[6] * z;
    out[1] = m[1] * x + m[4] * y + m[7] * z;
    out[2] = m[2] * x + m[5] * y + m[8] * z;
}

KV_API void mappaw_(const double in[3], double out[3])
{
    const double *o = acom_.wcs_origin;
    double d[3] = {in[0] - o[0], in[1] - o[1], in[2] - o[2]};
    mapvaw_(d, out);
}

KV_API void mappwa_(const double in[3], double out[3])
{
    const double *o = acom_.wcs_origin;
    double v[3];
    mapvwa_(in, v);
    out[0] = v[0] + o[0];
    out[1] = v[1] + o[1];
    out[2] = v[2] + o[2];
}

/* ---- flags and counts ------------------------------------------------------------------------ */

KV_API int DISPLAY_ask_system_color(void)
{
    KV_ASSERT_TEXT(ACOM__gca(6) >= DISPLAY_MIN_COLOR, "GCA(6) >= DISPLAY_MIN_COLOR");
    KV_ASSERT_TEXT(ACOM__gca(6) <= DISPLAY_MAX_COLOR, "GCA(6) <= DISPLAY_MAX_COLOR");
    return ACOM__gca(6);
}

KV_API void DISPLAY_set_system_color(int color)
{
    KV_ASSERT_TEXT(color >= DISPLAY_MIN_COLOR, "color >= DISPLAY_MIN_COLOR");
    KV_ASSERT_TEXT(color <= DISPLAY_MAX_COLOR, "color <= DISPLAY_MAX_COLOR");
    ACOM__gca(6) = color;
}

KV_API kv_logical DSS_DF_is_enabled(void) { return acom_.dss_df_flag == 1; }
KV_API void DSS_DF_set_enabled(kv_logical enabled) { acom_.dss_df_flag = enabled ? 1 : 2; }

KV_API void PX_ask_default_face_grid_counts(int u_and_v_grid_counts[2])
{
    KV_ASSERT_TEXT(ACOM__gca(17) >= 0, "GCA(17) >= 0");
    KV_ASSERT_TEXT(ACOM__gca(18) >= 0, "GCA(18) >= 0");
    u_and_v_grid_counts[0] = ACOM__gca(17);
    u_and_v_grid_counts[1] = ACOM__gca(18);
}

KV_API void PX_set_default_face_grid_counts(const int u_and_v_grid_counts[2])
{
    KV_ASSERT_TEXT(u_and_v_grid_counts[0] >= 0, "u_and_v_grid_counts[0] >= 0");
    KV_ASSERT_TEXT(u_and_v_grid_counts[1] >= 0, "u_and_v_grid_counts[1] >= 0");
    ACOM__gca(17) = u_and_v_grid_counts[0];
    ACOM__gca(18) = u_and_v_grid_counts[1];
}

KV_API int cu0007_(void) { return ACOM__gca(9); }
KV_API void cu0008_(const int *value) { ACOM__gca(9) = *value; }
KV_API int invrak_(void) { return ACOM__gca(30) == 1 ? 1 : 0; }
KV_API kv_logical VRAK_in_batch(void) { return ACOM__gca(73) == 2; }

KV_API void pxsfac_read_bhkv_(double *a, double *b)
{
    double first = pxsfac_.factor[0], second = pxsfac_.factor[1];
    *a = second;
    *b = first;
}

/* ---- pending-display stack ------------------------------------------------------------------- */

KV_API MCS_display_fn_t MCS_register_display_fn(MCS_display_fn_t fn)
{
    MCS_display_fn_t old = acom_state.display_fn;
    acom_state.display_fn = fn;
    return old;
}

KV_API void d7390_(void) { acom_.pending_count = 0; }

KV_API void d7392_(void)
{
    int n = acom_.pending_count;
    if (n > 0 && n <= ACOM_PENDING_MAX && acom_state.display_fn)
        acom_state.display_fn();
    acom_.pending_count = 0;
}

KV_API int d7391_(const int *id)
{
    int value = *id; /* read first: the id may live in the stack itself */
    int n = acom_.pending_count;
    if (n < 0 || n >= ACOM_PENDING_MAX) {
        d7392_(); /* leaves the stack empty */
        n = 0;
    }
    acom_.pending_ids[n] = value;
    acom_.pending_count = n + 1;
    return n + 1;
}

KV_API void a406_(const int *id)
{
    int value = *id;
    int n = held_count();
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (acom_.pending_ids[i] != value)
            acom_.pending_ids[kept++] = acom_.pending_ids[i];
    }
    acom_.pending_count = kept;
}

} // extern "C"
