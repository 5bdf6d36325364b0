/*
 * The part file editor: part files read as partitions, kernel partition streams, and the copy
 * that renames referenced parts.
 *
 * A part file starts with the standard binary header (540 bytes read here): magic "KVII" and
 * two blanks at byte 2, the version at byte 8 (a value above 255 means the file was written in
 * the other byte order: every value of the file is then big-endian), and at byte 408 the
 * partition format (0: chained partitions; otherwise a partition directory).
 *
 *  - Directory format: after the header three 32-bit values (the second the partition count),
 *    then per partition {number, type, offset, length}.
 *  - Chained format: after the header a 16-bit count and that many 16-bit values; the first
 *    partition (type 1) follows at once, header bytes 16-19 hold the position of the next one
 *    (high half, low half); there, a directory header {count n <= 5, type, next high, next low,
 *    ...} precedes the partition's data; position 0 ends the chain.
 *
 * Partition types: 2 the kernel's assembly ("BHASSY"), 10 a body ("BODY<n>"), 13 a sheet
 * ("SHEET<n>"), 14 a tool ("TOOL<n>"), 12 and 5 other non-object partitions; every other type
 * (in the chained format types 1, 3, 4 and 6) holds an object file of the object manager.
 *
 * Everything read from a file is checked before use: the partition count against the file's
 * size, the rows' offsets (non-decreasing, after the directory, inside the file), the chain
 * (at most 5 values a directory header, strictly increasing positions inside the file), the
 * kernel header lengths (below 8192; the shared one 1 to 2048), the kernel data inside its
 * partition, and every length, count and offset of an object file against the end of its
 * partition; a bad file gets 1780001 (1780002, 1780003 for the header), never a crash.
 *
 * A kernel partition stream delivers the partition's header text (its own, or the shared one
 * of the first kernel partition that has one; a final "+" dropped), then its data, inflated
 * with zlib when the header length's top bit is set (the inflated size stands, most
 * significant byte first, 4 bytes into the 12 bytes after the compressed data). It reads
 * forward only.
 *
 * The copy (PFEDIT_edit_part_file) copies every byte through in pieces of at most 8192 bytes,
 * replacing only the part names and directories of the object files (and the lengths and
 * offsets that move with them): the name of the part itself, and in each handle of the handle
 * table the referenced part's name and directory. Partitions after a grown one move: the
 * directory rows (with the new offsets and, for a grown partition, its new length) or the
 * chain's next-partition positions are rewritten in place. The output is written under a
 * unique name beside its target and replaces it only when complete; a failure discards it.
 */
#include <torvo/pfedit.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <torvo/fm.h>
#include <torvo/sm.h>

#include "files/fmfio_internal.h"
#include "foundation/error_internal.h"

namespace {

constexpr int kHeaderSize = 540;
// The rows follow the header and three 32-bit values, so they start at 540 + 12 = 552. A row is
// four 32-bit values, 16 bytes, which is the divisor used when the partition count is checked
// against the file's size.
constexpr int kDirectoryRows = kHeaderSize + 12;
constexpr int kRowSize = 16;
constexpr int kPiece = 8192;
// These two limits also size the text arrays in the structs below. A partition's own header must
// be shorter than 8192, while the shared one may fill its 2048 bytes exactly; the shared text
// therefore fits when it is copied into a partition stream.
constexpr int kKernelHeaderLimit = 8192;
constexpr int kSharedHeaderLimit = 2048;
constexpr int kTableGrowth = 10;
constexpr int kMaxChainValues = 5;
constexpr int kMinVersion = 19;
constexpr int kTextRoom = 132;
constexpr int kPartType = 2;
constexpr int kUdfType = 98;

// The readers fill a row in input terms. The directory copy then sets new_offset and adds the
// growth to length, while offset and end keep describing the input. In the directory format length
// and end are independent: length comes from the row, end from the next row's offset.
struct Row {
    int32_t number;
    int32_t type;
    int64_t offset;     /* where the partition's data start */
    int64_t length;     /* directory format: its length; chained: up to the next one */
    int64_t new_offset; /* in the output */
    int64_t end;        /* how far its data may reach: the next partition, else the file's end */
};

bool is_kernel(int type) { return type == 2 || type == 10 || type == 13 || type == 14; }
// Type 12 has kernel length words and may supply the shared header text, but it is not in
// is_kernel, so no partition stream can be opened on it.
bool is_kernel_family(int type) { return is_kernel(type) || type == 12; }

} // namespace

// The struct comes from zeroed memory and is released with SM_free, so no constructor or
// destructor runs: its members must stay plain data. The header, the table and the shared header
// text are each loaded on first need, guarded by header_read, table_read and bh_length.
struct PFEDIT_stream_s {
    int32_t channel;
    int32_t outchan;
    PFEDIT_storage_file_t *in_storage;
    PFEDIT_storage_file_t *out_storage;
    unsigned char header[kHeaderSize];
    int64_t directory_position;
    int32_t n_partitions;
    int32_t room;
    Row *partitions;
    char bh_header[kSharedHeaderLimit];
    int32_t bh_length; /* -1 until looked for */
    bool header_read;
    bool swapped;
    bool has_directory;
    bool table_read;
};

// A delivered byte comes either from header (the first header_fill bytes) or from the data between
// start and end. position counts delivered bytes, header text included; data_position is the next
// channel byte to fetch, which for compressed data runs ahead of what was delivered. The stream
// pointer is borrowed, so the part stream must outlive the reads.
struct PFEDIT_partition_stream_s {
    PFEDIT_stream_s *stream;
    bool compressed;
    int64_t start; /* the data in the channel */
    int64_t end;
    int64_t data_position;
    char header[kKernelHeaderLimit];
    int32_t header_fill;
    int64_t position; /* bytes delivered */
    int64_t size;
    bool inflating;
    bool finished;
    z_stream z;
    unsigned char input[kPiece];
};

