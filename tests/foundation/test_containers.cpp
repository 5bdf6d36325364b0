// Small containers of the foundation: ARRAY, ARRAY16 and ARRAY2 with their array files,
// HASHTABLE, IDS and HANDLE, BITS, AVL trees, the hash server and list marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <torvo/array.h>
#include <torvo/avl.h>
#include <torvo/bits.h>
#include <torvo/cfi.h>
#include <torvo/error.h>
#include <torvo/fm.h>
#include <torvo/hash_server.h>
#include <torvo/hashtable.h>
#include <torvo/ids.h>
#include <torvo/lm.h>
#include <torvo/mach.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "foundation/error_internal.h"
#include "tests/tools/kv_test_support.h"

namespace {

// Runs SYS_init_basics before each test that uses this fixture. ArrayFile builds on it and adds a
// working folder and the file manager. The Bits, Avl and ContainersLimit suites do not use it;
// ContainersLimit calls SYS_init_basics itself because its memory limit has to be in the
// environment first.
class Containers : public ::testing::Test {
protected:
    void SetUp() override { SYS_init_basics(); }
};

/* Little-endian 32-bit field of a byte string. */
uint32_t le32(const std::string &s, size_t at)
{
    // Each char passes through uint8_t before it is widened. Where plain char is signed, a byte
    // such as 0xF9 (the low byte of -7) would otherwise extend its sign and overwrite the higher
    // bytes of the result.
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
unsigned le16(const std::string &s, size_t at) { return unsigned(uint8_t(s[at])) | unsigned(uint8_t(s[at + 1])) << 8; }
std::string le32_bytes(uint32_t v)
{
    // Inverse of le32, used to compose array headers by hand. A negative field goes in as its
    // two's complement: length -1 becomes four 0xFF bytes.
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

/* A binary channel of the file manager on a file of the test's folder. */
class ArrayFile : public Containers {
protected:
    // The cwd variable is set before the base class initialises the library and before fm1900_
    // starts the file manager, so that a bare name given to open() and the same name given to
    // path() mean one file. The status begins at -1, so a start that never writes it fails the
    // assertion, and a fatal failure here skips the test body.
    void SetUp() override
    {
        dir = kvtest::tmp_dir();
        setenv("cwd", dir.c_str(), 1);
        Containers::SetUp();
        int status = -1;
        fm1900_(&status);
        ASSERT_EQ(status, 0);
    }
    // The status of fm1000_ doubles as the channel number, so callers check for a result of at
    // least 0 before they use it. The access mode is a by-value copy whose address can be handed
    // to the file manager.
    int open(const std::string &name, int access)
    {
        CMSG n{};
        CMSG_convert_c_to_cmsg(name.c_str(), &n);
        int type = 0, status = 0;
        fm1000_(&n, &access, &type, &status);
        return status;
    }
    // Closing with keep at 0 leaves the written file in place: the round-trip tests read it back
    // afterwards, both directly and through a new channel.
    void close(int channel)
    {
        int keep = 0, status = 0;
        fm1400_(&channel, &keep, &status);
        EXPECT_EQ(status, 0);
    }
    std::string path(const std::string &name) { return dir + "/" + name; }
    std::string dir;
};

/* ---- ARRAY ----------------------------------------------------------------------------------- */

TEST_F(Containers, ArrayCapacityFollowsTheGrain)
{
    // The initialiser gives length, grain, capacity and data in that order. Capacity is the length
    // rounded up to a multiple of the grain: 1 becomes 10 and 11 becomes 20. The block holds the
    // whole capacity, here 10 x 4 = 40 bytes.
    ARRAY a{0, 10, 0, nullptr};
    ARRAY_chg_siz_area(-1, &a, 1, 4);
    EXPECT_EQ(a.length, 1);
    EXPECT_EQ(a.capacity, 10);
    ASSERT_NE(a.data, nullptr);
    EXPECT_EQ(SM_length(a.data), 40);
    for (int i = 0; i < 10; ++i)
        static_cast<int32_t *>(a.data)[i] = 100 + i;
    ARRAY_chg_siz_area(-1, &a, 11, 4);
    EXPECT_EQ(a.capacity, 20);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(static_cast<int32_t *>(a.data)[i], 100 + i); /* kept across the reallocation */
    void *before = a.data;
    ARRAY_chg_siz_area(-1, &a, 15, 4);
    EXPECT_EQ(a.data, before); /* same capacity: no reallocation */
    EXPECT_EQ(a.length, 15);
    // Length 0 frees the block and drops the capacity to 0 instead of keeping one grain in
    // reserve. The other tests rely on this call to release their arrays.
    ARRAY_chg_siz_area(-1, &a, 0, 4);
    EXPECT_EQ(a.length, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(SM_validate_all(), 0);
}

TEST_F(Containers, ArrayInACreatedAreaAndATooLargeRequest)
{
    int area = SM_create_area("arrays", 0);
    ARRAY a{0, 3, 0, nullptr};
    // A length of 5 with a grain of 3 gives a capacity of 6. The area number decides where the
    // block lives, which SM_ask_area confirms.
    ARRAY_chg_siz_area(area, &a, 5, 8);
    EXPECT_EQ(SM_ask_area(a.data), area);
    testing::internal::CaptureStdout();
    // The request comes to about 2^33 bytes. It must fail without touching the descriptor, so
    // length 5, capacity 6 and the old block stay usable. The message quotes the requested length,
    // not the one rounded up to the grain.
    ARRAY_chg_siz_area(area, &a, 1 << 30, 8);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ArrayChgSize(len=1073741824, eltsize=8) realloc failed. \n");
    EXPECT_EQ(a.length, 5);
    EXPECT_EQ(a.capacity, 6);
    // Freeing the area takes the array's block with it, so no resize to 0 is needed, and a.data
    // must not be used after this.
    SM_free_area(area);
}

TEST_F(ArrayFile, ArrayRoundTripsThroughAChannel)
{
    // Two arrays go into one file back to back, so the read side also proves that each call leaves
    // the channel exactly at the start of the next header.
    ARRAY a{0, 4, 0, nullptr};
    ARRAY_chg_siz_area(-1, &a, 5, 4);
    for (int i = 0; i < 5; ++i)
        static_cast<int32_t *>(a.data)[i] = -7 * i;
    int ch = open("a.bin", CFI_ACCESS_CREATE);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(ARRAY_write_area(99, &a, 4, ch), 0);
    ARRAY empty{0, 9, 0, nullptr};
    // An empty array still writes its 16-byte header, which keeps its grain of 9 for the reader,
    // but no element bytes.
    EXPECT_EQ(ARRAY_write_area(0, &empty, 4, ch), 0);
    close(ch);

    std::string bytes = kvtest::read_file(path("a.bin"));
    // Only the elements in use are written, not the spare capacity: 5 x 4 = 20 bytes although the
    // block has room for 8 elements. With two headers of 16 bytes the file has 52 bytes.
    ASSERT_EQ(bytes.size(), 16u + 5 * 4 + 16u);
    EXPECT_EQ(le32(bytes, 0), 5u);
    EXPECT_EQ(le32(bytes, 4), 4u);
    EXPECT_EQ(le32(bytes, 8), 8u);
    EXPECT_EQ(le32(bytes, 12), uint32_t(reinterpret_cast<uintptr_t>(a.data))); /* the writer's stale address */
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(int32_t(le32(bytes, 16 + 4 * size_t(i))), -7 * i);

    int area = SM_create_area("read arrays", 0);
    ch = open("a.bin", CFI_ACCESS_READ);
    ASSERT_GE(ch, 0);
    ARRAY b{};
    // The reader takes length, grain and capacity from the header and allocates its own block in
    // the given area. The block is sized by the capacity, 8 x 4 = 32 bytes, while the file fills
    // just the first 20; the comparison below therefore stops at 20.
    EXPECT_EQ(ARRAY_read_area(area, &b, 4, ch), 0);
    EXPECT_EQ(b.length, 5);
    EXPECT_EQ(b.grain, 4);
    EXPECT_EQ(b.capacity, 8);
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(SM_ask_area(b.data), area);
    EXPECT_EQ(SM_length(b.data), 32);
    EXPECT_EQ(std::memcmp(b.data, a.data, 20), 0);
    ARRAY c{};
    EXPECT_EQ(ARRAY_read_area(area, &c, 4, ch), 0);
    EXPECT_EQ(c.length, 0);
    EXPECT_EQ(c.grain, 9);
    EXPECT_EQ(c.data, nullptr);
    // Nothing follows the second array, so a further read reports the end of the file instead of
    // an array.
    EXPECT_EQ(ARRAY_read_area(area, &c, 4, ch), CFI_END_OF_FILE);
    close(ch);
    SM_free_area(area);
    ARRAY_chg_siz_area(-1, &a, 0, 4);
}

TEST_F(ArrayFile, BadArrayHeadersAreRefusedBeforeAnyAllocation)
{
    // Each row holds three header fields, the element size passed to the reader, the number of
    // bytes after the header and the expected status. The first row supplies all 36 bytes for its
    // 9 elements, so just the comparison of length and capacity can reject it. In the fourth,
    // 0x40000000 x 4 is 2^32, which would wrap to 0 in 32 bits. The fifth has a valid header but 8
    // of the 20 bytes it needs, hence the end-of-file status.
    struct Case {
        const char *what;
        int32_t length, grain, capacity;
        int element_size;
        size_t element_bytes; /* bytes following the header */
        int status;
    } cases[] = {
        {"length above capacity", 9, 4, 8, 4, 36, -1},
        {"negative length", -1, 4, 8, 4, 0, -1},
        {"negative capacity", 0, 4, -8, 4, 0, -1},
        {"byte count beyond the storage manager", 1, 1, 0x40000000, 4, 4, -1},
        {"elements missing", 5, 4, 8, 4, 8, CFI_END_OF_FILE},
        {"sound", 2, 4, 4, 4, 8, 0},
    };
    for (const Case &c : cases) {
        // The fourth header word is the writer's address, which means nothing to a reader. The
        // arbitrary value here shows that the sound case loads without relying on it.
        std::string file = le32_bytes(uint32_t(c.length)) + le32_bytes(uint32_t(c.grain)) +
                           le32_bytes(uint32_t(c.capacity)) + le32_bytes(0xDEADBEEF) + std::string(c.element_bytes, 'x');
        kvtest::write_file(path("bad.bin"), file);
        SM_statistics_t before, after;
        int ch = open("bad.bin", CFI_ACCESS_READ);
        ASSERT_GE(ch, 0);
        ARRAY a{};
        SM_ask_statistics(&before);
        EXPECT_EQ(ARRAY_read_area(-1, &a, c.element_size, ch), c.status) << c.what;
        SM_ask_statistics(&after);
        close(ch);
        if (c.status != 0) {
            EXPECT_EQ(a.length, 0) << c.what;
            EXPECT_EQ(a.capacity, 0) << c.what;
            EXPECT_EQ(a.data, nullptr) << c.what;
            // Allocations and frees are compared with each other, not with zero, so the check is
            // that the refused read leaves no block behind.
            EXPECT_EQ(after.persistent_allocs - before.persistent_allocs,
                      after.persistent_frees - before.persistent_frees)
                << c.what;
        } else {
            EXPECT_EQ(std::string(static_cast<char *>(a.data), 8), "xxxxxxxx");
            ARRAY_chg_siz_area(-1, &a, 0, 4);
        }
    }
}

/* ---- ARRAY16 --------------------------------------------------------------------------------- */

int16_t elt16(const ARRAY16 &a, int i)
{
    // Element 0 lives in the descriptor and element i, from 1 on, at byte 2 * (i - 1) of the
    // block. The bytes are copied with memcpy because the storage is untyped, so neither alignment
    // nor aliasing rules matter. set_elt16 must use the same mapping.
    int16_t v;
    std::memcpy(&v, i == 0 ? a.inline_elt : static_cast<const unsigned char *>(a.data) + 2 * (i - 1), 2);
    return v;
}
void set_elt16(ARRAY16 &a, int i, int16_t v)
{
    std::memcpy(i == 0 ? a.inline_elt : static_cast<unsigned char *>(a.data) + 2 * (i - 1), &v, 2);
}

TEST_F(Containers, Array16KeepsElementZeroInline)
{
    // The fields are count, grain, capacity, reserved, data and the inline element. Capacity
    // includes the inline element, and the grain applies to the others alone: a count of 1 needs
    // no block, and a count of 10 gives 1 + 16, since 9 rounds up to 16 with a grain of 8.
    ARRAY16 a{0, 8, 0, 0x5A5A, nullptr, {}};
    ARRAY16_chg_siz_area(-1, &a, 1, 2);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.capacity, 1);
    EXPECT_EQ(a.data, nullptr);
    ARRAY16_chg_siz_area(-1, &a, 100, 2);
    EXPECT_EQ(a.capacity, 1 + 104); /* 99 out-of-line elements rounded up to the grain of 8 */
    for (int i = 0; i < 100; ++i)
        set_elt16(a, i, int16_t(1000 + i));
    ARRAY16_chg_siz_area(-1, &a, 10, 2);
    EXPECT_EQ(a.count, 10);
    EXPECT_EQ(a.capacity, 1 + 16);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(elt16(a, i), 1000 + i);
    EXPECT_EQ(a.reserved, 0x5A5A); /* never changed */

    /* Removing element 0 of three moves element 2 inline; a middle one takes the last. */
    ARRAY16_chg_siz_area(-1, &a, 3, 2);
    // The elements are 1000, 1001 and 1002 at this point. Removal fills the gap with the last
    // element instead of shifting the rest, so it is cheap but does not keep the order.
    ARRAY16_remove_elt(&a, 0, 2);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(elt16(a, 0), 1002);
    EXPECT_EQ(elt16(a, 1), 1001);
    ARRAY16_chg_siz_area(-1, &a, 5, 2);
    for (int i = 0; i < 5; ++i)
        set_elt16(a, i, int16_t(i));
    // Removing index 2 from 0, 1, 2, 3, 4 leaves 0, 1, 4, 3. Code that removes while it walks by
    // index must look at the same index again, because another element now stands there.
    ARRAY16_remove_elt(&a, 2, 2);
    EXPECT_EQ(a.count, 4);
    EXPECT_EQ(elt16(a, 2), 4);
    ARRAY16_remove_elt(&a, 3, 2); /* the last only lowers the count */
    EXPECT_EQ(a.count, 3);
    ARRAY16_remove_elt(&a, 7, 2); /* outside the count: nothing */
    EXPECT_EQ(a.count, 3);
    ARRAY16_chg_siz_area(-1, &a, 0, 2);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.count, 0);
}

TEST_F(Containers, Array16CapacityBeyondSixteenBitsIsRefused)
{
    ARRAY16 a{0, 1000, 0, 0, nullptr, {}};
    ARRAY16_chg_siz_area(-1, &a, 65000, 1); /* 64999 rounded to 65000, capacity 65001 */
    EXPECT_EQ(a.count, 65000);
    EXPECT_EQ(a.capacity, 65001);
    void *block = a.data;
    testing::internal::CaptureStdout();
    // Count and capacity are 16-bit fields, so the rounded capacity has to be checked before it is
    // stored. On refusal the count, the capacity and the block stay as they were.
    ARRAY16_chg_siz_area(-1, &a, 65535, 1); /* 65534 rounded to 66000 would pass 65535 */
    std::string out = testing::internal::GetCapturedStdout();
    char expected[128];
    // The expected text is built with the same format and the live block address, because the way
    // %p prints depends on the C library. With an element size of 1, the 66000 is the same number
    // whether it is read as elements or as bytes.
    std::snprintf(expected, sizeof expected, "Array16ChgSizArea error. SM_realloc_xx(0x%p,%d).\n", block, 66000);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(a.count, 65000);
    EXPECT_EQ(a.capacity, 65001);
    EXPECT_EQ(a.data, block);
    ARRAY16_chg_siz_area(-1, &a, 0, 1);
}

TEST_F(ArrayFile, Array16RoundTripsThroughAChannel)
{
    ARRAY16 a{0, 4, 0, 0x1234, nullptr, {}};
    ARRAY16_chg_siz_area(-1, &a, 6, 2);
    for (int i = 0; i < 6; ++i)
        set_elt16(a, i, int16_t(-300 + 7 * i));
    // A single element of 4 bytes lives wholly in the descriptor, so this array travels inside its
    // 16-byte header and adds no element bytes to the file.
    ARRAY16 single{0, 4, 0, 0, nullptr, {}};
    ARRAY16_chg_siz_area(-1, &single, 1, 4);
    std::memcpy(single.inline_elt, "WXYZ", 4);
    int ch = open("a16.bin", CFI_ACCESS_CREATE);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(ARRAY16_write_area(0, &a, 2, ch), 0);
    EXPECT_EQ(ARRAY16_write_area(0, &single, 4, ch), 0);
    close(ch);

    std::string bytes = kvtest::read_file(path("a16.bin"));
    // The first array contributes 16 header bytes and five out-of-line elements of 2 bytes, the
    // second its header alone: 42 bytes in total.
    ASSERT_EQ(bytes.size(), 16u + 5 * 2 + 16u);
    EXPECT_EQ(le16(bytes, 0), 6u);
    EXPECT_EQ(le16(bytes, 2), 4u);
    EXPECT_EQ(le16(bytes, 4), 9u); /* 5 out-of-line rounded to 8, plus the inline one */
    EXPECT_EQ(le16(bytes, 6), 0x1234u);
    EXPECT_EQ(int16_t(le16(bytes, 12)), -300); /* element 0 in the header */
    EXPECT_EQ(int16_t(le16(bytes, 16)), -293);
    EXPECT_EQ(bytes.substr(26 + 12, 4), "WXYZ"); /* the second header starts after 16 + 5 x 2 bytes */

    ch = open("a16.bin", CFI_ACCESS_READ);
    ARRAY16 b{}, c{};
    EXPECT_EQ(ARRAY16_read_area(-1, &b, 2, ch), 0);
    EXPECT_EQ(ARRAY16_read_area(-1, &c, 4, ch), 0);
    close(ch);
    EXPECT_EQ(b.count, 6);
    EXPECT_EQ(b.capacity, 9);
    EXPECT_EQ(b.reserved, 0x1234);
    // The reader allocates for the stored capacity and not for the count: 9 less the inline
    // element leaves 8 x 2 = 16 bytes, of which 10 come from the file.
    EXPECT_EQ(SM_length(b.data), 16);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(elt16(b, i), -300 + 7 * i);
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(c.data, nullptr);
    EXPECT_EQ(std::memcmp(c.inline_elt, "WXYZ", 4), 0);

    /* A count above the capacity is refused. */
    kvtest::write_file(path("bad16.bin"), std::string("\x05\x00\x01\x00\x03\x00\x00\x00", 8) + std::string(8, '\0'));
    ch = open("bad16.bin", CFI_ACCESS_READ);
    ARRAY16 d{};
    EXPECT_EQ(ARRAY16_read_area(-1, &d, 2, ch), -1);
    EXPECT_EQ(d.data, nullptr);
    EXPECT_EQ(d.count, 0);
    close(ch);
    // Both a and b own a block. The array c needs no release, since its one element is inline and
    // its data is null.
    ARRAY16_chg_siz_area(-1, &a, 0, 2);
    ARRAY16_chg_siz_area(-1, &b, 0, 2);
}

/* ---- ARRAY2 ---------------------------------------------------------------------------------- */

TEST_F(Containers, Array2GrowsByWholeBlocksWithoutMovingElements)
{
    // The fields are length, mask, log2, block count and block list. The mask must be 2^log2 - 1,
    // here 15 and 4, because an index is split into index >> log2 for the block and index & mask
    // for the place in it. Element 16 is thus the first of block 1, and 17 elements need two
    // blocks.
    ARRAY2 a{0, 15, 4, 0, nullptr};
    EXPECT_EQ(ARRAY2_chg_siz_area(-1, &a, 17, 8), 0);
    EXPECT_EQ(ARRAY2_error, 0);
    EXPECT_EQ(a.length, 17);
    ASSERT_EQ(a.n_blocks, 2);
    EXPECT_EQ(SM_length(a.blocks[0]), 16 * 8);
    auto elt = [&](int i) { return static_cast<int64_t *>(a.blocks[i >> a.log2]) + (i & a.mask); };
    for (int i = 0; i < 17; ++i)
        *elt(i) = i * i;
    void *first = a.blocks[0], *second = a.blocks[1];
    // 40 elements need three blocks of 16. The existing blocks stay at their addresses, so a
    // pointer to an element survives growth, unlike one into an ARRAY.
    ARRAY2_chg_siz_area(-1, &a, 40, 8);
    EXPECT_EQ(a.n_blocks, 3);
    EXPECT_EQ(a.blocks[0], first);
    EXPECT_EQ(a.blocks[1], second);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(*elt(i), i * i);
    // Shrinking frees the blocks beyond the one that holds element 4. The first block stays where
    // it is.
    ARRAY2_chg_siz_area(-1, &a, 5, 8);
    EXPECT_EQ(a.n_blocks, 1);
    EXPECT_EQ(a.blocks[0], first);
    ARRAY2_chg_siz_area(-1, &a, 0, 8);
    EXPECT_EQ(a.n_blocks, 0);
    EXPECT_EQ(a.blocks, nullptr);
    EXPECT_EQ(a.length, 0);
    EXPECT_EQ(SM_validate_all(), 0);

    testing::internal::CaptureStdout();
    // One block of 2^30 elements of 4 bytes would be 2^32 bytes, so even a length of 1 fails.
    // ARRAY2 always allocates whole blocks, and the message names the block size, not the length.
    ARRAY2 huge{0, (1 << 30) - 1, 30, 0, nullptr};
    ARRAY2_chg_siz_area(-1, &huge, 1, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ARRAY2_chg_siz_area(blocksize=1073741824, eltsize=4) SM_alloc_xx failed. \n");
    EXPECT_EQ(ARRAY2_error, 1);
    EXPECT_EQ(huge.length, 0);
    // ARRAY2_error describes the latest call, so a caller has to read it before resizing any other
    // ARRAY2.
    ARRAY2_chg_siz_area(-1, &a, 3, 8);
    EXPECT_EQ(ARRAY2_error, 0); /* cleared by the next call */
    ARRAY2_delete_area(0, &a);
}

TEST(ContainersLimit, FailedAllocationsKeepTheOldLength)
{
    // The limit is set before SYS_init_basics runs, which is why this test uses no fixture that
    // would initialise the library earlier.
    setenv("BSM_PSEUDO_VM_LIMIT", "0x1000000", 1); /* 16 MB for the whole process */
    SYS_init_basics();
    SM_change_error_handler([](int, void *, long) {}); /* failures return null instead of raising */

    ARRAY2 a{0, (1 << 20) - 1, 20, 0, nullptr}; /* blocks of 4 MB */
    ARRAY2_chg_siz_area(-1, &a, 1, 4);
    ASSERT_EQ(a.n_blocks, 1);
    testing::internal::CaptureStdout();
    // 8 x 2^20 elements need eight blocks of 4 MB, or 32 MB, twice the limit. Some blocks succeed
    // before one fails. The length stays 1 while n_blocks includes the extra blocks, so that
    // ARRAY2_delete_area can still find and free them.
    ARRAY2_chg_siz_area(-1, &a, 8 << 20, 4);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ARRAY2_error, 1);
    // The message is searched for within the output, so other text printed around it does not
    // matter.
    EXPECT_NE(out.find("ARRAY2_chg_siz_area(blocksize=1048576, eltsize=4) SM_alloc_xx failed. \n"), std::string::npos);
    EXPECT_EQ(a.length, 1);
    EXPECT_GT(a.n_blocks, 1); /* the blocks made before the failure stay counted */
    EXPECT_LT(a.n_blocks, 8);
    for (int i = 0; i < a.n_blocks; ++i)
        EXPECT_EQ(SM_length(a.blocks[i]), 4 << 20);

    ARRAY b{0, 1, 0, nullptr};
    ARRAY_chg_siz_area(-1, &b, 2, 4);
    testing::internal::CaptureStdout();
    // 4 x 2^20 elements of 4 bytes are 16 MB, the whole limit by themselves, so this fails
    // whatever the blocks of a already occupy.
    ARRAY_chg_siz_area(-1, &b, 4 << 20, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ArrayChgSize(len=4194304, eltsize=4) realloc failed. \n");
    EXPECT_EQ(b.length, 2);
    EXPECT_EQ(b.capacity, 2);
    ARRAY2_delete_area(0, &a);
}

/* ---- HASHTABLE ------------------------------------------------------------------------------- */

TEST_F(Containers, HashTableKeepsOneEntryPerKeyInBucketOrder)
{
    static HASHTABLE t;
    // The second argument is the number of 32-bit words in a key. The table takes the address of
    // the key, which must have that many words.
    HASHTABLE_new(&t, 1);
    /* One-word keys lie in bucket key mod 1009: 3 and 1012 share bucket 3, 5 is in bucket 5. */
    const int32_t k5 = 5, k3 = 3, k1012 = 1012, k2021 = 2021, absent = 77;
    HASHTABLE_set_elt(&t, &k5, 50);
    HASHTABLE_set_elt(&t, &k1012, 10120);
    HASHTABLE_set_elt(&t, &k3, 30);
    // 2021 is 2 x 1009 + 3, so it joins 1012 and 3 in bucket 3 and makes a chain of three.
    HASHTABLE_set_elt(&t, &k2021, 20210);
    HASHTABLE_set_elt(&t, &k3, 31); /* replaces */
    EXPECT_EQ(HASHTABLE_size(&t), 4);
    EXPECT_EQ(HASHTABLE_elt(&t, &k3), 31);
    EXPECT_EQ(HASHTABLE_elt(&t, &absent), 0);

    std::vector<std::pair<int32_t, int32_t>> walk;
    int32_t key = 0;
    // A value of 0 ends the walk and is also what a lookup of an absent key returns, so the values
    // stored here are nonzero. Setting key 3 again kept its place between 1012 and 2021 and
    // changed just its value.
    for (int32_t v = HASHTABLE_first_key_val(&t, &key); v != 0; v = HASHTABLE_next_key_val(&t, &key))
        walk.emplace_back(key, v);
    /* bucket 3: 1012, 3, 2021 in the order set; then bucket 5 */
    std::vector<std::pair<int32_t, int32_t>> expected = {{1012, 10120}, {3, 31}, {2021, 20210}, {5, 50}};
    EXPECT_EQ(walk, expected);

    // Key 3 comes out of the middle of its chain, so the walk below shows that 1012 is now linked
    // to 2021. Deleting an absent key changes nothing.
    HASHTABLE_del_elt(&t, &k3);
    HASHTABLE_del_elt(&t, &absent);
    std::vector<int32_t> values;
    for (int32_t v = HASHTABLE_first_val(&t); v != 0; v = HASHTABLE_next_val(&t))
        values.push_back(v);
    EXPECT_EQ(values, (std::vector<int32_t>{10120, 20210, 50}));
    HASHTABLE_delete(&t);
    EXPECT_EQ(HASHTABLE_size(&t), 0);
    EXPECT_EQ(HASHTABLE_first_val(&t), 0);
}

TEST_F(Containers, HashTableThreeWordKeysCompareEveryWord)
{
    static HASHTABLE t;
    HASHTABLE_new(&t, 3);
    std::map<std::vector<int32_t>, int32_t> reference;
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        // The first two words have 5 and 7 possible values, so many keys differ in the third word
        // alone and a comparison that stopped early would mix them up. For every third key the
        // third word is also limited to 11 values: 1000 insertions share at most 5 x 7 x 11 = 385
        // keys, which forces replacements.
        std::vector<int32_t> k = {int32_t(random() % 5), int32_t(random() % 7) - 3, int32_t(random())};
        if (i % 3 == 0)
            k[2] = int32_t(i % 11);
        // Values start at 1, because a stored 0 would end the walk below too soon.
        int32_t v = int32_t(i + 1);
        HASHTABLE_set_elt(&t, k.data(), v);
        reference[k] = v;
    }
    EXPECT_EQ(HASHTABLE_size(&t), int(reference.size()));
    for (auto &[k, v] : reference)
        ASSERT_EQ(HASHTABLE_elt(&t, k.data()), v);
    std::map<std::vector<int32_t>, int32_t> walked;
    int32_t key[3];
    for (int32_t v = HASHTABLE_first_key_val(&t, key); v != 0; v = HASHTABLE_next_key_val(&t, key))
        walked[{key[0], key[1], key[2]}] = v;
    EXPECT_EQ(walked, reference);
    HASHTABLE_delete(&t);
}

/* ---- IDS and HANDLE -------------------------------------------------------------------------- */

TEST_F(Containers, IdsListTheIdsTheySkip)
{
    IDS ids;
    IDS_init(&ids, 1, 100);
    // Marking 5 jumps over 1 to 4, which go onto the free list, and next moves to 6. Ids come back
    // from the end of that list: 4 first, then 3 and 1, since 2 is marked used in between.
    IDS_used(&ids, 5);
    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ(IDS_in_use(&ids, id), 0) << id;
    EXPECT_EQ(IDS_in_use(&ids, 5), 1);
    EXPECT_EQ(IDS_in_use(&ids, 6), 0);
    EXPECT_EQ(IDS_get_free(&ids), 4);
    EXPECT_EQ(IDS_in_use(&ids, 4), 1);
    IDS_used(&ids, 2); /* a free id leaves the list */
    EXPECT_EQ(IDS_in_use(&ids, 2), 1);
    IDS_used(&ids, 5); /* in use already: nothing changes */
    EXPECT_EQ(IDS_in_use(&ids, 5), 1);
    EXPECT_EQ(ids.next, 6);
    EXPECT_EQ(IDS_get_free(&ids), 3);
    EXPECT_EQ(IDS_get_free(&ids), 1);
    // The free list is empty now, and IDS_get_free does not fall back on next, although ids from 6
    // to 100 were never used. With checking on it raises an assertion; otherwise it returns 0, and
    // r.code of 0 means that nothing was raised.
    kvtest::Raised r = kvtest::raised([&] { EXPECT_EQ(IDS_get_free(&ids), 0); });
    if (MACH__checking_level >= 1) {
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        EXPECT_EQ(r.message, "Assertion failed: IDS_get_free: no free id");
    } else {
        EXPECT_EQ(r.code, 0);
    }
    // The free list is an ARRAY of 4-byte ids owned by the IDS, and a resize to 0 releases it.
    ARRAY_chg_siz_area(-1, &ids.free_ids, 0, 4);
}

TEST_F(Containers, HandlesReuseFreeIdsAndStopAtTheLimit)
{
    HANDLE h{};
    IDS_init(&h.ids, 1, 40);
    // Values are stored in blocks of 8, with mask 7 and log2 3. They are indexed by the id itself,
    // so id 9 is entry 1 of block 1.
    h.values = ARRAY2{0, 7, 3, 0, nullptr};
    std::map<int, int32_t> stored;
    for (int i = 0; i < 10; ++i) {
        int id = HANDLE_new(&h, 1000 + i);
        EXPECT_EQ(id, i + 1);
        stored[id] = 1000 + i;
    }
    IDS_used(&h.ids, 15); /* 11..14 become free; 15 in use without a value */
    // Free ids are used before next is advanced, and the last one listed goes first, hence 14.
    int reused = HANDLE_new(&h, 5);
    EXPECT_EQ(reused, 14);
    stored[reused] = 5;
    auto value = [&](int id) { return static_cast<int32_t *>(h.values.blocks[id >> 3])[id & 7]; };
    for (auto &[id, v] : stored)
        EXPECT_EQ(value(id), v) << id;

    std::vector<int> walk;
    for (int id = HANDLE_first(&h); id != 0; id = HANDLE_next(&h, id))
        walk.push_back(id);
    // The walk follows the ids in use, in ascending order. It passes over the free ids 11 to 13
    // and includes 15, which was marked used without a value, so a caller cannot assume that each
    // id it meets was given a value by HANDLE_new.
    EXPECT_EQ(walk, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15}));

