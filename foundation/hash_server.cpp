/*
 * The hash server: chained hash tables with integer or name keys.
 *
 * A key goes to its slot by multiplicative hashing: x = k * 0.61803399, slot = the integer
 * part of frac(x) * slots (negative results wrap into 0..slots-1). A name is first reduced to
 * an integer: each character, folded to lower case, counts by its position in
 * "abcdefghijklmnopqrstuvwxyz0123456789_" (37 for any other), weighted by 38^j, j running 0 to
 * 5 and starting again after every sixth character; the sum wraps at 32 bits. Names compare
 * exactly, so names differing only in case share a slot but stay apart.
 *
 * Slot counts are primes from a fixed table of 75 (the smallest prime at or above 100, 200,
 * ..., 1000, then every 500 to 10000, every 250 to 20000, then seven larger ones up to
 * 99991). Growth: every add and find records its probe count (entries examined) in a ring of
 * the last 10; once more than 29 of them happened since the last check, the next add or find
 * first checks the ring's average and, when it exceeds twice the chain length asked for,
 * rebuilds the table with about 1.5 times the slots (the entries are added again in slot and
 * chain order). A new entry goes to the end of its chain.
 *
 * Entries are persistent blocks {key kind; integer key; own copy of the name; value of mode
 * 0; value of mode 1; next}. Iteration keeps {slot; entry} in the head; deleting the entry
 * about to be handed out moves the iteration on first.
 */
#include <torvo/hash_server.h>
#include <torvo/mach.h>
#include <torvo/sm.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/error_internal.h"

struct hash_entry_s {
    int32_t kind;
    int32_t integer_key;
    char *name_key;
    int32_t value0;
    int32_t *value1;
    hash_entry *next;
};

namespace {

constexpr int32_t kPrimes[75] = {
    101,   211,   307,   401,   503,   601,   701,   809,   907,   1009,  1511,  2003,  2503,  3001,  3511,
    4001,  4507,  5003,  5501,  6007,  6521,  7001,  7507,  8009,  8501,  9001,  9511,  10007, 10253, 10501,
    10753, 11003, 11251, 11503, 11777, 12007, 12251, 12503, 12757, 13001, 13259, 13513, 13751, 14009, 14251,
    14503, 14753, 15013, 15259, 15511, 15761, 16001, 16253, 16519, 16759, 17011, 17257, 17509, 17783, 18013,
    18251, 18503, 18757, 19001, 19259, 19501, 19751, 20011, 22307, 27739, 32687, 37987, 42533, 52937, 99991};
constexpr int kRing = 10;
constexpr int kCheckAfter = 29;
constexpr int kMaxChain = 16383;

struct State {
    bool resizing = false;
};
State hs;

int slots_for(int64_t expected, int chain)
{
    int64_t wanted = expected / chain;
    for (int32_t p : kPrimes)
        if (p >= wanted)
            return p;
    return kPrimes[74];
}

int slot_of_integer(int32_t k, int slots)
{
    double x = double(k) * 0.61803399;
    int r = int((x - std::trunc(x)) * slots);
    if (r < 0)
        r = r % slots + slots;
    if (r >= slots)
        r = 0;
    return r;
}

int32_t integer_of_name(const char *name)
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    uint32_t sum = 0;
    uint32_t weight = 1;
    int j = 0;
    for (const char *c = name; *c; ++c) {
        char folded = (*c >= 'A' && *c <= 'Z') ? char(*c - 'A' + 'a') : *c;
        const char *at = folded ? std::strchr(kAlphabet, folded) : nullptr;
        uint32_t position = at ? uint32_t(at - kAlphabet) : 37;
        sum += position * weight;
        if (++j == 6) {
            j = 0;
            weight = 1;
        } else {
            weight *= 38;
        }
    }
    return int32_t(sum);
}

int slot_of(const hash_head *h, int kind, const void *key)
{
    int32_t k = kind == HASH_KEY_INTEGER ? *static_cast<const int32_t *>(key)
                                         : integer_of_name(static_cast<const char *>(key));
    return slot_of_integer(k, h->n_slots);
}

bool same_key(const hash_entry *e, int kind, const void *key)
{
    if (e->kind != kind)
        return false;
    return kind == HASH_KEY_INTEGER ? e->integer_key == *static_cast<const int32_t *>(key)
                                    : std::strcmp(e->name_key, static_cast<const char *>(key)) == 0;
}

void write_value(const hash_head *h, const hash_entry *e, void *value)
{
    if (h->value_mode == 1)
        *static_cast<int32_t **>(value) = e ? e->value1 : nullptr;
    else
        *static_cast<int32_t *>(value) = e ? e->value0 : 0;
}

void record_probes(hash_head *h, int probes)
{
    if (hs.resizing)
        return;
    ++h->operations;
    h->ring[h->ring_position] = int16_t(probes > INT16_MAX ? INT16_MAX : probes);
    h->ring_position = int16_t((h->ring_position + 1) % kRing);
}

void free_entry(hash_entry *e)
{
    SM_free(e->name_key);
    SM_free(e);
}

/* Finds the first non-empty slot from s on for the iteration. */
void iterate_from(hash_head *h, int s)
{
    for (; s < h->n_slots; ++s)
        if (h->table[s]) {
            h->iter_slot = s;
            h->iter_entry = h->table[s];
            return;
        }
    h->iter_slot = h->n_slots;
    h->iter_entry = nullptr;
}

