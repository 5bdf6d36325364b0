/*
 * Fuzz target of the registry store: the input is one store file, read through the file path
 * as the library reads it, then looked up and expanded the way ENV_translate_registry_variable
 * uses it and exported by the registry settings. A store that reads must also write: its text
 * must read back as the same tree and give the same text again. Every input must end quickly
 * with a store (or a refusal), never a crash, a leak or a tree that changes in a round trip.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include <torvo/env.h>
#include <torvo/reg.h>
#include <torvo/sm.h>

#include "platform/registry.h"

namespace {

/* Visits every key and value of the tree, expanding text values. */
void walk(const registry::Key &key, int depth)
{
    for (const registry::Value &v : key.values) {
        if (v.type == registry::Type::expand_string)
            (void)registry::expand_environment(v.text);
        (void)key.find_value(v.name);
    }
    for (const auto &[folded, sub] : key.subkeys) {
        (void)key.find_subkey(sub->name);
        if (depth < int(registry::kMaxKeyDepth))
            walk(*sub, depth + 1);
    }
}

bool same_tree(const registry::Key &a, const registry::Key &b)
{
    if (a.name != b.name || a.values.size() != b.values.size() || a.subkeys.size() != b.subkeys.size())
        return false;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const registry::Value &x = a.values[i], &y = b.values[i];
        if (x.name != y.name || x.type != y.type)
            return false;
        if (x.type == registry::Type::dword ? x.number != y.number
            : x.type == registry::Type::other ? x.raw != y.raw
                                              : x.text != y.text)
            return false;
    }
    for (const auto &[folded, sub] : a.subkeys) {
        auto it = b.subkeys.find(folded);
        if (it == b.subkeys.end() || !same_tree(*sub, *it->second))
            return false;
    }
    return true;
}

void ignore_line(const char *, unsigned char, void *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start_foundation();
    kvfuzz::InputFile input(data, size);
    registry::Store store;
    if (store.load(input.path()) == registry::LoadStatus::ok) {
        for (int r = 0; r < registry::kRootCount; ++r)
            walk(store.root(registry::Root(r)), 0);
        /* write, read again: the same tree and the same text */
        std::string text = store.text();
        registry::Store again;
        if (again.parse(text) != registry::LoadStatus::ok)
            std::abort();
        for (int r = 0; r < registry::kRootCount; ++r)
            if (!same_tree(store.root(registry::Root(r)), again.root(registry::Root(r))))
                std::abort();
        if (again.text() != text)
            std::abort();
    }
    /* the exported readers over the same file */
    setenv(registry::kFileVariable, input.path(), 1);
    kvfuzz::run_reader([&] {
        SM_free(ENV_translate_registry_variable("HKEY_CURRENT_USER", "A", "x"));
        SM_free(ENV_translate_registry_variable("HKEY_CURRENT_USER", "A\\B", nullptr));
        REG_output_registry(0, ignore_line, nullptr);
        REG_key_info info;
        REG_init_info(&info);
        REG_query_immediate_key_info("HKEY_CURRENT_USER\\A", &info);
        REG_free_info(&info);
        char *text = nullptr;
        REG_ask_string("HKEY_CURRENT_USER\\A", "x", &text, nullptr);
        SM_free(text);
        double real = 0;
        REG_ask_double("HKEY_CURRENT_USER\\A", "x", &real, 0);
    });
    return 0;
}