    // This uses up the free ids 13, 12 and 11 and then 16 to 40. The result 0 means exhausted,
    // which is unambiguous because the ids start at 1. As the values are indexed by id, id 40
    // needs a length of at least 41.
    while (HANDLE_new(&h, 1) != 0) {
    }
    EXPECT_EQ(h.ids.next, 41);
    EXPECT_EQ(HANDLE_new(&h, 1), 0); /* first - 1 */
    EXPECT_GE(h.values.length, 41);
    ARRAY2_delete_area(0, &h.values);
    ARRAY_chg_siz_area(-1, &h.ids.free_ids, 0, 4);

    HANDLE none{};
    IDS_init(&none.ids, 1, 10);
    EXPECT_EQ(HANDLE_first(&none), 0);
}

/* ---- BITS ------------------------------------------------------------------------------------ */

TEST(Bits, FieldsOfEveryWidthAcrossWords)
{
    std::mt19937 random(11);
    for (int width = 1; width <= 32; ++width)
        for (int offset = 0; offset < 70; ++offset) {
            // The highest bit touched is 69 + 32 - 1 = 100, so four words are enough for each
            // combination, and a field can straddle two words. Bit i is bit i % 32 of word i / 32,
            // counted from the lowest.
            uint32_t words[4];
            for (uint32_t &w : words)
                w = uint32_t(random());
            std::bitset<128> before;
            for (int i = 0; i < 128; ++i)
                before[size_t(i)] = (words[i / 32] >> (i % 32)) & 1;
            // The value is random in all 32 bits, also above the field width. The insertion has to
            // drop the excess, or the bits after the field would differ from the copy taken
            // before.
            uint32_t value = uint32_t(random());
            BITS_insert_in_array(words, offset, width, value);
            for (int i = 0; i < 128; ++i) {
                bool bit = (words[i / 32] >> (i % 32)) & 1;
                bool expected = (i >= offset && i < offset + width) ? ((value >> (i - offset)) & 1) : before[size_t(i)];
                ASSERT_EQ(bit, expected) << "width " << width << " offset " << offset << " bit " << i;
            }
            // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined in C++.
            uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
            ASSERT_EQ(BITS_extract_in_array(words, offset, width), value & mask)
                << "width " << width << " offset " << offset;
        }
    const uint32_t two[2] = {0xA0000000u, 0x0000000Bu};
    EXPECT_EQ(BITS_extract_in_array(two, 28, 8), 0xBAu); /* low part from word 0's top, high from word 1 */
    EXPECT_EQ(BITS_extract_in_array(two, 32, 32), 0xBu);
    // A width of 33 does not fit the 32-bit result, and the extraction answers 0.
    EXPECT_EQ(BITS_extract_in_array(two, 0, 33), 0u);
}

