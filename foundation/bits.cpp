/*
 * BITS: bit strings as bytes (bit i in byte i / 8 at bit i mod 8) and as arrays of 32-bit
 * words (bit i in word i / 32 at bit i mod 32), the same bits on this little-endian machine.
 *
 * Fields of up to 32 bits at any bit offset of a word array are read and written low bits
 * first; a field that crosses a word boundary takes its low part from the high bits of the
 * first word and its high part from the low bits of the next. No shift is ever by 32 or more.
 *
 * The ranges text of the set bits walks bits 1 to n once: a set bit after a clear one opens
 * an item (its number, after a ',' unless it is the first), the second set bit of a run adds
 * '-', and the end of a run of two or more adds its last number.
 */
#include <torvo/bits.h>
#include <torvo/sm.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/error_internal.h"

namespace {

int n_bytes(int n) { return n <= 0 ? 0 : int((int64_t(n) + 7) / 8); }

const unsigned char *bytes(const void *p) { return static_cast<const unsigned char *>(p); }
unsigned char *bytes(void *p) { return static_cast<unsigned char *>(p); }

bool bit(const void *p, int i) { return (bytes(p)[i >> 3] >> (i & 7)) & 1; }

template <class Op>
void combine(const void *a, const void *b, void *out, int n, Op op)
{
    for (int i = 0; i < n_bytes(n); ++i)
        bytes(out)[i] = (unsigned char)op(bytes(a)[i], bytes(b)[i]);
}

uint32_t field_mask(int width) { return width == 32 ? 0xFFFFFFFFu : (uint32_t(1) << width) - 1; }

bool field_ok(int offset, int width) { return offset >= 0 && width >= 1 && width <= 32; }

} // namespace

extern "C" {

KV_API int BITS_equal(const void *a, const void *b, int n)
{
    return std::memcmp(a, b, size_t(n_bytes(n))) == 0 ? 1 : 0;
}

KV_API void BITS_and(const void *a, const void *b, void *out, int n)
{
    combine(a, b, out, n, [](unsigned x, unsigned y) { return x & y; });
}

KV_API void BITS_or(const void *a, const void *b, void *out, int n)
{
    combine(a, b, out, n, [](unsigned x, unsigned y) { return x | y; });
}

KV_API void BITS_xor(const void *a, const void *b, void *out, int n)
{
    combine(a, b, out, n, [](unsigned x, unsigned y) { return x ^ y; });
}

KV_API void BITS_not(const void *a, void *out, int n)
{
    for (int i = 0; i < n_bytes(n); ++i)
        bytes(out)[i] = (unsigned char)~bytes(a)[i];
}

KV_API void BITS_from_short_list(void *bits, int n, int count, const int16_t *list)
{
    if (n <= 0)
        return;
    std::memset(bits, 0, size_t(n / 8));
    if (n % 8)
        bytes(bits)[n / 8] &= (unsigned char)~((1u << (n % 8)) - 1);
    for (int i = 0; i < count; ++i) {
        int v = list[i];
        if (v >= 0 && v < n)
            bytes(bits)[v >> 3] |= (unsigned char)(1u << (v & 7));
    }
}

KV_API void BITS_to_short_list(const void *bits, int n, int *count, int16_t *list)
{
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (bit(bits, i))
            list[k++] = int16_t(i);
    *count = k;
}

KV_API uint32_t BITS_extract_in_array(const uint32_t *words, int offset, int width)
{
    if (!field_ok(offset, width))
        return 0;
    const int w = offset >> 5;
    const int b = offset & 31;
    uint32_t v = words[w] >> b;
    if (b + width > 32)
        v |= words[w + 1] << (32 - b); /* b >= 1 here */
    return v & field_mask(width);
}

KV_API void BITS_insert_in_array(uint32_t *words, int offset, int width, uint32_t value)
{
    if (!field_ok(offset, width))
        return;
    const int w = offset >> 5;
    const int b = offset & 31;
    const uint32_t mask = field_mask(width);
    value &= mask;
    words[w] = (words[w] & ~(mask << b)) | (value << b);
    if (b + width > 32) {
        const int s = 32 - b; /* 1..31 */
        words[w + 1] = (words[w + 1] & ~(mask >> s)) | (value >> s);
    }
}

KV_API int BITS_ask_bits_set_string(const uint32_t *words, int n, char **text)
{
    return kv::boundary([&] {
        std::string out;
        bool previous = false;
        int run = 0;
        for (int i = 1; i <= n; ++i) {
            bool set = (words[i >> 5] >> (i & 31)) & 1;
            if (set && !previous) {
                if (!out.empty())
                    out += ',';
                out += std::to_string(unsigned(i));
                run = 1;
            } else if (set) {
                if (++run == 2)
                    out += '-';
            } else if (previous && run >= 2) {
                out += std::to_string(unsigned(i - 1));
            }
            previous = set;
        }
        if (previous && run >= 2)
            out += std::to_string(unsigned(n));
        auto *s = static_cast<char *>(SM_alloc(int(out.size()) + 1));
        if (s)
            std::memcpy(s, out.c_str(), out.size() + 1);
        *text = s;
        return s ? int(out.size()) : 0;
    });
}

} // extern "C"
