// Storage manager reports: usage histograms, site tables of tracked areas and their merge, and
// the printed reports with their exact texts and destinations.
//
// Call sites are told apart by routine name, so each site of these tests is its own routine:
// alloc_site<N> allocates one block and is never inlined or tail-called, so that it stands in
// the creation stack of its block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <torvo/error.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "foundation/error_internal.h"
#include "tests/tools/kv_test_support.h"

namespace {

// Checks the storage manager's reports by allocating blocks of known sizes from known routines and
// comparing histograms, site tables and printed texts with expected values. alloc_at turns a
// run-time number into a call of the matching alloc_site routine, site_number reads that number
// back from a reported site text, and Top holds the result arrays. Custom prints collect in one
// shared string that the fixture empties before each of its tests; other reports are read back
// from captured standard output or from a temporary log file. Where sites are expected, tracking
// starts before the blocks are allocated.
volatile int last_site = -1;

template <int N>
__attribute__((noinline)) void *alloc_site(int area, int size)
{
    last_site = N; /* distinct code, so that the compiler never folds two sites into one */
    // The two system areas have allocation calls of their own; other area numbers go through
    // SM_alloc_in_area. Because one routine serves them all, the same site can own blocks in
    // different areas, which the merge test relies on.
    void *p = area == SM_TRANSIENT_AREA    ? SM_alloc(size)
              : area == SM_PERSISTENT_AREA ? SM_alloc_persistent(size)
                                           : SM_alloc_in_area(area, size);
    asm volatile("" : : "r"(p) : "memory"); /* no tail call: keep this frame on the stack */
    return p;
}

/* The routine name alloc_site<N> as it appears in a creation-site text. */
std::string site_name(int n) { return "alloc_site<" + std::to_string(n) + ">"; }

/* alloc_site<N>(area, size) for N chosen at run time, N below 256. */
template <int... N>
void *alloc_at_impl(int n, int area, int size, std::integer_sequence<int, N...>)
{
    // The fold compares n with each N in turn and || stops at the first match, so at most one
    // block is allocated: for n = 7 the values 0 to 6 fail and alloc_site<7> runs. The comma with
    // true ends the search whatever pointer came back. An n outside the sequence allocates nothing
    // and gives null.
    void *p = nullptr;
    ((n == N ? (p = alloc_site<N>(area, size), true) : false) || ...);
    return p;
}
void *alloc_at(int n, int area, int size)
{
    // Instantiates alloc_site<0> to alloc_site<255>; a test that needs a higher site number has to
    // raise this bound, or it gets null back.
    return alloc_at_impl(n, area, size, std::make_integer_sequence<int, 256>{});
}

/* The N of the alloc_site<N> line of a site text, -1 when there is none. */
int site_number(const char *text)
{
    // The first alloc_site line in the text decides. atoi stops at the closing bracket, so
    // "alloc_site<23>" gives 23.
    const char *at = std::strstr(text, "alloc_site<");
    return at ? std::atoi(at + std::strlen("alloc_site<")) : -1;
}

/* The lines of a custom print (kvtest::print_stream collects them). */
std::string &printed = kvtest::printed();

// Result arrays for one site query, and owner of the texts it returns. The pointer value 1 and the
// counts of -1 mark entries that the query has not written, which keeps them apart from the null
// and 0 of an entry written as empty.
struct Top {
    std::vector<char *> sites;
    std::vector<int> counts, bytes;
    explicit Top(int n) : sites(size_t(n), reinterpret_cast<char *>(1)), counts(size_t(n), -1), bytes(size_t(n), -1) {}
    ~Top()
    {
        // The caller has to free the site texts. Entries still holding the marker were never set
        // and must not reach SM_free; doing this in the destructor also covers a test that leaves
        // early through a failed ASSERT.
        for (char *s : sites)
            if (s != reinterpret_cast<char *>(1))
                SM_free(s);
    }
};

class SmReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        // Several tests compare from the very start of this string, so text left by an earlier
        // test would shift their comparisons.
        printed.clear();
    }
};

