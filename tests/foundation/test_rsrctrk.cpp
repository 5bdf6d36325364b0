// Resource tracking: registration with creation stacks, bucket doubling, forgetting, deleting,
// and backable pools with the undo journal.
//
// 64-bit figure: an entry is 24 bytes plus 8 per kept return address (12 plus 4 on a 32-bit
// machine).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/rsrctrk.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised_code;


int count_lines(const char *text)
{
    int n = 0;
    for (const char *c = text; *c; ++c)
        n += *c == '\n';
    return n;
}

std::string site(RSRCTRK_pool *pool, const void *address)
{
    char *text = nullptr;
    char *result = RSRCTRK_ask_creation_site(pool, address, &text);
    EXPECT_EQ(result, text);
    std::string s = text ? text : "(null)";
    SM_free(text);
    return s;
}

/* Registers through a routine of its own, so that the kept stack starts in the test body. */
__attribute__((noinline)) void register_resource(RSRCTRK_pool *pool, const void *address)
{
    RSRCTRK_alloc_resource(pool, address);
    asm volatile("" ::: "memory");
}

class Rsrctrk : public ::testing::Test {
protected:
    void SetUp() override { SYS_init_basics(); }
};

TEST_F(Rsrctrk, CreationSitesKeepAtMostThirtyTwoFrames)
{
    RSRCTRK_pool *deep = RSRCTRK_create_pool("deep", 0, 50);
    RSRCTRK_pool *none = RSRCTRK_create_pool("none", 0, 0);
    RSRCTRK_pool *two = RSRCTRK_create_pool("two", 0, 2);
    int x = 0, y = 0, z = 0;
    /* Deep call chain: more than 32 frames above the registration. */
    struct Recurse {
        __attribute__((noinline)) static int down(int n, RSRCTRK_pool *pool, const void *address)
        {
            if (n == 0) {
                register_resource(pool, address);
                return 0;
            }
            int r = down(n - 1, pool, address);
            asm volatile("" : "+r"(r)::"memory");
            return r + 1;
        }
    };
    Recurse::down(40, deep, &x);
    register_resource(none, &y);
    register_resource(two, &z);
    EXPECT_EQ(count_lines(site(deep, &x).c_str()), 32);
    EXPECT_EQ(site(none, &y), "No traceback asked for\n");
    EXPECT_EQ(count_lines(site(two, &z).c_str()), 2);
    EXPECT_EQ(site(two, &x), "(null)"); /* not registered */

    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    RSRCTRK_print_live_resources(none, f);
    std::fclose(f);
    char expected[128];
    std::snprintf(expected, sizeof expected, "Live resource &%p\n--------------------\nNo traceback asked for\n\n",
                  static_cast<void *>(&y));
    EXPECT_EQ(std::string(text, size), expected);
    std::free(text);
}

TEST_F(Rsrctrk, BucketsDoubleAndEveryResourceStaysFindable)
{
    RSRCTRK_pool *pool = RSRCTRK_create_pool("many", 0, 0);
    std::vector<char> memory(20000);
    for (int i = 0; i < 8193; ++i)
        RSRCTRK_alloc_resource(pool, &memory[size_t(i)]);
    for (int i = 0; i < 8193; ++i)
        ASSERT_TRUE(RSRCTRK_active_resource(pool, &memory[size_t(i)])) << i;
    EXPECT_FALSE(RSRCTRK_active_resource(pool, &memory[9000]));
    std::set<const void *> seen;
    RSRCTRK_for_all_live_resources(
        pool, [](RSRCTRK_pool *, const void *a, void *d) { static_cast<std::set<const void *> *>(d)->insert(a); },
        &seen);
    EXPECT_EQ(seen.size(), 8193u);
    for (int i = 0; i < 8193; i += 2)
        RSRCTRK_free_resource(pool, &memory[size_t(i)]);
    RSRCTRK_free_resource(pool, &memory[15000]); /* never registered: nothing */
    for (int i = 0; i < 8193; ++i)
        ASSERT_EQ(bool(RSRCTRK_active_resource(pool, &memory[size_t(i)])), i % 2 == 1) << i;
    RSRCTRK_empty_pool(pool);
    EXPECT_FALSE(RSRCTRK_active_resource(pool, &memory[1]));
    RSRCTRK_alloc_resource(pool, &memory[1]);
    EXPECT_TRUE(RSRCTRK_active_resource(pool, &memory[1]));
    EXPECT_EQ(SM_validate_all(), 0);
}

