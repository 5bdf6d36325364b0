/* System block: layout by byte position, the tolerance table, block initialisation, WCS
   accessors and mapping, flags with their assertions, and the pending-display stack. */
#include <cstring>
#include <vector>

#include <kvmath/acom.h>
#include <torvo/callback.h>

#include "math/acom.h"
#include "math_test_util.h"

namespace {

// Exercises a global block whose members are reached both by name and by byte offset, along with
// the routines that read and write it. Tests plant values in the block directly, call a routine,
// then look at the result, the block, or both. Several tests count on the block holding zeros when
// they begin. Many expectations split on checking(): with it on, a bad argument raises an
// assertion; with it off, the call returns and the test pins what was stored. The tests at the end
// drive the same block through functions compiled as C.
class AcomTest : public mt::MathTest {};

// Gives byte access to the block, so that offsets can be tested apart from the member names.
char *block_bytes() { return reinterpret_cast<char *>(&acom_); }

/* Writes the precision flag and the model scale by position, as the console program does. */
void console_start(int precision, double scale)
{
    // Both inputs must be in place before sys21_ runs, because it derives the tolerances from the
    // values it finds at that moment.
    std::memcpy(block_bytes() + ACOM_POS_PRECISION_FLAG, &precision, sizeof precision);
    std::memcpy(block_bytes() + ACOM_POS_MEC, &scale, sizeof scale);
    sys21_();
}

// k counts from 1 as in Fortran: k = 8 reads the double 56 bytes past the start of the table.
double tol_at(int k)
{
    double v;
    // Copying the bytes avoids reading a double through a cast char pointer.
    std::memcpy(&v, block_bytes() + ACOM_POS_TOL + 8 * (k - 1), sizeof v);
    return v;
}

TEST_F(AcomTest, BlocksAreZeroAtLoadAndSized)
{
    // Going through raw bytes also covers any gap between members, which checks by name would
    // miss.
    const char *b = block_bytes();
    for (int i = 0; i < ACOM_SIZE; ++i)
        ASSERT_EQ(b[i], 0) << "byte " << i;
    // The sizes are pinned because callers address the block by position; adding or widening a
    // member would shift what follows it.
    EXPECT_EQ(sizeof acom_, 5256u);
    EXPECT_EQ(sizeof srfc1_, 96u);
    EXPECT_EQ(sizeof spint_, 304u);
    EXPECT_EQ(sizeof pxsfac_, 16u);
    EXPECT_EQ(EQ_ask_number_tolerance(), 0.0);
    EXPECT_EQ(ACOM_ask_MEC(), 0.0);
}

TEST_F(AcomTest, MembersSitAtTheirBytePositions)
{
    // GCA[30] is GCA(31) in Fortran counting. Four-byte elements put it 120 bytes into the array,
    // so byte 4904 implies that GCA starts at 4784.
    acom_.GCA[30] = 77;
    acom_.MEC = 2.5;
    acom_.wcs_origin[0] = 3.5;
    acom_.dss_df_flag = 9;
    acom_.pending_count = 4;
    int i;
    double d;
    std::memcpy(&i, block_bytes() + 4904, 4);
    EXPECT_EQ(i, 77);
    std::memcpy(&d, block_bytes() + 1040, 8);
    EXPECT_EQ(d, 2.5);
    std::memcpy(&d, block_bytes() + 1512, 8);
    EXPECT_EQ(d, 3.5);
    std::memcpy(&i, block_bytes() + 1696, 4);
    EXPECT_EQ(i, 9);
    std::memcpy(&i, block_bytes() + 2032, 4);
    EXPECT_EQ(i, 4);
}

// The tolerances here are decimal expectations compared within a relative margin; the exact
// comparisons recompute each product from the stored values instead.
struct TolCase {
    int precision;
    double scale;
    double tol1, tol2, tol3, tol8;
};

TEST_F(AcomTest, Sys21DerivesTheTableFromFlagAndScale)
{
    // Fourth row traced: flag 0 gives TOL(1) = 1e-4, scale 25.4 gives TOL(2) = 2.54e-3, its square
    // is TOL(3) = 6.4516e-6, and TOL(8) = 645.16.
    const TolCase cases[] = {
        {1, 1.0, 1e-10, 1e-10, 1e-20, 1e-12},      /* the console program's start */
        {0, 0.0, 1e-4, 0.0, 0.0, 0.0},             /* the state at load */
        {1, 1000.0, 1e-10, 1e-7, 1e-14, 1e-6},
        {0, 25.4, 1e-4, 25.4 * 1e-4, (25.4 * 1e-4) * (25.4 * 1e-4), (25.4 * 1e-4) * (25.4 * 1e-4) * 1e8},
        {-3, 1.0, 1e-10, 1e-10, 1e-20, 1e-12},     /* any nonzero flag selects the fine tolerance */
    };
    for (const TolCase &c : cases) {
        acom_.TOL[3] = 4.0; /* TOL(4..7) are left alone */
        acom_.TOL[6] = 7.0;
        console_start(c.precision, c.scale);
        SCOPED_TRACE(c.scale);
        /* Computed in this order, each from the stored value before it: exact equality. */
        EXPECT_EQ(tol_at(1), c.tol1);
        // The product is formed from the same operands as in sys21_, so the rounding agrees and
        // equality can be demanded.
        EXPECT_EQ(tol_at(2), c.scale * c.tol1);
        EXPECT_EQ(tol_at(3), tol_at(2) * tol_at(2));
        EXPECT_EQ(tol_at(8), tol_at(3) * 1e8);
        // The added 1e-300 keeps the margin above zero for the row whose expected value is 0.
        EXPECT_NEAR(tol_at(2), c.tol2, 1e-12 * c.tol2 + 1e-300);
        EXPECT_NEAR(tol_at(3), c.tol3, 1e-12 * c.tol3 + 1e-300);
        EXPECT_NEAR(tol_at(8), c.tol8, 1e-12 * c.tol8 + 1e-300);
        EXPECT_EQ(acom_.TOL[3], 4.0);
        EXPECT_EQ(acom_.TOL[6], 7.0);
        EXPECT_EQ(EQ_ask_number_tolerance(), tol_at(1));
        EXPECT_EQ(EQ_ask_length_tolerance(), tol_at(2));
        EXPECT_EQ(EQ_ask_length_squared_tolerance(), tol_at(3));
    }
}

TEST_F(AcomTest, TableDoesNotFollowLaterChangesUntilSys21RunsAgain)
{
    console_start(1, 1.0);
    // The getters return stored values, so changing the scale or the flag has no effect until
    // sys21_ runs; then TOL(2) becomes 10 x 1e-4 = 1e-3.
    acom_.MEC = 10.0;
    acom_.GCA[30] = 0;
    EXPECT_EQ(EQ_ask_length_tolerance(), 1e-10);
    sys21_();
    EXPECT_EQ(EQ_ask_number_tolerance(), 1e-4);
    EXPECT_EQ(EQ_ask_length_tolerance(), 10.0 * 1e-4);
}

TEST_F(AcomTest, Sys22ScalesByTheIndexedTolerance)
{
    // At scale 1 TOL(1) and TOL(2) are equal, so index 1 alone does not show where counting
    // starts. Index 7 giving 2 x TOL(8) = 2e-12 does: the index counts from 0.
    console_start(1, 1.0);
    double value = 2.0, result = 0.0;
    int index = 1;
    sys22_(&value, &index, &result);
    EXPECT_EQ(result, 2e-10);
    index = 7;
    sys22_(&value, &index, &result);
    EXPECT_EQ(result, 2.0 * tol_at(8));
    /* Outside the table: an assertion with checking on, never a read outside the table. */
    index = 8;
    mt::Raised r = kvtest::raised([&] { sys22_(&value, &index, &result); });
    if (checking()) {
        EXPECT_EQ(r.code, ERROR_INTERNAL);
    } else {
        EXPECT_EQ(r.code, 0);
        // The result held 2e-12 from the call before, so 0.0 shows that the output is written even
        // for a rejected index.
        EXPECT_EQ(result, 0.0);
    }
}

TEST_F(AcomTest, Sys10MarksValuesUnsetAndKeepsFlagsInMode1)
{
    // Nonzero values are planted first, so that a kept, a cleared and a marked member can be told
    // apart after the call.
    acom_.GCA[30] = 1;  /* GCA(31) */
    acom_.GCA[5] = 7;   /* GCA(6) */
    acom_.GCA[0] = 11;  /* GCA(1): never touched */
    acom_.GCA[8] = 12;  /* GCA(9): never touched */
    acom_.GCA[51] = 13; /* GCA(52): never touched */
    acom_.wcs_matrix[4] = 1.0;
    acom_.dss_df_flag = 1;
    acom_.pending_count = 3;
    acom_.cleared_320[5] = 8.0;
    // Mode 1 keeps the precision flag, the colour in GCA(6) and some of the arrays. Mode 0 resets
    // those as well. GCA(24) becomes 6 in both modes.
    int mode = 1;
    sys10_(&mode);
    EXPECT_EQ(acom_.GCA[30], 1);
    EXPECT_EQ(acom_.GCA[5], 7);
    EXPECT_EQ(acom_.GCA[23], 6); /* GCA(24) */
    EXPECT_EQ(acom_.GCA[50], -939);
    // The scale and the whole table are left at -939, so a caller must store a scale and run
    // sys21_ before using a tolerance again.
    EXPECT_EQ(acom_.MEC, -939.0);
    EXPECT_EQ(acom_.work_plane_value, 0.0);
    EXPECT_EQ(acom_.cleared_320[5], 0.0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(acom_.TOL[k], -939.0);
    EXPECT_EQ(acom_.unset_416[0], -939.0);
    EXPECT_EQ(acom_.unset_1184[31], -939.0);
    EXPECT_EQ(acom_.unset_632[0], 0.0); /* kept in mode 1 */
    EXPECT_EQ(acom_.unset_4088[0], 0);
    // Element 2 lies at 4344 + 2 x 4 = 4352, and its neighbours on both sides of the kept stretch
    // are marked.
    EXPECT_EQ(acom_.unset_4344[2], 0); /* 4352 kept in mode 1 */
    EXPECT_EQ(acom_.unset_4344[0], -939);
    EXPECT_EQ(acom_.unset_4344[4], -939);
    EXPECT_EQ(acom_.pending_count, 0);
    EXPECT_EQ(acom_.wcs_matrix[4], 1.0);
    EXPECT_EQ(acom_.dss_df_flag, 1);

    mode = 0;
    sys10_(&mode);
    EXPECT_EQ(acom_.GCA[30], 0);
    EXPECT_EQ(acom_.GCA[5], 0);
    EXPECT_EQ(acom_.GCA[23], 6);
    EXPECT_EQ(acom_.GCA[0], 11);
    EXPECT_EQ(acom_.GCA[8], 12);
    EXPECT_EQ(acom_.GCA[51], 13);
    EXPECT_EQ(acom_.unset_632[49], -939.0);
    EXPECT_EQ(acom_.unset_4088[42], -939);
    EXPECT_EQ(acom_.unset_4364[104], -939);
    EXPECT_EQ(acom_.unset_4344[2], -939);
    EXPECT_EQ(ACOM_ask_MESW(), -939);
}

TEST_F(AcomTest, B120aClearsItsEightyBytesOnly)
{
    // A nonzero fill proves the clearing. The two members set next are guards: by the offsets in
    // their names, one ends at 4088 + 43 x 4 = 4260 and the other starts at 4260 + 80 = 4340.
    std::memset(acom_.cleared_4260, 0x5a, sizeof acom_.cleared_4260);
    acom_.unset_4088[42] = 5;
    acom_.unused_4340[0] = 1;
    EXPECT_EQ(b120a_(), 0);
    for (char c : acom_.cleared_4260)
        EXPECT_EQ(c, 0);
    EXPECT_EQ(acom_.unset_4088[42], 5);
    EXPECT_EQ(acom_.unused_4340[0], 1);
}

TEST_F(AcomTest, WcsAccessorsCopyMatrixAndOrigin)
{
    /* A rotation of 90 degrees about Z, origin (1, 2, 3). */
    const double m[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    // The matrix is stored by rows, each row being one WCS axis in absolute coordinates: X is (0,
    // 1, 0), Y is (-1, 0, 0), Z is (0, 0, 1).
    WCS__set_matrix_values(m);
    acom_.wcs_origin[0] = 1, acom_.wcs_origin[1] = 2, acom_.wcs_origin[2] = 3;
    double o[3], mm[9], z[3], csys[12], plane[6], mo[9], oo[3];
    WCS_ask_origin(o);
    WCS_ask_matrix(mm);
    WCS_ask_z_axis(z);
    // The coordinate system is 12 doubles, origin then matrix; the work plane is 6, origin then Z
    // axis. v6051_ hands out the matrix first and the origin second.
    WCS_ask_coordinate_system(csys);
    WCS_ask_work_plane(plane);
    v6051_(mo, oo);
    EXPECT_EQ(0, std::memcmp(mm, m, sizeof m));
    EXPECT_EQ(0, std::memcmp(mo, m, sizeof m));
    EXPECT_EQ(0, std::memcmp(csys + 3, m, sizeof m));
    EXPECT_EQ(0, std::memcmp(csys, acom_.wcs_origin, 24));
    EXPECT_EQ(0, std::memcmp(plane, acom_.wcs_origin, 24));
    EXPECT_EQ(0, std::memcmp(plane + 3, m + 6, 24));
    EXPECT_EQ(0, std::memcmp(z, m + 6, 24));
    EXPECT_EQ(0, std::memcmp(o, acom_.wcs_origin, 24));
    EXPECT_EQ(0, std::memcmp(oo, acom_.wcs_origin, 24));

    /* Absolute (2, 2, 3) is one unit along absolute X from the origin: WCS X is absolute Y,
       WCS Y is absolute -X, so it is (0, -1, 0) in the WCS. Mapping in place. */
    double p[3] = {2, 2, 3};
    mappaw_(p, p);
    EXPECT_DOUBLE_EQ(p[0], 0.0);
    EXPECT_DOUBLE_EQ(p[1], -1.0);
    EXPECT_DOUBLE_EQ(p[2], 0.0);
    // Back again: origin (1, 2, 3) plus -1 times the WCS Y axis (-1, 0, 0) gives (2, 2, 3).
    mappwa_(p, p);
    EXPECT_DOUBLE_EQ(p[0], 2.0);
    EXPECT_DOUBLE_EQ(p[1], 2.0);
    EXPECT_DOUBLE_EQ(p[2], 3.0);
    // Vectors ignore the origin: absolute Y is the WCS X axis, so it maps to (1, 0, 0) with
    // nothing subtracted.
    double v[3] = {0, 1, 0};
    mapvaw_(v, v);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 0.0);
    mapvwa_(v, v);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 1.0);
}

TEST_F(AcomTest, MappingRoundTripsUnderAnOrthonormalWcs)
{
    const double c = std::cos(0.3), s = std::sin(0.3);
    // The rows are unit length and mutually perpendicular, for example Y.Z = -0.48 s^2 - 0.48 c^2
    // + 0.48 = 0. Only for such a matrix is the transpose also the inverse, which the round trip
    // depends on.
    const double m[9] = {c, s, 0, -s * 0.6, c * 0.6, 0.8, s * 0.8, -c * 0.8, 0.6};
    WCS__set_matrix_values(m);
    acom_.wcs_origin[0] = -4, acom_.wcs_origin[1] = 0.5, acom_.wcs_origin[2] = 9;
    mt::Random rnd(7);
    for (int i = 0; i < 50; ++i) {
        double p[3], q[3];
        rnd.vec(p, 3, -100, 100);
        mappaw_(p, q);
        mappwa_(q, q);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q[k], p[k], 1e-12);
    }
}