/* ---- histograms ------------------------------------------------------------------------------ */

TEST_F(SmReport, HistogramOfAnAreaCountsBlocksByTheirLength)
{
    int area = SM_create_area("histogram area", 0);
    // The sizes sit on both sides of the bucket bounds below: 7 and 8, 15 and 16, 99 and 100. A
    // lower bound that was exclusive instead of inclusive would change the counts.
    const int sizes[] = {1, 7, 8, 15, 16, 99, 100, 250, 5000};
    std::vector<void *> blocks;
    for (int s : sizes)
        blocks.push_back(SM_alloc_in_area(area, s));
    const int bounds[] = {8, 16, 100, 1000};
    // No count can be -9, so a bucket the call left unwritten shows up as a failure.
    long counts[4] = {-9, -9, -9, -9};
    long largest = -9;
    SM_ask_area_current_usage(area, 4, bounds, counts, &largest, 1);
    /* Below 8 (1 and 7) uncounted; [8,16): 8, 15; [16,100): 16, 99; [100,1000): 100, 250; the
       open last bucket: 5000. */
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[2], 2);
    EXPECT_EQ(counts[3], 1);
    EXPECT_EQ(largest, 5000);

    /* In use and free together count every block of both walks. */
    long free_counts[4], both_counts[4], l2, l3;
    // The last argument selects the blocks to walk: 1 those in use, 2 the free ones, 3 both. The
    // test does not presume which free blocks the area holds, so it checks that the walks add up
    // rather than fixed numbers.
    SM_ask_area_current_usage(area, 4, bounds, free_counts, &l2, 2);
    SM_ask_area_current_usage(area, 4, bounds, both_counts, &l3, 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(both_counts[i], counts[i] + free_counts[i]) << i;
    EXPECT_EQ(l3, std::max(largest, l2));
    SM_free_area(area);
}

TEST_F(SmReport, TransientBlocksCountWithTheCallersLength)
{
    int mark = SM_set_mark();
    long before[2], after[2], largest = 0;
    // The open second bucket starts exactly at the requested size, so a recorded length even one
    // byte too short would leave its count unchanged.
    const int bounds[] = {0, 777};
    // The transient area may already hold blocks of other code, so the test takes a count before
    // and after and looks at the difference. For the same reason the largest size is only checked
    // to be at least 777.
    SM_ask_current_usage(2, bounds, before, &largest, 2, 1);
    void *p = SM_alloc(777);
    SM_ask_current_usage(2, bounds, after, &largest, 2, 1);
    EXPECT_EQ(after[1] - before[1], 1); /* 777 bytes asked for, whatever the block's overhead */
    EXPECT_GE(largest, 777);
    SM_free(p);
    SM_free_to_mark(mark);
}

TEST_F(SmReport, BadKindOrWhichLeavesTheLargestAtMinusOne)
{
    const int bounds[] = {0, 4};
    // The non-zero start values show that the counts are cleared and the largest size is set to -1
    // even though the call then raises an error.
    long counts[2] = {5, 5};
    long largest = 5;
    kvtest::Raised r = kvtest::raised([&] { SM_ask_current_usage(2, bounds, counts, &largest, 3, 1); });
    EXPECT_EQ(r.code, SM_ERR_BAD_TYPE);
    EXPECT_EQ(r.message, "Bad storage type 3 specified");
    EXPECT_EQ(largest, -1);
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 0);

    // Reset before each case, since the -1 left by the previous one would otherwise satisfy the
    // check.
    largest = 5;
    // Kind 4 is accepted here, so the error comes from the state 0 alone.
    r = kvtest::raised([&] { SM_ask_current_usage(2, bounds, counts, &largest, 4, 0); });
    EXPECT_EQ(r.code, SM_ERR_BAD_STATE);
    EXPECT_EQ(r.message, "Bad state 0 found");
    EXPECT_EQ(largest, -1);

    largest = 5;
    r = kvtest::raised([&] { SM_ask_area_current_usage(4711, 2, bounds, counts, &largest, 1); });
    EXPECT_EQ(r.code, SM_ERR_INVALID_AREA);
    EXPECT_EQ(largest, -1);
}