TEST(Bits, ByteOperationsAndShortLists)
{
    const unsigned char a[2] = {0x0F, 0x81}, b[2] = {0x3C, 0x01};
    unsigned char out[2];
    BITS_and(a, b, out, 9);
    EXPECT_EQ(out[0], 0x0C);
    EXPECT_EQ(out[1], 0x01);
    BITS_or(a, b, out, 9);
    EXPECT_EQ(out[0], 0x3F);
    BITS_xor(a, b, out, 16);
    EXPECT_EQ(out[1], 0x80);
    BITS_not(a, out, 16);
    EXPECT_EQ(out[0], 0xF0);
    EXPECT_EQ(out[1], 0x7E);
    EXPECT_EQ(BITS_equal(a, a, 16), 1);
    EXPECT_EQ(BITS_equal(a, b, 8), 0);
    // These agree in bits 0 to 8 and differ in bit 9, just past the nine bits asked for. A caller
    // that needs an exact bit count must clear the unused bits of the last byte first.
    const unsigned char c[2] = {0x0F, 0x01}, d[2] = {0x0F, 0x03};
    EXPECT_EQ(BITS_equal(c, d, 9), 0); /* whole bytes compared, beyond bit 9 too */

    unsigned char bits[3] = {0xFF, 0xFF, 0xFF};
    const int16_t list[] = {3, -1, 0, 12, 19, 20, 3};
    // The call clears the first 20 bits and then sets those listed. The entries -1 and 20 lie
    // outside 0 to 19 and are ignored, and the second 3 has no effect. In the last byte 0xF0 is
    // the untouched bits 20 to 23 and 0x08 is bit 19.
    BITS_from_short_list(bits, 20, 7, list);
    EXPECT_EQ(bits[0], 0x09);
    EXPECT_EQ(bits[1], 0x10);
    EXPECT_EQ(bits[2], 0xF8); /* 19 set; bits from 20 on left alone */
    int count = 0;
    int16_t back[24];
    BITS_to_short_list(bits, 20, &count, back);
    // Converting back gives ascending order without duplicates, so the original list is not
    // reproduced. The array must have room for as many entries as there are bits asked for.
    EXPECT_EQ(std::vector<int16_t>(back, back + count), (std::vector<int16_t>{0, 3, 12, 19}));
}