void rebuild(hash_head *h)
{
    const int chain = h->max_average_chain / 2;
    hash_head bigger{};
    init_hash_table(&bigger, int(std::min<int64_t>(int64_t(h->n_slots * 1.5) * chain, INT32_MAX)), chain,
                    h->value_mode);
    /* A rebuild of the largest table changes nothing. */
    hs.resizing = true;
    int status = 0;
    for (int s = 0; s < h->n_slots && status == 0; ++s)
        for (hash_entry *e = h->table[s]; e && status == 0; e = e->next) {
            int kind = e->kind;
            void *key = kind == HASH_KEY_INTEGER ? static_cast<void *>(&e->integer_key) : e->name_key;
            void *value = h->value_mode == 1 ? static_cast<void *>(&e->value1) : static_cast<void *>(&e->value0);
            hash_server(HASH_ADD, &bigger, &kind, key, value, &status);
        }
    hs.resizing = false;
    if (status != 0) {
        erase_hash_table(&bigger);
        return;
    }
    erase_hash_table(h);
    *h = bigger;
}

void size_check(hash_head *h)
{
    if (hs.resizing || h->operations <= kCheckAfter)
        return;
    int sum = 0;
    for (int16_t probes : h->ring)
        sum += probes;
    if (sum / kRing > h->max_average_chain)
        rebuild(h);
    h->operations = 0;
}

void check_table(const hash_head *h)
{
    std::printf("Checking hash_table - size = %d, table = %p\n", h->n_slots, static_cast<void *>(h->table));
    if (!h->table)
        KV_RAISE(0, "Found NULL table in hash head %p", static_cast<const void *>(h));
    for (int s = 0; s < h->n_slots; ++s)
        if (h->table[s] && h->table[s]->kind != HASH_KEY_INTEGER && h->table[s]->kind != HASH_KEY_NAME)
            KV_RAISE(42, "Found bad entry in hash head %p at index %d", static_cast<const void *>(h), s);
}

} // namespace

extern "C" {

KV_API void init_hash_table(hash_head *head, int expected, int chain_length, int value_mode)
{
    int chain = chain_length < 1 ? 1 : chain_length > kMaxChain ? kMaxChain : chain_length;
    head->n_slots = slots_for(expected, chain);
    head->table = static_cast<hash_entry **>(SM_calloc_persistent(head->n_slots, int(sizeof(hash_entry *))));
    head->value_mode = value_mode;
    head->iter_slot = 0;
    head->iter_entry = nullptr;
    head->max_average_chain = int16_t(2 * chain);
    head->operations = 0;
    head->ring_position = 0;
    for (int16_t &r : head->ring)
        r = 0;
}

KV_API void erase_hash_table(hash_head *head)
{
    if (head->table) {
        for (int s = 0; s < head->n_slots; ++s)
            for (hash_entry *e = head->table[s]; e;) {
                hash_entry *next = e->next;
                free_entry(e);
                e = next;
            }
        SM_free(head->table);
    }
    head->table = nullptr;
    head->iter_entry = nullptr;
}

KV_API void hash_server(int operation, hash_head *head, int *key_kind, void *key, void *value, int *status)
{
    if (MACH__checking_level >= 2)
        check_table(head);
    if (!head->table)
        KV_INTERNAL("hash_head %p has a NULL hash_table", static_cast<void *>(head));
    *status = 0;
    switch (operation) {
    case HASH_ADD: {
        size_check(head);
        hash_entry **link = &head->table[slot_of(head, *key_kind, key)];
        int probes = 0;
        for (; *link; link = &(*link)->next) {
            ++probes;
            if (same_key(*link, *key_kind, key))
                break;
        }
        record_probes(head, probes);
        hash_entry *e = *link;
        if (!e) {
            e = static_cast<hash_entry *>(SM_alloc_persistent(int(sizeof(hash_entry))));
            *e = hash_entry{*key_kind, 0, nullptr, 0, nullptr, nullptr};
            if (*key_kind == HASH_KEY_INTEGER)
                e->integer_key = *static_cast<const int32_t *>(key);
            else
                e->name_key = SM_string_copy_persistent(static_cast<const char *>(key));
            *link = e;
        }
        if (head->value_mode == 1)
            e->value1 = *static_cast<int32_t **>(value);
        else
            e->value0 = *static_cast<const int32_t *>(value);
        return;
    }
    case HASH_DELETE: {
        write_value(head, nullptr, value);
        int s = slot_of(head, *key_kind, key);
        for (hash_entry **link = &head->table[s]; *link; link = &(*link)->next) {
            hash_entry *e = *link;
            if (!same_key(e, *key_kind, key))
                continue;
            write_value(head, e, value);
            if (head->iter_entry == e) {
                if (e->next)
                    head->iter_entry = e->next;
                else
                    iterate_from(head, s + 1);
            }
            *link = e->next;
            free_entry(e);
            return;
        }
        *status = HASH_STATUS_ABSENT;
        return;
    }
    case HASH_FIND: {
        size_check(head);
        write_value(head, nullptr, value);
        int probes = 0;
        for (hash_entry *e = head->table[slot_of(head, *key_kind, key)]; e; e = e->next) {
            ++probes;
            if (same_key(e, *key_kind, key)) {
                write_value(head, e, value);
                break;
            }
        }
        record_probes(head, probes);
        return;
    }
    case HASH_REWIND:
        iterate_from(head, 0);
        return;
    case HASH_NEXT: {
        hash_entry *e = head->iter_entry;
        if (!e) {
            *status = HASH_STATUS_END;
            return;
        }
        *key_kind = e->kind;
        if (e->kind == HASH_KEY_INTEGER)
            *static_cast<int32_t *>(key) = e->integer_key;
        else
            std::strcpy(static_cast<char *>(key), e->name_key);
        write_value(head, e, value);
        if (e->next)
            head->iter_entry = e->next;
        else
            iterate_from(head, head->iter_slot + 1);
        return;
    }
    default:
        KV_INTERNAL("hash_server called with invalid option: %d", operation);
    }
}

} // extern "C"
