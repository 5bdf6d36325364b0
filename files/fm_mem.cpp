/*
 * Memory record files (fm2000_ .. fm2051_): keyed record files held in memory.
 *
 * Slots. Up to 32 files, each a descriptor found by its id (slot number) or by its key of
 * three words. A descriptor holds the record layout parsed from the format text: per field
 * its type, its size in words (0 for a variable-size field, whose size its first word gives)
 * and its word offset in the record (1 for the first field; 0 for every field after a
 * variable-size one, whose place depends on the record).
 *
 * Records. A record is a length word (1 + the words of its fields) followed by the fields,
 * at most 1024 words. Records are appended to a chain of buffers from udAlcBuf, each
 * {next buffer; capacity in words; records...}, the records of a buffer ended by a 0 length
 * word. A buffer is 4096 bytes, or larger when one record and its end mark need more. Records
 * never move: a rewrite must keep the record's length.
 *
 * Position. The current record number, and while there is no index the place of that record
 * in the chain (the buffer and the address of its length word, normalised so that an end mark
 * with a buffer after it is never the current place). The record last read is kept for
 * fm2021_ until the next positioning or write.
 *
 * Index. fm2042_ (and every sort) builds an array of the record addresses in record order,
 * which from then on gives record n directly; new records are added to it (to an overflow
 * part of 4096 bytes once the first part is full; both parts are joined into one block when
 * the overflow is full too, and the old parts freed). Sorting reorders the index only, so a
 * sorted file is read in sorted order. Index entries and buffer links are pointer-sized.
 *
 * Invariants: n_recs records lie in the chain; the last buffer's end mark is at tail_pos;
 * with an index, entries 0..n_recs-1 of its parts hold the records in file order.
 */
#include <torvo/cfi.h>
#include <torvo/fm_mem.h>
#include <torvo/ud.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/ud_internal.h"

