/*
 * Storage manager reports: usage histograms, the top allocating call sites of tracked areas,
 * and the printed statistics.
 *
 * Histograms. The block walk of sm_check.cpp visits the blocks of one area or of a kind of
 * areas (1 the non-transient areas, 2 the transient area, 4 all); each block's size is what
 * its caller asked for (SM_length) while in use, its payload while free. A size goes to the
 * bucket of the largest lower bound at or below it, found by binary search over the caller's
 * ascending bounds; sizes below the first bound are not counted. The printed histograms use
 * two fixed sets of bounds: 64 linear buckets 4 bytes wide (0 to 255) and 28 exponential ones
 * (0, 4, 8, 16, ... 268435456), and stop at the bucket that holds the largest block.
 *
 * Site tables. A tracked area (SM_start_resource_tracking) has a resource-tracking pool that
 * knows the call stack of each live block. Its site table groups the live blocks by the text
 * of their creation site (exact comparison): per site the block count and the sum of their
 * lengths, at most kMaxSites sites (blocks of further sites are not counted), sorted by bytes,
 * largest first, sites of equal bytes in the order they were found. The top-n list over
 * several areas is a merge of their tables, largest bytes first; equal texts of different
 * areas stay separate entries. Texts handed to the caller are persistent storage-manager blocks
 * that the caller frees with SM_free (copies: the pool's own texts end with the pool).
 *
 * Reports marked "both" are written to standard output and to the system log.
 */
#include <torvo/error.h>
#include <torvo/rsrctrk.h>
#include <torvo/sm.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/error_internal.h"
#include "foundation/sm_internal.h"

namespace {

constexpr int kMaxSites = SM_MAX_TOP_SITES;
constexpr int kLinearBuckets = 64;
constexpr int kExponentialBuckets = 28;
constexpr const char *kUnknownName = "** Unknown name **";

/* One site of a site table or of a top-n list. */
struct Site {
    int count = 0;
    int64_t bytes = 0;
    char *text = nullptr; /* storage-manager block */
};

int clamp_int(int64_t v) { return v > INT_MAX ? INT_MAX : int(v); }

/* Formats a line and writes it to standard output and to the system log. */
void both(const char *format, ...) KV_PRINTF(1, 2);
void both(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), size_t(n) + 1, format, args);
    va_end(args);
    std::fputs(text.c_str(), stdout);
    ERROR_lprintf("%s", text.c_str());
}

/* The histogram of block sizes (see the module comment). area >= 0 walks that area alone
   (kind 4), -2 the areas of the kind. Counts 0..n-1 are cleared and the largest is -1 when
   the kind or which is bad (reported), else the largest size found (0 without blocks). */
void usage_histogram(int area, int n, const int *bounds, long *counts, long *largest, int kind, int which)
{
    for (int i = 0; i < n; ++i)
        counts[i] = 0;
    *largest = -1;
    if (kind != 1 && kind != 2 && kind != 4) {
        sm::report(SM_ERR_BAD_TYPE, nullptr, kind);
        return;
    }
    if (which < 1 || which > 3) {
        sm::report(SM_ERR_BAD_STATE, nullptr, which);
        return;
    }
    sm::Walk w;
    if (!SM__walk_init(&w, kind, which, area))
        return;
    *largest = 0;
    while (char *p = static_cast<char *>(SM__walk_next(&w))) {
        int32_t h = sm::header(p);
        long size = h > 0 ? long(h) : long(-int64_t(h) - sm::state.areas[w.area].extra);
        *largest = std::max(*largest, size);
        if (n >= 1 && size >= bounds[0]) {
            int lo = 0, hi = n;
            while (hi != lo + 1) {
                int mid = (lo + hi) / 2;
                if (bounds[mid] > size)
                    hi = mid;
                else
                    lo = mid;
            }
            ++counts[lo];
        }
    }
}

/* Prints one histogram with the fixed bounds (linear or exponential). */
void print_histogram(FILE *stream, SM_print_fn_t print, int area, bool linear, int kind, int which)
{
    int bounds[kLinearBuckets];
    long counts[kLinearBuckets];
    int n = linear ? kLinearBuckets : kExponentialBuckets;
    for (int i = 0; i < n; ++i)
        bounds[i] = linear ? 4 * i : (i == 0 ? 0 : 1 << (i + 1));
    long largest = -1;
    usage_histogram(area, n, bounds, counts, &largest, kind, which);

    const char *name = nullptr;
    if (area >= 0) {
        sm::Area *a = sm::area_at(area);
        name = a ? SM_ask_area_name(area) : nullptr;
        if (!name)
            name = kUnknownName;
    } else {
        name = kind == 1 ? "Persistent" : "Transient";
    }
    print(stream, "%s %s memory\n", name, which == 1 ? "in use" : "free");
    int i = 0;
    for (; i < n - 1 && largest > long(bounds[i + 1]) - 1; ++i) {
        print(stream, "%7d-%7d: %4ld ", bounds[i], bounds[i + 1] - 1, counts[i]);
        if (i % 4 == 3)
            print(stream, "\n");
    }
    print(stream, "%7d-%7ld: %4ld\n\n", bounds[i], largest, counts[i]);
}

