/*
 * The rules of what the editors derive (consist.h), in the order they run: a rule that reads what
 * another derives comes after it. Each rule's function lives in its editor's file and is declared
 * in its editor's header.
 */
#include "machine_data/editors/consist.h"

namespace {

constexpr ed::Rule kRules[] = {
    {"(none yet)", {}, nullptr},
};

} // namespace

std::span<const ed::Rule> ed::rules() { return kRules; }

void ed::derive_changed(const Visit &visit)
{
    for (const Rule &r : kRules)
        if (r.derive && visit.changed(r.sources))
            r.derive();
}

void ed::run_deriving(void (*routine)())
{
    const Visit visit;
    routine();
    derive_changed(visit);
}

void ed::make_consistent()
{
    for (const Rule &r : kRules)
        if (r.derive)
            r.derive();
}

extern "C" void mdcons_(void) { ed::make_consistent(); }