namespace {

constexpr int kTooManyFiles = -22;
constexpr int kParameterTooBig = -143;
constexpr int kBufferBytes = 4096;
constexpr int kIndexOverflowBytes = 4096;
constexpr int kMaxCount = 1000000; /* a count in a format beyond any record */

enum FieldType { kA = 1, kC = 2, kI = 3, kU = 4, kE = 5, kR = 6, kJ = 7, kV = 9 };

struct Buffer {
    Buffer *next;
    intptr_t capacity; /* words of records */
    int32_t *words() { return reinterpret_cast<int32_t *>(this + 1); }
};
static_assert(sizeof(Buffer) == 16, "buffer header of two pointer-sized words");

struct Field {
    int type;
    int size;   /* words; 0 variable */
    int offset; /* words from the length word; 0 when not fixed */
};

struct MemFile {
    int cur_rec;
    int n_recs;
    Buffer *cur_buf;
    Buffer *first_buf;
    int32_t *cur_pos;
    int32_t *last_read;
    int32_t **index1;
    int index1_size;
    int32_t **index2;
    int index2_size;
    int n_fields;
    int32_t key[3];
    int16_t mode;
    Field fields[FM_MEM_MAX_FIELDS];
    /* kept beside the fields of the system's descriptor */
    Buffer *last_read_buf;
    int last_read_rec;
    Buffer *tail_buf;
    int32_t *tail_pos;
};

struct State {
    MemFile *slots[FM_MEM_N_FILES];
};
State mf;

MemFile *file_of(const int *id)
{
    if (!id || *id < 0 || *id >= FM_MEM_N_FILES)
        return nullptr;
    return mf.slots[*id];
}

/* ---- format ---------------------------------------------------------------------------------- */

struct Letter {
    char letter;
    int type;
};
constexpr Letter kLetters[] = {{'A', kA}, {'C', kC}, {'I', kI}, {'U', kU}, {'E', kE}, {'R', kR}, {'J', kJ}, {'V', kV}};

/* The words of a field of count n (have: a count was written). 0 for a variable field. */
int field_words(int type, int n, bool have)
{
    switch (type) {
    case kA:
        return (n + 3) / 4;
    case kC:
        return have ? (n + 4 + 3) / 4 : 0;
    case kR:
        return 2 * n;
    case kV:
        return have ? n + 1 : 0;
    default:
        return n;
    }
}

int parse_format(MemFile &m, const CMSG *format)
{
    if (!format || format->count > CMSG_L_SPEC)
        return CFI_BAD_PARAMETER;
    int count = 0;
    bool have = false;
    bool after_variable = false;
    int offset = 1;
    for (uint32_t i = 0; i < format->count; ++i) {
        char c = format->text[i];
        if (c >= '0' && c <= '9') {
            count = count * 10 + (c - '0');
            if (count > kMaxCount)
                return kParameterTooBig;
            have = count > 0;
            continue;
        }
        const Letter *l = std::find_if(std::begin(kLetters), std::end(kLetters),
                                       [&](const Letter &x) { return x.letter == std::toupper((unsigned char)c); });
        if (l == std::end(kLetters))
            return CFI_BAD_PARAMETER;
        if (m.n_fields == FM_MEM_MAX_FIELDS)
            return kParameterTooBig;
        int words = field_words(l->type, have ? count : 1, have);
        m.fields[m.n_fields++] = Field{l->type, words, after_variable ? 0 : offset};
        if (words == 0)
            after_variable = true;
        else
            offset += words;
        count = 0;
        have = false;
    }
    return 0;
}

/* Stored words of a variable field from its first (count) word. */
int64_t variable_words(int type, int32_t count)
{
    if (count < 0)
        return -1;
    return type == kC ? (int64_t(count) + 7) / 4 : int64_t(count) + 1;
}

/* Place and size of field f of a record (or record image) walked from the start; false when
   the record's counts do not hold within max_words. */
bool locate(const MemFile &m, const int32_t *rec, int f, int max_words, int *offset, int *size)
{
    int64_t at = 1;
    for (int i = 0; i <= f; ++i) {
        const Field &fd = m.fields[i];
        int64_t words = fd.size;
        if (words == 0) {
            if (at >= max_words)
                return false;
            words = variable_words(fd.type, rec[at]);
        }
        if (words < 0 || at + words > max_words)
            return false;
        if (i == f) {
            *offset = int(at);
            *size = int(words);
            return true;
        }
        at += words;
    }
    return false;
}

/* ---- buffers, position and index ------------------------------------------------------------- */

Buffer *new_buffer(int words_needed)
{
    int64_t bytes = std::max<int64_t>(kBufferBytes, int64_t(sizeof(Buffer)) + 4 * int64_t(words_needed));
    void *block = nullptr;
    int granted = udAlcBuf(int(bytes), &block);
    if (!block)
        return nullptr;
    auto *b = static_cast<Buffer *>(block);
    b->next = nullptr;
    b->capacity = (granted - intptr_t(sizeof(Buffer))) / 4;
    b->words()[0] = 0;
    return b;
}

bool indexed(const MemFile &m) { return m.index1 != nullptr; }

int32_t *indexed_record(const MemFile &m, int k)
{
    return k < m.index1_size ? m.index1[k] : m.index2[k - m.index1_size];
}

/* Moves the chain place off an end mark that has a buffer after it. */
void normalise(MemFile &m)
{
    while (m.cur_pos && *m.cur_pos == 0 && m.cur_buf && m.cur_buf->next) {
        m.cur_buf = m.cur_buf->next;
        m.cur_pos = m.cur_buf->words();
    }
}

/* Walks the chain to record k (0..n_recs). */
void chain_to(MemFile &m, int k)
{
    m.cur_buf = m.first_buf;
    m.cur_pos = m.first_buf ? m.first_buf->words() : nullptr;
    normalise(m);
    for (int i = 0; i < k; ++i) {
        m.cur_pos += *m.cur_pos;
        normalise(m);
    }
}

/* The current record's address (cur_rec < n_recs). */
int32_t *current_record(MemFile &m)
{
    if (indexed(m))
        return indexed_record(m, m.cur_rec);
    normalise(m);
    return m.cur_pos;
}

void set_position(MemFile &m, int k)
{
    m.cur_rec = k;
    m.last_read = nullptr;
    if (indexed(m))
        return;
    if (k == m.n_recs) {
        m.cur_buf = m.tail_buf;
        m.cur_pos = m.tail_pos;
    } else {
        chain_to(m, k);
    }
}

/* Adds the address of the record just appended (number k) to the index. */
int index_add(MemFile &m, int k, int32_t *rec)
{
    if (k < m.index1_size) {
        m.index1[k] = rec;
        return 0;
    }
    if (!m.index2) {
        void *block = nullptr;
        int granted = udAlcBuf(kIndexOverflowBytes, &block);
        if (!block)
            return CFI_OUT_OF_MEMORY;
        m.index2 = static_cast<int32_t **>(block);
        m.index2_size = granted / int(sizeof(int32_t *));
    }
    int j = k - m.index1_size;
    if (j < m.index2_size) {
        m.index2[j] = rec;
        return 0;
    }
    int64_t entries = int64_t(m.index1_size) + m.index2_size;
    void *block = nullptr;
    int granted = udAlcBuf(int(entries * int64_t(sizeof(int32_t *)) + kIndexOverflowBytes), &block);
    if (!block)
        return CFI_OUT_OF_MEMORY;
    auto **joined = static_cast<int32_t **>(block);
    std::memcpy(joined, m.index1, sizeof(int32_t *) * size_t(m.index1_size));
    std::memcpy(joined + m.index1_size, m.index2, sizeof(int32_t *) * size_t(m.index2_size));
    udFreBuf(m.index1);
    udFreBuf(m.index2);
    m.index1 = joined;
    m.index1_size = granted / int(sizeof(int32_t *));
    m.index2 = nullptr;
    m.index2_size = 0;
    m.index1[k] = rec;
    return 0;
}

/* One array of all record addresses in file order. */
int build_index(MemFile &m)
{
    if (indexed(m) && !m.index2)
        return 0;
    int64_t entries = std::max(m.n_recs, 1);
    void *block = nullptr;
    int granted = udAlcBuf(int(entries * int64_t(sizeof(int32_t *))), &block);
    if (!block)
        return CFI_OUT_OF_MEMORY;
    auto **index = static_cast<int32_t **>(block);
    if (indexed(m)) {
        for (int k = 0; k < m.n_recs; ++k)
            index[k] = indexed_record(m, k);
        udFreBuf(m.index1);
        udFreBuf(m.index2);
    } else {
        int k = 0;
        for (Buffer *b = m.first_buf; b; b = b->next)
            for (int32_t *r = b->words(); *r != 0; r += *r)
                index[k++] = r;
    }
    m.index1 = index;
    m.index1_size = granted / int(sizeof(int32_t *));
    m.index2 = nullptr;
    m.index2_size = 0;
    return 0;
}

void free_file(MemFile *m)
{
    udFreBuf(m->index1);
    udFreBuf(m->index2);
    for (Buffer *b = m->first_buf; b;) {
        Buffer *next = b->next;
        udFreBuf(b);
        b = next;
    }
    udFreMem(m);
}

int delete_file(int id)
{
    MemFile *m = mf.slots[id];
    if (!m)
        return CFI_FILE_NOT_OPEN;
    if (m->mode == FM_MEM_KEEP)
        return 0;
    free_file(m);
    mf.slots[id] = nullptr;
    return 0;
}

int find_key(const int32_t *key)
{
    for (int i = 0; i < FM_MEM_N_FILES; ++i)
        if (mf.slots[i] && std::memcmp(mf.slots[i]->key, key, sizeof mf.slots[i]->key) == 0)
            return i;
    return -1;
}

/* ---- record transfers ------------------------------------------------------------------------ */

using Buffers = const int32_t *[FM_MEM_MAX_FIELDS];

void collect(const MemFile &m, va_list args, Buffers &buffers)
{
    for (int i = 0; i < m.n_fields; ++i)
        buffers[i] = va_arg(args, const int32_t *);
}

int write_record(MemFile &m, const Buffers &buffers)
{
    int sizes[FM_MEM_MAX_FIELDS];
    int64_t length = 1;
    for (int i = 0; i < m.n_fields; ++i) {
        int64_t words = m.fields[i].size ? m.fields[i].size : variable_words(m.fields[i].type, buffers[i][0]);
        if (words < 0)
            return CFI_BAD_PARAMETER;
        if (length + words > FM_MEM_MAX_RECORD_WORDS)
            return kParameterTooBig;
        sizes[i] = int(words);
        length += words;
    }
    int32_t *rec;
    if (m.cur_rec < m.n_recs) {
        rec = current_record(m);
        if (rec[0] != length)
            return CFI_BAD_PARAMETER;
    } else {
        if (!m.tail_buf || m.tail_buf->capacity - (m.tail_pos - m.tail_buf->words()) < length + 1) {
            Buffer *b = new_buffer(int(length) + 1);
            if (!b)
                return CFI_OUT_OF_MEMORY;
            if (m.tail_buf)
                m.tail_buf->next = b;
            else
                m.first_buf = b;
            m.tail_buf = b;
            m.tail_pos = b->words();
        }
        rec = m.tail_pos;
        if (indexed(m)) {
            int status = index_add(m, m.n_recs, rec);
            if (status != 0)
                return status;
        }
        rec[length] = 0;
        m.tail_pos += length;
        ++m.n_recs;
    }
    rec[0] = int32_t(length);
    int at = 1;
    for (int i = 0; i < m.n_fields; ++i) {
        std::memcpy(rec + at, buffers[i], sizeof(int32_t) * size_t(sizes[i]));
        at += sizes[i];
    }
    ++m.cur_rec;
    m.last_read = nullptr;
    if (!indexed(m)) {
        if (m.cur_rec == m.n_recs) {
            m.cur_buf = m.tail_buf;
            m.cur_pos = m.tail_pos;
        } else {
            m.cur_pos = rec + length;
            normalise(m);
        }
    }
    return 0;
}

int read_record(MemFile &m, int32_t *const *buffers)
{
    if (m.cur_rec >= m.n_recs)
        return CFI_END_OF_FILE;
    int32_t *rec = current_record(m);
    int at = 1;
    for (int i = 0; i < m.n_fields; ++i) {
        int words = m.fields[i].size ? m.fields[i].size : int(variable_words(m.fields[i].type, rec[at]));
        std::memcpy(buffers[i], rec + at, sizeof(int32_t) * size_t(words));
        at += words;
    }
    m.last_read = rec;
    m.last_read_rec = m.cur_rec;
    m.last_read_buf = m.cur_buf;
    ++m.cur_rec;
    if (!indexed(m)) {
        m.cur_pos = rec + rec[0];
        normalise(m);
    }
    return 0;
}

/* ---- comparison ------------------------------------------------------------------------------ */

int sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

/* Compares field f of two records (or record images) at the given places and sizes. */
int compare_field(const MemFile &m, int f, const int32_t *a, int ao, int as, const int32_t *b, int bo, int bs)
{
    const Field &fd = m.fields[f];
    switch (fd.type) {
    case kA: {
        auto *x = reinterpret_cast<const signed char *>(a + ao);
        auto *y = reinterpret_cast<const signed char *>(b + bo);
        for (int i = 0; i < 4 * std::min(as, bs); ++i)
            if (x[i] != y[i])
                return x[i] - y[i];
        return 0;
    }
    case kC: {
        /* the count, bounded by the field's room, then the characters */
        int32_t ca = std::clamp<int32_t>(a[ao], 0, 4 * (as - 1));
        int32_t cb = std::clamp<int32_t>(b[bo], 0, 4 * (bs - 1));
        auto *x = reinterpret_cast<const signed char *>(a + ao + 1);
        auto *y = reinterpret_cast<const signed char *>(b + bo + 1);
        for (int i = 0; i < std::min(ca, cb); ++i)
            if (x[i] != y[i])
                return x[i] - y[i];
        return sign(int64_t(ca) - cb);
    }
    case kI:
    case kJ:
        for (int i = 0; i < std::min(as, bs); ++i)
            if (a[ao + i] != b[bo + i])
                return sign(int64_t(a[ao + i]) - b[bo + i]);
        return 0;
    case kU:
    case kE:
        for (int i = 0; i < std::min(as, bs); ++i) {
            uint32_t x = uint32_t(a[ao + i]), y = uint32_t(b[bo + i]);
            if (x != y)
                return x > y ? 1 : -1;
        }
        return 0;
    case kR:
        for (int i = 0; i < std::min(as, bs) / 2; ++i) {
            double x, y;
            std::memcpy(&x, a + ao + 2 * i, sizeof x);
            std::memcpy(&y, b + bo + 2 * i, sizeof y);
            if (x > y)
                return 1;
            if (x < y)
                return -1;
        }
        return 0;
    default:
        return 0;
    }
}

/* Size of a key field (fixed place) in a stored record. */
int key_size(const MemFile &m, int f, const int32_t *rec)
{
    const Field &fd = m.fields[f];
    return fd.size ? fd.size : int(variable_words(fd.type, rec[fd.offset]));
}

int compare_records(const MemFile &m, const int32_t *keys, const int32_t *a, const int32_t *b)
{
    for (int k = 1; k <= keys[0]; ++k) {
        int f = std::abs(keys[k]) - 1;
        int o = m.fields[f].offset;
        int c = compare_field(m, f, a, o, key_size(m, f, a), b, o, key_size(m, f, b));
        if (c != 0)
            return keys[k] < 0 ? -c : c;
    }
    return 0;
}

/* Sorts the index entries 0..n-1: quicksort with an explicit stack of ranges; the larger part
   of each partition waits on the stack while the smaller one is sorted, so the stack stays
   within log2(n) ranges. */
void sort_index(MemFile &m, const int32_t *keys)
{
    int32_t **v = m.index1;
    struct Range {
        int lo, hi;
    };
    std::vector<Range> stack;
    stack.push_back({0, m.n_recs - 1});
    while (!stack.empty()) {
        Range r = stack.back();
        stack.pop_back();
        while (r.lo < r.hi) {
            const int32_t *pivot = v[r.lo + (r.hi - r.lo) / 2];
            int i = r.lo, j = r.hi;
            while (i <= j) {
                while (compare_records(m, keys, v[i], pivot) < 0)
                    ++i;
                while (compare_records(m, keys, v[j], pivot) > 0)
                    --j;
                if (i <= j)
                    std::swap(v[i++], v[j--]);
            }
            /* [lo, j] and [i, hi] remain */
            if (j - r.lo < r.hi - i) {
                stack.push_back({i, r.hi});
                r.hi = j;
            } else {
                stack.push_back({r.lo, j});
                r.lo = i;
            }
        }
    }
}

} // namespace