TEST_F(SmReport, AnAreaWithoutBlocksPrintsOnlyTheEmptyLastLine)
{
    int area = SM_create_area("empty area", 0);
    const int bounds[] = {0, 4, 8};
    long counts[3] = {7, 7, 7};
    long largest = 7;
    SM_ask_area_current_usage(area, 3, bounds, counts, &largest, 3);
    EXPECT_EQ(largest, 0);
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 0);

    // One call prints four histograms: linear and exponential for the blocks in use, then the same
    // pair for the free ones. With a largest size of 0, each shrinks to the single entry from 0 to
    // 0.
    SM_custom_print_area_statistics(nullptr, kvtest::print_stream, area);
    const char *empty = "      0-      0:    0\n\n";
    EXPECT_EQ(printed, std::string("empty area in use memory\n") + empty + "empty area in use memory\n" + empty +
                           "empty area free memory\n" + empty + "empty area free memory\n" + empty);
    SM_free_area(area);
}

TEST_F(SmReport, HistogramLinesStopAtTheLargestBlock)
{
    int area = SM_create_area("lines", 0);
    // 5 falls into the bucket from 4 to 7 in both histograms. 20 opens a new linear bucket but
    // lies inside the exponential one from 16, so the last lines read 20-20 and 16-20, both with
    // the count 2.
    SM_alloc_in_area(area, 5);
    SM_alloc_in_area(area, 20);
    SM_alloc_in_area(area, 20);
    SM_custom_print_area_statistics(nullptr, kvtest::print_stream, area);
    /* Linear buckets are 4 bytes wide; a line break follows every fourth entry; the last line
       runs to the largest size. Exponential: 0-3, 4-7, 8-15, then 16 up to the largest. */
    const std::string linear = "lines in use memory\n"
                               "      0-      3:    0       4-      7:    1       8-     11:    0 "
                               "     12-     15:    0 \n"
                               "     16-     19:    0      20-     20:    2\n\n";
    const std::string exponential = "lines in use memory\n"
                                    "      0-      3:    0       4-      7:    1       8-     15:    0 "
                                    "     16-     20:    2\n\n";
    // Only the two histograms of blocks in use are compared; those of the free blocks follow them
    // in the same string. The size check keeps the comparison from running on a text that is too
    // short.
    ASSERT_GE(printed.size(), linear.size() + exponential.size());
    EXPECT_EQ(printed.substr(0, linear.size() + exponential.size()), linear + exponential);
}

TEST_F(SmReport, PrintedBucketsAreSixtyFourLinearAndDoublingOnes)
{
    int area = SM_create_area("bounds", 0);
    SM_alloc_in_area(area, 300);
    SM_custom_print_area_statistics(nullptr, kvtest::print_stream, area);
    /* Linear: 63 entries of 4 bytes from 0, then the last bucket from 252 to the largest. */
    std::string linear = "bounds in use memory\n";
    char entry[64];
    // Entry i covers 4 * i to 4 * i + 3, so i = 62 ends at 251 and the last bucket starts at 252.
    // The break after every fourth entry does not fall on i = 62, so the last bucket continues
    // that line.
    for (int i = 0; i < 63; ++i) {
        std::snprintf(entry, sizeof entry, "%7d-%7d: %4d ", 4 * i, 4 * i + 3, 0);
        linear += entry;
        if (i % 4 == 3)
            linear += "\n";
    }
    // The last entry has no blank after its count, unlike the entries built in the loop, and is
    // followed by an empty line.
    linear += "    252-    300:    1\n\n";
    /* Exponential: 0, 4, 8, 16, ... 128, then 256 to the largest. */
    std::string exponential = "bounds in use memory\n";
    const int lower[] = {0, 4, 8, 16, 32, 64, 128};
    for (int i = 0; i < 7; ++i) {
        // A bucket ends one below the next lower bound. The array stops at 128, so 256 is supplied
        // for its last entry, which gives 128-255.
        std::snprintf(entry, sizeof entry, "%7d-%7d: %4d ", lower[i], (i + 1 < 7 ? lower[i + 1] : 256) - 1, 0);
        exponential += entry;
        if (i % 4 == 3)
            exponential += "\n";
    }
    exponential += "    256-    300:    1\n\n";
    ASSERT_GE(printed.size(), linear.size() + exponential.size());
    EXPECT_EQ(printed.substr(0, linear.size()), linear);
    EXPECT_EQ(printed.substr(linear.size(), exponential.size()), exponential);
    SM_free_area(area);
}

