// Digests, random numbers, identifiers and the text encoder: MD5 against the test suite of
// RFC 1321, the drand48 family against the C library's, random identifiers in the GUID
// layout, and encoded values decoded back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <torvo/crypt.h>
#include <torvo/md5.h>
#include <torvo/rand.h>
#include <torvo/uuid.h>

namespace {

std::string hex(const unsigned char *d, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

std::string md5_whole(const std::string &m)
{
    MD5_context_t c;
    MD5_Init(&c);
    MD5_Update(&c, reinterpret_cast<const unsigned char *>(m.data()), unsigned(m.size()));
    unsigned char d[16];
    MD5_Final(d, &c);
    return hex(d, 16);
}

std::string md5_bytewise(const std::string &m)
{
    MD5_context_t c;
    MD5_Init(&c);
    for (unsigned char b : m)
        MD5_Update(&c, &b, 1);
    unsigned char d[16];
    MD5_Final(d, &c);
    return hex(d, 16);
}

TEST(Md5, Rfc1321TestSuiteWholeAndAByteAtATime)
{
    const std::pair<std::string, const char *> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &[message, digest] : suite) {
        SCOPED_TRACE(message);
        EXPECT_EQ(md5_whole(message), digest);
        EXPECT_EQ(md5_bytewise(message), digest);
    }
    // A million 'a' in uneven pieces crosses every block boundary case.
    const std::string million(1000000, 'a');
    MD5_context_t c;
    MD5_Init(&c);
    for (size_t at = 0, piece = 1; at < million.size(); at += piece, piece = piece % 97 + 1)
        MD5_Update(&c, reinterpret_cast<const unsigned char *>(million.data()) + at,
                   unsigned(std::min(piece, million.size() - at)));
    unsigned char d[16];
    MD5_Final(d, &c);
    EXPECT_EQ(hex(d, 16), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, ContextIsZeroAfterFinal)
{
    MD5_context_t c;
    MD5_Init(&c);
    MD5_Update(&c, reinterpret_cast<const unsigned char *>("abc"), 3);
    unsigned char d[16];
    MD5_Final(d, &c);
    const MD5_context_t zero{};
    EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
}

TEST(Rand, UnseededFirstValueIsThePublishedOne)
{
    // X = 0x1234ABCD330E stepped once (the C library starts from X = 0 instead, so this
    // value is the published one, not glibc's).
    EXPECT_EQ(RAND_drand48(), 0.39646477376027534);
}

TEST(Rand, SeededEntryPointsEqualTheCLibrarys)
{
    for (long seed : {0L, 1L, 12345L, -7L, 0x7fffffffL, 0x123456789abL}) {
        SCOPED_TRACE(seed);
        RAND_srand48(seed);
        srand48(seed);
        bool negative = false;
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(RAND_drand48(), drand48());
            EXPECT_EQ(RAND_lrand48(), lrand48());
            const long m = RAND_mrand48();
            EXPECT_EQ(m, mrand48());
            EXPECT_GE(m, -2147483648L);
            EXPECT_LE(m, 2147483647L);
            negative = negative || m < 0;
        }
        EXPECT_TRUE(negative) << "mrand48 is sign-extended from 32 bits";
    }

    unsigned short ours[3] = {0x1111, 0x2222, 0x3333}, theirs[3] = {0x1111, 0x2222, 0x3333};
    RAND_seed48(ours);
    seed48(theirs);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(RAND_lrand48(), lrand48());

    unsigned short p[7] = {1, 2, 3, 0xE66D, 0xDEEC, 0x0005, 0x000B};
    unsigned short q[7] = {1, 2, 3, 0xE66D, 0xDEEC, 0x0005, 0x000B};
    p[3] = q[3] = 0x1234; // a multiplier of our own
    RAND_lcong48(p);
    lcong48(q);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(RAND_mrand48(), mrand48());

    unsigned short x1[3] = {5, 6, 7}, x2[3] = {5, 6, 7};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(RAND_erand48(x1), erand48(x2));
        EXPECT_EQ(RAND_nrand48(x1), nrand48(x2));
        EXPECT_EQ(RAND_jrand48(x1), jrand48(x2));
        EXPECT_EQ(std::memcmp(x1, x2, sizeof x1), 0);
    }
}

