/*
 * Growable arrays: ARRAY, ARRAY16 and ARRAY2 (records in torvo/array.h), owned by the caller,
 * their storage from the storage manager.
 *
 * ARRAY keeps its elements in one block of capacity x element size bytes; the capacity is the
 * length rounded up to the grain, so the block is only reallocated when the length crosses a
 * multiple of the grain. ARRAY16 does the same with 16-bit counts for elements of at most 4
 * bytes, keeping element 0 inside the record (so arrays of one element cost no block); its
 * out-of-line block holds elements 1 to count - 1 and is replaced (never reallocated in
 * place) when its capacity changes. ARRAY2 never moves an element: it keeps blocks of
 * 1 << log2 elements and a block-pointer array, and growing adds blocks.
 *
 * Array files: the 16-byte header (the record's counts as little-endian fields, the element
 * address of the writer as a stale 32-bit word, for ARRAY16 the inline element), then the
 * elements in use as raw bytes, through the file manager's byte transfers (fm1203_,
 * fm1103_). A file is outside input: its counts are checked before anything is allocated.
 *
 * Invariants between calls: an ARRAY's data is null exactly when its capacity is 0, and then
 * its length is 0; an ARRAY16's data is null when its capacity is at most 1; an ARRAY2 has
 * n_blocks valid block pointers and length <= n_blocks << log2.
 */
#include <torvo/array.h>
#include <torvo/fm.h>
#include <torvo/sm.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
KV_API int ARRAY2_error = 0;
}

