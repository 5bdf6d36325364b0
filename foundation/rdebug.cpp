/*
 * Debug tokens (RDEBUG_).
 *
 * A debug token is a name that switches extra diagnostics of a module on or off. Tokens exist
 * only at checking level 1 or more: the module start then creates a run-time hash table of 64
 * slots (token name -> RDEBUG_OFF or RDEBUG_ON), registers the built-in tokens and switches on
 * those named by the environment variable KVII_DEBUG; start-up later applies the configuration
 * variable KVII_DEBUG the same way. Every list applied is also saved, so that a token
 * registered later is switched on when a saved list names it. At checking level 0 nothing is
 * created and every question answers "off" (2) at once.
 *
 * Invariants: the token table exists exactly when the module was started at checking level 1
 * or more; the any-token-on flag is 1 once any token was switched on and never goes back; the
 * self-debug flag mirrors the token "arch_rdebug". Both start at -7 (neither 0 nor 1).
 */
#include "foundation/config_lookup.h"
#include "foundation/rdebug.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/rt_hash.h>
#include <torvo/sm.h>
#include <torvo/str.h>

#include "foundation/error_internal.h"

namespace {

constexpr int UNSET = -7;
constexpr int ANSWER_INACTIVE = 2;

/* Tokens of the library's own modules, registered in this order by the module start. */
constexpr const char *BUILTIN_TOKENS[] = {
    "arch_rdebug", "arch_arg", "arch_env", "arch_env2", "arch_text", "arch_name",
    "file_management",
};

struct RdebugState {
    bool started;
    RT_HASH_table_p_t tokens; /* name -> RDEBUG_OFF / RDEBUG_ON */
    int longest_plus_one;     /* longest token length + 1 */
    char *saved_list;         /* every list applied, joined with ","; persistent */
    int self_debug;           /* value of "arch_rdebug" */
    int any_on;               /* 1 once any token was switched on */
    int hash_debug;           /* RDEBUG_ask_hash_debug's stored answer */
};
RdebugState rdebug = {false, nullptr, 0, nullptr, UNSET, UNSET, UNSET};

/* The value of a configuration variable, or null when it is not set. */
const char *configured_value(const char *name) { return KV__config_value(name); }

bool active() { return MACH__checking_level >= 1; }

void save_list(const char *list)
{
    size_t add = std::strlen(list);
    if (!rdebug.saved_list) {
        rdebug.saved_list = SM_string_copy_persistent(list);
        return;
    }
    size_t old = std::strlen(rdebug.saved_list);
    auto *joined = static_cast<char *>(
        SM_realloc_persistent(rdebug.saved_list, static_cast<int>(old + 1 + add + 1)));
    joined[old] = ',';
    std::memcpy(joined + old + 1, list, add + 1);
    rdebug.saved_list = joined;
}

/* Switches on every registered token named by a word of list (words are separated by spaces
   and commas). */
void switch_on_words(const char *list)
{
    const char *p = list;
    char word[RT_HASH_MAX_STRING_KEY + 1];
    while (*p) {
        size_t n = std::strcspn(p, " ,");
        if (n > 0 && n <= RT_HASH_MAX_STRING_KEY) { /* a longer word names no token */
            std::memcpy(word, p, n);
            word[n] = '\0';
            if (RT_HASH_is_key_present(rdebug.tokens, word))
                RDEBUG_set_flag(word, RDEBUG_ON);
        }
        p += n;
        if (*p)
            ++p;
    }
}

struct ListFill {
    int value;
    int count;
    char **pointers;
    char *texts;
};

int count_token(RT_HASH_table_p_t, const void *, const void *data, void *user)
{
    auto *fill = static_cast<ListFill *>(user);
    int v;
    std::memcpy(&v, data, sizeof v);
    if (v == fill->value)
        ++fill->count;
    return 1;
}

int list_token(RT_HASH_table_p_t, const void *key, const void *data, void *user)
{
    auto *fill = static_cast<ListFill *>(user);
    int v;
    std::memcpy(&v, data, sizeof v);
    if (v == fill->value) {
        char *text = fill->texts + size_t(fill->count) * size_t(rdebug.longest_plus_one);
        std::strcpy(text, static_cast<const char *>(key));
        fill->pointers[fill->count++] = text;
    }
    return 1;
}

} // namespace

void RDEBUG__apply_configured_flags() { RDEBUG_init_debug_flags(configured_value("KVII_DEBUG")); }

void RDEBUG__reset_module()
{
    rdebug = RdebugState{false, nullptr, 0, nullptr, UNSET, UNSET, UNSET};
}