TEST_F(AcomTest, WcsFlagsAndHandles)
{
    acom_.GCA[39] = 40, acom_.GCA[40] = 41, acom_.GCA[41] = 42;
    EXPECT_EQ(WCS_ask_grid_skeleton(), 40);
    EXPECT_EQ(WCS_ask_view_names_skeleton(), 41);
    EXPECT_EQ(WCS_ask_skeleton(), 42);
    WCS_set_tag(500);
    WCS__set_matrix_tag(501);
    EXPECT_EQ(WCS_ask_tag(), 500);
    EXPECT_EQ(acom_.GCA[49], 500);
    EXPECT_EQ(WCS_ask_matrix_tag(), 501);
    EXPECT_EQ(acom_.GCA[44], 501);
    EXPECT_TRUE(WCS_is_linked_to_view()); /* 0 at load */
    WCS_set_linked_to_view(0);
    // The flag is stored inverted: 0 means linked and 1 means not linked, so a zeroed block reads
    // as linked.
    EXPECT_EQ(acom_.GCA[46], 1);
    EXPECT_FALSE(WCS_is_linked_to_view());
    WCS_set_linked_to_view(1);
    EXPECT_EQ(acom_.GCA[46], 0);
    acom_.GCA[47] = 1;
    EXPECT_TRUE(WCS_is_permanent());
    // A value of 2 reads as not permanent, so the test is not simply for nonzero.
    acom_.GCA[47] = 2;
    EXPECT_FALSE(WCS_is_permanent());
}