/* ---- site tables ----------------------------------------------------------------------------- */

TEST_F(SmReport, SiteTableHoldsAtMost200SitesLargestFirst)
{
    SM_start_resource_tracking(SM_TRANSIENT_AREA);
    std::vector<void *> blocks;
    for (int n = 0; n < 250; ++n)
        blocks.push_back(alloc_at(n, SM_TRANSIENT_AREA, 10 + n)); /* site n: one block of 10 + n bytes */

    Top top(SM_MAX_TOP_SITES);
    // The loop below expects all SM_MAX_TOP_SITES entries to be filled although the first argument
    // is 1, so the arrays are sized for the full table.
    SM_ask_top_allocators_in_area(1, top.sites.data(), top.counts.data(), top.bytes.data(), SM_TRANSIENT_AREA);
    std::set<int> seen;
    for (int i = 0; i < SM_MAX_TOP_SITES; ++i) {
        ASSERT_NE(top.sites[size_t(i)], nullptr) << i;
        int n = site_number(top.sites[size_t(i)]);
        ASSERT_GE(n, 0) << top.sites[size_t(i)];
        EXPECT_TRUE(seen.insert(n).second) << "site listed twice: " << n;
        EXPECT_EQ(top.counts[size_t(i)], 1);
        // Each site owns one block of its own size, so the byte count must agree with the number
        // in the text: site 30 has to report 40 bytes. This ties text and counts of one entry
        // together.
        EXPECT_EQ(top.bytes[size_t(i)], 10 + n);
        if (i > 0) {
            // No two sites have the same size, so the order must be strictly falling. Which 200 of
            // the 250 sites stay in the table is not checked.
            EXPECT_GT(top.bytes[size_t(i - 1)], top.bytes[size_t(i)]);
        }
    }
    for (void *p : blocks)
        SM_free(p);
    SM_stop_resource_tracking(SM_TRANSIENT_AREA);
}

TEST_F(SmReport, SitesGroupTheirBlocksAndMergeOverAreas)
{
    int area = SM_create_area("tracked area", 0);
    SM_start_resource_tracking(area);
    SM_start_resource_tracking(SM_TRANSIENT_AREA);
    /* created area: site 1 three blocks of 100, site 2 one of 1000, site 3 one of 50;
       transient area: site 4 one of 500, site 1 one of 300 (the same text as in the other area). */
    for (int i = 0; i < 3; ++i)
        alloc_at(1, area, 100);
    alloc_at(2, area, 1000);
    alloc_at(3, area, 50);
    alloc_at(4, SM_TRANSIENT_AREA, 500);
    alloc_at(1, SM_TRANSIENT_AREA, 300);

    struct Expected {
        int site, count, bytes;
    };
    // Asks for n entries and compares them with the expected list. Entries past the end of the
    // list must have been written as null, 0 and 0, which the markers in Top make visible.
    auto check = [](int n, int kind, std::vector<Expected> expected) {
        Top top(n);
        SM_ask_top_allocators(n, top.sites.data(), top.counts.data(), top.bytes.data(), kind);
        for (size_t i = 0; i < size_t(n); ++i) {
            if (i >= expected.size()) {
                EXPECT_EQ(top.sites[i], nullptr) << "kind " << kind << " entry " << i;
                EXPECT_EQ(top.counts[i], 0);
                EXPECT_EQ(top.bytes[i], 0);
                continue;
            }
            ASSERT_NE(top.sites[i], nullptr) << "kind " << kind << " entry " << i;
            EXPECT_EQ(site_number(top.sites[i]), expected[i].site) << "kind " << kind << " entry " << i;
            EXPECT_EQ(top.counts[i], expected[i].count);
            EXPECT_EQ(top.bytes[i], expected[i].bytes);
        }
    };
    // Merging puts the tables in one order but does not add up equal sites: site 1 is listed once
    // for each area. Both entries have 300 bytes, and the one from the transient area is expected
    // first.
    check(6, 4, {{2, 1, 1000}, {4, 1, 500}, {1, 1, 300}, {1, 3, 300}, {3, 1, 50}});
    check(3, 4, {{2, 1, 1000}, {4, 1, 500}, {1, 1, 300}});
    // Kind 2 takes the transient area only and kind 1 leaves it out, while kind 4 above covers
    // both. The unknown kind 7 gives an empty table.
    check(3, 2, {{4, 1, 500}, {1, 1, 300}});
    check(4, 1, {{2, 1, 1000}, {1, 3, 300}, {3, 1, 50}});
    check(2, 7, {});

    /* Emptying the pools forgets the blocks. */
    SM_zero_allocators(4);
    check(2, 4, {});
    SM_stop_resource_tracking(SM_TRANSIENT_AREA);
    SM_free_area(area);
}