extern "C" {

/* Once, and only at checking level 1 or more: creates the token table, registers the built-in
   tokens and applies the environment variable KVII_DEBUG. */
KV_API void RDEBUG_init_module(void)
{
    if (rdebug.started || !active())
        return;
    RT_HASH_init_module();
    rdebug.tokens =
        RT_HASH_create_table(RT_HASH_KEY_STRING, RT_HASH_DATA_INT, nullptr, nullptr, nullptr, 63, 1);
    rdebug.started = true;
    for (const char *token : BUILTIN_TOKENS)
        RDEBUG_register_token(token);
    RDEBUG_init_debug_flags(std::getenv("KVII_DEBUG"));
}

/* Adds token, off, unless a saved list names it: the first occurrence of its text in the list
   switches it on when the list ends there or a space or comma follows. */
KV_API void RDEBUG_register_token(const char *token)
{
    if (!active() || !token)
        return;
    if (!rdebug.started)
        KV_INTERNAL("RDEBUG_register_token called prior to RDEBUG_init_module\n");
    int length = static_cast<int>(std::strlen(token));
    int off = RDEBUG_OFF;
    RT_HASH_add_key_quietly(rdebug.tokens, token, &off);
    rdebug.longest_plus_one = std::max(rdebug.longest_plus_one, length + 1);
    if (rdebug.saved_list) {
        const char *hit = std::strstr(rdebug.saved_list, token);
        if (hit) {
            char after = hit[length];
            if (after == '\0' || after == ' ' || after == ',')
                RDEBUG_set_flag(token, RDEBUG_ON);
        }
    }
}

KV_API void RDEBUG_set_flag(const char *token, int value)
{
    if (!active())
        return;
    if (value != RDEBUG_OFF && value != RDEBUG_ON)
        KV_INTERNAL("RDEBUG_set_flag passed invalid value %d for token %s", value,
                    token ? token : "(null)");
    if (!rdebug.started)
        KV_INTERNAL("RDEBUG_set_flag called prior to RDEBUG_init_module\n");
    if (!token)
        return;
    if (std::strcmp(token, "arch_rdebug") == 0)
        rdebug.self_debug = value;
    if (value == RDEBUG_ON)
        rdebug.any_on = 1;
    RT_HASH_change_data(rdebug.tokens, token, &value);
}

/* 1 or 0 for a registered token; 2 below checking level 1, while no token was ever switched
   on, and for an unregistered token (an internal error first unless quiet). */
KV_API int RDEBUG_ask_flag(const char *token, kv_logical quiet)
{
    if (!active() || rdebug.any_on != 1 || !token)
        return ANSWER_INACTIVE;
    int value = ANSWER_INACTIVE;
    bool registered = std::strlen(token) <= RT_HASH_MAX_STRING_KEY &&
                      RT_HASH_find_key(rdebug.tokens, token, &value);
    if (rdebug.self_debug == RDEBUG_ON) {
        ERROR_lprintf("++++ Debug Token %s is being used", token);
        if (!registered)
            ERROR_lprintf("but is not yet registered.\n");
        else if (value == RDEBUG_ON)
            ERROR_lprintf(" and has a value of RDEBUG_ON\n");
        else
            ERROR_lprintf(" and has a value of RDEBUG_OFF\n");
    }
    if (registered)
        return value;
    if (!quiet)
        KV_INTERNAL("%s is not a registered debugging token", token);
    return ANSWER_INACTIVE;
}

/* Saves list and, at checking level 1 or more, switches on each registered token it names. */
KV_API void RDEBUG_init_debug_flags(const char *list)
{
    if (!list)
        return;
    save_list(list);
    if (active() && rdebug.started)
        switch_on_words(list);
}

/* One storage-manager block with the names of every token whose value is value, sorted without
   regard to case; returns their count (0 and a null list when there are none). */
KV_API int RDEBUG_get_list(char ***list_out, int value)
{
    if (!list_out)
        KV_INTERNAL("Null list passed to RDEBUG module\n");
    *list_out = nullptr;
    if (!active() || !rdebug.started || RT_HASH_ask_number_of_keys(rdebug.tokens) == 0)
        return 0;
    ListFill fill{value, 0, nullptr, nullptr};
    RT_HASH_iterate_table(rdebug.tokens, count_token, &fill);
    if (fill.count == 0)
        return 0;
    size_t pointer_bytes = size_t(fill.count) * sizeof(char *);
    size_t bytes = pointer_bytes + size_t(fill.count) * size_t(rdebug.longest_plus_one);
    auto *block = static_cast<char *>(SM_alloc(static_cast<int>(bytes)));
    fill.pointers = reinterpret_cast<char **>(block);
    fill.texts = block + pointer_bytes;
    fill.count = 0;
    RT_HASH_iterate_table(rdebug.tokens, list_token, &fill);
    std::stable_sort(fill.pointers, fill.pointers + fill.count,
                     [](const char *a, const char *b) { return STR_compare_i(a, b) < 0; });
    *list_out = fill.pointers;
    return fill.count;
}

KV_API void RDEBUG_free_list(char ***list)
{
    if (list && *list) {
        SM_free(*list);
        *list = nullptr;
    }
}

/* At checking level 1 or more, on the first call: 1 when the environment variable KVII_DEBUG
   contains "RT_HASH", else 0. Below level 1 the stored answer without asking. */
KV_API int RDEBUG_ask_hash_debug(void)
{
    if (active() && rdebug.hash_debug == UNSET) {
        const char *list = std::getenv("KVII_DEBUG");
        rdebug.hash_debug = list && std::strstr(list, "RT_HASH") ? 1 : 0;
    }
    return rdebug.hash_debug;
}

} // extern "C"