int listener_calls = 0;
int seen_value = -1;
void *seen_data = nullptr;

// Returns whatever user_data points at, which lets a test change the answer between calls without
// adding the listener again.
int wcs_listener(int, void *call_data, void *user_data)
{
    ++listener_calls;
    seen_data = call_data;
    seen_value = *static_cast<int *>(call_data);
    return *static_cast<int *>(user_data);
}

KV_REASON_entry reason_rows[3] = {{0, "math row 0"}, {0, "math row 1"}, {0, "WCS display"}};

TEST_F(AcomTest, WcsDisplayStoresAndAnnouncesToItsReason)
{
    CALLBACK_init();
    KV_REASON_register_table(0, reason_rows, 3);
    int answer = 42;
    // The row's number is read only after the table is registered; the initialiser leaves it at 0.
    // The listener must sit under the third row, the one the display call announces to.
    CALLBACK_add_function(reason_rows[2].number, wcs_listener, &answer);
    EXPECT_EQ(WCS_set_wcs_display(1), 42);
    EXPECT_EQ(listener_calls, 1);
    EXPECT_EQ(seen_value, 1);
    EXPECT_EQ(seen_data, static_cast<void *>(&acom_.GCA[48])); /* the stored value itself */
    int d = -1;
    WCS_ask_wcs_display(&d);
    EXPECT_EQ(d, 1);
    EXPECT_TRUE(WCS_is_temporary());
    answer = 7;
    EXPECT_EQ(WCS_set_wcs_display(0), 7);
    EXPECT_EQ(seen_value, 0);
    EXPECT_FALSE(WCS_is_temporary());
    // With checking on, the assertion comes before the store, so the value stays 0 and the
    // listener is not called. With it off, 2 is stored and announced, making the third call.
    mt::Raised r = kvtest::raised([] { WCS_set_wcs_display(2); });
    if (checking()) {
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        EXPECT_EQ(r.message, "Assertion failed: condition");
        EXPECT_EQ(acom_.GCA[48], 0);
        EXPECT_EQ(listener_calls, 2);
    } else {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(acom_.GCA[48], 2);
        EXPECT_EQ(listener_calls, 3);
    }
}