TEST_F(SmReport, AnUntrackedOrInvalidAreaGivesNoSites)
{
    int area = SM_create_area("untracked", 0);
    alloc_at(1, area, 10);
    // The first area exists and holds a block that was allocated without tracking; 4711 is no
    // valid area. Both must give an empty table, with the first entry actually overwritten.
    for (int which : {area, 4711}) {
        Top top(SM_MAX_TOP_SITES);
        SM_ask_top_allocators_in_area(SM_MAX_TOP_SITES, top.sites.data(), top.counts.data(), top.bytes.data(),
                                      which);
        EXPECT_EQ(top.sites[0], nullptr);
        EXPECT_EQ(top.counts[0], 0);
    }
    SM_free_area(area);
}

/* ---- printed reports ------------------------------------------------------------------------- */

TEST_F(SmReport, TopAllocatorsReportGoesToStandardOutputAndTheLog)
{
    FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    FILE *saved = ERROR_system_log;
    ERROR_system_log = log;

    int area = SM_create_area("reported", 0);
    SM_start_resource_tracking(area);
    // The two calls stand on different lines but run the same routine, so they must form one group
    // of 2 blocks with 40 + 60 = 100 bytes.
    alloc_at(7, area, 40);
    alloc_at(7, area, 60);
    testing::internal::CaptureStdout();
    SM_print_top_allocators_in_area(area);
    std::string out = testing::internal::GetCapturedStdout();

    const std::string head = "\n****************************\n* Reporting top allocators *\n****************************\n\n";
    const std::string tail = "\n****************************\n* End top allocators report*\n****************************\n\n";
    ASSERT_EQ(out.substr(0, head.size()), head);
    ASSERT_EQ(out.substr(out.size() - tail.size()), tail);
    std::string body = out.substr(head.size(), out.size() - head.size() - tail.size());
    /* Every line of the site text indented by four blanks, then the counts. */
    const std::string counts = " 2 blocks (100 bytes)\n\n";
    ASSERT_GE(body.size(), counts.size());
    EXPECT_EQ(body.substr(body.size() - counts.size()), counts);
    std::string lines = body.substr(0, body.size() - counts.size());
    EXPECT_NE(lines.find(site_name(7)), std::string::npos) << lines;
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        // Without this stop, end + 1 would wrap to 0 for a last line that lacks its line break,
        // and the loop would start over without end.
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(lines.compare(at, 4, "    "), 0) << lines.substr(at, end - at);
        at = end + 1;
    }

    // The stream was just written, and C requires a flush or a repositioning before the same
    // stream may be read.
    std::fflush(log);
    std::rewind(log);
    std::string logged;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, log))
        logged.append(buffer, n);
    // The log may hold other text as well, but the whole report must appear in it in one piece.
    EXPECT_NE(logged.find(out), std::string::npos);

    /* the report over a kind of areas lists the same site */
    testing::internal::CaptureStdout();
    SM_print_top_allocators(1);
    std::string by_kind = testing::internal::GetCapturedStdout();
    EXPECT_NE(by_kind.find(site_name(7)), std::string::npos);
    EXPECT_NE(by_kind.find(counts), std::string::npos);
    // The pointer goes back before the file is closed, so that later messages do not write to a
    // closed stream.
    ERROR_system_log = saved;
    std::fclose(log);
    SM_free_area(area);
}