namespace {

constexpr int kPersistent = -1;

void *alloc_in(int area, int64_t bytes)
{
    if (bytes <= 0 || bytes > INT_MAX)
        return nullptr;
    return area == kPersistent ? SM_alloc_persistent(int(bytes)) : SM_alloc_in_area(area, int(bytes));
}

void *realloc_in(int area, void *p, int64_t bytes)
{
    if (bytes <= 0 || bytes > INT_MAX)
        return nullptr;
    if (!p)
        return alloc_in(area, bytes);
    return area == kPersistent ? SM_realloc_persistent(p, int(bytes)) : SM_realloc_in_area(area, p, int(bytes));
}

int64_t round_up(int64_t n, int grain)
{
    int64_t g = grain < 1 ? 1 : grain;
    return (n + g - 1) / g * g;
}

/* Little-endian fields of the file headers. */
void put16(unsigned char *b, unsigned v)
{
    b[0] = (unsigned char)(v & 0xFF);
    b[1] = (unsigned char)((v >> 8) & 0xFF);
}
void put32(unsigned char *b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = (unsigned char)((v >> (8 * i)) & 0xFF);
}
unsigned get16(const unsigned char *b) { return unsigned(b[0]) | unsigned(b[1]) << 8; }
uint32_t get32(const unsigned char *b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t stale_address(const void *p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

int write_bytes(int channel, int64_t n, const void *buffer)
{
    if (n < 0 || n > INT_MAX)
        return -1;
    int count = int(n);
    int status = 0;
    fm1203_(&channel, &count, buffer, &status);
    return status;
}

int read_bytes(int channel, int64_t n, void *buffer)
{
    if (n < 0 || n > INT_MAX)
        return -1;
    int count = int(n);
    int status = 0;
    fm1103_(&channel, &count, buffer, &status);
    return status;
}

/* Reads the stored elements of an array (bytes of them) into a new block of capacity bytes in
   the area. The read's status, -1 when the block cannot be had; *data is the block, or null
   after a failure (the block is freed). */
int read_elements(int area, int channel, int64_t capacity, int64_t bytes, void **data)
{
    *data = alloc_in(area, capacity);
    if (!*data)
        return -1;
    const int status = read_bytes(channel, bytes, *data);
    if (status < 0) {
        SM_free(*data);
        *data = nullptr;
    }
    return status;
}

bool small_element(int element_size) { return element_size >= 1 && element_size <= 4; }

unsigned char *at(void *data, int64_t index, int element_size)
{
    return static_cast<unsigned char *>(data) + index * element_size;
}

} // namespace

extern "C" {

/* ---- ARRAY ----------------------------------------------------------------------------------- */

KV_API int ARRAY_chg_siz_area(int area, ARRAY *array, int length, int element_size)
{
    if (length == 0) {
        SM_free(array->data);
        array->data = nullptr;
        array->length = 0;
        array->capacity = 0;
        return 0;
    }
    int64_t capacity = length < 0 || element_size < 0 ? -1 : round_up(length, array->grain);
    if (capacity != array->capacity) {
        void *p = capacity > INT_MAX ? nullptr : realloc_in(area, array->data, capacity * element_size);
        if (!p) {
            std::printf("ArrayChgSize(len=%d, eltsize=%d) realloc failed. \n", length, element_size);
            return 0;
        }
        array->data = p;
        array->capacity = int32_t(capacity);
    }
    array->length = length;
    return 0;
}

KV_API int ARRAY_write_area(int, const ARRAY *array, int element_size, int channel)
{
    unsigned char header[ARRAY_FILE_HEADER_SIZE];
    put32(header, uint32_t(array->length));
    put32(header + 4, uint32_t(array->grain));
    put32(header + 8, uint32_t(array->capacity));
    put32(header + 12, stale_address(array->data));
    int status = write_bytes(channel, ARRAY_FILE_HEADER_SIZE, header);
    if (status >= 0 && array->length != 0)
        status = write_bytes(channel, int64_t(array->length) * element_size, array->data);
    return status;
}

KV_API int ARRAY_read_area(int area, ARRAY *array, int element_size, int channel)
{
    array->length = 0;
    array->capacity = 0;
    array->data = nullptr;
    unsigned char header[ARRAY_FILE_HEADER_SIZE];
    int status = read_bytes(channel, ARRAY_FILE_HEADER_SIZE, header);
    if (status < 0)
        return status;
    int32_t length = int32_t(get32(header));
    int32_t grain = int32_t(get32(header + 4));
    int32_t capacity = int32_t(get32(header + 8));
    array->grain = grain;
    if (length < 0 || length > capacity || element_size <= 0 || int64_t(capacity) * element_size > INT_MAX)
        return -1;
    if (length == 0)
        return 0;
    void *data = nullptr;
    status = read_elements(area, channel, int64_t(capacity) * element_size, int64_t(length) * element_size, &data);
    if (status < 0)
        return status;
    array->length = length;
    array->capacity = capacity;
    array->data = data;
    return status;
}

/* ---- ARRAY16 --------------------------------------------------------------------------------- */

KV_API void ARRAY16_chg_siz_area(int area, ARRAY16 *array, int count, int element_size)
{
    if (count < 0 || count > 0xFFFF || !small_element(element_size)) {
        std::printf("Array16ChgSizArea error. SM_realloc_xx(0x%p,%d).\n", array->data,
                    int(std::clamp<int64_t>(int64_t(count) * element_size, INT_MIN, INT_MAX)));
        return;
    }
    if (count < 2) {
        SM_free(array->data);
        array->data = nullptr;
        array->capacity = 1;
        array->count = uint16_t(count);
        return;
    }
    int64_t out_of_line = round_up(count - 1, array->grain);
    int64_t bytes = out_of_line * element_size;
    if (out_of_line + 1 != array->capacity) {
        void *block = out_of_line + 1 > 0xFFFF ? nullptr : alloc_in(area, bytes);
        if (!block) {
            std::printf("Array16ChgSizArea error. SM_realloc_xx(0x%p,%d).\n", array->data,
                        int(std::min<int64_t>(bytes, INT_MAX)));
            return;
        }
        int keep = std::min<int>(array->count, count) - 1;
        if (keep > 0 && array->data)
            std::memcpy(block, array->data, size_t(keep) * size_t(element_size));
        SM_free(array->data);
        array->data = block;
        array->capacity = uint16_t(out_of_line + 1);
    }
    array->count = uint16_t(count);
}

KV_API int ARRAY16_write_area(int, const ARRAY16 *array, int element_size, int channel)
{
    if (!small_element(element_size))
        return -1;
    unsigned char header[ARRAY_FILE_HEADER_SIZE];
    put16(header, array->count);
    put16(header + 2, array->grain);
    put16(header + 4, array->capacity);
    put16(header + 6, array->reserved);
    put32(header + 8, stale_address(array->data));
    std::memcpy(header + 12, array->inline_elt, 4);
    int status = write_bytes(channel, ARRAY_FILE_HEADER_SIZE, header);
    if (status >= 0 && array->count >= 2)
        status = write_bytes(channel, int64_t(array->count - 1) * element_size, array->data);
    return status;
}

KV_API int ARRAY16_read_area(int area, ARRAY16 *array, int element_size, int channel)
{
    array->count = 0;
    array->capacity = 1;
    array->data = nullptr;
    unsigned char header[ARRAY_FILE_HEADER_SIZE];
    int status = read_bytes(channel, ARRAY_FILE_HEADER_SIZE, header);
    if (status < 0)
        return status;
    unsigned count = get16(header);
    unsigned capacity = get16(header + 4);
    array->grain = uint16_t(get16(header + 2));
    array->reserved = uint16_t(get16(header + 6));
    std::memcpy(array->inline_elt, header + 12, 4);
    if (count > capacity || !small_element(element_size))
        return -1;
    if (count < 2) {
        array->count = uint16_t(count);
        return 0;
    }
    void *data = nullptr;
    status = read_elements(area, channel, int64_t(capacity - 1) * element_size, int64_t(count - 1) * element_size,
                           &data);
    if (status < 0)
        return status;
    array->count = uint16_t(count);
    array->capacity = uint16_t(capacity);
    array->data = data;
    return status;
}

KV_API void ARRAY16_remove_elt(ARRAY16 *array, int index, int element_size)
{
    int n = array->count;
    if (index < 0 || index >= n || !small_element(element_size))
        return;
    int last = n - 1;
    if (index != last) {
        unsigned char *from = at(array->data, last - 1, element_size);
        unsigned char *to = index == 0 ? array->inline_elt : at(array->data, index - 1, element_size);
        std::memmove(to, from, size_t(element_size));
    }
    array->count = uint16_t(last);
}

/* ---- ARRAY2 ---------------------------------------------------------------------------------- */

KV_API void ARRAY2_delete_area(int, ARRAY2 *array)
{
    for (int i = array->n_blocks - 1; i >= 0; --i)
        SM_free(array->blocks[i]);
    SM_free(array->blocks);
    array->blocks = nullptr;
    array->n_blocks = 0;
    array->length = 0;
}

KV_API int ARRAY2_chg_siz_area(int area, ARRAY2 *array, int length, int element_size)
{
    ARRAY2_error = 0;
    if (length == 0) {
        ARRAY2_delete_area(0, array);
        return 0;
    }
    const bool shape_ok = length > 0 && element_size > 0 && array->log2 >= 0 && array->log2 <= 30;
    const int64_t block = shape_ok ? int64_t(1) << array->log2 : 0;
    const int64_t block_bytes = block * element_size;
    if (!shape_ok || block_bytes > INT_MAX) {
        ARRAY2_error = 1;
        std::printf("ARRAY2_chg_siz_area(blocksize=%d, eltsize=%d) SM_alloc_xx failed. \n", int(block), element_size);
        return 0;
    }
    const int need = int((int64_t(length) + block - 1) / block);
    if (need != array->n_blocks) {
        /* The new pointer array first, so that a failure leaves the array as it was. */
        auto **pointers = static_cast<void **>(alloc_in(area, int64_t(need) * int64_t(sizeof(void *))));
        if (!pointers) {
            ARRAY2_error = 1;
            std::printf("ARRAY2_chg_siz_area() SM_alloc_xxx failed. \n");
            return 0;
        }
        for (int i = array->n_blocks - 1; i >= need; --i)
            SM_free(array->blocks[i]);
        int kept = std::min(need, array->n_blocks);
        for (int i = 0; i < need; ++i)
            pointers[i] = i < kept ? array->blocks[i] : nullptr;
        SM_free(array->blocks);
        array->blocks = pointers;
        array->n_blocks = kept;
        for (int i = kept; i < need; ++i) {
            void *b = alloc_in(area, block_bytes);
            if (!b) {
                ARRAY2_error = 1;
                std::printf("ARRAY2_chg_siz_area(blocksize=%d, eltsize=%d) SM_alloc_xx failed. \n", int(block),
                            element_size);
                return 0;
            }
            pointers[i] = b;
            array->n_blocks = i + 1;
        }
    }
    array->length = length;
    return 0;
}

} // extern "C"
