/*
 * Output codes from numeric code values (used by the upgrade of older machine data).
 *
 * kSources lists, for the output code entries 1..500 that have one, the integer or real entry that
 * held the code's number; a run n..m takes consecutive source entries. A number of -1 means that
 * the control has no such code: the code becomes not valid and keeps its text. Otherwise a G code
 * is written in the G format of its functional group (group + 30, with groups 1, 18 and 20 using
 * format 32 and group 19 format 41), an M code in format 31, and a code of another type becomes
 * blank and not valid. The tool change and tool adjust groups (17, 18, 20), whose codes LOAD and
 * TURRET share, are derived by the same rule as those two editors use when left.
 *
 * Robustness: a group whose format number would fall outside 1..75 uses the G format 32; sums and
 * differences of entry values wrap at 32 bits.
 */
#include "machine_data/model/confun.h"

#include "machine_data/model/mdnames.h"
#include "machine_data/model/mdnum.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/outseq.h"
#include "machine_data/model/wafmt.h"

using namespace md::names;

using md::I;
using md::Lt;
using md::R;

namespace {

struct Source {
    int first, last; // output code entries
    char kind;       // 'I' integer entry, 'R' real entry
    int entry;       // source of `first`; the others follow
};

// The entries that held the numbers of the output codes in older machine data.
constexpr Source kSources[] = {
    {1, 2, 'R', 7},        {3, 4, 'R', 858},      {5, 6, 'R', 921},      {7, 8, 'R', 917},
    {9, 9, 'R', 915},      {10, 10, 'R', 919},    {11, 11, 'R', 916},    {12, 12, 'R', 920},
    {13, 13, 'R', 1081},   {15, 15, 'R', 1082},   {16, 16, 'I', 29},     {17, 17, 'R', 845},
    {18, 54, 'I', 18},     {55, 58, 'R', 80},     {59, 68, 'I', 1404},   {69, 69, 'R', 1205},
    {100, 100, 'R', 72},   {101, 101, 'R', 71},   {102, 102, 'R', 70},   {103, 104, 'R', 5},
    {105, 105, 'R', 4},    {106, 106, 'R', 1203}, {107, 107, 'R', 106},  {108, 108, 'R', 68},
    {109, 109, 'R', 67},   {110, 110, 'R', 69},   {111, 113, 'I', 1388}, {114, 115, 'R', 45},
    {116, 116, 'R', 64},   {117, 117, 'R', 66},   {118, 119, 'I', 1711}, {120, 121, 'R', 118},
    {122, 122, 'R', 899},  {123, 125, 'R', 896},  {126, 126, 'I', 1335}, {127, 127, 'I', 1331},
    {128, 128, 'I', 1329}, {129, 129, 'I', 1333}, {130, 130, 'I', 1336}, {131, 131, 'I', 1332},
    {132, 132, 'I', 1330}, {133, 133, 'I', 1334}, {154, 154, 'R', 24},   {155, 155, 'R', 23},
    {156, 159, 'R', 25},   {160, 160, 'R', 22},   {161, 161, 'R', 21},   {162, 162, 'I', 1296},
    {163, 163, 'I', 1294}, {164, 164, 'I', 1297}, {165, 165, 'I', 1295}, {166, 175, 'R', 1160},
    {176, 181, 'I', 1317}, {186, 191, 'I', 1323}, {200, 201, 'R', 928},  {202, 203, 'R', 1079},
    {204, 204, 'R', 60},   {205, 205, 'R', 1077}, {206, 207, 'R', 841},  {208, 208, 'R', 844},
    {209, 209, 'R', 843},  {210, 210, 'I', 1675}, {211, 211, 'I', 1677}, {212, 212, 'I', 1679},
    {213, 213, 'I', 1681}, {214, 214, 'I', 1683}, {215, 215, 'R', 1194}, {216, 216, 'R', 1196},
    {217, 218, 'R', 37},   {219, 222, 'R', 52},   {223, 223, 'R', 114},  {224, 224, 'R', 113},
    {225, 226, 'R', 933},  {227, 238, 'R', 900},  {239, 241, 'R', 57},   {242, 242, 'R', 63},
    {243, 243, 'R', 75},   {244, 244, 'R', 73},   {245, 245, 'R', 76},   {246, 249, 'R', 108},
    {252, 252, 'R', 851},  {253, 258, 'R', 1187}, {259, 259, 'I', 948},  {260, 262, 'R', 938},
    {263, 264, 'R', 930},  {265, 266, 'R', 949},  {267, 267, 'I', 1176}, {268, 268, 'I', 1178},
    {269, 269, 'R', 1087}, {270, 270, 'R', 1138}, {271, 271, 'R', 1209}, {272, 272, 'R', 18},
    {273, 282, 'I', 1414}, {400, 400, 'I', 1676}, {401, 401, 'I', 1678}, {402, 402, 'I', 1680},
    {403, 404, 'I', 1682}, {405, 405, 'R', 1195}, {406, 410, 'R', 1197}, {411, 411, 'R', 47},
    {412, 412, 'R', 65},   {413, 413, 'R', 914},  {414, 417, 'R', 98},   {418, 418, 'R', 104},
    {419, 419, 'R', 103},  {420, 420, 'R', 105},  {421, 421, 'R', 925},  {422, 424, 'R', 935},
    {426, 428, 'R', 1085}, {429, 429, 'R', 1091}, {430, 430, 'R', 1138}, {431, 431, 'R', 1208},
    {432, 432, 'R', 29},   {433, 433, 'I', 1175}, {434, 434, 'I', 1177}, {435, 435, 'I', 1179},
    {436, 436, 'I', 1210}, {437, 438, 'I', 1212},
};

struct ConfunState {
    confun_layout_fn layout;
};
ConfunState st{};

inline int32_t &validity(int n) { return I(kCodeValid + n); }
inline int32_t &group_validity(int g) { return I(kGroupValid + g); }

void text_of(int format, double value, int n)
{
    const int32_t k = format, code = n;
    ut530_(&k, &value, &code);
}

// The G format of a functional group.
int g_format(int32_t group)
{
    long long f = static_cast<long long>(group) + 30;
    if (f == 31 || f == 48 || f == 50)
        f = MD_FORMAT_G;
    else if (f == 49)
        f = 41;
    if (f < 1 || f > MD_NFORMATS)
        f = MD_FORMAT_G;
    return static_cast<int>(f);
}

void convert_code(int n, double v)
{
    if (v == -1.0) {
        validity(n) = 0;
        return;
    }
    const int32_t type = I(kCodeType + n);
    if (type == 1) {
        validity(n) = 1;
        text_of(g_format(I(kCodeGroup + n)), v, n);
    } else if (type == 2) {
        validity(n) = 1;
        text_of(MD_FORMAT_M, v, n);
    } else {
        validity(n) = 0;
        md::C(kCodeText + n).set("");
        I(kCodeLength + n) = 0;
    }
}

int32_t two_minus(long long entry) { return md::wrap_sub(2, I(entry)); }
int32_t minus_one(long long entry) { return md::wrap_sub(I(entry), 1); }

} // namespace