TEST_F(AcomTest, WcsDisplayWithoutAReasonTable)
{
    CALLBACK_init();
    mt::Raised r = kvtest::raised([] { WCS_set_wcs_display(1); });
    /* The value is stored first; only then is the reason asked for. */
    EXPECT_EQ(acom_.GCA[48], 1);
    if (checking()) {
        EXPECT_EQ(r.code, ERROR_INTERNAL); /* the reason table was never registered */
    } else {
        EXPECT_EQ(r.code, 0); /* nobody can be listening */
    }
}

TEST_F(AcomTest, DisplayColourAndItsAssertions)
{
    DISPLAY_set_system_color(15);
    EXPECT_EQ(DISPLAY_ask_system_color(), 15);
    // The values lie just outside the accepted range: 15 passes above while 16 fails the upper
    // bound, and 0 fails the lower one.
    struct Case {
        int color;
        const char *text;
    } cases[] = {{0, "Assertion failed: color >= DISPLAY_MIN_COLOR"},
                 {16, "Assertion failed: color <= DISPLAY_MAX_COLOR"}};
    for (const Case &c : cases) {
        mt::Raised r = kvtest::raised([&] { DISPLAY_set_system_color(c.color); });
        if (checking()) {
            EXPECT_EQ(r.code, ERROR_INTERNAL);
            EXPECT_EQ(r.message, c.text);
        } else {
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(acom_.GCA[5], c.color);
        }
    }
    // Written straight into the block, past the setter's check, to show that the getter checks the
    // stored value itself.
    acom_.GCA[5] = 0;
    mt::Raised r = kvtest::raised([] { DISPLAY_ask_system_color(); });
    EXPECT_EQ(r.code, checking() ? ERROR_INTERNAL : 0);
    if (checking()) {
        EXPECT_EQ(r.message, "Assertion failed: GCA(6) >= DISPLAY_MIN_COLOR");
    }
    acom_.GCA[5] = 16;
    r = kvtest::raised([] { DISPLAY_ask_system_color(); });
    if (checking()) {
        EXPECT_EQ(r.message, "Assertion failed: GCA(6) <= DISPLAY_MAX_COLOR");
    }
}

