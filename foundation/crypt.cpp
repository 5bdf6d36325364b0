/*
 * The text encoder (CRYPT_).
 *
 * Encoding writes the eight 4-bit groups of a value in the order of kShifts, each as a letter
 * of kValueLetters, and after each one draws rand() & 15 to pick a filler letter from
 * kFillerLetters (entry 0 writes nothing); so one value has many texts. The value letters and
 * the filler letters are disjoint sets, which lets the decoder skip fillers: its table kDecode,
 * built from the two alphabets at compile time, maps an upper-case letter to 0 (not allowed),
 * 1 (filler) or 2 + the 4-bit value, and the value letters met are placed by the same shift
 * order. White space and the characters '!' to '9' are skipped, lower case counts as upper
 * case, and a ninth value letter makes the text invalid.
 *
 * The checksum step mixes one byte into a running value by its fixed formula over two 256-byte
 * tables T1 and T2; ours are the high and the low bytes of the CRC-16 table (polynomial 0x1021,
 * most significant bit first), made at compile time.
 *
 * None of this is a security mechanism: it hides a number from a casual reader only.
 */
#include <torvo/crypt.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr char kValueLetters[] = "BCDFGHJKLMNPRSTV";
/* Entry 0: no filler letter. */
constexpr char kFillerLetters[16] = {0,   'A', 'E', 'I', 'O', 'Q', 'U', 'W',
                                     'X', 'Y', 'Z', 'A', 'E', 'I', 'O', 'U'};
constexpr int kShifts[8] = {12, 28, 4, 20, 0, 24, 8, 16};

constexpr std::array<unsigned char, 26> make_decode()
{
    std::array<unsigned char, 26> t{};
    for (int i = 1; i < 16; ++i)
        t[size_t(kFillerLetters[i] - 'A')] = 1;
    for (int v = 0; v < 16; ++v)
        t[size_t(kValueLetters[v] - 'A')] = static_cast<unsigned char>(2 + v);
    return t;
}
constexpr std::array<unsigned char, 26> kDecode = make_decode();

constexpr bool alphabets_agree()
{
    for (int i = 1; i < 16; ++i)
        if (kDecode[size_t(kFillerLetters[i] - 'A')] != 1)
            return false;
    for (int v = 0; v < 16; ++v)
        if (kDecode[size_t(kValueLetters[v] - 'A')] != 2 + v)
            return false;
    return true;
}
static_assert(alphabets_agree(), "value and filler letters must be disjoint");

constexpr std::array<uint16_t, 256> make_crc()
{
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
        t[i] = static_cast<uint16_t>(crc);
    }
    return t;
}
constexpr std::array<uint16_t, 256> kCrc = make_crc();

struct CryptState {
    char text[17]; /* 8 value letters, at most 8 fillers and the NUL */
};
CryptState cs;

} // namespace

extern "C" {

KV_API const char *CRYPT_binary_to_ascii(unsigned value)
{
    int n = 0;
    for (int shift : kShifts) {
        cs.text[n++] = kValueLetters[(value >> shift) & 15u];
        const char filler = kFillerLetters[std::rand() & 15];
        if (filler != 0)
            cs.text[n++] = filler;
    }
    cs.text[n] = '\0';
    return cs.text;
}

KV_API int CRYPT_ascii_to_binary(const char *text)
{
    unsigned result = 0;
    int values = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        const unsigned char c = *p;
        if (std::isspace(c) || (c >= 33 && c <= 57))
            continue;
        const int upper = std::toupper(c);
        if (upper < 'A' || upper > 'Z')
            return -1;
        const unsigned entry = kDecode[size_t(upper - 'A')];
        if (entry == 0)
            return -1;
        if (entry == 1)
            continue;
        if (values == 8)
            return -1;
        result |= (entry - 2) << kShifts[values++];
    }
    return static_cast<int>(result);
}

KV_API unsigned CRYPT_checksum(unsigned running, unsigned byte)
{
    const unsigned t = (byte ^ running) & 0xFFu;
    const unsigned t1 = kCrc[t] >> 8, t2 = kCrc[t] & 0xFFu;
    return (((t1 + (t << 8)) << 8) + t2 + (running & ~0xFFFFu)) ^ ((running >> 8) & 0xFFu);
}

} // extern "C"