TEST(Rand, SeedsAndTheCallersState)
{
    unsigned short probe[3] = {0, 0, 0};
    RAND_srand48(0);
    const unsigned short *old = RAND_seed48(probe);
    EXPECT_EQ(old[0], 0x330E);
    EXPECT_EQ(old[1], 0);
    EXPECT_EQ(old[2], 0);
    RAND_srand48(1);
    old = RAND_seed48(probe);
    EXPECT_EQ(old[0], 0x330E);
    EXPECT_EQ(old[1], 1);
    EXPECT_EQ(old[2], 0);

    // The forms with an array advance the caller's state and leave the generator's own.
    RAND_srand48(99);
    const double first = RAND_drand48(), second = RAND_drand48();
    RAND_srand48(99);
    unsigned short mine[3] = {1, 2, 3};
    EXPECT_EQ(RAND_drand48(), first);
    RAND_nrand48(mine);
    RAND_erand48(mine);
    RAND_jrand48(mine);
    EXPECT_EQ(RAND_drand48(), second);
    EXPECT_FALSE(mine[0] == 1 && mine[1] == 2 && mine[2] == 3);

    // a = 1, c = 0: every step leaves X as it is.
    unsigned short p[7] = {0x0001, 0x0000, 0x8000, 1, 0, 0, 0};
    RAND_lcong48(p);
    const double fixed = double(0x80000000ull << 16 | 1) / double(1ull << 48);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RAND_drand48(), fixed);
}

TEST(Uuid, RandomVersionFourInTheGuidLayout)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        UUID_t id;
        ASSERT_EQ(UUID_create(&id), 0);
        const auto *b = reinterpret_cast<const unsigned char *>(&id);
        EXPECT_EQ(b[7] >> 4, 4);          // version 4: the high nibble of byte 7
        EXPECT_EQ(b[8] & 0xC0, 0x80);     // variant bits 10
        EXPECT_EQ(id.data3 >> 12, 4);     // the same nibble seen through the GUID fields
        seen.insert(hex(b, 16));
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Crypt, DecodingGivesTheValueBackWhateverFiller)
{
    std::srand(7);
    const unsigned values[] = {0u, 1u, 15u, 16u, 0x12345678u, 0x7fffffffu, 0x80000000u,
                               0xdeadbeefu, 0xffffffffu};
    for (unsigned v : values) {
        std::set<std::string> texts;
        for (int i = 0; i < 40; ++i) {
            const std::string t = CRYPT_binary_to_ascii(v);
            EXPECT_GE(t.size(), 8u);
            EXPECT_LE(t.size(), 16u);
            EXPECT_EQ(unsigned(CRYPT_ascii_to_binary(t.c_str())), v) << t;
            texts.insert(t);
            // Blanks, digits and punctuation from '!' to '9' are ignored; case does not matter.
            std::string spaced;
            for (char c : t) {
                spaced += char(std::tolower(static_cast<unsigned char>(c)));
                spaced += " 1-";
            }
            EXPECT_EQ(unsigned(CRYPT_ascii_to_binary(spaced.c_str())), v) << spaced;
        }
        EXPECT_GT(texts.size(), 1u) << "the filler letters vary from call to call";
    }
    EXPECT_EQ(CRYPT_ascii_to_binary(""), 0);
    EXPECT_EQ(CRYPT_ascii_to_binary("@"), -1);
    EXPECT_EQ(CRYPT_ascii_to_binary("\xc3\xa9"), -1);
    // Nine value letters: one too many.
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += CRYPT_binary_to_ascii(0)[0];
    EXPECT_EQ(CRYPT_ascii_to_binary(nine.c_str()), -1);
    EXPECT_EQ(unsigned(CRYPT_ascii_to_binary(nine.c_str() + 1)), 0u);
}

TEST(Crypt, ChecksumStepKeepsItsTableInRange)
{
    // Bytes above 255 select the table by their low 8 bits only.
    for (unsigned running : {0u, 0x1234u, 0xabcdef01u})
        for (unsigned byte = 0; byte < 256; ++byte)
            EXPECT_EQ(CRYPT_checksum(running, byte), CRYPT_checksum(running, byte + 0x100));
    // The upper half of the running value is carried on, changed only by the table's carry.
    EXPECT_EQ(CRYPT_checksum(0x12340000u, 0) & 0xff000000u, 0x12000000u);
}

} // namespace
