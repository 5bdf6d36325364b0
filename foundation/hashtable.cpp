/*
 * HASHTABLE: a fixed table of 1009 buckets, each an ARRAY (grain 6, persistent storage) of
 * 16-byte entries {value; key words 1 to 3}, for keys of one to three 32-bit words.
 *
 * The bucket of a key w1..wn: h = w1 mod 1009; for each further word h = (h << 10) | (w mod
 * 1009); for n > 1 the result is h mod 1009 (all unsigned 32-bit). An entry is appended to
 * its bucket; deleting moves the later entries of the bucket down, so a bucket keeps the
 * order in which its keys were first set. Iteration walks buckets and entries in order from
 * a position kept in the record: {bucket; entry}, the next entry to hand out.
 *
 * Invariant: no two entries of a table hold equal keys (all key_words words equal).
 */
#include <torvo/hashtable.h>
#include <torvo/sm.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr int kGrain = 6;

int width(const HASHTABLE *t) { return t->key_words; }

int bucket_of(const HASHTABLE *t, const int32_t *key)
{
    const uint32_t n = HASHTABLE_N_BUCKETS;
    uint32_t h = uint32_t(key[0]) % n;
    for (int i = 1; i < width(t); ++i)
        h = (h << 10) | (uint32_t(key[i]) % n);
    if (width(t) > 1)
        h %= n;
    return int(h);
}

HASHTABLE_entry *entries(const ARRAY &bucket) { return static_cast<HASHTABLE_entry *>(bucket.data); }

bool same_key(const HASHTABLE *t, const HASHTABLE_entry &e, const int32_t *key)
{
    for (int i = 0; i < width(t); ++i)
        if (e.key[i] != key[i])
            return false;
    return true;
}

int find(const HASHTABLE *t, const ARRAY &bucket, const int32_t *key)
{
    for (int i = 0; i < bucket.length; ++i)
        if (same_key(t, entries(bucket)[i], key))
            return i;
    return -1;
}

/* The value at the iteration position, which moves on; 0 at the end. */
int32_t next_entry(HASHTABLE *t, int32_t *key_out)
{
    while (t->iter_bucket < HASHTABLE_N_BUCKETS) {
        const ARRAY &bucket = t->buckets[t->iter_bucket];
        if (t->iter_entry < bucket.length) {
            const HASHTABLE_entry &e = entries(bucket)[t->iter_entry++];
            if (key_out)
                std::memcpy(key_out, e.key, sizeof(int32_t) * size_t(width(t)));
            return e.value;
        }
        ++t->iter_bucket;
        t->iter_entry = 0;
    }
    return 0;
}

} // namespace

extern "C" {

KV_API void HASHTABLE_new(HASHTABLE *table, int key_words)
{
    table->key_words = key_words < 1 ? 1 : key_words > HASHTABLE_MAX_KEY_WORDS ? HASHTABLE_MAX_KEY_WORDS : key_words;
    for (ARRAY &b : table->buckets)
        b = ARRAY{0, kGrain, 0, nullptr};
    table->iter_bucket = HASHTABLE_N_BUCKETS;
    table->iter_entry = 0;
}

KV_API void HASHTABLE_set_elt(HASHTABLE *table, const int32_t *key, int32_t value)
{
    ARRAY &bucket = table->buckets[bucket_of(table, key)];
    int i = find(table, bucket, key);
    if (i >= 0) {
        entries(bucket)[i].value = value;
        return;
    }
    int n = bucket.length;
    ARRAY_chg_siz_area(-1, &bucket, n + 1, int(sizeof(HASHTABLE_entry)));
    if (bucket.length != n + 1)
        return; /* no room: reported by the array */
    HASHTABLE_entry &e = entries(bucket)[n];
    e = HASHTABLE_entry{value, {0, 0, 0}};
    std::memcpy(e.key, key, sizeof(int32_t) * size_t(width(table)));
}

KV_API int32_t HASHTABLE_elt(const HASHTABLE *table, const int32_t *key)
{
    const ARRAY &bucket = table->buckets[bucket_of(table, key)];
    int i = find(table, bucket, key);
    return i < 0 ? 0 : entries(bucket)[i].value;
}

KV_API void HASHTABLE_del_elt(HASHTABLE *table, const int32_t *key)
{
    ARRAY &bucket = table->buckets[bucket_of(table, key)];
    int i = find(table, bucket, key);
    if (i < 0)
        return;
    HASHTABLE_entry *e = entries(bucket);
    std::memmove(e + i, e + i + 1, sizeof(HASHTABLE_entry) * size_t(bucket.length - i - 1));
    --bucket.length;
}

KV_API int HASHTABLE_size(const HASHTABLE *table)
{
    int n = 0;
    for (const ARRAY &b : table->buckets)
        n += b.length;
    return n;
}

KV_API void HASHTABLE_delete(HASHTABLE *table)
{
    for (ARRAY &b : table->buckets) {
        SM_free(b.data);
        b = ARRAY{0, kGrain, 0, nullptr};
    }
    table->iter_bucket = HASHTABLE_N_BUCKETS;
    table->iter_entry = 0;
}

KV_API int32_t HASHTABLE_first_val(HASHTABLE *table)
{
    table->iter_bucket = 0;
    table->iter_entry = 0;
    return next_entry(table, nullptr);
}

KV_API int32_t HASHTABLE_next_val(HASHTABLE *table) { return next_entry(table, nullptr); }

KV_API int32_t HASHTABLE_first_key_val(HASHTABLE *table, int32_t *key_out)
{
    table->iter_bucket = 0;
    table->iter_entry = 0;
    return next_entry(table, key_out);
}

KV_API int32_t HASHTABLE_next_key_val(HASHTABLE *table, int32_t *key_out) { return next_entry(table, key_out); }

} // extern "C"
