/*
 * Machine data arrays: the storage of one machine's data for a session, its defaults image, the
 * character entry start table and the run-time blocks, with checked accessors.
 *
 * How it works. Each block is one static C struct of the exact shape that the files and the
 * Fortran-style routines expect. The widths of the 1109 character entries are constant data; the
 * start of every entry is computed from them at compile time (kStarts), and intchr_ copies that
 * table into chrcom_. Accessors compute the element's address from the entry number; a number
 * outside its array is redirected to a scratch element that is cleared before it is handed out,
 * so a bad number reads as zero or an empty field and its writes are lost. At checking level 1
 * and above such an access is an internal error instead: no code may compute an entry number
 * outside its array, whatever a loaded file holds.
 *
 * Invariants: kStarts[1] = 1, kStarts[1110] = 24,965; the character area is 29,069 characters; the
 * defaults image has the same shapes as the working arrays.
 */
#include "machine_data/model/mdarrays.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include <torvo/mach.h>

#include "foundation/error_internal.h"

extern "C" {
md_icomon_t icomon_;
md_rcomon_t rcomon_;
md_mcomon_t mcomon_;
md_lcomon_t lcomon_;
md_ccomon_t ccomon_;
md_chrcom_t chrcom_;
md_hcomon_t hcomon_;
md_imdfcm_t imdfcm_;
md_rmdfcm_t rmdfcm_;
md_lmdfcm_t lmdfcm_;
md_cmdfcm_t cmdfcm_;
md_revcom_t revcom_;
md_iclrdt_t iclrdt_;
md_filenm_t filenm_;
md_headr1_t headr1_;
md_headr2_t headr2_;
md_timdt_t timdt_;
md_tur1_t tur1_;
md_tur2_t tur2_;
md_rppmsc_t rppmsc_;
md_ppmsc2_t ppmsc2_;
md_lppmsc_t lppmsc_;
md_isorel_t isorel_;
}

static_assert(sizeof(md_icomon_t) == 4 * MD_NI);
static_assert(sizeof(md_rcomon_t) == 8 * MD_NR);
static_assert(sizeof(md_lcomon_t) == 4 * MD_NL);
static_assert(sizeof(md_ccomon_t) == MD_C_AREA);
static_assert(sizeof(md_hcomon_t) == MD_NH * MD_H_WIDTH);
static_assert(sizeof(md_cmdfcm_t) == MD_C_AREA + 2 * MD_NAME_LEN);
static_assert(sizeof(md_rmdfcm_t) == 8 * (MD_NR + MD_NM));
static_assert(sizeof(md_headr1_t) == 66 + 3 + 50);
static_assert(MD_SPARE2_POS + MD_SPARE2_LEN - 1 == MD_C_AREA);
static_assert(MD_SPARE1_POS + MD_SPARE1_LEN == MD_SPARE2_POS);

namespace {

struct WidthRange {
    int first, last, width;
};

// Widths of the character entries.
constexpr WidthRange kWidths[] = {
    {1, 3, 132},     {4, 4, 10},      {5, 5, 6},       {6, 6, 50},      {7, 7, 132},
    {8, 8, 3},       {9, 83, 12},     {84, 84, 1},     {85, 85, 7},     {86, 86, 5},
    {87, 89, 1},     {90, 94, 12},    {95, 104, 24},   {105, 110, 12},  {111, 111, 3},
    {112, 112, 9},   {113, 187, 5},   {188, 316, 12},  {317, 341, 5},   {342, 417, 12},
    {418, 418, 24},  {419, 420, 4},   {421, 422, 24},  {423, 423, 1},   {424, 424, 25},
    {425, 484, 66},  {485, 488, 24},  {489, 490, 6},   {491, 492, 66},  {493, 493, 25},
    {494, 1093, 24}, {1094, 1094, 240}, {1095, 1105, 80}, {1106, 1106, 1}, {1107, 1108, 80},
    {1109, 1109, 95},
};

constexpr std::array<int32_t, MD_NC + 2> make_starts()
{
    std::array<int32_t, MD_NC + 2> s{};
    s[1] = 1;
    int n = 1;
    for (const WidthRange &r : kWidths) {
        if (r.first != n)
            throw "character widths leave a gap";
        for (; n <= r.last; ++n)
            s[n + 1] = s[n] + r.width;
    }
    if (n != MD_NC + 1)
        throw "character widths do not cover C(1..1109)";
    return s;
}

constexpr std::array<int32_t, MD_NC + 2> kStarts = make_starts();
static_assert(kStarts[1] == 1 && kStarts[MD_NC + 1] == MD_C_END);
static_assert(kStarts[494] == 9189 && kStarts[1094] == 23589);

struct ArraysState {
    long long strays;
    int32_t sink_i;
    double sink_d;
    char sink_c[1];
};
ArraysState st{};

/* A stray access: entry n of the array named by kind lies outside it. At checking level 1 and
   above it is an internal error (some code computed a wrong entry number); otherwise it is
   counted and answered from a scratch element. */
void note_stray(char kind, long long n)
{
    ++st.strays;
    if (MACH__checking_level >= 1)
        KV_INTERNAL("machine data entry %c(%lld) lies outside its array", kind, n);
}

template <class T>
T &stray(T &sink, T zero, char kind, long long n)
{
    note_stray(kind, n);
    sink = zero;
    return sink;
}

md::Field stray_field(char kind, long long n)
{
    note_stray(kind, n);
    return md::Field{st.sink_c, 0};
}

} // namespace