TEST_F(SmReport, TopTransientUsersAndTerseStatistics)
{
    SM_start_resource_tracking(SM_TRANSIENT_AREA);
    int mark = SM_set_mark();
    for (int n = 0; n < 4; ++n)
        alloc_at(20 + n, SM_TRANSIENT_AREA, 1000 * (n + 1));
    // Taken right before the report, because its heading quotes the transient bytes in use at that
    // moment.
    SM_statistics_t s;
    SM_ask_statistics(&s);
    testing::internal::CaptureStdout();
    SM_print_top_transient_users(2);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string head = "\n*******************************************\n"
                             "* Reporting top users of Transient Memory\n"
                             "* (These are often memory leaks!!)\n"
                             "* Total transient bytes in use: " +
                             std::to_string(s.transient_bytes_in_use) +
                             " \n*******************************************\n\n";
    const std::string tail = "***************************************\n"
                             "* End top transient allocators report\n"
                             "***************************************\n\n";
    ASSERT_EQ(out.substr(0, head.size()), head);
    ASSERT_EQ(out.substr(out.size() - tail.size()), tail);
    /* The two largest sites only, largest first. */
    size_t first = out.find(" 1 blocks (4000 bytes)\n\n");
    size_t second = out.find(" 1 blocks (3000 bytes)\n\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_EQ(out.find("2000 bytes"), std::string::npos);
    EXPECT_LT(out.find(site_name(23)), out.find(site_name(22)));

    SM_ask_statistics(&s);
    testing::internal::CaptureStdout();
    SM_print_terse_statistics();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Storage manager, bytes in use: " + std::to_string(s.persistent_bytes_in_use) + " persistent " +
                  std::to_string(s.transient_bytes_in_use) + " transient\n");
    SM_free_to_mark(mark);
    SM_stop_resource_tracking(SM_TRANSIENT_AREA);
}

TEST_F(SmReport, FreeingAllTransientBlocksReportsTheTopFiveFirst)
{
    SM_start_resource_tracking(SM_TRANSIENT_AREA);
    // Sites 40 to 46 own 100 to 106 bytes, so the five largest are 42 to 46.
    for (int n = 0; n < 7; ++n)
        alloc_at(40 + n, SM_TRANSIENT_AREA, 100 + n);
    testing::internal::CaptureStdout();
    SM_free_all_transient();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("* Reporting top users of Transient Memory\n"), std::string::npos);
    int listed = 0;
    // Each listed site has one " blocks (" in its count line, so the number of matches is the
    // number of sites.
    for (size_t at = out.find(" blocks ("); at != std::string::npos; at = out.find(" blocks (", at + 1)) {
        ++listed;
    }
    EXPECT_EQ(listed, 5);
    EXPECT_NE(out.find(site_name(46)), std::string::npos); /* the largest */
    EXPECT_EQ(out.find(site_name(40)), std::string::npos); /* the two smallest are left out */
    EXPECT_EQ(out.find(site_name(41)), std::string::npos);
    SM_stop_resource_tracking(SM_TRANSIENT_AREA);
}

