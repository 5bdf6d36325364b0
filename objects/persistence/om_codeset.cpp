/*
 * The code sets of 8-bit text in object files.
 *
 * Object files carry 8-bit strings as raw bytes. The object manager keeps two code set numbers:
 * the session's, which the start-up hands over once (until then it holds -2, and asking for it
 * is an internal error at checking level 1 or more), and the file's, which only a client sets
 * (0 until then). Exactly two pairs of them convert: file code set 20 (ISO 8859-7) with session
 * code set 19 (code page 1253), and file code set 5 (ISO 8859-5) with session code set 14 (code
 * page 1251). Every other combination, a session whose code set was never set among them,
 * leaves the bytes alone.
 *
 * Converting is one look-up per byte in a map of 256 bytes, in order and with no regard to
 * string ends (a 0 byte maps to 0). The four maps are literal tables generated from the
 * published code charts by scripts/gen_om_codeset_maps.py: bytes below 0x80 map to themselves,
 * a character that the target code set holds maps to its byte there, everything else (the ISO
 * control range, unassigned bytes, characters the other set lacks) to a space. ISO 8859-7 is the
 * 1987 edition, without the euro, drachma and ypogegrammeni added later.
 *
 * The pair is chosen at every call, so a client may change either code set at any time.
 */
#include "objects/persistence/om_codeset_internal.h"

#include <cstring>

#include <torvo/mach.h>
#include <torvo/om_codeset.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"

namespace {

#include "objects/persistence/om_codeset_maps.inc"

struct OmCodesetState {
    int session_codeset = -2;
    int file_codeset = 0;
};
OmCodesetState oc;

struct Pair {
    const unsigned char *read_map;
    const unsigned char *write_map;
};

/* The maps of the pair in force, or {null, null}. */
Pair current_pair()
{
    if (oc.file_codeset == 5 && oc.session_codeset == 14)
        return {kCyrillicReadMap, kCyrillicWriteMap};
    if (oc.file_codeset == 20 && oc.session_codeset == 19)
        return {kGreekReadMap, kGreekWriteMap};
    return {nullptr, nullptr};
}

} // namespace

void OM__reset_session_codeset() { oc.session_codeset = -2; }

const unsigned char *OM__codeset_map(OM__codeset_map_t which)
{
    switch (which) {
    case OM__greek_read_map: return kGreekReadMap;
    case OM__greek_write_map: return kGreekWriteMap;
    case OM__cyrillic_read_map: return kCyrillicReadMap;
    case OM__cyrillic_write_map: return kCyrillicWriteMap;
    }
    return nullptr;
}

extern "C" {

KV_API void OM_set_session_codeset(int codeset) { oc.session_codeset = codeset; }

KV_API int OM_ask_session_codeset(void)
{
    if (MACH__checking_level >= 1 && oc.session_codeset == -2)
        ERROR_internal("om_8bit_text", __LINE__, "Assertion failed: %s", "condition");
    return oc.session_codeset;
}

KV_API void OM_set_file_codeset(int codeset) { oc.file_codeset = codeset; }

KV_API void OM_convert_8bit_string_read(char *bytes, int length)
{
    const unsigned char *map = current_pair().read_map;
    if (!map)
        return;
    auto *b = reinterpret_cast<unsigned char *>(bytes);
    for (int i = 0; i < length; ++i)
        b[i] = map[b[i]];
}

KV_API char *OM_convert_8bit_string_write(char *string, int length)
{
    const unsigned char *map = current_pair().write_map;
    if (!map)
        return string;
    if (length < 0)
        length = 0;
    auto *copy = static_cast<unsigned char *>(SM_alloc(length + 1));
    const auto *b = reinterpret_cast<const unsigned char *>(string);
    for (int i = 0; i < length; ++i)
        copy[i] = map[b[i]];
    copy[length] = 0;
    return reinterpret_cast<char *>(copy);
}

} // extern "C"