extern "C" {

confun_layout_fn confun_set_layout(confun_layout_fn fn)
{
    confun_layout_fn old = st.layout;
    st.layout = fn;
    return old;
}

void confun_(void)
{
    // 1. Production centre.
    if (I(kCentreFlag) == 1)
        for (int k = 0; k < 4; ++k)
            I(1675 + k) = I(1388 + k);

    // 2. Every code with a source.
    for (const Source &s : kSources)
        for (int n = s.first; n <= s.last; ++n) {
            const int e = s.entry + (n - s.first);
            convert_code(n, s.kind == 'I' ? static_cast<double>(I(e)) : R(e));
        }

    // 3. Event codes.
    if (Lt(kEventCodes)) {
        static constexpr int kCodes[6] = {3, 4, 7, 8, 5, 6};
        static constexpr int kEntries[6] = {858, 859, 917, 918, 921, 922};
        for (int i = 0; i < 6; ++i)
            text_of(41, R(kEntries[i]), kCodes[i]);
        validity(430) = 0;
    }

    // 4.
    if (Lt(kRangeWithDir)) {
        validity(123) = 0;
        validity(124) = 0;
    }

    // 5. Spindle direction with range.
    for (int i = 1; i <= 10; ++i) {
        double range;
        int32_t valid;
        if (Lt(kRangeWithDir) && i <= I(kSpindleRanges)) {
            range = R(kFrnFactor + i);
            valid = 1;
        } else {
            range = 10.0 * i;
            valid = 0;
        }
        text_of(MD_FORMAT_M, R(kDirClw) + range, 133 + i);
        text_of(MD_FORMAT_M, R(kDirCclw) + range, 143 + i);
        validity(133 + i) = valid;
        validity(143 + i) = valid;
    }

    // 6. Tool change by G code.
    if (I(kToolChangeCodes) == 2) {
        I(kCodeType + 239) = 1;
        validity(239) = 1;
        text_of(MD_FORMAT_G, R(57), 239);
    }

    // 7. Functional group validities.
    static constexpr int kGroupEntries[9] = {910, 909, 911, 912, 913, 914, 915, 916, 917};
    for (int g = 1; g <= 9; ++g)
        group_validity(g) = two_minus(kGroupEntries[g - 1]);
    group_validity(10) = two_minus(918);
    group_validity(19) = two_minus(919);
    group_validity(11) = (I(kSpindlValid) == 1 && Lt(kSpindleDirByMCode) && !Lt(kSpindleDirOffTape)) ? 1 : 0;
    if (I(kSpindlValid) != 1)
        I(kFmtValid + 25) = 2;
    group_validity(12) = I(kCoolntValid) == 1 ? 1 : 0;
    group_validity(13) =
        (I(kRotateValid) == 1 && I(kRotaryPlane + 1) != 0 && I(kRotaryDirection + 1) == 3) ? 1 : 0;
    group_validity(14) =
        (I(kRotateValid) == 1 && I(kRotaryPlane + 2) != 0 && I(kRotaryDirection + 2) == 3) ? 1 : 0;
    group_validity(15) = (I(kSpindlValid) == 1 && I(kRangeWord) == 1 && Lt(kRangeByMCode)) ? 1 : 0;
    group_validity(16) = (I(kTurretValid) == 1 && Lt(kIndexByMCode)) ? 1 : 0;
    md::derive_tool_groups(); // 17, 18 and 20, as LOAD and TURRET derive them when left

    // 8. Feed rate mode codes: odd values are valid.
    for (int i = 0; i < 3; ++i)
        validity(103 + i) = (I(987 + i) & 1) != 0 ? 1 : 0;

    // 9. Modalities (1 not modal, 0 modal).
    const int32_t m3 = minus_one(1033);
    for (int n : {3, 4, 7, 8})
        I(kCodeModality + n) = m3;
    const int32_t m1 = minus_one(1669);
    for (int n : {1, 9, 10, 13, 14, 15, 16})
        I(kCodeModality + n) = m1;
    const int32_t m2 = minus_one(1670);
    for (int n : {2, 11, 12})
        I(kCodeModality + n) = m2;
    for (int i = 0; i < 3; ++i) {
        I(kCodeModality + 100 + i) = minus_one(1751 - i);
        validity(100 + i) = two_minus(1400 - i);
    }

    // 10. Tool collet and cutter compensation type codes.
    for (int i = 0; i < 3; ++i) {
        const int32_t collet = I(kSelectCollet + i), comp = I(kCutcomLinearWord + i);
        if (collet == 1)
            validity(260 + i) = 1;
        else if (collet == 2 || collet == 3)
            validity(260 + i) = 0;
        if (comp == 1)
            validity(422 + i) = 1;
        else if (comp == 2 || comp == 3)
            validity(422 + i) = 0;
    }

    // 11. Default output order, then the listing layout.
    vldmap_();
    if (st.layout)
        st.layout();
}

} // extern "C"