extern "C" {

KV_API void fm2000_(const int32_t *key, const int *mode, const CMSG *format, int *id)
{
    int16_t m16 = int16_t(*mode & 0xFFFF);
    int slot = find_key(key);
    if (slot >= 0) {
        if (m16 == FM_MEM_OPEN_ONLY) {
            set_position(*mf.slots[slot], 0);
            *id = slot;
            return;
        }
        mf.slots[slot]->mode = FM_MEM_FORCED;
        delete_file(slot);
    } else {
        if (m16 == FM_MEM_OPEN_ONLY) {
            *id = CFI_FILE_NOT_FOUND;
            return;
        }
        for (int i = 0; i < FM_MEM_N_FILES && slot < 0; ++i)
            if (!mf.slots[i])
                slot = i;
        if (slot < 0) {
            *id = kTooManyFiles;
            return;
        }
    }
    void *block = nullptr;
    udAlcMem(int(sizeof(MemFile)), &block);
    if (!block) {
        *id = CFI_OUT_OF_MEMORY;
        return;
    }
    auto *m = static_cast<MemFile *>(block);
    std::memset(m, 0, sizeof *m);
    m->mode = m16;
    std::memcpy(m->key, key, sizeof m->key);
    int status = parse_format(*m, format);
    if (status != 0) {
        udFreMem(m);
        *id = status;
        return;
    }
    mf.slots[slot] = m;
    *id = slot;
}

KV_API void fm2001_(const int32_t *key, int *status)
{
    int slot = find_key(key);
    if (slot < 0) {
        *status = CFI_FILE_NOT_FOUND;
        return;
    }
    mf.slots[slot]->mode = FM_MEM_FORCED;
    *status = delete_file(slot);
}

KV_API void fm2002_(void)
{
    for (int i = 0; i < FM_MEM_N_FILES; ++i)
        if (mf.slots[i]) {
            mf.slots[i]->mode = FM_MEM_FORCED;
            delete_file(i);
        }
}

KV_API void fm2050_(const int *id, int *status)
{
    *status = file_of(id) ? delete_file(*id) : CFI_FILE_NOT_OPEN;
}

KV_API void fm2051_(void)
{
    for (int i = 0; i < FM_MEM_N_FILES; ++i)
        if (mf.slots[i])
            delete_file(i);
}

KV_API void fm2010_(const int *id, int *status, ...)
{
    MemFile *m = file_of(id);
    if (!m) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    int32_t *buffers[FM_MEM_MAX_FIELDS];
    va_list args;
    va_start(args, status);
    for (int i = 0; i < m->n_fields; ++i)
        buffers[i] = va_arg(args, int32_t *);
    va_end(args);
    *status = read_record(*m, buffers);
}

KV_API void fm2020_(const int *id, int *status, ...)
{
    MemFile *m = file_of(id);
    if (!m) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    Buffers buffers;
    va_list args;
    va_start(args, status);
    collect(*m, args, buffers);
    va_end(args);
    *status = write_record(*m, buffers);
}

KV_API void fm2021_(const int *id, int *status, ...)
{
    MemFile *m = file_of(id);
    if (!m) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    if (!m->last_read) {
        *status = CFI_INVALID_REQUEST;
        return;
    }
    Buffers buffers;
    va_list args;
    va_start(args, status);
    collect(*m, args, buffers);
    va_end(args);
    m->cur_rec = m->last_read_rec;
    m->cur_pos = m->last_read;
    m->cur_buf = m->last_read_buf;
    *status = write_record(*m, buffers);
}

KV_API void fm2030_(const int *id, int32_t *position, int *status)
{
    MemFile *m = file_of(id);
    if (!m) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    position[0] = m->cur_rec / 65536;
    position[1] = m->cur_rec % 65536;
    *status = 0;
}

KV_API void fm2031_(const int *id, const int32_t *position, int *status)
{
    MemFile *m = file_of(id);
    if (!m) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    int64_t k = int64_t(position[0]) * 65536 + position[1];
    if (k < 0) {
        *status = CFI_BAD_PARAMETER;
        return;
    }
    if (k > m->n_recs) {
        *status = CFI_END_OF_FILE;
        return;
    }
    set_position(*m, int(k));
    *status = 0;
}

KV_API void fm2032_(const int *id, int *status)
{
    MemFile *m = file_of(id);
    if (!m) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    set_position(*m, 0);
    *status = 0;
}

KV_API void fm2033_(const int *id, int *status)
{
    MemFile *m = file_of(id);
    if (!m) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    set_position(*m, m->n_recs);
    *status = 0;
}

KV_API void fm2040_(const int *id, const int32_t *keys, int *status)
{
    MemFile *m = file_of(id);
    if (!m) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    if (keys[0] < 0) {
        *status = CFI_BAD_PARAMETER;
        return;
    }
    for (int k = 1; k <= keys[0]; ++k) {
        int64_t f = keys[k] < 0 ? -int64_t(keys[k]) : keys[k];
        if (f < 1 || f > m->n_fields || m->fields[f - 1].offset == 0) {
            *status = CFI_BAD_PARAMETER;
            return;
        }
    }
    *status = build_index(*m);
    if (*status != 0)
        return;
    sort_index(*m, keys);
    set_position(*m, 0);
}

KV_API void fm2041_(const int *id, const int *field, const int32_t *image, int *found)
{
    MemFile *m = file_of(id);
    if (!m) {
        *found = CFI_FILE_NOT_OPEN;
        return;
    }
    int f = *field - 1;
    if (f < 0 || f >= m->n_fields) {
        *found = CFI_BAD_PARAMETER;
        return;
    }
    int io = 0, is = 0;
    if (!locate(*m, image, f, FM_MEM_MAX_RECORD_WORDS, &io, &is)) {
        *found = 0;
        return;
    }
    MemFile scan = *m; /* a walk that leaves the position alone */
    set_position(scan, 0);
    for (int k = 0; k < m->n_recs; ++k) {
        const int32_t *rec = current_record(scan);
        int ro = 0, rs = 0;
        if (locate(*m, rec, f, rec[0], &ro, &rs) && compare_field(*m, f, rec, ro, rs, image, io, is) == 0) {
            set_position(*m, k);
            *found = 1;
            return;
        }
        if (!indexed(scan)) {
            scan.cur_pos += rec[0];
            normalise(scan);
        }
        ++scan.cur_rec;
    }
    *found = 0;
}

KV_API void fm2042_(const int *id, int *status)
{
    MemFile *m = file_of(id);
    if (!m) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    *status = build_index(*m);
}

} // extern "C"
