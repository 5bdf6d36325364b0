/*
 * Globally unique identifiers (UUID_create).
 *
 * An identifier is 16 random bytes from the kernel (getrandom), marked as a random identifier
 * of RFC 4122: version 4 in the high nibble of byte 7 (the high byte of data3 in the GUID
 * layout on a little-endian machine) and the variant bits 10 in the top of byte 8. Identifiers
 * are never derived from the clock or the network address, so they reveal nothing about the
 * machine or the moment that made them.
 */
#include <torvo/uuid.h>

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

static_assert(sizeof(UUID_t) == 16, "an identifier is 16 bytes");
static_assert(offsetof(UUID_t, data4) == 8, "GUID layout");

extern "C" KV_API int UUID_create(UUID_t *id)
{
    unsigned char bytes[16];
    size_t have = 0;
    while (have < sizeof bytes) {
        ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            std::memset(id, 0, sizeof *id);
            return error != 0 ? error : EIO;
        }
        have += static_cast<size_t>(n);
    }
    bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::memcpy(id, bytes, sizeof bytes);
    return 0;
}