namespace {

/* ---- values ------------------------------------------------------------------------------ */

uint32_t get32(const unsigned char *p, bool big)
{
    // Each byte is widened to uint32_t before it is shifted, as a top byte of 0x80 or more would
    // not fit a signed int after a shift by 24. Example: the bytes 00 00 02 1C give 540 when big,
    // and 0x1C020000 when not.
    return big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
               : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}
uint16_t get16(const unsigned char *p, bool big)
{
    return static_cast<uint16_t>(big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
}
void put32(unsigned char *p, uint32_t v, bool big)
{
    // Byte i carries the weight 256^i, so it goes to place i in little-endian order and to place 3
    // - i in big-endian order; 540 is stored big-endian as 00 00 02 1C.
    for (int i = 0; i < 4; ++i)
        p[big ? 3 - i : i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char *p, uint16_t v, bool big)
{
    p[big ? 1 : 0] = static_cast<unsigned char>(v);
    p[big ? 0 : 1] = static_cast<unsigned char>(v >> 8);
}

// The byte order is known only after read_header has run, so callers must load the header first.
uint16_t header16(const PFEDIT_stream_s *s, int at) { return get16(s->header + at, s->swapped); }

/* ---- channels ---------------------------------------------------------------------------- */

[[noreturn]] KV_PRINTF(2, 3) void cfi_fail(int code, const char *format, ...)
{
    // Statuses are negative, so subtracting one from the base gives a number above it: -172
    // becomes base + 172. close_side applies the same subtraction to turn such a number back into
    // a status. Text beyond 511 characters is cut.
    char detail[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    KV_RAISE(CFI_ERROR_BASE - code, "cfi error %d - %s", code, detail);
}

[[noreturn]] KV_PRINTF(1, 2) void format_fail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ERROR_vraise(__FILE_NAME__, __LINE__, PFEDIT_ERR_FORMAT, format, args);
}

// The control block is looked up afresh on each call instead of being kept, so a channel that is
// closed or not binary raises an error here before its fields are used.
FM_file_control_t *control(int channel)
{
    FM_file_control_t *f = CFI__ask_control_block(channel);
    if (!f || f->kind != CFI_KIND_BINARY)
        cfi_fail(CFI_FILE_NOT_OPEN, "CFI_GET_POSITION2 failed");
    return f;
}

int64_t tell(int channel) { return control(channel)->position; }

int64_t size_of(int channel)
{
    FM_file_control_t *f = CFI__ask_control_block(channel);
    if (!f || f->kind != CFI_KIND_BINARY)
        cfi_fail(CFI_FILE_NOT_OPEN, "CFI_INQUIRE failed");
    return f->size;
}

void seek_to(int channel, int64_t position)
{
    // Nothing is done when the channel already stands at the position. With a pending error the
    // seek is made even then, so that the state a failed transfer left is not skipped over.
    FM_file_control_t *f = control(channel);
    if (f->position == position && f->pending_error == 0)
        return;
    const int r = fmSeek(f, position);
    if (r < 0)
        cfi_fail(r, "CFI_SET_POSITION2 %lld failed", static_cast<long long>(position));
}

void read_bytes(int channel, int64_t n, void *buffer)
{
    // The position is taken before the transfer, so the message names where the read began,
    // whatever a failing read does to the channel.
    const int64_t at = tell(channel);
    const int r = fmRead(channel, static_cast<int>(n), buffer);
    if (r < 0)
        cfi_fail(r, "failed to read %lld bytes - %lld", static_cast<long long>(n),
                 static_cast<long long>(at));
}

void write_bytes(int channel, int64_t n, const void *buffer)
{
    const int64_t at = tell(channel);
    const int r = fmWrite(channel, static_cast<int>(n), buffer);
    if (r < 0)
        cfi_fail(r, "failed to write %lld bytes - %lld", static_cast<long long>(n),
                 static_cast<long long>(at));
}

/* ---- header and partition table ------------------------------------------------------- */

void read_header(PFEDIT_stream_s *s)
{
    // The flag is set only at the end, so after a failed check the next call reads and checks the
    // header again.
    if (s->header_read)
        return;
    seek_to(s->channel, 0);
    read_bytes(s->channel, kHeaderSize, s->header);
    if (std::memcmp(s->header + 2, "KVII  ", 6) != 0)
        KV_RAISE(PFEDIT_ERR_NOT_PART_FILE, "not a part file");
    // The version is first read as little-endian. Version 19 written big-endian is 00 13, which
    // reads as 0x1300 = 4864; that is above 255, so the file is marked swapped and the second read
    // gives 19. The test works because versions are taken to fit in one byte.
    unsigned version = get16(s->header + 8, false);
    s->swapped = version > 255;
    if (s->swapped)
        version = get16(s->header + 8, true);
    if (version < kMinVersion)
        KV_RAISE(PFEDIT_ERR_OLD_VERSION, "PFEDIT does not work on pre V10.3 part files");
    s->has_directory = header16(s, 408) != 0;
    s->header_read = true;
}

Row &add_row(PFEDIT_stream_s *s)
{
    // The table grows by 10 rows at a time and may move when it does. A reference returned by an
    // earlier call must not be used after the next one.
    if (s->n_partitions == s->room) {
        s->room += kTableGrowth;
        s->partitions = static_cast<Row *>(
            SM_realloc_persistent(s->partitions, s->room * static_cast<int>(sizeof(Row))));
    }
    Row &r = s->partitions[s->n_partitions++];
    r = Row{};
    return r;
}

void read_directory(PFEDIT_stream_s *s)
{
    const bool big = s->swapped;
    const int64_t size = size_of(s->channel);
    unsigned char head[12];
    seek_to(s->channel, kHeaderSize);
    read_bytes(s->channel, sizeof head, head);
    const uint32_t count = get32(head + 4, big);
    // The size is tested first because the subtraction is then done unsigned. Dividing the room
    // avoids multiplying an unchecked count: a file of 1000 bytes has room for (1000 - 552) / 16 =
    // 28 rows, so a count of 29 is refused before anything is allocated for it.
    if (size < kDirectoryRows || count > static_cast<uint64_t>(size - kDirectoryRows) / kRowSize)
        format_fail("bad directory header");
    s->directory_position = kDirectoryRows;
    const int64_t first_data = kDirectoryRows + static_cast<int64_t>(count) * kRowSize;
    // An earlier attempt may have failed halfway and left rows behind, since table_read is set
    // only on success. The old table is dropped and the counts are cleared before the new one is
    // built.
    s->n_partitions = 0;
    s->room = 0;
    SM_free(s->partitions);
    s->partitions = nullptr;
    if (count > 0)
        s->partitions = static_cast<Row *>(
            SM_alloc_persistent(static_cast<int>(count * sizeof(Row))));
    s->room = static_cast<int32_t>(count);
    int64_t previous = first_data;
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char row[kRowSize];
        read_bytes(s->channel, kRowSize, row);
        Row &r = s->partitions[s->n_partitions++];
        r = Row{};
        r.number = static_cast<int32_t>(get32(row, big));
        r.type = static_cast<int32_t>(get32(row + 4, big));
        r.offset = get32(row + 8, big);
        r.length = get32(row + 12, big);
        // Offsets may be equal but not decrease, because the copy only moves forward through the
        // input. The first one must not lie inside the directory. The offset is tested before the
        // length, so size - offset cannot be negative.
        if (r.offset < previous || r.offset > size || r.length > size - r.offset)
            format_fail("bad directory header");
        previous = r.offset;
    }
    // A second pass is needed as each end is the offset of the following row. With offsets 600 and
    // 900 in a file of 1500 bytes the ends are 900 and 1500.
    for (int i = 0; i < s->n_partitions; ++i)
        s->partitions[i].end = i + 1 < s->n_partitions ? s->partitions[i + 1].offset : size;
}

/* One directory header of the chained format at the channel's position: the partition's type
   and the position of the next one (0 when none). */
void read_chain_header(int channel, bool big, int32_t *type, uint32_t *next,
                       unsigned char *raw, int *raw_size)
{
    // The values are the type, then the high and low halves of the next position, so fewer than
    // three values mean the end of the chain. Three values take 2 + 6 = 8 bytes. The bytes are
    // also handed back raw, so that the copy can write them unchanged; raw must have room for 12.
    unsigned char count[2];
    read_bytes(channel, 2, count);
    const int n = get16(count, big);
    if (n < 1 || n > kMaxChainValues)
        format_fail("bad directory header");
    std::memcpy(raw, count, 2);
    read_bytes(channel, 2 * n, raw + 2);
    *raw_size = 2 + 2 * n;
    *type = get16(raw + 2, big);
    *next = n >= 3 ? uint32_t(get16(raw + 4, big)) << 16 | get16(raw + 6, big) : 0;
}

/* The first partition of the chained format: its data position, after the header's table. */
int64_t chain_start(PFEDIT_stream_s *s, int64_t size)
{
    // A count of 4 puts the data at 540 + 2 + 8 = 550. The channel is left just behind the count,
    // not at the returned position, so callers must seek themselves.
    unsigned char count[2];
    seek_to(s->channel, kHeaderSize);
    read_bytes(s->channel, 2, count);
    const int64_t k = get16(count, s->swapped);
    const int64_t start = kHeaderSize + 2 + 2 * k;
    if (start > size)
        format_fail("bad directory header");
    return start;
}

void read_chain(PFEDIT_stream_s *s)
{
    const bool big = s->swapped;
    const int64_t size = size_of(s->channel);
    s->n_partitions = 0;
    int64_t data = chain_start(s, size);
    // The two halves are joined: high 1 and low 2 give 65538. Type and next always describe one
    // step ahead: the file header speaks for the first partition, and each directory header names
    // the type of the data behind it and the position of the next header.
    uint32_t next = uint32_t(header16(s, 16)) << 16 | header16(s, 18);
    int32_t type = 1;
    for (int number = 1;; ++number) {
        Row &r = add_row(s);
        r.number = number;
        r.type = type;
        r.offset = data;
        if (next == 0) {
            r.end = size;
            r.length = size - data;
            break;
        }
        // The next header must lie beyond the start of the current data. Positions therefore
        // strictly increase, and a chain that points back at itself is refused instead of looping
        // forever.
        if (next <= data || next > size)
            format_fail("bad directory header");
        r.end = next;
        r.length = next - data;
        seek_to(s->channel, next);
        unsigned char raw[2 + 2 * kMaxChainValues];
        int raw_size = 0;
        uint32_t following = 0;
        read_chain_header(s->channel, big, &type, &following, raw, &raw_size);
        // The header just read belongs to neither partition: the previous one ends where it
        // starts, and the new data begin behind it. The next position is replaced only after it
        // has been used for this sum.
        data = next + raw_size;
        next = following;
    }
}

void read_table(PFEDIT_stream_s *s)
{
    if (s->table_read)
        return;
    read_header(s);
    if (s->has_directory) {
        read_directory(s);
    } else {
        // With an output open, a chained file is walked by chained_format, which follows the chain
        // while copying and does not use this table. Reaching this point with an output is a
        // programming error.
        if (s->outchan != -1)
            KV_INTERNAL("Assertion failed: %s", "stream->outchan == -1");
        read_chain(s);
    }
    s->table_read = true;
}

// The two formats treat an unknown type in opposite ways. In a chained file it is not an object
// partition and is copied through; in a directory file it is taken as one, and then has to pass
// the object file checks.
bool is_object_partition(const PFEDIT_stream_s *s, int type)
{
    if (!s->has_directory)
        return type == 1 || type == 3 || type == 4 || type == 6;
    return !is_kernel_family(type) && type != 5;
}

const Row *row_of(PFEDIT_stream_s *s, int index)
{
    // The table is loaded here, so the public queries by index need no preparation. The pointer
    // leads into the stream's table and is good until the stream is closed.
    read_table(s);
    KV_ASSERT_TEXT(index >= 0 && index < s->n_partitions, "partition index out of range");
    if (index < 0 || index >= s->n_partitions)
        return nullptr;
    return &s->partitions[index];
}

/* ---- kernel headers ---------------------------------------------------------------------- */

/* The header length word of a kernel partition, and its data length. */
void kernel_lengths(PFEDIT_stream_s *s, const Row &r, uint32_t *header, uint32_t *data)
{
    // The channel is left directly behind the two length words, at the start of the header text.
    // find_shared_header and PFEDIT_partition_open read the text from there without a seek, so no
    // channel access may be put between.
    if (r.end - r.offset < 8)
        format_fail("bad partition header length %d", -1);
    unsigned char raw[8];
    seek_to(s->channel, r.offset);
    read_bytes(s->channel, 8, raw);
    *header = get32(raw, s->swapped);
    *data = get32(raw + 4, s->swapped);
}

/* Finds the shared kernel header text once: that of the first kernel partition that has one. */
void find_shared_header(PFEDIT_stream_s *s)
{
    if (s->bh_length >= 0)
        return;
    // Storing 0 before the search marks it as done, so a file in which no kernel partition has a
    // header text is searched only once. The table must already be loaded, as the loop walks its
    // rows.
    s->bh_length = 0;
    for (int i = 0; i < s->n_partitions; ++i) {
        const Row &r = s->partitions[i];
        if (!is_kernel_family(r.type))
            continue;
        uint32_t header = 0, data = 0;
        kernel_lengths(s, r, &header, &data);
        // The top bit of the length word marks compressed data and is masked off to get the
        // length. The upper bound cannot go negative, since kernel_lengths has made sure that the
        // partition holds at least 8 bytes.
        const uint32_t length = header & 0x7fffffffu;
        if (length == 0)
            continue;
        if (length > kSharedHeaderLimit || length > r.end - r.offset - 8)
            format_fail("bad partition header length %d", static_cast<int>(length));
        read_bytes(s->channel, length, s->bh_header);
        s->bh_length = static_cast<int32_t>(length);
        return;
    }
}

/* ---- the copy ---------------------------------------------------------------------------- */

std::string fold(std::string text, bool upper)
{
    // The casts to unsigned char matter: a negative char other than EOF is not a valid argument
    // for toupper or tolower.
    for (char &c : text)
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool same_text_nocase(const std::string &a, const char *b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const PFEDIT_pair_t *find_pair(const PFEDIT_pair_list_t &list, const std::string &text,
                               bool nocase)
{
    // The first matching pair wins, so the order in which pairs were added decides between
    // duplicates. The result points into the list, and a later add_pair may move it.
    for (int i = 0; i < list.count; ++i) {
        const char *first = list.pairs[i].first ? list.pairs[i].first : "";
        if (nocase ? same_text_nocase(text, first) : text == first)
            return &list.pairs[i];
    }
    return nullptr;
}

int add_pair(PFEDIT_pair_list_t *list, const char *first, const char *second)
{
    list->pairs = static_cast<PFEDIT_pair_t *>(SM_realloc_persistent(
        list->pairs, (list->count + 1) * static_cast<int>(sizeof(PFEDIT_pair_t))));
    // Both strings are copied, with null stored as an empty text, so the caller keeps ownership of
    // its arguments. The result is the new number of pairs.
    list->pairs[list->count].first = SM_string_copy_persistent(first ? first : "");
    list->pairs[list->count].second = SM_string_copy_persistent(second ? second : "");
    return ++list->count;
}

/* One run of the copy: the streams, what to change, and what was changed. */
struct Edit {
    PFEDIT_stream_s *s;
    const PFEDIT_options_t *options;
    PFEDIT_pair_list_t *collect; /* PFEDIT_ask_referenced_parts: the parts found */
    int changes = 0;
    unsigned char piece[kPiece];

    // Without an output the same parsing runs but give drops its bytes. This serves both the
    // listing of referenced parts and an edit that only counts changes. Code that seeks or tells
    // on the output must ask here first.
    bool output() const { return s->outchan >= 0; }

    /* Reads n bytes of the current partition, which ends at end. */
    void take(int64_t end, int64_t n, void *buffer)
    {
        // The count is compared with what remains instead of being added to the position, so a
        // huge value from the file cannot overflow the test. Negative counts are refused as well.
        if (n < 0 || n > end - tell(s->channel))
            format_fail("OM partition is too short");
        read_bytes(s->channel, n, buffer);
    }
    void give(int64_t n, const void *buffer)
    {
        if (output() && n > 0)
            write_bytes(s->outchan, n, buffer);
    }
    /* Copies n bytes through. */
    void pass(int64_t end, int64_t n)
    {
        if (n < 0 || n > end - tell(s->channel))
            format_fail("OM partition is too short");
        copy(n);
    }
    void copy(int64_t n)
    {
        // A run of 20000 bytes goes through as 8192, 8192 and 3616. The shared piece buffer is
        // overwritten each time, so nothing may be kept in it across a call.
        while (n > 0) {
            const int64_t k = std::min<int64_t>(n, kPiece);
            read_bytes(s->channel, k, piece);
            give(k, piece);
            n -= k;
        }
    }
    /* Copies the input through to a position at or after where it stands. */
    void copy_to(int64_t position)
    {
        // Input already consumed cannot be copied again, so a target behind the current position
        // is an error. Callers also use this to carry over whatever object_partition left unread
        // at the end of a partition.
        const int64_t at = tell(s->channel);
        if (position < at)
            format_fail("bad directory header");
        copy(position - at);
    }
    uint32_t take32(int64_t end, bool big)
    {
        unsigned char b[4];
        take(end, 4, b);
        return get32(b, big);
    }
    uint16_t take16(int64_t end, bool big)
    {
        unsigned char b[2];
        take(end, 2, b);
        return get16(b, big);
    }
    void give32(uint32_t v, bool big)
    {
        unsigned char b[4];
        put32(b, v, big);
        give(4, b);
    }
    std::string take_text(int64_t end, uint32_t n)
    {
        // The length is checked before the string is made, so a corrupt length of several
        // gigabytes raises an error instead of asking for that much memory.
        if (n > end - tell(s->channel))
            format_fail("OM partition is too short");
        std::string text(n, '\0');
        take(end, n, text.data());
        return text;
    }
    void give_text(const std::string &text, bool big)
    {
        give32(static_cast<uint32_t>(text.size()), big);
        give(static_cast<int64_t>(text.size()), text.data());
    }
    /* Rewrites a 32-bit value at an output position, and comes back. */
    void rewrite32(int64_t at, uint32_t v, bool big)
    {
        // The output position must be restored, because the following give calls continue from
        // wherever the channel stands and would otherwise overwrite bytes already written.
        const int64_t back = tell(s->outchan);
        unsigned char b[4];
        put32(b, v, big);
        seek_to(s->outchan, at);
        write_bytes(s->outchan, 4, b);
        seek_to(s->outchan, back);
    }

    /* A part name by the name pairs, else by the case flags. */
    std::string map_name(const std::string &name, bool *by_pair)
    {
        *by_pair = false;
        // A pair matches without regard to case and its replacement is used exactly as given; the
        // case flags are then not applied. When both flags are set the upper case one runs last
        // and decides.
        if (const PFEDIT_pair_t *p = find_pair(options->name_pairs, name, true)) {
            *by_pair = true;
            return p->second ? p->second : "";
        }
        std::string mapped = name;
        if (options->lower_case_names)
            mapped = fold(mapped, false);
        if (options->upper_case_names)
            mapped = fold(mapped, true);
        return mapped;
    }

    std::string map_handle(const std::string &handle, std::string *directory)
    {
        if (handle.size() < 3 || handle[0] != '2')
            format_fail("handle format too old or corrupt in `%s'", handle.c_str());
        // The last blank separates the name from the kind letter, so names may contain blanks
        // themselves. In the handle "2__gear R" the blank is at 7, the name is the 4 characters
        // from place 3, "gear", and the kind is R. The first three characters and the tail from
        // the blank on are kept as they are.
        const size_t blank = handle.rfind(' ');
        if (blank == std::string::npos || blank < 3 || blank + 1 >= handle.size())
            format_fail("no space found or space at end handle `%s'", handle.c_str());
        const std::string old_name = handle.substr(3, blank - 3);
        const char kind = handle[blank + 1];
        // When parts are only being collected, the handle and its directory are returned
        // untouched, so no growth arises and no change is counted.
        if (collect) {
            remember(old_name, *directory);
            return handle;
        }
        bool by_pair = false;
        const std::string new_name = map_name(old_name, &by_pair);
        if (by_pair)
            ++changes;
        if (!same_text_nocase(new_name, old_name.c_str()))
            ++changes;
        // The rules exclude one another, in this order: a directory given for the part (kinds R
        // and O only, looked up by the old name), then a replacement for the directory itself
        // (case-sensitive, not tried when it is empty), then folding to lower case. A renamed part
        // must therefore be listed under its former name.
        if (!options->keep_directories) {
            const PFEDIT_pair_t *part = nullptr;
            if (kind == 'R' || kind == 'O')
                part = find_pair(options->part_directories, old_name, true);
            if (part) {
                *directory = part->second ? part->second : "";
                ++changes;
            } else if (const PFEDIT_pair_t *d = directory->empty()
                                                    ? nullptr
                                                    : find_pair(options->directory_pairs,
                                                                *directory, false)) {
                *directory = d->second ? d->second : "";
                ++changes;
            } else if (options->lower_case_directories) {
                *directory = fold(*directory, false);
            }
        }
        return handle.substr(0, 3) + new_name + handle.substr(blank);
    }

    void remember(const std::string &part, const std::string &directory)
    {
        // Each part is listed once, ignoring case. The directory seen first stands; a different
        // one met later only causes a note, and an empty one is passed over silently.
        for (int i = 0; i < collect->count; ++i) {
            const PFEDIT_pair_t &p = collect->pairs[i];
            if (same_text_nocase(part, p.first)) {
                if (!directory.empty() && directory != p.second)
                    KV_NOTE("part %s seems to be in directory %s and %s", part.c_str(),
                            p.second, directory.c_str());
                return;
            }
        }
        add_pair(collect, part.c_str(), directory.c_str());
    }

    /* Copies one object file at the input's position, ending at end, editing its names; its
       growth in bytes. */
    int64_t object_partition(int64_t end)
    {
        const int64_t start = tell(s->channel);
        const int64_t out_start = output() ? tell(s->outchan) : 0;
        // The 11 bytes are the length (4), the letters OM, the format, the byte order flag and
        // three bytes copied as they are. The length word is read big-endian whatever the flag
        // says; the values behind the head follow the flag, which is the partition's own and not
        // the file's.
        unsigned char head[11];
        take(end, sizeof head, head);
        if (head[4] != 'O' || head[5] != 'M')
            format_fail("OM partition does not start correctly");
        if (head[6] != 1)
            format_fail("unknown OM header format %d", head[6]);
        const bool big = head[7] == 0;
        const uint32_t length = get32(head, true);
        give(sizeof head, head);
        const uint32_t magic = take32(end, big);
        if (magic < 2 || magic > 7)
            format_fail("unrecognised magic number %d in partition", static_cast<int>(magic));
        give32(magic, big);
        uint32_t three[3];
        for (uint32_t &v : three) {
            v = take32(end, big);
            give32(v, big);
        }
        // The third value is the length of a text or block that follows, which is copied through
        // unchanged.
        pass(end, three[2]);

        const std::string name = take_text(end, take32(end, big));
        bool by_pair = false;
        const std::string new_name = collect ? name : map_name(name, &by_pair);
        if (by_pair)
            ++changes;
        give_text(new_name, big);
        // The growth may be negative. Replacing "gear" by "bearing" gives 7 - 4 = 3, and
        // everything behind the name moves by that amount.
        const int64_t name_growth =
            static_cast<int64_t>(new_name.size()) - static_cast<int64_t>(name.size());

        uint32_t six[6];
        for (uint32_t &v : six) {
            v = take32(end, big);
            give32(v, big);
        }
        const uint32_t n_offsets = six[0], n_classes = six[3], n_handles = six[5];
        // The table offset counts from 4 bytes into the partition and the name lies before the
        // table, so the offset moves by the name's growth: 500 becomes 503 for a growth of 3. The
        // unshifted value is kept to find the table in the input.
        const uint32_t table = take32(end, big);
        give32(static_cast<uint32_t>(table + name_growth), big);
        // The total cannot be corrected yet, as the growth of the handles is still unknown. The
        // old value is written to hold the place, and its output position is remembered for the
        // rewrite at the end.
        const int64_t total_at = output() ? tell(s->outchan) : 0;
        const uint32_t total = take32(end, big);
        give32(total, big);

        auto room = [&] { return end - tell(s->channel); };
        if (magic >= 7) {
            if (n_classes > room() / 2)
                format_fail("bad class count %u", n_classes);
            pass(end, 2 * static_cast<int64_t>(n_classes));
        }
        // A class entry takes at least 9 bytes: the kind (1), two lengths (2 each) and 4 fixed
        // bytes. Dividing the remaining room by that refuses an impossible count before the loop
        // starts.
        if (n_classes > room() / 9)
            format_fail("bad class count %u", n_classes);
        for (uint32_t i = 0; i < n_classes; ++i) {
            unsigned char kind;
            take(end, 1, &kind);
            give(1, &kind);
            unsigned char l1[2];
            take(end, 2, l1);
            give(2, l1);
            // The first length is followed by that many bytes and 4 more; the second by its bytes,
            // and by 4 more only for kind 6. A wrong step here would put every later field out of
            // place.
            pass(end, get16(l1, big) + 4);
            unsigned char l2[2];
            take(end, 2, l2);
            give(2, l2);
            pass(end, get16(l2, big) + (kind == 6 ? 4 : 0));
        }
        pass(end, 4 * static_cast<int64_t>(n_classes));
        if (n_offsets > room() / 4)
            format_fail("bad offset count %u", n_offsets);
        // These offsets move with the name only. The handle table comes later in the partition, so
        // its growth does not enter here.
        for (uint32_t i = 0; i < n_offsets; ++i)
            give32(static_cast<uint32_t>(take32(end, big) + name_growth), big);

        const int64_t handles_at = start + 4 + table;
        // The table must not start before the current position, since the input has been copied up
        // to there, nor beyond the partition's end. Bytes between the offsets and the table are
        // copied through next.
        if (handles_at < tell(s->channel) || handles_at > end)
            format_fail("bad handle table offset %u", table);
        copy_to(handles_at);
        // An entry needs at least 12 bytes: two text lengths and a pair count of 4 bytes each.
        // Each pair of its history then takes 8.
        if (n_handles > room() / 12)
            format_fail("bad handle count %u", n_handles);
        int64_t handle_growth = 0;
        for (uint32_t i = 0; i < n_handles; ++i) {
            const std::string handle = take_text(end, take32(end, big));
            const std::string directory = take_text(end, take32(end, big));
            std::string new_directory = directory;
            const std::string new_handle = map_handle(handle, &new_directory);
            give_text(new_handle, big);
            give_text(new_directory, big);
            handle_growth += static_cast<int64_t>(new_handle.size() + new_directory.size()) -
                             static_cast<int64_t>(handle.size() + directory.size());
            const uint32_t pairs = take32(end, big);
            give32(pairs, big);
            if (pairs > room() / 8)
                format_fail("bad handle history count %u", pairs);
            pass(end, 8 * static_cast<int64_t>(pairs));
        }
        const int64_t growth = name_growth + handle_growth;
        // Both lengths are corrected once the whole growth is known, the first one big-endian as
        // it was read, the total in the partition's order. The input stops behind the last handle;
        // the rest of the partition is left to the caller's next copy_to.
        if (growth != 0 && output()) {
            rewrite32(out_start, static_cast<uint32_t>(length + growth), true);
            rewrite32(total_at, static_cast<uint32_t>(total + growth), big);
        }
        return growth;
    }

    void directory_format()
    {
        read_table(s);
        const int64_t size = size_of(s->channel);
        // Reading the table has moved the channel, so the copy goes back to the start. The header
        // and the old directory then pass through with the first copy_to and are corrected in
        // place afterwards.
        seek_to(s->channel, 0);
        int64_t growth = 0;
        bool changed = false;
        for (int i = 0; i < s->n_partitions; ++i) {
            Row &r = s->partitions[i];
            // The new offset is set before this partition's own growth is added, as only earlier
            // partitions move it. With partitions at 600 and 900, a first one that grows by 5
            // stays at 600 with its length 5 larger, and the second moves to 905.
            r.new_offset = r.offset + growth;
            copy_to(r.offset);
            if (is_object_partition(s, r.type)) {
                const int64_t g = object_partition(r.end);
                if (g != 0) {
                    // The sum of the growths is not enough to tell whether rows changed: +5
                    // followed by -5 adds up to 0, although two lengths and an offset differ.
                    // Hence the separate flag.
                    changed = true;
                    growth += g;
                    r.length += g;
                }
            }
        }
        copy_to(size);
        if (changed && output()) {
            const bool big = s->swapped;
            const int64_t back = tell(s->outchan);
            // The directory stands at the same place in the output as in the input, since the
            // bytes before the first partition are copied without change in length.
            seek_to(s->outchan, s->directory_position);
            for (int i = 0; i < s->n_partitions; ++i) {
                const Row &r = s->partitions[i];
                unsigned char row[kRowSize];
                put32(row, static_cast<uint32_t>(r.number), big);
                put32(row + 4, static_cast<uint32_t>(r.type), big);
                put32(row + 8, static_cast<uint32_t>(r.new_offset), big);
                put32(row + 12, static_cast<uint32_t>(r.length), big);
                write_bytes(s->outchan, kRowSize, row);
            }
            seek_to(s->outchan, back);
        }
    }

    void chained_format()
    {
        read_header(s);
        const bool big = s->swapped;
        const int64_t size = size_of(s->channel);
        const int64_t first = chain_start(s, size);
        seek_to(s->channel, 0);
        copy_to(first);
        int64_t next_at = 16; /* where the position of the next partition stands */
        uint32_t next = uint32_t(header16(s, 16)) << 16 | header16(s, 18);
        int32_t type = 1;
        int64_t data = first;
        int64_t growth = 0;
        for (;;) {
            // The chain is checked again here because this path does not go through read_chain.
            // The same rule of strictly increasing positions makes the loop end.
            if (next != 0 && (next <= data || next > size))
                format_fail("bad directory header");
            const int64_t end = next != 0 ? next : size;
            if (type == 1 || type == 3 || type == 4 || type == 6)
                growth += object_partition(end);
            if (next == 0)
                break;
            // The header holding this position is already written, so it is patched there. A next
            // position of 70000 with a growth of 5 becomes 70005, stored as high 1 and low 4469.
            // The growth is that of all partitions so far; when it is 0 the copied value is still
            // right.
            if (growth != 0 && output()) {
                unsigned char moved[4];
                const uint32_t v = static_cast<uint32_t>(next + growth);
                put16(moved, static_cast<uint16_t>(v >> 16), big);
                put16(moved + 2, static_cast<uint16_t>(v), big);
                const int64_t back = tell(s->outchan);
                seek_to(s->outchan, next_at);
                write_bytes(s->outchan, 4, moved);
                seek_to(s->outchan, back);
            }
            copy_to(next);
            const int64_t out_header = output() ? tell(s->outchan) : 0;
            unsigned char raw[2 + 2 * kMaxChainValues];
            int raw_size = 0;
            uint32_t following = 0;
            read_chain_header(s->channel, big, &type, &following, raw, &raw_size);
            give(raw_size, raw);
            // In a directory header the next position follows the 16-bit count and the 16-bit
            // type, so it starts 4 bytes in. The output position is used because it may differ
            // from the input's by the growth.
            next_at = out_header + 4;
            data = next + raw_size;
            next = following;
        }
        copy_to(size);
    }

    void run()
    {
        read_header(s);
        if (s->has_directory)
            directory_format();
        else
            chained_format();
    }
};

/* ---- opening and closing ------------------------------------------------------------------- */

PFEDIT_stream_s *new_stream()
{
    auto *s = static_cast<PFEDIT_stream_s *>(
        SM_calloc_persistent(1, static_cast<int>(sizeof(PFEDIT_stream_s))));
    // The memory is zeroed, but 0 can be a channel number as far as the checks here go, which test
    // for values of 0 and above. Both channels and bh_length therefore need -1 for "not open" and
    // "not looked for".
    s->channel = -1;
    s->outchan = -1;
    s->bh_length = -1;
    return s;
}

int storage_type(const char *name) { return CFI_get_file_type(name) == kUdfType ? kUdfType : kPartType; }

/* Opens the file of a stream: a compound file through its part stream, else a binary channel
   of file type 2. */
void open_input(PFEDIT_stream_s *s, const char *name, int access)
{
    if (CFI_is_storage_file(name)) {
        // The channel of a compound file is obtained from the storage, and close_side closes the
        // storage instead of that channel. in_storage being set is what tells the two kinds of
        // stream apart later.
        s->in_storage = PFEDIT_open_storage_file(name, storage_type(name), access);
        s->channel = PFEDIT_ask_storage_file_id(s->in_storage);
        return;
    }
    CMSG n{};
    int status = CMSG_convert_c_to_cmsg(name, &n) == 0 ? 0 : -172;
    if (status == 0) {
        const int type = kPartType;
        fm1000_(&n, &access, &type, &status);
    }
    if (status < 0)
        cfi_fail(status, "can not open %s", name);
    s->channel = status;
}

void open_output(PFEDIT_stream_s *s, const char *name)
{
    // The output takes the same form as the input, compound or plain, so open_input must have
    // succeeded before this is called.
    if (s->in_storage) {
        s->out_storage = PFEDIT_open_storage_file(name, storage_type(name), CFI_ACCESS_REPLACE);
        s->outchan = PFEDIT_ask_storage_file_id(s->out_storage);
        return;
    }
    CMSG n{};
    int status = CMSG_convert_c_to_cmsg(name, &n) == 0 ? 0 : -172;
    if (status == 0) {
        const int access = CFI_ACCESS_REPLACE, type = kPartType;
        fm1000_(&n, &access, &type, &status);
    }
    if (status < 0)
        cfi_fail(status, "can not open %s", name);
    s->outchan = status;
}

/* Closes one side of a stream; the CFI status code of the close. */
int close_side(PFEDIT_storage_file_t **storage, int32_t *channel, bool discard)
{
    int status = 0;
    if (*storage) {
        const int number = PFEDIT_close_storage_file(*storage, discard ? 1 : 0);
        if (number != 0)
            status = CFI_ERROR_BASE - number;
        *storage = nullptr;
    } else if (*channel >= 0) {
        const int disposition = discard ? 1 : 0;
        int ch = *channel;
        fm1400_(&ch, &disposition, &status);
    }
    *channel = -1;
    return status;
}

/* Closes both sides (the output kept or discarded) and frees the stream; a failing close
   raises "trouble closing" after both are closed. */
void close_stream(PFEDIT_stream_s *s, bool discard_output)
{
    int status = 0;
    // Both sides are closed, input first, before any status is looked at, so a failure on one does
    // not leave the other open. The first failing status is the one raised. The stream is freed
    // before the raise, so callers must not touch it afterwards in either case.
    const int kinds[2] = {close_side(&s->in_storage, &s->channel, false),
                          close_side(&s->out_storage, &s->outchan, discard_output)};
    for (int k : kinds)
        if (k < 0 && status == 0)
            status = k;
    SM_free(s->partitions);
    SM_free(s);
    if (status < 0)
        cfi_fail(status, "trouble closing");
}

PFEDIT_stream_s *open_stream(const char *name, int access)
{
    PFEDIT_stream_s *s = new_stream();
    // No caller has the stream yet when opening fails, so it is freed here before the error is
    // passed on.
    const int code = kv::catch_errors([&] { open_input(s, name, access); });
    if (code != 0) {
        SM_free(s);
        ERROR_reraise();
    }
    return s;
}

/* Runs the copy over a stream whose output (if any) is open; closes both, discarding the
   output when the copy fails. */
int run_edit(PFEDIT_stream_s *s, const PFEDIT_options_t *options, PFEDIT_pair_list_t *collect)
{
    Edit *e = new Edit;
    e->s = s;
    e->options = options;
    e->collect = collect;
    // This function takes over the stream and closes it on success and on failure. The error is
    // held until the Edit is deleted and the output discarded; an error from that closing is
    // caught too, so that control still reaches the reraise.
    const int code = kv::catch_errors([&] {
        e->run();
        if (s->in_storage && s->out_storage)
            PFEDIT_copy_remaining_storages(s->in_storage, s->out_storage);
    });
    const int changes = e->changes;
    delete e;
    if (code != 0) {
        kv::catch_errors([&] { close_stream(s, true); });
        ERROR_reraise();
    }
    close_stream(s, false);
    return changes;
}

} // namespace

extern "C" {

KV_API PFEDIT_stream_t *PFEDIT_open_part(const char *name)
{
    return open_stream(name, CFI_ACCESS_READ);
}

KV_API PFEDIT_stream_t *PFEDIT_modify_part(const char *name)
{
    return open_stream(name, CFI_ACCESS_UPDATE);
}

KV_API void PFEDIT_close_stream(PFEDIT_stream_t *stream)
{
    if (stream)
        close_stream(stream, false);
}

// The channel stays the stream's property and must not be closed by the caller. Moving its
// position between partition reads does no harm, as those seek before they read.
KV_API int PFEDIT_ask_stream_file_id(PFEDIT_stream_t *stream) { return stream->channel; }

KV_API PFEDIT_header_info_t *PFEDIT_ask_header_info(PFEDIT_stream_t *s)
{
    read_header(s);
    auto *info = static_cast<PFEDIT_header_info_t *>(
        SM_alloc(static_cast<int>(sizeof(PFEDIT_header_info_t))));
    std::memset(info, 0, sizeof *info);
    info->version = s->swapped ? get16(s->header + 8, true) : get16(s->header + 8, false);
    // The stored format is renumbered for the caller: 0 (chained) becomes 2, 1 becomes 0, 2
    // becomes 1, and other values give -1. The structure is allocated for the caller, who has to
    // free it.
    switch (header16(s, 408)) {
    case 0: info->format = 2; break;
    case 1: info->format = 0; break;
    case 2: info->format = 1; break;
    default: info->format = -1; break;
    }
    const struct {
        int length_at;
        char *out;
    } texts[2] = {{32, info->first_text}, {166, info->second_text}};
    for (const auto &t : texts) {
        // The length is a signed 16-bit value: a negative one counts as 0 and one above 132 as
        // 132. The first text starts at 34 and may reach 34 + 132 = 166, where the second one's
        // length stands. The closing NUL needs one more byte in each output.
        const int n = std::clamp<int>(static_cast<int16_t>(header16(s, t.length_at)), 0, kTextRoom);
        std::memcpy(t.out, s->header + t.length_at + 2, static_cast<size_t>(n));
        t.out[n] = '\0';
    }
    info->header_value = static_cast<int16_t>(header16(s, 30));
    info->value_410 = static_cast<int16_t>(header16(s, 410));
    info->value_20 = static_cast<int16_t>(header16(s, 20));
    return info;
}

KV_API int PFEDIT_ask_partition_count(PFEDIT_stream_t *s)
{
    read_table(s);
    return s->n_partitions;
}

KV_API int PFEDIT_ask_partition_type(PFEDIT_stream_t *s, int index)
{
    const Row *r = row_of(s, index);
    return r ? r->type : -1;
}

KV_API char *PFEDIT_ask_partition_key(PFEDIT_stream_t *s, int index)
{
    const Row *r = row_of(s, index);
    char key[32] = "";
    if (r) {
        switch (r->type) {
        case 2: std::snprintf(key, sizeof key, "BHASSY"); break;
        case 10: std::snprintf(key, sizeof key, "BODY%d", r->number); break;
        case 13: std::snprintf(key, sizeof key, "SHEET%d", r->number); break;
        case 14: std::snprintf(key, sizeof key, "TOOL%d", r->number); break;
        default: break;
        }
    }
    // The key is a new string that the caller frees, as PFEDIT_partition_lookup does. The number
    // in it is the one in the partition's row, not its index.
    return SM_string_copy(key);
}

KV_API int PFEDIT_partition_lookup(PFEDIT_stream_t *s, const char *key)
{
    read_table(s);
    for (int i = 0; i < s->n_partitions; ++i) {
        char *k = PFEDIT_ask_partition_key(s, i);
        const bool same = std::strcmp(k, key) == 0;
        SM_free(k);
        if (same)
            return i;
    }
    return -1;
}

KV_API PFEDIT_partition_stream_t *PFEDIT_partition_open(PFEDIT_stream_t *s, int index)
{
    const Row *r = row_of(s, index);
    if (!r || !is_kernel(r->type))
        KV_RAISE(0, "can only open streams to Brenthorm partitions");
    const Row row = *r;
    uint32_t header = 0, data = 0;
    kernel_lengths(s, row, &header, &data);
    const bool compressed = (header & 0x80000000u) != 0;
    // Example: an offset of 1000 and a header word of 0x80000064 mean compressed data behind 100
    // bytes of text, which start at 1000 + 8 + 100 = 1108. With a data length of 5000 they end at
    // 6108, and the inflated size stands at 6112.
    const uint32_t header_length = header & 0x7fffffffu;
    if (header_length >= kKernelHeaderLimit || header_length > row.end - row.offset - 8)
        format_fail("bad partition header length %d", static_cast<int>(header_length));
    const int64_t start = row.offset + 8 + header_length;
    if (data > row.end - start)
        format_fail("bad partition data length %u", data);
    auto *p = static_cast<PFEDIT_partition_stream_s *>(
        SM_calloc_persistent(1, static_cast<int>(sizeof(PFEDIT_partition_stream_s))));
    p->stream = s;
    p->compressed = compressed;
    p->start = p->data_position = start;
    p->end = start + data;
    const int code = kv::catch_errors([&] {
        if (header_length > 0) {
            // The channel still stands behind the two length words, where kernel_lengths left it,
            // which is just where this text begins.
            read_bytes(s->channel, header_length, p->header);
            p->header_fill = static_cast<int32_t>(header_length);
        } else {
            find_shared_header(s);
            std::memcpy(p->header, s->bh_header, static_cast<size_t>(s->bh_length));
            p->header_fill = s->bh_length;
        }
        if (p->header_fill > 0 && p->header[p->header_fill - 1] == '+')
            --p->header_fill;
        int64_t data_size = data;
        if (compressed) {
            // The 12 bytes lie behind the data length, so they are checked on their own, against
            // the file's size.
            if (p->end + 12 > size_of(s->channel))
                format_fail("bad partition data length %u", data);
            unsigned char trailer[12];
            seek_to(s->channel, p->end);
            read_bytes(s->channel, sizeof trailer, trailer);
            data_size = get32(trailer + 4, true);
            // The limit keeps the header text and the inflated data together within an int, the
            // type in which the size is reported.
            if (data_size > INT32_MAX - p->header_fill)
                format_fail("bad inflated size %lld", static_cast<long long>(data_size));
            // The zeroed memory gives zlib the null allocators and null input it expects here.
            // This is the last step that can fail, so the error path below needs no inflateEnd.
            if (inflateInit(&p->z) != Z_OK)
                KV_RAISE(0, "failed to initialise decompressor");
            p->inflating = true;
        }
        p->size = p->header_fill + data_size;
    });
    if (code != 0) {
        SM_free(p);
        ERROR_reraise();
    }
    return p;
}

KV_API int PFEDIT_partition_read(PFEDIT_partition_stream_t *p, int count, void *buffer)
{
    if (count <= 0)
        return 0;
    /* a null buffer skips: the bytes are counted, not stored */
    auto *out = static_cast<unsigned char *>(buffer);
    int64_t wanted = std::min<int64_t>(count, p->size - p->position);
    int64_t delivered = 0;
    // One call can span both parts: with 100 bytes of header text, a first read of 150 takes 100
    // from the text and 50 from the data, stored behind them at out + delivered.
    if (p->position < p->header_fill && wanted > 0) {
        const int64_t n = std::min<int64_t>(wanted, p->header_fill - p->position);
        if (out)
            std::memcpy(out, p->header + p->position, static_cast<size_t>(n));
        p->position += n;
        delivered += n;
        wanted -= n;
    }
    const int channel = p->stream->channel;
    if (!p->compressed) {
        // Uncompressed data are skipped by moving the position only, without reading. The seek
        // before each read makes the stream independent of other users of the channel.
        const int64_t n = std::min<int64_t>(wanted, p->end - p->data_position);
        if (n > 0) {
            if (out) {
                seek_to(channel, p->data_position);
                read_bytes(channel, n, out + delivered);
            }
            p->data_position += n;
            p->position += n;
            delivered += n;
        }
        return static_cast<int>(delivered);
    }
    unsigned char scratch[kPiece];
    while (wanted > 0 && !p->finished) {
        // New input is fetched only when zlib has used up the last piece, because next_in points
        // into the buffer that the read overwrites.
        if (p->z.avail_in == 0 && p->data_position < p->end) {
            const int64_t n = std::min<int64_t>(kPiece, p->end - p->data_position);
            seek_to(channel, p->data_position);
            read_bytes(channel, n, p->input);
            p->data_position += n;
            p->z.next_in = p->input;
            p->z.avail_in = static_cast<uInt>(n);
        }
        // Skipping compressed data still means inflating them, since later bytes depend on earlier
        // ones. The output then goes to the scratch buffer, at most 8192 bytes a turn.
        const int64_t room = out ? wanted : std::min<int64_t>(wanted, kPiece);
        p->z.next_out = out ? out + delivered : scratch;
        p->z.avail_out = static_cast<uInt>(room);
        const int r = inflate(&p->z, Z_NO_FLUSH);
        const int64_t made = room - p->z.avail_out;
        p->position += made;
        delivered += made;
        wanted -= made;
        // The end of the compressed stream stops the loop even when fewer bytes came out than
        // asked for, so the count returned may be short. Input that runs out without that end
        // raises an error, as the loop could make no further progress.
        if (r == Z_STREAM_END)
            p->finished = true;
        else if (r != Z_OK && !(r == Z_BUF_ERROR && made > 0))
            KV_RAISE(0, "decompression failure %d", r);
        else if (made == 0 && p->z.avail_in == 0 && p->data_position >= p->end)
            KV_RAISE(0, "decompression failure %d", Z_BUF_ERROR);
    }
    return static_cast<int>(delivered);
}

KV_API int PFEDIT_partition_seek(PFEDIT_partition_stream_t *p, int position, int whence)
{
    int64_t target;
    switch (whence) {
    case 0: target = position; break;
    case 1: target = p->position + position; break;
    default: KV_RAISE(0, "bad whence %c", whence);
    }
    // The target is turned into a distance from the current position and read away. Whence 0
    // counts from the start, header text included, and 1 from the current position.
    const int64_t delta = target - p->position;
    if (delta < 0)
        KV_RAISE(0, "can not seek backwards, delta %d", static_cast<int>(delta));
    int64_t left = delta;
    while (left > 0) {
        const int n = PFEDIT_partition_read(p, static_cast<int>(std::min<int64_t>(left, INT32_MAX)),
                                            nullptr);
        // A target beyond the end is not an error: the reads give 0 there, the loop stops, and the
        // position actually reached is returned.
        if (n <= 0)
            break;
        left -= n;
    }
    return static_cast<int>(p->position);
}

KV_API int PFEDIT_partition_size(PFEDIT_partition_stream_t *p)
{
    return static_cast<int>(p->size);
}

KV_API void PFEDIT_partition_close(PFEDIT_partition_stream_t *p)
{
    if (!p)
        return;
    // Only a stream whose decompressor was set up has zlib memory to release. The part stream is
    // not touched and stays open.
    if (p->inflating)
        inflateEnd(&p->z);
    SM_free(p);
}

KV_API void PFEDIT_init_options(PFEDIT_options_t *options)
{
    // All zero means no pairs, no case changes and directories edited by the pairs alone, the same
    // as passing null options to PFEDIT_edit_part_file.
    std::memset(options, 0, sizeof *options);
}

KV_API int PFEDIT_add_name_pair(PFEDIT_pair_list_t *list, const char *first, const char *second)
{
    return add_pair(list, first, second);
}

KV_API int PFEDIT_add_part_dir(PFEDIT_pair_list_t *list, const char *first, const char *second)
{
    return add_pair(list, first, second);
}

KV_API int PFEDIT_edit_part_file(const PFEDIT_options_t *options, const char *input,
                                 const char *output)
{
    PFEDIT_options_t defaults{};
    if (!options)
        options = &defaults;
    return kv::boundary([&] {
        PFEDIT_stream_s *s = open_stream(input, CFI_ACCESS_READ);
        // With a null or empty output name nothing is written, and the result is the number of
        // changes the options would make. Once run_edit is called it owns the stream, so only a
        // failure to open the output has to close it here.
        if (output && *output) {
            const int code = kv::catch_errors([&] { open_output(s, output); });
            if (code != 0) {
                kv::catch_errors([&] { close_stream(s, true); });
                ERROR_reraise();
            }
        }
        return run_edit(s, options, nullptr);
    });
}

KV_API int PFEDIT_ask_referenced_parts(const char *name, PFEDIT_pair_list_t *parts)
{
    return kv::boundary([&] {
        PFEDIT_options_t defaults{};
        PFEDIT_stream_s *s = open_stream(name, CFI_ACCESS_READ);
        // Passing the list switches the copy to collecting, with no output open. No change is
        // counted in that mode, so run_edit gives 0; the findings are in the list, added to what
        // it already holds.
        return run_edit(s, &defaults, parts);
    });
}

KV_API kv_logical PFEDIT_validate_file(const char *name)
{
    // The stream is declared outside the caught block, so that it can be closed after a failed
    // check; it is still null when opening failed.
    PFEDIT_stream_s *s = nullptr;
    bool good = false;
    int code = kv::catch_errors([&] {
        s = open_stream(name, CFI_ACCESS_READ);
        read_table(s);
        for (int i = 0; i < s->n_partitions; ++i) {
            const Row &r = s->partitions[i];
            if (!is_object_partition(s, r.type))
                continue;
            // Only the start of each object partition is examined: 11 bytes of head and the 32-bit
            // magic number at 11, 15 in all. Names, offsets and handles are not read, so a file
            // that passes can still be refused by the copy.
            if (r.end - r.offset < 15)
                format_fail("OM partition does not start correctly");
            unsigned char head[15];
            seek_to(s->channel, r.offset);
            read_bytes(s->channel, sizeof head, head);
            if (head[4] != 'O' || head[5] != 'M')
                format_fail("OM partition does not start correctly");
            if (head[6] != 1)
                format_fail("unknown OM header format %d", head[6]);
            const uint32_t magic = get32(head + 11, head[7] == 0);
            if (magic < 2 || magic > 7)
                format_fail("unrecognised magic number %d in partition",
                            static_cast<int>(magic));
        }
        good = true;
    });
    if (code != 0)
        ERROR_acknowledge_handled();
    if (s) {
        // A close that fails makes the answer 0 as well. Errors are acknowledged here instead of
        // being raised, so the caller learns only yes or no.
        code = kv::catch_errors([&] { close_stream(s, false); });
        if (code != 0) {
            ERROR_acknowledge_handled();
            good = false;
        }
    }
    return good ? 1 : 0;
}

} // extern "C"