TEST_F(AcomTest, FaceGridCountsAndTheirAssertions)
{
    const int counts[2] = {3, 4};
    PX_set_default_face_grid_counts(counts);
    int out[2] = {0, 0};
    PX_ask_default_face_grid_counts(out);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 4);
    // The first count is valid, so the message has to name element 1, which shows that the two
    // counts are checked separately.
    const int bad[2] = {1, -1};
    mt::Raised r = kvtest::raised([&] { PX_set_default_face_grid_counts(bad); });
    if (checking()) {
        EXPECT_EQ(r.message, "Assertion failed: u_and_v_grid_counts[1] >= 0");
        // GCA[16] and GCA[17] hold the u and v counts, that is GCA(17) and GCA(18).
        acom_.GCA[16] = -2;
        r = kvtest::raised([&] { PX_ask_default_face_grid_counts(out); });
        EXPECT_EQ(r.message, "Assertion failed: GCA(17) >= 0");
    } else {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(acom_.GCA[17], -1);
    }
}

TEST_F(AcomTest, SmallFlagsAndFactors)
{
    EXPECT_FALSE(DSS_DF_is_enabled()); /* 0 at load */
    DSS_DF_set_enabled(1);
    EXPECT_EQ(acom_.dss_df_flag, 1);
    EXPECT_TRUE(DSS_DF_is_enabled());
    DSS_DF_set_enabled(0);
    // Disabling stores 2, not 0, yet both values read as disabled.
    EXPECT_EQ(acom_.dss_df_flag, 2);
    int v = 42;
    cu0008_(&v);
    EXPECT_EQ(cu0007_(), 42);
    EXPECT_EQ(acom_.GCA[8], 42);
    EXPECT_EQ(invrak_(), 0);
    acom_.GCA[29] = 1;
    EXPECT_EQ(invrak_(), 1);
    // invrak_ answers 1 for a stored 1 but 0 for a stored 2.
    acom_.GCA[29] = 2;
    EXPECT_EQ(invrak_(), 0);
    EXPECT_FALSE(VRAK_in_batch());
    acom_.GCA[72] = 2;
    EXPECT_TRUE(VRAK_in_batch());
    acom_.GCA[50] = 17;
    EXPECT_EQ(ACOM_ask_MESW(), 17);
    pxsfac_.factor[0] = 1.5;
    pxsfac_.factor[1] = -2.5;
    double a = 0, b = 0;
    // The two outputs come back in reverse order of storage: the first argument receives
    // factor[1], the second factor[0].
    pxsfac_read_bhkv_(&a, &b);
    EXPECT_EQ(a, -2.5);
    EXPECT_EQ(b, 1.5);
}