extern "C" void intchr_(void)
{
    for (int n = 1; n <= MD_NC + 1; ++n)
        chrcom_.start[n - 1] = kStarts[n];
}

extern "C" void intmdf_(void)
{
    std::memcpy(imdfcm_.i, icomon_.i, sizeof icomon_.i);
    std::memcpy(rmdfcm_.r, rcomon_.r, sizeof rcomon_.r);
    std::memcpy(rmdfcm_.m, mcomon_.m, sizeof mcomon_.m);
    std::memcpy(lmdfcm_.l, lcomon_.l, sizeof lcomon_.l);
    std::memcpy(cmdfcm_.c, ccomon_.c, sizeof ccomon_.c);
}

extern "C" void rstmdf_(void)
{
    md::renew_data();
    std::memcpy(icomon_.i, imdfcm_.i, sizeof icomon_.i);
    std::memcpy(rcomon_.r, rmdfcm_.r, sizeof rcomon_.r);
    std::memcpy(mcomon_.m, rmdfcm_.m, sizeof mcomon_.m);
    std::memcpy(lcomon_.l, lmdfcm_.l, sizeof lcomon_.l);
    std::memcpy(ccomon_.c, cmdfcm_.c, sizeof ccomon_.c);
}

namespace md {

namespace {
unsigned long long generation = 0;
}

void renew_data() { ++generation; }

unsigned long long data_generation() { return generation; }

void make_present(void *p, size_t n)
{
    static const uintptr_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return static_cast<uintptr_t>(size > 0 ? size : 4096);
    }();
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    if (last <= first)
        return;
#if defined(MADV_POPULATE_WRITE)
    madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

void make_arrays_present()
{
    make_present(&icomon_, sizeof icomon_);
    make_present(&rcomon_, sizeof rcomon_);
    make_present(&mcomon_, sizeof mcomon_);
    make_present(&lcomon_, sizeof lcomon_);
    make_present(&ccomon_, sizeof ccomon_);
    make_present(&hcomon_, sizeof hcomon_);
    make_present(&imdfcm_, sizeof imdfcm_);
    make_present(&rmdfcm_, sizeof rmdfcm_);
    make_present(&lmdfcm_, sizeof lmdfcm_);
    make_present(&cmdfcm_, sizeof cmdfcm_);
}

int c_width(long long n) { return valid_c(n) ? kStarts[n + 1] - kStarts[n] : 0; }
int c_start(long long n) { return valid_c(n) ? kStarts[n] : 0; }

void Field::set(std::string_view text) const
{
    size_t k = text.size() < static_cast<size_t>(w) ? text.size() : static_cast<size_t>(w);
    if (k)
        std::memmove(p, text.data(), k);
    if (static_cast<size_t>(w) > k)
        std::memset(p + k, ' ', w - k);
}

std::string_view Field::trimmed() const
{
    int n = w;
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return {p, static_cast<size_t>(n)};
}

bool Field::equals(std::string_view text) const
{
    size_t n = text.size() > static_cast<size_t>(w) ? text.size() : static_cast<size_t>(w);
    for (size_t i = 0; i < n; ++i) {
        char a = i < static_cast<size_t>(w) ? p[i] : ' ';
        char b = i < text.size() ? text[i] : ' ';
        if (a != b)
            return false;
    }
    return true;
}

bool Field::blank() const
{
    for (int i = 0; i < w; ++i)
        if (p[i] != ' ')
            return false;
    return true;
}

bool valid_c(long long n) { return n >= 1 && n <= MD_NC; }
bool valid_h(long long n) { return n >= 1 && n <= MD_NH; }

int32_t &stray_i(char kind, long long n) { return stray(st.sink_i, 0, kind, n); }
double &stray_d(char kind, long long n) { return stray(st.sink_d, 0.0, kind, n); }

Field C(long long n)
{
    if (!valid_c(n))
        return stray_field('C', n);
    return Field{ccomon_.c + kStarts[n] - 1, kStarts[n + 1] - kStarts[n]};
}

Field H(long long n)
{
    if (!valid_h(n))
        return stray_field('H', n);
    return Field{hcomon_.h[n - 1], MD_H_WIDTH};
}

int32_t &DI(long long n) { return valid_i(n) ? imdfcm_.i[n - 1] : stray(st.sink_i, 0, 'I', n); }
double &DR(long long n) { return valid_r(n) ? rmdfcm_.r[n - 1] : stray(st.sink_d, 0.0, 'R', n); }
double &DM(long long n) { return valid_m(n) ? rmdfcm_.m[n - 1] : stray(st.sink_d, 0.0, 'M', n); }
int32_t &DL(long long n) { return valid_l(n) ? lmdfcm_.l[n - 1] : stray(st.sink_i, 0, 'L', n); }

Field DC(long long n)
{
    if (!valid_c(n))
        return stray_field('C', n);
    return Field{cmdfcm_.c + kStarts[n] - 1, kStarts[n + 1] - kStarts[n]};
}

Field c_area(long long pos, long long len)
{
    if (pos < 1 || pos > MD_C_AREA || len < 0)
        return stray_field('C', pos);
    if (len > MD_C_AREA - pos + 1)
        len = MD_C_AREA - pos + 1;
    return Field{ccomon_.c + pos - 1, static_cast<int>(len)};
}

Field eob_text() { return c_area(MD_EOB_POS, 5); }
Field lf_text() { return c_area(MD_LF_POS, 4); }
Field cr_text() { return c_area(MD_CR_POS, 4); }

long long stray_count() { return st.strays; }

} // namespace md