TEST_F(Rsrctrk, PoolAreaNameAndTwiceRegisteredResource)
{
    const char *long_name = "0123456789abcdefghijklmnopqrstuvwxyzABCDEF";
    RSRCTRK_pool *pool = RSRCTRK_create_pool(long_name, 0, 4);
    int area = -2;
    for (int a = SM_next_area(-2); a != -2; a = SM_next_area(a))
        area = a; /* the newest area is the pool's */
    /* "RSRCTRK " and the first 32 characters of the name, cut to the 31 characters that a pool
       name keeps. */
    EXPECT_STREQ(SM_ask_area_name(area), "RSRCTRK 0123456789abcdefghijklm");
    EXPECT_FALSE(SM_ask_tracking_allowed(area));
    int x = 0;
    RSRCTRK_alloc_resource(pool, &x);
    std::string message;
    EXPECT_EQ(raised_code([&] { RSRCTRK_alloc_resource(pool, &x); }, &message), ERROR_INTERNAL);
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "Attempt to register resource &%p twice for RSRCTRK pool 0123456789abcdefghijklmnopqrstuv",
                  static_cast<void *>(&x));
    EXPECT_EQ(message, expected);
}

TEST_F(Rsrctrk, DeletedPoolIsReportedWithoutReadingItsMemory)
{
    RSRCTRK_pool *pool = RSRCTRK_create_pool("short lived", 0, 0);
    int x = 0;
    RSRCTRK_alloc_resource(pool, &x);
    RSRCTRK_delete_pool(pool);
    /* The pool's storage went back to the system or its cache; under the sanitizer build any
       read of it would be reported. */
    std::string message;
    EXPECT_EQ(raised_code([&] { RSRCTRK_active_resource(pool, &x); }, &message), ERROR_INTERNAL);
    char expected[128];
    std::snprintf(expected, sizeof expected, "RSRCTRK_active_resource called on deleted pool short lived &%p",
                  static_cast<void *>(pool));
    EXPECT_EQ(message, expected);
    EXPECT_EQ(raised_code([&] { RSRCTRK_delete_pool(pool); }), ERROR_INTERNAL);
    EXPECT_EQ(SM_validate_all(), 0);
}

TEST_F(Rsrctrk, BackablePoolsFollowTheUndoJournal)
{
    int x = 0, y = 0, z = 0;
    /* Without a markpoint every change is final at once, also before the journal starts. */
    RSRCTRK_pool *plain = RSRCTRK_create_pool("backable now", 1, 0);
    RSRCTRK_alloc_resource(plain, &x);
    RSRCTRK_free_resource(plain, &x);
    EXPECT_FALSE(RSRCTRK_active_resource(plain, &x));
    RSRCTRK_delete_pool(plain);
    EXPECT_EQ(raised_code([&] { RSRCTRK_active_resource(plain, &x); }), ERROR_INTERNAL);

    UNDO_init_module();
    RSRCTRK_pool *pool = RSRCTRK_create_pool("journalled", 1, 0);
    RSRCTRK_alloc_resource(pool, &x);
    RSRCTRK_alloc_resource(pool, &y);
    UNDO_markpoint m = UNDO_set_markpoint();
    ASSERT_GT(m, 0);
    RSRCTRK_alloc_resource(pool, &z);
    RSRCTRK_free_resource(pool, &x);
    RSRCTRK_delete_pool(pool);
    std::string message;
    EXPECT_EQ(raised_code([&] { RSRCTRK_active_resource(pool, &y); }, &message), ERROR_INTERNAL);
    char expected[128];
    std::snprintf(expected, sizeof expected, "RSRCTRK_active_resource called on deleted pool journalled &%p",
                  static_cast<void *>(pool));
    EXPECT_EQ(message, expected);
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), UNDO_STATUS_OK);
    /* Back as it was at the markpoint. */
    EXPECT_TRUE(RSRCTRK_active_resource(pool, &x));
    EXPECT_TRUE(RSRCTRK_active_resource(pool, &y));
    EXPECT_FALSE(RSRCTRK_active_resource(pool, &z));

    /* Forgetting the markpoint makes a deletion final: the delayed call frees the pool. */
    m = UNDO_set_markpoint();
    RSRCTRK_free_resource(pool, &y);
    RSRCTRK_delete_pool(pool);
    EXPECT_EQ(UNDO_forget_markpoint(m), UNDO_STATUS_OK);
    EXPECT_EQ(raised_code([&] { RSRCTRK_active_resource(pool, &x); }), ERROR_INTERNAL);

    /* Undoing the creation drops the pool. */
    m = UNDO_set_markpoint();
    RSRCTRK_pool *fresh = RSRCTRK_create_pool("undone", 1, 0);
    RSRCTRK_alloc_resource(fresh, &x);
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(raised_code([&] { RSRCTRK_active_resource(fresh, &x); }), ERROR_INTERNAL);
    EXPECT_EQ(SM_validate_all(), 0);
}

} // namespace