TEST_F(Containers, RangesTextOfTheSetBits)
{
    // The rows fix the limits of the text: bit 0 is never listed, while bit n itself is, so with n
    // = 10 the bits 9, 10 and 11 give 9-10. Two neighbours already form a range, and the last row
    // has runs that cross the word borders at 32 and 64.
    struct Case {
        std::vector<int> bits;
        int n;
        const char *text;
    } cases[] = {
        {{1, 2, 3, 5, 8, 9}, 10, "1-3,5,8-9"},
        {{0, 2}, 10, "2"},
        {{8, 9, 10}, 10, "8-10"},
        {{10}, 10, "10"},
        {{9, 10, 11}, 10, "9-10"},
        {{}, 40, ""},
        {{31, 32, 33, 63, 64, 70}, 80, "31-33,63-64,70"},
    };
    for (const Case &c : cases) {
        uint32_t words[4] = {};
        for (int b : c.bits)
            words[b / 32] |= 1u << (b % 32);
        char *text = nullptr;
        // The caller receives a string of its own and has to free it. With no bit set it is an
        // empty string, not null, and the returned length leaves out the terminator.
        int length = BITS_ask_bits_set_string(words, c.n, &text);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(length, int(std::strlen(c.text)));
        EXPECT_EQ(SM_ask_type(text), 2); /* transient */
        SM_free(text);
    }
}

