/*
 * The Fortran file manager's routines on open channels and on files by name: binary reads,
 * writes and skips of words, bytes and records; text, block and record transfers; telling and
 * setting the position; channel attributes; the file operations (exists, delete, purge, rename,
 * create directory, copy) and the name operations.
 *
 * Every routine reports through its trailing status argument and never raises, except fm1210_
 * above its checking limit. A routine on a channel answers -14 when the channel has no FM file
 * control or one of another open kind. Pending status: binary channels get a pending failure
 * back from fmRead/fmWrite; the text, block and record routines here return it themselves and
 * store their own failures as the pending status (see the channels module).
 *
 * The u_ variants hold their data in the big-endian IEEE representation (machine row 4): the
 * current conversion pair is saved around each conversion and put back afterwards.
 */
#include "files/fm_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <torvo/mach.h>
#include <torvo/mov.h>
#include <torvo/sm.h>

#include "files/ud_internal.h"
#include "foundation/error_internal.h"

namespace {

// Longest count accepted for a name. The local text copies are kLimit + 1 chars long because the
// NUL goes at index count, and terminate_in_place and set_cmsg likewise need one place beyond the
// last character.
constexpr int kLimit = CMSG_L_SPEC;
constexpr int kUnixRow = 4;

// Rounds by integer division: for m = 4, 5 becomes (5 + 3) / 4 * 4 = 8, while 8 stays 8. A count
// of 0 or below gives 0, so no negative length leaves this function.
int round_up(int n, int m) { return n <= 0 ? 0 : (n + m - 1) / m * m; }

/* Converts n items with fn from one representation to another, the conversion pair saved and
   put back around it. */
template <class T>
void convert_items(bool to_unix, int n, T *items, void (*fn)(int, T *))
{
    // Leaves before the conversion pair is touched, so callers may pass a zero or negative count
    // straight from Fortran.
    if (n <= 0)
        return;
    // The conversion pair is state shared with other users of the MACH routines, so it is read
    // here before either direction is set, and the last line puts it back whether or not fn ran.
    MACH_representation_t from{}, to{};
    MACH_get_conversion(&from, &to);
    const MACH_representation_t *unx = MACH_ask_machine_representation(kUnixRow);
    const MACH_representation_t *local = MACH_ask_local_representation();
    // The direction depends on which row comes first: local to row 4 before a write, row 4 to
    // local after a read. When MACH_set_conversion answers zero, fn is not run and the items keep
    // their bytes.
    if (to_unix ? MACH_set_conversion(local, unx) : MACH_set_conversion(unx, local))
        fn(n, items);
    MACH_set_conversion(&from, &to);
}

// Folds two cases into null, no open control and a control of another kind, so that callers can
// answer CFI_FILE_NOT_OPEN for both with one test.
FM_file_control_t *control_of_kind(int channel, int kind)
{
    FM_file_control_t *f = FM__open_control(channel);
    return f && f->kind == kind ? f : nullptr;
}

// These are the kinds whose position is held by the ud channel: seek_channel and note_channel go
// through udSeek and udNote for them and not through the control's own position.
bool text_like(int kind)
{
    return kind == CFI_KIND_TEXT || kind == CFI_KIND_RECORD || kind == CFI_KIND_WIDE_TEXT;
}

// Copies without a check, so the caller must have made sure that n lies between 0 and kLimit. The
// count leaves out the NUL.
void set_cmsg(CMSG *out, const char *text, int n)
{
    std::memcpy(out->text, text, static_cast<size_t>(n));
    out->text[n] = '\0';
    out->count = static_cast<uint32_t>(n);
}

/* The CMSG's characters NUL-terminated in a local copy. */
void text_of(const CMSG *c, char *out)
{
    // The count comes from the caller and may exceed the limit, so it is cut to kLimit; out must
    // have room for kLimit + 1 chars.
    const uint32_t n = std::min<uint32_t>(c->count, kLimit);
    std::memcpy(out, c->text, n);
    out[n] = '\0';
}

/* NUL-terminates a caller's CMSG in place after its count (when it fits). */
void terminate_in_place(CMSG *c)
{
    // A count equal to kLimit still gets its NUL, at index kLimit. A larger count leaves the text
    // alone, which is why callers that go on to use the text as a C string check the count first.
    if (c->count <= kLimit)
        c->text[c->count] = '\0';
}

// Hands back the raw result of the seek and leaves the pending status to the caller: move_channel
// and fm1320_ each store failures themselves. Block and directory channels have no seek here and
// fall through to CFI_FILE_NOT_OPEN.
int seek_channel(FM_file_control_t *f, int64_t position)
{
    if (f->kind == CFI_KIND_BINARY)
        return fmSeek(f, position);
    if (text_like(f->kind))
        return udSeek(f->ud_channel, static_cast<long>(position));
    return CFI_FILE_NOT_OPEN;
}

// Binary and block channels keep their position in the control, so nothing can fail for them. For
// the text-like kinds a negative udNote result is the failure code, and *position is then left
// unset.
int note_channel(FM_file_control_t *f, int64_t *position)
{
    if (f->kind == CFI_KIND_BINARY || f->kind == CFI_KIND_BLOCK) {
        *position = f->position;
        return 0;
    }
    if (text_like(f->kind)) {
        const long r = udNote(f->ud_channel);
        if (r < 0)
            return static_cast<int>(r);
        *position = r;
        return 0;
    }
    return CFI_FILE_NOT_OPEN;
}

/* Moves a channel: a pending -23 is cleared first, another pending failure is returned; a
   result of 0 or below becomes the pending status. */
int move_channel(int channel, int64_t position)
{
    FM_file_control_t *f = FM__open_control(channel);
    if (!f)
        return CFI_FILE_NOT_OPEN;
    // Kinds that cannot be moved are refused before the pending status is looked at. Left to
    // seek_channel, the refusal would be stored as a pending failure and block later transfers on
    // a channel that is otherwise fine.
    if (f->kind != CFI_KIND_BINARY && !text_like(f->kind))
        return CFI_FILE_NOT_OPEN;
    if (f->pending_error == CFI_END_OF_FILE)
        f->pending_error = 0;
    if (f->pending_error < 0)
        return f->pending_error;
    const int r = seek_channel(f, position);
    // Zero is success and is returned as it is, while a positive result of the seek is turned into
    // 0 below. Callers therefore see 0 or a negative code.
    if (r <= 0) {
        f->pending_error = r;
        return r;
    }
    return 0;
}

/* The version of the standard binary header of a binary channel (attribute 14). */
int header_version(int channel, int *value)
{
    // The position is noted before anything moves, because the header has to be read from byte 0
    // and the caller's position must survive the query. If it cannot be noted, the channel has not
    // been moved yet and nothing needs restoring.
    int noted = 0, status = 0;
    fm1310a_(&channel, &noted, &status);
    if (status < 0)
        return status;
    const int zero = 0;
    // Moves back through fm1311a_, whose move also clears a pending -23. A file too short to hold
    // the header thus does not leave the channel stuck at end of file. The failure paths ignore
    // this result so that the first failure is the one reported.
    auto restore = [&] {
        int s = 0;
        fm1311a_(&channel, &noted, &s);
        return s;
    };
    fm1311a_(&channel, &zero, &status);
    if (status < 0) {
        restore();
        return status;
    }
    // The header is read in sequence: a 2-byte length in bytes 0 and 1, six bytes of magic in 2 to
    // 7, then the 2-byte version in 8 and 9. The length is read to get past it, so dropping that
    // read would shift the other two.
    int16_t length = 0;
    char magic[6];
    const int one = 1, six = 6;
    fm1107_(&channel, &one, &length, &status);
    if (status >= 0)
        fm1103_(&channel, &six, magic, &status);
    if (status < 0) {
        restore();
        return status;
    }
    // Four of the six bytes read are compared; the other two are read so that the version comes
    // next.
    if (std::memcmp(magic, "KVII", 4) != 0) {
        restore();
        return -150;
    }
    uint16_t version = 0;
    fm1107_(&channel, &one, &version, &status);
    if (status < 0) {
        restore();
        return status;
    }
    // A small version written in the other byte order arrives in the high byte: 3 reads as 768,
    // and 768 / 256 gives 3 again. Values up to 255 are taken as they stand.
    int v = version;
    if (v > 255)
        v /= 256;
    *value = v;
    // The version is already stored at this point, but a failure to move back is still reported,
    // since the caller's next read would start at the wrong place.
    return restore();
}

/* Reads the next line or record of a channel of the kind: the length read, or a failure that
   stays pending on the channel (text reads also report length 0 then). */
void read_unit(int channel, int kind, int *length, void *buffer, int *status)
{
    FM_file_control_t *f = control_of_kind(channel, kind);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    const bool text = kind == CFI_KIND_TEXT;
    // A pending failure, end of file included, is answered again without touching the ud channel,
    // until a move, a rewind or attribute 5 of fm1441_ clears it. The limit passed to udRead is
    // max_record_length and not a size from the caller, so the buffer must be able to hold that
    // much.
    int r = f->pending_error < 0 ? f->pending_error
                                 : udRead(f->ud_channel, f->max_record_length, buffer);
    if (r >= 0) {
        *length = r;
        *status = 0;
        return;
    }
    // Record reads leave the caller's length as it was on failure; text reads alone set it to 0.
    if (text)
        *length = 0;
    *status = f->pending_error = r;
}

} // namespace