TEST_F(SmReport, StatisticsReportLinesAndHistograms)
{
    int area = SM_create_area("stats area", 0);
    SM_alloc_in_area(area, 64);
    SM_statistics_t all, mine;
    // Both sets of figures are read before the print and no block is allocated through the test in
    // between, so the printed numbers must match them exactly.
    SM_ask_statistics(&all);
    SM_ask_area_statistics(area, &mine);
    SM_custom_print_statistics(nullptr, kvtest::print_stream);

    auto line = [](const char *label, uint32_t v) { return std::string("# ") + label + " " + std::to_string(v) + "\n"; };
    const std::string head = std::string("Storage manager statistics\n==========================\n") +
                             line("persistent max bytes in use", all.persistent_max_bytes_in_use) +
                             line("persistent bytes in use", all.persistent_bytes_in_use) +
                             line("persistent bytes with overhead", all.persistent_bytes_with_overhead) +
                             line("persistent max bytes from BSM", all.persistent_max_bytes_from_bsm) +
                             line("persistent bytes from BSM", all.persistent_bytes_from_bsm) +
                             line("persistent allocs", all.persistent_allocs) +
                             line("persistent frees", all.persistent_frees) +
                             line("transient max bytes in use", all.transient_max_bytes_in_use) +
                             line("transient bytes in use", all.transient_bytes_in_use) +
                             line("transient bytes with overhead", all.transient_bytes_with_overhead) +
                             line("transient max bytes from BSM", all.transient_max_bytes_from_bsm) +
                             line("transient bytes from BSM", all.transient_bytes_from_bsm) +
                             line("transient allocs", all.transient_allocs) +
                             line("transient frees", all.transient_frees);
    ASSERT_EQ(printed.substr(0, head.size()), head);

    /* The transient area reports its transient words; an area with allocations its persistent
       words without the max-bytes-in-use line. */
    EXPECT_NE(printed.find("Area 0 SM system transient area\n======================\n# transient max bytes in use"),
              std::string::npos);
    const std::string mine_block = "Area " + std::to_string(area) + " stats area\n======================\n" +
                                   line("persistent bytes in use", mine.persistent_bytes_in_use) +
                                   line("persistent bytes with overhead", mine.persistent_bytes_with_overhead) +
                                   line("persistent max bytes from BSM", mine.persistent_max_bytes_from_bsm) +
                                   line("persistent bytes from BSM", mine.persistent_bytes_from_bsm) +
                                   line("persistent allocs", 1) + line("persistent frees", 0);
    EXPECT_NE(printed.find(mine_block), std::string::npos) << printed;

    /* Eight histograms close the report, persistent before transient. */
    std::vector<std::string> titles;
    // Collects the lines that end in " memory", which are the histogram titles; the statistics
    // lines end in a number and drop out.
    for (size_t at = 0; at < printed.size();) {
        size_t end = printed.find('\n', at);
        std::string l = printed.substr(at, end - at);
        if (l.size() > 7 && l.compare(l.size() - 7, 7, " memory") == 0)
            titles.push_back(l);
        at = end + 1;
    }
    // Each title comes twice in a row, for the linear and for the exponential histogram.
    const std::vector<std::string> expected = {
        "Persistent in use memory", "Persistent in use memory", "Persistent free memory", "Persistent free memory",
        "Transient in use memory",  "Transient in use memory",  "Transient free memory",  "Transient free memory"};
    EXPECT_EQ(titles, expected);
    SM_free_area(area);
}

TEST(SmReportLimit, FirstOutOfMemoryWritesTheStatisticsToTheLog)
{
    // The limit has to be in the environment before SYS_init_basics runs, so this test does
    // without the fixture. 0x800000 is 8 MiB, and the request below asks for 16 MiB, so it cannot
    // fit even into an unused store.
    setenv("BSM_PSEUDO_VM_LIMIT", "0x800000", 1);
    SYS_init_basics();
    FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    ERROR_system_log = log;
    EXPECT_EQ(kvtest::raised([] { SM_alloc_persistent(16 << 20); }).code, SM_ERR_NO_MEMORY);
    std::fflush(log);
    std::rewind(log);
    std::string logged;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, log))
        logged.append(buffer, n);
    EXPECT_NE(logged.find("Storage manager statistics\n==========================\n"), std::string::npos);
    // This is the title of the last histogram in the report, so finding it shows that the report
    // got that far in spite of the shortage.
    EXPECT_NE(logged.find("Transient free memory\n"), std::string::npos);
    ERROR_system_log = nullptr;
    std::fclose(log);
}

} // namespace