/* ---- AVL trees ------------------------------------------------------------------------------- */

struct Node {
    // The header must stay the first member: the callbacks below cast between avl_node and Node
    // pointers without adjusting the address.
    avl_node header;
    int key;
};
// The sign tells where the key lies relative to the node: negative sends the search to the left,
// positive to the right.
int compare_node(const avl_node *n, const void *key)
{
    int k = *static_cast<const int *>(key);
    int nk = reinterpret_cast<const Node *>(n)->key;
    return k < nk ? -1 : k > nk ? 1 : 0;
}
avl_node *make_node(const void *key, void *)
{
    Node *n = new Node;
    // The links and the balance start with unusable values on purpose. If avl_insert did not reset
    // them, checked_height would follow a bad pointer or find a wrong balance.
    n->header.left = n->header.right = reinterpret_cast<avl_node *>(0x1); /* cleared by avl_insert */
    n->header.balance = 9;
    n->key = *static_cast<const int *>(key);
    return &n->header;
}
avl_node *refuse_node(const void *, void *) { return nullptr; }
// Collects the keys in the order in which nodes are released. The list is shared by the tests and
// only grows, so a test that compares it has to clear it first.
std::vector<int> freed;
void free_node(avl_node *n)
{
    freed.push_back(reinterpret_cast<Node *>(n)->key);
    delete reinterpret_cast<Node *>(n);
}
int key_of(const avl_node *n) { return reinterpret_cast<const Node *>(n)->key; }