/* The four histograms of an area (or of a kind, area -2): linear and exponential, in use and
   free. */
void print_four_histograms(FILE *stream, SM_print_fn_t print, int area, int kind)
{
    print_histogram(stream, print, area, true, kind, 1);
    print_histogram(stream, print, area, false, kind, 1);
    print_histogram(stream, print, area, true, kind, 2);
    print_histogram(stream, print, area, false, kind, 2);
}

/* The site table of one tracked area; empty for an area without tracking pool. */
std::vector<Site> area_top_sites(int area)
{
    std::vector<Site> sites;
    sm::Area *a = sm::area_at(area);
    if (!a || !a->tracking)
        return sites;
    struct Visit {
        std::vector<Site> *sites;
    } visit{&sites};
    sites.reserve(kMaxSites);
    RSRCTRK_for_all_live_resources(
        a->tracking,
        [](RSRCTRK_pool *pool, const void *address, void *data) {
            auto &table = *static_cast<Visit *>(data)->sites;
            char *text = nullptr;
            RSRCTRK_ask_creation_site(pool, address, &text);
            if (!text)
                return;
            for (Site &s : table)
                if (std::strcmp(s.text, text) == 0) {
                    ++s.count;
                    s.bytes += SM_length(address);
                    SM_free(text);
                    return;
                }
            if (int(table.size()) >= kMaxSites) {
                SM_free(text);
                return;
            }
            table.push_back(Site{1, SM_length(address), text});
        },
        &visit);
    std::stable_sort(sites.begin(), sites.end(), [](const Site &x, const Site &y) { return x.bytes > y.bytes; });
    return sites;
}

bool area_of_kind(const sm::Area &a, int kind)
{
    return kind == 4 || (kind == 2 && a.transient) || (kind == 1 && !a.transient);
}

/* The merged top-n list of the tracked areas of a kind (4 all, 2 transient, 1 the others). */
std::vector<Site> top_sites(int n, int kind)
{
    std::vector<Site> list;
    if (n <= 0 || (kind != 1 && kind != 2 && kind != 4))
        return list;
    for (int i = SM_next_area(-1); i >= 0; i = SM_next_area(i)) {
        sm::Area *a = sm::area_at(i);
        if (!a || !a->tracking || !area_of_kind(*a, kind))
            continue;
        for (Site &s : area_top_sites(i)) {
            if (int(list.size()) >= n && s.bytes <= list.back().bytes) {
                SM_free(s.text);
                continue;
            }
            auto at = std::find_if(list.begin(), list.end(), [&](const Site &e) { return e.bytes < s.bytes; });
            list.insert(at, s);
            if (int(list.size()) > n) {
                SM_free(list.back().text);
                list.pop_back();
            }
        }
    }
    return list;
}

void clear_out(int n, char **sites, int *counts, int *bytes)
{
    for (int i = 0; i < n; ++i) {
        sites[i] = nullptr;
        counts[i] = 0;
        bytes[i] = 0;
    }
}

/* Hands a list to the caller. The texts move into the persistent area: made in the tracking
   pool's own area, they would die with the pool when tracking stops. */
void store_out(const std::vector<Site> &list, char **sites, int *counts, int *bytes)
{
    for (size_t i = 0; i < list.size(); ++i) {
        sites[i] = SM_string_copy_persistent(list[i].text);
        SM_free(list[i].text);
        counts[i] = list[i].count;
        bytes[i] = clamp_int(list[i].bytes);
    }
}

/* Prints the sites of a top list (both), freeing their texts, up to the first with count 0. */
void print_sites(int n, char **sites, const int *counts, const int *bytes)
{
    for (int i = 0; i < n && counts[i] != 0; ++i) {
        char *text = sites[i];
        if (!text)
            continue;
        for (const char *line = text; *line;) {
            const char *end = std::strchr(line, '\n');
            if (!end)
                break;
            both("    %.*s\n", int(end - line), line);
            line = end + 1;
        }
        both(" %d blocks (%d bytes)\n\n", counts[i], bytes[i]);
        SM_free(text);
        sites[i] = nullptr;
    }
}

void print_top_allocators(bool in_area, int which)
{
    char *sites[kMaxSites];
    int counts[kMaxSites];
    int bytes[kMaxSites];
    if (in_area)
        SM_ask_top_allocators_in_area(kMaxSites, sites, counts, bytes, which);
    else
        SM_ask_top_allocators(kMaxSites, sites, counts, bytes, which);
    both("\n");
    both("****************************\n");
    both("* Reporting top allocators *\n");
    both("****************************\n");
    both("\n");
    print_sites(kMaxSites, sites, counts, bytes);
    both("\n");
    both("****************************\n");
    both("* End top allocators report*\n");
    both("****************************\n");
    both("\n");
}

