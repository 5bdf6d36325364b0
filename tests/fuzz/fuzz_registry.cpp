/*
 * Fuzz target of the registry store reader: the input is one store file, read through the
 * file path as the library reads it, then looked up and expanded the way
 * ENV_translate_registry_variable uses it. Every input must end quickly with a store (or a
 * refusal), never a crash or a leak.
 */
#include "fuzz_support.h"

#include <string>
#include <string_view>

#include <torvo/env.h>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start_foundation();
    kvfuzz::InputFile input(data, size);
    registry::Store store;
    if (store.load(input.path()) == registry::LoadStatus::ok) {
        for (int r = 0; r < registry::kRootCount; ++r)
            walk(store.root(registry::Root(r)), 0);
    }
    /* the exported reader over the same file */
    setenv(registry::kFileVariable, input.path(), 1);
    kvfuzz::run_reader([&] {
        SM_free(ENV_translate_registry_variable("HKEY_CURRENT_USER", "A", "x"));
        SM_free(ENV_translate_registry_variable("HKEY_CURRENT_USER", "A\\B", nullptr));
    });
    return 0;
}