/* Height of a subtree, checking order and balances on the way; -1 on a fault. */
int checked_height(const avl_node *n, long low, long high)
{
    // The bounds are exclusive and narrow on the way down, so a key is checked against its
    // ancestors and not just its parent. Balance means right height minus left height. A fault
    // gives -1000, and a negative height from either side is passed up, so the caller has only to
    // test for a result below 0.
    if (!n)
        return 0;
    if (key_of(n) <= low || key_of(n) >= high)
        return -1000;
    int l = checked_height(n->left, low, key_of(n));
    int r = checked_height(n->right, key_of(n), high);
    if (l < 0 || r < 0 || r - l != n->balance || n->balance < -1 || n->balance > 1)
        return -1000;
    return 1 + std::max(l, r);
}

std::vector<int> in_order(avl_node **root)
{
    std::vector<int> keys;
    // The visitor is a plain function pointer, so the lambda cannot capture; the vector reaches it
    // through the data argument instead.
    avl_traverse(root, [](avl_node *n, void *data) { static_cast<std::vector<int> *>(data)->push_back(key_of(n)); },
                 &keys);
    return keys;
}

TEST(Avl, StaysBalancedUnderRandomInsertsAndDeletes)
{
    avl_node *root = nullptr;
    std::set<int> reference;
    std::mt19937 random(5);
    for (int step = 0; step < 20000; ++step) {
        int key = int(random() % 2000);
        // About two of three steps insert and the rest delete, over 2000 possible keys. The tree
        // therefore fills up, and both repeated insertions and deletions of absent keys occur
        // often.
        if (random() % 3 != 0) {
            avl_node *out = nullptr;
            // The result is 1 if the tree became higher, 0 if a node was added without that, and
            // -1 if the key was already there. In each of these cases out points to the node that
            // holds the key.
            int r = avl_insert(&root, &key, nullptr, &out, compare_node, make_node);
            bool added = reference.insert(key).second;
            ASSERT_EQ(r < 0, !added);
            if (added)
                ASSERT_TRUE(r == 0 || r == 1);
            else
                ASSERT_EQ(r, -1);
            ASSERT_EQ(key_of(out), key);
        } else {
            int r = avl_delete(&root, &key, compare_node, free_node);
            ASSERT_EQ(r, reference.erase(key) ? 0 : -1);
        }
        // The check visits the whole tree, so it runs on a sample of the steps. The bounds -1 and
        // 2^30 enclose the keys 0 to 1999.
        if (step % 97 == 0) {
            int h = checked_height(root, -1, 1 << 30);
            ASSERT_GE(h, 0) << "step " << step;
            /* an AVL tree of n nodes is at most 1.44 log2(n + 2) high */
            ASSERT_LE(h, 1.4405 * std::log2(double(reference.size()) + 2) + 1);
        }
    }
    EXPECT_EQ(in_order(&root), std::vector<int>(reference.begin(), reference.end()));
    for (int k : reference) {
        avl_node *n = avl_lookup(&root, &k, compare_node);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(key_of(n), k);
    }
    int missing = 5000;
    EXPECT_EQ(avl_lookup(&root, &missing, compare_node), nullptr);
    avl_delete_all(&root, free_node);
    EXPECT_EQ(root, nullptr);
}

TEST(Avl, SmallShapes)
{
    avl_node *root = nullptr;
    avl_node *out = nullptr;
    std::vector<int> grew;
    for (int k = 1; k <= 7; ++k)
        grew.push_back(avl_insert(&root, &k, nullptr, &out, compare_node, make_node));
    // The height grows with keys 1, 2 and 4. Key 3 turns the chain 1-2-3 into a tree with 2 on
    // top, and 5, 6 and 7 are absorbed by rotations too, the one for 6 making 4 the root.
    EXPECT_EQ(grew, (std::vector<int>{1, 1, 0, 1, 0, 0, 0}));
    ASSERT_EQ(key_of(root), 4);
    EXPECT_EQ(key_of(root->left), 2);
    EXPECT_EQ(key_of(root->right), 6);
    EXPECT_EQ(checked_height(root, 0, 100), 3);

    int four = 4;
    EXPECT_EQ(avl_insert(&root, &four, nullptr, &out, compare_node, make_node), -1);
    EXPECT_EQ(out, root);
    int eight = 8;
    // A callback that supplies no node makes the insertion return -2. The tree is unchanged, as
    // the release order below lists exactly the seven original keys.
    EXPECT_EQ(avl_insert(&root, &eight, nullptr, &out, compare_node, refuse_node), -2);

    freed.clear();
    avl_delete_all(&root, free_node);
    /* children before their parent: every node is freed after both its children */
    EXPECT_EQ(freed, (std::vector<int>{1, 3, 2, 5, 7, 6, 4}));

    for (int k : {2, 1, 3})
        avl_insert(&root, &k, nullptr, &out, compare_node, make_node);
    int two = 2;
    EXPECT_EQ(avl_delete(&root, &two, compare_node, free_node), 0);
    EXPECT_EQ(key_of(root), 1); /* the left child takes the root's place */
    EXPECT_EQ(key_of(root->right), 3);
    EXPECT_EQ(checked_height(root, 0, 100), 2);
    EXPECT_EQ(avl_delete(&root, &two, compare_node, free_node), -1);
    avl_delete_all(&root, free_node);
}

TEST(Avl, DeletionFollowsAtMostSixtyFourLevels)
{
    /* A chain of 70 nodes to the right (not a valid AVL tree; only its depth matters here). */
    std::vector<Node> chain(70);
    // The nodes belong to the vector, so the callbacks given to avl_delete here must not delete
    // them as free_node would.
    for (int i = 0; i < 70; ++i) {
        chain[size_t(i)].key = i;
        chain[size_t(i)].header.left = nullptr;
        chain[size_t(i)].header.right = i + 1 < 70 ? &chain[size_t(i + 1)].header : nullptr;
        chain[size_t(i)].header.balance = 1;
    }
    avl_node *root = &chain[0].header;
    int deep = 69, shallow = 63;
    // Key 69 sits on level 70, past the 64 levels a deletion can follow. It returns -2 and must
    // not release anything, which the failing callback enforces.
    EXPECT_EQ(avl_delete(&root, &deep, compare_node, [](avl_node *) { FAIL(); }), -2);
    chain[63].header.right = nullptr; /* cut to 64 levels: the deepest node can go */
    chain[62].header.balance = 1;
    freed.clear();
    // Key 63 is on level 64, the deepest one still allowed.
    EXPECT_EQ(avl_delete(&root, &shallow, compare_node, [](avl_node *n) { freed.push_back(key_of(n)); }), 0);
    EXPECT_EQ(freed, std::vector<int>{63});
}

/* ---- hash server ----------------------------------------------------------------------------- */