/* The seven lines of one group of a statistics record (words 1..7 or 8..14). */
void print_group(FILE *stream, SM_print_fn_t print, const char *label, const uint32_t *w, bool with_max_in_use)
{
    if (with_max_in_use)
        print(stream, "# %s max bytes in use %lu\n", label, (unsigned long)w[5]);
    print(stream, "# %s bytes in use %lu\n", label, (unsigned long)w[0]);
    print(stream, "# %s bytes with overhead %lu\n", label, (unsigned long)w[1]);
    print(stream, "# %s max bytes from BSM %lu\n", label, (unsigned long)w[6]);
    print(stream, "# %s bytes from BSM %lu\n", label, (unsigned long)w[2]);
    print(stream, "# %s allocs %lu\n", label, (unsigned long)w[3]);
    print(stream, "# %s frees %lu\n", label, (unsigned long)w[4]);
}

const uint32_t *words_of(const SM_statistics_t &s) { return reinterpret_cast<const uint32_t *>(&s); }

} // namespace

extern "C" {

KV_API void SM_ask_current_usage(int n, const int *bounds, long *counts, long *largest, int kind, int which)
{
    usage_histogram(SM_ANY_AREA, n, bounds, counts, largest, kind, which);
}

KV_API void SM_ask_area_current_usage(int area, int n, const int *bounds, long *counts, long *largest, int which)
{
    if (!sm::area_at(area)) {
        for (int i = 0; i < n; ++i)
            counts[i] = 0;
        *largest = -1;
        sm::report(SM_ERR_INVALID_AREA, nullptr, area);
        return;
    }
    usage_histogram(area, n, bounds, counts, largest, 4, which);
}

KV_API void SM_ask_top_allocators_in_area(int n, char **sites, int *counts, int *bytes, int area)
{
    kv::boundary([&] {
        clear_out(n, sites, counts, bytes);
        store_out(area_top_sites(area), sites, counts, bytes);
    });
}

KV_API void SM_ask_top_allocators(int n, char **sites, int *counts, int *bytes, int kind)
{
    kv::boundary([&] {
        clear_out(n, sites, counts, bytes);
        store_out(top_sites(n, kind), sites, counts, bytes);
    });
}

KV_API void SM_custom_print_statistics(FILE *stream, SM_print_fn_t print)
{
    SM_statistics_t all;
    SM_ask_statistics(&all);
    const uint32_t *w = words_of(all);
    print(stream, "Storage manager statistics\n");
    print(stream, "==========================\n");
    print_group(stream, print, "persistent", w, true);
    print_group(stream, print, "transient", w + 7, true);
    for (int i = SM_next_area(-1); i >= 0; i = SM_next_area(i)) {
        const char *name = SM_ask_area_name(i);
        print(stream, "Area %d %s\n", i, name ? name : kUnknownName);
        print(stream, "======================\n");
        SM_statistics_t s;
        SM_ask_area_statistics(i, &s);
        const uint32_t *aw = words_of(s);
        if (aw[3] == 0)
            print_group(stream, print, "transient", aw + 7, true);
        else
            print_group(stream, print, "persistent", aw, false);
    }
    print_four_histograms(stream, print, SM_ANY_AREA, 1);
    print_four_histograms(stream, print, SM_ANY_AREA, 2);
}

KV_API void SM_print_statistics(void) { SM_custom_print_statistics(stdout, std::fprintf); }

KV_API void SM_custom_print_area_statistics(FILE *stream, SM_print_fn_t print, int area)
{
    if (!sm::area_at(area)) {
        sm::report(SM_ERR_INVALID_AREA, nullptr, area);
        return;
    }
    print_four_histograms(stream, print, area, 4);
}

KV_API void SM_print_terse_statistics(void)
{
    SM_statistics_t s;
    SM_ask_statistics(&s);
    both("Storage manager, bytes in use: %lu persistent %lu transient\n",
         (unsigned long)s.persistent_bytes_in_use, (unsigned long)s.transient_bytes_in_use);
}

KV_API void SM_print_top_allocators(int kind) { print_top_allocators(false, kind); }

KV_API void SM_print_top_allocators_in_area(int area) { print_top_allocators(true, area); }

KV_API void SM_print_top_transient_users(int n)
{
    SM_statistics_t s;
    SM_ask_statistics(&s);
    both("\n");
    both("*******************************************\n");
    both("* Reporting top users of Transient Memory\n");
    both("* (These are often memory leaks!!)\n");
    both("* Total transient bytes in use: %lu \n", (unsigned long)s.transient_bytes_in_use);
    both("*******************************************\n");
    both("\n");
    int top = std::clamp(n, 0, kMaxSites);
    char *sites[kMaxSites];
    int counts[kMaxSites];
    int bytes[kMaxSites];
    SM_ask_top_allocators(top, sites, counts, bytes, 2);
    print_sites(top, sites, counts, bytes);
    both("***************************************\n");
    both("* End top transient allocators report\n");
    both("***************************************\n");
    both("\n");
}

} // extern "C"