/* ---- pending-display stack ----------------------------------------------------------------- */

std::vector<std::vector<int>> flushes;

// Copies the ids because the stack is emptied after the call. The count must be within the array
// here, since it bounds the range being copied.
void record_flush()
{
    flushes.emplace_back(acom_.pending_ids, acom_.pending_ids + acom_.pending_count);
}

TEST_F(AcomTest, PushBeyond512FlushesOnceAndKeepsTheNewId)
{
    flushes.clear();
    EXPECT_EQ(MCS_register_display_fn(record_flush), nullptr);
    // The push returns the new count. The 513th finds the stack full, so the 512 stored ids are
    // flushed first and the new id lands in slot 0, giving 1.
    for (int id = 1; id <= 513; ++id) {
        int n = d7391_(&id);
        EXPECT_EQ(n, id <= 512 ? id : 1);
    }
    ASSERT_EQ(flushes.size(), 1u);
    ASSERT_EQ(flushes[0].size(), 512u);
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ(flushes[0][i], i + 1);
    EXPECT_EQ(acom_.pending_count, 1);
    EXPECT_EQ(acom_.pending_ids[0], 513);
    d7392_();
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_EQ(flushes[1], std::vector<int>{513});
    EXPECT_EQ(acom_.pending_count, 0);
    d7392_(); /* empty: no call */
    EXPECT_EQ(flushes.size(), 2u);
    // Registering returns the previous function. Passing null also unregisters the recorder, which
    // would otherwise stay in place for later tests.
    EXPECT_EQ(MCS_register_display_fn(nullptr), record_flush);
}