bool is_prime(int n)
{
    if (n < 2)
        return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

/* The slot-count table, built from its rule. */
std::vector<int> prime_table()
{
    std::vector<int> targets;
    for (int t = 100; t <= 1000; t += 100)
        targets.push_back(t);
    for (int t = 1500; t <= 10000; t += 500)
        targets.push_back(t);
    for (int t = 10250; t <= 20000; t += 250)
        targets.push_back(t);
    std::vector<int> primes;
    for (int t : targets) {
        int p = t;
        while (!is_prime(p))
            ++p;
        // The rule takes the first prime at or above each target, as in 200 giving 211. The table
        // departs from it at 17750, where it holds 17783, so that entry is set by hand. The primes
        // in the loop below follow no spacing rule and are listed as they are.
        primes.push_back(t == 17750 ? 17783 : p);
    }
    for (int p : {22307, 27739, 32687, 37987, 42533, 52937, 99991})
        primes.push_back(p);
    return primes;
}

// Ties the life of a hash_head to a scope: the constructor initialises it and the destructor
// erases it, also when an assertion leaves the test early. The methods wrap hash_server, which
// takes kind, key, value and status by address for each operation.
struct Table {
    hash_head head{};
    Table(int expected, int chain, int mode = 0) { init_hash_table(&head, expected, chain, mode); }
    ~Table() { erase_hash_table(&head); }
    int add(int key, int32_t value)
    {
        int kind = HASH_KEY_INTEGER, status = -1;
        hash_server(HASH_ADD, &head, &kind, &key, &value, &status);
        return status;
    }
    int32_t find(int key)
    {
        int kind = HASH_KEY_INTEGER, status = -1;
        // Starts at -1 so that a result of 0 for an absent key is known to have been written by
        // the server.
        int32_t value = -1;
        hash_server(HASH_FIND, &head, &kind, &key, &value, &status);
        return value;
    }
    // A rewind must come before the first HASH_NEXT. Each step then fills in kind, key and value
    // until the status reports the end, at which point the outputs are not used.
    std::map<int, int32_t> walk()
    {
        std::map<int, int32_t> all;
        int kind = 0, key = 0, status = 0;
        int32_t value = 0;
        hash_server(HASH_REWIND, &head, &kind, &key, &value, &status);
        for (;;) {
            hash_server(HASH_NEXT, &head, &kind, &key, &value, &status);
            if (status == HASH_STATUS_END)
                break;
            EXPECT_EQ(kind, HASH_KEY_INTEGER);
            EXPECT_TRUE(all.emplace(key, value).second) << "key walked twice: " << key;
        }
        return all;
    }
};

TEST_F(Containers, HashServerSlotCountsComeFromThePrimeTable)
{
    const std::vector<int> primes = prime_table();
    ASSERT_EQ(primes.size(), 75u);
    int below = 1;
    for (int p : primes) {
        /* every expected count from just above the previous prime up to this one gives it */
        for (int expected : {below, p}) {
            // With a chain length of 1 the slots needed equal the expected count, so testing both
            // ends of the interval between two primes covers the whole interval. The first one
            // runs from 1 to 101.
            hash_head h{};
            init_hash_table(&h, expected, 1, 0);
            EXPECT_EQ(h.n_slots, p) << expected;
            erase_hash_table(&h);
        }
        below = p + 1;
    }
    struct Case {
        // The slots come from expected / chain, raised to the next table entry: 1000 / 4 = 250
        // gives 307. A chain of 0 counts as 1, so 150 gives 211, and a need beyond the last prime
        // is held at 99991.
        int expected, chain, slots;
    } cases[] = {{1000, 4, 307}, {10, 4, 101}, {10000000, 4, 99991}, {150, 0, 211}, {40000, 4, 10007}};
    for (const Case &c : cases) {
        Table t(c.expected, c.chain);
        EXPECT_EQ(t.head.n_slots, c.slots) << c.expected << "/" << c.chain;
        EXPECT_EQ(t.head.max_average_chain, 2 * std::max(c.chain, 1));
        EXPECT_EQ(t.head.value_mode, 0);
    }
}

TEST_F(Containers, HashServerIntegerAndNameKeys)
{
    Table t(100, 2);
    EXPECT_EQ(t.add(42, 1), 0);
    EXPECT_EQ(t.add(42, 2), 0);
    EXPECT_EQ(t.add(-42, 3), 0);
    EXPECT_EQ(t.walk(), (std::map<int, int32_t>{{-42, 3}, {42, 2}}));
    EXPECT_EQ(t.find(42), 2);
    EXPECT_EQ(t.find(7), 0);

    int kind = HASH_KEY_INTEGER, key = 7, status = -1;
    int32_t value = 99;
    // Deleting an absent key also writes the value: the 99 put in beforehand becomes 0. A
    // successful deletion hands back the value that was removed.
    hash_server(HASH_DELETE, &t.head, &kind, &key, &value, &status);
    EXPECT_EQ(status, HASH_STATUS_ABSENT);
    EXPECT_EQ(value, 0);
    key = 42;
    hash_server(HASH_DELETE, &t.head, &kind, &key, &value, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(t.find(42), 0);

    /* names: exact comparison, the same slot for names differing in case */
    kind = HASH_KEY_NAME;
    struct {
        const char *name;
        int32_t value;
    } names[] = {{"Spindle_1", 10}, {"spindle_1", 11}, {"SPINDLE_1", 12}, {"a-b c", 13}};
    // The first three names differ just in case and share a slot, so they can be told apart only
    // by the exact comparison along the chain.
    for (auto &n : names)
        hash_server(HASH_ADD, &t.head, &kind, const_cast<char *>(n.name), &n.value, &status);
    for (auto &n : names) {
        int32_t found = 0;
        hash_server(HASH_FIND, &t.head, &kind, const_cast<char *>(n.name), &found, &status);
        EXPECT_EQ(found, n.value) << n.name;
    }
    std::map<std::string, int32_t> walked;
    char buffer[64];
    int32_t v = 0;
    hash_server(HASH_REWIND, &t.head, &kind, buffer, &v, &status);
    for (;;) {
        hash_server(HASH_NEXT, &t.head, &kind, buffer, &v, &status);
        if (status == HASH_STATUS_END)
            break;
        // The integer key -42 is still in the table, so the walk returns entries of both kinds.
        // The kind has to be examined before the buffer is read as a string, and the buffer must
        // have room for the longest name with its terminator.
        if (kind == HASH_KEY_NAME)
            walked[buffer] = v;
    }
    EXPECT_EQ(walked.size(), 4u);
    EXPECT_EQ(walked["spindle_1"], 11);
}

TEST_F(Containers, HashServerPointerValues)
{
    // The last argument selects pointer values. The value argument is then the address of a
    // pointer variable, both for storing and for fetching, and an absent key sets that variable to
    // null.
    Table t(10, 1, 1);
    int32_t a = 5, b = 6;
    int32_t *pa = &a, *pb = &b;
    int kind = HASH_KEY_INTEGER, k1 = 1, k2 = 2, status = 0;
    hash_server(HASH_ADD, &t.head, &kind, &k1, &pa, &status);
    hash_server(HASH_ADD, &t.head, &kind, &k2, &pb, &status);
    int32_t *found = nullptr;
    hash_server(HASH_FIND, &t.head, &kind, &k2, &found, &status);
    EXPECT_EQ(found, &b);
    int k3 = 3;
    hash_server(HASH_FIND, &t.head, &kind, &k3, &found, &status);
    EXPECT_EQ(found, nullptr);
    hash_server(HASH_DELETE, &t.head, &kind, &k1, &found, &status);
    EXPECT_EQ(found, &a);
}

TEST_F(Containers, HashServerGrowsWhenChainsGetLong)
{
    Table t(10, 1);
    ASSERT_EQ(t.head.n_slots, 101);
    std::map<int, int32_t> reference;
    std::set<int> sizes;
    for (int i = 0; i < 20000; ++i) {
        // The multiplier is odd, so multiplication modulo 2^32 maps different i to different keys:
        // the 20000 keys are distinct yet widely scattered.
        int key = int(uint32_t(i) * 2654435761u);
        t.add(key, i + 1);
        reference[key] = i + 1;
        // A set is enough to record the history, because it sorts the slot counts and the table
        // grows from small to large.
        sizes.insert(t.head.n_slots);
    }
    const std::vector<int> primes = prime_table();
    for (int s : sizes)
        EXPECT_NE(std::find(primes.begin(), primes.end(), s), primes.end()) << s;
    EXPECT_GT(sizes.size(), 3u);
    /* each step about 1.5 times the slots: the first prime at or above int(previous x 1.5) */
    int previous = 0;
    for (int s : sizes) {
        if (previous) {
            // For example 101 x 1.5 gives 151, and the next table entry is 211; 211 x 1.5 gives
            // 316, which leads to 401.
            int expected = *std::find_if(primes.begin(), primes.end(), [&](int p) { return p >= int(previous * 1.5); });
            EXPECT_EQ(s, expected);
        }
        previous = s;
    }
    // Growing moves the entries to new slots, so both the single lookups and the full walk are
    // compared with the reference afterwards.
    for (auto &[k, v] : reference)
        ASSERT_EQ(t.find(k), v);
    EXPECT_EQ(t.walk(), reference);
}

TEST_F(Containers, HashServerInternalErrors)
{
    Table t(10, 1);
    int kind = 0, key = 0, status = 0;
    int32_t value = 0;
    kvtest::Raised r = kvtest::raised([&] { hash_server(9, &t.head, &kind, &key, &value, &status); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "hash_server called with invalid option: 9");
    hash_head empty{};
    char text[64];
    // The message contains the address of the head, so the expected text is made at run time from
    // the same object.
    std::snprintf(text, sizeof text, "hash_head %p has a NULL hash_table", static_cast<void *>(&empty));
    r = kvtest::raised([&] { hash_server(HASH_FIND, &empty, &kind, &key, &value, &status); });
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.message, text);

    /* At checking level 2 every call checks the head first. */
    int saved = MACH__checking_level;
    MACH__checking_level = 2;
    testing::internal::CaptureStdout();
    r = kvtest::raised([&] { hash_server(HASH_FIND, &empty, &kind, &key, &value, &status); });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Checking hash_table - size = 0, table = (nil)\n");
    EXPECT_EQ(r.code, ERROR_INTERNAL); /* error 0 is raised as the internal error */
    std::snprintf(text, sizeof text, "Found NULL table in hash head %p", static_cast<void *>(&empty));
    EXPECT_EQ(r.message, text);

    // Key 3 is the only entry in this table, so the one slot in use found by the loop below
    // belongs to it.
    t.add(3, 1);
    int slot = -1;
    for (int s = 0; s < t.head.n_slots; ++s)
        if (t.head.table[s])
            slot = s;
    ASSERT_GE(slot, 0);
    *reinterpret_cast<int32_t *>(t.head.table[slot]) = 7; /* the entry's key kind */
    testing::internal::CaptureStdout();
    // A rewind looks up no key, so the error comes from the check of the table, which names the
    // slot with the damaged entry.
    r = kvtest::raised([&] { hash_server(HASH_REWIND, &t.head, &kind, &key, &value, &status); });
    testing::internal::GetCapturedStdout();
    std::snprintf(text, sizeof text, "Found bad entry in hash head %p at index %d", static_cast<void *>(&t.head), slot);
    EXPECT_EQ(r.code, 42);
    EXPECT_EQ(r.message, text);
    *reinterpret_cast<int32_t *>(t.head.table[slot]) = 0;
    // The checking level is global and would otherwise affect later tests. It is restored, and the
    // entry's kind put back to 0, before t goes out of scope and its destructor erases the table.
    MACH__checking_level = saved;
}

/* ---- list marks ------------------------------------------------------------------------------ */

TEST_F(Containers, ListMarksCountWhatIsDone)
{
    lm_init_();
    int c = -1;
    // The call opens a context and writes its number into c. The functions after it take their
    // arguments by address, so the ids are named constants.
    lm_newlst_(&c);
    EXPECT_EQ(c, 0);
    const int five = 5, nine = 9, three = 3;
    lm_mkdone_(&five, &c);
    lm_mkdone_(&nine, &c);
    lm_unmark_(&five, &c);
    EXPECT_EQ(lm_count_(&c), 1);
    EXPECT_EQ(lm_isdone_(&five, &c), 0);
    EXPECT_EQ(lm_isdone_(&nine, &c), 1);
    EXPECT_EQ(lm_isdone_(&three, &c), 0);
    lm_rewind_(&c);
    // The unmarked 5 is not returned. An id of 0 ends the walk, so 0 cannot serve as a marked id
    // in loops like the one below.
    EXPECT_EQ(lm_next_eid_(&c), 9);
    EXPECT_EQ(lm_next_eid_(&c), 0);

    int d = -1;
    lm_newlst_(&d);
    EXPECT_EQ(d, 1);
    std::set<int> marked;
    // Marks the 100 ids from 100 to 397 in the second context, while the first is still open with
    // its own mark.
    for (int id = 100; id < 400; id += 3) {
        lm_mkdone_(&id, &d);
        marked.insert(id);
    }
    EXPECT_EQ(lm_count_(&d), int(marked.size()));
    lm_rewind_(&d);
    std::set<int> walked;
    for (int id = lm_next_eid_(&d); id != 0; id = lm_next_eid_(&d))
        walked.insert(id);
    EXPECT_EQ(walked, marked);

    // Closing sets the caller's variable to -1, so the old number cannot be used again by
    // accident. The number itself is free for the next lm_newlst_, which starts with no marks: 9
    // is no longer done.
    lm_endlst_(&c);
    EXPECT_EQ(c, -1);
    int reopened = -1;
    lm_newlst_(&reopened);
    EXPECT_EQ(reopened, 0); /* the lowest closed context */
    EXPECT_EQ(lm_isdone_(&nine, &reopened), 0);
    // The context d is still open here. The contexts are shared by the whole process, and
    // lm_abort_ closes them at once.
    lm_abort_();
}

TEST_F(Containers, ListMarkErrors)
{
    lm_init_();
    int c = 0;
    // Takes up every context, so that the next request must raise the error. The lm_abort_ after
    // it closes them again, which the checks on the closed context 3 depend on.
    for (int i = 0; i < LM_N_CONTEXTS; ++i)
        lm_newlst_(&c);
    kvtest::Raised r = kvtest::raised([&] { lm_newlst_(&c); });
    EXPECT_EQ(r.code, LM_ERR_TOO_MANY_CONTEXTS);
    EXPECT_EQ(r.message, "Too many open contexts");
    lm_abort_();

    const int one = 1;
    for (int bad : {-1, 8}) {
        r = kvtest::raised([&] { lm_isdone_(&one, &bad); });
        EXPECT_EQ(r.code, LM_ERR_CONTEXT_OUT_OF_RANGE);
        EXPECT_EQ(r.message, "List context number out of range: " + std::to_string(bad));
        // lm_endlst_ can write to its argument, so it gets a copy.
        int b = bad;
        EXPECT_EQ(kvtest::raised([&] { lm_endlst_(&b); }).code, LM_ERR_CONTEXT_OUT_OF_RANGE);
    }
    int closed = 3;
    // Each of these six calls must refuse a context that is in range but not open, with the same
    // code and the number in the message.
    const std::function<void()> calls[] = {
        [&] { lm_mkdone_(&one, &closed); }, [&] { lm_unmark_(&one, &closed); }, [&] { lm_isdone_(&one, &closed); },
        [&] { lm_rewind_(&closed); },       [&] { lm_next_eid_(&closed); },     [&] { lm_count_(&closed); }};
    for (const auto &call : calls) {
        r = kvtest::raised(call);
        EXPECT_EQ(r.code, LM_ERR_CONTEXT_CLOSED);
        EXPECT_EQ(r.message, "Context closed: 3");
    }
    int notes_before = 0, notes_after = 0, errors = 0, internals = 0;
    ERROR_ask_statistics(&notes_before, &errors, &internals);
    // Closing a context that is already closed is milder than the calls above: it raises nothing,
    // leaves the variable at 3 and adds one note to the statistics when checking is on.
    EXPECT_EQ(kvtest::raised([&] { lm_endlst_(&closed); }).code, 0);
    ERROR_ask_statistics(&notes_after, &errors, &internals);
    EXPECT_EQ(notes_after - notes_before, MACH__checking_level >= 1 ? 1 : 0);
    EXPECT_EQ(closed, 3);
}

} // namespace
