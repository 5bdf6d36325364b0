/*
 * MD5 message digest, written from the description in RFC 1321.
 *
 * The message is processed in 64-byte blocks of sixteen little-endian words. Each block runs
 * four rounds of sixteen steps over the chaining words A, B, C, D: step i adds a round function
 * of three words, a message word X[k] and the constant T[i] = floor(2^32 |sin(i + 1)|) to one
 * word, rotates it left by a round-specific amount and adds its neighbour. The rounds take the
 * message words in the orders i, 5i + 1, 3i + 5 and 7i (mod 16). The final block is padded
 * with a single 1 bit, zeros up to 56 bytes mod 64 and the message length in bits as a 64-bit
 * little-endian number; the digest is A, B, C, D as little-endian bytes.
 *
 * Invariant between calls: buffer holds the (count[0] / 8) mod 64 bytes that do not yet fill
 * a block. MD5 is a checksum, not a security mechanism.
 */
#include <torvo/md5.h>

#include <cmath>
#include <cstddef>
#include <cstring>

static_assert(sizeof(MD5_context_t) == 88, "MD5 context: 4 + 2 words and a 64-byte block");

namespace {

/* The sine table T[i] = floor(2^32 |sin(i + 1)|), made once. Double precision gives every
   constant exactly (each lies well away from an integer boundary). */
struct SineTable {
    uint32_t t[64];
    SineTable()
    {
        for (int i = 0; i < 64; ++i)
            t[i] = static_cast<uint32_t>(std::floor(4294967296.0 * std::fabs(std::sin(i + 1.0))));
    }
};

const uint32_t *sine_table()
{
    static const SineTable table;
    return table.t;
}

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline uint32_t load_le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store_le32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void transform(uint32_t state[4], const unsigned char block[64])
{
    const uint32_t *T = sine_table();
    uint32_t X[16];
    for (int k = 0; k < 16; ++k)
        X[k] = load_le32(block + 4 * k);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16, j = i % 16;
        uint32_t f;
        int k;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = j;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            k = (5 * j + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * j + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * j) % 16;
            break;
        }
        const uint32_t rotated = b + rotl(a + f + X[k] + T[i], kShift[round][j % 4]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

extern "C" {

KV_API void MD5_Init(MD5_context_t *context)
{
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
    context->count[0] = context->count[1] = 0;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

KV_API void MD5_Update(MD5_context_t *context, const unsigned char *data, unsigned length)
{
    unsigned used = (context->count[0] >> 3) & 63u;
    const uint32_t bits_low = static_cast<uint32_t>(length) << 3;
    context->count[0] += bits_low;
    if (context->count[0] < bits_low)
        ++context->count[1];
    context->count[1] += static_cast<uint32_t>(length >> 29);

    unsigned done = 0;
    if (used > 0) {
        const unsigned take = length < 64 - used ? length : 64 - used;
        std::memcpy(context->buffer + used, data, take);
        done = take;
        used += take;
        if (used < 64)
            return;
        transform(context->state, context->buffer);
    }
    for (; length - done >= 64; done += 64)
        transform(context->state, data + done);
    if (done < length)
        std::memcpy(context->buffer, data + done, length - done);
}

KV_API void MD5_Final(unsigned char digest[16], MD5_context_t *context)
{
    unsigned char length[8];
    store_le32(length, context->count[0]);
    store_le32(length + 4, context->count[1]);
    const unsigned used = (context->count[0] >> 3) & 63u;
    const unsigned pad = used < 56 ? 56 - used : 120 - used;
    static const unsigned char kPadding[64] = {0x80};
    MD5_Update(context, kPadding, pad);
    MD5_Update(context, length, 8);
    for (int i = 0; i < 4; ++i)
        store_le32(digest + 4 * i, context->state[i]);
    std::memset(context, 0, sizeof *context);
}

} // extern "C"