TEST_F(AcomTest, WithoutFlushFunctionAFullStackIsEmptied)
{
    // With no function registered, the 513th push discards the 512 waiting ids instead of flushing
    // them.
    for (int id = 1; id <= 512; ++id)
        d7391_(&id);
    int id = 1000;
    EXPECT_EQ(d7391_(&id), 1);
    EXPECT_EQ(acom_.pending_ids[0], 1000);
    d7390_();
    EXPECT_EQ(acom_.pending_count, 0);
}

TEST_F(AcomTest, RemoveEveryOccurrenceKeepingOrder)
{
    // The id 5 sits at the front and in the middle, so removal has to close two gaps: 5, 7, 5, 9
    // becomes 7, 9.
    for (int id : {5, 7, 5, 9})
        d7391_(&id);
    int five = 5;
    a406_(&five);
    ASSERT_EQ(acom_.pending_count, 2);
    EXPECT_EQ(acom_.pending_ids[0], 7);
    EXPECT_EQ(acom_.pending_ids[1], 9);
    int absent = 3;
    a406_(&absent);
    EXPECT_EQ(acom_.pending_count, 2);
}

TEST_F(AcomTest, CorruptCountInTheBlockIsNeverUsedAsAnIndex)
{
    flushes.clear();
    MCS_register_display_fn(record_flush);
    // A negative count is treated as an empty stack, so the push stores at slot 0 and returns 1.
    acom_.pending_count = -5;
    int id = 8;
    EXPECT_EQ(d7391_(&id), 1);
    EXPECT_EQ(acom_.pending_ids[0], 8);
    // A count above the capacity is reset to 0 rather than searched or flushed; the recorder would
    // otherwise copy far past the array.
    acom_.pending_count = 100000;
    a406_(&id);
    EXPECT_EQ(acom_.pending_count, 0);
    acom_.pending_count = 100000;
    d7392_();
    EXPECT_TRUE(flushes.empty());
    EXPECT_EQ(acom_.pending_count, 0);
    MCS_register_display_fn(nullptr);
}

} // namespace

// C linkage matches the names of functions compiled as C. No header is shared, so these signatures
// must be kept in step with the definitions by hand.
extern "C" double acom_c_console_start(void);
extern "C" int acom_c_numbered_calls(void);
extern "C" int acom_c_arc_intersection(double pair[2]);

namespace {

TEST_F(AcomTest, ConsoleStartFromC)
{
    // Written as a product in the order sys21_ multiplies, so it rounds to the same double; the
    // literal 1e-12 might differ in the last bit.
    EXPECT_EQ(acom_c_console_start(), 1e-10 * 1e-10 * 1e8);
    EXPECT_EQ(EQ_ask_length_squared_tolerance(), 1e-10 * 1e-10);
    EXPECT_NEAR(EQ_ask_length_squared_tolerance(), 1e-20, 1e-35);
    // The digits add up to 1014. The call relies on the tolerances left by the console start
    // above: a gap of 1e-10 passes at 1e-10 but fails at 1e-20. The four roots are -2, -1, 1 and
    // 2.
    EXPECT_EQ(acom_c_numbered_calls(), 1000 * 1 + 100 * 0 + 10 * 1 + 4);
}

TEST_F(AcomTest, ArcIntersectionThroughTheWorkBlockFromC)
{
    // Sets the tolerances before the intersection is computed.
    acom_c_console_start();
    double pair[2] = {0, 0};
    EXPECT_EQ(acom_c_arc_intersection(pair), 2);
    // The parabola is y = x^2 with x = 2s - 1, so y = 0.25 gives x = 0.5 or -0.5, hence s = 0.75
    // or 0.25. The line has the same x, so both parameters agree, and the pair at 0.75 is expected
    // first.
    EXPECT_DOUBLE_EQ(pair[0], 0.75);
    EXPECT_DOUBLE_EQ(pair[1], 0.75);
}

} // namespace