extern "C" {

/* ---- binary reads ---------------------------------------------------------------------- */

KV_API void fm1100_(const int *channel, const int *n, void *buffer, int *status)
{
    *status = fmRead(*channel, round_up(*n, 4), buffer);
}
// Here n counts bytes and is rounded up to an even number, so the buffer needs room for the
// rounded count: n = 5 reads 6 bytes. fm1100_ does the same to a multiple of 4 and would read 8.
KV_API void fm1100a_(const int *channel, const int *n, void *buffer, int *status)
{
    *status = fmRead(*channel, round_up(*n, 2), buffer);
}
// Here n counts 4-byte items, and a negative count becomes a read of 0 bytes. The byte count is an
// int, so n may be at most 536870911.
KV_API void fm1101_(const int *channel, const int *n, void *buffer, int *status)
{
    *status = fmRead(*channel, 4 * std::max(*n, 0), buffer);
}
KV_API void fm1102_(const int *channel, const int *n, void *buffer, int *status)
{
    *status = fmRead(*channel, 8 * std::max(*n, 0), buffer);
}
KV_API void fm1103_(const int *channel, const int *n, void *buffer, int *status)
{
    *status = fmRead(*channel, std::max(*n, 0), buffer);
}
KV_API void fm1104_(const int *channel, const int *n, void *buffer, int *status)
{
    fm1101_(channel, n, buffer, status);
}
KV_API void fm1106_(const int *channel, const int *n, void *buffer, int *status)
{
    fm1101_(channel, n, buffer, status);
}
KV_API void fm1107_(const int *channel, const int *n, void *buffer, int *status)
{
    *status = fmRead(*channel, 2 * std::max(*n, 0), buffer);
}
// The bytes are read first, then turned in place from row 4 into the local representation, so the
// buffer never needs a second copy. The other u_ reads differ in item size and conversion
// function.
KV_API void fm1101u_(const int *channel, const int *n, void *buffer, int *status)
{
    fm1101_(channel, n, buffer, status);
    convert_items<int>(false, *n, static_cast<int *>(buffer), MACH_convert_ints);
}
KV_API void fm1102u_(const int *channel, const int *n, void *buffer, int *status)
{
    fm1102_(channel, n, buffer, status);
    convert_items<double>(false, *n, static_cast<double *>(buffer), MACH_convert_doubles);
}
KV_API void fm1104u_(const int *channel, const int *n, void *buffer, int *status)
{
    fm1101_(channel, n, buffer, status);
    convert_items<int>(false, *n, static_cast<int *>(buffer), MACH_convert_ints);
}
KV_API void fm1106u_(const int *channel, const int *n, void *buffer, int *status)
{
    fm1101_(channel, n, buffer, status);
    convert_items<float>(false, *n, static_cast<float *>(buffer), MACH_convert_floats);
}
KV_API void fm1107u_(const int *channel, const int *n, void *buffer, int *status)
{
    fm1107_(channel, n, buffer, status);
    convert_items<short>(false, *n, static_cast<short *>(buffer), MACH_convert_shorts);
}

// Reads up to n bytes and reports the number read as a positive status. It first tries the full
// count; on end of file it reads what is left. With size 100, position 90 and n = 20, the first
// read fails, 10 bytes are left, and the status is 10.
KV_API void fm1109_(const int *channel, const int *n, void *buffer, int *status)
{
    int r = fmRead(*channel, std::max(*n, 0), buffer);
    if (r == 0) {
        *status = std::max(*n, 0);
        return;
    }
    FM_file_control_t *f = control_of_kind(*channel, CFI_KIND_BINARY);
    if (r != CFI_END_OF_FILE || !f) {
        *status = r;
        return;
    }
    // The pending -23 has to go before the second fmRead, which would otherwise hand it straight
    // back. It stays cleared when nothing is left, so the next call tries the file again.
    f->pending_error = 0;
    // Relies on fmRead leaving f->position where it was when it answers end of file; otherwise the
    // remainder would come out too small.
    const int64_t left = f->size - f->position;
    if (left <= 0) {
        *status = CFI_END_OF_FILE;
        return;
    }
    r = fmRead(*channel, static_cast<int>(left), buffer);
    *status = r == 0 ? static_cast<int>(left) : r;
}

// The record starts with an int32 count, which holds the room for data in bytes on entry and the
// bytes delivered on success. In the file a 4-byte length comes before the data. On a failure the
// count keeps its entry value.
KV_API void fm1105a_(const int *channel, void *record, int *status)
{
    auto *count = static_cast<int32_t *>(record);
    char *data = static_cast<char *>(record) + sizeof(int32_t);
    int32_t length = 0;
    // An end of file here means that no further record starts, and is passed on unchanged.
    int r = fmRead(*channel, 4, &length);
    if (r != 0) {
        *status = r;
        return;
    }
    if (length < 0) {
        *status = -162;
        return;
    }
    // With room for 10 bytes and a stored length of 25, 10 bytes are read and the count becomes
    // 10. The channel then stands right after those 10 bytes, as nothing is skipped here.
    const int take = std::min(std::max(*count, 0), length);
    r = fmRead(*channel, take, data);
    // The length was there but the data is cut short, so this gets its own code; a caller can tell
    // a truncated record from the regular end of the file.
    if (r == CFI_END_OF_FILE) {
        *status = -157;
        return;
    }
    if (r == 0)
        *count = take;
    *status = r;
}

/* ---- binary writes --------------------------------------------------------------------- */

KV_API void fm1200_(const int *channel, const int *n, const void *buffer, int *status)
{
    *status = fmWrite(*channel, round_up(*n, 4), buffer);
}
// The rounded count is written from the caller's buffer, so the buffer must be readable up to it:
// n = 5 writes 6 bytes, the sixth being whatever the buffer holds there.
KV_API void fm1200a_(const int *channel, const int *n, const void *buffer, int *status)
{
    *status = fmWrite(*channel, round_up(*n, 2), buffer);
}
KV_API void fm1201_(const int *channel, const int *n, const void *buffer, int *status)
{
    *status = fmWrite(*channel, 4 * std::max(*n, 0), buffer);
}
KV_API void fm1202_(const int *channel, const int *n, const void *buffer, int *status)
{
    *status = fmWrite(*channel, 8 * std::max(*n, 0), buffer);
}
KV_API void fm1203_(const int *channel, const int *n, const void *buffer, int *status)
{
    *status = fmWrite(*channel, std::max(*n, 0), buffer);
}
KV_API void fm1204_(const int *channel, const int *n, const void *buffer, int *status)
{
    fm1201_(channel, n, buffer, status);
}
KV_API void fm1206_(const int *channel, const int *n, const void *buffer, int *status)
{
    fm1201_(channel, n, buffer, status);
}
KV_API void fm1207_(const int *channel, const int *n, const void *buffer, int *status)
{
    *status = fmWrite(*channel, 2 * std::max(*n, 0), buffer);
}
// Writes the count word and the data as one piece, the data padded to a multiple of 4: a count of
// 5 gives 4 + 8 = 12 bytes. The caller's record must therefore extend to the padded end. A count
// of 0 writes the count word alone.
KV_API void fm1205_(const int *channel, const void *record, int *status)
{
    const int32_t count = *static_cast<const int32_t *>(record);
    *status = fmWrite(*channel, 4 + round_up(count, 4), record);
}
// The caller's own buffer is converted before the write and is not converted back, which is why it
// is not const here. After the call its items are in the row 4 representation; this holds for the
// other u_ writes too.
KV_API void fm1201u_(const int *channel, const int *n, void *buffer, int *status)
{
    convert_items<int>(true, *n, static_cast<int *>(buffer), MACH_convert_ints);
    fm1201_(channel, n, buffer, status);
}
KV_API void fm1202u_(const int *channel, const int *n, void *buffer, int *status)
{
    convert_items<double>(true, *n, static_cast<double *>(buffer), MACH_convert_doubles);
    fm1202_(channel, n, buffer, status);
}
KV_API void fm1204u_(const int *channel, const int *n, void *buffer, int *status)
{
    convert_items<int>(true, *n, static_cast<int *>(buffer), MACH_convert_ints);
    fm1201_(channel, n, buffer, status);
}
KV_API void fm1206u_(const int *channel, const int *n, void *buffer, int *status)
{
    convert_items<float>(true, *n, static_cast<float *>(buffer), MACH_convert_floats);
    fm1201_(channel, n, buffer, status);
}
KV_API void fm1207u_(const int *channel, const int *n, void *buffer, int *status)
{
    convert_items<short>(true, *n, static_cast<short *>(buffer), MACH_convert_shorts);
    fm1207_(channel, n, buffer, status);
}

/* ---- skips ---------------------------------------------------------------------------- */

KV_API void fm1300_(const int *channel, const int *n, int *status)
{
    *status = fmSkip(*channel, round_up(*n, 4));
}
KV_API void fm1300a_(const int *channel, const int *n, int *status)
{
    *status = fmSkip(*channel, round_up(*n, 2));
}
// Unlike the reads and writes, the count is not raised to 0, so a negative n reaches fmSkip as a
// negative distance. It is widened before the multiplication: 600,000,000 items make 2,400,000,000
// bytes, more than an int holds.
KV_API void fm1301_(const int *channel, const int *n, int *status)
{
    *status = fmSkip(*channel, 4 * static_cast<int64_t>(*n));
}
KV_API void fm1302_(const int *channel, const int *n, int *status)
{
    *status = fmSkip(*channel, 8 * static_cast<int64_t>(*n));
}
KV_API void fm1303_(const int *channel, const int *n, int *status)
{
    *status = fmSkip(*channel, *n);
}
KV_API void fm1307_(const int *channel, const int *n, int *status)
{
    *status = fmSkip(*channel, 2 * static_cast<int64_t>(*n));
}

/* ---- text, block and record transfers ------------------------------------------------------ */

KV_API void fm1110_(const int *channel, int *length, char *text, int *status)
{
    read_unit(*channel, CFI_KIND_TEXT, length, text, status);
}

KV_API void fm1210_(const int *channel, const int *n, const char *text, int *status)
{
    FM_file_control_t *f = control_of_kind(*channel, CFI_KIND_TEXT);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    // The checking limit is never below 1024, so a channel with a max_record_length of 80 still
    // accepts a line of 1000 bytes. At checking level 0 the length is not tested at all.
    const int limit = std::max(f->max_record_length, 1024);
    if (MACH__checking_level >= 1 && *n > limit)
        KV_INTERNAL("Requested number of bytes to write %d exceeds maximum of %d", *n, limit);
    if (f->pending_error < 0) {
        *status = f->pending_error;
        return;
    }
    // A negative count is written as an empty line. This also keeps -1 from reaching udWrite by
    // this way, the length by which fm1211_ marks its special request.
    const int r = udWrite(f->ud_channel, std::max(*n, 0), text);
    if (r < 0)
        f->pending_error = r;
    *status = r < 0 ? r : 0;
}

KV_API void fm1211_(const int *channel, int *status)
{
    FM_file_control_t *f = FM__open_control(*channel);
    // Two kinds are accepted here, so control_of_kind, which tests for one, does not serve.
    if (!f || (f->kind != CFI_KIND_TEXT && f->kind != CFI_KIND_WIDE_TEXT)) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    if (f->pending_error < 0) {
        *status = f->pending_error;
        return;
    }
    // The request is made by the length -1, which no ordinary write from fm1210_ or fm1230_ can
    // pass, as both raise negative lengths to 0.
    const int r = udWrite(f->ud_channel, -1, "");
    if (r < 0)
        f->pending_error = r;
    *status = r < 0 ? r : 0;
}

KV_API void fm1120_(const int *channel, const int *block, const int *count, void *buffer,
                    int *status)
{
    FM_file_control_t *f = control_of_kind(*channel, CFI_KIND_BLOCK);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    // Each block transfer names its own place in the file, so an end of file met at one block says
    // nothing about the next one and does not stop it. Other pending failures do.
    if (f->pending_error < 0 && f->pending_error != CFI_END_OF_FILE) {
        *status = f->pending_error;
        return;
    }
    *status = fmBlkRead(f, static_cast<int64_t>(*block) * FM_BLOCK, *count, buffer);
}

KV_API void fm1220_(const int *channel, const int *block, const int *count, const void *buffer,
                    int *status)
{
    FM_file_control_t *f = control_of_kind(*channel, CFI_KIND_BLOCK);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    // A pending end of file is let through here as well, so a read that ran off the end does not
    // prevent writing blocks afterwards.
    if (f->pending_error < 0 && f->pending_error != CFI_END_OF_FILE) {
        *status = f->pending_error;
        return;
    }
    *status = fmBlkWrite(f, static_cast<int64_t>(*block) * FM_BLOCK, *count, buffer);
}

KV_API void fm1221_(const int *channel, const int *block, const int *count, const void *buffer,
                    int *status)
{
    fm1220_(channel, block, count, buffer, status);
}

KV_API void fm1130_(const int *channel, int *length, void *buffer, int *status)
{
    read_unit(*channel, CFI_KIND_RECORD, length, buffer, status);
}

KV_API void fm1230_(const int *channel, const int *length, const void *buffer, int *status)
{
    FM_file_control_t *f = control_of_kind(*channel, CFI_KIND_RECORD);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    if (f->pending_error < 0) {
        *status = f->pending_error;
        return;
    }
    const int r = udWrite(f->ud_channel, std::max(*length, 0), buffer);
    if (r < 0)
        f->pending_error = r;
    *status = r < 0 ? r : 0;
}

KV_API void fm1161_(const int *channel, const CMSG *name, CMSG *spec, int *status)
{
    FM_file_control_t *f = control_of_kind(*channel, CFI_KIND_DIRECTORY);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    // On a directory channel a pending end of file is returned like any other failure. The count
    // is set to 0 so that a caller that overlooks the status finds an empty specification and not
    // the previous one.
    if (f->pending_error < 0) {
        spec->count = 0;
        *status = f->pending_error;
        return;
    }
    *status = udDirSpc(f->ud_channel, name, spec);
}

/* ---- position -------------------------------------------------------------------------- */

KV_API void fm1310a_(const int *channel, int *position, int *status)
{
    FM_file_control_t *f = FM__open_control(*channel);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    int64_t p = 0;
    const int r = note_channel(f, &p);
    *status = r;
    if (r == 0)
        *position = static_cast<int>(p);
}

// Splits the byte position into a block number and the offset within that block: with 512-byte
// blocks, 1300 becomes 2 and 276. fm1311_ puts the two together again. On failure both words stay
// as they were.
KV_API void fm1310_(const int *channel, int *position, int *status)
{
    int p = 0;
    fm1310a_(channel, &p, status);
    if (*status == 0) {
        position[0] = p / FM_BLOCK;
        position[1] = p % FM_BLOCK;
    }
}

KV_API void fm1311a_(const int *channel, const int *position, int *status)
{
    *status = move_channel(*channel, *position);
}

// The sum is formed in 64 bits, so this form reaches places that the single int of fm1311a_
// cannot: block 5,000,000 of 512 bytes starts at 2,560,000,000.
KV_API void fm1311_(const int *channel, const int *position, int *status)
{
    *status = move_channel(*channel, static_cast<int64_t>(position[0]) * FM_BLOCK + position[1]);
}

KV_API void fm1320_(const int *channel, int *status)
{
    // A disabled routine returns at once and leaves *status as the caller set it; fm1430_ and
    // fm1441_ behave the same way.
    if (FM__disabled(1320))
        return;
    FM_file_control_t *f = FM__open_control(*channel);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    if (f->pending_error == CFI_END_OF_FILE)
        f->pending_error = 0;
    if (f->pending_error < 0) {
        *status = f->pending_error;
        return;
    }
    // This refusal has a code of its own and is not stored as pending, so the channel stays
    // usable. The test comes after the clearing above, so a pending -23 is gone even when the
    // rewind is refused.
    if (f->kind == CFI_KIND_BLOCK || f->kind == CFI_KIND_DIRECTORY) {
        *status = CFI_INVALID_REQUEST;
        return;
    }
    const int r = seek_channel(f, 0);
    if (r < 0)
        f->pending_error = r;
    *status = r < 0 ? r : 0;
}

/* ---- channel attributes ----------------------------------------------------------------- */

KV_API void fm1430_(const int *channel, const int *blocks, int *status)
{
    if (FM__disabled(1430))
        return;
    FM_file_control_t *f = control_of_kind(*channel, CFI_KIND_BINARY);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    /* after the first block transfer, or with bytes waiting in the buffer, the buffer stays */
    if (f->system_position != 0 || f->valid_end != f->buffer) {
        *status = CFI_INVALID_REQUEST;
        return;
    }
    if (*blocks < 1 || *blocks > 16) {
        *status = CFI_BAD_PARAMETER;
        return;
    }
    const int size = *blocks * FM_BLOCK;
    *status = 0;
    // A request smaller than the present buffer succeeds without any change; this routine does not
    // shrink a buffer.
    if (size < f->buffer_size)
        return;
    void *block = nullptr;
    // The new buffer is obtained before the old one is given back, so a channel that runs out of
    // memory here keeps a working buffer. The size granted may differ from the size asked for, and
    // the fields below must use the granted one.
    const int granted = udAlcBuf(size, &block);
    if (!block) {
        *status = CFI_OUT_OF_MEMORY;
        return;
    }
    udFreBuf(f->buffer);
    // All three pointers at the start mean an empty buffer, the state that the test on valid_end
    // above requires. They have to change together, as none may point into the freed storage.
    f->buffer = f->cursor = f->valid_end = static_cast<char *>(block);
    f->buffer_size = granted;
    f->buffer_end = f->buffer + granted;
    // Ties the start of the empty buffer to the channel's present place in the file, so that the
    // next transfer continues from there.
    f->buffer_position = f->position;
}

// The storage behind value depends on the attribute: one 32-bit word for most, six words for 9 and
// a whole CMSG for 10 and 11. Nothing here can check that the caller provided enough.
KV_API void fm1440_(const int *channel, const int *attribute, void *value, int *status)
{
    FM_file_control_t *f = FM__open_control(*channel);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    *status = 0;
    auto *word = static_cast<int32_t *>(value);
    switch (*attribute) {
    case 1: *word = f->spec_result; break;
    case 2: *word = f->record_format; break;
    case 3: *word = f->kind; break;
    case 4: *word = f->record_attribute; break;
    case 5: *word = f->pending_error; break;
    // Sizes beyond the 32-bit range are reported as INT32_MAX and do not wrap to a negative
    // number.
    case 6: *word = static_cast<int32_t>(std::min<int64_t>(f->size, INT32_MAX)); break;
    case 7: *word = f->record_length; break;
    case 8: *word = f->max_record_length; break;
    case 9: {
        // The six words are day and time pairs in the order created, modified, accessed; word 2,
        // for instance, is the day of modification.
        const kv_comp dates[3] = {f->created, f->modified, f->accessed};
        for (int i = 0; i < 3; ++i) {
            word[2 * i] = dates[i].day;
            word[2 * i + 1] = dates[i].time;
        }
        break;
    }
    case 10: std::memcpy(value, &f->spec, sizeof(CMSG)); break;
    case 11: std::memcpy(value, &f->spec_opened, sizeof(CMSG)); break;
    case 13: {
        CFI_file_info_t info{};
        *status = udModPrtHdr(*channel, 1, 0, &info);
        if (*status >= 0)
            *word = info.machine_code;
        break;
    }
    case 14: *status = header_version(*channel, word); break;
    default: *status = CFI_BAD_PARAMETER; break;
    }
}

KV_API void fm1441_(const int *channel, const int *attribute, const int *value, int *status)
{
    if (FM__disabled(1441))
        return;
    FM_file_control_t *f = FM__open_control(*channel);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    *status = 0;
    switch (*attribute) {
    // Storing 0 clears any pending failure, including those that fm1311a_ and fm1320_ refuse to
    // clear; storing a negative code makes later transfers fail with it.
    case 5: f->pending_error = *value; break;
    // This becomes the limit for the next text or record read, so callers who raise it must also
    // enlarge the buffers they read into.
    case 8: f->max_record_length = *value; break;
    // The value is not looked at: the flag can be set through this attribute but not taken back.
    case 12: f->flags |= FM_FLAG_HOLD_LAST_BLOCK; break;
    default: *status = CFI_BAD_PARAMETER; break;
    }
}

/* ---- file operations ------------------------------------------------------------------- */

#define FM_CHECK_NAME(name)                                                                    \
    do {                                                                                       \
        if ((name)->count > kLimit) {                                                          \
            *status = -172;                                                                    \
            return;                                                                            \
        }                                                                                      \
    } while (0)

KV_API void fm1500_(const CMSG *name, const int *type, int *status)
{
    // The macro returns from the routine that uses it and writes to a parameter that must be
    // called status.
    FM_CHECK_NAME(name);
    // Types may carry an extra part in thousands, which the remainder removes: 1004 becomes 4. A
    // missing file is an answer and not a failure here, so it is reported as 1, apart from the
    // negative codes.
    const int r = udCheck(name, *type % 1000);
    *status = r == CFI_FILE_NOT_FOUND ? 1 : r;
}

KV_API void fm1510_(const CMSG *name, const int *type, int *status)
{
    FM_CHECK_NAME(name);
    *status = udDelete(name, *type % 1000);
}

KV_API void fm1511_(const CMSG *name, const int *type, int *status)
{
    FM_CHECK_NAME(name);
    *status = udPurge(name, *type % 1000);
}

KV_API void fm1520_(const CMSG *name, const int *type, const CMSG *new_name, int *status)
{
    FM_CHECK_NAME(name);
    // The new name has its own, shorter limit and its own code, so the caller can tell which of
    // the two names is too long.
    if (new_name->count > 30) {
        *status = -171;
        return;
    }
    *status = udRename(name, *type % 1000, new_name);
}

KV_API void fm1530_(const CMSG *name, const int *ignored, int *status)
{
    (void)ignored;
    FM_CHECK_NAME(name);
    *status = udCreDir(name);
}

KV_API void fm1600_(const int *code, CMSG *value, int *status)
{
    *status = udGetDef(*code % 1000, value);
}

KV_API void fm1610_(const int *code, const CMSG *name, int *status)
{
    FM_CHECK_NAME(name);
    *status = udSetDef(*code % 1000, name);
}

/* Copies (mode bit 32: moves) a file block by block. A file is never copied or moved onto
   itself: -4, and nothing changes. A failed copy leaves no new file and an old destination
   intact (the channel layer discards what it made). */
KV_API void fm1700_(const CMSG *source, const CMSG *destination, const int *mode,
                    const int *source_type, const int *destination_type, int *status)
{
    // The low four bits choose how the destination is treated: 1 replaces it, 2 replaces it unless
    // it is at least as new, 0 and 3 ask for a new file. The move bit lies outside the mask: mode
    // 33 gives 1 here and still moves.
    const int how = *mode & 15;
    if (how > 3) {
        *status = -177;
        return;
    }
    if (source->count > kLimit || destination->count > kLimit) {
        *status = -172;
        return;
    }
    const int stype = *source_type % 1000;
    // Both names are expanded with the source's type, so equal names give equal results and can be
    // compared before anything is opened.
    CMSG from{}, to{};
    int r = udExpand(source, stype, &from);
    if (r >= 0)
        r = udExpand(destination, stype, &to);
    if (r < 0) {
        *status = r;
        return;
    }
    /* A file is never copied onto itself: the same name here, the same device and inode
       (whatever name reaches it) once the source is open. Names that differ in case are
       different files. */
    if (from.count == to.count && std::memcmp(from.text, to.text, from.count) == 0) {
        *status = CFI_FILE_EXISTS;
        return;
    }

    char source_text[kLimit + 1];
    text_of(source, source_text);
    const int options = how == 3 ? 2 : 19;
    CFI_file_info_t info{};
    CFI_get_file_header(source_text, stype, options, &info);
    // When the header yields no type, one is taken from the source type, then the destination
    // type, then 4. A source type of 1004 gives 4, and a source of 0 with a destination of 7 gives
    // 7.
    if (info.result == 0)
        info.result = *source_type % 500 != 0 ? *source_type % 500
                      : *destination_type % 500 != 0 ? *destination_type % 500
                                                      : 4;
    const int in = fmOpen(source, CFI_ACCESS_READ, *source_type, CFI_KIND_BLOCK, &info);
    if (in < 0) {
        *status = in;
        return;
    }
    int in_channel = in;
    int dtype = *destination_type;
    // A destination type without a type number of its own takes the source's and keeps its
    // thousands: 1000 with source type 5 becomes 1005. If both are 0, the type found for the
    // source is used.
    if (dtype % 1000 == 0)
        dtype += stype;
    if (dtype == 0)
        dtype = info.result;
    if (dtype == 0)
        dtype = 4;
    CMSG target{};
    // This test needs the source open, since it asks whether the target is the very file behind
    // that channel. It must also come before the destination is opened, because a replacing open
    // could already affect the source.
    if (UD__file_spec(destination, dtype % 1000, &target) >= 0 &&
        UD__is_open_file(CFI__ask_control_block(in_channel)->ud_channel, target.text)) {
        const int keep = 100;
        int ignored = 0;
        fm1400_(&in_channel, &keep, &ignored);
        *status = CFI_FILE_EXISTS;
        return;
    }
    int access = how == 1 ? CFI_ACCESS_REPLACE : CFI_ACCESS_CREATE;
    if (how == 2) {
        char destination_text[kLimit + 1];
        text_of(destination, destination_text);
        CFI_file_info_t existing{};
        if (CFI_get_file_header(destination_text, dtype % 1000, options, &existing) >= 0) {
            // Packs day and time into one number so that the day decides and the time breaks ties:
            // day 2, time 10 gives 131082, more than the 66436 of day 1, time 900. This holds as
            // long as the time stays below 65536.
            const auto date = [](const kv_comp &c) {
                return static_cast<uint32_t>(c.day) * 65536u + static_cast<uint32_t>(c.time);
            };
            // A source that is older or of the same date counts as success with nothing copied.
            // The early return also skips the deletion at the end, so a move in this mode leaves
            // the source in place.
            if (date(info.created) <= date(existing.created)) {
                const int keep = 100;
                int ignored = 0;
                fm1400_(&in_channel, &keep, &ignored);
                *status = 0;
                return;
            }
        }
        access = CFI_ACCESS_REPLACE;
    }
    // The open gets a copy that it may change, because info must still hold the source's values
    // when the header is set after the copy.
    CFI_file_info_t out_info = info;
    const CMSG saved_text = info.first_text;
    const int out = fmOpen(destination, access, dtype, CFI_KIND_BLOCK, &out_info);
    out_info.first_text = saved_text;
    if (out < 0) {
        const int discard = 101;
        int ignored = 0;
        fm1400_(&in_channel, &discard, &ignored);
        *status = out;
        return;
    }
    int out_channel = out;
    int failure = 0;
    auto *block = static_cast<char *>(SM_alloc(4096));
    // b counts blocks while each pass moves 4096 bytes, so the step of 8 fits a block size of 512
    // and must change along with either number. A file of 10000 bytes is read as 4096, 4096 and
    // 1808 bytes, the short piece ending the loop.
    for (int b = 0;; b += 8) {
        const int count = 4096;
        int got = 0;
        fm1120_(&in_channel, &b, &count, block, &got);
        // A file whose size is a multiple of 4096 ends here, one pass after its last full piece,
        // so end of file is the normal way out and not a failure.
        if (got == CFI_END_OF_FILE)
            break;
        if (got < 0) {
            failure = got;
            break;
        }
        int written = 0;
        // Writes the number of bytes really read, not the full 4096, so the copy does not grow by
        // the unread rest of the block.
        fm1220_(&out_channel, &b, &got, block, &written);
        if (written < 0) {
            failure = written;
            break;
        }
        if (got < count)
            break;
    }
    SM_free(block);
    const int disposition = failure == 0 ? 100 : 101;
    int closed_in = 0, closed_out = 0;
    fm1400_(&in_channel, &disposition, &closed_in);
    fm1400_(&out_channel, &disposition, &closed_out);
    *status = failure != 0 ? failure : closed_out;
    // Must stay ahead of the header update and the deletion: if the transfer or the closing of the
    // output failed, a move would otherwise remove the only good copy.
    if (failure != 0 || closed_out < 0)
        return;
    char destination_text[kLimit + 1];
    text_of(&to, destination_text);
    int query = 0, query_status = 0;
    const int code = 1021;
    fm1920_(&code, &query, &query_status);
    // A header item is set when its bit is in all three masks: wanted by this mode, valid in the
    // source's header and present in query. As query starts at 0, no item is set if fm1920_ leaves
    // it alone.
    CFI_set_file_header(destination_text, dtype % 1000, options & info.valid & query, &info);
    if (*mode & 32)
        CFI_delete_file(source_text, stype);
}

/* ---- name operations ------------------------------------------------------------------- */

KV_API void fm1800_(const CMSG *name, const int *type, int *status)
{
    FM_CHECK_NAME(name);
    *status = udValid(name, *type % 1000, 0);
}
KV_API void fm1801_(const CMSG *name, const int *type, int *status)
{
    FM_CHECK_NAME(name);
    *status = udValid(name, *type % 1000, 1);
}
KV_API void fm1802_(const CMSG *name, const int *type, int *status)
{
    FM_CHECK_NAME(name);
    *status = udValid(name, *type % 1000, 2);
}

KV_API void fm1810_(const CMSG *name, const int *type, int *type_out, int *status)
{
    FM_CHECK_NAME(name);
    const int r = udGetType(name, *type % 1000);
    // udGetType gives type and failure in one number; here they are parted, so success is 0 and
    // *type_out keeps its old value on failure.
    if (r >= 0) {
        *type_out = r;
        *status = 0;
    } else {
        *status = r;
    }
}

KV_API void fm1811_(CMSG *name, int *status) { *status = udUnique(name); }

KV_API void fm1820_(const CMSG *name, const int *type, CMSG *spec, int *status)
{
    FM_CHECK_NAME(name);
    *status = udExpand(name, *type % 1000, spec);
    // Done on success alone, as the specification need not hold anything meaningful after a
    // failure.
    if (*status >= 0)
        terminate_in_place(spec);
}

KV_API void fm1821_(const CMSG *name, const int *type, CMSG *spec, int *status)
{
    fm1820_(name, type, spec, status);
    // Positive results of fm1820_ are folded into 0 for callers that test for exactly 0; failures
    // pass through unchanged.
    if (*status > 0)
        *status = 0;
}

KV_API void fm1830_(const CMSG *name, const int *type, CMSG *out, int *status)
{
    FM_CHECK_NAME(name);
    *status = udExten(name, *type % 1000, out);
}

KV_API void fm1831_(const CMSG *name, const int *type, CMSG *out, int *status)
{
    FM_CHECK_NAME(name);
    *status = udNoexten(name, *type % 1000, out);
}

KV_API void fm1840_(const CMSG *name, const int *type, CMSG *spec, int *status)
{
    // The limit is 30 and not kLimit, so FM_CHECK_NAME cannot be used, though the code reported is
    // the same.
    if (name->count > 30) {
        *status = -172;
        return;
    }
    *status = udGlobl(name, *type % 1000, spec);
}

KV_API void fm1850_(CMSG *name, const int *type, CMSG *out, int *status)
{
    FM_CHECK_NAME(name);
    // The C interface below needs a terminated string, and the NUL is put into the caller's own
    // CMSG; hence name is not const.
    terminate_in_place(name);
    char *simple = nullptr;
    const int r = CFI_get_simple_name(name->text, *type, &simple);
    if (r >= 0 && simple) {
        const int n = static_cast<int>(std::strlen(simple));
        if (n > kLimit) {
            *status = -172;
        } else {
            set_cmsg(out, simple, n);
            *status = r;
        }
    } else {
        *status = r;
    }
    // The string belongs to this routine once the call has returned, and this one release serves
    // every path after it, including the one where the name is too long and out stays untouched.
    SM_free(simple);
}

KV_API void fm1860_(CMSG *directory, const int *type, CMSG *name, CMSG *spec, int *status)
{
    if (directory->count > kLimit || name->count > kLimit) {
        *status = -172;
        return;
    }
    terminate_in_place(directory);
    terminate_in_place(name);
    char *merged = nullptr;
    const int r = CFI_merge_filespec(directory->text, name->text, *type % 1000, &merged);
    *status = r;
    // Any result other than 0, a positive one included, ends the routine with spec untouched,
    // whereas fm1850_ accepts positive results.
    if (r != 0) {
        SM_free(merged);
        return;
    }
    // A result of 0 without a string is treated as an empty specification, not as a failure.
    const int n = merged ? static_cast<int>(std::strlen(merged)) : 0;
    if (n > kLimit)
        *status = -172; /* the output is left as it was */
    else
        set_cmsg(spec, merged ? merged : "", n);
    SM_free(merged);
}

KV_API void fm1861_(const CMSG *name, const int *type, CMSG *first, CMSG *second, int *status)
{
    FM_CHECK_NAME(name);
    *status = udSplit(name, *type % 1000, first, second);
}

// Fills exactly four characters without a NUL, as a Fortran character variable expects; code needs
// no fifth place.
KV_API void fm1870_(const int *type, char *code)
{
    if (*type == 0) {
        std::memcpy(code, "    ", 4);
        return;
    }
    // Type 0 has been answered above, so negative numbers and those past the table end up as null
    // and give the question marks.
    const CFI_file_type_t *row = *type > 0 && *type < CFI_N_FILE_TYPES ? CFI__file_type(*type)
                                                                         : nullptr;
    if (!row) {
        std::memcpy(code, "????", 4);
        return;
    }
    // The kind is tested before the code, so a row of kind 1 gives TEXT whatever its own code is.
    // Several types can thus share a result, and fm1871_ need not lead back to the same number.
    if (row->kind == 1)
        std::memcpy(code, "TEXT", 4);
    else if (row->code[0] == ' ')
        std::memcpy(code, "KV  ", 4);
    else
        std::memcpy(code, row->code, 4);
}

KV_API void fm1871_(const char *code, int *type)
{
    char upper[4];
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (int i = 0; i < 4; ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[i])));
    // The first matching row wins if several share a code. The table is searched before the digits
    // are tried, so a row's code takes precedence over a number.
    for (int t = 0; t < CFI_N_FILE_TYPES; ++t)
        if (std::memcmp(CFI__file_type(t)->code, upper, 4) == 0) {
            *type = t;
            return;
        }
    // All four characters must be digits: 0007 gives 7, while a 7 followed by blanks gives 0. A
    // number past the end of the table gives 0 as well.
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        if (code[i] < '0' || code[i] > '9') {
            *type = 0;
            return;
        }
        value = value * 10 + (code[i] - '0');
    }
    *type = value < CFI_N_FILE_TYPES ? value : 0;
}

// The kind is shifted up by one so that 0 is free to mean that there is no such type.
KV_API void fm1872_(const int *type, int *kind)
{
    *kind = *type >= 0 && *type < CFI_N_FILE_TYPES ? CFI__file_type(*type)->kind + 1 : 0;
}

KV_API void fm1925_(const int *privilege, int *result)
{
    // The thousands are dropped as for types, and the range is tested before udChkPriv is asked:
    // 1003 asks for 3, while 17 and negative numbers give 0 without a call.
    const int p = *privilege % 1000;
    *result = p >= 0 && p <= 15 && udChkPriv(p) ? 1 : 0;
}

KV_API void fm1930_(const int *code, CMSG *text)
{
    char *message = CFI_get_error_text(*code);
    if (!message) {
        text->count = 0;
        text->text[0] = '\0';
        return;
    }
    // A longer message is cut at kLimit characters without notice, since this routine has no
    // status to report it with.
    const int n = std::min(static_cast<int>(std::strlen(message)), kLimit);
    set_cmsg(text, message, n);
    SM_free(message);
}

} // extern "C"
